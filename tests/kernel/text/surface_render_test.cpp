// Styled line rendering of the drawing surface, read back from the line
// and point buffers: a dash pattern carried across segments, the style
// fallback, points for tiny circles, chords by the chord control, and the
// visible part of an arc in pick mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ssrlsr.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "surface_fixture.h"
#include "ssrrender.h"

namespace {

class Render : public SurfaceTest {
 protected:
  static std::vector<std::vector<int32_t>> lines() {
    std::vector<std::vector<int32_t>> out;
    for (int32_t i = 0; i + 1 < SSRBUF.line_number; i += 2)
      out.push_back({SSRBUF.lnpts[i][0], SSRBUF.lnpts[i][1], SSRBUF.lnpts[i + 1][0], SSRBUF.lnpts[i + 1][1]});
    return out;
  }
};

TEST_F(Render, ADashPatternContinuesIntoTheNextSegment) {
  _ofi_style style{};
  style.data.num = 2;
  style.data.len[0] = 3, style.data.len[1] = 2;
  const double pts[6] = {0, 0, 4, 0, 8, 0};
  EXPECT_EQ(SSR_ssr3_DashLine(&style, 3, pts), 1);
  EXPECT_EQ(lines(), (std::vector<std::vector<int32_t>>{{0, 0, 3, 0}, {5, 0, 8, 0}}));

  // A pattern too short to advance is drawn solid; pick mode draws nothing.
  SSRBUF.line_number = 0;
  style.data.len[0] = style.data.len[1] = 0;
  EXPECT_EQ(SSR_ssr3_DashLine(&style, 2, pts), 1);
  EXPECT_EQ(lines(), (std::vector<std::vector<int32_t>>{{0, 0, 4, 0}}));
  SSRBUF.line_number = 0;
  SSRPARM.SystemMode = 1;
  EXPECT_EQ(SSR_ssr3_DashLine(&style, 3, pts), 1);
  EXPECT_EQ(SSRBUF.line_number, 0);
}

TEST_F(Render, AStyleAbove27IsStyle19AndABadCountIsRefused) {
  SSRPARM.DW.UnitsPixel = 2.0;
  SSRMODE.DispStyl[19].Num = 1;
  SSRMODE.DispStyl[19].Seg[0] = 7.0;
  const double st[2] = {0, 0}, ed[2] = {10, 0};
  _ofi_style style{};
  ASSERT_EQ(SSR_ssr3_GetLineStyle(30, st, ed, &style), 0);
  EXPECT_EQ(style.data.num, 1);
  EXPECT_DOUBLE_EQ(style.data.len[0], 14.0);
  SSRMODE.DispStyl[19].Num = 17;
  EXPECT_EQ(SSR_ssr3_GetLineStyle(99, st, ed, &style), 1);
}

TEST_F(Render, TinyCirclesArePointsAndTheChordControlSetsTheChords) {
  const _DT_ARC tiny{10, 10, 0.5, 0, 2 * M_PI};
  SSR_ssr3_SolidCircle(&tiny, 1);
  EXPECT_EQ(SSRBUF.point_number, 1);
  EXPECT_EQ(SSRBUF.line_number, 0);

  SSRMODE.ShowLinearc = 10;
  const _DT_ARC half{500, 500, 100, 0, M_PI};
  SSR_ssr3_SolidCircle(&half, 1);
  const auto chords = lines();
  ASSERT_EQ(chords.size(), 32u);
  EXPECT_EQ(std::vector<int32_t>(chords.front().begin(), chords.front().begin() + 2), (std::vector<int32_t>{600, 500}));
  EXPECT_EQ(std::vector<int32_t>(chords.back().begin() + 2, chords.back().end()), (std::vector<int32_t>{400, 500}));
  for (const auto& c : chords) EXPECT_LE(c[1], 500);  // device y grows downward: the upper half
}

TEST_F(Render, PickModeAnswersWhetherTheArcMeetsTheWindow) {
  SSRPARM.SystemMode = 1;
  SSRPARM.DW.UnitsPixel = 1.0;
  SSRPARM.DW.x = 0, SSRPARM.DW.y = 0;
  SSRPARM.DW.WCenter[0] = SSRPARM.DW.WCenter[1] = 500;
  SSRPARM.DW.WindowRad = 700;
  const _DT_ARC near{0, 0, 100, 0, M_PI};
  EXPECT_EQ(SSR_ssr3_DrawCircleSegment(&near), 1);
  const _DT_ARC far{5000, 5000, 10, 0, M_PI};
  EXPECT_EQ(SSR_ssr3_DrawCircleSegment(&far), 0);
  EXPECT_EQ(SSRBUF.line_number, 0);
}

// A wide arc drawn in the window: the lines of its fill for an end shape.
class WideArcs : public Render {
 protected:
  void SetUp() override {
    Render::SetUp();
    SSRPARM.DW.UnitsPixel = 1.0;
    SSRPARM.DW.x = SSRPARM.DW.y = 0;
    SSRPARM.DW.WCenter[0] = SSRPARM.DW.WCenter[1] = 500;
    SSRPARM.DE.LineStyle = 19;
    SSRMODE.DispStyl[19].Num = 0;
  }
  std::vector<std::vector<int32_t>> draw(const _DT_ARC& arc, double width, int32_t endc, double window) {
    SSRBUF.line_number = 0;
    SSRPARM.DW.WindowRad = window;
    SSRPARM.DE.LineWidth = width;
    SSRPARM.DE.LWEnd = endc;
    EXPECT_EQ(SSR_ssr3_DrawCircleSegment(&arc), 1);
    return lines();
  }
};

TEST_F(WideArcs, EndShapesOnlyAtTheArcsOwnEnds) {
  // The window origin lies on the arc, a quarter turn round from its centre;
  // a window of radius 100 shows the arc from pi/2 - 0.25 to pi/2 + 0.25.
  constexpr int32_t kSquare = 1, kNone = 2;
  struct Case {
    const char* what;
    double a1, a2;
    bool shaped;
  };
  for (Case c : {Case{"both ends cut by the window", 0.0, M_PI, false},
                 Case{"the arc starts inside the window", M_PI / 2 - 0.1, M_PI, true},
                 Case{"the arc ends inside the window", 0.0, M_PI / 2 + 0.1, true},
                 Case{"the whole arc in the window", M_PI / 2 - 0.1, M_PI / 2 + 0.1, true}}) {
    const _DT_ARC arc{0, -400, 400, c.a1, c.a2};
    const auto square = draw(arc, 6, kSquare, 100), none = draw(arc, 6, kNone, 100);
    EXPECT_FALSE(none.empty()) << c.what;
    EXPECT_EQ(square != none, c.shaped) << c.what;
  }
}

TEST_F(WideArcs, WidthsAreDrawnAtTheNearestWholeWidth) {
  const _DT_ARC arc{0, -400, 400, M_PI / 2 - 0.2, M_PI / 2 + 0.2};
  EXPECT_EQ(draw(arc, 4.6, 1, 1e6), draw(arc, 5, 1, 1e6));
  EXPECT_EQ(draw(arc, 4.4, 1, 1e6), draw(arc, 4, 1, 1e6));
  EXPECT_NE(draw(arc, 4, 1, 1e6), draw(arc, 5, 1, 1e6));
}

}  // namespace
