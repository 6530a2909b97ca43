// The translator control file: reading lines, the value forms of the
// keywords, the lookups of the converter libraries, and repeated loads.
#include <iconv.h>

#include "batch_table.h"
#include "kzctl.h"

using namespace batchtest;

namespace {

// Keyword identifiers as the GetParm functions take them. They are not positions in
// KZ_CTL_KEYWORD_TBL, although many coincide: identifier 26, COLOR_RGB, is in row 27, while row 26
// holds identifier 31. Tests that index the table directly therefore use plain row numbers.
enum : int32_t {
  VERSION = 0,
  LAYERTO = 2,
  ELEMENT = 12,
  VIEW = 14,
  AUTHOR = 15,
  HATCH_ANGLE = 22,
  TEXT_FONT = 24,
  LINE_STYLE = 25,
  COLOR_RGB = 26,
  LINAPP = 7,
  TEXT_HEIGHT = 57,
  LINE_WIDTH = 58,
  CODE = 60,
  WINBOX = 64,
};

// Loads control files from text and reads values back. TearDown releases the loaded values,
// because the keyword table is global and would carry them into the next test.
class ControlFileTest : public BatchTest {
 protected:
  void TearDown() override { KZ_CTL_Term(); }
  // Loads a control file holding text; the result of KZ_CTL_Initial.
  int32_t load(const std::string& text) {
    // Each load overwrites the same file and does not call KZ_CTL_Term first, so two loads in a
    // row test how the library replaces its own values.
    const std::string file = home_ + "/ctl.sys";
    write_file(file, text);
    std::snprintf(path, sizeof path, "%s", file.c_str());
    return KZ_CTL_Initial(&convert, path);
  }
  // Returns -99 both when the lookup fails and when it succeeds without storing a number.
  int32_t integer(int32_t id, int32_t no = 1) {
    int32_t v = -99;
    return KZ_CTL_GetParm_INTEGER(id, no, &v) ? v : -99;
  }
  std::string text(int32_t id, int32_t no = 1) {
    char buf[KZ_CTL_TEXT_SIZE];
    return KZ_CTL_GetParm_UCHAR(id, no, buf) ? std::string(buf) : "<none>";
  }
  _kz_convert convert{};
  char path[KZ_CTL_PATH_SIZE] = "";
};

// Only the first and last lines take effect. The keyword without an equals sign, the unknown
// keyword and the remark line are skipped without failing the load, so the version stays 2 instead
// of becoming 1.
TEST_F(ControlFileTest, LinesAreTrimmedUpperCasedAndRemarksCut) {
  ASSERT_EQ(load("  dxf_q2d_version =  2   * two, not three\n"
                 "DXF_D2Q_LAYERTO\n"
                 "NO_SUCH_KEYWORD=1\n"
                 "* DXF_Q2D_VERSION=1\n"
                 "\tDXF_D2Q_LAYERTO = layer\n"),
            1);
  EXPECT_EQ(integer(VERSION), 2);
  EXPECT_EQ(text(VERSION), "2");
  EXPECT_EQ(integer(LAYERTO), 5);
  EXPECT_EQ(text(LAYERTO), "LAYER");
}

TEST_F(ControlFileTest, ValueForms) {
  ASSERT_EQ(load("DXF_Q2D_ELEMENT=1, 3, 9\n"
                 "DXF_Q2D_VIEW= ,A1,bbb,C, \n"
                 "SXF_Q2S_AUTHOR=" + std::string(70, 'a') + "\n"
                 "SXF_Q2S_HATCH_ANGLE=D45\n"
                 "SVG_Q2V_CODE=12\n"
                 "DXF_Q2D_LINAPP=0.5\n"),
            1);
  EXPECT_EQ(integer(ELEMENT, 0), 1);  // No counts bits from 0: element 1
  EXPECT_EQ(integer(ELEMENT, 1), 0);
  EXPECT_EQ(integer(ELEMENT, 2), 1);
  // Elements 1 and 3 set bits 0 and 2, so the mask is 1 + 4 = 5; the 9 is dropped from both the
  // mask and the text.
  EXPECT_EQ(KZ_CTL_KEYWORD_TBL[12].Data[0].idata, 5);
  EXPECT_STREQ(KZ_CTL_KEYWORD_TBL[12].Data[0].ucdata, "1,3");
  EXPECT_EQ(KZ_CTL_KEYWORD_TBL[14].Data[0].idata, 3);
  // Views are stored as fields of two characters without separators: bbb is cut to BB and C is
  // padded with a blank. The blank items at both ends are not counted.
  EXPECT_STREQ(KZ_CTL_KEYWORD_TBL[14].Data[0].ucdata, "A1BBC ");
  EXPECT_EQ(text(AUTHOR), std::string(64, 'a'));
  double angle = -1;
  EXPECT_EQ(KZ_CTL_GetParm_REAL(HATCH_ANGLE, 1, &angle), 0);  // unset
  EXPECT_EQ(integer(CODE), 0);
  double linapp = 0;
  EXPECT_EQ(KZ_CTL_GetParm_REAL(LINAPP, 1, &linapp), 1);
  EXPECT_EQ(linapp, 0.5);
  double unchanged = 7;
  EXPECT_EQ(KZ_CTL_GetParm_REAL(VERSION, 1, &unchanged), 1);  // found, but no real
  EXPECT_EQ(unchanged, 7);
}

TEST_F(ControlFileTest, ViewListReads) {
  ASSERT_EQ(load("DXF_Q2D_VIEW=A1,B2\nSXF_Q2S_VIEW=A1,,B2\n"), 1);
  EXPECT_EQ(text(VIEW, 1), "A1");
  EXPECT_EQ(text(VIEW, 2), "B2");
  EXPECT_EQ(text(VIEW, 3), "<none>");
  EXPECT_EQ(KZ_CTL_KEYWORD_TBL[31].Data[0].idata, 1);  // an empty item ends the list
  KZ_CTL_Term();
  ASSERT_EQ(load(""), 1);
  // Without a view list, ALL is returned even for item 5.
  EXPECT_EQ(text(VIEW, 5), "ALL");
}

// GetParm_MAPPING writes through an untyped result whose layout depends on the keyword: three
// doubles for heights and widths, six bytes for a color pair, two bytes for line styles, two
// integers for WINBOX. A caller must pass the matching array.
TEST_F(ControlFileTest, Mappings) {
  ASSERT_EQ(load("DXF_D2Q_CHANGE_TEXT_HEIGHT=5-2:3.5, >1:0.8, 3<:1, x:2\n"
                 "SXF_S2Q_COLOR_RGB=255:0:0-0:255:10,1:2:3-4:5:300\n"
                 "SXF_Q2S_LINE_STYLE=0,1-2\n"
                 "DXF_D2Q_CHANGE_LINE_WIDTH=1-2:heavy,2-3:x\n"
                 "SVG_Q2V_WINBOX=5,6,7\n"),
            1);
  double h[3];
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(TEXT_HEIGHT, 1, h), 1);
  // The range 5-2 was written backwards and is returned with the lower end first.
  EXPECT_EQ(h[0], 2);
  EXPECT_EQ(h[1], 5);
  EXPECT_EQ(h[2], 3.5);
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(TEXT_HEIGHT, 2, h), 1);
  // An open end is marked by a special value: >1 gives -1 and 1, while 3<, read below, gives 3 and
  // 0. The item x:2 is dropped, so there is no fourth mapping.
  EXPECT_EQ(h[0], -1);
  EXPECT_EQ(h[1], 1);
  EXPECT_EQ(h[2], 0.8);
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(TEXT_HEIGHT, 3, h), 1);
  EXPECT_EQ(h[0], 3);
  EXPECT_EQ(h[1], 0);
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(TEXT_HEIGHT, 4, h), 0);
  EXPECT_EQ(text(TEXT_HEIGHT), "5");  // the parsed buffer, cut at its first separator

  uint8_t rgb[6];
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(COLOR_RGB, 1, rgb), 1);
  EXPECT_EQ(rgb[0], 255);
  EXPECT_EQ(rgb[5], 10);
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(COLOR_RGB, 2, rgb), 0);  // the item holding 300 is dropped
  uint8_t pair[2];
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(LINE_STYLE, 1, pair), 0);  // a first item "0": unset
  double width[3];
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(LINE_WIDTH, 1, width), 1);
  EXPECT_EQ(width[2], 2);  // heavy
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(LINE_WIDTH, 2, width), 0);
  int32_t list[2];
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(WINBOX, 2, list), 1);
  EXPECT_EQ(list[0], 6);
  EXPECT_EQ(list[1], 0);
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(WINBOX, 3, list), 0);  // at most two
  EXPECT_EQ(KZ_CTL_GetParm_MAPPING(VERSION, 1, list), 0);
}

// SOMEWHERE is not an accepted value for LAYERTO, so that keyword falls back to its default just
// like those missing from the file.
TEST_F(ControlFileTest, DefaultsIncludingTheJapaneseFontName) {
  ASSERT_EQ(load("DXF_D2Q_LAYERTO=SOMEWHERE\n"), 1);
  EXPECT_EQ(integer(LAYERTO), 0);
  EXPECT_EQ(text(LAYERTO), "0");
  EXPECT_EQ(integer(VERSION), 3);
  EXPECT_EQ(text(13), "1");  // a bit-mask keyword reads one bit
  EXPECT_STREQ(KZ_CTL_KEYWORD_TBL[13].Data[0].ucdata,
               "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27");
  EXPECT_EQ(text(20), "FREE");
  EXPECT_EQ(text(WINBOX), "0");
  EXPECT_EQ(text(TEXT_FONT), "\x82\x6c\x82\x72\x20\x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e");  // CP932
}

// The first file has one mapping and the second has two, so reading item 2 proves that the list
// was rebuilt and not kept at its old length.
TEST_F(ControlFileTest, SecondLoadReplacesTheFirst) {
  ASSERT_EQ(load("DXF_Q2D_VERSION=1\nDXF_D2Q_CHANGE_TEXT_HEIGHT=1-2:3\n"), 1);
  ASSERT_EQ(load("DXF_Q2D_VERSION=0\nDXF_D2Q_CHANGE_TEXT_HEIGHT=4-5:6,7-8:9\n"), 1);
  EXPECT_EQ(integer(VERSION), 0);
  double h[3];
  ASSERT_EQ(KZ_CTL_GetParm_MAPPING(TEXT_HEIGHT, 2, h), 1);
  EXPECT_EQ(h[2], 9);
}

// A file named by the caller must exist, but a missing default file is tolerated. The value 1000
// is placed in rcode beforehand to show whether the load changed it.
TEST_F(ControlFileTest, MissingFiles) {
  std::snprintf(path, sizeof path, "%s/missing.sys", home_.c_str());
  convert.rcode = 1000;
  EXPECT_EQ(KZ_CTL_Initial(&convert, path), 0);
  EXPECT_EQ(convert.rcode, KZ_RCODE_CTL_READ);
  EXPECT_EQ(integer(VERSION), 3);  // the defaults are set all the same

  path[0] = '\0';  // the default file on the system volume, which does not exist
  convert.rcode = 1000;
  EXPECT_EQ(KZ_CTL_Initial(&convert, path), 1);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(convert.rcode, 1000);

  // The result depends on the file name: VGDXF.SYS is accepted, while VGDXF1.SYS and an empty path
  // are not.
  EXPECT_EQ(KZ_CTL_Initial_SetDefaultControlFilePath(&convert, "x:\\VGRAPH\\VGDXF.SYS"), 1);
  EXPECT_EQ(KZ_CTL_Initial_SetDefaultControlFilePath(&convert, "x:\\VGRAPH\\VGDXF1.SYS"), 0);
  EXPECT_EQ(KZ_CTL_Initial_SetDefaultControlFilePath(&convert, ""), 0);
}

// Each keyword function compares the identifier in the row it is given with its own and returns 0
// for a foreign row.
TEST_F(ControlFileTest, KeywordFunctionsCheckTheirRow) {
  ASSERT_EQ(load(""), 1);
  char value[KZ_CTL_TEXT_SIZE] = "2";
  EXPECT_EQ(KZ_CTL_SetParm_DXF_VERSION(&KZ_CTL_KEYWORD_TBL[1], value), 0);
  EXPECT_EQ(KZ_CTL_SetParm_DXF_VERSION(&KZ_CTL_KEYWORD_TBL[0], value), 1);
  EXPECT_EQ(integer(VERSION), 2);
  // Rows 26 and 27 hold identifiers 31 and 26.
  EXPECT_EQ(KZ_CTL_SetDefault_SXF_S2Q_LINE_STYLE(&KZ_CTL_KEYWORD_TBL[26]), 1);
  EXPECT_EQ(KZ_CTL_SetDefault_SXF_S2Q_COLOR_RGB(&KZ_CTL_KEYWORD_TBL[26]), 0);
  std::string full(511, '9');
  // Copies 511 digits plus the terminating zero, 512 bytes in all, so the value is as long as that
  // size allows.
  std::memcpy(value, full.c_str(), 512);
  EXPECT_EQ(KZ_CTL_SetParm_SXF_Q2S_LINE_STYLE(&KZ_CTL_KEYWORD_TBL[25], value), 1);  // no room needed past 512
}

// The last line holds a second assignment behind 10000 letters. A long line must not be split and
// its rest read as a new line, or the version would become 1 instead of the default 3.
TEST_F(ControlFileTest, OverlongLines) {
  ASSERT_EQ(load("DXF_Q2D_VERSION=" + std::string(10000, '1') + "\n" + std::string(10000, ' ') +
                 "=\nSXF_Q2S_AUTHOR=" + std::string(10000, 'b') + "DXF_Q2D_VERSION=1\n"),
            1);
  EXPECT_EQ(integer(VERSION), 3);  // the value does not parse: the default
  EXPECT_EQ(text(AUTHOR), std::string(64, 'b'));
}

}  // namespace
