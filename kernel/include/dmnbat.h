// The batch machinery shared by the translator programs: the parameter
// table (keyword=value arguments and parameter files), the value checkers
// and typed readers, the numbered message texts and the message file, the
// mapping of data-manager codes to batch codes, message numbers and exit
// codes, the copy judgement and the run counters.
//
// State (all process-global, used from one thread): ParmHead and the owner's
// table rows; the writer's destinations, message file, language and message
// hook; the run counters. Nothing here calls a shell; every length taken from
// an argument or a file is bounded before it is copied.
#pragma once
#include "idmerr.h"
#include "idmrec.h"
#include "sysfile.h"
#include "vgk_types.h"

// ---- Parameter table ---------------------------------------------------------------
struct _idm_parmdata {
  int32_t howMany;  // slots kept; 0: any number (grows one slot per value). PARM row: file depth
  int32_t howLong;  // bytes per slot, terminator included
  int32_t numUsed;  // slots holding a value; 0: not given
  char* data;       // slot n (1-based) at (n - 1) * howLong
};

typedef int32_t (*DMN_CHECKER)(char* value, _idm_parmdata* store);

enum : int32_t {
  DMN_KEYWORDS = 3,
  DMN_KEYWORD_SIZE = 9,   // 8 characters and a terminator
  DMN_TEXT_SIZE = 81,
  DMN_VALUE_MAX = 127,    // a value of 128 characters or more is no parameter
  DMN_VALUE_SIZE = 513,   // room of a split value
  DMN_LINE_SIZE = 1024,   // lines of parameter and message files
  DMN_WKSTEM_SIZE = 256,  // stem of a numbered work file, and the name written back
};

struct _dmn_parmtable {
  int32_t type;     // always 0
  int32_t times;    // matching arguments
  int32_t status;   // 1, or the checker's code for the last matching argument
  int32_t keycnt;   // keywords 1 to 3; row 0: the number of parameter rows
  char keyword[DMN_KEYWORDS][DMN_KEYWORD_SIZE];  // upper case, full keyword first
  char text[DMN_TEXT_SIZE];  // value form; row 0: the message file's title
  DMN_CHECKER myChecker;
  _idm_parmdata Parmdata;
};

struct _bat_parmhead {
  int32_t parm_flag;        // 1 when the table is ready
  _dmn_parmtable* Parmtbl;  // row 0
};

// Result codes of the parameter layer.
enum : int32_t {
  DMN_OK = 1,
  DMN_READ_ERROR = 103,
  DMN_WRITE_ERROR = 104,
  DMN_NO_MEMORY = 140,
};

VGK_API _bat_parmhead* DMN_dmnbat1_parms_gettblhd(void);
VGK_API int32_t DMN_dmnbat1_parms_init(void);
VGK_API int32_t DMN_dmnbat1_parms_term(void);
VGK_API int32_t DMN_dmnbat1_parms_allocate(_idm_parmdata* store, int32_t count);
VGK_API int32_t DMN_dmnbat1_parms_reallocate(_idm_parmdata* store, int32_t count);
VGK_API void DMN_dmnbat1_parms_free(_idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_parms_setparm(int32_t count, char** args);
// keyword: DMN_KEYWORD_SIZE bytes; value: DMN_VALUE_SIZE bytes. 1, or 0 when no parameter.
VGK_API int32_t DMN_dmnbat1_parms_break(const char* arg, char* keyword, char* value);
VGK_API int32_t DMN_dmnbat1_parms_getparm(int32_t keyid, int32_t slot, char* buffer);
VGK_API int32_t DMN_dmnbat1_parms_modparm(int32_t keyid, int32_t slot, const char* text);
VGK_API int32_t DMN_dmnbat1_parms_getkeyword(int32_t keyid, int32_t number, char* buffer);
VGK_API int32_t DMN_dmnbat1_parms_gettext(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_parms_chkparm(int32_t* keyid, int32_t* status);
VGK_API int32_t DMN_dmnbat1_parms_chkstatus(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_parms_used(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_parms_version(char* buffer);

// ---- Batch file layer --------------------------------------------------------------
enum : int32_t {
  DMN_ACCESS_READ = 1,     // "r"
  DMN_ACCESS_UPDATE = 3,   // "r+"
  DMN_ACCESS_CREATE = 7,   // "w+t"
  DMN_ACCESS_APPEND = 11,  // "a+", at the end
};
VGK_API SFILE* DMN_dmnbat1_fileio_open(const char* path, int32_t access);
// stem: DMN_WKSTEM_SIZE bytes, receives the name created ("<stem>hhmm.WRK").
VGK_API SFILE* DMN_dmnbat1_fileio_wkopen(char* stem);
// buffer: DMN_LINE_SIZE bytes. 1, 0 at the end, 103.
VGK_API int32_t DMN_dmnbat1_fileio_read(SFILE* handle, char* buffer);
VGK_API int32_t DMN_dmnbat1_fileio_write(SFILE* handle, const char* text);
VGK_API int32_t DMN_dmnbat1_fileio_close(SFILE* handle);

// ---- Checkers (value text changed in place; 1 accepted, else a check code) ---------
enum : int32_t {
  DMN_CK_NOSLOT = 200,
  DMN_CK_PATH = 201,
  DMN_CK_FILENAME = 202,
  DMN_CK_DWGNAME = 203,
  DMN_CK_ID = 204,
  DMN_CK_PARMFILE = 205,
  DMN_CK_BY = 206,
  DMN_CK_OPT = 207,
  DMN_CK_MSG = 208,
  DMN_CK_DM = 209,
  DMN_CK_QUEUE = 210,
  DMN_CK_PW = 211,
  DMN_CK_SHT = 212,
  DMN_CK_LO = 213,
  DMN_CK_TXT = 214,
  DMN_CK_USERID = 215,
  DMN_CK_TYPE = 216,
  DMN_CK_DATE = 218,
  DMN_CK_POS = 219,
  DMN_CK_NESTED = 220,
  DMN_CK_EXT = 221,
  DMN_CK_V4WILD = 222,
  DMN_CK_MEM = 223,
  DMN_CK_RPA = 224,
};
VGK_API int32_t DMN_dmnbat1_ckparm_from(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_from_cf(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_dos(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_dwg(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_dwg_cf(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_id(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_pw(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_parm(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_by(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_byGUD(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_opt123(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_opt123_cf(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_opt12(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_opt123M(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_opt123L(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_optSR(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_optRLR(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_optCU(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_msg(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_queue(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_dm(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_rpa(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_sht(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_lo(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_txt(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_userid(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_type(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_attr(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_date(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_pos(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_ext(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_v4wild(char* value, _idm_parmdata* store);
VGK_API int32_t DMN_dmnbat1_ckparm_mem(char* value, _idm_parmdata* store);

VGK_API int32_t DMN_dmnbat1_check_dm(const char* value);   // 1, 2007, 2013
VGK_API int32_t DMN_dmnbat1_check_rpa(const char* value);  // 1
VGK_API int32_t DMN_dmnbat1_check_vol(int32_t vol);        // 1 or 0
VGK_API int32_t DMN_dmnbat1_check_device(int32_t vol, int32_t* code);
VGK_API int32_t DMN_dmnbat1_check_pos(const char* item, int32_t* position, int32_t* count);

// ---- Readers ----------------------------------------------------------------------------
// The store-drawing request is the head of a short store record (vol,
// group, user); the operating-system-file request the head of a directory
// record (vol, path).
enum : int32_t { DMN_MSG_PATH_SIZE = 1024 };

VGK_API int32_t DMN_dmnbat1_getparm_queue(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_text(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_keyword(int32_t keyid, char keywords[DMN_KEYWORDS][DMN_KEYWORD_SIZE],
                                            int32_t* count);
VGK_API int32_t DMN_dmnbat1_getparm_dos(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_txt(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_userid(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_dm(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_rpa(int32_t keyid, char* buffer);
VGK_API int32_t DMN_dmnbat1_getparm_opt(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_optRLR(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_optSR(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_optCU(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_opt123M(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_opt123L(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_by(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_type(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_attr(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_lo(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_sht(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_v4wild(int32_t keyid, int32_t* value);
VGK_API int32_t DMN_dmnbat1_getparm_date(int32_t keyid, _idm_date* date);
// name: 21 bytes at least (the drawing row's slot).
VGK_API int32_t DMN_dmnbat1_getparm_dwg(int32_t keyid, int32_t rpa_keyid, char* name);
VGK_API int32_t DMN_dmnbat1_getparm_from(int32_t keyid, int32_t by_keyid, _idm_models* request, char* work);
VGK_API int32_t DMN_dmnbat1_getparm_from_cf(int32_t keyid, int32_t by_keyid, _idm_models_clear_file* request);
VGK_API int32_t DMN_dmnbat1_getparm_id(int32_t keyid, int32_t* mode1, int32_t* mode2, _idm_error* error);
// path: DMN_MSG_PATH_SIZE bytes.
VGK_API int32_t DMN_dmnbat1_getparm_msg(int32_t keyid, int32_t* kind, int32_t* opt1, int32_t* opt2, char* path);

// ---- Messages and the message file ----------------------------------------------------
enum : int32_t {
  DMN_MSG_SIZE = 256,
  DMN_LANG_ENGLISH = 1,
  DMN_LANG_JAPANESE = 2,
  DMN_LOG_CONSOLE = 1,  // logType bits and open options
  DMN_LOG_FILE = 2,
  DMN_LOG_WORKFILE = 4,
  DMN_LOG_APPEND = 16,
  DMN_MSG_EMPTY = 101,
  DMN_MSG_DONE = 202,  // the program's text for a drawing processed without error
  DMN_LOG_OPEN_ERROR = 1102,
  DMN_LOG_WRITE_ERROR = 1104,
};
typedef int32_t (*DMN_MESSAGE_FUNC)(int32_t number, char* text);

VGK_API int32_t DMN_dmnbat1_dmnmsg_setmsgf(DMN_MESSAGE_FUNC func);
VGK_API int32_t DMN_dmnbat1_dmnmsg_getmsgf(DMN_MESSAGE_FUNC* func);
VGK_API int32_t DMN_dmnbat1_dmnmsg_setlang(int32_t lang);
VGK_API int32_t DMN_dmnbat1_dmnmsg_getlang(void);
VGK_API int32_t DMN_dmnbat1_dmnmsg_commonmsg(int32_t number, char* text);
VGK_API int32_t DMN_dmnbat1_dmnlog_getmsg(int32_t number, char* text);
VGK_API int32_t DMN_dmnbat1_dmnlog_putmsg(int32_t number);
VGK_API int32_t DMN_dmnbat1_dmnlog_puttext(const char* text);
VGK_API int32_t DMN_dmnbat1_dmnlog_print(const char* text);
// name: DMN_MSG_PATH_SIZE bytes (in: the named file; out: the work file chosen).
VGK_API int32_t DMN_dmnbat1_dmnlog_init(int32_t option, int32_t lang, DMN_MESSAGE_FUNC func, char* name);
VGK_API int32_t DMN_dmnbat1_dmnlog_term(void);
VGK_API int32_t DMN_dmnbat1_dmnlog_delete(const char* name);
VGK_API int32_t DMN_dmnbat1_dmnlog_shotitle(void);
VGK_API int32_t DMN_dmnbat1_dmnlog_shoparm(const int32_t* keyids, int32_t count);
VGK_API int32_t DMN_dmnbat1_dmnlog_inputerr(const int32_t* keyids, int32_t count, int32_t mandatory);
VGK_API int32_t DMN_dmnbat1_dmnlog_shofrom(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_dmnlog_shodwg(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_dmnlog_shotype(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_dmnlog_shomsg(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_dmnlog_shoopt(int32_t keyid);
VGK_API int32_t DMN_dmnbat1_dmnlog_getlineno(void);
VGK_API int32_t DMN_dmnbat1_dmnlog_setlineno(int32_t line);
VGK_API int32_t DMN_dmnbat1_dmnlog_pagefeed(int32_t line);

// ---- Return codes, judgement, run status ----------------------------------------------
typedef int32_t (*DMN_JUDGE_FUNC)(int32_t vol, const char* group, const char* user, const char* dir,
                                  const char* name, const _idm_error* error);
enum : int32_t {
  DMN_RC_OK = 1000,
  DMN_RC_EXIT_ONE = 2016,  // exit code 1
  DMN_JUDGE_STOP = 2,
  DMN_JUDGE_GO_ON = 3,
};
VGK_API int32_t DMN_dmnbat1_dmnrcode_idmapi(int32_t code);
VGK_API int32_t DMN_dmnbat1_dmnrcode_dmnmsg(int32_t code);
VGK_API int32_t DMN_dmnbat1_dmnrcode_exit(int32_t code);
VGK_API DMN_JUDGE_FUNC DMN_dmnbat1_judge_set(DMN_JUDGE_FUNC func);
VGK_API int32_t DMN_dmnbat1_judge_get(DMN_JUDGE_FUNC* func);
VGK_API int32_t DMN_dmnbat1_judge_copy(int32_t vol, const char* group, const char* user, const char* dir,
                                       const char* name, const _idm_error* error);
VGK_API int32_t DMN_dmnbat1_target_list(const _idm_models* target, _idm_modellist* source,
                                        _idm_modellist* list);
VGK_API int32_t DMN_dmnbat1_status_set_count(int32_t value);
VGK_API int32_t DMN_dmnbat1_status_set_failed_count(int32_t value);
VGK_API int32_t DMN_dmnbat1_status_set_error(int32_t value);
VGK_API int32_t DMN_dmnbat1_status_set_terminate(int32_t value);
VGK_API int32_t DMN_dmnbat1_status_increase_count(void);
VGK_API int32_t DMN_dmnbat1_status_increase_failed_count(void);
VGK_API int32_t DMN_dmnbat1_status_get_count(void);
VGK_API int32_t DMN_dmnbat1_status_get_failed_count(void);
VGK_API int32_t DMN_dmnbat1_status_get_error(void);
VGK_API int32_t DMN_dmnbat1_status_get_terminate(void);
