// Layer services used by the element store: the current layer of a newly
// stored element, the layer check of an element, and the layer
// selection-mask stack of the traversal.
//
// Reads and writes the selection-mask stack (my_stack, my_level).
// Invariant: 0 <= my_level <= 199.
#include "entity_svc.h"
#include "elements/reduced.h"
#include "selstack.h"

static int32_t my_stack[kVgkSelMaxLevel + 1] = {1};
static int32_t my_level;

// No layer table is kept yet: every element stays on layer 0 (see
// docs/PENDING.md).
VGK_REDUCED void C_layer_setelm_curly(ELMPTR) {}

// Without a layer table no layer excludes anything: every element passes.
VGK_REDUCED int32_t C_layer_lychkelm(int32_t, ELMPTR) { return 1; }

void C_layer_selmask(int32_t onoff) { my_stack[my_level] = onoff; }

int32_t C_layer_selcnt(int32_t iopt) { return vgk_selstack_count(my_stack, my_level, iopt, 1); }
