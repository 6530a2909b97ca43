// The tolerance text of a dimension: C_fkdm1_settole puts a single
// plus-minus tolerance or an upper and a lower tolerance right after the
// primary value, keeping the prefix, the value's frame and the secondary
// value, then lets the dimension follow the new text length.
//
// Works on the raw bytes of the text member (at most 512, single-byte or
// two-byte form: a single-byte character c as the unit 0x00 c). Reads
// DMDTA.tole_ht, the group's fine type; saves and restores KANJI's text sub
// types. Invariants: every text buffer is checked before it is written; a
// refusal (7, 300) changes nothing; 100 puts the old text back.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "dimtext_int.h"
#include "merpl.h"
#include "meqry.h"
#include "nls_code.h"
#include "nls_kjchng.h"
#include "nls_strk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kMax = 512;
constexpr char kMark = '\xFF';
// The sub type of single-byte dimension texts: the text-code layer's form of
// sub type 3 (the same in every language today, asked all the same).
int32_t single_byte_subtype() { return NLS_code_asptxsgt(3); }
constexpr int32_t kTwoByteSubtype = 11;    // the two-byte form

using Text = dimtext::Buf<kMax + 8>;

struct Frame {
  const char* open;
  int32_t nopen;
  const char* close;
  int32_t nclose;
};
const Frame kFrames[] = {{"|\x15\x06", 3, "\x15\x07|", 3}, {"\x15\x06", 2, "\x15\x07", 2}, {"|", 1, "|", 1}};

// Bytes in the text's form: two-byte texts carry 0x00 before each byte.
int32_t in_form(const char* s, int32_t n, bool two, char* out) {
  int32_t k = 0;
  for (int32_t i = 0; i < n && i < 4; ++i) {  // a frame has 3 characters at most
    if (two) out[k++] = '\0';
    out[k++] = s[i];
  }
  return k;
}

void add_form(Text& t, const char* s, int32_t n, bool two) {
  char b[32];
  t.add(b, in_form(s, n, two, b));
}

// A tolerance text: up to its NUL within 17 bytes, cut at 16 characters.
int32_t tolerance(const char* s, char* out) {
  int32_t n = 0;
  while (n < 17 && s[n] != '\0') ++n;
  n = std::min(n, int32_t(16));
  std::memcpy(out, s, size_t(n));
  return n;
}

// Single-byte bytes in the two-byte form (a copy; n bytes out).
int32_t to_two_byte(const char* s, int32_t n, char* out) {
  char buf[1024] = {};
  n = std::clamp(n, int32_t(0), kMax);
  std::memcpy(buf, s, size_t(n));
  C_func1_kjchng(2, buf, &n);
  n = std::clamp(n, int32_t(0), kMax);
  std::memcpy(out, buf, size_t(n));
  return n;
}

// The positions of the value marks (0xFF, or the units 0x00 0xFF).
int32_t marks(const char* s, int32_t n, bool two, int32_t* at) {
  int32_t k = 0;
  for (int32_t i = 0; i < n && k < 4; i += two ? 2 : 1)
    if (two ? (i + 1 < n && s[i] == '\0' && s[i + 1] == kMark) : s[i] == kMark) at[k++] = i;
  return k;
}

// The separator before the secondary value in the primary tail, searched
// from its end: its position and length, or -1.
int32_t separator(const char* s, int32_t n, bool two, int32_t fine, int32_t* len) {
  const int32_t step = two ? 2 : 1;
  auto unit = [&](int32_t i) { return two ? (s[i] == '\0' ? s[i + 1] : '\x01') : s[i]; };
  if (fine == 3019 || fine == 3021) {
    *len = 2 * step;
    for (int32_t i = n - 2 * step; i >= 0; i -= step)
      if (unit(i) == '\x14' && unit(i + step) == '\x13') return i;
    return -1;
  }
  *len = step;
  int32_t depth = 0;
  for (int32_t i = n - step; i >= 0; i -= step) {
    const char c = unit(i);
    if (c == '\x16') ++depth;
    else if ((c == '[' || c == '\x15') && depth > 0) --depth;
    else if (c == '$' && depth == 0) return i;
  }
  return -1;
}

struct SavedSubtypes {
  int32_t put = KANJI.putsgt, get = KANJI.getsgt;
  ~SavedSubtypes() {
    KANJI.putsgt = put;
    KANJI.getsgt = get;
  }
};

}  // namespace

int32_t C_fkdm1_settole_shiftcode(int32_t two_byte, int32_t* len1, char* text1, int32_t* len2, char* text2) {
  const bool two = two_byte == 1;
  int32_t at[4];
  if (marks(text1, *len1, two, at) < 1) return 0;
  for (const Frame& f : kFrames) {
    char open[8], close[8];
    const int32_t no = in_form(f.open, f.nopen, two, open), nc = in_form(f.close, f.nclose, two, close);
    if (at[0] < no || std::memcmp(text1 + at[0] - no, open, size_t(no)) != 0) continue;
    if (*len2 < nc || std::memcmp(text2, close, size_t(nc)) != 0) continue;
    std::memcpy(text1 + *len1, close, size_t(nc));
    *len1 += nc;
    std::memmove(text2, text2 + nc, size_t(*len2 - nc));
    *len2 -= nc;
    return 1;
  }
  return 0;
}

int32_t C_fkdm1_settole(int32_t mode, ELMPTR dim_ptr, int32_t count, const char* tole_txt) {
  const SavedSubtypes saved;
  C_fkdm2_dmprim(dim_ptr);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  if (r.txtptr.hp == 0) return 100;
  const int32_t gt = C_mgqry_getgt(dim_ptr), fine = C_utdim_gt5dimgt(dim_ptr);
  const int32_t h1 = C_utdim_gttoleht(0), h2 = C_utdim_gttoleht(1);
  char up[17] = {}, lo[17] = {};
  const int32_t nu = tolerance(tole_txt, up), nl = tolerance(tole_txt + 17, lo);
  if (count == 2 && nu == 0 && nl == 0) return 300;
  if (count == 1 && nu == 0 && (mode == 1 || mode == 2)) return 0;
  KANJI.putsgt = single_byte_subtype();

  // The text's bytes, kept for a failure.
  int32_t type[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char old[8192];
  C_cptxt_brktxt(3, r.txtptr, type, jgeo, prm, &n, old, &iret);
  if (iret != 0 || n < 0 || n > kMax) return 100;
  const int32_t old_sgt = C_mgqry_getsgt(r.txtptr);
  bool two = NLS_code_aspstxdm(old_sgt) == 11;
  double old_half = 0.0;
  C_fkdm2_dmtlen(r.txtptr, &old_half);

  // Prefix and value, the primary tail, the secondary part.
  int32_t at[4];
  const int32_t nm = marks(old, n, two, at);
  if (nm < 2) return 7;  // no value to put a tolerance after
  const int32_t ml = two ? 2 : 1;
  Text base, tail, second;
  base.add(old, at[1] + ml);
  const int32_t tail_end = nm == 4 ? at[2] : n;
  int32_t sep_len = 0;
  const int32_t sep = nm == 4 ? separator(old + at[1] + ml, tail_end - at[1] - ml, two, fine, &sep_len) : -1;
  if (sep >= 0) {
    tail.add(old + at[1] + ml, sep);
    second.add(old + at[1] + ml + sep + sep_len, tail_end - at[1] - ml - sep - sep_len);
  } else {
    tail.add(old + at[1] + ml, tail_end - at[1] - ml);
  }
  if (nm == 4) second.add(old + at[2], n - at[2]);
  (void)C_fkdm1_settole_shiftcode(two ? 1 : 0, &base.n, base.b, &tail.n, tail.b);
  if (mode == 2) base.add(tail.b, tail.n);

  int32_t sgt = old_sgt;
  auto convert_all = [&] {  // the text so far and what follows into the two-byte form
    if (two) return;
    char b[kMax];
    int32_t k = to_two_byte(base.b, base.n, b);
    base = Text{};
    base.add(b, k);
    k = to_two_byte(second.b, second.n, b);
    second = Text{};
    second.add(b, k);
    k = to_two_byte(tail.b, tail.n, b);
    tail = Text{};
    tail.add(b, k);
    two = true;
  };
  if (count == 1 && nu > 0) {
    convert_all();
    int32_t end1 = C_mgqry_gethend1(r.txtptr), n_end1 = 0;
    if (NLS_code_flipsgt(2, old_sgt, end1, &sgt, &n_end1) == 0 || NLS_code_aspstxdm(sgt) != 11) sgt = kTwoByteSubtype;
    const char* sign = NLS_code_object(sgt, "\x81\x7D");
    char u2[64];
    const int32_t n2 = to_two_byte(up, nu, u2);
    const int32_t frame = h1 == 2 ? 4 : h1 == 3 ? 6 : 0;
    if (base.n + 2 + n2 + frame + (mode == 1 ? tail.n : 0) > kMax) return 7;
    if (h1 == 2) add_form(base, "[", 1, true);
    if (h1 == 3) add_form(base, "\x15\x01", 2, true);
    base.add(sign, 2);
    base.add(u2, n2);
    if (h1 != 1) add_form(base, "\x16", 1, true);
  } else if (count == 1) {
    if (!two) sgt = single_byte_subtype();
  } else if (count == 2) {
    char u2[64], l2[64];
    int32_t nu2 = nu, nl2 = nl;
    std::memcpy(u2, up, size_t(nu)), std::memcpy(l2, lo, size_t(nl));
    if (two) {
      nu2 = to_two_byte(up, nu, u2);
      nl2 = to_two_byte(lo, nl, l2);
    }
    const int32_t frame = (h2 == 2 ? 6 : 8) / (two ? 1 : 2);
    if (base.n + nu2 + nl2 + frame + (mode == 1 ? tail.n : 0) > kMax) return 7;
    if (h2 == 2) add_form(base, "[", 1, two);
    else add_form(base, h2 == 3 ? "\x15\x01" : "\x15\x10", 2, two);
    base.add(u2, nu2);
    add_form(base, "$", 1, two);
    base.add(l2, nl2);
    add_form(base, "\x16", 1, two);
  }
  if (mode == 1) base.add(tail.b, tail.n);
  if (nm == 4) {
    const int32_t seplen = (fine == 3019 || fine == 3021) ? 2 : 1;
    if (base.n + second.n + seplen * (two ? 2 : 1) > kMax) return 7;
    if (sep >= 0) add_form(base, (fine == 3019 || fine == 3021) ? "\x14\x13" : "$", seplen, two);
    base.add(second.b, second.n);
  }
  if (base.cut || base.n > kMax || (!two && base.n > 256)) return 7;

  // Replace the characters; the dimension follows the new length.
  C_fkdm2_dmssr1(r.txtptr, 0);
  KANJI.putsgt = sgt;  // the modifier gives the text this sub type
  int32_t nn = base.n;
  C_cptxt_modtxt(4, r.txtptr, type, jgeo, prm, &nn, base.b, &iret);
  if (iret != 0) {
    KANJI.putsgt = old_sgt;
    int32_t on = n, ignored = 0;
    C_cptxt_modtxt(4, r.txtptr, type, jgeo, prm, &on, old, &ignored);
    C_fkdm2_dmssr0(r.txtptr, 0);
    return 100;
  }
  if (gt == ELM_DIMENSION && C_utdim_pretstd(dim_ptr) == 0) {
    double half = 0.0;
    C_fkdm2_dmtlen(r.txtptr, &half);
    double delta = half - old_half;
    C_fkdm1_dmdlta(dim_ptr, &delta);
  } else {
    int32_t mret = 0;
    C_fkdm2_dmprim(dim_ptr);
    C_fkdm2_isoans(dim_ptr, &mret);
  }
  C_fkdm2_dmssr0(r.txtptr, 0);
  return 0;
}
