// Set removal: an element taken out of a set with the cascade that removes
// sets left empty (or, for a user set, left with only its name member) from
// the sets that own them; all members of a set at once; a set prepared for
// deletion; options applied to every member; the set-data member's doubles;
// an offset spline taken from its base spline.
//
// Works on the model of the set (made current) and the active model where
// said. Invariants: a set's member list and each member's set block name
// each other; a block shortened in place has the words behind it zeroed; a
// block left empty is abandoned (back pointer 0) and its pointer cleared.
// The cascade keeps its own stack (no recursion, no depth limit), and
// emptying a set of n members is linear.
#include "elmstore.h"
#include "elmtypes.h"
#include "entity/entity_int.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"

#include <vector>

namespace {

bool same_model_changeable(ELMPTR set, ELMPTR elm) {
  return set.mno == elm.mno && C_mltmi_micrnt(set.mno) == 0 && C_parts_modelm(set) != 0;
}

// Takes one entry `hp` out of the count-prefixed list at a: later entries
// move down, the last slot is zeroed; false when it is not there.
bool take_one(int32_t a, int32_t hp) {
  const EntityList l = entity_list(a);
  if (l.a == 0) return false;
  for (int32_t i = 1; i <= l.n; ++i) {
    if (l.at(i) != hp) continue;
    for (int32_t j = i; j < l.n; ++j) vgk_d4_put(a + 2 + j, vgk_d4(a + 3 + j));
    vgk_d4_put(a + 2 + l.n, 0);
    vgk_d4_put(a + 2, l.n - 1);
    return true;
  }
  return false;
}

// Takes the set out of the member's set block: shortened by one word, or
// abandoned (set_ptr 0) when it lists no set any more.
void leave_set(ELMPTR member, int32_t set_hp) {
  const int32_t a = vgk_h4(member.hp + HW_SET);
  if (!take_one(a, set_hp)) return;
  const int32_t c = vgk_d4(a + 2);
  if (c > 0) {
    const int32_t L = vgk_d4(a);
    vgk_d4_put(a + L - 1, 0);
    vgk_d4_put(a, L - 1);
  } else {
    vgk_d4_put(a + 1, 0);
    vgk_h4_put(member.hp + HW_SET, 0);
  }
}

// The set's block after `removed` slots left it: shortened, the words
// behind zeroed.
void shorten_set(int32_t set_hp, int32_t removed) {
  const int32_t a = vgk_h4(set_hp + HW_DATA1);
  const int32_t L = vgk_d4(a);
  const int32_t keep = std::max(L - removed, int32_t(3));
  for (int32_t k = a + keep; k < a + L; ++k) vgk_d4_put(k, 0);
  vgk_d4_put(a, keep);
}

bool is_set_data(int32_t hp) { return vgk_is_used_hp(hp) && vgk_elm_type(hp) == ELM_SET_DATA; }

// What is left of a set after removals: 2 empty (erased by the cascade once
// no set owns it, so that erasing never recurses through the owners), 3 a
// user set reduced to its name member and the member erased, else 0.
int32_t settle(ELMPTR set, int32_t count, int32_t removed) {
  if (count == 0) {
    if (vgk_elm_type(set.hp) == ELM_SYSTEM_SET && vgk_elm_subtype(set.hp) == 2 && MODEL.mcurd != 0 &&
        vgk_elm_type(MODEL.mcurd) == ELM_DETAIL && vgk_elm_subtype(MODEL.mcurd) == 1)
      C_mgrpl_chgsgt(ELMPTR{set.mno, MODEL.mcurd}, 0);
    return 2;
  }
  shorten_set(set.hp, removed);
  const EntityList m = entity_block(set.hp, HW_DATA1);
  if (count == 1 && vgk_elm_type(set.hp) == ELM_USER_SET && is_set_data(m.at(1))) {
    const ELMPTR name{set.mno, m.at(1)};
    const int32_t s = vgk_h4(name.hp + HW_SET);
    if (vgk_block_sane(s)) vgk_d4_put(s + 1, 0);
    vgk_h4_put(name.hp + HW_SET, 0);
    C_merpl_setersb(0, name);
    int32_t err = 0;
    C_mgers_erasex(name, &err);
    return 3;
  }
  return 0;
}

// Erases a set the cascade has taken out of every owner. An empty set (2)
// goes through the ordinary erase, which keeps a set whose erase barrier is
// set; a user set reduced to its name (3) has its numbering gap closed and
// its barrier cleared before it goes.
void erase_emptied(ELMPTR set, int32_t code) {
  if (code == 3 && vgk_is_used_hp(set.hp)) {
    int32_t no = 0, iret = 0;
    ELMPTR s = set;
    C_meqry_setchk(1, &s, &no, &iret);
    if (iret == 0 && no > 0) C_meqry_setchk(4, &s, &no, &iret);
  }
  if (!vgk_is_used_hp(set.hp) || vgk_h4(set.hp + HW_DATA1) == 0) return;  // gone already
  int32_t err = 0;
  if (code == 2) {
    C_mgers_erasee(set, &err);
  } else {
    C_merpl_setersb(0, set);
    C_mgers_erasex(set, &err);
  }
}

// The cascade above a set that the single step left with code 2 or 3: the
// set leaves every set owning it (depth first, an owner left empty or
// name-only in turn), then goes itself. An explicit stack: no depth limit.
void cascade(ELMPTR set, int32_t code) {
  struct Frame {
    ELMPTR set;
    int32_t code;
  };
  std::vector<Frame> stack = {{set, code}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    C_mltmi_micrnt(f.set.mno);
    const int32_t sb = vgk_is_used_hp(f.set.hp) ? vgk_h4(f.set.hp + HW_SET) : 0;
    const EntityList owners = entity_list(sb);
    if (owners.a != 0 && owners.n > 0) {
      const ELMPTR owner{f.set.mno, owners.at(1)};
      int32_t iret = 1;
      C_meers_delmex(owner, f.set, &iret);
      if (iret == 1) {  // an owner that does not list it: drop the entry
        leave_set(f.set, owner.hp);
      } else if (iret >= 2) {
        stack.push_back({owner, iret});
      }
      continue;
    }
    const Frame done = f;
    stack.pop_back();
    erase_emptied(done.set, done.code);
  }
}

}  // namespace

void C_meers_delmex(ELMPTR setptr, ELMPTR elmptr, int32_t* iret) {
  *iret = 1;
  if (!same_model_changeable(setptr, elmptr) || !vgk_is_used_hp(setptr.hp)) return;
  if (!vgk_is_set(vgk_elm_type(setptr.hp))) return;
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  if (m.a == 0 || m.n < 1) return;
  int32_t n = m.n, removed = 0;
  for (int32_t i = 1; i <= n;) {
    if (vgk_d4(m.a + 2 + i) != elmptr.hp) {
      ++i;
      continue;
    }
    for (int32_t j = i; j < n; ++j) vgk_d4_put(m.a + 2 + j, vgk_d4(m.a + 3 + j));
    vgk_d4_put(m.a + 2 + n, 0);
    --n;
    ++removed;
  }
  if (removed == 0) return;
  if (vgk_is_used_hp(elmptr.hp)) leave_set(elmptr, setptr.hp);
  vgk_d4_put(m.a + 2, n);
  *iret = settle(setptr, n, removed);
  C_mltmi_miattr(setptr.mno, 8, 1);
}

void C_meers_delmem(ELMPTR setptr, ELMPTR elmptr, int32_t* iret) {
  *iret = 1;
  if (!same_model_changeable(setptr, elmptr)) return;
  C_meers_delmex(setptr, elmptr, iret);
  if (*iret >= 2) cascade(setptr, *iret);
}

namespace {

// Every member taken out of the set in one pass, with the result of taking
// them out one at a time from the front: the set goes when it is empty, or
// when a user set is left with only its name member in the last slot.
// Returns the cascade code (0 when nothing was to remove).
int32_t empty_set(ELMPTR set) {
  if (!vgk_is_used_hp(set.hp) || !vgk_is_set(vgk_elm_type(set.hp)) || C_parts_modelm(set) == 0) return 0;
  const EntityList m = entity_block(set.hp, HW_DATA1);
  if (m.a == 0 || m.n < 1) return 0;
  const int32_t n = m.n;
  const bool name_last = vgk_elm_type(set.hp) == ELM_USER_SET && n >= 2 && is_set_data(m.at(n)) &&
                         [&] {
                           for (int32_t i = 1; i < n; ++i)
                             if (m.at(i) == m.at(n)) return false;
                           return true;
                         }();
  const int32_t take = name_last ? n - 1 : n;
  for (int32_t i = 1; i <= take; ++i) {
    const int32_t hp = m.at(i);
    if (vgk_is_used_hp(hp)) leave_set(ELMPTR{set.mno, hp}, set.hp);
  }
  for (int32_t i = 1; i <= n - take; ++i) vgk_d4_put(m.a + 2 + i, m.at(take + i));
  for (int32_t i = n - take + 1; i <= n; ++i) vgk_d4_put(m.a + 2 + i, 0);
  vgk_d4_put(m.a + 2, n - take);
  C_mltmi_miattr(set.mno, 8, 1);
  return settle(set, n - take, take);
}

}  // namespace

void C_meers_delset(ELMPTR setptr, int32_t) {
  if (C_mltmi_micrnt(setptr.mno) != 0) return;
  const int32_t code = empty_set(setptr);
  if (code >= 2) cascade(setptr, code);
}

void C_meers_setdel(ELMPTR setptr) {
  if (!vgk_model_valid(MD.amno) || setptr.mno != MD.amno || C_mltmi_micrnt(setptr.mno) != 0) return;
  if (!vgk_is_used_hp(setptr.hp) || !vgk_is_set(vgk_elm_type(setptr.hp))) return;
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  for (int32_t i = 1; i <= m.n; ++i) {
    if (!vgk_is_used_hp(m.at(i))) continue;
    int32_t iret = 0;
    C_meqry_seters(ELMPTR{setptr.mno, m.at(i)}, setptr, &iret);
  }
  const EntityList owners = entity_block(setptr.hp, HW_SET);
  for (int32_t k = owners.n; k > 0; --k) {
    const EntityList now = entity_block(setptr.hp, HW_SET);
    if (now.a == 0 || now.n == 0) break;
    int32_t iret = 0;
    C_meers_delmem(ELMPTR{setptr.mno, now.at(1)}, setptr, &iret);
    if (iret == 1) leave_set(setptr, now.at(1));
  }
  C_merpl_setersb(0, setptr);
  if (vgk_elm_type(setptr.hp) == ELM_USER_SET) {
    int32_t no = 0, iret = 0;
    ELMPTR s = setptr;
    C_meqry_setchk(1, &s, &no, &iret);
    if (iret == 0 && no > 0) C_meqry_setchk(4, &s, &no, &iret);
  }
}

void C_meers_delsdt(ELMPTR setptr, int32_t length, int32_t offset) {
  if (length <= 0 || offset < 0 || C_parts_modelm(setptr) == 0 || !entity_valid(setptr)) return;
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  int32_t sdt = 0;
  for (int32_t i = 1; i <= m.n && sdt == 0; ++i) {
    const int32_t hp = m.at(i);
    if (hp == 0) return;
    if (is_set_data(hp)) sdt = hp;
  }
  if (sdt == 0) return;
  const ELMPTR d{setptr.mno, sdt};
  C_mgers_deldat(d, 2 * length, 2 * offset);
  if (entity_payload_len(sdt) > 0) return;
  int32_t iret = 0, err = 0;
  C_meers_delmem(setptr, d, &iret);
  C_mgers_erasee(d, &err);
}

void C_meers_delosp(ELMPTR ospl, int32_t* iret) {
  *iret = 1;
  if (C_parts_modelm(ospl) == 0 || !entity_valid(ospl) || vgk_elm_type(ospl.hp) != ELM_SPLINE ||
      vgk_elm_subtype(ospl.hp) != 2)
    return;
  if (C_mgqry_getersb(ospl) == 1) {
    *iret = 3;
    return;
  }
  *iret = 0;
  int32_t err = 0;
  const ELMPTR parent{ospl.mno, C_meqry_getparsp(ospl)};
  if (!vgk_is_used_hp(parent.hp) || vgk_elm_type(parent.hp) != ELM_SPLINE) {
    C_mgers_erasez(ospl, &err);
    return;
  }
  const int32_t plen = entity_payload_len(parent.hp);
  int32_t count = vgk_payload(parent.hp, plen - 2), list = vgk_payload(parent.hp, plen - 1);
  // The list keeps its count in payload word 0 and the offset splines from
  // word 1 on.
  if (list != 0 && vgk_is_used_hp(list) && count > 1) {
    const int32_t a = vgk_h4(list + HW_DATA1);
    while (take_one(a, ospl.hp)) --count;
  } else if (list != 0 && vgk_is_used_hp(list)) {
    const EntityList l = entity_block(list, HW_DATA1);
    if (l.room() >= 1 && l.at(1) == ospl.hp) {
      C_mgers_erasee(ELMPTR{ospl.mno, list}, &err);
      count = list = 0;
    }
  } else {
    count = list = 0;
  }
  C_mgers_erasez(ospl, &err);
  (void)C_merpl_chgoffsp(parent, count, list);
}

int32_t C_meers_setutl(ELMPTR setptr, int32_t iopt) {
  if (C_mltmi_micrnt(setptr.mno) != 0 || !vgk_is_used_hp(setptr.hp) || !vgk_is_set(vgk_elm_type(setptr.hp)))
    return 0;
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  std::vector<ELMPTR> members;
  for (int32_t i = 1; i <= m.n; ++i)
    if (vgk_is_used_hp(m.at(i))) members.push_back(ELMPTR{setptr.mno, m.at(i)});
  auto each = [&](auto fn) {
    for (const ELMPTR& e : members)
      if (vgk_is_used_hp(e.hp) && vgk_h4(e.hp + HW_DATA1) != 0) fn(e);
  };
  switch (iopt) {
    case 3: C_mgrpl_flgset(setptr, 2, 1); C_mgrpl_flgset(setptr, 1, 1); break;
    case 4: case 5: {
      if (MD.cmno != MD.amno) break;
      int32_t err = 0;
      if (members.empty()) {
        C_mgers_erasee(setptr, &err);
        break;
      }
      for (const ELMPTR& e : members) {
        if (vgk_elm_type(e.hp) != ELM_SPLINE || vgk_elm_subtype(e.hp) != 2) continue;
        int32_t iret = 0;
        C_meers_delmem(setptr, e, &iret);
        C_meers_delosp(e, &iret);
      }
      // The rest leave the set in one pass and are erased; the set goes
      // with its last member.
      std::vector<ELMPTR> rest;
      const EntityList now = entity_block(setptr.hp, HW_DATA1);
      for (int32_t i = 1; i <= now.n; ++i)
        if (vgk_is_used_hp(now.at(i))) rest.push_back(ELMPTR{setptr.mno, now.at(i)});
      const int32_t code = empty_set(setptr);
      for (const ELMPTR& e : rest) C_mgers_erasee(e, &err);
      if (code >= 2) cascade(setptr, code);
      break;
    }
    case 6: case 16:
      C_mgrpl_flgset(setptr, 3, 1);
      each([&](ELMPTR e) { C_mgrpl_sho(iopt == 6 ? 1 : 11, e, 0); });
      break;
    case 7: case 17:
      C_mgrpl_flgset(setptr, 3, 0);
      each([&](ELMPTR e) { C_mgrpl_sho(iopt == 7 ? 2 : 12, e, 0); });
      break;
    case 9: each([](ELMPTR e) { C_mgrpl_flgset(e, 4, 1); }); C_mgrpl_flgset(setptr, 4, 1); break;
    case 10: each([](ELMPTR e) { C_mgrpl_flgset(e, 1, 1); }); C_mgrpl_flgset(setptr, 1, 1); break;
    case 11: each([](ELMPTR e) { C_mgrpl_flgset(e, 1, 0); }); C_mgrpl_flgset(setptr, 1, 0); break;
    case 12: each([](ELMPTR e) { C_mgrpl_flgset(e, 3, 1); }); C_mgrpl_flgset(setptr, 3, 1); break;
    default: break;  // 2, 8: display calls, empty here
  }
  return 0;
}

int32_t C_meoper_dcptbl(ELMPTR ptr, int32_t* ier, int32_t) {
  *ier = 1;
  if (C_parts_modelm(ptr) == 0 || !entity_valid(ptr) || vgk_elm_type(ptr.hp) != ELM_HATCH) return 1;
  *ier = -1;
  const int32_t patno = vgk_half_of(vgk_payload(ptr.hp, 0), 1);
  if (patno <= 0) return -1;
  ELMPTR tbl{};
  if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &tbl) != 0 || !entity_valid(tbl)) return -1;
  // Entries {block, number (low half) and count (high half)}.
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1), plen = entity_payload_len(tbl.hp);
  for (int32_t k = 0; k + 1 < plen; k += 2) {
    const int32_t w = vgk_d4(a + 3 + k);
    if (vgk_half_of(w, 1) != vgk_half_of(patno, 1)) continue;
    const int32_t count = vgk_half_of(w, 0) - 1;
    vgk_d4_put(a + 3 + k, int32_t((uint32_t(count) << 16) | (uint32_t(w) & 0xFFFFu)));
    *ier = 0;
    return 0;
  }
  return -1;
}
