// Least forms of the text code (docs/PENDING.md): the composite-text
// make and break and the text parameter exchange.
// Delete each when the text code defines it, and this file when none is left.
#include "drfprm.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "ssrparm.h"
#include "placeholders.h"

#include <cstring>

namespace {

void put_float(int32_t* rec, int i, double v) {
  const float f = static_cast<float>(v);
  std::memcpy(&rec[i], &f, sizeof f);
}
double get_float(const int32_t* rec, int i) {
  float f;
  std::memcpy(&f, &rec[i], sizeof f);
  return f;
}

}  // namespace

// ---- composite texts ----------------------------------------------------------------------

// No text group can be made or broken yet.
[[gnu::weak]] void C_cptxt_maktxt(int32_t, int32_t, double*, int32_t*, int32_t, char*, ELMPTR*, int32_t* iret) {
  *iret = 1;
}
[[gnu::weak]] void C_cptxt_brktxt(int32_t, ELMPTR, int32_t*, double*, int32_t*, int32_t*, char*, int32_t* iret) {
  *iret = 3;
}

// ---- text parameters -------------------------------------------------------------------

[[gnu::weak]] void C_cptxt_txtprm(int32_t iopt, int32_t* t) {
  if (t == nullptr) return;
  switch (iopt) {
    case 0:
      TXTCM.chgt = get_float(t, 0), TXTCM.cwdt = get_float(t, 1), TXTCM.hspac = get_float(t, 2);
      TXTCM.vspac = get_float(t, 3), TXTCM.lnwt = get_float(t, 4);
      TXTCM.angle = t[5], TXTCM.font = t[6], TXTCM.sclsw = t[7], TXTCM.trnsw = t[8], TXTCM.just = t[9];
      TXTCM.hposn = t[10], TXTCM.vposn = t[11], TXTCM.slant = t[12], TXTCM.span = t[13];
      break;
    case 1:
      put_float(t, 0, TXTDF.dchgt), put_float(t, 1, TXTDF.dcwdt), put_float(t, 2, TXTDF.dhspac);
      put_float(t, 3, TXTDF.dvspac), put_float(t, 4, TXTDF.dlnwt);
      t[5] = TXTDF.dangle, t[6] = TXTDF.dfont, t[7] = TXTDF.dsclsw, t[8] = TXTDF.dtrnsw, t[9] = TXTDF.djust;
      t[10] = TXTDF.dhposn, t[11] = TXTDF.dvposn, t[12] = TXTDF.dslant, t[13] = TXTDF.dspan;
      break;
    case 2:
      put_float(t, 0, TXTCM.chgt), put_float(t, 1, TXTCM.cwdt), put_float(t, 2, TXTCM.hspac);
      put_float(t, 3, TXTCM.vspac), put_float(t, 4, TXTCM.lnwt);
      t[5] = TXTCM.angle, t[6] = TXTCM.font, t[7] = TXTCM.sclsw, t[8] = TXTCM.trnsw, t[9] = TXTCM.just;
      t[10] = TXTCM.hposn, t[11] = TXTCM.vposn, t[12] = TXTCM.slant, t[13] = TXTCM.span;
      break;
    case 10:
      TXTCM.lnwt = get_float(t, 4);
      TXTCM.angle = t[5], TXTCM.font = t[6], TXTCM.sclsw = t[7], TXTCM.trnsw = t[8], TXTCM.just = t[9];
      TXTCM.hposn = t[10], TXTCM.vposn = t[11], TXTCM.span = t[13];
      break;
    default:
      break;
  }
}
