// Stroke-table reader: decoding, the lattice glyph, and the 100-entry cache
// with its packed byte area. Each test runs in its own process, so each
// opens the table afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "nls_strk.h"
#include "text/strkcache.h"
#include "strk_builtin.h"
#include "subcore.h"
#include "text_fixtures.h"

namespace {

using Glyphs = std::map<uint16_t, std::vector<uint8_t>>;

struct Cmd {
  int x, y, draw;
  bool operator==(const Cmd&) const = default;
};

std::vector<Cmd> lookup(int32_t code) {
  int32_t n = -1;
  CHAR_CMD* cmds = nullptr;
  EXPECT_EQ(newgetstrks(0, nullptr, code, &n, &cmds), 1);
  std::vector<Cmd> out;
  for (int32_t i = 0; i < n; ++i) out.push_back({cmds[i].x, cmds[i].y, cmds[i].draw});
  return out;
}

const std::vector<Cmd> kLattice = {{31, 7, 0},  {31, 119, 1}, {63, 7, 0},  {63, 119, 1}, {95, 7, 0},  {95, 119, 1},
                                   {0, 31, 0},  {127, 31, 1}, {0, 63, 0},  {127, 63, 1}, {0, 95, 0},  {127, 95, 1}};

std::string open_table(const Glyphs& glyphs, int max_index = -1) {
  std::string dir = textfx::scratch_dir();
  std::string path = dir + "/stroktab.wrk";
  EXPECT_TRUE(textfx::write_file(path, textfx::stroke_table(glyphs, max_index)));
  EXPECT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
  return path;
}

// Glyph of `n` command bytes: a move to (i, i) then draws, all absolute.
std::vector<uint8_t> glyph_of_size(int n, uint8_t tag) {
  std::vector<uint8_t> g = {0x80, uint8_t(tag & 0x7F), 1, 0xA0};
  while ((int)g.size() < n) g.push_back(uint8_t(g.size() & 0x7F));
  g.resize(size_t(n));
  return g;
}

// The cache area holds exactly the bytes of the chained entries, packed.
void expect_packed(const Glyphs& glyphs) {
  const STRK_CACHE& c = STRKCACHE;
  int32_t total = 0;
  std::vector<std::pair<int, int>> blocks;
  for (int16_t k = c.oldest_head; k >= 0; k = c.header[k].next_node) {
    const STRK_CACHE_HEADER& h = c.header[k];
    const std::vector<uint8_t>& g = glyphs.at(h.char_code);
    ASSERT_EQ(h.num_bytes, g.size());
    EXPECT_EQ(std::memcmp(c.area + h.buffer_loc, g.data(), g.size()), 0) << h.char_code;
    blocks.emplace_back(h.buffer_loc, h.num_bytes);
    total += h.num_bytes;
  }
  EXPECT_EQ(total, c.end_cache);
  std::sort(blocks.begin(), blocks.end());
  int32_t at = 0;
  for (auto& [loc, n] : blocks) {
    EXPECT_EQ(loc, at);
    at += n;
  }
}

std::vector<int> chain_codes() {
  std::vector<int> codes;
  for (int16_t k = STRKCACHE.oldest_head; k >= 0; k = STRKCACHE.header[k].next_node)
    codes.push_back(STRKCACHE.header[k].char_code);
  return codes;
}

}  // namespace

TEST(StrokeTable, AbsoluteAndRelativeCommands) {
  open_table({{0x4142, {0x80, 10, 20, 0xB0, 5, 0x7E, 0x40, 0x3F, 0x90, 0x01, 0x01}}});
  std::vector<Cmd> want = {{10, 20, 0}, {15, 18, 1}, {-49, 81, 1}, {-48, 82, 0}};
  EXPECT_EQ(lookup(0x4142), want);
}

TEST(StrokeTable, MoveToOriginInsertedBeforeAFirstDrawnPoint) {
  open_table({{0x0041, {0xA0, 10, 10, 20, 20}}, {0x0042, {0x80, 10, 10, 0xA0, 20, 20}}});
  EXPECT_EQ(lookup(0x41), (std::vector<Cmd>{{0, 0, 0}, {10, 10, 1}, {20, 20, 1}}));
  EXPECT_EQ(lookup(0x42), (std::vector<Cmd>{{10, 10, 0}, {20, 20, 1}}));
}

TEST(StrokeTable, LatticeForMissingAndOutOfRangeIndexes) {
  open_table({{0x0041, {0x80, 1, 1, 0xA0, 2, 2}}}, 0x100);
  EXPECT_EQ(lookup(0x0042), kLattice);  // offset -1
  EXPECT_EQ(lookup(0x0101), kLattice);  // above the highest index
  EXPECT_EQ(lookup(-5), kLattice);
  EXPECT_EQ(lookup(0x0041).size(), 2u);
}

TEST(StrokeTable, MissingFileServesTheLatticeForEveryCharacter) {
  std::string dir = textfx::scratch_dir();
  EXPECT_EQ(newgetstrks(1, (dir + "/none.wrk").c_str(), 0, nullptr, nullptr), -1001);
  EXPECT_EQ(lookup(0x41), kLattice);
  EXPECT_EQ(lookup(0x4867), kLattice);
  // A later open request changes nothing.
  std::string path = dir + "/stroktab.wrk";
  ASSERT_TRUE(textfx::write_file(path, textfx::stroke_table({{0x41, {0x80, 1, 1}}})));
  EXPECT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(lookup(0x41), kLattice);
}

TEST(StrokeTable, NoLookupBeforeOpenGivesTheLattice) { EXPECT_EQ(lookup(0x41), kLattice); }

TEST(StrokeTable, OutOfMemoryAtOpen) {
  std::string dir = textfx::scratch_dir();
  std::string path = dir + "/stroktab.wrk";
  ASSERT_TRUE(textfx::write_file(path, textfx::stroke_table({{0x41, {0x80, 1, 1}}})));
  vgk_subcore_fail_after(1);
  EXPECT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), -3);
  vgk_subcore_fail_after(0);
  EXPECT_EQ(lookup(0x41), kLattice);
}

TEST(StrokeTable, WindowsPathThroughTheDriveTable) {
  std::string dir = textfx::scratch_dir();
  ASSERT_EQ(std::system(("mkdir -p '" + dir + "/c/vgimport_temp'").c_str()), 0);
  setenv("VG_DRIVE_C", (dir + "/c").c_str(), 1);
  ASSERT_TRUE(textfx::write_file(dir + "/c/vgimport_temp/stroktab.wrk",
                                 textfx::stroke_table({{0x41, {0x80, 3, 4}}})));
  EXPECT_EQ(newgetstrks(1, "c:\\vgimport_temp\\STROKTAB.wrk", 0, nullptr, nullptr), 0);
  EXPECT_EQ(lookup(0x41), (std::vector<Cmd>{{3, 4, 0}}));
}

TEST(StrokeTable, RepeatedLookupReadsTheFileOnceAndBecomesNewest) {
  Glyphs g = {{1, glyph_of_size(10, 1)}, {2, glyph_of_size(12, 2)}, {3, glyph_of_size(14, 3)}};
  open_table(g);
  lookup(1);
  lookup(2);
  lookup(3);
  EXPECT_EQ(STRKCACHE.file_reads, 3);
  EXPECT_EQ(chain_codes(), (std::vector<int>{1, 2, 3}));
  auto again = lookup(1);
  EXPECT_EQ(STRKCACHE.file_reads, 3);
  EXPECT_EQ(chain_codes(), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(again.front(), (Cmd{1, 1, 0}));
  expect_packed(g);
}

TEST(StrokeTable, HundredAndFirstGlyphEvictsTheLeastRecentlyUsed) {
  Glyphs g;
  for (int i = 1; i <= 101; ++i) g[uint16_t(i)] = glyph_of_size(8 + (i % 7) * 3, uint8_t(i));
  open_table(g);
  for (int i = 1; i <= 100; ++i) lookup(i);
  lookup(1);  // 1 becomes newest; 2 is now the oldest
  lookup(50);
  EXPECT_EQ(STRKCACHE.file_reads, 100);
  lookup(101);
  EXPECT_EQ(STRKCACHE.file_reads, 101);
  std::vector<int> codes = chain_codes();
  ASSERT_EQ(codes.size(), 100u);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 2), 0);
  EXPECT_EQ(codes.front(), 3);
  EXPECT_EQ(codes.back(), 101);
  expect_packed(g);
  lookup(2);  // read again
  EXPECT_EQ(STRKCACHE.file_reads, 102);
  expect_packed(g);
}

// Points of a glyph as the glyph drawer takes them: {x, y, 0, pen} with x
// and y in 1/127 of the body.
std::vector<Cmd> points_as_commands(int32_t code) {
  double buf[4 * NLS_STRK_MAX_COMMANDS];
  const int32_t n = strk_glyph_points(code, buf);
  std::vector<Cmd> out;
  for (int32_t i = 0; i < n; ++i) {
    const double* p = buf + 4 * i;
    EXPECT_EQ(p[0] * 127.0, std::round(p[0] * 127.0));
    EXPECT_EQ(p[2], 0.0);
    out.push_back({int(std::lround(p[0] * 127.0)), int(std::lround(p[1] * 127.0)), p[3] != 0.0 ? 1 : 0});
  }
  return out;
}

// A long mixed run of hits and misses, with entries evicted and reused for
// other glyphs, asked for as commands and as points: every look-up hands
// out the glyph's own strokes, and the chain keeps the order of a plain
// least-recently-used list.
TEST(StrokeTable, HitsAndRefillsKeepEachGlyphsCommandsAndTheUseOrder) {
  Glyphs g;
  for (int i = 1; i <= 160; ++i) g[uint16_t(i)] = glyph_of_size(6 + (i % 11) * 2, uint8_t(i));
  open_table(g);
  std::map<int, std::vector<Cmd>> first;  // as decoded at the first look-up
  std::vector<int> lru;                   // oldest first
  uint32_t seed = 7;
  for (int step = 0; step < 3000; ++step) {
    seed = seed * 1103515245u + 12345u;
    // Mostly a working set of 60 glyphs, now and then any of the 160.
    const int code = (seed >> 16) % 4 == 0 ? 1 + int((seed >> 8) % 160) : 1 + int((seed >> 10) % 60);
    const std::vector<Cmd> cmds = (seed >> 20) % 2 ? lookup(code) : points_as_commands(code);
    ASSERT_EQ(cmds.front(), (Cmd{code & 0x7F, 1, 0})) << "step " << step;
    if (!first.count(code)) first[code] = cmds;
    ASSERT_EQ(cmds, first[code]) << "step " << step << ", glyph " << code;
    lru.erase(std::remove(lru.begin(), lru.end(), code), lru.end());
    lru.push_back(code);
    if (lru.size() > 100) lru.erase(lru.begin());
    ASSERT_EQ(chain_codes(), lru) << "step " << step;
  }
  expect_packed(g);
  // Beyond the table: the lattice as points too, and the chain is left alone.
  EXPECT_EQ(points_as_commands(161), kLattice);
  EXPECT_EQ(chain_codes(), lru);
}

TEST(StrokeTable, LongGlyphEvictsAsManyOldGlyphsAsNeeded) {
  Glyphs g = {{1, glyph_of_size(3000, 1)}, {2, glyph_of_size(2000, 2)}, {3, glyph_of_size(2500, 3)},
              {4, glyph_of_size(5000, 4)}};
  open_table(g);
  lookup(1);
  lookup(2);
  lookup(3);
  EXPECT_EQ(STRKCACHE.end_cache, 7500);
  lookup(4);  // needs 5002 bytes free: evicts 1 and 2
  EXPECT_EQ(chain_codes(), (std::vector<int>{3, 4}));
  EXPECT_EQ(STRKCACHE.end_cache, 7500);
  expect_packed(g);
}

TEST(StrokeTable, RecordLongerThanTheCacheIsServedUncached) {
  Glyphs g = {{1, glyph_of_size(9000, 1)}, {2, glyph_of_size(20, 2)}};
  open_table(g);
  lookup(2);
  auto cmds = lookup(1);
  EXPECT_EQ(cmds.size(), size_t(NLS_STRK_MAX_COMMANDS));  // cut at the reader's limit
  EXPECT_EQ(chain_codes(), (std::vector<int>{2}));
  lookup(1);
  EXPECT_EQ(STRKCACHE.file_reads, 3);
}

TEST(StrokeTable, TruncatedFileGivesTheLattice) {
  std::string dir = textfx::scratch_dir();
  std::string path = dir + "/stroktab.wrk";
  auto t = textfx::stroke_table({{1, glyph_of_size(40, 1)}, {2, glyph_of_size(40, 2)}});
  t.resize(t.size() - 10);  // glyph 2's record is cut short
  ASSERT_TRUE(textfx::write_file(path, t));
  ASSERT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(lookup(2), kLattice);
  EXPECT_EQ(lookup(1).size(), 19u);
  EXPECT_EQ(chain_codes(), (std::vector<int>{1}));
}

TEST(StrokeTable, BuiltInTableServesAsciiAndKanji) {
  std::string dir = textfx::scratch_dir();
  std::string path = dir + "/stroktab.wrk";
  ASSERT_TRUE(textfx::write_file(path, std::vector<uint8_t>(vgk_stroktab, vgk_stroktab + vgk_stroktab_size)));
  ASSERT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(STRKCACHE.max_num, vgk_stroktab[0] | vgk_stroktab[1] << 8);
  for (int code : {0x0041, 0x42C1, 0x4867, 0x4447, 0x4381}) {
    auto cmds = lookup(code);
    EXPECT_NE(cmds, kLattice) << std::hex << code;
    EXPECT_GT(cmds.size(), 2u) << std::hex << code;
  }
}
