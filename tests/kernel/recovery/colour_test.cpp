// Colour state of a model and the colour-table file.
#include "../elements/store_fixture.h"
#include "mdlrecvr.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory name carries the process id, so test processes running at once do not share it.
// The result of mkdir is not looked at: a directory that already exists is used again with
// whatever it holds.
std::string fresh_dir(const char* name) {
  const char* t = std::getenv("VG_TEST_TMP");
  std::string d = std::string(t ? t : "/tmp") + "/recovery_" + std::to_string(::getpid()) + "_" + name;
  mkdir(d.c_str(), 0755);
  return d;
}

// A line with fields placed at given columns.
struct Line {
  std::string s;
  // Columns count from 0. The line is first padded with blanks because replace needs the column to
  // lie inside the string; a later field overwrites an earlier one where they overlap. Returning
  // the line itself lets the calls be chained.
  Line& at(size_t col, const std::string& text) {
    if (s.size() < col + text.size()) s.resize(col + text.size(), ' ');
    s.replace(col, text.size(), text);
    return *this;
  }
};
// Right-aligns the number in a four-column field, so 50 gives two blanks and "50". The number must
// print in at most four characters, since the pad count is unsigned and would wrap.
std::string num4(int v) {
  std::string t = std::to_string(v);
  return std::string(4 - t.size(), ' ') + t;
}

}  // namespace

TEST(Colour, BuiltInColourElementOfAModelWithoutOne) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  ELMPTR col{};
  // A model as written by a release without colour elements.
  C_mltmi_micrnt(m);
  // Zeroing the directory word makes the lookup of element 3100 fail, which the next check
  // confirms before C_flut_coltbut has to supply the element again.
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_COLOUR, 0);
  ASSERT_NE(C_meqry_getmdlh(3100, &col), 0);
  EXPECT_EQ(C_flut_coltbut(), 0);
  ASSERT_EQ(C_meqry_getmdlh(3100, &col), 0);
  CLM_mltcl_SetSystemEnv(1);
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  int32_t rgb[3];
  CLM_mltcl_QueryColorMap(0, rgb);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 0);
  CLM_mltcl_QueryColorMap(120, rgb);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 255);
  EXPECT_EQ(MLTCL.Priority[0], 2);
  EXPECT_EQ(MLTCL.Priority[2], 4);
  EXPECT_EQ(MLTCL.Class, 0);
  EXPECT_EQ(MLTCL.View, 0);
  // Written back and read again, the state is the same.
  CLM_mltcl_SetClassColor(1, 7);
  CLM_mltcl_SetClassColorMode(1);
  const _DT_VWCL v{{'A', '1'}, 9};
  CLM_mltcl_SetViewColor(0, &v);
  CLM_mltcl_SetViewMax(1);
  ASSERT_EQ(CLM_mltcl_PutModelColor(m), 0);
  // Wiping the shared state first proves that the values checked below come from the model's
  // record and are not left over from the setters.
  MLTCL = {};
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  EXPECT_EQ(MLTCL.ClassCL[1], 7);
  EXPECT_EQ(MLTCL.Class, 1);
  ASSERT_EQ(MLTCL.ViewMax, 1);
  EXPECT_EQ(MLTCL.ViewCL[0].Color, 9);
  CLM_mltcl_QueryColorMap(0, rgb);
  EXPECT_EQ(rgb[1], 255);
}

// Each rejected call has one argument out of range: map entry 129 where 128 is the last, a
// component of 256, a priority of 5, class 4 and a view count of 1001. The priorities 4, 3, 2 show
// that their order is free.
TEST(Colour, SetterRanges) {
  const int32_t bad[3] = {0, 256, 0}, good[3] = {1, 2, 3};
  EXPECT_EQ(CLM_mltcl_SetColorMap(129, good), -1);
  EXPECT_EQ(CLM_mltcl_SetColorMap(5, bad), -1);
  EXPECT_EQ(CLM_mltcl_SetPriority(2, 3, 5), -1);
  EXPECT_EQ(CLM_mltcl_SetClassColor(4, 1), -1);
  EXPECT_EQ(CLM_mltcl_SetViewMax(1001), -1);
  EXPECT_EQ(CLM_mltcl_SetPriority(4, 3, 2), 0);
}

TEST(Colour, ColourTableFileSections) {
  const std::string c = fresh_dir("drivec");
  // Both variables have to be set before the table is read, and they stay set for later tests in
  // the same process.
  setenv("VG_DRIVE_C", c.c_str(), 1);
  setenv("VG_HOME", fresh_dir("home").c_str(), 1);
  mkdir((c + "/VGRAPH").c_str(), 0755);
  std::ofstream f(c + "/VGRAPH/VGCOLOR.TBL");
  f << "* colour table of the test\n";
  f << Line().at(0, "COLOR TABLE").at(16, num4(1)).s << "\n";
  // Table 2 stands ahead of table 1, so the reader has to pass over its single row to reach the
  // wanted table. The field at column 20 is the number of rows that follow.
  f << Line().at(0, "        TABLE   ").at(16, num4(2)).at(20, num4(1)).s << "\n";
  f << Line().at(16, num4(1)).at(20, num4(0)).at(24, num4(0)).at(28, num4(0)).s << "\n";
  f << Line().at(0, "        TABLE   ").at(16, num4(1)).at(20, num4(3)).s << "\n";
  // Rows count from 1 and hold percentages, while the map counts from 0 and holds levels up to
  // 255: row 1 with red 50 and green 100 becomes entry 0 with 128 and 255.
  f << Line().at(16, num4(1)).at(20, num4(50)).at(24, num4(100)).at(28, num4(0)).s << "\n";
  f << Line().at(16, num4(2)).at(20, num4(0)).at(24, num4(0)).at(28, num4(100)).s << "\n";
  f << Line().at(16, num4(3)).at(20, num4(100)).at(24, num4(0)).at(28, num4(0)).s << "\n";
  f << "system color\n";  // upper-cased when read
  f << Line().at(8, "BRIT").at(12, num4(101)).at(16, num4(0)).at(20, num4(0)).s << "\n";
  f << Line().at(8, "EBAK").at(12, num4(0)).at(16, num4(0)).at(20, num4(100)).s << "\n";
  f << Line().at(0, "VIEW COLOR").at(12, num4(2)).s << "\n";
  f << Line().at(10, "A1").at(12, num4(5)).s << "\n";
  f << Line().at(10, "B2").at(12, num4(7)).s << "\n";
  f << Line().at(0, "CLASS COLOR").at(12, num4(2)).s << "\n";
  f << Line().at(8, "EL2D").at(12, num4(3)).s << "\n";
  f << Line().at(8, "TEXT").at(12, num4(4)).s << "\n";
  // The order of the words sets the ranks: VIEW first gives Priority[0] the value 4 and ELEM last
  // gives Priority[2] the value 2, the reverse of the built-in state.
  f << Line().at(0, "PRIORITY  VIEW CLAS ELEM").s << "\n";
  // Three kinds of field in one row: OFF is read as -2, a number as itself, and text that is
  // neither leaves -1.
  f << Line().at(0, "DCCOLR").at(12, " OFF").at(16, num4(10)).at(20, "XXXX").s << "\n";
  f << Line().at(0, "PTCOL").at(12, num4(6)).at(16, num4(8)).s << "\n";
  // Closing writes out the buffered text; without it the reader could find an incomplete file.
  f.close();

  ASSERT_EQ(CLM_mltcl_GetVGCOLORTBL(1, 0), 0);
  EXPECT_EQ(VGCOLTBL.TblNo, 1);
  EXPECT_EQ(VGCOLTBL.ColorMap[0][0], 128);
  EXPECT_EQ(VGCOLTBL.ColorMap[0][1], 255);
  EXPECT_EQ(VGCOLTBL.ColorMap[1][2], 255);
  EXPECT_EQ(VGCOLTBL.ColorMap[2][0], 255);
  EXPECT_EQ(VGCOLTBL.ColorMap[50][0], 255) << "entries not listed become white";
  EXPECT_EQ(VGCOLTBL.ColorMap[121][0], -1) << "red 101 is ignored";
  EXPECT_EQ(VGCOLTBL.ColorMap[124][2], 255);
  ASSERT_EQ(VGCOLTBL.ViewMax, 2);
  EXPECT_EQ(VGCOLTBL.ViewCL[1].ID[0], 'B');
  EXPECT_EQ(VGCOLTBL.ViewCL[1].Color, 7);
  EXPECT_EQ(VGCOLTBL.ClassCL[0], 3);
  EXPECT_EQ(VGCOLTBL.ClassCL[1], 4);
  EXPECT_EQ(VGCOLTBL.ClassCL[2], -1);
  EXPECT_EQ(VGCOLTBL.Priority[0], 4);
  EXPECT_EQ(VGCOLTBL.Priority[2], 2);
  EXPECT_EQ(VGCOLTBL.AddCL, -2);
  EXPECT_EQ(VGCOLTBL.DelCL, 10);
  EXPECT_EQ(VGCOLTBL.ChangeCL, -1);
  EXPECT_EQ(VGCOLTBL.PointCL, 6);
  EXPECT_EQ(VGCOLTBL.GridCL, 8);

  // Another table wanted: the map stays as reset, and sections after the
  // colour table are not reached (the search reads to the end).
  ASSERT_EQ(CLM_mltcl_GetVGCOLORTBL(3, 0), 0);
  // Status 0 does not mean that the table was found; the number -1 is what shows that table 3 is
  // missing.
  EXPECT_EQ(VGCOLTBL.TblNo, -1);
  // No file: 1, the selected sections reset.
  unlink((c + "/VGRAPH/VGCOLOR.TBL").c_str());
  EXPECT_EQ(CLM_mltcl_GetVGCOLORTBL(1, 0x10), 1);
  EXPECT_EQ(VGCOLTBL.ClassCL[0], -1);
  EXPECT_EQ(CLM_mltcl_GetVGCOLORTBL(0, 0), 0);
}

TEST(Colour, TableViewsMergeIntoFreeEntries) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  C_flut_coltbut();
  // An entry whose id is two blanks counts as free, though it lies within the view count.
  const _DT_VWCL a1{{'A', '1'}, 3}, blank{{' ', ' '}, 0};
  CLM_mltcl_SetSystemEnv(1);
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  CLM_mltcl_SetViewColor(0, &a1);
  CLM_mltcl_SetViewColor(1, &blank);
  CLM_mltcl_SetViewMax(2);
  ASSERT_EQ(CLM_mltcl_PutModelColor(m), 0);
  // The table state is filled by hand, so no file is needed. A1 is in both lists with different
  // colours, and B2 only in the table, which covers both outcomes of the merge.
  VGCOLTBL.ViewMax = 2;
  VGCOLTBL.ViewCL[0] = _DT_VWCL{{'A', '1'}, 5};
  VGCOLTBL.ViewCL[1] = _DT_VWCL{{'B', '2'}, 6};
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  ASSERT_EQ(MLTCL.ViewMax, 2);
  EXPECT_EQ(MLTCL.ViewCL[0].Color, 3) << "the model's own entry stays";
  EXPECT_EQ(MLTCL.ViewCL[1].ID[0], 'B') << "B2 takes the free entry";
}

namespace {
std::vector<int32_t> map_entry(int32_t e) {
  // Starting from -1 keeps a query that writes nothing from passing as a colour.
  int32_t rgb[3] = {-1, -1, -1};
  CLM_mltcl_QueryColorMap(e, rgb);
  return {rgb[0], rgb[1], rgb[2]};
}
}  // namespace

// A colour-map record longer than 131 words holds the map in its first
// 131 words.
TEST(Colour, ALongerColourMapRecordIsReadFromItsStart) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  ELMPTR col{};
  ASSERT_EQ(C_meqry_getmdlh(3100, &col), 0);  // the new model's built-in one
  std::vector<int32_t> rec(140, 0);
  int32_t len = 0;
  ASSERT_EQ(C_mgqry_retadta(col, 131, 1, 5004, &len, rec.data()), 0);
  ASSERT_EQ(len, 131);
  // The map starts at word 2, so its 129 entries end at word 130. Red is in the low byte, then
  // green and blue: 20, 40 and 60 percent become 51, 102 and 153.
  rec[2 + 5] = 20 | (40 << 8) | (60 << 16);  // entry 5 in percent
  rec[2 + 124] = 100 | (100 << 8);            // background
  // Halves round up: 10 percent is 25.5 and becomes 26, 30 percent is 76.5 and becomes 77.
  rec[2 + 127] = 10 | (20 << 8) | (30 << 16);  // child parts
  for (int32_t k = 131; k < 140; ++k) rec[size_t(k)] = 0x7F7F7F7F;  // words past the map
  ASSERT_EQ(C_mgrpl_repadta(col, 1, 5004, 140, rec.data()), 0);
  CLM_mltcl_SetSystemEnv(1);
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  EXPECT_EQ(map_entry(5), (std::vector<int32_t>{51, 102, 153}));
  EXPECT_EQ(map_entry(124), (std::vector<int32_t>{255, 255, 0}));
  EXPECT_EQ(map_entry(127), (std::vector<int32_t>{26, 51, 77}));
}

// A colour element with the legacy list only: entries 0 to 10 and 120,
// 121, 124 from the list's codes, 11 to 119 the display's direct colours
// of the same numbers, 125 to 128 the built-in system colours.
TEST(Colour, LegacyListOnly) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  ELMPTR col{};
  ASSERT_EQ(C_meqry_getmdlh(3100, &col), 0);
  ASSERT_EQ(C_meers_deladta(col, 1, 5004), 0);
  int32_t len = 0, w = 0;
  // Status 1 confirms that the map record is gone, so the colours below can only come from the
  // legacy list.
  ASSERT_EQ(C_mgqry_retadta(col, 1, 1, 5004, &len, &w), 1);
  // Slot 1 (entry 1) gets code 0x09: bits 0 and 3 give colour 2 | 1 = 3.
  C_mltmi_micrnt(m);
  const int32_t a = vgk_h4(col.hp + HW_DATA1);
  // Two slots share a word. Slot 1 is the upper half, and the mask keeps slot 0 in the lower half,
  // which entry 0 is checked against below.
  vgk_d4_put(a + 2, int32_t((uint32_t(vgk_d4(a + 2)) & 0xFFFFu) | (0x09u << 16)));
  CLM_mltcl_SetSystemEnv(1);
  ASSERT_EQ(CLM_mltcl_SetModelColor(m), 0);
  // Direct colour n: red level n / 32, green level (n / 4) % 8, blue level n % 4.
  auto direct = [](int32_t n) {
    // For example, 28 has red level 0, green level 7 and blue level 0, which is pure green; 255
    // has the top level of all three, which is white.
    static const int32_t rg[8] = {0, 36, 74, 110, 145, 181, 219, 255}, b[4] = {0, 84, 171, 255};
    return std::vector<int32_t>{rg[n / 32], rg[(n / 4) % 8], b[n % 4]};
  };
  EXPECT_EQ(map_entry(0), direct(28)) << "start code 18: colour 20 | 8";
  EXPECT_EQ(map_entry(1), direct(3));
  EXPECT_EQ(map_entry(120), direct(255)) << "start code 63";
  for (int32_t e : {11, 12, 64, 119}) EXPECT_EQ(map_entry(e), direct(e)) << e;
  EXPECT_EQ(map_entry(125), (std::vector<int32_t>{255, 0, 255}));
  EXPECT_EQ(map_entry(128), (std::vector<int32_t>{110, 74, 84}));
}

// Numeric fields of the colour-table file: digits and blanks, the number
// after the leading blanks.
TEST(Colour, NumericFields) {
  struct Case {
    const char* field;
    int32_t want;
  } cases[] = {{"  12", 12}, {"12  ", 12}, {" 12 ", 12}, {"0120", 120}, {"    ", -1},
               {"1 2 ", 1},  {"12x ", -1}, {"-1  ", -1}, {"", -1}};
  // The value -1 stands for a blank field as well as for one with a letter or a sign, so a
  // negative number cannot be read. A blank after the digits ends the number: "1 2 " gives 1.
  for (const Case& c : cases) EXPECT_EQ(CLM_mltcl_atoi(c.field, 4), c.want) << '"' << c.field << '"';
}
