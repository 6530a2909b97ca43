// Global blocks of the drawing data manager's records, store connection,
// log-on and client wrappers. Each is trivially constructible; the comment
// says who sets it and when.
#include "idmclient.h"
#include "idmconn.h"
#include "idmutil.h"

// Hooks of the long operations; set and cleared by IDM_idm_process_appoint_*
// and IDM_idm_process_release_*.
IDM_WATCHER myWatcher = nullptr;
IDM_JUDGE myJudge = nullptr;

// Running id of record lists allocated while memory traces are on
// (IDM_idm_idmmem_allocate), 1 to 65000.
uint32_t IDM_idmmem_allocation_id = 0;

// Current log-on; set by IDM_idm_system_setprivilege(_nocheck), cleared by
// IDM_idm_system_clearprivilege.
_idm_privelege IDM_Privilege = {.userid = {}, .password = {}};
int32_t IDM_CheckPrivilege = 0;
// Advanced by every change of the log-on; keys the privilege caches.
uint32_t IDM_Privilege_Generation = 0;

// Privilege volume and mode; set by IDM_idm_vgpriv_set (start-up).
int32_t IDM_PrivVolume = -1;
int32_t sPrivilege = 0;

// Client identity sent to new server connections; IDM_idm_system_setmask.
_idm_mask IDM_Mask = {.uid = -1, .gid = -1, .mask = -1};

// Part-number fields of drawing names; IDM_idm_system_setpnfield and
// IDM_idm_system_clearprivilege.
_idm_pn_fields Pn_fields[IDM_PN_FIELDS_MAX] = {
    {.field = {'P', 'N', '\0'}, .field_length = 16},
    {.field = {'F', 'N', '\0'}, .field_length = 4},
};

// Ring of connected hosts; IDM_idm_vgsocket_manager and
// IDM_idm_vgsocket_disconnect.
char ConnectedHost[IDM_CONNECT_SLOTS][IDM_CONNECT_HOST_SIZE] = {};
int32_t VGsocket_Connect_Max = IDM_CONNECT_DEFAULT;
int32_t VGsocket_Connect_Count = 0;
int32_t VGsocket_Connect_Point = 0;

// Interrupt and callback hooks; IDM_idm_system_set_interrupt / _set_callback.
IDM_INTERRUPT_HOOK myInterrupt = nullptr;
IDM_CALLBACK_HOOK myCallback = nullptr;

// Counts of the store client wrappers, kept for traces only.
int32_t Client_dwgopen_count = 0;
int32_t Client_gflopen_count = 0;
int32_t Client_listmake_count = 0;
// Search mode of directory searches; IDM_idm1_client_stsearchmd.
int32_t Client_Search_Mode = 0;
