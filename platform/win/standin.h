// Shared by the stand-ins of the outside services the system administers
// (the service control manager, svcctl.h, and the component catalog,
// com/comadmin.h): their call log and their failure settings. Neither
// stand-in runs any program; they record what was asked of them.
//
// Call log: $VG_HOME/standin-calls.log (owner-only), one line per call,
// fields separated by tabs:
//   call  name  access  result  detail
// access is the access mask asked for ("0x%08X"; 0 where the call has none),
// result is the Windows error number ("0" for success) or the HRESULT
// ("0x%08X"), detail is free text. Control characters in a field are
// written as '?', so a line is always one record. A password never reaches
// the log: the callers write only whether one was given.
//
// Failure settings: an environment variable (VG_SCM_FAIL, VG_CATALOG_FAIL)
// holding entries separated by ';', each "Call" (every call of that name
// fails) or "Call:Name" (only the call for that object name, compared without
// ASCII case).
#pragma once
#include "wintypes.h"

// Appends one record to the call log; a log that cannot be written is left
// alone (the call itself is not affected).
VGW_API void vgw_standin_log(const char* call, const char* name, DWORD access, const char* result,
                             const char* detail);
// True when the failure setting names this call (for this object name).
VGW_API BOOL vgw_standin_fails(const char* setting, const char* call, const char* name);
