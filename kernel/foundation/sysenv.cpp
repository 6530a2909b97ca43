// Environment questions of the kernel's system services: time of day, date,
// computer name, operating-system version, mouse buttons, and whether the
// process runs in a remote session.
//
// Reads and writes no global block.
#include "prodinit.h"
#include "sysenv.h"
#include "sysinternal.h"
#include "win/sysinfo.h"

#include <cstring>

#ifndef SM_REMOTESESSION
#define SM_REMOTESESSION 0x1000
#endif

int32_t SYS_env_time(void) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return ((int32_t(now.wHour) * 60 + now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
}

void SYS_env_date(int32_t opt, int32_t date[6]) {
  if (!date) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  date[0] = now.wYear;
  date[1] = opt == 1 ? sys_day_of_year(now.wYear, now.wMonth, now.wDay) : now.wMonth;
  date[2] = now.wDay;
  date[3] = now.wHour;
  date[4] = now.wMinute;
  date[5] = now.wSecond;
}

int32_t SYS_env_gethost(char* name) {
  if (!name) return 0;
  char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof buf;
  if (!GetComputerNameA(buf, &size)) buf[0] = '\0';
  buf[MAX_COMPUTERNAME_LENGTH] = '\0';
  std::memcpy(name, buf, std::strlen(buf) + 1);
  return 0;
}

int32_t SYS_env_oslevel(int32_t* ver, int32_t* rev) {
  const DWORD version = GetVersion();
  const int32_t low = int32_t(version & 0xFFFFu);
  const int32_t high = int32_t(version >> 16);
  if (ver) *ver = low;
  if (rev) *rev = high;
  return high;
}

int32_t SYS_env_buttonpd(void) { return GetSystemMetrics(SM_CMOUSEBUTTONS); }

int32_t SYS_env_isrlog(int32_t opt) { return 0; }

int32_t SYS_env_hasfpu(void) { return 1; }

int32_t CFU_init_remote(void) { return GetSystemMetrics(SM_REMOTESESSION) != 0 ? 1 : 0; }
