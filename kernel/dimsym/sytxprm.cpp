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

namespace {

constexpr double kHeightOfUpi = 0.12598425196850394;
constexpr double kDegrees = 57.29577951308232;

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
      txtrec_store(SYPRM, t);
      break;
    case 2:
      if (t == nullptr) return;
      txtrec_load(t, SYPRM);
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
