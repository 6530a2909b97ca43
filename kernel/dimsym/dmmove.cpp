// Moving and tilting a dimension: C_fkdm2_movdim moves a group's text (and
// its dimension line) to a new point and rebuilds the group, turning a
// linear dimension into its tail form and back; C_fkdm2_dmtilt turns the
// extension lines of a linear dimension to an oblique angle.
//
// Reads the group and its members (the primitive table is refilled here),
// DMDTA (rbflg), UNITS, IUEVG.iue_mode; writes the group and its set data
// value 1 (the tilt). Invariants: a refused move or tilt changes nothing;
// the tilt the move re-applies never moves the group again.
#include "cptxt.h"
#include "elmtypes.h"
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "iuevg.h"
#include "merpl.h"
#include "meqry.h"
#include "nls_code.h"
#include "placeholders.h"
#include "vgk_guard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

double dist(const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

void ends_of(ELMPTR e, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 0;
  a[0] = a[1] = b[0] = b[1] = 0.0;
  if (e.hp != 0) C_mgqry_endpts(e, a, b, v1, v2, &iret);
}

// The crossing of two line blocks; false when parallel.
bool cross(const double* l1, const double* l2, double* x) {
  const double det = l1[0] * l2[1] - l1[1] * l2[0];
  if (std::fabs(det) < 1e-12) return false;
  x[0] = (l1[2] * l2[1] - l2[2] * l1[1]) / det;
  x[1] = (l1[0] * l2[2] - l2[0] * l1[2]) / det;
  return true;
}

bool display() { return DMDTA.rbflg == 0 && IUEVG.iue_mode != 1; }

void data5(ELMPTR e, double* d) { C_mgqry_retrve(e, 5, 0, d); }

using dimset::Text;
using dimset::read_text;

void place(ELMPTR t, Text* x, const double* to) {
  int32_t iret = 0;
  double at[2] = {to[0], to[1]};
  C_cptxt_modtxt(1, t, x->type, at, x->prm, &x->n, x->chars, &iret);
  C_cptxt_modtxt(2, t, x->type, at, x->prm, &x->n, x->chars, &iret);
}

int32_t angle_of_normal(double a, double b, int32_t* side) {
  int32_t ang = 0, s = 0;
  C_fkdm2_txtang(a, b, &ang, &s);
  if (side != nullptr) *side = s;
  return ang;
}

bool linear(int32_t k) { return k < 5 || (k >= 28 && k <= 30) || (k >= 37 && k <= 39); }

}  // namespace

void C_check_wit_flip(int32_t subgt) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  if (!(subgt < 5 || subgt > 27) || r.wit1.hp == 0 || r.exptr1.hp == 0 || r.exptr2.hp == 0) return;
  double w[5], l1[5], l2[5];
  data5(r.wit1, w);
  data5(r.exptr1, l1);
  data5(r.exptr2, l2);
  if (subgt == 7 || subgt == 41) {
    double a[2], b[2], f1[2], f2[2];
    ends_of(r.wit1, a, b);
    C_intsc_ptxln(a, l1, f1);
    C_intsc_ptxln(a, l2, f2);
    if (dist(a, f2) < dist(a, f1)) {
      const int32_t s1 = C_mgqry_getsgt(r.exptr1), s2 = C_mgqry_getsgt(r.exptr2);
      C_mgrpl_chgsgt(r.exptr1, s2);
      C_mgrpl_chgsgt(r.exptr2, s1);
      std::swap(r.exptr1, r.exptr2);
    }
    return;
  }
  if (C_mgqry_getgt(r.wit1) != ELM_LINE) return;
  double x1[2], x2[2];
  if (!cross(w, l1, x1) || !cross(w, l2, x2)) return;
  if ((x2[0] - x1[0]) * w[1] - (x2[1] - x1[1]) * w[0] < 0.0) {
    C_geom_gglinetr(w);
    (void)C_mgrpl_replce(r.wit1, 5, 0, w);
  }
}

int32_t C_fkdm2_movdim_movarw(ELMPTR, const double* newxy) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  if (r.wit1.hp == 0 || r.exptr1.hp == 0 || r.exptr2.hp == 0) return 0;
  double w[5], l1[5], l2[5];
  data5(r.wit1, w);
  if (std::fabs(w[1]) <= std::cos(85.0 * kDeg)) return 0;  // within 5 degrees of vertical
  if (std::fabs(w[0] * newxy[0] + w[1] * newxy[1] - w[2]) < UNITS.abstol) return 0;
  data5(r.exptr1, l1);
  data5(r.exptr2, l2);
  double x1[2], x2[2];
  if (!cross(w, l1, x1) || !cross(w, l2, x2)) return 0;
  const double d1 = std::fabs(l1[0] * newxy[0] + l1[1] * newxy[1] - l1[2]);
  const double d2 = std::fabs(l2[0] * newxy[0] + l2[1] * newxy[1] - l2[2]);
  const double span = dist(x1, x2);
  if (d1 <= span && d2 <= span) return 0;
  return (newxy[1] < std::min(x1[1], x2[1]) || newxy[1] > std::max(x1[1], x2[1])) ? 1 : 2;
}

namespace {

void tilt_dimension(ELMPTR dimptr, const double* islant, double* oslant, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = C_mgqry_getsgt(dimptr);
  *iret = 9;
  if (k < 1 || k > 3 || r.wit1.hp == 0 || r.exptr1.hp == 0 || r.exptr2.hp == 0 || r.txtptr.hp == 0) return;
  if (!(*islant >= -89.0 && *islant <= 89.0)) return;
  double w[5], l1[5], l2[5], p1[2], p2[2], e[2];
  data5(r.wit1, w);
  data5(r.exptr1, l1);
  data5(r.exptr2, l2);
  ends_of(r.exptr1, p1, e);
  ends_of(r.exptr2, p2, e);
  // The base line through the measured points must run with the witness.
  const double base[2] = {p2[0] - p1[0], p2[1] - p1[1]}, wd[2] = {w[1], -w[0]};
  const double bl = std::hypot(base[0], base[1]);
  if (bl > UNITS.toler) {
    const double s = std::fabs(base[0] * wd[1] - base[1] * wd[0]) / bl;
    if (std::asin(std::min(1.0, s)) > 0.1) return;
  }
  // The tilt found: from the angle between the witness's normal and the
  // first extension line's normal.
  const double theta = std::atan2(w[0] * l1[1] - w[1] * l1[0], w[0] * l1[0] + w[1] * l1[1]) / kDeg;
  *oslant = theta > 0.0 ? 90.0 - theta : -theta - 90.0;
  (void)C_fkdm1_delwit(dimptr);
  // Both extension lines take the new direction, from their start points
  // to the witness's line.
  const double na = std::atan2(l1[1], l1[0]) - (*islant - *oslant) * kDeg;
  double x[2][2];
  const ELMPTR ext[2] = {r.exptr1, r.exptr2};
  const double* start[2] = {p1, p2};
  for (int32_t i = 0; i < 2; ++i) {
    const double n[2] = {std::cos(na), std::sin(na)};
    const double l[5] = {n[0], n[1], n[0] * start[i][0] + n[1] * start[i][1], 0.0, 0.0};
    if (!cross(l, w, x[i])) return;
  }
  double nl[2][5];
  for (int32_t i = 0; i < 2; ++i) {
    int32_t e2 = 0;
    C_geom_ptlpt(start[i], x[i], nl[i], &e2);
    if (e2 != 0) return;  // a measured point on the dimension line
  }
  double nw[5];
  int32_t e3 = 0;
  C_geom_ptlpt(x[0], x[1], nw, &e3);
  if (e3 != 0) return;
  for (int32_t i = 0; i < 2; ++i) {
    if (display()) C_fkdm2_dmssr1(ext[i], 0);
    (void)C_mgrpl_replce(ext[i], 5, 0, nl[i]);
  }
  if ((nw[0] * w[0] + nw[1] * w[1]) < 0.0) C_geom_gglinetr(nw);  // keep the witness's orientation
  (void)C_mgrpl_replce(r.wit1, 5, 0, nw);
  double t[2];
  {
    int32_t words[4] = {};
    C_mgqry_retrve_l(r.txtptr, 4, 3, words);
    std::memcpy(t, words, sizeof t);
  }
  if (r.ldrptr.hp == 0) {
    const double v1[2] = {x[0][0] - t[0], x[0][1] - t[1]}, v2[2] = {x[1][0] - t[0], x[1][1] - t[1]};
    if (v1[0] * v2[0] + v1[1] * v2[1] > UNITS.toler) {  // the text beyond the crossings
      const double* from = dist(x[0], t) <= dist(x[1], t) ? x[0] : x[1];
      const double pts[4] = {from[0], from[1], t[0], t[1]};
      int32_t e4 = 0;
      C_fkdm1_addwit(dimptr, pts, &e4);
    }
  } else {
    // The leader made again from the middle of the crossings.
    double a[2], kn[2], ta[2], tb[2];
    ends_of(r.ldrptr, a, kn);
    ends_of(r.ltlptr, ta, tb);
    double ldrarr[8] = {t[0], t[1], (x[0][0] + x[1][0]) / 2, (x[0][1] + x[1][1]) / 2,
                        std::atan2(kn[1] - a[1], kn[0] - a[0]), std::atan2(tb[1] - ta[1], tb[0] - ta[0]), 0, 0};
    int32_t e5 = 0;
    C_fkdm1_chgldr(4, dimptr, ldrarr, &e5);
    C_fkdm1_chgldr(3, dimptr, ldrarr, &e5);
  }
  if (display()) (void)C_meers_setutl(dimptr, 2);
  const double slant = *islant;
  *iret = dimset::replace(dimptr, 1, 1, &slant);
}

void move_dimension(int32_t iopt, ELMPTR dimptr, double* newxy, double* oldxy, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  int32_t bad = 1;
  if (dimptr.hp != 0) C_mgqry_ptrchk(dimptr, &bad);
  if (bad != 0 || !std::isfinite(newxy[0]) || !std::isfinite(newxy[1])) {
    *iret = bad != 0 ? bad : 7;
    return;
  }
  // 1. The table and the array.
  C_fkdm2_dmprim(dimptr);
  int32_t type = 0, k = 0;
  double d[kDimArrayLength];
  C_fkdm1_brkdim(dimptr, &type, &k, d);
  oldxy[0] = d[0], oldxy[1] = d[1];
  // 2. ISO/ANSI radius forms move their arrow with the text.
  if (type == ELM_DIMENSION_3016 && (k == 25 || k == 26)) {
    *iret = C_fkdm1_chgasarw(dimptr, newxy);
    return;
  }
  // 3-4. Witness and extension lines in order; the tilt.
  C_check_wit_flip(k);
  double tilt = 0.0;
  C_meqry_getsdt(dimptr, 1, 1, &tilt);
  *iret = 1;
  if (k == 23 || k == 24) return;
  // 5. Constrained kinds.
  const int32_t fine = C_utdim_gt5dimgt(dimptr);
  double w[5] = {};
  if (r.wit1.hp != 0) data5(r.wit1, w);
  if (k == 4 && r.wit1.hp != 0) C_intsc_ptxln(newxy, w, newxy);
  if (type == ELM_DIMENSION && (k == 9 || k == 10 || (k >= 17 && k <= 22) || (k >= 33 && k <= 36))) {
    double n[2] = {d[7], d[8]}, len = 0.0;
    C_geom_v2norm(n, n, &len);
    const double s = (newxy[0] - d[5]) * n[0] + (newxy[1] - d[6]) * n[1];
    newxy[0] = d[5] + s * n[0], newxy[1] = d[6] + s * n[1];
  }
  if ((k == 46 || k == 47) && dist(newxy, d + 5) < d[7]) return;
  // The leader of a 3015 leader kind follows the text: its arrow point
  // moves by the same amount, its angles stay.
  double follow[6] = {};
  const bool leader = type == ELM_DIMENSION && (k == 19 || k == 20 || (k >= 33 && k <= 36)) && r.ldrptr.hp != 0 &&
                      r.ltlptr.hp != 0;
  if (leader) {
    double a[2], kn[2], ta[2], tb[2];
    ends_of(r.ldrptr, a, kn);
    ends_of(r.ltlptr, ta, tb);
    follow[2] = a[0] + newxy[0] - d[0], follow[3] = a[1] + newxy[1] - d[1];
    follow[4] = std::atan2(kn[1] - a[1], kn[0] - a[0]);
    follow[5] = std::atan2(tb[1] - ta[1], tb[0] - ta[0]);
  }
  // 6. Linear groups of fine type 3020 turn into their tail forms and back.
  int32_t kind = k;
  if (fine == ELM_DIM_GROUP_3020 && (k <= 3 || (k >= 28 && k <= 30))) {
    const int32_t code = C_fkdm2_movdim_movarw(dimptr, newxy);
    static const int32_t tail_of[4] = {0, 30, 28, 29};
    if (code == 1 && k >= 1 && k <= 3) {
      kind = tail_of[k];
      d[9] = d[0], d[10] = d[1];
    } else if (code != 1 && k >= 28 && k <= 30) {
      kind = k == 30 ? 1 : k == 28 ? 2 : 3;
      if (display()) (void)C_meers_setutl(dimptr, 7);
      (void)C_fkdm1_dmdelm(dimptr, &r.talptr);
      C_mgrpl_chgsgt(dimptr, kind);
      if (display()) (void)C_meers_setutl(dimptr, 6);
      if (code == 2 && std::fabs(w[0]) > 1e-12) newxy[0] = (w[2] - w[1] * newxy[1]) / w[0];
    }
  }
  // 7-8. The new text point; kind 12 goes to the make step.
  d[0] = newxy[0], d[1] = newxy[1];
  if (display()) (void)C_meers_setutl(dimptr, 7);
  if (k == 12) {
    int32_t words[kDimArrayLength * 2];
    std::memcpy(words, d, sizeof words);
    ELMPTR g = dimptr;
    C_fkdm2_makdms(1, words, &g, iret);
    if (display()) (void)C_meers_setutl(dimptr, 6);
    return;
  }
  // 9. A tilted dimension whose measured points left the witness's direction.
  if (tilt != 0.0 && ((k >= 1 && k <= 3) || (k >= 37 && k <= 39)) && r.exptr1.hp != 0 && r.exptr2.hp != 0) {
    double p1[2], p2[2], e[2];
    ends_of(r.exptr1, p1, e);
    ends_of(r.exptr2, p2, e);
    const double base[2] = {p2[0] - p1[0], p2[1] - p1[1]}, bl = std::hypot(base[0], base[1]);
    if (bl > UNITS.toler && std::asin(std::min(1.0, std::fabs(base[0] * w[0] + base[1] * w[1]) / bl)) > 0.1) {
      if (display()) (void)C_meers_setutl(dimptr, 6);
      return;
    }
  }
  // 10-11. Rebuild; a linear witness keeps its orientation.
  ELMPTR g = dimptr;
  *iret = 0;
  if (!(k == 6 && dist(newxy, oldxy) <= UNITS.toler)) C_fkdm2_makdim(iopt + 1, 0, kind, d, &g, iret);
  if (*iret != 0) {
    if (display()) (void)C_meers_setutl(dimptr, 6);
    return;
  }
  C_fkdm2_dmprim(dimptr);
  if (linear(kind) && r.wit1.hp != 0) {
    double nw[5];
    data5(r.wit1, nw);
    if (std::fabs(nw[0] + w[0]) <= UNITS.toler && std::fabs(nw[1] + w[1]) <= UNITS.toler) {
      C_geom_gglinetr(nw);
      (void)C_mgrpl_replce(r.wit1, 5, 0, nw);
    }
  }
  // 12. The text at the new point, with its angle and codes.
  const bool arranged =
      type == ELM_DIMENSION_3016 || (fine == ELM_DIM_GROUP_3021 && (kind == 7 || kind == 8 || kind == 25 || kind == 26));
  Text x;
  if (r.txtptr.hp != 0 && read_text(r.txtptr, &x)) {
    data5(r.wit1, w);
    double to[2] = {newxy[0], newxy[1]};
    const bool dimhb = C_mgqry_getdimhb(dimptr) != 0;
    if ((kind >= 23 && kind <= 27) || kind == 32 || kind == 44 || kind == 45) x.prm[5] = 0;
    if (kind == 25 || kind == 26) to[0] = d[0], to[1] = d[1];
    bool placed = false;
    if (type == ELM_DIMENSION) {
      if (kind == 17 || kind == 18) {
        place(r.txtptr, &x, to);
        (void)C_fkdm2_dt2pos(fine, r.wit1, r.txtptr);  // the fine type decides the codes
        placed = true;
      } else if (kind == 13) {
        if (!dimhb) x.prm[5] = angle_of_normal(w[0], w[1], nullptr);
        place(r.txtptr, &x, to);
        (void)C_fkdm2_rddpos(1, r.wit1, r.exptr1, r.txtptr);
        placed = true;
      } else if (kind == 7 || kind == 8 || kind == 41) {
        x.prm[5] = angle_of_normal(to[0] - w[0], to[1] - w[1], nullptr);
      } else if ((kind == 9 || kind == 10 || kind == 21 || kind == 22) && r.exptr1.hp != 0) {
        double l[5], a[2], b[2];
        data5(r.exptr1, l);
        ends_of(r.exptr1, a, b);
        int32_t side = 0;
        x.prm[5] = angle_of_normal(l[0], l[1], &side);
        x.prm[10] = side;
        if (dimhb) C_fkdm2_qryhzpos(dimptr, &x.prm[10], &side);
        x.prm[11] = 2;
        to[0] = b[0], to[1] = b[1];
      } else if (!(kind >= 23 && kind <= 27) && kind != 32 && kind != 44 && kind != 45) {
        x.prm[5] = angle_of_normal(w[0], w[1], nullptr);
      }
      const bool point_kind = kind == 11 || kind == 31 || kind == 42 || kind == 43 || kind == 46 || kind == 47;
      if (point_kind && (fine == ELM_DIMENSION || fine == ELM_DIM_GROUP_3019) && dimhb) C_fkdm2_qryhzpos(dimptr, &x.prm[10], &x.prm[11]);
    }
    if (!placed) place(r.txtptr, &x, to);
    if (leader && r.ldrptr.hp != 0) {
      follow[0] = to[0], follow[1] = to[1];
      int32_t mmm = 0, e = 0;
      C_fkdm2_makldr(dimptr, follow, &mmm, &e);
    }
    // 13. A 3015 witness reaches a text placed beyond it.
    bool made_wit2 = false;
    if (type == ELM_DIMENSION && r.wit1.hp != 0) {
      double half = 0.0;
      if (!dimhb) C_fkdm2_dmtlen(r.txtptr, &half);
      if (C_mgqry_getgt(r.wit1) == ELM_ARC) {
        double a = std::atan2(to[1] - w[1], to[0] - w[0]);
        while (a < w[3]) a += 2 * kPi;
        if (a > w[4] && w[2] > 0.0) {
          const double nearer_end = (a - w[4] <= w[3] + 2 * kPi - a) ? w[4] : w[3];
          const double reach = std::atan(half / w[2]);
          double arc[5] = {w[0], w[1], w[2], nearer_end, a + reach};
          if (nearer_end == w[3]) arc[3] = a - 2 * kPi - reach, arc[4] = w[3];
          int32_t e = 0;
          C_fkdm1_addwit(dimptr, arc, &e);
          made_wit2 = e == 0;
        }
      } else if (kind != 11 && kind != 31) {
        const double t = w[1] * to[0] - w[0] * to[1];
        if (t < w[3] || t > w[4]) {
          double from[2];
          const double te = t < w[3] ? w[3] : w[4];
          from[0] = w[2] * w[0] + te * w[1], from[1] = w[2] * w[1] - te * w[0];
          const double pts[4] = {from[0], from[1], to[0], to[1]};
          int32_t e = 0;
          C_fkdm1_addwit(dimptr, pts, &e);
          made_wit2 = e == 0;
        }
      }
    }
    // 14. Arrange a 3016 group; a 3015 group drops its leader and second
    //     witness, and takes its tilt again (below).
    if (arranged) {
      if (C_mgqry_getsgt(dimptr) != kind) C_mgrpl_chgsgt(dimptr, kind);
      int32_t mret = 0;
      C_fkdm2_dmprim(dimptr);
      C_fkdm2_isoans(dimptr, &mret);
    } else {
      if (!(kind == 19 || kind == 20 || (kind >= 33 && kind <= 36))) {
        (void)C_fkdm1_dmdelm(dimptr, &r.ldrptr);
        (void)C_fkdm1_dmdelm(dimptr, &r.ltlptr);
      }
      if (!made_wit2) (void)C_fkdm1_delwit(dimptr);
    }
  }
  // Only a 3015 group is tilted again: the tilt takes away the second
  // witness piece the arrangement of a 3016 group has just made.
  if (tilt != 0.0 && !arranged && (kind >= 1 && kind <= 3)) {
    const double zero = 0.0;
    (void)dimset::replace(dimptr, 1, 1, &zero);
    C_fkdm2_dmprim(dimptr);
    double was = 0.0;
    int32_t e = 0;
    tilt_dimension(dimptr, &tilt, &was, &e);
  }
  // 15. Shown again.
  if (display()) (void)C_meers_setutl(dimptr, 6);
}

}  // namespace

// No exception leaves the entries (memory can run out in the lists the set
// utilities make): it ends the move or the tilt with its failure code (100,
// as for a full model; 9), the fault kept for vgk_take_fault.
void C_fkdm2_dmtilt(ELMPTR dimptr, const double* islant, double* oslant, int32_t* iret) {
  *iret = vgk::guard_entry("C_fkdm2_dmtilt", 9, [&] {
    tilt_dimension(dimptr, islant, oslant, iret);
    return *iret;
  });
}

void C_fkdm2_movdim(int32_t iopt, ELMPTR dimptr, double* newxy, double* oldxy, int32_t* iret) {
  *iret = vgk::guard_entry("C_fkdm2_movdim", 100, [&] {
    move_dimension(iopt, dimptr, newxy, oldxy, iret);
    return *iret;
  });
}
