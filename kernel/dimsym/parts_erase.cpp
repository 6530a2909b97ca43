// Part erase: erasing a part element's part (its holder, every holder
// nested in it, their elements, contours and parametric elements, their
// slots in the parts list, and for a reference part the reference details
// nothing uses any more).
//
// Writes the current model: elements through the element store's erase,
// holders, attached elements and reference details released by hand,
// the parts list and the header-to-ordinal index. Uses area list 3 and
// PARTSC1.top_parts is 0 while a tree is erased.
// Invariants:
//   1. Writes stay inside the areas, on elements that passed the pointer
//      check; an attached element failing it is not released, its word is
//      cleared.
//   2. Emptying a holder is linear: walks resume after the element just
//      erased.
//   3. The parts list loses exactly the slots of the holders released, and
//      the ordinals of the holders behind them follow: at once, or, while
//      unlisting is deferred, at the batch's end, in one pass for all.
//   4. A holder's slot is found by its ordinal in the cell index (checked
//      against the list), so an erase costs the slots behind it; erasures
//      in a batch cost one pass over the list in all.
#include "parts_int.h"
#include "entity_svc.h"
#include "merpl.h"
#include <algorithm>
#include <new>
#include <vector>

using namespace parts_int;

namespace {
constexpr int32_t kTreeList = 3;

void erase_element(ELMPTR e) {
  // A membership block left empty by a set removal is dropped, so that the
  // element erase takes the element.
  const int32_t s = vgk_h4(e.hp + HW_SET);
  if (s != 0 && (!vgk_block_sane(s) || vgk_d4(s + 2) <= 0)) {
    if (vgk_block_sane(s) && vgk_d4(s + 1) == e.hp) vgk_d4_put(s + 1, 0);
    vgk_h4_put(e.hp + HW_SET, 0);
  }
  int32_t err = 0;
  C_merpl_setersb(0, e);
  C_mgers_erasee(e, &err);
}

// Erasures whose unlisting is deferred (C_parts_unlistbatch): the open
// batches, and the model (number and content serial) whose slots the
// holders erased meanwhile emptied, with those slots.
struct Deferred {
  int32_t open = 0;
  int32_t mno = 0;
  uint32_t serial = 0;
  std::vector<int32_t> emptied;
} g_deferred;

// Takes slots `at` (ascending, each once) out of list l: the later slots
// move down, each holder moved takes its new ordinal in the cell index, and
// the slot count and the block's length word go down by as many, the words
// freed at the end of the slots and of the block zeroed (the block may hold
// spare words beyond the count): what taking them out one at a time does,
// in one pass from the first.
void take_out(const PartsList& l, const std::vector<int32_t>& at) {
  if (at.empty()) return;
  int32_t from = 1;
  const bool hinted = free_slot_hint(l, &from);
  int32_t gone = 0;
  size_t next = 0;
  for (int32_t k = at.front(); k <= l.n; ++k) {
    if (next < at.size() && at[next] == k) {
      ++gone, ++next;
      continue;
    }
    const int32_t moved = l.slot(k);
    vgk_d4_put(l.a + 2 + k - gone, moved);
    if (moved != 0) C_cel_adpaidx(k - gone, moved);
  }
  const int32_t len = vgk_d4(l.a);
  for (int32_t j = 0; j < gone; ++j) {
    vgk_d4_put(l.a + 2 + l.n - j, 0);
    vgk_d4_put(l.a + len - 1 - j, 0);
  }
  vgk_d4_put(l.a + 2, l.n - gone);
  vgk_d4_put(l.a, len - gone);
  PartsList after;
  if (hinted && parts_list(&after)) {
    const int32_t below = int32_t(std::lower_bound(at.begin(), at.end(), from) - at.begin());
    remember_free_slot(after, from - below);
  }
}

// Takes holder hp out of the parts list (or, while unlisting is deferred,
// empties its slot).
void unlist(int32_t hp) {
  PartsList l;
  if (!parts_list(&l)) return;
  const int32_t at = slot_of(l, hp);
  if (at == 0) return;
  forget_holder_id(hp);
  const bool defer = g_deferred.open > 0 && (g_deferred.emptied.empty() || (g_deferred.mno == MD.cmno &&
                                                                            g_deferred.serial == vgk_model_serial(MD.cmno)));
  if (defer) {
    try {
      g_deferred.emptied.push_back(at);
      g_deferred.mno = MD.cmno;
      g_deferred.serial = vgk_model_serial(MD.cmno);
      vgk_d4_put(l.a + 2 + at, 0);
      return;
    } catch (const std::bad_alloc&) {
      // No room to defer it: taken out at once.
    }
  }
  take_out(l, {at});
}

// Empties owner o (a part holder or a reference detail); iopt 1 also
// releases it.
void erase_owner(int32_t iopt, ELMPTR o, bool holder) {
  {
    Scope scope;
    own(o.hp);
    const int32_t h = o.hp;
    // Numbered user sets and parametric sets are dissolved, compounds
    // erased with their members.
    walk_class(h, 7, [&](int32_t e) {
      const int32_t t = vgk_elm_type(e);
      if (t == ELM_USER_SET || t == ELM_CONSTRAINT_SET || t == ELM_PARAM_DIM_SET || t == ELM_PARAM_DIM_SET_3032)
        C_meers_delset(ELMPTR{o.mno, e}, 0);
    });
    walk_class(h, 7, [&](int32_t e) {
      if (vgk_is_compound(vgk_elm_type(e)) || vgk_elm_type(e) == ELM_SET_3014) {
        C_merpl_setersb(0, ELMPTR{o.mno, e});
        C_meers_setutl(ELMPTR{o.mno, e}, 4);
      }
    });
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (int32_t c = 1; c <= 8; ++c) {
        walk_class(h, c, [&](int32_t e) {
          const ELMPTR x{o.mno, e};
          const int32_t t = vgk_elm_type(e), s = vgk_elm_subtype(e);
          if (holder && t == ELM_AXIS && s == 0 && iopt != 1) return;
          if (t == ELM_SYSTEM_SET && (s == 0 || s == 1)) return;
          erase_element(x);
        });
      }
    }
    const int32_t a = vgk_h4(h + HW_DATA1);
    if (holder) {
      vgk_d4_put(a + 2 + PH_CURAXIS, 0);
      for (int32_t w : {PH_PARAM, PH_CONTOUR}) {
        const int32_t att = vgk_d4(a + 2 + w);
        if (att != 0) {
          release(ELMPTR{o.mno, att});
          vgk_d4_put(a + 2 + w, 0);
        }
      }
    }
  }
  if (iopt != 1 && holder) return;
  C_mltmi_micrnt(o.mno);
  if (holder) {
    C_parts_movedesc(ELMPTR{o.mno, vgk_payload(o.hp, PH_PART)});
    C_mltmi_micrnt(o.mno);
    const int32_t s = vgk_h4(o.hp + HW_SET);
    if (vgk_block_sane(s) && vgk_d4(s) >= 4 && vgk_d4(s + 2) >= 1 && used(vgk_d4(s + 3))) {
      int32_t iret = 0;
      C_meers_delmem(ELMPTR{o.mno, vgk_d4(s + 3)}, o, &iret);
      C_mltmi_micrnt(o.mno);
    }
  }
  if (release(o) && holder) unlist(o.hp);
}
}  // namespace

void C_parts_eraseph(int32_t iopt, ELMPTR h) {
  int32_t kind = 0;
  if (C_parts_ckphkind(h, &kind) != 0) return;
  erase_owner(iopt, h, true);
}

void C_parts_eraserd(ELMPTR d) {
  int32_t err = 1;
  C_mgqry_ptrchk(d, &err);
  if (err != 0 || vgk_elm_type(d.hp) != ELM_DETAIL) return;
  erase_owner(1, d, false);
}

void parts_int::end_deferred_unlisting() {
  std::vector<int32_t> at;
  at.swap(g_deferred.emptied);
  const int32_t m = g_deferred.mno;
  // A list replaced meanwhile (another content of the model) is left alone.
  if (at.empty() || !vgk_model_valid(m) || g_deferred.serial != vgk_model_serial(m)) return;
  const int32_t before = MD.cmno;
  C_mltmi_micrnt(m);
  std::sort(at.begin(), at.end());
  PartsList l;
  if (parts_list(&l)) take_out(l, at);
  if (before != 0 && vgk_model_valid(before)) C_mltmi_micrnt(before);
}

void C_parts_unlistbatch(int32_t open) {
  if (open != 0) {
    ++g_deferred.open;
  } else if (g_deferred.open > 0 && --g_deferred.open == 0) {
    end_deferred_unlisting();
  }
}

void C_parts_unlistnow() { end_deferred_unlisting(); }

int32_t C_parts_erasepa(int32_t iopt, ELMPTR p) {
  ELMPTR h{};
  if (!holder_of(p, &h)) return 0;
  const bool ref = vgk_elm_subtype(p.hp) == REF_PART_KIND;
  C_mltmi_micrnt(p.mno);
  if (int32_t st = C_parts_gtnestpa(ref ? 3 : 2, kTreeList, h, 0); st != 0) {
    C_parts_clrarea(1 << kTreeList);
    return st == VGK_E_NOMEM ? VGK_E_NOMEM : 1;
  }
  C_parts_clrcelpa(p, kTreeList);
  std::vector<int32_t> tree;
  for (chain_list* n = C_parts_gethead(kTreeList); n && n->data.header_ptr != 0; n = n->next)
    tree.push_back(n->data.header_ptr);
  C_parts_clrarea(1 << kTreeList);
  const int32_t top = C_parts_gttoppar();
  C_parts_sttoppar(0);
  for (size_t k = tree.size(); k-- > 0;) {
    C_mltmi_micrnt(p.mno);
    const ELMPTR x{p.mno, tree[k]};
    if (!used(x.hp) || vgk_elm_type(x.hp) != ELM_PART_HOLDER) continue;
    C_parts_eraseph(k == 0 && iopt != 1 ? 2 : 1, x);
  }
  // The reference details of the tree (collected with the detail
  // references) that nothing refers to any more.
  for (size_t k = tree.size(); ref && k-- > 1;) {
    const ELMPTR d{p.mno, tree[k]};
    int32_t err = 1;
    C_mgqry_ptrchk(d, &err);
    if (err == 0 && vgk_elm_type(d.hp) == ELM_DETAIL && vgk_payload(d.hp, 26) < 1) C_parts_eraserd(d);
  }
  C_parts_sttoppar(top);
  C_mltmi_micrnt(p.mno);
  return 0;
}
