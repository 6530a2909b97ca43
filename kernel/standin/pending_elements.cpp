// Least forms of element-store blocks that no element-store code defines
// yet (docs/PENDING.md). Delete each when the element store defines it.
#include "elements_blocks.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"
#include <algorithm>

// Model control switches the state reset writes.
[[gnu::weak]] MDLCTL_BLOCK MDLCTL = {};

// Erase of one element with its structure: the reduced erase until the
// erase code lands.
[[gnu::weak]] void C_mgers_erasex(ELMPTR ptr, int32_t* err) { C_mgers_erasee(ptr, err); }
// No element carries hidden-line data yet: nothing to drop.
[[gnu::weak]] void C_mgers_delhide(ELMPTR) {}

// Both sides of the attribute link; an attribute element left empty is
// erased (the reduced erase).
[[gnu::weak]] void C_mgers_delatt(ELMPTR attptr, ELMPTR elmptr, int32_t* iret) {
  *iret = 1;
  if (attptr.mno != elmptr.mno || C_mltmi_micrnt(attptr.mno) != 0 || !vgk_is_used_hp(attptr.hp) ||
      !vgk_is_used_hp(elmptr.hp))
    return;
  auto take_out = [](int32_t a, int32_t hp) {
    if (!vgk_block_sane(a) || vgk_d4(a) < 3) return false;
    const int32_t n = std::clamp(vgk_d4(a + 2), int32_t(0), vgk_d4(a) - 3);
    for (int32_t i = 1; i <= n; ++i) {
      if (vgk_d4(a + 2 + i) != hp) continue;
      for (int32_t j = i; j < n; ++j) vgk_d4_put(a + 2 + j, vgk_d4(a + 3 + j));
      vgk_d4_put(a + 2 + n, 0);
      vgk_d4_put(a + 2, n - 1);
      return true;
    }
    return false;
  };
  if (!take_out(vgk_h4(attptr.hp + HW_ATTRIB), elmptr.hp)) return;
  (void)take_out(vgk_h4(elmptr.hp + HW_ATTRIB), attptr.hp);
  *iret = 0;
  const int32_t a = vgk_h4(attptr.hp + HW_ATTRIB);
  if (vgk_d4(a + 2) == 0) {
    int32_t err = 0;
    vgk_d4_put(a + 1, 0);
    vgk_h4_put(attptr.hp + HW_ATTRIB, 0);
    C_mgers_erasee(attptr, &err);
  }
}

#include "drmcall.h"

// The header area is left as it is.
[[gnu::weak]] void C_mgrpl_hdpack(int32_t, int32_t* iret) { *iret = 0; }
