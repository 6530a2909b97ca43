// Part model: the parts blocks PARTSC3 and PARTSCOM, the element checks
// every parts operation starts with, identifier and descriptor blank
// tests, and the shared helpers of the parts files (parts list, saved
// state, hand release of elements, part data records).
//
// Reads and writes the current model through the element store; PARTSC1
// (kernel/entity/parts.cpp) for parts_modelm.
// Invariant: checks change nothing in the model (they may change which
// model is current).
#include "parts_int.h"
#include "entity_svc.h"
#include "subcore.h"
#include <algorithm>

PARTSC3_BLOCK PARTSC3 = {.view = {'P', 'V'}, .chklkf = 1};
PARTSCOM_BLOCK PARTSCOM = {.ref_count = 100, .separator = '.', .org_read = 0};

namespace parts_int {

// While this is true, C_parts_translpa returns without walking, so a part met inside a running
// walk does not have its tree moved a second time.
bool g_walking = false;

// Fills *l only on success, so callers must test the result before using it.
bool parts_list(PartsList* l) {
  ELMPTR e{};
  if (C_meqry_getmdlh(ELM_PARTS_LIST, &e) != 0 || !used(e.hp)) return false;
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  // A block shorter than its three leading words is refused; this also keeps the upper bound of
  // the clamp below from going negative.
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return false;
  l->ptr = e;
  l->a = a;
  // The stored count is cut to what the block can hold: a block of 10 words claiming 9 slots gives
  // n = 7.
  l->n = std::clamp(vgk_d4(int64_t(a) + 2), int32_t(0), vgk_d4(a) - 3);
  return true;
}

Scope::Scope() : mno_(MD.cmno) {
  if (vgk_model_valid(mno_)) {
    C_meqry_getvdp(&vord_, &vd_, &mcurp_, &stoelm_);
    curaxp_ = MODEL.curaxp;
    mcurv_ = MODEL.mcurv;
    mcurd_ = MODEL.mcurd;
  }
  // Paired with the call with 2 in the destructor, which is made on both of its branches.
  C_mgoper_rsttrv(1);
  modelm_ = C_parts_gtmodelm();
  C_parts_stmodelm(1);
}

// Puts back the current view, detail, part and store owner saved by the constructor, but only if
// the model is still valid and can be made current. Work inside the scope may have erased
// elements, so saved pointers are tested before reuse.
Scope::~Scope() {
  if (vgk_model_valid(mno_) && C_mltmi_micrnt(mno_) == 0) {
    C_mgoper_rsttrv(2);
    MODEL.mcurv = mcurv_;
    MODEL.mcurd = used(mcurd_) ? mcurd_ : 0;
    MODEL.curaxp = curaxp_;
    // A part erased meanwhile is no longer current.
    const bool part_ok = mcurp_ != 0 && used(mcurp_) && vgk_elm_type(mcurp_) == ELM_PART_HOLDER;
    MODEL.mcurp = part_ok ? mcurp_ : 0;
    // A store owner that has lost its data block cannot be used again; the current part, or 0,
    // takes its place.
    const bool owner_ok = stoelm_ != 0 && used(stoelm_) && vgk_h4(stoelm_ + HW_DATA1) != 0;
    MODEL.stoelm_ph = owner_ok ? stoelm_ : MODEL.mcurp;
  } else {
    C_mgoper_rsttrv(2);
  }
  C_parts_stmodelm(modelm_);
}

// Makes hp the place where new elements are stored. A holder goes into mcurd just as a detail
// does, while mcurv keeps its value. Nothing is restored here, so callers that need the old state
// hold a Scope.
void own(int32_t hp) {
  if (vgk_elm_type(hp) == ELM_VIEW) {
    MODEL.mcurd = 0;
    MODEL.mcurv = hp;
  } else {
    MODEL.mcurd = hp;
  }
  MODEL.stoelm_ph = hp;
}

bool release(ELMPTR e) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  if (err != 0) return false;
  const int32_t hp = e.hp;
  for (int32_t w : {HW_DATA1, HW_DATA2, HW_SET, HW_ATTRIB}) {
    const int32_t a = vgk_h4(hp + w);
    // The word after the block's start names its owner. It is cleared only if it names this
    // element, so a block that belongs to another element keeps its link.
    if (vgk_block_sane(a) && vgk_d4(a + 1) == hp) vgk_d4_put(a + 1, 0);
  }
  vgk_h4_put(hp, MODEL.mfree);
  MODEL.mfree = hp;
  // Starts at word 1 because word 0 now holds the link to the next free header; clearing it would
  // cut the free chain.
  for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  return true;
}

// C_parts_ckpaptr checks only the part and copies the holder pointer unchecked, so the holder gets
// its own kind check here.
bool holder_of(ELMPTR p, ELMPTR* h) {
  int32_t kind = 0;
  if (C_parts_ckpaptr(p, h) != 0) return false;
  return C_parts_ckphkind(*h, &kind) == 0;
}

// Slots count from 1 and 0 means not found. The position from the cell is only a hint: it counts
// if that slot really holds hp, otherwise the whole list is searched.
int32_t slot_of(const PartsList& l, int32_t hp) {
  const int32_t p = vgk_cel_position(MD.cmno, hp);
  if (p >= 1 && p <= l.n && l.slot(p) == hp) return p;
  for (int32_t k = 1; k <= l.n; ++k)
    if (l.slot(k) == hp) return k;
  return 0;
}

int32_t read_record(ELMPTR holder, int32_t subid, int32_t words, void* out) {
  // At least one word is allocated, so the buffer pointer stays valid for a request of zero words.
  std::vector<int32_t> buf(size_t(std::max(words, 1)));
  int32_t got = 0;
  if (C_mgqry_retadta(holder, words, 1, subid, &got, buf.data()) == 1) return -1;
  std::memcpy(out, buf.data(), size_t(got) * 4);
  return got;
}

int32_t write_record(ELMPTR holder, int32_t subid, int32_t words, const void* data) {
  std::vector<int32_t> buf(size_t(std::max(words, 1)));
  std::memcpy(buf.data(), data, size_t(words) * 4);
  return C_mgrpl_repadta(holder, 1, subid, words, buf.data()) == 0 ? 0 : VGK_E_FULL;
}

}  // namespace parts_int

using namespace parts_int;

// ---- element checks ---------------------------------------------------------------------

int32_t C_parts_ckpakind(ELMPTR p, int32_t* kind) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  if (err != 0) return 1;
  const int32_t k = vgk_elm_subtype(p.hp);
  if (vgk_elm_type(p.hp) != ELM_PART || !is_kind(k)) return 21;
  *kind = k;
  return 0;
}

int32_t C_parts_ckphkind(ELMPTR h, int32_t* kind) {
  *kind = 0;
  int32_t err = 1;
  C_mgqry_ptrchk(h, &err);
  if (err != 0) return 1;
  const int32_t k = vgk_elm_subtype(h.hp);
  if (vgk_elm_type(h.hp) != ELM_PART_HOLDER || !is_kind(k)) return 22;
  *kind = k;
  return 0;
}

// Leaves *parts_h_ptr unchanged when the check fails.
int32_t C_parts_ckpaptr(ELMPTR check_ptr, ELMPTR* parts_h_ptr) {
  int32_t kind = 0;
  const int32_t st = C_parts_ckpakind(check_ptr, &kind);
  if (st == 0) *parts_h_ptr = ELMPTR{check_ptr.mno, vgk_payload(check_ptr.hp, PA_HOLDER)};
  return st;
}

int32_t C_parts_ckphptr(ELMPTR check_ptr, ELMPTR* parts_ptr) {
  int32_t kind = 0;
  const int32_t st = C_parts_ckphkind(check_ptr, &kind);
  if (st == 0) *parts_ptr = ELMPTR{check_ptr.mno, vgk_payload(check_ptr.hp, PH_PART)};
  return st;
}

// The last digit of the kind picks the class: 21 gives 2 and 12 gives 4. Kinds ending in 0 give 1,
// except the reference kind, which gives 3; 0 means not a valid holder.
int32_t C_parts_ckphclas(ELMPTR h) {
  int32_t kind = 0;
  if (C_parts_ckphkind(h, &kind) != 0) return 0;
  switch (kind % 10) {
    case 0: return kind == REF_PART_KIND ? 3 : 1;
    case 1: return 2;
    case 2: return 4;
    default: return 5;
  }
}

static int32_t marked(ELMPTR p, bool linked_unmarked) {
  if (C_mltmi_micrnt(p.mno) != 0 || vgk_elm_type(p.hp) != ELM_PART) return 0;
  const int32_t k = vgk_elm_subtype(p.hp);
  const bool mark = (vgk_h4(p.hp) & 0xFF) != 0;
  // With linked_unmarked set, a linked part counts as unmarked even if its mark byte is set. This
  // is the sole difference between C_parts_ckmarkpa and C_parts_ckmarkp2.
  if ((k >= 10 && k <= 13) || (k >= 20 && k <= 23)) return (mark && !(linked_unmarked && is_linked_kind(k))) ? 1 : 0;
  if (k == REF_PART_KIND) return (mark || ((vgk_h4(p.hp + HW_STATUS) >> VGK_ST_NBXB) & 1)) ? 1 : 0;
  return 1;
}
int32_t C_parts_ckmarkpa(ELMPTR p) { return marked(p, false); }
int32_t C_parts_ckmarkp2(ELMPTR p) { return marked(p, true); }

int32_t C_parts_cknrefpa(ELMPTR p) {
  if (C_mltmi_micrnt(p.mno) != 0 || vgk_elm_type(p.hp) != ELM_PART) return 0;
  return is_plain_kind(vgk_elm_subtype(p.hp)) && (vgk_h4(p.hp) & 0xFF) != 0 ? 1 : 0;
}

int32_t C_parts_cklnkprt(ELMPTR p) {
  if (C_mltmi_micrnt(p.mno) != 0 || !used(p.hp)) return 0;
  const int32_t t = vgk_elm_type(p.hp);
  return (t == ELM_PART || t == ELM_PART_HOLDER) && is_linked_kind(vgk_elm_subtype(p.hp)) ? 1 : 0;
}

int32_t C_parts_ckdecprt(ELMPTR p) {
  if (C_mltmi_micrnt(p.mno) != 0) return 0;
  return carries_desc(vgk_elm_subtype(p.hp)) ? 1 : 0;
}

// A reference part is a top one unless its owner is a reference detail or another reference
// holder.
int32_t C_parts_cktoprp(ELMPTR p) {
  if (C_mltmi_micrnt(p.mno) != 0 || vgk_elm_type(p.hp) != ELM_PART || vgk_elm_subtype(p.hp) != REF_PART_KIND)
    return 0;
  const int32_t o = vgk_h4(p.hp + HW_VIEW);
  const int32_t t = vgk_elm_type(o), s = vgk_elm_subtype(o);
  if (t == ELM_DETAIL && s == REF_DETAIL_SUBTYPE) return 0;
  if (t == ELM_PART_HOLDER && s == REF_PART_KIND) return 0;
  return 1;
}

int32_t C_parts_ckshared(ELMPTR p) {
  ELMPTR h{};
  if (!holder_of(p, &h)) return 0;
  const int32_t s = vgk_h4(h.hp + HW_SET);
  if (!vgk_block_sane(s) || vgk_d4(s) < 4 || vgk_d4(s + 2) < 1) return 0;
  const int32_t set = vgk_d4(s + 3);
  if (!used(set)) return 0;
  const int32_t a = vgk_h4(set + HW_DATA1);
  if (!vgk_block_sane(a)) return 0;
  const int32_t n = std::min(vgk_d4(a + 2), vgk_d4(a) - 3);
  int32_t members = 0;
  // Emptied slots stay in the set as 0, so the members are counted: {h1, 0, h2} is shared, {h1, 0,
  // 0} is not.
  for (int32_t k = 1; k <= n; ++k) members += vgk_d4(a + 2 + k) != 0;
  return members > 1 ? 1 : 0;
}

static bool blank(const char* s, int32_t n) {
  for (int32_t k = 0; k < n; ++k)
    if (s[k] != ' ') return false;
  return true;
}

// Each mask bit selects a field, and every selected field must be blank. A length of 0 counts as
// blank, and lengths are clamped to the field sizes 16 and 4.
int32_t C_parts_spaceid(int32_t mask, const parts_id* id) {
  if ((mask & 1) && !blank(id->id, std::clamp(id->id_length, int32_t(0), int32_t(16)))) return 0;
  if ((mask & 2) && !blank(id->ext, std::clamp(id->ext_length, int32_t(0), int32_t(4)))) return 0;
  return 1;
}

int32_t C_parts_spacedsc(const parts_desc_data* d) { return blank(d->description, 256) ? 1 : 0; }

// Compares the full fields and ignores the lengths, so identifiers padded differently are not the
// same.
int32_t C_parts_sameid(int32_t mask, const parts_id* a, const parts_id* b) {
  if ((mask & 1) && std::memcmp(a->id, b->id, 16) != 0) return 0;
  if ((mask & 2) && std::memcmp(a->ext, b->ext, 4) != 0) return 0;
  return 1;
}
