// Environment variables of the Windows stand-ins: names compare without
// ASCII case ("Path" finds PATH); changes are the process's own environment,
// seen at once by every later lookup of this process and inherited by the
// processes it starts.
#pragma once
#include "wintypes.h"

// Length without the terminator, or the size needed with it when the buffer
// is too small; 0 with ERROR_ENVVAR_NOT_FOUND when unset.
VGW_API DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
// lpValue null removes the variable.
VGW_API BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);

// The run-time's getenv and putenv ("NAME=value"; "NAME=" removes it).
VGW_API char* vgcrt_getenv(const char* name);
VGW_API int vgcrt_putenv(const char* assignment);
