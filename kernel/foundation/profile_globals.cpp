// Global blocks of the drafting profile (read by the start-up, the element
// store and the text code): the drafting profile with its
// presets, the current drafting parameter blocks derived from it, and the
// state of the import's install directory and work files. All are
// trivially constructible and hold their preset values when the library is
// loaded; nothing here runs a constructor.
#include "drfprm.h"
#include "dimsym_blocks.h"
#include "kzinit.h"
#include "vgparams.h"

// Drafting profile, in the profile's units (millimetres, 25.4 per inch).
// Read by C_vgprst (written back by C_init4_reconvert after a change of
// units) and by the element store when it builds a model header.
VGPRF_BLOCK VGPRF = {
    .ndims = 0,
    .nvwcon = 0,
    .nupix = 25.4,
    .nupix2 = 25.4,
    .nvnote = 3.5,
    .nidcp = 1,
    .nidca = -1,
    .nidcprd = 3,
    .ngapc = 1,
    .angdeg = {0, 0},
    .ntxth = 3.5,
    .ntoof = 50.0,
    .ntail = 2.0,
    .nflpt = 1.0,
    .ngap = 1.0,
    .nusrd = 0.0,
    .symht = 0.0,
    .sywidth = 0.0,
    .syhspc = 0.0,
    .syvspc = 0.0,
    .syslaa_prm = 0,
    .syslaa = 0,
    .mode = 0,
    .dimtype = 1,
    .ldrtype = 1,
};

// Drafting settings of the profile; zero widths and pitches are derived
// from the heights by C_vgprst. filang is set per drawing by the front end.
VGPF2_BLOCK VGPF2 = {
    .ntwid = 0.0,
    .nthsp = 0.0,
    .ntvsp = 0.0,
    .ntsla = 0,
    .dnwid = 0.0,
    .dnhsp = 0.0,
    .dnvsp = 0.0,
    .dnsla = 0,
    .dnibk = {0, 0, 0},
    .dnpst = 0,
    .dimext = 0.0,
    .filang = 0.0,
    .mdltst = 0,
};

// Element defaults of the element store: the default colour, style and width
// and the inheritance switches of the inheriting copy; set by
// C_init1_rstprm (mdstyl) and the front end's reset, saved and cleared by
// C_mgoper_modset. All 0 at load.
MODAL_BLOCK MODAL = {
    .mdcolr = 0,
    .mdstyl = 0,
    .mdwdth = 0,
    .inherit_style = 0,
    .inherit_pen = 0,
    .inherit_width = 0,
    .inherit_color = 0,
    .inherit_attr = 0,
};

// Line-style and width settings: reset by C_init1_rstprm and (cleared, then
// lwdisp 3) by the front end for every drawing; mlw saved by
// C_stoelm_modsetx and C_mgoper_modset.
LWLS2_BLOCK LWLS2 = {
    .mls2 = 0,
    .mlw = 0,
    .mwidx = 0,
    .mendc = 0,
    .mwidth = 0.0,
    .lwdisp = 0,
};

// Colour mode of stored elements (clmod, clmdc; saved and cleared by
// C_mgoper_modset) and the colour switches the front end clears for every
// drawing.
COLR_BLOCK COLR = {
    .clmod = 0,
    .clmdc = 0,
    .clnsto = 0,
    .clsid2 = 0,
    .sidmnu_check = 0,
    .exspc = 0,
    .usrxor = 0,
};

// Model information copied into a new model header and compared by the
// version stamp check; nothing writes it on the import road.
MDINF_BLOCK MDINF = {.c = {}};

// Further drafting settings of the profile.
VGPF3_BLOCK VGPF3 = {
    .autorp = 0,
    .symcnt = 0,
    .nlscvt = {-1, -1},
    .rstfle = 1,
    // Dimension prefixes: radius (5, 13), diameter sign of the drafting font
    // (6), chamfer (11).
    .insrtc = {"", "", "", "", "R ", "{ ", "", "", "", "", "C ", "", "R ", "", "", ""},
    .gparam = 0,
    .flptxt = 0,
    .v31230 = 0,
    .v43240 = 0,
    .pathml = -1,
};

// Type, menu and display-type settings; custmize_modify_flag 0: the purge
// keeps an unused hatching pattern while hatchings use it.
TYCOM_BLOCK TYCOM = {.custmize_modify_flag = 0};

// Set by C_vgprst option 3.
PFDEF_BLOCK PFDEF = {.ratio = 0.0};

// Text, note and dimension parameters: written by C_vgprst (and per
// drawing by the front end's reset); read by the text and dimension code.
TXTDF_BLOCK TXTDF = {};
TXTCM_BLOCK TXTCM = {};
NTSPC_BLOCK NTSPC = {};
NTPOS_BLOCK NTPOS = {};
DMDTA_BLOCK DMDTA = {};
DMDTA_BLOCK DMDEF = {};

// Dimension leader and text options; mode and ldrtyp set by C_restset.
DMCM2_BLOCK DMCM2 = {
    .mode = 0,
    .ldrtyp = 1,
    .isoext = 0,
    .extldr = 0,
    .arwldr = 0,
    .ext1sh = 1,
    .ext2sh = 1,
    .toltht1 = 0,
    .toltht2 = 0,
};

// Symbol parameters: sizes set by C_vgprst, switches by C_init1_rstprm,
// defaults saved into SYDEF by C_set_sydef.
SYPRM_BLOCK SYPRM = {};
SYCOM_BLOCK SYCOM = {};
SYJIS_BLOCK SYJIS = {};
VGDEF_BLOCK VGDEF = {};
SYDEF_BLOCK SYDEF = {};

// Point, line and width state: reset by C_vgprst and C_init1_rstprm.
PTCOM_BLOCK PTCOM = {};
LNCOM_BLOCK LNCOM = {};
TYWTH_BLOCK TYWTH = {};

// Model limits: set by C_mdlint for every drawing.
CONFG_BLOCK CONFG = {};
MDL3D_BLOCK MDL3D = {};

// Base of unit changes: written by C_vgprst options 3, 4, 2 and 12.
VGPRST_BLOCK VGPRST = {};

// Install directory and work files of the import: written by
// QDIMPORT_creat_vgraph / QDIMPORT_delete_vgraph and QDIMPORT_make_stroktab.
QDVGRAPH_BLOCK QDVGRAPH = {
    .preexist = {0, 0},
    .created = {0, 0},
    .delpath = {"x:\\vgraph\\vgraph5.sys", "x:\\vgraph\\vgfile5.sys"},
    .rootpath = "x:\\",
    .active = 0,
    .slot = -1,
    .slot_handle = nullptr,
};

// Note, arrow and plot scale parameters: ntscal, arwscl and ntlmck reset by
// the front end for every drawing; dashsd the plot dash unit.
HCPRM_BLOCK HCPRM = {
    .ntscal = 1.0,
    .arwscl = 1.0,
    .ntlmck = 1,
    .dashsd = 0.0,
};
