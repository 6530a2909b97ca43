// The layer selection-mask stack of the traversal. (The current layer of a
// newly stored element and the layer check stand in kernel/standin/ until
// the layer table is built.)
//
// Reads and writes the selection-mask stack (my_stack, my_level).
// Invariant: 0 <= my_level <= 199.
#include "entity_svc.h"
#include "selstack.h"

static int32_t my_stack[kVgkSelMaxLevel + 1] = {1};
static int32_t my_level;

void C_layer_selmask(int32_t onoff) { my_stack[my_level] = onoff; }

int32_t C_layer_selcnt(int32_t iopt) { return vgk_selstack_count(my_stack, my_level, iopt, 1); }
