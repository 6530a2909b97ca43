// The part walker: the part that comes next to a part holder or container
// in one of seven senses (top part, enclosing part, first part, next or
// previous sibling with or without wrapping), in its shown-part mode
// passing over parts that are hidden, refused by the layer check or marked.
//
// Reads the current model; the saved state comes back on every return.
// Invariant: every walk visits each element of the chain at most once per
// direction, and a wrapping walk at most one full pass.
#include "parts_int.h"
#include "entity_svc.h"

using namespace parts_int;

namespace {
constexpr int32_t kPassedOver = 28;

bool shown_kind(int32_t k) { return k == 10 || k == 12 || k == 13 || k == 20 || k == 22 || k == 23; }

// Shown test and layer check of a part element (shown-part mode).
bool visible(ELMPTR p) { return C_parts_chkshopa(p) == 1 && C_layer_lychkelm(0, p) != 0; }

// The chain of class 6 of owner o as header pointers, in order.
std::vector<int32_t> class6(int32_t o) {
  std::vector<int32_t> v;
  walk_class(o, 6, [&](int32_t e) { v.push_back(e); });
  return v;
}
}  // namespace

int32_t C_parts_chkshopa(ELMPTR p) {
  if (C_mltmi_micrnt(p.mno) != 0 || !used(p.hp)) return 0;
  const uint32_t st = uint32_t(vgk_h4(p.hp + HW_STATUS));
  if (!(st & 1u) || ((st >> VGK_ST_PSHOB) & 1u)) return 0;
  int32_t e = p.hp;
  for (int32_t steps = 0; steps <= 101; ++steps) {
    const int32_t o = vgk_h4(e + HW_VIEW);
    if (!used(o) || vgk_elm_type(o) != ELM_PART_HOLDER) return 1;
    e = vgk_payload(o, PH_PART);
    if (!used(e) || !(vgk_h4(e + HW_STATUS) & 1)) return 0;
  }
  return 0;
}

int32_t C_parts_gtnxpart(int32_t iopt, int32_t iopt2, ELMPTR vdp, ELMPTR* nxt_p, ELMPTR* nxt_h) {
  if (iopt < 1 || iopt > 7 || (iopt2 != 1 && iopt2 != 2)) return 10;
  int32_t kind = 0;
  const int32_t chk = C_parts_ckphkind(vdp, &kind);
  const bool holder = chk == 0;
  if (chk == 1) return 1;
  if (!holder) {
    if (iopt != 3) return 22;
    if (!is_container(vgk_elm_type(vdp.hp))) return 10;
  }
  if (iopt2 == 2 && holder && !shown_kind(kind)) return 1;
  const int32_t own_part = holder ? vgk_payload(vdp.hp, PH_PART) : 0;
  const int32_t container = iopt == 3 ? vdp.hp : (used(own_part) ? vgk_h4(own_part + HW_VIEW) : 0);
  if (!used(container)) return 10;
  if ((iopt == 1 || iopt == 2) && vgk_elm_type(container) != ELM_PART_HOLDER) return 10;
  Scope scope;
  const int32_t m = vdp.mno;
  auto answer = [&](int32_t part, int32_t h) {
    *nxt_p = ELMPTR{m, part};
    *nxt_h = ELMPTR{m, h};
  };
  if (iopt == 1 || iopt == 2) {
    int32_t h = container, part = vgk_payload(container, PH_PART);
    if (iopt == 1) {
      for (int32_t steps = 0;; ++steps) {
        const int32_t o = used(part) ? vgk_h4(part + HW_VIEW) : 0;
        if (steps > 101 || !used(o)) return 10;
        if (vgk_elm_type(o) != ELM_PART_HOLDER) {
          if (!is_container(vgk_elm_type(o))) return 10;
          break;
        }
        h = o;
        part = vgk_payload(o, PH_PART);
      }
    }
    answer(part, h);
    return iopt2 == 2 && !visible(ELMPTR{m, part}) ? kPassedOver : 0;
  }
  const std::vector<int32_t> chain = class6(container);
  const int64_t n = int64_t(chain.size());
  const bool back = iopt == 5 || iopt == 7, wrap = iopt == 4 || iopt == 5;
  int64_t start = 0;
  if (iopt != 3) {
    start = -1;
    for (int64_t k = 0; k < n; ++k)
      if (chain[size_t(k)] == own_part) start = back ? n - 1 - k : k;
    if (start < 0) return 10;
    ++start;  // candidates after the own part element
  }
  int32_t result = 0, last = 0;
  const int64_t steps = wrap ? n : n - start;  // a wrapping walk ends on its own part
  for (int64_t s = 0; s < steps; ++s) {
    int64_t k = start + s;
    if (k >= n) k -= n;
    const int32_t e = chain[size_t(back ? n - 1 - k : k)];
    last = e;
    int32_t ek = 0;
    if (C_parts_ckpakind(ELMPTR{m, e}, &ek) != 0) continue;
    if (iopt2 == 2 && !shown_kind(ek)) continue;
    const ELMPTR cand{m, e};
    if (iopt2 == 2 && (!visible(cand) || C_parts_ckmarkp2(cand) != 0)) {
      result = kPassedOver;
      continue;
    }
    answer(e, vgk_payload(e, PA_HOLDER));
    return result;
  }
  if (result == kPassedOver) {
    *nxt_p = ELMPTR{m, last};
    return kPassedOver;
  }
  return 10;
}
