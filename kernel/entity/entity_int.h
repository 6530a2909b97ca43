// Helpers shared inside the entity structure (not exported).
#pragma once
#include "elmstore.h"
#include "elements/elmstore_int.h"
#include <algorithm>

// A count-prefixed block at data address a (set payload, set block,
// attribute block): the count clamped to the room of the block, so a
// damaged count never reads or writes past it.
struct EntityList {
  int32_t a = 0, n = 0, len = 0;  // address, entries, block length (0: none)
  int32_t at(int32_t k) const { return vgk_d4(a + 2 + k); }  // k 1..n
  int32_t room() const { return len - 3; }                    // entry slots of the block
};
inline EntityList entity_list(int32_t a) {
  EntityList l;
  if (!vgk_block_sane(a) || vgk_d4(a) < 3) return l;
  l.a = a;
  l.len = vgk_d4(a);
  l.n = std::clamp(vgk_d4(a + 2), int32_t(0), l.len - 3);
  return l;
}
// The list of block iopt-word w (HW_DATA1, HW_SET, HW_ATTRIB) of element hp.
inline EntityList entity_block(int32_t hp, int32_t w) { return entity_list(vgk_h4(hp + w)); }

// The first set-data member (3009) in slot order, stopping at an empty slot.
inline int32_t entity_set_data_member(const EntityList& m) {
  for (int32_t i = 1; i <= m.n; ++i) {
    const int32_t hp = m.at(i);
    if (hp == 0) return 0;
    if (vgk_is_used_hp(hp) && vgk_elm_type(hp) == 3009) return hp;
  }
  return 0;
}

inline bool entity_valid(ELMPTR p) {
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

// Payload length of element hp of the current model (0 without a block).
inline int32_t entity_payload_len(int32_t hp) {
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return vgk_block_sane(a) ? vgk_d4(a) - 2 : 0;
}

// Marks the k words at data address a as given up: a free block {k, 0}
// when k >= 2, a zero word when k is 1.
inline void entity_free_words(int32_t a, int32_t k) {
  if (k >= 2) {
    vgk_d4_put(a, k);
    vgk_d4_put(a + 1, 0);
  } else if (k == 1) {
    vgk_d4_put(a, 0);
  }
}
