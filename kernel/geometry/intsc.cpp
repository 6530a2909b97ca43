// Intersections of lines and circles, and the boundary code's tolerant
// forms: midpoints, points along a vector, the angle between two lines,
// line with line (infinite and within the segments), point, line and circle
// with a circle, and the collinear-overlap classes of two segments.
//
// Reads UNITS.toler and UNITS.abstol; no state of its own. Two candidate
// points are decided by the reference point tcloc (the earlier on equal
// distance). Nothing allocates.
#include "geometry.h"
#include "merpl.h"
#include "numfunc.h"

#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The line runs along (b, -a), so t grows with x for the normal (0, 1) and with -y for the normal
// (1, 0).
double tparam(const double* ln, const double* p) { return ln[GTL_B] * p[0] - ln[GTL_A] * p[1]; }

// Signed distance f of the circle's centre from the line, and its foot h.
double centre_foot(const double* ln, const double* cr, double* h) {
  // The normal (a, b) must be a unit vector; f is positive on the side it points to, and going f
  // back along it lands on the line.
  const double f = ln[GTL_A] * cr[GTC_X] + ln[GTL_B] * cr[GTC_Y] - ln[GTL_D];
  h[0] = cr[GTC_X] - f * ln[GTL_A];
  h[1] = cr[GTC_Y] - f * ln[GTL_B];
  return f;
}

// With o >= 0, p1 gets the smaller tangent parameter (that of h minus o) and p2 the larger.
void chord_points(const double* ln, const double* h, double o, double* p1, double* p2) {
  p1[0] = h[0] - o * ln[GTL_B];
  p1[1] = h[1] + o * ln[GTL_A];
  p2[0] = h[0] + o * ln[GTL_B];
  p2[1] = h[1] - o * ln[GTL_A];
}

// An angle lies outside the arc [a1, a2] when it is below a1 or above a2
// by at least toler of arc length.
bool outside_arc(double ang, const double* cr) {
  // The radius turns the excess angle into a length: with r = 100 and toler = 0.01, an excess
  // below 0.0001 rad still counts as on the arc.
  const double r = cr[GTC_R], tol = UNITS.toler;
  if (ang < cr[GTC_A1] && r * std::fabs(ang - cr[GTC_A1]) >= tol) return true;
  if (ang > cr[GTC_A2] && r * std::fabs(ang - cr[GTC_A2]) >= tol) return true;
  return false;
}

bool on_segment_and_arc(const double* ln, const double* cr, const double* p) {
  const double t = tparam(ln, p), tol = UNITS.toler;
  if (!(t - ln[GTL_D2] <= tol && t - ln[GTL_D1] >= -tol)) return false;
  // atan2 stays within -pi to pi while the arc's limits may not, so the angle is also tried one
  // turn up and down: on an arc from 6.0 to 6.6, a point at 0.2 is accepted as 6.48.
  const double a = std::atan2(p[1] - cr[GTC_Y], p[0] - cr[GTC_X]);
  return !outside_arc(a, cr) || !outside_arc(a + kTwoPi, cr) || !outside_arc(a - kTwoPi, cr);
}

}  // namespace

void C_intsc_ptxpt(const double* pntdt1, const double* pntdt2, double* newpnt) {
  newpnt[0] = 0.5 * (pntdt1[0] + pntdt2[0]);
  newpnt[1] = 0.5 * (pntdt1[1] + pntdt2[1]);
}

void C_intsc_qrylenpt(const double* old_pt, const double* vec, double len, double* new_pt) {
  double u[2], l = 0.0;
  C_geom_v2norm(vec, u, &l);
  new_pt[0] = old_pt[0] + len * u[0];
  new_pt[1] = old_pt[1] + len * u[1];
}

void C_intsc_lnsang(const double* lndat1, const double* lndat2, double* angle) {
  const double dot = C_geom_v2dot(lndat1, lndat2), cross = C_geom_v2cros(lndat1, lndat2);
  // Here toler bounds a cosine: below it the answer is exactly pi/2. Otherwise the angle is folded
  // to the acute one, 120 degrees becoming 60.
  if (std::fabs(dot) > UNITS.toler) {
    const double a = std::fabs(C_func1_atanx(cross, dot));
    *angle = std::fmin(a, kPi - a);
  } else {
    *angle = kPi / 2;
  }
}

void C_intsc_lnxln2(const double* l1, const double* l2, double* newpnt, int32_t* iret) {
  // A failure of the unbounded intersection is passed on as it is. Status 2 means that the lines
  // cross outside a segment, and newpnt then still holds that crossing.
  C_intsc_lnxln(l1, l2, newpnt, iret);
  if (*iret != 0) return;
  for (const double* l : {l1, l2}) {
    const double t = tparam(l, newpnt);
    if (!(t - l[GTL_D2] < UNITS.abstol && l[GTL_D1] - t < UNITS.abstol)) {
      *iret = 2;
      return;
    }
  }
}

void C_intsc_ptxcr(const double* ptdt, const double* cr, const double* tcloc, double* newpnt, int32_t* iret) {
  const double* test = ptdt;
  // A point at the centre gives no direction, so tcloc stands in for it; if that is at the centre
  // too, the status is 1.
  if (C_geom_v2dist(test, cr) <= UNITS.toler) test = tcloc;
  if (C_geom_v2dist(test, cr) <= UNITS.toler) {
    *iret = 1;
    return;
  }
  const double d = C_geom_v2dist(test, cr);
  double p[2] = {cr[GTC_X] + cr[GTC_R] * (test[0] - cr[GTC_X]) / d, cr[GTC_Y] + cr[GTC_R] * (test[1] - cr[GTC_Y]) / d};
  // q is diametrically opposite p. For radius 5 about the origin and a point (10, 0), p is (5, 0)
  // and q is (-5, 0); tcloc picks q only when strictly nearer.
  const double q[2] = {2 * cr[GTC_X] - p[0], 2 * cr[GTC_Y] - p[1]};
  if (C_geom_v2dist(q, tcloc) < C_geom_v2dist(p, tcloc)) C_geom_v2sto(q, p);
  C_geom_v2sto(p, newpnt);
  *iret = 0;
}

void C_intsc_lnxcr(const double* ln, const double* cr, const double* tcloc, double* newpnt, int32_t* iret) {
  double h[2];
  const double f = centre_foot(ln, cr, h);
  const double e = std::fabs(f) - cr[GTC_R];
  *iret = 0;
  if (e >= 0.0) {
    if (e > UNITS.toler) {
      *iret = 1;
      return;
    }
    C_geom_v2sto(h, newpnt);
    return;
  }
  double o = std::sqrt(cr[GTC_R] * cr[GTC_R] - f * f);
  const double a = ln[GTL_A], b = ln[GTL_B];
  // Both crossings lie symmetrically about the foot, so the side of the centre on which tcloc lies
  // along the line decides. For the x axis, radius 5 about the origin and tcloc (3, 0), o becomes
  // -5 and the result is (5, 0).
  if (!(a * (tcloc[1] - cr[GTC_Y]) > b * (tcloc[0] - cr[GTC_X]))) o = -o;
  newpnt[0] = h[0] - o * b;
  newpnt[1] = h[1] + o * a;
}

void C_intsc_lnxcr2(const double* ln, const double* cr, double* point1, double* point2, int32_t* iret) {
  double h[2];
  const double f = centre_foot(ln, cr, h);
  const double e = std::fabs(f) - cr[GTC_R];
  // A shallow chord counts as a touch as well: with r = 100, toler = 0.01 and f = 99.99, crossings
  // 1.41 either side of the foot are merged into it.
  if (std::fabs(e) <= UNITS.toler) {
    C_geom_v2sto(h, point1);
    C_geom_v2sto(h, point2);
    *iret = 1;
  } else if (e > UNITS.toler) {
    *iret = 2;
  } else {
    chord_points(ln, h, std::sqrt(cr[GTC_R] * cr[GTC_R] - f * f), point1, point2);
    *iret = 0;
  }
}

void C_intsc_lnxcr3(const double* ln, double* cr, double* point1, double* point2, int32_t* iret) {
  double p1[2], p2[2];
  int32_t r = 0;
  C_intsc_lnxcr2(ln, cr, p1, p2, &r);
  if (r == 2) {
    *iret = 2;
    return;
  }
  // Two crossings are stored before trimming, so the caller gets them even with status 2; a
  // rejected touch leaves the outputs alone.
  if (r == 0) {
    C_geom_v2sto(p1, point1);
    C_geom_v2sto(p2, point2);
  }
  C_merpl_fixcirc(cr[GTC_R], &cr[GTC_A1], &cr[GTC_A2]);
  const bool k1 = on_segment_and_arc(ln, cr, p1), k2 = on_segment_and_arc(ln, cr, p2);
  if (k1 && k2) {
    C_geom_v2sto(p1, point1);
    C_geom_v2sto(p2, point2);
    *iret = 0;
  } else if (k1) {
    C_geom_v2sto(p1, point1);
    *iret = -1;
  } else if (k2) {
    C_geom_v2sto(p2, point2);
    *iret = -2;
  } else {
    *iret = 2;
  }
}

void C_intsc_crxcr(const double* crdat1, const double* crdat2, const double* tcloc, double* newpnt, int32_t* iret) {
  // A is the smaller circle (the second on equal radii).
  const double* A = crdat1[GTC_R] < crdat2[GTC_R] ? crdat1 : crdat2;
  const double* B = A == crdat1 ? crdat2 : crdat1;
  const double dx = B[GTC_X] - A[GTC_X], dy = B[GTC_Y] - A[GTC_Y];
  const double d = std::sqrt(dx * dx + dy * dy);
  *iret = 1;
  if (d <= 0.0) return;
  const double ra = A[GTC_R], rb = B[GTC_R];
  // p is the distance from A's centre, towards B, to the common chord, and h half that chord.
  // Radii 3 and 4 at distance 5 give p = 1.8 and h = 2.4.
  const double p = (ra * ra - rb * rb + d * d) / (2.0 * d);
  // This rejects both separate and nested circles: radii 1 and 5 at distance 1 give p = -11.5. A
  // miss within toler passes and gets h = 0.
  if (ra - std::fabs(p) < -UNITS.toler) return;
  double h = ra - std::fabs(p) > 0.0 ? std::sqrt(ra * ra - p * p) : 0.0;
  // The sign of the cross product tells on which side of the line from A to B tcloc lies; on that
  // line itself the left side is taken.
  if ((tcloc[1] - A[GTC_Y]) * dx < (tcloc[0] - A[GTC_X]) * dy) h = -h;
  newpnt[0] = A[GTC_X] + (p * dx - h * dy) / d;
  newpnt[1] = A[GTC_Y] + (p * dy + h * dx) / d;
  *iret = 0;
}

// ---- tolerant forms of the boundary code -------------------------------------------

int32_t C_abf_ptsame(const double* pt1, const double* pt2, double tolx) {
  // The test is a strict square box, not a circle, and is also applied below to normals and to
  // parameter ranges.
  const double t = tolx * UNITS.toler;
  return (std::fabs(pt1[0] - pt2[0]) < t && std::fabs(pt1[1] - pt2[1]) < t) ? 1 : 0;
}

// Returns 0 with isp for a crossing or a shared end, 1 for none, and 2 to 5 for collinear
// segments, where isp is not set.
int32_t C_abf_lnxln(const double* ln1, const double* ln2, double* isp) {
  const double det = ln1[GTL_A] * ln2[GTL_B] - ln1[GTL_B] * ln2[GTL_A];
  if (std::sqrt(std::fabs(det)) > 100.0 * UNITS.abstol) {
    isp[0] = (ln1[GTL_D] * ln2[GTL_B] - ln2[GTL_D] * ln1[GTL_B]) / det;
    isp[1] = (ln1[GTL_A] * ln2[GTL_D] - ln2[GTL_A] * ln1[GTL_D]) / det;
    const double h = 100.0 * UNITS.abstol;
    for (const double* l : {ln1, ln2}) {
      const double t = tparam(l, isp);
      if (!(l[GTL_D1] - h <= t && t <= l[GTL_D2] + h)) return 1;
    }
    return 0;
  }
  // Parallel: copies with d >= 0 and ascending tangent parameters.
  double c[2][5];
  const double* src[2] = {ln1, ln2};
  for (int k = 0; k < 2; ++k) {
    // Negating all five values describes the same line with its direction reversed, which puts the
    // two parameters in descending order; hence the swap.
    const double s = src[k][GTL_D] < 0.0 ? -1.0 : 1.0;
    for (int i = 0; i < 5; ++i) c[k][i] = s * src[k][i];
    if (c[k][GTL_D1] > c[k][GTL_D2]) std::swap(c[k][GTL_D1], c[k][GTL_D2]);
  }
  const double s1 = c[0][GTL_D1], e1 = c[0][GTL_D2], s2 = c[1][GTL_D1], e2 = c[1][GTL_D2];
  const double tol = 0.01 * UNITS.toler;
  if (C_abf_ptsame(c[0], c[1], 5.0) && std::fabs(c[0][GTL_D] - c[1][GTL_D]) < tol) {
    const double se1[2] = {s1, e1}, se2[2] = {s2, e2};
    auto at = [&](double t) {
      isp[0] = c[0][GTL_A] * c[1][GTL_D] + c[0][GTL_B] * t;
      isp[1] = c[0][GTL_B] * c[1][GTL_D] - c[0][GTL_A] * t;
    };
    if (C_abf_ptsame(se1, se2, 5.0)) return 3;
    if (std::fabs(s1 - e2) < tol) return at(s1), 0;
    if (std::fabs(e1 - s2) < tol) return at(e1), 0;
    // 4 means that the second segment lies strictly inside the first, as 2 to 5 in 0 to 10; 5 is
    // the reverse.
    if (s1 < s2 && e2 < e1) return 4;
    if (s1 <= s2 || e2 <= e1) return 2;
    return 5;
  }
  double a1[2], b1[2], a2[2], b2[2];
  C_geom_gglnexy2(c[0], s1, a1);
  C_geom_gglnexy2(c[0], e1, b1);
  C_geom_gglnexy2(c[1], s2, a2);
  C_geom_gglnexy2(c[1], e2, b2);
  // Parallel lines too far apart to count as collinear can still share an end within toler; isp is
  // then the first segment's end.
  if (C_abf_ptsame(b1, a2, 1.0)) return C_geom_v2sto(b1, isp), 0;
  if (C_abf_ptsame(a1, b2, 1.0) || C_abf_ptsame(a1, a2, 1.0)) return C_geom_v2sto(a1, isp), 0;
  if (C_abf_ptsame(b2, b1, 1.0)) return C_geom_v2sto(b1, isp), 0;
  return 1;
}

void C_abf_lnxcr2(const double* ln, const double* cr, double* point1, double* point2, int32_t* iret) {
  double h[2];
  const double f = centre_foot(ln, cr, h);
  const double e = std::fabs(f) - cr[GTC_R];
  // Unlike C_intsc_lnxcr2, only a line at or outside the circle counts as a touch; a shallow chord
  // keeps its two points.
  if (e >= 0.0 && e <= UNITS.toler) {
    C_geom_v2sto(h, point1);
    C_geom_v2sto(h, point2);
    *iret = 1;
  } else if (e > UNITS.toler) {
    *iret = 2;
  } else {
    chord_points(ln, h, std::sqrt(std::fmax(0.0, cr[GTC_R] * cr[GTC_R] - f * f)), point1, point2);
    *iret = 0;
  }
}
