// Product information: the version, kind of product and operating system
// the kernel runs in, with the fixed answers of this system.
#pragma once
#include "vgk_types.h"

// Product version record; the built-in values are 5, 2, 1.
struct prodinit {
  int32_t version;
  int32_t release;
  int32_t modification;
};

// Product information: version numbers and the build date text
// ("Mmm dd yyyy": month abbreviation, day and year).
struct _prodver {
  int32_t version;
  int32_t release;
  int32_t modification;
  char date[32];
};
VGK_API _prodver PRODVER;

// Build date as answered by CFU_init_bltdate.
struct _bltdate {
  int32_t year;
  int32_t month;
  int32_t day;
};

// mode 1 stores rec's numbers; any other mode copies the stored ones into
// rec. Returns rec.
VGK_API prodinit* CFU_init_ProductInit(int32_t mode, prodinit* rec);
VGK_API void CFU_init_version(prodinit* out);
// 0 with year, month, day of the build; non-zero (month left unset) when the
// month abbreviation of the build date is not "Jan" to "Dec".
VGK_API int32_t CFU_init_bltdate(_bltdate* out);
// Static copy of the template (at most 255 characters) whose first three
// '?' become the first three characters of "%d%d%d" of the version numbers.
VGK_API const char* CFU_init_setverstr(const char* templ);
VGK_API int32_t CFU_init_OSType(void);    // 1
VGK_API int32_t CFU_init_prodtype(void);  // 39
VGK_API int32_t CFU_init_ZWKorQM(void);   // 1
VGK_API int32_t CFU_init_remote(void);    // 1 in a remote desktop session
