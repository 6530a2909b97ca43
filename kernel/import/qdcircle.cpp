// Circle and arc converter of the import front end: a circle or arc element
// (type 3) becomes one polyline, or one polyline per visible or hidden
// stretch when it carries hidden pieces. The flattening takes chords of
// about 1 mm (a half chord of 0.5 mm) at the scale of the current view or
// detail, at most 50 per arc.
//
// Reads the element store, the current view's axis data and UNITS (upi,
// toler, abstol); appends polyline records (qdimport.h); changes the
// element's header line style only for the length of a hidden stretch.
//
// Invariants: every point emitted lies on the circle (angles a1 + i*delta
// and exactly a2); a polyline has at most 51 points.
#include "qdconvert.h"
#include "qdconv_int.h"
#include "qdimport.h"
#include "elmstore.h"
#include "geometry.h"
#include "meqry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kSmallestDrawn = 1e-7;     // mm: smallest radius and smallest arc length drawn
constexpr double kHalfChord = 0.5;          // mm at the view scale
constexpr double kSmallestHalfChord = 0.001;  // mm
constexpr double kSmallRatio = 0.001;       // below it the step is the ratio itself (radians)
constexpr double kLargestStep = 1.57079632679489661923;  // pi/2
constexpr int32_t kMaxChords = 50;
constexpr int32_t kPointBuffer = 101;

// The cosines and sines of the angles a1 + i*(a2 - a1)/n (i < n, the angle
// summed step by step) and of a2. Drawings repeat a few angle sets (whole
// circles above a small radius all take 50 chords from angle 0), so the last
// sets are kept, keyed by their exact bits: a repeated set costs no sin/cos
// and gives exactly the same values.
struct UnitPoints {
  double a1 = 0, a2 = 0;
  int32_t n = -1;
  double cos[kPointBuffer], sin[kPointBuffer];
};

const UnitPoints& unit_points(double a1, double a2, int32_t n) {
  constexpr size_t kSets = 8;
  static UnitPoints sets[kSets];
  static size_t next_set = 0;
  const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (const UnitPoints& u : sets)
    if (u.n == n && same(u.a1, a1) && same(u.a2, a2)) return u;
  UnitPoints& u = sets[next_set];
  next_set = (next_set + 1) % kSets;
  u.a1 = a1;
  u.a2 = a2;
  u.n = n;
  const double delta = (a2 - a1) / n;
  double ang = a1;
  for (int32_t i = 0; i < n; ++i) {
    u.cos[i] = std::cos(ang);
    u.sin[i] = std::sin(ang);
    ang += delta;
  }
  u.cos[n] = std::cos(a2);
  u.sin[n] = std::sin(a2);
  return u;
}

// asin(q), kept for the last q asked (by its exact bits): drawings repeat
// radii, and the view's scale is the same for all its arcs.
double step_angle(double q) {
  static double last_q = 0.0, last_angle = 0.0;  // asin(+0) is +0
  if (std::memcmp(&q, &last_q, sizeof q) != 0) {
    last_angle = std::asin(q);
    last_q = q;
  }
  return last_angle;
}

ELMPTR as_elm(const int32_t* ptr) { return ELMPTR{ptr[0], ptr[1]}; }

int32_t draw_stretch(const int32_t* ptr, const double* block, double from, double to) {
  const double b[5] = {block[0], block[1], block[2], from, to};
  return QDIMPORT_local_crcdata(ptr, b);
}

}  // namespace

int32_t QDIMPORT_local_crcdata(const int32_t* ptr, const double* CrDt) {
  if (ptr == nullptr || CrDt == nullptr) return 0;
  const double k = qdconv::mm_to_units();
  const double xc = CrDt[GTC_X], yc = CrDt[GTC_Y], r = CrDt[GTC_R];
  const double a1 = CrDt[GTC_A1], a2 = CrDt[GTC_A2];
  const double span = a2 - a1;
  // Non-finite data of a damaged element draws nothing (the comparisons
  // below are false for NaN, so they are written to fail safe).
  if (!std::isfinite(xc) || !std::isfinite(yc) || !std::isfinite(r) || !std::isfinite(span) || !std::isfinite(k)) return 0;
  if (!(r * k >= kSmallestDrawn) || !(std::fabs(span) * r * k >= kSmallestDrawn)) return 0;

  if (vgk_make_current(ptr[0]) != 0) return 0;
  double ax[5] = {0.0, 0.0, 1.0, 0.0, 1.0};
  int32_t vord = 0;
  C_meqry_getax(&vord, ax);
  const double h = kHalfChord * ax[AXS_SCALE] * k;
  if (!(h >= kSmallestHalfChord * k)) return 0;

  const double q = h / r;
  double beta = q;
  if (q >= 1.0) beta = kLargestStep;
  else if (q >= kSmallRatio) beta = step_angle(q);
  const double chords = std::clamp(std::trunc(std::fabs(span) / beta), 1.0, double(kMaxChords));
  const int32_t n = int32_t(chords);

  const UnitPoints& u = unit_points(a1, a2, n);
  // Computed straight into the records' own arrays.
  double* pts = vgk_qdimport_point_room(n + 1);
  if (pts == nullptr) return 0;
  for (int32_t i = 0; i <= n; ++i) {
    pts[2 * i] = xc + r * u.cos[i];
    pts[2 * i + 1] = yc + r * u.sin[i];
  }

  const double gap = std::fabs(pts[2 * n] - pts[2 * n - 2]) + std::fabs(pts[2 * n + 1] - pts[2 * n - 1]);
  const int32_t count = gap > UNITS.abstol ? n + 1 : n;
  (void)QDIMPORT_set_polyline(ptr, count, pts);
  return 0;
}

int32_t QDIMPORT_creatcrc(const int32_t* ptr) {
  if (ptr == nullptr) return 1;
  const qdconv::Header h = qdconv::read_header(as_elm(ptr));
  double block[5] = {0, 0, 0, 0, 0};
  // The arc data from the main block the header names, as C_mgqry_retrve
  // reads it (which also answers the damaged cases).
  if (!vgk_payload_doubles(int32_t(h.w[HW_DATA1]), 0, 5, block)) C_mgqry_retrve(as_elm(ptr), 5, 0, block);

  if (qdconv::has_pieces(ptr, h)) {
    qdconv::Pieces pieces;
    if (qdconv::read_pieces(ptr, QD_HD_REC_ARC, &pieces) != 0) return 0;
    if (pieces.count >= 1) return qdconv::parameter_walk(ptr, block, pieces, true, draw_stretch);
    // No whole piece record: the arc is converted whole.
  }
  return QDIMPORT_local_crcdata(ptr, block);
}
