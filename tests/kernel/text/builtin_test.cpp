// The built-in work-file data: names and order, the character tables' rows,
// and the stroke table and tolerance font checked glyph by glyph against the
// reader's limits.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "nls_codetbl.h"
#include "strk_builtin.h"
#include "text_fixtures.h"

namespace {

std::string line_of(const VGK_BUILTIN_FILE& f, int n) {
  return std::string(reinterpret_cast<const char*>(f.data) + 10 * n, 9);
}

// An unknown name records a failure but does not stop the test, so the caller still gets a
// reference; the fallback is static so that this reference outlives the call.
const VGK_BUILTIN_FILE& file_named(const char* name) {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  for (int i = 0; i < count; ++i)
    if (std::strcmp(files[i].name, name) == 0) return files[i];
  static VGK_BUILTIN_FILE none{};
  ADD_FAILURE() << "no work file " << name;
  return none;
}

}  // namespace

TEST(BuiltinFiles, ElevenFilesInCreationOrder) {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  ASSERT_EQ(count, 11);
  const char* names[] = {"stroktab.wrk", "vggtlfnt.wrk", "vggtltbl.wrk", "vgchar1.wrk",  "vgchar11.wrk", "vgchar12.wrk",
                         "vgchar13.wrk", "vgchar14.wrk", "vgchar15.wrk", "vgchar16.wrk", "vgchar17.wrk"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(files[i].name, names[i]);
    ASSERT_NE(files[i].data, nullptr);
  }
  // Text tables: lines of 9 characters and a line feed.
  EXPECT_EQ(files[2].size, 27u * 10);
  // Entries 3 to 10 are the character tables, one line per byte value, hence 256 lines or 2560
  // bytes. The fixed order checked above is what makes these indexes valid.
  for (int i = 3; i < 11; ++i) {
    ASSERT_EQ(files[i].size, 256u * 10) << files[i].name;
    for (int n = 0; n < 256; ++n) ASSERT_EQ(files[i].data[10 * n + 9], '\n') << files[i].name << " line " << n;
  }
}

TEST(BuiltinFiles, CharacterTableRows) {
  struct Row {
    const char* file;
    int ch;
    const char* line;
  } rows[] = {
      {"vgchar11.wrk", 'A', "42C1 0000"}, {"vgchar11.wrk", ' ', "4140 0000"}, {"vgchar11.wrk", 0xB1, "4381 0000"},
      {"vgchar1.wrk", 'A', "8260 0000"},  {"vgchar1.wrk", ' ', "8140 0000"},  {"vgchar1.wrk", 0x5C, "818F 0000"},
      {"vgchar1.wrk", 0xB1, "8341 0000"}, {"vgchar1.wrk", 0xDF, "814B 0000"}, {"vgchar1.wrk", 0x0A, "000A 0000"},
      {"vgchar12.wrk", 'A', "0041 0000"}, {"vgchar15.wrk", 0xE9, "00E9 0000"}, {"vgchar17.wrk", 0x5C, "005C 0000"},
  };
  // The character code is the line number, and the line's first four digits are the code it maps
  // to.
  for (const Row& r : rows) EXPECT_EQ(line_of(file_named(r.file), r.ch), r.line) << r.file << " " << r.ch;
  // The common-code table is the Shift-JIS table through the conversion table.
  const VGK_BUILTIN_FILE& sj = file_named("vgchar1.wrk");
  const VGK_BUILTIN_FILE& cc = file_named("vgchar11.wrk");
  for (int c = 0; c < 256; ++c) {
    // For 'A' the Shift-JIS row reads 8260, and entry 0x8260 of the conversion table is 0x42C1,
    // the value the common-code row must show.
    unsigned s = std::stoul(line_of(sj, c).substr(0, 4), nullptr, 16);
    unsigned x = std::stoul(line_of(cc, c).substr(0, 4), nullptr, 16);
    EXPECT_EQ(x, sjis_to_ccs_table.code[s]) << c;
  }
}

TEST(BuiltinFiles, StrokeTableHasAGlyphForEveryJisX0208CharacterWithinLimits) {
  auto recs = textfx::table_records(vgk_stroktab, vgk_stroktab_size);
  // The table's first word, low byte first, is the highest glyph index present and not the number
  // of records.
  uint32_t n = vgk_stroktab[0] | vgk_stroktab[1] << 8;
  EXPECT_EQ(n, recs.rbegin()->first);
  for (auto& [idx, rec] : recs) {
    textfx::Decoded d = textfx::decode_record(rec);
    EXPECT_TRUE(d.starts_with_mode) << std::hex << idx;
    EXPECT_LE(d.commands, 128) << std::hex << idx;
    if (d.commands) {
      EXPECT_GE(d.min, 0) << std::hex << idx;
      EXPECT_LE(d.max, 127) << std::hex << idx;
    }
  }
  // Row 0: printable ASCII draws; the blank has a record that draws nothing.
  for (int c = 0x21; c <= 0x7E; ++c) {
    // Checked before the indexing below, since operator[] on a map would add an empty record for a
    // missing glyph.
    ASSERT_TRUE(recs.count(uint16_t(c))) << c;
    EXPECT_GT(textfx::decode_record(recs[uint16_t(c)]).drawn, 0) << c;
  }
  ASSERT_TRUE(recs.count(0x20));
  EXPECT_EQ(textfx::decode_record(recs[0x20]).commands, 0);
  // Every JIS X 0208 character, by its common code; all but the blank draw.
  iconv_t cd = iconv_open("UCS-4LE", "EUC-JP");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int count = 0;
  for (int row = 1; row <= 94; ++row) {
    for (int cell = 1; cell <= 94; ++cell) {
      char in[2] = {char(0xA0 + row), char(0xA0 + cell)}, out[8];
      char *ip = in, *op = out;
      size_t il = 2, ol = 8;
      // Puts the converter back in its initial state, so a pair rejected earlier cannot affect
      // this one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Cells with no character assigned fail to convert and are skipped; the total after the
      // loops shows that no assigned cell was lost this way.
      if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) continue;
      ++count;
      // Row and cell become a Shift-JIS code, the index of the conversion table. Row 3, cell 33
      // gives lead 2 + 0x80 = 0x82 and trail 33 + 0x3F = 0x60, so 0x8260, full-width A.
      int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
      int trail = (row % 2) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
      uint16_t ccs = sjis_to_ccs_table.code[lead << 8 | trail];
      auto it = recs.find(ccs);
      ASSERT_NE(it, recs.end()) << "row " << row << " cell " << cell;
      // 0x4140 is the blank, row 1 cell 1; it needs a record but no strokes.
      if (ccs != 0x4140) {
        EXPECT_GT(textfx::decode_record(it->second).drawn, 0) << std::hex << ccs;
      }
    }
  }
  iconv_close(cd);
  EXPECT_EQ(count, 6879);
}

TEST(BuiltinFiles, ToleranceFontHoldsTheSymbolGlyphs) {
  auto recs = textfx::table_records(vgk_vggtlfnt, vgk_vggtlfnt_size);
  // 559 is 0x0200 + 47, the index of the last symbol. Only 32 records exist because the numbering
  // has gaps, such as 22 and 32 below.
  EXPECT_EQ(vgk_vggtlfnt[0] | vgk_vggtlfnt[1] << 8, 559);
  EXPECT_EQ(recs.size(), 32u);
  EXPECT_LE(vgk_vggtlfnt_size, 65536u);  // the loader's buffer
  for (int s : {1, 2, 3, 13, 20, 21, 29, 31, 46, 47}) {
    auto it = recs.find(uint16_t(0x0200 + s));
    ASSERT_NE(it, recs.end()) << s;
    textfx::Decoded d = textfx::decode_record(it->second);
    EXPECT_GT(d.drawn, 0) << s;
    EXPECT_LE(d.commands, 256) << s;
    // Only the lower bound is checked: symbols may be wider than one cell, and symbol 1 reaches
    // beyond 200, where stroke table glyphs must end at 127.
    EXPECT_GE(d.min, 0) << s;
  }
  EXPECT_FALSE(recs.count(0x0200 + 22));
  EXPECT_FALSE(recs.count(0x0200 + 32));
  // Symbol 1 (straightness) is a single horizontal line across a 2-cell body.
  textfx::Decoded s1 = textfx::decode_record(recs[0x0201]);
  EXPECT_GT(s1.max, 200);
}
