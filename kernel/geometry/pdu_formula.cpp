// The parameter formula language: normalisation, tokens, the compiler that
// turns a formula into a stream of text runs and values, and the evaluator
// of streams with its functions, literals (feet, inches, exponents, degrees
// and minutes) and limits.
//
// Reads UNITS.upi (literal feet and inches) and, when compiling names, the
// parameter tables. The evaluator keeps everything on the stack: the
// operand table has PDU_OPERAND_MAX entries, every entry it makes is
// counted before it is written, nesting is a depth counter (no recursion),
// and a value that is not finite fails the formula (value 0, status 1).
#include "geometry/pdu_int.h"
#include "numfunc.h"
#include "units.h"
#include <cmath>

using pdu::is_digit;
using pdu::is_letter;

// ---- normalisation and tokens ---------------------------------------------------------

void C_pdu_form_mixed(int32_t flag, const char* text, char* out) {
  // Writes never pass reads: a "+" is only written in place of a blank.
  int32_t o = 0;
  // A blank between two digits stands for addition, so "1 1/2" becomes "1+1/2", while "A + 2"
  // simply closes up to "A+2". With a nonzero flag a tab is copied as an ordinary character and
  // breaks the digit-blank-digit pattern.
  bool after_digit = false, blanks = false;
  for (int32_t i = 0; text[i] != 0; ++i) {
    const char c = text[i];
    if (c == ' ' || (c == '\t' && flag == 0)) {
      blanks = true;
      continue;
    }
    if (is_digit(c) && after_digit && blanks) out[o++] = '+';
    blanks = false;
    after_digit = is_digit(c);
    out[o++] = pdu::upper(c);
  }
  out[o] = 0;
}

namespace {
// strchr also finds the terminating NUL, so without the test for 0 the end of the text would count
// as an operator and the token would run past it.
bool is_operator(char c) { return c != 0 && std::strchr(",+-/*():", c) != nullptr; }
bool is_number_char(char c) { return is_digit(c) || c == '.' || c == '\'' || c == '"'; }
}  // namespace

// Answers 0 for a number or a name directly followed by "(", 1 for any other name, 2 for an
// operator and 3 for a run the compiler drops. *len is counted from text, leading blanks included,
// so the caller advances by exactly that much.
int32_t C_pdu_form_token(int32_t mode, const char* text, int32_t* len) {
  auto blank = [mode](char c) { return c == ' ' || (mode == 0 && c == '\t'); };
  int32_t i = 0;
  while (blank(text[i])) ++i;
  const char c = text[i];
  if (is_number_char(c)) {
    while (is_number_char(text[i])) ++i;
    // The exponent belongs to the number: "2E-3" is one token, and "2E(3)" gives "2E(3" followed
    // by the operator ")".
    if (text[i] == 'E') {
      ++i;
      if (text[i] == '(') ++i;
      if (text[i] == '+' || text[i] == '-') ++i;
      while (is_digit(text[i])) ++i;
    }
    *len = i;
    return 0;
  }
  if (is_letter(c)) {
    if (i > 0) {  // the blanks before a name are a token of their own
      *len = i;
      return 3;
    }
    while (is_letter(text[i]) || is_digit(text[i])) ++i;
    *len = i;
    return text[i] == '(' ? 0 : 1;
  }
  if (is_operator(c)) {
    *len = i + 1;
    return 2;
  }
  // Taking the first character unconditionally keeps the length above 0 for an unknown character,
  // so the caller always moves on. Digits do not end the run: "#12+A" gives "#12".
  if (c != 0) ++i;
  while (text[i] != 0 && !is_operator(text[i]) && !is_letter(text[i])) ++i;
  *len = i;
  return 3;
}

// ---- literals and function names ------------------------------------------------------

int32_t C_pdu_tstvgs(const char* text, int32_t len, double* value) {
  constexpr double kLimit = 1e15;
  double ipart = 0, frac = 0, weight = 0.1, feet = 0, inch = 0;
  bool in_frac = false, negative = false, stop_frac = false;
  int32_t digits = 0;
  const int32_t max_digits = (len >= 2 && text[0] == '9' && text[1] == '.') ? 14 : 16;
  // A foot or inch mark closes one number, and the next one starts with its own digit count and
  // fraction.
  auto restart = [&] {
    ipart = frac = 0;
    weight = 0.1;
    in_frac = stop_frac = false;
    digits = 0;
  };
  *value = 0;
  for (int32_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      const int32_t d = c - '0';
      if (d != 0 || digits > 0) ++digits;  // leading zeros are not significant
      if (digits > max_digits) continue;
      if (!in_frac) {
        ipart = ipart * 10 + d;
        if (ipart >= kLimit) return 1;
      } else if (!stop_frac) {
        frac += d * weight;
        if (weight / 10 < 1e-15) stop_frac = true;
        weight /= 10;
      }
    } else if (c == '.') {
      in_frac = true;
    } else if (c == '\'') {
      // Feet are summed in inches: 5'3" leaves 60 in feet and 3 in inch.
      feet += (ipart + frac) * 12;
      if (feet >= kLimit) return 1;
      restart();
    } else if (c == '"') {
      inch += ipart + frac;
      if (inch >= kLimit) return 1;
      restart();
    } else if (c == '-') {
      // The evaluator puts a sign into the pending text only for an exponent, so "-3" arrives here
      // from "2E-3". A "+" matches no branch and is ignored.
      negative = true;
    }
  }
  // Only numbers closed by a mark are scaled: 5'3" gives 63 * UNITS.upi, but 5'3 gives 60 *
  // UNITS.upi + 3.
  double v = ipart + frac + (inch + feet) * UNITS.upi;
  *value = negative ? -v : v;
  return 0;
}

namespace {
// C_pdu_regfcn answers the position in this table plus one, and that number is used as an Fn code,
// so the table and the enum must keep the same order.
constexpr char kFunctions[13][5] = {"SIN ", "COS ", "TAN ", "ATAN", "ABS ", "MAX ", "MIN ",
                                    "BTW ", "ASIN", "ACOS", "INT ", "I   ", "LOG "};
enum Fn { kSin = 1, kCos, kTan, kAtan, kAbs, kMax, kMin, kBtw, kAsin, kAcos, kInt, kI, kLog };
}  // namespace

// Answers 0 when nothing matches. Blanks in the name are skipped, more than four other characters
// cannot match, and the comparison is case-sensitive against upper-case names.
int32_t C_pdu_regfcn(const char* name, int32_t len) {
  char key[4] = {' ', ' ', ' ', ' '};
  int32_t n = 0;
  for (int32_t i = 0; i < len; ++i) {
    if (name[i] == ' ') continue;
    if (n == 4) return 0;
    key[n++] = name[i];
  }
  if (n == 0) return 0;
  for (int32_t f = 0; f < 13; ++f)
    if (std::memcmp(key, kFunctions[f], 4) == 0) return f + 1;
  return 0;
}

// ---- evaluator ------------------------------------------------------------------------

namespace {

constexpr double kDeg2Rad = 0.0174532925199433;
constexpr double kRad2Deg = 57.29577951308232;

// Operator codes of the operand table.
enum Op { kComma = 1, kAdd, kSub, kMul, kDiv, kPow, kExp, kMinutes, kCall };

// Rounds down, with a tolerance for negative values: -2.5 becomes trunc(-3.4999) = -3, while -2
// becomes trunc(-2.9999) = -2. Beyond 1e8 in size the value is returned as it is.
double fn_int(double x) {
  if (x > 1e8 || x < -1e8) return x;
  return x >= 0 ? std::trunc(x) : std::trunc(x - 0.9999);
}

// The exact values of the angle functions at multiples of 90 degrees:
// quadrant 0..3 of an angle whose remainder modulo 360 is one of them, else -1.
int32_t quadrant(double deg) {
  // fmod keeps the sign of the angle, so each quadrant but the first is tested in a positive and a
  // negative form; -90 is quadrant 3.
  const double r = std::fmod(deg, 360.0);
  if (r == 0) return 0;
  if (r == 90 || r == -270) return 1;
  if (r == 180 || r == -180) return 2;
  if (r == 270 || r == -90) return 3;
  return -1;
}

double function_value(int32_t fn, const double* a, int32_t n) {
  const double x = a[0];
  switch (fn) {
    case kSin: {
      constexpr double v[4] = {0, 1, 0, -1};
      const int32_t q = quadrant(x);
      return q >= 0 ? v[q] : std::sin(x * kDeg2Rad);
    }
    case kCos: {
      constexpr double v[4] = {1, 0, -1, 0};
      const int32_t q = quadrant(x);
      return q >= 0 ? v[q] : std::cos(x * kDeg2Rad);
    }
    case kTan: {
      // The poles answer a large finite number, because an infinite value would make reduce fail
      // the whole formula.
      constexpr double v[4] = {0, 1e10, 0, -1e10};
      const int32_t q = quadrant(x);
      return q >= 0 ? v[q] : std::tan(x * kDeg2Rad);
    }
    case kAtan: return (n == 2 ? C_func1_atanx(a[0], a[1]) : std::atan(x)) * kRad2Deg;
    case kAbs: return std::fabs(x);
    case kMax: case kMin: {
      double m = x;
      for (int32_t i = 1; i < n; ++i) m = (fn == kMax) ? std::fmax(m, a[i]) : std::fmin(m, a[i]);
      return m;
    }
    case kBtw:
      if (n != 3) return 0;
      // Limits x to the span between a[1] and a[2], whichever is the larger: BTW(5,1,3) and
      // BTW(5,3,1) both give 3.
      return x > a[1] ? std::fmax(std::fmin(x, a[2]), a[1]) : std::fmin(std::fmax(x, a[2]), a[1]);
    case kAsin: return x > 1 ? 90 : x < -1 ? -90 : std::asin(x) * kRad2Deg;
    case kAcos: return x > 1 ? 0 : x < -1 ? 180 : std::acos(x) * kRad2Deg;
    case kInt: return fn_int(x);
    // Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2.
    case kI: return fn_int(x + 0.5);
    // A negative argument gives 0, but LOG(0) is minus infinity and fails the formula in reduce.
    case kLog: return x < 0 ? 0 : std::log10(x);
    default: return 0;
  }
}

bool in_range(double v) { return std::fabs(v) > 1e-15 && std::fabs(v) < 1e15; }

double combine(int32_t code, double x, double y) {
  switch (code) {
    case kAdd: return x + y;
    case kSub: return x - y;
    case kMul: return x * y;
    // Division by zero leaves the dividend unchanged instead of failing the formula.
    case kDiv: return y == 0 ? x : x / y;
    case kPow: {
      if (x == 0) return x;
      // The size is estimated by logarithm first, so a power above 1e16 answers 0 without being
      // computed. Results outside in_range also become 0.
      if (std::log10(std::fabs(x)) * y > 16) return 0;
      if (x >= 0) {
        const double p = std::pow(x, y);
        return in_range(p) ? p : 0;
      }
      // A negative base needs a whole exponent, give or take 0.01. The 1e9 bound keeps the
      // conversion to int32_t in range.
      const double n = std::nearbyint(y);
      if (std::fabs(y - n) > 0.01 || std::fabs(n) > 1e9) return 0;
      return npow(x, int32_t(n));
    }
    case kExp: {
      if (x == 0) return x;
      if (y > 20 || std::log10(std::fabs(x)) + y > 20) return 0;
      const double p = x * std::pow(10.0, y);
      return in_range(p) ? p : 0;
    }
    case kMinutes: return x + y / 60;
    default: return x;
  }
}

// An entry is a value together with the operator in front of it, so applying entry e combines the
// values of e - 1 and e and stores the result in e - 1.
struct Entry {
  int32_t level, type, rank, fn;
  double value;
};

// One evaluation: the operand table and the scanner's state.
class Evaluator {
 public:
  Evaluator() {
    std::memset(ent_, 0, sizeof ent_);
    // Entry 0 stays 0 and is the left operand of the first operator. "7" is therefore read as 0+7,
    // and "-3" overwrites the type of entry 1 and becomes 0-3.
    ent_[0].type = ent_[1].type = kAdd;
  }

  // Reads the stream; false on an error (too many operands, a literal out
  // of range, a value that is not finite, a malformed stream).
  bool scan(const uint8_t* s) {
    int32_t pos = 0;
    while (!done_) {
      if (pos + 2 > PDU_STREAM_MAX) return false;
      const uint8_t code = s[pos], n = s[pos + 1];
      if (code == PDU_PIECE_END) break;
      if (code == PDU_PIECE_VALUE) {
        if (n != 8 || pos + 10 > PDU_STREAM_MAX) return false;
        double v;
        std::memcpy(&v, s + pos + 2, 8);
        if (!store(v)) return false;
        // The value is already in the table; the flag stops the next store_pending from storing a
        // literal on top of it until an operator clears it.
        value_flag_ = true;
        prev_ = kValue;
        np_ = 0;
        pos += 10;
      } else if (code == PDU_PIECE_TEXT) {
        if (pos + 2 + n > PDU_STREAM_MAX) return false;
        for (int32_t i = 0; i < n && !done_; ++i)
          if (!character(char(s[pos + 2 + i]))) return false;
        pos += 2 + n;
      } else {
        return false;
      }
    }
    // The last operand has no operator after it to store it, and a comma outside parentheses also
    // ends the scan with its operand still pending.
    return store_pending();
  }

  // Applies the operators by rank; false when a value is not finite.
  bool reduce(double* result) {
    int32_t n = k_ - 1;
    // outranks puts the entries in a strict order, so each gets its own rank and the highest is
    // applied first. Rank 0 marks an entry as finished, and ranks move along with their entries in
    // remove.
    for (int32_t e = 1; e <= n; ++e) {
      int32_t r = 1;
      for (int32_t o = 1; o <= n; ++o)
        if (o != e && outranks(e, o)) ++r;
      ent_[e].rank = r;
    }
    for (;;) {
      int32_t e = 0;
      for (int32_t i = 1; i <= n; ++i)
        if (ent_[i].rank > 0 && (e == 0 || ent_[i].rank > ent_[e].rank)) e = i;
      if (e == 0) break;
      const int32_t code = ent_[e].type;
      // The call entry holds the first argument, and the deeper entries after it, already reduced
      // to one per comma, hold the rest. MAX(1,2) is the placeholder 0, a call with 1 and a comma
      // with 2; the result replaces the placeholder.
      if (code == kCall) {
        int32_t last = e;
        while (last + 1 <= n && ent_[last + 1].level > ent_[e].level) ++last;
        double args[PDU_OPERAND_MAX + 2];
        for (int32_t i = e; i <= last; ++i) args[i - e] = ent_[i].value;
        ent_[e - 1].value = function_value(ent_[e].fn, args, last - e + 1);
        remove(e, last, n);
        n -= last - e + 1;
        if (!std::isfinite(ent_[e - 1].value)) return false;
      } else if (code >= kAdd && code <= kMinutes) {
        ent_[e - 1].value = combine(code, ent_[e - 1].value, ent_[e].value);
        remove(e, e, n);
        n -= 1;
        if (!std::isfinite(ent_[e - 1].value)) return false;
      } else {
        ent_[e].rank = 0;  // separators stay: their function consumes them
      }
    }
    *result = ent_[0].value;
    return true;
  }

 private:
  enum Class { kNone, kDigit, kDot, kFeet, kInch, kLetter, kOpen, kClose, kOperator, kColon, kEMark, kValue };

  static bool numeric(Class c) { return c == kDigit || c == kDot || c == kFeet || c == kInch; }

  // Depth decides first, then the numeric order of Op, which makes the enum order the precedence.
  // Equal operators go left to right, so 2**3**2 is 64.
  bool outranks(int32_t a, int32_t b) const {
    if (ent_[a].level != ent_[b].level) return ent_[a].level > ent_[b].level;
    if (ent_[a].type != ent_[b].type) return ent_[a].type > ent_[b].type;
    // Minutes go right to left: 30:15:36 first makes 15 + 36/60 = 15.6, then 30 + 15.6/60 = 30.26.
    return ent_[a].type == kMinutes ? a > b : a < b;
  }

  void remove(int32_t from, int32_t to, int32_t n) {
    const int32_t gap = to - from + 1;
    for (int32_t i = to + 1; i <= n; ++i) ent_[i - gap] = ent_[i];
  }

  bool store(double v) {
    // The next entry is prepared at once, so after storing at PDU_OPERAND_MAX the line below
    // writes index PDU_OPERAND_MAX + 1. That is why ent_ has two extra entries.
    if (k_ > PDU_OPERAND_MAX || !std::isfinite(v)) return false;
    ent_[k_++].value = v;
    ent_[k_].type = 0;
    ent_[k_].level = depth_;
    return true;
  }

  void record(int32_t code, int32_t fn = 0) {
    ent_[k_].type = code;
    ent_[k_].level = depth_;
    ent_[k_].fn = fn;
  }

  // The pending operand text as a literal, when there is one.
  bool store_pending() {
    if (np_ > 0 && !value_flag_) {
      double v;
      if (C_pdu_tstvgs(pend_, np_, &v) != 0 || !store(v)) return false;
    }
    np_ = 0;
    return true;
  }

  void append(char c) {
    if (np_ < PDU_STREAM_MAX) pend_[np_++] = c;
  }

  bool character(char c) {
    if (c == ' ') return true;
    if (c == '(') {
      int32_t fn = 0;
      if (prev_ == kLetter) fn = C_pdu_regfcn(pend_, np_);
      if (fn != 0) {
        if (!store(0)) return false;  // the placeholder that takes the function's value
        record(kCall, fn);
      }
      np_ = 0;
      ++depth_;
      exp_flag_ = true;
      prev_ = kOpen;
      return true;
    }
    if (c == ')') {
      --depth_;
      exp_flag_ = true;
      prev_ = kClose;
      return true;
    }
    if (c == ',' || c == '+' || c == '-' || c == '*' || c == '/') return op(c);
    if (c == ':') {
      if (prev_ == kValue || numeric(prev_)) {
        if (!store_pending()) return false;
        record(kMinutes);
        value_flag_ = false;
        exp_flag_ = true;
        prev_ = kColon;
        return true;
      }
      return letter(c);
    }
    if (c == 'E') {
      // An exponent needs a number directly before it and no letter since the last operator,
      // parenthesis or colon, so the E in a name such as "A1E3" is not taken as one.
      if (exp_flag_ && numeric(prev_)) {
        if (!store_pending()) return false;
        record(kExp);
        value_flag_ = false;
        prev_ = kEMark;
        return true;
      }
      if (!exp_flag_) return true;  // within a name
      return letter(c);
    }
    if (is_digit(c)) return number(c, kDigit);
    if (c == '.') return number(c, kDot);
    if (c == '\'') return number(c, kFeet);
    if (c == '"') return number(c, kInch);
    return letter(c);
  }

  bool number(char c, Class cls) {
    append(c);
    prev_ = cls;
    return true;
  }

  bool letter(char c) {
    append(c);
    exp_flag_ = false;
    prev_ = kLetter;
    return true;
  }

  bool op(char c) {
    const int32_t code = c == ',' ? kComma : c == '+' ? kAdd : c == '-' ? kSub : c == '*' ? kMul : kDiv;
    const bool sign = code == kAdd || code == kSub;
    if (code == kComma && depth_ == 0) {
      done_ = true;
      return true;
    }
    if (sign && prev_ == kEMark) {  // the sign of an exponent
      append(c);
      return true;
    }
    // The first "*" has already been recorded as a multiplication; the second overwrites the same
    // entry with a power.
    if (code == kMul && prev_ == kOperator && last_op_ == kMul) {
      record(kPow);
      last_op_ = kPow;
      return true;
    }
    if (sign && prev_ == kOpen) {
      if (!store(0)) return false;  // (-3) reads as (0-3)
    } else {
      if (!store_pending()) return false;
      // A sign after a comma gets its own 0 as left operand, so MAX(1,-2) compares 1 with 0-2.
      // Without it the sign would overwrite the comma and merge the two arguments.
      if (sign && prev_ == kOperator && last_op_ == kComma && !store(0)) return false;
    }
    record(code);
    value_flag_ = false;
    exp_flag_ = true;
    prev_ = kOperator;
    last_op_ = code;
    return true;
  }

  Entry ent_[PDU_OPERAND_MAX + 2];
  int32_t k_ = 1, depth_ = 0, last_op_ = 0;
  bool exp_flag_ = true, value_flag_ = false, done_ = false;
  Class prev_ = kNone;
  char pend_[PDU_STREAM_MAX];
  int32_t np_ = 0;
};

}  // namespace

int32_t C_pdu_formval(const uint8_t* stream, double* value) {
  Evaluator ev;
  double v = 0;
  // in_range excludes 0, so a formula whose result is 0 answers status 1 with value 0, just as an
  // error does.
  if (!ev.scan(stream) || !ev.reduce(&v) || !in_range(v)) {
    *value = 0;
    return 1;
  }
  *value = v;
  return 0;
}

// ---- compiler -------------------------------------------------------------------------

namespace {

// Resolves a parameter name (blank-padded) in the given mode: 0 found, else
// the compiler's error.
int32_t resolve(int32_t mode, int32_t iopt, const char* name, double* v) {
  *v = 0;
  switch (mode) {
    // The name is copied to add the NUL that the blank-padded form lacks. This mode answers 0
    // whatever the lookup does.
    case 0: {
      char nm[PDU_NAME_LEN + 1];
      std::memcpy(nm, name, PDU_NAME_LEN);
      nm[PDU_NAME_LEN] = 0;
      C_fkpd_parm_get(nm, v);
      return 0;
    }
    case 2: case 3: {
      char form[PDU_NAME_LEN];
      C_pdu_gparam_cvtname(mode == 2 ? 0 : 1, name, form);
      return C_pdu_prmval(1, form, v) >= 0 ? 0 : -1;
    }
    default: {
      if (iopt == 2) return C_pdu_gparam_cpytbl(name, v);
      double local = 0, global = 0;
      const bool has_local = C_pdu_prmval(1, name, &local) >= 0;
      char gname[PDU_NAME_LEN];
      bool has_global = false;
      // With linking on, a global parameter is looked up too and takes precedence over a local one
      // of the same name.
      if (PDSTAT.link_mode != 0) {
        C_pdu_gparam_cvtname(1, name, gname);
        has_global = C_pdu_prmval(1, gname, &global) >= 0;
      }
      if (!has_local && !has_global) return -1;
      *v = has_global ? global : local;
      // The local name is passed whenever it exists, even if the value came from the global. gname
      // is filled whenever it is used here, since without a local the value can only be global.
      if (iopt != 0) C_pdu_prmref(has_local ? name : gname, iopt);
      return 0;
    }
  }
}

}  // namespace

int32_t C_pdu_form_lex(int32_t mode, int32_t iopt, const char* text, double* value) {
  *value = 0;
  pdu::StreamBuilder sb;
  bool merge = false;
  const int32_t token_mode = 1;  // the text is normalised: tabs left are not blanks
  for (const char* p = text; *p != 0;) {
    int32_t len = 0;
    const int32_t type = C_pdu_form_token(token_mode, p, &len);
    if (len <= 0) break;
    // Numbers, function names and operators go into the stream as text for the evaluator to parse;
    // parameter names are replaced by their current values.
    if (type == 0 || type == 2) {
      if (len > PDU_RUN_MAX) return 0;
      sb.text(p, len, merge);
      merge = true;
    } else if (type == 1) {
      if (len > PDU_NAME_LEN) return -1;
      char name[PDU_NAME_LEN];
      pdu::pad_name(p, len, name);
      double v = 0;
      if (int32_t st = resolve(mode, iopt, name, &v); st != 0) return st;
      sb.value(v);
      merge = false;
    } else {
      merge = false;
    }
    if (sb.overflow) return -2;
    p += len;
  }
  // The builder's room() always holds back two bytes, so the end piece fits without a check.
  sb.end();
  // The evaluator's status is not passed on: a formula that compiles but cannot be evaluated gives
  // value 0 and answer 0.
  C_pdu_formval(sb.buf, value);
  return 0;
}

int32_t C_pdu_formsub(int32_t iopt, const char* text, double* value) {
  *value = 0;
  // Normalising never lengthens a text, so this check is enough for the result to fit buf.
  if (strnlen(text, PDU_FORMULA_MAX + 1) > size_t(PDU_FORMULA_MAX)) return -2;
  char buf[PDU_FORMULA_MAX + 1];
  C_pdu_form_mixed(1, text, buf);
  return C_pdu_form_lex(1, iopt, buf, value);
}

// Splits "NAME = formula": 1 means no name, 2 no "=" or nothing after it. For "AB = 5" the offset
// is 5, the index of the first character of the formula.
int32_t C_pdu_lexprm(const char* text, int32_t len, char* name, int32_t* offset) {
  int32_t i = 0;
  while (i < len && text[i] == ' ') ++i;
  if (i >= len || !is_letter(text[i])) return 1;
  std::memset(name, ' ', PDU_NAME_LEN);
  // Only eight characters are taken, so a longer name leaves a character where "=" is expected and
  // answers 2.
  int32_t n = 0;
  while (i < len && n < 8 && (is_letter(text[i]) || is_digit(text[i]))) name[n++] = pdu::upper(text[i++]);
  while (i < len && text[i] == ' ') ++i;
  if (i >= len || text[i] != '=') return 2;
  ++i;
  while (i < len && text[i] == ' ') ++i;
  if (i >= len) return 2;
  *offset = i;
  return 0;
}
