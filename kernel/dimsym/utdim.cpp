// Dimension groups and parameters: the standard, the fine type kept in a
// group's header, the box and tolerance switches, the group queries and the
// parameter initialisation and restores.
//
// Reads and writes DMDTA, DMDEF, DMCM2 (isoext), VGPF2.dnibk, VGPF3.insrtc,
// the fine type half-word of group headers; dmint2 reads FKOVY2 and UNITS.
// Invariants:
//   1. The standard in DMDTA.dim_type is always 1 to 6.
//   2. A fine type is written only where the parts-mode check allows it.
#include "cptxt.h"
#include "dimension.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "ovut2.h"
#include "units.h"
#include "vgparams.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {
// A header pointer in use in the current model (12k+1 below munint).
bool is_header(int32_t hp) { return hp >= 1 && (hp - 1) % HW_WORDS == 0 && hp < MODEL.munint; }
}  // namespace

void C_utdim_stdimtyp(int32_t dim_type) {
  if (dim_type < 1 || dim_type > 6) dim_type = 2;
  DMDTA.dim_type = dim_type;
  DMDTA.istd = (dim_type == 1 || dim_type == 6) ? 1 : 0;
  DMCM2.isoext = dim_type == 3 ? 1 : 0;
}

int32_t C_utdim_gtdimtyp(void) { return DMDTA.dim_type; }

void C_utdim_st5dimgt(ELMPTR dimptr, int32_t gt) {
  if (!C_parts_modelm(dimptr)) return;
  if (C_mltmi_micrnt(dimptr.mno) != 0 || !is_header(dimptr.hp)) return;
  const int32_t i = dimptr.hp + HW_RSVEND;
  const uint32_t w = (uint32_t(vgk_h4(i)) & 0xFFFFu) | (uint32_t(gt & 0xFFFF) << 16);
  vgk_h4_put(i, int32_t(w));
}

int32_t C_utdim_gt5dimgt(ELMPTR dimptr) {
  if (C_mltmi_micrnt(dimptr.mno) != 0 || !is_header(dimptr.hp)) return 0;
  const int32_t ft = int32_t(uint32_t(vgk_h4(dimptr.hp + HW_RSVEND)) >> 16);
  for (int32_t t : kDimFineTypes)
    if (ft == t) return ft;
  return 0;
}

void C_utdim_stboxtxt(int32_t iopt, int32_t flag) {
  if (iopt == 1 || iopt == 2) DMDTA.box_text[iopt - 1] = flag == 1 ? 1 : 0;
}

int32_t C_utdim_gtboxtxt(int32_t iopt) { return (iopt == 1 || iopt == 2) ? DMDTA.box_text[iopt - 1] : 0; }

int32_t C_utdim_gttoleht(int32_t iopt) { return (iopt == 0 || iopt == 1) ? DMDTA.tole_ht[iopt] : -1; }

void C_fkdm1_dminfo(int32_t iopt, ELMPTR dimptr, double* value) {
  double sd[2] = {};
  switch (iopt) {
    case 1: {
      const ELMPTR txt = DMSPC.u3.s3.txtptr;
      *value = 0.0;
      if (txt.hp == 0) return;
      // The parameters and characters go to the work blocks for the
      // caller; the height is the text's own (its first data double).
      int32_t type[8] = {}, iret = 0;
      double jgeo[32] = {};
      C_cptxt_brktxt(2, txt, type, jgeo, DMSPC.u1.txdata, &DMTXT.nchar, DMTXT.textt, &iret);
      C_mgqry_retrve(txt, 1, 0, value);
      return;
    }
    case 2:
      *value = 0.0;
      return;
    case 3:
    case 4:
      C_meqry_getsdt(dimptr, 2, 0, sd);
      *value = iopt == 3 ? sd[1] : sd[0];
      return;
    default:
      return;
  }
}

int32_t C_utdim_ckoutscl(ELMPTR dimptr) {
  double v = 0.0;
  C_meqry_getsdt(dimptr, 1, 0, &v);
  return v < 0.0 ? 1 : 0;
}

int32_t C_utdim_pretstd(ELMPTR dimptr) {
  if (C_mgqry_getgt(dimptr) != ELM_DIMENSION) return 0;
  const int32_t kind = C_mgqry_getsgt(dimptr);
  if (kind == 12) return 1;
  return (C_utdim_gt5dimgt(dimptr) == ELM_DIM_GROUP_3021 && (kind == 7 || kind == 8 || kind == 41)) ? 1 : 0;
}

void C_fkdm1_dmaxis(double* axis) {
  const int32_t prev = MD.cmno;
  C_mltmi_micrnt(MD.amno);
  int32_t vord = 0;
  C_meqry_getax(&vord, axis);
  if (prev != 0) C_mltmi_micrnt(prev);
}

// ---- initialisation and restores ---------------------------------------------

namespace {

// Restore field n (1-based) of a run of same-typed fields starting at `first`.
template <typename T>
void restore_field(size_t first, int32_t n) {
  const size_t at = first + sizeof(T) * size_t(n - 1);
  std::memcpy(reinterpret_cast<char*>(&DMDTA) + at, reinterpret_cast<const char*>(&DMDEF) + at, sizeof(T));
}

void copy_dnibk() {
  for (int i = 0; i < 3; ++i) DMDTA.iblank[i] = VGPF2.dnibk[i];
}

}  // namespace

void C_utdim_dminit(int32_t iopt, int32_t ivar) {
  switch (iopt) {
    case 1:
    case 11:
      if (iopt == 1) copy_dnibk();
      DMDTA.ftype = DMDTA.inchar = DMDTA.istd = DMDTA.sunits = 0;
      DMDTA.angl1 = 60.0;
      DMDTA.angl_extldr = 60.0;
      DMDTA.angl2 = DMDTA.fover = DMDTA.funder = DMDTA.sover = DMDTA.sunder = DMDTA.supi = 0.0;
      DMDTA.dim_ln_sho = 1;
      if (DMDTA.tole_ht[0] == 0) DMDTA.tole_ht[0] = 1;
      if (DMDTA.tole_ht[1] == 0) DMDTA.tole_ht[1] = 2;
      C_utdim_stdimtyp(2);
      DMDTA.box_text[0] = DMDTA.box_text[1] = 0;
      static_assert(sizeof DMDTA.insrtc == sizeof VGPF3.insrtc);
      std::memcpy(DMDTA.insrtc, VGPF3.insrtc, sizeof DMDTA.insrtc);
      for (char* f : {DMDTA.flabel, DMDTA.flotol, DMDTA.fuptol, DMDTA.slabel, DMDTA.slotol, DMDTA.suptol})
        std::memset(f, ' ', 16);
      DMDEF = DMDTA;
      if (iopt == 11) copy_dnibk();  // DMDEF keeps the older blank codes
      return;
    case 2:  // the longs funits .. stype
      if (ivar >= 1 && ivar <= 18) restore_field<int32_t>(offsetof(DMDTA_BLOCK, funits), ivar);
      return;
    case 3:  // the doubles angl1 .. usrdot, then angl_extldr
      if (ivar >= 1 && ivar <= 13) restore_field<double>(offsetof(DMDTA_BLOCK, angl1), ivar);
      else if (ivar == 14) DMDTA.angl_extldr = DMDEF.angl_extldr;
      return;
    case 4:
      if (ivar == 1) {
        std::memcpy(DMDTA.insrtc, DMDEF.insrtc, sizeof DMDTA.insrtc);
      } else if (ivar >= 2 && ivar <= 7) {
        restore_field<char[16]>(offsetof(DMDTA_BLOCK, flabel), ivar - 1);
      }
      return;
    default:
      return;
  }
}

// The fields restored by number lie in one run each, in declaration order.
static_assert(offsetof(DMDTA_BLOCK, stype) == offsetof(DMDTA_BLOCK, funits) + 17 * sizeof(int32_t));
static_assert(offsetof(DMDTA_BLOCK, usrdot) == offsetof(DMDTA_BLOCK, angl1) + 12 * sizeof(double));
static_assert(offsetof(DMDTA_BLOCK, suptol) == offsetof(DMDTA_BLOCK, flabel) + 5 * 16);

void C_utdim_dmint2(void) {
  static bool called = false;
  static double last_upi = 0.0;
  if (FKOVY2.overlay == 1 && FKOVY2.mno[0] != 0) C_mltmi_miactv(FKOVY2.mno[0]);
  const int32_t prev = MD.cmno;
  int32_t dim = 2;
  if (MD.amno != 0 && C_mltmi_micrnt(MD.amno) == 0) C_meqry_getdim(&dim);
  if (prev != 0) C_mltmi_micrnt(prev);
  C_utdim_stdimtyp(dim);
  if (!called || UNITS.upi != last_upi) {
    called = true;
    last_upi = UNITS.upi;
    const double u = UNITS.upi;
    DMDTA.funits = u > 10 ? 1 : u > 2 ? 2 : u > 0.5 ? 7 : u > 0.05 ? 4 : 3;
  }
  if (FKOVY2.overlay == 1) {
    for (int32_t i = 1; i <= 200; ++i) {
      if (OVLY.FKOVY1[i].status == 1 && FKOVY2.mno[i] != 0) {
        C_mltmi_miactv(FKOVY2.mno[i]);
        break;
      }
    }
  }
}
