// Set and attribute updates: members added to sets, set data and names,
// attributes linked both ways, attribute blocks trimmed, and the links
// between base splines and their offset splines; also the creation of an
// empty set that these need.
//
// Writes the set payloads, set blocks and attribute blocks of the model of
// the element given (made current); sets the model's modified mark.
// Invariants:
//   1. Both sides stay linked: a member added to a set has the set in its
//      set block; an attribute linked to an element is listed on both.
//   2. Counts read from the model are used only up to the room of their
//      block (EntityList), so a damaged count never reads or writes past it.
//   3. C_merpl_addmem checks the room for every block it grows before it
//      writes anything; a shortage leaves everything as it was.
#include "elmtypes.h"
#include "merpl.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "meqry.h"
#include <cstring>
#include <vector>

namespace {

// Payload word n of the block at a.
int32_t& payload_word(int32_t a, int32_t n) { return MD4D.base[a + 2 + n - 1]; }

void set_modified(int32_t mno) { C_mltmi_miattr(mno, 8, 1); }

// Data words a block growth of explen words at the end of block a
// (0: none, a new block of explen words) takes from the free area.
int64_t growth_need(int32_t a, int32_t len, int32_t explen) {
  if (a == 0) return int64_t(explen) + 2;
  return a + len == MODEL.mdatao ? explen : int64_t(len) + explen;
}

// Grows block `which` (2 main, 3 set, 4 attribute) of hp by explen words
// at its end; a missing block is created with explen payload words.
int32_t grow_at_end(int32_t which, ELMPTR p, int32_t explen) {
  const int32_t a = vgk_h4(p.hp + vgk_block_word(which));
  const int32_t plen = a != 0 ? vgk_d4(a) - 2 : 0;
  int32_t dp = 0;
  return C_mgcrt_expdata(which, p, explen, plen, &dp);
}

// Enters set header pointer `set` in the set block of member m (room made
// beforehand by the caller's check).
void link_member(int32_t mno, int32_t m, int32_t set) {
  EntityList s = entity_block(m, HW_SET);
  if (s.a != 0 && s.n + 3 < s.len) {
    payload_word(s.a, 0) = s.n + 1;
    payload_word(s.a, s.n + 1) = set;
    return;
  }
  if (grow_at_end(3, ELMPTR{mno, m}, 2) != 0) return;
  s = entity_block(m, HW_SET);
  if (s.a == 0) return;
  payload_word(s.a, 0) = s.n + 1;
  payload_word(s.a, s.n + 1) = set;
}

}  // namespace

void C_merpl_addmem(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr, int32_t* err) {
  *err = 2;
  if (!C_parts_modelm(setptr) || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  int32_t count = 0;
  for (; count < length; ++count) {
    ptrarr[count].mno = setptr.mno;
    if (ptrarr[count].hp == 0) break;
  }
  length = count;
  if (!entity_valid(setptr) || !vgk_is_set(vgk_elm_type(setptr.hp))) return;
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  if (m.a == 0) return;
  // Every new member must be an element that may be changed.
  for (int32_t k = 0; k < length; ++k)
    if (!entity_valid(ptrarr[k]) || !C_parts_modelm(ptrarr[k])) return;
  if (length <= 0) {
    *err = 0;
    return;
  }

  // Room for the set's growth and for every member's set block, at once.
  const int32_t n = m.n, L = m.len;
  const int32_t free_slots = L - n - 3;
  const int32_t grow = free_slots < length ? std::max(length - free_slots, n) : 0;
  int64_t need = grow > 0 ? growth_need(m.a, L, grow) : 0;
  for (int32_t k = 0; k < length; ++k) {
    const EntityList s = entity_block(ptrarr[k].hp, HW_SET);
    if (s.a == 0) need += 4;
    else if (s.n + 3 >= s.len) need += growth_need(s.a, s.len, 2);
  }
  if (need > VGK_AREA_MAX_WORDS) {
    *err = VGK_E_FULL;
    return;
  }
  C_mgqry_mfulck2(0, int32_t(need), err);
  if (*err != 0) return;
  C_mltmi_micrnt(setptr.mno);
  if (grow > 0) {
    if (int32_t st = grow_at_end(2, setptr, grow); st != 0) {
      *err = st;
      return;
    }
  }
  const int32_t a = vgk_h4(setptr.hp + HW_DATA1);
  if (n >= 1 && vgk_is_used_hp(payload_word(a, 1)) && vgk_elm_type(payload_word(a, 1)) == ELM_SET_DATA) ++offset;
  offset = std::max(offset, int32_t(0));
  const int32_t at = std::min(offset, n);
  for (int32_t slot = n; slot > at; --slot) payload_word(a, slot + length) = payload_word(a, slot);
  for (int32_t k = 0; k < length; ++k) payload_word(a, at + 1 + k) = ptrarr[k].hp;
  payload_word(a, 0) = n + length;
  for (int32_t k = 0; k < length; ++k) link_member(setptr.mno, ptrarr[k].hp, setptr.hp);
  *err = 0;
  set_modified(setptr.mno);
}

void C_merpl_putsdt(ELMPTR setptr, int32_t length, int32_t offset, const double* data, int32_t* err) {
  *err = 0;
  if (!C_parts_modelm(setptr)) return;
  int32_t type = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(setptr, &type, &kids, &parnts, &dtalen);
  if (type == 0 || type == ELM_USER_SET) return;
  const int32_t sub = (type >= ELM_CONSTRAINT_SET && type <= ELM_PARAM_DIM_SET_3032) ? 2 : 0;
  const int32_t sd = entity_set_data_member(entity_block(setptr.hp, HW_DATA1));
  if (sd != 0) {
    const ELMPTR e{setptr.mno, sd};
    if (!entity_valid(e)) {
      *err = 1;
      return;
    }
    C_mgrpl_insdat(e, 2 * length, 2 * offset, reinterpret_cast<const int32_t*>(data), err);
    return;
  }
  int32_t hd[8] = {ELM_SET_DATA, sub, 1, 0, 0, 0, 0, 0};
  int32_t name = 0;
  ELMPTR e{};
  if (sub == 2) C_mgoper_modset(1, 15);
  C_mgcrt_stoelm(hd, length, data, &name, &e, err);
  if (sub == 2) C_mgoper_modset(2, 15);
  if (*err != 0) return;
  C_merpl_addmem(setptr, 1, 0, &e, err);
}

// iret is the status of the write that names the set (0 done; 100 when the
// model is full, for instance), where the system's design leaves it as the
// caller set it unless the first member is invalid: a caller learns that
// the name was not written.
void C_merpl_putnam(ELMPTR setptr, const char* setnam, int32_t* iret) {
  if (C_mltmi_micrnt(setptr.mno) != 0 || !vgk_is_used_hp(setptr.hp) || vgk_elm_type(setptr.hp) != ELM_USER_SET) return;
  int32_t words[5];
  std::memcpy(words, setnam, sizeof words);
  const EntityList m = entity_block(setptr.hp, HW_DATA1);
  if (m.a != 0 && m.n >= 1 && m.at(1) != 0) {
    const ELMPTR first{setptr.mno, m.at(1)};
    if (!entity_valid(first)) {
      *iret = 1;
      return;
    }
    if (vgk_elm_type(first.hp) == ELM_SET_DATA) {
      *iret = C_mgrpl_replce_l(first, 5, 0, words);
      return;
    }
  }
  int32_t hd[8] = {ELM_SET_DATA, 1, 1, 0, 0, 0, 0, 0};
  int32_t name = 0;
  ELMPTR e{};
  C_mgoper_modset(1, 15);
  C_mgcrt_stoelm_l(hd, 5, words, &name, &e, iret);
  C_mgoper_modset(2, 15);
  if (*iret != 0) return;
  C_merpl_addmem(setptr, 1, 0, &e, iret);
}

void C_merpl_addatt(ELMPTR attptr, int32_t length, int32_t offset, ELMPTR* ptrarr, int32_t* iret) {
  *iret = 1;
  if (offset < 0 || length <= 0 || !entity_valid(attptr)) return;
  const bool is_att = vgk_elm_type(attptr.hp) == ELM_ELEMENT_LIST;
  const int32_t owner = vgk_h4(attptr.hp + HW_VIEW);
  for (int32_t k = 0; k < length; ++k) {
    ptrarr[k].mno = attptr.mno;
    if (!entity_valid(ptrarr[k]) || vgk_h4(ptrarr[k].hp + HW_VIEW) != owner) return;
    if ((vgk_elm_type(ptrarr[k].hp) == ELM_ELEMENT_LIST) == is_att) return;
  }
  C_mltmi_micrnt(attptr.mno);

  // attptr's block: insert length entries at the insertion position.
  EntityList b = entity_block(attptr.hp, HW_ATTRIB);
  const int32_t c = b.n;
  const int32_t at = std::min(offset, c);
  if (b.a == 0 || c + length > b.room()) {
    const int32_t step = b.a == 0 ? length + 1 : (b.len > 150 ? 150 : length);
    const int32_t explen = b.a == 0 ? step : std::max(step, c + length - b.room());
    if (grow_at_end(4, attptr, explen) != 0) {
      *iret = VGK_E_FULL;
      return;
    }
    b = entity_block(attptr.hp, HW_ATTRIB);
    if (b.a == 0) {
      *iret = VGK_E_FULL;
      return;
    }
  }
  for (int32_t slot = c; slot > at; --slot) payload_word(b.a, slot + length) = payload_word(b.a, slot);
  for (int32_t k = 0; k < length; ++k) payload_word(b.a, at + 1 + k) = ptrarr[k].hp;
  payload_word(b.a, 0) = c + length;

  // Back references, in list order.
  bool failed = false;
  for (int32_t k = 0; k < length && !failed; ++k) {
    const EntityList e = entity_block(ptrarr[k].hp, HW_ATTRIB);
    if (grow_at_end(4, ptrarr[k], e.a == 0 ? 2 : 1) != 0) {
      failed = true;
      break;
    }
    const EntityList g = entity_block(ptrarr[k].hp, HW_ATTRIB);
    const int32_t n = e.a == 0 ? 0 : e.n;
    payload_word(g.a, 0) = n + 1;
    payload_word(g.a, n + 1) = attptr.hp;
  }
  if (failed) {
    // Take out again every listed element that did not get its back entry.
    for (int32_t k = 0; k < length; ++k) {
      const EntityList e = entity_block(ptrarr[k].hp, HW_ATTRIB);
      if (e.a != 0 && e.n >= 1 && e.at(e.n) == attptr.hp) continue;
      const EntityList l = entity_block(attptr.hp, HW_ATTRIB);
      for (int32_t slot = 1; slot <= l.n; ++slot) {
        if (l.at(slot) != ptrarr[k].hp) continue;
        for (int32_t j = slot; j < l.n; ++j) payload_word(l.a, j) = payload_word(l.a, j + 1);
        payload_word(l.a, l.n) = 0;
        payload_word(l.a, 0) = l.n - 1;
        break;
      }
    }
    *iret = VGK_E_FULL;
    return;
  }
  *iret = 0;
  set_modified(attptr.mno);
}

void C_merpl_chgatt(ELMPTR att_ptr) {
  if (C_mltmi_micrnt(att_ptr.mno) != 0 || !vgk_is_used_hp(att_ptr.hp) || vgk_elm_type(att_ptr.hp) != ELM_ELEMENT_LIST)
    return;
  const EntityList b = entity_block(att_ptr.hp, HW_ATTRIB);
  if (b.a == 0 || b.len <= b.n + 3) return;
  const int32_t keep = b.n + 3;
  vgk_d4_put(b.a, keep);
  entity_free_words(b.a + keep, b.len - keep);
}

void C_mecrt_makset(int32_t type, int32_t dptr, int32_t savwds, int32_t* name, ELMPTR* setptr, int32_t* err) {
  *setptr = ELMPTR{0, 0};
  C_mgqry_mfulck(1, std::max(savwds, int32_t(1)) + 2, err);
  if (*err != 0) return;
  int32_t hd[8] = {type, dptr, 1, 0, 0, 0, 0, 0};
  const int32_t payload[2] = {0, 0};
  const bool user = type == ELM_USER_SET || (type >= ELM_CONSTRAINT_SET && type <= ELM_PARAM_DIM_SET_3032);
  if (user) C_mgoper_modset(1, 15);
  C_mgcrt_stoelm_l(hd, 2, payload, name, setptr, err);
  if (user) C_mgoper_modset(2, 15);
  if (*err != 0 || savwds <= 1) return;
  int32_t dp = 0;
  *err = C_mgcrt_expdata(2, *setptr, savwds - 1, 1, &dp);
}

void C_merpl_addosp(ELMPTR ospl, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(ospl)) return;
  C_mgqry_ptrchk(ospl, iret);
  if (*iret != 0) return;
  *iret = 1;
  const ELMPTR parent{ospl.mno, vgk_payload(ospl.hp, 10)};
  if (!entity_valid(parent)) return;
  const int32_t plen = entity_payload_len(parent.hp);
  if (plen < 2) return;
  int32_t count = vgk_payload(parent.hp, plen - 2);
  ELMPTR list{ospl.mno, vgk_payload(parent.hp, plen - 1)};
  if (count == 0 || list.hp == 0) {
    int32_t name = 0;
    C_mecrt_makset(ELM_SYSTEM_SET, 0, 3, &name, &list, iret);
    if (*iret != 0) return;
    count = 0;
  }
  if (!entity_valid(list)) {
    *iret = 1;
    return;
  }
  EntityList l = entity_block(list.hp, HW_DATA1);
  count = std::clamp(count, int32_t(0), l.room());
  if (l.len == count + 3) {
    if (grow_at_end(2, list, 1) != 0) {
      *iret = VGK_E_FULL;
      return;
    }
    l = entity_block(list.hp, HW_DATA1);
  }
  payload_word(l.a, count + 1) = ospl.hp;
  payload_word(l.a, 0) = count + 1;
  const int32_t words[2] = {count + 1, list.hp};
  *iret = C_mgrpl_replce_l(parent, 2, plen - 2, words);
}

int32_t C_merpl_chgoffsp(ELMPTR parspl, int32_t offnum, int32_t offsplist) {
  if (!entity_valid(parspl) || vgk_elm_type(parspl.hp) != ELM_SPLINE) return 1;
  const int32_t sub = vgk_elm_subtype(parspl.hp);
  const int32_t plen = entity_payload_len(parspl.hp);
  if (sub == 2 || sub == 3 || plen < 2) return 1;
  const int32_t words[2] = {offnum, offsplist};
  return C_mgrpl_replce_l(parspl, 2, plen - 2, words) == 0 ? 0 : 1;
}

int32_t C_merpl_chgparsp(ELMPTR offspl, ELMPTR parspl) {
  if (!entity_valid(offspl) || vgk_elm_type(offspl.hp) != ELM_SPLINE || vgk_elm_subtype(offspl.hp) != 2) return 1;
  return C_mgrpl_replce_l(offspl, 1, 10, &parspl.hp) == 0 ? 0 : 1;
}
