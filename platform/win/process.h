// Processes of the Windows stand-ins: start with a command line or an
// argument vector, wait, poll the exit code (STILL_ACTIVE, 259, while the
// process runs).
//
// The command line is split as the Windows run-time splits it (blanks
// separate; double quotes group; inside quotes two double quotes give one
// and end the quoting;
// backslashes before a double quote escape it). The program is found by its
// path (Windows form or native), else in the running program's directory,
// the current directory and PATH; a name ending in ".exe" is also looked for
// without it. The child starts in the host directory of the current directory
// and inherits it as its virtual current directory ($VG_CWD).
// A process ended by a signal gets the exit code 128 + the signal number.
#pragma once
#include "wintypes.h"

#include <cstdint>

#define DEBUG_PROCESS 0x00000001u
#define DETACHED_PROCESS 0x00000008u
#define CREATE_NEW_CONSOLE 0x00000010u
#define NORMAL_PRIORITY_CLASS 0x00000020u
#define CREATE_NEW_PROCESS_GROUP 0x00000200u
#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u
#define SW_HIDE 0

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;  // signalled when the process ends
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// lpEnvironment: null (the caller's environment) or "NAME=value\0...\0\0".
// DETACHED_PROCESS and CREATE_NO_WINDOW start the child in a session of its
// own. Errors: ERROR_FILE_NOT_FOUND (no such program), ERROR_ACCESS_DENIED,
// ERROR_BAD_EXE_FORMAT, ERROR_DIRECTORY (bad lpCurrentDirectory).
VGW_API BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                            LPSECURITY_ATTRIBUTES lpProcessAttributes, LPSECURITY_ATTRIBUTES lpThreadAttributes,
                            BOOL bInheritHandles, DWORD dwCreationFlags, LPVOID lpEnvironment,
                            LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                            LPPROCESS_INFORMATION lpProcessInformation);
VGW_API BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
VGW_API BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode);
VGW_API DWORD GetCurrentProcessId(void);

// The run-time's spawn family: the arguments are joined with blanks into one
// command line, as on the original system (callers quote what needs it).
// _P_WAIT: the exit code; _P_NOWAIT: the process handle; _P_DETACH: 0.
// -1 with errno (ENOENT, EACCES, ENOEXEC, EINVAL) on failure.
VGW_API intptr_t vgcrt_spawnv(int mode, const char* path, const char* const* argv);
VGW_API intptr_t vgcrt_spawnvp(int mode, const char* file, const char* const* argv);
// Waits for a process handle of _P_NOWAIT, stores its exit code, closes the
// handle and returns it; -1 with ECHILD for a handle that is no process.
VGW_API intptr_t vgcrt_cwait(int* termstat, intptr_t procHandle, int action);
VGW_API int vgcrt_getpid(void);
