// The angle-and-point builder C_fkdm2_makdim3: a line between two points
// (kind 4), angles (7, 41) and arc lengths (8) on an arc witness, the
// witness from a point to its text (11, 31, 42, 43) and the chamfer kinds
// (27, 32, 44, 45, C_fkdm2_makdim_mkcham). Every other kind answers 9.
//
// Reads DMDTA (istd, dim_type, ansiarc, sgapcd), VGPF2.dimext, UNITS, the
// primitive table; writes the model. Invariants as for every builder:
// degenerate geometry gives a code and a failed creation leaves nothing.
#include "dimension.h"
#include "dimset_int.h"
#include "dmbuild_int.h"
#include "geometry.h"
#include "merpl.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

double angle_of(const double* p, const double* c) { return std::atan2(p[1] - c[1], p[0] - c[0]); }

void on_circle(const double* c, double r, double a, double* out) {
  out[0] = c[0] + r * std::cos(a);
  out[1] = c[1] + r * std::sin(a);
}

// The crossing of the line through p along the unit vector w with the
// circle (c, r) nearest to p; false when they do not meet.
bool crossing(const double* p, const double* w, const double* c, double r, double* out) {
  const double q[2] = {p[0] - c[0], p[1] - c[1]};
  const double b = q[0] * w[0] + q[1] * w[1];
  const double disc = b * b - (q[0] * q[0] + q[1] * q[1] - r * r);
  if (!(disc >= 0.0)) return false;
  const double s1 = -b - std::sqrt(disc), s2 = -b + std::sqrt(disc);
  const double s = std::fabs(s1) <= std::fabs(s2) ? s1 : s2;
  out[0] = p[0] + s * w[0];
  out[1] = p[1] + s * w[1];
  return true;
}

// The text of a new group, or the rewrite's repositioning (iopt 9).
void put_text(int32_t iopt, int32_t type, int32_t k, double* txtarr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  if (iopt == 1 || r.txtptr.hp == 0) {
    C_fkdm1_addtxt(1, type, k, txtarr, &r.txtptr, iret);
  } else if (iopt == 9) {
    int32_t ignored = 0;  // repositioning through the text modifier
    C_fkdm1_addtxt(9, type, k, txtarr, &r.txtptr, &ignored);
  }
}

// The extension length of a witness under its text: the text height times
// dimext, in single precision.
double extension_length() { return double(float(DMSPC.u1.s1.height) * float(VGPF2.dimext)); }

// Kind 4: the witness between P1 and P2, the text in its middle.
void line_kind(int32_t iopt, int32_t type, const double* dimarr, ELMPTR dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const bool create = iopt == 1;
  const double* p1 = dimarr + 3;
  const double* p2 = dimarr + 5;
  double txtarr[5] = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2, dimarr[2], 0.0, 0.0};
  double wit[5];
  if (C_fkdm1_dmclsp(p1, p2) == 0) {  // coincident: a line of no length through the text point
    double witnes[3], endp[4], prj[4];
    C_fkdm2_witarrdt(dimarr, dimarr, wit, witnes, endp, prj);
    C_fkdm2_makwit(create ? 1 : iopt, 1, 3, wit, &r.wit1, iret);
    txtarr[0] = p1[0], txtarr[1] = p1[1];
    if (*iret == 0 && type == ELM_DIMENSION_3016) dmbuild::second_witness(create, iopt, 3, wit, dimptr, iret);
  } else {
    const double pts[4] = {p1[0], p1[1], p2[0], p2[1]};
    C_fkdm2_makwit(create ? 1 : iopt, 1, 4, pts, &r.wit1, iret);
    if (*iret == 0 && type == ELM_DIMENSION_3016) dmbuild::second_witness(create, iopt, 4, pts, dimptr, iret);
  }
  if (*iret != 0) return;
  C_mgqry_retrve(r.wit1, 5, 0, wit);
  txtarr[3] = wit[0], txtarr[4] = wit[1];
  put_text(iopt, type, 4, txtarr, iret);
}

// Kinds 7, 41 and 8: the arc witness through the text point, two extension
// lines from the measured points to its ends, the text in its middle.
void arc_kind(int32_t iopt, int32_t type, int32_t k, const double* dimarr, bool second, ELMPTR dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const bool create = iopt == 1;
  const double* text = dimarr;
  const double* p1 = dimarr + 3;
  const double* p2 = dimarr + 5;
  const double* c = k == 8 ? dimarr + 7 : dimarr + 9;
  const double rad = dmbuild::dist(c, text);
  if (!(rad > 0.0)) {
    *iret = 1;
    return;
  }
  double start = 0.0, end = 0.0, x1[2], x2[2];
  if (k == 8) {
    bool radial = create && DMDTA.ansiarc != 0;
    if (!create && r.exptr1.hp != 0 && r.exptr2.hp != 0) {
      double l1[5], l2[5];
      C_mgqry_retrve(r.exptr1, 5, 0, l1);
      C_mgqry_retrve(r.exptr2, 5, 0, l2);
      radial = std::fabs(l1[0] * c[0] + l1[1] * c[1] - l1[2]) <= UNITS.toler &&
               std::fabs(l2[0] * c[0] + l2[1] * c[1] - l2[2]) <= UNITS.toler;
    }
    if (radial) {
      start = angle_of(p1, c), end = angle_of(p2, c);
      on_circle(c, rad, start, x1);
      on_circle(c, rad, end, x2);
    } else {
      // Parallel to the line from the middle of P1 P2 to the centre.
      const double mid[2] = {(p1[0] + p2[0]) / 2, (p1[1] + p2[1]) / 2};
      double w[2] = {c[0] - mid[0], c[1] - mid[1]}, len = 0.0;
      if (dmbuild::dist(mid, c) <= UNITS.toler) w[0] = -(p2[1] - p1[1]), w[1] = p2[0] - p1[0];
      C_geom_v2norm(w, w, &len);
      if (!(len > 0.0) || !crossing(p1, w, c, rad, x1) || !crossing(p2, w, c, rad, x2)) {
        *iret = 1;
        return;
      }
      start = angle_of(x1, c), end = angle_of(x2, c);
    }
  } else {
    // The angles of values 7 and 8; a rewrite with both extension lines
    // starts at the first one's crossing and turns through the value.
    start = dimarr[7], end = dimarr[8];
    if (!create && r.exptr1.hp != 0 && r.exptr2.hp != 0) {
      double l[5], near[2], w[2], x[2];
      C_mgqry_retrve(r.exptr1, 5, 0, l);
      on_circle(c, rad, start, near);
      w[0] = l[1], w[1] = -l[0];
      double f[2];
      dmbuild::foot(near, l, f);
      if (crossing(f, w, c, rad, x)) start = angle_of(x, c);
      end = start + std::fabs(dimarr[2]) * kPi / 180.0;
    }
    if (end <= start || (end - start) * rad <= UNITS.toler) end += kTwoPi;
    on_circle(c, rad, start, x1);
    on_circle(c, rad, end, x2);
  }
  // The arc length's ends take the angles' rule too: an end at or before
  // the start would leave a witness of no sweep.
  if (k == 8 && (end <= start || (end - start) * rad <= UNITS.toler)) end += kTwoPi;
  const double arc[5] = {c[0], c[1], rad, start, end};
  C_fkdm2_makwit(create ? 1 : iopt, 1, k, arc, &r.wit1, iret);
  if (*iret != 0) return;
  const double out1[2] = {p1[0] - c[0], p1[1] - c[1]}, out2[2] = {p2[0] - c[0], p2[1] - c[1]};
  dmbuild::extension(iopt, 2, p1, x1, out1, &r.exptr1, iret);
  if (*iret == 0) dmbuild::extension(iopt, 3, p2, x2, out2, &r.exptr2, iret);
  if (*iret != 0) return;
  const double m = (start + end) / 2;
  double txtarr[5] = {c[0] + rad * std::cos(m), c[1] + rad * std::sin(m), dimarr[2], std::cos(m), std::sin(m)};
  put_text(iopt, type, k, txtarr, iret);
  if (*iret == 0 && second) dmbuild::second_witness(create, iopt, k, arc, dimptr, iret);
}

// Kinds 11, 31, 42, 43: the witness from P1 to the text along the direction
// whose normal is values 5, 6 (31: with an extension line from values 7, 8).
void point_kind(int32_t iopt, int32_t type, int32_t k, const double* dimarr, ELMPTR dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const bool create = iopt == 1;
  double n[2] = {dimarr[5], dimarr[6]}, len = 0.0;
  C_geom_v2norm(n, n, &len);
  if (!(len > 0.0)) {
    *iret = 7;
    return;
  }
  const double* text = dimarr;
  const double* p1 = dimarr + 3;
  double pts[4];
  if ((!create && iopt == 2) || DMDTA.istd == 1) {  // on the line through the text point
    const double l[5] = {n[0], n[1], n[0] * text[0] + n[1] * text[1], 0.0, 0.0};
    dmbuild::foot(p1, l, pts);
    pts[2] = text[0], pts[3] = text[1];
  } else {  // on the line through P1, to the text point's foot
    const double l[5] = {n[0], n[1], n[0] * p1[0] + n[1] * p1[1], 0.0, 0.0};
    pts[0] = p1[0], pts[1] = p1[1];
    dmbuild::foot(text, l, pts + 2);
  }
  C_fkdm2_makwit(create ? 1 : iopt, 1, k, pts, &r.wit1, iret);
  if (*iret == 0 && k == 31) dmbuild::extension(iopt, 2, dimarr + 7, pts, n, &r.exptr1, iret);
  if (*iret != 0) return;
  double wit[5];
  C_mgqry_retrve(r.wit1, 5, 0, wit);
  double txtarr[5] = {pts[2], pts[3], dimarr[2], wit[0], wit[1]};
  put_text(iopt, type, k, txtarr, iret);
  if (*iret == 0 && type == ELM_DIMENSION && (dimptr.hp == 0 || C_mgqry_getdimhb(dimptr) == 0)) {
    // The witness runs on under the text.
    double half = 0.0;
    C_fkdm2_dmtlen(r.txtptr, &half);
    wit[4] += double(float(half) + float(extension_length()));
    *iret = C_mgrpl_replce(r.wit1, 5, 0, wit);
  }
}

bool chamfer(int32_t k) { return k == 27 || k == 32 || k == 44 || k == 45; }

}  // namespace

double dist(double a, double b, double c, double d) { return std::sqrt((a - c) * (a - c) + (b - d) * (b - d)); }

void C_fkdm2_makdim_mkcham(int32_t iopt, int32_t type, int32_t sub_type, const double* dimarr, ELMPTR* dimptr,
                           int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = sub_type;
  const bool create = iopt == 1;
  double d[2] = {dimarr[5], dimarr[6]}, len = 0.0;
  C_geom_v2norm(d, d, &len);
  if (!(len > 0.0)) {
    *iret = 7;
    return;
  }
  // The reference line through P1 along d; a rewrite keeps the tail's start.
  double p1[2] = {dimarr[3], dimarr[4]};
  const double ref[5] = {-d[1], d[0], -d[1] * p1[0] + d[0] * p1[1], 0.0, 0.0};
  if (!create && r.talptr.hp != 0) {
    double b[2];
    dmbuild::ends(r.talptr, p1, b);
  }
  // The text, reading horizontally, made at the text point and then moved
  // along d by five character widths and half its length.
  double txtarr[5] = {dimarr[0], dimarr[1], dimarr[2], 0.0, 1.0};
  *iret = 0;
  if (create || iopt == 9 || r.txtptr.hp == 0) {
    ELMPTR first{};
    C_fkdm1_addtxt(1, type, k, txtarr, &first, iret);
    if (*iret != 0) return;
    double half = 0.0;
    C_fkdm2_dmtlen(first, &half);
    const double shift = 5.0 * double(DMSPC.u1.s1.width) + half;
    double side = (dimarr[0] - p1[0]) * d[0] + (dimarr[1] - p1[1]) * d[1] >= 0.0 ? 1.0 : -1.0;
    if (p1[0] < dimarr[0]) side = -side;
    txtarr[0] += side * shift * d[0];
    txtarr[1] += side * shift * d[1];
    int32_t err = 0;
    C_mgers_erasee(first, &err);
    put_text(iopt, type, k, txtarr, iret);
    if (*iret != 0) return;
  }
  // The witness from the text's foot on the reference line to the text.
  double pts[4];
  dmbuild::foot(txtarr, ref, pts);
  pts[2] = txtarr[0], pts[3] = txtarr[1];
  C_fkdm2_makwit(create ? 1 : iopt, 1, k, pts, &r.wit1, iret);
  if (*iret != 0) return;
  // The tail from P1 to the witness's start.
  double tail[5];
  C_geom_ptlpt(p1, pts, tail, iret);
  if (*iret != 0) {
    *iret = 7;
    return;
  }
  if (type == ELM_DIMENSION) {
    double half = 0.0;
    C_fkdm2_dmtlen(r.txtptr, &half);
    tail[4] += extension_length() + half;
  }
  if (r.talptr.hp != 0) {
    *iret = C_mgrpl_replce(r.talptr, 5, 0, tail);
  } else {
    *iret = dmbuild::store_line(12, tail, &r.talptr);
    // A rewrite that had lost its tail makes it again, as a member.
    if (*iret == 0 && !create) dmbuild::adopt(*dimptr, &r.talptr, iret);
  }
  if (*iret == 0 && k == 32) dmbuild::extension(iopt, 2, dimarr + 7, pts, d, &r.exptr1, iret);
  if (*iret == 0) dmbuild::store(iopt, type, k, dimarr[2], false, dimptr, iret);
}

void C_fkdm2_makdim3(int32_t iopt, int32_t, int32_t itype, const double* dimarr, ELMPTR* dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = itype;
  const bool arc = k == 7 || k == 8 || k == 41;
  const bool point = k == 11 || k == 31 || k == 42 || k == 43;
  if (!(k == 4 || arc || point || chamfer(k))) {
    *iret = 9;
    return;
  }
  const bool create = iopt == 1;
  if (!dmbuild::begin(create, dimptr, iret)) return;
  const int32_t type = create ? (DMDTA.istd != 0 ? ELM_DIMENSION_3016 : ELM_DIMENSION) : C_mgqry_getgt(*dimptr);
  const int32_t fine = create ? 0 : C_utdim_gt5dimgt(*dimptr);
  // 3015 angles and arc lengths under standard 5 (fine type 3021) keep a
  // second witness and are arranged; 3016 angles (not kind 41) and arc
  // lengths always have one.
  const bool standard5 = type == ELM_DIMENSION && arc && (create ? DMDTA.dim_type == 5 : fine == 3021);
  *iret = 0;
  if (chamfer(k)) {
    C_fkdm2_makdim_mkcham(iopt, type, k, dimarr, dimptr, iret);
  } else {
    if (k == 4) line_kind(iopt, type, dimarr, *dimptr, iret);
    else if (arc) arc_kind(iopt, type, k, dimarr, (type == ELM_DIMENSION_3016 && k != 41) || standard5, *dimptr, iret);
    else point_kind(iopt, type, k, dimarr, *dimptr, iret);
    if (*iret == 0) dmbuild::store(iopt, type, k, dimarr[2], standard5, dimptr, iret);
  }
  // Kind 41: the two sub-extension lines, appended to the new group.
  if (*iret == 0 && create && k == 41) {
    const double* from[2] = {dimarr + 3, dimarr + 5};
    const double* to[2] = {dimarr + 11, dimarr + 15};
    ELMPTR* slot[2] = {&r.sbxtn1[0], &r.sbxtn2[0]};
    for (int32_t i = 0; i < 2 && *iret == 0; ++i) {
      C_fkdm2_maksbxtn(1, 33 + i, from[i], to[i], DMDTA.sgapcd, *dimptr, slot[i], iret, 0);
      if (*iret == 0 && slot[i]->hp != 0) dmbuild::append(*dimptr, slot[i], iret);
    }
  }
  if (*iret == 0 && (((iopt == 1 || iopt == 9) && DMDTA.istd == 1) || (standard5 && k != 41))) {
    int32_t mret = 0;
    C_fkdm2_dmprim(*dimptr);
    C_fkdm2_isoans(*dimptr, &mret);
  }
  if (*iret != 0 && create) dmbuild::undo_creation(dimptr);
}
