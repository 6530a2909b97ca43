// Ellipse splines: an ellipse record (centre, two conjugate semi-diameters,
// start and end angle) becomes a spline of sub type 1 made of four rational
// quarter bays, trimmed to the arc by projecting its ends onto it; a circle
// record goes the same way; and an ellipse spline gives back its principal
// axes and, for annotation ellipses, its centre, end points and angles.
//
// Reads UNITS.toler; stores elements (the spline, a temporary spline for
// the trim) through the element store.
//
// Invariants:
//   1. The bays always start at parameter angle 0; the bay ends use the
//      exact direction cosines (1, 0), (0, 1), (-1, 0), (0, -1).
//   2. The temporary element of a trim is erased before returning.
#include "splin.h"
#include "elmtypes.h"
#include "numfunc.h"
#include "units.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.570796326794897;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kEllipseW = 1.1715728752538082, kEllipseWd = 0.6862915010152326;
constexpr double kHalfSqrt2 = 0.707106781186545;
constexpr int32_t kEllipseSub = 1;
constexpr int32_t kPayloadDoubles = 47;  // 94 words: range, four bays, final point, offset-spline words

// C + cos·V1 + sin·V2.
void ellipse_point(const double* el, double c, double s, double* p) {
  p[0] = el[0] + c * el[2] + s * el[4];
  p[1] = el[1] + c * el[3] + s * el[5];
}

// The point at angle a: angle 0 and exactly 2 pi use (1, 0).
void ellipse_at(const double* el, double a, double* p) {
  if (a == 0.0 || a == kTwoPi) ellipse_point(el, 1.0, 0.0, p);
  else ellipse_point(el, std::cos(a), std::sin(a), p);
}

// The spline element's header for the store.
void spline_header(int32_t* hd) {
  const int32_t h[8] = {ELM_SPLINE, kEllipseSub, 1, 0, 0, 0, 0, 0};
  std::memcpy(hd, h, sizeof h);
}

// Trim position of a point on the temporary spline, or the default.
void trim_at(const double* pt, ELMPTR tmp, double* bay_u, double dbay, double du) {
  double p[2], t[2], u = 0.0;
  int32_t bay = 0, iret = 1;
  C_splin_ptxrp(pt, tmp, pt, p, t, &bay, &u, &iret);
  bay_u[0] = iret == 0 ? double(bay) : dbay;
  bay_u[1] = iret == 0 ? u : du;
}

bool is_ellipse_spline(ELMPTR p) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  return C_mgqry_gethdr(p, &gt, &sgt, &sho, &len) == 0 && gt == ELM_SPLINE && sgt == kEllipseSub;
}

}  // namespace

void C_splin_cvelrp2(const double* eldata, double* rp, int32_t* iret) {
  *iret = 0;
  static constexpr double kCos[5] = {1, 0, -1, 0, 1}, kSin[5] = {0, 1, 0, -1, 0};
  std::memset(rp, 0, sizeof(double) * kPayloadDoubles);
  rp[0] = 1, rp[1] = 0, rp[2] = 4, rp[3] = 1;
  for (int k = 0; k < 4; ++k) {
    double s[2], e[2];
    ellipse_point(eldata, kCos[k], kSin[k], s);
    ellipse_point(eldata, kCos[k + 1], kSin[k + 1], e);
    const double corner[2] = {s[0] + e[0] - eldata[0], s[1] + e[1] - eldata[1]};
    double* b = rp + 4 + 10 * k;
    b[0] = s[0], b[1] = s[1];
    b[2] = kSqrt2 * (corner[0] - s[0]), b[3] = kSqrt2 * (corner[1] - s[1]);
    b[4] = kEllipseW, b[5] = -kEllipseWd, b[6] = kEllipseW, b[7] = kEllipseWd;
    b[8] = kSqrt2 * (e[0] - corner[0]), b[9] = kSqrt2 * (e[1] - corner[1]);
    if (k == 3) rp[44] = e[0], rp[45] = e[1];
  }
  const double ts = eldata[6], te = eldata[7];
  if (ts == 0.0 && te == kTwoPi) return;  // the full ellipse
  double start[2], end[2];
  ellipse_at(eldata, ts, start);
  ellipse_at(eldata, te, end);
  if (!(std::hypot(start[0] - end[0], start[1] - end[1]) > UNITS.toler)) return;  // closed: the full range
  int32_t hd[8], name = 0, err = 0;
  spline_header(hd);
  int32_t words[2 * kPayloadDoubles];
  std::memcpy(words, rp, sizeof words);
  ELMPTR tmp{};
  C_mgcrt_stoelt_l(hd, 2 * kPayloadDoubles, words, &name, &tmp, &err);
  if (err != 0) {
    *iret = err;
    return;
  }
  trim_at(start, tmp, rp, 1.0, 0.0);
  trim_at(end, tmp, rp + 2, 4.0, 1.0);
  int32_t erased = 0;
  C_mgers_erasee(tmp, &erased);
}

void C_splin_cvelrp(const double* eldata, ELMPTR* rppntr, int32_t* iret) {
  double rp[kPayloadDoubles];
  C_splin_cvelrp2(eldata, rp, iret);
  if (*iret != 0) return;
  int32_t hd[8], name = 0, err = 0, words[2 * kPayloadDoubles];
  spline_header(hd);
  std::memcpy(words, rp, sizeof words);
  C_mgcrt_stoelm_l(hd, 2 * kPayloadDoubles, words, &name, rppntr, &err);
  *iret = err;
}

void C_splin_cvcrrp(const double* crdata, ELMPTR* rppntr, int32_t* iret) {
  const double el[8] = {crdata[0], crdata[1], crdata[2], 0, 0, crdata[2], crdata[3], crdata[4]};
  C_splin_cvelrp(el, rppntr, iret);
}

void C_splin_cvrpel(ELMPTR rppntr, double* eldata, int32_t* iret) { C_splin_cvrpe2(rppntr, eldata, iret); }

void C_splin_cvrpe2(ELMPTR rppntr, double* eldata, int32_t* iret) {
  *iret = 1;
  if (!is_ellipse_spline(rppntr)) return;
  double b1[SPLIN_BAYDTA_DOUBLES], b2[SPLIN_BAYDTA_DOUBLES];
  C_splin_getbay(rppntr, 1, b1);
  C_splin_getbay(rppntr, 2, b2);
  const double c[2] = {(b1[0] + b2[10]) / 2.0, (b1[1] + b2[11]) / 2.0};
  const double phi1 = C_func1_atanx(b1[3], b1[2]), phi2 = C_func1_atanx(b1[9], b1[8]);
  double r = phi2 - phi1;
  const double l = std::hypot(b1[2], b1[3]) * kHalfSqrt2, h = std::hypot(b1[8], b1[9]) * kHalfSqrt2;
  if (std::fmin(l, h) < 0.001 * std::fmax(l, h)) r = kHalfPi;
  const double s = std::fabs(2.0 * l * h * std::sin(r)), m = h * h + l * l;
  const double o = std::sqrt(m + s), t = m - s <= 0.0 ? 0.0 : std::sqrt(m - s);
  const double a = (o + t) / 2.0, b = (o - t) / 2.0;
  double alpha = 0.0;
  if (a == b) {
    alpha = 0.0;
  } else if (b == 0.0) {
    alpha = l >= h ? phi1 : phi2;
  } else {
    const double d[2] = {b1[0] - c[0], b1[1] - c[1]};
    const double cl = std::hypot(d[0], d[1]);
    const double q = (cl * cl - b * b) / (a * a - b * b);
    const double dangle = C_func1_atanx(d[1], d[0]);
    if (q >= 0.999999) {
      alpha = dangle;
    } else if (q <= 1e-6) {
      alpha = phi1;
    } else {
      const double x = a * std::sqrt(q) / cl;
      double beta = x >= 1.0 ? 0.0 : (x <= -1.0 ? kPi : std::acos(x));
      if (std::tan(r) < 0.0) beta = -beta;
      alpha = dangle - beta;
    }
  }
  eldata[0] = c[0], eldata[1] = c[1];
  eldata[2] = a * std::cos(alpha), eldata[3] = a * std::sin(alpha);
  eldata[4] = b * std::cos(alpha + kHalfPi), eldata[5] = b * std::sin(alpha + kHalfPi);
  eldata[6] = 0.0, eldata[7] = kTwoPi;
  *iret = 0;
}

void C_fkan1_cvelel(ELMPTR ptr, double* el2dta, int32_t* iret) {
  double el[8];
  C_splin_cvrpel(ptr, el, iret);
  if (*iret != 0) return;
  int32_t n = 0, bay1 = 0, bay2 = 0;
  double u1 = 0.0, u2 = 0.0, offset = 0.0;
  C_splin_spinfo(ptr, &n, &bay1, &u1, &bay2, &u2, &offset);
  auto at = [&](int32_t bay, double u, double* p) {
    double stored[SPLIN_BAYDTA_DOUBLES], b[SPLIN_BAYDTA_DOUBLES], t[2];
    C_splin_getbay(ptr, bay, stored);
    C_splin_blnbay(stored, b);
    C_splin_baypt(u, b, offset, p, t);
  };
  double first[2], start[2], end[2];
  at(bay1, u1, start);
  at(bay2, u2, end);
  at(1, 0.0, first);
  el2dta[0] = el[0], el2dta[1] = el[1];
  el2dta[4] = start[0], el2dta[5] = start[1];
  el2dta[6] = end[0], el2dta[7] = end[1];
  el2dta[8] = C_func1_atanx(first[1] - el[1], first[0] - el[0]);
  el2dta[9] = C_func1_atanx(start[1] - el[1], start[0] - el[0]);
  el2dta[10] = C_func1_atanx(end[1] - el[1], end[0] - el[0]);
  *iret = 0;
}
