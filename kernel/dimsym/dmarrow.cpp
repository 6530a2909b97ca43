// The arrow change of an ISO/ANSI radius or diameter drawn with one
// extension line (3016 kinds 25, 26): when its text moves, the arrow
// travels along the circle so that the witness keeps pointing at the
// centre and ends at a knee beside the text.
//
// Reads the primitive table (filled for the group), the group's set data
// (centre, radius), the text's length and character width, DMDTA.rbflg;
// rewrites the text position and rebuilds the group.
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Crossings of the line block with the circle (c, r) inside the centre
// stretch: 0 both (first along the line into x1), -1 only the first, -2
// only the second (into x1), 1 none.
int32_t line_x_circle(const double* line, const double* c, double r, double* x1, double* x2) {
  double f[2];
  C_intsc_ptxln(c, line, f);
  const double d = std::hypot(f[0] - c[0], f[1] - c[1]);
  if (!(d <= r)) return 1;
  const double h = std::sqrt(r * r - d * d);
  const double tf = line[1] * f[0] - line[0] * f[1];
  const double tc = line[1] * c[0] - line[0] * c[1];
  const double lo = tc - (r + 1.0), hi = tc + (r + 1.0);
  const double t[2] = {tf - h, tf + h};
  const bool in[2] = {t[0] >= lo && t[0] <= hi, t[1] >= lo && t[1] <= hi};
  auto at = [&](double tt, double* p) {
    p[0] = line[0] * line[2] + line[1] * tt;
    p[1] = line[1] * line[2] - line[0] * tt;
  };
  if (in[0] && in[1]) {
    at(t[0], x1);
    at(t[1], x2);
    return 0;
  }
  if (in[0]) {
    at(t[0], x1);
    return -1;
  }
  if (in[1]) {
    at(t[1], x1);
    return -2;
  }
  return 1;
}

double dist(const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

}  // namespace

int32_t C_fkdm1_chgasarw(ELMPTR dimptr, const double* txtpt) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  if (r.txtptr.hp == 0 || r.wit1.hp == 0 || !std::isfinite(txtpt[0]) || !std::isfinite(txtpt[1])) return 7;
  // 1-3. The array, the new text point, the text's sizes, the circle.
  int32_t type = 0, kind = 0;
  double d[kDimArrayLength];
  C_fkdm1_brkdim(dimptr, &type, &kind, d);
  d[0] = txtpt[0], d[1] = txtpt[1];
  double h = 0.0, w = 0.0;
  C_fkdm2_dmtlen(r.txtptr, &h);
  int32_t words[2] = {};
  C_mgqry_retrve_l(r.txtptr, 2, 7, words);
  std::memcpy(&w, words, sizeof w);
  double sd[5] = {};
  C_meqry_getsdt(dimptr, 5, 0, sd);
  const double circle[5] = {sd[2], sd[3], sd[4], 0.0, kTwoPi};
  const double* c = circle;
  const double rad = circle[2];
  if (!(rad > 0.0)) return 1;

  // 4. The old side: near when the crossing at the arrow faces the
  //    witness's outer end.
  bool near = true;
  {
    const double from[2] = {d[3] + d[5], d[4] + d[6]};
    double l1[5], x1[2], x2[2];
    int32_t iret = 0;
    C_geom_ptlpt(from, d + 3, l1, &iret);
    if (iret == 0 && line_x_circle(l1, c, rad, x1, x2) == 0) {
      const double* n = dist(x1, d + 3) <= dist(x2, d + 3) ? x1 : x2;
      const double* other = n == x1 ? x2 : x1;
      double e1[2], e2[2];
      C_fkdm1_dmendp(r.wit1, e1, e2);
      near = dist(n, e2) <= dist(other, e2);
    }
  }
  // 5. The radial point at the text's angle.
  double nn[8];
  C_fkdm2_arwgen(d, circle, nn);
  // 6. The knee direction: where the radial line meets the text's horizontal.
  double v[2];
  if (std::fabs(nn[6]) > 1e-12) {
    const double s = (nn[1] - nn[4]) / nn[6];
    v[0] = nn[3] + s * nn[5] - nn[0];
    v[1] = 0.0;
  } else {
    v[0] = d[0] - nn[0], v[1] = 0.0;
  }
  double u[2], len = 0.0;
  C_geom_v2norm(v, u, &len);
  if (!(len > 0.0)) u[0] = 1.0, u[1] = 0.0;
  // 7-9. The knee, and the arrow where the knee's line to the centre
  //      crosses the circle.
  const double k[2] = {d[0] + (5.0 * w + h) * u[0], d[1] + (5.0 * w + h) * u[1]};
  if (dist(k, c) <= UNITS.toler) return 1;
  double l3[5], x1[2], x2[2];
  int32_t iret = 0;
  C_geom_ptlpt(k, c, l3, &iret);
  if (iret != 0) return iret;
  const int32_t found = line_x_circle(l3, c, rad, x1, x2);
  if (found == 1) return 1;
  const double* arrow = (found == 0 && !near) ? x2 : x1;
  // 10. The new arrow point and the witness direction toward the knee.
  d[3] = arrow[0], d[4] = arrow[1];
  double dir[2] = {k[0] - arrow[0], k[1] - arrow[1]};
  C_geom_v2norm(dir, dir, &len);
  d[5] = dir[0], d[6] = dir[1];
  // 11-14. Hide, move the text, rebuild and arrange, show.
  if (DMDTA.rbflg == 0) (void)C_meers_setutl(dimptr, 7);
  int32_t pos[4];
  std::memcpy(pos, d, sizeof pos);
  (void)C_mgrpl_replce_l(r.txtptr, 4, 3, pos);
  ELMPTR g = dimptr;
  int32_t err = 0;
  C_fkdm2_makdim(2, type, kind, d, &g, &err);
  if (err == 0) {
    C_fkdm2_dmprim(g);
    C_fkdm2_isoans(g, &err);
  }
  if (DMDTA.rbflg == 0) (void)C_meers_setutl(dimptr, 6);
  return err;
}
