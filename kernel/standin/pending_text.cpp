// Least forms of the text code (docs/PENDING.md): the character codes of
// the current language, the text parameter exchange and the text stroke
// collector of the import (the font slots are in pending_fonts.cpp).
// Delete each when the text code defines it, and this file when none is left.
#include "drfprm.h"
#include "neighbour_svc.h"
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

// ---- character codes (Japanese rules) ---------------------------------------------------

// Two-byte text sub types 11, 13 and 15.
[[gnu::weak]] int32_t NLS_code_aspstxdm(int32_t subgt) { return (subgt == 11 || subgt == 13 || subgt == 15) ? 11 : 0; }

// Length without trailing blanks: two-byte blanks (0x81 0x40) for the
// two-byte sub types, single blanks otherwise.
[[gnu::weak]] int32_t NLS_code_txtlen(int32_t sgt, const char* text, int32_t len) {
  if (NLS_code_aspstxdm(sgt) == 11) {
    int32_t n = len - (len % 2);
    while (n >= 2 && uint8_t(text[n - 2]) == 0x81 && uint8_t(text[n - 1]) == 0x40) n -= 2;
    return n;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

// Printable ASCII is 1, the national single-byte range of Japanese is 2.
[[gnu::weak]] int32_t NLS_code_sbcschk(int32_t iopt, int32_t code) {
  if (iopt != 0) return 0;
  if (code >= 32 && code <= 126) return 1;
  if (code >= 161 && code <= 223) return 2;
  return 0;
}

// Text codes are not converted to the current language on load.
[[gnu::weak]] int32_t NLS_code_cnvmain(int32_t opt, int32_t mno) {
  (void)opt;
  (void)mno;
  return 0;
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

// ---- text stroke collector of the import -----------------------------------------------------

// Answers as with collection off.
[[gnu::weak]] int32_t KZ_TextSSRData_AddSolidLine(const double*, const double*) { return 1; }
