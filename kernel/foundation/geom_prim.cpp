// Vector, line, arc and axis-transform primitives of the plane geometry.
//
// Reads UNITS.toler (line blocks, segment positions, arc ranges, common
// tangents); writes no global.
//
// Invariants:
//  1. No function allocates, fails with an exception or loops without
//     bound: angle loops go through geom::raise_by_turns.
//  2. Outputs may alias inputs wherever geometry.h says so; every result
//     is computed into locals before it is stored.
//  3. Predicates (ckbetpts, crangchk, nearpt, ptmln's code) are apart from
//     the constructions (ptlpt, crlcr, turnpt, transforms).
#include "elmtypes.h"
#include "planegeom.h"
#include "numfunc.h"
#include "geom_tol.h"

#include <cmath>
#include <cstring>

using namespace geom;

// Adds whole turns to x until it reaches limit, or passes it when strict is set, and reports
// whether x had been too low. It never lowers x. With limit 0, -1.0 becomes about 5.283. An x of
// exactly 0 stays for a plain test but becomes one turn for a strict one. NaN fails the comparison
// and returns false unchanged.
bool geom::raise_by_turns(double& x, double limit, bool strict) {
  auto below = [&](double v) { return strict ? v <= limit : v < limit; };
  if (!below(x)) return false;
  // Far below: jump close to the limit in one step.
  const double gap = limit - x;
  if (gap > 64.0 * kTwoPi) {
    // One turn is held back so that rounding cannot carry x past the first valid value. A gap of
    // 100.5 turns jumps 99, and the loop below adds the last two.
    const double turns = std::floor(gap / kTwoPi) - 1.0;
    if (turns > 0.0) x += turns * kTwoPi;
  }
  for (int32_t i = 0; i < 128 && below(x); ++i) {
    const double next = x + kTwoPi;
    if (next == x) break;  // beyond the precision of a turn
    x = next;
  }
  return true;
}

// ---------------------------------------------------------------- vectors

void C_geom_v2sto(const double* v1, double* v2) { std::memmove(v2, v1, 2 * sizeof(double)); }
// memmove, as in its two neighbours, allows source and target to overlap.
void C_geom_v3sto(const double* v1, double* v2) { std::memmove(v2, v1, 3 * sizeof(double)); }
void C_geom_v4sto(const double* v1, double* v2) { std::memmove(v2, v1, 4 * sizeof(double)); }

void C_geom_v2add(const double* v1, const double* v2, double* v3) {
  const double x = v1[0] + v2[0];
  const double y = v1[1] + v2[1];
  v3[0] = x;
  v3[1] = y;
}

void C_geom_v2mult(double k, const double* v1, double* v2) {
  const double x = k * v1[0];
  const double y = k * v1[1];
  v2[0] = x;
  v2[1] = y;
}

double C_geom_v2dot(const double* v1, const double* v2) { return v1[0] * v2[0] + v1[1] * v2[1]; }

// Positive when v2 lies counterclockwise of v1: (1,0) and (0,1) give 1. C_geom_crlcr picks its
// tangent side from this sign.
double C_geom_v2cros(const double* v1, const double* v2) { return v1[0] * v2[1] - v1[1] * v2[0]; }

double C_geom_v2dist(const double* point0, const double* point1) {
  const double dx = point1[0] - point0[0];
  const double dy = point1[1] - point0[1];
  return std::sqrt(dx * dx + dy * dy);
}

void C_geom_ggdist(const double* xy1, const double* xy2, double* dist) {
  *dist = std::hypot(xy2[0] - xy1[0], xy2[1] - xy1[1]);
}

void C_geom_v2norm(const double* v1, double* v2, double* length) {
  const double len = std::hypot(v1[0], v1[1]);
  *length = len;
  // A vector too short to have a dependable direction yields the unit vector (1,0), while length
  // still reports the true value, so callers can tell the two cases apart.
  if (len < kNormMinLength) {
    v2[0] = 1.0;
    v2[1] = 0.0;
    return;
  }
  const double x = v1[0] / len;
  const double y = v1[1] / len;
  v2[0] = x;
  v2[1] = y;
}

// ------------------------------------------------------- lines and arcs

void C_geom_ptlpt(const double* xypt1, const double* xypt2, double* linblk, int32_t* iret) {
  *iret = 1;
  const double x1 = xypt1[0], y1 = xypt1[1];
  const double x2 = xypt2[0], y2 = xypt2[1];
  const double dx = x2 - x1;
  const double dy = y2 - y1;
  const double len = std::sqrt(dx * dx + dy * dy);
  // The block is filled for every length, but iret drops to 0 only when the length also exceeds
  // UNITS.toler. A caller may therefore get a usable line together with iret 1.
  if (len > kCoincidentPoints) {
    // (A,B) is the unit normal and (B,-A) the direction from point 1 to point 2. D is the offset
    // along the normal, D1 and D2 the end positions along the direction. Points (0,2) and (3,2)
    // give A=0, B=1, D=2, D1=0, D2=3, so D2 - D1 is the length.
    const double a = -dy / len;
    const double b = dx / len;
    linblk[GTL_A] = a;
    linblk[GTL_B] = b;
    linblk[GTL_D] = a * x1 + b * y1;
    linblk[GTL_D1] = b * x1 - a * y1;
    linblk[GTL_D2] = b * x2 - a * y2;
    if (len > UNITS.toler) *iret = 0;
    return;
  }
  // With no direction to derive, the line is taken as vertical through x1. Its direction is then
  // (0,-1), which is why the positions are the negated y values.
  linblk[GTL_A] = 1.0;
  linblk[GTL_B] = 0.0;
  linblk[GTL_D] = x1;
  linblk[GTL_D1] = -y1;
  linblk[GTL_D2] = -y2;
}

// Inverse of the projection B*x - A*y: goes D along the normal and d1 along the direction. It
// relies on (A,B) having unit length.
void C_geom_gglnexy2(const double* abd, double d1, double* xy) {
  const double a = abd[GTL_A], b = abd[GTL_B], d = abd[GTL_D];
  const double x = a * d + b * d1;
  const double y = b * d - a * d1;
  xy[0] = x;
  xy[1] = y;
}

void C_geom_gglinexy(const double* abd, double* xy) {
  double p[4];
  C_geom_gglnexy2(abd, abd[GTL_D1], p);
  C_geom_gglnexy2(abd, abd[GTL_D2], p + 2);
  std::memcpy(xy, p, sizeof p);
}

// Reverses the direction of a line without moving it. Negating A, B and D describes the same
// points, but positions change sign, so the ends are swapped to keep D1 <= D2. Positions 0 and 3
// become -3 and 0, and the former end is now the start.
void C_geom_gglinetr(double* data) {
  for (int32_t i = 0; i < 5; ++i) data[i] = -data[i];
  if (data[GTL_D1] > data[GTL_D2]) {
    const double t = data[GTL_D1];
    data[GTL_D1] = data[GTL_D2];
    data[GTL_D2] = t;
  }
}

void C_geom_ggarcxy3(const double* xyr, double rad, double ang, double* xyend) {
  const double x = xyr[0] + rad * std::cos(ang);
  const double y = xyr[1] + rad * std::sin(ang);
  xyend[0] = x;
  xyend[1] = y;
}

void C_geom_ggarcxy(const double* abc, double* xy) {
  double p[4];
  C_geom_ggarcxy3(abc, abc[GTC_R], abc[GTC_A1], p);
  C_geom_ggarcxy3(abc, abc[GTC_R], abc[GTC_A2], p + 2);
  std::memcpy(xy, p, sizeof p);
}

void C_geom_ggelemxy(int32_t itype, const double* ddata, double* xy) {
  if (itype == ELM_LINE) {
    C_geom_gglinexy(ddata, xy);
  } else if (itype == ELM_ARC) {
    C_geom_ggarcxy(ddata, xy);
  }
}

// Gives the position of a point along an element: distance along the direction for a line, angle
// for an arc. It returns 1 with ddata2 untouched when the point coincides with the arc centre,
// where no angle exists. Other element types return 0 and also leave ddata2 untouched.
int32_t C_geom_ggelmpos(int32_t itype, const double* ddata, const double* xy, double* ddata2) {
  if (itype == ELM_LINE) {
    *ddata2 = ddata[GTL_B] * xy[0] - ddata[GTL_A] * xy[1];
    return 0;
  }
  if (itype != ELM_ARC) return 0;
  double ang = 0.0;
  if (C_func1_guatan(xy, ddata, &ang) != 0) return 1;
  const double m = std::fmin(ddata[GTC_A1], ddata[GTC_A2]);
  // The limit sits slightly below the arc start, so a point that rounding puts just before the
  // start is not sent a full turn ahead. The next line then clamps it onto the start.
  raise_by_turns(ang, m - kArcStartSlack, /*strict=*/false);
  if (ang < m) ang = m;
  *ddata2 = ang;
  return 0;
}

void C_intsc_ptxln(const double* ptdata, const double* lndata, double* newpnt) {
  const double a = lndata[GTL_A], b = lndata[GTL_B];
  // Signed distance from the line along its unit normal. Subtracting it along the same normal
  // gives the foot of the perpendicular, which may lie beyond the segment's ends.
  const double off = a * ptdata[0] + b * ptdata[1] - lndata[GTL_D];
  const double x = ptdata[0] - a * off;
  const double y = ptdata[1] - b * off;
  newpnt[0] = x;
  newpnt[1] = y;
}

void C_intsc_lnxln(const double* l1, const double* l2, double* newpnt, int32_t* iret) {
  const double det = l1[GTL_A] * l2[GTL_B] - l1[GTL_B] * l2[GTL_A];
  // For unit normals det is the sine of the angle between the lines. Because of the root, the
  // limit on det is the square of 100 * abstol: an abstol of 0.0001 would treat sines up to 0.0001
  // as parallel. newpnt is then left as it was.
  if (std::sqrt(std::fabs(det)) <= 100.0 * UNITS.abstol) {
    *iret = 1;
    return;
  }
  newpnt[0] = (l1[GTL_D] * l2[GTL_B] - l2[GTL_D] * l1[GTL_B]) / det;
  newpnt[1] = (l1[GTL_A] * l2[GTL_D] - l2[GTL_A] * l1[GTL_D]) / det;
  *iret = 0;
}

// Always delivers an end of the segment, never the projected point. The code tells where the
// projection fell: 2 past D2, 1 before D1, 0 within. With ends 0 and 3, position 2 gives the D2
// end and code 0; a tie also goes to D2. D1 <= D2 is assumed.
int32_t C_geom_ptmln(const double* ptdata, const double* lndata, double* newpnt) {
  const double t = lndata[GTL_B] * ptdata[0] - lndata[GTL_A] * ptdata[1];
  const double d1 = lndata[GTL_D1], d2 = lndata[GTL_D2];
  if (t > d2) {
    C_geom_gglnexy2(lndata, d2, newpnt);
    return 2;
  }
  if (t < d1) {
    C_geom_gglnexy2(lndata, d1, newpnt);
    return 1;
  }
  C_geom_gglnexy2(lndata, (t - d1 >= d2 - t) ? d2 : d1, newpnt);
  return 0;
}

// Classifies the projection of the point onto the line, so its sideways distance from the line
// does not affect the result unless the segment is degenerate.
int32_t C_geom_ckbetpts(const double* check_pt, const double* lndata) {
  double e[4];
  C_geom_gglinexy(lndata, e);
  double p[2];
  C_intsc_ptxln(check_pt, lndata, p);
  const double tol = UNITS.toler;
  double r;
  // r is the share of the segment covered, 0 at the start and 1 at the end. It is measured on x if
  // the segment extends far enough there, otherwise on y, which keeps the divisor away from zero.
  if (std::fabs(e[2] - e[0]) >= kSegmentAxisMin) {
    r = (p[0] - e[0]) / (e[2] - e[0]);
  } else if (std::fabs(e[3] - e[1]) >= kSegmentAxisMin) {
    r = (p[1] - e[1]) / (e[3] - e[1]);
  } else {
    const bool on = std::fabs(check_pt[0] - e[0]) < kCentreHit &&
                    std::fabs(check_pt[1] - e[1]) < kCentreHit;
    return on ? GEOM_NULL_SEG_ON : GEOM_NULL_SEG_OFF;
  }
  if (r < -tol) return GEOM_BEFORE_START;
  if (r > 1.0 + tol) return GEOM_PAST_END;
  if (C_geom_v2dist(p, e) < tol) return GEOM_AT_START;
  if (C_geom_v2dist(p, e + 2) < tol) return GEOM_AT_END;
  return GEOM_BETWEEN;
}

// Tests whether ang lies on the arc running from mnang up to mxang; iret 0 means inside. Note that
// the upper angle comes first. From 3 to 1, mxang becomes about 7.283, and an ang of 0.5 is found
// inside through its second form, 6.783.
void C_geom_crangchk(double ang, double mxang, double mnang, int32_t* iret) {
  // Strict, so an arc ending at 0 ends at a full turn instead of before its start.
  const bool mx_raised = raise_by_turns(mxang, 0.0, /*strict=*/true);
  bool mn_alone = false;
  if (std::fabs(mnang) < kArcZeroStartShare * UNITS.toler) {
    mnang = 0.0;
  } else {
    const bool mn_raised = raise_by_turns(mnang, 0.0, /*strict=*/false);
    mn_alone = mn_raised && !mx_raised;
  }
  // An end not above the start means the arc crosses zero. The second condition catches a full
  // circle such as -pi to pi: only the start is raised, and rounding may leave it a hair below the
  // end, which would otherwise read as an empty arc.
  if (mxang <= mnang || (mn_alone && std::fabs(mnang - mxang) < kArcFullCircle)) mxang += kTwoPi;
  const double ang2 = ang + kTwoPi;
  const bool inside = (mnang <= ang && ang <= mxang) || (mnang <= ang2 && ang2 <= mxang);
  *iret = inside ? 0 : 1;
}

void C_geom_nearpt(const double* point1, const double* point2, const double* tcloc,
                   int32_t* wchone) {
  *wchone = C_geom_v2dist(point1, tcloc) <= C_geom_v2dist(point2, tcloc) ? 1 : 2;
}

void C_geom_ptnear(const double* point1, const double* point2, const double* tcloc,
                   double* nrpnt) {
  int32_t which = 1;
  C_geom_nearpt(point1, point2, tcloc, &which);
  C_geom_v2sto(which == 1 ? point1 : point2, nrpnt);
}

void C_geom_turnpt(const double* pvt, const double* point1, double ang, double* point2) {
  const double c = std::cos(ang), s = std::sin(ang);
  const double dx = point1[0] - pvt[0];
  const double dy = point1[1] - pvt[1];
  const double x = pvt[0] + c * dx - s * dy;
  const double y = pvt[1] + s * dx + c * dy;
  point2[0] = x;
  point2[1] = y;
}

// Common tangent of two circles, where tc1 and tc2 only choose the side of the centre line on
// which each circle is touched. Hints on the same side give an outer tangent, on opposite sides a
// crossing one.
void C_geom_crlcr(const double* crdat1, const double* crdat2, const double* tc1,
                  const double* tc2, double* lindta, int32_t* iret) {
  const double x1 = crdat1[0], y1 = crdat1[1];
  const double x2 = crdat2[0], y2 = crdat2[1];
  double r1 = crdat1[2], r2 = crdat2[2];
  const double dv[2] = {x2 - x1, y2 - y1};
  const double w2[2] = {tc2[0] - x2, tc2[1] - y2};
  const double w1[2] = {tc1[0] - x1, tc1[1] - y1};
  const double tol = UNITS.toler;
  // A radius turns negative when its hint lies left of the direction from centre 1 to centre 2. A
  // radius within tolerance counts as a point and keeps its sign.
  if (std::fabs(r2) > tol && C_geom_v2cros(dv, w2) >= 0.0) r2 = -r2;
  if (std::fabs(r1) > tol && C_geom_v2cros(dv, w1) >= 0.0) r1 = -r1;
  const double u = dv[0] * dv[0] + dv[1] * dv[1];
  const double f = r2 - r1;
  const double v = u - f * f;
  // No tangent exists unless the centres are further apart than the difference of the signed
  // radii. Centres 5 apart with radii 3 and -3 give 25 - 36, hence iret 1 and an untouched lindta.
  // The negated test also rejects NaN.
  if (u == 0.0 || !(v > 0.0)) {
    *iret = 1;
    return;
  }
  const double s = std::sqrt(v);
  // Solves for the unit normal whose signed distances to the two centres differ by f. Two unit
  // circles at (0,0) and (5,0) with hints below give A=0, B=1, D=-1, the line y = -1.
  const double a = (f * dv[0] - s * dv[1]) / u;
  const double b = (f * dv[1] + s * dv[0]) / u;
  lindta[GTL_A] = a;
  lindta[GTL_B] = b;
  lindta[GTL_D] = a * x1 + b * y1 - r1;
  // A touch point is straight along the normal from its centre, so the centres' positions serve as
  // the line's ends.
  lindta[GTL_D1] = b * x1 - a * y1;
  lindta[GTL_D2] = b * x2 - a * y2;
  *iret = 0;
}

// ------------------------------------------------------------ transforms

void C_geom_t2dpt(int32_t iopt, const double* axis, const double* xyold, double* xynew) {
  const double x = xyold[0], y = xyold[1];
  const double c = axis[AXS_COS], s = axis[AXS_SIN], k = axis[AXS_SCALE];
  // Scales and rotates, then shifts. With origin (10,0), a quarter turn and scale 2, local (1,0)
  // becomes (10,2). The other direction undoes these steps in reverse order.
  if (iopt == GEOM_LOCAL_TO_MODEL) {
    xynew[0] = axis[AXS_X] + k * (c * x - s * y);
    xynew[1] = axis[AXS_Y] + k * (s * x + c * y);
  } else if (iopt == GEOM_MODEL_TO_LOCAL) {
    const double dx = x - axis[AXS_X];
    const double dy = y - axis[AXS_Y];
    double u = c * dx + s * dy;
    double w = c * dy - s * dx;
    if (k != 0.0) {
      u /= k;
      w /= k;
    }
    xynew[0] = u;
    xynew[1] = w;
  } else {
    xynew[0] = x;
    xynew[1] = y;
  }
}

// Rotation only: neither origin nor scale is applied, so lengths are kept. C_geom_dabcs adds the
// scale where it is wanted.
void C_geom_t2dvc(int32_t iopt, const double* axis, const double* datin, double* datnew) {
  const double x = datin[0], y = datin[1];
  const double c = axis[AXS_COS], s = axis[AXS_SIN];
  if (iopt == GEOM_LOCAL_TO_MODEL) {
    datnew[0] = x * c - y * s;
    datnew[1] = x * s + y * c;
  } else if (iopt == GEOM_MODEL_TO_LOCAL) {
    datnew[0] = x * c + y * s;
    datnew[1] = y * c - x * s;
  } else {
    datnew[0] = x;
    datnew[1] = y;
  }
}

// Re-expresses a point in place by way of model coordinates; C_geom_t2dpt reads its input before
// writing, which makes the shared buffer possible.
void C_geom_dtabc(const double* axsold, const double* axsnew, double* point) {
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, axsold, point, point);
  C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, axsnew, point, point);
}

void C_geom_dabc(const double* axsold, const double* axsnew, double* vectr) {
  C_geom_t2dvc(GEOM_MODEL_TO_LOCAL, axsold, vectr, vectr);
  C_geom_t2dvc(GEOM_LOCAL_TO_MODEL, axsnew, vectr, vectr);
}

void C_geom_dabcs(const double* axsold, const double* axsnew, double* vectr) {
  C_geom_dabc(axsold, axsnew, vectr);
  // Like the point transform, a division by an exactly-zero scale is skipped.
  double ratio = axsnew[AXS_SCALE];
  // Old scale 2 and new scale 6 stretch the vector by 3.
  if (axsold[AXS_SCALE] != 0.0) ratio /= axsold[AXS_SCALE];
  vectr[0] *= ratio;
  vectr[1] *= ratio;
}

// Mirrors across the x axis of miraxs by negating the local y. The point form respects the axis
// origin, the vector form only its direction. Any other option leaves valout unwritten.
void C_fkgp1_flputl(int32_t option, const double* miraxs, const double* valin, double* valout) {
  double local[2];
  if (option == FLP_POINT) {
    C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, miraxs, valin, local);
    local[1] = -local[1];
    C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, miraxs, local, valout);
  } else if (option == FLP_VECTOR) {
    C_geom_t2dvc(GEOM_MODEL_TO_LOCAL, miraxs, valin, local);
    local[1] = -local[1];
    C_geom_t2dvc(GEOM_LOCAL_TO_MODEL, miraxs, local, valout);
  }
}
