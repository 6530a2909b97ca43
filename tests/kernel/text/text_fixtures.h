// Helpers of the text tests: scratch directories and stroke-table files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vgtest_env.h"

namespace textfx {

// A fresh directory under VG_TEST_TMP (or /tmp); also made VG_HOME.
inline std::string scratch_dir() {
  return vgsupport::fresh_home("text-");
}

inline bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A stroke table in the file layout from index -> command bytes; max_index
// defaults to the highest index given.
inline std::vector<uint8_t> stroke_table(const std::map<uint16_t, std::vector<uint8_t>>& glyphs,
                                         int max_index = -1) {
  uint16_t n = static_cast<uint16_t>(max_index >= 0 ? max_index : (glyphs.empty() ? 0 : glyphs.rbegin()->first));
  std::vector<uint8_t> out(2 + 4 * (size_t(n) + 1), 0xFF);
  out[0] = n & 0xFF;
  out[1] = n >> 8;
  std::vector<uint8_t> data;
  for (auto& [idx, cmds] : glyphs) {
    uint32_t off = static_cast<uint32_t>(data.size());
    for (int b = 0; b < 4; ++b) out[2 + 4 * size_t(idx) + b] = uint8_t(off >> (8 * b));
    size_t len = cmds.size() + 2;
    data.push_back(uint8_t(len & 0xFF));
    data.push_back(uint8_t(len >> 8));
    data.insert(data.end(), cmds.begin(), cmds.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Glyph index -> record bytes (length field included) of a table in memory;
// checks the layout on the way.
inline std::map<uint16_t, std::vector<uint8_t>> table_records(const unsigned char* t, size_t size) {
  std::map<uint16_t, std::vector<uint8_t>> recs;
  EXPECT_GE(size, 2u);
  uint32_t n = t[0] | t[1] << 8;
  size_t data = 2 + 4 * (size_t(n) + 1);
  EXPECT_LE(data, size);
  for (uint32_t i = 0; i <= n; ++i) {
    const unsigned char* p = t + 2 + 4 * i;
    int32_t off = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    if (off == -1) continue;
    EXPECT_GE(off, 0);
    EXPECT_LE(data + size_t(off) + 2, size);
    if (off < 0 || data + size_t(off) + 2 > size) continue;
    size_t len = t[data + off] | t[data + off + 1] << 8;
    EXPECT_LE(data + size_t(off) + len, size);
    if (data + size_t(off) + len > size) continue;
    recs[uint16_t(i)] = std::vector<uint8_t>(t + data + off, t + data + off + len);
  }
  return recs;
}

struct Decoded {
  int commands = 0;  // as the reader returns them, uncut
  int drawn = 0;
  int min = 1 << 30, max = -(1 << 30);  // coordinate range
  bool starts_with_mode = false;
};

// Decodes a whole record (length field included) by the stroke-table rules.
inline Decoded decode_record(const std::vector<uint8_t>& rec) {
  Decoded d;
  d.starts_with_mode = rec.size() > 2 && (rec[2] & 0x80);
  bool draw = false, rel = false, first = true;
  int px = 0, py = 0;
  for (size_t i = 2; i < rec.size();) {
    if (rec[i] & 0x80) {
      draw = rec[i] & 0x20;
      rel = rec[i] & 0x10;
      ++i;
      continue;
    }
    if (i + 1 >= rec.size()) break;
    int x = rec[i], y = rec[i + 1];
    i += 2;
    if (rel) {
      x = px + ((x & 0x40) ? x - 128 : x);
      y = py + ((y & 0x40) ? y - 128 : y);
    }
    if (first && draw) ++d.commands;
    first = false;
    ++d.commands;
    if (draw) ++d.drawn;
    d.min = std::min({d.min, x, y});
    d.max = std::max({d.max, x, y});
    px = x;
    py = y;
  }
  return d;
}

}  // namespace textfx
