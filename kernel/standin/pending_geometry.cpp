// Least forms of the geometry's unbuilt parts (docs/PENDING.md): the
// parametric-design selection stack, feature test and set conversion, the
// spline end conditions. Delete each when the
// geometry defines it, and this file when none is left.
#include "geometry/geom_deps.h"
#include "geometry_blocks.h"
#include "neighbour_svc.h"
#include "selstack.h"
#include <cmath>
#include <cstring>

// ---- parametric design -----------------------------------------------------------------

namespace {
struct SelMask {
  int32_t geom, dim, note;
};
SelMask pdu_stack[kVgkSelMaxLevel + 1] = {{1, 1, 1}};
int32_t pdu_level;
}  // namespace

// The three-mask selection stack (199 levels).
[[gnu::weak]] void C_pdu_selmask(int32_t geom, int32_t dim, int32_t note) { pdu_stack[pdu_level] = {geom, dim, note}; }

[[gnu::weak]] int32_t C_pdu_selcnt(int32_t iopt) { return vgk_selstack_count(pdu_stack, pdu_level, iopt, SelMask{1, 1, 1}); }

// Parametric sets count as not used; nothing to convert on load.
[[gnu::weak]] int32_t C_pdu_chkver() { return 0; }
[[gnu::weak]] int32_t C_pdu_chkv43() { return 0; }
[[gnu::weak]] void C_pdu_cvtpdset() {}

// ---- boundary search ---------------------------------------------------------------------------

[[gnu::weak]] BOUND_BLOCK BOUND = {};
[[gnu::weak]] BOUND2_BLOCK BOUND2 = {};

// ---- parametric membership used by the structure updates ------

// No element belongs to a parametric set.
[[gnu::weak]] int32_t C_pdu_pdelm(ELMPTR ptr, int32_t, int32_t, int32_t, ELMPTR* par) {
  if (par) *par = ELMPTR{ptr.mno, 0};
  return 0;
}

