// End conditions as plain geometry for converter programs: the barbs, dots
// and slashes of lines and arcs in millimetre drawings, the lengthening of
// class-2 ends, and the dimension lines whose expansion stands in for them.
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "kzendcon.h"
#include "meqry.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Seg {
  double x1, y1, x2, y2;
};

class EndConditions : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    roadfix::Drawing d;
    d.lines = 0;
    ASSERT_NE(roadfix::build_model(d), 0);
    double upi = 0;
    C_meqry_getupi(&upi);
    ASSERT_EQ(upi, 25.4);  // millimetres
  }
  ELMPTR store(int32_t type, const std::vector<double>& d, int32_t sub, int32_t end1, int32_t end2) {
    std::vector<int32_t> w(d.size() * 2);
    std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
    int32_t hd[8] = {type, sub, 1, 1, 0, 5, end1, end2}, name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
    EXPECT_EQ(err, 0);
    return p;
  }
  ELMPTR line(double x1, double y1, double x2, double y2, int32_t e1, int32_t e2, int32_t sub = 0) {
    const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
    return store(2, {A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A}, sub, e1, e2);
  }
  // Expands e: its lines (as segments), circles and hidden flag.
  int32_t expand(ELMPTR e) {
    double *ld = nullptr, *cd = nullptr;
    int32_t ln = -1, cn = -1;
    hidden = -1;
    const int32_t r = KZ_EndCondition_GetExpandData(e, &hidden, &ln, &ld, &cn, &cd);
    lines.clear(), circles.clear();
    for (int32_t k = 0; k < ln; ++k) {
      const double* L = ld + 5 * k;
      lines.push_back({L[0] * L[2] + L[1] * L[3], L[1] * L[2] - L[0] * L[3], L[0] * L[2] + L[1] * L[4],
                       L[1] * L[2] - L[0] * L[4]});
    }
    for (int32_t k = 0; k < cn; ++k) circles.emplace_back(cd + 5 * k, cd + 5 * k + 5);
    std::free(ld);
    std::free(cd);
    return r;
  }
  void expect_lines(const std::vector<Seg>& want) {
    ASSERT_EQ(lines.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_NEAR(lines[k].x1, want[k].x1, 1e-9) << k;
      EXPECT_NEAR(lines[k].y1, want[k].y1, 1e-9) << k;
      EXPECT_NEAR(lines[k].x2, want[k].x2, 1e-9) << k;
      EXPECT_NEAR(lines[k].y2, want[k].y2, 1e-9) << k;
    }
  }
  std::vector<Seg> lines;
  std::vector<std::vector<double>> circles;
  int32_t hidden = -1;
};

}  // namespace

TEST_F(EndConditions, LinesGetTheirMarks) {
  const struct {
    int32_t e1, e2;
    std::vector<Seg> lines;
    size_t circles;
  } cases[] = {
      {1, 0, {{0, 0, 3, 1}, {0, 0, 3, -1}}, 0},
      {2, 0, {{0, 0, -3, -1}, {0, 0, -3, 1}, {0, 0, -6.35, 0}}, 0},
      {0, 31, {{100, 0, 97, -1}, {100, 0, 97, 1}}, 0},
      {0, 18, {{100, 0, 103, 1}, {100, 0, 103, -1}, {100, 0, 106.35, 0}}, 0},
      {13, 0, {{0, 0, 2.236, 2.236}, {0, 0, -2.236, -2.236}}, 0},
      {4, 5, {}, 0},
      {14, 3, {}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.e1 << "/" << c.e2);
    ASSERT_EQ(expand(line(0, 0, 100, 0, c.e1, c.e2)), 1);
    expect_lines(c.lines);
    ASSERT_EQ(circles.size(), c.circles);
    EXPECT_EQ(hidden, 0);
  }
  // The dots of the last case: full circles of 1.27 mm about both ends.
  EXPECT_EQ(circles[0], (std::vector<double>{0, 0, 1.27, 0, 6.283185307179586}));
  EXPECT_EQ(circles[1][0], 100.0);
  // A line whose end parameter lies before its start runs 10 mm.
  ASSERT_EQ(expand(store(2, {0, 1, 0, 5, 1}, 0, 0, 2)), 1);
  expect_lines({{15, 0, 18, 1}, {15, 0, 18, -1}, {15, 0, 21.35, 0}});
  // Not a line or an arc.
  EXPECT_EQ(expand(store(1000, std::vector<double>(8, 0.0), 0, 1, 1)), 0);
  EXPECT_TRUE(lines.empty());
}

TEST_F(EndConditions, ArcBarbsFollowTheCurve) {
  // Radius 2 mm, end condition 1 at the start: the turn 3 / (2 x 2) is cut to pi / 6.
  ASSERT_EQ(expand(store(3, {0, 0, 2, 0, 1.5707963267948966}, 0, 1, 2)), 1);
  const double b = 3.141592653589793 / 6, v[2] = {-std::sin(b), std::cos(b)};
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NEAR(lines[0].x2, 2 + 3 * v[0] - 1 * v[1], 1e-9);
  EXPECT_NEAR(lines[0].y2, 0 + 3 * v[1] + 1 * v[0], 1e-9);
  // The end of class 2 continues the arc by 6.35 mm.
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0][3], 1.5707963267948966, 1e-12);
  EXPECT_NEAR(circles[0][4], 1.5707963267948966 + 6.35 / 2, 1e-12);
  // A zero radius counts as 1.5 mm.
  ASSERT_EQ(expand(store(3, {0, 0, 0, 0, 1}, 0, 14, 0)), 1);
  ASSERT_EQ(circles.size(), 1u);
  EXPECT_NEAR(circles[0][0], 1.5, 1e-12);
}

TEST_F(EndConditions, LengthenedDimensionLinesAreHidden) {
  const struct {
    int32_t dim_sub, line_sub, end1;
    int32_t hidden;
  } cases[] = {{2, 1, 10, 1}, {29, 6, 2, 1}, {5, 1, 10, 0}, {2, 0, 10, 0}, {2, 1, 1, 0}};
  for (const auto& c : cases) {
    const ELMPTR ln = line(0, 0, 100, 0, c.end1, 0, c.line_sub);
    const ELMPTR dim = store(3016, {0, 0}, c.dim_sub, 0, 0);
    const int32_t a = vgk_h4(dim.hp + HW_DATA1);
    (void)vgk_d4_put(a + 2, 1);
    (void)vgk_d4_put(a + 3, ln.hp);
    int32_t dp = 0;
    ASSERT_EQ(C_mgcrt_expdata(3, ln, 2, 0, &dp), 0);
    (void)vgk_d4_put(dp + 2, 1);
    (void)vgk_d4_put(dp + 3, dim.hp);
    ASSERT_EQ(expand(ln), 1);
    EXPECT_EQ(hidden, c.hidden) << c.dim_sub << "/" << c.line_sub << "/" << c.end1;
  }
}
