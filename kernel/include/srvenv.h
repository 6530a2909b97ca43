// Settings access of the server utility routines and the version of the
// registered local store server.
//
// "PATH" is the process variable; every other name is a registry value of the
// suite "ZorlanSystems\VORTAGRAPH", section "COMMON" for "VGSTANDALONE" and
// "VGVOL", "VGSERVER" for all others, looked up along the key path of the
// kernel's registry layer with an environment variable "DEV_<name>" winning.
#pragma once
#include "vgk_types.h"

VGK_API int32_t S_srv_get_environment(const char* name, char* buffer, int16_t length);
VGK_API int32_t S_srv_Get_EnvOfRegIni(const char* name, char* buffer, int16_t length);
VGK_API int32_t S_srv_put_environment(const char* name, const char* value, int32_t length);
VGK_API int32_t S_srv_del_environment(const char* name);
VGK_API int32_t S_utl_SetProcSw(const char* name);
VGK_API int32_t S_utl_GetSubkeyType(const char* name);
VGK_API int32_t S_utl_GetComponentPath(const char* progid, char* path);  // path: 512 bytes
VGK_API int32_t S_utl_GetFileVersion(const char* path, int16_t* pnVer, int16_t* pnRev, int16_t* pnMinor,
                                     int16_t* pnElapsedDays);
// The version of the registered local store server as a number (5.2.1:
// 521), 430 when it cannot be read, 0 when memory ran out in the look-up.
VGK_API int16_t S_utl_GetPklioVer(void);
