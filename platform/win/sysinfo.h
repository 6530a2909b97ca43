// System information of the Windows stand-ins: computer and user name, local
// and UTC time, the operating-system version, system metrics, the error mode
// and the message box; and a host user in words, for every message that
// names one.
#pragma once
#include "wintypes.h"

#include <sys/types.h>

#include <string>

#define MAX_COMPUTERNAME_LENGTH 15
#define VER_PLATFORM_WIN32_NT 2u
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_MOUSEPRESENT 19
#define SM_CMOUSEBUTTONS 43
#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOOPENFILEERRORBOX 0x8000u
#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
#define IDOK 1

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *LPOSVERSIONINFOA;

// $COMPUTERNAME, else the host name up to its first '.', upper-cased, at
// most 15 characters. *nSize: buffer size in, length out; too small:
// ERROR_BUFFER_OVERFLOW with the size needed.
VGW_API BOOL GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
// *pcbBuffer counts the terminator; too small: ERROR_INSUFFICIENT_BUFFER.
VGW_API BOOL GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
VGW_API void GetLocalTime(LPSYSTEMTIME lpSystemTime);
VGW_API void GetSystemTime(LPSYSTEMTIME lpSystemTime);
VGW_API void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// Milliseconds since an arbitrary start, wrapping at 2^32.
VGW_API DWORD GetTickCount(void);
// The version word of Windows XP (5.1, build 2600, NT family): major version
// in the low byte, minor in the next, build in the high word.
VGW_API DWORD GetVersion(void);
VGW_API BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
// Screen 1024 x 768, a mouse with 3 buttons; 0 for other indexes.
VGW_API int GetSystemMetrics(int nIndex);
// Keeps the mode; returns the previous one. No dialogue is ever shown.
VGW_API UINT SetErrorMode(UINT uMode);
// Writes "caption: text" to standard error and answers IDOK.
VGW_API int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

namespace vgw {

// Who a host user is, in words: "user NAME (UID)", or "user UID" for a user
// without a name.
std::string user_words(uid_t uid);

}  // namespace vgw
