// Font slots and glyph strokes of every font type, tolerance symbols, the
// built-in ASCII strokes and the stroke-font set reader, on small fonts and
// sets written by the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kst_fixture.h"
#include "nls_code.h"
#include "nls_ninit.h"
#include "nls_strk_slot.h"
#include "text_fixtures.h"

namespace {

// Unit of two bytes as a text holds it: the first byte in the low-order byte.
int32_t lcode(int first, int second) { return first | second << 8; }

struct Pt {
  double x, y, pen;
};
std::vector<Pt> points(const double* buf, int32_t n) {
  std::vector<Pt> v;
  for (int32_t i = 0; i < n; ++i) v.push_back({buf[4 * i], buf[4 * i + 1], buf[4 * i + 3]});
  return v;
}

// A stroke table under the scratch directory, opened as the slot-0 font.
void open_table(const std::map<uint16_t, std::vector<uint8_t>>& glyphs, int max_index) {
  const std::string path = textfx::scratch_dir() + "/stroktab.dat";
  ASSERT_TRUE(textfx::write_file(path, textfx::stroke_table(glyphs, max_index)));
  ASSERT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
}

// A stroke-font set under drive F, named "F:\kst".
std::string kst_set() {
  const std::string root = textfx::scratch_dir() + "/f";
  EXPECT_EQ(std::system(("mkdir -p '" + root + "/kst'").c_str()), 0);
  setenv("VG_DRIVE_F", root.c_str(), 1);
  EXPECT_TRUE(kstfx::write_set(root + "/kst"));
  return root + "/kst";
}

int64_t open_kst(int32_t mode = 0, int32_t klass = 7) {
  int32_t font = 0, codeset = 1, form = 3;
  return stopen_(&font, &codeset, &klass, &mode, &form, "F:\\kst");
}

int32_t read_kst(int64_t h, int32_t formrq, int32_t code, std::vector<uint8_t>* buf, int32_t atr = 0) {
  int32_t bytknd = 0, len = int32_t(buf->size());
  return stread_(&h, &formrq, &code, &bytknd, buf->data(), &len, &atr);
}

}  // namespace

// ---- slot choice ----------------------------------------------------------------------------

TEST(FontSlots, SlotChoicePerText) {
  setenv("VG_CODEPAGE", "932", 1);
  EXPECT_EQ(NLS_strk_SetFontType(6), -1003);
  EXPECT_EQ(STRK.Current, 1);
  EXPECT_EQ(STRK.Font[1].Info.Type, -1);
  EXPECT_EQ(NLS_strk_SetFontType(0), 0);
  EXPECT_EQ(STRK.Current, 0);

  STRK.Font[1].InitialFlag = 3;
  EXPECT_EQ(NLS_strk_setcode(12, 1), 0);
  EXPECT_EQ(STRK.Current, 1);
  EXPECT_EQ(STRK.CurCode, 1);
  EXPECT_EQ(STRK.CurSGT, 12);
  EXPECT_EQ(NLS_strk_setcode(13, 0), 0);  // 0: the current language (1)
  EXPECT_EQ(STRK.Current, 1);
  EXPECT_EQ(NLS_strk_setcode(13, 3), 0);  // Korean common code: slot 0
  EXPECT_EQ(STRK.Current, 0);
  EXPECT_EQ(NLS_strk_setcode(10, 3), 0);  // a native text restores the default state
  EXPECT_EQ(STRK.Current, 0);
  EXPECT_EQ(STRK.CurCode, -1);
  EXPECT_EQ(STRK.CurSGT, 10);
  STRK.Font[1].InitialFlag = 0;
  EXPECT_EQ(NLS_strk_setcode(12, 1), 0);
  EXPECT_EQ(STRK.Current, 0);  // the second slot is not loaded
}

TEST(FontSlots, RowCellNumbersAreInverse) {
  for (int32_t row = 1; row <= 120; ++row)
    for (int32_t cell = 1; cell <= 94; ++cell) {
      int32_t q = row * 100 + cell, p = 0, back = 0;
      ASSERT_EQ(C_sjcvtktn(2, &p, &q), 0) << q;
      ASSERT_EQ(C_sjcvtktn(1, &p, &back), 0) << q;
      ASSERT_EQ(back, q);
    }
  int32_t p = lcode(0x88, 0x9F), q = 0;
  ASSERT_EQ(C_sjcvtktn(1, &p, &q), 0);
  EXPECT_EQ(q, 1601);
  p = lcode(0x41, 0x40);
  EXPECT_EQ(C_sjcvtktn(1, &p, &q), 1);
  q = 12195;
  EXPECT_EQ(C_sjcvtktn(2, &p, &q), 1);
}

TEST(FontSlots, SubstitutionOnTheSecondSlot) {
  setenv("VG_CODEPAGE", "932", 1);
  STRK.VGCHCMP.Num = 1;
  STRK.VGCHCMP.Tbl[0][0] = 1601;  // 0x889F
  STRK.VGCHCMP.Tbl[0][1] = 1602;  // 0x88A0
  STRK.Current = 1;
  EXPECT_EQ(NLS_code_cvtcode(0, lcode(0x88, 0x9F)), 0x88A0);
  EXPECT_EQ(NLS_code_cvtcode(0, lcode(0x82, 0x60)), 0x8260);
  EXPECT_EQ(NLS_code_cvtcode(0, lcode(0x81, 0x40)), 0);
}

// ---- glyphs of the stroke table (slot 0) -----------------------------------------------------

TEST(Glyphs, StrokeTableSlot) {
  setenv("VG_CODEPAGE", "932", 1);
  // 0x4242 has no glyph (-1); 0x42C1 starts with a drawn line.
  open_table({{0x42C1, {0xA0, 10, 20, 30, 40, 0x80, 0, 127}}}, 0x4300);
  STRK.Current = 0;
  STRK.CurCode = 1;  // a common-code text
  double buf[4 * 256];
  const auto a = points(buf, NLS_strk_GetStrokeData(lcode(0x42, 0xC1), buf));
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].x, 0.0);  // the move to the origin before the first line
  EXPECT_EQ(a[0].pen, 0.0);
  EXPECT_DOUBLE_EQ(a[1].x, 10 / 127.0);
  EXPECT_EQ(a[1].pen, 1.0);
  EXPECT_DOUBLE_EQ(a[2].y, 40 / 127.0);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x42, 0x42), buf), 12);  // the lattice glyph
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x41, 0x40), buf), -1004);  // the common blank
  STRK.Font[0].InitialFlag = -1;
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x42, 0xC1), buf), -12);
}

TEST(Glyphs, NativeTextOnSlotZeroIsLookedUpInTheCommonCode) {
  setenv("VG_CODEPAGE", "932", 1);
  open_table({{0x42C1, {0x80, 1, 1, 0xA0, 2, 2}}}, 0x4300);
  STRK.Current = 0;
  STRK.CurCode = -1;  // Shift-JIS text
  STRK.VGCHAR1[1].Initial = 1;
  STRK.VGCHAR1[0].Table['A'] = uint16_t(lcode(0x42, 0xC1));  // the single-byte table of slot 0
  double buf[4 * 256];
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x82, 0x60), buf), 2);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x00, 'A'), buf), 2);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x81, 0x40), buf), -1004);  // to the common blank
}

TEST(Glyphs, SecondSlotBlankAndUnsupportedType) {
  setenv("VG_CODEPAGE", "932", 1);
  STRK.Current = 1;
  STRK.Font[1].InitialFlag = 1;
  STRK.Font[1].Info.Type = 1;
  double buf[4 * 256];
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x81, 0x40), buf), -1004);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x88, 0x9F), buf), -1003);
}

// ---- tolerance symbols and built-in ASCII strokes ---------------------------------------------

TEST(Glyphs, ToleranceSymbolsAreCutAt256Records) {
  std::vector<uint8_t> rec = {0xA0};  // drawn, absolute
  for (int i = 0; i < 300; ++i) rec.insert(rec.end(), {uint8_t(i % 100), uint8_t(i % 50)});
  rec.insert(rec.end(), {0x90, 1, 0x7F});  // moved, relative: (+1, -1)
  const std::vector<uint8_t> small = {0xB0, 5, 5, 0x7E, 2};
  std::vector<uint8_t> font = textfx::stroke_table({{0x0205, rec}, {0x0207, small}}, 0x0207);
  font.resize(NLS_GEOFONT_BYTES, 0);
  STRK.GeoFont = font.data();
  double out[3 * 256 + 3] = {};
  out[3 * 256] = 77.0;
  EXPECT_EQ(NLS_strk_GetStrokeGeotol(lcode(2, 5), out, 0), 256);
  EXPECT_EQ(out[3 * 256], 77.0);  // nothing past the 256 records
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[3 * 99 + 1], 99.0);
  ASSERT_EQ(NLS_strk_GetStrokeGeotol(lcode(2, 7), out, 0), 2);
  EXPECT_EQ(out[1], 5.0);  // the first step is taken from (0, 0)
  EXPECT_EQ(out[3 + 1], 3.0);
  EXPECT_EQ(out[3 + 2], 7.0);
  EXPECT_EQ(NLS_strk_GetStrokeGeotol(lcode(2, 6), out, 0), 0);  // no glyph
  EXPECT_EQ(NLS_strk_GetStrokeGeotol(lcode(2, 9), out, 0), 0);  // above the highest index
  EXPECT_EQ(NLS_strk_GetStrokeGeotol(lcode(1, 5), out, 0), 0);
  STRK.GeoFont = nullptr;
  EXPECT_EQ(NLS_strk_GetStrokeGeotol(lcode(2, 5), out, 0), 0);
}

TEST(Glyphs, BuiltInAsciiStrokes) {
  int32_t pos[44];
  EXPECT_EQ(NLS_strk_GetStrokeAscii(32, pos), 0);
  EXPECT_EQ(NLS_strk_GetStrokeAscii(106, pos), 0);
  struct Row {
    int code;
    std::vector<int32_t> xy;
  } rows[] = {
      {'!', {3, 14, 3, 5, 0, 0, 3, 2, 3, 1}},
      {'-', {0, 8, 6, 8}},
      {'A', {0, 2, 0, 10, 3, 13, 6, 10, 6, 2, 0, 0, 0, 6, 6, 6}},
      {92, {0, 13, 3, 9, 6, 13, 0, 0, 3, 9, 3, 2, 0, 0, 0, 9, 6, 9, 0, 0, 0, 6, 6, 6}},
  };
  for (const Row& r : rows) {
    const int32_t n = NLS_strk_GetStrokeAscii(r.code, pos);
    EXPECT_EQ(std::vector<int32_t>(pos, pos + 2 * n), r.xy) << r.code;
  }
  for (int code = 33; code <= 105; ++code) {
    const int32_t n = NLS_strk_GetStrokeAscii(code, pos);
    ASSERT_GE(n, 2) << code;
    ASSERT_LE(n, 22) << code;
    for (int i = 0; i < n; ++i) {
      EXPECT_LE(pos[2 * i], 7) << code;
      EXPECT_LE(pos[2 * i + 1], 15) << code;
    }
    EXPECT_FALSE(pos[0] == 0 && pos[1] == 0) << code;  // no glyph starts with a pen lift
  }
}

// ---- vector font and outline set "256" --------------------------------------------------------

TEST(Glyphs, VectorFontCells) {
  struct Case {
    int current, version, sjis, result, cell;
  } cases[] = {
      {0, 0, 0x8140, 0, 0},
      {0, 0, 0x889F, 0, 7 * 188 + 0x9F - 0x41},
      {0, 0, 0xF040, 1, 0},
      {0, 0, 0xF39E, 1, 3 * 188 + 93},  // trail index 93 is still user-defined
      {0, 0, 0xF39F, -1, 0},
      {0, 1, 0xF39F, 0, (0xF3 - 0xC1) * 188 + 94},
      {0, 0, 0xFA40, 0, (0xFA - 0xD0) * 188},
      {0, 1, 0xFA40, 0, (0xFA - 0xC1) * 188},
      {0, 0, 0x817F, -1, 0},  // 0x7F is no trail byte
      {0, 0, 0xA140, -1, 0},
      {2, 0, 0xE940, -1, 0},
      {2, 0, 0xF6FC, 1, 3 * 188 + 0xFC - 0x41 - 94},
      {2, 0, 0xF740, 0, (0xF7 - 0x8F) * 188},
      {2, 0, 0x7040, -1, 0},
  };
  for (const Case& c : cases) {
    STRK.Current = c.current;
    int32_t cell = -5;
    EXPECT_EQ(NLS_strk_sjtos(c.version, c.sjis, &cell), c.result) << std::hex << c.sjis;
    if (c.result >= 0) { EXPECT_EQ(cell, c.cell) << std::hex << c.sjis; }
  }
}

TEST(Glyphs, OutlineSet256HasNoRepeatedPoints) {
  setenv("VG_CODEPAGE", "932", 1);
  const std::string root = textfx::scratch_dir() + "/f";
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/zln'").c_str()), 0);
  setenv("VG_DRIVE_F", root.c_str(), 1);
  // Record of index 1 (Shift-JIS 0x8141): a contour start, the same point
  // again, a line point and a curve back to the start; big-endian words.
  std::vector<uint16_t> w = {0, 0, 6, 0, 0, 0, 0, 0,  // header: 6 pairs
                             0x8000 | 10, 10, 0x8000 | 10, 0x8000 | 10, 200, 0x8000 | 10,
                             150, 100, 50, 100, 10, 10};
  std::vector<uint8_t> rec;
  for (uint16_t v : w) rec.insert(rec.end(), {uint8_t(v >> 8), uint8_t(v)});
  std::vector<uint8_t> main(7802 * 6, 0), user(1692 * 6, 0);
  main[6 + 4] = uint8_t(rec.size());
  const std::string base = root + "/zln/ZLN-256";
  ASSERT_TRUE(textfx::write_file(base + ".DAT", main));
  ASSERT_TRUE(textfx::write_file(base + "U.DAT", user));
  ASSERT_TRUE(textfx::write_file(base + "A.FNT", rec));
  ASSERT_TRUE(textfx::write_file(base + "B.FNT", {}));
  ASSERT_TRUE(textfx::write_file(base + "U.FNT", {}));
  _DT_FONT& slot = STRK.Font[1];
  slot.Info = STRK.DefInfo[5];
  slot.Info.Type = 5;
  ASSERT_EQ(NLS_ninit_ReadZWKFont(&slot, 5, "F:\\zln"), 0);
  slot.InitialFlag = 5;
  STRK.Current = 1;
  double buf[4 * 256];
  const auto p = points(buf, NLS_strk_GetStrokeData(lcode(0x81, 0x41), buf));
  ASSERT_GE(p.size(), 4u);
  EXPECT_EQ(p[0].pen, 0.0);  // the contour start is a move
  EXPECT_DOUBLE_EQ(p[0].x, 10 / 255.0);
  EXPECT_EQ(p[1].pen, 1.0);
  EXPECT_DOUBLE_EQ(p[1].x, 200 / 255.0);
  for (size_t i = 1; i < p.size(); ++i)
    EXPECT_FALSE(p[i].x == p[i - 1].x && p[i].y == p[i - 1].y) << i;
  EXPECT_DOUBLE_EQ(p.back().x, 10 / 255.0);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x81, 0x42), buf), 0);  // no record: no points
  (void)NLS_ninit_csfclose();
}

// ---- stroke-font sets -------------------------------------------------------------------------

TEST(StrokeFontSet, OpenRefusesBadArgumentsAndDamage) {
  const std::string dir = kst_set();
  int32_t font = 0, codeset = 1, form = 3;
  for (const auto& [k, m] : std::initializer_list<std::pair<int32_t, int32_t>>{{8, 0}, {0, 0}, {7, 3}}) {
    int32_t klass = k, mode = m;
    EXPECT_EQ(stopen_(&font, &codeset, &klass, &mode, &form, "F:\\kst"), -1) << k << " " << m;
  }
  int32_t klass = 7, mode = 0;
  const std::string long_path = "F:\\" + std::string(150, 'k');  // 153 characters
  EXPECT_EQ(stopen_(&font, &codeset, &klass, &mode, &form, long_path.c_str()), -1);
  EXPECT_EQ(stopen_(&font, &codeset, &klass, &mode, &form, "F:\\none"), -2);
  // An index file shorter than the size it declares, and one whose entries
  // do not fit its size, give -3.
  std::string ix = dir + "/stf02460";
  ASSERT_EQ(truncate(ix.c_str(), 100), 0);
  EXPECT_EQ(open_kst(), -3);
  ASSERT_TRUE(kstfx::write_set(dir));
  std::vector<uint8_t> bad(64, 0);
  bad[0] = 64;
  bad[6] = 2;  // two entries of 80 bytes in 64
  ASSERT_TRUE(kstfx::write(ix, bad));
  EXPECT_EQ(open_kst(), -3);
  ASSERT_TRUE(kstfx::write_set(dir));
  int64_t h = open_kst();
  ASSERT_GT(h, 0);
  EXPECT_EQ(stclse_(&h), 0);
  EXPECT_EQ(stclse_(&h), -1);  // the handle is gone
}

TEST(StrokeFontSet, ReadsGlyphsByCell) {
  kst_set();
  int64_t h = open_kst();
  ASSERT_GT(h, 0);
  std::vector<uint8_t> buf(1024);
  const std::vector<uint8_t> blank = kstfx::blank_glyph();
  ASSERT_EQ(read_kst(h, 1, 0x4040, &buf), int32_t(blank.size()));
  EXPECT_TRUE(std::equal(blank.begin(), blank.end(), buf.begin()));
  EXPECT_EQ(read_kst(h, 1, 0x41A1, &buf), 10);  // cell 95 of the same class
  ASSERT_EQ(read_kst(h, 1, 0xB0A1, &buf), int32_t(kstfx::kanji_glyph().size()));
  EXPECT_EQ(buf[kstfx::kanji_glyph().size()], 0);  // the buffer behind the record is cleared
  EXPECT_EQ(read_kst(h, 0, 'A', &buf), 10);
  EXPECT_EQ(read_kst(h, 1, 0x80A1, &buf), 10);  // class 15
  std::vector<uint8_t> with_header(1024);
  ASSERT_EQ(read_kst(h, 1, 0x4040, &with_header, 1), 128 + int32_t(kstfx::blank_glyph().size()));
  EXPECT_EQ(with_header[0], 0x48);

  EXPECT_EQ(read_kst(h, 1, 0x41A2, &buf), -6);  // a cell without glyph
  EXPECT_EQ(read_kst(h, 1, 0x50A1, &buf), -11);  // no entry holds it
  EXPECT_EQ(read_kst(h, 1, 0x4141, &buf), -11);  // low byte below 0xA1
  EXPECT_EQ(read_kst(h, 0, 300, &buf), -1);
  std::vector<uint8_t> seven(7), small(135);
  EXPECT_EQ(read_kst(h, 1, 0x4040, &seven), -8);
  EXPECT_EQ(read_kst(h, 1, 0x4040, &small, 1), -8);
  std::vector<uint8_t> tight(9);
  EXPECT_EQ(read_kst(h, 1, 0xB0A1, &tight), -8);  // the record does not fit
  EXPECT_EQ(stclse_(&h), 0);
}

TEST(StrokeFontSet, PreloadedClassesTouchNoFile) {
  const std::string dir = kst_set();
  int64_t h = open_kst();
  ASSERT_GT(h, 0);
  std::vector<uint8_t> pre(4096);
  int32_t flags = 2, opt = 0, len = 100;
  EXPECT_EQ(stredx_(&h, &flags, &opt, pre.data(), &len), -8);  // 1024 needed
  len = int32_t(pre.size());
  EXPECT_EQ(stredx_(&h, &flags, &opt, pre.data(), &len), int32_t(kstfx::kanji_glyph().size()));
  ASSERT_EQ(unlink((dir + "/stf02402").c_str()), 0);
  ASSERT_EQ(unlink((dir + "/stf02401").c_str()), 0);
  std::vector<uint8_t> buf(1024);
  EXPECT_EQ(read_kst(h, 1, 0xB0A1, &buf), int32_t(kstfx::kanji_glyph().size()));
  EXPECT_EQ(read_kst(h, 1, 0x4040, &buf), -2);  // class 1 is read from its file
  int32_t allocate = 0, all = 0x41;
  EXPECT_EQ(stredx_(&h, &all, &opt, nullptr, &allocate), -2);
  EXPECT_EQ(stclse_(&h), 0);
}

TEST(StrokeFontSet, LockedSetsAndModes) {
  kst_set();
  int64_t locked = open_kst(1);
  ASSERT_GT(locked, 0);
  std::vector<uint8_t> buf(1024);
  EXPECT_EQ(read_kst(locked, 1, 0x4040, &buf), -10);
  int32_t flags = 1, opt = 0, len = 0;
  EXPECT_EQ(stredx_(&locked, &flags, &opt, nullptr, &len), -10);
  EXPECT_EQ(open_kst(2), -12);  // the index files are locked by the first handle
  EXPECT_EQ(stclse_(&locked), 0);
  int64_t again = open_kst(2);
  ASSERT_GT(again, 0);
  EXPECT_EQ(read_kst(again, 1, 0x4040, &buf), int32_t(kstfx::blank_glyph().size()));
  EXPECT_EQ(stclse_(&again), 0);
}

TEST(StrokeFontSet, SetSlotGivesKanjiInTwentyFourths) {
  setenv("VG_CODEPAGE", "932", 1);
  kst_set();
  _DT_FONT& slot = STRK.Font[1];
  slot.Info = STRK.DefInfo[2];
  ASSERT_EQ(NLS_ninit_ReadKSTFont(&slot, "F:\\kst"), 0);
  slot.InitialFlag = 2;
  STRK.Current = 1;
  double buf[4 * 256];
  const auto p = points(buf, NLS_strk_GetStrokeData(lcode(0x88, 0x9F), buf));
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0].pen, 0.0);
  EXPECT_DOUBLE_EQ(p[1].x, 0.5);
  EXPECT_DOUBLE_EQ(p[1].y, 1.0);
  EXPECT_EQ(p[2].pen, 1.0);
  EXPECT_EQ(p[3].pen, 0.0);  // the second stroke starts with a move
  EXPECT_DOUBLE_EQ(p[4].x, 0.75);
  EXPECT_EQ(NLS_strk_GetStrokeData(lcode(0x88, 0xA0), buf), 0);  // no glyph in the set
  EXPECT_EQ(stclse_(&slot.data.kst.waptr), 0);
}
