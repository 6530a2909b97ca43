// Vector, line, arc and axis-transform primitives: degenerate inputs,
// boundary positions, symmetry and round trips.
#include "planegeom.h"
#include "numfunc.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kEps = 1e-12;

struct Pt {
  double x, y;
};

void expect_point(const double* got, double x, double y, double eps = kEps) {
  EXPECT_NEAR(got[0], x, eps);
  EXPECT_NEAR(got[1], y, eps);
}

// Distance from a point to the infinite line of a block.
double line_distance(const double* blk, double x, double y) {
  return blk[GTL_A] * x + blk[GTL_B] * y - blk[GTL_D];
}

}  // namespace

TEST(GeomVector, NormHandlesShortAndAliasedVectors) {
  struct Case {
    double x, y, ux, uy, len;
  };
  const Case cases[] = {
      {0.0, 0.0, 1.0, 0.0, 0.0},
      {4.9e-6, 0.0, 1.0, 0.0, 4.9e-6},   // shorter than 5e-6: no direction, true length
      {0.0, -3e-6, 1.0, 0.0, 3e-6},
      {3.0, 4.0, 0.6, 0.8, 5.0},
      {-5e-6, 0.0, -1.0, 0.0, 5e-6},     // exactly 5e-6 keeps its direction
  };
  for (const Case& c : cases) {
    double v[2] = {c.x, c.y};
    double len = -1.0;
    C_geom_v2norm(v, v, &len);  // output over input
    EXPECT_NEAR(v[0], c.ux, kEps) << c.x << "," << c.y;
    EXPECT_NEAR(v[1], c.uy, kEps) << c.x << "," << c.y;
    EXPECT_NEAR(len, c.len, 1e-18) << c.x << "," << c.y;
  }
}

TEST(GeomVector, ProductsSumsAndDistances) {
  const double a[2] = {3.0, -2.0}, b[2] = {1.0, 5.0};
  EXPECT_EQ(C_geom_v2dot(a, b), -7.0);
  EXPECT_EQ(C_geom_v2cros(a, b), 17.0);
  EXPECT_EQ(C_geom_v2cros(b, a), -17.0);
  double s[2] = {3.0, -2.0};
  C_geom_v2add(s, b, s);
  expect_point(s, 4.0, 3.0);
  C_geom_v2mult(-0.5, s, s);
  expect_point(s, -2.0, -1.5);
  const double p0[2] = {1.0, 1.0}, p1[2] = {4.0, 5.0};
  EXPECT_EQ(C_geom_v2dist(p0, p1), 5.0);
  double d = 0.0;
  C_geom_ggdist(p1, p0, &d);
  EXPECT_EQ(d, 5.0);
  double four[4] = {1, 2, 3, 4}, out[4] = {0, 0, 0, 9};
  C_geom_v3sto(four, out);
  EXPECT_EQ(out[2], 3.0);
  EXPECT_EQ(out[3], 9.0);  // a 3-copy leaves the fourth alone
  C_geom_v4sto(four, out);
  EXPECT_EQ(out[3], 4.0);
}

TEST(GeomLine, ThroughTwoPointsDegenerateCases) {
  UNITS.toler = 0.001;
  struct Case {
    Pt p1, p2;
    int32_t iret;
  };
  const Case cases[] = {
      {{2.0, 3.0}, {2.0, 3.0}, 1},         // identical
      {{2.0, 3.0}, {2.0005, 3.0}, 1},      // below the model tolerance
      {{2.0, 3.0}, {2.0, 3.0 + 1e-16}, 1}, // below 1e-15: vertical block
      {{2.0, 3.0}, {12.0, -7.0}, 0},
      {{-1.0, 0.0}, {-1.0, 0.002}, 0},
  };
  for (const Case& c : cases) {
    double blk[5];
    int32_t iret = -1;
    C_geom_ptlpt(&c.p1.x, &c.p2.x, blk, &iret);
    EXPECT_EQ(iret, c.iret) << c.p2.x << "," << c.p2.y;
    EXPECT_NEAR(std::hypot(blk[GTL_A], blk[GTL_B]), 1.0, kEps);
    EXPECT_LE(blk[GTL_D1], blk[GTL_D2]);
  }
  // Identical points: the vertical block {1, 0, x1, -y1, -y2}.
  const double p[2] = {2.0, 3.0};
  double blk[5];
  int32_t iret = 0;
  C_geom_ptlpt(p, p, blk, &iret);
  const double want[5] = {1.0, 0.0, 2.0, -3.0, -3.0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(blk[i], want[i]) << i;
  EXPECT_EQ(iret, 1);
}

TEST(GeomLine, EvaluatesBackToItsPointsAndReversesSymmetrically) {
  const Pt pts[][2] = {{{0, 0}, {10, 0}}, {{1, 1}, {-3, 4}}, {{5, -2}, {5, 8}}, {{-7, -7}, {-8, -9}}};
  for (const auto& seg : pts) {
    double fwd[5], rev[5];
    int32_t iret;
    C_geom_ptlpt(&seg[0].x, &seg[1].x, fwd, &iret);
    C_geom_ptlpt(&seg[1].x, &seg[0].x, rev, &iret);
    double ends[4];
    C_geom_gglinexy(fwd, ends);
    expect_point(ends, seg[0].x, seg[0].y, 1e-12);
    expect_point(ends + 2, seg[1].x, seg[1].y, 1e-12);
    // The block built the other way is the reversed block.
    double tr[5];
    std::memcpy(tr, fwd, sizeof tr);
    C_geom_gglinetr(tr);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(tr[i], rev[i], 1e-12) << i;
    // Twice reversed is the block it started from, bit for bit.
    C_geom_gglinetr(tr);
    EXPECT_EQ(std::memcmp(tr, fwd, sizeof tr), 0);
    // Midpoint by parameter.
    double mid[2];
    C_geom_gglnexy2(fwd, 0.5 * (fwd[GTL_D1] + fwd[GTL_D2]), mid);
    expect_point(mid, 0.5 * (seg[0].x + seg[1].x), 0.5 * (seg[0].y + seg[1].y), 1e-12);
  }
}

TEST(GeomLine, NearestEndOfSegment) {
  // Segment from (0,0) to (10,0): d1 = 0, d2 = 10.
  const double p1[2] = {0, 0}, p2[2] = {10, 0};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(p1, p2, blk, &iret);
  struct Case {
    Pt p;
    int32_t code;
    Pt end;
  };
  const Case cases[] = {
      {{5.0, 3.0}, 0, {10, 0}},   // exactly midway takes the end at d2
      {{4.9, -1.0}, 0, {0, 0}},
      {{5.1, 0.0}, 0, {10, 0}},
      {{11.0, 2.0}, 2, {10, 0}},
      {{-0.5, 2.0}, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    double np[2];
    EXPECT_EQ(C_geom_ptmln(&c.p.x, blk, np), c.code) << c.p.x;
    expect_point(np, c.end.x, c.end.y);
  }
}

TEST(GeomLine, PointAgainstSegmentPositionCodes) {
  UNITS.toler = 0.001;
  struct Case {
    Pt a, b, p;
    int32_t code;
  };
  const Case cases[] = {
      {{0, 0}, {10, 0}, {10.0005, 0.3}, GEOM_AT_END},     // within toler beyond the end
      {{0, 0}, {10, 0}, {11.0, 0.0}, GEOM_PAST_END},
      {{0, 0}, {10, 0}, {-1.0, 5.0}, GEOM_BEFORE_START},
      {{0, 0}, {10, 0}, {0.0002, -4.0}, GEOM_AT_START},
      {{0, 0}, {10, 0}, {5.0, 1.0}, GEOM_BETWEEN},
      {{3, 0}, {3, 10}, {-2.0, 10.0}, GEOM_AT_END},       // vertical: ratio from y
      {{3, 0}, {3, 10}, {3.0, -0.5}, GEOM_BEFORE_START},
      {{3, 0}, {3, 10}, {3.0, 4.0}, GEOM_BETWEEN},
      {{1, 1}, {1, 1}, {1.0, 1.0}, GEOM_NULL_SEG_ON},
      {{1, 1}, {1, 1}, {1.0, 1.1}, GEOM_NULL_SEG_OFF},
  };
  for (const Case& c : cases) {
    double blk[5];
    int32_t iret;
    C_geom_ptlpt(&c.a.x, &c.b.x, blk, &iret);
    EXPECT_EQ(C_geom_ckbetpts(&c.p.x, blk), c.code) << c.p.x << "," << c.p.y;
  }
}

TEST(GeomLine, FootOfPerpendicular) {
  const double a[2] = {0, 1}, b[2] = {4, 5};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(a, b, blk, &iret);
  double p[2] = {4, 1};
  C_intsc_ptxln(p, blk, p);
  expect_point(p, 2.0, 3.0);
  EXPECT_NEAR(line_distance(blk, p[0], p[1]), 0.0, kEps);
}

TEST(GeomArc, RangeTestAtTheZeroAndFullTurnBoundaries) {
  UNITS.toler = 0.001;
  struct Case {
    double ang, mx, mn;
    int32_t iret;
  };
  const Case cases[] = {
      // A start just below 0 (under 0.01 * toler) counts as 0, so an angle
      // just below 0 is outside; a start clearly below 0 wraps around.
      {-5e-9, 1.0, -1e-8, 1},
      {-5e-9, 1.0, -1e-4, 0},
      {0.0, 2 * kPi, 0.0, 0},
      {2 * kPi, 2 * kPi, 0.0, 0},
      {kPi, 2 * kPi, 0.0, 0},
      {0.0, kPi / 2, -kPi / 2, 0},        // arc across 0
      {-kPi / 4, kPi / 2, -kPi / 2, 0},
      {kPi, kPi / 2, -kPi / 2, 1},
      {kPi, -kPi / 2, kPi / 2, 0},        // the other half
      {0.0, -kPi / 2, kPi / 2, 1},
      {1.0, kPi, -kPi, 0},                // full circle given as -pi .. pi
      {-3.0, kPi, -kPi, 0},
  };
  for (const Case& c : cases) {
    int32_t iret = -1;
    C_geom_crangchk(c.ang, c.mx, c.mn, &iret);
    EXPECT_EQ(iret, c.iret) << c.ang << " in " << c.mn << ".." << c.mx;
  }
  // The whole closed range [0, 2 pi] lies on the full arc.
  for (int i = 0; i <= 64; ++i) {
    int32_t iret = -1;
    C_geom_crangchk(2 * kPi * i / 64, 2 * kPi, 0.0, &iret);
    EXPECT_EQ(iret, 0) << i;
  }
}

TEST(GeomArc, WildAnglesFinishWithoutLooping) {
  const double inf = std::numeric_limits<double>::infinity();
  const double wild[] = {-1e300, 1e300, -inf, inf, std::nan("")};
  for (double w : wild) {
    int32_t iret = -1;
    C_geom_crangchk(0.5, w, 0.0, &iret);
    EXPECT_TRUE(iret == 0 || iret == 1);
    C_geom_crangchk(0.5, 1.0, w, &iret);
    EXPECT_TRUE(iret == 0 || iret == 1);
    const double arc[5] = {0, 0, 1, w, w};
    const double p[2] = {1, 0};
    double t = -7.0;
    EXPECT_EQ(C_geom_ggelmpos(3, arc, p, &t), 0);
  }
}

TEST(GeomArc, EndPointsAndPositionOnElement) {
  const double arc[5] = {1.0, 2.0, 3.0, 0.0, kPi / 2};
  double xy[4];
  C_geom_ggarcxy(arc, xy);
  expect_point(xy, 4.0, 2.0);
  expect_point(xy + 2, 1.0, 5.0);
  double other[4] = {9, 9, 9, 9};
  C_geom_ggelemxy(15, arc, other);  // other types leave xy alone
  EXPECT_EQ(other[0], 9.0);
  C_geom_ggelemxy(3, arc, other);
  expect_point(other + 2, 1.0, 5.0);

  // Position: an angle below the start is raised by turns into the range.
  const double a2[5] = {0.0, 0.0, 1.0, kPi, 2 * kPi + 0.5};
  struct Case {
    double ang;
    double want;
  };
  const Case cases[] = {
      {0.2, 0.2 + 2 * kPi},
      {kPi - 0.00005, kPi},          // within the slack below the start: the start
      {-kPi + 0.1, kPi + 0.1},
      {kPi / 2 * 3, kPi / 2 * 3},
  };
  for (const Case& c : cases) {
    const double p[2] = {std::cos(c.ang), std::sin(c.ang)};
    double t = 0.0;
    EXPECT_EQ(C_geom_ggelmpos(3, a2, p, &t), 0);
    EXPECT_NEAR(t, c.want, 1e-9) << c.ang;
  }
  const double centre[2] = {5e-7, -5e-7};
  double t = 42.0;
  EXPECT_EQ(C_geom_ggelmpos(3, a2, centre, &t), 1);
  EXPECT_EQ(t, 42.0);
  // A line: the tangent parameter.
  const double l0[2] = {0, 0}, l1[2] = {0, 10};
  double blk[5];
  int32_t iret;
  C_geom_ptlpt(l0, l1, blk, &iret);
  const double q[2] = {3.0, 7.0};
  EXPECT_EQ(C_geom_ggelmpos(2, blk, q, &t), 0);
  EXPECT_NEAR(t, 7.0, kEps);
}

TEST(GeomArc, CommonTangentOfTwoCircles) {
  UNITS.toler = 0.001;
  // Equal circles side by side, choice points above: the line y = 1.
  const double c1[3] = {0, 0, 1}, c2[3] = {10, 0, 1};
  const double up1[2] = {0, 2}, up2[2] = {10, 2};
  double blk[5] = {7, 7, 7, 7, 7};
  int32_t iret = -1;
  C_geom_crlcr(c1, c2, up1, up2, blk, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(std::fabs(line_distance(blk, 0, 0)), 1.0, kEps);
  EXPECT_NEAR(std::fabs(line_distance(blk, 10, 0)), 1.0, kEps);
  EXPECT_LT(blk[GTL_D1], blk[GTL_D2]);
  double ends[4];
  C_geom_gglinexy(blk, ends);
  expect_point(ends, 0.0, 1.0);
  expect_point(ends + 2, 10.0, 1.0);

  // Different radii, crossing tangent: each centre at its radius, tangent
  // points on the chosen sides.
  const double d1[3] = {0, 0, 2}, d2[3] = {10, 0, 1};
  const double lo1[2] = {0, -3}, hi2[2] = {10, 3};
  C_geom_crlcr(d1, d2, lo1, hi2, blk, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(std::fabs(line_distance(blk, 0, 0)), 2.0, 1e-12);
  EXPECT_NEAR(std::fabs(line_distance(blk, 10, 0)), 1.0, 1e-12);
  C_geom_gglinexy(blk, ends);
  EXPECT_LT(ends[1], 0.0);
  EXPECT_GT(ends[3], 0.0);

  // No tangent: concentric, or one circle inside the other.
  const double in1[3] = {0, 0, 5}, in2[3] = {1, 0, 1}, co2[3] = {0, 0, 2};
  const Pt probes[] = {{0, 6}, {0, -6}};
  for (const Pt& t1 : probes) {
    for (const Pt& t2 : probes) {
      double untouched[5] = {7, 7, 7, 7, 7};
      C_geom_crlcr(in1, co2, &t1.x, &t2.x, untouched, &iret);
      EXPECT_EQ(iret, 1);
      if (t1.y * t2.y > 0) {  // outer tangent asked for
        C_geom_crlcr(in1, in2, &t1.x, &t2.x, untouched, &iret);
        EXPECT_EQ(iret, 1);
      }
      for (double v : untouched) EXPECT_EQ(v, 7.0);
    }
  }
}

TEST(GeomPoint, NearerPointTiesGoToTheFirst) {
  const double a[2] = {0, 0}, b[2] = {2, 0}, mid[2] = {1, 5}, nearb[2] = {1.5, 0};
  int32_t w = 0;
  C_geom_nearpt(a, b, mid, &w);
  EXPECT_EQ(w, 1);
  C_geom_nearpt(a, b, nearb, &w);
  EXPECT_EQ(w, 2);
  double np[2];
  C_geom_ptnear(a, b, nearb, np);
  expect_point(np, 2.0, 0.0);
  C_geom_ptnear(a, b, mid, np);
  expect_point(np, 0.0, 0.0);
}

TEST(GeomPoint, TurnAboutPivot) {
  const double pvt[2] = {1, 1};
  double p[2] = {3, 1};
  C_geom_turnpt(pvt, p, kPi / 2, p);
  expect_point(p, 1.0, 3.0);
  C_geom_turnpt(pvt, p, -kPi, p);
  expect_point(p, 1.0, -1.0);
}

TEST(GeomTransform, PointAndVectorRoundTrips) {
  const double axes[][5] = {
      {0, 0, 1, 0, 1},
      {10, -5, std::cos(0.7), std::sin(0.7), 2.5},
      {-3, 4, -1, 0, 0.5},
      {1, 2, 0, -1, 1},
  };
  const Pt pts[] = {{0, 0}, {1, 0}, {-4.5, 7.25}, {1e6, -1e6}};
  for (const auto& ax : axes) {
    for (const Pt& p : pts) {
      double m[2], back[2];
      C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, ax, &p.x, m);
      C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, ax, m, back);
      expect_point(back, p.x, p.y, 1e-9);
      double v[2], vb[2];
      C_geom_t2dvc(GEOM_LOCAL_TO_MODEL, ax, &p.x, v);
      EXPECT_NEAR(std::hypot(v[0], v[1]), std::hypot(p.x, p.y), 1e-6);  // rotation only
      C_geom_t2dvc(GEOM_MODEL_TO_LOCAL, ax, v, vb);
      expect_point(vb, p.x, p.y, 1e-9);
    }
  }
  // Local (1, 0) with the second axis lands at origin + scale * direction.
  double m[2];
  const double unit[2] = {1, 0};
  C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, axes[1], unit, m);
  expect_point(m, 10 + 2.5 * std::cos(0.7), -5 + 2.5 * std::sin(0.7));
}

TEST(GeomTransform, ZeroScaleAndUnknownOptions) {
  const double ax[5] = {1, 1, 0, 1, 0};  // rotated 90 degrees, scale exactly 0
  const double p[2] = {1, 3};
  double out[2];
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, ax, p, out);
  expect_point(out, 2.0, 0.0);  // R^-1 (0, 2), not divided
  for (int32_t opt : {0, 3, -1}) {
    double o[2] = {9, 9};
    C_geom_t2dpt(opt, ax, p, o);
    expect_point(o, 1.0, 3.0);
    C_geom_t2dvc(opt, ax, p, o);
    expect_point(o, 1.0, 3.0);
  }
}

TEST(GeomTransform, FrameChangesKeepLocalCoordinates) {
  const double oldax[5] = {2, 3, std::cos(0.3), std::sin(0.3), 2.0};
  const double newax[5] = {-1, 7, std::cos(-1.2), std::sin(-1.2), 0.5};
  const double local[2] = {1.5, -2.0};
  double p[2];
  C_geom_t2dpt(GEOM_LOCAL_TO_MODEL, oldax, local, p);
  C_geom_dtabc(oldax, newax, p);
  double l2[2];
  C_geom_t2dpt(GEOM_MODEL_TO_LOCAL, newax, p, l2);
  expect_point(l2, local[0], local[1], 1e-12);

  // Directions turn by the angle difference; dabcs also scales by 0.25.
  double v[2] = {1, 0};
  C_geom_dabc(oldax, newax, v);
  expect_point(v, std::cos(-1.5), std::sin(-1.5));
  double w[2] = {2, 0};
  C_geom_dabcs(oldax, newax, w);
  expect_point(w, 0.5 * std::cos(-1.5), 0.5 * std::sin(-1.5));
}
