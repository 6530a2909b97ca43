// Blending and evaluating spline bays: Hermite and rational bays, the
// weights that never enter the curve, the ellipse quarter bay, offsets with
// and without the tolerance, and the betweenness test.
#include "splin.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

constexpr double kR2 = 1.4142135623730951;
constexpr double kEllW = 1.1715728752538082, kEllWd = 0.6862915010152326;  // 4 - 2 sqrt 2, ...

struct Eval {
  double p[2], t[2];
};
Eval at(const double* bay, double u, double offset = 0.0) {
  double b[12];
  C_splin_blnbay(bay, b);
  Eval e{};
  C_splin_baypt(u, b, offset, e.p, e.t);
  return e;
}

class SplineBay : public ::testing::Test {
 protected:
  void SetUp() override { UNITS.toler = 0.001; }
};

// A straight bay from (0, 0) to (2, 0) at constant speed (a line-spline bay).
const double kStraight[12] = {0, 0, 2, 0, 1, 0, 1, 0, 2, 0, 2, 0};
// Quarter of the unit circle from (1, 0) to (0, 1) with the ellipse weights.
const double kQuarter[12] = {1, 0, 0, kR2, kEllW, -kEllWd, kEllW, kEllWd, -kR2, 0, 0, 1};

}  // namespace

TEST_F(SplineBay, EndsAndTangentsOfHermiteAndRationalBays) {
  const double hermite[12] = {0, 0, 3, 1, 1, 0, 1, 0, 2, -1, 5, 2};
  for (const double* bay : {hermite, kQuarter}) {
    const Eval s = at(bay, 0.0), e = at(bay, 1.0);
    EXPECT_NEAR(s.p[0], bay[0], 1e-12);
    EXPECT_NEAR(s.p[1], bay[1], 1e-12);
    EXPECT_NEAR(s.t[0], bay[2], 1e-12);
    EXPECT_NEAR(s.t[1], bay[3], 1e-12);
    EXPECT_NEAR(e.p[0], bay[10], 1e-12);
    EXPECT_NEAR(e.p[1], bay[11], 1e-12);
    EXPECT_NEAR(e.t[0], bay[8], 1e-12);
    EXPECT_NEAR(e.t[1], bay[9], 1e-12);
  }
  const Eval mid = at(kStraight, 0.5);
  EXPECT_EQ(mid.p[0], 1.0);
  EXPECT_EQ(mid.t[0], 2.0);
}

TEST_F(SplineBay, EllipseQuarterLiesOnTheCircle) {
  double b[12];
  C_splin_blnbay(kQuarter, b);
  const double a = -kEllWd / kEllW;
  EXPECT_NEAR(a, kR2 - 2.0, 1e-14);
  const double w = ((b[2] * 0.5 + b[5]) * 0.5 + b[8]) * 0.5 + b[11];
  EXPECT_NEAR(w, 1.0 + a / 4.0, 1e-14);
  const Eval m = at(kQuarter, 0.5);
  EXPECT_NEAR(m.p[0], kR2 / 2.0, 1e-12);
  EXPECT_NEAR(m.p[1], kR2 / 2.0, 1e-12);
  for (double u = 0.0; u <= 1.0; u += 0.125) {
    const Eval q = at(kQuarter, u);
    EXPECT_NEAR(std::hypot(q.p[0], q.p[1]), 1.0, 1e-12) << u;
  }
}

TEST_F(SplineBay, OnlyTheStartWeightsShapeTheCurve) {
  struct Case {
    const char* name;
    double w0, w0d, w1, w1d;
    bool same_as_polynomial;
  } cases[] = {{"end weights", 1, 0, 5, 7, true}, {"w0 zero", 0, 3, 1, 0, true}, {"rational", 1, -0.5, 1, 0.5, false}};
  double poly[12];
  C_splin_blnbay(kStraight, poly);
  for (const Case& c : cases) {
    double bay[12];
    std::copy(kStraight, kStraight + 12, bay);
    bay[4] = c.w0, bay[5] = c.w0d, bay[6] = c.w1, bay[7] = c.w1d;
    double b[12];
    C_splin_blnbay(bay, b);
    EXPECT_EQ(std::equal(b, b + 12, poly), c.same_as_polynomial) << c.name;
  }
}

TEST_F(SplineBay, OffsetsMoveToTheLeftAndScaleTheTangent) {
  // Straight: moved by the offset, tangent unchanged.
  const Eval s = at(kStraight, 0.5, 0.5);
  EXPECT_EQ(s.p[0], 1.0);
  EXPECT_EQ(s.p[1], 0.5);
  EXPECT_EQ(s.t[0], 2.0);
  EXPECT_EQ(s.t[1], 0.0);
  // Counter-clockwise unit circle: +0.25 towards the centre, -0.25 away.
  for (double off : {0.25, -0.25}) {
    const Eval plain = at(kQuarter, 0.3), e = at(kQuarter, 0.3, off);
    EXPECT_NEAR(std::hypot(e.p[0], e.p[1]), 1.0 - off, 1e-12) << off;
    EXPECT_NEAR(e.t[0], plain.t[0] * (1.0 - off), 1e-12) << off;
    EXPECT_NEAR(e.t[1], plain.t[1] * (1.0 - off), 1e-12) << off;
  }
  // Below the tolerance nothing moves in baypt; bayptx has no tolerance.
  const Eval small = at(kStraight, 0.5, 0.0009);
  EXPECT_EQ(small.p[1], 0.0);
  double b[12], p[2];
  C_splin_blnbay(kStraight, b);
  C_splin_bayptx(0.5, b, 0.0009, p, 1);
  EXPECT_NEAR(p[1], 0.0009, 1e-15);
  double d[2];
  C_splin_baypty(0.5, b, d, 1);
  EXPECT_EQ(d[0], 2.0);
  C_splin_bayptz(0.5, b, 0.0, p, 7);  // any other itype: the weight is ignored
  EXPECT_EQ(p[0], 1.0);
}

TEST_F(SplineBay, Betweenness) {
  struct Case {
    double a, b, c;
    int32_t in;
  } cases[] = {{1, 1, 2, 0}, {1.5, 2, 1, 1}, {1.5, 1, 2, 1}, {2, 1, 2, 0}, {3, 1, 2, 0}};
  for (const Case& c : cases) EXPECT_EQ(C_splin_betwen(c.a, c.b, c.c), c.in) << c.a << " " << c.b << " " << c.c;
}
