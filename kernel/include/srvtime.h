// Dates, times and random numbers of the store: two-digit year completion,
// calendar arithmetic, calendar times <-> broken-down local times, date texts
// (RFC 1123, RFC 850, the C library's form), the clock, sleeping and random
// numbers.
//
// Calendar times are 32-bit seconds since 1970; 2147483647 stands for a time
// that cannot be represented. The clock and the sleeps go through two
// replaceable functions (storeutil_set_clock, storeutil_set_sleep) so that
// tests never wait for real.
#pragma once
#include "vgk_types.h"
#include <ctime>

inline constexpr int32_t SRVTIME_INVALID = 2147483647;

VGK_API int16_t S_utl_cvt_christianera(int16_t year);
VGK_API int32_t S_utl_cvtstr_year(char* text);
VGK_API int32_t S_utl_leapyear(int32_t year);
VGK_API int32_t S_utl_dayoftheweek(int32_t year, int32_t month, int32_t day);
VGK_API int32_t S_utl_dayofthemonth(int32_t year, int32_t month);
VGK_API int32_t S_utl_ymd2doy(int32_t year, int32_t month, int32_t day);
VGK_API int32_t S_utl_doy2md(int32_t year, int32_t doy, int32_t* month, int32_t* day);
VGK_API int32_t S_utl_datestr2timet(const char* text);
VGK_API char* S_utl_CreateDateRFC1123(char* buffer, int32_t t);  // buffer: 32 bytes
VGK_API void S_utl_SetGMTOffset(int32_t offset);
VGK_API int32_t S_utl_GetGMTOffset(void);
VGK_API int32_t S_utl_mktime(struct tm* tm);
VGK_API int32_t S_utl_newlocaltime(int32_t t, struct tm* out);
VGK_API void S_utl_cvttime_val2str(int32_t t, char* buffer);   // buffer: 26 bytes
VGK_API int32_t S_srv_gettimeofday(int32_t* tv /* [2]: sec, usec */, int32_t* tz /* [2] */);
VGK_API void S_srv_sleep(uint32_t seconds);
VGK_API void S_srv_usleep(uint32_t microseconds);
VGK_API int32_t S_utl_GetRandom(int32_t n);

// Replaceable clock and sleep (tests). The clock returns seconds since 1970
// and stores the millisecond (0-999); null restores the system's.
typedef int64_t (*storeutil_clock_fn)(int32_t* millis);
typedef void (*storeutil_sleep_fn)(uint32_t microseconds);
VGK_API void storeutil_set_clock(storeutil_clock_fn fn);
VGK_API void storeutil_set_sleep(storeutil_sleep_fn fn);
// The current calendar time through the replaceable clock.
VGK_API int32_t storeutil_now(void);
