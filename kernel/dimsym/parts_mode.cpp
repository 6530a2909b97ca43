// Part-model mode: one part of a view or detail is the active part (the
// model's current part names its holder; bit 0 of the view's or detail's
// cell says the mode is on). Its holders are recoloured so that the active
// part's contents stand out; leaving the mode clears the marks.
//
// Uses area list 0 (cleared after each container); writes holder colours
// and the cells of the current model.
// Invariant: nothing changes unless the model has a current part.
#include "parts_int.h"
#include "entity_svc.h"

using namespace parts_int;

namespace {
constexpr int32_t kInsideActive = 128;
constexpr int32_t kOutsideActive = 129;
constexpr int32_t kNestingList = 0;

// Colours the holders nested in container c for the active part `active`.
int32_t colour_container(int32_t m, int32_t c, int32_t active) {
  const int32_t st = C_parts_gtnestpa(2, kNestingList, ELMPTR{m, c}, 0);
  if (st == VGK_E_NOMEM) {
    C_parts_clrarea(1 << kNestingList);
    return VGK_E_NOMEM;
  }
  if (st == 0) C_parts_chgorder(kNestingList);
  // Base colour: that of the part element at the base level (the top part
  // of the subtree being walked); 0 counts as unset.
  int32_t base = 0, base_level = 0, active_level = -1;
  chain_list* head = C_parts_gethead(kNestingList);
  for (chain_list* n = head ? head->next : nullptr; st == 0 && n && n->data.header_ptr != 0; n = n->next) {
    const int32_t h = n->data.header_ptr, level = n->data.level;
    C_mltmi_micrnt(m);
    if (!used(h) || vgk_elm_type(h) != ELM_PART_HOLDER) continue;
    if (base == 0 || level == base_level) {
      base_level = level;
      const int32_t p = vgk_payload(h, PH_PART);
      base = used(p) ? C_mgqry_gethcolr(ELMPTR{m, p}) : 0;
    }
    if (active_level >= 0 && active_level >= level) active_level = -1;
    int32_t colour = active_level >= 0 ? kInsideActive : kOutsideActive;
    if (h == active) {
      active_level = level;
      colour = base;
    }
    C_mgrpl_chghcolr(ELMPTR{m, h}, colour);
  }
  C_parts_clrarea(1 << kNestingList);
  return 0;
}
}  // namespace

int32_t C_parts_setphcol() {
  const int32_t m = MD.cmno;
  if (!vgk_model_valid(m) || MODEL.mcurp == 0) return 0;
  const int32_t active = MODEL.mcurp;
  const int32_t detail = MODEL.mcurd;
  if (!used(detail != 0 ? detail : MODEL.mcurv)) return 0;
  Scope scope;  // holders may be changed; the current view comes back
  if (detail != 0) return colour_container(m, detail, active);
  ELMPTR first{}, v{};
  int32_t no = 0;
  C_meqry_nextv(ELMPTR{m, 0}, &first, &no);
  v = first;
  // The view walk wraps round to the first view; at most one pass.
  for (int64_t guard = int64_t(MODEL.munint) / 12 + 1; used(v.hp) && guard > 0; --guard) {
    if (int32_t st = colour_container(m, v.hp, active); st != 0) return st;
    C_mltmi_micrnt(m);
    C_meqry_nextv(v, &v, &no);
    if (v.hp == first.hp) break;
  }
  return 0;
}

int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no) {
  if (iopt < 1 || iopt > 3) return 0;
  const int32_t before = MD.cmno;
  if (C_mltmi_micrnt(adm_no) != 0 || !vgk_model_valid(MD.cmno)) return 1;
  if (iopt == 1) C_parts_stpartsm(0);
  if (iopt == 1 || iopt == 3) {
    int32_t pos = 0;
    if (MODEL.mcurd != 0) {
      dtl_def_adminf cell{};
      if (C_cel_gtdtinf(1, MODEL.mcurd, &cell, &pos) == 0 && (cell.status_flag & 1)) {
        cell.status_flag &= ~1;
        C_cel_addtinf(1, MODEL.mcurd, &cell, &pos);
      }
    } else if (MODEL.mcurv != 0) {
      avw_def_adminf cell{};
      if (C_cel_gtavinf(1, MODEL.mcurv, &cell, &pos) == 0 && (cell.status_flag & 1)) {
        cell.status_flag &= ~1;
        C_cel_adavinf(1, MODEL.mcurv, &cell, &pos);
      }
    }
  }
  // The model is current: its record is saved at the next switch. The
  // store owner was the current part or follows it: back to the view or
  // detail itself.
  MODEL.mcurp = 0;
  MODEL.stoelm_ph = 0;
  C_mltmi_micrnt(before);
  return 0;
}
