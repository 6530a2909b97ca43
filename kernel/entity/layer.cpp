// The layer selection-mask stack of the traversal, the element types that
// carry a layer, and the layer words of elements (written for converter
// programs and before a model is saved). The layer table and the layer
// checks are in layer_table.cpp.
//
// Reads and writes the selection-mask stack (my_stack, my_level).
// Invariant: 0 <= my_level <= 199.
#include "entity_svc.h"
#include "layer.h"
#include "selstack.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "group.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "subcore.h"

static int32_t my_stack[kVgkSelMaxLevel + 1] = {1};
static int32_t my_level;

void C_layer_selmask(int32_t onoff) { my_stack[my_level] = onoff; }

int32_t C_layer_selcnt(int32_t iopt) { return vgk_selstack_count(my_stack, my_level, iopt, 1); }

int32_t C_layer_selmode(void) { return my_stack[my_level]; }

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

int32_t KZ_layer_convert(void) {
  const int32_t amno = MD.amno, cmno = MD.cmno;
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  if (amno >= 1 && vgk_model_valid(amno) && C_mltmi_micrnt(amno) == 0) {
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      (void)C_mltmi_micrnt(amno);  // the layer change may have made another model current
      const ELMPTR e{amno, hp};
      if (vgk_hw(hp, HW_DATA1) == 0 || C_layer_chkelm_type(e) != 0) continue;
      const int32_t view = vgk_hw(hp, HW_VIEW);
      if (view > 0 && vgk_elm_type(view) == ELM_VIEW) continue;
      (void)KZ_layer_chghlyno(e, 0);
    }
  }
  C_parts_stmodelm(modelm);
  if (amno >= 1 && vgk_model_valid(amno)) (void)C_mltmi_miactv(amno);
  if (cmno >= 1 && vgk_model_valid(cmno)) return C_mltmi_micrnt(cmno);
  return 1;
}

int32_t KZ_layer_chghlyno(ELMPTR ptr, int32_t layer) {
  if (C_parts_modelm(ptr) == 0) return 0;
  if (!vgk_model_valid(ptr.mno) || C_mltmi_micrnt(ptr.mno) != 0) return 0;
  if (C_layer_chkelm_type(ptr) != 0) return 1;
  const int32_t b = (2 * ptr.hp + 1) / 12;
  if (C_group_makgpbit(b) != 0) C_subcore_msgflg(4);
  // The layer word is the low half of header word 1; the write grows the
  // header area when it must (raising the memory-full flag on failure).
  (void)vgk_h2_put(2 * (ptr.hp + HW_RSVEND) - 1, layer);
  return C_mltmi_miattr(ptr.mno, 8, 1);
}
