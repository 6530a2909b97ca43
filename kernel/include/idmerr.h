// Error state of the drawing data manager.
//
// Data-manager entry points return 1 on success and 0 on failure, keeping
// the reason of the last failure in one process-wide IDM error code
// (ErrorState). A second state keeps the last error reported for a drawing
// server host; a saved pair of sizes goes with disk-space failures. The
// debug switches (IDM_DebugState, from the environment variable "IDMDEBUG")
// make every error visible on standard output.
//
// The translators turn status codes of the drawing-store client into IDM
// codes.
#pragma once
#include "vgk_types.h"

struct _idm_error {
  uint32_t error_id;
};
static_assert(sizeof(_idm_error) == 4);

// IDM error codes with names; the name is also the message text.
enum : int32_t {
  IDM_NO_ERROR = 0,
  IDM_CHECK_RCODES = 1,
  IDM_PATH_NO_EXIST = 100,
  IDM_FILE_NO_EXIST = 101,
  IDM_OPEN_ERROR = 102,
  IDM_READ_ERROR = 103,
  IDM_WRITE_ERROR = 104,
  IDM_DIR_PERMISSION_ERROR = 106,
  IDM_FILE_PERMISSION_ERROR = 107,
  IDM_DISK_FULL = 108,
  IDM_FILE_BUSY = 109,
  IDM_MEMORY_ALLOCATE_ERROR = 140,
  IDM_NETWORK_ERROR = 141,
  IDM_MODULE_NOT_FOUND = 142,
  IDM_INTERRUPT = 143,
  IDM_INVALID_ARG = 160,
  IDM_INVALID_SYNTAX = 161,
  IDM_INVALID_TEXT = 162,
  IDM_INVALID_TYPE = 163,
  IDM_EXCEED_DATA = 164,
  IDM_PRIVILEGE_ERROR = 180,
  IDM_PRIVILEGE_FILE_ERROR = 181,
  IDM_INVALID_USER_ID = 182,
  IDM_INVALID_PASSWORD = 183,
  IDM_VGSERVER_VER_ERROR = 184,
  IDM_VGSERVER_EXEC_ERROR = 185,
  IDM_HOST_NO_EXIST = 186,
  IDM_SYSVOL_NO_EXIST = 188,
  IDM_SYSTEM_FILE_ERROR = 189,
  IDM_SYSFILE_OPEN_ERROR = 190,
  IDM_VOL_NO_EXIST = 200,
  IDM_GROUP_NO_EXIST = 203,
  IDM_USER_NO_EXIST = 206,
  IDM_GRPUSR_NO_EXIST = 209,
  IDM_DWG_NO_EXIST = 212,
  IDM_INDEX_NO_EXIST = 213,
  IDM_INVALID_DWGTYPE = 214,
  IDM_NOT_PARENT = 215,
  IDM_MODEL_LIMIT = 220,
  IDM_DMNDOS_FILE_ERROR = 222,
  IDM_NURESTOR_FILE_ERROR = 223,
  IDM_FAILED_RO = 243,
  IDM_FAILED_PW = 246,
  IDM_FAILED_LK = 249,
  IDM_FAILED_EXISTS = 252,
  IDM_FAILED_PROTECTED = 253,
};

// Debug switch bits (IDM_DebugState).
enum : int32_t {
  IDM_DEBUG_MEM = 1,
  IDM_DEBUG_FILE = 2,
  IDM_DEBUG_CONNECT = 4,
  IDM_DEBUG_PRIV = 8,
  IDM_DEBUG_FUNC = 16,
  IDM_DEBUG_ALL = 255,
};

// Process-global state, all zero at load (kernel/datamgr/globals.cpp).
VGK_API _idm_error ErrorState;
VGK_API _idm_error HostErrorState;
VGK_API double Save_Space;
VGK_API double Save_ModelSize;
VGK_API int32_t IDM_DebugState;
VGK_API char errorMessage[40];

VGK_API void IDM_idm_idmerr_clear(void);
VGK_API void IDM_idm_idmerr_really_set_error(int32_t errorNumber);
VGK_API _idm_error* IDM_idm_idmerr_get_error(_idm_error* out);

VGK_API void IDM_idm_idmerr_host_clear(void);
VGK_API void IDM_idm_idmerr_realset_host_err(int32_t errorNumber);
VGK_API _idm_error* IDM_idm_idmerr_get_host_error(_idm_error* out);

VGK_API void IDM_idm_idmerr_set_space(double Space, double ModelSize);
VGK_API void IDM_idm_idmerr_get_space(double* Space, double* ModelSize);

VGK_API int32_t IDM_idm_idmerr_query_debug(void);
VGK_API int32_t IDM_idm_idmerr_debug(int32_t debugSwitch);
VGK_API void IDM_idm_idmdebug_set(void);

// Message text of the code: its name, or "IDM_UNKNOWN_ERROR %d\n". The text
// lives in errorMessage and is overwritten by the next call.
VGK_API const char* IDM_idm_idmerr_get_message(_idm_error error);

// Store status code -> IDM code. option: 1 open, 2 read, 3 write, 4 close.
VGK_API int32_t IDM_idm1_rcode_dwg_to_idm(int32_t rcode);
VGK_API int32_t IDM_idm1_rcode_dwgaccess_to_idm(int32_t option, int32_t rcode);
VGK_API int32_t IDM_idm1_rcode_dmnaccess_to_idm(int32_t option, int32_t rcode);
VGK_API int32_t IDM_idm1_rcode_gflidm(int32_t rcode);
VGK_API int32_t IDM_idm1_rcode_rc_to_idm(int32_t rcode);
VGK_API int32_t IDM_idm1_rcode_rpr_to_idm(int32_t rcode);
