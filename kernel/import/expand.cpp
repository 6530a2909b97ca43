// Instance expansion: C_fksy1_ccvvtt replaces one ditto, symbol or part by
// copies of its detail's members, created in the view or detail holding
// the instance, moved from the detail's frame into the instance's axis
// data, texts scaled, and mirrored about the instance's x-axis when it is
// mirrored. One call expands one level: instances among the members are
// copied as instances for the caller's next pass. C_Expand_dtluse copies
// one member (compounds member by member, sets whole).
//
// Reads the inherit switches (MODAL), MODAL.mdcolr, LWLS2, the switches of
// SSRMODE.RCSSR, R14REG, IUEVG and DTCOM; writes SETAT.nocopyset and
// nocopyatr and SYCOM.keep_hideinfo for the duration of a call, and the
// parts modify mode.
//
// Invariants:
//  1. The traversal settings stack is popped once at entry (when it holds
//     an entry) and pushed once at exit, so its depth is kept; the current
//     model, view or detail, parts mode and copy switches are restored on
//     every return.
//  2. A ditto or part whose reference names no detail of the instance's
//     model, and a symbol number outside the symbol list, expand to
//     nothing.
//  3. The walk of a detail meets only the detail's own elements, each once,
//     and takes at most as many steps as the model had headers at entry: a
//     chain that runs into another owner's elements (the view the copies
//     are added to) or back to a member met before, or a longer one, is
//     damaged; the expansion stops, raises the bad-model flag and returns
//     1. So an instance makes no more copies than its detail holds, however
//     the copies of the instances before it have grown the model.
#include "expand.h"
#include "elements/elmstore_int.h"
#include "expand_int.h"
#include "qdaccount.h"
#include "trelem.h"
#include "elmtypes.h"
#include "entity_blocks.h"
#include "entity_svc.h"
#include "drfprm.h"
#include "geometry.h"
#include "iuevg.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "cptxt.h"
#include "numfunc.h"
#include "ssrmode.h"
#include "subcore.h"
#include "vgparams.h"
#include "group.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kIdentity[5] = {0.0, 0.0, 1.0, 0.0, 1.0};

bool is_dimension(int32_t t) {
  return t == ELM_DIMENSION || t == ELM_DIMENSION_3016 || (t >= ELM_DIM_GROUP_3019 && t <= ELM_DIM_GROUP_3021);
}
bool is_compound(int32_t t) {
  return t == ELM_SET_3014 || t == ELM_DIMENSION || t == ELM_DIMENSION_3016 ||
         (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) || (t >= ELM_SET_9000_FIRST && t <= ELM_SET_9000_LAST);
}
bool in_compound(ELMPTR e, int32_t* cmptyp) {
  ELMPTR parent{};
  cmptyp[0] = cmptyp[1] = 0;
  C_meqry_cmpchk(e, &parent, cmptyp);
  return cmptyp[0] >= 1;
}

float as_float(int32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}
int32_t float_word(double v) {
  const float f = static_cast<float>(v);
  int32_t w;
  std::memcpy(&w, &f, sizeof w);
  return w;
}

// The detail an instance names in its own model: 0 when it names none.
int32_t referenced_detail(ELMPTR inst, int32_t gt, int32_t ref) {
  if (gt == ELM_SYMBOL && C_fksy1_synoint(inst) != 0) return 0;
  return expand_int::contents_owner(gt, ref);
}

// Rewrites the text parameters of a copied text: scaled by the instance
// scale, and corrected for a mirrored symbol or ditto.
void adjust_text(ELMPTR text, int32_t member_type, int32_t parent_type, const double* dito, int32_t mirror,
                 bool symbol, bool dimension_member) {
  int32_t err = 1;
  C_mgqry_ptrchk(text, &err);
  if (err != 0) return;
  int32_t type[2] = {0, 0}, t[14] = {}, nchar = 0, iret = 1;
  double jgeo[64] = {};
  static char chars[1024];
  C_cptxt_brktxt(2, text, type, jgeo, t, &nchar, chars, &iret);
  if (iret != 0) return;
  if (dimension_member || SSRMODE.RCSSR[2] == 0)
    for (int k = 0; k < 4; ++k) t[k] = float_word(as_float(t[k]) * dito[4]);
  if (mirror != 0) {
    if (symbol) {
      t[1] = float_word(-as_float(t[1]));
      t[2] = float_word(-as_float(t[2]));
      if (member_type == ELM_TEXT) t[5] = t[5] + 1800 < 3600 ? t[5] + 1800 : t[5] - 1800;
    } else {
      t[3] = float_word(-(2.0 * as_float(t[0]) + as_float(t[3])));
    }
  }
  if (parent_type == ELM_DIMENSION && SSRMODE.RCSSR[1] == 1) return;
  C_cptxt_modtxt(2, text, type, jgeo, t, &nchar, chars, &iret);
}

void adjust_texts(ELMPTR copy, ELMPTR member, int32_t mgt, const double* dito, int32_t mirror, bool symbol) {
  const bool dim = is_dimension(mgt);
  if (mgt == ELM_TEXT) {
    int32_t type[2], numgeo = 0, iret = 1;
    ELMPTR geo[2], txt{};
    C_cptxt_spttxt(copy, type, &numgeo, geo, &txt, &iret);
    if (iret == 0 && txt.hp != 0) adjust_text(txt, mgt, 0, dito, mirror, symbol, false);
    return;
  }
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(copy, &isaset, &kids, &parnts, &dtalen);
  for (int32_t k = 0; k < kids; ++k) {
    ELMPTR m{};
    C_meqry_getmem(copy, 1, k, &m);
    if (C_mgqry_getgt(m) != ELM_TEXT) continue;
    int32_t err = 1;
    C_mgqry_ptrchk(m, &err);
    if (err != 0) break;
    adjust_text(m, mgt, mgt, dito, mirror, symbol, dim);
  }
  if (mgt == ELM_COMPOUND && C_mgqry_getsgt(member) == 9) {
    int32_t type[2] = {0, 0}, t[14] = {}, nchar = 0, iret = 1;
    double jgeo[64] = {};
    static char chars[1024];
    C_cptxt_brktxt(1, copy, type, jgeo, t, &nchar, chars, &iret);
    if (iret == 0) C_cptxt_modtxt(1, copy, type, jgeo, t, &nchar, chars, &iret);
  }
}

// The mirror axis of the instance's own x-axis.
void instance_mirror_axis(const double* dito, double* m) {
  const double p0[2] = {dito[0], dito[1]};
  const double p1[2] = {dito[0] + dito[2], dito[1] + dito[3]};
  double blk[5] = {};
  int32_t bad = 0;
  C_geom_ptlpt(p0, p1, blk, &bad);
  const double a = blk[0], b = blk[1], d = blk[2];
  const double theta = C_func1_atanx(a, -b);
  m[0] = a * d, m[1] = b * d, m[2] = b, m[3] = -a, m[4] = 1.0, m[5] = theta, m[6] = 2.0 * theta;
}

// User sets whose membership a copy may take over.
bool plain_user_set(int32_t gt, int32_t sgt) {
  return gt == ELM_USER_SET && !(sgt >= 25 && sgt <= 29) && !(sgt >= 100 && sgt <= 102);
}

// The first set of e's set list, {0, 0} when it has none.
ELMPTR first_set(ELMPTR e) {
  ELMPTR s{};
  if (C_mgqry_getstptr(e) == 0 || C_mgqry_getpar(e, 1, 0, &s) != 0) return ELMPTR{0, 0};
  return s;
}

// True when one of e's sets is a plain user set.
bool in_plain_user_set(ELMPTR e) {
  if (C_mgqry_getstptr(e) == 0) return false;
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(e, &isaset, &kids, &parents, &dtalen);
  for (int32_t k = 0; k < parents; ++k) {
    ELMPTR s{};
    if (C_mgqry_getpar(e, 1, k, &s) != 0 || s.hp == 0) continue;
    if (plain_user_set(C_mgqry_getgt(s), C_mgqry_getsgt(s))) return true;
  }
  return false;
}

}  // namespace

bool vgk_expand_valid(ELMPTR e) {
  if (e.hp <= 0) return false;
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

int32_t my_sentence(ELMPTR set) {
  int32_t len = 0, adta = 0;
  if (C_mgqry_retadta(set, 1, 1, 5200, &len, &adta) != 1) return 1;
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parnts, &dtalen);
  for (int32_t k = 0; k < parnts; ++k) {
    ELMPTR p{};
    if (C_mgqry_getpar(set, 1, k, &p) != 0 || p.hp == 0) continue;
    if (C_mgqry_retadta(p, 1, 1, 5200, &len, &adta) != 1) return 1;
  }
  return 0;
}

int32_t C_set_256over_support(ELMPTR oldptr, ELMPTR newptr) {
  C_mgrpl_chgwork(newptr, oldptr.hp);
  const int32_t list = C_mgqry_getstptr(oldptr);
  if (list == 0) return 1;
  const ELMPTR first = first_set(oldptr);
  if (first.hp != 0 && C_mgqry_getgt(first) == ELM_USER_SET && C_mgqry_getsgt(first) == 1 && my_sentence(first) != 0)
    return 1;
  const int32_t a = vgk_h4(oldptr.hp + HW_SET);
  if (a <= 0) return 1;
  const int32_t words = vgk_d4(a) - 2;
  if (words <= 0) return 1;
  int32_t dp = 0;
  if (int32_t st = C_mgcrt_expdata(3, newptr, words, 0, &dp); st != 0) return st;
  // The reservation may have moved the old list: read it again.
  const int32_t from = vgk_h4(oldptr.hp + HW_SET);
  for (int32_t k = 0; k < words; ++k) vgk_d4_put(dp + 2 + k, vgk_d4(from + 2 + k));
  return 0;
}

int32_t C_chg_scal_text(const double* oldaxs, const double* newaxs, ELMPTR ptr) {
  const double factor = oldaxs[4] * newaxs[4];
  int32_t type[2] = {0, 0}, t[14] = {}, nchar = 0, iret = 1;
  double jgeo[64] = {};
  static char chars[1024];
  C_cptxt_brktxt(2, ptr, type, jgeo, t, &nchar, chars, &iret);
  if (iret != 0) return iret;
  for (int k = 0; k < 4; ++k) t[k] = float_word(as_float(t[k]) * factor);
  C_cptxt_modtxt(2, ptr, type, jgeo, t, &nchar, chars, &iret);
  return iret;
}

void C_Expand_dtluse(const double* oldaxs, const double* newaxs, ELMPTR dtptr, ELMPTR elmptr, ELMPTR* newptr,
                     int32_t* iret) {
  *iret = 0;
  int32_t h[10] = {}, len = 0;
  if (C_mgqry_retrvh(elmptr, h, &len) != 0) return;
  const int32_t gt = h[0], sgt = h[1];
  int32_t cmptyp[2] = {0, 0};
  const bool member = in_compound(elmptr, cmptyp);
  if (gt == ELM_SYSTEM_SET && sgt == 2) return;
  if (C_parts_cknrefpa(elmptr) == 1) return;
  if (!member && C_mgqry_getpdb(elmptr) != 0 && C_mgqry_gethidb(elmptr) != 0) return;

  ELMPTR copy{};
  const bool set_data = gt == ELM_SET_DATA && sgt != 2;
  const bool user_set = plain_user_set(gt, sgt) && my_sentence(elmptr) == 0;
  bool whole = (set_data || user_set) && !is_dimension(cmptyp[0]);
  if (whole) {
    const ELMPTR first = first_set(elmptr);
    const int32_t fs = first.hp != 0 ? C_mgqry_getsgt(first) : -1;
    if (first.hp != 0 && C_mgqry_getgt(first) == ELM_USER_SET &&
        ((fs == 1 && my_sentence(first) != 0) || (fs >= 100 && fs <= 102)))
      whole = false;
  }
  if (whole) {
    int32_t name = 0;
    C_mgcrt_cpyelt(elmptr, &name, &copy, iret);
    if (*iret != 0) return;
    C_mgrpl_chgwork(copy, elmptr.hp);
  } else {
    ELMPTR par{};
    int32_t bad = 0;
    C_group_valide(0, elmptr, h, &par, &bad);
    if (bad != 0 || (gt == ELM_SPLINE && sgt == 2) || member) return;

    if (is_compound(gt)) {
      int32_t name = 0;
      C_mecrt_makset(gt, sgt, std::max(C_mgqry_getdleng(elmptr), int32_t(1)), &name, &copy, iret);
      if (*iret != 0) return;
      int32_t nh[10] = {gt, sgt, h[2], h[3], h[4], C_styl2_gtinhert(3) != 0 ? h[5] : MODAL.mdcolr, h[6], h[7]};
      if (gt == ELM_COMPOUND && sgt == 4) {
        int32_t lw = 0, idx = 0, endc = 0;
        double width = 0.0;
        C_mgqry_getwdth(elmptr, &lw, &idx, &endc, &width);
        if (!((C_styl2_gtinhert(2) != 0 && lw == 100) || (C_styl2_gtinhert(1) != 0 && lw >= 0 && lw <= 12))) {
          if (LWLS2.mlw == 100) lw = LWLS2.mlw, width = LWLS2.mwidth, endc = LWLS2.mendc;
          else lw = 0, width = 0.0, endc = 0;
        }
        if (C_styl2_chgwdth(copy, lw, width, endc) == VGK_E_FULL) {
          *iret = VGK_E_FULL;
          return;
        }
        nh[4] = lw;
      }
      C_mgrpl_replch(copy, nh);
      if (SETAT.nocopyatr == 0 && C_styl2_gtinhert(4) != 0) {
        int32_t st = 0;
        C_mecrt_cpyatr(elmptr, copy, &st);
      }
      int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
      C_meqry_qryset(elmptr, &isaset, &kids, &parnts, &dtalen);
      int32_t entered = 0;  // members of the copy so far: each copy goes after them
      for (int32_t k = 0; k < kids; ++k) {
        ELMPTR m{}, mc{};
        C_meqry_getmem(elmptr, 1, k, &m);
        if (m.hp == 0) continue;
        int32_t st = 0;
        if (C_mgqry_getgt(m) == ELM_SPLINE && C_mgqry_getsgt(m) == 2) {
          // Made with its parent spline, whose copy left it in the work word.
          mc = ELMPTR{m.mno, vgk_h4(m.hp + HW_WORK)};
          C_mgrpl_chgwork(m, 0);
          if (mc.hp == 0) continue;
        } else {
          int32_t name2 = 0;
          C_mgcrt_cpyelt(m, &name2, &mc, &st);
          if (st == 0 && DTCOM.dtluse_available == 1 && SSRMODE.RCSSR[8] == 0 && C_mgqry_getgt(m) == ELM_TEXT &&
              ((gt == ELM_DIMENSION && SSRMODE.RCSSR[1] == 0) || (gt != ELM_DIMENSION && SSRMODE.RCSSR[2] == 0) ||
               gt == ELM_DIM_GROUP_3019 || gt == ELM_DIM_GROUP_3020))
            (void)C_chg_scal_text(oldaxs, newaxs, mc);
        }
        if (st == 0) {
          ELMPTR one[1] = {mc};
          C_merpl_addmem(copy, 1, entered, one, &st);
          if (st == 0) ++entered;
        }
        if (st != 0) {
          if (st == VGK_E_FULL) C_meers_setutl(copy, 4);
          *iret = st;
          return;
        }
      }
      ELMPTR moved{};
      int32_t st = 0;
      C_mgrpl_trelem(10, oldaxs, newaxs, copy, &moved, &st);
    } else {
      int32_t name = 0;
      C_mecrt_cpyelsi(elmptr, &name, &copy, iret);
      if (*iret != 0) return;
      if (C_mgqry_getshob(dtptr) == 0) (void)C_mgrpl_sho(12, copy, 0);
      if (gt == ELM_TEXT && C_mgqry_getsgt(copy) == 4) C_mgrpl_chgsgt(copy, 0);
      bool no_turn = false, no_scale = false;
      if (gt == ELM_TEXT) {
        int32_t type[2] = {0, 0}, t[14] = {}, nchar = 0, st = 1;
        double jgeo[64] = {};
        static char chars[1024];
        C_cptxt_brktxt(2, copy, type, jgeo, t, &nchar, chars, &st);
        if (st == 0) no_turn = t[8] != 0, no_scale = t[7] != 0;
      }
      double keep[5];
      std::memcpy(keep, newaxs, sizeof keep);
      C_fkdt1_dtelms(oldaxs, keep, copy);
      if (no_turn) {
        int32_t w2 = 0;
        if (C_mgqry_retrve_l(elmptr, 1, 2, &w2) == 0) (void)C_mgrpl_replce_l(copy, 1, 2, &w2);
      }
      if (gt == ELM_TEXT && !no_scale && DTCOM.dtluse_available == 1 && SSRMODE.RCSSR[8] == 0 &&
          SSRMODE.RCSSR[2] == 0)
        (void)C_chg_scal_text(oldaxs, newaxs, copy);
    }
  }
  *newptr = copy;

  // Set memberships (expansion itself runs without them): the set list
  // once, when any of the member's sets is a plain user set; then the same
  // for each offset spline of a spline, paired by number with the copy's.
  if (SETAT.nocopyset != 0 || *iret != 0 || copy.hp == 0) return;
  if (in_plain_user_set(elmptr)) (void)C_set_256over_support(elmptr, copy);
  if (gt != ELM_SPLINE || !(sgt == 0 || sgt == 1 || sgt == 4)) return;
  int32_t count = 0;
  C_meqry_ospnum(elmptr, &count);
  for (int32_t n = 1; n <= count; ++n) {
    ELMPTR from{}, to{};
    C_meqry_splchk(copy, n, &to);
    if (to.hp == 0) break;
    C_meqry_splchk(elmptr, n, &from);
    if (from.hp == 0 || C_mgqry_getgt(from) != ELM_SPLINE || C_mgqry_getgt(to) != ELM_SPLINE) continue;
    if (in_plain_user_set(from)) (void)C_set_256over_support(from, to);
  }
}

int32_t C_fksy1_ccvvtt(ELMPTR dtptr) {
  if (TRVSV.level > 0) C_mgoper_rsttrv(2);
  C_mgoper_rstrvs();

  double axis[5], dito[5];
  std::memcpy(axis, kIdentity, sizeof axis);
  int32_t words[2] = {0, 0};
  const int32_t gt = C_mgqry_getgt(dtptr);
  const bool readable = C_mgqry_getdleng(dtptr) >= 12 && C_mgqry_retrve(dtptr, 5, 0, dito) == 0 &&
                        C_mgqry_retrve_l(dtptr, 2, 10, words) == 0;
  int32_t mirror = words[0];
  const bool part = gt == ELM_PART, symbol = gt == ELM_SYMBOL;
  int32_t detail = readable && C_mltmi_micrnt(dtptr.mno) == 0 ? referenced_detail(dtptr, gt, words[1]) : 0;
  if (!readable || (gt != ELM_DITTO && !part && !symbol)) detail = 0;
  // The import's account: the members of the owner the instance names are
  // to be reached, whether or not its walk can reach them.
  if (readable && MD.cmno == dtptr.mno && (gt == ELM_DITTO || part || (symbol && C_fksy1_synoint(dtptr) == 0)))
    qdaccount::named(expand_int::named_owner(gt, words[1]));
  // A sound detail has fewer members than the model has headers now; a
  // chain that runs on (into the ring the copies are added to) is damaged.
  // The bound alone is not enough: the copies of each instance grow the
  // model, and with it the next instance's bound.
  const int64_t max_members = detail != 0 ? MODEL.munint / 12 + 1 : 0;
  bool damaged = false;
  if (symbol && readable && C_fksy1_synoint(dtptr) != 0) (void)C_mgrpl_sho(1, dtptr, 0);
  if (part) {
    mirror = 0;
    std::memcpy(axis, dito, sizeof axis);
  }
  const bool variable = detail != 0 && vgk_elm_type(detail) == ELM_DETAIL && vgk_elm_subtype(detail) == 1;

  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  const int32_t cmno = MD.cmno;
  (void)C_mltmi_micrnt(MD.amno);
  int32_t vord = 0;
  ELMPTR vptr{};
  C_meqry_getvdt(&vord, &vptr);
  const int32_t nocopyset = SETAT.nocopyset, nocopyatr = SETAT.nocopyatr;
  SETAT.nocopyset = 1;
  if (C_styl2_gtinhert(4) == 0) SETAT.nocopyatr = 1;

  double miraxs[7] = {};
  if (mirror != 0) instance_mirror_axis(dito, miraxs);
  const bool points = part || (IUEVG.iue_mode != 0 && IUEVG.base_mode == 2) || R14REG.status[6] != 0;
  int32_t iret = 0;
  const ELMPTR det{dtptr.mno, detail};
  for (int32_t pass = 0; detail != 0 && pass < 2 && iret != 100 && !damaged; ++pass) {
    ELMPTR cur{0, 0};
    expand_int::DetailMembers own(detail);
    for (int64_t steps = 0;; ++steps) {
      C_mgoper_activd(1, det);
      ELMPTR m{};
      C_mgqry_nexte(cur, &m);
      C_mgoper_activdp(vord, vptr);
      if (m.hp == 0) break;
      if (steps >= max_members || !own.meet(m.hp)) {
        damaged = true;
        break;
      }
      cur = m;
      qdaccount::met(m.hp);
      int32_t h[10] = {}, len = 0;
      if (C_mgqry_retrvh(m, h, &len) != 0) {  // met, but its header cannot be read
        qdaccount::not_drawn(m.hp);
        continue;
      }
      const int32_t mgt = h[0];
      if ((pass == 0) != (mgt == ELM_SPLINE)) continue;
      ELMPTR par{};
      int32_t cmptyp[2] = {0, 0};
      C_meqry_cmpchk(m, &par, cmptyp);
      if (cmptyp[0] >= 1) {  // copied with its compound
        qdaccount::drawn_with(m.hp, par.hp);
        continue;
      }
      if (expand_int::skipped_by_its_kind(m, h)) {  // left undrawn by rule, no loss when it is that kind
        if (!expand_int::undrawn_by_its_kind(m, mgt)) qdaccount::not_drawn(m.hp);
        continue;
      }
      if (mgt == ELM_POINT && !points) continue;
      if (mgt == ELM_TEXT && h[1] == 4 && !variable) continue;

      ELMPTR copy{0, 0};
      if (part && (mgt == ELM_LINE || mgt == ELM_ARC || mgt == ELM_SPLINE || mgt == ELM_MULTILINE)) {
        ELMPTR* list = nullptr;
        int32_t count = 0;
        C_Expand_cvthdelm(axis, dito, dtptr, m, &copy, &list, &count, &iret);
        C_subcore_free(list);
      } else if (mgt == ELM_PART) {
        SYCOM.keep_hideinfo = 1;
        C_Expand_dtluse(axis, dito, dtptr, m, &copy, &iret);
        SYCOM.keep_hideinfo = 0;
      } else {
        C_Expand_dtluse(axis, dito, dtptr, m, &copy, &iret);
      }
      if (iret != 0) qdaccount::not_drawn(m.hp);  // its copy failed
      if (iret == 100) break;
      if (copy.hp == 0) {  // nothing copied: what the member holds is not handed over
        if (iret == 0) qdaccount::converted(m.hp, false);
        continue;
      }
      qdaccount::copied(m.hp, copy.hp);
      if (mgt == ELM_TEXT || mgt == ELM_DIMENSION || mgt == ELM_DIMENSION_3016 ||
          (mgt >= ELM_COMPOUND && mgt <= ELM_DIM_GROUP_3021))
        adjust_texts(copy, m, mgt, dito, mirror, symbol);
      if (mirror != 0) iret = C_fkgp1_flpelm(0, miraxs, copy, copy);
      if (iret == 100) break;
    }
  }

  C_mgoper_activdp(vord, vptr);
  C_mgoper_rsttrv(1);
  SETAT.nocopyset = nocopyset;
  SETAT.nocopyatr = nocopyatr;
  C_parts_stmodelm(modelm);
  if (cmno != MD.cmno && vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  if (damaged) {
    C_subcore_msgflg(6);
    return VGK_E_INVALID;
  }
  return iret == 100 ? 100 : 0;
}

int32_t expand_int::named_owner(int32_t gt, int32_t ref) {
  if (gt != ELM_SYMBOL) return ref;
  ELMPTR list{};
  int32_t owner = 0;
  if (!symbol_list(&list) || ref < 1 ||
      int64_t(4) * (ref - 1) >= C_mgqry_getdleng(list) || C_mgqry_retrve_l(list, 1, 4 * (ref - 1), &owner) != 0)
    return 0;
  return owner;
}

bool expand_int::symbol_list(ELMPTR* list) {
  return C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, list) == 0 && vgk_elm_type(list->hp) == ELM_SYSTEM_SYMBOLS;
}

int32_t expand_int::contents_owner(int32_t gt, int32_t ref) {
  ref = named_owner(gt, ref);
  if (ref <= 0 || !vgk_expand_valid(ELMPTR{MD.cmno, ref})) return 0;
  const int32_t t = vgk_elm_type(ref);
  if (gt == ELM_SYMBOL) return t == ELM_PART_ELEMENT || t == ELM_DETAIL ? ref : 0;
  return t == ELM_DETAIL || t == ELM_PART_HOLDER ? ref : 0;
}

bool expand_int::skipped_by_its_kind(ELMPTR m, const int32_t* h) {
  ELMPTR par{};
  int32_t bad = 0;
  C_group_valide(0, m, h, &par, &bad);
  return bad != 0;
}

bool expand_int::undrawn_by_its_kind(ELMPTR m, int32_t type) {
  constexpr int32_t kParameterWords = 16;  // a text's words before its characters
  constexpr int32_t kDoublesAt[] = {3, 5, 7, 10, 12, 14};
  int32_t words[kParameterWords] = {};
  if (type != ELM_TEXT_1010 || !vgk_hp_checked(m.hp) || C_mgqry_getdleng(m) <= kParameterWords ||
      C_mgqry_retrve_l(m, kParameterWords, 0, words) != 0)
    return false;
  const auto double_at = [&words](int32_t k) {
    double v;
    std::memcpy(&v, &words[k], sizeof v);
    return v;
  };
  if (!std::isnormal(double_at(0))) return false;
  for (int32_t k : kDoublesAt)
    if (!std::isfinite(double_at(k))) return false;
  const int32_t cls = vgk_store_class(type);
  const int32_t up = vgk_h4(int64_t(m.hp) + HW_UP), owner = vgk_h4(int64_t(m.hp) + HW_VIEW);
  if (up != owner) return vgk_is_used_hp(up) && vgk_store_class(vgk_elm_type(up)) == cls;
  const int32_t a = vgk_h4(int64_t(owner) + HW_DATA1), slot = 2 + 3 * (cls - 1);
  return vgk_block_sane(a) && vgk_d4(a) > slot && vgk_d4(int64_t(a) + slot) == m.hp;
}
