// Angle and numeric routines: quadrant and boundary angles, the
// trigonometric equation, unit conversions with carries, arc
// normalisation at 0/360, rounding, powers, copies and bit updates.
#include "numfunc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {
constexpr double kPi = 3.14159265358979323846;
}

TEST(FuncAngle, VectorAngleQuadrantsAndAxes) {
  struct Case {
    double y, x, want;
  };
  const Case cases[] = {
      {0.0, 1.0, 0.0},
      {1.0, 1.0, kPi / 4},
      {1.0, -1.0, 3 * kPi / 4},
      {-1.0, -1.0, -3 * kPi / 4},
      {-1.0, 1.0, -kPi / 4},
      {0.0, -1.0, -kPi},    // the negative x-axis gives -pi, not pi
      {-0.0, -1.0, -kPi},
      {1e-30, -1.0, kPi},   // any y above 0 gives pi
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(C_func1_atanx(c.y, c.x), c.want, 1e-15) << c.y << "," << c.x;
    EXPECT_NEAR(C_func1_atanxd(c.y, c.x), c.want, 1e-15) << c.y << "," << c.x;
  }
  // Vertical vectors: the two quarter turns differ in the last digits.
  EXPECT_EQ(C_func1_atanx(1.0, 0.0), 1.570796326794897);
  EXPECT_EQ(C_func1_atanxd(1.0, 0.0), 1.5707963267948966);
  EXPECT_NE(C_func1_atanx(1.0, 0.0), C_func1_atanxd(1.0, 0.0));
  EXPECT_EQ(C_func1_atanx(-2.0, 1e-26), -1.570796326794897);
  EXPECT_EQ(C_func1_atanxd(-2.0, -1e-26), -1.5707963267948966);
  EXPECT_EQ(C_func1_atanx(0.0, 0.0), 0.0);
  EXPECT_EQ(C_func1_atanxd(1e-26, -1e-26), 0.0);
}

TEST(FuncAngle, AngleAboutCentre) {
  const double c[2] = {1.0, 1.0};
  const double p[2] = {0.0, 1.0};
  double dt = 0.0;
  EXPECT_EQ(C_func1_guatan(p, c, &dt), 0);
  EXPECT_DOUBLE_EQ(dt, kPi);  // the library range is (-pi, pi]
  const double at[2] = {1.0 + 9e-7, 1.0 - 9e-7};
  dt = 5.0;
  EXPECT_EQ(C_func1_guatan(at, c, &dt), 1);
  EXPECT_EQ(dt, 5.0);
}

TEST(FuncAngle, TrigonometricEquationRootsAndExtremum) {
  struct Case {
    double x, y, z;
    int32_t nroot;
  };
  const Case cases[] = {
      {1.0, 1.0, 1.0, 2},
      {1.0, 0.0, 0.5, 2},
      {0.0, 2.0, -1.0, 2},
      {-3.0, 4.0, 2.5, 2},
      {1.0, 0.0, 1.0, 1},    // touching: one root
      {1.0, 0.0, 1.000000005, 1},  // within the slack: clamped
  };
  for (const Case& c : cases) {
    double th[2] = {99, 99};
    int32_t n = -9;
    C_tool1_trifnc(1, c.x, c.y, c.z, th, &n);
    EXPECT_EQ(n, c.nroot) << c.x << "," << c.y << "," << c.z;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_NEAR(c.x * std::cos(th[i]) + c.y * std::sin(th[i]), std::fmin(c.z, std::hypot(c.x, c.y)), 1e-7);
      EXPECT_LT(std::fabs(th[i]), 2 * kPi);
    }
  }
  double th[2] = {99, 99};
  int32_t n = 5;
  C_tool1_trifnc(2, 0.0, 0.0, 1.0, th, &n);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(th[0], 99.0);
  // No root: option 2 gives the extremum, other options leave theta.
  C_tool1_trifnc(1, 1.0, 0.0, 2.0, th, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(th[0], 99.0);
  C_tool1_trifnc(2, 1.0, 0.0, 2.0, th, &n);
  EXPECT_NEAR(std::cos(th[0]), 1.0, 1e-12);
  C_tool1_trifnc(2, 1.0, 0.0, -2.0, th, &n);
  EXPECT_NEAR(std::cos(th[0]), -1.0, 1e-12);
}

TEST(FuncAngle, ConversionsWithCarriesAndSigns) {
  struct Case {
    int32_t iopt;
    double rad, deg;
    int32_t d, m, s;
  };
  const Case cases[] = {
      {2, 0, -0.5, 0, -30, 0},
      {2, 0, 10.9999999, 11, 0, 0},     // 60 seconds carry to 11 degrees
      {2, 0, -0.0001, 0, 0, 0},         // rounds to nothing: no sign to carry
      {2, 0, -0.004, 0, 0, -14},
      {2, 0, 725.5, 5, 30, 0},          // brought into +-360 first
      {12, 0, 725.5, 725, 30, 0},       // option + 10: not normalised
      {1, kPi, 0, 180, 0, 0},
      {1, 3 * kPi, 0, 180, 0, 0},
      {11, 3 * kPi, 0, 540, 0, 0},
      {1, -kPi / 4, 0, -45, 0, 0},
  };
  for (const Case& c : cases) {
    double rad = c.rad, deg = c.deg;
    int32_t iang[3] = {7, 7, 7};
    C_func1_angcvt(c.iopt, &rad, &deg, iang);
    EXPECT_EQ(iang[0], c.d) << c.iopt << " " << c.rad << " " << c.deg;
    EXPECT_EQ(iang[1], c.m) << c.iopt << " " << c.rad << " " << c.deg;
    EXPECT_EQ(iang[2], c.s) << c.iopt << " " << c.rad << " " << c.deg;
    EXPECT_NEAR(rad * 180.0 / kPi, deg, 1e-9);
  }
  // Option 1 writes the normalised radians back.
  double rad = 3 * kPi, deg = 0;
  int32_t iang[3];
  C_func1_angcvt(1, &rad, &deg, iang);
  EXPECT_NEAR(rad, kPi, 1e-12);
  // Degrees-minutes-seconds: the sign of the larger unit rules.
  int32_t dms[3] = {-10, 30, 0};
  C_func1_angcvt(3, &rad, &deg, dms);
  EXPECT_NEAR(deg, -10.5, 1e-12);
  EXPECT_NEAR(rad, -10.5 * kPi / 180.0, 1e-12);
  EXPECT_EQ(dms[0], -10);
  int32_t dms2[3] = {0, -1, 30};
  C_func1_angcvt(3, &rad, &deg, dms2);
  EXPECT_NEAR(deg, -(1.5 / 60.0), 1e-12);
  // Options 4 and 5 finish with the unrounded seconds.
  deg = 10.0 + 30.0 / 60.0 + 15.6 / 3600.0;
  C_func1_angcvt(5, &rad, &deg, iang);
  EXPECT_EQ(iang[2], 16);
  EXPECT_NEAR(rad, 15.6, 1e-6);
  rad = deg * kPi / 180.0;
  C_func1_angcvt(4, &rad, &deg, iang);
  EXPECT_NEAR(deg, 15.6, 1e-6);
  // Unknown options change nothing.
  for (int32_t opt : {0, 6, 21, -1}) {
    double r = 1.0, d = 2.0;
    int32_t ia[3] = {3, 4, 5};
    C_func1_angcvt(opt, &r, &d, ia);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(d, 2.0);
    EXPECT_EQ(ia[0], 3);
  }
}

TEST(FuncAngle, ArcNormalisationAtTheTurnBoundaries) {
  struct Case {
    int32_t opt;
    double in1, in2, out1, out2;
  };
  const Case cases[] = {
      {2, 10, 10.0005, 10, 370},   // within 0.001 degrees: a full circle
      {2, 350, 10, -10, 10},
      {2, 10, 350, 10, 350},
      {2, 180, 0, -180, 0},         // 180 belongs to the next turn
      {2, -180, 180, -180, 180},
      {2, 0, 360, 0, 360},
      {2, 720, -720, 0, 360},
      {2, -200, 0, 160, 360},
      {1, 0, 2 * kPi, 0, 2 * kPi},
      {1, kPi, 0, -kPi, 0},
      {1, 1.0, 1.00001, 1.0, 1.0 + 2 * kPi},
      {1, 1.0, 1.00003, 1.0, 1.00003},
  };
  for (const Case& c : cases) {
    double o1 = 0, o2 = 0;
    C_func1_angfix(c.opt, c.in1, c.in2, &o1, &o2);
    EXPECT_NEAR(o1, c.out1, 1e-9) << c.opt << ": " << c.in1 << "," << c.in2;
    EXPECT_NEAR(o2, c.out2, 1e-9) << c.opt << ": " << c.in1 << "," << c.in2;
  }
  // The invariant over a sweep of pairs.
  for (int i = -20; i <= 20; ++i) {
    for (int j = -20; j <= 20; ++j) {
      double o1, o2;
      C_func1_angfix(2, 37.0 * i, 53.0 * j, &o1, &o2);
      EXPECT_GE(o1, -180.0);
      EXPECT_LT(o1, 180.0);
      EXPECT_GT(o2 - o1, 0.0);
      EXPECT_LE(o2 - o1, 360.0);
    }
  }
  double o1 = 5, o2 = 6;
  C_func1_angfix(3, 1, 2, &o1, &o2);
  EXPECT_EQ(o1, 5.0);
  EXPECT_EQ(o2, 6.0);
  C_func1_angfix(1, std::nan(""), std::numeric_limits<double>::infinity(), &o1, &o2);  // ends
}

TEST(FuncNumber, RoundingPowersAndSign) {
  const struct {
    double x;
    int32_t want;
  } rounds[] = {{-2.5, -3}, {2.5, 3}, {2.4999, 2}, {-0.4, 0}, {-0.5, -1},
                {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0}};
  for (const auto& r : rounds) EXPECT_EQ(C_func1_nint(r.x), r.want) << r.x;

  const struct {
    double x;
    int32_t n;
    double want;
  } pows[] = {{0, 0, 0}, {0, -3, 0}, {5, 0, 1}, {-2, 11, -2048}, {-2, 12, 4096},
              {2, -2, 0.25}, {2, 10, 1024}, {-3, 3, -27}, {2, -11, 1.0 / 2048}, {10, -12, 1e-12}};
  for (const auto& p : pows) EXPECT_DOUBLE_EQ(npow(p.x, p.n), p.want) << p.x << "^" << p.n;
  EXPECT_TRUE(std::isfinite(npow(2.0, INT32_MIN)));

  EXPECT_EQ(sign(3.0, -0.0), 3.0);
  EXPECT_EQ(sign(-3.0, 0.0), 3.0);
  EXPECT_EQ(sign(3.0, -1e-300), -3.0);
  EXPECT_EQ(sign(-3.0, -2.0), -3.0);
}

TEST(FuncCopy, DoublesAndElementPointers) {
  double a[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(C_tool1_dpsto(a, a + 1, 4), 4);  // overlapping copy
  EXPECT_EQ(a[1], 1.0);
  EXPECT_EQ(a[4], 4.0);
  EXPECT_EQ(C_tool1_dpsto(a, a + 1, 0), 0);
  double x[2] = {1, 2}, y[2] = {3, 4};
  C_tool1_dpswap(x, y, 2);
  EXPECT_EQ(x[0], 3.0);
  EXPECT_EQ(y[1], 2.0);
  ELMPTR p1{1, 13}, p2{7, 25};
  C_tool1_ptrswp(&p1, &p2);
  EXPECT_EQ(p1.mno, 7);
  EXPECT_EQ(p1.hp, 25);
  EXPECT_EQ(p2.mno, 1);
  EXPECT_EQ(p2.hp, 13);
}

TEST(FuncBits, SetClearToggleByFieldWidth) {
  struct Case {
    int32_t word, b, c, d;
    int32_t after, ret;
  };
  const Case cases[] = {
      {0, 0, 1, 0, 0x80, 0x80},                 // bit 0 of an 8-bit field is 0x80
      {0x80, 0, 1, 0, 0x80, 1},                 // already set: the old bit
      {0, 0, 1, 1, 0x8000, 0x8000},
      {0x10000, 15, 0, 2, 0, 0},                // 32-bit field: bit 15 is 0x10000
      {0x10000, 17, 0, 2, 0x10000, 0},          // bit 17 (0x4000) already clear
      {0xFF, 7, -1, 0, 0xFE, 0xFE},
      {0xFE, 7, -1, 0, 0xFF, 0xFF},
      {0, 0, 1, 7, INT32_MIN, INT32_MIN},       // other width codes: 32 bits
      {0x12, 8, 1, 0, 0x12, 0},                 // no bit 8 in a byte
      {0x12, -1, 1, 1, 0x12, 0},
  };
  for (const Case& c : cases) {
    int32_t w = c.word;
    EXPECT_EQ(C_func2_zsetb(&w, c.b, c.c, c.d), c.ret) << c.word << " b" << c.b;
    EXPECT_EQ(w, c.after) << c.word << " b" << c.b;
  }
}
