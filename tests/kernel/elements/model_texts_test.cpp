// The conversion of a model's texts on load and save: text elements and
// attributes between the native forms and the common code, by the
// machine's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "store_fixture.h"
#include "nls_code.h"
#include "vgparams.h"

namespace {

void codepage(const char* cp) { setenv("VG_CODEPAGE", cp, 1); }

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(char(b));
  return s;
}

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
ELMPTR attribute(int32_t sgt, int32_t len, const std::string& text, int32_t end1 = 0) {
  std::vector<int32_t> pay(2 + (text.size() + 3) / 4, 0x20202020);
  pay[0] = int32_t(uint32_t(sgt) << 16 | 7);
  pay[1] = len;
  std::memcpy(pay.data() + 2, text.data(), text.size());
  int32_t hd[8] = {3008, 0, 1, 0, 0, 0, end1, 0};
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

// A load followed by a save gives back what the load read: on systems of
// languages 1, 3 and 5, texts and attributes of every language form, of the
// old forms and of subtypes outside them (notes of subtype 35), with end
// conditions 0 to 3, are loaded, saved and loaded again, and come back with
// the same subtype, end condition and bytes. A text the load kept in its
// stored code is also saved exactly as it was stored. The units 0x00 c are
// their own image in every code, so only the byte order can change them.
TEST(ModelTexts, LoadSaveLoadGivesBackEveryText) {
  const std::string text = bytes({0x00, 'B', 0x00, '3', 0x00, 'S', 0x00, 'U'});
  const int32_t subtypes[] = {0, 3, 5, 10, 11, 12, 13, 14, 15, 20, 22, 24, 30, 35, 40};
  for (const char* cp : {"932", "949", "1252"}) {
    SCOPED_TRACE(cp);
    codepage(cp);
    const int32_t m = open_empty_model();
    ASSERT_NE(m, 0);
    struct Held {
      ELMPTR p;
      int32_t sgt, end1;
      std::string text;
      bool operator==(const Held& o) const { return sgt == o.sgt && end1 == o.end1 && text == o.text; }
    };
    auto held = [&](ELMPTR p) -> Held {
      if (C_mgqry_getgt(p) == 1000) return {p, C_mgqry_getsgt(p), C_mgqry_gethend1(p), text_of(p, text.size())};
      return {p, payload(p, 0) >> 16, C_mgqry_gethend1(p), text_of(p, text.size(), 2)};
    };
    std::vector<Held> stored;
    for (int32_t sgt : subtypes)
      for (int32_t end1 = 0; end1 <= 3; ++end1) {
        stored.push_back({text_element(sgt, end1, text), sgt, end1, text});
        if (sgt == 13 || sgt == 35) stored.push_back({attribute(sgt, 4, text, end1), sgt, end1, text});
      }
    ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
    std::vector<Held> loaded;
    for (const Held& h : stored) loaded.push_back(held(h.p));
    ASSERT_EQ(NLS_code_cnvmain(1, m), 0);
    std::vector<Held> saved;
    for (const Held& h : stored) saved.push_back(held(h.p));
    ASSERT_EQ(NLS_code_cnvmain(0, m), 0);
    for (size_t k = 0; k < stored.size(); ++k) {
      SCOPED_TRACE(testing::Message() << (C_mgqry_getgt(stored[k].p) == 1000 ? "text" : "attribute") << " subtype "
                                      << stored[k].sgt << ", end condition " << stored[k].end1);
      const Held again = held(stored[k].p);
      EXPECT_EQ(again.sgt, loaded[k].sgt);
      EXPECT_EQ(again.end1, loaded[k].end1);
      EXPECT_EQ(again.text, loaded[k].text);
      // (A native form of another language with end condition 0 reads as a
      // native text of the current one, which is saved in the common code.)
      const int32_t sgt = stored[k].sgt;
      const bool native_of_current =
          std::string(cp) != "932" && (sgt == 14 || sgt == 15 || sgt == 24) && stored[k].end1 == 0;
      const bool kept = loaded[k].sgt == stored[k].sgt && loaded[k].end1 == stored[k].end1 && stored[k].sgt >= 10 &&
                        !native_of_current;
      if (kept) {
        EXPECT_TRUE(saved[k] == stored[k]) << "a text the load kept is saved as it was stored";
      }
    }
    C_mltmi_miclos(m);
  }
}
