// Current drafting parameter blocks that the element store reads when it
// stores elements and builds an empty model. They belong with the drafting
// parameter presets, which fill them from the profile; defined in
// kernel/foundation/profile_globals.cpp.
//
//   MODAL   element defaults: mdcolr colour, mdstyl line style, mdwdth line
//           width code; inherit_* switches of the inheriting copy (0 or 1).
//   LWLS2   line-style and width settings: mls2 style (-1 none), mlw width
//           code (100 = explicit width), mwidx, mendc, mwidth.
//   COLR    colour mode: clmod 0 use the record's colour, 1 use clmdc; the
//           colour switches clnsto, clsid2, sidmnu_check, exspc, usrxor.
//   VGPRF   drafting profile: ndims dimension standard, nvwcon, nupix and
//           nupix2 drawing units per inch.
//   MDINF   72 bytes of model information written into the model header.
//   VGPF3   autorp duplicate-display switch, symcnt, nlscvt, the dimension
//           prefix table insrtc.
#pragma once
#include "vgk_types.h"

struct MODAL_BLOCK {
  int32_t mdcolr;
  int32_t mdstyl;
  int32_t mdwdth;
  int32_t inherit_style, inherit_pen, inherit_width, inherit_color, inherit_attr;
};
VGK_API MODAL_BLOCK MODAL;

struct LWLS2_BLOCK {
  int32_t mls2;
  int32_t mlw;
  int32_t mwidx;
  int32_t mendc;
  double mwidth;
  int32_t lwdisp;  // width display mode (3 after the front end's reset)
};
VGK_API LWLS2_BLOCK LWLS2;

struct COLR_BLOCK {
  int32_t clmod;
  int32_t clmdc;
  int32_t clnsto, clsid2, sidmnu_check, exspc, usrxor;  // colour switches, 0 for every drawing
};
VGK_API COLR_BLOCK COLR;

struct VGPRF_BLOCK {
  int32_t ndims;
  int32_t nvwcon;
  double nupix;
  double nupix2;
  // Profile values that the drafting parameter presets derive the current
  // blocks from (kernel/include/drfprm.h; presets in
  // kernel/foundation/startup_globals.cpp).
  double nvnote;                    // note text height
  int32_t nidcp, nidca, nidcprd;    // decimal places: lengths, angles, radians
  int32_t ngapc;                    // dimension gap code
  int32_t angdeg[2];                // primary and secondary angle units
  double ntxth, ntoof, ntail, nflpt, ngap, nusrd;  // dimension lengths
  double symht, sywidth, syhspc, syvspc;           // symbol text sizes (0: the note's)
  int32_t syslaa_prm, syslaa;       // symbol slant switch and slant
  int32_t mode;                     // zero suppression of dimension values
  int32_t dimtype, ldrtype;         // terminator codes 1 to 9 of witness ends and leaders
};
VGK_API VGPRF_BLOCK VGPRF;

union MDINF_BLOCK {
  char c[72];
  int32_t w[18];
};
VGK_API MDINF_BLOCK MDINF;

// Further profile switches: autorp 1 = duplicate display on (0 at load);
// symcnt the symbol count of the profile; nlscvt the language remapping of
// texts on model load (value to assign, value to replace; -1 unset); rstfle
// the raster switch (1 at load).
struct VGPF3_BLOCK {
  int32_t autorp;
  int32_t symcnt;
  int32_t nlscvt[2];
  int32_t rstfle;  // 1: a drawing's raster is loaded (with SBSETI.vgrstr 0, 0 drops it)
  char insrtc[16][21];  // dimension prefix table, copied whole into DMDTA.insrtc
  int32_t gparam;       // global parameters may be edited (link mode 2)
  int32_t flptxt;  // 1: a mirrored part's texts are turned a half turn to stay readable
  int32_t v31230;  // 1: a saved drawing is never marked as using version-3.1 features
  int32_t v43240;  // 1: nor as using version-4.3 features
  int32_t pathml;  // line style of a new area fill; -1 the fill takes the default
};
VGK_API VGPF3_BLOCK VGPF3;

// Rebuilds the system-symbol state of the active model.
VGK_API int32_t C_init1_intsym(int32_t mode);

// Type, menu and display-type settings, reset per drawing by the import.
struct TYCOM_BLOCK {
  int32_t custmize_modify_flag;  // non-zero: unused patterns purged without counting their hatchings
};
VGK_API TYCOM_BLOCK TYCOM;
