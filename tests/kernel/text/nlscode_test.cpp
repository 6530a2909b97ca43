// National-language character codes: code conversion, subtypes, text
// lengths and the conversion of a model's texts on load and save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../elements/store_fixture.h"
#include "nls_code.h"
#include "vgparams.h"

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

// ---- model text conversion ----------------------------------------------------------------

namespace {

// A text element (1000): 16 words of parameters, then the text.
ELMPTR text_element(int32_t sgt, int32_t end1, const std::string& text, int32_t words = -1) {
  std::vector<int32_t> pay(16, 0);
  const size_t tw = words >= 0 ? size_t(words) : (text.size() + 3) / 4;
  pay.resize(16 + tw, 0x20202020);
  std::memcpy(pay.data() + 16, text.data(), std::min(text.size(), 4 * tw));
  if (words >= 0) pay.resize(size_t(words));
  int32_t hd[8] = {1000, sgt, 1, 0, 0, 0, end1, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(pay.size()), pay.data(), &name, &p, &err);
  EXPECT_EQ(err, 0);
  return p;
}

// An attribute (3008): number and subtype, length, then the text.
ELMPTR attribute(int32_t sgt, int32_t len, const std::string& text) {
  std::vector<int32_t> pay(2 + (text.size() + 3) / 4, 0x20202020);
  pay[0] = int32_t(uint32_t(sgt) << 16 | 7);
  pay[1] = len;
  std::memcpy(pay.data() + 2, text.data(), text.size());
  int32_t hd[8] = {3008, 0, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(pay.size()), pay.data(), &name, &p, &err);
  EXPECT_EQ(err, 0);
  return p;
}

std::string text_of(ELMPTR p, size_t n, int32_t from = 16) {
  std::vector<int32_t> w((n + 3) / 4);
  C_mgqry_retrve_l(p, int32_t(w.size()), from, w.data());
  return std::string(reinterpret_cast<const char*>(w.data()), n);
}

std::string swapped(std::string s) {
  for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
  return s;
}

const std::string kSjis = bytes({0x82, 0x60, 0x88, 0x9F, 0x82, 0x9F, 0x81, 0x40});  // full-width A, kanji, kana, blank
const std::string kCcs = bytes({0x42, 0xC1, 0x48, 0x67, 0x44, 0x47, 0x41, 0x40});

}  // namespace

TEST(ModelTexts, LatinMachineLoadsJapaneseNativeAsCommonCodeAndSavesItSo) {
  codepage("1252");
  const int32_t m = open_empty_model();
  const ELMPTR t = text_element(11, 0, kSjis);
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(C_mgqry_getsgt(t), 13);
  EXPECT_EQ(C_mgqry_gethend1(t), 1);
  EXPECT_EQ(text_of(t, 8), kCcs);
  ASSERT_EQ(NLS_code_cnvmain(1, m), 0);
  EXPECT_EQ(C_mgqry_getsgt(t), 13);
  EXPECT_EQ(C_mgqry_gethend1(t), 1);
  EXPECT_EQ(text_of(t, 8), swapped(kCcs));  // the common code is stored byte-swapped
}

TEST(ModelTexts, JapaneseMachineLoadsCommonCodeOfItsLanguageOnly) {
  codepage("932");
  const int32_t m = open_empty_model();
  const ELMPTR own = text_element(13, 1, swapped(kCcs));
  const ELMPTR korean = text_element(13, 3, swapped(kCcs));
  const ELMPTR old = text_element(3, 0, kSjis);
  const ELMPTR letters = text_element(12, 1, swapped("ABCD"));  // single bytes are no two-byte codes
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(C_mgqry_getsgt(letters), 10);
  EXPECT_EQ(text_of(letters, 4), "ABCD");
  EXPECT_EQ(C_mgqry_getsgt(own), 11);
  EXPECT_EQ(C_mgqry_gethend1(own), 0);
  EXPECT_EQ(text_of(own, 8), kSjis);
  EXPECT_EQ(C_mgqry_getsgt(korean), 13);
  EXPECT_EQ(C_mgqry_gethend1(korean), 3);
  EXPECT_EQ(text_of(korean, 8), kCcs);
  EXPECT_EQ(C_mgqry_getsgt(old), 3);  // an old form keeps its code and gets the language
  EXPECT_EQ(C_mgqry_gethend1(old), 1);
  EXPECT_EQ(text_of(old, 8), kSjis);
  // Saved again, the texts are as they were stored.
  ASSERT_EQ(NLS_code_cnvmain(1, m), 0);
  EXPECT_EQ(text_of(own, 8), kSjis);  // a Japanese system stores its own texts natively
  EXPECT_EQ(text_of(korean, 8), swapped(kCcs));
}

TEST(ModelTexts, KoreanMachineConvertsItsCommonCodeToKs) {
  codepage("949");
  const int32_t m = open_empty_model();
  const std::string ccs_a = bytes({0x42, 0xC1, 0x42, 0xC1});
  const ELMPTR t = text_element(13, 3, swapped(ccs_a));
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(C_mgqry_getsgt(t), 15);
  EXPECT_EQ(C_mgqry_gethend1(t), 0);
  EXPECT_EQ(text_of(t, 4), bytes({0xA3, 0xC1, 0xA3, 0xC1}));
  ASSERT_EQ(NLS_code_cnvmain(1, m), 0);  // native texts go back to the common code
  EXPECT_EQ(C_mgqry_getsgt(t), 13);
  EXPECT_EQ(C_mgqry_gethend1(t), 3);
  EXPECT_EQ(text_of(t, 4), swapped(ccs_a));
}

TEST(ModelTexts, TrailingBlankUnitsAreNormalised) {
  codepage("932");
  const int32_t m = open_empty_model();
  const ELMPTR t = text_element(20, 0, bytes({'A', 'B', 0x20, 0x20, 0x00, 0x20, 0x20, 0x40}));
  // Stored swapped: the blank unit 0x00 0x20 is stored 0x20 0x00 and must
  // come back as it was, not be taken for a blank followed by 0.
  const ELMPTR korean = text_element(13, 3, bytes({0x88, 0x48, 0x20, 0x00}));
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(text_of(t, 8), bytes({'A', 'B', 0x00, 0x20, 0x00, 0x20, 0x00, 0x20}));
  EXPECT_EQ(text_of(korean, 4), bytes({0x48, 0x88, 0x00, 0x20}));
}

TEST(ModelTexts, AttributesAreBoundedByTheirData) {
  codepage("1252");
  const int32_t m = open_empty_model();
  const ELMPTR fits = attribute(11, 2, kSjis.substr(0, 4) + "    ");
  const ELMPTR too_long = attribute(11, 40, kSjis);  // 80 bytes in 8
  const ELMPTR blank = attribute(11, 2, bytes({0x00, 0x20, 0x00, 0x20}));
  const ELMPTR short_text = text_element(11, 0, kSjis, 10);  // 10 data words: no text
  const std::vector<int32_t> short_before = [&] {
    std::vector<int32_t> w(10);
    C_mgqry_retrve_l(short_text, 10, 0, w.data());
    return w;
  }();
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(payload(fits, 0) >> 16, 13);
  EXPECT_EQ(payload(fits, 1) & 0xFFFF, 2);
  EXPECT_EQ(text_of(fits, 4, 2), kCcs.substr(0, 4));
  EXPECT_EQ(payload(too_long, 0) >> 16, 11);  // left as it was
  EXPECT_EQ(payload(too_long, 1), 40);
  EXPECT_EQ(text_of(too_long, 8, 2), kSjis);
  EXPECT_EQ(payload(blank, 0) >> 16, 0);  // nothing but blanks: subtype 0, length 0
  EXPECT_EQ(payload(blank, 1) & 0xFFFF, 0);
  std::vector<int32_t> after(10);
  C_mgqry_retrve_l(short_text, 10, 0, after.data());
  EXPECT_EQ(after, short_before);
  EXPECT_EQ(C_mgqry_getsgt(short_text), 11);
}

TEST(ModelTexts, LanguageRemappingAndModelSwitching) {
  codepage("932");
  const int32_t m = open_empty_model();
  const ELMPTR t = text_element(13, 2, swapped(kCcs));
  VGPF3.nlscvt[0] = 1;  // texts marked as language 2 are taken as Japanese
  VGPF3.nlscvt[1] = 2;
  const int32_t other = C_mltmi_miopen(0, 0);
  ASSERT_EQ(C_mltmi_miactv(other), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
  EXPECT_EQ(MD.amno, other);  // the active and current models are restored
  EXPECT_EQ(MD.cmno, other);
  EXPECT_EQ(C_mgqry_getsgt(t), 11);
  EXPECT_EQ(text_of(t, 8), kSjis);
  EXPECT_EQ(NLS_code_cnvmain(0, 999), -1);
}
