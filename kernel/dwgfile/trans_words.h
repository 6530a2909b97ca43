// Private to the transfer mailbox: a growable word buffer of the kernel
// allocator, reused between elements (writing and reading).
#pragma once
#include <cstdint>

#include "subcore.h"
#include "vgk_types.h"
#include "elmstore.h"

namespace trans_words {

struct Words {
  int32_t* w = nullptr;
  int32_t room = 0;
  // Room for n words (doubling from 64); false past an area's size or
  // without memory.
  bool reserve(int64_t n) {
    if (n <= room) return true;
    if (n > VGK_AREA_MAX_WORDS) return false;
    int64_t r = room > 0 ? room : 64;
    while (r < n) r *= 2;
    auto* p = static_cast<int32_t*>(C_subcore_realloc(w, int32_t(r * 4)));
    if (!p) return false;
    w = p;
    room = int32_t(r);
    return true;
  }
};

}  // namespace trans_words
