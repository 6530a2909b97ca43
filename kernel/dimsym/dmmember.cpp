// Dimension members: removing a member, the second witness piece, member
// end points (with the computed centre of radius dimensions), the bend of a
// witness into a leader, and the decomposition of a group into its
// dimension array.
//
// Reads and writes the group's members through the primitive table
// (DMSPC.u3, filled for the group by C_fkdm2_dmprim); reads DMDTA (ctrfix,
// toofar), VGPF2.dimext, UNITS, IUEVG.iue_mode; writes DMQCK.length.
// Invariants:
//   1. The dimension array is 20 doubles; nothing is read or written past it.
//   2. Degenerate geometry gives a code and stores nothing.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "iuevg.h"
#include "merpl.h"
#include "nls_code.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Both ends come from one query whose code is dropped, so a caller that needs a defined result on
// failure has to set a and b beforehand, as most callers here do with zeros.
void ends_of(ELMPTR e, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(e, a, b, v1, v2, &iret);
}

double dist(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

void put2(double* arr, int32_t at, const double* p) {
  arr[at] = p[0];
  arr[at + 1] = p[1];
}

// The end of an extension member named by its end condition 2.
void named_end(ELMPTR e, double* p) {
  // A null member gives (0, 0), because q then points at the zeroed a.
  double a[2] = {}, b[2] = {};
  if (e.hp != 0) ends_of(e, a, b);
  const double* q = (e.hp != 0 && C_mgqry_gethend2(e) != 0) ? b : a;
  p[0] = q[0];
  p[1] = q[1];
}

bool is_arc_kind(int32_t k) { return k == 7 || k == 8 || k == 41; }

}  // namespace

// The system's design also switches off the member's duplicate highlight
// here (and the leader, arrow and move edits mark or unmark duplicates).
// That highlight is a display of the duplicate-display switch, which
// nothing in this system sets, drawn through a display entry that does
// nothing: the step is not taken, as it could change nothing.
int32_t C_fkdm1_dmdelm(ELMPTR dimptr, ELMPTR* wit) {
  // Starting at 1 makes a null member return 1 with nothing touched; otherwise the pointer check
  // decides whether the removal goes on.
  int32_t err = 1;
  if (wit->hp != 0) C_mgqry_ptrchk(*wit, &err);
  if (err != 0) return err;
  C_fkdm2_dmssr1(*wit, 0);
  int32_t iret = 0;
  // The member leaves the group before it is erased, so the group never lists an erased element.
  // The handle is cleared even if the erase fails; wit usually points into the primitive table,
  // which must not keep naming it. The code returned is that of the erase.
  C_meers_delmem(dimptr, *wit, &iret);
  C_mgers_erasee(*wit, &err);
  wit->hp = 0;
  return err;
}

int32_t C_fkdm1_delwit(ELMPTR dimptr) { return C_fkdm1_dmdelm(dimptr, &DMSPC.u3.s3.wit2); }

// Three-way compare within UNITS.toler: 0 for equal, 1 when data1 is larger, 2 when data2 is
// larger.
int32_t C_ckvalue(double data1, double data2) {
  if (data1 - data2 > UNITS.toler) return 1;
  if (data2 - data1 > UNITS.toler) return 2;
  return 0;
}

// Returns 0 when the points coincide and 1 when they are apart. The tolerance applies to x and y
// separately, not to the distance.
int32_t C_fkdm1_dmclsp(const double* end1, const double* end2) {
  return (std::fabs(end1[0] - end2[0]) <= UNITS.toler && std::fabs(end1[1] - end2[1]) <= UNITS.toler) ? 0 : 1;
}

// Makes or reshapes the second witness piece. For arc kinds witarr is a five-value arc block
// (centre, radius, start and end angle); for the others it is two points, from and to. The
// primitive table must already be filled for dimptr.
void C_fkdm1_addwit(ELMPTR dimptr, const double* witarr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t kind = C_mgqry_getsgt(dimptr);
  float e = float(DMSPC.u1.s1.height) * float(VGPF2.dimext);
  double data[5] = {};
  const bool arc = is_arc_kind(kind);
  *iret = 0;
  if (arc) {
    std::copy(witarr, witarr + 5, data);
    double w1[5] = {};
    C_mgqry_retrve(r.wit1, 5, 0, w1);
    // Written as a negated comparison so that a NaN radius is refused too; the extension is
    // divided by this radius below.
    if (!(std::fabs(w1[2]) >= UNITS.toler) || !std::isfinite(w1[2])) {  // no arc to turn along
      *iret = 1;
      return;
    }
    // Turns the extension length into an angle: length 0.5 on radius 2 gives 0.25 rad. A piece
    // whose end angle meets the first witness's start angle lies before it, so it grows backwards
    // from its start; otherwise it grows at its end.
    double ext = e;
    if (std::fabs(ext) > UNITS.toler) ext /= w1[2];
    if (C_ckvalue(data[4], w1[3]) == 0) data[3] -= ext;
    else data[4] += ext;
  } else {
    C_geom_ptlpt(witarr, witarr + 2, data, iret);
    if (*iret != 0) return;
    // Half the text length is added when the dimhb flag is 0, so that the line runs past the text
    // point, which C_geom_ptlpt has set as the end parameter data[4].
    double half = 0.0;
    if (C_mgqry_getdimhb(dimptr) == 0 && r.txtptr.hp != 0) C_fkdm2_dmtlen(r.txtptr, &half);
    data[4] += double(e) + half;
  }
  // Checked before the first store, so a NaN or infinite value leaves the model as it was.
  for (double v : data)
    if (!std::isfinite(v)) {
      *iret = 7;
      return;
    }
  if (r.wit2.hp == 0) {
    int32_t hd[8] = {arc ? ELM_ARC : ELM_LINE, 6, 1, 1, 0, 0, 0, 0};
    int32_t name = 0;
    ELMPTR p{};
    C_mgcrt_stoelm(hd, 5, data, &name, &p, iret);
    if (*iret != 0) return;
    C_merpl_addmem(dimptr, 1, 0, &p, iret);
    if (*iret != 0) {
      // The new element belongs to no group yet, so it is erased again. The separate code e2 keeps
      // the failure of C_merpl_addmem in iret.
      int32_t e2 = 0;
      C_mgers_erasee(p, &e2);
      return;
    }
    if (C_mgqry_getbrtb(dimptr) != 0) C_mgrpl_setbrtb2(1, p);
    r.wit2 = p;
  } else {
    *iret = C_mgrpl_replce(r.wit2, 5, 0, data);
    if (*iret != 0) return;
  }
  if (kind == 46 || kind == 47) C_mgrpl_chghend1(r.wit2, C_mgqry_gethend2(r.wit1));
}

// Normally the centre is the witness's first end and the radius its parameter length. The computed
// form instead steps back from the second end by the dimension's value: with a = (4, 0), b = (10,
// 0) and r = 10 the centre is (0, 0), beyond the drawn end.
void C_brkdim_cal_center(ELMPTR dimptr, ELMPTR wit1, double* center, double* radius) {
  const int32_t ft = C_utdim_gt5dimgt(dimptr);
  double a[2] = {}, b[2] = {}, ln[5] = {};
  ends_of(wit1, a, b);
  C_mgqry_retrve(wit1, 5, 0, ln);
  if ((ft == 3015 || ft == 3019) && C_mgqry_getsgt(dimptr) == 5 && DMDTA.ctrfix != 0 && IUEVG.iue_mode != 1) {
    double sd = 0.0, ax[5] = {0, 0, 1, 0, 1};
    C_meqry_getsdt(dimptr, 1, 0, &sd);
    C_meqry_getcp2(dimptr, ax, 1);
    const double r = std::fabs(sd) * ax[4];
    double u[2] = {a[0] - b[0], a[1] - b[1]}, len = 0.0;
    C_geom_v2norm(u, u, &len);
    double p[2] = {b[0] + r * u[0], b[1] + r * u[1]};
    // Puts the point back on the witness's own line, so rounding in the unit vector cannot move
    // the centre off it.
    C_intsc_ptxln(p, ln, p);
    put2(center, 0, p);
    *radius = r;
    return;
  }
  put2(center, 0, a);
  *radius = ln[4] - ln[3];
}

void C_fkdm1_dmendp(ELMPTR iptr, double* x, double* y) {
  ends_of(iptr, x, y);
  if (C_mgqry_getgt(iptr) != ELM_LINE || C_mgqry_getsgt(iptr) != 1) return;
  ELMPTR owner{};
  int32_t cmp[2] = {};
  C_meqry_cmpchk(iptr, &owner, cmp);
  // For such a radius witness x becomes the computed centre, which may differ from the drawn end;
  // y stays the drawn end.
  if (cmp[0] == ELM_DIMENSION && cmp[1] == 5 && C_utdim_gt5dimgt(owner) == 3015) {
    double r = 0.0;
    C_brkdim_cal_center(owner, iptr, x, &r);
  }
}

// Fills dimarr from the group's members, with slots 0-1 the text point and 2 the set data value;
// the meaning of the rest depends on the kind. Members are taken from the primitive table, so
// C_fkdm2_dmprim must have run for this group. For a kind outside 1 to 47 the array is left
// untouched.
void C_fkdm1_brkdim(ELMPTR dimptr, int32_t* type, int32_t* subtyp, double* dimarr) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t gt = C_mgqry_getgt(dimptr), k = C_mgqry_getsgt(dimptr);
  *type = gt;
  *subtyp = k;
  if (k < 1 || k > 47) return;
  std::fill(dimarr, dimarr + 20, 0.0);
  if (r.txtptr.hp != 0) {
    int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
    double jgeo[32] = {};
    static char chars[1024];
    C_cptxt_brktxt(1, r.txtptr, tt, jgeo, prm, &n, chars, &iret);
    if (iret == 0) put2(dimarr, 0, jgeo);
  }
  C_meqry_getsdt(dimptr, 1, 0, &dimarr[2]);
  if (k == 12) return;

  // The whole witness's extent stands in wit1's ends while it is read.
  const int32_t ft = C_utdim_gt5dimgt(dimptr);
  const bool whole = (gt == ELM_DIMENSION_3016 && k != 25 && k != 26) ||
                     (gt == ELM_DIMENSION && (k == 7 || k == 8) && ft == 3021);
  // The witness element itself is changed for a while, and kept holds its two end parameters for
  // the last line of the function. A return added in between would leave the model altered.
  double kept[2] = {};
  if (whole && r.wit1.hp != 0) {
    double sd[4] = {};
    C_meqry_getsdt(dimptr, 4, 0, sd);
    C_mgqry_retrve(r.wit1, 2, 3, kept);
    (void)C_mgrpl_replce(r.wit1, 2, 3, sd + 2);
  }
  double e1[2] = {}, e2[2] = {}, wd[5] = {}, p[2];
  if (r.wit1.hp != 0) {
    ends_of(r.wit1, e1, e2);
    C_mgqry_retrve(r.wit1, 5, 0, wd);
  }
  // A missing member gives the fallback point, so kinds 37 to 39 and 41 repeat the main extension
  // point instead of reporting (0, 0).
  auto second_end = [&](ELMPTR e, double* out, const double* fallback) {
    if (e.hp == 0) {
      put2(out, 0, fallback);
      return;
    }
    double a[2], b[2];
    ends_of(e, a, b);
    put2(out, 0, b);
  };
  auto first_end = [&](ELMPTR e, double* out) {
    double a[2] = {}, b[2] = {};
    if (e.hp != 0) ends_of(e, a, b);
    put2(out, 0, a);
  };
  switch (k) {
    case 1: case 2: case 3: case 8: case 28: case 29: case 30: case 37: case 38: case 39:
    case 7: case 41:
      named_end(r.exptr1, p), put2(dimarr, 3, p);
      named_end(r.exptr2, p), put2(dimarr, 5, p);
      if (k >= 28 && k <= 30) dimarr[9] = (e1[0] + e2[0]) / 2, dimarr[10] = (e1[1] + e2[1]) / 2;
      if (k >= 37 && k <= 39) {
        second_end(r.sbxtn1[0], dimarr + 11, dimarr + 3);
        second_end(r.sbxtn1[1], dimarr + 13, dimarr + 3);
        second_end(r.sbxtn2[0], dimarr + 15, dimarr + 5);
        second_end(r.sbxtn2[1], dimarr + 17, dimarr + 5);
      }
      if (k == 41) {
        second_end(r.sbxtn1[0], dimarr + 11, dimarr + 3);
        second_end(r.sbxtn2[0], dimarr + 15, dimarr + 5);
      }
      // The witness of kinds 7 and 41 gives its start and end angles in slots 7-8 and its centre
      // in 9-10; kind 8 has its centre in 7-8.
      if (k == 7 || k == 41) {
        dimarr[7] = wd[3], dimarr[8] = wd[4];
        dimarr[9] = wd[0], dimarr[10] = wd[1];
      } else {
        dimarr[7] = wd[0], dimarr[8] = wd[1];
      }
      break;
    case 4: case 40:
      put2(dimarr, 3, e1), put2(dimarr, 5, e2);
      dimarr[7] = wd[0], dimarr[8] = wd[1];
      break;
    case 5: case 13: case 15: case 46: {
      double c[2] = {}, rad = 0.0;
      if (r.wit1.hp != 0) C_brkdim_cal_center(dimptr, r.wit1, c, &rad);
      put2(dimarr, 5, c);
      dimarr[7] = rad;
      if (k == 13 || k == 15) named_end(r.exptr1, p), put2(dimarr, 3, p);
      if (k == 13) {
        put2(dimarr, 8, e1);
        // For kind 13 the first three values of the extension member replace the centre and radius
        // stored above, so this copy must come after them.
        double xd[3] = {};
        if (r.exptr1.hp != 0) C_mgqry_retrve(r.exptr1, 3, 0, xd);
        std::copy(xd, xd + 3, dimarr + 5);
      }
      break;
    }
    case 6: case 16: case 47:
      // The centre is the middle of the witness and the radius half its length: ends (0, 0) and
      // (10, 0) give (5, 0) and 5. The move refuses a text point inside this circle for kinds 46
      // and 47.
      dimarr[5] = (e1[0] + e2[0]) / 2, dimarr[6] = (e1[1] + e2[1]) / 2;
      dimarr[7] = dist(e1, e2) / 2;
      if (k == 16) {
        named_end(r.exptr1, p), put2(dimarr, 3, p);
        named_end(r.exptr2, p), put2(dimarr, 8, p);
      }
      break;
    case 9: case 10: case 17: case 18: case 19: case 20: case 21: case 22:
    case 33: case 34: case 35: case 36:
      put2(dimarr, 3, e1);
      named_end(r.exptr1, p), put2(dimarr, 5, p);
      if (k == 19 || k == 20 || (k >= 33 && k <= 36)) dimarr[9] = dimarr[0], dimarr[10] = dimarr[1];
      if (k == 35 || k == 36) second_end(r.exptr1, dimarr + 11, dimarr + 5);
      DMQCK.length = (k == 21 || k == 22) ? dist(e2, dimarr) : DMDTA.toofar;
      dimarr[7] = wd[0], dimarr[8] = wd[1];
      break;
    case 11: case 27: case 42: case 43: case 44: case 45:
      put2(dimarr, 3, e1);
      dimarr[5] = wd[0], dimarr[6] = wd[1];
      break;
    case 31: case 32:
      put2(dimarr, 3, e1);
      first_end(r.exptr1, p), put2(dimarr, 7, p);
      dimarr[5] = wd[0], dimarr[6] = wd[1];
      break;
    case 14: {
      first_end(r.exptr1, p), put2(dimarr, 3, p);
      double s = 1.0;
      (void)C_fkdm2_dmscle(&s);
      // The point lies at the scaled value from e2 towards e1, whatever the drawn length: e2 = (0,
      // 0), e1 = (3, 0), value -10 and scale 1 give (10, 0).
      const double a = std::atan2(e1[1] - e2[1], e1[0] - e2[0]);
      const double d = std::fabs(dimarr[2]) * s;
      dimarr[5] = e2[0] + d * std::cos(a), dimarr[6] = e2[1] + d * std::sin(a);
      dimarr[7] = d;
      break;
    }
    case 25: case 26: {
      put2(dimarr, 3, e1);
      const double a = std::atan2(e2[1] - e1[1], e2[0] - e1[0]);
      dimarr[5] = std::cos(a), dimarr[6] = std::sin(a);
      break;
    }
    default:  // 23, 24: nothing more
      break;
  }
  // Makes slots 3-4 belong to the extension line at the witness's start. If the second end is
  // nearer than the first to the foot of e1 on that line, the two points trade places in the
  // array; the members stay as they are.
  if (is_arc_kind(k) && r.exptr1.hp != 0 &&
      !(gt == ELM_DIMENSION_3016 && (k == 7 || k == 41) && (r.exptr1.hp == 0 || r.exptr2.hp == 0))) {
    double xl[5] = {}, f[2];
    C_mgqry_retrve(r.exptr1, 5, 0, xl);
    C_intsc_ptxln(e1, xl, f);
    if (dist(e2, f) < dist(e1, f))
      for (int32_t i = 3; i <= 4; ++i) std::swap(dimarr[i], dimarr[i + 2]);
  }
  if (whole && r.wit1.hp != 0) (void)C_mgrpl_replce(r.wit1, 2, 3, kept);
}

// Replaces the straight run to the witness by two leader lines, A to X and X to G, and shortens
// the witness to G to e2. For A = (0, 3) and a witness along y = 0 ending at (9, 0), the foot F is
// (0, 0), G is (3, 0) and X is about (3.62, 1.5). Code 1 means no bend fits.
int32_t C_fkdm1_dmbend(int32_t iopt, const double* start, ELMPTR witptr, ELMPTR* bndptr) {
  const double* A = start;
  const double* B = start + 2;
  double e1[2] = {}, e2[2] = {}, wl[5] = {};
  ends_of(witptr, e1, e2);
  C_mgqry_retrve(witptr, 5, 0, wl);
  if (dist(B, e2) < dist(A, e2)) return 1;
  auto unit = [](double x, double y, double* u) {
    double v[2] = {x, y}, len = 0.0;
    C_geom_v2norm(v, u, &len);
  };
  double wdir[2];
  unit(e2[0] - e1[0], e2[1] - e1[1], wdir);
  auto turns_away = [&](const double* from) {
    double u[2];
    unit(e2[0] - from[0], e2[1] - from[1], u);
    // Rounding can push the product just past 1, where acos gives NaN and the test would pass
    // unnoticed. The limit is 1 radian, about 57 degrees.
    const double c = std::clamp(u[0] * wdir[0] + u[1] * wdir[1], -1.0, 1.0);
    return std::acos(c) >= 1.0;
  };
  double F[2];
  C_intsc_ptxln(A, wl, F);
  if (turns_away(F)) return 1;
  const double G[2] = {F[0] + (e2[0] - F[0]) / 3.0, F[1] + (e2[1] - F[1]) / 3.0};
  if (turns_away(G) || C_fkdm1_dmclsp(G, e2) == 0) return 1;

  // Line through p along the bisector of the directions p->q and e1->e2.
  auto bisector_line = [&](const double* p, const double* q, double* blk) {
    double u[2];
    unit(q[0] - p[0], q[1] - p[1], u);
    const double to[2] = {p[0] + u[0] + wdir[0], p[1] + u[1] + wdir[1]};
    int32_t iret = 0;
    C_geom_ptlpt(p, to, blk, &iret);
    return iret;
  };
  double l1[5], l2[5];
  if (int32_t c = bisector_line(A, G, l1); c != 0) return c;
  if (int32_t c = bisector_line(G, A, l2); c != 0) return c;
  // Each block holds a normal and an offset, so X solves two linear equations. With unit normals
  // det is the sine of the angle between the lines.
  const double det = l1[0] * l2[1] - l1[1] * l2[0];
  if (std::sqrt(std::fabs(det)) <= 100.0 * UNITS.abstol) return 1;  // parallel
  const double X[2] = {(l1[2] * l2[1] - l2[2] * l1[1]) / det, (l1[0] * l2[2] - l2[0] * l1[2]) / det};
  // The three segments are computed before the first store, so degenerate geometry leaves the
  // witness and any existing bend unchanged.
  double s1[5], s2[5], w[5];
  int32_t iret = 0;
  C_geom_ptlpt(A, X, s1, &iret);
  if (iret != 0) return iret;
  C_geom_ptlpt(X, G, s2, &iret);
  if (iret != 0) return iret;
  C_geom_ptlpt(G, e2, w, &iret);
  if (iret != 0) return iret;
  // Option 1 creates the lines, with subtypes 12 and 13, and hands them back in bndptr without
  // adding them to a group. Any other option reshapes the two lines bndptr already names.
  if (iopt == 1) {
    const double* seg[2] = {s1, s2};
    for (int32_t i = 0; i < 2; ++i) {
      int32_t hd[8] = {ELM_LINE, 12 + i, 1, 1, 0, 0, 0, 0}, name = 0;
      C_mgcrt_stoelm(hd, 5, seg[i], &name, &bndptr[i], &iret);
      if (iret != 0) {
        // The erase code goes into name, which keeps the creation failure in iret.
        if (i == 1) C_mgers_erasee(bndptr[0], &name);
        return iret;
      }
    }
  } else {
    if ((iret = C_mgrpl_replce(bndptr[0], 5, 0, s1)) != 0) return iret;
    if ((iret = C_mgrpl_replce(bndptr[1], 5, 0, s2)) != 0) return iret;
  }
  return C_mgrpl_replce(witptr, 5, 0, w);
}
