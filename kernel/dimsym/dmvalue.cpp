// Value texts of dimensions: lengths in nine unit forms with decimals or
// fractions, angles in degrees, radians or degrees-minutes-seconds, limits
// and tolerance texts, and the zero suppression of a marked value.
//
// Reads DMDTA (units, deviations, tolerance texts, tole_ht), DMCM2.mode,
// UNITS.upi and, for unit 0, the text member of the primitive table;
// writes DMTXT.w1text / w2text (the composer's kept texts).
// Invariants:
//   1. Every text is bounded by its buffer (value texts 99 bytes); nothing
//      is written past it whatever the value.
//   2. A value that is not finite, or whose whole part does not fit 32 bits,
//      gives a field of "*", never an undefined conversion.
#include "dimension.h"
#include "dimtext_int.h"
#include "nls_code.h"
#include "numfunc.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {

using Text = dimtext::Buf<99>;
constexpr int32_t kNumberField = 23;     // characters of a number field
constexpr double kFootPerInch = 0.0833333;  // the system's literal, not 1/12
constexpr char kMark = '\xFF';

void give(const Text& t, char* string, int32_t* nchars) {
  std::memcpy(string, t.b, size_t(t.n) + 1);
  *nchars = t.n;
}

// The bounds are open and isfinite rejects NaN and infinity, so the cast in add_whole is defined
// for every value that passes. 2147483647.5 passes and is cut to 2147483647; 2147483648.0 becomes
// "*".
bool fits_int32(double v) { return std::isfinite(v) && v > -2147483648.0 && v < 2147483648.0; }

// An integer part: its digits, or "*" when it does not fit 32 bits.
void add_whole(Text& t, double v) {
  if (!fits_int32(v)) {
    t.add('*');
    return;
  }
  char d[16];
  t.add(d, C_func1_i2chr(int32_t(v), d));
}

// A formatted field left-justified: leading blanks dropped.
void add_field(Text& t, const char* f, int32_t width) {
  int32_t i = 0;
  while (i < width && f[i] == ' ') ++i;
  int32_t e = i;
  while (e < width && f[e] != '\0') ++e;
  t.add(f + i, e - i);
}

// Unit 0: the primary (or secondary) value already on the dimension.
void value_on_dimension(int32_t iopt, char* tmpstr, int32_t* nchars) {
  // Blanks and a NUL go in first, so the buffer needs 36 bytes, and a dimension without a text
  // member returns blanks with a count of 0.
  std::memset(tmpstr, ' ', 35);
  tmpstr[35] = '\0';
  *nchars = 0;
  const ELMPTR txt = DMSPC.u3.s3.txtptr;
  if (txt.hp == 0) return;
  static DMTXT_BLOCK saved;
  // The split leaves its parts in DMTXT, which also holds the composer's kept texts, so the whole
  // block is saved and put back once the wanted part is copied out.
  saved = DMTXT;
  C_fkdm1_dmbrkt(1, txt);
  // A negative count would turn into a huge size_t in the memcpy, and one above 35 would run past
  // the blanks.
  int32_t n = std::clamp(iopt == 2 ? DMTXT.n3 : DMTXT.n1, int32_t(0), int32_t(35));
  std::memcpy(tmpstr, iopt == 2 ? DMTXT.text3 : DMTXT.text1, size_t(n));
  DMTXT = saved;
  C_tool1_delff(2, C_mgqry_getsgt(txt), &n, tmpstr);
  *nchars = n;
}

double unit_factor(int32_t unit) {
  switch (unit) {
    case 1: return 25.4;
    case 2: return 2.54;
    case 3: return 0.0254;
    case 4:
    case 5: return kFootPerInch;
    default: return 1.0;  // 7 and 8: inches
  }
}

}  // namespace

// kdecpl carries both form and precision: 0 to 100 is a number of decimals, a negative value a
// plain fraction, a value above 100 a stacked one. So 3 asks for three decimals, -64 for 64ths
// written as 1/64, and 164 for stacked 64ths. The deviation tol is added after the conversion, so
// it is in the display unit, or in inches for unit 6.
void C_utdim_digmod(int32_t iopt, double dimvmm, double tol, int32_t kdecpl, char* tmpstr, int32_t* nchars) {
  bool stacked = false;
  int64_t den = 0;
  int32_t dec = 0;
  if (kdecpl > 100) {
    stacked = true;
    den = int64_t(kdecpl) - 100;
  } else if (kdecpl < 0) {
    den = -int64_t(kdecpl);
  } else {
    dec = kdecpl;
  }
  const int32_t unit = iopt == 2 ? DMDTA.sunits : DMDTA.funits;
  if (unit == 9) {
    tmpstr[0] = '\0';
    *nchars = 0;
    return;
  }
  if (unit == 0) {
    value_on_dimension(iopt, tmpstr, nchars);
    return;
  }
  const double inches = UNITS.upi != 0.0 ? dimvmm / UNITS.upi : dimvmm;
  Text out;
  bool feet_written = false;
  double v = 0.0;
  if (unit == 6) {  // feet and inches
    double x = inches + tol;
    if (x < 0.0) x = inches;
    // The short literal makes exact feet fall just below the whole number: 12 inches gives
    // 0.9999996, so 0 feet and 12 inches. The carry test below turns that into 1 foot and 0
    // inches.
    double feet = std::trunc(x * kFootPerInch);
    double in = 0.0;
    if (feet >= 0.0) {
      in = x - 12.0 * feet;
      const double step = den > 0 ? 1.0 / double(den) : std::pow(10.0, -dec);
      // Half a step decides the carry. With two decimals, 23.996 inches leaves 11.996 after 1
      // foot; twice the missing 0.004 is below 0.01, so the text reads 2 feet and 0 inches instead
      // of 1 foot and 12.00.
      if (2.0 * (12.0 - in) < step) {  // the inches would round up to 12
        feet += 1.0;
        in = 0.0;
      }
    } else {
      feet = 0.0;
    }
    // Modes 2 and 3 are the ones in which C_utdim_dsply0 drops a leading zero; here they drop zero
    // feet, so 6 inches reads 6" and not 0'6".
    if (!(feet == 0.0 && (DMCM2.mode == 2 || DMCM2.mode == 3))) {
      add_whole(out, std::round(feet));
      out.add('\'');
      feet_written = true;
    }
    v = std::isfinite(x) ? in : x;  // not finite: the "*" field
  } else {
    const double f = unit_factor(unit);
    v = inches * f + tol;
    if (v < 0.0) v = inches * f;  // the deviation is dropped
  }

  const double av = std::fabs(v);
  // A fraction is written only for zero or a size from 1e-4 to below 1e6. The negated comparison
  // also sends NaN to the decimal branch, where dec is 0 if a fraction was asked for.
  if (den == 0 || !(av < 1e6) || (v != 0.0 && av < 1e-4)) {
    const int32_t width = std::max(kNumberField - out.n, int32_t(1));
    char f[64];
    if (v > 0.0001) C_func1_dchar(v, width, dec, f);
    else C_func1_dcharx(v, width, dec, f);
    Text num;
    add_field(num, f, width);
    if (dec == 0 && num.n > 0 && num.b[num.n - 1] == '.') num.b[--num.n] = '\0';
    out.add(num.b, num.n);
  } else {
    int64_t whole = int64_t(std::trunc(v));
    // The numerator is rounded to the nearest step, then reduced. With den 8, 2.53 gives 4/8 and
    // so 2 1/2, while 2.97 gives 8/8, which reduces to a denominator of 1 and carries to 3.
    int64_t numer = int64_t(std::trunc((v - double(whole)) * double(den) + 0.5));
    if (whole < 0 || numer < 0) numer = 0;
    // After written feet, zero inches need their own "0", because the fallback further down acts
    // only on an empty text.
    if (numer == 0 && feet_written) {
      if (whole > 0) add_whole(out, double(whole));
      else out.add('0');
    } else {
      int64_t d = den;
      if (numer != 0) {
        const int64_t g = std::gcd(numer, d);
        numer /= g;
        d /= g;
        if (d == 1) {
          whole += numer;
          numer = 0;
        }
      }
      if (whole > 0) add_whole(out, double(whole));
      if (numer != 0) {
        char a[24], b[24];
        const int32_t na = C_func1_i2chr(int32_t(numer), a), nb = C_func1_i2chr(int32_t(d), b);
        if (stacked) {
          out.add("\x15\x11");
          out.add(a, na);
          out.add("$\x14\x06");
          out.add(b, nb);
          out.add("\x14\x07\x16");
        } else {
          out.add(' ');
          out.add(a, na);
          out.add('/');
          out.add(b, nb);
        }
      }
    }
  }
  if (out.n == 0) out.add('0');
  if (unit == 5) out.add('\'');
  if (unit == 6 || unit == 8) out.add('"');
  give(out, tmpstr, nchars);
}

void C_utdim_angtxt(double dimval, int32_t idecpl, char* string, int32_t* nchars) {
  Text out;
  if (idecpl >= -1) {
    const int32_t d = std::max(idecpl, int32_t(0));
    char f[64];
    C_func1_dchar(dimval, 20, std::min(d, int32_t(19)), f);
    add_field(out, f, 20);
    // With no decimals the formatted text may end in a point, and the degree mark "!" takes its
    // place: "45." becomes "45!".
    if (d == 0 && out.n > 0 && out.b[out.n - 1] == '.') out.b[out.n - 1] = '!';
    else out.add('!');
    give(out, string, nchars);
    return;
  }
  if (!std::isfinite(dimval)) {
    out.add('*');
    give(out, string, nchars);
    return;
  }
  double rad = 0.0, deg = dimval;
  int32_t iang[3] = {};
  C_func1_angcvt(5, &rad, &deg, iang);
  const bool neg = iang[0] < 0 || iang[1] < 0 || iang[2] < 0;
  int32_t part[3] = {std::abs(iang[0]), std::abs(iang[1]), std::abs(iang[2])};
  int32_t parts = 3;
  if (idecpl == -2) {
    parts = 2;
    // Degrees and minutes only: seconds from 30 up round the minute, which can carry into the
    // degree. 10 degrees 59 minutes 45 seconds becomes 11!0'.
    if (part[2] >= 30) ++part[1];
    if (part[1] >= 60) {
      part[1] -= 60;
      ++part[0];
    }
  }
  const char marks[3] = {'!', '\'', '"'};
  // The sign goes on the first part that is not zero, since a zero degree part cannot carry it:
  // minus 30 minutes reads 0!-30'0".
  bool sign_due = neg;
  for (int32_t k = 0; k < parts; ++k) {
    const int32_t v = (sign_due && part[k] != 0) ? -part[k] : part[k];
    if (part[k] != 0) sign_due = false;
    add_whole(out, double(v));
    out.add(marks[k]);
  }
  give(out, string, nchars);
}

// Works in place on the first marked value only, which ends at the next mark, a "$" or the end of
// the text. Mode 1 drops trailing zeros, 2 the leading zero, 3 both. A value without a decimal
// point, such as a fraction, is left as it is.
void C_utdim_dsply0(int32_t iopt, int32_t* nchar, char* text) {
  if (iopt < 1 || iopt > 3) return;
  int32_t n = *nchar;
  const char* ff = static_cast<const char*>(std::memchr(text, kMark, size_t(std::max(n, int32_t(0)))));
  if (ff == nullptr) return;
  const int32_t start = int32_t(ff - text) + 1;
  if (start >= n - 1) return;
  int32_t end = start;
  while (end < n && text[end] != kMark && text[end] != '$') ++end;
  const char* dot = static_cast<const char*>(std::memchr(text + start, '.', size_t(end - start)));
  if (dot == nullptr) return;
  // Moves the tail down, closing mark included, and keeps n and end in step. No NUL is written, so
  // callers must go by the count.
  auto erase = [&](int32_t at, int32_t count) {
    std::memmove(text + at, text + at + count, size_t(n - at - count));
    n -= count;
    end -= count;
  };
  if (iopt == 1 || iopt == 3) {
    const int32_t d = int32_t(dot - text);
    int32_t e = end;  // trailing zeros end before a final "!"
    if (e - 1 > d && text[e - 1] == '!') --e;
    int32_t z = e;
    while (z - 1 > d && text[z - 1] == '0') --z;
    if (z < e) erase(z, e - z);
    if (z - 1 == d) erase(d, 1);  // no digit left after the point
  }
  // This runs after the trailing zeros are gone. In mode 3, 0.500 becomes .5, but 0.000 has
  // already shrunk to a single "0", which the length test keeps.
  if ((iopt == 2 || iopt == 3) && end - start >= 2 && text[start] == '0' && text[start + 1] == '.') erase(start, 1);
  *nchar = n;
}

int32_t C_utdim_dmi2c(int32_t i, char* str) { return C_func1_i2chr(i, str); }

int32_t C_utdim_lstdmc(const char* string) {
  int32_t n = 16;
  while (n > 0 && (string[n - 1] == ' ' || string[n - 1] == '\0')) --n;
  return n;
}

// A positive iopt builds the value and a negative one the tolerance text, with 2 and -2 for the
// secondary unit. Angles use 3 for degrees and -3 for the same angle in radians.
void C_utdim_dimtxt(int32_t iopt, double dimval, int32_t decpl, char* string, int32_t* nchars) {
  Text w1, w2;
  w1.add(DMTXT.w1text, int32_t(strnlen(DMTXT.w1text, sizeof DMTXT.w1text - 1)));
  w2.add(DMTXT.w2text, int32_t(strnlen(DMTXT.w2text, sizeof DMTXT.w2text - 1)));
  Text out;
  char v[100];
  int32_t nv = 0;
  auto framed = [&](const char* s, int32_t n) {
    out.add(kMark);
    out.add(s, n);
    out.add(kMark);
  };
  if (iopt == 3 || iopt == -3) {
    C_utdim_angtxt(iopt == 3 ? dimval : dimval * 0.0174532925199433, decpl, v, &nv);
    if (iopt == -3 && nv > 1) --nv;  // the degree mark goes
    framed(v, nv);
  } else {
    const bool secondary = iopt == 2 || iopt == -2;
    const int32_t form = secondary ? DMDTA.stype : DMDTA.ftype;
    if (form == 2) {
      // Limits already contain the deviations, so a call for the tolerance text returns an empty
      // string in this form.
      if (iopt > 0) {
        // Limits: upper and lower value, each zero-suppressed.
        auto limit = [&](double dev, Text& t) {
          char s[104];
          int32_t n = 0;
          C_utdim_digmod(iopt, dimval, dev, decpl, s + 1, &n);
          s[0] = kMark;
          // The closing mark overwrites the NUL, so from here the text is known by its count. Both
          // marks serve only the zero suppression and are left out of the limit: 10.00 with
          // deviations 0.10 and -0.10 gives 10.1$9.9 in mode 1 with no blanks set.
          s[n + 1] = kMark;
          n += 2;
          C_utdim_dsply0(DMCM2.mode, &n, s);
          t.add(s + 1, n - 2);
        };
        Text up, lo;
        limit(secondary ? DMDTA.sover : DMDTA.fover, up);
        limit(secondary ? DMDTA.sunder : DMDTA.funder, lo);
        out.add(up.b, up.n);
        out.add('$');
        for (int32_t k = 0; k < DMTXT.iblnk && k < 99; ++k) out.add(' ');
        out.add(lo.b, lo.n);
      }
    } else if (iopt > 0) {
      C_utdim_digmod(iopt, dimval, 0.0, decpl, v, &nv);
      framed(v, nv);
    } else if (form != 0) {
      const char* up = secondary ? DMDTA.suptol : DMDTA.fuptol;
      const char* lo = secondary ? DMDTA.slotol : DMDTA.flotol;
      const int32_t nu = C_utdim_lstdmc(up), nl = C_utdim_lstdmc(lo);
      if (nu > 0 || nl > 0) {
        const int32_t h = DMDTA.tole_ht[1];
        if (h == 2) out.add('[');
        else out.add(h == 3 ? "\x15\x01" : "\x15\x10");
        // A blank upper tolerance also leaves out the "$", so the lower one stands alone.
        if (nu > 0) {
          out.add(up, nu);
          out.add('$');
        }
        out.add(lo, nl);
        out.add(h == 2 ? '[' : '\x16');
      }
    }
  }
  w1 = out;
  give(out, string, nchars);
  std::memcpy(DMTXT.w1text, w1.b, size_t(w1.n) + 1);
  std::memcpy(DMTXT.w2text, w2.b, size_t(w2.n) + 1);
}
