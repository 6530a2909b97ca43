// Intersections of lines and circles and the tolerant segment classes of
// the boundary code, at the edges of their tolerances; lines with splines
// and ellipses, and two ellipses, on spline elements of a real model.
#include "../elements/store_fixture.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "splin.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Units : ::testing::Test {
  void SetUp() override {
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
  }
};

// The segment from p to q as a line block.
void seg(double x1, double y1, double x2, double y2, double* b) {
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  int32_t r = 1;
  C_geom_ptlpt(p, q, b, &r);
  ASSERT_EQ(r, 0);
}

TEST_F(Units, SegmentCrossingAcceptsAbstolBeyondAnEnd) {
  struct Case {
    double beyond;
    int32_t iret;
  } cases[] = {{0.0, 0}, {0.00004, 0}, {0.00006, 2}, {-0.5, 0}};
  for (const Case& c : cases) {
    double a[5], b[5], p[2];
    seg(0, 0, 10, 0, a);
    seg(10 + c.beyond, -5, 10 + c.beyond, 5, b);
    int32_t iret = -1;
    C_intsc_lnxln2(a, b, p, &iret);
    EXPECT_EQ(iret, c.iret) << c.beyond;
    EXPECT_NEAR(p[0], 10 + c.beyond, 1e-12);
  }
  double a[5], b[5], p[2];
  seg(0, 0, 10, 0, a);
  seg(0, 1, 10, 1, b);
  int32_t iret = -1;
  C_intsc_lnxln2(a, b, p, &iret);
  EXPECT_EQ(iret, 1);
}

TEST_F(Units, CircleCircleAndLineCircleChooseByReferencePoint) {
  const double c1[5] = {0, 0, 1, 0, 2 * kPi}, c2[5] = {1, 0, 1, 0, 2 * kPi};
  for (double side : {1.0, -1.0}) {
    const double tc[2] = {0.5, side};
    double p[2];
    int32_t iret = -1;
    C_intsc_crxcr(c1, c2, tc, p, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_NEAR(p[0], 0.5, 1e-12);
    EXPECT_NEAR(p[1], side * std::sqrt(3.0) / 2, 1e-12);
  }
  const double far[5] = {5, 0, 1, 0, 2 * kPi}, tc[2] = {0, 0};
  double p[2];
  int32_t iret = -1;
  C_intsc_crxcr(c1, far, tc, p, &iret);
  EXPECT_EQ(iret, 1);
}

TEST_F(Units, LineCircleTangentToleranceStrictAndTolerantForms) {
  // A horizontal line y = d against the circle of radius 5 about the origin.
  struct Case {
    double d;
    int32_t strict, tolerant;
  } cases[] = {{4.0, 0, 0}, {5.0 - 0.0005, 1, 0}, {5.0 + 0.0005, 1, 1}, {5.002, 2, 2}};
  const double cr[5] = {0, 0, 5, 0, 2 * kPi};
  for (const Case& c : cases) {
    const double ln[5] = {0, 1, c.d, -100, 100};
    double p1[2], p2[2];
    int32_t iret = -1;
    C_intsc_lnxcr2(ln, cr, p1, p2, &iret);
    EXPECT_EQ(iret, c.strict) << c.d;
    C_abf_lnxcr2(ln, cr, p1, p2, &iret);
    EXPECT_EQ(iret, c.tolerant) << c.d;
    int32_t rel = -1;
    C_arfl_ckcrln(cr, ln, &rel);
    EXPECT_EQ(rel, c.strict) << c.d;
  }
}

TEST_F(Units, SegmentWithArcKeepsPointsOnBoth) {
  // The x-axis segment from -10 to 10 against arcs of radius 5 about the origin.
  struct Case {
    double from, to, a1, a2;
    int32_t iret;
  } cases[] = {
      {-10, 10, 0, 2 * kPi, 0},         // full circle: both
      {-10, 10, -kPi / 2, kPi / 2, -2},  // right half: (5, 0), the second point
      {-10, 10, kPi / 2, 3 * kPi / 2, -1},
      {-10, 10, 0.1, 1.0, 2},            // arc above the axis, clear of both ends
      {-10, 0, 0, 2 * kPi, -1},          // segment ends before the right point
  };
  for (const Case& c : cases) {
    const double ln[5] = {0, 1, 0, c.from, c.to};
    double cr[5] = {0, 0, 5, c.a1, c.a2}, p1[2], p2[2];
    int32_t iret = -9;
    C_intsc_lnxcr3(ln, cr, p1, p2, &iret);
    EXPECT_EQ(iret, c.iret) << c.a1 << " " << c.a2 << " " << c.to;
  }
}

TEST_F(Units, TolerantSegmentClasses) {
  struct Case {
    double s[4], t[4];
    int32_t code;
    double x;
  } cases[] = {
      {{0, 1, 10, 1}, {0, 1, 10, 1}, 3, 0},    // the same segment
      {{0, 1, 10, 1}, {10, 1, 0, 1}, 3, 0},    // reversed, off the origin
      {{0, 0, 10, 0}, {10, 0, 20, 0}, 0, 10},  // end to start
      {{0, 0, 10, 0}, {2, 0, 5, 0}, 4, 0},
      {{2, 0, 5, 0}, {0, 0, 10, 0}, 5, 0},
      {{0, 0, 10, 0}, {5, 0, 15, 0}, 2, 0},
      {{0, 0, 10, 0}, {0, 1, 10, 1}, 1, 0},    // parallel, 1 apart
      {{0, 0, 10, 0}, {10.004, -5, 10.004, 5}, 0, 10.004},
      {{0, 0, 10, 0}, {10.006, -5, 10.006, 5}, 1, 10.006},
  };
  for (const Case& c : cases) {
    double a[5], b[5], p[2] = {0, 0};
    seg(c.s[0], c.s[1], c.s[2], c.s[3], a);
    seg(c.t[0], c.t[1], c.t[2], c.t[3], b);
    EXPECT_EQ(C_abf_lnxln(a, b, p), c.code) << c.t[0];
    if (c.x != 0) { EXPECT_NEAR(p[0], c.x, 1e-9) << c.t[0]; }
  }
}

TEST(AreaFillLines, FirstHatchLineAndCountAcrossTheClipCircle) {
  UNITS.toler = 0.001;
  SRPAT.dx = SRPAT.dy = 0.0;
  const double clip[3] = {5, 5, 7.0710678};
  const double base[5] = {0, 1, 0, -1e100, 1e100};
  for (double s : {0.2, -0.2}) {
    SRPAT.offset[0] = s;
    double dlt = 0, line[5];
    int32_t n = 0, iret = -1;
    C_arfl_gtstln(clip, base, 0.0, &dlt, line, &n, &iret);
    ASSERT_EQ(iret, 0);
    // Lines from one side of the enlarged circle to the other, stepping by s.
    const double first = line[GTL_D], last = first + (n - 1) * s;
    EXPECT_LE(std::min(first, last), 5 - 7.0710678);
    EXPECT_GE(std::max(first, last), 5 + 7.0710678);
    EXPECT_NEAR(std::remainder(first - 0.0001, 0.2), 0.0, 1e-9);  // on the 0.2 grid, nudged
    EXPECT_EQ(s > 0, first < last);
  }
  SRPAT.offset[0] = 1e-16;
  double dlt = 0, line[5];
  int32_t n = 0, iret = -1;
  C_arfl_gtstln(clip, base, 0.0, &dlt, line, &n, &iret);
  EXPECT_EQ(iret, 1);
}

}  // namespace

// ---- lines with splines and ellipses, against the real element store ----

namespace {

struct Curves : Units {
  void SetUp() override {
    Units::SetUp();
    ASSERT_NE(open_empty_model(), 0);
  }
  static ELMPTR circle_spline(double xc, double yc, double r) {
    const double cr[5] = {xc, yc, r, 0, 2 * kPi};
    ELMPTR e{};
    int32_t iret = -1;
    C_splin_cvcrrp(cr, &e, &iret);
    EXPECT_EQ(iret, 0);
    return e;
  }
};

TEST_F(Curves, LineWithSplinesNearestTheReferencePoint) {
  const ELMPTR c = circle_spline(0, 0, 10);
  struct Case {
    double ln[5], tc[2];
    int32_t iret;
    double x, y;
  } cases[] = {
      {{0, 1, 0, -100, 100}, {9, 1}, 0, 10, 0},
      {{0, 1, 0, -100, 100}, {-9, 0}, 0, -10, 0},
      {{1, 0, 6, -100, 100}, {0, -20}, 0, 6, -8},
      {{0, 1, 20, -100, 100}, {0, 20}, 1, 0, 0},
  };
  for (const Case& k : cases) {
    double p[2], t[2], u = 0;
    int32_t bay = 0, iret = -1;
    C_intsc_lnxrp(0, k.ln, c, k.tc, p, t, &bay, &u, &iret);
    ASSERT_EQ(iret, k.iret) << k.ln[2] << " " << k.tc[0];
    if (iret != 0) continue;
    EXPECT_NEAR(p[0], k.x, UNITS.toler) << k.tc[0];
    EXPECT_NEAR(p[1], k.y, UNITS.toler) << k.tc[0];
  }
  // A line-spline (0,0)-(10,0)-(10,10) crossed by x = 5 and by y = 5.
  const ELMPTR ls = store(ELM_SPLINE, doubles({1, 0, 2, 1, 0, 0, 10, 0, 10, 10}), 3);
  const double vx[5] = {1, 0, 5, -100, 100}, hy[5] = {0, 1, 5, -100, 100}, tc[2] = {0, 0};
  double p[2], t[2], u = 0;
  int32_t bay = 0, iret = -1;
  C_intsc_lnxrp(0, vx, ls, tc, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 5, 1e-9);
  EXPECT_NEAR(p[1], 0, 1e-9);
  EXPECT_EQ(bay, 1);
  C_intsc_lnxrp(0, hy, ls, tc, p, t, &bay, &u, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 10, 1e-9);
  EXPECT_NEAR(p[1], 5, 1e-9);
  EXPECT_EQ(bay, 2);
  // Within the segment only (option 1): the line x = 5 from y = 1 to 3 misses it.
  const double short_vx[5] = {1, 0, 5, -3, -1};
  C_intsc_lnxrp(1, short_vx, ls, tc, p, t, &bay, &u, &iret);
  EXPECT_EQ(iret, 1);
}

TEST_F(Curves, EllipsesWithALineAndWithEachOther) {
  const ELMPTR c = circle_spline(0, 0, 10);
  const ELMPTR ln = store(ELM_LINE, doubles({0, 1, 1, -20, 20}));  // y = 1
  const double tc[2] = {9, 0};
  double p[2];
  int32_t iret = -1;
  C_intsc_lnxel(ln, c, tc, p, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], std::sqrt(99.0), 1e-6);
  EXPECT_NEAR(p[1], 1, 1e-6);
  const ELMPTR far = store(ELM_LINE, doubles({0, 1, 12, -20, 20}));
  C_intsc_lnxel(far, c, tc, p, &iret);
  EXPECT_EQ(iret, 1);

  const ELMPTR a = circle_spline(0, 0, 1), b = circle_spline(1, 0, 1);
  for (double side : {1.0, -1.0}) {
    const double t2[2] = {0.5, side};
    C_intsc_elxel(a, b, t2, p, &iret);
    ASSERT_EQ(iret, 0);
    EXPECT_NEAR(p[0], 0.5, 1e-6);
    EXPECT_NEAR(p[1], side * std::sqrt(3.0) / 2, 1e-6);
  }
  C_intsc_elxel(a, circle_spline(5, 0, 1), tc, p, &iret);
  EXPECT_EQ(iret, 1);
  C_intsc_elxel(a, ln, tc, p, &iret);
  EXPECT_EQ(iret, 2);
}

}  // namespace

namespace {

TEST_F(Curves, ElementDispatcherAndBoundaryIntersections) {
  const ELMPTR x_axis = store(ELM_LINE, doubles({0, 1, 0, -20, 20}));
  const ELMPTR y_axis = store(ELM_LINE, doubles({1, 0, 0, -20, 20}));
  const ELMPTR circle = store(ELM_ARC, doubles({0, 0, 5, 0, 2 * kPi}));
  const ELMPTR ellipse = circle_spline(0, 0, 10);
  const ELMPTR text = store(ELM_TEXT, std::vector<int32_t>(20, 0));
  const double h_right[2] = {9, 1}, h_top[2] = {0, 9};
  struct Case {
    ELMPTR e1, e2;
    const double *h1, *h2;
    int32_t iret;
    double x, y;
  } cases[] = {
      {x_axis, y_axis, h_right, h_right, 0, 0, 0},
      {circle, x_axis, h_right, h_right, 0, 5, 0},     // ordered: the line first, the hint of the circle
      {x_axis, ellipse, h_right, h_right, 0, 10, 0},
      {ellipse, y_axis, h_top, h_top, 0, 0, 10},
      {x_axis, x_axis, h_right, h_right, 1, 0, 0},     // an element with itself
      {text, x_axis, h_right, h_right, 2, 0, 0},       // a text has no operation
      {circle, ellipse, h_right, h_right, 1, 0, 0},    // concentric: no crossing
      {circle, store(ELM_SPLINE, doubles({1, 0, 1, 1, -8, 1, 8, 1}), 3), h_right, h_right, 0, std::sqrt(24.0), 1},
  };
  for (const Case& c : cases) {
    double p[2] = {0, 0};
    int32_t iret = -1;
    C_intsc_point(c.e1, c.e2, c.h1, c.h2, p, &iret);
    EXPECT_EQ(iret, c.iret) << c.x << " " << c.y;
    if (c.iret != 0) continue;
    EXPECT_NEAR(p[0], c.x, 1e-3);
    EXPECT_NEAR(p[1], c.y, 1e-3);
  }
  // Boundary code: the tight tolerance is restored after a spline pair.
  double p[2];
  EXPECT_EQ(C_bnd_getpoint(x_axis, ellipse, h_right, h_right, p), 0);
  EXPECT_EQ(UNITS.toler, 0.001);
  EXPECT_NEAR(p[0], 10, 1e-3);
  EXPECT_EQ(C_bnd_getrelpt(x_axis, circle, 0, h_right, p), 0);
  EXPECT_NEAR(p[0], 5, 1e-9);
}

TEST_F(Units, TwoArcsCrossingTouchingAndMissing) {
  struct Case {
    double c2[5];
    int32_t iret;
  } cases[] = {
      {{1, 0, 1, 0, 2 * kPi}, 0},        // two unit circles: two points
      {{2, 0, 1, 0, 2 * kPi}, 1},        // touching: one point
      {{1, 0, 1, kPi / 4, 3 * kPi / 4}, -1},  // only the upper point lies on the second arc
      {{1, 0, 1, -3 * kPi / 4, -kPi / 4}, -2},  // only the lower one
      {{5, 0, 1, 0, 2 * kPi}, 2},
  };
  const double c1[5] = {0, 0, 1, 0, 2 * kPi};
  for (const Case& c : cases) {
    double p3[2], p4[2];
    int32_t iret = -9;
    EXPECT_EQ(C_bnd_crxcr2(c1, c.c2, p3, p4, &iret), c.iret) << c.c2[0];
    EXPECT_EQ(iret, c.iret);
  }
}

}  // namespace

namespace {

TEST_F(Curves, TwoSplinesCrossTouchAndMeetThemselves) {
  const ELMPTR up = store(ELM_SPLINE, doubles({1, 0, 1, 1, 0, 0, 10, 10}), 3);
  const ELMPTR down = store(ELM_SPLINE, doubles({1, 0, 1, 1, 0, 10, 10, 0}), 3);
  const double tc[2] = {0, 0};
  double p[2];
  int32_t iret = -1;
  C_splin_rpxrp(up, down, tc, p, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 5, 1e-9);
  EXPECT_NEAR(p[1], 5, 1e-9);
  C_splin_rpxrp(up, up, tc, p, &iret);
  EXPECT_EQ(iret, 1);
  const ELMPTR round = circle_spline(0, 0, 5);
  C_splin_rpxrp(round, round, tc, p, &iret);
  EXPECT_EQ(iret, 1);
  // Two circles as ellipse splines touching from outside.
  C_splin_rpxrp(circle_spline(0, 0, 5), circle_spline(10, 0, 5), tc, p, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(p[0], 5, UNITS.toler);
  EXPECT_NEAR(p[1], 0, UNITS.toler);
  // Twelve crossings of a zigzag with a line: all are weighed, the one
  // nearest the reference point wins (past the ten of one search).
  std::vector<double> zig = {1, 0, 12, 1};
  for (int i = 0; i <= 12; ++i) zig.insert(zig.end(), {double(i), i % 2 == 0 ? 1.0 : -1.0});
  std::vector<int32_t> zw(zig.size() * 2);
  std::memcpy(zw.data(), zig.data(), zig.size() * sizeof(double));
  const ELMPTR zz = store(ELM_SPLINE, zw, 3);
  const ELMPTR flat = store(ELM_SPLINE, doubles({1, 0, 1, 1, -1, 0, 14, 0}), 3);
  for (double x : {0.5, 6.5, 10.5, 11.5}) {
    const double near[2] = {x + 0.1, 0.2};
    C_splin_rpxrp(zz, flat, near, p, &iret);
    ASSERT_EQ(iret, 0) << x;
    EXPECT_NEAR(p[0], x, 1e-6);
    EXPECT_NEAR(p[1], 0, 1e-6);
  }
}

}  // namespace

namespace {

TEST_F(Curves, AllCrossingsOfALineTenACall) {
  std::vector<double> zig = {1, 0, 12, 1};
  for (int i = 0; i <= 12; ++i) zig.insert(zig.end(), {double(i), i % 2 == 0 ? 1.0 : -1.0});
  std::vector<int32_t> zw(zig.size() * 2);
  std::memcpy(zw.data(), zig.data(), zig.size() * sizeof(double));
  const ELMPTR zz = store(ELM_SPLINE, zw, 3);
  const double ln[5] = {0, 1, 0, -100, 100};
  double pts[20];
  int32_t bay = 0, num = 0, iret = -1;
  double u = 0;
  C_intsc_lnxrp3(0, ln, zz, &bay, &u, &num, pts, 1, &iret);
  ASSERT_EQ(iret, 1);
  ASSERT_EQ(num, 10);
  std::vector<double> xs;
  for (int k = 0; k < num; ++k) xs.push_back(pts[2 * k]);
  num = 0;
  C_intsc_lnxrp3(0, ln, zz, &bay, &u, &num, pts, 0, &iret);
  EXPECT_EQ(iret, 0);
  for (int k = 0; k < num; ++k) xs.push_back(pts[2 * k]);
  ASSERT_EQ(xs.size(), 12u);
  for (size_t k = 0; k < xs.size(); ++k) EXPECT_NEAR(xs[k], double(k) + 0.5, 1e-9) << k;
  // Within the segment only: x from 0 to 3 holds three of them.
  const double part[5] = {0, 1, 0, 0, 3};
  num = 0;
  C_intsc_lnxrp3(1, part, zz, &bay, &u, &num, pts, 1, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(num, 3);
  // A circle as an ellipse spline: both crossings of a diameter.
  num = 0;
  C_intsc_lnxrp3(0, ln, circle_spline(0, 0, 10), &bay, &u, &num, pts, 1, &iret);
  EXPECT_EQ(iret, 0);
  ASSERT_EQ(num, 2);
  EXPECT_NEAR(std::fabs(pts[0]), 10, 1e-3);
  EXPECT_NEAR(pts[0] + pts[2], 0, 1e-3);
}

}  // namespace

namespace {

// A line-spline through the given points, over all its bays.
ELMPTR line_spline(const std::vector<double>& xy) {
  const double bays = double(xy.size() / 2 - 1);
  std::vector<double> d = {1, 0, bays, 1};
  d.insert(d.end(), xy.begin(), xy.end());
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  return store(ELM_SPLINE, w, 3);
}

// A 24-bay zigzag through x = 0 .. 24 whose even vertices lie on y = 0,
// so that every crossing with the x-axis lies on a bay joint.
std::vector<double> zigzag_on_joints() {
  std::vector<double> xy;
  for (int i = 0; i <= 24; ++i) xy.insert(xy.end(), {double(i), i % 2 == 0 ? 0.0 : (i % 4 == 1 ? 1.0 : -1.0)});
  return xy;
}

// Runs the nearest-crossing search in a child process, so that a search
// that fails on the way ends only the child; false when it did not come
// back. (A search that never ends is stopped by the test's time limit in
// ctest.)
bool crossing_in_time(ELMPTR a, ELMPTR b, const double* tc, double* p, int32_t* iret) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fd[0]);
    double out[3] = {0, 0, -1};
    int32_t r = -1;
    C_splin_rpxrp(a, b, tc, out, &r);
    out[2] = r;
    const ssize_t n = write(fd[1], out, sizeof out);
    _exit(n == ssize_t(sizeof out) ? 0 : 1);
  }
  close(fd[1]);
  double in[3] = {0, 0, -1};
  const ssize_t n = pid > 0 ? read(fd[0], in, sizeof in) : 0;
  close(fd[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (n != ssize_t(sizeof in) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  p[0] = in[0], p[1] = in[1];
  *iret = int32_t(in[2]);
  return true;
}

TEST_F(Curves, CrossingsOnBayJointsKeepTheirBays) {
  const ELMPTR zz = line_spline(zigzag_on_joints());
  const ELMPTR flat = line_spline({-1, 0, 23, 0});
  double hit[10 * 7];
  int32_t nhit = 0, iret = -1;
  C_splin_intrp(zz, 1, 24, 0.0, 1.0, 0.0, flat, 1, 1, 0.0, 1.0, 0.0, 10, &nhit, hit, &iret);
  EXPECT_EQ(iret, 1);  // twelve crossings: the buffer fills up
  ASSERT_EQ(nhit, 10);
  for (int32_t k = 0; k < nhit; ++k) {
    const double* h = hit + 7 * k;
    ASSERT_GE(h[4], 1) << k;
    EXPECT_EQ(h[5], 1) << k;
    // The bay and parameter give back the crossing on the zigzag.
    double stored[SPLIN_BAYDTA_DOUBLES], bl[SPLIN_BAYDTA_DOUBLES], q[2], t[2];
    C_splin_getbay(zz, int32_t(h[4]), stored);
    C_splin_blnbay(stored, bl);
    C_splin_baypt(h[2], bl, 0.0, q, t);
    EXPECT_NEAR(q[0], h[0], 1e-6) << k;
    EXPECT_NEAR(q[1], h[1], 1e-6) << k;
    EXPECT_NEAR(h[0], 2 * k, 1e-6) << k;
  }
}

TEST_F(Curves, CrossingsOnBayJointsPastAFullBufferEndInBothOrders) {
  const ELMPTR zz = line_spline(zigzag_on_joints());
  // A flat line-spline of one bay, and one of 24 bays whose joints lie on
  // the crossings too.
  std::vector<double> joints;
  for (int i = -1; i <= 23; ++i) joints.insert(joints.end(), {double(i), 0.0});
  const ELMPTR flats[2] = {line_spline({-1, 0, 23, 0}), line_spline(joints)};
  for (const ELMPTR flat : flats) {
    for (const double x : {0.0, 2.0, 10.0, 18.0, 20.0, 22.0}) {
      const double tc[2] = {x + 0.3, 0.2};
      for (const bool swap : {false, true}) {
        double p[2] = {0, 0};
        int32_t iret = -1;
        ASSERT_TRUE(crossing_in_time(swap ? flat : zz, swap ? zz : flat, tc, p, &iret))
            << "no answer for x " << x << (swap ? " (flat first)" : "");
        ASSERT_EQ(iret, 0) << x;
        EXPECT_NEAR(p[0], x, 1e-6) << x << " " << swap;
        EXPECT_NEAR(p[1], 0, 1e-6) << x << " " << swap;
      }
    }
  }
}

}  // namespace
