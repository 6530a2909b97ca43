// Drafting parameter presets: the current text, note, dimension and symbol
// blocks derived from the drafting profile (C_vgprst and its helpers), the
// model limits of a new drawing (C_mdlint), the reset of the current line
// and annotation state (C_init1_rstprm) and the save flags of a model.
//
// Reads VGPRF, VGPF2, VGPF3, UNITS, FKOVY3, V2V3MD, LWLS2, MODAL; writes
// PFDEF, UNITS.upi, PTCOM, TXTDF, TXTCM, NTPOS-derived TXTCM fields, NTSPC,
// DMDTA, DMDEF, DMCM2, LNCOM, SYPRM, SYDEF, TYWTH, LWLS2, MODAL, MODEL,
// CONFG, MDL3D, V2V3MD, VGPRST and (C_init4_reconvert) the profile itself.
// Invariants:
//   1. VGPRST.upi_applied is the UNITS.upi for which the current values
//      were derived; options 2 and 12 rescale from it and then set it.
//   2. Options 3 and 4 remember the derived values as the base of option 12.
#include "cptxt.h"
#include "drfprm.h"
#include "units.h"
#include "ovut2.h"
#include "v2v3.h"
#include "mltmi.h"
#include "placeholders.h"
#include "nls_strk.h"

#include <cmath>
#include <cstring>

namespace {

// The dimension lengths: live value and its profile copy in profile units.
struct DimLength {
  // Points into DMDTA: the length in the model units in force.
  double* live;
  double* profile;
};
// rescale_units copies these pairs from profile to live and C_init4_reconvert from live to
// profile, so a pair left out of the table would miss both ways of a unit change.
// copy_dimension_lengths_to_defaults names the same six lengths by hand and has to be kept in
// step.
const DimLength kDimLengths[] = {{&DMDTA.txtht, &VGPRF.ntxth}, {&DMDTA.toofar, &VGPRF.ntoof},
                                 {&DMDTA.tailen, &VGPRF.ntail}, {&DMDTA.flptol, &VGPRF.nflpt},
                                 {&DMDTA.gap, &VGPRF.ngap},     {&DMDTA.usrdot, &VGPRF.nusrd}};

constexpr double kInchPerMm = 0.03937007874015748;  // 1 / 25.4
constexpr double kWidthOfHeight = 0.714286;         // a text width is five sevenths of its height
constexpr double kVPitchOfHeight = 1.5;
constexpr double kDimVPitchOfHeight = 0.5;
constexpr double kLineGapOfUpi = 0.1;

constexpr int32_t kAreaMax = 0xA000000;       // largest header or data area, words
// Stands in V2V3MD.vgsize_val both as a size and as the mark for a model without a size limit.
constexpr int32_t kUnlimitedSize = 0x7FFFFFFF;
constexpr int32_t kSizeUnitWords = 2048;

// Save of the profile values a reconversion must keep (C_startset).
struct StartSave {
  int32_t ndims, nvwcon;
  double nupix, nupix2;
};
// One slot only: each save overwrites the last. It starts as zeros, so a restore has to follow a
// save.
StartSave g_start_save = {};

int32_t g_flgfluid = 0;
int32_t g_flgfldat = 0;

// Profile terminator code 1 to 9 -> internal code; others 0.
int32_t terminator_code(int32_t profile_code) {
  // Indexed by code less one: 1 gives 3, 9 gives 15, while 0 and 10 fall outside and give 0.
  constexpr int32_t kMap[9] = {3, 14, 13, 1, 9, 11, 31, 17, 15};
  return (profile_code >= 1 && profile_code <= 9) ? kMap[profile_code - 1] : 0;
}

// Effective text values of the profile: zero width and pitches derived
// from the height.
struct TextValues {
  double h, w, hsp, vsp;  // height, width, horizontal and vertical pitch
};
// Pitches run from one character or line to the next and so include the character itself. With
// only a height of 10 set, the width is 7.14286, the horizontal pitch 10 and the vertical pitch
// 15.
TextValues profile_text() {
  TextValues t{};
  t.h = VGPRF.nvnote;
  t.w = VGPF2.ntwid != 0.0 ? VGPF2.ntwid : t.h * kWidthOfHeight;
  t.hsp = VGPF2.nthsp != 0.0 ? VGPF2.nthsp : t.h;
  t.vsp = VGPF2.ntvsp != 0.0 ? VGPF2.ntvsp : t.h * kVPitchOfHeight;
  return t;
}

// Symbol sizes from the profile's own values or else the text values.
TextValues profile_symbol(const TextValues& t) {
  // Each zero field falls back on its own, so a symbol height that is set can go with the width of
  // the text.
  TextValues s{};
  s.h = VGPRF.symht != 0.0 ? VGPRF.symht : t.h;
  s.w = VGPRF.sywidth != 0.0 ? VGPRF.sywidth : t.w;
  s.hsp = VGPRF.syhspc != 0.0 ? VGPRF.syhspc : t.hsp;
  s.vsp = VGPRF.syvspc != 0.0 ? VGPRF.syvspc : t.vsp;
  return s;
}

// Takes pitches but stores gaps, the scaled pitch less the scaled character size; the size is
// therefore set first. Height 10, width 7.14286 and pitches 10 and 15 at k = 1 give gaps of
// 2.85714 and 5. The defaults and the current values are set alike.
void set_text(const TextValues& t, double k) {
  TXTDF.dchgt = k * t.h;
  TXTDF.dcwdt = k * t.w;
  TXTDF.dhspac = k * t.hsp - TXTDF.dcwdt;
  TXTDF.dvspac = k * t.vsp - TXTDF.dchgt;
  TXTCM.chgt = TXTDF.dchgt;
  TXTCM.cwdt = TXTDF.dcwdt;
  TXTCM.hspac = TXTDF.dhspac;
  TXTCM.vspac = TXTDF.dvspac;
}

// Same turn from pitch to gap as set_text. SYDEF gets its copy only later, through C_set_sydef.
void set_symbol(const TextValues& s, double k) {
  SYPRM.dchgt = k * s.h;
  SYPRM.dcwdt = k * s.w;
  SYPRM.dchsp = k * s.hsp - SYPRM.dcwdt;
  SYPRM.dcvsp = k * s.vsp - SYPRM.dchgt;
}

// Steps 6 to 10 of the first preset, from the profile.
void derive_from_profile(bool dimension_defaults_too) {
  const TextValues t = profile_text();
  set_text(t, 1.0);
  int32_t txt[14] = {};
  C_cptxt_txtprm(1, txt);
  C_cptxt_txtprm(10, txt);

  // A bit mask of the positions to take over: 5 takes just and hposn and leaves vposn as it was.
  const int32_t pos = NTPOS.getpos;
  if (pos & 4) TXTCM.just = NTPOS.just;
  if (pos & 2) TXTCM.vposn = NTPOS.vposn;
  if (pos & 1) TXTCM.hposn = NTPOS.hposn;
  TXTCM.slant = VGPF2.ntsla;
  TXTCM.lgsm = 0;

  // Gap plus height gives back the full line pitch: 5 + 10 = 15 for a height of 10.
  NTSPC.lspace = TXTDF.dvspac + t.h;
  NTSPC.cspace = 0.0;
  NTSPC.spctyp = 1;
  NTSPC.align_lspace = 0.0;
  NTSPC.align_cspace = 0.0;
  NTSPC.align_vnum = 1;
  NTSPC.align_spctyp = 1;

  DMDTA.idcp = VGPRF.nidcp;
  DMDTA.idcpa = VGPRF.nidca;
  DMDTA.idimsw = VGPRF.ndims;
  DMDTA.txtht = VGPRF.ntxth;
  DMDTA.toofar = VGPRF.ntoof;
  DMDTA.tailen = VGPRF.ntail;
  DMDTA.flptol = VGPRF.nflpt;
  DMDTA.usrdot = VGPRF.nusrd;
  DMDTA.gapcod = VGPRF.ngapc;
  DMDTA.gap = VGPRF.ngap;
  DMDTA.idcprd = VGPRF.nidcprd;
  DMDTA.faunits = VGPRF.angdeg[0];
  DMDTA.saunits = VGPRF.angdeg[1];
  // Reads UNITS.upi, so the caller must have settled the units before this point.
  LNCOM.gap = UNITS.upi * kLineGapOfUpi;
  DMDTA.idcpt = DMDTA.idcp;
  DMDTA.idcpta = DMDTA.idcpa;
  C_utdim_dminit(11, 0);
  for (int i = 0; i < 3; ++i) DMDTA.iblank[i] = VGPF2.dnibk[i];
  // Option 4 alone asks for this copy; option 3 leaves these DMDEF fields as they are.
  if (dimension_defaults_too) {
    DMDEF.idcp = DMDTA.idcp;
    DMDEF.idcpa = DMDTA.idcpa;
    DMDEF.idimsw = DMDTA.idimsw;
    DMDEF.txtht = DMDTA.txtht;
    DMDEF.toofar = DMDTA.toofar;
    DMDEF.tailen = DMDTA.tailen;
    DMDEF.flptol = DMDTA.flptol;
    DMDEF.usrdot = DMDTA.usrdot;
    DMDEF.gapcod = DMDTA.gapcod;
    DMDEF.gap = DMDTA.gap;
    DMDEF.idcprd = DMDTA.idcprd;
    DMDEF.faunits = DMDTA.faunits;
    DMDEF.saunits = DMDTA.saunits;
    DMDEF.idcpt = DMDTA.idcpt;
    DMDEF.idcpta = DMDTA.idcpta;
  }
  const double dh = DMDTA.txtht;
  if (VGPF2.dnwid == 0.0) VGPF2.dnwid = dh * kWidthOfHeight;
  if (VGPF2.dnhsp == 0.0) VGPF2.dnhsp = dh;
  // Turns a pitch into a gap within the profile itself: at a height of 3, a pitch of 5 becomes 2,
  // and 0 becomes 1.5. It expects a profile still holding the pitch, since a second pass over the
  // same value would subtract the height again.
  VGPF2.dnvsp = VGPF2.dnvsp == 0.0 ? dh * kDimVPitchOfHeight : VGPF2.dnvsp - dh;

  const TextValues s = profile_symbol(t);
  set_symbol(s, 1.0);
  // Zero is a usable slant, so a separate flag, not the angle, tells whether symbols have one of
  // their own.
  SYPRM.dslnt = VGPRF.syslaa_prm == 0 ? VGPF2.ntsla : VGPRF.syslaa;

  // Step 11: the base of later unit changes.
  VGPRST.base_upi = UNITS.upi;
  // The base keeps pitches, not gaps, because set_text and set_symbol subtract the sizes
  // themselves when option 12 hands these values back.
  VGPRST.text_h = t.h, VGPRST.text_w = t.w, VGPRST.text_hsp = t.hsp, VGPRST.text_vsp = t.vsp;
  VGPRST.sym_h = s.h, VGPRST.sym_w = s.w, VGPRST.sym_hsp = s.hsp, VGPRST.sym_vsp = s.vsp;
  VGPRST.dim_txtht = DMDTA.txtht, VGPRST.dim_toofar = DMDTA.toofar, VGPRST.dim_tailen = DMDTA.tailen;
  VGPRST.dim_flptol = DMDTA.flptol, VGPRST.dim_gap = DMDTA.gap, VGPRST.dim_usrdot = DMDTA.usrdot;
  VGPRST.based = 1;
}

// Lengths only: the codes and unit fields of DMDEF do not depend on the model units.
void copy_dimension_lengths_to_defaults() {
  DMDEF.txtht = DMDTA.txtht;
  DMDEF.toofar = DMDTA.toofar;
  DMDEF.tailen = DMDTA.tailen;
  DMDEF.flptol = DMDTA.flptol;
  DMDEF.gap = DMDTA.gap;
  DMDEF.usrdot = DMDTA.usrdot;
}

// Options 2 and 5 keep the symbol override flags that C_init1_rstprm(3) would clear. C_set_sydef
// does its own choosing by option.
void common_tail(int32_t option) {
  FKOVY3.save_fmode = FKOVY3.fmode;
  if (option != 2 && option != 5) {
    C_init1_rstprm(3);
    int32_t set[14] = {};
    C_fksy2_sytxpm(0, set);
  }
  C_set_sydef(option);
}

// Option 2: the model units changed; rescale from the units last applied.
void rescale_units() {
  // A change within the tolerance leaves every size alone, so small differences do not set off a
  // rescale.
  if (std::fabs(UNITS.upi - VGPRST.upi_applied) <= UNITS.toler) {
    FKOVY3.save_fmode = FKOVY3.fmode;
    return;
  }
  C_chkset_ReConvert();
  // Carries the current values back to profile units first, so that changes made since the preset
  // survive. This needs the old units still in upi_applied. With nupix 1, old units 25.4 and new
  // units 2.54, a text height of 2.54 becomes 0.1 here and 0.254 below.
  if (VGPRST.upi_applied != 0.0) C_init4_reconvert(VGPRF.nupix / VGPRST.upi_applied);
  C_chkset_Convert();

  const double k = VGPRF.nupix != 0.0 ? UNITS.upi / VGPRF.nupix : 1.0;
  TXTCM.cwdt = k * VGPF2.ntwid;
  TXTCM.hspac = k * VGPF2.nthsp - TXTCM.cwdt;
  TXTCM.chgt = k * VGPRF.nvnote;
  TXTCM.vspac = k * VGPF2.ntvsp - TXTCM.chgt;
  TXTCM.slant = VGPF2.ntsla;
  // The reconversion has already multiplied these by its own factor, so k completes the change:
  // 25.4 / 25.4 * 2.54 = 2.54.
  NTSPC.lspace *= k;
  NTSPC.cspace *= k;
  for (const DimLength& d : kDimLengths) *d.live = k * *d.profile;

  // The text defaults and symbol sizes make no trip through the profile, so they take the direct
  // ratio of new to old units, 0.1 in the example above.
  const double k2 = VGPRST.upi_applied != 0.0 ? UNITS.upi / VGPRST.upi_applied : 1.0;
  TXTDF.dchgt *= k2;
  TXTDF.dcwdt *= k2;
  TXTDF.dhspac *= k2;
  TXTDF.dvspac *= k2;
  SYPRM.dchgt *= k2;
  SYPRM.dcwdt *= k2;
  SYPRM.dchsp *= k2;
  SYPRM.dcvsp *= k2;
  sym_convert(k2);

  // Set only after both ratios have used the old value; a repeated call with the same units then
  // stops at the tolerance test.
  VGPRST.upi_applied = UNITS.upi;
  common_tail(2);
}

// Option 12: derive everything again from the remembered base values.
void rederive_from_base() {
  // Works from the stored base, not from the current sizes: repeated calls do not pile up
  // rounding, and sizes changed since the preset are replaced.
  const double k = VGPRF.nupix != 0.0 ? UNITS.upi / VGPRF.nupix : 1.0;
  C_chkset_Convert();
  const TextValues t{VGPRST.text_h, VGPRST.text_w, VGPRST.text_hsp, VGPRST.text_vsp};
  set_text(t, k);
  const TextValues s{VGPRST.sym_h, VGPRST.sym_w, VGPRST.sym_hsp, VGPRST.sym_vsp};
  set_symbol(s, k);
  DMDTA.txtht = k * VGPRST.dim_txtht;
  DMDTA.toofar = k * VGPRST.dim_toofar;
  DMDTA.tailen = k * VGPRST.dim_tailen;
  DMDTA.flptol = k * VGPRST.dim_flptol;
  DMDTA.gap = k * VGPRST.dim_gap;
  DMDTA.usrdot = k * VGPRST.dim_usrdot;
  copy_dimension_lengths_to_defaults();
  VGPRST.upi_applied = UNITS.upi;
}

}  // namespace

// A failed system-file call gives status -1 but does not stop the preset, which goes on with the
// values at hand. The status pointer may be null. Options without a case of their own run
// common_tail alone.
void C_vgprst(int32_t option, int32_t* status) {
  int32_t st = 0;
  switch (option) {
    case 3: {
      PFDEF.ratio = VGPRF.nupix2 * kInchPerMm;
      if (C_chkset_InitSysFileMain(1) != 0) st = -1;
      C_startset(0);
      C_restset();
      // Has to precede derive_from_profile, which reads UNITS.upi for the line gap and the base.
      // With upi equal to nupix, the profile values apply at a factor of 1.
      UNITS.upi = VGPRF.nupix;
      VGPRST.upi_applied = UNITS.upi;
      C_chkset_Convert();
      PTCOM.ptmsw = 1;
      PTCOM.delxy[0] = PTCOM.delxy[1] = 0.0;
      std::memset(PTCOM.header, 0, sizeof PTCOM.header);
      PTCOM.header[0] = 1;
      PTCOM.header[2] = 1;
      derive_from_profile(false);
      common_tail(option);
      break;
    }
    case 4:
      // Unlike option 3, this leaves UNITS.upi, PTCOM and the C_startset save untouched.
      if (C_chkset_ReReadSysFile() != 0) st = -1;
      C_restset();
      derive_from_profile(true);
      NLS_ninit_InitialParm();
      common_tail(option);
      break;
    case 2:
      rescale_units();
      break;
    case 12:
      rederive_from_base();
      common_tail(option);
      break;
    default:
      common_tail(option);
      break;
  }
  if (status != nullptr) *status = st;
}

void C_restset(void) {
  // A mode outside 0 to 3 falls back to 0.
  DMCM2.mode = (VGPRF.mode >= 0 && VGPRF.mode <= 3) ? VGPRF.mode : 0;
  DMDTA.witend = terminator_code(VGPRF.dimtype);
  DMDEF.witend = DMDTA.witend;
  DMCM2.ldrtyp = terminator_code(VGPRF.ldrtype);
}

// 0 saves and 1 restores; other arguments do nothing.
void C_startset(int32_t restore) {
  if (restore == 1) {
    VGPRF.ndims = g_start_save.ndims;
    VGPRF.nvwcon = g_start_save.nvwcon;
    VGPRF.nupix = g_start_save.nupix;
    VGPRF.nupix2 = g_start_save.nupix2;
  } else if (restore == 0) {
    g_start_save = {VGPRF.ndims, VGPRF.nvwcon, VGPRF.nupix, VGPRF.nupix2};
  }
}

// The reverse of the unit conversion: pitches are rebuilt as gap plus size before scaling. With f
// = 0.5, a width of 5 and a gap of 2 give 2.5 and 3.5. NTSPC has no profile copy and is scaled in
// place, so each call must be followed by the matching forward scaling.
void C_init4_reconvert(double f) {
  VGPF2.ntwid = f * TXTCM.cwdt;
  VGPF2.nthsp = f * (TXTCM.hspac + TXTCM.cwdt);
  VGPF2.ntvsp = f * (TXTCM.vspac + TXTCM.chgt);
  VGPRF.nvnote = f * TXTCM.chgt;
  VGPF2.ntsla = TXTCM.slant;
  NTSPC.lspace *= f;
  NTSPC.cspace *= f;
  for (const DimLength& d : kDimLengths) *d.profile = f * *d.live;
}

void C_set_sydef(int32_t option) {
  // rescale_units also gets here, with option 2, and leaves the symbol defaults as they were.
  if (option != 3 && option != 4 && option != 12) return;
  SYDEF.sycom = SYCOM;
  SYDEF.syprm = SYPRM;
  SYDEF.syjis = SYJIS;
  SYDEF.vgdef = VGDEF;
}

// The first four words hold the bits of floats, not integers, so they are copied out and back with
// memcpy; a plain multiplication would spoil them. The remaining words stay untouched.
void parms_convert(double factor, int32_t* set) {
  if (set == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    float v;
    std::memcpy(&v, &set[i], sizeof v);
    v = static_cast<float>(v * factor);
    std::memcpy(&set[i], &v, sizeof v);
  }
}

void sym_convert(double factor) {
  int32_t set[14] = {};
  C_fksy2_sytxpm(1, set);
  parms_convert(factor, set);
  C_fksy2_sytxpm(2, set);
  parms_convert(factor, SYPRM.arwtxt);
  parms_convert(factor, SYPRM.surftxt);
}

void C_mdlint(void) {
  for (int i = 0; i < 7; ++i) MODEL.mtravs[i] = i + 1;
  MODEL.mtravs[7] = 0;
  // Cleared before the size test, which may raise wflag[3] again.
  for (int32_t& w : CONFG.wflag) w = 0;
  CONFG.hd = 0.5;

  // Sizes 16 to 999 are kept. The unlimited mark itself lies above 999, so it raises the flag too.
  if (V2V3MD.vgsize_val < 16 || V2V3MD.vgsize_val > 999) {
    V2V3MD.vgsize_val = kUnlimitedSize;
    CONFG.wflag[3] = 1;
  }
  if (V2V3MD.vgsize_val == kUnlimitedSize) {
    V2V3MD.unlimit_flag = 1;
    MODEL.mhamax = kAreaMax;
    MODEL.mdamax = kAreaMax;
    CONFG.iwk4h = kAreaMax;
    CONFG.iwk4d = kAreaMax;
    // Two areas of 167772160 words give 327680.
    CONFG.mdlsiz = static_cast<int32_t>((static_cast<int64_t>(MODEL.mhamax) + MODEL.mdamax) / 1024);
  } else {
    const int32_t s = V2V3MD.vgsize_val;
    V2V3MD.unlimit_flag = 0;
    CONFG.mdlsiz = 2 * s;
    const int64_t total = static_cast<int64_t>(s) * kSizeUnitWords;
    const int64_t data = static_cast<int64_t>(static_cast<double>(total) * CONFG.hd);
    // The header area takes what the data area leaves, so no word is lost to rounding. Size 16
    // gives 32768 words, 16384 for each, and a mdlsiz of 32.
    const int64_t head = total - data;
    MODEL.mhamax = static_cast<int32_t>(head < kAreaMax ? head : kAreaMax);
    MODEL.mdamax = static_cast<int32_t>(data < kAreaMax ? data : kAreaMax);
  }
  // Keeps the limits worked out from the size before the next test may replace them with the
  // largest area.
  V2V3MD.v3_mhamax = MODEL.mhamax;
  V2V3MD.v3_mdamax = MODEL.mdamax;
  if (C_sgldbl_qrymtype() != 3) {
    MODEL.mhamax = kAreaMax;
    MODEL.mdamax = kAreaMax;
  }
  MODEL.vtype = 0;
  MDL3D.mdamax2 = MODEL.mdamax;
  MDL3D.mdamax3 = 0;
  MDL3D.mdamax4 = 0;
  MDL3D.mdatao2 = 1;
  MDL3D.mdatao3 = 0;
  MDL3D.mdatao4 = 0;
  MDL3D.mvord = 0;
  MDL3D.mcurv = 0;
  MDL3D.mcurd = 0;
}

// Options 0 and 4 reset the current line state and then call this function again for steps 1 and
// 2; only 0 goes on to step 3, the symbol flags.
void C_init1_rstprm(int32_t option) {
  switch (option) {
    case 0:
    case 4:
      TYWTH.cls2 = 0;
      TYWTH.clw = 0;
      TYWTH.cendc = 0;
      TYWTH.cwidth = 0.0;
      TYWTH.style1 = C_styl2_chkstyl1(2);
      MODAL.mdstyl = C_styl2_chkstyl1(1);
      LNCOM.centerln = C_styl2_chkctrln();
      C_init1_rstprm(1);
      C_init1_rstprm(2);
      if (option == 0) C_init1_rstprm(3);
      break;
    case 1:  // my_style2
      TYWTH.mls2 = 0;
      TYWTH.mlw2 = 0;
      LWLS2.mls2 = 0;
      if (LWLS2.mlw != 100) LWLS2.mlw = 0;
      break;
    case 2:  // my_width
      TYWTH.mlw = 0;
      TYWTH.mwidx = 0;
      TYWTH.mendc = 0;
      TYWTH.mwidth = 0.0;
      // Values 0 to 12 stay; others become 0, including the 100 that step 1 leaves alone.
      if (LWLS2.mlw < 0 || LWLS2.mlw > 12) LWLS2.mlw = 0;
      LWLS2.mwidx = 0;
      LWLS2.mendc = 0;
      LWLS2.mwidth = 0.0;
      break;
    case 3:
      SYPRM.setprm = 0;
      SYPRM.arwprm = 0;
      SYPRM.dltprm = 0;
      SYPRM.blnprm = 0;
      SYPRM.txlnprm = 0;
      break;
    default:
      break;
  }
}

// A value other than 0 or 1, such as -1, only reads the flag.
int32_t C_init1_flgfluid(int32_t value) {
  if (value == 0 || value == 1) g_flgfluid = value;
  return g_flgfluid;
}

int32_t C_init1_flgfldat(int32_t value) {
  if (value == 0 || value == 1) g_flgfldat = value;
  return g_flgfldat;
}

int32_t C_init1_gtsymcnt(void) { return VGPF3.symcnt; }
