// Note character forms: C_func1_kjchng converts a note between the
// single-byte form (two-byte characters as their two bytes) and the two-byte
// form (a single-byte character c as the unit 0x00 c), escapes the
// characters that would read as control codes and strips control codes into
// plain text; C_func1_kjcheck and C_tool2_findchar.
//
// Reads the current language (taken at each C_func1_kjchng call and kept for
// the replacement step); writes nothing else global.
// Invariants:
//   1. Output is built in a work buffer and copied back; no option writes
//      more than its output limit (nls_kjchng.h).
//   2. No byte past *nch of the input is read.
#include <cstring>

#include "nls_code.h"
#include "nls_kjchng.h"
#include "syscode.h"

namespace {

// One control code in both note forms. num1 and num2 are the byte counts used in code1 and code2,
// cnum1 and cnum2 those in ccode1 and ccode2; bytes beyond a count are padding and are not
// compared or written.
struct TX_CNTL {
  int32_t num1, num2, cnum1, cnum2;
  unsigned char code1[2], code2[4], ccode1[4], ccode2[4];
};

// Fills the two replacement arrays of a descriptor whose replacement counts are 0.
#define DEL {}, {}
// Descriptors: single-byte form, two-byte form, replacements (single-byte
// output, two-byte output) in Shift-JIS; a count of 0 deletes the code.
constexpr TX_CNTL CHK_11TOL{2, 4, 0, 0, {0x15, 0x10}, {0, 0x15, 0, 0x10}, DEL};
constexpr TX_CNTL CHK_34TOLL{2, 4, 0, 0, {0x15, 0x01}, {0, 0x15, 0, 0x01}, DEL};
constexpr TX_CNTL CHK_34TOLC{2, 4, 0, 0, {0x15, 0x11}, {0, 0x15, 0, 0x11}, DEL};
constexpr TX_CNTL CHK_OUTOL{2, 4, 0, 0, {0x14, 0x13}, {0, 0x14, 0, 0x13}, DEL};
constexpr TX_CNTL CHK_ARCST{2, 4, 0, 0, {0x15, 0x06}, {0, 0x15, 0, 0x06}, DEL};
constexpr TX_CNTL CHK_ARCED{2, 4, 0, 0, {0x15, 0x07}, {0, 0x15, 0, 0x07}, DEL};
constexpr TX_CNTL CHK_12TOL{1, 2, 0, 0, {0x5B}, {0x81, 0x6D}, DEL};
// Has the same single-byte code as CHK_12TOL, so it matters only for the two-byte form, where it
// matches the unit 00 5B instead of the full-width character. CHK_CHGLN2 and CHK_BOX12 pair up
// with their namesakes in the same way.
constexpr TX_CNTL CHK_12TOL2{1, 2, 0, 0, {0x5B}, {0, 0x5B}, DEL};
// Turns '$' back into a newline, the reverse of what options 10 and 11 do. The replacement is a
// single 0x0A even when the input is in the two-byte form.
constexpr TX_CNTL CHK_CHGLN{1, 2, 1, 1, {0x24}, {0x81, 0x90}, {0x0A}, {0x0A}};
constexpr TX_CNTL CHK_CHGLN2{1, 2, 1, 1, {0x24}, {0, 0x24}, {0x0A}, {0x0A}};
constexpr TX_CNTL CHK_ENDTOL{1, 2, 0, 0, {0x16}, {0, 0x16}, DEL};
constexpr TX_CNTL CHK_OVERST{2, 4, 0, 0, {0x14, 0x06}, {0, 0x14, 0, 0x06}, DEL};
constexpr TX_CNTL CHK_OVERED{2, 4, 0, 0, {0x14, 0x07}, {0, 0x14, 0, 0x07}, DEL};
constexpr TX_CNTL CHK_UNDERST{2, 4, 0, 0, {0x14, 0x04}, {0, 0x14, 0, 0x04}, DEL};
constexpr TX_CNTL CHK_UNDERED{2, 4, 0, 0, {0x14, 0x05}, {0, 0x14, 0, 0x05}, DEL};
constexpr TX_CNTL CHK_DIAMONDST{2, 4, 0, 0, {0x14, 0x11}, {0, 0x14, 0, 0x11}, DEL};
constexpr TX_CNTL CHK_DIAMONDED{2, 4, 0, 0, {0x14, 0x12}, {0, 0x14, 0, 0x12}, DEL};
constexpr TX_CNTL CHK_BOX1{1, 2, 0, 0, {0x7C}, {0x81, 0x62}, DEL};
constexpr TX_CNTL CHK_BOX12{1, 2, 0, 0, {0x7C}, {0, 0x7C}, DEL};
constexpr TX_CNTL CHK_BOX2ST{1, 2, 0, 0, {0x1C}, {0, 0x1C}, DEL};
constexpr TX_CNTL CHK_BOX3ST{1, 2, 0, 0, {0x09}, {0, 0x09}, DEL};
constexpr TX_CNTL CHK_BOX4ST{1, 2, 0, 0, {0x1D}, {0, 0x1D}, DEL};
constexpr TX_CNTL CHK_BOXMID{1, 2, 0, 0, {0x1E}, {0, 0x1E}, DEL};
constexpr TX_CNTL CHK_BOXED{1, 2, 0, 0, {0x1F}, {0, 0x1F}, DEL};
// Not in kReplaced: ChangeControlChar handles it by hand, because its effect depends on the
// character that follows. The replacement is written only when the code appears twice in a row.
constexpr TX_CNTL CHK_LITERAL{1, 2, 2, 2, {0x03}, {0, 0x03}, {0x81, 0x5F}, {0x81, 0x5F}};
constexpr TX_CNTL CHK_PLSMNS1{1, 2, 2, 2, {0xEF}, {0, 0xEF}, {0x81, 0x7D}, {0x81, 0x7D}};
constexpr TX_CNTL CHK_PLSMNS2{1, 2, 2, 2, {0x95}, {0, 0x95}, {0x81, 0x7D}, {0x81, 0x7D}};
constexpr TX_CNTL CHK_PLSMNS3{1, 2, 2, 2, {0x95}, {0x81, 0x7D}, {0x81, 0x7D}, {0x81, 0x7D}};
constexpr TX_CNTL CHK_MINUS{1, 2, 1, 2, {0x97}, {0, 0x97}, {0x2D}, {0x81, 0x7C}};
constexpr TX_CNTL CHK_SIGN1{1, 2, 2, 2, {0xF6}, {0, 0xF6}, {0x81, 0x85}, {0x81, 0x85}};
constexpr TX_CNTL CHK_SIGN2{1, 2, 2, 2, {0xF7}, {0, 0xF7}, {0x81, 0x86}, {0x81, 0x86}};
constexpr TX_CNTL CHK_DOLLAR1{1, 2, 1, 2, {0x94}, {0, 0x94}, {0x24}, {0x81, 0x90}};
constexpr TX_CNTL CHK_DOLLAR2{1, 2, 1, 2, {0xA0}, {0, 0xA0}, {0x24}, {0x81, 0x90}};
constexpr TX_CNTL CHK_DOLLAR3{1, 2, 1, 2, {0x1B}, {0, 0x1B}, {0x24}, {0x81, 0x90}};
constexpr TX_CNTL CHK_OHM1{1, 2, 2, 2, {0xF8}, {0, 0xF8}, {0x83, 0xB6}, {0x83, 0xB6}};
constexpr TX_CNTL CHK_OHM2{1, 2, 2, 2, {0x98}, {0, 0x98}, {0x83, 0xB6}, {0x83, 0xB6}};
constexpr TX_CNTL CHK_MU1{1, 2, 2, 2, {0xFC}, {0, 0xFC}, {0x83, 0xCA}, {0x83, 0xCA}};
constexpr TX_CNTL CHK_MU2{1, 2, 2, 2, {0x99}, {0, 0x99}, {0x83, 0xCA}, {0x83, 0xCA}};
constexpr TX_CNTL CHK_MLTPL{1, 2, 2, 2, {0x9D}, {0, 0x9D}, {0x81, 0x7E}, {0x81, 0x7E}};
constexpr TX_CNTL CHK_INF{1, 2, 2, 2, {0x9B}, {0, 0x9B}, {0x81, 0x87}, {0x81, 0x87}};
constexpr TX_CNTL CHK_KARA{1, 2, 2, 2, {0x87}, {0, 0x87}, {0x81, 0x60}, {0x81, 0x60}};
constexpr TX_CNTL CHK_CIRCLE{1, 2, 2, 2, {0x8D}, {0, 0x8D}, {0x81, 0x9B}, {0x81, 0x9B}};
constexpr TX_CNTL CHK_DCIRCLE{1, 2, 2, 2, {0x8A}, {0, 0x8A}, {0x81, 0x9D}, {0x81, 0x9D}};
constexpr TX_CNTL CHK_TRNGL{1, 2, 2, 2, {0x86}, {0, 0x86}, {0x81, 0xA2}, {0x81, 0xA2}};
constexpr TX_CNTL CHK_SQUARE{1, 2, 2, 2, {0x80}, {0, 0x80}, {0x81, 0xA0}, {0x81, 0xA0}};
constexpr TX_CNTL CHK_EXCLMTN{1, 2, 1, 2, {0x1A}, {0, 0x1A}, {0x21}, {0x81, 0x49}};
constexpr TX_CNTL CHK_DEGREE1{1, 2, 2, 2, {0x21}, {0x81, 0x49}, {0x81, 0x8B}, {0x81, 0x8B}};
constexpr TX_CNTL CHK_DEGREE2{1, 2, 2, 2, {0x93}, {0, 0x93}, {0x81, 0x8B}, {0x81, 0x8B}};
constexpr TX_CNTL CHK_DEGREE3{1, 2, 2, 2, {0x21}, {0, 0x21}, {0x81, 0x8B}, {0x81, 0x8B}};
constexpr TX_CNTL CHK_DIAM1{1, 2, 2, 2, {0x7B}, {0x81, 0x6F}, {0x83, 0xD3}, {0x83, 0xD3}};
constexpr TX_CNTL CHK_DIAM2{1, 2, 2, 2, {0xF4}, {0, 0xF4}, {0x83, 0xD3}, {0x83, 0xD3}};
constexpr TX_CNTL CHK_DIAM3{1, 2, 2, 2, {0x81}, {0, 0x81}, {0x83, 0xD3}, {0x83, 0xD3}};
constexpr TX_CNTL CHK_DIAM4{1, 2, 2, 2, {0x7B}, {0, 0x7B}, {0x83, 0xD3}, {0x83, 0xD3}};
constexpr TX_CNTL CHK_BRCKT1{1, 2, 1, 2, {0x18}, {0, 0x18}, {0x5B}, {0x81, 0x6D}};
constexpr TX_CNTL CHK_BRACE1{1, 2, 1, 2, {0x19}, {0, 0x19}, {0x7B}, {0x81, 0x6F}};
constexpr TX_CNTL CHK_SONANT{1, 2, 2, 2, {0x22}, {0, 0x22}, {0x22, 0x22}, {0x22, 0x22}};
constexpr TX_CNTL CHK_ARWUP{1, 2, 2, 2, {0x0C}, {0, 0x0C}, {0x81, 0xAA}, {0x81, 0xAA}};
constexpr TX_CNTL CHK_ARWDOWN{1, 2, 2, 2, {0x0D}, {0, 0x0D}, {0x81, 0xAB}, {0x81, 0xAB}};
constexpr TX_CNTL CHK_ARWLEFT{1, 2, 2, 2, {0x0E}, {0, 0x0E}, {0x81, 0xA9}, {0x81, 0xA9}};
constexpr TX_CNTL CHK_ARWRIGHT{1, 2, 2, 2, {0x0F}, {0, 0x0F}, {0x81, 0xA8}, {0x81, 0xA8}};
constexpr TX_CNTL CHK_PERIOD{1, 2, 1, 2, {0xFD}, {0, 0xFD}, {0xA1}, {0x81, 0x42}};
#undef DEL

// Searched in order and the first match wins. A descriptor left out of both this list and
// kReplaced is not recognised by strip, apart from CHK_LITERAL.
constexpr const TX_CNTL* kDeleted[] = {
    &CHK_11TOL, &CHK_34TOLL, &CHK_34TOLC, &CHK_OUTOL, &CHK_ARCST, &CHK_ARCED, &CHK_12TOL, &CHK_12TOL2,
    &CHK_ENDTOL, &CHK_OVERST, &CHK_OVERED, &CHK_UNDERST, &CHK_UNDERED, &CHK_DIAMONDST, &CHK_DIAMONDED,
    &CHK_BOX1, &CHK_BOX12, &CHK_BOX2ST, &CHK_BOX3ST, &CHK_BOX4ST, &CHK_BOXMID, &CHK_BOXED,
};
constexpr const TX_CNTL* kReplaced[] = {
    &CHK_CHGLN, &CHK_CHGLN2, &CHK_PLSMNS1, &CHK_PLSMNS2, &CHK_PLSMNS3, &CHK_DEGREE1, &CHK_DEGREE2,
    &CHK_DEGREE3, &CHK_DIAM1, &CHK_DIAM2, &CHK_DIAM3, &CHK_DIAM4, &CHK_DOLLAR1, &CHK_DOLLAR2,
    &CHK_DOLLAR3, &CHK_MINUS, &CHK_SIGN1, &CHK_SIGN2, &CHK_OHM1, &CHK_OHM2, &CHK_MU1, &CHK_MU2,
    &CHK_MLTPL, &CHK_INF, &CHK_KARA, &CHK_CIRCLE, &CHK_DCIRCLE, &CHK_TRNGL, &CHK_SQUARE, &CHK_EXCLMTN,
    &CHK_BRCKT1, &CHK_BRACE1, &CHK_SONANT, &CHK_ARWUP, &CHK_ARWDOWN, &CHK_ARWLEFT, &CHK_ARWRIGHT,
    &CHK_PERIOD,
};
// Descriptors whose single-byte replacement serves every language.
constexpr const TX_CNTL* kEveryLanguage[] = {&CHK_MINUS, &CHK_DOLLAR1, &CHK_DOLLAR2, &CHK_DOLLAR3, &CHK_EXCLMTN,
                                             &CHK_BRCKT1, &CHK_BRACE1, &CHK_CHGLN, &CHK_CHGLN2};

// Characters that options 10 and 11 put a literal code in front of, so that strip later takes them
// as plain text.
constexpr char kControlCharHalf[] = "$|[>{!";
// Full-width partners in the order of kControlCharHalf, as Shift-JIS values with the lead byte
// high. CheckControlChar passes each through NLS_code_native before comparing.
constexpr uint16_t kControlCharFull[6] = {0x8190, 0x8162, 0x816D, 0x8184, 0x816F, 0x8149};

// Set at the start of each C_func1_kjchng call; replace and keep_single read it, so they depend on
// that call having run first.
int32_t g_lang = 0;  // language of the current conversion

// Output of one conversion, bounded by its limit.
struct Out {
  // Larger than the highest limit in use, 516. It is not cleared; only the first n bytes hold
  // output.
  unsigned char buf[1040];
  int32_t n = 0, limit = 0;
  bool full = false;
  // All or nothing: a piece that does not fit is left out whole, so a two-byte character is not
  // cut in half. full then stays set, and the loops that can run out of room test it to stop.
  bool put(const unsigned char* p, int32_t k) {
    if (n + k > limit) {
      full = true;
      return false;
    }
    std::memcpy(buf + n, p, size_t(k));
    n += k;
    return true;
  }
  bool put1(unsigned char c) { return put(&c, 1); }
  bool put2(unsigned char a, unsigned char b) {
    const unsigned char p[2] = {a, b};
    return put(p, 2);
  }
};

bool lead(unsigned char c) { return NLS_code_sjischk(c) != 0; }

// Returns the number of input bytes matched, or 0. The length is tested before the compare, so a
// code cut off by the end of the input does not match and nothing past it is read.
int32_t CheckControlChar2(int32_t iopt, int32_t nchar, const unsigned char* s, const TX_CNTL& c) {
  const int32_t need = iopt == 1 ? c.num1 : c.num2;
  const unsigned char* code = iopt == 1 ? c.code1 : c.code2;
  return (nchar >= need && std::memcmp(s, code, size_t(need)) == 0) ? need : 0;
}

// Language 1 gets the replacement for the form being read. Other languages get the single-byte
// one, and only for the descriptors in kEveryLanguage; the rest vanish. CHK_MINUS in two-byte form
// thus gives 81 7C in language 1 and 2D elsewhere.
void replace(int32_t iopt, const TX_CNTL& c, Out& out) {
  if (g_lang == 1) {
    if (iopt == 1) out.put(c.ccode1, c.cnum1);
    else out.put(c.ccode2, c.cnum2);
    return;
  }
  for (const TX_CNTL* e : kEveryLanguage)
    if (e == &c) out.put(c.ccode1, c.cnum1);
}

int32_t ChangeControlChar2(int32_t iopt, int32_t nchar, const unsigned char* s, Out& out, const TX_CNTL& c) {
  const int32_t m = CheckControlChar2(iopt, nchar, s, c);
  // The matched length is returned even when replace writes nothing, so the caller still steps
  // over the code.
  if (m) replace(iopt, c, out);
  return m;
}

int32_t CheckDelChar(int32_t iopt, int32_t nchar, const unsigned char* s) {
  for (const TX_CNTL* c : kDeleted)
    if (int32_t m = CheckControlChar2(iopt, nchar, s, *c)) return m;
  return 0;
}

// Returns the input bytes used up, 0 when nothing matched. Once the table has no match, a literal
// code makes the next character plain text: the code is dropped and the character copied without
// being looked up.
int32_t ChangeControlChar(int32_t iopt, int32_t nchar, const unsigned char* s, Out& out) {
  for (const TX_CNTL* c : kReplaced)
    if (int32_t m = ChangeControlChar2(iopt, nchar, s, out, *c)) return m;
  const int32_t lit = CheckControlChar2(iopt, nchar, s, CHK_LITERAL);
  if (!lit || nchar <= lit) return 0;  // a literal code at the end matches nothing
  const unsigned char* next = s + lit;
  const int32_t left = nchar - lit;
  // Two literal codes in a row stand for one literal character; in the two-byte form 00 03 00 03
  // uses 4 bytes.
  if (CheckControlChar2(iopt, left, next, CHK_LITERAL)) {
    replace(iopt, CHK_LITERAL, out);
    return 2 * lit;
  }
  // In the single-byte form 03 24 gives a plain 24 and uses 2 bytes, while a two-byte character
  // after the code is copied whole and uses 3.
  if (iopt == 1) {
    if (lead(next[0]) && left >= 2) return out.put(next, 2), lit + 2;
    return out.put1(next[0]), lit + 1;
  }
  // A unit with a zero high byte shrinks to its single byte: 00 03 00 24 gives 24 and uses 4
  // bytes.
  if (left >= 2 && next[0] == 0) return out.put1(next[1]), lit + 2;
  if (left >= 2 && lead(next[0])) return out.put(next, 2), lit + 2;
  return out.put1(next[0]), lit + 1;
}

// Language 1 keeps every character with a nonzero class from NLS_code_sbcschk; other languages
// keep class 1 only. Characters not kept are dropped without a substitute.
bool keep_single(unsigned char c) {
  const int32_t k = NLS_code_sbcschk(0, c);
  return g_lang == 1 ? k != 0 : k == 1;
}

// Options 20 (iopt 1, single-byte form) and 21 (iopt 2, two-byte form).
void strip(int32_t iopt, const unsigned char* s, int32_t n, Out& out) {
  for (int32_t i = 0; i < n && !out.full;) {
    // Both lookups come before the plain copy, since a code reaching that point would be treated
    // as ordinary text.
    if (int32_t m = CheckDelChar(iopt, n - i, s + i)) {
      i += m;
      continue;
    }
    if (int32_t m = ChangeControlChar(iopt, n - i, s + i, out)) {
      i += m;
      continue;
    }
    if (iopt == 1) {
      if (lead(s[i]) && i + 1 < n) {  // a two-byte character stays whole
        out.put(s + i, 2);
        i += 2;
        continue;
      }
      if (keep_single(s[i])) out.put1(s[i]);
      ++i;
      continue;
    }
    // An odd byte left at the end is no whole unit and is dropped.
    if (i + 1 >= n) break;
    // Both forms come out as single-byte text: the zero high byte goes, and two-byte characters
    // stay as they are. A unit that fits neither case leaves nothing.
    if (s[i] == 0 && keep_single(s[i + 1])) out.put1(s[i + 1]);
    else if (s[i] != 0 && lead(s[i])) out.put(s + i, 2);
    i += 2;
  }
}

// A special character at s: 2 for a full-width one, 1 for a half-width one, 0.
int32_t CheckControlChar(const unsigned char* s, int32_t left) {
  if (lead(s[0])) {
    if (left < 2) return 0;
    for (uint16_t f : kControlCharFull) {
      const char sj[2] = {static_cast<char>(f >> 8), static_cast<char>(f & 0xFF)};
      const char* native = NLS_code_native(sj);
      if (uint8_t(native[0]) == s[0] && uint8_t(native[1]) == s[1]) return 2;
    }
    return 0;
  }
  // strchr would also find the terminator of the list, so a zero byte has to be ruled out first.
  return (s[0] != 0 && std::strchr(kControlCharHalf, s[0])) ? 1 : 0;
}

}  // namespace

// Converts string in place and sets *nch to the new length in bytes. An input over the option's
// length limit returns with both untouched, while an unknown option sets *nch to 0. The result can
// be longer than the input, so string needs room for the option's output limit, up to 516 bytes
// for option 0.
void C_func1_kjchng(int32_t iopt, char* string, int32_t* nch) {
  const int32_t n = *nch;
  if (n <= 0) return;
  g_lang = NLS_code_getlang();
  const auto* s = reinterpret_cast<const unsigned char*>(string);
  Out out;
  switch (iopt) {
    case 0:
      // Each byte becomes two, so 258 bytes fill the limit of 516 exactly and the loop needs no
      // test for full.
      if (n > 258) return;
      out.limit = 516;
      for (int32_t i = 0; i < n; ++i) out.put2(0, s[i]);
      break;
    case 1:
      if (n > 516 || (n & 1)) return;
      // Checked in full before any output: one unit with a nonzero high byte leaves the note as it
      // was.
      for (int32_t i = 0; i < n; i += 2)
        if (s[i] != 0) return;
      out.limit = 258;
      for (int32_t i = 0; i < n; i += 2) out.put1(s[i + 1]);
      break;
    case 2:
    case 4:
      // Two-byte characters keep their size and single ones double, so 300 single characters would
      // need 600 bytes. Option 2 then reports 0, while option 4 keeps the first 256 characters
      // that fit.
      if (n > 512) return;
      out.limit = 512;
      for (int32_t i = 0; i < n && !out.full; ++i) {
        if (lead(s[i]) && i + 1 < n) out.put(s + i, 2), ++i;
        else out.put2(0, s[i]);
      }
      if (out.full && iopt == 2) {
        *nch = 0;  // the input is left as it was
        return;
      }
      break;
    case 3:
      if (n > 512) return;
      out.limit = 512;
      // Undoes options 2 and 4, and lets bytes already in single form through: 00 41 42 gives 41
      // 42. Output cannot outgrow the input, so full is not tested.
      for (int32_t i = 0; i < n;) {
        if (s[i] == 0 && i + 1 < n) out.put1(s[i + 1]), i += 2;
        else if (lead(s[i]) && i + 1 < n) out.put(s + i, 2), i += 2;
        else out.put1(s[i]), ++i;
      }
      break;
    case 10:
      if (n > 256) return;
      out.limit = 256;
      for (int32_t i = 0; i < n && !out.full;) {
        if (s[i] == '\n') {
          out.put1('$');
          ++i;
        } else if (lead(s[i]) && i + 1 < n) {
          out.put(s + i, 2);
          i += 2;
        } else {
          // Only half-width characters are escaped here, since a full-width one has already been
          // copied by the branch above.
          if (CheckControlChar(s + i, n - i) == 1 && !out.put1(0x03)) break;
          out.put1(s[i]);
          ++i;
        }
      }
      break;
    case 11:
      if (n > 512) return;
      out.limit = 512;
      for (int32_t i = 0; i < n && !out.full;) {
        const int32_t special = CheckControlChar(s + i, n - i);
        if (s[i] == '\n') {
          out.put2(0, '$');
          ++i;
        } else if (special == 1) {
          // The literal code and its character go out as one piece, so a full buffer cannot leave
          // the code without its character.
          const unsigned char e[4] = {0, 0x03, 0, s[i]};
          out.put(e, 4);
          ++i;
        } else if (special == 2) {
          const unsigned char e[4] = {0, 0x03, s[i], s[i + 1]};
          out.put(e, 4);
          i += 2;
        } else if (lead(s[i]) && i + 1 < n) {
          out.put(s + i, 2);
          i += 2;
        } else {
          out.put2(0, s[i]);
          ++i;
        }
      }
      break;
    case 20:
      if (n > 256) return;
      // A one-byte code can be replaced by two bytes, so 256 bytes of input may need twice that in
      // the output.
      out.limit = 512;
      strip(1, s, n, out);
      break;
    case 21:
      if (n > 512) return;
      out.limit = 512;
      strip(2, s, n, out);
      break;
    default:
      *nch = 0;
      return;
  }
  // Copying back only now lets the loops above read the input while they build the output.
  std::memcpy(string, out.buf, size_t(out.n));
  *nch = out.n;
}

// Returns a bit set of the forms found: 1 for single bytes, 2 for two-byte characters, 4 for units
// with a zero high byte. The bytes 41 00 42 give 5. A length outside 1 to 512 gives 0.
int32_t C_func1_kjcheck(const char* string, int32_t nch) {
  if (nch <= 0 || nch > 512) return 0;
  int32_t kinds = 0;
  for (int32_t i = 0; i < nch;) {
    const unsigned char c = static_cast<unsigned char>(string[i]);
    // The second byte is skipped without being read, so a pair cut off at the end still counts and
    // nothing past nch is touched.
    if (c == 0) kinds |= 4, i += 2;
    else if (lead(c)) kinds |= 2, i += 2;
    else kinds |= 1, ++i;
  }
  return kinds;
}

// Returns a position counted from 1, or 0 when the character is absent. Option 0 gives the first
// match, any other the last: for '$' in "a$b$" that is 2 or 4. Only the low byte of code is
// compared.
int32_t C_tool2_findchar(int32_t option, const char* string, int32_t code) {
  int32_t found = 0;
  for (int32_t i = 0; string[i] != '\0';) {
    const unsigned char c = static_cast<unsigned char>(string[i]);
    // Skipping the pair whole keeps a second byte that equals code from counting as a match. A
    // lead byte right before the terminator is treated as a single character, so the scan cannot
    // jump past the end.
    if (SYS_code_sjischk(c) && string[i + 1] != '\0') {
      i += 2;
      continue;
    }
    if (c == static_cast<unsigned char>(code)) {
      found = i + 1;
      if (option == 0) return found;
    }
    ++i;
  }
  return found;
}
