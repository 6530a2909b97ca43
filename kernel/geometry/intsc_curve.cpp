// Intersections of lines with splines and ellipses, and of two ellipses
// with parallel axes and equal axis ratio: the line-bay search by regula
// falsi with a split where the bay runs parallel to the line, the nearest
// line-spline crossing over the whole spline, and the closed forms of the
// ellipse cases in the first ellipse's own frame.
//
// Reads UNITS.toler and UNITS.abstol and the spline elements; no state of
// its own. Candidates are decided by tcloc (the earlier on equal distance).
#include "geometry.h"
#include "numfunc.h"
#include "splin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kFalsiSteps = 50;
constexpr int32_t kTangentSteps = 20;

// For a unit normal n this is the sine of the angle between v and the line: its sign tells the
// side, and its size does not depend on the length of v.
double dot_unit(const double* n, const double* v) {
  double u[2], l = 0;
  C_geom_v2norm(v, u, &l);
  return n[0] * u[0] + n[1] * u[1];
}

// The best point so far. take overwrites without comparing, so the caller must do the distance
// test first.
struct Candidate {
  bool found = false;
  double pt[2] = {0, 0}, tan[2] = {0, 0}, u = 0;
  void take(const double* p, const double* t, double v) {
    found = true;
    C_geom_v2sto(p, pt);
    C_geom_v2sto(t, tan);
    u = v;
  }
};

// One pass of the search between ua and ub (steps 2 to 4). Returns 1 with
// a result, 0 when the ends lie on one side, 2 when the iteration stopped
// without a result.
int32_t falsi_pass(const double* basept, const double* ln, const double* bay, double& ua, double& ub, double offset,
                   double& min_distance, Candidate& cand, bool second, double* ptout, double* vcout, double* uparm) {
  // ua, ub, min_distance and cand belong to the caller and keep what this pass did to them, so a
  // second pass starts from the first one's findings.
  double p[2][2], t[2][2], s[2];
  const double us[2] = {ua, ub};
  for (int k = 0; k < 2; ++k) {
    C_splin_baypt(us[k], bay, offset, p[k], t[k]);
    const double e[2] = {p[k][0] - basept[0], p[k][1] - basept[1]};
    const double le = std::hypot(e[0], e[1]);
    // An end exactly on the base point is the answer at once; it also has no direction from which
    // a side could be worked out.
    if (le == 0.0) {
      C_geom_v2sto(p[k], ptout);
      C_geom_v2sto(t[k], vcout);
      *uparm = us[k];
      return 1;
    }
    // An end close to the base point is only noted. min_distance stays as it was, so the second
    // end replaces the first if both qualify.
    if (le < min_distance) cand.take(p[k], t[k], us[k]);
    s[k] = dot_unit(ln, e);
  }
  auto give = [&](const double* pt, const double* tn, double u) {
    C_geom_v2sto(pt, ptout);
    C_geom_v2sto(tn, vcout);
    *uparm = u;
    return 1;
  };
  double s1 = s[0], s2 = s[1];
  // Ends on the same side bracket no crossing. The first pass leaves it to the caller to split the
  // range; the second settles for a noted candidate or an end whose direction is within abstol of
  // the line.
  if (s1 * s2 > 0) {
    if (!second) return 0;
    if (cand.found) return give(cand.pt, cand.tan, cand.u);
    for (int k = 0; k < 2; ++k)
      if (std::fabs(s[k]) < UNITS.abstol) return give(p[k], t[k], us[k]);
    return 3;  // no result in the second pass
  }
  double prev = s1;
  for (int32_t step = 0; step < kFalsiSteps; ++step) {
    // The signs differ or one is zero here, so equal values mean that both are zero, and the
    // division below would fail.
    if (s1 == s2) break;
    // The secant through both ends: 0.5 at u = 0 and -0.25 at u = 0.25 give v = 0.1667.
    const double v = (s1 * ub - s2 * ua) / (s1 - s2);
    double c[2], tv[2];
    C_splin_baypt(v, bay, offset, c, tv);
    const double e[2] = {c[0] - basept[0], c[1] - basept[1]};
    const double sm = dot_unit(ln, e);
    // The steering value sm is an angle seen from the base point, so closeness is judged by the
    // true distance from the line instead.
    const double dist = std::fabs(ln[GTL_A] * c[0] + ln[GTL_B] * c[1] - ln[GTL_D]);
    // Once a point within the limit is found, the steps go on only while they come closer; the
    // first that does not returns the best one. A point that is near by angle alone is kept as a
    // fallback.
    if (dist < min_distance) {
      min_distance = dist;
      cand.take(c, tv, v);
    } else if (cand.found) {
      return give(cand.pt, cand.tan, cand.u);
    } else if (std::fabs(sm) < UNITS.abstol) {
      cand.take(c, tv, v);
      min_distance = dist;
    }
    const bool same_as_prev = (sm > 0) == (prev > 0);
    // The end on the same side as the new point is replaced. When two steps in a row fall on one
    // side, the value at the end that stays is halved, which pulls the next step towards it;
    // otherwise that end could stay put and convergence be slow.
    if (sm * s1 <= 0) {
      ub = v;
      s2 = sm;
      if (same_as_prev) s1 /= 2;
    } else if (sm * s2 > 0) {
      if (cand.found) return give(cand.pt, cand.tan, cand.u);
      break;
    } else {
      ua = v;
      s1 = sm;
      if (same_as_prev) s2 /= 2;
    }
    prev = sm;
  }
  // A candidate may still be held at this point; the caller looks at cand before giving up.
  return 2;
}

}  // namespace

// Finds where the bay runs parallel to the line, that is where its unit tangent has no component
// along the normal. Status 0 comes with the point and parameter, 1 means none was found.
void C_splin_rpang2(const double* nrmvec, const double* baydta, double u1, double u2, double offset, double* ptout,
                    double* uparm, int32_t* iret) {
  auto slope = [&](double u, double* p) {
    double t[2];
    C_splin_baypt(u, baydta, offset, p, t);
    return dot_unit(nrmvec, t);
  };
  double p1[2], p2[2];
  double s1 = slope(u1, p1), s2 = slope(u2, p2);
  *iret = 0;
  // An end that is already parallel is the answer, u1 before u2.
  if (std::fabs(s1) < UNITS.abstol) return C_geom_v2sto(p1, ptout), void(*uparm = u1);
  if (std::fabs(s2) < UNITS.abstol) return C_geom_v2sto(p2, ptout), void(*uparm = u2);
  *iret = 1;
  // Equal signs give no bracket, so a range in which the tangent turns parallel twice is reported
  // as having none.
  if (s1 * s2 > 0) return;
  double ua = u1, ub = u2, prev = s1;
  for (int32_t step = 0; step < kTangentSteps; ++step) {
    if (s1 == s2) return;
    const double v = (s1 * ub - s2 * ua) / (s1 - s2);
    double p[2];
    const double s = slope(v, p);
    if (std::fabs(s) < UNITS.abstol) {
      C_geom_v2sto(p, ptout);
      *uparm = v;
      *iret = 0;
      return;
    }
    // The bracket is lost when the new value agrees in sign with both ends. Running out of steps
    // also leaves the status at 1.
    if ((s > 0) == (s1 > 0) && (s > 0) == (s2 > 0)) return;
    const bool same_as_prev = (s > 0) == (prev > 0);
    if (s * s1 <= 0) {
      ub = v;
      s2 = s;
      if (same_as_prev) s1 /= 2;
    } else {
      ua = v;
      s1 = s;
      if (same_as_prev) s2 /= 2;
    }
    prev = s;
  }
}

void C_intsc_lnxrp2(double* basept, const double* nrmvec, const double* baydta, double u1, double u2, double offset,
                    double* ptout, double* vcout, double* uparm, int32_t* iret) {
  // basept is replaced for the search by a point worked out from the bay's start. The exits go
  // through finish, which puts the caller's value back; C_intsc_lnxrp relies on this, as it passes
  // the same array for each quarter.
  const double saved[2] = {basept[0], basept[1]};
  // Starting at toler, a point counts as a hit by distance only if it is closer to the line than
  // that.
  double min_distance = UNITS.toler;
  Candidate cand;
  double ua = u1, ub = u2;
  {
    double p[2], t[2];
    C_splin_baypt(ua, baydta, offset, p, t);
    C_intsc_ptxln(p, nrmvec, basept);
  }
  auto finish = [&](int32_t r) {
    basept[0] = saved[0];
    basept[1] = saved[1];
    *iret = r;
  };
  int32_t r = falsi_pass(basept, nrmvec, baydta, ua, ub, offset, min_distance, cand, false, ptout, vcout, uparm);
  if (r == 1) return finish(0);
  // Split where the bay runs parallel to the line; search before it.
  double sp[2], us = 0;
  int32_t rs = 1;
  C_splin_rpang2(nrmvec, baydta, u1, u2, offset, sp, &us, &rs);
  // Without a parallel point there is nothing to split, so what the first pass noted decides.
  if (rs != 0) {
    if (cand.found) {
      C_geom_v2sto(cand.pt, ptout);
      C_geom_v2sto(cand.tan, vcout);
      *uparm = cand.u;
      return finish(0);
    }
    return finish(1);
  }
  // A bay that crosses the line and comes back has both ends on one side; up to the parallel point
  // it crosses once, and that first crossing is reported. A parallel point at u1 itself would
  // leave an empty range, so ub is kept.
  if (us != u1) ub = us;
  r = falsi_pass(basept, nrmvec, baydta, ua, ub, offset, min_distance, cand, true, ptout, vcout, uparm);
  if (r == 1) return finish(0);
  if (cand.found) {
    C_geom_v2sto(cand.pt, ptout);
    C_geom_v2sto(cand.tan, vcout);
    *uparm = cand.u;
    return finish(0);
  }
  finish(1);
}

void C_intsc_lnxrp(int32_t iopt, const double* lndata, ELMPTR splptr, const double* tcloc, double* ptx, double* vcx,
                   int32_t* bay, double* u, int32_t* iret) {
  *iret = 1;
  double basept[2] = {lndata[GTL_D] * lndata[GTL_A], lndata[GTL_D] * lndata[GTL_B]};
  int32_t nbays = 0, b1 = 0, b2 = 0;
  double tu1 = 0, tu2 = 0, offset = 0;
  C_splin_spinfo(splptr, &nbays, &b1, &tu1, &b2, &tu2, &offset);
  double best = 0;
  for (int32_t k = 1; k <= nbays; ++k) {
    double stored[SPLIN_BAYDTA_DOUBLES], bl[SPLIN_BAYDTA_DOUBLES];
    C_splin_getbay(splptr, k, stored);
    C_splin_blnbay(stored, bl);
    // One search yields at most one point, so each bay is searched in quarters to separate several
    // crossings.
    for (int q = 0; q < 4; ++q) {
      double p[2], t[2], uu = 0;
      int32_t r = 1;
      C_intsc_lnxrp2(basept, lndata, bl, 0.25 * q, 0.25 * (q + 1), offset, p, t, &uu, &r);
      if (r != 0) continue;
      if (iopt == 1) {
        // A positive product puts the point outside the segment, whichever of the two limits is
        // the larger; there is no tolerance here.
        const double tp = lndata[GTL_B] * p[0] - lndata[GTL_A] * p[1];
        if ((tp - lndata[GTL_D1]) * (tp - lndata[GTL_D2]) > 0) continue;
      }
      const double d2 = (p[0] - tcloc[0]) * (p[0] - tcloc[0]) + (p[1] - tcloc[1]) * (p[1] - tcloc[1]);
      // The status doubles as the flag that best is set. The strict comparison keeps the earlier
      // point on equal distance.
      if (*iret == 0 && !(d2 < best)) continue;
      best = d2;
      C_geom_v2sto(p, ptx);
      C_geom_v2sto(t, vcx);
      *bay = k;
      *u = uu;
      *iret = 0;
    }
  }
}

// ---- ellipses ---------------------------------------------------------------------------------

namespace {

struct Ellipse {
  double axis[5];  // own frame: centre, unit major direction, scale 1
  double a, b;     // semi-axes
};

// Doubles 2-3 are the major semi-axis as a vector and 4-5 the minor one, of which only the length
// is used: (3, 4) gives a = 5 and the direction (0.6, 0.8). A zero major axis is refused because
// it is divided by; b may be zero.
bool ellipse_of(ELMPTR e, Ellipse* el) {
  double d[8];
  int32_t r = 1;
  C_splin_cvrpe2(e, d, &r);
  if (r != 0) return false;
  el->a = std::hypot(d[2], d[3]);
  el->b = std::hypot(d[4], d[5]);
  if (!(el->a > 0)) return false;
  el->axis[AXS_X] = d[0];
  el->axis[AXS_Y] = d[1];
  el->axis[AXS_COS] = d[2] / el->a;
  el->axis[AXS_SIN] = d[3] / el->a;
  el->axis[AXS_SCALE] = 1.0;
  return true;
}

// The root nearer tcloc (model coordinates; the first on a tie).
void nearer(const Ellipse& el, const double* theta, int32_t n, const double* tcloc, double* point) {
  double p[2][2];
  for (int32_t k = 0; k < n; ++k) {
    const double loc[2] = {el.a * std::cos(theta[k]), el.b * std::sin(theta[k])};
    C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, el.axis, loc, p[k]);
  }
  // With one root p[1] is never filled, so n is tested before it is read.
  const int32_t k = n == 2 && C_geom_v2dist(p[1], tcloc) < C_geom_v2dist(p[0], tcloc) ? 1 : 0;
  C_geom_v2sto(p[k], point);
}

}  // namespace

// The line's end points only define its direction and position; a crossing beyond them is accepted
// too.
void C_intsc_lnxel(ELMPTR lnptr, ELMPTR elptr, const double* tcloc, double* point, int32_t* iret) {
  *iret = 1;
  Ellipse el;
  if (!ellipse_of(elptr, &el)) return;
  double p1[2], p2[2], v1[2], v2[2];
  int32_t r = 1;
  C_mgqry_endpts(lnptr, p1, p2, v1, v2, &r);
  if (r != 0) return;
  // The frame has scale 1, so lengths are unchanged and toler can be applied in local coordinates.
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, el.axis, p1, p1);
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, el.axis, p2, p2);
  double ln[5];
  C_geom_ptlpt(p1, p2, ln, &r);
  if (r != 0) {
    *iret = r;
    return;
  }
  double theta[2] = {0, 0};
  int32_t n = 0;
  // Putting x = a cos(theta), y = b sin(theta) into the line equation leaves one equation in
  // cos(theta) and sin(theta).
  C_tool1_trifnc(2, el.a * ln[GTL_A], el.b * ln[GTL_B], ln[GTL_D], theta, &n);
  if (n < 0) return;
  // Without a root, the point at theta[0] still counts as a touch if it lies within toler of the
  // line.
  if (n == 0) {
    const double loc[2] = {el.a * std::cos(theta[0]), el.b * std::sin(theta[0])};
    if (std::fabs(ln[GTL_A] * loc[0] + ln[GTL_B] * loc[1] - ln[GTL_D]) > UNITS.toler) return;
    n = 1;
  }
  nearer(el, theta, n, tcloc, point);
  *iret = 0;
}

// Status 2 means that the pair does not fit this closed form, 1 that it does but has no crossing.
void C_intsc_elxel(ELMPTR elptr1, ELMPTR elptr2, const double* tcloc, double* point, int32_t* iret) {
  *iret = 2;
  Ellipse e1, e2;
  if (!ellipse_of(elptr1, &e1) || !ellipse_of(elptr2, &e2)) return;
  // This is the sine of the angle between the major axes, so opposite directions pass as parallel.
  const double cross = e1.axis[AXS_COS] * e2.axis[AXS_SIN] - e1.axis[AXS_SIN] * e2.axis[AXS_COS];
  if (std::fabs(cross) > UNITS.abstol || !(e1.b > 0) || !(e2.b > 0)) return;
  if (std::fabs((e1.b / e1.a) / (e2.b / e2.a) - 1.0) > UNITS.abstol) return;
  double d[2] = {e2.axis[AXS_X], e2.axis[AXS_Y]};
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, e1.axis, d, d);
  // Equal axis ratios make both squared quotients the same up to rounding; their mean lets the
  // squared cosine and sine add up to one constant, leaving a linear equation. Two ellipses with a
  // = 2, b = 1 and centres 2 apart along x give 2 cos(theta) = 1, so x = 1.
  const double k2 = ((e1.a / e2.a) * (e1.a / e2.a) + (e1.b / e2.b) * (e1.b / e2.b)) / 2;
  const double A2 = e2.a * e2.a, B2 = e2.b * e2.b;
  double theta[2] = {0, 0};
  int32_t n = 0;
  C_tool1_trifnc(1, 2 * e1.a * d[0] / A2, 2 * e1.b * d[1] / B2, d[0] * d[0] / A2 + d[1] * d[1] / B2 - 1 + k2, theta,
                 &n);
  *iret = 1;
  if (n < 1) return;
  nearer(e1, theta, n, tcloc, point);
  *iret = 0;
}

// ---- all crossings of a line with a trimmed spline, resumable ------------------------------

namespace {

// The end of the range and the offset of the search in progress (kept for
// resumed calls).
struct Lnxrp3State {
  // There is one such state, so a first call for another spline replaces what a resumed call
  // needs; finish one search before starting the next.
  int32_t end_bay = 0;
  double end_u = 1.0, offset = 0.0, step = 0.25;
} g_lnxrp3;

// ptx must hold this many points, that is 20 doubles. num is not cleared here and is the write
// position, so the caller sets it to zero.
constexpr int32_t kLnxrp3Hits = 10;
constexpr int32_t kLnxrp3Steps = 8;

// Searches bays from bay1 (from ustart) to (eb, eu); false when the hit
// buffer filled up (bay1, ustart then name the last hit).
bool lnxrp3_range(int32_t iopt, const double* ln, ELMPTR spl, int32_t* bay1, double* ustart, int32_t eb, double eu,
                  bool resumed, int32_t* num, double* ptx) {
  double basept[2] = {ln[GTL_D] * ln[GTL_A], ln[GTL_D] * ln[GTL_B]};
  const double off = g_lnxrp3.offset;
  auto f = [&](const double* p) { return ln[GTL_A] * p[0] + ln[GTL_B] * p[1] - ln[GTL_D]; };
  for (int32_t k = *bay1; k <= eb; ++k) {
    const bool first_bay = k == *bay1;
    const double u0 = first_bay ? *ustart : 0.0, u1 = k == eb ? eu : 1.0;
    // Skips empty ranges, such as an end bay whose end parameter is 0.
    if (!(u1 > u0)) continue;
    double stored[SPLIN_BAYDTA_DOUBLES], bl[SPLIN_BAYDTA_DOUBLES];
    C_splin_getbay(spl, k, stored);
    C_splin_blnbay(stored, bl);
    int32_t expected = 2;
    if (!(resumed && first_bay)) {
      // The signs of the bay's ends and of the points their stored vectors lead to estimate the
      // crossings: all on one side skips the bay, ends at +1 and +1 with an inner point at -2
      // expect two, and ends at +1 and -1 expect one.
      const double s0[2] = {stored[0], stored[1]}, s1[2] = {stored[0] + stored[2], stored[1] + stored[3]};
      const double e0[2] = {stored[10], stored[11]}, e1[2] = {stored[10] + stored[8], stored[11] + stored[9]};
      const double v[4] = {f(s0), f(s1), f(e0), f(e1)};
      if ((v[0] > 0 && v[1] > 0 && v[2] > 0 && v[3] > 0) || (v[0] < 0 && v[1] < 0 && v[2] < 0 && v[3] < 0)) continue;
      expected = (v[0] > 0 && v[2] > 0) || (v[0] < 0 && v[2] < 0) ? 2 : 1;
    }
    const int32_t wanted = expected;
    int32_t got = 0;
    // On resuming, u0 is the last hit already delivered, so it counts as the previous one and is
    // not reported again.
    bool have_prev = resumed && first_bay;
    double prev_u = u0;
    double s = u0;
    for (int32_t step = 0; step < kLnxrp3Steps && s < u1 && expected > 0; ++step) {
      const double e = std::min(s + g_lnxrp3.step, u1);
      double p[2], t[2], u = 0;
      int32_t r = 1;
      C_intsc_lnxrp2(basept, ln, bl, s, e, off, p, t, &u, &r);
      s = e;
      // A crossing at a step boundary, say u = 0.25, can be found from both sides; the second find
      // is dropped uncounted.
      if (r != 0 || (have_prev && std::fabs(u - prev_u) < 0.0005)) continue;
      have_prev = true;
      prev_u = u;
      // Counted before the segment test, because the expected number refers to the unbounded line.
      --expected;
      ++got;
      if (iopt == 1) {
        const double tp = ln[GTL_B] * p[0] - ln[GTL_A] * p[1];
        if (tp - ln[GTL_D2] >= UNITS.toler || ln[GTL_D1] - tp >= UNITS.toler) continue;
      }
      ptx[2 * *num] = p[0];
      ptx[2 * *num + 1] = p[1];
      ++*num;
      // Leaves the place of the last hit in bay1 and ustart, from which a resumed call goes on.
      if (*num >= kLnxrp3Hits) {
        *bay1 = k;
        *ustart = u;
        return false;
      }
    }
    // Two expected and one found: the one found was a touch, not a crossing.
    if (wanted == 2 && got == 1 && *num > 0) --*num;
  }
  return true;
}

}  // namespace

void C_intsc_lnxrp3(int32_t iopt, const double* lndata, ELMPTR splptr, int32_t* bay1, double* ustart, int32_t* num,
                    double* ptx, int32_t first, int32_t* iret) {
  *iret = 0;
  if (first != 0) {
    int32_t nbays = 0, sb = 0, eb = 0, gt = 0, sub = 0, sho = 0, len = 0;
    double su = 0, eu = 1, off = 0;
    C_splin_spinfo(splptr, &nbays, &sb, &su, &eb, &eu, &off);
    (void)C_mgqry_gethdr(splptr, &gt, &sub, &sho, &len);
    // Subtype 1 is searched in fifths of a bay, the others in quarters; either fits within
    // kLnxrp3Steps.
    g_lnxrp3 = Lnxrp3State{std::clamp(eb, 0, nbays), eu, off, sub == 1 ? 0.2 : 0.25};
    *bay1 = std::max(sb, 1);
    *ustart = su;
    if (nbays < 1) return;
    // A range from bay 3 at 0.5 to bay 1 at 0.2 compares 1.2 with 3.5, so it runs to the last bay
    // first and then from bay 1.
    if (eb + eu < sb + su) {  // a range past the spline's end: two passes
      if (!lnxrp3_range(iopt, lndata, splptr, bay1, ustart, nbays, 1.0, false, num, ptx)) return void(*iret = 1);
      *bay1 = 1;
      *ustart = 0.0;
    }
    if (!lnxrp3_range(iopt, lndata, splptr, bay1, ustart, g_lnxrp3.end_bay, g_lnxrp3.end_u, false, num, ptx))
      *iret = 1;
    return;
  }
  // bay1 and ustart must be as the previous call left them; the end, offset and step come from
  // g_lnxrp3.
  if (!lnxrp3_range(iopt, lndata, splptr, bay1, ustart, g_lnxrp3.end_bay, g_lnxrp3.end_u, true, num, ptx)) *iret = 1;
}
