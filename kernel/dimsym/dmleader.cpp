// The leader builder C_fkdm2_makdim4: dimensions by one extension line from
// the second measured point and a witness at right angles to it (kinds 9,
// 10, 17 to 22, 33 to 36); kinds 19, 20 and 33 to 36 then get their leader
// from the leader change.
//
// Reads DMDTA (istd, toofar, angl_extldr, rbflg), DMQCK.length, UNITS, the
// primitive table; writes the model and, for the time of a leader, DMCM2's
// leader switches and DMDTA.angl2. Invariants as for every builder.
#include "dimension.h"
#include "dimset_int.h"
#include "dmbuild_int.h"
#include "geometry.h"
#include "merpl.h"

#include <cmath>

namespace {

// The member rules of kinds 19, 21, 33, 35 are those of 9; of 20, 22, 34, 36 those of 10.
int32_t built_as(int32_t k) {
  if (k == 19 || k == 21 || k == 33 || k == 35) return 9;
  if (k == 20 || k == 22 || k == 34 || k == 36) return 10;
  return k;
}

bool has_leader(int32_t k) { return k == 19 || k == 20 || (k >= 33 && k <= 36); }

}  // namespace

void C_fkdm2_makdim4(int32_t iopt, int32_t, int32_t itype, const double* dimarr, ELMPTR* dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = itype, kb = built_as(k);
  const bool create = iopt == 1 || iopt == 11;
  if (!dmbuild::begin(create, dimptr, iret)) return;
  const int32_t type = create ? (DMDTA.istd != 0 ? ELM_DIMENSION_3016 : ELM_DIMENSION) : C_mgqry_getgt(*dimptr);

  // T' is the foot of the text point on the line through P2 along n; the
  // witness lies across n through T', from the foot of P1 (3015) or of the
  // text point (3016).
  const double* text = dimarr;
  const double* p1 = dimarr + 3;
  const double* p2 = dimarr + 5;
  double n[2] = {dimarr[7], dimarr[8]}, len = 0.0;
  C_geom_v2norm(n, n, &len);
  if (!(len > 0.0)) {
    *iret = 7;
    if (create) dmbuild::undo_creation(dimptr);
    return;
  }
  const double s = (text[0] - p2[0]) * n[0] + (text[1] - p2[1]) * n[1];
  const double tp[2] = {p2[0] + s * n[0], p2[1] + s * n[1]};
  const double across[5] = {n[0], n[1], n[0] * tp[0] + n[1] * tp[1], 0.0, 0.0};
  double from[2];
  dmbuild::foot(type == ELM_DIMENSION ? p1 : text, across, from);
  double wit[5];
  C_geom_ptlpt(from, tp, wit, iret);
  if (*iret != 0) *iret = 7;
  if (*iret == 0) C_fkdm2_makwit(create ? 1 : iopt, 1, kb, wit, &r.wit1, iret);
  if (*iret == 0 && iopt == 11) C_mgrpl_sethidb(1, r.wit1);
  // One extension line from P2 past T' (kinds 21, 22: by DMQCK.length).
  if (*iret == 0) {
    const double toofar = DMDTA.toofar;
    if (k == 21 || k == 22) DMDTA.toofar = DMQCK.length;
    dmbuild::extension(create ? 1 : iopt, 2, p2, tp, n, &r.exptr1, iret);
    DMDTA.toofar = toofar;
  }
  // The text, read along n (kinds 17, 18) or along the extension line, at
  // the extension line's far end for 3015 groups (where a move puts it).
  if (*iret == 0) {
    double xl[5] = {};
    C_mgqry_retrve(r.exptr1, 5, 0, xl);
    double txtarr[5] = {text[0], text[1], dimarr[2], xl[0], xl[1]};
    if (kb == 17 || kb == 18) txtarr[3] = n[0], txtarr[4] = n[1];
    else if (xl[4] - xl[3] < UNITS.toler) txtarr[3] = -n[1], txtarr[4] = n[0];
    if (type == ELM_DIMENSION) {
      double a[2], b[2];
      dmbuild::ends(r.exptr1, a, b);
      const double* far = dmbuild::dist(a, p2) > dmbuild::dist(b, p2) ? a : b;
      txtarr[0] = far[0], txtarr[1] = far[1];
    }
    if (create || r.txtptr.hp == 0) {
      C_fkdm1_addtxt(1, type, kb, txtarr, &r.txtptr, iret);
    } else if (iopt == 9) {
      int32_t ignored = 0;  // repositioning through the text modifier
      C_fkdm1_addtxt(9, type, kb, txtarr, &r.txtptr, &ignored);
    }
    if (*iret == 0 && (kb == 17 || kb == 18)) (void)C_fkdm2_dt2pos(dmbuild::fine_type_of_standard(), r.wit1, r.txtptr);
  }
  if (*iret == 0) dmbuild::store(iopt, type, k, dimarr[2], false, dimptr, iret);
  if (*iret == 0 && type == ELM_DIMENSION_3016 && (iopt == 1 || iopt == 9)) {
    int32_t mret = 0;
    C_fkdm2_dmprim(*dimptr);
    C_fkdm2_isoans(*dimptr, &mret);
  }
  // The leader of kinds 19, 20, 33 to 36, made by the leader change.
  if (*iret == 0 && create && has_leader(k)) {
    const DMCM2_BLOCK cm = DMCM2;
    const double angl2 = DMDTA.angl2;
    const int32_t rbflg = DMDTA.rbflg;
    DMCM2.arwldr = 0, DMCM2.extldr = 1, DMDTA.angl2 = 0.0, DMDTA.rbflg = 1;
    // Text point, leader angle, tail angle (radians), second point.
    double ldrarr[8] = {dimarr[0], dimarr[1], DMDTA.angl_extldr * 0.017453292519943295, 0.0, dimarr[11], dimarr[12]};
    const int32_t option = (k == 19 || k == 20) ? 1 : (k == 33 || k == 34) ? 6 : 7;
    int32_t lret = 0;
    C_fkdm1_chgldr(option, *dimptr, ldrarr, &lret);
    DMCM2.arwldr = cm.arwldr, DMCM2.extldr = cm.extldr, DMDTA.angl2 = angl2, DMDTA.rbflg = rbflg;
  }
  if (*iret != 0 && create) dmbuild::undo_creation(dimptr);
}
