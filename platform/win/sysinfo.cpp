// Computer and user name, a host user in words, clocks, version, metrics, error mode, message box.
//
// State: the error mode (process-wide, atomic).
#include "sysinfo.h"

#include "files.h"
#include "fileio.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {
std::atomic<UINT> g_error_mode{0};

// struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes January
// 2024. Weekdays run from Sunday as 0 on both sides and need no shift.
void to_systemtime(const struct tm& t, long ms, LPSYSTEMTIME out) {
  out->wYear = static_cast<WORD>(t.tm_year + 1900);
  out->wMonth = static_cast<WORD>(t.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  out->wDay = static_cast<WORD>(t.tm_mday);
  out->wHour = static_cast<WORD>(t.tm_hour);
  out->wMinute = static_cast<WORD>(t.tm_min);
  // A leap second can give tm_sec 60, which is reported as 59 to stay within 0 to 59.
  out->wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
  out->wMilliseconds = static_cast<WORD>(ms);
}
}  // namespace

VGW_API BOOL GetComputerNameA(LPSTR buf, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  // A COMPUTERNAME that is set but empty counts as unset.
  if (const char* c = std::getenv("COMPUTERNAME"); c && *c) {
    name = c;
  } else {
    char h[256] = {};
    // One byte is held back, so the zeroed array stays terminated even when a long host name is
    // cut.
    gethostname(h, sizeof h - 1);
    name = h;
    name = name.substr(0, name.find('.'));
  }
  if (name.empty()) name = "LOCALHOST";
  name = vgw::fold_name(name).substr(0, MAX_COMPUTERNAME_LENGTH);
  // A null buffer is a size query. For a name of 4 characters a refusal stores 5, with the
  // terminator, while success stores 4, without it.
  if (!buf || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return TRUE;
}

std::string vgw::user_words(uid_t uid) {
  struct passwd pw {}, *found = nullptr;
  char buf[4096];
  // A uid without an entry returns 0 but leaves found null, so both are tested. An error, such as
  // an entry too large for buf, also falls back to the bare number.
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found)
    return std::string("user ") + found->pw_name + " (" + std::to_string(uid) + ")";
  return "user " + std::to_string(uid);
}

VGW_API BOOL GetUserNameA(LPSTR buf, LPDWORD size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name;
  struct passwd pw, *res = nullptr;
  char tmp[1024];
  if (getpwuid_r(getuid(), &pw, tmp, sizeof tmp, &res) == 0 && res) name = res->pw_name;
  if (name.empty())
    if (const char* u = std::getenv("USER")) name = u;
  // Unlike GetComputerNameA, success counts the terminator too: a name of 4 characters stores 5
  // either way.
  if (!buf || *size < name.size() + 1) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

// The current time broken down by split (local time or UTC).
static void now_as_systemtime(struct tm* (*split)(const time_t*, struct tm*), LPSYSTEMTIME out) {
  if (!out) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  split(&ts.tv_sec, &t);
  // Nanoseconds stay below 1000000000, so the quotient is 0 to 999.
  to_systemtime(t, ts.tv_nsec / 1000000, out);
}

VGW_API void GetLocalTime(LPSYSTEMTIME out) { now_as_systemtime(localtime_r, out); }

VGW_API void GetSystemTime(LPSYSTEMTIME out) { now_as_systemtime(gmtime_r, out); }

VGW_API void GetSystemTimeAsFileTime(LPFILETIME out) {
  if (!out) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *out = vgw::to_filetime(ts);
}

VGW_API DWORD GetTickCount(void) {
  struct timespec ts;
  // The monotonic clock does not jump when the wall clock is set, so intervals stay meaningful.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The sum is made in 64 bits and then cut to the low 32, so it wraps after about 49.7 days;
  // unsigned subtraction of two ticks still gives the right interval across one wrap.
  return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// The result is 0x0A280105. GetVersionExA reports the same three numbers, so change them together.
VGW_API DWORD GetVersion(void) { return (2600u << 16) | (1u << 8) | 5u; }

VGW_API BOOL GetVersionExA(LPOSVERSIONINFOA v) {
  // The caller must fill in dwOSVersionInfoSize before the call; a larger structure is accepted,
  // but only the fields of OSVERSIONINFOA are written.
  if (!v || v->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  v->dwMajorVersion = 5;
  v->dwMinorVersion = 1;
  v->dwBuildNumber = 2600;
  v->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::strcpy(v->szCSDVersion, "");
  return TRUE;
}

VGW_API int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN: return 1024;
    case SM_CYSCREEN: return 768;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    default: return 0;
  }
}

// Storing and fetching are one atomic step, so concurrent callers cannot lose a mode between them.
VGW_API UINT SetErrorMode(UINT mode) { return g_error_mode.exchange(mode); }

VGW_API int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
  std::fflush(stderr);
  return IDOK;
}
