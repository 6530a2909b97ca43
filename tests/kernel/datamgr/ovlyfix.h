// Overlay drawings for the overlay-member tests: a version-3 file (either
// byte order) whose model header's directory word points to an overlay
// element (3200) with a table of members, and a version-2 file with the
// same table in its own layout. Damage switches break one link each.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "v3fixture.h"

namespace ovlyfix {

struct Member {
  int16_t status;    // 9: free record
  std::string name;  // blank-padded to 40 (version 3) or 20 (version 2)
};

enum class Damage { None, NotOverlay, DirectoryWord, ElementType, Owner, TooMany };

inline std::vector<uint8_t> v3(bool little, const std::vector<Member>& members, Damage damage = Damage::None,
                               int filler_words = 0) {
  v3fix::FileLayout s = v3fix::model_header_only();
  s.little = little;
  const uint32_t x = 13;  // the overlay element's header pointer
  const uint32_t d = uint32_t(s.data.size()) + 1;
  v3fix::ElemHeader e;
  e.generic_type = damage == Damage::ElementType ? 3201 : 3200;
  e.w[4] = d;
  s.headers.push_back(e);
  s.data[30] = damage == Damage::DirectoryWord ? 99999 : x;  // data word 31
  const size_t count = damage == Damage::TooMany ? 201 : members.size();
  s.data.push_back(uint32_t(2 + 13 * count));
  s.data.push_back(damage == Damage::Owner ? 1 : x);
  s.data.resize(s.data.size() + 13 * count, 0);
  s.data.resize(s.data.size() + size_t(filler_words), 0);
  std::vector<uint8_t> f = v3fix::build(s);
  f[20 + 66] = damage == Damage::NotOverlay ? ' ' : 'O';
  const uint32_t n = v3fix::get32(f, 8, little);
  auto data_at = [&](size_t j) { return 416 + 4 * size_t(n) + 4 * j; };
  for (size_t r = 0; r < members.size() && r < count; ++r) {
    uint8_t* rec = &f[data_at(d + 2 + 13 * r)];
    const auto st = uint16_t(members[r].status);
    rec[0] = uint8_t(little ? st & 0xFF : st >> 8);
    rec[1] = uint8_t(little ? st >> 8 : st & 0xFF);
    std::memset(rec + 12, ' ', 40);
    std::memcpy(rec + 12, members[r].name.data(), std::min<size_t>(members[r].name.size(), 40));
  }
  return f;
}

inline std::vector<uint8_t> v2(const std::vector<Member>& members) {
  const uint16_t base = 10, p = 5, d = 20;
  const size_t block = 4 * (size_t(base) + d) + 256;
  std::vector<uint8_t> f(block + 4 + 32 * members.size(), 0);
  std::memset(f.data(), ' ', 256);
  f[0] = 0;
  f[1] = 1;
  std::memcpy(&f[54], "ZWK VG", 6);
  f[52] = 'O';
  auto put16 = [&](size_t at, uint16_t v) {
    f[at] = uint8_t(v & 0xFF);
    f[at + 1] = uint8_t(v >> 8);
  };
  put16(256, base);
  put16(272, p);
  put16(4 * p + 262, 3200);
  put16(4 * p + 274, d);
  put16(block, uint16_t(1 + 8 * members.size()));
  put16(block + 2, p);
  for (size_t r = 0; r < members.size(); ++r) {
    uint8_t* rec = &f[block + 4 + 32 * r];
    put16(block + 4 + 32 * r, uint16_t(members[r].status));
    std::memset(rec + 12, ' ', 20);
    std::memcpy(rec + 12, members[r].name.data(), std::min<size_t>(members[r].name.size(), 20));
  }
  return f;
}

}  // namespace ovlyfix
