// The bottom of the drawing surface: the line buffer and its flushes, the
// colour switch, the direct colours, and the scan fill of polygons and wide
// arcs read back from the buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "ssrfill.h"
#include "ssrlsr.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "surface_fixture.h"

namespace {

class Sink : public SurfaceTest {
 protected:
  // Spans of the buffer by row: row -> (x0, x1) pairs, in drawing order.
  static std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> spans() {
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows;
    for (int32_t i = 0; i + 1 < SSRBUF.line_number; i += 2) {
      EXPECT_EQ(SSRBUF.lnpts[i][1], SSRBUF.lnpts[i + 1][1]);
      rows[SSRBUF.lnpts[i][1]].emplace_back(SSRBUF.lnpts[i][0], SSRBUF.lnpts[i + 1][0]);
    }
    return rows;
  }
};

TEST_F(Sink, TheLineBufferFlushesWhenFullAndOnAColourChangeOnly) {
  const int32_t a[2] = {0, 0}, b[2] = {5, 5};
  for (int32_t i = 0; i < 4095; ++i) SSR_lsr_DrawLine(a, b);
  EXPECT_EQ(SSRBUF.line_number, 8190);
  SSR_lsr_DrawLine(a, b);  // the 4096th line: the buffer is flushed first
  EXPECT_EQ(SSRBUF.line_number, 2);

  SSR_lsr_DrawLine(a, a);  // a point-long line is dropped ...
  EXPECT_EQ(SSRBUF.line_number, 2);
  SSRMODE.Display1Pixel = 1;  // ... unless single pixels are shown
  SSR_lsr_DrawLine(a, a);
  EXPECT_EQ(SSRBUF.line_number, 4);

  SSR_lsr_SetSysColor(SSRBUF.current_color);
  EXPECT_EQ(SSRBUF.line_number, 4);
  SSR_lsr_SetSysColor(SSRBUF.current_color + 1);
  EXPECT_EQ(SSRBUF.line_number, 0);
}

TEST_F(Sink, DirectColoursAreACubeAndTheNearestIsFound) {
  struct Case {
    int32_t rgb[3];
    int32_t number;
  } cases[] = {{{255, 255, 255}, 255}, {{20, 20, 20}, 36}, {{0, 0, 0}, 0}, {{300, -40, 200}, 226}};
  for (const Case& c : cases) {
    int32_t n = -5;
    EXPECT_EQ(SSR_lsr_QueryDirectNumber(c.rgb, &n), 0);
    EXPECT_EQ(n, c.number) << c.rgb[0] << "," << c.rgb[1] << "," << c.rgb[2];
  }
  int32_t rgb[3] = {-1, -1, -1};
  ASSERT_EQ(SSR_lsr_QueryDirectRGB(36, rgb), 0);
  EXPECT_EQ(std::vector<int32_t>(rgb, rgb + 3), (std::vector<int32_t>{36, 36, 0}));
  EXPECT_EQ(SSR_lsr_QueryDirectRGB(256, rgb), -1);
  EXPECT_EQ(SSR_lsr_QueryDirectRGB(-1, rgb), -1);
}

TEST_F(Sink, APolygonFillsItsRowsOneSpanEach) {
  const double square[8] = {0, 0, 10, 0, 10, 10, 0, 10};
  EXPECT_EQ(SSR_ssr5_FillPolygon(4, square), 0);
  const auto rows = spans();
  ASSERT_EQ(rows.size(), 10u);
  for (const auto& [y, s] : rows) {
    EXPECT_GE(y, 0);
    EXPECT_LE(y, 9);
    ASSERT_EQ(s.size(), 1u) << y;
    EXPECT_EQ(s[0], std::make_pair(0, 10)) << y;
  }
  SSRBUF.line_number = 0;
  EXPECT_EQ(SSR_ssr5_FillPolygon(2, square), 0);
  const double outside[8] = {2000, 2000, 2100, 2000, 2100, 2100, 2000, 2100};
  EXPECT_EQ(SSR_ssr5_FillPolygon(4, outside), 2);
  EXPECT_EQ(SSRBUF.line_number, 0);
  const int32_t bad[4] = {193, 0, 0, 77};
  EXPECT_EQ(SSR_ssr5_DrawFill(4, bad), 3);
  EXPECT_EQ(SSR_ssr5_DrawFill(2, bad), 3);
}

// A wide full circle is a ring: every row through it holds one span above
// and below the hole and two beside it, with no seam where it starts.
TEST_F(Sink, AWideFullCircleIsARingWithoutASeam) {
  for (double start : {0.0, 0.7}) {
    SSRBUF.line_number = 0;
    const _DT_ARC ring{200, 200, 50, start, start + 2 * M_PI};
    EXPECT_EQ(SSR_ssr5_FillWDCircle(&ring, 10, 0), 0);
    const auto rows = spans();
    for (const auto& [y, s] : rows) {
      std::vector<std::pair<int32_t, int32_t>> merged(s.begin(), s.end());
      std::sort(merged.begin(), merged.end());
      std::vector<std::pair<int32_t, int32_t>> runs;
      for (const auto& p : merged)
        if (!runs.empty() && p.first <= runs.back().second) runs.back().second = std::max(runs.back().second, p.second);
        else runs.push_back(p);
      const int32_t dy = std::abs(y - 200);
      if (dy == 45) continue;  // the row that grazes the hole
      EXPECT_EQ(runs.size(), dy < 45 ? 2u : 1u) << "start " << start << " row " << y;
    }
    EXPECT_GE(rows.begin()->first, 144);
    EXPECT_LE(rows.rbegin()->first, 256);
  }
}

TEST_F(Sink, AWideLineIsItsRectangle) {
  const double st[2] = {100, 100}, ed[2] = {200, 100};
  EXPECT_EQ(SSR_ssr5_FillWDLine(st, ed, 10), 0);
  const auto rows = spans();
  EXPECT_EQ(rows.begin()->first, 95);
  EXPECT_EQ(rows.rbegin()->first, 104);
  for (const auto& [y, s] : rows) EXPECT_EQ(s, (std::vector<std::pair<int32_t, int32_t>>{{100, 200}})) << y;
}

}  // namespace

namespace {

// Spans of a display fill of an outline, by row.
std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> filled(const std::vector<int32_t>& outline) {
  SSRBUF.line_number = 0;
  (void)SSR_ssr5_DrawFill(int32_t(outline.size()), outline.data());
  std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> rows;
  for (int32_t i = 0; i + 1 < SSRBUF.line_number; i += 2)
    rows[SSRBUF.lnpts[i][1]].emplace_back(SSRBUF.lnpts[i][0], SSRBUF.lnpts[i + 1][0]);
  return rows;
}

std::vector<int32_t> clipped(const std::vector<int32_t>& outline, const int32_t* rect) {
  std::vector<int32_t> out(10000);
  int32_t n = -1;
  EXPECT_EQ(SSR_ssr5_gpvcfx(int32_t(outline.size()), outline.data(), &n, out.data(), rect), 0);
  out.resize(size_t(std::max(n, 0)));
  return out;
}

}  // namespace

// Clipped to the window, an outline covers inside the window what it
// covered before: lines and arcs crossing it, and a shape wholly outside.
TEST_F(Sink, ClippedOutlinesCoverWhatTheyCoveredInsideTheWindow) {
  const double window[4] = {100, 100, 300, 250};
  std::copy(window, window + 4, SSRPARM.DW.Clip);
  const int32_t rect[4] = {10000, 10000, 30000, 25000};  // command units: device x 100
  const std::vector<std::vector<int32_t>> outlines = {
      {193, 5000, 5000, 129, 20000, 5000, 129, 35000, 20000, 129, 20000, 35000},         // a diamond over a corner
      {193, 15000, 15000, 129, 25000, 15000, 129, 25000, 20000, 129, 15000, 20000},      // inside
      {193, 0, 0, 129, 5000, 0, 129, 5000, 5000},                                        // wholly outside
      {193, 20000, 5000, 134, 32000, 17500, 20000, 30000, 134, 8000, 17500, 20000, 5000},  // a circle over the edges
  };
  for (size_t k = 0; k < outlines.size(); ++k) {
    const auto before = filled(outlines[k]);
    const std::vector<int32_t> cut = clipped(outlines[k], rect);
    for (size_t i = 0; i < cut.size();) {
      const int32_t words = cut[i] == 134 ? 5 : 3;
      for (int32_t w = 1; w < words; w += 2) {
        EXPECT_GE(cut[i + w], rect[0]) << k;
        EXPECT_LE(cut[i + w], rect[2]) << k;
        EXPECT_GE(cut[i + w + 1], rect[1]) << k;
        EXPECT_LE(cut[i + w + 1], rect[3]) << k;
      }
      i += size_t(words);
    }
    const auto after = filled(cut);
    for (const auto& [y, spans] : before) {
      if (y >= 250) continue;  // the window's last row lies on its border: the clipped outline ends there
      ASSERT_EQ(after.count(y), 1u) << k << " row " << y << ::testing::PrintToString(cut);
      const auto& got = after.at(y);
      ASSERT_EQ(got.size(), spans.size()) << k << " row " << y;
      for (size_t s = 0; s < spans.size(); ++s) {
        EXPECT_NEAR(got[s].first, spans[s].first, 1) << k << " row " << y;
        EXPECT_NEAR(got[s].second, spans[s].second, 1) << k << " row " << y;
      }
    }
  }
}

TEST_F(Sink, ClipHelpersAndBounds) {
  double a = -3.0;
  EXPECT_EQ(C_clip_angbtw(&a, 0.0, 4.0), 1);
  EXPECT_NEAR(a, 2 * M_PI - 3.0, 1e-12);
  a = 5.0;
  EXPECT_EQ(C_clip_angbtw(&a, 0.0, 4.0), 0);
  EXPECT_EQ(C_clip_fbtwn(2, 3, 1), 1);
  EXPECT_EQ(C_clip_fbtwn(3, 3, 1), 0);
  const int32_t rect[4] = {0, 0, 10, 10};
  int32_t p[2] = {-5, 20};
  EXPECT_EQ(C_clip_btwn(p, rect), 1 | 8);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 10);
  // A start that follows a start gives way to it; a repeated point goes.
  std::vector<int32_t> v = {193, 1, 1, 193, 2, 2, 129, 5, 2, 129, 5, 2, 129, 5, 5};
  v.resize(size_t(C_clip_gpcomp(v.data(), int32_t(v.size()), rect)));
  EXPECT_EQ(v, (std::vector<int32_t>{193, 2, 2, 129, 5, 2, 129, 5, 5}));
  // An outline whose clipped form would pass 10000 words gives nothing.
  std::vector<int32_t> many = {193, 0, 0};
  for (int32_t i = 0; i < 4000; ++i) many.insert(many.end(), {129, (i % 2) ? -5 : 15, i % 10});
  int32_t n = -1;
  std::vector<int32_t> out(10000);
  EXPECT_EQ(SSR_ssr5_gpvcfx(int32_t(many.size()), many.data(), &n, out.data(), rect), 0);
  EXPECT_EQ(n, 0);
  const int32_t bad[3] = {77, 0, 0};
  EXPECT_EQ(SSR_ssr5_gpvcfx(3, bad, &n, out.data(), rect), 1);
}

// In raster-plot mode the wide lines, arcs and round ends go to the raster
// plot output in doubles, not to the display buffer.
TEST_F(Sink, RasterPlotOutlinesBypassTheDisplay) {
  const double st[2] = {100, 100}, ed[2] = {200, 100};
  const _DT_ARC ring{200, 200, 50, 0, 2 * M_PI};
  const double dlt[2] = {0, 5};
  SSRMODE.IPMPlotMode = 1;
  EXPECT_EQ(SSR_ssr5_FillWDLine(st, ed, 10), 0);
  EXPECT_EQ(SSR_ssr5_FillWDCircle(&ring, 10, 0), 0);
  EXPECT_EQ(SSR_ssr5_FillEndRound(1, ed, dlt), 0);
  EXPECT_EQ(SSRBUF.line_number, 0);
  const _DT_ARC none{200, 200, 0, 0, 1};
  EXPECT_EQ(SSR_ssr5_FillIPMWDCircle(&none, 10), 2);
  SSRMODE.IPMPlotMode = 0;
  EXPECT_EQ(SSR_ssr5_FillWDLine(st, ed, 10), 0);
  EXPECT_GT(SSRBUF.line_number, 0);
}
