// Least forms of the import's converter services and of the access
// interface it reads views through (docs/PENDING.md): the colour-map clear,
// the view query (view 0, no elements) and the view-to-drawing transform
// (the identity). Delete each when its owner defines it.
#include "kzum.h"
#include "placeholders.h"
#include "qdconvert.h"

[[gnu::weak]] void KZ_clrtbl_ClearData(void) {}

// No drafting file is converted member by member yet: no members, and the
// record is left as it is.
[[gnu::weak]] int32_t KZ_OverlayUM_get_memberNum(void) { return 0; }
[[gnu::weak]] int32_t KZ_OverlayUM_GetResult(int32_t, int32_t, _kz_convert_file*) { return 1; }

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

