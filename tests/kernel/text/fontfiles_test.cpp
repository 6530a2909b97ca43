// Substitution table, font overrides, outline font sets and vector fonts,
// each on small files made by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nls_strk.h"
#include "text_fixtures.h"

namespace {

std::string vgraph_dir() {
  std::string dir = textfx::scratch_dir();
  EXPECT_EQ(std::system(("mkdir -p '" + dir + "/c/VGRAPH'").c_str()), 0);
  setenv("VG_DRIVE_C", (dir + "/c").c_str(), 1);
  return dir + "/c/VGRAPH";
}

void write_text(const std::string& path, const std::string& text) {
  ASSERT_TRUE(textfx::write_file(path, std::vector<uint8_t>(text.begin(), text.end())));
}

}  // namespace

// ---- Substitution table ----------------------------------------------------

TEST(SubstitutionTable, KeepsValidLinesAndIgnoresTheRest) {
  std::string dir = vgraph_dir();
  write_text(dir + "/VGCHCMP.TBL",
             "1601 1602\r\n"
             "1601 1602 1603\r\n"   // three numbers
             "16a1 1602\r\n"        // a letter in a token
             "#1601 1602\r\n"       // first character neither blank nor digit
             "\r\n"
             "1603\r\n"             // one number
             "  0305\t 0410  \r\n"  // leading blanks and a tab
             "4721 4722");          // last line without its end
  STRK.VGCHCMP.Num = 77;
  EXPECT_EQ(NLS_ninit_cmptbl(), 0);
  ASSERT_EQ(STRK.VGCHCMP.Num, 3);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[0][0], 1601);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[0][1], 1602);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[1][0], 305);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[1][1], 410);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[2][0], 4721);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[2][1], 4722);
}

TEST(SubstitutionTable, StopsAfterAHundredPairs) {
  std::string dir = vgraph_dir();
  std::string text;
  for (int i = 1; i <= 101; ++i) text += std::to_string(1600 + i) + " " + std::to_string(4700 + i) + "\n";
  write_text(dir + "/vgchcmp.tbl", text);  // names are found whatever their case
  EXPECT_EQ(NLS_ninit_cmptbl(), 0);
  EXPECT_EQ(STRK.VGCHCMP.Num, 100);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[99][0], 1700);
}

TEST(SubstitutionTable, MissingFileLeavesNoPairs) {
  vgraph_dir();
  STRK.VGCHCMP.Num = 5;
  EXPECT_EQ(NLS_ninit_cmptbl(), 1);
  EXPECT_EQ(STRK.VGCHCMP.Num, 0);
}

TEST(SubstitutionTable, OverlongLineAndHugeNumbersAreIgnored) {
  std::string dir = vgraph_dir();
  write_text(dir + "/VGCHCMP.TBL", "1601 " + std::string(400, '2') + "\n99999999999999 1\n1701 1702\n");
  EXPECT_EQ(NLS_ninit_cmptbl(), 0);
  ASSERT_EQ(STRK.VGCHCMP.Num, 1);
  EXPECT_EQ(STRK.VGCHCMP.Tbl[0][0], 1701);
}

// ---- Font overrides --------------------------------------------------------

TEST(FontOverrides, OnlySwitchedValuesReachTheSlots) {
  STRK.Font[0].Info = STRK.DefInfo[0];
  STRK.Font[1].Info = STRK.DefInfo[3];
  KANJI.ftorgy = -0.5, KANJI.ftorgy_set = 1;
  KANJI.ftorgx = 9.0;  // switch off
  KANJI.gtsclx = 2.5, KANJI.gtsclx_set = 1;
  KANJI.ccscly = 1.25, KANJI.ccscly_set = 1;
  EXPECT_EQ(NLS_ninit_InitialParm(), 0);
  EXPECT_EQ(STRK.Font[1].Info.CharAdj[0], 0.0);
  EXPECT_EQ(STRK.Font[1].Info.CharAdj[1], -0.5);
  EXPECT_EQ(STRK.Font[1].Info.GtolScl[0], 2.5);
  EXPECT_EQ(STRK.Font[1].Info.GtolScl[1], 1.08);
  EXPECT_EQ(STRK.Font[0].Info.CharScl[0], 1.0);
  EXPECT_EQ(STRK.Font[0].Info.CharScl[1], 1.25);
}

TEST(FontOverrides, DefaultsOfTheFontTypes) {
  EXPECT_STREQ(STRK.DefInfo[0].Path, "C:\\VGRAPH\\STROKTAB.DAT");
  EXPECT_EQ(STRK.DefInfo[2].Mode, 24);
  EXPECT_EQ(STRK.DefInfo[2].CharAdj[1], -0.115);
  EXPECT_EQ(STRK.DefInfo[1].GtolAdj[1], 0.03);
  EXPECT_EQ(STRK.PlatForm, 4);
  EXPECT_EQ(STRK.GeoScl, 1.0);
}

// ---- Outline font sets -----------------------------------------------------

namespace {

// A set in its own directory: records placed by character index.
struct OutlineSet {
  std::string dir;
  std::vector<uint8_t> main = std::vector<uint8_t>(7802 * 6, 0), user = std::vector<uint8_t>(1692 * 6, 0);
  std::vector<uint8_t> a, b, u;

  void put(int idx, char file, const std::vector<uint8_t>& rec) {
    std::vector<uint8_t>& data = file == 'A' ? a : file == 'B' ? b : u;
    uint32_t off = static_cast<uint32_t>(data.size()) | (file == 'B' ? 0x80000000u : 0);
    data.insert(data.end(), rec.begin(), rec.end());
    uint8_t* e = idx < 7802 ? &main[6 * idx] : &user[6 * (idx - 7802)];
    for (int k = 0; k < 4; ++k) e[k] = uint8_t(off >> (8 * k));
    e[4] = uint8_t(rec.size());
    e[5] = uint8_t(rec.size() >> 8);
  }
  // Entry 1410 marks where part 2 of A begins.
  void start_part2() {
    uint32_t off = static_cast<uint32_t>(a.size());
    for (int k = 0; k < 4; ++k) main[6 * 1410 + k] = uint8_t(off >> (8 * k));
  }
  // Written under drive F, the set is named by the short path "F:\zln"
  // (set paths are limited to 52 characters with the file name).
  void write(const char* set) {
    std::string root = textfx::scratch_dir() + "/f";
    ASSERT_EQ(std::system(("mkdir -p '" + root + "/zln'").c_str()), 0);
    setenv("VG_DRIVE_F", root.c_str(), 1);
    dir = "F:\\zln";
    std::string base = root + "/zln/ZLN-" + set;
    ASSERT_TRUE(textfx::write_file(base + ".DAT", main));
    ASSERT_TRUE(textfx::write_file(base + "U.DAT", user));
    ASSERT_TRUE(textfx::write_file(base + "A.FNT", a));
    ASSERT_TRUE(textfx::write_file(base + "B.FNT", b));
    ASSERT_TRUE(textfx::write_file(base + "U.FNT", u));
  }
};

// Shift-JIS code of character index i (row = i / 94 + 1, cell = i % 94 + 1).
int32_t sjis_of(int i) {
  int row = i / 94 + 1, cell = i % 94 + 1;
  int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  int trail = (row % 2) ? cell + 0x3F + (cell >= 64 ? 1 : 0) : cell + 0x9E;
  return lead << 8 | trail;
}

std::vector<uint8_t> rec_of(int n, uint8_t seed) {
  std::vector<uint8_t> r(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) r[size_t(k)] = uint8_t(seed + k);
  return r;
}

}  // namespace

TEST(OutlineSet, OpenRejectsBadSetMissingIndexAndLongPath) {
  OutlineSet s;
  s.write("032");
  EXPECT_EQ(NLS_ninit_csfopen(2, s.dir.c_str()), -2);
  EXPECT_EQ(NLS_ninit_csfopen(0, s.dir.c_str()), -1);  // no "256" files there
  // 39 characters of directory leave no room for "\ZLN-032U.DAT".
  EXPECT_EQ(NLS_ninit_csfopen(1, ("F:\\zln" + std::string(33, '\\')).c_str()), -1);
  ASSERT_EQ(NLS_ninit_csfopen(1, s.dir.c_str()), 0);
  EXPECT_EQ(NLS_ninit_csfopen(1, "F:\\none"), -1);
  int32_t kinds = 15, len = 100;
  unsigned char buf[100];
  EXPECT_EQ(NLS_ninit_csfredx(&kinds, buf, &len), -2);  // no set selected
}

TEST(OutlineSet, PreloadedAndFileRecordsReadAlike) {
  OutlineSet s;
  s.put(0, 'A', rec_of(10, 1));      // part 1 (row 1)
  s.start_part2();
  s.put(1410, 'A', rec_of(12, 50));  // first kanji, part 2
  s.put(5000, 'B', rec_of(8, 90));
  s.put(7802, 'U', rec_of(6, 120));  // first user character
  s.write("032");
  ASSERT_EQ(NLS_ninit_csfopen(1, s.dir.c_str()), 0);
  int32_t none = 0, len = 4096;
  std::vector<unsigned char> pre(4096);
  EXPECT_EQ(NLS_ninit_csfredx(&none, pre.data(), &len), -2);
  int32_t kinds = 2 | 4;  // part 1 of A and B
  EXPECT_EQ(NLS_ninit_csfredx(&kinds, pre.data(), &len), 10 + 8);
  kinds = 1 | 8;  // adds part 2 and U to what was asked before
  EXPECT_EQ(NLS_ninit_csfredx(&kinds, pre.data(), &len), 10 + 12 + 8 + 6);
  struct {
    int idx;
    std::vector<uint8_t> rec;
  } rows[] = {{0, rec_of(10, 1)}, {1410, rec_of(12, 50)}, {5000, rec_of(8, 90)}, {7802, rec_of(6, 120)}};
  for (auto& r : rows) {
    int32_t code = sjis_of(r.idx);
    unsigned char out[64] = {};
    ASSERT_EQ(NLS_ninit_csfread(&code, pre.data(), out, sizeof out), int32_t(r.rec.size())) << r.idx;
    EXPECT_EQ(std::vector<uint8_t>(out, out + r.rec.size()), r.rec) << r.idx;
    // Without the preload buffer the record comes from the data file.
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(NLS_ninit_csfread(&code, nullptr, out, sizeof out), int32_t(r.rec.size())) << r.idx;
    EXPECT_EQ(std::vector<uint8_t>(out, out + r.rec.size()), r.rec) << r.idx;
  }
  int32_t empty = sjis_of(1), outside = 0x7040;
  unsigned char out[64];
  EXPECT_EQ(NLS_ninit_csfread(&empty, pre.data(), out, sizeof out), 0);
  EXPECT_EQ(NLS_ninit_csfread(&outside, pre.data(), out, sizeof out), -1);
  int32_t code = sjis_of(1410);
  EXPECT_EQ(NLS_ninit_csfread(&code, pre.data(), out, 11), -1);  // record longer than the buffer
  EXPECT_EQ(NLS_ninit_csfclose(), 0);
}

TEST(OutlineSet, SmallPreloadBufferLeavesTheRestToTheFile) {
  OutlineSet s;
  s.put(0, 'A', rec_of(10, 1));
  s.put(1, 'A', rec_of(10, 30));
  s.start_part2();
  s.write("032");
  ASSERT_EQ(NLS_ninit_csfopen(1, s.dir.c_str()), 0);
  int32_t kinds = 15, len = 15;
  std::vector<unsigned char> pre(15);
  EXPECT_EQ(NLS_ninit_csfredx(&kinds, pre.data(), &len), 15);
  int32_t code = sjis_of(1);
  unsigned char out[16];
  ASSERT_EQ(NLS_ninit_csfread(&code, pre.data(), out, sizeof out), 10);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10), rec_of(10, 30));
}

TEST(OutlineSet, Set256RecordsComeInNativeWordsAndFlatten) {
  // Header of 16 bytes with P = 5 pairs: a contour start, a cubic segment
  // 30 units long, then a second segment 1000 units long... kept within 14
  // bits: (0,0) -> (1000,0).
  auto be = [](std::vector<uint8_t>& r, uint16_t w) {
    r.push_back(uint8_t(w >> 8));
    r.push_back(uint8_t(w & 0xFF));
  };
  std::vector<uint8_t> rec(16, 0);
  rec[5] = 7;  // P = 7 pairs
  be(rec, 0x8000 | 100), be(rec, 200);                    // start of a contour at (100, 200)
  be(rec, 110), be(rec, 200), be(rec, 120), be(rec, 200);  // controls
  be(rec, 130), be(rec, 200);                              // end 30 units away
  be(rec, 400), be(rec, 200), be(rec, 800), be(rec, 200);
  be(rec, 1130), be(rec, 200);                             // end 1000 units away
  OutlineSet s;
  s.start_part2();
  s.put(1500, 'A', rec);
  s.write("256");
  ASSERT_EQ(NLS_ninit_csfopen(0, s.dir.c_str()), 0);
  int32_t kinds = 15, len = 1024;
  std::vector<unsigned char> pre(1024);
  ASSERT_GE(NLS_ninit_csfredx(&kinds, pre.data(), &len), 0);
  std::vector<unsigned char> buf(NLS_CSF_FLAT_MAX);
  int32_t code = sjis_of(1500);
  ASSERT_EQ(NLS_ninit_csfread(&code, pre.data(), buf.data(), NLS_CSF_FLAT_MAX), int32_t(rec.size()));
  auto word = [&](int w) {
    uint16_t v;
    std::memcpy(&v, buf.data() + 2 * w, 2);
    return v;
  };
  EXPECT_EQ(word(2), 7);
  EXPECT_EQ(word(8), 0x8000 | 100);
  int32_t out = NLS_ninit_csfread_BEZE(buf.data(), int32_t(rec.size()));
  // 8 header words; start point + separator (3); 3 points + separator (7);
  // 50 points + separator (101).
  ASSERT_EQ(out, 2 * (8 + 3 + 7 + 101));
  EXPECT_EQ(word(8), 0x8000 | 100);
  EXPECT_EQ(word(9), 200);
  EXPECT_EQ(word(10), 0x00FF);
  EXPECT_EQ(word(11), 100);  // first point of the short segment: its start
  EXPECT_EQ(word(15), 130);  // last: its end
  EXPECT_EQ(word(17), 0x00FF);
  EXPECT_EQ(word(18), 130);
  EXPECT_EQ(word(18 + 98), 1130);
  EXPECT_EQ(word(18 + 100), 0x00FF);
}

TEST(OutlineSet, FlatteningRefusesACutRecord) {
  std::vector<unsigned char> buf(NLS_CSF_FLAT_MAX, 0);
  uint16_t p = 4;  // four pairs announced, one present
  std::memcpy(buf.data() + 4, &p, 2);
  uint16_t pt[2] = {0x8001, 2};
  std::memcpy(buf.data() + 16, pt, 4);
  EXPECT_EQ(NLS_ninit_csfread_BEZE(buf.data(), 20), -1);
}

// ---- Vector font -----------------------------------------------------------

TEST(VectorFont, VersionAndGlyphDecoding) {
  std::vector<uint8_t> f(128 + 3 * 4, 0);
  std::memcpy(f.data(), "$VSSKJ16.V2", 11);
  std::memcpy(f.data() + 32, "VectorFontV2", 12);
  EXPECT_EQ(strk_vss_version(f.data(), int32_t(f.size())), 1);
  // Cell 2: six commands.
  uint32_t off = static_cast<uint32_t>(f.size());
  f[128 + 6] = uint8_t(off >> 16), f[128 + 7] = uint8_t(off >> 8), f[128 + 8] = uint8_t(off);
  std::vector<uint8_t> g = {6,
                            0x03,         // x = 3 (move)
                            0x95,         // y = 5, drawn
                            0xA7, 0x90,   // x = 7, y = 9, drawn
                            0xB4,         // y += |7 - 4| -> 12, x = 4
                            0xC6,         // y -= |4 - 6| -> 10, x = 6
                            0xD0};        // unchanged, drawn
  f.insert(f.end(), g.begin(), g.end());
  double pts[4 * 8];
  ASSERT_EQ(strk_vss_glyph(f.data(), int32_t(f.size()), 2, 15.0, 15.0, pts, 8), 6);
  double want[6][3] = {{3, 0, 0}, {3, 5, 1}, {7, 9, 1}, {4, 12, 1}, {6, 10, 1}, {6, 10, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(pts[4 * i], want[i][0] / 15.0) << i;
    EXPECT_DOUBLE_EQ(pts[4 * i + 1], want[i][1] / 15.0) << i;
    EXPECT_EQ(pts[4 * i + 2], 0.0);
    EXPECT_EQ(pts[4 * i + 3], want[i][2]) << i;
  }
  EXPECT_EQ(strk_vss_glyph(f.data(), int32_t(f.size()), 2, 15.0, 15.0, pts, 3), 3);
  EXPECT_EQ(strk_vss_glyph(f.data(), int32_t(f.size()), 1, 15.0, 15.0, pts, 8), -1004);   // no glyph
  EXPECT_EQ(strk_vss_glyph(f.data(), int32_t(f.size()), 40, 15.0, 15.0, pts, 8), -1004);  // outside
  EXPECT_EQ(strk_vss_glyph(f.data(), int32_t(f.size()) - 3, 2, 15.0, 15.0, pts, 8), -1004);  // cut short
  f[0] = 'X';
  EXPECT_EQ(strk_vss_version(f.data(), int32_t(f.size())), 0);
}
