// Helpers of the tests that write linked-part management records by hand and
// read back the model's tag table.
#pragma once
#include "parts_lists.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Appends x as four big-endian bytes.
inline void put_be(std::vector<uint8_t>& v, int32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(uint32_t(x) >> s));
}
// Appends s in a zero-filled field of `field` bytes.
inline void put_text(std::vector<uint8_t>& v, const std::string& s, size_t field) {
  for (size_t k = 0; k < field; ++k) v.push_back(k < s.size() ? uint8_t(s[k]) : 0);
}
// The tags of model mno's tag table, in list order.
inline std::vector<parts_tag_data> tags_of(int32_t mno) {
  std::vector<parts_tag_data> out;
  for (PARTS_POP_LIST* n = C_parts_gttaginfo(mno).tag_list; n; n = n->next) {
    parts_tag_data t;
    std::memcpy(&t, n->data, sizeof t);
    out.push_back(t);
  }
  return out;
}
