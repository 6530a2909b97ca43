// Replaceable (weak) forms of the services of other areas that the kernel
// start-up calls, until their own code defines them (each listed in
// docs/PENDING.md): the text parameter exchange, the symbol text
// parameters, the dimension initialisation, the cached line-style checks,
// the font-slot services of the text code and the stroke-font set library.
//
// Reads and writes TXTCM, TXTDF, SYPRM, DMDTA, DMDEF, VGPF2, LNCOM, MODAL,
// TYWTH, STRK, VGFILE, UNITS.
#include "drfprm.h"
#include "nls_ninit.h"
#include "kzinit.h"
#include "cfgblocks.h"
#include "numfunc.h"
#include "syscode.h"
#include "sysvol.h"
#include "units.h"

#include <cstring>
#include <initializer_list>

// A weak definition gives way at link time to an ordinary one of the same name, without a
// duplicate symbol error.
#define VGK_WEAK __attribute__((weak))

namespace {

// Text records are arrays of 32-bit slots: 0 to 4 hold float bit patterns, 5 to 13 plain integers.
// The double is narrowed to float first, so a value read back may differ slightly from the one
// stored. The memcpy keeps the bits without an integer conversion.
void put_float(int32_t* rec, int i, double v) {
  const float f = static_cast<float>(v);
  std::memcpy(&rec[i], &f, sizeof f);
}
double get_float(const int32_t* rec, int i) {
  float f;
  std::memcpy(&f, &rec[i], sizeof f);
  return f;
}

// Cached style values of the style checks; -1 until first used.
int32_t g_ctrln = -1;
// Slot 0 caches the answer for type 1, slot 1 the answer for every other type.
int32_t g_styl1[2] = {-1, -1};

// The result is 0 to 7 and never -1, so a cached answer cannot be mistaken for the unset mark. A
// style of 9 becomes 0.
int32_t style_in_range(int32_t v) { return (v >= 0 && v <= 7) ? v : 0; }

constexpr double kSymbolHeightOfUpi = 0.12598425196850394;

}  // namespace

// ---- text parameters -------------------------------------------------------------------

VGK_WEAK void C_cptxt_txtprm(int32_t iopt, int32_t* t) {
  if (t == nullptr) return;
  switch (iopt) {
    case 0:
      // Option 0 loads the current parameters from the record; option 2 is its inverse.
      TXTCM.chgt = get_float(t, 0), TXTCM.cwdt = get_float(t, 1), TXTCM.hspac = get_float(t, 2);
      TXTCM.vspac = get_float(t, 3), TXTCM.lnwt = get_float(t, 4);
      TXTCM.angle = t[5], TXTCM.font = t[6], TXTCM.sclsw = t[7], TXTCM.trnsw = t[8], TXTCM.just = t[9];
      TXTCM.hposn = t[10], TXTCM.vposn = t[11], TXTCM.slant = t[12], TXTCM.span = t[13];
      break;
    case 1:
      // Option 1 hands out the defaults of TXTDF and leaves TXTCM alone.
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
      // Option 10 is a partial load: height, width, both spacings and slant (slots 0 to 3 and 12)
      // keep their current values.
      TXTCM.lnwt = get_float(t, 4);
      TXTCM.angle = t[5], TXTCM.font = t[6], TXTCM.sclsw = t[7], TXTCM.trnsw = t[8], TXTCM.just = t[9];
      TXTCM.hposn = t[10], TXTCM.vposn = t[11], TXTCM.span = t[13];
      break;
    default:
      break;
  }
}

// Option 0 derives the symbol text parameters from the defaults and does not use t, so t may be
// null there; options 1 and 2 copy SYPRM out to the record and back in.
VGK_WEAK void C_fksy2_sytxpm(int32_t iopt, int32_t* t) {
  switch (iopt) {
    case 0:
      // The test for zero protects the division below.
      if (SYPRM.elmtyp == 1 && SYPRM.dchgt != 0.0) {
        SYPRM.chgt = SYPRM.dtsize * UNITS.upi * kSymbolHeightOfUpi;
        // Width and spacings are scaled with the height to keep the proportions: a chgt of 7.0
        // against a dchgt of 3.5 gives r = 2 and doubles all three.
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
      // These apply after both branches, so the line weight ends as 0 whichever was taken.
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

// Options 1 and 11 only (the prefix table of the profile is not kept yet).
VGK_WEAK void C_utdim_dminit(int32_t iopt, int32_t) {
  if (iopt != 1 && iopt != 11) return;
  // Option 1 sets iblank before DMDTA is copied to DMDEF, so the defaults receive it too. Option
  // 11 sets it after the copy, and DMDEF keeps the earlier iblank.
  if (iopt == 1)
    for (int i = 0; i < 3; ++i) DMDTA.iblank[i] = VGPF2.dnibk[i];
  DMDTA.ftype = DMDTA.inchar = DMDTA.istd = DMDTA.sunits = 0;
  DMDTA.angl1 = 60.0;
  DMDTA.angl_extldr = 60.0;
  DMDTA.angl2 = DMDTA.fover = DMDTA.funder = DMDTA.sover = DMDTA.sunder = DMDTA.supi = 0.0;
  DMDTA.dim_ln_sho = 1;
  // Only a zero is replaced, so tolerance heights already set survive a repeated initialisation.
  if (DMDTA.tole_ht[0] == 0) DMDTA.tole_ht[0] = 1;
  if (DMDTA.tole_ht[1] == 0) DMDTA.tole_ht[1] = 2;
  DMDTA.dim_type = 2;
  DMDTA.istd = 0;
  DMCM2.isoext = 0;
  DMDTA.box_text[0] = DMDTA.box_text[1] = 0;
  // Each label is filled with 16 blanks and gets no terminator here.
  for (char* f : {DMDTA.flabel, DMDTA.flotol, DMDTA.fuptol, DMDTA.slabel, DMDTA.slotol, DMDTA.suptol})
    std::memset(f, ' ', 16);
  // The copy must follow the settings above, as DMDEF takes the whole block. DMCM2.isoext lies
  // outside it and is not saved.
  DMDEF = DMDTA;
  if (iopt == 11)
    for (int i = 0; i < 3; ++i) DMDTA.iblank[i] = VGPF2.dnibk[i];
}

// The first call fixes the answer for the life of the process; a later change of LNCOM.centerln is
// not seen.
VGK_WEAK int32_t C_styl2_chkctrln(void) {
  if (g_ctrln == -1) g_ctrln = style_in_range(LNCOM.centerln);
  return g_ctrln;
}

VGK_WEAK int32_t C_styl2_chkstyl1(int32_t type) {
  // The reference lets the result be written straight into the slot of this type, so each slot is
  // computed once from its own source.
  int32_t& cache = g_styl1[type == 1 ? 0 : 1];
  if (cache == -1) cache = style_in_range(type == 1 ? MODAL.mdstyl : TYWTH.style1);
  return cache;
}

// ---- font slots ---------------------------------------------------------------------------

VGK_WEAK int32_t NLS_code_getlang(void) {
  int32_t lang = 0;
  SYS_code_nlslang(&lang);
  return lang;
}

// No national-language font kind is set in this library yet.
VGK_WEAK int32_t NLS_code_nltype_getfont(void) { return 0; }

// Type 0 selects slot 0, any other type slot 1. A type outside 0 to 5 still makes slot 1 current,
// but marks it -1 and returns -1003, so NLS_strk_GetFontPointer then yields the marked slot.
VGK_WEAK int32_t NLS_strk_SetFontType(int32_t type) {
  if (type == 0) {
    STRK.Font[0].Info.Type = 0;
    STRK.Current = 0;
    return 0;
  }
  STRK.Current = 1;
  if (type >= 1 && type <= 5) {
    STRK.Font[1].Info.Type = type;
    return 0;
  }
  STRK.Font[1].Info.Type = -1;
  return -1003;
}

VGK_WEAK _DT_FONT* NLS_strk_GetFontPointer(void) { return STRK.Current == 0 ? &STRK.Font[0] : &STRK.Font[1]; }

// The return value is 0 on every path and tells nothing about success. Types other than 2 and 3
// leave path untouched, so the caller must preset it.
VGK_WEAK int32_t NLS_strk_GetDefaultFontPath_ByFontType(int32_t type, char* path) {
  if (path == nullptr || type < 0 || type > 5) return 0;
  if (type != 2 && type != 3) return 0;
  // The whole array is copied whatever the text length, so path must have room for sizeof Path
  // bytes.
  std::memcpy(path, STRK.DefInfo[type].Path, sizeof STRK.DefInfo[type].Path);
  path[sizeof STRK.DefInfo[type].Path - 1] = '\0';
  char svol[8] = {};
  (void)CFU_init_GetSvol(svol);
  // Only the first character, the drive letter, is replaced: x:\fonts with a volume starting with
  // d becomes d:\fonts. An empty path or volume changes nothing.
  if (path[0] != '\0' && svol[0] != '\0') path[0] = svol[0];
  return 0;
}

VGK_WEAK int32_t NLS_strk_GetDefaultFontPath(char* path) {
  if (path == nullptr) return 0;
  const int32_t t = NLS_strk_GetDefaultFontType();
  // Types 2 and 3 take the route that adapts the drive letter; the others are copied as stored.
  if (t == 2 || t == 3) return NLS_strk_GetDefaultFontPath_ByFontType(t, path);
  std::memcpy(path, STRK.DefInfo[t].Path, sizeof STRK.DefInfo[t].Path);
  path[sizeof STRK.DefInfo[t].Path - 1] = '\0';
  return 0;
}

// The path is emptied first, so a type other than 3 yields an empty text.
VGK_WEAK int32_t NLS_strk_GetDefaultGaijiPath(int32_t type, char* path) {
  if (path == nullptr) return 0;
  path[0] = '\0';
  if (type == 3) (void)C_func2_rvpath(path, VGFILE.vggaiji_fnt, "VGRAPH", "VGGAIJI.FNT", nullptr);
  return 0;
}

// ---- stroke-font set library: no set can be opened yet -------------------------------------

VGK_WEAK int64_t stopen_(int32_t*, int32_t*, int32_t*, int32_t*, int32_t*, const char*) { return -2; }
// The arguments are ignored, so the caller's buffer and counts keep their contents.
VGK_WEAK int32_t stredx_(int64_t*, int32_t*, int32_t*, unsigned char*, int32_t*) { return -1; }
VGK_WEAK int32_t stclse_(int64_t*) { return -1; }
