// Shared parts: two plain parts (kinds 10 and 20) of one view or detail
// made to share, their holders and those of their nested parts joined pair
// by pair in shared sets (3011 of sub type 3).
//
// Uses area lists 0 and 1 (cleared on every exit) and writes sets in the
// current model.
// Invariant: a failure removes only a set made by the same step.
#include "parts_int.h"
#include "merpl.h"
#include <vector>

using namespace parts_int;

namespace {
constexpr int32_t kSharedSet = 3;

std::vector<int32_t> list_holders(int32_t head_no) {
  std::vector<int32_t> v;
  for (chain_list* n = C_parts_gethead(head_no); n && n->data.header_ptr != 0; n = n->next) v.push_back(n->data.header_ptr);
  return v;
}

// First set of element hp's membership block, 0 when none.
int32_t first_set(int32_t hp) {
  const int32_t s = vgk_h4(hp + HW_SET);
  if (!vgk_block_sane(s) || vgk_d4(s) < 4 || vgk_d4(s + 2) < 1) return 0;
  return vgk_d4(s + 3);
}

// The view or detail new shared sets are stored in: the current one, or
// when that is a part holder, the container of its top part.
int32_t set_owner() {
  int32_t o = MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
  if (used(o) && vgk_elm_type(o) == ELM_PART_HOLDER) {
    ELMPTR top{};
    if (C_parts_gttoppa(ELMPTR{MD.cmno, vgk_payload(o, PH_PART)}, &top) == 0) o = vgk_h4(top.hp + HW_VIEW);
  }
  return o;
}
}  // namespace

// The third argument (the caller's store owner) is not needed: the sets go
// where the parts lie.
int32_t C_parts_adshared(ELMPTR p1, ELMPTR p2, int32_t) {
  ELMPTR h1{}, h2{};
  if (int32_t st = C_parts_ckpaptr(p1, &h1); st != 0) return st;
  if (int32_t st = C_parts_ckpaptr(p2, &h2); st != 0) return st;
  ELMPTR t1{}, t2{};
  if (C_parts_gttoppa(p1, &t1) != 0 || C_parts_gttoppa(p2, &t2) != 0) return 1;
  if (t1.mno != t2.mno || vgk_h4(t1.hp + HW_VIEW) != vgk_h4(t2.hp + HW_VIEW)) return 0;
  if (C_parts_gtnestpa(2, 0, h1, 0) != 0) {
    C_parts_clrarea(3);
    return VGK_E_NOMEM;
  }
  const std::vector<int32_t> tree1 = list_holders(0);
  C_mltmi_micrnt(p2.mno);
  if (C_parts_gtnestpa(2, 0, h2, 0) != 0) {
    C_parts_clrarea(3);
    return VGK_E_NOMEM;
  }
  const std::vector<int32_t> tree2 = list_holders(0);
  int32_t status = 0;
  {
    Scope scope;
    for (size_t k = 0; k < tree2.size() && k < tree1.size() && status == 0; ++k) {
      C_mltmi_micrnt(p2.mno);
      const ELMPTR a{p1.mno, tree1[k]}, b{p2.mno, tree2[k]};
      if (!used(b.hp) || !used(a.hp)) continue;
      if (first_set(b.hp) != 0) {
        status = 1;
        break;
      }
      if (!is_plain_kind(vgk_elm_subtype(a.hp)) || !is_plain_kind(vgk_elm_subtype(b.hp))) continue;
      ELMPTR set{p1.mno, first_set(a.hp)};
      bool made = false;
      int32_t err = 0;
      if (set.hp == 0) {
        const int32_t o = set_owner();
        own(o);
        int32_t name = 0;
        C_mecrt_makset(ELM_SYSTEM_SET, kSharedSet, 2, &name, &set, &err);
        ELMPTR member = a;
        if (err == 0) C_merpl_addmem(set, 1, 0, &member, &err);
        if (err != 0) {
          status = VGK_E_FULL;
          break;
        }
        made = true;
      }
      ELMPTR member = b;
      C_merpl_addmem(set, 1, 0, &member, &err);
      if (err != 0) {
        if (made) C_meers_delset(set, 0);
        status = VGK_E_FULL;
      }
    }
  }
  C_parts_clrarea(3);
  C_mltmi_micrnt(p1.mno);
  return status;
}
