// The built-in glyphs drawn at their size: capitals, digits, kana and kanji
// fill the character body (one height for all of them), small letters keep
// their descenders inside it, and a kanji note stays cheap in segments.
// Drawn through the stroke-table reader and the glyph drawer, as a note is.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nls_codetbl.h"
#include "nls_strk.h"
#include "nls_strk_slot.h"
#include "ssrdraw.h"
#include "ssrparm.h"
#include "strk_builtin.h"
#include "text_fixtures.h"

namespace {

struct Extent {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  int segments = 0;
};
Extent g_ext;

int32_t count_segment(const double* st, const double* ed) {
  ++g_ext.segments;
  for (const double* p : {st, ed}) {
    g_ext.x0 = std::min(g_ext.x0, p[0]), g_ext.x1 = std::max(g_ext.x1, p[0]);
    g_ext.y0 = std::min(g_ext.y0, p[1]), g_ext.y1 = std::max(g_ext.y1, p[1]);
  }
  return 0;
}
int32_t no_circle(const double*) { return 0; }
const SSR_SURFACE kCounter = {count_segment, no_circle, nullptr};

// The built-in stroke table opened as the slot-0 font, common-code texts.
void open_builtin() {
  const std::string path = textfx::scratch_dir() + "/stroktab.wrk";
  ASSERT_TRUE(textfx::write_file(path, std::vector<uint8_t>(vgk_stroktab, vgk_stroktab + vgk_stroktab_size)));
  ASSERT_EQ(newgetstrks(1, path.c_str(), 0, nullptr, nullptr), 0);
  STRK.Current = 0;
  STRK.CurCode = 1;
  SSRPARM.DE.CodeType = 2;
  (void)SSR_ssr7_SetSurface(&kCounter);
}

// Draws characters (two-byte common codes) in cells of width w and height h
// from the origin, pitch w; what they drew.
Extent draw(const std::vector<uint16_t>& codes, double w, double h) {
  std::string text;
  for (uint16_t c : codes) text.push_back(char(c >> 8)), text.push_back(char(c & 0xFF));
  const double base[2] = {0, 0}, angle[2] = {1, 0}, scale[4] = {w, h, w, h}, adjust[4] = {}, pitch[2] = {w, 0};
  g_ext = Extent{};
  EXPECT_EQ(SSR_ssr7_DrawStrokeFont(base, angle, 0.0, scale, adjust, pitch, int32_t(codes.size()), text.data()), 0);
  return g_ext;
}

uint16_t common(uint16_t sjis) { return sjis_to_ccs_table.code[sjis]; }

}  // namespace

TEST(GlyphBody, CapitalsDigitsKanaAndKanjiFillTheBodyAtOneHeight) {
  open_builtin();
  // A note of height 5 and width 3.5, as the notes drawing's "BOX".
  const double w = 3.5, h = 5.0;
  const double base = 17.0 / 127 * h;  // the baseline of the body
  struct Case {
    const char* what;
    uint16_t code;
    double min_height, min_width;  // shares of the body
  } cases[] = {
      {"B", common(0x8261), 0.85, 0.7},  {"O", common(0x826E), 0.85, 0.7}, {"X", common(0x8277), 0.85, 0.7},
      {"H", common(0x8267), 0.85, 0.7},  {"0", common(0x824F), 0.85, 0.6}, {"8", common(0x8257), 0.85, 0.6},
      {"A", common(0x8260), 0.85, 0.8},  {"kanji a", common(0x889F), 0.8, 0.9},
      {"kanji koku", common(0x8D91), 0.85, 0.9}, {"hiragana a", common(0x82A0), 0.8, 0.8},
      {"katakana a", common(0x8341), 0.7, 0.75},
  };
  for (const Case& c : cases) {
    const Extent e = draw({c.code}, w, h);
    ASSERT_GT(e.segments, 0) << c.what;
    EXPECT_GE((e.y1 - e.y0) / h, c.min_height) << c.what;
    EXPECT_GE((e.x1 - e.x0) / w, c.min_width) << c.what;
    EXPECT_LE(e.y1, h + 1e-9) << c.what;
    EXPECT_GE(e.x0, -1e-9) << c.what;
    EXPECT_LE(e.x1, w + 1e-9) << c.what;
    EXPECT_NEAR((e.x0 + e.x1) / 2, w / 2, 0.06 * w) << c.what;  // centred across the cell
    // All of them stand on the baseline (kanji and kana within their design's
    // margin) and reach the top of the body.
    EXPECT_NEAR(e.y0, base, 0.08 * h) << c.what;
    EXPECT_GE(e.y1, 0.9 * h) << c.what;
  }
  // Capitals and digits exactly: from the baseline to the top.
  for (uint16_t sjis : {0x8261, 0x8267, 0x8257}) {
    const Extent e = draw({common(sjis)}, w, h);
    EXPECT_NEAR(e.y0, base, 1e-9) << std::hex << sjis;
    EXPECT_NEAR(e.y1, h, 1e-9) << std::hex << sjis;
  }
  // "A亜あ": the three share one height.
  const Extent a = draw({common(0x8260)}, w, h), kanji = draw({common(0x889F)}, w, h),
               kana = draw({common(0x82A0)}, w, h);
  const double cap = a.y1 - a.y0;
  EXPECT_NEAR(kanji.y1 - kanji.y0, cap, 0.1 * cap);
  EXPECT_NEAR(kana.y1 - kana.y0, cap, 0.1 * cap);
}

TEST(GlyphBody, SmallLettersKeepTheirDescendersInTheBody) {
  auto recs = textfx::table_records(vgk_stroktab, vgk_stroktab_size);
  auto extent = [&](uint16_t code) {
    Extent e;
    const std::vector<uint8_t>& r = recs[code];
    for (size_t i = 2; i + 1 < r.size();) {
      if (r[i] & 0x80) {
        ++i;
        continue;
      }
      e.x0 = std::min<double>(e.x0, r[i]), e.x1 = std::max<double>(e.x1, r[i]);
      e.y0 = std::min<double>(e.y0, r[i + 1]), e.y1 = std::max<double>(e.y1, r[i + 1]);
      i += 2;
    }
    return e;
  };
  for (char c : std::string("gjpqy")) {  // row 0 and the full-width forms alike
    for (uint16_t code : {uint16_t(c), common(uint16_t(0x8281 + (c - 'a')))}) {
      const Extent e = extent(code);
      EXPECT_GE(e.y0, 0) << c;
      EXPECT_LT(e.y0, 17) << c;  // below the baseline
    }
  }
  for (char c : std::string("acemnorsuvwxz")) EXPECT_EQ(extent(uint16_t(c)).y0, 17) << c;
  // Capitals and digits of row 0: baseline to top.
  for (char c : std::string("ABEHMWZ0123456789")) {
    const Extent e = extent(uint16_t(c));
    EXPECT_EQ(e.y0, 17) << c;
    EXPECT_EQ(e.y1, 127) << c;
  }
}

TEST(GlyphBody, AKanjiNoteCostsAtMostThirtySegmentsAKanji) {
  open_builtin();
  // 150 kanji from JIS row 16 on, as the bulk kanji notes hold them.
  std::vector<uint16_t> codes;
  for (uint32_t sjis = 0x889F; codes.size() < 150; ++sjis) {
    const uint16_t c = common(uint16_t(sjis));
    if (c != 0 && c != sjis) codes.push_back(c);
  }
  const Extent e = draw(codes, 5.0, 5.0);
  EXPECT_LE(double(e.segments) / double(codes.size()), 30.0);
  EXPECT_GT(double(e.segments) / double(codes.size()), 8.0);  // and they still draw their strokes
}
