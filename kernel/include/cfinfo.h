// Configuration of the drawing data manager: process-wide values with a
// setter and a getter each, filled at start-up by the key tables IDMVGFL
// ("VGFILE5.SYS") and IDMVGRAPH ("VGRAPH5.SYS"), by the keys DTRTYPE and
// DFMODULE read directly, and by the table file "VGOSRP.TBL".
//
// Every setter returns 1. Text setters cut the argument to the value's
// width (texts are kept blank-padded to their width). Getters of texts
// return copies in static buffers, one per getter, that the next call of
// that getter overwrites.
#pragma once
#include "vgk_types.h"
#include "sysfiles.h"

enum : int32_t { IDM_RCSSR_COUNT = 23 };

// Values (kernel/foundation/config_globals.cpp). Text fields hold exactly
// their width of characters plus a terminator of our own.
struct IDMINI_CFINFO_BLOCK {
  int32_t cf_drwsys;  // 1 drawing server, 2 operating-system files, 3 local store
  int32_t cf_impdwg;  // 1 or 2
  int32_t cf_ovlexp;  // 0 or 1
  int32_t cf_verify;  // 0 or 1
  uint8_t cf_sysvol;  // volume numbers
  uint8_t cf_wrkvol;
  uint8_t cf_symvol;
  uint8_t cf_vol;
  uint8_t cf_vol_os;
  char cf_ext[4 + 1];
  char cf_grp[4 + 1];
  char cf_sgp[6 + 1];
  char cf_dtrtyp[2 + 1];
  char cf_dfh[32 + 1];
  char cf_dfp[32 + 1];
  char cf_sympth_h[32 + 1];
  char cf_sympth_p[1024 + 1];
  char cf_dir[1024 + 1];
  char cf_rpatbl[257];  // terminated text
  char cf_dwgnam[20];   // terminated text
};
VGK_API IDMINI_CFINFO_BLOCK IDMINI_CFINFO;

struct IDMINI_MMINFO_BLOCK {
  int32_t mm_sort;   // 21
  int32_t mm_start;  // 1
  int32_t mm_end;    // 20
  int32_t mm_date;   // 1
  int32_t mm_shotxt;
  int32_t mm_prvlst;
  int32_t mm_usrlst;
  int32_t mm_prview;
  int32_t mm_layout;
  int32_t mm_mngque;  // 1
  int32_t mm_rcssr[IDM_RCSSR_COUNT];
};
VGK_API IDMINI_MMINFO_BLOCK IDMINI_MMINFO;

enum : int32_t { IDM_SAVE_TEXT_SIZE = 1024 };
struct IDMINI_BUFFER_BLOCK {
  char save_drwvol[IDM_SAVE_TEXT_SIZE];
  char save_drwhst[IDM_SAVE_TEXT_SIZE];
};
VGK_API IDMINI_BUFFER_BLOCK IDMINI_BUFFER;

// ---- Setters and getters ---------------------------------------------------------------
VGK_API int32_t IDMINI_idm_cfinfo_cfsdsys(int32_t v);
VGK_API int32_t IDMINI_idm_cfinfo_cfgdsys(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsimp(int32_t v);
VGK_API int32_t IDMINI_idm_cfinfo_cfgimp(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsovl(int32_t v);
VGK_API int32_t IDMINI_idm_cfinfo_cfgovl(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsverify(int32_t v);
VGK_API int32_t IDMINI_idm_cfinfo_cfgverify(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfssvol(int32_t vol);
VGK_API int32_t IDMINI_idm_cfinfo_cfgsvol(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfswvol(int32_t vol);
VGK_API int32_t IDMINI_idm_cfinfo_cfgwvol(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfssymvol(int32_t vol);
VGK_API int32_t IDMINI_idm_cfinfo_cfgsymvol(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsvol(int32_t vol);
VGK_API int32_t IDMINI_idm_cfinfo_cfgvol(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsvol_os(int32_t vol);
VGK_API int32_t IDMINI_idm_cfinfo_cfgvol_os(void);
// Getters cut at the first blank.
VGK_API int32_t IDMINI_idm_cfinfo_cfsext_os(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgext_os(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsgrp(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfggrp(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfssgp(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgsgp(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsdtrtyp(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgdtrtyp(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsdfh(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgdfh(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsdfp(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgdfp(void);
// Getters cut trailing blanks.
VGK_API int32_t IDMINI_idm_cfinfo_cfssympth_h(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgsympth_h(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfssympth_p(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgsympth_p(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfsdir_os(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfgdir_os(void);
// Stored as given (cut to 256 / 19 characters).
VGK_API int32_t IDMINI_idm_cfinfo_cfsrpaput(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfsrpaget(void);
VGK_API int32_t IDMINI_idm_cfinfo_cfdwgnamput(const char* text);
VGK_API char* IDMINI_idm_cfinfo_cfdwgnamget(void);

VGK_API int32_t IDMINI_idm_mminfo_mmssort(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgsort(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsstart(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgstart(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsend(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgend(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsdate(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgdate(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsshotxt(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgshotxt(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsprvlst(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgprvlst(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsusrlst(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgusrlst(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsprview(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgprview(void);
VGK_API int32_t IDMINI_idm_mminfo_mmslayout(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmglayout(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsmngque(int32_t v);
VGK_API int32_t IDMINI_idm_mminfo_mmgmngque(void);
VGK_API int32_t IDMINI_idm_mminfo_mmsrcssr(const int32_t* sw);  // 23 switches
VGK_API int32_t IDMINI_idm_mminfo_mmgrcssr(int32_t* sw);

// 1; 0 (buffer left empty) for a text of more than 1,023 characters.
VGK_API int32_t IDMINI_idm_buffer_setdrwvol(const char* text);
VGK_API int32_t IDMINI_idm_buffer_setdrwhst(const char* text);
// Copies out (out: 1,024 bytes); 1.
VGK_API int32_t IDMINI_idm_buffer_getdrwvol(char* out);
VGK_API int32_t IDMINI_idm_buffer_getdrwhst(char* out);

// ---- Key tables and their handlers ----------------------------------------------------
VGK_API const esys_db IDMVGRAPH[10];
VGK_API const esys_db IDMVGFL[17];

VGK_API int32_t IDMINI_idm_vgraph_dwflex(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_ndflst(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_shotxt(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_prvlst(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_usrlst(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_prview(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_mngque(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_rcssr(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_layout(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgraph_verify(int32_t code, esys_values data);

VGK_API int32_t IDMINI_idm_vgfile_prprprpr(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_drwvol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_drwhst(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_wrkvol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_symvol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_v2xvol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_v3xvol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_r14vol(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_vgsctmsk(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_vgsgrpid(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_vgsusrid(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_drwsys(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_impdwg(int32_t code, esys_values data);
VGK_API int32_t IDMINI_idm_vgfile_sympth(int32_t code, esys_values data);

// ---- Direct readers --------------------------------------------------------------------
VGK_API int32_t IDMINI_idm_dtrtype(void);   // 1; cf_dtrtyp "V3" or "V2"
VGK_API int32_t IDMINI_idm_dfmodule(void);  // 1; cf_dfh and cf_dfp
// Host and directory of a symbol-path text (text: trailing blanks cut in
// place; host and dir: 1,024 bytes each). 1 split done, 0 refused.
VGK_API int32_t IDMINI_idm_hstdir(char* text, char* host, char* dir);
// Steps after the separator is known: host, rest and directory.
VGK_API int32_t IDMINI_idm_hstdir_expand(const char* text, char separator, char* host, char* dir);
// 1-based position of the first character of text that is one of set, 0 when none.
VGK_API int32_t IDMINI_idm_hstdir_search(const char* text, const char* set);
// Reads "VGOSRP.TBL" of the system volume into cf_rpatbl; 0, or -1 without
// a system volume.
VGK_API int32_t IDMINI_idm_ReadFileData_RPA(void);
// Table text of a table line (table: 257 bytes).
VGK_API int32_t IDMINI_idm_dataset_vgosrp(const char* line, char* table);

// Starts the data manager at start-up: clears its error state, checks the
// system volume (IDM error 188 when its drive is not ready, 191 when it has
// no "\VGRAPH"; result 0), reads "VGFILE5.SYS", builds the volume table
// while it is empty, drops remote volumes of a stand-alone store, reads
// DFMODULE and DTRTYPE, records the system volume, runs IDMVGFL, reads
// "VGRAPH5.SYS" when it stored no key line yet, runs IDMVGRAPH and reads
// "VGOSRP.TBL". 1 started.
VGK_API int32_t IDMINI_idm_initial(void);
