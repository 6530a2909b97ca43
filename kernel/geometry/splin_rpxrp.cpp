// Intersection of two splines: bays as rational cubic Bézier pieces in
// homogeneous form, pruned by the boxes of their control polygons (grown
// for offset splines), subdivided until both pieces are flat, and refined
// by a two-parameter Newton iteration on the exact bays. The nearest of all
// crossings to a reference point wins.
//
// Reads UNITS.toler and the spline elements; writes RPXRP (the chord scale
// of the last offset box). Pieces always carry their parameter range in the
// uncut bay, so a bay cut at a trim parameter is refined on its own power
// form at those parameters. Bounded: 15 subdivision levels, 100 steps a bay
// pair, 14 index ranges a group search, 10 hits a call.
#include "geometry.h"
#include "meqry.h"
#include "splin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// One instance serves the whole program. Each piece that C_splin_boxito handles overwrites ccc1,
// with 1.0 when there is no offset and with the chord ratio g otherwise, so the value left behind
// belongs to the last piece boxed.
RPXRP_BLOCK RPXRP = {};

namespace {

constexpr int32_t kLevels = 15;
constexpr int32_t kMaxSteps = 100;
constexpr int32_t kGroup = 20;
constexpr int32_t kRanges = 14;
constexpr int32_t kHits = 10;
// A hit holds x, y, u on the first spline, v on the second, the two bay numbers and the remaining
// distance between the curves. C_splin_intbay fills everything but the bay numbers, which
// C_splin_intrp adds.
constexpr int32_t kHitWords = 7;

void dehom(const double* q, double* p) {
  // A zero weight is replaced by 1, so x and y pass through undivided.
  const double w = q[2] != 0 ? q[2] : 1.0;
  p[0] = q[0] / w;
  p[1] = q[1] / w;
}

}  // namespace

// Turns a stored bay into four homogeneous control points (X, Y, W). W = 1 + a u (1 - u) has the
// cubic Bézier weights 1, 1 + a/3, 1 + a/3, 1; a quarter ellipse bay with a = -0.6862915 /
// 1.1715729 = -0.5858 gets inner weights of 0.8047. The inner points add or subtract a third of
// the stored tangent, so the start slope of X is a p0 + t0, as in C_splin_blnbay.
void C_splin_makbez(const double* bay, double* bezier) {
  const double w0 = bay[4], w0d = bay[5];
  // A zero in either value marks a polynomial bay, the same test as in C_splin_blnbay; a = 0 then
  // makes all four weights 1.
  const double a = (w0d == 0.0 || w0 == 0.0) ? 0.0 : w0d / w0;
  const double b = 1.0 + a / 3.0;
  const double q[12] = {bay[0], bay[1], 1.0,
                        b * bay[0] + bay[2] / 3.0, b * bay[1] + bay[3] / 3.0, b,
                        b * bay[10] - bay[8] / 3.0, b * bay[11] - bay[9] / 3.0, b,
                        bay[10], bay[11], 1.0};
  std::memcpy(bezier, q, sizeof q);
}

// Bernstein to power form, one column each for X, Y and W. The rows run u^3, u^2, u, 1 because
// C_splin_baypt reads them in that order. Control values 0, 1, 1, 0 give 0, -3, 3, 0, that is 3u -
// 3u^2.
void C_splin_blnbez(const double* bz, double* bl) {
  for (int c = 0; c < 3; ++c) {
    const double q0 = bz[c], q1 = bz[3 + c], q2 = bz[6 + c], q3 = bz[9 + c];
    bl[c] = q3 - 3 * q2 + 3 * q1 - q0;
    bl[3 + c] = 3 * q2 - 6 * q1 + 3 * q0;
    bl[6 + c] = 3 * (q1 - q0);
    bl[9 + c] = q0;
  }
}

// De Casteljau's construction applied to X, Y and W alike. Because nothing is divided by W, both
// halves trace exactly the parent curve, and g is the shared joint. Each half runs over its own 0
// to 1, so callers must track the parent range themselves.
void C_splin_bezdiv(const double* parent, double usplit, double* left, double* right) {
  for (int c = 0; c < 3; ++c) {
    const double p0 = parent[c], p1 = parent[3 + c], p2 = parent[6 + c], p3 = parent[9 + c];
    const double a = p0 + usplit * (p1 - p0), b = p1 + usplit * (p2 - p1), d = p2 + usplit * (p3 - p2);
    const double e = a + usplit * (b - a), f = b + usplit * (d - b);
    const double g = e + usplit * (f - e);
    left[c] = p0, left[3 + c] = a, left[6 + c] = e, left[9 + c] = g;
    right[c] = g, right[3 + c] = f, right[6 + c] = d, right[9 + c] = p3;
  }
}

int32_t C_splin_flatcv(const double* bez) {
  double p[4][2];
  for (int k = 0; k < 4; ++k) dehom(bez + 3 * k, p[k]);
  double c[2] = {p[3][0] - p[0][0], p[3][1] - p[0][1]}, s[2] = {p[1][0] - p[0][0], p[1][1] - p[0][1]},
         e[2] = {p[3][0] - p[2][0], p[3][1] - p[2][1]}, l = 0;
  C_geom_v2norm(c, c, &l);
  C_geom_v2norm(s, s, &l);
  C_geom_v2norm(e, e, &l);
  return C_geom_v2dot(s, c) >= 0.999 && C_geom_v2dot(e, c) >= 0.999 ? 1 : 0;
}

// Box of the control points as min x, min y, max x, max y, with the diagonal in boxout[4]. Points
// come in groups of four, one group per piece, and at least one full group is needed because the
// first point added seeds the box. With an offset, the control polygon of the offset curve is
// estimated from the shifted end points and scaled legs.
void C_splin_boxito(const double* ptss, int32_t numpts, double* boxout, double ofset) {
  bool first = true;
  auto add = [&](double x, double y) {
    if (first) {
      boxout[0] = boxout[2] = x;
      boxout[1] = boxout[3] = y;
      first = false;
    }
    boxout[0] = std::min(boxout[0], x);
    boxout[1] = std::min(boxout[1], y);
    boxout[2] = std::max(boxout[2], x);
    boxout[3] = std::max(boxout[3], y);
  };
  for (int32_t k = 0; k + 3 < numpts; k += 4) {
    double p[4][2];
    for (int i = 0; i < 4; ++i) dehom(ptss + 3 * (k + i), p[i]);
    if (ofset == 0.0) {
      RPXRP.ccc1 = 1.0;
      for (auto& q : p) add(q[0], q[1]);
      continue;
    }
    double n0[2], n3[2], l = 0;
    // Left normals of the two end legs, so a positive offset lies to the left of the direction of
    // travel, as in C_splin_baypt.
    const double d0[2] = {-(p[1][1] - p[0][1]), p[1][0] - p[0][0]}, d3[2] = {-(p[3][1] - p[2][1]), p[3][0] - p[2][0]};
    C_geom_v2norm(d0, n0, &l);
    // A leg shorter than 5e-6 is not used for a direction; the normal becomes (0, 1).
    if (std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]) < 5e-6) n0[0] = 0, n0[1] = 1;
    C_geom_v2norm(d3, n3, &l);
    if (std::hypot(p[3][0] - p[2][0], p[3][1] - p[2][1]) < 5e-6) n3[0] = 0, n3[1] = 1;
    const double a[2] = {p[0][0] + ofset * n0[0], p[0][1] + ofset * n0[1]};
    const double b[2] = {p[3][0] + ofset * n3[0], p[3][1] + ofset * n3[1]};
    const double c = std::hypot(p[3][0] - p[0][0], p[3][1] - p[0][1]);
    double cp = std::hypot(b[0] - a[0], b[1] - a[1]);
    double uc[2] = {p[3][0] - p[0][0], p[3][1] - p[0][1]}, ucp[2] = {b[0] - a[0], b[1] - a[1]};
    C_geom_v2norm(uc, uc, &l);
    C_geom_v2norm(ucp, ucp, &l);
    // Unit chords more than 1.5 apart differ by over 97 degrees, which means the offset has passed
    // the centre of curvature and turned the piece round. A counterclockwise quarter circle of
    // radius 10 with offset 12 has its ends at (-2, 0) and (0, -2), and g becomes -0.2.
    const bool reversed = std::hypot(uc[0] - ucp[0], uc[1] - ucp[1]) > 1.5;
    if (reversed) cp = -cp;
    // Coincident ends leave no chord to divide by. The huge factor stretches the box along the
    // legs, so that pruning is unlikely to discard the piece.
    const double g = c == 0 ? cp * 1e15 : cp / c;
    RPXRP.ccc1 = g;
    // Inner control points of the offset piece: the original legs scaled by g and attached to the
    // shifted ends. For the same quarter circle with offset 2 the chord shrinks from 14.14 to
    // 11.31, so g = 0.8, the ratio of the radii 8 and 10.
    const double i1[2] = {a[0] + g * (p[1][0] - p[0][0]), a[1] + g * (p[1][1] - p[0][1])};
    const double i2[2] = {b[0] + g * (p[2][0] - p[3][0]), b[1] + g * (p[2][1] - p[3][1])};
    add(a[0], a[1]);
    add(b[0], b[1]);
    if (!reversed) {
      add(i1[0], i1[1]);
      add(i2[0], i2[1]);
    } else {
      // On a reversed piece the inner points are less certain, so each is widened by its full leg
      // length in x and y.
      const double h1 = std::hypot(p[1][0] - p[0][0], p[1][1] - p[0][1]);
      const double h2 = std::hypot(p[3][0] - p[2][0], p[3][1] - p[2][1]);
      add(i1[0] - h1, i1[1] - h1), add(i1[0] + h1, i1[1] + h1);
      add(i2[0] - h2, i2[1] - h2), add(i2[0] + h2, i2[1] + h2);
    }
  }
  // C_splin_intbay compares these diagonals to choose which piece to halve.
  boxout[4] = std::hypot(boxout[2] - boxout[0], boxout[3] - boxout[1]);
}

// Both boxes grow by g, so gaps up to about 2e-6 still count as contact. Axis-parallel lines have
// boxes without height or width, and rounding alone could otherwise separate two that touch. The
// offsets are not used, since the boxes already include them.
int32_t C_splin_ovrlap(const double* box1, double, const double* box2, double) {
  constexpr double g = 1e-6;
  if (box1[0] - g > box2[2] + g || box2[0] - g > box1[2] + g) return 0;
  if (box1[1] - g > box2[3] + g || box2[1] - g > box1[3] + g) return 0;
  return 1;
}

// Newton iteration on P(u) = Q(v), tried from the four corners of the parameter rectangle and then
// its middle. min_distance starts at toler, so only a pair closer than that is accepted. On
// success it holds the remaining distance, and un and vn lie inside the given ranges, because each
// evaluated parameter is either a start value or a clamped one.
void C_splin_zeroin(const double* coef1, double u1, double u2, double off1, const double* coef2, double v1, double v2,
                    double off2, double* point, double* un, double* vn, double, double, double, double,
                    double* min_distance, int32_t* iret) {
  *min_distance = UNITS.toler;
  *iret = 1;
  const double starts[5][2] = {{u1, v2}, {u2, v1}, {u1, v1}, {u2, v2}, {(u1 + u2) / 2, (v1 + v2) / 2}};
  for (const auto& st : starts) {
    double u = st[0], v = st[1];
    bool clamped_u = false, clamped_v = false;
    for (int step = 0; step < 40; ++step) {
      double P[2], T1[2], Q[2], T2[2];
      C_splin_baypt(u, coef1, off1, P, T1);
      C_splin_baypt(v, coef2, off2, Q, T2);
      const double dist = std::fabs(P[0] - Q[0]) + std::fabs(P[1] - Q[1]);
      // Once a pair has been accepted, iteration goes on only while the distance shrinks; the
      // first step without gain ends the search with the best pair already stored.
      if (*iret == 0 && !(dist < *min_distance)) return;
      if (dist < *min_distance) {
        C_geom_v2sto(P, point);
        *min_distance = dist;
        *iret = 0;
        *un = u;
        *vn = v;
      }
      // Cramer's rule for T1 du - T2 dv = -e, where e is the present gap between the curves. D is
      // zero when the tangents are parallel or one vanishes; the step is then undefined and the
      // next start is tried.
      const double e[2] = {P[0] - Q[0], P[1] - Q[1]}, mT2[2] = {-T2[0], -T2[1]};
      const double D = C_geom_v2cros(T1, mT2);
      if (D == 0) break;
      u -= C_geom_v2cros(e, mT2) / D;
      v -= C_geom_v2cros(T1, e) / D;
      const bool out = u < u1 || u > u2 || v < v1 || v > v2;
      // Each parameter may be pulled back to its range, but once both have been, another step
      // outside abandons this start.
      if (out && clamped_u && clamped_v) break;
      if (u < u1 || u > u2) u = std::clamp(u, u1, u2), clamped_u = true;
      if (v < v1 || v > v2) v = std::clamp(v, v1, v2), clamped_v = true;
    }
    if (*iret == 0) return;
  }
}

namespace {

// A part of one bay: its control points, its box with diagonal, and the range lo to hi it covers
// in the uncut bay. Box and flatness are computed once in make_piece, so a Piece must be rebuilt,
// not edited, when its control points change.
struct Piece {
  double bez[12];
  double box[5];
  double lo, hi;
  int32_t flat;
};

void make_piece(const double* bez, double lo, double hi, double off, Piece* p) {
  std::memcpy(p->bez, bez, sizeof p->bez);
  C_splin_boxito(p->bez, 4, p->box, off);
  p->lo = lo;
  p->hi = hi;
  p->flat = C_splin_flatcv(p->bez);
}

// Merges a refined crossing into the hit buffer; false when it is full.
// A new or replacing record comes without bay numbers (0); the caller gives
// it the numbers of the bay pair its parameters belong to.
bool merge_hit(const double* h, int32_t kmax, int32_t* nhit, double* hit) {
  for (int32_t k = 0; k < *nhit; ++k) {
    double* o = hit + kHitWords * k;
    // A record with a residual above 0.001 toler matches any other, wherever it lies, so it
    // survives only until a closer crossing turns up. Two precise records match only when their
    // points are within toler.
    const bool same = o[6] > 0.001 * UNITS.toler || h[6] > 0.001 * UNITS.toler ||
                      std::hypot(o[0] - h[0], o[1] - h[1]) <= UNITS.toler;
    if (!same) continue;
    if (h[6] < o[6]) std::memcpy(o, h, sizeof(double) * kHitWords);
    return true;
  }
  // The limit is tested after the merge loop, so a repeated crossing is still absorbed by a full
  // buffer and only a new one is refused.
  if (*nhit >= kmax) return false;
  std::memcpy(hit + kHitWords * *nhit, h, sizeof(double) * kHitWords);
  ++*nhit;
  return true;
}

// The piece of a whole bay Bézier between lo and hi (of the uncut bay).
void cut(const double* whole, double lo, double hi, double* out) {
  double l[12], r[12];
  std::memcpy(out, whole, sizeof l);
  if (hi < 1.0) {
    C_splin_bezdiv(out, hi, l, r);
    std::memcpy(out, l, sizeof l);
  }
  // After the first cut the remaining piece runs from 0 to hi, so lo has to be rescaled. For lo =
  // 0.25 and hi = 0.5 the second cut falls at 0.5 of the shortened piece.
  if (lo > 0.0) {
    C_splin_bezdiv(out, hi > 0 ? lo / hi : 0.0, l, r);
    std::memcpy(out, r, sizeof r);
  }
}

}  // namespace

// Depth-first search over pairs of pieces, held on a fixed stack. A pair whose boxes are apart is
// dropped, a pair of flat pieces goes to C_splin_zeroin, and otherwise one piece is halved. Hits
// are added to those already in the buffer. iret becomes 1 when the steps run out or a new hit
// finds the buffer full; hits stored before that remain.
void C_splin_intbay(const double* bez1, double u11, double u12, double off1, const double* bez2, double u21,
                    double u22, double off2, int32_t kmax, int32_t* nhit, double* hit, int32_t* iret) {
  *iret = 0;
  Piece stack[kLevels][2];
  double c1[12], c2[12];
  cut(bez1, u11, u12, c1);
  cut(bez2, u21, u22, c2);
  make_piece(c1, u11, u12, off1, &stack[0][0]);
  make_piece(c2, u21, u22, off2, &stack[0][1]);
  if (!C_splin_ovrlap(stack[0][0].box, off1, stack[0][1].box, off2)) return;
  double bl1[12], bl2[12];
  // The power forms come from the whole bays, not the cut pieces, because lo and hi of each Piece
  // are parameters of the uncut bay.
  C_splin_blnbez(bez1, bl1);
  C_splin_blnbez(bez2, bl2);
  const double offs[2] = {off1, off2};
  int32_t top = 0;
  for (int32_t steps = 0;; ++steps) {
    if (top < 0) return;
    if (steps > kMaxSteps) {
      *iret = 1;
      return;
    }
    Piece(&lv)[2] = stack[top];
    if (lv[0].flat && lv[1].flat) {
      double h[kHitWords] = {0, 0, 0, 0, 0, 0, 0};
      int32_t r = 1;
      C_splin_zeroin(bl1, lv[0].lo, lv[0].hi, off1, bl2, lv[1].lo, lv[1].hi, off2, h, &h[2], &h[3], 0, 0, 0, 0,
                     &h[6], &r);
      if (r == 0 && !merge_hit(h, kmax, nhit, hit)) {
        *iret = 1;
        return;
      }
      // A flat pair is finished whether or not Newton converged, and it yields one crossing at
      // most.
      --top;
      continue;
    }
    int s;
    // Halve the piece that is not yet flat; if neither is flat, halve the one with the larger box,
    // which keeps the two sizes comparable.
    if (lv[0].flat != lv[1].flat) s = lv[0].flat ? 1 : 0;
    else s = lv[0].box[4] > lv[1].box[4] ? 0 : 1;
    const int o = 1 - s;
    double l[12], r[12];
    C_splin_bezdiv(lv[s].bez, 0.5, l, r);
    const double mid = 0.5 * (lv[s].lo + lv[s].hi);
    Piece left, right;
    make_piece(l, lv[s].lo, mid, offs[s], &left);
    make_piece(r, mid, lv[s].hi, offs[s], &right);
    const bool lo_ok = C_splin_ovrlap(left.box, offs[s], lv[o].box, offs[o]);
    const bool hi_ok = C_splin_ovrlap(right.box, offs[s], lv[o].box, offs[o]);
    if (!lo_ok && !hi_ok) {
      --top;
    } else if (lo_ok != hi_ok) {
      // With a single surviving half the pair is narrowed in place, so the stack grows only where
      // both halves may hold a crossing.
      lv[s] = lo_ok ? left : right;
    } else if (top + 1 >= kLevels) {
      --top;
    } else {
      // The upper half stays on this level and the lower half goes on top, so lower parameters are
      // searched first. The other piece is copied unchanged to the new level.
      lv[s] = right;
      stack[top + 1][o] = lv[o];
      stack[top + 1][s] = left;
      ++top;
    }
  }
}

// Intersects num1 bays of the first spline with num2 bays of the second. The second is taken in
// groups of up to 20 bays; each bay of the first is tested against the group box and then against
// halves of the group, until single bays remain for C_splin_intbay. The u and v limits trim only
// the first and last bay of each run.
void C_splin_intrp(ELMPTR splin1, int32_t bay1, int32_t num1, double u11, double u12, double off1, ELMPTR splin2,
                   int32_t bay2, int32_t num2, double u21, double u22, double off2, int32_t kmax, int32_t* nhit,
                   double* hit, int32_t* iret) {
  *iret = 0;
  double bays[kGroup][12], boxes[kGroup][5];
  for (int32_t g0 = 0; g0 < num2; g0 += kGroup) {
    const int32_t gn = std::min(kGroup, num2 - g0);
    double gbox[5];
    double all[kGroup * 12];
    for (int32_t j = 0; j < gn; ++j) {
      double stored[SPLIN_BAYDTA_DOUBLES];
      C_splin_getbay(splin2, bay2 + g0 + j, stored);
      // bays keeps the whole bay for C_splin_intbay, which cuts it itself, while all holds the
      // trimmed pieces from which the group boxes are built.
      C_splin_makbez(stored, bays[j]);
      const bool first = g0 + j == 0, last = g0 + j == num2 - 1;
      double piece[12];
      cut(bays[j], first ? u21 : 0.0, last ? u22 : 1.0, piece);
      std::memcpy(all + 12 * j, piece, sizeof piece);
      C_splin_boxito(piece, 4, boxes[j], off2);
    }
    C_splin_boxito(all, 4 * gn, gbox, off2);
    for (int32_t i = 0; i < num1; ++i) {
      double stored[SPLIN_BAYDTA_DOUBLES], b1[12], piece[12], box1[5];
      C_splin_getbay(splin1, bay1 + i, stored);
      C_splin_makbez(stored, b1);
      const double lo1 = i == 0 ? u11 : 0.0, hi1 = i == num1 - 1 ? u12 : 1.0;
      cut(b1, lo1, hi1, piece);
      C_splin_boxito(piece, 4, box1, off1);
      if (!C_splin_ovrlap(box1, off1, gbox, off2)) continue;
      int32_t ranges[kRanges][2] = {{0, gn - 1}}, nr = 1;
      while (nr > 0) {
        const int32_t a = ranges[nr - 1][0], b = ranges[nr - 1][1];
        if (a == b) {
          --nr;
          const bool first = g0 + a == 0, last = g0 + a == num2 - 1;
          int32_t r = 0;
          C_splin_intbay(b1, lo1, hi1, off1, bays[a], first ? u21 : 0.0, last ? u22 : 1.0, off2, kmax, nhit, hit, &r);
          // Records this pair added or replaced (a crossing on a bay joint
          // is found from both bays) carry no bay numbers yet: their u and v
          // belong to this pair.
          for (int32_t k = 0; k < *nhit; ++k) {
            if (hit[kHitWords * k + 4] != 0) continue;
            // Bay numbers count from 1 relative to bay1 and bay2, which leaves 0 free to mark a
            // fresh record.
            hit[kHitWords * k + 4] = i + 1;
            hit[kHitWords * k + 5] = g0 + a + 1;
          }
          // C_splin_intbay also reports 1 when its steps run out. Only a full buffer stops the
          // whole search; otherwise the hits so far are kept and the next bay pair follows.
          if (r != 0 && *nhit >= kmax) {
            *iret = 1;
            return;
          }
          continue;
        }
        // A range of 0 to 19 splits into 0 to 9 and 10 to 19. Twenty bays shrink to one through
        // 10, 5, 3 and 2, so at most six ranges are pending, well under kRanges; a larger kGroup
        // must respect that limit.
        const int32_t m = (a + b) / 2;
        double hb[2][5];
        double tmp[kGroup * 12];
        for (int h = 0; h < 2; ++h) {
          const int32_t from = h == 0 ? a : m + 1, to = h == 0 ? m : b;
          for (int32_t j = from; j <= to; ++j) std::memcpy(tmp + 12 * (j - from), all + 12 * j, sizeof(double) * 12);
          C_splin_boxito(tmp, 4 * (to - from + 1), hb[h], off2);
        }
        const bool lo_ok = C_splin_ovrlap(hb[0], off2, box1, off1), hi_ok = C_splin_ovrlap(hb[1], off2, box1, off1);
        if (!lo_ok && !hi_ok) {
          --nr;
        } else if (lo_ok != hi_ok) {
          ranges[nr - 1][0] = lo_ok ? a : m + 1;
          ranges[nr - 1][1] = lo_ok ? m : b;
        } else if (nr >= kRanges) {
          --nr;
        } else {
          // The lower half is placed on top, so bays of the second spline are visited in ascending
          // order.
          ranges[nr - 1][0] = m + 1;
          ranges[nr][0] = a;
          ranges[nr][1] = m;
          ++nr;
        }
      }
    }
  }
}

void C_splin_rpxrp(ELMPTR spptr1, ELMPTR spptr2, const double* tcloc, double* pointx, int32_t* iret) {
  *iret = 1;
  // One element twice (the structure query calls two line-splines unequal
  // even when they are one element) or two elements of one spline.
  if (spptr1.mno == spptr2.mno && spptr1.hp == spptr2.hp) return;
  int32_t same = 0;
  C_meqry_chkspl(spptr1, spptr2, &same);
  if (same == 1) return;
  int32_t n1 = 0, n2 = 0, b = 0;
  double u = 0, off1 = 0, off2 = 0;
  // The trim positions go into throwaway variables: both splines are searched over their full
  // length, so a crossing outside a trimmed range counts too.
  C_splin_spinfo(spptr1, &n1, &b, &u, &b, &u, &off1);
  C_splin_spinfo(spptr2, &n2, &b, &u, &b, &u, &off2);
  if (n1 < 1 || n2 < 1) return;
  ELMPTR s1 = spptr1, s2 = spptr2;
  // The spline with more bays becomes the first, the one walked bay by bay and resumed after a
  // full buffer. Counts and offsets must be swapped along with the elements.
  if (n2 > n1) {
    std::swap(s1, s2);
    std::swap(n1, n2);
    std::swap(off1, off2);
  }
  double best[kHitWords] = {};
  bool have = false;
  bool outside_u = false;  // some hit near the best has its u outside [0, 1]
  int32_t from_bay = 1, restarts = 0;
  double from_u = 0.0;
  for (;;) {
    double hit[kHits * kHitWords];
    int32_t nhit = 0, r = 0;
    C_splin_intrp(s1, from_bay, n1 - from_bay + 1, from_u, 1.0, off1, s2, 1, n2, 0.0, 1.0, off2, kHits, &nhit, hit,
                  &r);
    for (int32_t k = 0; k < nhit; ++k) {
      const double* h = hit + kHitWords * k;
      if (!have || C_geom_v2dist(h, tcloc) < C_geom_v2dist(best, tcloc)) {
        std::memcpy(best, h, sizeof best);
        // The bay number is relative to from_bay, which changes with each continuation, so it is
        // converted to a number on the whole spline.
        best[4] += from_bay - 1;
        have = true;
      }
    }
    for (int32_t k = 0; k < nhit; ++k) {
      const double* h = hit + kHitWords * k;
      if (C_geom_v2dist(h, best) <= 0.001 * UNITS.toler && (h[2] < 0 || h[2] > 1)) outside_u = true;
    }
    if (r == 0 || nhit == 0) break;
    // The buffer came back full: go on from the last hit on spline 1. A
    // continuation that would not move past where this search started ends
    // the search (the same search would only come back again).
    const double* last = hit + kHitWords * (nhit - 1);
    const int32_t rel = int32_t(last[4]);
    if (rel < 1 || (rel == 1 && !(last[2] > from_u))) break;
    // The continuation starts at the last hit itself, which can be found again, so a single bay
    // gets at most four continuations in a row.
    if (rel == 1 && ++restarts > 4) break;
    if (rel != 1) restarts = 0;
    // rel counts from 1 at from_bay: with from_bay = 4 and rel = 3 the search resumes in bay 6.
    from_bay += rel - 1;
    from_u = last[2];
  }
  // Without a crossing iret is still 1 and pointx is left untouched.
  if (!have) return;
  C_geom_v2sto(best, pointx);
  // End-point snap: an end within 10 toler of the crossing replaces it when
  // it lies inside both splines rather than at their outer ends.
  if (outside_u) {
    const ELMPTR sp[2] = {s1, s2};
    const int32_t nb[2] = {n1, n2};
    for (int e = 0; e < 4; ++e) {
      double bay[SPLIN_BAYDTA_DOUBLES], end[2];
      const int32_t which = e / 2;
      C_splin_getbay(sp[which], e % 2 == 0 ? 1 : nb[which], bay);
      end[0] = e % 2 == 0 ? bay[0] : bay[10];
      end[1] = e % 2 == 0 ? bay[1] : bay[11];
      if (C_geom_v2dist(end, best) > 10 * UNITS.toler) continue;
      double p[2], t[2], w1 = 0, w2 = 0;
      int32_t b1 = 0, b2 = 0, r1 = 1, r2 = 1;
      C_splin_ptxrp(end, s1, end, p, t, &b1, &w1, &r1);
      C_splin_ptxrp(end, s2, end, p, t, &b2, &w2, &r2);
      const bool inside = r1 == 0 && r2 == 0 && !(b1 == 1 && w1 == 1) && !(b1 == n1 && w1 == 0) &&
                          !(b2 == 1 && w2 == 1) && !(b2 == n2 && w2 == 0) &&
                          (b1 == 1 || b1 == n1 || b2 == 1 || b2 == n2);
      if (inside) C_geom_v2sto(end, pointx);
      break;
    }
  }
  *iret = 0;
}
