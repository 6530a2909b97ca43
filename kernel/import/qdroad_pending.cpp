// Least forms of two neighbouring services, until their own code exists
// (each listed in docs/PENDING.md):
//   - KZ_TextSSRData_AddSolidLine (weak) behaves as with collection off.
//   - VG_bucds and VG_butr2d (weak) answer view 0 and the identity transform.
#include "qdimport.h"
#include "placeholders.h"

[[gnu::weak]] int32_t KZ_TextSSRData_AddSolidLine(const double*, const double*) { return 1; }

[[gnu::weak]] int32_t VG_bucds(int32_t, int32_t, int32_t, int32_t* ivudet, int32_t* numelm, int32_t) {
  if (ivudet != nullptr) *ivudet = 1000;
  if (numelm != nullptr) *numelm = 0;
  return 0;
}

[[gnu::weak]] int32_t VG_butr2d(int32_t, int32_t, int32_t, const double* in, double* out, int32_t) {
  if (in != nullptr && out != nullptr) {
    out[0] = in[0];
    out[1] = in[1];
  }
  return 0;
}
