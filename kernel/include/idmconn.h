// Store connection, log-on, privilege and system state of the drawing data
// manager: the connection of the store client, a ring of cached host
// connections with version and log-on checks, the privilege volume and the
// current log-on, the client identity sent to new connections, the
// part-number field layout of drawing names, drawing counts of user
// directories and the interrupt and callback hooks.
//
// A log-on is only ever the caller's own: no operation here takes over the
// credentials of another registered user. Every change of the log-on
// advances IDM_Privilege_Generation, which keys the privilege caches of the
// store client wrappers (idmclient.h), so a new log-on never inherits an
// earlier "allowed" answer. Passwords are never printed.
#pragma once
#include "idmrec.h"
#include "idmsys.h"
#include "idmutil.h"
#include "vgk_types.h"

struct _idm_privelege {
  char userid[9];    // 8 characters and a terminator
  char password[9];  // 8 characters and a terminator
};
static_assert(sizeof(_idm_privelege) == 18);

enum : int32_t {
  IDM_CONNECT_SLOTS = 20,
  IDM_CONNECT_DEFAULT = 3,
  IDM_CONNECT_HOST_SIZE = 33,
};

typedef int32_t (*IDM_INTERRUPT_HOOK)(void);
typedef int32_t (*IDM_CALLBACK_HOOK)(int32_t);

// ---- Process-wide state (kernel/datamgr/datamgr_globals.cpp) -------------------------
VGK_API _idm_privelege IDM_Privilege;  // current log-on
VGK_API int32_t IDM_CheckPrivilege;    // 1 once a log-on was verified
VGK_API uint32_t IDM_Privilege_Generation;  // advanced by every change of the log-on
VGK_API int32_t IDM_PrivVolume;        // privilege volume, -1 none
VGK_API int32_t sPrivilege;            // privilege mode 0 or 1
VGK_API _idm_mask IDM_Mask;            // client identity, -1 each
VGK_API _idm_pn_fields Pn_fields[IDM_PN_FIELDS_MAX];
VGK_API char ConnectedHost[IDM_CONNECT_SLOTS][IDM_CONNECT_HOST_SIZE];
VGK_API int32_t VGsocket_Connect_Max;    // slots in use (3, or "IDMCONNECT" 4 to 20)
VGK_API int32_t VGsocket_Connect_Count;  // hosts connected
VGK_API int32_t VGsocket_Connect_Point;  // ring position
VGK_API IDM_INTERRUPT_HOOK myInterrupt;
VGK_API IDM_CALLBACK_HOOK myCallback;

// ---- Connections ---------------------------------------------------------------------------
// op 1 connects the store client, any other value disconnects; 1 done, 0 failed.
VGK_API int32_t IDM_idm_system_vgsocket(int32_t op);
// 1 when the volume's host is connected; 0 with the IDM code in *out.
VGK_API int32_t IDM_idm_vgsocket_manager(int32_t vol, const _idm_privelege* privilege, int32_t* out);
VGK_API int32_t IDM_idm_vgsocket_disconnect(void);
VGK_API int32_t IDM_idm_rcsocket_connect(int32_t vol, int32_t* out);
VGK_API int32_t IDM_idm_rcsocket_disconnect(int32_t vol, int32_t* out);

// ---- Privilege volume and log-on -----------------------------------------------------------
// option 1 host, 2 directory; mode 0 of the privilege volume, mode 1 the
// host of vol or an empty directory; null otherwise.
VGK_API char* IDM_idm_vgpriv_name(int32_t vol, int32_t option);
VGK_API int32_t IDM_idm_system_setprivilege(const _idm_privelege* privilege);
VGK_API int32_t IDM_idm_system_setprivilege_nocheck(const _idm_privelege* privilege);
VGK_API int32_t IDM_idm_system_getprivilege(_idm_privelege* privilege);
VGK_API int32_t IDM_idm_system_getprivilege_status(void);
VGK_API int32_t IDM_idm_system_chkprivilege(int32_t* mode);
VGK_API int32_t IDM_idm_system_getprivmode(int32_t* flag);
VGK_API int32_t IDM_idm_system_checkuse_mode(int32_t* flag);
VGK_API int32_t IDM_idm_system_clearprivilege(void);

// ---- Part-number fields and names -------------------------------------------------------
// request: volume number in the first byte, then the group text.
VGK_API int32_t IDM_idm_system_setpnfield(const char* request);
VGK_API int32_t IDM_idm_system_pnfields(const char* request, _idm_pn_fields* out);
VGK_API int32_t IDM_idm_system_getpnfields(_idm_pn_fields* out);
// name: in/out, 41 bytes.
VGK_API int32_t IDM_idm_system_checkname(const _idm_pn_fields* table, const char* old, char* name);
VGK_API int32_t IDM_idm_system_pnfnck(const char* text, char* name);
// out: 48 bytes.
VGK_API int32_t IDM_idm_system_fielddisp(const _idm_pn_fields* table, const char* name, char* out);
VGK_API int32_t IDM_idm_system_wilddisp(const char* name, char* out);
// out: strlen(pattern) + 2 per field + 1 bytes, at least 17.
VGK_API int32_t IDM_idm_system_wildck(const char* pattern, char* out);

// ---- Drawing counts of user directories ------------------------------------------------
// requests: a list of store records; counts: a list of type 6, one entry per
// request whose count succeeded; errors: a list of type 5, two entries per
// failed step (the request's position in requests, from 0, then the step's
// code). Both are grown as needed.
VGK_API int32_t IDM_idm_system_queryindex(_idm_modellist* requests, _idm_modellist* counts,
                                          _idm_modellist* errors);
// counts: two values.
VGK_API int32_t IDM_idm_system_index(const _idm_models* record, int32_t* counts, int32_t* out);

// ---- Hooks ------------------------------------------------------------------------------------
VGK_API int32_t IDM_idm_system_set_interrupt(IDM_INTERRUPT_HOOK fn);
VGK_API int32_t IDM_idm_system_set_callback(IDM_CALLBACK_HOOK fn);
VGK_API int32_t IDM_idm_system_reset_callback(void);
VGK_API int32_t IDM_idm_system_check_interrupt(void);
VGK_API int32_t IDM_idm_system_check_callback(int32_t n);
