// Foot points of the perpendicular from a point to a spline: one interval
// of one bay (a safeguarded false-position search), a range of bays cut into
// quarter intervals, and the whole spline with the foot nearest a
// reference point.
//
// Reads UNITS.toler and UNITS.abstol; reads spline elements through the
// stored-form readers (splin.h). No allocation, no state between calls.
//
// Invariants:
//   1. The search of one interval takes at most kMaxSteps steps.
//   2. The whole-spline search resumes after a full buffer only while its
//      last foot moves on along the spline, so it always ends.
#include "splin.h"
#include "geometry.h"
#include "units.h"

#include <cmath>

namespace {

constexpr int32_t kMaxSteps = 20;
constexpr int32_t kHitDoubles = 6;  // point x, y; unit tangent x, y; bay; u
constexpr int32_t kHitBuffer = 10;

// Point, unit tangent, distance to the test point and the cosine between
// the tangent and the direction to it, at parameter v of a blended bay.
struct Probe {
  double p[2], t[2], dlen, s;
};

Probe probe(const double* b, double v, double offset, const double* testpt) {
  Probe r{};
  double tan[2], len = 0.0;
  C_splin_baypt(v, b, offset, r.p, tan);
  C_geom_v2norm(tan, r.t, &len);
  const double d[2] = {testpt[0] - r.p[0], testpt[1] - r.p[1]};
  r.dlen = std::hypot(d[0], d[1]);
  r.s = r.dlen > 0.0 ? (r.t[0] * d[0] + r.t[1] * d[1]) / r.dlen : 0.0;
  return r;
}

int sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

}  // namespace

void C_splin_prjrp2(const double* testpt, const double* bay, double u1, double u2, double offset, double* ptout,
                    double* vcout, double* uparm, int32_t* iret) {
  *iret = 1;
  double b[SPLIN_BAYDTA_DOUBLES];
  C_splin_blnbay(bay, b);
  const double coincide = 0.001 * UNITS.toler;
  auto found = [&](double v) {
    const Probe r = probe(b, v, offset, testpt);
    ptout[0] = r.p[0], ptout[1] = r.p[1];
    vcout[0] = r.t[0], vcout[1] = r.t[1];
    *uparm = v;
    *iret = 0;
  };
  const Probe e1 = probe(b, u1, offset, testpt), e2 = probe(b, u2, offset, testpt);
  if (e1.s == 0.0 || e1.dlen < coincide) return found(u1);
  if (e2.s == 0.0 || e2.dlen < coincide) return found(u2);
  const double angle0 = 10.0 * UNITS.abstol;
  if (e1.s * e2.s > 0.0) {
    if (std::fabs(e2.s) < angle0) return found(u2);
    if (std::fabs(e1.s) < angle0) return found(u1);
    return;
  }
  double va = u1, vb = u2, sa = e1.s, sb = e2.s, da = e1.dlen, db = e2.dlen;
  double m = angle0, q = UNITS.toler, cand = 0.0, prev = 0.0;
  enum { kNone, kAngle, kDistance } kind = kNone;
  for (int32_t step = 0; step < kMaxSteps; ++step) {
    const double den = sa * da - sb * db;
    if (den == 0.0) break;
    const double v = (sa * da * vb - sb * db * va) / den;
    const Probe r = probe(b, v, offset, testpt);
    if (r.dlen < coincide) return found(v);
    if (kind == kAngle) {
      if (std::fabs(r.s) >= m) break;
      m = std::fabs(r.s);
      cand = v;
    } else if (std::fabs(r.s) < m) {
      kind = kAngle, cand = v, m = std::fabs(r.s);
    } else if (r.dlen < q) {
      kind = kDistance, cand = v, q = r.dlen;
    }
    const bool same_as_previous = step >= 1 && sign(r.s) == sign(prev);
    if (sign(r.s) == sign(sa)) {
      if (sign(r.s) == sign(sb)) break;
      va = v, sa = r.s, da = r.dlen;
      if (same_as_previous) sb *= 0.5;
    } else {
      vb = v, sb = r.s, db = r.dlen;
      if (same_as_previous) sa *= 0.5;
    }
    prev = r.s;
  }
  if (kind != kNone) found(cand);
}

void C_splin_prjrp(const double* testpt, ELMPTR splptr, int32_t begbay, int32_t nbays, double u1, double u2,
                   double offset, int32_t nmax, int32_t* nhit, double* hit, int32_t* iret) {
  *nhit = 0;
  *iret = 0;
  const int32_t last = begbay + nbays - 1;
  double bay[SPLIN_BAYDTA_DOUBLES];
  for (int32_t k = begbay; k <= last; ++k) {
    C_splin_getbay(splptr, k, bay);
    const double vs = k == begbay ? u1 : 0.0, ve = k == last ? u2 : 1.0;
    for (int32_t part = 0; part < 4; ++part) {
      const double a = vs + (ve - vs) * part / 4.0, b = vs + (ve - vs) * (part + 1) / 4.0;
      double p[2], t[2], u = 0.0;
      int32_t ir = 1;
      C_splin_prjrp2(testpt, bay, a, b, offset, p, t, &u, &ir);
      if (ir != 0) continue;
      if (*nhit > 0) {
        const double* prev = hit + kHitDoubles * (*nhit - 1);
        if (std::hypot(p[0] - prev[0], p[1] - prev[1]) < UNITS.toler) continue;
      }
      if (*nhit >= nmax) {
        *iret = 1;
        return;
      }
      double* h = hit + kHitDoubles * (*nhit)++;
      h[0] = p[0], h[1] = p[1], h[2] = t[0], h[3] = t[1], h[4] = double(k), h[5] = u;
    }
  }
}

void C_splin_ptxrp(const double* ptdata, ELMPTR splptr, const double* tcloc, double* pntx, double* vecx,
                   int32_t* bayx, double* uval, int32_t* iret) {
  int32_t n = 0, bay1 = 0, bay2 = 0;
  double u1 = 0.0, u2 = 0.0, offset = 0.0;
  C_splin_spinfo(splptr, &n, &bay1, &u1, &bay2, &u2, &offset);
  double hits[kHitDoubles * kHitBuffer];
  double best[kHitDoubles] = {};
  double best_dist = 0.0;
  bool any = false;
  int32_t from_bay = 1, nhit = 0, full = 0;
  double from_u = 0.0;
  for (;;) {
    C_splin_prjrp(ptdata, splptr, from_bay, n - from_bay + 1, from_u, 1.0, offset, kHitBuffer, &nhit, hits, &full);
    for (int32_t i = 0; i < nhit; ++i) {
      const double* h = hits + kHitDoubles * i;
      const double d = std::hypot(h[0] - tcloc[0], h[1] - tcloc[1]);
      if (!any || d < best_dist) {
        for (int32_t k = 0; k < kHitDoubles; ++k) best[k] = h[k];
        best_dist = d;
        any = true;
      }
    }
    if (full != 1 || nhit == 0) break;
    // Resume after the last foot, only when it lies further on.
    const double* lastp = hits + kHitDoubles * (nhit - 1);
    const int32_t nb = int32_t(lastp[4]);
    if (double(nb) + lastp[5] <= double(from_bay) + from_u) break;
    from_bay = nb, from_u = lastp[5];
  }
  if (!any) {
    pntx[0] = ptdata[0], pntx[1] = ptdata[1];
    *iret = 1;
    return;
  }
  pntx[0] = best[0], pntx[1] = best[1];
  vecx[0] = best[2], vecx[1] = best[3];
  *bayx = int32_t(std::lround(best[4]));
  *uval = best[5];
  *iret = 0;
}
