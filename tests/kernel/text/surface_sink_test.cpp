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
