// The radius builder C_fkdm2_makdim2: radius and diameter dimensions
// (kinds 5, 6, 13 to 16, 46, 47: a witness from the centre, or across the
// circle, toward the text, with extension arcs for 13, 15 and 16 and a bend
// for 14), and the radius and diameter kinds 25 and 26 drawn with one
// extension line to a horizontal text.
//
// Reads DMDTA (istd, dim_type, crtarw), UNITS, the primitive table; writes
// the model. Invariants as for every builder: degenerate geometry gives a
// code and a failed creation leaves nothing behind.
#include "dimension.h"
#include "dimset_int.h"
#include "dmbuild_int.h"
#include "geometry.h"
#include "merpl.h"

#include <cmath>

namespace {

bool diameter(int32_t k) { return k == 6 || k == 16 || k == 47; }

// Kinds 25 and 26: the witness from P1 along the direction vector, the
// extension line (sub type 12) from its end to the horizontal text.
void one_extension_kind(int32_t iopt, int32_t type, int32_t k, const double* dimarr, ELMPTR dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const bool create = iopt == 1 || iopt == 11;
  const double* p1 = dimarr + 3;
  double text[2] = {dimarr[0], dimarr[1]};
  const double toward[2] = {p1[0] + dimarr[5], p1[1] + dimarr[6]};
  double l[5];
  C_geom_ptlpt(p1, toward, l, iret);
  if (*iret != 0) {
    *iret = 7;
    return;
  }
  double pts[4] = {p1[0], p1[1], toward[0], toward[1]};
  if (std::fabs(l[0]) <= 1e-4) {  // a horizontal line: the text goes to its height
    text[1] = p1[1];
    if (std::fabs(text[0] - p1[0]) < 2.0 * UNITS.toler)
      text[0] = p1[0] + (text[0] < p1[0] ? -4.0 : 4.0) * UNITS.toler;
  } else {
    pts[2] = (l[2] - l[1] * text[1]) / l[0];
    pts[3] = text[1];
  }
  C_fkdm2_makwit(create ? 1 : iopt, 1, k, pts, &r.wit1, iret);
  if (*iret != 0) return;
  if (iopt == 11) C_mgrpl_sethidb(1, r.wit1);
  double txtarr[5] = {text[0], text[1], dimarr[2], 0.0, 1.0};
  if (create || r.txtptr.hp == 0) {
    C_fkdm1_addtxt(1, type, k, txtarr, &r.txtptr, iret);
    if (*iret != 0) return;
  } else if (iopt == 9) {
    int32_t ignored = 0;  // repositioning through the text modifier
    C_fkdm1_addtxt(9, type, k, txtarr, &r.txtptr, &ignored);
  }
  double ext[5];
  C_geom_ptlpt(pts + 2, text, ext, iret);
  if (*iret != 0) {
    *iret = 7;
    return;
  }
  if (type == ELM_DIMENSION) {  // the line runs on under the text
    double half = 0.0;
    C_fkdm2_dmtlen(r.txtptr, &half);
    ext[4] += half;
  }
  if (r.exptr1.hp == 0) {
    *iret = dmbuild::store_line(12, ext, &r.exptr1);
    if (*iret == 0 && !create) {
      C_merpl_addmem(dimptr, 1, 0, &r.exptr1, iret);
      if (*iret == 0 && C_mgqry_getbrtb(dimptr) != 0) C_mgrpl_setbrtb2(1, r.exptr1);
    }
  } else {
    *iret = C_mgrpl_replce(r.exptr1, 5, 0, ext);
  }
}

}  // namespace

void C_fkdm2_makdim2(int32_t iopt, int32_t, int32_t itype, const double* dimarr, ELMPTR* dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = itype;
  const bool create = iopt == 1 || iopt == 11;
  if (!dmbuild::begin(create, dimptr, iret)) return;
  const int32_t type = create ? (DMDTA.istd == 1 ? ELM_DIMENSION_3016 : ELM_DIMENSION) : C_mgqry_getgt(*dimptr);
  const int32_t fine = create ? 0 : C_utdim_gt5dimgt(*dimptr);

  if (k == 25 || k == 26) {
    one_extension_kind(iopt, type, k, dimarr, *dimptr, iret);
  } else {
    // 1. The witness from the centre toward the text, one radius long
    //    (diameters: across the whole circle).
    const double c[2] = {dimarr[5], dimarr[6]}, rad = dimarr[7];
    double u[2] = {dimarr[0] - c[0], dimarr[1] - c[1]}, len = 0.0;
    C_geom_v2norm(u, u, &len);
    if (!(len > 0.0) && !create && r.wit1.hp != 0) {
      // A diameter's text sits on the centre: a rewrite keeps the direction.
      double a[2], b[2];
      dmbuild::ends(r.wit1, a, b);
      u[0] = b[0] - a[0], u[1] = b[1] - a[1];
      C_geom_v2norm(u, u, &len);
    }
    if (!(rad > UNITS.toler) || !(len > 0.0)) {
      *iret = 1;
      if (create) dmbuild::undo_creation(dimptr);
      return;
    }
    const double s = diameter(k) ? -rad : 0.0;
    double pts[4] = {c[0] + s * u[0], c[1] + s * u[1], c[0] + rad * u[0], c[1] + rad * u[1]};
    double before[5] = {};
    if (r.wit1.hp != 0) C_mgqry_retrve(r.wit1, 5, 0, before);
    *iret = 0;
    if (!(iopt == 3 && (k == 5 || k == 15 || k == 46))) C_fkdm2_makwit(create ? 1 : iopt, 1, k, pts, &r.wit1, iret);
    if (*iret == 0 && iopt == 11) C_mgrpl_sethidb(1, r.wit1);
    // 2. Kind 14: the witness bent at the arc point.
    if (*iret == 0 && k == 14) {
      const double start[4] = {dimarr[3], dimarr[4], c[0], c[1]};
      ELMPTR bend[2] = {r.exptr1, r.exptr2};
      const int32_t b = C_fkdm1_dmbend(create ? 1 : iopt, start, r.wit1, bend);
      if (b != 0) {
        if (!create) (void)C_mgrpl_replce(r.wit1, 5, 0, before);
        *iret = b;
      } else {
        r.exptr1 = bend[0], r.exptr2 = bend[1];
      }
    }
    // 3. Kind 13: the witness starts at the foot of the point in values 8, 9.
    if (*iret == 0 && k == 13) {
      double l[5], f[2];
      C_mgqry_retrve(r.wit1, 5, 0, l);
      dmbuild::foot(dimarr + 8, l, f);
      const double remade[4] = {f[0], f[1], pts[2], pts[3]};
      C_fkdm2_makwit(2, 1, k, remade, &r.wit1, iret);
      if (*iret == 0) pts[0] = f[0], pts[1] = f[1];
    }
    if (*iret == 0 && (k == 13 || k == 15 || k == 16)) C_fkdm2_makxtc(create ? 1 : iopt, k, dimarr, pts, &r.exptr1, iret);
    // 4. 3016 groups of kinds 5 and 6: the second witness on the same points.
    if (*iret == 0 && type == ELM_DIMENSION_3016 && (k == 5 || k == 6))
      dmbuild::second_witness(create, iopt, k, pts, *dimptr, iret);
    // 5. The text in the middle of the witness, read along it (13: across it).
    if (*iret == 0) {
      double l[5], a[2], b[2];
      C_mgqry_retrve(r.wit1, 5, 0, l);
      dmbuild::ends(r.wit1, a, b);
      double txtarr[5] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, dimarr[2], l[0], l[1]};
      if (k == 13) txtarr[3] = -l[1], txtarr[4] = l[0];
      if (create || r.txtptr.hp == 0) {
        C_fkdm1_addtxt(1, type, k, txtarr, &r.txtptr, iret);
      } else if (iopt == 9) {
        int32_t ignored = 0;  // repositioning through the text modifier
        C_fkdm1_addtxt(9, type, k, txtarr, &r.txtptr, &ignored);
      }
      if (*iret == 0 && k == 13 && (create || iopt == 9)) (void)C_fkdm2_rddpos(iopt, r.wit1, r.exptr1, r.txtptr);
    }
    // 6. Under standard 3 with crtarw a 3015 text must fit inside.
    if (*iret == 0 && type == ELM_DIMENSION && (k == 5 || k == 6) && DMDTA.dim_type == 3 && DMDTA.crtarw != 0) {
      double half = 0.0;
      C_fkdm2_dmtlen(r.txtptr, &half);
      if (2.0 * half + double(DMSPC.u1.s1.width) > (k == 6 ? 2.0 * rad : rad)) *iret = 10;
    }
    // 7. A rewritten kind-5 witness keeps its former length.
    if (*iret == 0 && !create && k == 5 && (fine == 3015 || fine == 3019)) {
      double l[5];
      C_mgqry_retrve(r.wit1, 5, 0, l);
      const double was = before[4] - before[3];
      if (std::fabs((l[4] - l[3]) - was) > UNITS.toler) {
        l[3] = l[4] - was;
        (void)C_mgrpl_replce(r.wit1, 5, 0, l);
      }
    }
  }
  if (*iret == 0) dmbuild::store(iopt, type, k, dimarr[2], false, dimptr, iret);
  if (*iret == 0 && ((type == ELM_DIMENSION_3016 && (iopt == 1 || iopt == 9)) ||
                     ((k == 25 || k == 26) && DMDTA.dim_type == 5))) {
    int32_t mret = 0;
    C_fkdm2_dmprim(*dimptr);
    C_fkdm2_isoans(*dimptr, &mret);
  }
  if (*iret != 0 && create) dmbuild::undo_creation(dimptr);
}
