// Splines and line-splines: sampling of polynomial and rational bays by
// their control-polygon estimates, trimmed and wrapping ranges, offset
// splines, line-splines whole and trimmed, hidden pieces, and damaged
// ranges and bays.
#include "convert_fixture.h"
#include "qdroad.h"
#include "splin.h"

namespace {

// The square root of 2, which scales the end tangents of the quarter circle bays.
constexpr double kR2 = 1.4142135623730951;
// End weight 4 - 2 * sqrt(2) and its slope 12 - 8 * sqrt(2) for a quarter circle. As a Hermite
// cubic the weight falls from 1.1716 at the ends to 1.1716 - 2 * 0.125 * 0.6863 = 1 at u = 0.5.
constexpr double kEllW = 1.1715728752538082, kEllWd = 0.6862915010152326;

// The ten doubles of a stored bay: start point, start tangent, the weight with its slope at the
// start and at the end, end tangent. The end point is the start of the next bay, or the final
// point after the last.
struct Bay {
  double p0[2], t0[2], w[4], t1[2];
};

// Writes spline blocks word for word, so that tests can also store ranges and bays that do not
// fit. A range is start bay, u, end bay, u, with bays counted from 1.
class Spline : public ConvertModel {
 protected:
  // A stored-bay spline: range, bays, final point, the offset-list words.
  ELMPTR spline(int32_t sub, const std::vector<Bay>& bays, const double* last, std::vector<double> range = {},
                int32_t style = 1) {
    // Without a range the whole spline is taken: two bays give {1, 0, 2, 1}.
    if (range.empty()) range = {1, 0, double(bays.size()), 1};
    std::vector<double> d = range;
    for (const Bay& b : bays) d.insert(d.end(), {b.p0[0], b.p0[1], b.t0[0], b.t0[1], b.w[0], b.w[1], b.w[2], b.w[3],
                                                 b.t1[0], b.t1[1]});
    d.insert(d.end(), {last[0], last[1], 0.0});
    return element(15, d, style, 0, 0, sub);
  }
  ELMPTR line_spline(const std::vector<double>& xy, std::vector<double> range = {}) {
    // Points are pairs and a bay lies between two of them: 10 numbers are 5 points and 4 bays.
    if (range.empty()) range = {1, 0, double(xy.size() / 2 - 1), 1};
    std::vector<double> d = range;
    d.insert(d.end(), xy.begin(), xy.end());
    return element(15, d, 1, 0, 0, 3);
  }
  // The circle of radius 10 about the origin as four rational quarter bays.
  ELMPTR circle(std::vector<double> range = {}) {
    // At its ends a quarter circle of radius r in this form has tangents of length r * sqrt(2),
    // here 14.14. The bays run counter-clockwise from (10, 0), and the final point closes the
    // circle.
    const double r = 10, t = 10 * kR2;
    const std::vector<Bay> bays = {{{r, 0}, {0, t}, {kEllW, -kEllWd, kEllW, kEllWd}, {-t, 0}},
                                   {{0, r}, {-t, 0}, {kEllW, -kEllWd, kEllW, kEllWd}, {0, -t}},
                                   {{-r, 0}, {0, -t}, {kEllW, -kEllWd, kEllW, kEllWd}, {t, 0}},
                                   {{0, -r}, {t, 0}, {kEllW, -kEllWd, kEllW, kEllWd}, {0, t}}};
    const double last[2] = {r, 0};
    return spline(1, bays, last, range);
  }
  static void set_spline_pieces(ELMPTR e, const std::vector<std::vector<double>>& ranges, int32_t code) {
    // One count word, then ten words a record. Word 0 of a record stays 0, word 1 is the code and
    // words 2 to 9 are the four doubles.
    std::vector<int32_t> w(1 + 10 * ranges.size());
    w[0] = int32_t(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
      w[1 + 10 * i + 1] = code;
      // Copied as bytes because the doubles begin at an odd word and so are not aligned for direct
      // access.
      std::memcpy(&w[1 + 10 * i + 2], ranges[i].data(), 4 * sizeof(double));
    }
    ASSERT_EQ(C_mgrpl_repadta(e, 1, QD_HD_PIECES, int32_t(w.size()), w.data()), 0);
  }
};

// Hermite cubic of a polynomial bay at u.
void hermite(const double* p0, const double* t0, const double* p1, const double* t1, double u, double* out) {
  // At u = 0.5 the four factors are 0.5, 0.125, 0.5 and -0.125.
  const double h00 = 2 * u * u * u - 3 * u * u + 1, h10 = u * u * u - 2 * u * u + u;
  const double h01 = -2 * u * u * u + 3 * u * u, h11 = u * u * u - u * u;
  for (int i = 0; i < 2; ++i) out[i] = h00 * p0[i] + h10 * t0[i] + h01 * p1[i] + h11 * t1[i];
}

}  // namespace

TEST_F(Spline, PolynomialBaysTenPointsEachOnTheCubic) {
  const double pts[4][2] = {{0, 0}, {20, 10}, {40, 0}, {60, 10}};
  const double t[2] = {20, 0};
  std::vector<Bay> bays;
  // Weight 1 with slope 0 at both ends stays 1 all along, so the bay is the plain cubic that
  // hermite computes.
  for (int k = 0; k < 3; ++k) bays.push_back({{pts[k][0], pts[k][1]}, {t[0], t[1]}, {1, 0, 1, 0}, {t[0], t[1]}});
  const ELMPTR e = spline(0, bays, pts[3]);
  EXPECT_EQ(QDIMPORT_local_type(P(e)), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 1u);
  // Each bay brings its own ten points, both ends included, so an inner bay point comes twice: 30
  // points, not 28.
  ASSERT_EQ(p[0].n(), 30u);
  EXPECT_EQ(p[0].stipple, 1);
  for (size_t k = 0; k < 30; ++k) {
    double c[2];
    // Point k belongs to bay k / 10 at u = (k % 10) / 9: k = 14 is the second bay at u = 4/9.
    hermite(pts[k / 10], t, pts[k / 10 + 1], t, double(k % 10) / 9.0, c);
    EXPECT_NEAR(p[0].x(k), c[0], 1e-9) << k;
    EXPECT_NEAR(p[0].y(k), c[1], 1e-9) << k;
  }
  EXPECT_EQ(p[0].x(9), p[0].x(10));
  EXPECT_EQ(p[0].y(19), p[0].y(20));
}

TEST_F(Spline, CircleWholeTrimmedWrappedAndOffset) {
  struct Case {
    const char* name;
    std::vector<double> range;
    double offset;
    size_t points;
    double first[2], last[2];
  } cases[] = {
      {"whole", {}, 0, 24, {10, 0}, {10, 0}},
      {"trimmed", {1, 0.5, 2, 0.5}, 0, 8, {7.0710678, 7.0710678}, {-7.0710678, 7.0710678}},
      {"wrapped", {3, 0.5, 1, 0.5}, 0, 14, {-7.0710678, -7.0710678}, {7.0710678, 7.0710678}},
      {"offset +2", {}, 2, 24, {8, 0}, {8, 0}},
  };
  for (const Case& c : cases) {
    // Six points for a full bay and four for half of one: whole 4 * 6 = 24, trimmed 4 + 4 = 8,
    // wrapped from bay 3 through bay 4 into bay 1 4 + 6 + 4 = 14.
    QDIMPORT_freeall();
    ELMPTR e = circle(c.range);
    if (c.offset != 0) {  // an offset spline on the circle: offset and parent pointer
      std::vector<double> d = {1, 0, 4, 1, c.offset, 0};
      // The parent's pointer is stored as raw words in the place of one double. The circle must
      // stay in the model, as the offset spline holds no bays of its own.
      const int32_t words[2] = {e.hp, 0};
      std::memcpy(&d[5], words, sizeof d[5]);
      e = element(15, d, 1, 0, 0, 2);
    }
    EXPECT_EQ(QDIMPORT_local_type(P(e)), 1) << c.name;
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), 1u) << c.name;
    ASSERT_EQ(p[0].n(), c.points) << c.name;
    for (size_t k = 0; k < p[0].n(); ++k)
      EXPECT_NEAR(std::hypot(p[0].x(k), p[0].y(k)), 10 - c.offset, 1e-9) << c.name << " " << k;
    // A looser limit than for the radius, since the expected coordinates are written to seven
    // decimals only.
    EXPECT_NEAR(p[0].x(0), c.first[0], 1e-6) << c.name;
    EXPECT_NEAR(p[0].y(0), c.first[1], 1e-6) << c.name;
    EXPECT_NEAR(p[0].x(c.points - 1), c.last[0], 1e-6) << c.name;
    EXPECT_NEAR(p[0].y(c.points - 1), c.last[1], 1e-6) << c.name;
  }
}

TEST_F(Spline, LineSplinesWholeTrimmedAndWrapped) {
  const std::vector<double> xy = {0, 0, 10, 0, 10, 10, 20, 10, 20, 20};
  struct Case {
    const char* name;
    std::vector<double> range;
    std::vector<double> points;
  } cases[] = {
      {"whole", {}, xy},
      {"trimmed", {2, 0.25, 4, 0.75}, {10, 2.5, 10, 10, 20, 10, 20, 17.5}},
      {"wrapped", {4, 0.5, 1, 0.5}, {20, 15, 20, 20, 0, 0, 5, 0}},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    EXPECT_EQ(QDIMPORT_local_type(P(line_spline(xy, c.range))), 1) << c.name;
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), 1u) << c.name;
    // A wrapped range stays one polyline here: it runs on from the last point (20, 20) to the
    // first (0, 0), where a multi-line would give two.
    EXPECT_EQ(p[0].xy, c.points) << c.name;
  }
}

TEST_F(Spline, HiddenPiecesSplitALineSpline) {
  const ELMPTR e = line_spline({0, 0, 10, 0, 10, 10, 20, 10, 20, 20});
  // Code 10003 hides the stretch from the middle of bay 2 to the middle of bay 3 in style 3.
  // Neighbouring polylines share the points (10, 5) and (15, 10), so no gap opens.
  set_spline_pieces(e, {{2, 0.5, 3, 0.5}}, 10003);
  EXPECT_EQ(QDIMPORT_creatlsp(P(e)), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].xy, (std::vector<double>{0, 0, 10, 0, 10, 5}));
  EXPECT_EQ(p[1].xy, (std::vector<double>{10, 5, 10, 10, 15, 10}));
  EXPECT_EQ(p[1].stipple, 3);
  EXPECT_EQ(p[2].xy, (std::vector<double>{15, 10, 20, 10, 20, 20}));
  EXPECT_EQ(p[2].stipple, 1);
}

TEST_F(Spline, DamagedRangesAndBaysDrawNothing) {
  const double last[2] = {20, 0};
  // A sound first bay stands in front of the damaged ones, so the empty result shows that one bad
  // bay drops the whole spline and not just itself. The weight {1, -4, 1, 4} reaches 1 - 0.5 - 0.5
  // = 0 at u = 0.5.
  const Bay ok = {{0, 0}, {10, 0}, {1, 0, 1, 0}, {10, 0}};
  const Bay ok2 = {{10, 0}, {10, 0}, {1, 0, 1, 0}, {10, 0}};
  struct Case {
    const char* name;
    std::vector<Bay> bays;
    std::vector<double> range;
  } cases[] = {
      {"trim bay 0", {ok, ok2}, {0, 0.5, 2, 1}},
      {"trim past the bays", {ok, ok2}, {1, 0, 3, 0.5}},
      {"u outside", {ok, ok2}, {1, -0.5, 2, 1}},
      {"NaN bay", {ok, {{10, 0}, {NAN, 0}, {1, 0, 1, 0}, {10, 0}}}, {}},
      {"vanishing weight", {ok, {{10, 0}, {10, 0}, {1, -4, 1, 4}, {10, 0}}}, {}},
      {"chord above 1e9", {ok, {{10, 0}, {10, 0}, {1, 0, 1, 0}, {10, 0}}}, {}},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    const double far[2] = {3e9, 0};
    // The final point is no part of the table, so the case is known by its name: its second bay
    // runs from x = 10 to 3e9.
    const bool long_chord = std::string(c.name) == "chord above 1e9";
    const ELMPTR e = spline(0, c.bays, long_chord ? far : last, c.range);
    EXPECT_EQ(QDIMPORT_creatspl(P(e)), 0) << c.name;
    EXPECT_TRUE(polylines().empty()) << c.name;
  }
  // A line-spline counted past its points, and a line-spline trimmed at bay 0.
  QDIMPORT_freeall();
  EXPECT_EQ(QDIMPORT_creatlsp(P(line_spline({0, 0, 10, 0}, {0, 0.5, 1, 1}))), 0);
  EXPECT_TRUE(polylines().empty());
  // Tangents of 1e300: drawn with the capped estimate, every point finite.
  QDIMPORT_freeall();
  const Bay wild = {{0, 0}, {1e300, 0}, {1, 0, 1, 0}, {0, 1e300}};
  EXPECT_EQ(QDIMPORT_creatspl(P(spline(0, {wild}, last))), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 1u);
  // Tangents this long must not drive the number of points up without limit.
  EXPECT_LE(p[0].n(), 44724u);
}

TEST_F(Spline, AClosedBayIsSampled) {
  // One bay from (0, 0) back to (0, 0) round a loop.
  const double last[2] = {0, 0};
  // The chord is 0, so its length says nothing about the size of the loop; the tangents carry it
  // up to (0, 7.5) at u = 0.5.
  EXPECT_EQ(QDIMPORT_creatspl(P(spline(0, {{{0, 0}, {30, 30}, {1, 0, 1, 0}, {30, -30}}}, last))), 1);
  const std::vector<Poly> p = polylines();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_GE(p[0].n(), 4u);
  EXPECT_EQ(p[0].x(0), 0.0);
  EXPECT_EQ(p[0].x(p[0].n() - 1), 0.0);
}

TEST_F(Spline, ControlPolygonsAndPositionCodes) {
  const double x0[2] = {0, 0}, x1[2] = {10, 0};
  struct Code {
    double x[2];
    int32_t code;
  } codes[] = {{{0, 0}, 1}, {{10, 0}, 2}, {{5, 0}, 0}, {{-5, 0}, 3}, {{15, 0}, 4}};
  // The point is tested against the stretch x0 to x1: 1 and 2 for the ends themselves, 0 between
  // them, 3 before x0 and 4 beyond x1.
  for (const Code& c : codes) EXPECT_EQ(QDIMPORT_local_CheckOnLine(x0, c.x, x1), c.code) << c.x[0];
  // Parallel control lines: the polygon is P0, Q1, Q2, P1 (and P0).
  const double a[2] = {10, 0};
  double poly[10];
  QDIMPORT_local_PolySpline(x0, x1, a, a, poly);
  // Q1 = 0 + 0.334 * 10 = 3.34 and Q2 = 10 - 0.334 * 10 = 6.66.
  const double want[10] = {0, 0, 3.34, 0, 6.66, 0, 10, 0, 0, 0};
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(poly[i], want[i], 1e-12) << i;
  // A short bay gets four points at u 0, 1/3, 2/3, 1.
  const double bay[12] = {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0};
  int32_t n = 0, counter = 0;
  ASSERT_EQ(QDIMPORT_local_Polyline_number(bay, 0, 1, &n), 1);
  EXPECT_EQ(n, 4);
  double pts[8];
  ASSERT_EQ(QDIMPORT_local_Polyline_point(bay, 0, 1, &counter, pts, 0), 1);
  // The counter counts doubles, not points: four points are 8.
  EXPECT_EQ(counter, 8);
  EXPECT_NEAR(pts[2], 1.0 / 3.0, 1e-15);
  EXPECT_EQ(pts[6], 1.0);
}

// The control polygon by the position codes of the crossing X of the line
// P0-P1 with the line Q1-Q2 (P0 (0, 0), P1 (10, 0); the tangents are chosen
// so that Q1 = P0 + 0.334 T0 and Q2 = P1 - 0.334 T1 are the points given).
TEST_F(Spline, ControlPolygonRowsByPositionCode) {
  const double p0[2] = {0, 0}, p1[2] = {10, 0};
  // The order matches the array at below, which the rows of expected points index.
  enum Pt { P0, Q1, Q2, P1 };
  struct Row {
    const char* what;
    double q1[2], q2[2];
    // The fifth point repeats the first to close the polygon. Where a control point is left out,
    // another is doubled so that there are still five.
    Pt c[5];
  } rows[] = {
      {"beyond P0 and beyond Q1", {2, 2}, {6, 4}, {P0, Q1, Q2, P1, P0}},
      {"beyond P0 and beyond Q2", {6, 4}, {2, 2}, {P0, Q2, Q2, P1, P0}},
      {"between both pairs", {2, 2}, {6, -2}, {P0, Q1, P1, Q2, P0}},
      {"between P0 and P1, beyond Q2", {2, 4}, {3, 2}, {P0, Q1, P1, P1, P0}},
      {"between P0 and P1, beyond Q1", {3, 2}, {2, 4}, {P0, Q2, P1, P1, P0}},
      {"beyond P1, between Q1 and Q2", {12, 2}, {14, -2}, {Q1, Q1, Q2, P1, Q1}},
      {"beyond P0, between Q1 and Q2", {-2, 2}, {-4, -2}, {Q1, Q1, Q2, P0, Q1}},
  };
  for (const Row& r : rows) {
    // Solves Q1 = P0 + 0.334 T0 and Q2 = P1 - 0.334 T1 for the tangents. In the first row Q1 (2,
    // 2) and Q2 (6, 4) give a line that meets P0-P1 at x = -2, before P0 and on the far side of
    // Q1.
    const double a0[2] = {r.q1[0] / 0.334, r.q1[1] / 0.334};
    const double a1[2] = {(p1[0] - r.q2[0]) / 0.334, (p1[1] - r.q2[1]) / 0.334};
    double poly[10];
    QDIMPORT_local_PolySpline(p0, p1, a0, a1, poly);
    const double* at[4] = {p0, r.q1, r.q2, p1};
    for (int i = 0; i < 5; ++i) {
      EXPECT_NEAR(poly[2 * i], at[r.c[i]][0], 1e-9) << r.what << " c" << i;
      EXPECT_NEAR(poly[2 * i + 1], at[r.c[i]][1], 1e-9) << r.what << " c" << i;
    }
  }
}
