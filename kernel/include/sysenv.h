// Environment questions (clock, date, host name, operating-system version)
// and child processes of the kernel's system services.
//
// The process starters are exported services for the kernel's front ends:
// nothing read from a drawing file may reach them. They report failures
// through -1 and fileError (sysfile.h).
#pragma once
#include "vgk_types.h"

// Local time of day in milliseconds since midnight.
VGK_API int32_t SYS_env_time(void);
// date[0..5] = local year, month (with opt 1 the day of the year instead),
// day, hour, minute, second.
VGK_API void SYS_env_date(int32_t opt, int32_t date[6]);
VGK_API int32_t SYS_env_gethost(char* name);  // at most 15 characters; 0
VGK_API int32_t SYS_env_oslevel(int32_t* ver, int32_t* rev);
VGK_API int32_t SYS_env_buttonpd(void);
VGK_API int32_t SYS_env_isrlog(int32_t opt);  // 0
VGK_API int32_t SYS_env_hasfpu(void);         // 1

// Process table: handles of processes started by SYS_proc_invoke and
// SYS_proc_system; a free slot holds -1.
enum : int32_t { SYS_PROC_MAX = 30 };
VGK_API intptr_t PID[SYS_PROC_MAX];
VGK_API int32_t nPID;

// Start path with argv (null-terminated, at most 99 entries) without
// waiting; the process handle, or -1.
VGK_API intptr_t SYS_proc_invoke(const char* path, char* const* argv);
VGK_API intptr_t SYS_proc_invoke2(const char* path, char* const* argv);
// Start a command line as a detached process; the process handle, or -1.
VGK_API intptr_t SYS_proc_system(const char* cmdline);
VGK_API intptr_t SYS_proc_system2(const char* cmdline);
// Run a command line, wait for it and return its exit code; -1 when it
// cannot be started.
VGK_API int32_t SYS_proc_system_wait(const char* cmdline);
// Wait for every recorded process; exit code of the last one collected, or
// -999.
VGK_API int32_t SYS_proc_wait(void);
// Wait for one recorded process; its handle in *pid, its exit code.
VGK_API int32_t SYS_proc_1wait(intptr_t* pid);
