// Boundary routines against a real model: tolerances, the trimmed points of
// a line-spline, multi-lines turned into line-splines, the foot on a line,
// a point's bay on a spline, arcs through three points and the arc-and-line
// approximation of a spline.
#include "geometry.h"
#include "geometry_blocks.h"
#include "layer.h"
#include "mltmi.h"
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

class Boundary : public ::testing::Test {
 protected:
  void SetUp() override {
    const int32_t m = C_mltmi_miopen(0, 0);
    ASSERT_NE(m, 0);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
  }
  static ELMPTR store(int32_t type, int32_t sub, const std::vector<double>& d, std::vector<int32_t> tail = {}) {
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * 8);
    w.insert(w.end(), tail.begin(), tail.end());
    int32_t hd[8] = {type, sub, 1, 0, 0, 0, 0, 0}, name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  // A circle of radius r as a four-bay spline, stretched by sx along x (an
  // ellipse for sx other than 1).
  static ELMPTR circle(double r, double sx = 1.0) {
    const double t = r * kR2;
    std::vector<double> d = {1, 0, 4, 1};
    const double p[5][2] = {{r, 0}, {0, r}, {-r, 0}, {0, -r}, {r, 0}};
    for (int k = 0; k < 4; ++k)
      d.insert(d.end(), {sx * p[k][0], p[k][1], -sx * p[k][1] / r * t, p[k][0] / r * t, kEllW, -kEllWd, kEllW,
                         kEllWd, -sx * p[k + 1][1] / r * t, p[k + 1][0] / r * t});
    d.insert(d.end(), {sx * r, 0});
    return store(15, 1, d, {0, 0});
  }
};

}  // namespace

TEST_F(Boundary, TolerancesAndTheFootOnALine) {
  EXPECT_DOUBLE_EQ(C_bnd_gettoler(3), 0.01);
  EXPECT_DOUBLE_EQ(C_bnd_gettoler(15), 0.03);
  const double a[2] = {0, 0}, b[2] = {C_bnd_gettoler(3), 0}, c[2] = {0.005, 0};
  EXPECT_EQ(C_bnd_chktoler(3, a, b), 1);  // exactly the tolerance apart
  EXPECT_EQ(C_bnd_chktoler(3, a, c), 0);
  double d = 0;
  C_ptvpt(a, b, &d);
  EXPECT_DOUBLE_EQ(d, 0.01);
  const double line[5] = {0, 1, 0, 0, 10};  // the x-axis from 0 to 10
  struct Case {
    double x, y;
    int32_t code;
  } cases[] = {{5, 0, 0}, {-1, 0, 1}, {11, 0, 2}, {5, 1, 3}, {11, 1, 5}};
  for (const Case& c : cases) {
    const double pt[2] = {c.x, c.y};
    double foot[2];
    EXPECT_EQ(C_bnd_chklnonp(line, pt, foot), c.code) << c.x << " " << c.y;
    EXPECT_EQ(foot[0], c.x);
    EXPECT_EQ(foot[1], 0.0);
  }
  double e1[2], e2[2];
  C_bnd_getlnend(line, e1, e2);
  EXPECT_EQ(e1[0], 0.0);
  EXPECT_EQ(e2[0], 10.0);
  // End points of elements: a point's position, a line's ends by dir.
  const ELMPTR pt = store(1, 0, {3, 4});
  const ELMPTR ln = store(2, 0, {0, 1, 0, 2, 7});
  double p[2] = {-1, -1};
  C_bnd_getendp(pt, 1, p);
  EXPECT_EQ(p[0], 3.0);
  EXPECT_EQ(p[1], 4.0);
  C_bnd_getendp(ln, 0, p);
  EXPECT_NEAR(p[0], 2.0, 1e-12);
  C_bnd_getendp(ln, 1, p);
  EXPECT_NEAR(p[0], 7.0, 1e-12);
}

TEST_F(Boundary, TrimmedLineSplinePoints) {
  const std::vector<double> pts = {0, 0, 10, 0, 10, 10, 20, 10};
  struct Case {
    std::vector<double> range;
    int32_t result;
    std::vector<double> out;
  } cases[] = {
      {{2, 0.5, 2, 0.5}, 0, {2, 10, 5, 10, 5}},
      {{1, 0.5, 3, 0.5}, 0, {4, 5, 0, 10, 0, 10, 10, 15, 10}},
      {{3, 0, 2, 1}, 100, {}},
      {{0, 0.5, 2, 1}, 100, {}},
      {{2, 0, 4, 1}, 100, {}},  // past the points held
  };
  for (const Case& c : cases) {
    std::vector<double> d = c.range;
    d.insert(d.end(), pts.begin(), pts.end());
    const ELMPTR e = store(15, 3, d);
    std::vector<double> out(12, -1);
    EXPECT_EQ(C_bnd_cvtlnspl(e, out.data()), c.result) << c.range[0];
    if (c.result == 0) { EXPECT_EQ(std::vector<double>(out.begin(), out.begin() + long(c.out.size())), c.out); }
  }
}

TEST_F(Boundary, MultiLinesBecomeLineSplines) {
  for (const int32_t n : {399, 400}) {
    std::vector<double> d = {double(n)};
    for (int32_t k = 0; k < n; ++k) d.insert(d.end(), {double(k), double(k % 3)});
    const ELMPTR ml = store(21, 0, d);
    ELMPTR ls{};
    const int32_t st = C_bnd_cvtmltln(ml, &ls);
    if (n == 400) {
      EXPECT_EQ(st, 100);
      continue;
    }
    ASSERT_EQ(st, 0);
    int32_t nb = 0, b1 = 0, b2 = 0;
    double u1 = -1, u2 = -1, off = -1;
    C_splin_spinfo(ls, &nb, &b1, &u1, &b2, &u2, &off);
    EXPECT_EQ(nb, 398);
    EXPECT_EQ(b1, 1);
    EXPECT_EQ(u1, 0.0);
    EXPECT_EQ(b2, 398);
    EXPECT_EQ(u2, 1.0);
    double bay[12];
    C_splin_getbay(ls, 398, bay);
    EXPECT_EQ(bay[10], 398.0);
  }
  // With layers in use the work line-spline takes no layer, and new
  // elements after it take the current one again.
  int32_t layer = 0;
  ASSERT_EQ(C_layer_crtlayer(&layer), 0);
  ASSERT_EQ(C_layer_setcrlyno(layer), 0);
  C_layer_fkuse_set(1);
  const ELMPTR small = store(21, 0, {3, 0, 0, 1, 1, 2, 0});
  const int32_t attr_before = C_mltmi_miqatr(small.mno, 8);
  ELMPTR work{};
  const int32_t st = C_bnd_cvtmltln(small, &work);
  C_layer_fkuse_set(0);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(C_layer_gethlyno(work), 0);
  EXPECT_EQ(C_mltmi_miqatr(small.mno, 8), attr_before);
  C_layer_fkuse_set(1);
  const ELMPTR later = store(2, 0, {0, 1, 0, 0, 1});
  C_layer_fkuse_set(0);
  EXPECT_EQ(C_layer_gethlyno(later), layer);
  // A count claiming more than the block holds is refused.
  const ELMPTR short_ml = store(21, 0, {50, 0, 0, 1, 1});
  ELMPTR ls{};
  EXPECT_EQ(C_bnd_cvtmltln(short_ml, &ls), 100);
}

TEST_F(Boundary, ArcsThroughThreePoints) {
  const double ccw[6] = {1, 0, 0, 1, -1, 0};
  double c[5];
  ASSERT_EQ(C_crpt3(ccw, c), 0);
  EXPECT_NEAR(c[0], 0, 1e-12);
  EXPECT_NEAR(c[1], 0, 1e-12);
  EXPECT_NEAR(c[2], 1, 1e-12);
  EXPECT_NEAR(c[3], 0, 1e-12);
  EXPECT_NEAR(c[4], kPi, 1e-12);
  // Clockwise through (0, -1): the arc runs from the third point to the first.
  const double cw[6] = {1, 0, 0, -1, -1, 0};
  ASSERT_EQ(C_crpt3(cw, c), 0);
  EXPECT_NEAR(c[3], -kPi, 1e-12);
  EXPECT_NEAR(c[4], 0, 1e-12);
  const double line[6] = {0, 0, 1, 1, 2, 2};
  EXPECT_EQ(C_crpt3(line, c), 1);
  double xy[4];
  C_geom_gglinexy(c, xy);
  EXPECT_NEAR(xy[0], 0, 1e-12);
  EXPECT_NEAR(xy[2], 2, 1e-12);
  const double same[6] = {1, 1, 1, 1, 1, 1};
  EXPECT_EQ(C_crpt3(same, c), 2);
}

TEST_F(Boundary, PointBayAndArcApproximation) {
  const ELMPTR c = circle(10);
  const double on[2] = {0, -10};
  int32_t bay = 0;
  double u = -1;
  ASSERT_EQ(C_bnd_getptbay(c, on, &bay, &u), 0);
  EXPECT_NEAR(double(bay) + u, 4.0, 1e-6);
  const double off[2] = {0, -12};
  EXPECT_EQ(C_bnd_getptbay(c, off, &bay, &u), 1);
  EXPECT_EQ(C_bnd_getptbay(store(2, 0, {0, 1, 0, 0, 1}), on, &bay, &u), 2);
  // The circle spline as arcs of radius 10 within the tolerance.
  int32_t type[64];
  double cr[5 * 64];
  const int32_t n = C_bnd_cvttocr(c, 0.001, 64, type, cr);
  ASSERT_GT(n, 0);
  for (int32_t k = 0; k < n; ++k) {
    EXPECT_EQ(type[k], 3) << k;
    EXPECT_NEAR(cr[5 * k + 2], 10, 0.002) << k;
  }
  EXPECT_EQ(C_bnd_cvttocr(c, 0.001, 4, type, cr), 0);  // four bays need more than four pieces
}

TEST_F(Boundary, ArcApproximationNeedingMorePiecesThanHeldWritesNothingPastThem) {
  // A 10:1 ellipse needs far more pieces than its four bays.
  const ELMPTR e = circle(1, 10);
  int32_t type[64];
  double cr[5 * 64];
  const int32_t all = C_bnd_cvttocr(e, 0.001, 64, type, cr);
  ASSERT_GT(all, 5);
  ASSERT_LT(all, 64);
  EXPECT_EQ(C_bnd_cvttocr(e, 0.001, all, type, cr), all);
  // Room for `max` pieces and a guard behind them that must stay untouched.
  for (const int32_t max : {5, all - 1}) {
    std::vector<int32_t> t(size_t(max) + 4, -7);
    std::vector<double> d(5 * size_t(max) + 20, -7.0);
    EXPECT_EQ(C_bnd_cvttocr(e, 0.001, max, t.data(), d.data()), 0) << max;
    for (size_t k = size_t(max); k < t.size(); ++k) EXPECT_EQ(t[k], -7) << max << " type " << k;
    for (size_t k = 5 * size_t(max); k < d.size(); ++k) EXPECT_EQ(d[k], -7.0) << max << " piece " << k;
  }
}
