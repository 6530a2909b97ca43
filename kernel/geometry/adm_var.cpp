// Drafting variables: a table of 50 named values, each defined by an
// expression; the definition reader, the expression evaluator (variable
// names stand for their values; the arithmetic is the formula evaluator)
// and the substitution of quoted variable names in a text.
//
// State: my_vartbl and my_usage, process-global. Every text is bounded:
// names 6 characters, expressions and comments 30, split texts 1023, the
// formula stream PDU_STREAM_MAX bytes.
#include "geometry/pdu_int.h"
#include "adm.h"

// Parses definitions of the form NAME@comment=expression and keeps the results for later
// expressions and texts. C_adm_varary splits a list and hands each piece to C_adm_vardef, which
// gets the value from C_adm_reval and stores the entry through C_adm_varadd. C_adm_reval replaces
// names by stored values, while C_adm_teval replaces quoted names by stored expression text. A
// value is computed once, at definition: after A=2 and B=A*3, redefining A leaves B at 6.
VGVAR my_vartbl[ADM_VAR_MAX];
int32_t my_usage;

namespace {

// Copies at most max characters of s[0, n) into out with a NUL.
void copy_cut(char* out, const char* s, int32_t n, int32_t max) {
  const int32_t k = n < max ? n : max;
  std::memcpy(out, s, size_t(k));
  out[k] = 0;
}

bool name_end(char c) { return c == 0 || c == ' ' || std::strchr(",/+-*():", c) != nullptr; }

}  // namespace

// Resetting the count is enough, since no search or read goes past my_usage.
void C_adm_varini() { my_usage = 0; }

// A known name is overwritten in place and keeps its id, so redefinition still works in a full
// table; only a new name then returns -1.
int32_t C_adm_varadd(const char* name, const char* text, const char* comment, double value) {
  int32_t id = 0;
  while (id < my_usage && std::strncmp(my_vartbl[id].name, name, sizeof my_vartbl[id].name) != 0) ++id;
  if (id == my_usage) {
    if (my_usage >= ADM_VAR_MAX) return -1;
    ++my_usage;
  }
  VGVAR& v = my_vartbl[id];
  copy_cut(v.name, name, int32_t(strnlen(name, ADM_NAME_MAX)), ADM_NAME_MAX);
  copy_cut(v.text, text, int32_t(strnlen(text, ADM_TEXT_MAX)), ADM_TEXT_MAX);
  copy_cut(v.comment, comment, int32_t(strnlen(comment, ADM_TEXT_MAX)), ADM_TEXT_MAX);
  v.value = value;
  return id;
}

// Whole fields are copied, so each buffer must be as large as its VGVAR field. Null outputs are
// skipped; an unused id returns 1 and writes nothing.
int32_t C_adm_varget(int32_t id, char* name, char* text, char* comment, double* value) {
  if (id < 0 || id >= my_usage) return 1;
  const VGVAR& v = my_vartbl[id];
  if (name) std::memcpy(name, v.name, sizeof v.name);
  if (text) std::memcpy(text, v.text, sizeof v.text);
  if (comment) std::memcpy(comment, v.comment, sizeof v.comment);
  if (value) *value = v.value;
  return 0;
}

// Returns 2 for an operator, comma or opening parenthesis, 1 for a name, 0 for other text and -1
// at the end. A name directly before '(' gives 0, so SIN( is passed on as text instead of being
// looked up.
int32_t my_token(const char* text, int32_t* len) {
  const char c = text[0];
  if (c == 0) {
    *len = 0;
    return -1;
  }
  if (pdu::is_digit(c) || c == '"' || c == '\'' || c == '.') {
    int32_t i = 0;
    while (pdu::is_digit(text[i]) || text[i] == '"' || text[i] == '\'' || text[i] == '.') ++i;
    // The exponent joins the number only if a sign or digit follows: 2E3 is one token, 2EX is 2
    // and the name EX.
    if (text[i] == 'E' || text[i] == 'e') {
      const char n = text[i + 1];
      if (n == '+' || n == '-' || pdu::is_digit(n)) {
        i += 2;
        while (pdu::is_digit(text[i])) ++i;
      }
    }
    *len = i;
    return 0;
  }
  if (std::strchr(",/+-*(", c) != nullptr) {
    *len = 1;
    return 2;
  }
  if (c == ')' || c == ':') {
    *len = 1;
    return 0;
  }
  int32_t i = 0;
  while (!name_end(text[i])) ++i;
  if (i == 0) i = 1;  // a lone blank
  *len = i;
  return text[i] == '(' ? 0 : 1;
}

int32_t C_adm_reval(const char* text, double* value) {
  *value = 0;
  if (strnlen(text, ADM_SPLIT_MAX + 1) > size_t(ADM_SPLIT_MAX)) return -1;
  char norm[ADM_SPLIT_MAX + 1];
  C_pdu_form_mixed(1, text, norm);
  pdu::StreamBuilder sb;
  int32_t prev = 2;  // the start counts as after an operator
  for (const char* p = norm; *p != 0;) {
    int32_t len = 0;
    const int32_t type = my_token(p, &len);
    if (len <= 0) break;
    if (type == 1) {
      // A name is an operand only at the start or after a type 2 token; elsewhere it is dropped,
      // so 5MM leaves just 5. An unknown name counts as 0.
      if (prev == 2) {
        char name[ADM_NAME_MAX + 1];
        copy_cut(name, p, len, ADM_NAME_MAX);
        double v = 0;
        for (int32_t id = 0; id < my_usage; ++id)
          if (std::strcmp(my_vartbl[id].name, name) == 0) v = my_vartbl[id].value;
        sb.value(v);
      }
    } else {
      if (len > PDU_RUN_MAX) return -1;
      sb.text(p, len, prev == 0 || prev == 2);
    }
    if (sb.overflow) return -1;
    prev = type;
    p += len;
  }
  sb.end();
  double v = 0;
  if (C_pdu_formval(sb.buf, &v) != 0) return -1;
  *value = v;
  return 0;
}

int32_t C_adm_vardef(const char* text, double* value) {
  *value = 0;
  while (*text == ' ' || *text == '?') ++text;
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) {
    // Without '=' the caller still gets the value, but nothing is stored and no id exists.
    C_adm_reval(text, value);
    return -1;
  }
  const char* at = static_cast<const char*>(std::memchr(text, '@', size_t(eq - text)));
  const char* name_end_at = at ? at : eq;
  char name[ADM_NAME_MAX + 1];
  int32_t n = 0;
  for (const char* p = text; p < name_end_at; ++p) {
    if (*p == ' ') continue;
    if (std::strchr("./+-*,()", *p) != nullptr) return -1;
    // Characters past the sixth are dropped, though still checked above: LENGTHS=5 defines LENGTH.
    if (n < ADM_NAME_MAX) name[n++] = pdu::upper(*p);
  }
  name[n] = 0;
  if (n == 0 || name[0] == '"' || pdu::is_digit(name[0])) return -1;
  char comment[ADM_TEXT_MAX + 1] = "";
  if (at) copy_cut(comment, at + 1, int32_t(eq - at - 1), ADM_TEXT_MAX);
  char expr[ADM_TEXT_MAX + 1];
  copy_cut(expr, eq + 1, int32_t(strnlen(eq + 1, ADM_TEXT_MAX)), ADM_TEXT_MAX);
  double v = 0;
  // The status is ignored, so an expression that fails is stored with value 0.
  C_adm_reval(expr, &v);
  *value = v;
  return C_adm_varadd(name, expr, comment, v);
}

int32_t C_adm_varary(const char* text, int32_t n, double* values) {
  const int32_t len = int32_t(strnlen(text, ADM_SPLIT_MAX));
  int32_t done = 0, start = 0, depth = 0;
  for (int32_t i = 0; i <= len && done < n; ++i) {
    const char c = i < len ? text[i] : 0;
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    // Commas inside parentheses do not split: A=2,B=MAX(A,3) gives two pieces, and B already sees
    // A. The end of the text closes the last piece.
    if ((c == ',' && depth <= 0) || i == len) {
      char piece[ADM_SPLIT_MAX + 1];
      copy_cut(piece, text + start, i - start, ADM_SPLIT_MAX);
      // Pieces that define nothing are counted too, which keeps values aligned with the list
      // positions.
      C_adm_vardef(piece, &values[done++]);
      start = i + 1;
    }
  }
  return done;
}

int32_t my_text(const char* name, int32_t len, const char** expr) {
  char key[ADM_NAME_MAX + 1];
  copy_cut(key, name, len, ADM_NAME_MAX);
  for (int32_t id = 0; id < my_usage; ++id)
    if (std::strcmp(my_vartbl[id].name, key) == 0) {
      *expr = my_vartbl[id].text;
      return 0;
    }
  return 1;
}

// With W defined as 2*3, the text L="W" becomes L=2*3; inserted text is not scanned again. Returns
// 1 when the buffer is too small, leaving the part that fitted, terminated.
int32_t C_adm_teval(const char* text, int32_t n, char* buffer) {
  int32_t out = 0;
  auto put = [&](const char* s, int32_t k) {
    for (int32_t i = 0; i < k; ++i) {
      // One byte stays reserved for the final NUL.
      if (out + 1 >= n) return false;
      buffer[out++] = s[i];
    }
    return true;
  };
  if (n <= 0) return 1;
  const int32_t len = int32_t(strnlen(text, ADM_SPLIT_MAX));
  int32_t i = 0;
  bool ok = true;
  while (i < len && ok) {
    if (text[i] != '"') {
      ok = put(text + i, 1);
      ++i;
      continue;
    }
    const char* close = static_cast<const char*>(std::memchr(text + i + 1, '"', size_t(len - i - 1)));
    // The piece includes both quotes; without a closing quote it is the whole rest, copied
    // unchanged.
    const int32_t piece = close ? int32_t(close - (text + i)) + 1 : len - i;
    const char* expr = nullptr;
    if (close && piece <= ADM_NAME_MAX && my_text(text + i + 1, piece - 2, &expr) == 0)
      ok = put(expr, int32_t(std::strlen(expr)));
    else
      ok = put(text + i, piece);
    i += piece;
  }
  buffer[out] = 0;
  return ok ? 0 : 1;
}
