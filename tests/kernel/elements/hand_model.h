// Shared helpers of the tests that build models by hand next to builders of
// their own: a set made to own its members, and the count of the current
// model's elements (to show that a call left no element behind).
#pragma once
#include "elmstore.h"
#include <gtest/gtest.h>
#include <vector>

// Makes `set` own `members` (the set's payload and the members' set blocks).
inline void make_set(ELMPTR set, const std::vector<int32_t>& members) {
  const int32_t a = vgk_h4(set.hp + HW_DATA1);
  (void)vgk_d4_put(a + 2, int32_t(members.size()));
  for (size_t k = 0; k < members.size(); ++k) (void)vgk_d4_put(a + 3 + int32_t(k), members[k]);
  for (int32_t m : members) {
    int32_t dp = 0;
    ASSERT_EQ(C_mgcrt_expdata(3, ELMPTR{set.mno, m}, 2, 0, &dp), 0);
    (void)vgk_d4_put(dp + 2, 1);
    (void)vgk_d4_put(dp + 3, set.hp);
  }
}

// Headers of the current model in use by an element.
inline int32_t elements_in_model() {
  int32_t n = 0;
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t err = 1;
    C_mgqry_ptrchk(ELMPTR{MD.cmno, hp}, &err);
    n += err == 0;
  }
  return n;
}
