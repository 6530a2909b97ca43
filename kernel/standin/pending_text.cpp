// Least forms of the text code (docs/PENDING.md): the composite-text make.
// Delete each when the text code defines it, and this file when none is left.
#include "nls_code.h"

// No text group can be made yet.
[[gnu::weak]] void C_cptxt_maktxt(int32_t, int32_t, double*, int32_t*, int32_t, char*, ELMPTR*, int32_t* iret) {
  *iret = 1;
}
[[gnu::weak]] void C_cptxt_modtxt(int32_t, ELMPTR, int32_t*, double*, int32_t*, int32_t*, char*, int32_t* iret) {
  *iret = 1;
}
