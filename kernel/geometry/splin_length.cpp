// Arc length of a spline between two positions and of one blended bay: an
// adaptive subdivision of the parameter range (at most kStack intervals
// pending) with five-point Gauss-Legendre quadrature on the flat intervals,
// and the offset curve's change of length from the turn of its tangent.
//
// Reads UNITS.toler; reads spline elements through splin.h. No state.
#include "splin.h"
#include "units.h"

#include <cmath>

namespace {

constexpr int32_t kStack = 20;
constexpr double kPi = 3.14159265358979323846;
// Five-point Gauss-Legendre on [0, 1], as stored to eight digits.
constexpr double kNodes[5] = {0.04691008, 0.23076535, 0.5, 0.76923466, 0.95308992};
constexpr double kWeights[5] = {0.11846345, 0.23931434, 0.28444445, 0.23931434, 0.11846345};
constexpr double kFlatness = 1.01007550314386;

struct Interval {
  double ua, ub;
  double a[2], b[2];  // the curve points at ua and ub
};

double dist2(const double* p, const double* q) { return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]); }

}  // namespace

double C_splin_baylnx(const double* bay, double offset, double u1, double u2, int32_t itype) {
  auto point = [&](double u, double* p) { C_splin_bayptz(u, bay, 0.0, p, itype); };
  auto speed = [&](double u) {
    double d[2];
    C_splin_baypty(u, bay, d, itype);
    return std::hypot(d[0], d[1]);
  };
  auto quadrature = [&](double ua, double ub) {
    const double h = ub - ua;
    double sum = 0.0;
    for (int k = 0; k < 5; ++k) sum += kWeights[k] * speed(ua + h * kNodes[k]);
    return h * sum;
  };
  Interval stack[kStack];
  int32_t top = 0;
  const double um = (u1 + u2) / 2.0;
  double pm[2];
  point(um, pm);
  stack[0].ua = u1, stack[0].ub = um;
  point(u1, stack[0].a);
  stack[0].b[0] = pm[0], stack[0].b[1] = pm[1];
  stack[1].ua = um, stack[1].ub = u2;
  stack[1].a[0] = pm[0], stack[1].a[1] = pm[1];
  point(u2, stack[1].b);
  top = 2;
  double total = 0.0;
  const double tol = UNITS.toler;
  while (top > 0) {
    Interval& iv = stack[top - 1];
    const double mid = (iv.ua + iv.ub) / 2.0;
    double m[2];
    point(mid, m);
    const double a2 = dist2(iv.a, m), b2 = dist2(iv.b, m), c2 = dist2(iv.b, iv.a);
    bool flat_test = false, subdivide = false;
    double accepted = 0.0;
    if (a2 < tol && b2 < tol) {
      flat_test = true;
    } else {
      const double q = b2 < tol ? b2 / a2 : a2 / b2;
      if (q > 1500.0 || q < 0.00067) accepted = std::sqrt(a2) + std::sqrt(b2);
      else if (q > 25.0 || q < 0.04) subdivide = true;
      else flat_test = true;
    }
    if (flat_test) {
      const double f = kFlatness * c2 - a2 - b2;
      if (f * f >= 4.0 * a2 * b2) accepted = quadrature(iv.ua, iv.ub);
      else subdivide = true;
    }
    if (subdivide && top == kStack) {
      subdivide = false;
      accepted = quadrature(iv.ua, iv.ub);
    }
    if (subdivide) {
      // The top keeps the upper half; the lower half goes on top of it.
      const Interval lower{iv.ua, mid, {iv.a[0], iv.a[1]}, {m[0], m[1]}};
      iv.ua = mid;
      iv.a[0] = m[0], iv.a[1] = m[1];
      stack[top++] = lower;
      continue;
    }
    total += accepted;
    --top;
  }
  if (offset == 0.0) return total;
  double d1[2], d2[2];
  C_splin_baypty(u1, bay, d1, itype);
  C_splin_baypty(u2, bay, d2, itype);
  double turn = std::atan2(d1[1], d1[0]) - std::atan2(d2[1], d2[0]);
  if (turn > kPi) turn -= 2.0 * kPi;
  if (turn < -kPi) turn += 2.0 * kPi;
  return std::fabs(total + offset * turn);
}

double C_splin_sparcl(ELMPTR splptr, int32_t bay1x, double u1x, int32_t bayx, double ux) {
  int32_t n = -1, b1 = 0, b2 = 0;
  double t1 = 0.0, t2 = 0.0, offset = 0.0;
  C_splin_spinfo(splptr, &n, &b1, &t1, &b2, &t2, &offset);
  if (n < 0) return 0.0;  // not a spline
  SplineBayRun passes[2];
  const int32_t npass = splin_range_runs(n, bay1x, u1x, bayx, ux, passes);
  double total = 0.0, bay[SPLIN_BAYDTA_DOUBLES], b[SPLIN_BAYDTA_DOUBLES];
  for (int32_t p = 0; p < npass; ++p) {
    for (int32_t k = passes[p].from_bay; k <= passes[p].to_bay; ++k) {
      C_splin_getbay(splptr, k, bay);
      C_splin_blnbay(bay, b);
      const double from = k == passes[p].from_bay ? passes[p].from_u : 0.0;
      const double to = k == passes[p].to_bay ? passes[p].to_u : 1.0;
      total += C_splin_baylnx(b, offset, from, to, bay[5] != 0.0 ? 1 : 0);
    }
  }
  return total;
}
