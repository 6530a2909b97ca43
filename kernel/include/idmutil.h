// Utilities of the drawing data manager: drawing-name checks and
// drawing-file extensions, IDM dates, double-byte aware text routines,
// drawing names built from part-number fields, byte swaps of list records,
// the repair of creation and update stamps, and the watcher and judge hooks
// through which a front end follows long operations.
#pragma once
#include "idmerr.h"
#include "idmrec.h"
#include "vgk_types.h"

// One part-number field of a 20-character drawing name; a length of 0 ends
// the list (at most 8 fields).
struct _idm_pn_fields {
  char field[3];  // two-character field name and a terminator
  int32_t field_length;
};
static_assert(sizeof(_idm_pn_fields) == 8);
enum : int32_t { IDM_PN_FIELDS_MAX = 8 };

// Hooks: the watcher sees the drawing record about to be processed; the
// judge gets the records of one drawing and its result code (see
// IDM_idm_process_judge).
typedef int32_t (*IDM_WATCHER)(void* Model);
typedef int32_t (*IDM_JUDGE)(_idm_modelx* Modelx1, _idm_modelx_clear_file* Modelxc1, _idm_modelx* Modelx2,
                             _idm_modelx_clear_file* Modelxc2, _idm_error* Rcodes);

// ---- Names and extensions ----------------------------------------------------------
// 0 valid, 1 not.
VGK_API int32_t IDM_idm_idmosut_cknameVG(const _idm_models* target);
VGK_API int32_t IDM_idm_idmosut_cknameOS(const _idm_models_clear_file* target);
// modelname: 41 bytes.
VGK_API int32_t IDM_idm_idmosut_delext(const _idm_models_clear_file* target, const char* ext, char* modelname);
// modelname: 25 bytes (an operating-system file name).
VGK_API int32_t IDM_idm_idmosut_addext(const _idm_models* target, const char* ext, char* modelname);
// ext: 41 bytes. Returns 0.
VGK_API int32_t IDM_idm_idmosut_getext(int32_t type, const void* target, char* ext);
// name: a drawing id changed in place by the replacement pairs; 0 valid, 1 not.
VGK_API int32_t IDM_idm_idmosut_cknameOS_RPA(int32_t vol, char* name, const char* rpadata);
VGK_API int32_t CFU_osut_chgchar_rpa(char* dwgid, const char* rpadata);
VGK_API int32_t CFU_osut_ckname_rpa(int32_t ostype, const char* dwgid, const char* rpadata);

// ---- Dates (a calendar date is five values: year, month, day, hour, minute) ----------
VGK_API int32_t IDM_idm1_idmdate_returndays(int32_t year, int32_t month, int32_t* days);
VGK_API int32_t IDM_idm1_idmdate_toidmdate(const int32_t* cal_date, _idm_date* idm_date);
VGK_API int32_t IDM_idm1_idmdate_tocalendar(const _idm_date* idm_date, int32_t* cal_date);
VGK_API int32_t IDM_idm1_idmdate_localidmdate(_idm_date* idm_date);
VGK_API int32_t IDM_idm1_idmdate_localcalender(int32_t* cal_date);
VGK_API int32_t IDM_idm1_idmdate_chkidmdate(const _idm_date* idm_date);

// ---- Texts ---------------------------------------------------------------------------------
VGK_API int32_t IDM_idm1_idmstr_strccpy(char* tc, const char* sc, int32_t keychar);
VGK_API char* IDM_idm1_idmstr_strupr(char* string);
VGK_API char* IDM_idm1_idmstr_replace(char* string, int32_t oldc, int32_t newc);
VGK_API char* IDM_idm1_idmstr_remove(char* string, int32_t delchar);
VGK_API int32_t IDM_idm1_idmstr_chrsearch(const char* string, int32_t chr);
VGK_API int32_t IDM_idm1_idmstr_chkstr(const char* string, int32_t length);
VGK_API int32_t IDM_idm1_idmstr_chkduble(const char* string, int32_t length);
VGK_API int32_t IDM_idm1_idmstr_chk2byte(const char* string);
VGK_API int32_t IDM_idm1_idmstr_chklower(const char* string);
VGK_API int32_t IDM_idm1_idmstr_chkdigit(const char* string, int32_t len);
VGK_API char* IDM_idm1_idmstr_strchr(const char* String, int32_t Code);
VGK_API char* IDM_idm1_idmstr_strrchr(const char* String, int32_t Code);
VGK_API int32_t IDM_idm1_idmstr_sjtoeuc(char* dist, const char* src, int32_t size);
VGK_API int32_t IDM_idm1_idmstr_euctosj(char* dist, const char* src, int32_t size);
// outString: 5 bytes.
VGK_API int32_t IDM_idm1_idmstr_chktimestr(const char* inString, char* outString);
VGK_API int32_t IDM_idm1_idmstr_clmdltxt(char* string);
VGK_API int32_t IDM_idm1_strblnks_Strip_BlanksA(char* string);
VGK_API int32_t IDM_idm1_strblnks_Strip_BlanksF(char* string);
VGK_API int32_t IDM_idm1_strblnks_Strip_BlanksB(char* string);

// ---- Drawing names from part-number fields (results: 21 bytes) -----------------------
VGK_API int32_t IDM_idm1_idmstr_filldwgname(const char* name, const _idm_pn_fields* Pnfields, char* fillname);
VGK_API int32_t IDM_idm1_idmstr_wildtostr(const char* wc, const _idm_pn_fields* Pnfields, char* str);
// str: 40 bytes.
VGK_API int32_t IDM_idm1_idmstr_wildtostr_withcomma(const char* wc, const _idm_pn_fields* Pnfields, char* str);
// outpath: room for inpath, a "." and inext.
VGK_API int32_t IDM_idm1_idmstr_addext(const char* inpath, const char* inext, char* outpath);
// string: 42 bytes.
VGK_API char* IDM_idm1_idmstr_msgformat(int32_t type, const void* Model, char* string);

// ---- Others ----------------------------------------------------------------------------------
VGK_API int32_t IDM_idm1_bswap_short(int16_t* value);
VGK_API int32_t IDM_idm1_bswap_long(int32_t* value);
// Date fields: 8 characters (seven digits, five for drawing type 7), time
// fields 4 characters; none needs a terminator.
VGK_API int32_t IDM_idm1_drmcm_chkdatetime(int32_t dwgtype, char* crdate, char* crtime, char* update, char* uptime);

VGK_API int32_t IDM_idm_process_appoint_watcher(IDM_WATCHER fn);
VGK_API int32_t IDM_idm_process_release_watcher(void);
VGK_API int32_t IDM_idm_process_appoint_judge(IDM_JUDGE fn);
VGK_API int32_t IDM_idm_process_release_judge(void);
// The watcher's code for the drawing about to be processed; 0 without a watcher.
VGK_API int32_t IDM_idm_process_watcher(void* Model);
// The judge's code; 0 without a judge.
VGK_API int32_t IDM_idm_process_judge(_idm_modelx* Modelx1, _idm_modelx_clear_file* Modelxc1, _idm_modelx* Modelx2,
                                      _idm_modelx_clear_file* Modelxc2, _idm_error* Rcodes);

// Process-global hook slots and the allocation counter of the record lists
// (kernel/datamgr/datamgr_globals.cpp).
VGK_API IDM_WATCHER myWatcher;
VGK_API IDM_JUDGE myJudge;
VGK_API uint32_t IDM_idmmem_allocation_id;
