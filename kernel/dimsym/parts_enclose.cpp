// Where an element lies among the parts: the part holder that owns it
// directly, and the nearest linked holder (kinds 12, 13, 22, 23) that
// encloses it at any depth.
//
// Reads the element's model (made current).
// Invariant: the climb is bounded by the nesting limit, so a damaged chain
// of holders placing each other ends.
#include "parts_int.h"

using namespace parts_int;

namespace {
constexpr int32_t kMaxClimb = 101;  // the nesting limit plus the start
}  // namespace

int32_t C_parts_gtplnkph(ELMPTR lpart_ptr, ELMPTR* p_lnk_h_ptr) {
  *p_lnk_h_ptr = ELMPTR{0, 0};
  if (C_mltmi_micrnt(lpart_ptr.mno) != 0 || !used(lpart_ptr.hp)) return 0;
  int32_t e = lpart_ptr.hp;
  for (int32_t steps = 0; steps < kMaxClimb; ++steps) {
    const ELMPTR owner{lpart_ptr.mno, vgk_h4(e + HW_VIEW)};
    if (!used(owner.hp) || vgk_elm_type(owner.hp) != ELM_PART_HOLDER) return 0;
    if (is_linked_kind(vgk_elm_subtype(owner.hp))) {
      *p_lnk_h_ptr = owner;
      return 1;
    }
    ELMPTR part{};
    if (C_parts_ckphptr(owner, &part) != 0 || !used(part.hp)) return 0;
    e = part.hp;
  }
  return 0;
}

int32_t C_parts_ckinprt2(ELMPTR check_ptr, ELMPTR* parts_ptr, ELMPTR* parts_h_ptr) {
  if (C_mltmi_micrnt(check_ptr.mno) != 0 || !used(check_ptr.hp)) return 1;
  *parts_h_ptr = ELMPTR{check_ptr.mno, vgk_h4(check_ptr.hp + HW_VIEW)};
  ELMPTR part{};
  if (C_parts_ckphptr(*parts_h_ptr, &part) != 0) return 25;
  *parts_ptr = part;
  return 0;
}
