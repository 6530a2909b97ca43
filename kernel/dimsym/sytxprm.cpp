// The symbol text parameters (SYPRM) and their text parameter record, and
// the readable text angle of a direction.
//
// Reads and writes SYPRM; reads TXTDF, UNITS.upi.
// Invariant: no division by zero: symbol texts scaled from dtsize take the
// sizes unscaled when the default height is 0.
#include "symbols.h"

#include "drfprm.h"
#include "numfunc.h"
#include "units.h"

#include <cstring>

namespace {

constexpr double kHeightOfUpi = 0.12598425196850394;
constexpr double kDegrees = 57.29577951308232;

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

void C_fksy2_sytxpm(int32_t iopt, int32_t* t) {
  switch (iopt) {
    case 0:
      if (SYPRM.elmtyp == 1) {
        SYPRM.chgt = SYPRM.dtsize * UNITS.upi * kHeightOfUpi;
        const double r = SYPRM.dchgt != 0.0 ? SYPRM.chgt / SYPRM.dchgt : 1.0;
        SYPRM.cwdt = r * SYPRM.dcwdt;
        SYPRM.hspac = r * SYPRM.dchsp;
        SYPRM.vspac = r * SYPRM.dcvsp;
      } else {
        SYPRM.chgt = TXTDF.dchgt, SYPRM.cwdt = TXTDF.dcwdt, SYPRM.hspac = TXTDF.dhspac;
        SYPRM.vspac = TXTDF.dvspac, SYPRM.lnwt = TXTDF.dlnwt;
        SYPRM.angle = TXTDF.dangle, SYPRM.font = TXTDF.dfont, SYPRM.sclsw = TXTDF.dsclsw;
        SYPRM.trnsw = TXTDF.dtrnsw, SYPRM.just = TXTDF.djust, SYPRM.hposn = TXTDF.dhposn;
        SYPRM.vposn = TXTDF.dvposn, SYPRM.slant = TXTDF.dslant, SYPRM.span = TXTDF.dspan;
        SYPRM.chgt = SYPRM.dchgt, SYPRM.cwdt = SYPRM.dcwdt, SYPRM.hspac = SYPRM.dchsp, SYPRM.vspac = SYPRM.dcvsp;
      }
      SYPRM.lnwt = 0.0;
      SYPRM.slant = SYPRM.dslnt;
      SYPRM.span = 0;
      SYPRM.just = 0;
      break;
    case 1:
      if (t == nullptr) return;
      put_float(t, 0, SYPRM.chgt), put_float(t, 1, SYPRM.cwdt), put_float(t, 2, SYPRM.hspac);
      put_float(t, 3, SYPRM.vspac), put_float(t, 4, SYPRM.lnwt);
      t[5] = SYPRM.angle, t[6] = SYPRM.font, t[7] = SYPRM.sclsw, t[8] = SYPRM.trnsw, t[9] = SYPRM.just;
      t[10] = SYPRM.hposn, t[11] = SYPRM.vposn, t[12] = SYPRM.slant, t[13] = SYPRM.span;
      break;
    case 2:
      if (t == nullptr) return;
      SYPRM.chgt = get_float(t, 0), SYPRM.cwdt = get_float(t, 1), SYPRM.hspac = get_float(t, 2);
      SYPRM.vspac = get_float(t, 3), SYPRM.lnwt = get_float(t, 4);
      SYPRM.angle = t[5], SYPRM.font = t[6], SYPRM.sclsw = t[7], SYPRM.trnsw = t[8], SYPRM.just = t[9];
      SYPRM.hposn = t[10], SYPRM.vposn = t[11], SYPRM.slant = t[12], SYPRM.span = t[13];
      break;
    default:
      break;
  }
}

void C_fksy2_txtang(const double* vec, int32_t* iang, int32_t* rev) {
  double a = C_func1_atanx(vec[0], -vec[1]) * kDegrees;
  if (a < 0) a += 360.0;
  int32_t v = a >= 0 ? int32_t((a + 0.05) * 10.0) : int32_t((a - 0.05) * 10.0);
  *rev = (v > 900 && v <= 2700) ? 0 : 1;
  if (v > 900 && v < 1800) v += 1800;
  else if (v >= 1800 && v <= 2700) v -= 1800;
  *iang = v;
}
