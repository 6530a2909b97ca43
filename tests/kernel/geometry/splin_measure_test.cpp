// Foot points on splines and spline arc lengths against a real model: the
// foot on a straight bay, the nearer of two feet inside a circle, an offset
// spline's foot and tangent, more than ten feet, and arc lengths of a
// quarter circle, a wrapping range and an offset circle.
#include "splin.h"
#include "elmstore.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kR2 = 1.4142135623730951;
constexpr double kEllW = 1.1715728752538082, kEllWd = 0.6862915010152326;

class SplineMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    const int32_t m = C_mltmi_miopen(0, 0);
    ASSERT_NE(m, 0);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
  }
  static ELMPTR store(int32_t sub, const std::vector<double>& d, std::vector<int32_t> tail) {
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
    w.insert(w.end(), tail.begin(), tail.end());
    int32_t hd[8] = {15, sub, 1, 0, 0, 0, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  // Circle of radius r about the origin: four rational quarter bays.
  static ELMPTR circle(double r) {
    const double t = r * kR2;
    std::vector<double> d = {1, 0, 4, 1};
    const double p[5][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, 0}};
    for (int k = 0; k < 4; ++k)
      d.insert(d.end(), {p[k][0], p[k][1], -p[k][1] / r * t, p[k][0] / r * t, kEllW, -kEllWd, kEllW, kEllWd,
                         -p[k + 1][1] / r * t, p[k + 1][0] / r * t});
    d.insert(d.end(), {r, 0});
    return store(1, d, {0, 0});
  }
  static ELMPTR line_spline(const std::vector<double>& xy) {
    std::vector<double> d = {1, 0, double(xy.size() / 2 - 1), 1};
    d.insert(d.end(), xy.begin(), xy.end());
    return store(3, d, {});
  }
};

}  // namespace

TEST_F(SplineMeasure, FootOnAStraightBay) {
  const double bay[12] = {0, 0, 10, 0, 1, 0, 1, 0, 10, 0, 10, 0};
  const double pt[2] = {4, 3};
  double p[2], t[2], u = -1;
  int32_t iret = -1;
  C_splin_prjrp2(pt, bay, 0, 1, 0, p, t, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 4, 1e-9);
  EXPECT_NEAR(p[1], 0, 1e-12);
  EXPECT_NEAR(u, 0.4, 1e-9);
  EXPECT_NEAR(t[0], 1, 1e-12);
  // A point on the bay is its own foot; a bay seen from one side has none.
  const double on[2] = {7, 0};
  C_splin_prjrp2(on, bay, 0, 1, 0, p, t, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(u, 0.7, 1e-9);
  const double beyond[2] = {20, 5};
  C_splin_prjrp2(beyond, bay, 0, 0.5, 0, p, t, &u, &iret);
  EXPECT_EQ(iret, 1);
}

TEST_F(SplineMeasure, NearestFootOnACircleAndOnItsOffset) {
  const ELMPTR c = circle(10);
  const double inside[2] = {3, 0}, near_right[2] = {20, 0}, near_left[2] = {-20, 0};
  double p[2], t[2], u = 0;
  int32_t bay = 0, iret = -1;
  C_splin_ptxrp(inside, c, near_right, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 10, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);
  C_splin_ptxrp(inside, c, near_left, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], -10, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);
  EXPECT_EQ(bay, 2);  // (-10, 0) ends bay 2 / starts bay 3
  // The offset spline 2 inside: the foot on radius 8, the tangent its own.
  const double off = 2;
  std::vector<double> d = {1, 0, 4, 1, off};
  const ELMPTR o = store(2, d, {c.hp});
  const double pt[2] = {0, 20};
  C_splin_ptxrp(pt, o, pt, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 8, 1e-6);
  EXPECT_NEAR(std::hypot(t[0], t[1]), 1, 1e-12);
  EXPECT_NEAR(t[0], -1, 1e-6);
}

TEST_F(SplineMeasure, MoreThanTenFeetAreAllConsidered) {
  // From the centre of a circle every point is a foot: the four bays in
  // quarters give more than ten, and the one nearest the reference point
  // (7, -7) comes after the tenth.
  const ELMPTR c = circle(10);
  const double centre[2] = {0, 0}, ref[2] = {7, -7};
  double hits[60];
  int32_t nhit = 0, full = 0;
  C_splin_prjrp(centre, c, 1, 4, 0, 1, 0, 10, &nhit, hits, &full);
  ASSERT_EQ(full, 1);
  ASSERT_EQ(nhit, 10);
  EXPECT_EQ(hits[9 * 6 + 4], 4.0);  // the tenth foot starts bay 4
  EXPECT_EQ(hits[9 * 6 + 5], 0.0);
  double p[2], t[2], u = 0;
  int32_t bay = 0, iret = -1;
  C_splin_ptxrp(centre, c, ref, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 7.0710678, 1e-6);
  EXPECT_NEAR(p[1], -7.0710678, 1e-6);
  EXPECT_EQ(bay, 4);
}

TEST_F(SplineMeasure, ArcLengths) {
  const ELMPTR c = circle(1);
  EXPECT_NEAR(C_splin_sparcl(c, 1, 0, 1, 1), kPi / 2, 1e-7);
  EXPECT_NEAR(C_splin_sparcl(c, 1, 0, 4, 1), 2 * kPi, 4e-7);
  // From (4, 0.5) around the seam to (1, 0.5): a quarter turn.
  EXPECT_NEAR(C_splin_sparcl(c, 4, 0.5, 1, 0.5), kPi / 2, 2e-6);
  // An offset spline 0.25 inside the unit circle: 2 pi (1 - 0.25).
  const ELMPTR o = store(2, {1, 0, 4, 1, 0.25}, {c.hp});
  EXPECT_NEAR(C_splin_sparcl(o, 1, 0, 4, 1), 2 * kPi * 0.75, 1e-6);
  // A line-spline: its chords; a line element is no spline.
  const ELMPTR l = line_spline({0, 0, 3, 4, 3, 10});
  // The quadrature weights, stored to eight digits, sum to 1 + 3e-8.
  EXPECT_NEAR(C_splin_sparcl(l, 1, 0, 2, 1), 11.0, 1e-6);
  EXPECT_NEAR(C_splin_sparcl(l, 1, 0.5, 2, 0.5), 5.5, 1e-6);
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  const double lb[5] = {0, 1, 0, 0, 1};
  int32_t w[10], name = 0, err = -1;
  std::memcpy(w, lb, sizeof lb);
  ELMPTR line{};
  C_mgcrt_stoelm_l(hd, 10, w, &name, &line, &err);
  EXPECT_EQ(C_splin_sparcl(line, 1, 0, 1, 1), 0.0);
}
