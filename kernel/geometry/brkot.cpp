// Break lines: a wiggly line through 2 to 4 definition points (or a closed
// outline through 4), made by fitting a chain of cubic bays through the
// points, sampling every bay and pushing each sample sideways by a fixed
// pattern scaled by the bay's wiggle size; and the interpolating cubic
// spline with chord-length parameters that supplies the fit.
//
// No allocation, no state between calls.
//
// Invariants:
//   1. C_brkot_brkmlt writes nothing unless it succeeds: the point count
//      (2 to 5), every bay's output count (at least 1) and the fit are
//      checked first.
//   2. C_fksp1_dspl3d reads and writes only the n points, n - 1 chords and
//      the n-double work arrays its caller provides.
#include "geometry.h"
#include "geometry_blocks.h"
#include "splin.h"

#include <cmath>

namespace {

constexpr int32_t kPattern = 100;
constexpr int16_t kRatio[kPattern] = {
    1,  2,  3,  2,  1,  0,  -1, -3, -1, 0,  -2, 0,  1,  4,  7,  5,  1,  3,  0,  -1, -4, -6, -9, -6, -3,
    -2, -1, 0,  -1, 1,  2,  3,  5,  2,  4,  8,  5,  2,  1,  0,  -1, 1,  2,  -1, 0,  -2, -3, -7, -4, -5,
    -3, -1, 0,  -1, -2, 0,  1,  2,  4,  2,  3,  1,  -1, 1,  3,  5,  4,  7,  9,  6,  5,  6,  4,  2,  0,
    2,  1,  -1, -2, -1, 0,  -2, -4, -2, 1,  -1, -2, -1, 4,  5,  1,  -2, -1, -4, -7, -8, -5, -2, 0,  0};
constexpr double kCollinear = 5e-5;
constexpr int32_t kMaxDefPoints = 5;

void unit(double* v) {
  double n[2], len = 0.0;
  C_geom_v2norm(v, n, &len);
  v[0] = n[0], v[1] = n[1];
}

// Interior derivatives of one coordinate (stride 2 from `c`) by the
// tridiagonal system of a C2 cubic spline, the end derivatives given.
void interior(int32_t n, const double* d, const double* s, double* v, int32_t c, double* a, double* b, double* r) {
  // Unknowns v_1 .. v_(n-2): row i (1-based) a[i] v_(i-1) + b[i] v_i + s_(i-1) v_(i+1) = r[i].
  for (int32_t i = 1; i <= n - 2; ++i) {
    const double h0 = s[i - 1], h1 = s[i];
    a[i] = h1;
    b[i] = 2.0 * (h0 + h1);
    r[i] = 3.0 * (h1 * (d[2 * i + c] - d[2 * (i - 1) + c]) / h0 + h0 * (d[2 * (i + 1) + c] - d[2 * i + c]) / h1);
  }
  r[1] -= a[1] * v[c];
  r[n - 2] -= s[n - 3] * v[2 * (n - 1) + c];
  // Forward elimination, then back substitution (no pivoting).
  for (int32_t i = 2; i <= n - 2; ++i) {
    const double f = a[i] / b[i - 1];
    b[i] -= f * s[i - 2];
    r[i] -= f * r[i - 1];
  }
  v[2 * (n - 2) + c] = r[n - 2] / b[n - 2];
  for (int32_t i = n - 3; i >= 1; --i) v[2 * i + c] = (r[i] - s[i - 1] * v[2 * (i + 1) + c]) / b[i];
}

// The scalar mode: one value and one derivative per point (the first double
// of each pair), the chords given.
void scalar_fit(int32_t n, int32_t nd, const double* d, const double* s, double* v, int32_t* iret) {
  auto val = [&](int32_t i) { return d[2 * i]; };
  if (n == 2) {
    const double slope = (val(1) - val(0)) / s[0];
    if (nd <= 0 || nd == 2) v[0] = slope;
    if (nd <= 0 || nd == 1) v[2] = slope;
    *iret = 0;
    return;
  }
  for (int32_t i = 1; i <= n - 2; ++i) v[2 * i] = (val(i + 1) - val(i - 1)) / (s[i - 1] + s[i]);
  if (nd != 3) {
    if (nd != 1) v[0] = (3.0 * (val(1) - val(0)) - s[0] * v[2]) / (2.0 * s[0]);
    if (nd != 2)
      v[2 * (n - 1)] = (3.0 * (val(n - 1) - val(n - 2)) - s[n - 2] * v[2 * (n - 2)]) / (2.0 * s[n - 2]);
  }
  *iret = 0;
}

}  // namespace

void C_fksp1_dspl3d(int32_t m, int32_t n, int32_t nd, double* d, double* a, double* b, double* r, double* v, double* s,
                    int32_t* iret) {
  *iret = 1;
  if (m < 1 || n < 2) return;
  if (m == 1) {
    if (nd < 0) return;  // the closed-curve ends need two coordinates
    for (int32_t i = 0; i + 1 < n; ++i)
      if (!(s[i] != 0.0)) return;
    scalar_fit(n, nd, d, s, v, iret);
    return;
  }
  for (int32_t i = 0; i + 1 < n; ++i) {
    s[i] = std::hypot(d[2 * (i + 1)] - d[2 * i], d[2 * (i + 1) + 1] - d[2 * i + 1]);
    if (s[i] == 0.0) return;
  }
  double* v0 = v;
  double* vn = v + 2 * (n - 1);
  if (n == 2) {
    const double c[2] = {d[2] - d[0], d[3] - d[1]};
    if (nd < 0) return;
    if (nd == 0) {
      v0[0] = vn[0] = c[0];
      v0[1] = vn[1] = c[1];
    } else if (nd == 1 || nd == 2) {
      const double* g = nd == 1 ? v0 : vn;
      double* other = nd == 1 ? vn : v0;
      const double cg = c[0] * g[0] + c[1] * g[1];
      if (std::fabs(cg) >= kCollinear) {
        const double k = (c[0] * c[0] + c[1] * c[1]) / (2.0 * cg);
        other[0] = c[0] - k * g[0], other[1] = c[1] - k * g[1];
      } else {
        other[0] = -g[0], other[1] = -g[1];
      }
    }
    unit(v0);
    unit(vn);
    *iret = 0;
    return;
  }
  auto pt = [&](int32_t i, int32_t c) { return d[2 * i + c]; };
  if (nd < 0) {
    if (n == 3) {
      v0[0] = vn[0] = pt(1, 1) - pt(0, 1);
      v0[1] = vn[1] = pt(0, 0) - pt(1, 0);
    } else {
      const double e[2] = {pt(0, 0) - pt(n - 2, 0), pt(0, 1) - pt(n - 2, 1)};
      const double cross = std::fabs(e[1] * (pt(1, 0) - pt(0, 0)) - e[0] * (pt(1, 1) - pt(0, 1)));
      if (cross / (s[n - 2] * s[0]) >= kCollinear) {
        const double w = s[n - 2] / (s[n - 2] + s[0]), w2 = w * w;
        for (int32_t c = 0; c < 2; ++c) {
          const double t = ((1.0 - w2) * pt(n - 2, c) + w2 * pt(1, c) - pt(0, c)) / (w2 - w);
          v0[c] = vn[c] = t + 2.0 * w * ((pt(1, c) - pt(n - 2, c)) - t);
        }
      } else {
        v0[0] = vn[0] = -e[1];
        v0[1] = vn[1] = e[0];
      }
    }
  } else if (nd != 3) {
    const double w1 = s[0] / (s[0] + s[1]), wn = s[n - 2] / (s[n - 3] + s[n - 2]);
    for (int32_t c = 0; c < 2; ++c) {
      if (nd != 1) v0[c] = (w1 * w1 * pt(2, c) + (1.0 - w1 * w1) * pt(0, c) - pt(1, c)) / (w1 * w1 - w1);
      if (nd != 2)
        vn[c] = -(wn * wn * pt(n - 3, c) + (1.0 - wn * wn) * pt(n - 1, c) - pt(n - 2, c)) / (wn * wn - wn);
    }
  }
  unit(v0);
  unit(vn);
  for (int32_t c = 0; c < 2; ++c) interior(n, d, s, v, c, a, b, r);
  *iret = 0;
}

int32_t C_brkot_chkdefpt(int32_t defpt_num) { return (defpt_num < 2 || defpt_num > 4) ? 1 : 0; }

int32_t C_brkot_brkmlt(const double* splpt_data, int32_t splpt_num, const double* base_wiggle,
                       const int32_t* space_num, double* mlt_data) {
  const int32_t n = splpt_num;
  if (n < 2 || n > kMaxDefPoints) return 1;
  for (int32_t k = 0; k + 1 < n; ++k)
    if (space_num[k] < 1) return 1;
  double d[2 * kMaxDefPoints], v[2 * kMaxDefPoints] = {}, s[kMaxDefPoints] = {};
  double a[kMaxDefPoints], b[kMaxDefPoints], r[kMaxDefPoints];
  for (int32_t i = 0; i < 2 * n; ++i) d[i] = splpt_data[i];
  int32_t iret = 1;
  C_fksp1_dspl3d(2, n, 0, d, a, b, r, v, s, &iret);
  if (iret != 0) return 1;
  const int32_t nb = n - 1;
  double bays[kMaxDefPoints - 1][SPLIN_BAYDTA_DOUBLES];
  for (int32_t k = 0; k < nb; ++k) {
    double* y = bays[k];
    y[0] = d[2 * k], y[1] = d[2 * k + 1];
    y[2] = s[k] * v[2 * k], y[3] = s[k] * v[2 * k + 1];
    y[4] = 1.0, y[5] = 0.0, y[6] = 1.0, y[7] = 0.0;
    y[8] = s[k] * v[2 * (k + 1)], y[9] = s[k] * v[2 * (k + 1) + 1];
    y[10] = d[2 * (k + 1)], y[11] = d[2 * (k + 1) + 1];
  }
  // Tangent overrides: P(i) is definition point i, from 1.
  auto P = [&](int32_t i, int32_t c) { return d[2 * (i - 1) + c]; };
  auto set = [&](int32_t bay, double t0x, double t0y, double t1x, double t1y) {
    bays[bay][2] = t0x, bays[bay][3] = t0y, bays[bay][8] = t1x, bays[bay][9] = t1y;
  };
  if (n == 3) {
    const double c[2] = {P(3, 0) - P(1, 0), P(3, 1) - P(1, 1)}, e[2] = {P(2, 0) - P(1, 0), P(2, 1) - P(1, 1)};
    set(0, 1.5 * (e[0] - c[0] / 6.0), 1.5 * (e[1] - c[1] / 6.0), c[0] / 2.0, c[1] / 2.0);
    set(1, c[0] / 2.0, c[1] / 2.0, 1.5 * (5.0 * c[0] / 6.0 - e[0]), 1.5 * (5.0 * c[1] / 6.0 - e[1]));
  } else if (n >= 4) {
    auto q = [&](int32_t i, int32_t j, int32_t c) { return 0.75 * (P(i, c) - P(j, c)); };
    set(0, q(2, 4, 0), q(2, 4, 1), q(3, 1, 0), q(3, 1, 1));
    set(1, q(3, 1, 0), q(3, 1, 1), q(4, 2, 0), q(4, 2, 1));
    set(2, q(4, 2, 0), q(4, 2, 1), q(1, 3, 0), q(1, 3, 1));
    if (n == 5) set(3, q(1, 3, 0), q(1, 3, 1), q(2, 4, 0), q(2, 4, 1));
  }
  int64_t total = 1;
  for (int32_t k = 0; k < nb; ++k) total += space_num[k];
  mlt_data[0] = double(total);
  mlt_data[1] = d[0], mlt_data[2] = d[1];
  int64_t at = 3;
  for (int32_t k = 0; k < nb; ++k) {
    double bl[SPLIN_BAYDTA_DOUBLES];
    C_splin_blnbay(bays[k], bl);
    const int32_t c = space_num[k];
    const double du = 1.0 / c;
    double u = 0.0;
    int32_t j = 0;
    for (int32_t i = 0; i < c; ++i) {
      if (i == c - 1) {
        mlt_data[at++] = bays[k][10];
        mlt_data[at++] = bays[k][11];
      } else {
        u += du;
        double p[2], t[2];
        C_splin_baypt(u, bl, 0.0, p, t);
        const double len = std::hypot(t[0], t[1]);
        const double push = len > 0.0 ? kRatio[j] * base_wiggle[k] / len : 0.0;
        mlt_data[at++] = p[0] - push * t[1];
        mlt_data[at++] = p[1] + push * t[0];
      }
      j = (j + 1) % kPattern;
    }
  }
  return 0;
}
