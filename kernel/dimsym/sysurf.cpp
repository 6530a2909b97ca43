// Surface-texture symbols (3018/11): two legs leaving a base point at +30
// and -30 degrees about a direction, an optional extension of the long leg,
// a closing bar or an inscribed circle, and up to eight texts around the
// legs; the texts of the symbol data and their character forms.
//
// Reads SYJIS (ldrdef, auto_ldr, sfcldr, def_sfcb, sfcb, def_sfcf, sfcf),
// SYPRM.surftxt, UNITS.toler; KANJI.putsgt is set around each text make and
// put back. Stores in the active model.
// Invariants:
//   1. A symbol that cannot be made leaves the model as it was.
//   2. Texts stay inside their 512-byte slots; conversions work in 1024-byte
//      buffers and every result is cut to 512 bytes at a whole unit.
//   3. The members keep the order the group breaker relies on: long leg (7),
//      short leg (12), extension (11), bar (13) or circle, texts by slot.
#include "symbols.h"
#include "symbol_int.h"

#include "drfprm.h"
#include "elmtypes.h"
#include "geometry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_kjchng.h"
#include "nls_strk.h"
#include "ssrparm.h"
#include "units.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kCos30 = 0.8660254037844386, kSin30 = 0.5;
constexpr int32_t kWork = 1024;

struct Pt {
  double x, y;
};
Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
Pt operator*(double k, Pt a) { return {k * a.x, k * a.y}; }
double len(Pt a) { return std::hypot(a.x, a.y); }
double dot(Pt a, Pt b) { return a.x * b.x + a.y * b.y; }
double cross(Pt a, Pt b) { return a.x * b.y - a.y * b.x; }

// The symbol's frame: u, u turned by +90, +30 and -30 degrees.
struct Frame {
  Pt u, perp, plus, minus;
  explicit Frame(const double* vec)
      : u{vec[0], vec[1]},
        perp{-vec[1], vec[0]},
        plus{kCos30 * vec[0] - kSin30 * vec[1], kSin30 * vec[0] + kCos30 * vec[1]},
        minus{kCos30 * vec[0] + kSin30 * vec[1], -kSin30 * vec[0] + kCos30 * vec[1]} {}
};

// Crossing of p + s*d and q + t*e; false when parallel.
bool crossing(Pt p, Pt d, Pt q, Pt e, Pt* out) {
  const double c = cross(d, e);
  if (std::fabs(c) <= 1e-12 * std::max(1.0, len(d) * len(e))) return false;
  *out = p + (cross(q - p, e) / c) * d;
  return true;
}

// Foot of the perpendicular from p on the line through q perpendicular to u.
Pt foot_on_normal(Pt p, Pt q, Pt u) { return p - dot(p - q, u) * u; }

float fget(const int32_t* r, int i) {
  float f;
  std::memcpy(&f, &r[i], sizeof f);
  return f;
}

// Column count of a text: its span when 2 or more, else measured.
int32_t columns(int32_t span, int32_t sgt, const char* text, int32_t n) {
  if (span >= 2) return span;
  int32_t ix = 0, iy = 0;
  SSR_ssr_TextXY(sgt != 0 ? 2 : 1, std::clamp(n, 0, SYM_SURF_TEXT), text, &ix, &iy);
  return ix;
}

// Text placement settings {hposn, vposn} by slot, for rev 1 and rev 0.
constexpr int32_t kPlacement[8][4] = {{2, 4, 2, 0}, {4, 4, 0, 0}, {4, 2, 0, 2}, {4, 2, 0, 2},
                                      {4, 4, 0, 0}, {0, 4, 4, 0}, {4, 0, 0, 4}, {4, 4, 0, 0}};

// Converts n bytes of src to the two-byte form into dst (1024 bytes); the
// converted length.
int32_t to_two_byte(const char* src, int32_t n, char* dst) {
  std::memset(dst, 0, kWork);
  n = std::clamp(n, 0, SYM_SURF_TEXT);
  std::memcpy(dst, src, size_t(n));
  C_func1_kjchng(4, dst, &n);
  return std::clamp(n, 0, SYM_SURF_TEXT);
}

bool any_lead(const char* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (NLS_code_sjischk(static_cast<unsigned char>(s[i])) != 0) return true;
  return false;
}

}  // namespace

int32_t C_fksy2_sfctxt_pos(int32_t txtno, const double* base_pt, const double* vec, double llen, double slen,
                           const int32_t (*parm)[14], const int32_t* sgt, const int32_t* tlen,
                           const char (*text)[SYM_SURF_TEXT], double* text_pt) {
  if (txtno < 1 || txtno > 8 || !(llen > 0) || !(slen > 0)) return 1;
  const Frame f(vec);
  const Pt P0{base_pt[0], base_pt[1]};
  const Pt P1 = P0 + slen * f.plus, P2 = P0 + llen * f.minus, P3 = P0 + slen * f.minus;
  const Pt M = 0.5 * (P0 + P2);
  const Pt F1 = foot_on_normal(P2, M, f.u), F0 = foot_on_normal(P3, P0, f.u);
  // Width, spacing, height and columns of slot k (defaults when empty).
  auto sizes = [&](int32_t k, double* w, double* h, double* ht, double* n) {
    const bool empty = tlen[k] <= 0;
    const int32_t* r = empty ? SYPRM.surftxt : parm[k];
    *w = fget(r, 1), *h = fget(r, 2), *ht = fget(r, 0);
    *n = empty ? 3 : columns(parm[k][13], sgt[k], text[k], tlen[k]);
  };
  double w = 0, h = 0, ht = 0, n = 0;
  Pt p{};
  switch (txtno) {
    case 1: p = P0 + (kCos30 * slen) * f.u; break;
    case 2: case 7: p = P2; break;
    case 3: sizes(2, &w, &h, &ht, &n); p = M + ((w + h) * 0.5 / (0.25 * llen)) * (F1 - M); break;
    case 4: sizes(2, &w, &h, &ht, &n); p = M + ((w + h) * (n + 1.5) / (0.25 * llen)) * (F1 - M); break;
    case 5: sizes(4, &w, &h, &ht, &n); p = F0 + (0.2 * ht) * f.u; break;
    case 6: p = foot_on_normal(P1, P0, f.u); break;
    default: sizes(4, &w, &h, &ht, &n); p = F0 + ((w + h) * (n + 1) / (0.5 * slen)) * (F0 - P0); break;
  }
  text_pt[0] = p.x, text_pt[1] = p.y;
  return 0;
}

void C_autoldr(double chrwth, double hspace, const char* string, int32_t str_len, int32_t two_byte, int32_t ispan,
               const double* base_pt, const double* vec, double* ptdata) {
  const int32_t n = columns(ispan, two_byte, string, str_len);
  const double f = std::max((chrwth + hspace) * n, UNITS.toler);
  ptdata[0] = base_pt[0] + f * vec[1];
  ptdata[1] = base_pt[1] - f * vec[0];
}

int32_t C_fksy2_mksurfdt(const double* basept, const double* vec, const sym_surf_data* sd, double* jgeo,
                         sym_surf_text* st) {
  std::fill(jgeo, jgeo + 18, 0.0);
  std::memset(st, 0, sizeof *st);
  const double tol = UNITS.toler;
  const Frame f(vec);
  const Pt P0{basept[0], basept[1]};
  const Pt P1 = P0 + sd->sfcsht * f.plus;
  if (len(P1 - P0) < tol) return 7;
  jgeo[0] = P0.x, jgeo[1] = P0.y, jgeo[4] = P1.x, jgeo[5] = P1.y;
  const Pt P2 = P0 + sd->sfclng * f.minus;
  if (len(P2 - P0) < tol) return 7;
  jgeo[2] = jgeo[6] = P2.x, jgeo[3] = jgeo[7] = P2.y;
  const bool slot_text = sd->sfcx_len[1] > 0 || sd->sfcx_len[6] > 0;
  if ((sd->auto_ldr == 0 && sd->sfcldr > 0) || (sd->auto_ldr != 0 && slot_text)) {
    const Pt E = P2 - (sd->auto_ldr != 0 ? 1.0 : sd->sfcldr) * f.perp;
    if (len(E - P2) < tol) return 7;
    jgeo[6] = E.x, jgeo[7] = E.y;
  }
  // The bar from the end of the shorter leg across to the longer one.
  Pt Q{}, X{}, Y{};
  if (sd->sfcsht <= sd->sfclng) {
    if (!crossing(P1, f.perp, P0, P2 - P0, &Q)) return 7;
    X = P1, Y = Q;
  } else {
    if (!crossing(P2, f.perp, P0, P1 - P0, &Q)) return 7;
    X = Q, Y = P2;
  }
  if (sd->sfcshp == 2) {
    jgeo[12] = Q.x, jgeo[13] = Q.y;
    if (len(Y - X) < tol) return 7;
    jgeo[11] = len(Y - X);
  } else if (sd->sfcshp == 3) {
    const Pt m1 = 0.5 * (P0 + Y), m2 = 0.5 * (P0 + X);
    Pt c{};
    if (len(m1 - X) < tol || len(m2 - Y) < tol || !crossing(X, m1 - X, Y, m2 - Y, &c)) return 7;
    jgeo[8] = c.x, jgeo[9] = c.y;
    jgeo[10] = std::min(sd->sfcsht, sd->sfclng) * 0.5 / sym::kRoot3;
  }
  int32_t iang = 0, rev = 1;
  C_fksy2_txtang(vec, &iang, &rev);
  for (int32_t i = 0; i < SYM_SURF_SLOTS; ++i) {
    const int32_t n = std::clamp(sd->sfcx_len[i], 0, SYM_SURF_TEXT);
    if (sd->sfcx_len[i] == 0) continue;
    st->sfcx_len[i] = n;
    std::memcpy(st->sfcx[i], sd->sfcx[i], size_t(n));
    st->sfcx_sgt[i] = sd->sfcx_sgt[i];
    int32_t* prm = st->sfcx_txtdta[i];
    std::copy(sd->sfcx_txtdta[i], sd->sfcx_txtdta[i] + 14, prm);
    prm[5] = iang;
    (void)C_fksy2_sfctxt_pos(i + 1, basept, vec, sd->sfclng, sd->sfcsht, sd->sfcx_txtdta, sd->sfcx_sgt, sd->sfcx_len,
                             sd->sfcx, st->sfcx_xy[i]);
    prm[10] = kPlacement[i][rev == 1 ? 0 : 2];
    prm[11] = kPlacement[i][rev == 1 ? 1 : 3];
  }
  if (sd->auto_ldr != 0 && slot_text) {
    const int32_t k = sd->sfcx_len[6] >= sd->sfcx_len[1] ? 6 : 1;
    const int32_t* r = sd->sfcx_txtdta[k];
    const double p2[2] = {P2.x, P2.y};
    C_autoldr(fget(r, 1), fget(r, 2), sd->sfcx[k], std::clamp(sd->sfcx_len[k], 0, SYM_SURF_TEXT), sd->sfcx_sgt[k] != 0,
              r[13], p2, vec, jgeo + 6);
  }
  return 0;
}

int32_t C_fksy2_mksurfx(const double* base_pt, double* vec, const sym_surf_data* sd, ELMPTR* surf_ptr) {
  if (sd->sfcldr > 0) {
    int32_t iang = 0, rev = 1;
    C_fksy2_txtang(vec, &iang, &rev);
    if (rev == 1) vec[0] = -vec[0], vec[1] = -vec[1];
  }
  static double jgeo[18];
  static sym_surf_text st;
  if (C_fksy2_mksurfdt(base_pt, vec, sd, jgeo, &st) != 0) return 7;
  const double tol = UNITS.toler;
  const double P0[2] = {jgeo[0], jgeo[1]}, P2[2] = {jgeo[2], jgeo[3]}, P1[2] = {jgeo[4], jgeo[5]};
  const double E[2] = {jgeo[6], jgeo[7]};
  const bool extension = std::hypot(E[0] - P2[0], E[1] - P2[1]) > tol;
  ELMPTR lines[3] = {};
  int32_t nl = 0;
  auto erase_lines = [&] {
    for (int32_t k = 0; k < nl; ++k) sym::erase(lines[k]);
  };
  const double* ends[3][2] = {{P0, P2}, {P0, P1}, {P2, E}};
  const int32_t sgts[3] = {7, 12, 11};
  for (int32_t k = 0; k < (extension ? 3 : 2); ++k) {
    const int32_t r = sym::store_line(sgts[k], ends[k][0], ends[k][1], &lines[nl]);
    if (r != 0) {
      erase_lines();
      return r;
    }
    ++nl;
  }
  ELMPTR set{};
  if (sym::make_group(11, nl, &set) != 0) {
    erase_lines();
    return 100;
  }
  int32_t err = 1;
  C_merpl_addmem(set, nl, 0, lines, &err);
  if (err != 0) {
    sym::erase_group(set);
    erase_lines();
    return 100;
  }
  auto fail = [&](int32_t code, ELMPTR loose) {
    sym::erase(loose);
    sym::erase_group(set);
    return code;
  };
  ELMPTR extra{0, 0};
  if (sd->sfcshp == 2) {
    const double Q[2] = {jgeo[12], jgeo[13]};
    const bool shorter = sd->sfcsht <= sd->sfclng;
    const int32_t r = sym::store_line(13, shorter ? P1 : Q, shorter ? Q : P2, &extra);
    if (r != 0) return fail(r, ELMPTR{0, 0});
  } else if (sd->sfcshp == 3) {
    const double c[5] = {jgeo[8], jgeo[9], jgeo[10], 0.0, sym::kTwoPi};
    if (sym::store(ELM_ARC, 2, c, 5, &extra) != 0) return fail(100, ELMPTR{0, 0});
  }
  if (extra.hp != 0 && sym::append(set, &extra, 1) != 0) return fail(100, extra);
  const int32_t saved = KANJI.putsgt;
  for (int32_t i = 0; i < SYM_SURF_SLOTS; ++i) {
    if (sd->sfcx_len[i] == 0) continue;
    const int32_t type[2] = {ELM_TEXT, st.sfcx_sgt[i]};
    ELMPTR t{0, 0};
    KANJI.putsgt = st.sfcx_sgt[i];
    const int32_t r = NLS_code_aspmaktx(0, type, st.sfcx_xy[i], st.sfcx_txtdta[i], st.sfcx_len[i], st.sfcx[i], 0, &t);
    KANJI.putsgt = saved;
    if (r != 0 || t.hp == 0) return fail(100, t);
    C_mgrpl_chghend1(t, sd->sfcx_country[i]);
    if ((i >= 1 && sym::set_text_number(t, i + 1) != 0) || sym::append(set, &t, 1) != 0) return fail(100, t);
  }
  *surf_ptr = set;
  return 0;
}

int32_t C_fksy2_cksurfldr(void) {
  if (SYJIS.ldrdef == 0) return 0;
  if (SYJIS.auto_ldr == 0) return SYJIS.sfcldr > 0 ? 1 : 0;
  return ((SYJIS.def_sfcb != 0 && SYJIS.sfcb[0] != 0) || (SYJIS.def_sfcf != 0 && SYJIS.sfcf[0] != 0)) ? 1 : 0;
}

int32_t C_fksy2_srftxtdt(int32_t code, const char* text, const int32_t* txparm, sym_surf_data* sd) {
  if (code < 0 || code >= SYM_SURF_SLOTS) return -1;
  char* slot = sd->sfcx[code];
  int32_t n = int32_t(strnlen(text, SYM_SURF_TEXT));
  std::memcpy(slot, text, size_t(n));
  std::copy(txparm, txparm + 14, sd->sfcx_txtdta[code]);
  int32_t two_byte = 0;
  C_fksy2_sykjchk(slot, &n, &two_byte);
  if (two_byte == 1) {
    sd->sfcx_sgt[code] = NLS_code_asptxsgt(10);
    sd->sfcx_len[code] = std::min(n, SYM_SURF_TEXT);
    sd->sfcx_country[code] = 0;
    return 1;
  }
  sd->sfcx_sgt[code] = NLS_code_asptxsgt(0);
  sd->sfcx_len[code] = std::min(n, 256);
  sd->sfcx_country[code] = NLS_code_nltype_gettext();
  return sd->sfcx_country[code];
}

void C_fksy2_sykjchk(char* string, int32_t* length, int32_t* two_byte) {
  *two_byte = 0;
  if (*length <= 0) return;
  *length = std::min(*length, SYM_SURF_TEXT);
  static char copy[kWork];
  std::memset(copy, 0, sizeof copy);
  std::memcpy(copy, string, size_t(*length));
  int32_t n = *length;
  C_func1_kjchng(3, copy, &n);
  if (n != *length) {
    *two_byte = 1;
    return;
  }
  C_sykjchk_kjchng(string, length, two_byte);
}

// Splits at each special-character code (0x02 outside a two-byte
// character): every code is kept as it is, the pieces between the codes are
// converted to the two-byte form once each.
void C_sykjchk_kjchng(char* string, int32_t* length, int32_t* two_byte) {
  *two_byte = 0;
  const int32_t n = std::clamp(*length, 0, SYM_SURF_TEXT);
  static char out[kWork], piece[kWork];
  int32_t o = 0, from = 0;
  bool code_seen = false;
  for (int32_t i = 0; i < n && o < SYM_SURF_TEXT;) {
    const unsigned char c = static_cast<unsigned char>(string[i]);
    if (NLS_code_sjischk(c) != 0) {
      i += 2;
      continue;
    }
    if (c != 0x02) {
      ++i;
      continue;
    }
    code_seen = true;
    const int32_t m = to_two_byte(string + from, i - from, piece);
    const int32_t code_len = std::min(2, n - i);
    const int32_t take = std::min(m, SYM_SURF_TEXT - o);
    std::memcpy(out + o, piece, size_t(take));
    o += take;
    const int32_t keep = std::min(code_len, SYM_SURF_TEXT - o);
    std::memcpy(out + o, string + i, size_t(keep));
    o += keep;
    i += code_len;
    from = i;
  }
  if (!code_seen) {
    if (!any_lead(string, n)) return;
    *two_byte = 1;
    const int32_t m = to_two_byte(string, n, piece);
    std::memcpy(string, piece, size_t(m));
    *length = m;
    return;
  }
  *two_byte = 1;
  if (from < n && o < SYM_SURF_TEXT) {
    const int32_t m = to_two_byte(string + from, n - from, piece);
    const int32_t take = std::min(m, SYM_SURF_TEXT - o);
    std::memcpy(out + o, piece, size_t(take));
    o += take;
  }
  o &= ~1;  // a whole two-byte unit at the cut
  std::memcpy(string, out, size_t(o));
  *length = o;
}
