// Least forms of the expansion's member conversions still to come
// (docs/PENDING.md): the hidden-line member conversion of a part's members
// and the text conversion of the expansion. Kept apart from the expansion
// stack so that a program needing only the stack links none of the
// expansion. Delete each when that code lands.
#include "expand.h"
#include "subcore.h"

// The member is copied whole (its hidden-line pieces travel along and the
// converters split them); the list holds that one copy.
[[gnu::weak]] void C_Expand_cvthdelm(const double* oldaxis, const double* newaxis, ELMPTR paptr, ELMPTR elmptr,
                                     ELMPTR* newptr, ELMPTR** newptr2, int32_t* ptrcount, int32_t* iret) {
  *newptr2 = nullptr;
  *ptrcount = 0;
  auto* list = static_cast<ELMPTR*>(C_subcore_malloc(int32_t(2 * sizeof(ELMPTR))));
  if (list == nullptr) {
    *iret = 100;
    return;
  }
  ELMPTR copy{0, 0};
  C_Expand_dtluse(oldaxis, newaxis, paptr, elmptr, &copy, iret);
  list[0] = copy;
  list[1] = ELMPTR{0, 0};
  if (copy.hp != 0) {
    *newptr = copy;
    *ptrcount = 1;
  }
  *newptr2 = list;
}
// Texts are not split.
[[gnu::weak]] int32_t C_Expand_text(ELMPTR) { return 1; }
// A plain copy of the member.
[[gnu::weak]] void C_Expand_inherit(ELMPTR elmptr, ELMPTR* newptr, int32_t* iret) {
  int32_t name = 0;
  C_mgcrt_cpyelt(elmptr, &name, newptr, iret);
}
// The value text stays.
[[gnu::weak]] void C_Expand_dimtext_delete(ELMPTR) {}
