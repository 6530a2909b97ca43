// Text routines: integer and fixed-point number texts, operations on
// blank-padded fixed-length fields with 1-based positions, removal of fill
// marks from stored texts, and the path of a file on a drawing volume.
//
// Reads the volume table through IDM_idm_vvtbl_vvname; writes no global.
//
// Invariants:
//  1. A number text never writes past index numchr of its buffer (the
//     callers' buffers hold numchr + 1 bytes); C_func1_dchar always ends
//     its text with a NUL.
//  2. Field operations ignore negative lengths and empty ranges; nothing
//     is read before position 1.
//  3. C_func2_rvpath never writes more than FUNC2_RVPATH_MAX bytes.
#include "numfunc.h"
#include "vvtbl.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Limits of the fixed-point text (decimal digits).
constexpr double kMantissaFormAbove = 10000000.0;  // beyond this: mantissa form
constexpr double kRoundShare = 0.5001;             // rounding at the last decimal
constexpr int32_t kCvtBuf = 1024;                  // digit buffer of ecvt/fcvt
constexpr int32_t kMaxDigits = 600;                // widest digit string asked for

void text_fill_stars(char* string, int32_t numchr) {
  if (numchr < 2) return;
  std::memset(string, '*', static_cast<size_t>(numchr - 1));
  string[numchr - 1] = '\0';
}

// Decimal-point position of x printed with ndigit significant digits.
int32_t text_ecvt_decpt(double x, int32_t ndigit) {
  char buf[kCvtBuf];
  int decpt = 0, neg = 0;
  if (ndigit > kMaxDigits) ndigit = kMaxDigits;
  if (ndigit < 1) ndigit = 1;
  if (ecvt_r(x, ndigit, &decpt, &neg, buf, sizeof buf) != 0) return 0;
  return decpt;
}

}  // namespace

int32_t C_func1_i2chr(int32_t ivalue, char* string) {
  char buf[16];
  const int n = std::snprintf(buf, sizeof buf, "%d", static_cast<int>(ivalue));
  std::memcpy(string, buf, static_cast<size_t>(n) + 1);
  for (int32_t i = 0; i < 20; ++i)
    if (string[i] == '\0') return i;
  return 20;
}

int32_t C_func1_zlen(const char* str) {
  for (int32_t i = 0; i < 101; ++i)
    if (str[i] == '\0') return i;
  return 101;
}

int32_t C_func1_lstchr(const char* string) {
  for (int32_t i = C_func1_zlen(string); i > 0; --i)
    if (string[i - 1] != ' ' && string[i - 1] != '\0') return i;
  return 0;
}

int32_t C_func1_firchr(const char* string) {
  const int32_t n = C_func1_zlen(string);
  for (int32_t i = 0; i < n; ++i)
    if (string[i] != ' ') return i + 1;
  return 0;
}

void C_func1_dcharx(double value, int32_t numchr, int32_t numdec, char* string) {
  const int32_t n = numchr;
  int32_t dec = numdec;
  int32_t w = n - dec - 1;
  if (w <= 0 || n < 1) {
    text_fill_stars(string, n);
    return;
  }
  if (!std::isfinite(value)) {
    text_fill_stars(string, n);
    return;
  }
  const bool neg = value < 0.0;
  double v = value;
  if (dec >= 0) {
    v = value + (neg ? -1.0 : 1.0) * std::pow(10.0, -dec) * kRoundShare;
    const int32_t dp_v = text_ecvt_decpt(std::fabs(v), n);
    const int32_t dp_value = text_ecvt_decpt(std::fabs(value), n);
    if (dp_v > 0 && dp_v > dp_value && dp_v + dec + 1 >= n) {
      --dec;
      ++w;
    }
  }
  if (v > kMantissaFormAbove || v < -kMantissaFormAbove) {
    // Mantissa form: first digit, point, further digits up to index n.
    char buf[kCvtBuf];
    int decpt = 0, sgn = 0;
    const int32_t s = neg ? 1 : 0;
    if (n > kMaxDigits || fcvt_r(std::fabs(v), n, &decpt, &sgn, buf, sizeof buf) != 0 ||
        static_cast<int32_t>(std::strlen(buf)) < n - s) {
      text_fill_stars(string, n);
      return;
    }
    if (neg) string[0] = '-';
    string[s] = buf[0];
    if (s + 1 <= n) string[s + 1] = '.';
    for (int32_t i = s + 2, j = 1; i <= n; ++i, ++j) string[i] = buf[j];
    return;
  }
  const double av = std::fabs(v);
  const double k = std::trunc(av);
  char digits[16];
  const int32_t nd = C_func1_i2chr(static_cast<int32_t>(k), digits);
  if (nd + (neg ? 1 : 0) > w) {
    text_fill_stars(string, n);
    return;
  }
  std::memset(string, ' ', static_cast<size_t>(w));
  std::memcpy(string + w - nd, digits, static_cast<size_t>(nd));
  if (neg) string[w - nd - 1] = '-';
  if (dec < 0) return;
  string[w] = '.';
  for (int32_t i = w + 1; i < n; ++i) string[i] = '0';
  string[n] = '\0';
  if (dec == 0) return;
  const double frac = std::trunc(std::pow(10.0, dec) * (av - k));
  if (!std::isfinite(frac)) return;
  char fbuf[kCvtBuf];
  const int fl = std::snprintf(fbuf, sizeof fbuf, "%.0f", frac);
  if (fl <= 0 || fl >= static_cast<int>(sizeof fbuf)) return;
  // At most dec digits: keep the rightmost ones.
  const int32_t take = fl < dec ? fl : dec;
  std::memcpy(string + n - take, fbuf + fl - take, static_cast<size_t>(take));
}

void C_func1_dchar(double value, int32_t numchr, int32_t numdec, char* string) {
  const int32_t big_n = numchr;
  if (value == 0.0 || big_n < 5 || !std::isfinite(value)) {
    C_func1_dcharx(value, big_n, numdec, string);
    return;
  }
  const int32_t e = static_cast<int32_t>(std::trunc(std::log10(std::fabs(value))));
  if (e >= -3 && e <= 5) {
    C_func1_dcharx(value, big_n, numdec, string);
    return;
  }
  int32_t n = big_n;
  double mant;
  int32_t dec;
  if (e <= 6) {
    mant = value / npow(10.0, e);
    dec = big_n - 5 < 6 ? big_n - 5 : 6;
  } else {
    if (e + 6 < n) n = e + 6;
    mant = value;
    dec = e + 6 > big_n ? big_n - 5 : e - 1;
  }
  if (value >= 0.0) ++dec;
  C_func1_dcharx(mant, n - 2, dec, string);
  if (string[0] == '*') {
    std::memcpy(string, "0.0)", 4);
    if (n - 3 < 4) string[4] = '\0';  // the stars' NUL was overwritten
    return;
  }
  char ebuf[16];
  const int32_t len = C_func1_i2chr(e, ebuf);
  int32_t start = e < -9 ? n - 3 : n - 2;
  if (start + len > n) start = n - len;  // three-digit exponents stay in the field
  string[start - 1] = 'E';
  std::memcpy(string + start, ebuf, static_cast<size_t>(len));
  if (e >= 0 && e <= 9) string[n - 1] = ' ';
  string[n] = '\0';
}

void C_func2_txtcpy(char* s1, int32_t n1, const char* s2, int32_t n2) {
  if (n1 <= 0) return;
  const int32_t m = n2 < 0 ? 0 : (n2 < n1 ? n2 : n1);
  if (m > 0) std::memmove(s1, s2, static_cast<size_t>(m));
  std::memset(s1 + m, ' ', static_cast<size_t>(n1 - m));
}

void C_func2_zmovec(char* buf1, int32_t s1, int32_t e1, const char* buf2, int32_t s2, int32_t e2) {
  if (e1 < s1 || e2 < s2 || s1 < 1 || s2 < 1) return;
  C_func2_txtcpy(buf1 + s1 - 1, e1 - s1 + 1, buf2 + s2 - 1, e2 - s2 + 1);
}

int32_t C_func2_zcompc(const char* buf1, int32_t s1, const char* buf2, int32_t s2, int32_t len) {
  if (len <= 0) return 1;
  if (s1 < 1 || s2 < 1) return 0;
  return std::memcmp(buf1 + s1 - 1, buf2 + s2 - 1, static_cast<size_t>(len)) == 0 ? 1 : 0;
}

int32_t C_func2_zindx1(const char* buf, int32_t start, int32_t end, char c) {
  if (end < start) return 0;
  if (start < 1) start = 1;
  for (int32_t p = start; p <= end; ++p)
    if (buf[p - 1] == c) return p;
  return 0;
}

void C_tool1_delff(int32_t num, int32_t subgt, int32_t* nchar, char* string) {
  const bool two_byte = subgt > 9;
  for (int32_t pass = 0; pass < num; ++pass) {
    const int32_t len = *nchar;
    int32_t at = -1;
    if (!two_byte) {
      for (int32_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(string[i]) == 0xFF) {
          at = i;
          break;
        }
    } else {
      for (int32_t i = 0; i + 1 < len; i += 2)
        if (string[i] == 0 && static_cast<unsigned char>(string[i + 1]) == 0xFF) {
          at = i;
          break;
        }
    }
    if (at < 0) return;  // no more fill marks: later passes find none either
    const int32_t width = two_byte ? 2 : 1;
    std::memmove(string + at, string + at + width, static_cast<size_t>(len - at - width));
    *nchar = len - width;
  }
}

int32_t C_func2_rvpath(char* path, int32_t drv, ...) {
  path[0] = '\0';
  const char* name = IDM_idm_vvtbl_vvname(drv, 0);
  if (name == nullptr) return 1;
  char buf[FUNC2_RVPATH_MAX];
  int32_t used = std::snprintf(buf, sizeof buf, "%s:", name);
  bool fits = used >= 0 && used < FUNC2_RVPATH_MAX;
  va_list ap;
  va_start(ap, drv);
  for (const char* part = va_arg(ap, const char*); fits && part != nullptr;
       part = va_arg(ap, const char*)) {
    const int32_t more = std::snprintf(buf + used, sizeof buf - static_cast<size_t>(used), "\\%s", part);
    fits = more >= 0 && used + more < FUNC2_RVPATH_MAX;
    if (fits) used += more;
  }
  va_end(ap);
  if (!fits) return 1;
  std::memcpy(path, buf, static_cast<size_t>(used) + 1);
  return 0;
}
