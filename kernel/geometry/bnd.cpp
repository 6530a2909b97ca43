// Boundary routines: tolerance factors scaled by the model tolerance and
// the comparisons using them, the points of a trimmed line-spline, a
// multi-line turned into a line-spline element, the foot of a point on a
// line, a point's position on a spline, and the approximation of a spline
// by circular arcs and lines within a tolerance.
//
// Reads UNITS.toler; reads and stores elements through the element store.
//
// Invariants:
//   1. C_bnd_cvtlnspl reads only points the line-spline holds and
//      C_bnd_cvtmltln only multi-lines of at most kMaxMultiLinePoints
//      points whose block is no longer than they need (its work buffer is
//      never overrun).
//   2. The deviation searches halve their interval on every step, so they
//      end within the precision of a double.
#include "geometry_blocks.h"
#include "geometry.h"
#include "elmtypes.h"
#include "layer.h"
#include "numfunc.h"
#include "splin.h"
#include "units.h"

#include <cmath>
#include <cstring>

namespace {

// Indexed by the iopt of C_bnd_gettoler: option 15, for example, allows 30 times the model
// tolerance. An option outside 0 to 19 counts as factor 1.
constexpr double kTolerFactor[20] = {1, 1, 10, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 30, 50, 60, 20, 50};
constexpr int32_t kMaxMultiLinePoints = 399;
constexpr int32_t kLineSpline = 3;
constexpr int32_t kBayHits = 50;
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Point of a blended bay at u with the offset.
void bay_at(const double* b, double offset, double u, double* p) {
  double t[2];
  C_splin_baypt(u, b, offset, p, t);
}

// Largest deviation of the bay portion [s, e] by the halving search;
// `dev` measures one point.
template <class Dev>
double deviation(const double* b, double offset, double s, double e, Dev dev) {
  // Measures at one and three quarters of the interval and goes on in the half with the larger
  // value: from 0 to 1 it samples 0.25 and 0.75, then perhaps 0.125 and 0.375. It ends as soon as
  // a step finds nothing larger.
  double best = 0.0;
  for (;;) {
    double p1[2], p2[2];
    bay_at(b, offset, (3.0 * s + e) / 4.0, p1);
    bay_at(b, offset, (s + 3.0 * e) / 4.0, p2);
    const double d1 = dev(p1), d2 = dev(p2);
    const double larger = d1 > d2 ? d1 : d2;
    // Written as a negation so that a value that is not a number ends the search as well.
    if (!(larger > best)) return best;
    best = larger;
    const double mid = (s + e) / 2.0;
    if (d1 > d2) e = mid;
    else s = mid;
    if (!(e > s)) return best;
  }
}

}  // namespace

double C_bnd_gettoler(int32_t iopt) {
  const double f = iopt >= 0 && iopt < 20 ? kTolerFactor[iopt] : 1.0;
  return f * UNITS.toler;
}

void C_ptvpt(const double* data1, const double* data2, double* d) { *d = dist(data1, data2); }

int32_t C_bnd_chktoler(int32_t iopt, const double* end1, const double* end2) {
  // The comparison is strict: points exactly one tolerance apart count as different and return 1.
  return dist(end1, end2) < C_bnd_gettoler(iopt) ? 0 : 1;
}

// Writes the point count as a double, followed by the points with both ends cut to the trimmed
// range. The caller's array must hold 1 + 2 * (e - s + 2) doubles; a range from segment 2 to
// segment 4 takes four points and so 9 doubles.
int32_t C_bnd_cvtlnspl(ELMPTR elmptr, double* dataptr) {
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  double range[4] = {};
  if (C_mgqry_retrve(elmptr, 4, 0, range) != 0) return 100;
  C_splin_spinfo(elmptr, &n, &b1, &u1, &b2, &u2, &off);
  // Must come before the conversion to int32_t, which is undefined for values that are not finite.
  if (!(std::isfinite(range[0]) && std::isfinite(range[2]))) return 100;
  const double sd = std::trunc(range[0]), ed = std::trunc(range[2]);
  if (ed < sd || sd < 1.0 || ed > double(n)) return 100;  // outside the points held
  const int32_t s = int32_t(sd), e = int32_t(ed);
  const int32_t npts = e - s + 2;
  // Four range doubles precede the points, so point s starts at double 2 * s + 2, which is 4 for
  // the first point.
  if (C_mgqry_retrve(elmptr, 2 * npts, 2 * s + 2, dataptr + 1) != 0) return 100;
  double* p = dataptr + 1;
  // Kept before the array is overwritten: when both ends lie on one segment, each is computed from
  // the two original points. From (0, 0) to (10, 0) with parameters 0.25 and 0.75, they become 2.5
  // and 7.5.
  const double ps[2] = {p[0], p[1]}, ps1[2] = {p[2], p[3]};
  const double ru1 = range[1], ru2 = range[3];
  if (s == e) {
    p[0] = ps[0] + ru1 * (ps1[0] - ps[0]), p[1] = ps[1] + ru1 * (ps1[1] - ps[1]);
    p[2] = ps1[0] - (1.0 - ru2) * (ps1[0] - ps[0]), p[3] = ps1[1] - (1.0 - ru2) * (ps1[1] - ps[1]);
  } else {
    p[0] = ps[0] + ru1 * (ps1[0] - ps[0]), p[1] = ps[1] + ru1 * (ps1[1] - ps[1]);
    // At least three points are present here, so the last segment does not use the first point,
    // which has already been moved.
    double* pe = p + 2 * (npts - 2);
    const double a[2] = {pe[0], pe[1]}, b[2] = {pe[2], pe[3]};
    pe[2] = a[0] + ru2 * (b[0] - a[0]), pe[3] = a[1] + ru2 * (b[1] - a[1]);
  }
  dataptr[0] = double(npts);
  return 0;
}

int32_t C_bnd_cvtmltln(ELMPTR elmptr, ELMPTR* newptr) {
  constexpr int32_t kMaxWords = 2 * (1 + 2 * kMaxMultiLinePoints);
  double count = 0.0;
  const int32_t words = C_mgqry_getdleng(elmptr);
  if (C_mgqry_retrve(elmptr, 1, 0, &count) != 0 || !std::isfinite(count)) return 100;
  const double n = std::trunc(count);
  // The upper limit is tested first, so the conversion of n to an integer further on stays in
  // range. The block must be long enough for all its points and short enough for the buffer.
  if (n > kMaxMultiLinePoints || n < 2 || words > kMaxWords || words < 2 * (1 + 2 * int32_t(n))) return 100;
  int32_t buf[6 + kMaxWords];
  // A line-spline begins with start segment, start parameter, end segment and end parameter. Only
  // three are placed here; the multi-line's count lands in the fourth place and is overwritten
  // with 1. Five points give 1, 0, 4, 1.
  const double head[3] = {1.0, 0.0, n - 1.0};
  std::memcpy(buf, head, sizeof head);
  if (C_mgqry_retrve_l(elmptr, words, 0, buf + 6) != 0) return 100;
  const double u2 = 1.0;
  std::memcpy(buf + 6, &u2, sizeof u2);  // the count becomes the end parameter
  int32_t hd[8] = {ELM_SPLINE, kLineSpline, 1, 0, 0, 0, 0, 0}, name = 0, err = 0;
  C_layer_setelm_mode(0);  // a work element: kept off the layer bookkeeping
  C_mgcrt_stoelt_l(hd, words + 6, buf, &name, newptr, &err);
  // Set back before the result is looked at, so a failed store also restores the mode.
  C_layer_setelm_mode(1);
  return err;
}

// Returns 0 when the foot lies between the line's ends, 1 before the start and 2 beyond the end,
// plus 3 when the point is off the line. For the x axis from 0 to 10, the point (12, 5) gives 5
// and the foot (12, 0). The normal must have unit length, and the ends are compared without
// tolerance.
int32_t C_bnd_chklnonp(const double* lndata, const double* ptdata, double* prpnt) {
  const double a = lndata[0], b = lndata[1], d = lndata[2];
  const double t = b * ptdata[0] - a * ptdata[1];
  const int32_t code = t > lndata[4] ? 2 : (t < lndata[3] ? 1 : 0);
  const double g = a * ptdata[0] + b * ptdata[1] - d;
  prpnt[0] = ptdata[0] - g * a;
  prpnt[1] = ptdata[1] - g * b;
  return std::fabs(g) <= C_bnd_gettoler(1) ? code : code + 3;
}

void C_bnd_getlnend(const double* data, double* xy1, double* xy2) {
  double xy[4];
  C_geom_gglinexy(data, xy);
  xy1[0] = xy[0], xy1[1] = xy[1];
  xy2[0] = xy[2], xy2[1] = xy[3];
}

// A point element gives its own position whatever dir is; otherwise 0 selects the start and any
// other value the end. On failure point is left unchanged, so the caller has to preset it to
// notice.
void C_bnd_getendp(ELMPTR ptr, int32_t dir, double* point) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  if (C_mgqry_gethdr(ptr, &gt, &sgt, &sho, &len) != 0) return;
  if (gt == ELM_POINT) {
    (void)C_mgqry_retrve(ptr, 2, 0, point);
    return;
  }
  double p1[2], p2[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(ptr, p1, p2, v1, v2, &iret);
  if (iret != 0) return;
  point[0] = dir == 0 ? p1[0] : p2[0];
  point[1] = dir == 0 ? p1[1] : p2[1];
}

int32_t C_bnd_getptbay(ELMPTR splptr, const double* point, int32_t* bayno, double* uval) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  if (C_mgqry_gethdr(splptr, &gt, &sgt, &sho, &len) != 0 || gt != ELM_SPLINE) return 2;
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(splptr, &n, &b1, &u1, &b2, &u2, &off);
  double hits[6 * kBayHits];
  int32_t nhit = 0, full = 0;
  // Projects on all bays, not only the trimmed part, so hits outside the range still have to be
  // filtered out below.
  C_splin_prjrp(point, splptr, 1, n, 0.0, 1.0, off, kBayHits, &nhit, hits, &full);
  if (nhit == 0) return 3;
  const double from = double(b1) + u1, to = double(b2) + u2;
  // Bay number plus parameter makes one running value. A range whose end is below its start passes
  // the closing point: from 7.5 to 2.25, a hit at 1.0 is inside and one at 5.0 is not.
  const bool wraps = to < from;
  for (int32_t i = 0; i < nhit; ++i) {
    const double* h = hits + 6 * i;
    const int32_t bay = C_func1_nint(h[4]);
    const double g = double(bay) + h[5];
    const bool inside = wraps ? (g >= from || g <= to) : (from <= g && g <= to);
    // The first hit that lies in the range and within the wide tolerance of option 15 is taken,
    // even if a later one is nearer.
    if (inside && C_bnd_chktoler(15, h, point) == 0) {
      *bayno = bay;
      *uval = h[5];
      return 0;
    }
  }
  return 1;
}

// Puts a circle through three points and returns 0, or a line from the first to the third and
// returns 1 when they are nearly in line. The code is 2 when C_geom_ptlpt finds no line between
// these two. The same array holds either result.
int32_t C_crpt3(const double* point, double* circle) {
  const double* p1 = point;
  const double* p2 = point + 2;
  const double* p3 = point + 4;
  const double v1[2] = {p2[0] - p1[0], p2[1] - p1[1]}, v2[2] = {p3[0] - p1[0], p3[1] - p1[1]};
  const double c = v1[0] * v2[1] - v1[1] * v2[0];
  const double l1 = v1[0] * v1[0] + v1[1] * v1[1], l2 = v2[0] * v2[0] + v2[1] * v2[1];
  // The quotient is the sine of the angle at the first point. The negated test also catches
  // coincident points, where 0 / 0 is not a number.
  if (!(std::fabs(c) / std::sqrt(l1 * l2) >= 1e-5)) {
    int32_t iret = 0;
    C_geom_ptlpt(p1, p3, circle, &iret);
    return iret == 1 ? 2 : 1;
  }
  // Centre relative to the first point, by the cross product. For (0, 0), (1, 1), (2, 0): c = -2,
  // l1 = 2, l2 = 4, so the centre is (1, 0) and the radius 1.
  const double cx = p1[0] + (l1 * v2[1] - l2 * v1[1]) / (2.0 * c);
  const double cy = p1[1] + (l2 * v1[0] - l1 * v2[0]) / (2.0 * c);
  double a1 = C_func1_atanx(p1[1] - cy, p1[0] - cx), a2 = C_func1_atanx(p3[1] - cy, p3[0] - cx);
  double am = C_func1_atanx(p2[1] - cy, p2[0] - cx);
  while (a2 <= a1) a2 += kTwoPi;
  while (am <= a1) am += kTwoPi;
  circle[0] = cx, circle[1] = cy, circle[2] = std::hypot(p1[0] - cx, p1[1] - cy);
  // The middle point decides which way round the arc runs. In that example the first point is at
  // pi, the last at 2 pi and the middle at 2.5 pi, past the last, so the arc is stored from 0 to
  // pi.
  if (am > a2) {
    circle[3] = a2 - kTwoPi, circle[4] = a1;  // from p3 to p1
  } else {
    circle[3] = a1, circle[4] = a2;
  }
  return 0;
}

double C_cktlsc(const double* circle, const double* bay, double offset, double start_val, double end_val) {
  return deviation(bay, offset, start_val, end_val,
                   [&](const double* p) { return std::fabs(std::hypot(p[0] - circle[0], p[1] - circle[1]) - circle[2]); });
}

double C_cktlsl(const double* line, const double* bay, double offset, double start_val, double end_val) {
  return deviation(bay, offset, start_val, end_val,
                   [&](const double* p) { return std::fabs(line[0] * p[0] + line[1] * p[1] - line[2]); });
}

// Finds the longest piece from start_val, by repeated halving of the end, that one arc or line
// matches within toler. Returns 0 for an arc, 1 for a line and 2 for failure; current_val is set
// only on success.
int32_t C_getcr(const double* bay, double offset, double start_val, double end_val, double toler, double* current_val,
                double* circle) {
  double pts[6];
  bay_at(bay, offset, start_val, pts);
  bay_at(bay, offset, end_val, pts + 4);
  double c = end_val;
  for (;;) {
    const double m = (start_val + c) / 2.0;
    bay_at(bay, offset, m, pts + 2);
    const int32_t kind = C_crpt3(pts, circle);
    if (kind == 2) return 2;
    const double dev = kind == 0 ? C_cktlsc(circle, bay, offset, start_val, c)
                                 : C_cktlsl(circle, bay, offset, start_val, c);
    if (dev <= toler) {
      *current_val = c;
      return kind;
    }
    // When the midpoint equals one of its ends, doubles cannot divide the interval further.
    if (!(m > start_val && m < c)) return 2;  // no smaller piece left
    c = m;
    // The old midpoint becomes the new end point, so only the new midpoint has to be computed in
    // the next round.
    pts[4] = pts[2], pts[5] = pts[3];
  }
}

// Returns the number of pieces, 0 when they would not fit in max, and -1 when a piece cannot be
// approximated. type needs room for max entries and crdata for 5 * max doubles.
int32_t C_bnd_cvttocr(ELMPTR elmptr, double toler, int32_t max, int32_t* type, double* crdata) {
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = 0, u2 = 0, off = 0;
  C_splin_spinfo(elmptr, &n, &b1, &u1, &b2, &u2, &off);
  // An early refusal, since a bay normally needs at least one piece: bays 2 to 5 are four, which
  // already fails for max 4. A range passing the closing point can get by here and is caught by
  // the check at each piece.
  if (b2 - b1 + 1 >= max) return 0;
  SplineBayRun passes[2];
  const int32_t npass = splin_range_runs(n, b1, u1, b2, u2, passes);
  int32_t pieces = 0;
  double stored[SPLIN_BAYDTA_DOUBLES], b[SPLIN_BAYDTA_DOUBLES];
  for (int32_t p = 0; p < npass; ++p) {
    for (int32_t k = passes[p].from_bay; k <= passes[p].to_bay; ++k) {
      C_splin_getbay(elmptr, k, stored);
      C_splin_blnbay(stored, b);
      const double from = k == passes[p].from_bay ? passes[p].from_u : 0.0;
      const double to = k == passes[p].to_bay ? passes[p].to_u : 1.0;
      const double length = C_splin_sparcl(elmptr, k, from, k, to);
      // Short bays get a finer tolerance, one hundredth of their length, but not below a tenth of
      // toler. With toler 0.1, a length of 2 gives 0.02, while 0.5 would give 0.005 and is raised
      // to 0.01.
      const double tol = std::fmax(std::fmin(toler, 0.01 * length), 0.1 * toler);
      for (double u = from; u < to;) {
        double ps[2], pe[2], blk[5];
        int32_t iret = 0;
        bay_at(b, off, u, ps);
        bay_at(b, off, to, pe);
        C_geom_ptlpt(ps, pe, blk, &iret);
        if (iret == 1) break;  // the rest is shorter than the model tolerance
        double reached = to, piece[5];
        const int32_t kind = C_getcr(b, off, u, to, tol, &reached, piece);
        if (kind == 2) return -1;
        // Checked before the write, so the arrays are never overrun; the pieces already stored
        // remain there although 0 is returned.
        if (pieces >= max) return 0;  // one more piece than the caller holds
        std::memcpy(crdata + 5 * pieces, piece, sizeof piece);
        type[pieces++] = kind == 0 ? 3 : 2;
        // The next piece starts exactly where the accepted one ended, so the pieces join without
        // gaps in the parameter.
        u = reached;
      }
    }
  }
  return pieces;
}
