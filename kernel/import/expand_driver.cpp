// The expansion driver for converter programs: C_Expand explodes the chosen
// kinds of composite elements of a whole model (symbols, parts, mirrored
// dittos, dimensions of chosen standards, then texts) view by view and
// detail by detail, with the instance expansion of the import.
//
// Writes EXPAND and the switch words reset by C_Expand_initial; saves and
// restores the current and active models, the current view or detail, the
// traversal and the inherit switches.
//
// Invariants:
//  1. Views and details are each visited once (their walks end when they
//     come back to the first entry, and after as many steps as the model
//     has headers).
//  2. Each expanded element is expanded once: the group is emptied after
//     every pass and only new elements enter it again.
#include "expand.h"
#include "expand_int.h"
#include "dimension.h"
#include "dimsym_blocks.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "group.h"
#include "meqry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_ninit.h"
#include "nls_strk.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "trans.h"
#include "trelem.h"
#include "units.h"
#include "vgparams.h"

#include <vector>

EXPAND_BLOCK EXPAND = {};

namespace {

bool is_dimension(int32_t gt) { return gt == ELM_DIMENSION || gt == ELM_DIMENSION_3016; }


// The views, then the details of the current model, each once.
std::vector<std::pair<int32_t, ELMPTR>> owners() {
  std::vector<std::pair<int32_t, ELMPTR>> list;
  const int32_t limit = MODEL.munint / 12 + 1;
  int32_t n = 0;
  ELMPTR first{}, cur{MD.cmno, 0};
  for (int32_t k = 0; k < limit; ++k) {
    ELMPTR next{};
    C_meqry_nextv(cur, &next, &n);
    if (next.hp == 0 || next.hp == first.hp) break;
    if (first.hp == 0) first = next;
    list.push_back({0, next});
    cur = next;
  }
  first = ELMPTR{0, 0}, cur = ELMPTR{MD.cmno, 0};
  for (int32_t k = 0; k < limit; ++k) {
    ELMPTR next{};
    C_meqry_nextd(cur, &next, &n);
    if (next.hp == 0 || next.hp == first.hp) break;
    if (first.hp == 0) first = next;
    list.push_back({1, next});
    cur = next;
  }
  return list;
}

void activate(const std::pair<int32_t, ELMPTR>& o) {
  if (o.first == 0) {
    C_mgoper_activdp(0, o.second);
    C_mgoper_activvp(o.second);
  } else {
    C_mgoper_activdp(1, o.second);
  }
}

// Elements of the active owner, collected before anything changes.
std::vector<ELMPTR> elements() { return expand_int::collect(C_mgqry_nexte); }

void reset_groups() {
  C_group_abtcurgp();
  C_group_inttmp();
  (void)C_group_intstr();
}

}  // namespace

// The switch words that change what a run makes, reset before every run.
// The printer-form names and the extended-colour flag of the drawing
// surface, and the text-input work name, have no words in this system
// (nothing reads them), so they have nothing to reset.
void C_Expand_initial() {
  IOBF2.use_hdinfo = 0;
  for (int32_t& w : SSRMODE.RCSSR) w = 0;
  for (int32_t& w : R14REG.status) w = 0;
  OFCM1 = OFCM1_BLOCK{};
  OFCM1.ofmsw = 1;
  OFCM1.default_bend_factor = OFCM1.bend_factor = 0.447;
  const _DT_FONT* font = NLS_strk_GetFontPointer();
  SSRPARM.FontType = font != nullptr ? font->InitialFlag : 0;
  SSRPARM.BoxMode = SSRPARM.GeometricTextIM = SSRPARM.DimlexFlag = SSRPARM.LineXNoteBoxMode = 0;
  SSRPARM.DispBit = 1;
  HCPRM.ntscal = 1.0;
  HCPRM.arwscl = 1.0;
  HCPRM.ntlmck = 1;
  DECPSP.flag_spacing = 0;
  DECPSP.ratio = 1.0;
  DLMTINDT.mode = 3;
  SSR_scnt_Toler(0.001);
}

int32_t C_Expand(int32_t mno, int32_t flags) {
  C_Expand_initial();
  EXPAND = EXPAND_BLOCK{};
  EXPAND.symbol = (flags & EXPAND_SYMBOL) != 0;
  EXPAND.parts = (flags & EXPAND_PARTS) != 0;
  EXPAND.ansi_dimension = (flags & EXPAND_ANSI_DIMENSION) != 0;
  EXPAND.std_dimension = (flags & EXPAND_STD_DIMENSION) != 0;
  EXPAND.iso_dimension = (flags & EXPAND_ISO_DIMENSION) != 0;
  EXPAND.jis_dimension = (flags & EXPAND_JIS_DIMENSION) != 0;
  EXPAND.alt_dimension = (flags & EXPAND_ALT_DIMENSION) != 0;
  EXPAND.offset = (flags & EXPAND_OFFSET) != 0;
  EXPAND.ditto = (flags & EXPAND_DITTO) != 0;
  EXPAND.text = (flags & EXPAND_TEXT) != 0;
  return C_Expand_convert(mno);
}

int32_t C_Expand_check(ELMPTR elmptr) {
  const int32_t gt = C_mgqry_getgt(elmptr), sgt = C_mgqry_getsgt(elmptr);
  if (gt == ELM_SYMBOL) return (sgt == 0 || sgt == 1) && EXPAND.symbol && C_fksy1_synoint(elmptr) != 1 ? 0 : 1;
  if (gt == ELM_PART) return EXPAND.parts && C_parts_ckmarkpa(elmptr) == 0 ? 0 : 1;
  if (gt == ELM_DITTO) {
    int32_t mirror = 0;
    if (C_mgqry_getdleng(elmptr) < 11 || C_mgqry_retrve_l(elmptr, 1, 10, &mirror) != 0) return 1;
    return EXPAND.ditto && mirror != 0 ? 0 : 1;
  }
  if (is_dimension(gt)) {
    switch (C_utdim_gt5dimgt(elmptr)) {
      case ELM_DIM_GROUP_3020: return EXPAND.ansi_dimension ? 0 : 1;
      case ELM_DIMENSION_3016: return EXPAND.std_dimension ? 0 : 1;
      case ELM_DIM_GROUP_3019: return EXPAND.iso_dimension ? 0 : 1;
      case ELM_DIMENSION: return EXPAND.jis_dimension ? 0 : 1;
      case ELM_DIM_GROUP_3021: return EXPAND.alt_dimension ? 0 : 1;
      default: return 1;
    }
  }
  return 1;
}

int32_t C_Expand_ccvvtt(ELMPTR elmptr) {
  const int32_t gt = C_mgqry_getgt(elmptr);
  if (gt == ELM_TEXT) return C_Expand_text(elmptr);
  if (is_dimension(gt)) return C_Expand_dimension(elmptr);
  return C_fksy1_ccvvtt(elmptr);
}

void mfull_err(ELMPTR* cpy_ptr, int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    if (cpy_ptr[k].hp == 0) continue;
    int32_t err = 0;
    C_mgers_erasee(cpy_ptr[k], &err);
  }
}

int32_t ersextn(ELMPTR elmptr) {
  if (C_mgqry_gethidb(elmptr) == 0) return 0;
  int32_t err = 0;
  C_mgers_erasee(elmptr, &err);
  return err;
}

int32_t C_Expand_dimension(ELMPTR dimptr) {
  C_fkdm2_dmprim(dimptr);
  ELMPTR slots[12];
  for (int32_t j = 0; j < 12; ++j) slots[j] = DMSPC.u3.dmptrs[j];
  std::vector<ELMPTR> copies;
  int32_t status = 0;
  for (int32_t j = 0; j < 12 && status == 0; ++j) {
    const ELMPTR m = slots[j];
    bool repeat = m.hp == 0;
    for (int32_t k = 0; k < j && !repeat; ++k) repeat = slots[k].hp == m.hp;
    if (repeat) continue;
    const int32_t gt = C_mgqry_getgt(m), sgt = C_mgqry_getsgt(m);
    ELMPTR copy{0, 0};
    if (j == 4) {
      if (C_mgqry_getdleng(m) <= 16) continue;  // dropped with the dimension
      if ((status = C_Expand_inherit(dimptr, m, &copy)) != 0) break;
      const int32_t s = C_mgqry_getsgt(copy);
      C_mgrpl_chgsgt(copy, s == 3 ? 0 : s > 9 ? s - 1 : NLS_code_asptxsgt(10));
      (void)C_Expand_dimtext_delete(copy);
    } else {
      if (C_mgqry_gethidb(m) != 0 || (gt == ELM_LINE && (sgt == 2 || sgt == 3) && C_mgqry_gethls(m) == 9)) continue;
      if ((status = C_Expand_inherit(dimptr, m, &copy)) != 0) break;
      if (C_mgqry_getgt(copy) == ELM_LINE || C_mgqry_getgt(copy) == ELM_ARC) C_mgrpl_chgsgt(copy, 0);
    }
    copies.push_back(copy);
  }
  if (status == 0 && C_mgqry_getsgt(dimptr) == 12) {
    for (size_t k = 0; k < copies.size() && k < 2 && status == 0; ++k) C_merpl_addosp(copies[k], &status);
  }
  if (status != 0) {
    mfull_err(copies.data(), int32_t(copies.size()));
    return status;
  }
  C_group_deltmp(dimptr);
  (void)C_meers_setutl(dimptr, 4);
  return 0;
}

void C_Expand_erase() {
  const PartsUnlistBatch batch;  // the parts list loses the holders' slots in one pass
  for (const ELMPTR& i : expand_int::group_members()) {
    int32_t err = 1;
    C_mgqry_ptrchk(i, &err);
    if (err != 0 || C_group_chkgrp(i) == 0) continue;
    const int32_t gt = C_mgqry_getgt(i), sgt = C_mgqry_getsgt(i);
    if (gt == ELM_DITTO || (gt == ELM_PART && sgt != 30 && C_parts_ckmarkpa(i) == 0)) {
      if (C_fksy1_synoint(i) != 1) expand_int::erase(i);
    } else if (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1) && C_fksy1_synoint(i) != 1) {
      const ELMPTR owner = expand_int::compound_of(i);
      if (owner.hp != 0 && expand_int::is_variable_text(owner)) {
        C_group_deltmp(owner);
        int32_t iret = 0;
        C_meers_delmem(owner, i, &iret);
        (void)C_meers_setutl(owner, 4);
      }
      expand_int::erase(i);
    } else if (expand_int::is_variable_text(i)) {
      const ELMPTR first = expand_int::first_member(i);
      if (first.hp != 0 && C_mgqry_getgt(first) == ELM_SYMBOL && C_fksy1_synoint(first) != 1) {
        C_group_deltmp(i);
        int32_t iret = 0;
        C_meers_delmem(i, first, &iret);
        (void)C_meers_setutl(i, 4);
        expand_int::erase(first);
      }
    }
  }
}

namespace {

// The expansion passes over the active view or detail: 0, or 99.
int32_t expand_owner() {
  reset_groups();
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 8, 0);  // pictures and frames lie in any class
  const std::vector<ELMPTR> all = elements();
  C_mgoper_rsttrv(2);
  for (const ELMPTR& e : all) {
    const int32_t gt = C_mgqry_getgt(e);
    if (gt >= ELM_RASTER && gt <= ELM_POINT_2008) {
      int32_t err = 0;
      C_mgers_erasee(e, &err);
    }
  }
  (void)C_mgqry_update(1);
  // Every element the switches choose, also one inside a group: a symbol
  // of a variable-text group is expanded and erased with its group.
  for (const ELMPTR& e : elements())
    if (C_Expand_check(e) == 0) C_group_addtmp(e);
  for (int32_t guard = 0; guard <= EXPAND_MAX_NESTING; ++guard) {
    for (const ELMPTR& i : expand_int::group_members()) {
      ELMPTR x = i;
      int32_t st = 0;
      if (expand_int::is_variable_text(i)) {
        if (expand_int::first_member(i).hp == 0) continue;  // nothing to expand: the group stays as it is
        st = C_fksy1_cvtvts(1, i);
        x = expand_int::first_member(i);
      }
      const int32_t gt = C_mgqry_getgt(x), sgt = C_mgqry_getsgt(x);
      const bool instance = gt == ELM_DITTO || (gt == ELM_PART && sgt != 30 && C_parts_ckmarkpa(x) == 0) ||
                            (gt == ELM_SYMBOL && (sgt == 0 || sgt == 1));
      // Only a full model stops the run: a group whose texts could not be
      // remade still has its symbol expanded.
      if (st != 100 && (instance || is_dimension(gt))) {
        if (gt == ELM_SYMBOL) {
          const ELMPTR owner = expand_int::compound_of(x);
          if (owner.hp != 0 && expand_int::is_variable_text(owner)) st = C_fksy1_cvtvts(1, owner);
        }
        if (st != 100 && (!instance || vgk_expand_check_nesting(x) == 0)) st = C_Expand_ccvvtt(x);
      }
      if (st == 100) {
        (void)C_mgqry_update(0);
        return 99;
      }
    }
    C_Expand_erase();
    C_group_inttmp();
    bool added = false;
    for (const ELMPTR& n : expand_int::new_elements()) {
      if (C_Expand_check(n) != 0) continue;
      C_group_addtmp(n);
      added = true;
    }
    (void)C_mgqry_update(1);
    if (!added) break;
  }
  return 0;
}

}  // namespace

int32_t C_Expand_convert(int32_t mno) {
  const int32_t cmno = MD.cmno, amno = MD.amno;
  if (!vgk_model_valid(mno) || C_mltmi_miactv(mno) != 0) return 0;
  (void)C_mltmi_micrnt(mno);
  const bool saved = C_mltmi_mistrv(1) == 0;
  (void)C_mltmi_mitrvs(1, 0, 1);
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(6, 7, 0, 0, 0, 0, 0, 0, 0);
  const int32_t level = TRVSV.level;
  const int32_t mcurv = MODEL.mcurv, mcurd = MODEL.mcurd;
  int32_t result = 0;
  if (C_parts_ckpartmd(1, mno) != 0) {
    result = 20;
  } else {
    int32_t inherit[5];
    for (int32_t k = 0; k < 5; ++k) inherit[k] = C_styl2_gtinhert(k), (void)C_styl2_stinhert(k, 1);
    const int32_t modelm = C_parts_gtmodelm();
    C_parts_stmodelm(1);
    C_meers_pders();
    C_parts_stmodelm(modelm);
    for (const auto& o : owners()) {
      activate(o);
      result = expand_owner();
      if (result != 0) break;
    }
    if (result == 0) result = C_Expand_convert2();
    for (int32_t k = 0; k < 5; ++k) (void)C_styl2_stinhert(k, inherit[k] != 0 ? 1 : 0);
  }
  MODEL.mcurv = mcurv;
  MODEL.mcurd = mcurd;
  if (TRVSV.level == level) C_mgoper_rsttrv(2);
  if (saved) (void)C_mltmi_mistrv(2);
  if (vgk_model_valid(amno)) (void)C_mltmi_miactv(amno);
  if (vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  return result;
}

int32_t C_Expand_convert2() {
  C_mgoper_sttrvs(5, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const auto& o : owners()) {
    activate(o);
    reset_groups();
    if (EXPAND.text)
      for (const ELMPTR& e : elements())
        if (C_mgqry_getgt(e) == ELM_TEXT) C_group_addtmp(e);
    for (const ELMPTR& i : expand_int::group_members()) {
      if (C_Expand_ccvvtt(i) == 100) {
        (void)C_mgqry_update(0);
        return 99;
      }
    }
    (void)C_mgqry_update(1);
  }
  return 0;
}
