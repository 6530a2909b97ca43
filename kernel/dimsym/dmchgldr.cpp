// The leader change C_fkdm1_chgldr: puts a dimension's text on a leader
// (a leader line from an arrow point to a knee and a tail from the knee to
// the text), takes it off again, removes or mirrors the leader.
//
// Reads the primitive table (filled for the group by the caller), DMCM2
// (arwldr, extldr), DMDTA (dimlex, rbflg), the group's fine type and
// dimension-hidden bit; writes savldr and the text angle kept here.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "nls_code.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The text angle (tenths of a degree) last computed here.
int16_t text_angle = 0;

double dist(const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

void ends_of(ELMPTR e, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 0;
  a[0] = a[1] = b[0] = b[1] = 0.0;
  if (e.hp != 0) C_mgqry_endpts(e, a, b, v1, v2, &iret);
}

// An angle in radians as an upright text angle in tenths of a degree.
int16_t upright_tenths(double rad) {
  double deg = rad * 180.0 / kPi;
  if (deg < 0.0) deg += 360.0;
  int32_t t = int32_t(std::trunc(deg * 10.0 + 0.5));
  if (t >= 901 && t <= 1799) t += 1800;
  else if (t >= 1800 && t <= 2700) t -= 1800;
  return int16_t(t);
}

using dimset::Text;
using dimset::read_text;

void text_position(ELMPTR t, double* p) {
  int32_t w[4] = {};
  C_mgqry_retrve_l(t, 4, 3, w);
  std::memcpy(p, w, 2 * sizeof(double));
}

// Moves the text (modifier option 1); 0 or the modifier's code.
int32_t move_text(ELMPTR t, Text* x, const double* to) {
  int32_t iret = 0;
  double at[2] = {to[0], to[1]};
  C_cptxt_modtxt(1, t, x->type, at, x->prm, &x->n, x->chars, &iret);
  return iret;
}

int32_t apply_params(ELMPTR t, Text* x) {
  int32_t iret = 0;
  double at[2] = {};
  text_position(t, at);
  C_cptxt_modtxt(2, t, x->type, at, x->prm, &x->n, x->chars, &iret);
  return iret;
}

bool arc_kind(int32_t k) { return k == 7 || k == 8 || k == 41; }
bool leader_kind(int32_t k) { return k == 19 || k == 20 || (k >= 33 && k <= 36); }

// The crossing of two line blocks; false when parallel.
bool cross(const double* l1, const double* l2, double* x) {
  const double det = l1[0] * l2[1] - l1[1] * l2[0];
  if (std::fabs(det) < 1e-12) return false;
  x[0] = (l1[2] * l2[1] - l2[2] * l1[1]) / det;
  x[1] = (l1[0] * l2[2] - l2[0] * l1[2]) / det;
  return true;
}

// Whether x lies on the member's segment (within the tolerance).
bool on_segment(ELMPTR e, const double* x) {
  double l[5];
  C_mgqry_retrve(e, 5, 0, l);
  const double t = l[1] * x[0] - l[0] * x[1];
  return t >= l[3] - UNITS.toler && t <= l[4] + UNITS.toler;
}

// Remakes a line member from its first end to `to`.
void line_to(ELMPTR e, const double* to) {
  double a[2], b[2], l[5];
  ends_of(e, a, b);
  int32_t iret = 0;
  C_geom_ptlpt(a, to, l, &iret);
  if (iret == 0) (void)C_mgrpl_replce(e, 5, 0, l);
}

// Removes the leader and its tail (and, but for kinds 46, 47, the second
// witness), keeping the leader's end condition for the next one.
void remove_leader(ELMPTR dimptr, int32_t k) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  if (r.ldrptr.hp != 0) savldr = C_mgqry_gethend1(r.ldrptr);
  (void)C_fkdm1_dmdelm(dimptr, &r.ldrptr);
  (void)C_fkdm1_dmdelm(dimptr, &r.ltlptr);
  if (k != 46 && k != 47) (void)C_fkdm1_delwit(dimptr);
}

// Options 1, 6, 7: the leader array from the text point and the two
// angles relative to the reference direction; 0 or 9.
int32_t leader_from_angles(int32_t iopt, ELMPTR dimptr, int32_t k, double* ldrarr) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double alpha = ldrarr[2], tail = ldrarr[3];
  const double second[2] = {ldrarr[4], ldrarr[5]};
  const double* text = ldrarr;
  double rho = 0.0, p[2] = {};
  const bool arw = iopt == 1 && DMCM2.arwldr != 0 && (k == 5 || k == 6 || k == 23 || k == 24);
  if (arw) {
    double e1[2], e2[2];
    C_fkdm1_dmendp(r.wit1, e1, e2);
    const bool back = (k == 6 || k == 24) && dist(e1, text) < dist(e2, text);
    const double* from = back ? e2 : e1;
    const double* to = back ? e1 : e2;
    rho = std::atan2(to[1] - from[1], to[0] - from[0]);
    p[0] = to[0], p[1] = to[1];
  } else {
    ELMPTR ref = r.wit1;
    if (iopt != 1 || DMCM2.extldr != 0) ref = r.exptr1;
    else if (k == 46 || k == 47) ref = r.wit2;
    if (ref.hp == 0) return 9;
    double d[5];
    C_mgqry_retrve(ref, 5, 0, d);
    if (arc_kind(k) && C_mgqry_getgt(ref) == ELM_ARC) {
      const double m = (d[3] + d[4]) / 2;
      p[0] = d[0] + d[2] * std::cos(m), p[1] = d[1] + d[2] * std::sin(m);
      rho = std::atan2(-std::cos(m), std::sin(m));
    } else {
      rho = std::atan2(-d[0], d[1]);
      double a[2], b[2];
      ends_of(ref, a, b);
      if (iopt == 6 || (iopt == 1 && DMCM2.extldr != 0)) {
        p[0] = a[0], p[1] = a[1];
      } else if (iopt == 7) {
        p[0] = second[0], p[1] = second[1];
      } else {
        const bool at_end = DMCM2.extldr == 0 && (k == 9 || k == 10 || k == 13 || k == 17 || k == 18 || k == 21 || k == 22);
        const double t = at_end ? d[4] : (d[3] + d[4]) / 2;
        p[0] = d[2] * d[0] + t * d[1], p[1] = d[2] * d[1] - t * d[0];
      }
    }
  }
  double phi = std::atan2(text[1] - p[1], text[0] - p[0]) - rho;
  phi = std::fmod(phi, kTwoPi);
  if (phi < 0.0) phi += kTwoPi;
  double lead;
  if (phi < kPi / 2) lead = rho + alpha;
  else if (phi <= kPi || phi >= 3 * kPi / 2) lead = rho + kTwoPi - alpha;
  else lead = rho + alpha + kTwoPi;
  if (lead > kTwoPi) lead -= kTwoPi;
  ldrarr[2] = p[0], ldrarr[3] = p[1], ldrarr[4] = lead, ldrarr[5] = rho + tail;
  if ((iopt == 1 && DMCM2.arwldr != 0) || (C_mgqry_getdimhb(dimptr) != 0 && !leader_kind(k))) ldrarr[5] = 0.0;
  text_angle = upright_tenths(ldrarr[5]);
  return 0;
}

// Options 1, 3, 6, 7: the leader made from the array, the text moved to
// its point, the extension line and the witness of kinds 35, 36 aimed (at
// `second`, option 3 at the arrow point).
// `made` tells whether the leader builder did its part (a failure before
// it has changed nothing).
int32_t make_leader(int32_t iopt, ELMPTR dimptr, int32_t k, double* ldrarr, const double* second, bool* made) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  int32_t mmm = 0, iret = 0;
  *made = false;
  C_fkdm2_makldr(dimptr, ldrarr, &mmm, &iret);
  if (iret != 0) return iret;
  *made = true;
  if (k != 46 && k != 47) (void)C_fkdm1_delwit(dimptr);
  Text x;
  if (!read_text(r.txtptr, &x)) return 3;
  if ((iret = move_text(r.txtptr, &x, ldrarr)) != 0) return iret;
  const bool dimhb = C_mgqry_getdimhb(dimptr) != 0;
  if (!dimhb || ((iopt == 1 || iopt == 3) && (DMCM2.extldr == 0 || DMCM2.arwldr != 0))) {
    if (iopt == 6 || iopt == 7 || (iopt == 3 && k >= 33 && k <= 36)) {
      x.prm[10] = mmm == 0 ? 4 : 0;
    } else {
      const int32_t f = C_utdim_gt5dimgt(dimptr);
      x.prm[10] = 2;
      x.prm[11] = (f == 3019 || f == 3021) ? 5 : 0;
    }
    if (iopt == 3) {
      if (DMCM2.arwldr != 0) ldrarr[5] = 0.0;
      text_angle = upright_tenths(ldrarr[5]);
    }
    x.prm[5] = text_angle;
  } else {
    C_fkdm2_qryhzpos(dimptr, &x.prm[10], &x.prm[11]);
    x.prm[5] = 0;
  }
  if ((iret = apply_params(r.txtptr, &x)) != 0) return iret;
  // Kinds 35, 36: the extension line aimed at the second point (option 3:
  // the arrow point), the witness cut where it meets tail, leader or
  // extension line nearest its first end.
  if ((iopt == 7 || k == 35 || k == 36) && r.exptr1.hp != 0) {
    const double* aim = iopt == 3 ? ldrarr + 2 : second;
    if (iopt == 7 || iopt == 3) line_to(r.exptr1, aim);
    double w[5], e1[2], e2[2], best[2] = {}, x2[2];
    C_mgqry_retrve(r.wit1, 5, 0, w);
    ends_of(r.wit1, e1, e2);
    bool found = false;
    for (ELMPTR m : {r.ltlptr, r.ldrptr, r.exptr1}) {
      if (m.hp == 0) continue;
      double l[5];
      C_mgqry_retrve(m, 5, 0, l);
      if (!cross(w, l, x2) || !on_segment(m, x2)) continue;
      if (!found || dist(x2, e1) < dist(best, e1)) best[0] = x2[0], best[1] = x2[1], found = true;
    }
    if (found) line_to(r.wit1, best);
  }
  return 0;
}

// Option 2: the text back on the dimension, the leader removed.
int32_t text_off(ELMPTR dimptr, int32_t k) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  double arrow[2], knee[2];
  ends_of(r.ldrptr, arrow, knee);
  Text x;
  if (!read_text(r.txtptr, &x)) return 3;
  double to[2] = {arrow[0], arrow[1]};
  int32_t angle = x.prm[5];
  bool new_angle = false;
  if (k == 35 || k == 36) {
    double w[5], l[5], c[2];
    C_mgqry_retrve(r.wit1, 5, 0, w);
    C_mgqry_retrve(r.exptr1, 5, 0, l);
    if (cross(w, l, c)) {
      line_to(r.wit1, c);
      double a[2], b[2];
      ends_of(r.exptr1, a, b);
      const double xa[4] = {a[0], a[1], c[0], c[1]};
      int32_t iret = 0;
      C_fkdm2_makxtn(2, 2, xa, &r.exptr1, &iret);
    }
  }
  const bool arw = DMCM2.arwldr != 0 && (k == 5 || k == 6 || k == 23 || k == 24);
  if (k == 9 || k == 10 || (k >= 19 && k <= 22) || (k >= 33 && k <= 36)) {
    double l[5];
    C_mgqry_retrve(r.exptr1, 5, 0, l);
    int32_t side = 0;
    C_fkdm2_txtang(l[0], l[1], &angle, &side);
    x.prm[10] = side;
    x.prm[11] = 2;
  } else if (k == 11 || k == 31 || k == 42 || k == 43 || k == 46 || k == 47) {
    const ELMPTR w = (k == 46 || k == 47) ? r.wit2 : r.wit1;
    if (w.hp == 0) return 9;
    double l[5], half = 0.0;
    C_mgqry_retrve(w, 5, 0, l);
    C_fkdm2_dmtlen(r.txtptr, &half);
    const double t = l[4] - half;
    to[0] = l[2] * l[0] + t * l[1], to[1] = l[2] * l[1] - t * l[0];
  } else if (k == 13) {
    (void)C_fkdm2_rddpos(1, r.wit1, r.exptr1, r.txtptr);
    double a[2], b[2];
    ends_of(r.wit1, a, b);
    angle = upright_tenths(std::atan2(b[1] - a[1], b[0] - a[0]));
    new_angle = true;
  } else if (k == 17 || k == 18) {
    (void)C_fkdm2_dt2pos(C_utdim_gt5dimgt(dimptr), r.wit1, r.txtptr);
  } else if (arw) {
    double a[2], b[2], l[5];
    ends_of(r.wit1, a, b);
    C_mgqry_retrve(r.wit1, 5, 0, l);
    to[0] = (a[0] + b[0]) / 2, to[1] = (a[1] + b[1]) / 2;
    int32_t side = 0;
    C_fkdm2_txtang(l[0], l[1], &angle, &side);
    new_angle = true;
  }
  if (k != 17 && k != 18) {
    if (k != 13) {
      if (int32_t iret = move_text(r.txtptr, &x, to); iret != 0) return iret;
      x.prm[10] = (k == 9 || k == 10 || (k >= 19 && k <= 22) || (k >= 33 && k <= 36)) ? x.prm[10] : 2;
    } else {
      read_text(r.txtptr, &x);
    }
    if (new_angle || k == 23 || k == 24 || k == 9 || k == 10 || (k >= 19 && k <= 22) || (k >= 33 && k <= 36))
      x.prm[5] = angle;
    if (C_mgqry_getdimhb(dimptr) != 0) {
      C_fkdm2_qryhzpos(dimptr, &x.prm[10], &x.prm[11]);
      x.prm[5] = 0;
    }
    if (int32_t iret = apply_params(r.txtptr, &x); iret != 0) return iret;
  }
  remove_leader(dimptr, k);
  return 0;
}

// Option 5: the tail and the text reflected through the knee.
int32_t mirror_tail(int32_t k) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  double e1[2], e2[2], l[5];
  ends_of(r.ltlptr, e1, e2);
  const double to[2] = {2 * e1[0] - e2[0], 2 * e1[1] - e2[1]};
  int32_t iret = 0;
  C_geom_ptlpt(e1, to, l, &iret);
  if (iret != 0) return iret;
  (void)C_mgrpl_replce(r.ltlptr, 5, 0, l);
  Text x;
  if (!read_text(r.txtptr, &x)) return 3;
  double t[2];
  text_position(r.txtptr, t);
  const double mirrored[2] = {2 * e1[0] - t[0], 2 * e1[1] - t[1]};
  if ((iret = move_text(r.txtptr, &x, mirrored)) != 0) return iret;
  if (k >= 33 && k <= 36) {
    x.prm[10] = x.prm[10] == 0 ? 4 : 0;
    return apply_params(r.txtptr, &x);
  }
  return 0;
}

}  // namespace

void C_fkdm1_chgldr(int32_t iopt, ELMPTR dimptr, double* ldrarr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = C_mgqry_getsgt(dimptr);
  *iret = 9;
  if (k == 25 || k == 26 || iopt < 1 || iopt > 7 || r.txtptr.hp == 0) return;
  // The values each option reads must be numbers.
  const int32_t used = (iopt == 3 || iopt == 7) ? 6 : (iopt == 1 || iopt == 6) ? 4 : 0;
  for (int32_t i = 0; i < used; ++i)
    if (!std::isfinite(ldrarr[i])) {
      *iret = 7;
      return;
    }
  if (DMDTA.dimlex != 0 && DMDTA.rbflg == 0) C_fkdm2_dmssr1(r.txtptr, 0);
  int32_t kind = k;
  const double second[2] = {ldrarr[4], ldrarr[5]};  // option 7's second point
  bool made = false;
  switch (iopt) {
    case 1: case 6: case 7:
      // An existing leader is rewritten by the leader builder. The kind
      // changes only once the leader array is sound, and changes back when
      // the builder refuses it.
      if (iopt == 6 && (k == 9 || k == 10)) kind = k + 24;
      if (iopt == 7 && (k == 9 || k == 10)) kind = k + 26;
      *iret = leader_from_angles(iopt, dimptr, kind, ldrarr);
      if (*iret != 0) break;
      if (kind != k) C_mgrpl_chgsgt(dimptr, kind);
      *iret = make_leader(iopt, dimptr, kind, ldrarr, second, &made);
      if (*iret != 0 && !made && kind != k) C_mgrpl_chgsgt(dimptr, k);
      break;
    case 3:
      if (r.ldrptr.hp == 0) *iret = make_leader(3, dimptr, kind, ldrarr, second, &made);
      break;
    case 2:
      if (r.ldrptr.hp != 0) *iret = text_off(dimptr, kind);
      break;
    case 4:
      remove_leader(dimptr, kind);
      *iret = 0;
      break;
    case 5:
      if (r.ldrptr.hp != 0 && r.ltlptr.hp != 0) *iret = mirror_tail(kind);
      break;
  }
  C_fkdm2_dmssr0(r.txtptr, 0);
}
