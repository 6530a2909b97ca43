// The element intersection dispatcher (two elements and their hint points
// pick the operation) and the boundary code's uses of it: two arcs, the
// intersection with the tight tolerance for splines, and the relation point
// of two boundary elements.
//
// Reads the elements and UNITS; C_bnd_getpoint lowers UNITS.toler for the
// length of one call and restores it on every path. Circle with spline
// stores a temporary ellipse spline and erases it again.
#include "geometry.h"
#include "geometry_blocks.h"
#include "elmtypes.h"
#include "meqry.h"
#include "numfunc.h"
#include "splin.h"

#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

int32_t class_of(int32_t type) {
  switch (type) {
    case ELM_POINT: return 0;
    case ELM_LINE: return 1;
    case ELM_ARC: return 3;
    case ELM_SPLINE: return 7;
    case ELM_MULTILINE: return 15;
    default: return -1;
  }
}

struct Elm {
  ELMPTR p{};
  int32_t type = 0, sub = 0, cls = -1;
  double d[5] = {0, 0, 0, 0, 0};  // up to 10 payload words
};

bool read_elm(ELMPTR p, Elm* e) {
  int32_t sho = 0, len = 0;
  e->p = p;
  if (C_mgqry_gethdr(p, &e->type, &e->sub, &sho, &len) != 0) return false;
  e->cls = class_of(e->type);
  if (e->cls < 0) return false;
  // The length counts words and the retrieve counts doubles, hence len / 2; shorter data leaves
  // zeros in the rest of d. Splines and multi-lines are not read here because the operations take
  // them by pointer.
  if (e->cls <= 3) (void)C_mgqry_retrve(p, std::min(5, len / 2), 0, e->d);
  return true;
}

// The segment of a multi-line nearest the hint; false when none.
bool nearest_segment(const Elm& ml, const double* hint, double* line) {
  int32_t seg = 0, r = 2;
  C_meqry_mlmkln(1, ml.p, hint, &seg, line, &r);
  return r == 0 || r == 1;
}

// The angle is also tried one turn up and one turn down, since an arc may run past a full turn: on
// an arc from 6.11 to 6.46 a point at angle 0.1 is found as 6.383.
bool on_arc(const double* p, const double* cr) {
  const double th = C_func1_atanx(p[1] - cr[GTC_Y], p[0] - cr[GTC_X]);
  // Dividing by the radius turns ten tolerances of length into an angle: a tolerance of 0.001 on
  // radius 10 allows 0.001 radian at each end. A radius below the tolerance gets no slack, which
  // keeps tiny divisors out.
  const double slack = cr[GTC_R] < UNITS.toler ? 0.0 : 10 * UNITS.toler / cr[GTC_R];
  for (double t : {th, th + 2 * kPi, th - 2 * kPi})
    if (cr[GTC_A1] - slack <= t && t <= cr[GTC_A2] + slack) return true;
  return false;
}

}  // namespace

// iret is 0 with a point in pointx, 1 when the pair yields none, and 2 when an element cannot be
// read or its type has no class. Use pointx only after 0.
void C_intsc_point(ELMPTR elpht1, ELMPTR elpht2, const double* itc1, const double* itc2, double* pointx,
                   int32_t* iret) {
  Elm a, b;
  if (!read_elm(elpht1, &a) || !read_elm(elpht2, &b)) {
    *iret = 2;
    return;
  }
  const double* h1 = itc1;
  const double* h2 = itc2;
  if (a.p.mno == b.p.mno && a.p.hp == b.p.hp) {
    // The same element: only two segments of one multi-line meet.
    double l[5];
    int32_t s1 = 0, s2 = 0, r1 = 2, r2 = 2;
    if (a.cls == 15) {
      C_meqry_mlmkln(1, a.p, h1, &s1, l, &r1);
      C_meqry_mlmkln(1, b.p, h2, &s2, l, &r2);
    }
    // The two hints must pick different segments of the multi-line; a line, arc or spline paired
    // with itself ends here with 1.
    if (a.cls != 15 || r1 > 1 || r2 > 1 || s1 == s2) {
      *iret = 1;
      return;
    }
  }
  // Afterwards a holds the lower class, so each case knows which operand is which. The hints must
  // move along: h1 belongs to a and h2 to b.
  if (b.cls < a.cls) {
    std::swap(a, b);
    std::swap(h1, h2);
  }
  int32_t r = 1;
  double seg[5], seg2[5], t[2], u = 0;
  int32_t bay = 0;
  switch (a.cls + b.cls) {
    case 0: C_intsc_ptxpt(a.d, b.d, pointx), r = 0; break;
    case 1: C_intsc_ptxln(a.d, b.d, pointx), r = 0; break;
    case 2: C_intsc_lnxln(a.d, b.d, pointx, &r); break;
    case 3: C_intsc_ptxcr(a.d, b.d, h2, pointx, &r); break;
    case 4: C_intsc_lnxcr(a.d, b.d, h2, pointx, &r); break;
    case 6: C_intsc_crxcr(a.d, b.d, h1, pointx, &r); break;
    case 7: C_splin_ptxrp(a.d, b.p, h2, pointx, t, &bay, &u, &r); break;
    case 8:
      if (b.sub == 1) C_intsc_lnxel(a.p, b.p, h2, pointx, &r);
      // r is still 1 when the subtype is not 1, so the general routine serves those splines as
      // well as a failed ellipse attempt.
      if (r != 0) C_intsc_lnxrp(0, a.d, b.p, h2, pointx, t, &bay, &u, &r);
      break;
    case 14:
      // Only 2 leads on to the general spline routine; a 1 from C_intsc_elxel stands as the answer
      // and is not tried again.
      r = 2;
      if (a.sub == 1 && b.sub == 1) C_intsc_elxel(a.p, b.p, h1, pointx, &r);
      if (r == 2) C_splin_rpxrp(a.p, b.p, h1, pointx, &r);
      break;
    case 10: {  // the circle as a temporary ellipse spline
      ELMPTR tmp{};
      int32_t st = 1;
      C_splin_cvcrrp(a.d, &tmp, &st);
      if (st != 0) break;
      C_splin_rpxrp(tmp, b.p, h2, pointx, &r);
      // The erase has its own status so that it cannot overwrite r, and it runs whether or not a
      // point was found.
      int32_t err = 0;
      C_mgers_erasee(tmp, &err);
      break;
    }
    case 15:
      if (nearest_segment(b, h2, seg)) C_intsc_ptxln(a.d, seg, pointx), r = 0;
      break;
    case 16:
      if (nearest_segment(b, h2, seg)) C_intsc_lnxln(a.d, seg, pointx, &r);
      break;
    case 18:
      if (nearest_segment(b, h2, seg)) C_intsc_lnxcr(seg, a.d, h1, pointx, &r);
      break;
    case 22:
      // Here the spline is a and the segment of b plays the line, so the spline's hint h1 is
      // passed.
      if (nearest_segment(b, h2, seg)) C_intsc_lnxrp(0, seg, a.p, h1, pointx, t, &bay, &u, &r);
      break;
    case 30:
      if (nearest_segment(a, h1, seg) && nearest_segment(b, h2, seg2)) C_intsc_lnxln(seg, seg2, pointx, &r);
      break;
    default: *iret = 2; return;
  }
  *iret = r == 0 ? 0 : 1;
}

// Returns 0 for two points on both arcs, 1 when C_bnd_chktoler reports 0 for those two, -1 when
// only point3 is set, -2 when only point4 is set, and 2 when neither is.
int32_t C_bnd_crxcr2(const double* crdat1, const double* crdat2, double* point3, double* point4, int32_t* iret) {
  const double m[2] = {0.5 * (crdat1[GTC_X] + crdat2[GTC_X]), 0.5 * (crdat1[GTC_Y] + crdat2[GTC_Y])};
  const double q[2] = {m[0] - crdat1[GTC_X], m[1] - crdat1[GTC_Y]};
  // One hint lies on each side of the line of centres, to draw out both intersections. Centres
  // (0,0) and (4,0) give m (2,0), q (2,0) and the hints (2,2) and (2,-2).
  const double r1[2] = {m[0] - q[1], m[1] + q[0]}, r2[2] = {m[0] + q[1], m[1] - q[0]};
  double p1[2], p2[2];
  int32_t a = 1, b = 1;
  C_intsc_crxcr(crdat1, crdat2, r1, p1, &a);
  C_intsc_crxcr(crdat1, crdat2, r2, p2, &b);
  *iret = 2;
  if (a != 0 || b != 0) return *iret;
  const bool on1 = on_arc(p1, crdat1) && on_arc(p1, crdat2), on2 = on_arc(p2, crdat1) && on_arc(p2, crdat2);
  if (on1) {
    C_geom_v2sto(p1, point3);
    if (on2) {
      C_geom_v2sto(p2, point4);
      *iret = C_bnd_chktoler(3, p1, p2) == 0 ? 1 : 0;
    } else {
      *iret = -1;
    }
  } else if (on2) {
    C_geom_v2sto(p2, point4);
    *iret = -2;
  }
  return *iret;
}

int32_t C_bnd_getpoint(ELMPTR elmptr1, ELMPTR elmptr2, const double* tc1, const double* tc2, double* point) {
  Elm a, b;
  const bool ok = read_elm(elmptr1, &a) && read_elm(elmptr2, &b);
  const bool spline = ok && (a.type == ELM_SPLINE || b.type == ELM_SPLINE);
  const double toler = UNITS.toler;
  if (spline) UNITS.toler = 0.1 * UNITS.abstol;
  int32_t r = 1;
  // Two lines go to C_abf_lnxln first; the dispatcher gets them only when that returns something
  // other than 0.
  if (ok && a.type == ELM_LINE && b.type == ELM_LINE) r = C_abf_lnxln(a.d, b.d, point) == 0 ? 0 : 1;
  if (r != 0) C_intsc_point(elmptr1, elmptr2, tc1, tc2, point, &r);
  // Must come before the second attempt, which gives a spline pair another chance at the caller's
  // tolerance.
  UNITS.toler = toler;
  if (r != 0 && spline) C_intsc_point(elmptr1, elmptr2, tc1, tc2, point, &r);
  return r == 0 ? 0 : 1;
}

int32_t C_bnd_getrelpt(ELMPTR elmptr1, ELMPTR elmptr2, int32_t dir, const double* tcloc, double* point) {
  Elm a, b;
  if (!read_elm(elmptr1, &a) || !read_elm(elmptr2, &b)) return 1;
  if (a.p.mno == b.p.mno && a.p.hp == b.p.hp) return 1;
  int32_t r = 1;
  const bool spline_pair = (a.type == ELM_SPLINE || b.type == ELM_SPLINE) && a.type != ELM_POINT &&
                           b.type != ELM_POINT && a.type != ELM_MULTILINE && b.type != ELM_MULTILINE;
  if (a.type == ELM_POINT) {
    C_intsc_point(elmptr1, elmptr2, tcloc, tcloc, point, &r);
    return r == 0 ? 0 : 1;
  }
  if (a.type == ELM_LINE && b.type == ELM_POINT) {
    // Subtracting dir shifts the refused codes: dir 0 refuses 1 and 4, dir 1 refuses 2 and 5.
    const int32_t code = C_bnd_chklnonp(a.d, b.d, point) - dir;
    return code == 1 || code == 4 ? 1 : 0;
  }
  if (a.type == ELM_LINE && b.type == ELM_LINE) {
    switch (C_abf_lnxln(a.d, b.d, point)) {
      case 0: return 0;
      case 1: C_intsc_lnxln(a.d, b.d, point, &r); return r == 0 ? 0 : 1;
      // No crossing is computed for these codes: the result is the end of b nearest to the end of
      // a that dir selects.
      case 2: case 4: case 5: {
        double end1[2] = {0, 0}, e2[4];
        C_bnd_getendp(elmptr1, dir == 0 ? 1 : 0, end1);
        C_bnd_getlnend(b.d, e2, e2 + 2);
        int32_t which = 1;
        C_geom_nearpt(e2, e2 + 2, end1, &which);
        C_geom_v2sto(which == 1 ? e2 : e2 + 2, point);
        return 0;
      }
      default: return 1;
    }
  }
  if (a.type == ELM_LINE && b.type == ELM_ARC) {
    double p[2][2], foot[2];
    C_abf_lnxcr2(a.d, b.d, p[0], p[1], &r);
    if (r != 0 && r != 1) return 1;
    bool ok[2];
    for (int k = 0; k < 2; ++k) {
      const int32_t code = C_bnd_chklnonp(a.d, p[k], foot) - dir;
      ok[k] = code != 1 && code != 4;
    }
    // With a result of 1 only p[0] is a candidate. When both points remain, the one nearer to
    // tcloc is taken.
    if (r == 1) ok[1] = false;
    if (!ok[0] && !ok[1]) return 1;
    int32_t which = ok[0] ? 1 : 2;
    if (ok[0] && ok[1]) C_geom_nearpt(p[0], p[1], tcloc, &which);
    C_geom_v2sto(p[which - 1], point);
    return 0;
  }
  if (spline_pair) return C_bnd_getpoint(elmptr1, elmptr2, tcloc, tcloc, point);
  if (a.type == ELM_ARC && (b.type == ELM_POINT || b.type == ELM_LINE || b.type == ELM_ARC)) {
    C_intsc_point(elmptr1, elmptr2, tcloc, tcloc, point, &r);
    return r == 0 ? 0 : 1;
  }
  if (a.type == ELM_SPLINE && b.type == ELM_POINT) {
    C_intsc_point(elmptr1, elmptr2, tcloc, tcloc, point, &r);
    int32_t bayno = 0;
    double u = 0;
    // A point from the dispatcher is not enough; C_bnd_getptbay must also place it in a bay of the
    // spline.
    return r == 0 && C_bnd_getptbay(elmptr1, point, &bayno, &u) == 0 ? 0 : 1;
  }
  // Reached by a multi-line as first element, and by a line, arc or spline paired with one.
  return 1;
}
