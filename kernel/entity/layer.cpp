// The layer selection-mask stack of the traversal and the element types
// that carry a layer. (The current layer of a newly stored element and the
// layer check stand in kernel/standin/ until the layer table is built.)
//
// Reads and writes the selection-mask stack (my_stack, my_level).
// Invariant: 0 <= my_level <= 199.
#include "entity_svc.h"
#include "selstack.h"
#include "elmstore.h"
#include "elmtypes.h"

static int32_t my_stack[kVgkSelMaxLevel + 1] = {1};
static int32_t my_level;

void C_layer_selmask(int32_t onoff) { my_stack[my_level] = onoff; }

int32_t C_layer_selcnt(int32_t iopt) { return vgk_selstack_count(my_stack, my_level, iopt, 1); }

int32_t C_layer_chkelm_type(ELMPTR ptr) {
  const int32_t gt = C_mgqry_getgt(ptr);
  switch (gt) {
    case ELM_POINT:
    case ELM_LINE:
    case ELM_ARC:
    case ELM_SPLINE:
    case ELM_MULTILINE:
    case ELM_BREAKLINE:
    case ELM_TEXT:
    case ELM_DITTO:
    case ELM_SYMBOL:
    case ELM_PART:
    case ELM_HATCH:
    case ELM_SET_3014:
    case ELM_DIMENSION:
    case ELM_DIMENSION_3016:
    case ELM_COMPOUND:
    case ELM_DIM_GROUP_3019:
    case ELM_DIM_GROUP_3020:
    case ELM_DIM_GROUP_3021: return 0;
    default: return gt >= ELM_SET_9000_FIRST && gt <= ELM_SET_9000_LAST ? 0 : 1;
  }
}
