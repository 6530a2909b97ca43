/*
 * Checks the store's date, clock, sleep and random-number helpers. Results that depend on the
 * present time or on waiting are made repeatable by installing fake_clock and fake_sleep, which
 * are taken out again at the end of a test. Zone-dependent tests first call use_zone, because the
 * zone belongs to the process and stays as the previous test left it. The GMT offset is also kept
 * for the process, so its test relies on being the first to ask for it.
 */
#include "srvtime.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {
int64_t g_fake_now = 0;
// The 250 milliseconds reappear as 250000 microseconds in the time-of-day check; the pointer may
// be null.
int64_t fake_clock(int32_t* ms) {
  if (ms) *ms = 250;
  return g_fake_now;
}
// The C library keeps the zone it has read, so tzset is needed for the new TZ value to take
// effect.
void use_zone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
}
}  // namespace

TEST(StoreDates, CalendarArithmetic) {
  struct Era {
    // Two-digit years from 65 belong to the 1900s and those up to 64 to the 2000s; 100 and -1 pass
    // through unchanged.
    int16_t in, out;
  } eras[] = {{64, 2064}, {65, 1965}, {100, 100}, {0, 2000}, {99, 1999}, {-1, -1}};
  for (const Era& e : eras) EXPECT_EQ(S_utl_cvt_christianera(e.in), e.out) << e.in;
  EXPECT_EQ(S_utl_leapyear(2000), 1);
  EXPECT_EQ(S_utl_leapyear(1996), 1);
  EXPECT_EQ(S_utl_leapyear(1900), 0);
  EXPECT_EQ(S_utl_leapyear(2001), 0);
  // Days count from Sunday as 0: 1 January 2000 was a Saturday, hence 6.
  EXPECT_EQ(S_utl_dayoftheweek(2000, 1, 1), 6);
  EXPECT_EQ(S_utl_dayoftheweek(2024, 2, 29), 4);
  EXPECT_EQ(S_utl_dayoftheweek(2026, 12, 14), 1);
  // 31 + 29 + 1 = 61 in a leap year, and one less in 2001.
  EXPECT_EQ(S_utl_ymd2doy(2000, 3, 1), 61);
  EXPECT_EQ(S_utl_ymd2doy(2001, 3, 1), 60);
  int32_t m = 0, d = 0;
  EXPECT_EQ(S_utl_doy2md(2000, 61, &m, &d), 31);
  EXPECT_EQ(m, 3);
  EXPECT_EQ(d, 1);
  // In 2001, 334 days precede December, so day 366 becomes 366 - 334 = 32.
  S_utl_doy2md(2001, 366, &m, &d);  // beyond the year: stays in December
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 32);
  EXPECT_EQ(S_utl_dayofthemonth(2001, 13), 0);
  EXPECT_EQ(S_utl_dayofthemonth(2000, 2), 29);
  EXPECT_EQ(S_utl_dayofthemonth(1900, 2), 28);
}

TEST(StoreDates, YearTexts) {
  use_zone("UTC");
  g_fake_now = 1700000000;  // 2023-11-14
  storeutil_set_clock(fake_clock);
  struct Case {
    const char* in;
    const char* out;
    int32_t result;
  } cases[] = {
      {"0095123 ", "1995123 ", 0}, {"0005123 ", "2005123 ", 0}, {"  64xx", "2064xx", 0},
      {"1999001", "1999001", 0}, {"    ", "2000", 0},       {"9 5 ", "2023", '2'},
      {"19A5", "2023", '-'},
  };
  // The year is rewritten in place, so each row works on a copy. A bad year is replaced by the
  // clock's year, 2023, and the result is a character: '2' for a blank between digits, '-' for a
  // letter.
  for (const Case& c : cases) {
    char t[16];
    std::strcpy(t, c.in);
    EXPECT_EQ(S_utl_cvtstr_year(t), c.result) << c.in;
    EXPECT_STREQ(t, c.out) << c.in;
  }
  storeutil_set_clock(nullptr);
}

TEST(StoreDates, DateTextsToCalendarTimes) {
  use_zone("UTC");
  EXPECT_EQ(S_utl_datestr2timet("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
  EXPECT_EQ(S_utl_datestr2timet("Sun Nov  6 08:49:37 1994"), 784111777);
  EXPECT_EQ(S_utl_datestr2timet("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
  EXPECT_EQ(S_utl_datestr2timet("Sun, 06 Xyz 1994 08:49:37 GMT"), 0);  // unknown month
  EXPECT_EQ(S_utl_datestr2timet("Sun, 06 Nov 1994 08:49:37 GMT+00000"), 0);  // 35 characters
  EXPECT_EQ(S_utl_datestr2timet("\x93\xfa\x96\x7b\x8c\xea"), 0);
  // Local time: the same text an hour earlier in UTC+1.
  use_zone("CET-1");
  // In TZ the sign is reversed: "CET-1" lies one hour east of Greenwich, so 08:49:37 there is
  // 07:49:37 in UTC.
  EXPECT_EQ(S_utl_datestr2timet("Sun Nov  6 08:49:37 1994"), 784111777 - 3600);
}

TEST(StoreDates, Rfc1123UsesTheSystemZone) {
  char buf[32];
  for (const char* tz : {"UTC", "JST-9", "EST5EDT", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    use_zone(tz);
    ASSERT_NE(S_utl_CreateDateRFC1123(buf, 784111777), nullptr);
    EXPECT_STREQ(buf, "Sun, 06 Nov 1994 08:49:37 GMT") << tz;
    // Two of the zones are on summer time in July, so a fixed winter offset would give a text that
    // is an hour off.
    ASSERT_NE(S_utl_CreateDateRFC1123(buf, 1719835200), nullptr);  // summer time in CEST/EDT
    EXPECT_STREQ(buf, "Mon, 01 Jul 2024 12:00:00 GMT") << tz;
  }
}

TEST(StoreDates, GmtOffsetIsTheSystemsAndFixedOnFirstUse) {
  use_zone("JST-9");
  // Nine hours east is 9 x 3600 = 32400 seconds.
  EXPECT_EQ(S_utl_GetGMTOffset(), 32400);
  use_zone("UTC");
  EXPECT_EQ(S_utl_GetGMTOffset(), 32400);  // kept for the process
  S_utl_SetGMTOffset(1234);                // other values leave it
  EXPECT_EQ(S_utl_GetGMTOffset(), 32400);
  // -1 drops the kept offset, so the next query reads it from the current zone, UTC.
  S_utl_SetGMTOffset(-1);
  EXPECT_EQ(S_utl_GetGMTOffset(), 0);
}

TEST(StoreDates, LocalTimesAndTexts) {
  use_zone("UTC");
  struct tm tm;
  EXPECT_EQ(S_utl_newlocaltime(784111777, &tm), 0);
  EXPECT_EQ(tm.tm_year, 94);
  // Days of the year count from 0: 6 November 1994 is the 310th day.
  EXPECT_EQ(tm.tm_yday, 309);
  EXPECT_EQ(S_utl_newlocaltime(-5, &tm), 0);  // taken as 2147483647
  EXPECT_EQ(tm.tm_year, 138);
  EXPECT_EQ(S_utl_newlocaltime(0, nullptr), -1);
  struct tm before = {};
  before.tm_year = 60;
  before.tm_mday = 1;
  EXPECT_EQ(S_utl_mktime(&before), SRVTIME_INVALID);
  // The text takes 24 characters, a newline and the terminator, 26 bytes in all.
  char text[26];
  S_utl_cvttime_val2str(784111777, text);
  EXPECT_STREQ(text, "Sun Nov  6 08:49:37 1994\n");
  g_fake_now = 784111777;
  storeutil_set_clock(fake_clock);
  // A time of 0 stands for the present, here the fake clock's.
  S_utl_cvttime_val2str(0, text);
  EXPECT_STREQ(text, "Sun Nov  6 08:49:37 1994\n");
  int32_t tv[2], tz[2] = {7, 7};
  EXPECT_EQ(S_srv_gettimeofday(tv, tz), 0);
  EXPECT_EQ(tv[0], 784111777);
  EXPECT_EQ(tv[1], 250000);
  EXPECT_EQ(tz[0], 0);
  storeutil_set_clock(nullptr);
}

namespace {
uint64_t g_slept = 0;
void fake_sleep(uint32_t us) { g_slept += us; }
}  // namespace

TEST(StoreDates, SleepsGoThroughTheReplaceableSleep) {
  g_slept = 0;
  storeutil_set_sleep(fake_sleep);
  S_srv_usleep(200999);  // rounded down to whole milliseconds
  EXPECT_EQ(g_slept, 200000u);
  S_srv_sleep(3);
  // The total runs on from the first sleep: 200000 + 3000000.
  EXPECT_EQ(g_slept, 3200000u);
  storeutil_set_sleep(nullptr);
}

TEST(StoreDates, RandomNumbersStayInRange) {
  // Four counters are needed because the upper bound, 3, is itself a possible result.
  int seen[4] = {0, 0, 0, 0};
  for (int i = 0; i < 200000; ++i) {
    int32_t r = S_utl_GetRandom(3);
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 3);
    ++seen[r];
  }
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[2], 0);
  // An even spread over four values would give about 50000 here.
  EXPECT_LT(seen[3], 100);  // only the generator's largest value gives 3
  EXPECT_EQ(S_utl_GetRandom(0), 0);
}
