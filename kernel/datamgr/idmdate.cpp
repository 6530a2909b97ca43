// IDM dates (date = year * 1000 + day of the year, time = hour * 100 +
// minute) and their calendar form (year, month, day, hour, minute), and the
// repair of the creation and update stamps of a drawing-management record.
//
// Reads the local clock; reads and writes no global block.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "idmutil.h"

namespace {

// January is at index 0, and February holds its common-year length. month_days adds the leap day,
// so day counts must go through it rather than this table.
constexpr int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, because it indexes the table without a check here; the callers test it or
// bound it first.
int32_t month_days(int32_t year, int32_t month) {
  return (month == 2 && is_leap(year)) ? 29 : kMonthDays[month - 1];
}

// Local time now as a calendar date; the largest time value when the clock
// cannot be converted.
void local_calendar(int32_t* cal) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (now == std::time_t(-1) || !localtime_r(&now, &tm)) {
    // INT32_MAX seconds is 2038-01-19 03:14:07 UTC, so the fallback is calendar 2038, 1, 19, 3,
    // 14. If that fails too, the zeroed tm gives day 0, which toidmdate rejects.
    now = std::time_t(INT32_MAX);
    if (!gmtime_r(&now, &tm)) tm = std::tm{};
  }
  cal[0] = tm.tm_year + 1900;
  cal[1] = tm.tm_mon + 1;
  cal[2] = tm.tm_mday;
  cal[3] = tm.tm_hour;
  cal[4] = tm.tm_min;
}

bool all_digits(const char* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

}  // namespace

int32_t IDM_idm1_idmdate_returndays(int32_t year, int32_t month, int32_t* days) {
  if (days && month >= 1 && month <= 12) *days = month_days(year, month);
  return 1;
}

int32_t IDM_idm1_idmdate_toidmdate(const int32_t* cal_date, _idm_date* idm_date) {
  if (!cal_date || !idm_date) return 0;
  const int32_t year = cal_date[0], month = cal_date[1], day = cal_date[2];
  // The month test must stay in front, since month_days is evaluated only once the month is known
  // to index the table.
  if (month < 1 || month > 12 || day < 1 || day > month_days(year, month)) return 0;
  int32_t yday = day;
  // Adds the full months before this one: 1 March 2024 is 1 + 31 + 29 = 61, stored as 2024061.
  for (int32_t m = 1; m < month; ++m) yday += month_days(year, m);
  idm_date->date = year * 1000 + yday;
  // Hour and minute are stored without a range test; chkidmdate is the function that tests them.
  idm_date->time = cal_date[3] * 100 + cal_date[4];
  return 1;
}

int32_t IDM_idm1_idmdate_tocalendar(const _idm_date* idm_date, int32_t* cal_date) {
  if (!idm_date || !cal_date) return 0;
  const int32_t year = idm_date->date / 1000;
  int32_t yday = idm_date->date % 1000;
  // The upper bound on yday is what stops the month loop below at December at the latest.
  if (year <= 0 || yday <= 0 || yday > (is_leap(year) ? 366 : 365)) return 0;
  // For 2024061 the loop takes 31 and then 29 from 61, which leaves month 3, day 1.
  int32_t month = 1;
  while (yday > month_days(year, month)) yday -= month_days(year, month++);
  cal_date[0] = year;
  cal_date[1] = month;
  cal_date[2] = yday;
  cal_date[3] = idm_date->time / 100;
  cal_date[4] = idm_date->time % 100;
  return 1;
}

int32_t IDM_idm1_idmdate_localidmdate(_idm_date* idm_date) {
  int32_t cal[5];
  local_calendar(cal);
  return IDM_idm1_idmdate_toidmdate(cal, idm_date);
}

int32_t IDM_idm1_idmdate_localcalender(int32_t* cal_date) {
  if (!cal_date) return 0;
  local_calendar(cal_date);
  return 1;
}

// tocalendar already rejects impossible days; this adds the year range 100 to 9999 and the time
// ranges. Time 1260 splits into hour 12, minute 60 and is refused.
int32_t IDM_idm1_idmdate_chkidmdate(const _idm_date* idm_date) {
  int32_t cal[5];
  if (!IDM_idm1_idmdate_tocalendar(idm_date, cal)) return 0;
  return cal[0] >= 100 && cal[0] <= 9999 && cal[1] >= 1 && cal[1] <= 12 && cal[2] >= 1 && cal[2] <= 31 &&
         cal[3] >= 0 && cal[3] <= 23 && cal[4] >= 0 && cal[4] <= 59;
}

// Answers 1 only when all four fields are already digits. On 0 the fields were repaired in place,
// or a pointer was null and nothing was written. The fields are not terminated strings, and each
// date needs room for one character after its digits.
int32_t IDM_idm1_drmcm_chkdatetime(int32_t dwgtype, char* crdate, char* crtime, char* update, char* uptime) {
  if (!crdate || !crtime || !update || !uptime) return 0;
  const int32_t date_digits = dwgtype == 7 ? 5 : 7;
  const bool cd = all_digits(crdate, date_digits), ud = all_digits(update, date_digits);
  const bool ct = all_digits(crtime, 4), ut = all_digits(uptime, 4);
  if (cd && ud && ct && ut) return 1;

  // Zeroed, so a failed conversion still yields digit texts.
  _idm_date now{};
  IDM_idm1_idmdate_localidmdate(&now);
  char date_text[16], time_text[16];
  std::snprintf(date_text, sizeof date_text, "%07d", int32_t(now.date % 10000000));
  std::snprintf(time_text, sizeof time_text, "%04d", int32_t(now.time % 10000));
  const char* date_now = date_text + (7 - date_digits);  // type 7 drops the first two digits

  // The flags were taken before any copy, so exactly one case applies to the dates and,
  // separately, one to the times. A valid stamp replaces its bad partner; the clock is used only
  // when both are bad.
  if (cd && !ud) std::memcpy(update, crdate, size_t(date_digits));
  if (!cd && ud) std::memcpy(crdate, update, size_t(date_digits));
  if (!cd && !ud) {
    std::memcpy(crdate, date_now, size_t(date_digits));
    crdate[date_digits] = ' ';
    std::memcpy(update, date_now, size_t(date_digits));
    update[date_digits] = ' ';
  }
  if (ct && !ut) std::memcpy(uptime, crtime, 4);
  if (!ct && ut) std::memcpy(crtime, uptime, 4);
  if (!ct && !ut) {
    std::memcpy(crtime, time_text, 4);
    std::memcpy(uptime, time_text, 4);
  }
  return 0;
}
