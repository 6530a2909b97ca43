// Small stroke-font sets written by the tests: font 0, code set 1 ("stf024"),
// all three class groups, form 3. Classes: 1 (JEF 0x4040 to 0x4FFE), 2
// (0xB0A1 to 0xB0FE, the kanji row of Shift-JIS 0x889F), 15 (0x80A1 to
// 0x80FE) and the single-byte class 16 (codes 0 to 255).
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kstfx {

// A glyph record: 4-byte head (bytes 2-3 the stroke data length), then
// strokes of a 16-bit byte count and x, y byte pairs.
inline std::vector<uint8_t> record(const std::vector<std::vector<std::pair<int, int>>>& strokes) {
  std::vector<uint8_t> data;
  for (const auto& s : strokes) {
    const size_t m = 2 * s.size();
    data.push_back(uint8_t(m & 0xFF));
    data.push_back(uint8_t(m >> 8));
    for (auto [x, y] : s) {
      data.push_back(uint8_t(x));
      data.push_back(uint8_t(y));
    }
  }
  // The head placed in front rather than the data appended: g++ 12 warns
  // falsely on an insert at the end of a fresh four-byte vector.
  data.insert(data.begin(), {0, 0, uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)});
  return data;
}

struct Entry {
  int cls;
  uint16_t first, last;
  int cells;
  std::map<int, std::vector<uint8_t>> glyphs;  // cell (1-based) -> record
};

inline void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int k = 0; k < 4; ++k) v[at + k] = uint8_t(x >> (8 * k));
}

// Index file of the entries and the data file bytes of each class.
inline std::vector<uint8_t> index_file(const std::vector<Entry>& entries, std::map<int, std::vector<uint8_t>>* data) {
  size_t tables = 16 + 80 * entries.size();
  size_t total = tables;
  for (const Entry& e : entries) total += 4 * size_t(e.cells);
  std::vector<uint8_t> ix(total, 0);
  put32(ix, 0, uint32_t(total));
  ix[6] = uint8_t(entries.size());
  size_t table = tables;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& e = entries[k];
    uint8_t* p = &ix[16 + 80 * k];
    std::vector<uint8_t>& d = (*data)[e.cls];
    p[0] = uint8_t(e.cls);
    p[30] = uint8_t(e.first >> 8), p[31] = uint8_t(e.first);
    p[34] = uint8_t(e.last >> 8), p[35] = uint8_t(e.last);
    put32(ix, 16 + 80 * k + 36, uint32_t(table));
    for (int c = 1; c <= e.cells; ++c) {
      auto g = e.glyphs.find(c);
      put32(ix, table + 4 * size_t(c - 1), g == e.glyphs.end() ? 0xFFFFFFFFu : uint32_t(d.size()));
      if (g != e.glyphs.end()) d.insert(d.end(), g->second.begin(), g->second.end());
    }
    table += 4 * size_t(e.cells);
  }
  return ix;
}

inline bool write(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// The glyph of the JEF blank (cell 1 of class 1) and of the kanji 0x889F.
inline std::vector<uint8_t> blank_glyph() { return record({{{1, 2}, {3, 4}}}); }
inline std::vector<uint8_t> kanji_glyph() { return record({{{0, 0}, {12, 24}, {24, 0}}, {{6, 12}, {18, 12}}}); }

// Writes the set's files into host directory dir; false when a file cannot
// be written. The entry sizes of the classes are their data files' sizes.
inline bool write_set(const std::string& dir) {
  std::map<int, std::vector<uint8_t>> data;
  std::vector<Entry> two = {
      {1, 0x4040, 0x4FFE, 16 * 94, {{1, blank_glyph()}, {95, record({{{5, 5}, {6, 6}}})}}},
      {2, 0xB0A1, 0xB0FE, 94, {{1, kanji_glyph()}}},
  };
  std::vector<Entry> k15 = {{15, 0x80A1, 0x80FE, 94, {{1, record({{{9, 9}, {10, 10}}})}}}};
  std::vector<Entry> single = {{16, 0x0000, 0x00FF, 256, {{'A' + 1, record({{{0, 0}, {8, 16}}})}}}};
  std::vector<uint8_t> ix60 = index_file(two, &data), ix70 = index_file(k15, &data), ix83 = index_file(single, &data);
  auto set_size = [&](std::vector<uint8_t>& ix, size_t k, int cls) { put32(ix, 16 + 80 * k + 20, uint32_t(data[cls].size())); };
  set_size(ix60, 0, 1);
  set_size(ix60, 1, 2);
  set_size(ix70, 0, 15);
  set_size(ix83, 0, 16);
  const std::string base = dir + "/stf024";
  std::vector<uint8_t> header(128, 0x48);
  return write(base + "90", header) && write(base + "91", header) && write(base + "83", ix83) &&
         write(base + "60", ix60) && write(base + "70", ix70) && write(base + "01", data[1]) &&
         write(base + "02", data[2]) && write(base + "15", data[15]) && write(base + "19", data[16]);
}

}  // namespace kstfx
