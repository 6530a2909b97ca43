// The dimension builders: C_fkdm2_makdim hands a dimension array to the
// builder of its kind's family: the linear family here (C_fkdm2_makdim1,
// kinds 1 to 3, 28 to 30, 37 to 39), the radius family in dmradius.cpp, the
// angle-and-point family in dmangpt.cpp, the leader family in dmleader.cpp.
// The steps they share are here too (dmbuild_int.h).
//
// Reads DMDTA (istd, dim_type, sgapcd), UNITS; writes the primitive table
// and the model. Invariants:
//   1. Non-finite or out-of-range array values give 7 before anything is
//      stored.
//   2. A failed creation leaves neither the group nor any member behind.
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "dmbuild_int.h"

#include <cmath>
#include <cstring>

namespace {

// Array values beyond this magnitude (drawing units) are refused: their
// squares and products overflow, and no drawing reaches them.
constexpr double kMaxArrayValue = 1e15;

int32_t builder_of(int32_t k) {
  if ((k >= 1 && k <= 3) || (k >= 28 && k <= 30) || (k >= 37 && k <= 39)) return 1;
  if (k == 5 || k == 6 || (k >= 13 && k <= 16) || k == 25 || k == 26 || k == 46 || k == 47) return 2;
  if (k == 9 || k == 10 || (k >= 17 && k <= 22) || (k >= 33 && k <= 36)) return 4;
  return 3;
}

}  // namespace

namespace dmbuild {

int32_t fine_type_of_standard() {
  static const int32_t fine[7] = {3020, 3016, 3015, 3015, 3019, 3021, 3020};
  const int32_t s = DMDTA.dim_type;
  return fine[(s >= 1 && s <= 6) ? s : 0];
}

void append(ELMPTR dimptr, ELMPTR* member, int32_t* iret) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(dimptr, &isaset, &kids, &parents, &dtalen);
  C_merpl_addmem(dimptr, 1, kids, member, iret);
}

void adopt(ELMPTR dimptr, ELMPTR* member, int32_t* iret) {
  int32_t bad = 1;
  *iret = 0;
  if (dimptr.hp != 0) C_mgqry_ptrchk(dimptr, &bad);
  if (bad == 0) append(dimptr, member, iret);
  if (bad == 0 && *iret == 0) {
    if (C_mgqry_getbrtb(dimptr) != 0) C_mgrpl_setbrtb2(1, *member);
    return;
  }
  int32_t err = 0;  // not taken into the group: not left behind either
  C_mgers_erasee(*member, &err);
  member->hp = 0;
  if (*iret == 0) *iret = bad;
}

void second_witness(bool create, int32_t iopt, int32_t kind, const double* data, ELMPTR dimptr, int32_t* iret) {
  ELMPTR& w = DMSPC.u3.s3.wit2;
  const bool fresh = w.hp == 0;
  C_fkdm2_makwit(create || fresh ? 1 : iopt, 6, kind, data, &w, iret);
  if (*iret != 0 || create || !fresh) return;
  adopt(dimptr, &w, iret);
}

double rq1mm() { return UNITS.upi * 0.03937007874015748; }

void foot(const double* p, const double* line, double* out) { C_intsc_ptxln(p, line, out); }

void at(const double* line, double t, double* out) {
  const double x = line[0] * line[2] + line[1] * t, y = line[1] * line[2] - line[0] * t;
  out[0] = x;
  out[1] = y;
}

double dist(const double* p, const double* q) { return std::hypot(p[0] - q[0], p[1] - q[1]); }

void ends(ELMPTR e, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 0;
  a[0] = a[1] = b[0] = b[1] = 0.0;
  if (e.hp != 0) C_mgqry_endpts(e, a, b, v1, v2, &iret);
}

int32_t store_line(int32_t sub, const double* block, ELMPTR* out) {
  int32_t hd[8] = {ELM_LINE, sub, 1, 1, 0, 0, 0, 0}, name = 0, err = 0;
  C_mgcrt_stoelm(hd, 5, block, &name, out, &err);
  return err;
}

bool begin(bool create, ELMPTR* dimptr, int32_t* iret) {
  if (create) {
    dimptr->hp = 0;
    for (int32_t i = 0; i < 12; ++i) DMSPC.u3.dmptrs[i] = ELMPTR{MD.amno, 0};
  } else {
    C_fkdm2_dmprim(*dimptr);
  }
  C_mgqry_mfulck(create ? 10 : 2, create ? 80 : 10, iret);
  if (*iret == 0) return true;
  *iret = VGK_E_FULL;
  return false;
}

void undo_creation(ELMPTR* dimptr) {
  int32_t err = 0;
  if (dimptr->hp != 0) {
    dimset::erase_group(*dimptr);
    dimptr->hp = 0;
  }
  for (int32_t i = 0; i < 12; ++i) {
    ELMPTR& p = DMSPC.u3.dmptrs[i];
    if (p.hp == 0) continue;
    int32_t bad = 1;
    C_mgqry_ptrchk(p, &bad);
    if (bad == 0) C_mgers_erasee(p, &err);
    p.hp = 0;
  }
}

void extension(int32_t iopt, int32_t sub, const double* p, const double* to, const double* dir, ELMPTR* slot,
               int32_t* iret) {
  const double x[4] = {p[0], p[1], to[0], to[1]};
  C_fkdm2_makxtn(iopt, sub, x, slot, iret);
  if (*iret == 0 || iopt != 1) return;
  double u[2] = {dir[0], dir[1]}, len = 0.0;
  C_geom_v2norm(u, u, &len);
  if (!(len > 0.0)) return;
  const double big = std::fabs(p[0]) + std::fabs(p[1]);
  const double step = big > 1e7 ? big * 1e-4 : rq1mm();
  const double y[4] = {p[0], p[1], p[0] + step * u[0], p[1] + step * u[1]};
  C_fkdm2_makxtn(1, sub, y, slot, iret);
  if (*iret == 0) C_mgrpl_chghls(*slot, 9);
}

void store(int32_t iopt, int32_t type, int32_t kind, double value, bool keep_wit2, ELMPTR* dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  if (iopt != 9) {
    // Creation with the first witness hidden (11) stores a new group too.
    C_fkdm2_stodim(iopt == 11 ? 1 : iopt, type, kind, &value, dimptr, iret);
    return;
  }
  (void)C_fkdm1_dmdelm(*dimptr, &r.ldrptr);
  (void)C_fkdm1_dmdelm(*dimptr, &r.ltlptr);
  if (type == ELM_DIMENSION) {
    if (!keep_wit2) (void)C_fkdm1_delwit(*dimptr);
  } else {
    C_fkdm2_stodim(0, type, kind, &value, dimptr, iret);
  }
}

}  // namespace dmbuild

void C_fkdm2_makdim1(int32_t iopt, int32_t, int32_t itype, const double* dimarr, ELMPTR* dimptr, int32_t* iret) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  const int32_t k = itype;
  const bool create = iopt == 1;
  if (!dmbuild::begin(create, dimptr, iret)) return;
  const int32_t type = create ? (DMDTA.istd != 0 ? ELM_DIMENSION_3016 : ELM_DIMENSION) : C_mgqry_getgt(*dimptr);
  const bool tail = k >= 28 && k <= 30;

  // 1. The witness line through the text point (the tail kinds: values 9, 10).
  const double* through = tail ? dimarr + 9 : dimarr;
  double wit[5], witnes[3], endp[4], prj[4];
  C_fkdm2_witarrdt(dimarr, through, wit, witnes, endp, prj);
  C_fkdm2_makwit(create ? 1 : iopt, 1, k, wit, &r.wit1, iret);
  // 2. Extension lines from the measured points to the witness.
  if (*iret == 0) dmbuild::extension(iopt, 2, endp, prj, dimarr + 7, &r.exptr1, iret);
  if (*iret == 0) dmbuild::extension(iopt, 3, endp + 2, prj + 2, dimarr + 7, &r.exptr2, iret);
  // 3. The text point: the middle of the projections (the tail kinds keep theirs).
  double txtarr[5] = {(prj[0] + prj[2]) / 2, (prj[1] + prj[3]) / 2, dimarr[2], witnes[0], witnes[1]};
  if (tail) txtarr[0] = dimarr[0], txtarr[1] = dimarr[1];
  if (*iret == 0 && ((create && DMDTA.istd == 1) || (!create && type == ELM_DIMENSION_3016)))
    dmbuild::second_witness(create, iopt, k, wit, *dimptr, iret);
  // 4. The text.
  if (*iret == 0) {
    if (create || r.txtptr.hp == 0) {
      C_fkdm1_addtxt(1, type, k, txtarr, &r.txtptr, iret);
    } else {
      int32_t ignored = 0;  // repositioning through the text modifier
      C_fkdm1_addtxt(9, type, k, txtarr, &r.txtptr, &ignored);
    }
  }
  // 5. The tail from the witness to the text point, along the horizontal.
  if (*iret == 0 && tail) {
    {
      // A horizontal dimension line never meets the text's horizontal: the
      // tail then runs across it, from the text's foot on it.
      const double ty = txtarr[1];
      double from[2] = {0.0, ty};
      if (std::fabs(wit[0]) < 1e-12) dmbuild::foot(txtarr, wit, from);
      else from[0] = (wit[2] - wit[1] * ty) / wit[0];
      const double to[2] = {txtarr[0], ty};
      double t[5];
      C_geom_ptlpt(from, to, t, iret);
      if (*iret == 0 && r.talptr.hp == 0) {
        int32_t hd[8] = {ELM_LINE, 12, 1, 1, 0, 0, 0, 0}, name = 0;
        C_mgcrt_stoelm(hd, 5, t, &name, &r.talptr, iret);
        if (*iret == 0 && !create) {
          C_merpl_addmem(*dimptr, 1, 8, &r.talptr, iret);
          if (C_mgqry_getbrtb(*dimptr) != 0) C_mgrpl_setbrtb2(1, r.talptr);
          C_mgrpl_chgsgt(*dimptr, k);
        }
      } else if (*iret == 0) {
        *iret = C_mgrpl_replce(r.talptr, 5, 0, t);
      }
    }
  }
  // 6. Store and arrange.
  if (*iret == 0) dmbuild::store(iopt, type, k, dimarr[2], false, dimptr, iret);
  if (*iret == 0 && type == ELM_DIMENSION_3016 && (iopt == 1 || iopt == 9)) {
    int32_t mret = 0;
    C_fkdm2_dmprim(*dimptr);
    C_fkdm2_isoans(*dimptr, &mret);
  }
  // 7. Kinds 37 to 39: four sub-extension lines, appended to the group.
  if (*iret == 0 && create && k >= 37 && k <= 39) {
    struct {
      int32_t sub;
      const double* from;
      const double* to;
      ELMPTR* slot;
    } sb[4] = {{33, dimarr + 3, dimarr + 11, &r.sbxtn1[0]},
               {33, dimarr + 3, dimarr + 13, &r.sbxtn1[1]},
               {34, dimarr + 5, dimarr + 15, &r.sbxtn2[0]},
               {34, dimarr + 5, dimarr + 17, &r.sbxtn2[1]}};
    for (auto& s : sb) {
      C_fkdm2_maksbxtn(1, s.sub, s.from, s.to, DMDTA.sgapcd, *dimptr, s.slot, iret, 0);
      if (*iret != 0) break;
      if (s.slot->hp == 0) continue;  // a line of no length is not made
      dmbuild::append(*dimptr, s.slot, iret);
      if (*iret != 0) break;
    }
  }
  if (*iret != 0 && create) dmbuild::undo_creation(dimptr);
}

int32_t C_fkdm2_makdim(int32_t iopt, int32_t tttt, int32_t itype, const double* dimarr, ELMPTR* dimptr,
                       int32_t* iret) {
  for (int32_t i = 0; i < kDimArrayLength; ++i)
    if (!(std::fabs(dimarr[i]) <= kMaxArrayValue)) {  // NaN, infinite or out of range
      *iret = 7;
      return *iret;
    }
  switch (builder_of(itype)) {
    case 1: C_fkdm2_makdim1(iopt, tttt, itype, dimarr, dimptr, iret); break;
    case 2: C_fkdm2_makdim2(iopt, tttt, itype, dimarr, dimptr, iret); break;
    case 4: C_fkdm2_makdim4(iopt, tttt, itype, dimarr, dimptr, iret); break;
    default: C_fkdm2_makdim3(iopt, tttt, itype, dimarr, dimptr, iret); break;
  }
  if (*iret != 0 || (iopt != 1 && iopt != 11)) return *iret;
  // The fine type's store reports nothing (it writes nothing when the
  // group may not be changed or memory is out): its status is 0.
  C_utdim_st5dimgt(*dimptr, dmbuild::fine_type_of_standard());
  return 0;
}
