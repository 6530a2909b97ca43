// Character-code services: language numbers from the code pages, byte
// checks per language, bounded code conversions and double-byte aware
// upper-casing.
//
// Reads and writes nls_codetype (kernel/foundation/globals.cpp); each byte
// check keeps its own cached language number.
// Invariants:
//   1. While nls_codetype is -1 a byte check computes its language from the
//      ANSI code page once and keeps it for the life of the process; while
//      it is forced, the language is computed on every call.
//   2. Byte values are taken modulo 256, so a signed char passed by a
//      caller classifies as the same byte.
//   3. A scan never steps past the terminating NUL, even when a lead byte
//      is the last byte of a text.
#include "syscode.h"
#include "win/codepage.h"
#include <cstring>

namespace {

int32_t code_lang_of_page(int32_t page) {
  switch (page) {
    case 932: return 1;
    case 950: return 2;
    case 949: return 3;
    case 936: return 4;
    case 1252: return 5;
    case 1250: return 6;
    case 1251: return 7;
    default: return 0;
  }
}

int32_t code_console_lang_of_page(int32_t page) {
  switch (page) {
    case 932: return 10;
    case 950: return 20;
    case 949: return 30;
    case 936: return 40;
    default: return 0;
  }
}

int32_t code_current_page() { return nls_codetype != -1 ? nls_codetype : int32_t(GetACP()); }

// Language of one byte check, cached per check while no code page is forced.
int32_t code_check_lang(int32_t& cache) {
  if (nls_codetype != -1) return code_lang_of_page(nls_codetype);
  if (cache == -1) cache = code_lang_of_page(int32_t(GetACP()));
  return cache;
}

bool in(int32_t c, int32_t lo, int32_t hi) { return c >= lo && c <= hi; }

int32_t code_bounded_copy(char* dist, const char* src, int32_t n) {
  if (!dist || !src || n <= 0) return 1;
  const size_t len = std::strlen(src);
  if (len < size_t(n)) {
    std::memcpy(dist, src, len + 1);
    return 0;
  }
  std::memcpy(dist, src, size_t(n) - 1);
  dist[n - 1] = '\0';
  return 1;
}

}  // namespace

int32_t SYS_code_set_nlslang(int32_t codetype) {
  nls_codetype = codetype;
  return nls_codetype;
}

int32_t SYS_code_get_nlslang(void) { return nls_codetype; }

void SYS_code_nlslang(int32_t* mode) {
  if (mode) *mode = code_lang_of_page(code_current_page());
}

void SYS_code_consolelang(int32_t* mode) {
  if (mode) *mode = code_console_lang_of_page(int32_t(GetConsoleCP()));
}

void SYS_file2_xlang(int32_t* mode) {
  if (mode) *mode = code_console_lang_of_page(int32_t(GetOEMCP()));
}

void SYS_code_xlang(int32_t* mode) { SYS_file2_xlang(mode); }

int32_t SYS_code_sbcschk(int32_t iopt, int32_t code) {
  static int32_t lang = -1;
  const int32_t c = code & 0xFF;
  if (iopt != 0 && iopt != 1) return 0;
  if (iopt == 0 ? in(c, 32, 126) : in(c, 0, 127)) return 1;
  switch (code_check_lang(lang)) {
    case 1: return in(c, 161, 223) ? 2 : 0;
    case 3: return in(c, 193, 252) ? 2 : 0;
    case 5:
    case 6:
    case 7: return in(c, 128, 254) ? 2 : 0;
    default: return 0;
  }
}

int32_t SYS_code_sjischk(int32_t code) {
  static int32_t lang = -1;
  const int32_t c = code & 0xFF;
  switch (code_check_lang(lang)) {
    case 1: return (in(c, 129, 159) || in(c, 224, 252)) ? 1 : 0;
    case 2:
    case 3: return in(c, 129, 254) ? 1 : 0;
    case 4: return in(c, 161, 254) ? 1 : 0;
    default: return 0;
  }
}

int32_t SYS_code_sjischk2(int32_t code) {
  static int32_t lang = -1;
  const int32_t c = code & 0xFF;
  switch (code_check_lang(lang)) {
    case 0:
    case 1: return (in(c, 64, 126) || in(c, 128, 252)) ? 1 : 0;
    case 2: return (in(c, 64, 126) || in(c, 161, 254)) ? 1 : 0;
    case 3: return (in(c, 65, 90) || in(c, 97, 122) || in(c, 129, 254)) ? 1 : 0;
    case 4: return in(c, 161, 254) ? 1 : 0;
    default: return 0;
  }
}

int32_t SYS_code_systovg(char* dist, const char* src, int32_t n) { return code_bounded_copy(dist, src, n); }
int32_t SYS_code_vgtosys(char* dist, const char* src, int32_t n) { return code_bounded_copy(dist, src, n); }
int32_t SYS_file2_sjtoeuc(char* dist, const char* src, int32_t n) { return code_bounded_copy(dist, src, n); }
int32_t SYS_file2_euctosj(char* dist, const char* src, int32_t n) { return code_bounded_copy(dist, src, n); }
int32_t SYS_file2_eucchk(void) { return 0; }

char* SYS_string_strupr(char* str) {
  if (!str) return str;
  for (char* p = str; *p; ++p) {
    if (SYS_code_sjischk(*p)) {
      if (p[1] == '\0') break;
      ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = char(*p - 'a' + 'A');
    }
  }
  return str;
}

int32_t SYS_string_chklower(const char* string) {
  if (!string) return 0;
  for (const char* p = string; *p; ++p) {
    if (SYS_code_sjischk(*p)) {
      if (p[1] == '\0') break;
      ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      return 1;
    }
  }
  return 0;
}
