// Parametric set membership: the kind of a set, the sets an element belongs
// to, and the selection masks that model traversal and part transfer
// consult (a stack of 200 levels of three masks). Reads set and membership
// lists of the current model only; keeps the mask stack, process-global.
#include "geometry/pdu_int.h"
#include "elmtypes.h"
#include "meqry.h"
#include "selstack.h"

namespace {

int32_t subtype(ELMPTR e) { return vgk_elm_subtype(e.hp); }

// The validity test comes first, so that no subtype is read through a damaged pointer. An invalid
// element gets subtype 0, which lies outside 100 to 102.
bool is_text_set(ELMPTR e) {
  const int32_t sgt = pdu::valid_element(e.hp) ? vgk_elm_subtype(e.hp) : 0;
  return pdu::is_type(e, ELM_USER_SET) && sgt >= 100 && sgt <= 102;
}

}  // namespace

// Ranks a set for C_pdu_qrycsp: 1 for a constraint set of subtype 1, 2 for other constraint sets
// and both dimension set types, 0 for anything else or an invalid set.
int32_t C_pdu_chkcsp(ELMPTR set) {
  if (pdu::is_type(set, ELM_CONSTRAINT_SET)) return subtype(set) == 1 ? 1 : 2;
  return pdu::is_dim_set(set) ? 2 : 0;
}

// ---- queries ----------------------------------------------------------------------------

int32_t C_pdu_tstpcs(ELMPTR elm, int32_t gt, int32_t sgt, ELMPTR* set) {
  const int32_t n = pdu::owner_count(elm);
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(elm, k);
    // A negative sgt accepts each subtype; C_pdu_chkpair has no such wildcard and needs an exact
    // match.
    if (pdu::is_type(s, gt) && (sgt < 0 || subtype(s) == sgt)) {
      if (set) *set = s;
      return 1;
    }
  }
  return 0;
}

int32_t C_pdu_chkpair(int32_t gt, int32_t sgt, ELMPTR elm1, ELMPTR elm2, ELMPTR* set) {
  const int32_t n = pdu::owner_count(elm1);
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(elm1, k);
    if (!pdu::is_type(s, gt) || subtype(s) != sgt) continue;
    // Gaps in the member list read as hp 0, so elm2 must be nonzero or it would match a gap.
    for (int32_t j = 0; j < pdu::member_slots(s); ++j)
      if (pdu::member(s, j).hp == elm2.hp && elm2.hp != 0) {
        if (set) *set = s;
        return 1;
      }
  }
  return 0;
}

int32_t C_pdu_qrycsp(int32_t iopt, ELMPTR elm, int32_t* par) {
  const int32_t n = pdu::owner_count(elm);
  int32_t count = 0, owners = 0;
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(elm, k);
    if (s.hp == 0) continue;
    ++owners;
    // With iopt 0 ranks 1 and 2 both count, with iopt 1 only rank 2. The owners total includes
    // valid sets of unrelated types too.
    if (C_pdu_chkcsp(s) > iopt) ++count;
  }
  if (par) *par = owners;
  return count;
}

// Answers 1 only when the dimension, the set's second member, belongs to at least two
// ELM_PARAM_DIM_SET sets and this set is the first of them in owner order. Sets of type 3032 are
// not counted.
int32_t C_pdu_topdcn(ELMPTR set) {
  const ELMPTR dim = pdu::member(set, 1);
  const int32_t n = pdu::owner_count(dim);
  int32_t count = 0;
  ELMPTR first{};
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(dim, k);
    if (!pdu::is_type(s, ELM_PARAM_DIM_SET)) continue;
    if (count++ == 0) first = s;
  }
  return count >= 2 && first.hp == set.hp ? 1 : 0;
}

int32_t C_pdu_pdelm(ELMPTR elm, int32_t geom, int32_t dim, int32_t note) {
  // The owner lists are read from the current model, so elm's model is made current first, and it
  // stays current on return.
  if (MD.cmno != elm.mno && C_mltmi_micrnt(elm.mno) != 0) return 0;
  const bool own_set = pdu::valid_element(elm.hp) && vgk_is_set(vgk_elm_type(elm.hp));
  const int32_t n = pdu::owner_count(elm);
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR s = pdu::owning_set(elm, k);
    if (note != 0 && is_text_set(s)) return 1;
    const int32_t gt = pdu::valid_element(s.hp) ? vgk_elm_type(s.hp) : 0;
    // The type test is a range, so it relies on the numeric order of the element types. The dim
    // mask decides when elm is itself a set, the geom mask when it is a plain element.
    if (gt >= ELM_CONSTRAINT_SET && gt <= ELM_PARAM_DIM_SET_3032 && (own_set ? dim : geom) != 0) return 1;
  }
  return 0;
}

void C_pdu_brtset(int32_t, ELMPTR) {}  // highlighting is a display call; no display here

// ---- selection masks -----------------------------------------------------------------

namespace {
struct SelMask {
  int32_t geom, dim, note;
};
// Level 0 starts with all three masks on, so queries made before any mask is set accept geometry,
// dimensions and notes.
SelMask sel_stack[kVgkSelMaxLevel + 1] = {{1, 1, 1}};
int32_t sel_level;
}  // namespace

// Overwrites the masks of the current level in place; the level itself does not change.
void C_pdu_selmask(int32_t geom, int32_t dim, int32_t note) { sel_stack[sel_level] = {geom, dim, note}; }

int32_t C_pdu_selmode() {
  const SelMask& m = sel_stack[sel_level];
  return m.geom | m.dim | m.note;
}

int32_t C_pdu_selqry(ELMPTR elm) {
  const SelMask& m = sel_stack[sel_level];
  return C_pdu_pdelm(elm, m.geom, m.dim, m.note);
}

int32_t C_pdu_selcnt(int32_t iopt) { return vgk_selstack_count(sel_stack, sel_level, iopt, SelMask{1, 1, 1}); }

