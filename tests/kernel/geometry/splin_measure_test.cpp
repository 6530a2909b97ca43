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

TEST_F(SplineMeasure, EllipseRecordToSplineAndBack) {
  const double el[8] = {0, 0, 2, 0, 0, 1, 0, 2 * kPi};
  double rp[47];
  int32_t iret = -1;
  C_splin_cvelrp2(el, rp, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(std::vector<double>(rp, rp + 4), (std::vector<double>{1, 0, 4, 1}));
  const double ends[5][2] = {{2, 0}, {0, 1}, {-2, 0}, {0, -1}, {2, 0}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(rp[4 + 10 * k], ends[k][0]) << k;
    EXPECT_EQ(rp[5 + 10 * k], ends[k][1]) << k;
  }
  EXPECT_EQ(rp[44], 2.0);
  EXPECT_EQ(rp[46], 0.0);  // the offset-spline words
  ELMPTR sp{};
  C_splin_cvelrp(el, &sp, &iret);
  ASSERT_EQ(iret, 0);
  double back[8];
  C_splin_cvrpe2(sp, back, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(std::hypot(back[2], back[3]), 2, 1e-9);  // A
  EXPECT_NEAR(std::hypot(back[4], back[5]), 1, 1e-9);  // B
  EXPECT_NEAR(std::atan2(back[3], back[2]), 0, 1e-9);  // alpha
  // The ellipse passes its bay ends: the midpoint of bay 1 lies on it.
  double bay[12], b[12], p[2], t[2];
  C_splin_getbay(sp, 1, bay);
  C_splin_blnbay(bay, b);
  C_splin_baypt(0.5, b, 0, p, t);
  EXPECT_NEAR(p[0] * p[0] / 4 + p[1] * p[1], 1.0, 1e-12);
  // A line-spline is no ellipse spline.
  C_splin_cvrpe2(line_spline({0, 0, 1, 1}), back, &iret);
  EXPECT_EQ(iret, 1);
}

TEST_F(SplineMeasure, ArcsAreTrimmedByProjection) {
  // A full turn from 0.3: start and end coincide, the full range stays.
  const double turn[8] = {0, 0, 2, 0, 0, 1, 0.3, 0.3 + 2 * kPi};
  double rp[47];
  int32_t iret = -1;
  C_splin_cvelrp2(turn, rp, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(std::vector<double>(rp, rp + 4), (std::vector<double>{1, 0, 4, 1}));
  EXPECT_EQ(rp[4], 2.0);  // still begins at angle 0
  // A quarter circle of radius 1: trimmed to (1, 0) .. (1, 1), length pi/2.
  const double quarter[5] = {0, 0, 1, 0, kPi / 2};
  ELMPTR q{};
  C_splin_cvcrrp(quarter, &q, &iret);
  ASSERT_EQ(iret, 0);
  int32_t n = 0, b1 = 0, b2 = 0;
  double u1 = -1, u2 = -1, off = -1;
  C_splin_spinfo(q, &n, &b1, &u1, &b2, &u2, &off);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(b1, 1);
  EXPECT_NEAR(u1, 0.0, 1e-6);
  EXPECT_NEAR(double(b2) + u2, 2.0, 1e-6);  // (1, 1), or the same point as (2, 0)
  EXPECT_NEAR(C_splin_sparcl(q, b1, u1, b2, u2), kPi / 2, 1e-5);
  // Annotation data of it: centre, end points, angles.
  double el2[11] = {};
  C_fkan1_cvelel(q, el2, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(el2[4], 1, 1e-6);
  EXPECT_NEAR(el2[7], 1, 1e-6);
  EXPECT_NEAR(el2[8], 0, 1e-12);
  EXPECT_NEAR(el2[10], kPi / 2, 1e-6);
  // A circle spline gives equal axes and alpha 0.
  double back[8];
  C_splin_cvrpe2(circle(3), back, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(std::hypot(back[2], back[3]), std::hypot(back[4], back[5]), 1e-9);
  EXPECT_EQ(back[3], 0.0);
}
