// Parts of the element erase that stand apart from the erase of one element:
// the removal of an element from one attribute element, the drop of an
// element's hidden-line record, the unlinking of an element from its
// owner's class chain, and the erase of all temporary elements with the
// switch that suspends it.
//
// Reads and writes the current (active) model's areas, MODEL's free header
// list; no_tmpers_flg is process-global. Invariants: an attribute list and
// the element's attribute block name each other; a block left with no entry
// is abandoned and its pointer cleared; the traversal settings are restored.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"

#include <algorithm>
#include <vector>

namespace {

int32_t no_tmpers_flg;

// Takes `hp` out of the count-prefixed list at a: later entries move down,
// the last entry word and the block length drop by one. The count before,
// or -1 when hp is not listed.
int32_t drop_entry(int32_t a, int32_t hp) {
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return -1;
  const int32_t L = vgk_d4(a), n = std::clamp(vgk_d4(a + 2), int32_t(0), L - 3);
  for (int32_t i = 1; i <= n; ++i) {
    if (vgk_d4(a + 2 + i) != hp) continue;
    for (int32_t j = i; j < n; ++j) vgk_d4_put(a + 2 + j, vgk_d4(a + 3 + j));
    vgk_d4_put(a + 2 + n, 0);
    vgk_d4_put(a + 2, n - 1);
    vgk_d4_put(a, L - 1);
    return n;
  }
  return -1;
}

// The owner's class slot (0-based word offset of {head, tail, list mark})
// whose word k holds hp; -1 none. Classes 1 to 8 in order.
int32_t slot_holding(int32_t ob, int32_t k, int32_t hp) {
  for (int32_t c = 0; c < 8; ++c)
    if (vgk_d4(ob + 2 + 3 * c + k) == hp) return 3 * c;
  return -1;
}

}  // namespace

void C_mgrpl_updown(ELMPTR elmptr) {
  if (!C_parts_modelm(elmptr) || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  const int32_t hp = elmptr.hp;
  if (!vgk_is_used_hp(hp)) return;
  const int32_t o = vgk_h4(hp + HW_VIEW), u = vgk_h4(hp + HW_UP), d = vgk_h4(hp + HW_DOWN);
  const int32_t ob = vgk_is_used_hp(o) ? vgk_h4(o + HW_DATA1) : 0;
  if (!vgk_block_sane(ob)) return;
  if (u == o) {
    const int32_t s = slot_holding(ob, 0, hp);
    if (s >= 0) vgk_d4_put(ob + 2 + s, d);
    if (d == o) {
      if (s >= 0) {
        vgk_d4_put(ob + 2 + s + 1, o);
        vgk_d4_put(ob + 2 + s + 2, o);
      }
      return;
    }
    vgk_h4_put(d + HW_UP, o);
  } else {
    vgk_h4_put(u + HW_DOWN, d);
  }
  if (d == o) {
    const int32_t s = slot_holding(ob, 1, hp);
    if (s >= 0) vgk_d4_put(ob + 2 + s + 1, u);
    vgk_h4_put(u + HW_DOWN, o);
  } else {
    vgk_h4_put(d + HW_UP, u);
  }
  if (const int32_t s = slot_holding(ob, 2, hp); s >= 0) vgk_d4_put(ob + 2 + s + 2, u);
}

void C_mgers_delatt(ELMPTR attptr, ELMPTR elmptr, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(attptr) || attptr.mno != elmptr.mno) return;
  int32_t err = 1;
  C_mgqry_ptrchk(attptr, &err);
  if (err != 0 || vgk_elm_type(attptr.hp) != ELM_ELEMENT_LIST) return;
  const int32_t aa = vgk_h4(attptr.hp + HW_ATTRIB);
  const int32_t before = drop_entry(aa, elmptr.hp);
  if (before < 0) return;
  if (vgk_is_used_hp(elmptr.hp)) {
    const int32_t ea = vgk_h4(elmptr.hp + HW_ATTRIB);
    if (drop_entry(ea, attptr.hp) == 1) {
      vgk_d4_put(ea + 1, 0);
      vgk_h4_put(elmptr.hp + HW_ATTRIB, 0);
    }
  }
  if (before <= 1) {
    // The attribute element is empty: it leaves its chain and is freed.
    C_mgrpl_updown(attptr);
    C_mltmi_micrnt(attptr.mno);
    const int32_t hp = attptr.hp, a = vgk_h4(hp + HW_DATA1);
    if (vgk_block_sane(a)) vgk_d4_put(a + 1, 0);
    vgk_d4_put(aa + 1, 0);
    vgk_h4_put(hp, MODEL.mfree);
    for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
    MODEL.mfree = hp;
  }
  C_mltmi_miattr(attptr.mno, 8, 1);
  *iret = 0;
}

void C_mgers_delhide(ELMPTR ptr) {
  if (C_mgqry_gthiden(ptr) != 1) return;
  if (C_meers_deladta(ptr, 1, 5101) == 0) C_merpl_sthiden(0, ptr);
}

int32_t C_mgers_SetNoTempEraseFlag(int32_t flag) {
  if (flag == 0 || flag == 1) no_tmpers_flg = flag;
  return flag;
}

int32_t C_mgers_GetNoTempEraseFlag(void) { return no_tmpers_flg; }

void C_mgers_tmpers(void) {
  if (no_tmpers_flg == 1) return;
  C_mgoper_rsttrv(1);
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  C_mgoper_sttrvs(8, 0, 0, 0, 0, 0, 0, 0, 1);
  // The temporary elements first (at most as many as the model has headers),
  // then their erase: an erase changes the chains the walk follows.
  std::vector<ELMPTR> temps;
  const size_t most = MD.cmno != 0 ? size_t(MODEL.munint / HW_WORDS + 1) : 0;
  ELMPTR e{};
  for (C_mgqry_nexte3(ELMPTR{0, 0}, &e); e.hp != 0 && temps.size() < most; C_mgqry_nexte3(e, &e)) temps.push_back(e);
  for (const ELMPTR& t : temps) {
    int32_t err = 1;
    C_mgqry_ptrchk(t, &err);
    if (err != 0) continue;
    const int32_t modified = C_mltmi_miqatr(t.mno, 8);
    C_mgers_erasee(t, &err);
    C_mltmi_miattr(t.mno, 8, modified);
  }
  C_mltmi_mistrv(2);
  C_mgoper_rsttrv(2);
}
