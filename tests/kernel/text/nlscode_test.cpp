// National-language character codes: code conversion, subtypes and text
// lengths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nls_code.h"

namespace {

void codepage(const char* cp) { setenv("VG_CODEPAGE", cp, 1); }

uint16_t unit(const std::string& s, size_t i) { return uint16_t(uint8_t(s[i]) << 8 | uint8_t(s[i + 1])); }

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(char(b));
  return s;
}

}  // namespace

TEST(CodeConversion, TypePairs) {
  codepage("932");
  struct Case {
    int32_t in, out;
    uint16_t from, to;
    int32_t rc;
  } cases[] = {
      {-1, -3, 0x8260, 0xA3C1, 0},  // Shift-JIS to KS through the common code
      {-1, 1, 0x8140, 0x4140, 0},   // full-width blank to the common blank
      {-1, 1, 0x889F, 0x4867, 0},
      {1, -1, 0x4381, 0x8341, 0},
      {-2, 2, 0xA2CF, 0x42C1, 0},
      {0, -1, 0x42C1, 0x8260, 0},   // 0: the common code of the current language (1)
      {-5, 5, 0x8260, 0x8260, 0},   // single-byte languages copy
      {-1, -1, 0x8260, 0x8260, 0},  // equal types copy
      {1, 2, 0x4140, 0x4140, -1},   // two different common codes
      {-8, 1, 0x4140, 0x4140, -1},  // outside -7..7
  };
  for (const Case& c : cases) {
    char buf[4] = {char(c.from >> 8), char(c.from & 0xFF), 0x00, 'A'};
    EXPECT_EQ(NLS_code_cvtall(c.in, buf, c.out, buf, 4), c.rc) << c.in << " " << c.out;
    EXPECT_EQ(unit(std::string(buf, 4), 0), c.to) << c.in << " " << c.out;
    EXPECT_EQ(unit(std::string(buf, 4), 2), 0x0041) << "single-byte units map to themselves";
  }
}

TEST(CodeConversion, ShiftJisJisAndJef) {
  EXPECT_EQ(NLS_code_SJIStoJIS(0x889F), 0x3021);
  EXPECT_EQ(NLS_code_SJIStoJIS(0x8140), 0x2121);
  EXPECT_EQ(NLS_code_SJIStoJIS(0x9FFC), 0x5E7E);
  EXPECT_EQ(NLS_code_SJIStoJIS(0xE040), 0x5F21);
  EXPECT_EQ(NLS_code_SJIStoJIS(0x4142), 0);  // not a Shift-JIS lead byte
  EXPECT_EQ(NLS_code_SJIStoJIS(0x817F + 0), NLS_code_SJIStoJIS(0x817F));
  EXPECT_EQ(NLS_code_SJIStoJIS(0x8130), 0);  // trail byte below 0x40
  EXPECT_EQ(NLS_code_SJIStoJEF(0x8140), 0x4040);
  EXPECT_EQ(NLS_code_SJIStoJEF(0x889F), 0xB0A1);  // JIS + 0x8080
  EXPECT_EQ(NLS_code_JIStoJEF(0x3033), 0xF2CD);   // a replaced kanji
  EXPECT_EQ(NLS_code_JIStoJEF(0x7421), 0xB6C6);
  EXPECT_EQ(NLS_code_JIStoJEF(0x7F21), 0x80A1);   // first user row
}

TEST(CodeConversion, NativeAndObjectFormsFollowTheLanguage) {
  const char blank[2] = {char(0x81), 0x40};
  codepage("932");
  EXPECT_EQ(unit(std::string(NLS_code_native(blank), 2), 0), 0x8140);
  EXPECT_EQ(unit(std::string(NLS_code_object(13, blank), 2), 0), 0x4140);
  EXPECT_EQ(unit(std::string(NLS_code_object(11, blank), 2), 0), 0x8140);
  codepage("950");
  EXPECT_EQ(unit(std::string(NLS_code_native(blank), 2), 0), 0xA140);
  EXPECT_EQ(unit(std::string(NLS_code_object(15, blank), 2), 0), 0xA140);
}

TEST(Subtypes, LanguageFormsAndOldForms) {
  codepage("932");
  EXPECT_EQ(NLS_code_getlang(), 1);
  EXPECT_EQ(NLS_code_asptxsgt(13), 11);
  EXPECT_EQ(NLS_code_asptxsgt(24), 20);
  EXPECT_EQ(NLS_code_asptxsgt(3), 3);
  int32_t s = 0, e = 0;
  EXPECT_EQ(NLS_code_flipsgt(1, 22, 4, &s, &e), 1);
  EXPECT_EQ(s, 5);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(NLS_code_flipsgt(1, 30, 4, &s, &e), 0);
  EXPECT_EQ(s, 30);
  EXPECT_EQ(NLS_code_flipsgt(0, 3, 2, &s, &e), 1);
  EXPECT_EQ(s, 11);
  EXPECT_EQ(e, 0);
  NLS_code_nl2edt(1);  // language-aware: a text of another language keeps its code
  EXPECT_EQ(NLS_code_flipsgt(0, 3, 2, &s, &e), 1);
  EXPECT_EQ(s, 13);
  EXPECT_EQ(e, 2);
  EXPECT_EQ(NLS_code_flipsgt(2, 3, 2, &s, &e), 1);  // only direction 0 is language-aware
  EXPECT_EQ(s, 11);
  codepage("1252");
  EXPECT_EQ(NLS_code_asptxsgt(11), 15);
  EXPECT_EQ(NLS_code_aspcksgt(11, 15), 1);
  EXPECT_EQ(NLS_code_aspcksgt(20, 15), 0);
  EXPECT_EQ(NLS_code_aspcksgt(0, 3), 0);
}

TEST(Subtypes, NationalFontKind) {
  codepage("932");
  const int32_t kanji_font[2] = {1, 1};
  NLS_code_nltype(kanji_font);  // kind 1 is refused on a Japanese machine
  EXPECT_EQ(NLS_code_nltype_getfont(), 0);
  EXPECT_EQ(NLS_code_nltype_gettext(), 0);
  codepage("950");
  const int32_t mixed[2] = {2, 1};
  NLS_code_nltype(mixed);
  EXPECT_EQ(NLS_code_nltype_getfont(), 2);
  EXPECT_EQ(NLS_code_nltype_gettext(), 0);  // text kind differs from the font kind
  const int32_t bad[2] = {7, 2};
  NLS_code_nltype(bad);
  EXPECT_EQ(NLS_code_nltype_getfont(), 0);
  NLS_code_nltype_setfont(1);
  EXPECT_EQ(NLS_code_nltype_getfont(), 1);
}

TEST(TextLength, TrailingBlanksOfEachForm) {
  codepage("932");
  // Seven bytes ending in two full-width blanks: the odd length is raised by one.
  const std::string sj = bytes({0x82, 0x60, 0x82, 0x61, 0x81, 0x40, 0x81, 0x40});
  EXPECT_EQ(NLS_code_txtlen(11, sj.data(), 7), 4);
  const std::string ccs = bytes({0x42, 0xC1, 0x41, 0x40, 0x00, 0x20});
  EXPECT_EQ(NLS_code_txtlen(13, ccs.data(), 6), 2);
  EXPECT_EQ(NLS_code_txtlen(11, ccs.data(), 6), 4);  // 0x4140 is no blank in Shift-JIS
  EXPECT_EQ(NLS_code_txtlen(10, "AB  ", 4), 2);
  EXPECT_EQ(NLS_code_txtlen(0, "    ", 4), 0);
}

TEST(TextLength, DoubleBytesToSingleCharacters) {
  codepage("932");
  const std::string t = bytes({0x00, 'x', 0x82, 0x60, 0x81, 0x40, 0x88, 0x9F});
  char out[8] = {};
  EXPECT_EQ(NLS_code_dtosbc(11, 8, t.data(), out), 4);
  EXPECT_EQ(std::string(out, 4), "xA  ");
  EXPECT_EQ(NLS_code_dtosbc(3, 8, t.data(), out), -1);
}
