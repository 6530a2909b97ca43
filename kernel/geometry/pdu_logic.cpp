// Conditions of the formula language ("A>1 || (B==2 && C<3)") and the
// checks of the lines of a parametric text file: keywords, IF / ELSE IF /
// ELSE / ENDIF statements, assignments, names, reserved words, formulas and
// conditions.
//
// Stateless. Every text is read up to its NUL and at most PDU_FORMULA_MAX
// bytes; the condition table holds at most 80 entries and refuses more.
#include "geometry/pdu_int.h"
#include <string>

namespace {

constexpr int32_t kLogicEntries = 80;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The text without leading and trailing blanks, at most PDU_FORMULA_MAX bytes.
std::string trimmed(const char* text) {
  // strnlen bounds the read, so callers can copy the result and its NUL into a buffer of
  // PDU_FORMULA_MAX + 1 bytes.
  std::string s(text, strnlen(text, PDU_FORMULA_MAX));
  size_t a = 0, b = s.size();
  while (a < b && blank(s[a])) ++a;
  while (b > a && blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

bool starts_with_word(const std::string& s, const char* word) {
  const size_t n = std::strlen(word);
  return s.compare(0, n, word) == 0;
}

// Position of the comparison outside parentheses, its code (10 "==", 11
// "!=", 12 ">", 13 "<", 14 ">=", 15 "<=") and length; -1 none.
int32_t find_comparison(const std::string& s, size_t from, int32_t* code, int32_t* len) {
  int32_t depth = 0;
  for (size_t i = from; i < s.size(); ++i) {
    const char c = s[i], n = i + 1 < s.size() ? s[i + 1] : 0;
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    if (depth != 0) continue;
    // The two-character forms are tested first, otherwise ">=" would be found as ">" with the "="
    // left on the right side. A single "=" or "!" is no comparison.
    if ((c == '=' || c == '!') && n == '=') *code = c == '=' ? 10 : 11, *len = 2;
    else if ((c == '>' || c == '<') && n == '=') *code = c == '>' ? 14 : 15, *len = 2;
    else if (c == '>' || c == '<') *code = c == '>' ? 12 : 13, *len = 1;
    else continue;
    return int32_t(i);
  }
  return -1;
}

double value_of(const std::string& formula) {
  char buf[PDU_FORMULA_MAX + 1];
  std::memcpy(buf, formula.data(), formula.size());
  buf[formula.size()] = 0;
  double v = 0;
  // Mode 0 takes parameter values from C_fkpd_parm_get. The status is ignored, so a side that
  // cannot be compiled or evaluated is compared as 0.
  C_pdu_form_lex(0, 0, buf, &v);
  return v;
}

// Strips the parentheses a piece of a condition opens or closes for its
// logical group; returns the change of depth it makes (opens - closes).
std::string comparison_part(const std::string& piece, int32_t* net) {
  int32_t opens = 0, closes = 0;
  for (char c : piece) opens += c == '(', closes += c == ')';
  *net = opens - closes;
  std::string s = piece;
  // Only the surplus is removed, so parentheses belonging to a formula stay: "((A+1)>2" has a net
  // of 1 and becomes "(A+1)>2", while "(A+B)>1" is left alone.
  for (int32_t k = *net; k > 0 && !s.empty() && s.front() == '('; --k) s.erase(0, 1);
  for (int32_t k = -*net; k > 0 && !s.empty() && s.back() == ')'; --k) s.pop_back();
  return s;
}

}  // namespace

int32_t C_pdu_form_logic(const char* text) {
  char norm[PDU_FORMULA_MAX + 1];
  const std::string src = std::string(text, strnlen(text, PDU_FORMULA_MAX));
  // Blanks and tabs go and letters become upper case, so the split below sees compact text.
  C_pdu_form_mixed(0, src.c_str(), norm);
  const std::string s = norm;
  struct Entry {
    int32_t type;  // 0 a comparison's truth, 1 "||", 2 "&&"
    bool truth;
    int32_t level;
  };
  Entry tbl[kLogicEntries];
  int32_t n = 0, depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    const bool at_end = i == s.size();
    const bool logic = !at_end && i + 1 < s.size() && ((s[i] == '|' && s[i + 1] == '|') || (s[i] == '&' && s[i + 1] == '&'));
    if (!at_end && !logic) continue;
    int32_t net = 0;
    const std::string cmp = comparison_part(s.substr(start, i - start), &net);
    // Opening parentheses count before the comparison is entered and closing ones after it. In
    // "A>1||(B==2&&C<3)" the "&&" gets level 1 and the "||" level 0, so the "&&" is applied first.
    depth += net > 0 ? net : 0;
    int32_t code = 0, len = 0;
    const int32_t at = find_comparison(cmp, 0, &code, &len);
    // Position 0 means an empty left side. A trailing "||" or "&&" leaves an empty last piece,
    // which has no comparison and makes the whole condition 0.
    if (at <= 0 || n >= kLogicEntries) return 0;
    const double l = value_of(cmp.substr(0, size_t(at))), r = value_of(cmp.substr(size_t(at + len)));
    // The doubles are compared exactly, with no tolerance.
    const bool t = code == 10 ? l == r : code == 11 ? l != r : code == 12 ? l > r : code == 13 ? l < r
                 : code == 14 ? l >= r : l <= r;
    tbl[n++] = {0, t, depth};
    depth += net < 0 ? net : 0;
    if (at_end) break;
    if (n >= kLogicEntries) return 0;
    tbl[n++] = {s[i] == '|' ? 1 : 2, false, depth};
    start = i + 2;
    ++i;
  }
  // From the deepest level up, each operator combines its neighbours.
  for (;;) {
    int32_t deepest = -1, at = -1;
    // The strict ">" picks the leftmost operator of the deepest level. "&&" and "||" have equal
    // precedence, so "1==1 || 2==2 && 3==4" is read as (true || true) && false and answers 0.
    for (int32_t k = 0; k < n; ++k)
      if (tbl[k].type != 0 && tbl[k].level > deepest) deepest = tbl[k].level, at = k;
    if (at < 0) break;
    if (at == 0 || at + 1 >= n) return 0;
    const bool t = tbl[at].type == 1 ? (tbl[at - 1].truth || tbl[at + 1].truth) : (tbl[at - 1].truth && tbl[at + 1].truth);
    // The result takes the place of the left operand, and the operator and right operand are
    // closed up, so operands and operators keep alternating.
    tbl[at - 1].truth = t;
    for (int32_t k = at + 2; k < n; ++k) tbl[k - 2] = tbl[k];
    n -= 2;
  }
  return n == 1 && tbl[0].truth ? 1 : 0;
}

// ---- lines of a parametric text file ------------------------------------------------------

int32_t C_pdu_text_keyword(const char* line) {
  const std::string s = trimmed(line);
  if (s.empty()) return 0;
  if (s[0] == '*') return 9;
  const char* keys[3] = {"PARAMETRIC-FILE-V3.10", "VARIABLE-STATEMENT", "CONDITION-STATEMENT"};
  for (int32_t k = 0; k < 3; ++k)
    if (starts_with_word(s, keys[k])) return s.size() == std::strlen(keys[k]) ? k + 1 : -1;
  return 0;
}

int32_t C_pdu_text_ifthen(const char* line, char* cond) {
  cond[0] = 0;
  const std::string s = trimmed(line);
  // Without this test a line such as "ELSEWHERE=3" would be taken for a statement; it answers 0
  // instead.
  auto word_end = [&](size_t n) { return s.size() == n || blank(s[n]); };
  size_t body = 0;
  int32_t kind = 0;
  if (starts_with_word(s, "ENDIF")) {
    if (!word_end(5)) return 0;
    return s.size() == 5 ? 3 : -1;
  }
  if (starts_with_word(s, "ELSE")) {
    if (!word_end(4)) return 0;
    if (s.size() == 4) return 2;
    const std::string rest = trimmed(s.c_str() + 4);
    if (!starts_with_word(rest, "IF ")) return -1;
    // Both texts are trimmed, so rest is the end of s and the sizes give its position. For "ELSE
    // IF A>1 THEN" that is 16 - 11 + 3 = 8, the start of "A>1 THEN".
    const std::string tail = s.substr(s.size() - rest.size() + 3);
    body = s.size() - tail.size();
    kind = 4;
  } else if (starts_with_word(s, "IF ")) {
    body = 3;
    kind = 1;
  } else {
    return 0;
  }
  std::string c = trimmed(s.c_str() + body);
  // THEN must be the last word with a blank before it. "IF THEN" passes with an empty condition,
  // which C_pdu_text_logic then refuses with -3.
  if (c.size() < 4 || c.compare(c.size() - 4, 4, "THEN") != 0 || (c.size() > 4 && !blank(c[c.size() - 5]))) return -1;
  c = trimmed(c.substr(0, c.size() - 4).c_str());
  std::memcpy(cond, c.c_str(), c.size() + 1);
  return kind;
}

int32_t C_pdu_text_form(const char* line) {
  const std::string s = trimmed(line);
  if (s.empty()) return 0;
  // Comparisons are looked for first, because "==", "<=" and ">=" also contain the "=" that marks
  // an assignment.
  if (s.find("==") != std::string::npos || s.find("!=") != std::string::npos || s.find('<') != std::string::npos ||
      s.find('>') != std::string::npos)
    return 2;
  const size_t eq = s.find('=');
  if (eq != std::string::npos && !trimmed(s.c_str() + eq + 1).empty()) return 1;
  return -1;
}

int32_t C_pdu_text_name(const char* name) {
  // Nine characters are enough to tell a name of eight from one that is too long.
  const size_t n = strnlen(name, 9);
  if (n < 1 || n > 8 || !pdu::is_letter(name[0])) return -1;
  for (size_t i = 1; i < n; ++i)
    if (!pdu::is_letter(name[i]) && !pdu::is_digit(name[i])) return -1;
  return 0;
}

// Answers 1 for a statement word, 0 for a function name and -1 for a free word. The match is
// case-sensitive, so callers pass upper case.
int32_t C_pdu_text_rsvword(const char* word) {
  for (const char* w : {"IF", "THEN", "ELSE", "ENDIF"})
    if (std::strcmp(word, w) == 0) return 1;
  for (const char* w : {"ABS", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "MIN", "MAX", "BTW", "I", "INT", "LOG"})
    if (std::strcmp(word, w) == 0) return 0;
  return -1;
}

int32_t C_pdu_text_parm(const char* line, char* name, char* form) {
  name[0] = form[0] = 0;
  const std::string s = trimmed(line);
  const size_t eq = s.find('=');
  if (eq == std::string::npos) return -1;
  std::string nm = trimmed(s.substr(0, eq).c_str());
  for (char& c : nm) c = pdu::upper(c);
  if (C_pdu_text_name(nm.c_str()) != 0) return -1;
  const std::string f = s.substr(eq + 1);
  int32_t depth = 0;
  for (char c : f) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    // Checking on every character catches ")(", whose total would balance. On errors name and form
    // stay empty, since they are filled only after all checks.
    if (depth < 0) return -2;
  }
  if (depth != 0) return -2;
  std::memcpy(name, nm.c_str(), nm.size() + 1);
  C_pdu_form_mixed(0, f.c_str(), form);
  return 0;
}

int32_t C_pdu_text_prmfn(const char* form) {
  const std::string s = trimmed(form);
  // prev is the last element read, and each new one is checked against it: an operand or "(" may
  // not follow an operand or ")", which answers -6. Parentheses are not balanced here;
  // C_pdu_text_parm and C_pdu_text_logic do that themselves.
  enum Prev { kStart, kOpen, kOperator, kOperand, kClose } prev = kStart;
  int32_t stars = 0;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (blank(c)) {
      ++i;
      continue;
    }
    // In ASCII the range from "(" to ":" is exactly the parentheses, the operators, the point, the
    // digits and the colon.
    const bool allowed = (c >= '(' && c <= ':') || pdu::is_letter(c) || c == '\'' || c == '"';
    if (!allowed) return -1;
    if (c == '*') {
      if (++stars == 3) return -5;
    } else {
      stars = 0;
    }
    if (pdu::is_digit(c) || c == '.' || c == '\'' || c == '"') {
      if (prev == kOperand || prev == kClose) return -6;
      while (i < s.size() && (pdu::is_digit(s[i]) || s[i] == '.' || s[i] == '\'' || s[i] == '"')) ++i;
      if (i < s.size() && s[i] == 'E') {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < s.size() && pdu::is_digit(s[i])) ++i;
      }
      // A letter straight after a number, as in "2AB", is an error. Only an upper-case E starts an
      // exponent, so "2e3" fails here too.
      if (i < s.size() && pdu::is_letter(s[i])) return -2;
      prev = kOperand;
      continue;
    }
    if (pdu::is_letter(c)) {
      if (prev == kOperand || prev == kClose) return -6;
      size_t j = i;
      while (j < s.size() && (pdu::is_letter(s[j]) || pdu::is_digit(s[j]))) ++j;
      std::string word = s.substr(i, j - i);
      for (char& w : word) w = pdu::upper(w);
      i = j;
      if (i < s.size() && s[i] == '(') {
        if (C_pdu_text_rsvword(word.c_str()) != 0) return -3;
        prev = kOperator;  // the "(" follows as an opening
        continue;
      }
      // Function and statement names cannot be operands, so "MAX" without its parenthesis answers
      // -2.
      if (C_pdu_text_name(word.c_str()) != 0 || C_pdu_text_rsvword(word.c_str()) != -1) return -2;
      prev = kOperand;
      continue;
    }
    ++i;
    if (c == '(') {
      if (prev == kOperand || prev == kClose) return -6;
      prev = kOpen;
    } else if (c == ')') {
      if (prev != kOperand && prev != kClose) return -6;
      prev = kClose;
    } else {  // + - * / , :
      const bool sign = c == '+' || c == '-';
      const bool power = c == '*' && stars == 2;
      // A sign needs no operand before it, so "-3" and "(-3)" pass, and the second "*" of a power
      // may follow the first.
      if (!power && !sign && prev != kOperand && prev != kClose) return -6;
      prev = kOperator;
    }
  }
  return (prev == kOperator || prev == kOpen) ? -4 : 0;
}

// Answers 0 with the length up to the first "||" or "&&", or -1 with the length of the whole text
// when there is none. The caller skips the two characters of the operator.
int32_t C_pdu_text_getref(const char* cond, int32_t* len) {
  const size_t n = strnlen(cond, PDU_FORMULA_MAX);
  for (size_t i = 0; i + 1 < n; ++i)
    if ((cond[i] == '|' && cond[i + 1] == '|') || (cond[i] == '&' && cond[i + 1] == '&')) {
      *len = int32_t(i);
      return 0;
    }
  *len = int32_t(n);
  return -1;
}

int32_t C_pdu_text_chkref(const char* cmp, char* left, char* right) {
  left[0] = right[0] = 0;
  const std::string s = trimmed(cmp);
  if (s.empty()) return -3;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((s[i] == '=' || s[i] == '!') && (i + 1 >= s.size() || s[i + 1] != '=')) {
      // An "=" that ends "==", "!=", "<=" or ">=" is fine; a lone one, as in "A=1", is refused.
      if (s[i] == '=' && i > 0 && (s[i - 1] == '=' || s[i - 1] == '!' || s[i - 1] == '<' || s[i - 1] == '>')) continue;
      return -1;
    }
  }
  int32_t code = 0, len = 0;
  const int32_t at = find_comparison(s, 0, &code, &len);
  if (at < 0) return -1;
  int32_t c2 = 0, l2 = 0;
  // A second comparison outside parentheses is refused, so "1<A<3" answers -2 and has to be
  // written with "&&".
  if (find_comparison(s, size_t(at + len), &c2, &l2) >= 0) return -2;
  const std::string l = trimmed(s.substr(0, size_t(at)).c_str()), r = trimmed(s.substr(size_t(at + len)).c_str());
  if (l.empty()) return -3;
  if (r.empty()) return -4;
  std::memcpy(left, l.c_str(), l.size() + 1);
  std::memcpy(right, r.c_str(), r.size() + 1);
  return 0;
}

int32_t C_pdu_text_logic(const char* cond) {
  const std::string s = trimmed(cond);
  int32_t depth = 0;
  for (char c : s) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (depth < 0) return -11;
  }
  if (depth != 0) return -11;
  // The "<=" gives an empty condition one pass, which ends in the -3 of C_pdu_text_chkref.
  for (size_t start = 0; start <= s.size();) {
    int32_t len = 0;
    const bool more = C_pdu_text_getref(s.c_str() + start, &len) == 0;
    int32_t net = 0;
    const std::string piece = comparison_part(s.substr(start, size_t(len)), &net);
    // Tested before the piece itself, so a condition ending in "||" or "&&" answers -10 whatever
    // else is wrong with its last comparison.
    if (more && trimmed(s.c_str() + start + size_t(len) + 2).empty()) return -10;
    char left[PDU_FORMULA_MAX + 1], right[PDU_FORMULA_MAX + 1];
    if (int32_t st = C_pdu_text_chkref(piece.c_str(), left, right); st != 0) return st;
    if (C_pdu_text_prmfn(left) != 0) return -12;
    if (C_pdu_text_prmfn(right) != 0) return -13;
    if (!more) break;
    start += size_t(len) + 2;
  }
  return 0;
}
