// The service control manager of the Windows stand-ins: a database of
// services that can be created, opened, started, stopped and deleted, with
// the Windows results and error numbers. Nothing is ever run: a started
// service is only marked running, a stopped one stopped.
//
// State: $VG_HOME/services/services.db (owner-only), shared by every process
// of the user. Per service: name, display name, program path, type, start
// type, error control, account ("" for the local system account), the salted
// hash of the account's password (never the password), running or stopped.
// Service and display names compare without ASCII case.
//
// Handles: each SC_HANDLE keeps the access granted when it was opened (the
// generic rights mapped to specific ones); a call that needs a right the
// handle lacks fails with ERROR_ACCESS_DENIED. Every access asked for is
// granted (there is no security model). Calls on a handle whose service has
// since been deleted fail with ERROR_SERVICE_MARKED_FOR_DELETE.
//
// Every call is recorded in the stand-ins' call log (standin.h): its name,
// the service name, the access asked for and the error number; a creation
// also records its settings and whether a password was given. The setting
// VG_SCM_FAIL makes named calls fail with ERROR_GEN_FAILURE (standin.h).
//
// Not offered: remote machines and other databases than the active one
// (ERROR_INVALID_NAME, ERROR_DATABASE_DOES_NOT_EXIST), load-order groups
// with tags, dependencies, controls other than stop, and the deferred
// deletion of a running service (DeleteService removes it at once).
#pragma once
#include <string>

#include "files.h"  // GENERIC_*, DELETE
#include "wintypes.h"

struct VGW_SC_HANDLE_;
typedef VGW_SC_HANDLE_* SC_HANDLE;

#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000u
#endif
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define STANDARD_RIGHTS_READ READ_CONTROL
#define STANDARD_RIGHTS_WRITE READ_CONTROL
#define STANDARD_RIGHTS_EXECUTE READ_CONTROL

// Rights on the manager.
#define SC_MANAGER_CONNECT 0x0001u
#define SC_MANAGER_CREATE_SERVICE 0x0002u
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004u
#define SC_MANAGER_LOCK 0x0008u
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010u
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020u
#define SC_MANAGER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x003Fu)

// Rights on a service.
#define SERVICE_QUERY_CONFIG 0x0001u
#define SERVICE_CHANGE_CONFIG 0x0002u
#define SERVICE_QUERY_STATUS 0x0004u
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008u
#define SERVICE_START 0x0010u
#define SERVICE_STOP 0x0020u
#define SERVICE_PAUSE_CONTINUE 0x0040u
#define SERVICE_INTERROGATE 0x0080u
#define SERVICE_USER_DEFINED_CONTROL 0x0100u
#define SERVICE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | 0x01FFu)

// Service types, start types, error controls.
#define SERVICE_KERNEL_DRIVER 0x01u
#define SERVICE_FILE_SYSTEM_DRIVER 0x02u
#define SERVICE_WIN32_OWN_PROCESS 0x10u
#define SERVICE_WIN32_SHARE_PROCESS 0x20u
#define SERVICE_INTERACTIVE_PROCESS 0x100u
#define SERVICE_BOOT_START 0u
#define SERVICE_SYSTEM_START 1u
#define SERVICE_AUTO_START 2u
#define SERVICE_DEMAND_START 3u
#define SERVICE_DISABLED 4u
#define SERVICE_ERROR_IGNORE 0u
#define SERVICE_ERROR_NORMAL 1u
#define SERVICE_ERROR_SEVERE 2u
#define SERVICE_ERROR_CRITICAL 3u

// Controls, states, accepted controls.
#define SERVICE_CONTROL_STOP 1u
#define SERVICE_CONTROL_PAUSE 2u
#define SERVICE_CONTROL_CONTINUE 3u
#define SERVICE_CONTROL_INTERROGATE 4u
#define SERVICE_STOPPED 1u
#define SERVICE_START_PENDING 2u
#define SERVICE_STOP_PENDING 3u
#define SERVICE_RUNNING 4u
#define SERVICE_ACCEPT_STOP 1u

#define ERROR_GEN_FAILURE 31L
#define ERROR_INVALID_SERVICE_CONTROL 1052L
#define ERROR_SERVICE_ALREADY_RUNNING 1056L
#define ERROR_SERVICE_DISABLED 1058L
#define ERROR_SERVICE_DOES_NOT_EXIST 1060L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_DATABASE_DOES_NOT_EXIST 1065L
#define ERROR_SERVICE_MARKED_FOR_DELETE 1072L
#define ERROR_SERVICE_EXISTS 1073L
#define ERROR_DUPLICATE_SERVICE_NAME 1078L

typedef struct _SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;
static_assert(sizeof(SERVICE_STATUS) == 28);

// machine: null or "" (the local one); database: null or "ServicesActive".
// Null on failure.
VGW_API SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess);
// Needs SC_MANAGER_CREATE_SERVICE. Names of 1 to 256 characters without '/'
// or '\' (ERROR_INVALID_NAME); the display name defaults to the name. A
// program path is required and type, start type and error control must be
// known values (ERROR_INVALID_PARAMETER); an existing name gives
// ERROR_SERVICE_EXISTS, a display name already used ERROR_DUPLICATE_SERVICE_NAME.
// Account null or "LocalSystem": the local system account. The new service
// is stopped. Returns a handle with dwDesiredAccess.
VGW_API SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                 DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                 DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                 LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                 LPCSTR lpPassword);
// Unknown name: ERROR_SERVICE_DOES_NOT_EXIST.
VGW_API SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess);
// Needs SERVICE_START. Marks the service running. ERROR_SERVICE_ALREADY_RUNNING,
// ERROR_SERVICE_DISABLED.
VGW_API BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors);
// SERVICE_CONTROL_STOP (needs SERVICE_STOP) marks the service stopped;
// a stopped one gives ERROR_SERVICE_NOT_ACTIVE. Other controls:
// ERROR_INVALID_SERVICE_CONTROL. lpServiceStatus (may be null) gets the state.
VGW_API BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus);
// Needs DELETE. Removes the service.
VGW_API BOOL DeleteService(SC_HANDLE hService);
VGW_API BOOL CloseServiceHandle(SC_HANDLE hSCObject);

// ---- For tests and inspection ------------------------------------------------

// True when the password matches the one the service was created with.
VGW_API BOOL vgw_service_password_matches(LPCSTR lpServiceName, LPCSTR lpPassword);

namespace vgw {

struct ServiceRecord {
  std::string name, display, path, account;
  DWORD type = 0, start = 0, error_control = 0;
  bool running = false;
};
// The record of a service; false when there is none.
bool service_record(const std::string& name, ServiceRecord* out);

}  // namespace vgw
