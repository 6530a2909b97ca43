// Line converter: plain lines as one exact segment, zigzag break lines of
// style 8 by length, lines split at hidden pieces with their hidden styles,
// end lengths on the stretches of split lines, and failures.
#include "convert_fixture.h"
#include "geometry.h"
#include "subcore.h"

namespace {

void expect_seg(const Seg& s, double x1, double x2, int32_t stipple, const char* what) {
  EXPECT_NEAR(s.x1, x1, 1e-12) << what;
  EXPECT_NEAR(s.x2, x2, 1e-12) << what;
  EXPECT_EQ(s.y1, 0.0) << what;
  EXPECT_EQ(s.y2, 0.0) << what;
  EXPECT_EQ(s.stipple, stipple) << what;
}

}  // namespace

TEST_F(ConvertModel, PlainLineIsOneSegmentWithItsExactEndPoints) {
  // A diagonal line: unit normal (-0.6, 0.8), distance 2, from t = -3 to 7.
  const double block[5] = {-0.6, 0.8, 2.0, -3.0, 7.0};
  const ELMPTR e = element(2, {block[0], block[1], block[2], block[3], block[4]}, 3, /*end1=*/2, /*end2=*/2);
  ASSERT_EQ(QDIMPORT_creatln(P(e)), 0);
  double xy[4];
  C_geom_gglinexy(block, xy);
  const std::vector<Seg> s = segments();
  ASSERT_EQ(s.size(), 1u);
  // Bit-exact doubles; end condition 2 does not lengthen a line without pieces.
  EXPECT_EQ(s[0].x1, xy[0]);
  EXPECT_EQ(s[0].y1, xy[1]);
  EXPECT_EQ(s[0].x2, xy[2]);
  EXPECT_EQ(s[0].y2, xy[3]);
  EXPECT_EQ(s[0].stipple, 3);
  EXPECT_TRUE(polylines().empty());

  QDIMPORT_freeall();
  ASSERT_EQ(QDIMPORT_creatln(P(line(0.1, 1e6))), 0);
  ASSERT_EQ(segments().size(), 1u);
  EXPECT_EQ(segments()[0].x1, 0.1);
  EXPECT_EQ(segments()[0].x2, 1e6);
}

TEST_F(ConvertModel, BreakLinesOfStyleEightByLength) {
  struct Case {
    double upi, length_mm;
    size_t points;
  } cases[] = {{25.4, 4.0, 2}, {25.4, 4.999, 2}, {25.4, 5.0, 6}, {25.4, 30.0, 10},
               {25.4, 74.0, 14}, {25.4, 75.0, 18}, {25.4, 200.0, 18}, {1.0, 30.0, 10}, {1.0, 4.0, 2}};
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    UNITS.upi = c.upi;
    const double k = c.upi / 25.4;
    const double len = c.length_mm * k;
    ASSERT_EQ(QDIMPORT_creatln(P(line(0.0, len, /*style=*/8))), 0);
    EXPECT_TRUE(segments().empty());
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), 1u) << c.length_mm;
    ASSERT_EQ(p[0].n(), c.points) << c.length_mm << " mm at upi " << c.upi;
    EXPECT_EQ(p[0].x(0), 0.0);
    EXPECT_EQ(p[0].x(c.points - 1), len);
    EXPECT_EQ(p[0].stipple, 8);
    // Breaks sit at k/N of the line: 1.25 mm either side on the line, the
    // tips 0.625 mm from the centre and 2.5 mm off it (left, then right).
    const size_t nbreak = (c.points - 2) / 4;
    for (size_t b = 0; b < nbreak; ++b) {
      const double w = len * double(b + 1) / double(nbreak + 1);
      const size_t i = 1 + 4 * b;
      EXPECT_NEAR(p[0].x(i), w - 1.25 * k, 1e-9);
      EXPECT_NEAR(p[0].y(i), 0.0, 1e-12);
      EXPECT_NEAR(p[0].x(i + 1), w - 0.625 * k, 1e-9);
      EXPECT_NEAR(p[0].y(i + 1), -2.5 * k, 1e-12);
      EXPECT_NEAR(p[0].x(i + 2), w + 0.625 * k, 1e-9);
      EXPECT_NEAR(p[0].y(i + 2), 2.5 * k, 1e-12);
      EXPECT_NEAR(p[0].x(i + 3), w + 1.25 * k, 1e-9);
    }
  }
}

TEST_F(ConvertModel, BreakMarksFollowTheLineDirection) {
  const double st[2] = {10.0, 20.0}, ed[2] = {10.0, -10.0};  // 30 mm straight down
  const ELMPTR e = line(0, 1, 8);
  ASSERT_EQ(QDIMPORT_local_breakln(P(e), st, ed), 0);
  const Poly p = polylines().at(0);
  ASSERT_EQ(p.n(), 10u);
  // Direction (0, -1), left normal (1, 0): the first tip lies on the right
  // of the direction of travel (x - 2.5), the second on the left.
  EXPECT_NEAR(p.x(1), 10.0, 1e-12);
  EXPECT_NEAR(p.y(1), 11.25, 1e-12);
  EXPECT_NEAR(p.x(2), 7.5, 1e-12);
  EXPECT_NEAR(p.y(2), 10.625, 1e-12);
  EXPECT_NEAR(p.x(3), 12.5, 1e-12);
  EXPECT_NEAR(p.y(3), 9.375, 1e-12);
}

TEST_F(ConvertModel, LineSplitsAtHiddenPiecesInTheirHiddenStyle) {
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    std::vector<int32_t> model_style;  // empty: no model style
    std::vector<std::vector<double>> expect;  // {x1, x2, stipple}
  } cases[] = {
      {"two pieces, own style 2", {{2, 4, 10002}, {6, 8, 0}}, {},
       {{0, 2, 1}, {2, 4, 2}, {4, 6, 1}, {6, 8, 2}, {8, 10, 1}}},
      {"piece at the start", {{0, 3, 10005}}, {}, {{0, 3, 5}, {3, 10, 1}}},
      {"piece at the end", {{7, 10, 10005}}, {}, {{0, 7, 1}, {7, 10, 5}}},
      {"end within tolerance", {{7, 9.9995, 10005}}, {}, {{0, 7, 1}, {7, 9.9995, 5}}},
      {"hidden style 9", {{2, 4, 10009}, {6, 8, 10002}}, {}, {{0, 2, 1}, {4, 6, 1}, {8, 10, 1}}},
      {"model style 9", {{2, 4, 0}}, {9}, {{0, 2, 1}, {4, 10, 1}}},
      {"model style 3", {{2, 4, 0}}, {3}, {{0, 2, 1}, {2, 4, 3}, {4, 10, 1}}},
      {"no model style", {{2, 4, 0}}, {}, {{0, 2, 1}, {2, 4, -4}, {4, 10, 1}}},
      {"own style beats the model", {{2, 4, 10006}}, {9}, {{0, 2, 1}, {2, 4, 6}, {4, 10, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(model_ = open_empty_model(), 0);
    QDIMPORT_freeall();
    if (!c.model_style.empty()) set_model_style(c.model_style);
    const ELMPTR e = line(0, 10, /*style=*/1);
    set_pieces(e, c.pieces);
    EXPECT_EQ(QDIMPORT_creatln(P(e)), 0) << c.name;
    const std::vector<Seg> s = segments();
    ASSERT_EQ(s.size(), c.expect.size()) << c.name;
    for (size_t i = 0; i < s.size(); ++i)
      expect_seg(s[i], c.expect[i][0], c.expect[i][1], int32_t(c.expect[i][2]), c.name);
    EXPECT_EQ(C_mgqry_gethls(e), 1) << c.name;
  }
}

TEST_F(ConvertModel, SplitLineStyleEightHasNoBreaks) {
  const ELMPTR e = line(0, 100, 8);
  set_pieces(e, {{20, 40, 10002}});
  ASSERT_EQ(QDIMPORT_creatln(P(e)), 0);
  EXPECT_EQ(segments().size(), 3u);
  EXPECT_TRUE(polylines().empty());
}

TEST_F(ConvertModel, EndLengthsOfEndConditions) {
  struct Case {
    int32_t end;
    double mm;
  } cases[] = {{2, 6.35}, {10, 6.35}, {12, 6.35}, {18, 6.35}, {32, 6.35}, {5, -2.54}, {6, 2.54},
               {13, 2.54}, {14, 2.54}, {0, 0}, {1, 0}, {3, 0}, {4, 0}, {7, 0}, {11, 0}, {255, 0}};
  UNITS.upi = 1.0;
  for (const Case& c : cases) {
    for (int32_t gt : {0, 3015, 3018}) {
      double len = 99;
      QDIMPORT_dimutl_endleng(c.end, gt, &len);
      EXPECT_DOUBLE_EQ(len, c.mm / 25.4) << c.end << " " << gt;
    }
  }
}

TEST_F(ConvertModel, StretchesOfASplitLineTakeTheirEndLengths) {
  // End condition 2 at both ends: every stretch starts 6.35 before its start
  // and ends 6.35 beyond its end, so neighbours overlap.
  const ELMPTR both = line(0, 20, 0, /*end1=*/2, /*end2=*/2);
  set_pieces(both, {{5, 10, 10002}});
  ASSERT_EQ(QDIMPORT_creatln(P(both)), 0);
  std::vector<Seg> s = segments();
  ASSERT_EQ(s.size(), 3u);
  expect_seg(s[0], -6.35, 5 + 6.35, 0, "first");
  expect_seg(s[1], 5 - 6.35, 10 + 6.35, 2, "hidden");
  expect_seg(s[2], 10 - 6.35, 20 + 6.35, 0, "last");

  // End condition 5 shortens by 2.54 unless the stretch is too short.
  QDIMPORT_freeall();
  const ELMPTR shorten = line(0, 20, 0, /*end1=*/5, /*end2=*/5);
  set_pieces(shorten, {{2, 4.5, 10002}, {4.5, 4.5 + 2.54 + 0.0009, 10003}});
  ASSERT_EQ(QDIMPORT_creatln(P(shorten)), 0);
  s = segments();
  ASSERT_EQ(s.size(), 4u);
  expect_seg(s[0], 0, 2, 0, "2 long: unchanged at both ends");
  expect_seg(s[1], 2, 4.5, 2, "2.5 long: unchanged");
  expect_seg(s[2], 4.5, 4.5 + 2.54 + 0.0009, 2, "2.54 + 0.0009: unchanged");
  expect_seg(s[3], 7.0409 + 2.54, 20 - 2.54, 0, "long: shortened at both ends");

  // Start shortened; the end test uses the shortened start.
  QDIMPORT_freeall();
  double seg[5] = {0, 1, 0, 0, 5.0};
  ASSERT_EQ(QDIMPORT_local_linedata(0, P(shorten), seg), 0);
  s = segments();
  ASSERT_EQ(s.size(), 1u);
  expect_seg(s[0], 2.54, 5.0, 0, "second end kept: 2.46 - 2.54 < toler");
}

TEST_F(ConvertModel, LineFailuresEmitNothing) {
  EXPECT_EQ(QDIMPORT_creatln(P(ELMPTR{model_, 0})), 1);
  EXPECT_EQ(QDIMPORT_creatln(P(ELMPTR{999, 13})), 1);
  EXPECT_TRUE(segments().empty());

  // The pieces cannot be read for want of memory: nothing of the element.
  const ELMPTR e = line(0, 10);
  set_pieces(e, {{2, 4, 10002}});
  for (int32_t n : {1, 2}) {  // the piece buffer, then the reader's temporary copy
    vgk_subcore_fail_after(n);
    EXPECT_EQ(QDIMPORT_creatln(P(e)), 0);
    vgk_subcore_fail_after(0);
    EXPECT_TRUE(segments().empty()) << n;
  }
  EXPECT_EQ(QDIMPORT_creatln(P(e)), 0);
  EXPECT_EQ(segments().size(), 3u);
}
