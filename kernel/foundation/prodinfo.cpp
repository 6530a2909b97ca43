// Product information: version numbers, build date, version strings and the
// fixed answers about the product and operating system.
//
// Reads PRODVER (kernel/foundation/globals.cpp); keeps the stored product
// version record (set by CFU_init_ProductInit mode 1).
// Invariants:
//   1. The stored version starts as 5, 2, 1.
//   2. CFU_init_setverstr never writes beyond its 256-byte static buffer.
#include "prodinit.h"
#include <cstdio>
#include <cstring>

static prodinit stored_version = {.version = 5, .release = 2, .modification = 1};

prodinit* CFU_init_ProductInit(int32_t mode, prodinit* rec) {
  if (!rec) return rec;
  if (mode == 1)
    stored_version = *rec;
  else
    *rec = stored_version;
  return rec;
}

void CFU_init_version(prodinit* out) {
  if (out) *out = stored_version;
}

int32_t CFU_init_bltdate(_bltdate* out) {
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (!out) return 1;
  char month[32] = {};
  int32_t day = 0, year = 0;
  char date[sizeof PRODVER.date + 1] = {};
  std::memcpy(date, PRODVER.date, sizeof PRODVER.date);
  if (std::sscanf(date, "%31s %d %d", month, &day, &year) != 3) return 1;
  out->year = year;
  out->day = day;
  for (int32_t m = 0; m < 12; ++m) {
    if (std::strcmp(month, kMonths[m]) == 0) {
      out->month = m + 1;
      return 0;
    }
  }
  return 1;
}

const char* CFU_init_setverstr(const char* templ) {
  static char text[256];
  text[0] = '\0';
  if (!templ) return text;
  std::snprintf(text, sizeof text, "%s", templ);
  char digits[48];
  std::snprintf(digits, sizeof digits, "%d%d%d", stored_version.version, stored_version.release,
                stored_version.modification);
  int32_t used = 0;
  for (char* p = text; *p && used < 3; ++p)
    if (*p == '?') *p = digits[used++];
  return text;
}

int32_t CFU_init_OSType(void) { return 1; }
int32_t CFU_init_prodtype(void) { return 39; }
int32_t CFU_init_ZWKorQM(void) { return 1; }
