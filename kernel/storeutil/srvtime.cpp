// Dates, times and random numbers of the store (see srvtime.h).
//
// Globals (process-wide, in globals.cpp's STOREUTIL_STATE):
//   gmt_offset   -1 until first asked, then the system's offset from GMT
//                (seconds east of Greenwich) at that moment.
//   rand_state / rand_seeded: the generator, seeded with the clock once.
//   clock_fn, sleep_fn: the replaceable clock and sleep (null = system).
// Invariants:
//  1. Every reading of "now" goes through the replaceable clock.
//  2. RFC 1123 dates are GMT: the local time is turned into GMT with the
//     system's time-zone rules for that very time, not a fixed offset.
#include "srvtime.h"
#include "storeutil_int.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <time.h>

namespace {

const char s_szMonthName[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char s_szWDayName[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

int64_t system_clock(int32_t* millis) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  if (millis) *millis = int32_t(ts.tv_nsec / 1000000);
  return int64_t(ts.tv_sec);
}

void system_sleep(uint32_t us) {
  struct timespec ts;
  ts.tv_sec = us / 1000000;
  // The remainder stays below one second, as nanosleep requires: 1500000 us gives 1 s and
  // 500000000 ns.
  ts.tv_nsec = long(us % 1000000) * 1000;
  // An interrupted nanosleep writes the time still left back into ts, so each further round sleeps
  // only the rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// A replacement clock must accept a null millis, because callers that need only seconds pass one.
int64_t clock_now(int32_t* millis) {
  storeutil_clock_fn fn = STOREUTIL_STATE.clock_fn;
  return fn ? fn(millis) : system_clock(millis);
}

// Letter case is ignored. The length test turns away longer names that merely begin like a month,
// such as "June".
int month_from_name(const char* name) {
  for (int i = 0; i < 12; ++i)
    if (strncasecmp(name, s_szMonthName[i], 3) == 0 && std::strlen(name) == 3) return i;
  return -1;
}

// Narrows to 32 bits without wrapping: a negative time, such as the -1 of a failed mktime, or one
// beyond the limit becomes SRVTIME_INVALID.
int32_t clamp_time(int64_t t) { return (t < 0 || t > SRVTIME_INVALID) ? SRVTIME_INVALID : int32_t(t); }

}  // namespace

VGK_API void storeutil_set_clock(storeutil_clock_fn fn) { STOREUTIL_STATE.clock_fn = fn; }
VGK_API void storeutil_set_sleep(storeutil_sleep_fn fn) { STOREUTIL_STATE.sleep_fn = fn; }
VGK_API int32_t storeutil_now(void) { return clamp_time(clock_now(nullptr)); }

// The century turns at 65: 64 gives 2064 and 65 gives 1965. Years outside 0 to 99 come back
// unchanged.
VGK_API int16_t S_utl_cvt_christianera(int16_t year) {
  if (year >= 0 && year <= 64) return int16_t(2000 + year);
  if (year >= 65 && year <= 99) return int16_t(1900 + year);
  return year;
}

// Rewrites exactly four characters in place and adds no terminator. With a nonzero mark ('2' for a
// space after a digit, '-' for a character that is neither) the current local year is written
// instead. "  95" becomes "1995"; four blanks count as 0 and become "2000".
VGK_API int32_t S_utl_cvtstr_year(char* text) {
  int32_t mark = 0;
  bool seen_digit = false;
  int value = 0;
  // Stopping at the first mark also keeps the loop from reading past a terminator, which is
  // neither digit nor space.
  for (int i = 0; i < 4 && mark == 0; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (std::isdigit(c)) {
      seen_digit = true;
      value = value * 10 + (c - '0');
    } else if (std::isspace(c)) {
      if (seen_digit) mark = '2';
    } else {
      mark = '-';
    }
  }
  int year;
  if (mark == 0) {
    year = value <= 99 ? S_utl_cvt_christianera(int16_t(value)) : value;
  } else {
    struct tm now;
    S_utl_newlocaltime(storeutil_now(), &now);
    year = now.tm_year + 1900;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%4.4d", year % 10000);
  std::memcpy(text, buf, 4);
  return mark;
}

VGK_API int32_t S_utl_leapyear(int32_t y) { return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 1 : 0; }

VGK_API int32_t S_utl_dayoftheweek(int32_t year, int32_t month, int32_t day) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year.
  if (month <= 2) {
    month += 12;
    year -= 1;
  }
  // 0 is Sunday. For 1 January 2000, month 13 of 1999, the sum is 1 + 35 + 1999 + 499 - 19 + 4 =
  // 2519, and 2519 % 7 = 6, a Saturday.
  int32_t r = (day + (13 * month + 8) / 5 + year + year / 4 - year / 100 + year / 400) % 7;
  return r < 0 ? r + 7 : r;
}

VGK_API int32_t S_utl_dayofthemonth(int32_t year, int32_t month) {
  static const int32_t len[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return (month == 2 && S_utl_leapyear(year)) ? 29 : len[month - 1];
}

// Adds the lengths of the months before to the day, which is not checked: 1 March 2024 gives 1 +
// 31 + 29 = 61.
VGK_API int32_t S_utl_ymd2doy(int32_t year, int32_t month, int32_t day) {
  int32_t doy = day;
  for (int32_t m = 1; m < month && m <= 12; ++m) doy += S_utl_dayofthemonth(year, m);
  return doy;
}

// Undoes S_utl_ymd2doy and returns the length of the month found: day 61 of 2024 gives month 3,
// day 1 and returns 31. A day past the year's end stays in December, so 367 in 2024 gives day 32.
VGK_API int32_t S_utl_doy2md(int32_t year, int32_t doy, int32_t* month, int32_t* day) {
  int32_t m = 1;
  int32_t len = S_utl_dayofthemonth(year, m);
  while (doy > len && m < 12) {
    doy -= len;
    ++m;
    len = S_utl_dayofthemonth(year, m);
  }
  if (month) *month = m;
  if (day) *day = doy;
  return len;
}

VGK_API int32_t S_utl_datestr2timet(const char* text) {
  if (text == nullptr || std::strlen(text) > 34 || std::strlen(text) < 4) return 0;
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  char mon[8] = {0};
  int d = 0, y = 0, h = 0, mi = 0, s = 0;
  // The fourth character tells the layouts apart: a comma for "Sun, 06 Nov 1994", a space for "Sun
  // Nov 6", anything else for "Sunday, 06-Nov-94".
  unsigned char c = static_cast<unsigned char>(text[3]);
  if (c >= 0x80) return 0;
  if (c == ',') {
    if (std::sscanf(text, "%*s %d %3s %d %d:%d:%d", &d, mon, &y, &h, &mi, &s) != 6) return 0;
    y -= 1900;
  } else if (c == ' ') {
    if (std::sscanf(text, "%*s %3s %d %d:%d:%d %d", mon, &d, &h, &mi, &s, &y) != 6) return 0;
    y -= 1900;
  } else {
    // A two-digit year already counts from 1900, as tm_year does, so nothing is subtracted here.
    if (std::sscanf(text, "%*s %d-%3s-%d %d:%d:%d", &d, mon, &y, &h, &mi, &s) != 6) return 0;
  }
  int m = month_from_name(mon);
  if (m < 0) return 0;  // an unknown month name gives no time
  tm.tm_mday = d;
  tm.tm_mon = m;
  tm.tm_year = y;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = 0;
  return S_utl_mktime(&tm);
}

// Only -1 has an effect: it reads the offset again, including any daylight saving in force now.
// S_utl_GetGMTOffset otherwise keeps its first answer.
VGK_API void S_utl_SetGMTOffset(int32_t offset) {
  if (offset != -1) return;
  time_t now = time_t(clock_now(nullptr));
  struct tm lt;
  STOREUTIL_STATE.gmt_offset = localtime_r(&now, &lt) ? int32_t(lt.tm_gmtoff) : 0;
}

VGK_API int32_t S_utl_GetGMTOffset(void) {
  if (STOREUTIL_STATE.gmt_offset == -1) S_utl_SetGMTOffset(-1);
  return STOREUTIL_STATE.gmt_offset;
}

// The buffer needs 30 bytes, 29 characters and the terminator. A t of 0 stands for now, so the
// epoch itself cannot be formatted.
VGK_API char* S_utl_CreateDateRFC1123(char* buffer, int32_t t) {
  if (buffer == nullptr) return nullptr;
  time_t tt = t == 0 ? time_t(clock_now(nullptr)) : time_t(t);
  struct tm g;
  if (gmtime_r(&tt, &g) == nullptr) return nullptr;
  if (g.tm_year + 1900 > 9999 || g.tm_year + 1900 < 0) return nullptr;
  char text[80];
  std::snprintf(text, sizeof text, "%s, %02d %s %4d %02d:%02d:%02d GMT", s_szWDayName[g.tm_wday % 7], g.tm_mday,
                s_szMonthName[g.tm_mon % 12], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
  std::memcpy(buffer, text, 30);
  buffer[29] = 0;
  return buffer;
}

// mktime also normalises the caller's structure, so its fields may change.
VGK_API int32_t S_utl_mktime(struct tm* tm) {
  if (tm == nullptr) return SRVTIME_INVALID;
  time_t r = mktime(tm);
  return clamp_time(int64_t(r));
}

VGK_API int32_t S_utl_newlocaltime(int32_t t, struct tm* out) {
  if (out == nullptr) return -1;
  time_t tt = t < 0 ? time_t(SRVTIME_INVALID) : time_t(t);
  if (localtime_r(&tt, out)) return 0;
  // If the time cannot be converted, the limit value is tried, and then a fixed date is filled in,
  // so a non-null out is always set.
  tt = SRVTIME_INVALID;
  if (localtime_r(&tt, out)) return 0;
  std::memset(out, 0, sizeof *out);
  out->tm_year = 97;
  out->tm_mon = 1;
  out->tm_mday = 11;
  out->tm_hour = 20;
  out->tm_min = 26;
  out->tm_sec = 10;
  out->tm_wday = 3;
  out->tm_yday = 41;
  out->tm_isdst = -1;
  return 0;
}

// The buffer needs 26 bytes, since the text keeps asctime's newline. Both 0 and -1 stand for now.
VGK_API void S_utl_cvttime_val2str(int32_t t, char* buffer) {
  if (buffer == nullptr) return;
  time_t tt = (t == 0 || t == -1) ? time_t(clock_now(nullptr)) : (t < 0 ? time_t(SRVTIME_INVALID) : time_t(t));
  struct tm lt;
  char text[64];
  if (localtime_r(&tt, &lt) == nullptr || asctime_r(&lt, text) == nullptr || std::strlen(text) != 25)
    std::strcpy(text, "Sun Jan  1 00:00:00 1970\n");
  std::snprintf(buffer, 26, "%.25s", text);
}

VGK_API int32_t S_srv_gettimeofday(int32_t* tv, int32_t* tz) {
  int32_t ms = 0;
  int64_t s = clock_now(&ms);
  if (tv) {
    tv[0] = clamp_time(s);
    // The clock gives milliseconds, so the microseconds move in steps of 1000.
    tv[1] = ms * 1000;
  }
  if (tz) tz[0] = tz[1] = 0;
  return 0;
}

VGK_API void S_srv_usleep(uint32_t microseconds) {
  // Rounds down to whole milliseconds: 1999 becomes 1000, and anything below 1000 becomes 0.
  uint32_t us = microseconds / 1000 * 1000;
  if (STOREUTIL_STATE.sleep_fn) STOREUTIL_STATE.sleep_fn(us);
  else system_sleep(us);
}

VGK_API void S_srv_sleep(uint32_t seconds) {
  // Whole seconds through the same replaceable sleep, a second at a time.
  for (uint32_t i = 0; i < seconds; ++i) S_srv_usleep(1000000);
}

VGK_API int32_t S_utl_GetRandom(int32_t n) {
  if (!STOREUTIL_STATE.rand_seeded) {
    STOREUTIL_STATE.rand_state = uint32_t(clock_now(nullptr));
    STOREUTIL_STATE.rand_seeded = 1;
  }
  // The C standard's portable generator: 15-bit values 0 to 32767.
  STOREUTIL_STATE.rand_state = STOREUTIL_STATE.rand_state * 1103515245u + 12345u;
  int32_t v = int32_t((STOREUTIL_STATE.rand_state / 65536u) % 32768u);
  // The range includes n itself, but for positive n below 32767 only v = 32767 reaches it. The
  // 64-bit product keeps a large n from overflowing.
  return int32_t(int64_t(v) * n / 32767);
}
