// Least forms of the dimensions, symbols and parts code (docs/PENDING.md):
// the symbol text parameters and the note and plot scale block.
// Delete each when its owner defines it, and this file when none is left.
#include "dimsym_blocks.h"
#include "drfprm.h"
#include "merpl.h"
#include "cptxt.h"
#include "elmstore.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "units.h"
#include "vgparams.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

constexpr double kSymbolHeightOfUpi = 0.12598425196850394;

}  // namespace

[[gnu::weak]] HCPRM_BLOCK HCPRM = {
    .ntscal = 1.0,
    .arwscl = 1.0,
    .ntlmck = 1,
    .dashsd = 0.0,
};

[[gnu::weak]] void C_fksy2_sytxpm(int32_t iopt, int32_t* t) {
  switch (iopt) {
    case 0:
      if (SYPRM.elmtyp == 1 && SYPRM.dchgt != 0.0) {
        SYPRM.chgt = SYPRM.dtsize * UNITS.upi * kSymbolHeightOfUpi;
        const double r = SYPRM.chgt / SYPRM.dchgt;
        SYPRM.cwdt = r * SYPRM.dcwdt;
        SYPRM.hspac = r * SYPRM.dchsp;
        SYPRM.vspac = r * SYPRM.dcvsp;
      } else {
        SYPRM.lnwt = TXTDF.dlnwt;
        SYPRM.angle = TXTDF.dangle, SYPRM.font = TXTDF.dfont, SYPRM.sclsw = TXTDF.dsclsw;
        SYPRM.trnsw = TXTDF.dtrnsw, SYPRM.hposn = TXTDF.dhposn, SYPRM.vposn = TXTDF.dvposn;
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

// The datum text put and added as a plain member of its group: 0, or 1
// when it cannot be stored.
[[gnu::weak]] int32_t C_fksy2_instxt(ELMPTR group, const double* xytext, const int32_t* txtdta, int32_t nchar,
                                     const char* string) {
  ELMPTR t{};
  int32_t r = 1, err = 1;
  C_merpl_puttxt(1, xytext, txtdta, nchar, string, &t, &r);
  if (r != 0) return 1;
  C_merpl_addmem(group, 1, 1 << 30, &t, &err);  // at the end
  return err == 0 ? 0 : 1;
}
// The text angle is left as it is.
[[gnu::weak]] void C_fksy2_txtang(const double*, const double*, int32_t*) {}

// ---- transform post-processing --------------------------------------------------------------

// Balloons and arrow marks left as they are.
[[gnu::weak]] void C_fksy2_chgblnsz(ELMPTR, double) {}
[[gnu::weak]] void C_fksy2_ptxdlt(const double*, double*) {}
[[gnu::weak]] int32_t C_fksy2_arwptchk(ELMPTR) { return 0; }

// The datum geometry is not recomputed: the layout passed in stays as it is.
[[gnu::weak]] int32_t C_fksy2_mkdatumx(int32_t, int32_t, const double*, const double*, const double*, double,
                                       double*) {
  return 0;
}
