// Shared by the version-2 to version-3 conversion driver (v2cvt.cpp) and
// its element conversions (v2elm.cpp).
#pragma once
#include "elmstore.h"
#include "v2v3.h"
#include <cstdint>
#include <vector>

namespace v2cvt {

using Blk = std::vector<int32_t>;  // one block, word 0 its length word
constexpr size_t kMaxBlock = 65000;

inline uint16_t lo(int32_t w) { return uint16_t(uint32_t(w) & 0xFFFFu); }
inline uint16_t hi(int32_t w) { return uint16_t(uint32_t(w) >> 16); }
inline int32_t pack(uint32_t low, uint32_t high) { return int32_t((low & 0xFFFFu) | (high << 16)); }

// One element: its version-2 header and blocks (input), and its converted
// header and blocks (output). The buffers are reused from element to element.
struct Elm {
  uint16_t hp = 0;
  int32_t hdr[6] = {};
  Blk data, set, attr, data2;
  int32_t hdr3[12] = {};
};

// Converts e's blocks into o's (0, -3 drop, 2, 4 or 5).
int32_t C_cvt_conv(const Elm& e, Elm& o);
// Converts e's header into o.hdr3 (after conv; may add o.data2 for a detail name).
void C_cvt_header(const Elm& e, Elm& o);

}  // namespace v2cvt
