// Spline and line-spline converters of the import front end: a spline
// element (type 15, sub types 0, 1, 2, 4) becomes polylines sampled bay by
// bay at equal parameter steps whose number follows from the bay's control
// polygon; a line-spline (sub type 3) becomes the polyline of its bay ends.
// Both split the element at its hidden pieces with the position walk.
//
// Reads the element store and the spline bays (splin.h); appends polyline
// records (qdimport.h); changes the element's header line style only for
// the length of a hidden stretch.
//
// Invariants:
//   1. A range is drawn only when its start and end bays lie in 1 .. the
//      bay count and every bay it crosses is usable: finite, with a weight
//      that does not vanish on it (a = w0'/w0 above -4) and a chord
//      (|dx| + |dy|) of at most 1e9. A closed bay is sampled like any other.
//   2. A bay's estimate is at most kMaxBayPoints and a range's at most
//      kMaxRangePoints, so the point buffer is bounded by what the range can
//      hold; the points written never exceed the estimate.
#include "qdconvert.h"
#include "qdconv_int.h"
#include "qdimport.h"
#include "elmstore.h"
#include "splin.h"
#include "subcore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kLineSpline = 3;
constexpr double kTangentFactor = 0.334;     // control points from the end tangents
constexpr double kParallel = 0.01;           // |determinant| below it: control lines parallel
constexpr double kCoincide = 1e-5;           // position test
constexpr double kLongestChord = 1e9;        // |dx| + |dy| of a usable bay
constexpr double kShortPolygon = 5.0;        // control polygons below it get 4 points
constexpr double kVanishingWeight = -4.0;    // a = w0'/w0 at or below it: W(1/2) <= 0
constexpr int32_t kMaxBayPoints = 44724;     // the estimate of a 1e9-long control polygon
constexpr int64_t kMaxRangePoints = 4000000;

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

bool usable(const double* bay) {
  for (int i = 0; i < SPLIN_BAYDTA_DOUBLES; ++i)
    if (!std::isfinite(bay[i])) return false;
  if (bay[4] != 0.0 && bay[5] != 0.0 && bay[5] / bay[4] <= kVanishingWeight) return false;
  return std::fabs(bay[0] - bay[10]) + std::fabs(bay[1] - bay[11]) <= kLongestChord;
}

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

// Estimated points of a usable bay from its control polygon.
int32_t estimate(const double* bay) {
  double c[10];
  QDIMPORT_local_PolySpline(bay, bay + 10, bay + 2, bay + 8, c);
  const double len = dist(c + 2, c) + dist(c + 4, c + 2) + dist(c + 6, c + 4);
  if (!(len >= kShortPolygon)) return 4;
  const double rho = dist(c + 6, c) / len;
  const double a = rho < 1.0 ? std::sqrt(1.0 - rho) : 0.0;
  const double n = 2.0 * std::trunc(std::sqrt(len * a * 0.5) + 2.0);
  return n >= kMaxBayPoints ? kMaxBayPoints : int32_t(n);
}

// A range in one pass along the bays: (bay1, u1) to (bay2, u2).
struct Run {
  int32_t bay1;
  double u1;
  int32_t bay2;
  double u2;
};

// Splits a checked range into its runs (two when it wraps past the last
// bay); the number of runs.
int32_t runs_of(int32_t nbays, int32_t jmin, double u1, int32_t jmax, double u2, Run* runs) {
  if (jmin > jmax || (jmin == jmax && u1 > u2)) {
    runs[0] = Run{jmin, u1, nbays, 1.0};
    runs[1] = Run{1, 0.0, jmax, u2};
    return 2;
  }
  runs[0] = Run{jmin, u1, jmax, u2};
  return 1;
}

// Checks a range (invariant 1) and moves an end at the very end or start of
// a bay to its neighbour; false when it is not drawn.
bool check_range(int32_t nbays, int32_t* jmin, double* u1, int32_t* jmax, double* u2) {
  if (nbays < 1 || *jmin < 1 || *jmin > nbays || *jmax < 1 || *jmax > nbays) return false;
  if (!(*u1 >= 0.0 && *u1 <= 1.0 && *u2 >= 0.0 && *u2 <= 1.0)) return false;
  if (double(*jmin) + *u1 == double(*jmax) + *u2) return false;
  if (*u1 == 1.0) {
    *jmin = *jmin == nbays ? 1 : *jmin + 1;
    *u1 = 0.0;
  }
  if (*u2 == 0.0) {
    *jmax = *jmax == 1 ? nbays : *jmax - 1;
    *u2 = 1.0;
  }
  return true;
}

// Point of bay `bay` (BAYDTA) at u with the offset.
void bay_point(const double* bay, double u, double offset, double* p) {
  double b[SPLIN_BAYDTA_DOUBLES], t[2];
  C_splin_blnbay(bay, b);
  C_splin_baypt(u, b, offset, p, t);
}

// The walk's range drawing: the converter's own by the element's sub type.
int32_t walk_draw(const int32_t* ptr, int32_t nbays, int32_t bay1, double u1, int32_t bay2, double u2, double offset) {
  return QDIMPORT_local_hdsplinedata(ptr, nbays, bay1, bay2, u1, u2, offset);
}

// The converters' shared steps: the whole range, or the position walk over
// the hidden pieces.
int32_t convert(const int32_t* ptr) {
  if (ptr == nullptr) return 0;
  const ELMPTR e = as_elm(ptr);
  int32_t nbays = 0, bay1 = 0, bay2 = 0;
  double u1 = 0.0, u2 = 0.0, offset = 0.0;
  C_splin_spinfo(e, &nbays, &bay1, &u1, &bay2, &u2, &offset);
  if (QDIMPORT_hdutl_gethdnum(ptr) >= 1) {
    qdconv::Pieces pieces;
    if (qdconv::read_pieces(ptr, QD_HD_REC_SPLINE, &pieces) != 0) return 0;
    if (pieces.count >= 1) {
      const double range[4] = {double(bay1), u1, double(bay2), u2};
      return QDIMPORT_hdutl_poswalk(ptr, C_mgqry_getsgt(e), nbays, range, pieces.count, pieces.words,
                                    QDIMPORT_hdutl_elmhdstyle(ptr), offset, walk_draw);
    }
    // No whole piece record: the element is converted whole.
  }
  return walk_draw(ptr, nbays, bay1, u1, bay2, u2, offset);
}

}  // namespace

int32_t QDIMPORT_creatspl(const int32_t* ptr) { return convert(ptr); }

int32_t QDIMPORT_creatlsp(const int32_t* ptr) { return convert(ptr); }

int32_t QDIMPORT_local_hdsplinedata(const int32_t* ptr, int32_t nbays, int32_t bay1, int32_t bay2, double u1, double u2,
                                    double offset) {
  if (ptr == nullptr) return 0;
  return C_mgqry_getsgt(as_elm(ptr)) == kLineSpline ? QDIMPORT_local_creatlsp(ptr, nbays, bay1, u1, bay2, u2, offset)
                                                    : QDIMPORT_local_creatsp(ptr, nbays, bay1, u1, bay2, u2, offset);
}

int32_t QDIMPORT_local_creatsp(const int32_t* ptr, int32_t nbays, int32_t jmin, double u1, int32_t jmax, double u2,
                               double offset) {
  if (ptr == nullptr || !check_range(nbays, &jmin, &u1, &jmax, &u2)) return 0;
  const ELMPTR e = as_elm(ptr);
  Run runs[2];
  const int32_t nruns = runs_of(nbays, jmin, u1, jmax, u2, runs);
  double bay[SPLIN_BAYDTA_DOUBLES];
  int64_t total = 0;
  for (int32_t r = 0; r < nruns; ++r) {
    for (int32_t k = runs[r].bay1; k <= runs[r].bay2; ++k) {
      C_splin_getbay(e, k, bay);
      int32_t n = 0;
      if (QDIMPORT_local_Polyline_number(bay, 0.0, 1.0, &n) != 1) return 0;
      total += n;
    }
  }
  if (total > kMaxRangePoints) return 0;
  auto* pts = static_cast<double*>(C_subcore_malloc(int32_t(total * 2 * int64_t(sizeof(double)))));
  if (pts == nullptr) return 0;
  int32_t counter = 0;
  for (int32_t r = 0; r < nruns; ++r) {
    for (int32_t k = runs[r].bay1; k <= runs[r].bay2; ++k) {
      C_splin_getbay(e, k, bay);
      const double from = k == runs[r].bay1 ? runs[r].u1 : 0.0;
      const double to = k == runs[r].bay2 ? runs[r].u2 : 1.0;
      if (QDIMPORT_local_Polyline_point(bay, from, to, &counter, pts, offset) != 1) {
        C_subcore_free(pts);
        return 0;
      }
    }
  }
  (void)QDIMPORT_set_polyline(ptr, counter / 2, pts);
  C_subcore_free(pts);
  return 1;
}

int32_t QDIMPORT_local_Polyline_number(const double* bay, double /*ustart*/, double /*uend*/, int32_t* ncts) {
  if (!usable(bay)) return 0;
  *ncts = estimate(bay);
  return 1;
}

int32_t QDIMPORT_local_Polyline_point(const double* bay, double u1, double u2, int32_t* counter, double* point,
                                      double off) {
  if (!usable(bay)) return 0;
  double b[SPLIN_BAYDTA_DOUBLES], t[2];
  C_splin_blnbay(bay, b);
  const int32_t m = estimate(bay);
  const double step = 1.0 / double(m - 1);
  auto put = [&](const double* p) {
    point[(*counter)++] = p[0];
    point[(*counter)++] = p[1];
  };
  double p[2];
  if (u1 != 0.0 || off != 0.0) C_splin_baypt(u1, b, off, p, t);
  else p[0] = bay[0], p[1] = bay[1];
  put(p);
  double u = u1;
  for (int32_t j = 2; j <= m && u < u2; ++j) {
    if (j == m && u2 == 1.0) {
      u = 1.0;
      if (off != 0.0) C_splin_baypt(1.0, b, off, p, t);
      else p[0] = bay[10], p[1] = bay[11];
    } else {
      u = std::min(u + step, u2);
      C_splin_baypt(u, b, off, p, t);
    }
    put(p);
  }
  return 1;
}

void QDIMPORT_local_PolySpline(const double* x0, const double* x1, const double* a0, const double* a1,
                               double* points) {
  const double q1[2] = {x0[0] + kTangentFactor * a0[0], x0[1] + kTangentFactor * a0[1]};
  const double q2[2] = {x1[0] - kTangentFactor * a1[0], x1[1] - kTangentFactor * a1[1]};
  const double* c[5] = {x0, q1, q2, x1, x0};
  const double d = (x0[1] - x1[1]) * (q2[0] - q1[0]) - (q1[1] - q2[1]) * (x1[0] - x0[0]);
  if (std::fabs(d) >= kParallel) {
    // X: the crossing of the line x0-x1 with the line q1-q2.
    const double s = ((q1[0] - x0[0]) * (q2[1] - q1[1]) - (q1[1] - x0[1]) * (q2[0] - q1[0])) / d;
    const double x[2] = {x0[0] + s * (x1[0] - x0[0]), x0[1] + s * (x1[1] - x0[1])};
    const int32_t k1 = QDIMPORT_local_CheckOnLine(x0, x, x1), k2 = QDIMPORT_local_CheckOnLine(q1, x, q2);
    if (k1 >= 3 && k2 >= 3) {
      if (k1 != k2) c[1] = q2;
    } else if (k1 == 0 && k2 == 0) {
      c[2] = x1, c[3] = q2;
    } else if (k1 <= 2 && (k2 == 2 || k2 == 4)) {
      c[2] = x1;
    } else if (k1 <= 2 && (k2 == 1 || k2 == 3)) {
      c[1] = q2, c[2] = x1;
    } else {
      c[0] = q1, c[1] = q1, c[2] = q2, c[3] = (k1 == 2 || k1 == 4) ? x1 : x0, c[4] = q1;
    }
  }
  for (int i = 0; i < 5; ++i) {
    points[2 * i] = c[i][0];
    points[2 * i + 1] = c[i][1];
  }
}

int32_t QDIMPORT_local_CheckOnLine(const double* x0, const double* x, const double* x1) {
  const double a[2] = {x0[0] - x[0], x0[1] - x[1]};
  const double d0 = a[0] * a[0] + a[1] * a[1];
  const double d1 = a[0] * (x1[0] - x[0]) + a[1] * (x1[1] - x[1]);
  if (std::fabs(d0) < kCoincide) return 1;
  if (std::fabs(d1) < kCoincide) return 2;
  if (d0 * d1 < 0.0) return 0;
  return std::fabs(d1) > std::fabs(d0) ? 3 : 4;
}

int32_t QDIMPORT_local_creatlsp(const int32_t* ptr, int32_t nbays, int32_t jmin, double u1, int32_t jmax, double u2,
                                double offset) {
  if (ptr == nullptr || nbays < 1 || jmin < 1 || jmin > nbays || jmax < 1 || jmax > nbays) return 0;
  if (!(u1 >= 0.0 && u1 <= 1.0 && u2 >= 0.0 && u2 <= 1.0)) return 0;
  const ELMPTR e = as_elm(ptr);
  Run runs[2];
  const int32_t nruns = runs_of(nbays, jmin, u1, jmax, u2, runs);
  int64_t total = 0;
  for (int32_t r = 0; r < nruns; ++r) total += runs[r].bay2 - runs[r].bay1 + 2;
  auto* pts = static_cast<double*>(C_subcore_malloc(int32_t(total * 2 * int64_t(sizeof(double)))));
  if (pts == nullptr) return 0;
  double bay[SPLIN_BAYDTA_DOUBLES];
  int32_t n = 0;
  for (int32_t r = 0; r < nruns; ++r) {
    for (int32_t k = runs[r].bay1; k <= runs[r].bay2; ++k) {
      C_splin_getbay(e, k, bay);
      if (k == runs[r].bay1) bay_point(bay, runs[r].u1, offset, pts + 2 * n++);
      bay_point(bay, k == runs[r].bay2 ? runs[r].u2 : 1.0, offset, pts + 2 * n++);
    }
  }
  (void)QDIMPORT_set_polyline(ptr, n, pts);
  C_subcore_free(pts);
  return 1;
}
