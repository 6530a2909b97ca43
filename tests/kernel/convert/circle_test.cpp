// Circle and arc converter: point counts of the flattening, every point on
// the circle, exact end points, the sense of travel, the view scale,
// degenerate arcs, and arcs split at hidden pieces.
#include "convert_fixture.h"
#include "subcore.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The allowed error is 1e-12 up to a radius of 1 and grows with it beyond: 1e-9 for r 1000. Only
// the distance to the centre is checked, so callers must check the count and the ends themselves.
void expect_on_circle(const Poly& p, double xc, double yc, double r, const char* what) {
  for (size_t i = 0; i < p.n(); ++i)
    EXPECT_NEAR(std::hypot(p.x(i) - xc, p.y(i) - yc), r, 1e-12 * std::max(1.0, r)) << what << " point " << i;
}

// Angle of point i seen from the centre.
double angle_of(const Poly& p, size_t i, double xc, double yc) { return std::atan2(p.y(i) - yc, p.x(i) - xc); }

}  // namespace

TEST_F(ConvertModel, FlatteningPointCountsAndPointsOnTheCircle) {
  // Short arcs fit a step of asin(0.5 / r), r in mm, cut to whole chords: asin 0.5 is 0.5236, so
  // 1.0 radian gives 1.9 and one chord, 1.05 gives 2.005 and two. The full circle of r 10 would
  // get 125 that way but has 50.
  struct Case {
    const char* name;
    double upi, r_mm, a1, a2;
    size_t points;
  } cases[] = {
      {"full circle r 10", 25.4, 10.0, 0.0, 2 * kPi, 51},
      {"90 degrees r 2", 25.4, 2.0, 0.0, kPi / 2, 7},
      {"10 degrees r 1", 25.4, 1.0, 0.3, 0.3 + 10 * kPi / 180, 2},
      {"full circle r 0.3", 25.4, 0.3, -kPi, kPi, 5},
      {"full circle r 10, inch units", 1.0, 10.0, 1.0, 1.0 + 2 * kPi, 51},
      {"90 degrees r 2, inch units", 1.0, 2.0, 0.0, kPi / 2, 7},
      {"q below 0.001: r 1000, 1 degree", 25.4, 1000.0, 0.0, kPi / 180, 35},
      {"1 radian r 1: step asin 0.5, not 0.5", 25.4, 1.0, 0.0, 1.0, 2},
      {"1.05 radians r 1: two chords", 25.4, 1.0, 0.0, 1.05, 3},
  };
  for (const Case& c : cases) {
    QDIMPORT_freeall();
    UNITS.upi = c.upi;
    // With upi 1.0 a radius of 10 mm is 0.3937 model units. The inch cases expect the counts of
    // their mm twins, so chords must be sized in mm.
    const double r = c.r_mm * c.upi / 25.4;
    const double xc = 3.5 * c.upi, yc = -7.25 * c.upi;
    const ELMPTR e = arc(xc, yc, r, c.a1, c.a2, /*style=*/4);
    EXPECT_EQ(QDIMPORT_creatcrc(P(e)), 0) << c.name;
    EXPECT_TRUE(segments().empty());
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), 1u) << c.name;
    ASSERT_EQ(p[0].n(), c.points) << c.name;
    EXPECT_EQ(p[0].stipple, 4);
    expect_on_circle(p[0], xc, yc, r, c.name);
    // First point at a1, last exactly at a2.
    EXPECT_EQ(p[0].x(0), xc + r * std::cos(c.a1)) << c.name;
    EXPECT_EQ(p[0].y(0), yc + r * std::sin(c.a1)) << c.name;
    EXPECT_EQ(p[0].x(c.points - 1), xc + r * std::cos(c.a2)) << c.name;
    EXPECT_EQ(p[0].y(c.points - 1), yc + r * std::sin(c.a2)) << c.name;
    // Equal angular steps between the points before the last.
    const double step = (c.a2 - c.a1) / double(c.points - 1);
    for (size_t i = 1; i + 1 < c.points; ++i) {
      // atan2 jumps from pi to -pi, so on a circle of 50 chords one raw difference can be -6.158
      // instead of 0.1257; remainder brings it back.
      const double d = std::remainder(angle_of(p[0], i, xc, yc) - angle_of(p[0], i - 1, xc, yc), 2 * kPi);
      EXPECT_NEAR(d, step, 1e-9) << c.name << " step " << i;
    }
  }
}

// Each point is exactly the one of the stepwise angle, whatever arcs were
// converted before: arcs sharing a start and a point count but not an end,
// starts of +0 and -0, and more angle sets than any short memory holds,
// revisited in another order.
TEST_F(ConvertModel, PointsAreExactWhateverWasConvertedBefore) {
  struct Set {
    double a1, a2;
  } sets[] = {{0.0, 2 * kPi},   {0.0, 2 * kPi - 0.01}, {-0.0, kPi},     {0.0, kPi},      {0.5, 2.0},
              {0.5, 2.0 + 1e-12}, {kPi / 2, 0.0},      {-kPi, kPi},     {1.0, 1.0 + kPi}, {2.0, 3.0},
              {3.0, 4.0},       {4.0, 5.0}};
  const size_t count = std::size(sets);
  for (size_t round = 0; round < 3; ++round) {
    for (size_t k = 0; k < count; ++k) {
      // Rounds 0 and 2 jump by 5. As 5 and 12 share no factor, each set still comes up once per
      // round: 0, 5, 10, 3 and so on. A number of sets divisible by 5 would leave some out.
      const Set& s = sets[round == 1 ? count - 1 - k : (k * 5 + round) % count];
      QDIMPORT_freeall();
      const double xc = 1.25, yc = -3.5, r = 10.0;
      ASSERT_EQ(QDIMPORT_creatcrc(P(arc(xc, yc, r, s.a1, s.a2))), 0);
      const std::vector<Poly> p = polylines();
      ASSERT_EQ(p.size(), 1u);
      const size_t n = p[0].n() - 1;
      ASSERT_GE(n, 1u);
      const double delta = (s.a2 - s.a1) / double(n);
      double ang = s.a1;
      // The angle must be summed as here: a1 + i * delta can round differently in the last bit,
      // and the comparison is exact. The sum can also miss a2, so the last point takes a2 itself.
      for (size_t i = 0; i <= n; ++i, ang += delta) {
        const double a = i == n ? s.a2 : ang;
        ASSERT_EQ(p[0].x(i), xc + r * std::cos(a)) << s.a1 << " " << s.a2 << " point " << i;
        ASSERT_EQ(p[0].y(i), yc + r * std::sin(a)) << s.a1 << " " << s.a2 << " point " << i;
      }
    }
  }
}

TEST_F(ConvertModel, FullCircleEndsWhereItStarts) {
  const ELMPTR e = arc(0, 0, 10, 0.25, 0.25 + 2 * kPi);
  ASSERT_EQ(QDIMPORT_creatcrc(P(e)), 0);
  const Poly p = polylines().at(0);
  ASSERT_EQ(p.n(), 51u);
  EXPECT_NEAR(p.x(50), p.x(0), 1e-12);
  EXPECT_NEAR(p.y(50), p.y(0), 1e-12);
}

// Around (1, 1) with r 2, pi / 2 is (1, 3) and 0 is (3, 1). The negative sweep gives the 7 points
// of the same quarter walked forwards.
TEST_F(ConvertModel, ArcStoredBackwardsIsWalkedClockwise) {
  const ELMPTR e = arc(1, 1, 2, kPi / 2, 0);
  ASSERT_EQ(QDIMPORT_creatcrc(P(e)), 0);
  const Poly p = polylines().at(0);
  ASSERT_EQ(p.n(), 7u);
  EXPECT_NEAR(p.x(0), 1.0, 1e-12);
  EXPECT_NEAR(p.y(0), 3.0, 1e-12);
  EXPECT_NEAR(p.x(6), 3.0, 1e-12);
  EXPECT_NEAR(p.y(6), 1.0, 1e-12);
  for (size_t i = 1; i < p.n(); ++i) EXPECT_LT(angle_of(p, i, 1, 1), angle_of(p, i - 1, 1, 1)) << i;
}

TEST_F(ConvertModel, ChordLengthFollowsTheViewScale) {
  // Scale 4 fits a chord base four times as long: asin 0.2 is 0.2014, which goes 31 times into a
  // full turn, so 32 points. At 0.002 the circle is still drawn; 0.0019, zero and the negative
  // scale draw nothing, still with result 0.
  struct Case {
    double scale;
    size_t points;  // full circle of radius 10 mm
  } cases[] = {{1.0, 51}, {4.0, 32}, {0.01, 51}, {0.002, 51}, {0.0019, 0}, {0.0, 0}, {-1.0, 0}};
  for (const Case& c : cases) {
    ASSERT_NE(model_ = open_empty_model(), 0);
    QDIMPORT_freeall();
    set_view_scale(c.scale);
    EXPECT_EQ(QDIMPORT_creatcrc(P(arc(0, 0, 10, 0, 2 * kPi))), 0);
    const std::vector<Poly> p = polylines();
    if (c.points == 0) {
      EXPECT_TRUE(p.empty()) << c.scale;
    } else {
      ASSERT_EQ(p.size(), 1u) << c.scale;
      EXPECT_EQ(p[0].n(), c.points) << c.scale;
    }
  }
}

TEST_F(ConvertModel, DegenerateArcsEmitNothing) {
  const double nan = std::nan("");
  const double inf = HUGE_VAL;
  // Both small arcs, r 1e-8 over 1 radian and r 10 over 1e-9 radian, are 1e-8 long and dropped,
  // while the 2e-7 arc below is recorded. Nothing is released between the cases, so one empty list
  // at the end covers them all.
  struct Case {
    double r, a1, a2;
  } cases[] = {{0, 0, 1},      {-5, 0, 1},   {1e-8, 0, 1}, {10, 1, 1},  {10, 1, 1 + 1e-9},
               {nan, 0, 1},    {10, nan, 1}, {10, 0, inf}, {inf, 0, 1}, {10, -inf, inf}};
  for (const Case& c : cases) {
    const ELMPTR e = arc(0, 0, c.r, c.a1, c.a2);
    EXPECT_EQ(QDIMPORT_creatcrc(P(e)), 0) << c.r << " " << c.a1 << " " << c.a2;
  }
  EXPECT_TRUE(polylines().empty());
  // A tiny arc still drawn: 2e-7 mm long on a radius of 1 mm.
  EXPECT_EQ(QDIMPORT_creatcrc(P(arc(0, 0, 1, 0, 2e-7))), 0);
  ASSERT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].n(), 1u);  // end point within the tolerance of the start: dropped
}

TEST_F(ConvertModel, ArcSplitsAtHiddenPieces) {
  struct Case {
    const char* name;
    double a1, a2;
    // The style of the first piece serves for all pieces of the arc: in "two pieces" the second
    // has code 0 and is drawn with stipple 3, and in "invisible" the second is left out despite
    // its 10002, because the first says 10009.
    std::vector<Piece> pieces;
    std::vector<std::vector<double>> expect;  // {from, to, stipple}
  } cases[] = {
      {"middle piece", 0, kPi, {{kPi / 4, kPi / 2, 10002}},
       {{0, kPi / 4, 1}, {kPi / 4, kPi / 2, 2}, {kPi / 2, kPi, 1}}},
      {"two pieces", -kPi, kPi, {{-kPi / 2, 0, 10003}, {kPi / 2, 3 * kPi / 4, 0}},
       {{-kPi, -kPi / 2, 1}, {-kPi / 2, 0, 3}, {0, kPi / 2, 1}, {kPi / 2, 3 * kPi / 4, 3}, {3 * kPi / 4, kPi, 1}}},
      {"piece at the start", 0, 2 * kPi, {{0, kPi, 10005}}, {{0, kPi, 5}, {kPi, 2 * kPi, 1}}},
      {"piece to the end", 0, kPi, {{kPi / 2, kPi, 10005}}, {{0, kPi / 2, 1}, {kPi / 2, kPi, 5}}},
      {"invisible", 0, kPi, {{kPi / 4, kPi / 2, 10009}, {3 * kPi / 4, 0.9 * kPi, 10002}},
       {{0, kPi / 4, 1}, {kPi / 2, 3 * kPi / 4, 1}, {0.9 * kPi, kPi, 1}}},
      {"whole circle hidden", 0, 2 * kPi, {{0, 2 * kPi, 10002}}, {{0, 2 * kPi, 2}}},
      // A hidden piece without extent draws nothing and the rest of the arc
      // is still drawn.
      {"empty hidden piece", 0, kPi, {{1.0, 1.0, 10002}, {2.0, 2.5, 0}},
       {{0, 1.0, 1}, {1.0, 2.0, 1}, {2.0, 2.5, 2}, {2.5, kPi, 1}}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(model_ = open_empty_model(), 0);
    QDIMPORT_freeall();
    const double xc = 2, yc = -1, r = 10;
    const ELMPTR e = arc(xc, yc, r, c.a1, c.a2, /*style=*/1);
    set_pieces(e, c.pieces);
    EXPECT_EQ(QDIMPORT_creatcrc(P(e)), 0) << c.name;
    const std::vector<Poly> p = polylines();
    ASSERT_EQ(p.size(), c.expect.size()) << c.name;
    for (size_t i = 0; i < p.size(); ++i) {
      const double from = c.expect[i][0], to = c.expect[i][1];
      ASSERT_GE(p[i].n(), 2u);
      EXPECT_EQ(p[i].stipple, int32_t(c.expect[i][2])) << c.name << " " << i;
      // Both neighbours of a cut must take the stored angle itself, so that they meet in exactly
      // the same point.
      EXPECT_EQ(p[i].x(0), xc + r * std::cos(from)) << c.name << " " << i;
      EXPECT_EQ(p[i].y(0), yc + r * std::sin(from)) << c.name << " " << i;
      const size_t last = p[i].n() - 1;
      EXPECT_EQ(p[i].x(last), xc + r * std::cos(to)) << c.name << " " << i;
      EXPECT_EQ(p[i].y(last), yc + r * std::sin(to)) << c.name << " " << i;
      expect_on_circle(p[i], xc, yc, r, c.name);
    }
    // The header style must still be 1 afterwards, also when the last part drawn was hidden, as in
    // "piece to the end".
    EXPECT_EQ(C_mgqry_gethls(e), 1) << c.name;
  }
}

TEST_F(ConvertModel, ArcResultsAndMemoryFailure) {
  const ELMPTR e = arc(0, 0, 10, 0, kPi);
  set_pieces(e, {{kPi / 4, kPi / 2, 10009}});
  // Armed only after the element and its pieces are stored, so that the failure hits the
  // conversion. The result is 0 as on success; only the missing polylines tell. The same call
  // after the reset draws the parts before pi / 4 and after pi / 2.
  vgk_subcore_fail_after(1);
  EXPECT_EQ(QDIMPORT_creatcrc(P(e)), 0);
  vgk_subcore_fail_after(0);
  EXPECT_TRUE(polylines().empty());
  EXPECT_EQ(QDIMPORT_creatcrc(P(e)), 0);
  EXPECT_EQ(polylines().size(), 2u);

  // Only an invisible piece over the whole arc: nothing drawn, result 1.
  QDIMPORT_freeall();
  const ELMPTR hidden = arc(0, 0, 10, 0, kPi);
  set_pieces(hidden, {{0, kPi, 10009}});
  EXPECT_EQ(QDIMPORT_creatcrc(P(hidden)), 1);
  EXPECT_TRUE(polylines().empty());
}
