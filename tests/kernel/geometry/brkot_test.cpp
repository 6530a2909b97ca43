// Break lines and the spline fit through points: the straight wiggle, the
// pattern restarting per bay and wrapping after 100 values, the tangent
// overrides of three points, refused input, and fits of collinear, closed
// and scalar data.
#include "geometry_blocks.h"
#include "splin.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace {

std::vector<double> brk(const std::vector<double>& pts, std::vector<double> wiggle, std::vector<int32_t> space,
                        int32_t* result) {
  int64_t n = 1;
  for (int32_t c : space) n += c;
  std::vector<double> out(size_t(1 + 2 * n), -99.0);
  *result = C_brkot_brkmlt(pts.data(), int32_t(pts.size() / 2), wiggle.data(), space.data(), out.data());
  return out;
}

}  // namespace

TEST(BreakLine, StraightWiggleAlongTheLeftNormal) {
  int32_t r = -1;
  const std::vector<double> out = brk({0, 0, 10, 0}, {1}, {4}, &r);
  ASSERT_EQ(r, 0);
  const std::vector<double> want = {5, 0, 0, 2.5, 1, 5, 2, 7.5, 3, 10, 0};
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(out[i], want[i], 1e-12) << i;
  EXPECT_EQ(out[9], 10.0);  // the end point exactly
}

TEST(BreakLine, PatternRestartsEveryBayAndWrapsAfterAHundred) {
  int32_t r = -1;
  // Two straight bays along x (collinear points): offsets are the pattern.
  const std::vector<double> out = brk({0, 0, 150, 0, 300, 0}, {1, 2}, {150, 3}, &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(out[0], 154.0);
  auto y = [&](int i) { return out[2 + 2 * size_t(i)]; };  // point i (0: the start)
  EXPECT_NEAR(y(1), 1, 1e-9);    // bay 1, value 1
  EXPECT_NEAR(y(100), 0, 1e-9);  // value 100 (0)
  EXPECT_NEAR(y(101), 1, 1e-9);  // wrapped: value 1 again
  EXPECT_NEAR(y(102), 2, 1e-9);
  EXPECT_EQ(y(150), 0.0);        // the bay's end point
  EXPECT_NEAR(y(151), 2, 1e-9);  // bay 2 starts again at value 1, wiggle 2
  EXPECT_NEAR(y(152), 4, 1e-9);
}

TEST(BreakLine, ThreePointsTakeTheOverrideTangents) {
  int32_t r = -1;
  // P1 (0, 0), P2 (5, 5), P3 (10, 0): c = (10, 0), e = (5, 5); bay 1 from
  // P1 with T0 = 1.5 (e - c/6), T1 = c/2; sampled at u = 1/2 with wiggle 0.
  const std::vector<double> out = brk({0, 0, 5, 5, 10, 0}, {0, 0}, {2, 2}, &r);
  ASSERT_EQ(r, 0);
  const double t0[2] = {1.5 * (5 - 10.0 / 6), 1.5 * 5}, t1[2] = {5, 0};
  const double p0[2] = {0, 0}, p1[2] = {5, 5};
  auto hermite = [&](int c) { return 0.5 * p0[c] + 0.125 * t0[c] + 0.5 * p1[c] - 0.125 * t1[c]; };
  EXPECT_NEAR(out[3], hermite(0), 1e-12);
  EXPECT_NEAR(out[4], hermite(1), 1e-12);
  EXPECT_EQ(out[5], 5.0);
  EXPECT_EQ(out[6], 5.0);
}

TEST(BreakLine, RefusedInputWritesNothing) {
  struct Case {
    const char* name;
    std::vector<double> pts;
    std::vector<int32_t> space;
  } cases[] = {{"coincident points", {0, 0, 0, 0, 5, 5}, {2, 2}},
               {"one point", {1, 1}, {}},
               {"six points", {0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}, {1, 1, 1, 1, 1}},
               {"no samples in a bay", {0, 0, 10, 0}, {0}}};
  for (const Case& c : cases) {
    int32_t r = -1;
    const std::vector<double> w(c.space.size(), 1.0);
    std::vector<int32_t> space = c.space;
    if (space.empty()) space.push_back(1);
    const std::vector<double> out = brk(c.pts, w.empty() ? std::vector<double>{1} : w, space, &r);
    EXPECT_EQ(r, 1) << c.name;
    EXPECT_EQ(out[0], -99.0) << c.name;
  }
  struct Count {
    int32_t n, bad;
  } counts[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 1}};
  for (const Count& c : counts) EXPECT_EQ(C_brkot_chkdefpt(c.n), c.bad) << c.n;
}

TEST(SplineFit, CollinearClosedAndScalarData) {
  double d[8] = {0, 0, 1, 1, 2, 2}, a[4], b[4], r[4], v[8] = {}, s[4] = {};
  int32_t iret = -1;
  C_fksp1_dspl3d(2, 3, 0, d, a, b, r, v, s, &iret);
  ASSERT_EQ(iret, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(v[2 * i], std::sqrt(0.5), 1e-12) << i;
    EXPECT_NEAR(v[2 * i + 1], std::sqrt(0.5), 1e-12) << i;
  }
  EXPECT_NEAR(s[0], std::sqrt(2.0), 1e-15);
  // A closed square: the end vectors are equal and of unit length.
  double q[10] = {0, 0, 1, 0, 1, 1, 0, 1, 0, 0}, qa[5], qb[5], qr[5], qv[10] = {}, qs[5] = {};
  C_fksp1_dspl3d(2, 5, -1, q, qa, qb, qr, qv, qs, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(qv[0], qv[8]);
  EXPECT_EQ(qv[1], qv[9]);
  EXPECT_NEAR(std::hypot(qv[0], qv[1]), 1.0, 1e-12);
  // A zero chord fails.
  double z[6] = {0, 0, 0, 0, 1, 1};
  C_fksp1_dspl3d(2, 3, 0, z, a, b, r, v, s, &iret);
  EXPECT_EQ(iret, 1);
  // Scalar mode: values 0, 1, 4 at chords 1, 1: central difference inside,
  // natural ends.
  double sd[6] = {0, 0, 1, 0, 4, 0}, sv[6] = {}, ss[2] = {1, 1};
  C_fksp1_dspl3d(1, 3, 0, sd, a, b, r, sv, ss, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(sv[2], 2.0);
  EXPECT_EQ(sv[0], (3.0 * 1 - 2.0) / 2.0);
  EXPECT_EQ(sv[4], (3.0 * 3 - 2.0) / 2.0);
}
