// The element erase: the erase of one element with everything referring to
// it (its sets, attribute elements, owner's class chain, view or detail list,
// the counters of what it refers to) and its pre-step and physical step; the
// removal of an element from one attribute element, the drop of an element's
// hidden-line record, the unlinking of an element from its owner's class
// chain, the erase of all temporary elements with the switch that suspends
// it, and the commit or discard of the current owner's new elements.
//
// Reads and writes the element's model (made current), MODEL's free header
// list, munint and mdatao; no_tmpers_flg is process-global. Invariants:
//   1. A refused erase changes nothing: every refusal known before the erase
//      starts is checked before the element leaves its sets.
//   2. An attribute list and the element's attribute block name each other;
//      a set and its members' set blocks name each other; a block left with
//      no entry is abandoned and its pointer cleared.
//   3. Space is only marked free: an abandoned block keeps its length word,
//      a freed header goes on the free list (or lowers munint when it is the
//      last and the list is empty); nothing is moved.
//   4. Chain links are written only into headers in use.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "group.h"
#include "merpl.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "placeholders.h"

#include <algorithm>
#include <vector>

namespace {

int32_t no_tmpers_flg;

// A header of the current model in use (its main block word set).
bool live(int32_t hp) { return vgk_is_used_hp(hp) && vgk_h4(hp + HW_DATA1) != 0; }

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

// Takes `hp` out of block word w (HW_SET or HW_ATTRIB) of element e; a block
// left empty is abandoned and the word cleared.
void drop_from_block(int32_t e, int32_t w, int32_t hp) {
  const int32_t a = vgk_h4(e + w);
  if (drop_entry(a, hp) == 1) {
    vgk_d4_put(a + 1, 0);
    vgk_h4_put(e + w, 0);
  }
}

// Abandons block word w of element hp (back-pointer 0, word cleared).
void abandon_block(int32_t hp, int32_t w) {
  const int32_t a = vgk_h4(hp + w);
  if (vgk_block_sane(a) && vgk_d4(a + 1) == hp) vgk_d4_put(a + 1, 0);
  vgk_h4_put(hp + w, 0);
}

// The owner's class slot (0-based word offset of {head, tail, list mark})
// whose word k holds hp; -1 none. Classes 1 to 8 in order.
int32_t slot_holding(int32_t ob, int32_t k, int32_t hp) {
  for (int32_t c = 0; c < 8; ++c)
    if (vgk_d4(ob + 2 + 3 * c + k) == hp) return 3 * c;
  return -1;
}

// Takes element hp out of owner o's class chain; its own links stay.
void unlink(int32_t o, int32_t hp) {
  const int32_t u = vgk_h4(hp + HW_UP), d = vgk_h4(hp + HW_DOWN);
  const int32_t ob = vgk_is_used_hp(o) ? vgk_h4(o + HW_DATA1) : 0;
  if (!vgk_block_sane(ob) || vgk_d4(ob) < 26) return;
  auto set_link = [](int32_t e, int32_t w, int32_t v) {
    if (live(e)) vgk_h4_put(e + w, v);
  };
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
    set_link(d, HW_UP, o);
  } else {
    set_link(u, HW_DOWN, d);
  }
  if (d == o) {
    const int32_t s = slot_holding(ob, 1, hp);
    if (s >= 0) vgk_d4_put(ob + 2 + s + 1, u);
    set_link(u, HW_DOWN, o);
  } else {
    set_link(d, HW_UP, u);
  }
  if (const int32_t s = slot_holding(ob, 2, hp); s >= 0) vgk_d4_put(ob + 2 + s + 2, u);
}

// Puts a header on the free list, its words 1 to 11 cleared.
void free_header(int32_t hp) {
  vgk_h4_put(hp, MODEL.mfree);
  for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  MODEL.mfree = hp;
}

// A base spline (15, sub type other than 2 and 3) that still has offset splines.
bool holds_offset_splines(ELMPTR p) {
  if (vgk_elm_type(p.hp) != ELM_SPLINE) return false;
  const int32_t sub = vgk_elm_subtype(p.hp);
  int32_t n = 0;
  return sub != 2 && sub != 3 && C_meqry_ospnum(p, &n) != 0;
}

// The refusals of the physical erase that are known before anything
// changes, on the element's model (current): 0, or err 3.
int32_t physical_refusal(ELMPTR p) {
  if (p.hp == 0 || !vgk_is_used_hp(p.hp)) return 3;
  if (C_mgqry_getersb(p) == 1 || vgk_h4(p.hp + HW_DATA1) == 0) return 3;
  const int32_t type = vgk_elm_type(p.hp);
  if (type == ELM_SYSTEM_SYMBOLS || type == ELM_PART_ELEMENT) return 3;
  if (holds_offset_splines(p)) return 3;
  return 0;
}

// Payload word of owner o that names its parameter table, by owner type.
int32_t table_word(int32_t o) {
  switch (vgk_elm_type(o)) {
    case ELM_MODEL_HEADER: return 33;
    case ELM_VIEW: return 28;
    case ELM_DETAIL:
    case ELM_PART_HOLDER: return 27;
    default: return -1;
  }
}

// Clears payload word n of element o where it names hp.
void clear_word_naming(int32_t o, int32_t n, int32_t hp) {
  const int32_t a = vgk_is_used_hp(o) ? vgk_h4(o + HW_DATA1) : 0;
  if (n < 0 || !vgk_block_sane(a) || vgk_d4(a) - 2 <= n) return;
  if (vgk_d4(a + 2 + n) == hp) vgk_d4_put(a + 2 + n, 0);
}

// What refers to the element by its type (counters, owner words, storage).
void clean_up_by_type(ELMPTR p, int32_t type, int32_t sub, int32_t owner) {
  switch (type) {
    case ELM_POINT:
      if (sub >= 1 && sub <= 3 && MODEL.mcurd != 0) {
        clear_word_naming(MODEL.mcurd, 24, p.hp);
        clear_word_naming(MODEL.mcurd, 25, p.hp);
      }
      break;
    case ELM_DITTO: (void)C_merpl_addcnt(p, -1); break;
    case ELM_SYMBOL:
      if (sub == 0 || sub == 1) (void)C_merpl_adscnt(p, -1);
      break;
    case ELM_POINT_2008:
      if (C_cvt_cvtole_get(p.mno) == 0) (void)PK_ole_store_DeleteStorageObject(p.mno);
      break;
    case ELM_PARAMETER_TABLE: {
      const int32_t o = owner != 0 ? owner : 1;
      clear_word_naming(o, table_word(o), p.hp);
      break;
    }
    default: break;
  }
  C_mltmi_micrnt(p.mno);
}

// The attribute links: an element leaves every attribute element that
// lists it (last entry first); an attribute element leaves the attribute
// blocks of the elements it applies to.
void drop_attributes(ELMPTR p) {
  const int32_t a = vgk_h4(p.hp + HW_ATTRIB);
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) {
    vgk_h4_put(p.hp + HW_ATTRIB, 0);
    return;
  }
  const int32_t n = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
  const bool attribute = vgk_elm_type(p.hp) == ELM_ELEMENT_LIST;
  // Whether the erase marks the model modified is the erase's own decision
  // (a work element, erasez): the attribute's removal leaves the flag.
  const int32_t modified = C_mltmi_miqatr(p.mno, 8);
  for (int32_t k = n; k >= 1; --k) {
    const int32_t e = vgk_d4(a + 2 + k);
    if (e == 0 || !live(e)) continue;
    if (attribute) {
      drop_from_block(e, HW_ATTRIB, p.hp);
    } else {
      int32_t iret = 0;
      C_mgers_delatt(ELMPTR{p.mno, e}, p, &iret);
      C_mltmi_micrnt(p.mno);
    }
  }
  C_mltmi_miattr(p.mno, 8, modified);
  abandon_block(p.hp, HW_ATTRIB);
}

// A set that goes takes itself out of its members' set blocks, so that no
// member names a free header.
void release_members(ELMPTR p) {
  if (!vgk_is_set(vgk_elm_type(p.hp))) return;
  const int32_t a = vgk_h4(p.hp + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return;
  const int32_t n = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
  for (int32_t k = 1; k <= n; ++k) {
    const int32_t e = vgk_d4(a + 2 + k);
    if (e != p.hp && live(e)) drop_from_block(e, HW_SET, p.hp);
  }
}

// A view leaves the view list (pairs {id, view}): the later pairs move down,
// the last pair is cleared and the block shrinks by a pair. A referenced
// view's reference count goes down first.
void unlist_view(int32_t hp) {
  const int32_t va = vgk_h4(hp + HW_DATA1);
  if (vgk_d4(va) == 31) {
    const int32_t other = vgk_d4(va + 2 + 26);
    if (other != hp && live(other) && vgk_d4(vgk_h4(other + HW_DATA1)) == 31) {
      const int32_t oa = vgk_h4(other + HW_DATA1);
      vgk_d4_put(oa + 2 + 27, vgk_d4(oa + 2 + 27) - 1);
    }
  }
  ELMPTR vl{};
  if (C_meqry_getmdlh(ELM_VIEW_LIST, &vl) != 0) return;
  const int32_t a = vgk_h4(vl.hp + HW_DATA1);
  if (!vgk_block_sane(a)) return;
  const int32_t L = vgk_d4(a), pairs = (L - 2) / 2;
  for (int32_t p = 0; p < pairs; ++p) {
    if (vgk_d4(a + 3 + 2 * p) != hp) continue;
    for (int32_t w = a + 2 + 2 * p; w + 2 < a + 2 + 2 * pairs; ++w) vgk_d4_put(w, vgk_d4(w + 2));
    vgk_d4_put(a + 2 * pairs, 0);
    vgk_d4_put(a + 2 * pairs + 1, 0);
    vgk_d4_put(a, L - 2);
    return;
  }
}

// A detail's slot in the detail list becomes 0; the count stays.
void unlist_detail(int32_t hp) {
  ELMPTR dl{};
  if (C_meqry_getmdlh(ELM_DETAIL_LIST, &dl) != 0) return;
  const int32_t a = vgk_h4(dl.hp + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return;
  const int32_t n = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
  for (int32_t k = 1; k <= n; ++k)
    if (vgk_d4(a + 2 + k) == hp) vgk_d4_put(a + 2 + k, 0);
}

}  // namespace

void C_mgrpl_updown(ELMPTR elmptr) {
  if (!C_parts_modelm(elmptr) || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  if (!vgk_is_used_hp(elmptr.hp)) return;
  unlink(vgk_h4(elmptr.hp + HW_VIEW), elmptr.hp);
}

// ---- the erase of one element ------------------------------------------------------

void C_mgers_erasxx(ELMPTR ptr, int32_t* err) {
  *err = 3;
  if (!C_parts_modelm(ptr)) return;
  C_mgqry_ptrchk(ptr, err);
  if (*err != 0) return;
  // Every refusal of the physical erase known now comes before the sets.
  if ((*err = physical_refusal(ptr)) != 0) return;
  const int32_t sb = vgk_h4(ptr.hp + HW_SET);
  if (sb != 0) {
    const int32_t L = vgk_block_sane(sb) ? vgk_d4(sb) : 3;
    for (int32_t k = 0; k < L - 3; ++k) {
      C_mltmi_micrnt(ptr.mno);
      const int32_t now = vgk_h4(ptr.hp + HW_SET);
      if (!vgk_block_sane(now) || vgk_d4(now + 2) < 1) break;
      const int32_t set = vgk_d4(now + 3);
      int32_t iret = 1;
      if (set != 0) C_meers_delmem(ELMPTR{ptr.mno, set}, ptr, &iret);
      C_mltmi_micrnt(ptr.mno);
      // A set that does not list the element: the entry goes all the same.
      if (iret == 1 && vgk_h4(ptr.hp + HW_SET) == now && vgk_d4(now + 3) == set) drop_from_block(ptr.hp, HW_SET, set);
    }
    abandon_block(ptr.hp, HW_SET);
  }
  *err = 0;
}

void C_mgers_erasex(ELMPTR ptr, int32_t* err) {
  *err = 1;
  if (!C_parts_modelm(ptr) || !vgk_model_valid(ptr.mno) || C_mltmi_micrnt(ptr.mno) != 0) return;
  if ((*err = physical_refusal(ptr)) != 0) return;
  const int32_t hp = ptr.hp;
  const int32_t type = vgk_elm_type(hp), sub = vgk_elm_subtype(hp);
  int32_t owner = vgk_h4(hp + HW_VIEW);
  if (owner == 0 && (type == ELM_DITTO || (type == ELM_SYMBOL && (sub == 0 || sub == 1))))
    owner = MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
  // A part takes its part structure with it; when that fails the element
  // stays as it was.
  if (type == ELM_PART && C_parts_gttoppar() != 0) {
    if (const int32_t st = C_parts_erasepa(1, ptr); st != 0) {
      *err = st;
      return;
    }
    if (C_mltmi_micrnt(ptr.mno) != 0 || !live(hp)) {
      *err = 0;
      return;
    }
  }
  (void)C_meers_delablk(ptr, nullptr);
  C_mltmi_micrnt(ptr.mno);
  vgk_h4_put(hp + HW_DATA2, 0);
  clean_up_by_type(ptr, type, sub, owner);
  drop_attributes(ptr);
  release_members(ptr);
  if (type == ELM_VIEW) {
    unlist_view(hp);
  } else if (type == ELM_DETAIL) {
    unlist_detail(hp);
  } else if (owner != 0) {
    unlink(owner, hp);
  }
  const int32_t a = vgk_h4(hp + HW_DATA1);
  if (vgk_block_sane(a)) {
    vgk_d4_put(a + 1, 0);
    if (a + vgk_d4(a) == MODEL.mdatao) MODEL.mdatao = a;
  }
  if (MODEL.munint == hp + HW_WORDS && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = hp;
    for (int32_t k = 0; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  } else {
    free_header(hp);
  }
  *err = 0;
}

namespace {

// Takes the element out of the temporary lists of all groups, with and
// without the group-list flag.
void leave_group_lists(ELMPTR ptr) {
  const int32_t flag = GPCOM2.group_list_flag;
  for (int32_t f : {0, 1}) {
    GPCOM2.group_list_flag = f;
    (void)C_group_aldeltmp(ptr);
  }
  GPCOM2.group_list_flag = flag;
}

}  // namespace

void C_mgers_erasee(ELMPTR ptr, int32_t* err) {
  C_mgers_erasxx(ptr, err);
  if (*err != 0) return;
  const bool work = C_mgqry_getwrkb(ptr) == 1;
  int32_t ier = 0;
  C_meoper_dcptbl(ptr, &ier, 0);
  if (ier == 1) {
    int32_t iret = 1;
    C_meers_delosp(ptr, &iret);
    if (iret != 0) C_mgers_erasex(ptr, err);
  } else {
    C_mgers_erasex(ptr, err);
  }
  if (*err != 0) return;
  leave_group_lists(ptr);
  if (!work) C_mltmi_miattr(ptr.mno, 8, 1);
}

void C_mgers_erasez(ELMPTR ptr, int32_t* err) {
  C_mgers_erasxx(ptr, err);
  if (*err != 0) return;
  C_mgers_erasex(ptr, err);
  if (*err != 0) return;
  leave_group_lists(ptr);
}

// ---- attribute elements, hidden-line records, temporary elements -----------------

void C_mgers_delatt(ELMPTR attptr, ELMPTR elmptr, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(attptr) || attptr.mno != elmptr.mno) return;
  int32_t err = 1;
  C_mgqry_ptrchk(attptr, &err);
  if (err != 0 || vgk_elm_type(attptr.hp) != ELM_ELEMENT_LIST) return;
  const int32_t aa = vgk_h4(attptr.hp + HW_ATTRIB);
  const int32_t before = drop_entry(aa, elmptr.hp);
  if (before < 0) return;
  if (vgk_is_used_hp(elmptr.hp)) drop_from_block(elmptr.hp, HW_ATTRIB, attptr.hp);
  if (before <= 1) {
    // The attribute element is empty: it leaves its chain and is freed.
    C_mgrpl_updown(attptr);
    C_mltmi_micrnt(attptr.mno);
    const int32_t hp = attptr.hp, a = vgk_h4(hp + HW_DATA1);
    if (vgk_block_sane(a)) vgk_d4_put(a + 1, 0);
    vgk_d4_put(aa + 1, 0);
    free_header(hp);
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
