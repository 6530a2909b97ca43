// Least forms of the text code (docs/PENDING.md): the composite-text
// modify. Delete each when the text code defines it, and this file when
// none is left.
#include "nls_code.h"

[[gnu::weak]] void C_cptxt_modtxt(int32_t, ELMPTR, int32_t*, double*, int32_t*, int32_t*, char*, int32_t* iret) {
  *iret = 1;
}
