// Part creation: a part holder entered in the parts list, the part element
// that places a holder in a container, and a reference detail.
//
// Writes the current model through the element store and the header-to-
// ordinal index of the cell index.
// Invariant: a holder is entered in exactly one slot of the parts list.
#include "parts_int.h"
#include "entity_svc.h"
#include "group.h"
#include <algorithm>

using namespace parts_int;

namespace {
// The lowest slot that can be free in the parts list: every slot below it
// is used. Trusted only while the list is the one it was remembered for:
// the same model content (vgk_model_serial: a load, an emptied model or a
// header compaction makes it new), list address, slot count and block
// length, and no write of a parts list through the element store's data
// replacements since. The holder creation and erase write the slots
// themselves and keep the hint; the stores of other elements leave it (a
// part copy stores each holder's contents between its creations). Where
// it is not trusted, the literal scan from slot 1 is used.
struct FreeSlotHint {
  uint32_t serial = 0, writes = 0;  // no content has serial 0
  int32_t a = 0, n = -1, len = 0, from = 1;
  bool matches(const PartsList& l) const {
    return serial == vgk_model_serial(MD.cmno) && writes == vgk_rpl_parts_list_writes() && a == l.a && n == l.n &&
           len == vgk_d4(l.a);
  }
} g_hint;
}  // namespace

namespace parts_int {
bool free_slot_hint(const PartsList& l, int32_t* from) {
  if (!g_hint.matches(l)) return false;
  *from = g_hint.from;
  return true;
}

void remember_free_slot(const PartsList& l, int32_t from) {
  g_hint = FreeSlotHint{vgk_model_serial(MD.cmno), vgk_rpl_parts_list_writes(), l.a, l.n, vgk_d4(l.a), from};
}
}  // namespace parts_int

namespace {
// Colour of a new part's holder in part-model mode: 128 inside the
// current part, else 129.
int32_t part_model_colour(int32_t part) {
  for (int32_t steps = 0, e = part; steps <= 101 && used(e); ++steps) {
    const int32_t o = vgk_h4(e + HW_VIEW);
    if (vgk_elm_type(o) != ELM_PART_HOLDER) return 129;
    if (o == MODEL.mcurp) return 128;
    e = vgk_payload(o, PH_PART);
  }
  return 129;
}

// After a creation: slots below `from` are used.
void remember(int32_t from) {
  PartsList l;
  if (parts_list(&l)) remember_free_slot(l, from);
}

// One more slot at the end of the parts list: the block keeps spare words
// beyond the slot count (zero, read by nobody), grown by half its size
// when full, so adding n parts copies the list O(log n) times.
int32_t add_slot(PartsList& l) {
  const int32_t plen = vgk_d4(l.a) - 2;  // count word and slot words
  if (l.n + 1 >= plen) {
    int32_t room = 0;
    C_mgqry_mfulck(0, plen + 48, &room);
    if (room != 0) return VGK_E_FULL;
    int32_t at = 0;
    if (C_mgcrt_expdata(2, l.ptr, std::max(int32_t(1), plen / 2), plen, &at) != 0) return VGK_E_FULL;
    if (!parts_list(&l)) return VGK_E_FULL;
  }
  vgk_d4_put(l.a + 2 + l.n + 1, 0);
  vgk_d4_put(l.a + 2, l.n + 1);
  return 0;
}

void set_owner_slots(int32_t hp) {
  const int32_t a = vgk_h4(hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) vgk_d4_put(a + 2 + k, hp);
}
}  // namespace

int32_t C_parts_createph(int32_t iopt, int32_t sub_type, const double* axis, ELMPTR* out) {
  *out = ELMPTR{0, 0};
  if (C_mltmi_micrnt(MD.cmno) != 0 || !vgk_model_valid(MD.cmno)) return VGK_E_FULL;
  int32_t room = 0;
  C_mgqry_mfulck(2, 45, &room);
  if (room != 0) return VGK_E_FULL;
  const bool drag = GPCOM.drug_display != 0;
  end_deferred_unlisting();  // the slots as the erasures one by one leave them
  PartsList l;
  const bool have_list = parts_list(&l);
  int32_t slot = 0, from = 1;
  if (have_list && free_slot_hint(l, &from)) from = std::clamp(from, int32_t(1), l.n + 1);
  for (int32_t k = from; have_list && k <= l.n && slot == 0; ++k)
    if (l.slot(k) == 0) slot = k;
  if (slot == 0 && !drag) {
    if (!have_list) return VGK_E_FULL;
    if (add_slot(l) != 0) return VGK_E_FULL;
    slot = l.n + 1;
  }
  const int32_t header[8] = {ELM_PART_HOLDER, sub_type, 1, 0, 0, 0, 0, 0};
  ELMPTR h{};
  if (C_mgcrt_stodata(header, PH_WORDS + 2, &h) != 0) return VGK_E_FULL;
  if (!drag && C_cel_adpaidx(slot, h.hp) != 0) {
    C_parts_eraseph(1, h);
    return VGK_E_NOMEM;
  }
  set_owner_slots(h.hp);
  if (iopt == 1) {
    Scope scope;
    own(h.hp);
    const int32_t ctrf = C_parts_gtctrfpa();
    if (sub_type == REF_PART_KIND) C_parts_stctrfpa(1);
    int32_t hd[8] = {ELM_AXIS, 0, 0, 0, 0, 0, 0, 0};
    int32_t name = 0, err = 0;
    ELMPTR ax{};
    C_mgcrt_stoelm(hd, 5, axis, &name, &ax, &err);
    C_parts_stctrfpa(ctrf);
    C_mgrpl_updat(1);
    if (err == 0) {
      vgk_d4_put(vgk_h4(h.hp + HW_DATA1) + 2 + PH_OWNAXIS, ax.hp);
      vgk_d4_put(vgk_h4(h.hp + HW_DATA1) + 2 + PH_CURAXIS, ax.hp);
    }
  }
  if (!drag && parts_list(&l)) {
    vgk_d4_put(l.a + 2 + slot, h.hp);
    remember(slot + 1);
  }
  *out = h;
  return 0;
}

int32_t C_parts_createp(int32_t sub_type, ELMPTR h, ELMPTR vdp, const double* axis, ELMPTR* out) {
  *out = ELMPTR{0, 0};
  if (h.mno != MD.cmno || vdp.mno != MD.cmno) return 1;
  int32_t kind = 0;
  if (int32_t st = C_parts_ckphkind(h, &kind); st != 0) return st;
  const int32_t chk = C_parts_ckphkind(vdp, &kind);
  if (chk == 22) {
    if (!is_container(vgk_elm_type(vdp.hp))) return 1;
  } else if (chk != 0) {
    return 1;
  }
  int32_t status = 0;
  PartsList before;
  int32_t from = 1;
  const bool hint_held = parts_list(&before) && free_slot_hint(before, &from);
  {
    Scope scope;
    own(vdp.hp);
    int32_t words[PA_WORDS] = {};
    std::memcpy(words, axis, 5 * sizeof(double));
    words[PA_HOLDER] = h.hp;
    int32_t hd[8] = {ELM_PART, sub_type, 1, 0, 0, 0, 0, 0};
    int32_t name = 0;
    if (GPCOM.drug_display != 0) C_mgcrt_stoelt_l(hd, PA_WORDS, words, &name, out, &status);
    else C_mgcrt_stoelm_l(hd, PA_WORDS, words, &name, out, &status);
    if (status == 0) {
      const int32_t a = vgk_h4(h.hp + HW_DATA1);
      vgk_d4_put(a + 2 + PH_PART, out->hp);
      vgk_d4_put(a + 2 + PH_REFCOUNT, vgk_d4(a + 2 + PH_REFCOUNT) + 1);
      if (C_parts_ckpartmd(1, MD.cmno)) C_mgrpl_chghcolr(h, part_model_colour(out->hp));
      if (hint_held) remember(from);  // the part element leaves the parts list as it was
    } else {
      *out = ELMPTR{0, 0};
    }
  }
  return status;
}

int32_t C_parts_createrd(ELMPTR* out) {
  const int32_t header[8] = {ELM_DETAIL, REF_DETAIL_SUBTYPE, 1, 0, 0, 0, 0, 0};
  if (C_mgcrt_stodata(header, 30, out) != 0) return VGK_E_FULL;
  set_owner_slots(out->hp);
  return 0;
}
