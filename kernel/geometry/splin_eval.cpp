// Blending a stored spline bay into cubic polynomials and evaluating the
// blended bay (point, tangent, offset curve).
//
// Reads UNITS.toler (whether an offset is applied in C_splin_baypt). No
// allocation, no state between calls.
//
// BLNDED: 12 doubles, 4 rows (u^3, u^2, u, 1) by 3 columns (X, Y, W); the
// curve point is (X/W, Y/W). W is 1 + a u (1 - u) with a = w0'/w0 for a
// rational bay and 1 for a polynomial one.
#include "splin.h"
#include "units.h"

#include <cmath>

void C_splin_blnbay(const double* bay, double* b) {
  const double* p0 = bay;
  const double* t0 = bay + 2;
  const double* t1 = bay + 8;
  const double* p1 = bay + 10;
  const bool rational = bay[5] != 0.0 && bay[4] != 0.0;
  const double a = rational ? bay[5] / bay[4] : 0.0;
  for (int i = 0; i < 2; ++i) {
    if (rational) {
      b[i] = (a + 2.0) * (p0[i] - p1[i]) + t0[i] + t1[i];
      b[3 + i] = 3.0 * (p1[i] - p0[i]) - 2.0 * (a * p0[i] + t0[i]) + a * p1[i] - t1[i];
      b[6 + i] = a * p0[i] + t0[i];
    } else {
      b[i] = 2.0 * (p0[i] - p1[i]) + t0[i] + t1[i];
      b[3 + i] = 3.0 * (p1[i] - p0[i]) - 2.0 * t0[i] - t1[i];
      b[6 + i] = t0[i];
    }
    b[9 + i] = p0[i];
  }
  b[2] = 0.0;
  b[5] = rational ? -a : 0.0;
  b[8] = rational ? a : 0.0;
  b[11] = 1.0;
}

void C_splin_baypt(double u, const double* b, double offset, double* point, double* tangnt) {
  const double w = ((b[2] * u + b[5]) * u + b[8]) * u + b[11];
  const double wd = (3.0 * b[2] * u + 2.0 * b[5]) * u + b[8];
  for (int i = 0; i < 2; ++i) {
    point[i] = (((b[i] * u + b[3 + i]) * u + b[6 + i]) * u + b[9 + i]) / w;
    const double xd = (3.0 * b[i] * u + 2.0 * b[3 + i]) * u + b[6 + i];
    tangnt[i] = (xd - wd * point[i]) / w;
  }
  if (std::fabs(offset) < UNITS.toler) return;
  const double t = std::hypot(tangnt[0], tangnt[1]);
  const double left[2] = {-tangnt[1], tangnt[0]};
  if (t <= UNITS.toler) {
    if (t != 0.0) {
      point[0] += offset * left[0] / t;
      point[1] += offset * left[1] / t;
    }
    return;
  }
  const double wdd = 6.0 * b[2] * u + 2.0 * b[5];
  double c2[2];
  for (int i = 0; i < 2; ++i) {
    const double xdd = 6.0 * b[i] * u + 2.0 * b[3 + i];
    c2[i] = (xdd - wdd * point[i] - 2.0 * wd * tangnt[i]) / w;
  }
  // Radius of curvature from the part of C'' normal to the tangent.
  const double along = (c2[0] * tangnt[0] + c2[1] * tangnt[1]) / (t * t);
  const double n = std::hypot(c2[0] - along * tangnt[0], c2[1] - along * tangnt[1]);
  const double r = n == 0.0 ? 0.0 : t * t / n;
  point[0] += offset * left[0] / t;
  point[1] += offset * left[1] / t;
  if (r != 0.0) {
    const double s = (tangnt[0] * c2[1] - tangnt[1] * c2[0]) < 0.0 ? 1.0 : -1.0;  // +1: turning right
    tangnt[0] *= 1.0 + s * offset / r;
    tangnt[1] *= 1.0 + s * offset / r;
  }
}

namespace {

// Point (divided by W for itype 1) and, when `derivative` is set, the
// derivative D of C_splin_bayptx.
void splin_point(double u, const double* b, int32_t itype, double* point, double* derivative) {
  const double w = ((b[2] * u + b[5]) * u + b[8]) * u + b[11];
  const double wd = 2.0 * b[5] * u + b[8];
  for (int i = 0; i < 2; ++i) {
    const double x = ((b[i] * u + b[3 + i]) * u + b[6 + i]) * u + b[9 + i];
    point[i] = itype == 1 ? x / w : x;
    if (derivative != nullptr) {
      const double xd = (3.0 * b[i] * u + 2.0 * b[3 + i]) * u + b[6 + i];
      derivative[i] = itype == 1 ? (xd - wd * point[i]) / w : xd;
    }
  }
}

}  // namespace

void C_splin_bayptx(double u, const double* b, double offset, double* point, int32_t itype) {
  double d[2];
  splin_point(u, b, itype, point, offset != 0.0 ? d : nullptr);
  if (offset == 0.0) return;
  const double len = std::hypot(d[0], d[1]);
  if (len == 0.0) return;
  point[0] += offset * -d[1] / len;
  point[1] += offset * d[0] / len;
}

void C_splin_bayptz(double u, const double* b, double offset, double* point, int32_t itype) {
  C_splin_bayptx(u, b, offset, point, itype == 1 ? 1 : 0);
}

void C_splin_baypty(double u, const double* b, double* vector, int32_t itype) {
  double point[2];
  splin_point(u, b, itype, point, vector);
}

int32_t C_splin_betwen(double a, double b, double c) { return ((b < a && a < c) || (c < a && a < b)) ? 1 : 0; }
