// Least forms of the expansion's member conversions still to come
// (docs/PENDING.md): the text conversion of the expansion. Kept apart from the expansion
// stack so that a program needing only the stack links none of the
// expansion. Delete each when that code lands.
#include "expand.h"
#include "subcore.h"

// Texts are not split.
[[gnu::weak]] int32_t C_Expand_text(ELMPTR) { return 1; }
// A plain copy of the member.
[[gnu::weak]] void C_Expand_inherit(ELMPTR elmptr, ELMPTR* newptr, int32_t* iret) {
  int32_t name = 0;
  C_mgcrt_cpyelt(elmptr, &name, newptr, iret);
}
// The value text stays.
[[gnu::weak]] void C_Expand_dimtext_delete(ELMPTR) {}
