// Current drafting parameters and their presets from the drafting profile.
//
// The profile blocks VGPRF (kernel/include/vgparams.h) and VGPF2 hold the
// profile's values in the profile's units. C_vgprst derives the current
// text, note, dimension and symbol blocks from them at start-up and again
// when the profile or the model units change; C_mdlint presets the model
// limits for each drawing; C_init1_rstprm resets the current line and
// annotation state. Blocks defined in kernel/foundation/startup_globals.cpp.
//
// Text parameter record (14 words, exchanged with C_cptxt_txtprm and
// C_fksy2_sytxpm): height, width, horizontal and vertical spacing and line
// weight as single-precision floats, then angle, font, sclsw, trnsw, just,
// hposn, vposn, slant and span as 32-bit integers.
#pragma once
#include <cstring>

#include "vgk_types.h"
#include "vgparams.h"

// ---- profile ------------------------------------------------------------------------

struct VGPF2_BLOCK {
  double ntwid;    // note text width (0: five sevenths of the height)
  double nthsp;    // horizontal pitch (0: the height)
  double ntvsp;    // vertical pitch (0: one and a half heights)
  int32_t ntsla;   // slant
  double dnwid;    // dimension text width, horizontal and vertical pitch
  double dnhsp;
  double dnvsp;
  int32_t dnsla;   // dimension text slant
  int32_t dnibk[3];  // blank codes copied to DMDTA.iblank
  int32_t dnpst;   // dimension note position switch
  double dimext;   // witness and tail extension factor
  double filang;   // set per drawing by the front end
  int32_t mdltst;  // compaction check switch
};
VGK_API VGPF2_BLOCK VGPF2;

struct PFDEF_BLOCK {
  double ratio;  // VGPRF.nupix2 / 25.4
};
VGK_API PFDEF_BLOCK PFDEF;

// ---- text and notes --------------------------------------------------------------------

struct TXTDF_BLOCK {  // default text parameters
  double dchgt, dcwdt, dhspac, dvspac, dlnwt;
  int32_t dangle, dfont, dsclsw, dtrnsw, djust, dhposn, dvposn, dslant, dspan;
};
VGK_API TXTDF_BLOCK TXTDF;

struct TXTCM_BLOCK {  // current text parameters
  double chgt, cwdt, hspac, vspac, lnwt;
  int32_t angle, font, sclsw, trnsw, just, hposn, vposn, slant, span;
  int32_t lgsm;
};
VGK_API TXTCM_BLOCK TXTCM;

// Float words (0 to 4) of a text parameter record.
inline double txtrec_get_float(const int32_t* rec, int i) {
  float f;
  std::memcpy(&f, &rec[i], sizeof f);
  return f;
}
inline void txtrec_put_float(int32_t* rec, int i, double v) {
  const float f = static_cast<float>(v);
  std::memcpy(&rec[i], &f, sizeof f);
}

// A text parameter record from and into a block that carries the record's
// fields under their own names (TXTCM, SYPRM).
template <class Block>
void txtrec_store(const Block& b, int32_t* t) {
  txtrec_put_float(t, 0, b.chgt), txtrec_put_float(t, 1, b.cwdt), txtrec_put_float(t, 2, b.hspac);
  txtrec_put_float(t, 3, b.vspac), txtrec_put_float(t, 4, b.lnwt);
  t[5] = b.angle, t[6] = b.font, t[7] = b.sclsw, t[8] = b.trnsw, t[9] = b.just;
  t[10] = b.hposn, t[11] = b.vposn, t[12] = b.slant, t[13] = b.span;
}
template <class Block>
void txtrec_load(const int32_t* t, Block& b) {
  b.chgt = txtrec_get_float(t, 0), b.cwdt = txtrec_get_float(t, 1), b.hspac = txtrec_get_float(t, 2);
  b.vspac = txtrec_get_float(t, 3), b.lnwt = txtrec_get_float(t, 4);
  b.angle = t[5], b.font = t[6], b.sclsw = t[7], b.trnsw = t[8], b.just = t[9];
  b.hposn = t[10], b.vposn = t[11], b.slant = t[12], b.span = t[13];
}

struct NTSPC_BLOCK {  // note spacing
  double lspace, cspace;
  int32_t spctyp;
  double align_lspace, align_cspace;
  int32_t align_vnum, align_vcount, align_spctyp;
  int32_t ttf_endpoint;  // outline-font end points of notes (0 in this system)
};
VGK_API NTSPC_BLOCK NTSPC;

struct NTPOS_BLOCK {  // stored note position
  int32_t getpos;  // bit 4 justification, bit 2 vertical, bit 1 horizontal position
  int32_t just, hposn, vposn;
};
VGK_API NTPOS_BLOCK NTPOS;

// ---- dimensions -------------------------------------------------------------------------

struct DMDTA_BLOCK {  // current dimension parameters (DMDEF: the default copy)
  int32_t funits, ftype, gapcod, iblank[3], idcp, idcpa, idcpt, idcpta, idcp2, idimsw, inchar, istd, mnuitm,
      savitm, sunits, stype;
  double angl1, angl2, flptol, fover, funder, gap, sover, sunder, supi, tailen, toofar, txtht, usrdot;
  char insrtc[16][21];
  char flabel[16], flotol[16], fuptol[16], slabel[16], slotol[16], suptol[16];
  int32_t witend, ansiarc, rbflg;
  double overshoot;
  int32_t dim_ln_sho, tole_ht[2], dim_type, box_text[2], dimlex, v3idcp, shpext, sgapcd, cirarc, crtarw, ctrfix;
  double angl_extldr;
  int32_t faunits, idcprd, saunits, idcprd2, idcpa2;
  int32_t obj_ls[29];
};
VGK_API DMDTA_BLOCK DMDTA;
VGK_API DMDTA_BLOCK DMDEF;

struct DMCM2_BLOCK {
  int32_t mode;  // zero suppression 0 to 3
  int32_t ldrtyp, isoext, extldr, arwldr, ext1sh, ext2sh, toltht1, toltht2;
};
VGK_API DMCM2_BLOCK DMCM2;

// ---- symbols ------------------------------------------------------------------------------

struct SYPRM_BLOCK {  // symbol text and mark parameters
  double chgt, cwdt, hspac, vspac, lnwt;
  int32_t angle, font, sclsw, trnsw, just, hposn, vposn, slant, span;
  int32_t arwtxt[14];   // text parameter record of arrow labels
  int32_t surftxt[14];  // text parameter record of surface-texture texts
  int32_t elmtyp;       // 1: symbol texts are sized from dtsize
  double dtsize;
  double dchgt, dcwdt, dchsp, dcvsp;  // default sizes of symbol texts
  int32_t dslnt;
  int32_t setprm, arwprm, dltprm, blnprm, txlnprm;  // annotation switches
  int32_t txclose, arwtyp, arwendc, blnendc, dltendc;
  int32_t arwend_save;  // arrow kind of the second arrow setting (0: kind 4)
};
VGK_API SYPRM_BLOCK SYPRM;

struct SYCOM_BLOCK {  // symbol placement settings
  double angdeg, curlen, rvt_size;
  int32_t autpnt, symint;
  double arwext, ar2ext;
  int32_t symcol, create_sym_elm;
  double scale, angle;
  int32_t txtln_ls;  // line style of the side lines of text-line marks
  int32_t keep_hideinfo;  // 1: transformed elements keep their hidden-line data
  int32_t ivar;    // variable-text group made last by C_fksy1_makvartx option 0 (header pointer)
  int32_t setptr;  // its definition's variable-text set
};
VGK_API SYCOM_BLOCK SYCOM;


struct SYJIS_BLOCK {  // label and mark settings of the symbol code
  int32_t arwhzt;
  double ar2ext[2];
  double arwspc;
  int32_t arwbdr;
  double dtmtri;     // side of datum triangles
  int32_t ldrdef;    // surface-texture symbols: 1 when their long leg may get an extension
  int32_t auto_ldr;  // non-zero: the extension follows the text of slot 1 or 6
  double sfcldr;     // fixed length of the extension
  int32_t def_sfcb;  // the default texts sfcb and sfcf are in use
  char sfcb[513];
  int32_t def_sfcf;
  char sfcf[513];
};
VGK_API SYJIS_BLOCK SYJIS;

struct VGDEF_BLOCK {  // symbol defaults of the profile, held whole
  int32_t w[16];
};
VGK_API VGDEF_BLOCK VGDEF;

struct SYDEF_BLOCK {  // default copies saved by C_set_sydef
  SYCOM_BLOCK sycom;
  SYPRM_BLOCK syprm;
  SYJIS_BLOCK syjis;
  VGDEF_BLOCK vgdef;
};
VGK_API SYDEF_BLOCK SYDEF;

// ---- points, lines, widths, model limits ------------------------------------------------

struct PTCOM_BLOCK {
  int32_t ptmsw;
  double delxy[2];
  int32_t header[8];
  int32_t grddiv;
  int32_t ptsize[2];
};
VGK_API PTCOM_BLOCK PTCOM;

struct LNCOM_BLOCK {
  double gap;        // dimension line gap: UNITS.upi * 0.1
  int32_t centerln;  // centre-line style 0 to 7
};
VGK_API LNCOM_BLOCK LNCOM;

struct TYWTH_BLOCK {  // current line type and width
  int32_t cls2, clw, cendc;
  double cwidth;
  int32_t style1;
  int32_t mls2, mlw2;
  int32_t mlw, mwidx, mendc;
  double mwidth;
  int32_t cpage;
};
VGK_API TYWTH_BLOCK TYWTH;

struct CONFG_BLOCK {
  int32_t wflag[10];  // wflag[3]: the model size is unlimited by configuration
  double hd;          // share of the data area in a limited model
  int32_t iwk4h, iwk4d;
  int32_t mdlsiz;     // model size in units of 1024 words
};
VGK_API CONFG_BLOCK CONFG;

struct MDL3D_BLOCK {
  int32_t mdamax2, mdamax3, mdamax4;
  int32_t mdatao2, mdatao3, mdatao4;
  int32_t mvord, mcurv, mcurd;
};
VGK_API MDL3D_BLOCK MDL3D;

// Base of later unit changes and the units last applied (process-wide).
struct VGPRST_BLOCK {
  double upi_applied;  // UNITS.upi the current values were derived for
  double base_upi;
  double text_h, text_w, text_hsp, text_vsp;  // height, width, pitches
  double sym_h, sym_w, sym_hsp, sym_vsp;      // symbol height, width, pitches
  double dim_txtht, dim_toofar, dim_tailen, dim_flptol, dim_gap, dim_usrdot;
  int32_t based;  // 1 once option 3 or 4 ran
};
VGK_API VGPRST_BLOCK VGPRST;

// ---- operations ---------------------------------------------------------------------------

// Options: 3 first preset, 4 after the profile was re-read, 2 and 12 the
// model units changed; other options run only the common tail. *status 0,
// or -1 when the profile's key table could not be run or re-read.
VGK_API void C_vgprst(int32_t option, int32_t* status);
VGK_API void C_restset(void);
VGK_API void C_startset(int32_t restore);  // 1 restore, 0 save
VGK_API void C_init4_reconvert(double factor);
VGK_API void C_set_sydef(int32_t option);
VGK_API void sym_convert(double factor);
VGK_API void parms_convert(double factor, int32_t* set);
VGK_API void C_mdlint(void);
VGK_API void C_init1_rstprm(int32_t option);
// 0 or 1 sets the flag and returns it; any other value returns it unchanged.
VGK_API int32_t C_init1_flgfluid(int32_t value);
VGK_API int32_t C_init1_flgfldat(int32_t value);
VGK_API int32_t C_init1_gtsymcnt(void);

// ---- services of the text, symbol, dimension and style code ----------------------------------
VGK_API void C_fksy2_sytxpm(int32_t iopt, int32_t* txtdta);
VGK_API void C_utdim_dminit(int32_t iopt, int32_t ivar);
VGK_API int32_t C_styl2_chkstyl1(int32_t type);
VGK_API int32_t C_styl2_chkctrln(void);
// Re-read the cached styles (0 when outside 0 to 7) and return them.
VGK_API int32_t C_styl2_chgctrln(void);
VGK_API int32_t C_styl2_chgstyl1(int32_t type);
