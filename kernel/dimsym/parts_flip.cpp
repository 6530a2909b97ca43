// Part mirror and move: the contents of a part follow its part element
// when the geometry mirrors it or moves it to a new axis: every element of
// its holder and of all holders nested in it, and each holder's contour.
//
// Writes the current model through the element mirror and transform; uses
// area list 3; raises PARTSC1.move_parts, parts_modelm and (mirror) the
// instance level DITSV.ditolv around the walk and restores them.
// Invariants:
//   1. Each holder of the tree is transformed once: a part element met
//      inside the walk has its own axis transformed, and the nested call
//      the geometry makes for its contents returns at once.
//   2. Contour records are read inside their loop and block only.
#include "parts_int.h"
#include "entity_svc.h"
#include "expand.h"
#include "geom_telem.h"
#include "geometry.h"
#include "merpl.h"
#include "numfunc.h"
#include "vgparams.h"
#include <cmath>
#include <vector>

using namespace parts_int;

namespace {
constexpr double kPi = 3.14159265358979323846;

// phi reduced into (-pi, pi].
double reduce(double phi) {
  double r = std::fmod(phi, 2.0 * kPi);
  if (std::fabs(r) > kPi) r -= std::copysign(2.0 * kPi, r);
  return r;
}

double word_double(const std::vector<int32_t>& w, size_t at) {
  double v;
  std::memcpy(&v, &w[at], 8);
  return v;
}
void put_double(std::vector<int32_t>& w, size_t at, double v) { std::memcpy(&w[at], &v, 8); }
void mirror_point(std::vector<int32_t>& w, size_t at, const double* ax, int32_t opt = FLP_POINT) {
  double p[2] = {word_double(w, at), word_double(w, at + 2)};
  C_fkgp1_flputl(opt, ax, p, p);
  put_double(w, at, p[0]);
  put_double(w, at + 2, p[1]);
}

bool read_words(ELMPTR e, std::vector<int32_t>* w) {
  const int32_t n = C_mgqry_getdleng(e);
  if (n <= 0) return false;
  w->assign(size_t(n), 0);
  return C_mgqry_retrve_l(e, n, 0, w->data()) == 0;
}

void mirror_axis_element(ELMPTR e, const double* ax) {
  std::vector<int32_t> w;
  if (!read_words(e, &w) || w.size() < 10) return;
  mirror_point(w, 0, ax);
  mirror_point(w, 4, ax, FLP_VECTOR);
  put_double(w, 4, -word_double(w, 4));
  put_double(w, 6, -word_double(w, 6));
  (void)C_mgrpl_replce_l(e, int32_t(w.size()), 0, w.data());
}

// The angle of a text: phi = R - a; with flptxt set turned by a half turn
// and its width and horizontal spacing negated.
void mirror_text_angle(ELMPTR e, const double* ax) {
  std::vector<int32_t> w;
  if (!read_words(e, &w) || w.size() < 16) return;
  int32_t iang = 0, ifont = 0, iscl = 0, itrn = 0, ijust = 0, ih = 0, iv = 0;
  C_meqry_txtp2(1, &w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
  const double phi = reduce(ax[6] - iang * 0.1 * kPi / 180.0);
  double deg = phi * 180.0 / kPi;
  if (VGPF3.flptxt != 0) {
    deg += 180.0;
    if (deg > 360.0) deg -= 360.0;
    put_double(w, 7, -word_double(w, 7));
    put_double(w, 10, -word_double(w, 10));
  }
  iang = int32_t(std::lround(deg * 10.0));
  C_meqry_txtp2(2, &w[2], &iang, &ifont, &iscl, &itrn, &ijust, &ih, &iv);
  (void)C_mgrpl_replce_l(e, int32_t(w.size()), 0, w.data());
}

// First member of a set (0 when none).
int32_t first_member(int32_t set) { return vgk_payload(set, 1); }

void swap_halves(ELMPTR e, int32_t word) {
  int32_t v = 0;
  if (C_mgqry_retrve_l(e, 1, word, &v) != 0) return;
  const uint32_t u = uint32_t(v);
  v = int32_t((u >> 16) | (u << 16));
  (void)C_mgrpl_replce_l(e, 1, word, &v);
}

void mirror_one(ELMPTR e, const double* ax) {
  const int32_t t = vgk_elm_type(e.hp), s = vgk_elm_subtype(e.hp);
  C_parts_rmvhdinf(e);
  C_mltmi_micrnt(e.mno);
  (void)C_fkgp1_flpelm(0, ax, e, e);
  C_mltmi_micrnt(e.mno);
  if (t == ELM_AXIS) {
    mirror_axis_element(e, ax);
  } else if (t == ELM_TEXT) {
    mirror_text_angle(e, ax);
    (void)C_fkgp1_stcabort(e, ELM_TEXT);
  } else if (t == ELM_CONSTRAINT_SET && s == 3) {
    const int32_t named = vgk_payload(e.hp, 3);
    const int32_t m = first_member(e.hp);
    if (used(named) && vgk_elm_type(named) == ELM_ARC && used(m)) {
      int32_t v = 0;
      const ELMPTR me{e.mno, m};
      if (C_mgqry_retrve_l(me, 1, 3, &v) == 0) {
        v = int32_t((uint32_t(v) & 0xFFFF0000u) | ((uint32_t(v) & 0xFFFFu) == 0 ? 1u : 0u));
        (void)C_mgrpl_replce_l(me, 1, 3, &v);
      }
    }
  } else if ((t == ELM_PARAM_DIM_SET && (s == 5 || s == 8)) || (t == ELM_PARAM_DIM_SET_3032 && s == 5)) {
    int32_t v[2] = {0, 0};
    if (C_mgqry_retrve_l(e, 2, 3, v) == 0) {
      std::swap(v[0], v[1]);
      (void)C_mgrpl_replce_l(e, 2, 3, v);
    }
    const int32_t m = first_member(e.hp);
    if (used(m)) swap_halves(ELMPTR{e.mno, m}, 3);
  }
}

}  // namespace

int32_t C_parts_flippa_movepart(const double* ax, int32_t, ELMPTR h) {
  if (C_mltmi_micrnt(h.mno) != 0) return 1;
  own(h.hp);
  each_element(h.hp, [&](ELMPTR e) { mirror_one(e, ax); });
  C_mltmi_micrnt(h.mno);
  const int32_t cont = vgk_payload(h.hp, PH_CONTOUR);
  if (cont != 0) C_parts_flipcnt(ELMPTR{h.mno, cont}, ax);
  return 0;
}

int32_t C_parts_flippa(ELMPTR p, int32_t mirrorflg, const double* ax) {
  if (g_walking) return 0;  // the holder is in the tree being mirrored
  double stored[7];
  auto has_axis = [&] { return C_parts_gtmirax(p, stored) == 0; };
  if (mirrorflg != 0 && !has_axis()) return VGK_E_FULL;
  return each_holder(p, true, [&](ELMPTR h) -> int32_t {
    if (mirrorflg != 0 && !has_axis()) return VGK_E_FULL;
    return C_parts_flippa_movepart(ax, mirrorflg, h);
  });
}

// ---- contour records ---------------------------------------------------------------------

// A line record of a contour (data from word d) mirrored in place.
static void C_parts_flip_line(std::vector<int32_t>& w, int64_t d, const double* ax) {
  const double dx = word_double(w, d), dy = word_double(w, d + 2), p = word_double(w, d + 4);
  const double t1 = word_double(w, d + 6), t2 = word_double(w, d + 8);
  const double nx = dy, ny = -dx;
  double P0[2] = {p * dx, p * dy}, P1[2] = {P0[0] + t1 * nx, P0[1] + t1 * ny},
         P2[2] = {P0[0] + t2 * nx, P0[1] + t2 * ny}, dv[2] = {dx, dy};
  C_fkgp1_flputl(FLP_POINT, ax, P0, P0);
  C_fkgp1_flputl(FLP_POINT, ax, P1, P1);
  C_fkgp1_flputl(FLP_POINT, ax, P2, P2);
  C_fkgp1_flputl(FLP_VECTOR, ax, dv, dv);
  const double ddx = -dv[0], ddy = -dv[1], nnx = ddy, nny = -ddx;
  put_double(w, size_t(d), ddx);
  put_double(w, size_t(d + 2), ddy);
  put_double(w, size_t(d + 4), ddx * P0[0] + ddy * P0[1]);
  put_double(w, size_t(d + 6), nnx * P1[0] + nny * P1[1]);
  put_double(w, size_t(d + 8), nnx * P2[0] + nny * P2[1]);
}

// An arc record of a contour (data from word d) mirrored in place: the
// centre mirrored, the range reversed, the direction flag flipped.
static void C_parts_flip_circle(std::vector<int32_t>& w, int64_t d, const double* ax) {
  const double R = ax[6];
  mirror_point(w, size_t(d), ax, FLP_POINT);
  const double a1 = word_double(w, d + 6), a2 = word_double(w, d + 8);
  const double span = a2 - a1;
  double s1 = 0.0, s2 = 2.0 * kPi;
  if (std::fabs(span - 2.0 * kPi) > 1e-12) {
    s1 = reduce(R - a2);
    s2 = s1 + span;
    if (s2 <= s1) s2 += 2.0 * kPi;
  }
  put_double(w, size_t(d + 6), s1);
  put_double(w, size_t(d + 8), s2);
  w[size_t(d + 10)] = w[size_t(d + 10)] == 0 ? 1 : 0;
}

// A spline record of a contour (rl words from word r, sub type sub)
// mirrored in place.
static void C_parts_flip_spline(std::vector<int32_t>& w, int64_t r, int64_t rl, int32_t sub, const double* ax) {
  auto pt = [&](int64_t at, int32_t opt = FLP_POINT) { mirror_point(w, size_t(at), ax, opt); };
  // Record word k is w[r + k]; word 1 holds n, the record n + 2 words.
  const int64_t nn = rl - 2, end = r + rl;
  auto bays_from = [&](int64_t first, int64_t bays) {
    for (int64_t b = 0; b < bays; ++b) {
      const int64_t at = first + 20 * b;
      pt(at);
      pt(at + 4, FLP_VECTOR);
      pt(at + 16, FLP_VECTOR);
    }
    if (bays >= 0 && first + 20 * bays + 4 <= end) pt(first + 20 * bays);
  };
  if (sub == 2) {
    if (r + 12 <= end) put_double(w, size_t(r + 10), -word_double(w, size_t(r + 10)));
    bays_from(r + 12, (nn - 15) / 20);
  } else if (sub == 3) {
    for (int64_t k = 0; k < (nn - 9) / 4; ++k) pt(r + 10 + 4 * k);
  } else {
    bays_from(r + 10, (nn - 13) / 20);
  }
}

// A multi-line record of a contour (rl words from word r) mirrored in place.
static void C_parts_flip_multiline(std::vector<int32_t>& w, int64_t r, int64_t rl, const double* ax) {
  const int64_t count = (rl - 4) / 4;
  for (int64_t k = 0; k < count; ++k) mirror_point(w, size_t(r + 3 + 4 * k), ax, FLP_POINT);
}

void C_parts_flipcnt(ELMPTR cont, const double* ax) {
  std::vector<int32_t> w;
  if (C_mltmi_micrnt(cont.mno) != 0 || !read_words(cont, &w) || w.size() < 2) return;
  const int64_t n = int64_t(w.size());
  for (int64_t loop = 1; loop < n;) {
    const int32_t len = int32_t(int16_t(uint16_t(uint32_t(w[size_t(loop)]) & 0xFFFFu)));
    if (len < 1 || loop + len > n) break;  // a damaged loop ends the contour
    for (int64_t r = loop + 1; r < loop + len;) {
      const uint32_t head = uint32_t(w[size_t(r)]);
      const int32_t sub = int32_t(head & 0xFFFFu), type = int32_t(head >> 16);
      int64_t rl = 0;
      if (type == ELM_LINE || type == ELM_ARC) rl = 12;
      else if (type == ELM_SPLINE && r + 1 < n) rl = int64_t(w[size_t(r + 1)]) + 2;
      else if (type == ELM_MULTILINE && r + 2 < n) {
        // The point count, a double: one no block could hold ends the loop.
        const double count = word_double(w, size_t(r + 1));
        rl = count >= 0.0 && count <= double(n) ? 4 * int64_t(count) + 4 : 0;
      }
      if (rl < 2 || r + rl > loop + len) break;
      const int64_t d = r + 1;  // first data word
      if (type == ELM_LINE) {
        C_parts_flip_line(w, d, ax);
      } else if (type == ELM_ARC) {
        C_parts_flip_circle(w, d, ax);
      } else if (type == ELM_SPLINE) {
        C_parts_flip_spline(w, r, rl, sub, ax);
      } else if (type == ELM_MULTILINE) {
        C_parts_flip_multiline(w, r, rl, ax);
      }
      r += rl;
    }
    loop += len;
  }
  (void)C_mgrpl_replce_l(cont, int32_t(w.size()), 0, w.data());
}
