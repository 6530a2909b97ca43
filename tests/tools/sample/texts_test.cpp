// Texts through the whole load: the text drawings of mkdrawing, saved as
// systems of languages 1 to 5 save them, opened with the drafting-file
// access on machines of code pages 932, 950, 949, 936 and 1252; every text
// has the subtype, end condition and bytes of the current language's form,
// and the texts damaged on purpose (--short-text) load as the file holds
// them.
#include "mkdrawing.h"

#include "elmstore.h"
#include "mltmi.h"
#include "qdimport.h"
#include "syscode.h"
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the checks compare of one text: subtype, first end condition and at most 8 bytes of its
// characters.
struct Loaded {
  int32_t sgt, end1;
  std::string bytes;
};

// Texts of the current model by their place (x, y).
std::map<std::pair<int, int>, Loaded> texts_of(int32_t mno) {
  std::map<std::pair<int, int>, Loaded> out;
  EXPECT_EQ(C_mltmi_micrnt(mno), 0);
  // Headers lie HW_WORDS apart from 1, with MODEL.munint as the bound, so the model must be made
  // current first. Records of 16 words or fewer have no characters after the fixed part; the
  // damaged text, 10 words long, is left out here and counted by the test itself.
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
    const ELMPTR p{mno, hp};
    if (C_mgqry_getgt(p) != 1000 || C_mgqry_getdleng(p) <= 16) continue;
    int32_t w[18] = {};
    C_mgqry_retrve_l(p, 18, 0, w);
    double x, y;
    // The place starts at byte 12 of an array of 4-byte words, which need not be aligned for a
    // double, hence the copy by bytes.
    std::memcpy(&x, reinterpret_cast<char*>(w) + 12, 8);
    std::memcpy(&y, reinterpret_cast<char*>(w) + 20, 8);
    // The length counts words: 17 gives 4 bytes and 18 gives 8. Anything longer is cut to 8, as w
    // holds just the two words 16 and 17 of the characters.
    const int32_t n = 4 * (C_mgqry_getdleng(p) - 16);
    // Two texts at one place would leave a single entry, the later one, and so show up in the
    // caller's count.
    out[{int(x), int(y)}] = {C_mgqry_getsgt(p), C_mgqry_gethend1(p),
                             std::string(reinterpret_cast<char*>(w + 16), size_t(n > 8 ? 8 : n))};
  }
  return out;
}

// Goes pair by pair from the start, so 42 C1 lying across two pairs is not taken for the letter; a
// last odd byte is left as it is.
std::string with_letter_a(const unsigned char* ccs, size_t n, uint16_t a) {
  std::string s(reinterpret_cast<const char*>(ccs), n);
  for (size_t i = 0; i + 1 < n; i += 2)
    if (uint8_t(s[i]) == 0x42 && uint8_t(s[i + 1]) == 0xC1) s[i] = char(a >> 8), s[i + 1] = char(a & 0xFF);
  return s;
}

class TextRoad : public ::testing::TestWithParam<int> {};

TEST_P(TextRoad, TextsLoadInTheCurrentLanguage) {
  const int32_t lang = GetParam();
  // Indexed by language, with entry 0 as filler since languages start at 1. The entry for 5 equals
  // the common pair, so with_letter_a changes nothing there.
  static const uint16_t native_a[6] = {0, 0x8260, 0xA2CF, 0xA3C1, 0xA3C1, 0x42C1};
  vgsupport::clear_drive_settings();
  const std::string home = vgsupport::fresh_home("texts");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + home + "/files'").c_str()), 0);
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  // Set ahead of the first open and kept for all five savers: the machine's language stays fixed
  // while the saving system's varies.
  setenv("VG_CODEPAGE", std::to_string(mkdrawing::kLanguageCodePage[lang]).c_str(), 1);
  for (int32_t saver = 1; saver <= 5; ++saver) {
    SCOPED_TRACE("saved by a system of language " + std::to_string(saver));
    const std::string file = home + "/files/texts" + std::to_string(saver) + ".VGD";
    mkdrawing::Options opt;
    opt.texts = saver;
    opt.short_text = true;
    std::string error;
    ASSERT_EQ(mkdrawing::write_drawing(file, opt, &error), 0) << error;
    int32_t mno = -1, count = -1;
    drawinginfo first{};
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file.c_str(), &mno, &count, &first), 1);
    const auto texts = texts_of(MD.amno);
    // Five languages in three forms make 15, and the two old texts make 17. Checked before the
    // look-ups below, since at() throws on a missing place.
    ASSERT_EQ(texts.size(), 17u);
    struct Form {
      const unsigned char* ccs;
      size_t n;
    } forms[3] = {{mkdrawing::kTextSingle, sizeof mkdrawing::kTextSingle},
                  {mkdrawing::kTextDouble, sizeof mkdrawing::kTextDouble},
                  {mkdrawing::kTextMixed, sizeof mkdrawing::kTextMixed}};
    // Language k stands in column k and form f in row f; column 0 is left to the old texts.
    for (int32_t k = 1; k <= 5; ++k)
      for (int f = 0; f < 3; ++f) {
        const Loaded& t = texts.at({int(mkdrawing::kTextColumn) * k, int(mkdrawing::kTextRow) * f});
        const int32_t common = f == 0 ? 12 : f == 1 ? 13 : 22;
        SCOPED_TRACE("text of language " + std::to_string(k) + ", form " + std::to_string(f));
        if (k == lang) {  // the machine's own language: native code and subtype
          // The native subtype lies 2 below the common one for language 1 and 2 above it for the
          // others: form 1, common 13, becomes 11 or 15.
          EXPECT_EQ(t.sgt, lang == 1 ? common - 2 : common + 2);
          EXPECT_EQ(t.end1, 0);
          EXPECT_EQ(t.bytes, with_letter_a(forms[f].ccs, forms[f].n, native_a[lang]));
        } else {  // another language's text stays in the common code
          EXPECT_EQ(t.sgt, common);
          // A text left in the common code needs its language kept in the end condition; a
          // converted one has 0 there.
          EXPECT_EQ(t.end1, k);
          EXPECT_EQ(t.bytes, std::string(reinterpret_cast<const char*>(forms[f].ccs), forms[f].n));
        }
      }
    // Old forms keep their code and carry the saving system's language.
    EXPECT_EQ(texts.at({0, 0}).sgt, 0);
    EXPECT_EQ(texts.at({0, 0}).end1, saver);
    EXPECT_EQ(texts.at({0, 0}).bytes, "OLD0");
    const std::pair<int, int> old_three{0, int(mkdrawing::kTextRow)};
    EXPECT_EQ(texts.at(old_three).sgt, 3);
    EXPECT_EQ(texts.at(old_three).bytes, "OLD3");
    // The damaged ones are as the file holds them.
    const int32_t damaged_sgt = saver == 1 ? 11 : 15;
    int32_t attributes = 0, short_texts = 0;
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      const ELMPTR p{MD.amno, hp};
      const int32_t gt = C_mgqry_getgt(p);
      if (gt == 1000 && C_mgqry_getdleng(p) == 10) {
        ++short_texts;
        EXPECT_EQ(C_mgqry_getsgt(p), damaged_sgt);
        // The last of the record's 10 words, counted from 0. The same value is expected under
        // every code page, which shows that no conversion touched it.
        EXPECT_EQ(vgk_payload(hp, 9), 0x60826082);
      } else if (gt == 3008) {
        ++attributes;
        // The subtype sits in the upper 16 bits of the attribute's first word.
        EXPECT_EQ(vgk_payload(hp, 0) >> 16, damaged_sgt);
        EXPECT_EQ(vgk_payload(hp, 1), 40);
        EXPECT_EQ(vgk_payload(hp, 2), 0x60826082);
      }
    }
    // Exactly one of each, or the checks inside the loop could pass by never running.
    EXPECT_EQ(short_texts, 1);
    EXPECT_EQ(attributes, 1);
    EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, TextRoad, ::testing::Values(1, 2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "Language" + std::to_string(i.param);
                         });

}  // namespace

// ---- the notes drawing ---------------------------------------------------------------------

namespace {

struct Record {
  double x1, y1, x2, y2;
  int32_t r, g, b;
  // Compares the doubles exactly, with no tolerance: the code page may not shift a coordinate at
  // all.
  bool operator==(const Record&) const = default;
};

// Records of view "NT": segments, then the points of every polyline.
std::vector<Record> notes_view_records() {
  std::vector<Record> out;
  _qdimport_view v{};
  for (int32_t more = QDIMPORT_GetFirstView(&v); more == 1; more = QDIMPORT_GetNextView(&v)) {
    // Just the first two characters count, so a longer name beginning with NT is taken too.
    if (std::string(v.name, 2) != "NT") continue;
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&v, &s); k == 1; k = QDIMPORT_GetNextSegment(&v, &s))
      out.push_back({s.x1, s.y1, s.x2, s.y2, s.r, s.g, s.b});
    polylineinfo p{};
    // A polyline of n points gives n - 1 records, each joining neighbours in the flat x, y array
    // and repeating the line's colour; fewer than two points give none.
    for (int32_t k = QDIMPORT_GetFirstPolyline(&v, &p); k == 1; k = QDIMPORT_GetNextPolyline(&v, &p))
      for (int32_t i = 0; i + 1 < p.numberpoints; ++i)
        out.push_back({p.points[2 * i], p.points[2 * i + 1], p.points[2 * i + 2], p.points[2 * i + 3], p.r, p.g, p.b});
  }
  return out;
}

}  // namespace

TEST(NotesRoad, SameRecordsUnderEveryCodePage) {
  vgsupport::clear_drive_settings();
  const std::string home = vgsupport::fresh_home("notes");
  ASSERT_FALSE(home.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + home + "/files'").c_str()), 0);
  ASSERT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
  // Written once, ahead of the loop, so that a difference between rounds can come from the load
  // alone.
  const std::string file = home + "/files/notes.VGD";
  mkdrawing::Options opt;
  opt.notes = true;
  std::string error;
  ASSERT_EQ(mkdrawing::write_drawing(file, opt, &error), 0) << error;
  std::vector<Record> first;
  for (int32_t lang = 1; lang <= 5; ++lang) {
    SCOPED_TRACE("code page " + std::to_string(mkdrawing::kLanguageCodePage[lang]));
    (void)SYS_code_set_nlslang(mkdrawing::kLanguageCodePage[lang]);
    // One process goes through all five code pages, so the setting is renewed before each open,
    // along with the language set by the call above.
    setenv("VG_CODEPAGE", std::to_string(mkdrawing::kLanguageCodePage[lang]).c_str(), 1);
    int32_t mno = -1, count = -1;
    drawinginfo info{};
    ASSERT_EQ(QDIMPORT_OpenDraftFile(file.c_str(), &mno, &count, &info), 1);
    const std::vector<Record> got = notes_view_records();
    // Closed before the checks that may end the test, since the records are already copied out.
    EXPECT_EQ(QDIMPORT_CloseDraftFile(0), 0);
    // Without a lower bound, five empty lists would compare equal and the test would pass having
    // seen nothing.
    ASSERT_GT(got.size(), 500u);
    // Language 1 gives the reference, so it has to come first; the comparison with it covers the
    // order of the records as well.
    if (lang == 1) first = got;
    else EXPECT_TRUE(got == first) << got.size() << " records against " << first.size();
  }
}
