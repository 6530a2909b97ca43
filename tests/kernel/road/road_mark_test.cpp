// Symbol marks and arrows through the view walk: end marks of dimension
// lines and arcs, arrow marks, rivets, triangles and section marks, marks
// that draw nothing, and the model unchanged by the temporary arcs; the
// note switch of leader texts and the measured extent of dimension texts.
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "expand.h"
#include "geom_telem.h"
#include "kztextssr.h"
#include "meqry.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Seg {
  double x1, y1, x2, y2;
};

std::vector<Seg> segments() {
  std::vector<Seg> got;
  segmentinfo s{};
  for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
    got.push_back({s.x1, s.y1, s.x2, s.y2});
  return got;
}

std::vector<std::vector<double>> polylines() {
  std::vector<std::vector<double>> got;
  polylineinfo p{};
  for (int32_t r = QDIMPORT_GetFirstPolyline(nullptr, &p); r == 1; r = QDIMPORT_GetNextPolyline(nullptr, &p))
    got.emplace_back(p.points, p.points + 2 * p.numberpoints);
  return got;
}

bool has(const std::vector<Seg>& got, double x1, double y1, double x2, double y2, double tol = 1e-6) {
  for (const Seg& s : got) {
    const bool fwd = std::fabs(s.x1 - x1) < tol && std::fabs(s.y1 - y1) < tol && std::fabs(s.x2 - x2) < tol &&
                     std::fabs(s.y2 - y2) < tol;
    const bool back = std::fabs(s.x1 - x2) < tol && std::fabs(s.y1 - y2) < tol && std::fabs(s.x2 - x1) < tol &&
                      std::fabs(s.y2 - y1) < tol;
    if (fwd || back) return true;
  }
  return false;
}

ELMPTR store(int32_t type, const std::vector<double>& d, int32_t sub = 0, int32_t style = 1, int32_t end1 = 0,
             int32_t end2 = 0) {
  std::vector<int32_t> w(d.size() * 2);
  if (!d.empty()) std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  else w.assign(2, 0);  // two data words
  int32_t hd[8] = {type, sub, 1, style, 0, 5, end1, end2};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}

// A line from (x1, y1) to (x2, y2) as a line block.
std::vector<double> line(double x1, double y1, double x2, double y2) {
  const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
  return {A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A};
}

// The text "AB" of height 5 and width 3 at (10, 10).
ELMPTR text_ab() {
  std::vector<int32_t> w(18, 0x20202020);
  const double h = 5, x = 10, y = 10, wd = 3;
  std::fill(w.begin(), w.begin() + 16, 0);
  std::memcpy(w.data(), &h, 8), std::memcpy(w.data() + 3, &x, 8), std::memcpy(w.data() + 5, &y, 8);
  std::memcpy(w.data() + 7, &wd, 8);
  std::memcpy(w.data() + 16, "AB", 2);
  int32_t hd[8] = {1000, 0, 1, 1, 0, 5, 0, 0}, name = 0, err = -1;
  ELMPTR text{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &text, &err);
  EXPECT_EQ(err, 0);
  return text;
}

class RoadMark : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;  // millimetres
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    roadfix::Drawing d;
    d.lines = 0;
    ASSERT_NE(roadfix::build_model(d), 0);
    MODEL.mcurv = 49;
  }
  void TearDown() override {
    QDIMPORT_freeall();
    RoadHome::TearDown();
  }
  std::vector<Seg> walk() {
    (void)C_mgqry_update(1);
    _qdimport_view v{};
    EXPECT_EQ(QDIMPORT_GetFirstView(&v), 1);
    return segments();
  }
};

}  // namespace

TEST_F(RoadMark, DimensionLinesGetTheirArrowheads) {
  const ELMPTR dl = store(2, line(0, 0, 100, 0), 0, 1, 1, 17);
  const ELMPTR hidden = store(2, line(0, 10, 100, 10), 0, 1, 1, 17);
  C_mgrpl_sethidb(1, hidden);
  const ELMPTR arc = store(3, {0, 50, 2, 0, 1.5707963267948966}, 0, 1, 1, 1);
  const ELMPTR plain = store(2, line(0, 30, 100, 30), 0, 1, 1, 17);  // not in a dimension
  make_set(store(3015, {0, 0, 0, 0}), {dl.hp, hidden.hp, arc.hp});
  (void)plain;
  const int32_t before = elements_in_model();
  const std::vector<Seg> got = walk();
  const double w = 3.175 / 6;
  for (double y : {0.0, 10.0}) {  // the hidden line still gets its arrowheads
    EXPECT_TRUE(has(got, 0, y, 3, y + 1));
    EXPECT_TRUE(has(got, 0, y, 3, y - 1));
    EXPECT_TRUE(has(got, 100, y, 96.825, y + w));
    EXPECT_TRUE(has(got, 100, y, 96.825, y - w));
    EXPECT_TRUE(has(got, 96.825, y - w, 96.825, y + w));
  }
  // The arc's wings are turned towards the chord by 0.3665191429188092 rad.
  const double g = 0.3665191429188092;
  const double d[2] = {-std::sin(g), std::cos(g)}, n[2] = {-d[1], d[0]};
  EXPECT_TRUE(has(got, 2, 50, 2 + 3 * d[0] + n[0], 50 + 3 * d[1] + n[1]));
  // The plain line keeps its end lengths and has no arrowheads: one segment.
  int32_t at_30 = 0;
  for (const Seg& s : got) at_30 += std::fabs(s.y1 - 30) < 1e-9 && std::fabs(s.y2 - 30) < 1e-9;
  EXPECT_EQ(at_30, 1);
  EXPECT_EQ(elements_in_model(), before);  // no temporary element is left
}

TEST_F(RoadMark, ArrowMarksAndSmallMarks) {
  const ELMPTR leader = store(2, line(0, 0, 10, 10), 7, 1, 1, 0);
  make_set(store(3018, {0, 0, 0, 0}, 1), {leader.hp});
  const ELMPTR plain = store(2, line(20, 0, 30, 10), 0, 1, 1, 0);
  make_set(store(3018, {0, 0, 0, 0}, 1), {plain.hp});
  store(2002, {50, 50, 1, 0, 5}, 3);   // rivet of 5 mm
  store(2002, {60, 50, 1, 0, 0}, 3);   // rivet of size 0
  store(2002, {70, 50, 1, 0, 4}, 4, 0);  // triangle of side 4
  store(2002, {80, 50, 1, 0, 4}, 4, 1);  // triangle of another style
  store(2002, line(0, 80, 20, 80), 7);   // section mark
  const std::vector<Seg> got = walk();
  const double r2 = std::sqrt(2.0);
  EXPECT_TRUE(has(got, 0, 0, 10, 10));
  EXPECT_TRUE(has(got, 0, 0, r2, 2 * r2));
  EXPECT_TRUE(has(got, 0, 0, 2 * r2, r2));
  EXPECT_TRUE(has(got, 20, 0, 30, 10));
  EXPECT_FALSE(has(got, 20, 0, 20 + r2, 2 * r2));  // sub type 0: no wings
  EXPECT_TRUE(has(got, 47.5, 50, 52.5, 50));
  EXPECT_TRUE(has(got, 50, 52.5, 50, 47.5));
  int32_t near_60 = 0;
  for (const Seg& s : got) near_60 += std::fabs(s.x1 - 60) < 1 && std::fabs(s.y1 - 50) < 1;
  EXPECT_EQ(near_60, 0);
  EXPECT_TRUE(has(got, 0, 80, 20, 80));
  EXPECT_TRUE(has(got, 20, 80, 17, 81));  // the open arrow at t2
  const std::vector<std::vector<double>> polys = polylines();
  ASSERT_EQ(polys.size(), 1u);  // the triangle of style 0 only
  const std::vector<double> tri = {70, 50, 74, 50, 72, 50 + 0.866 * 4, 70, 50};
  ASSERT_EQ(polys[0].size(), tri.size());
  for (size_t i = 0; i < tri.size(); ++i) EXPECT_NEAR(polys[0][i], tri[i], 1e-9) << i;
}

TEST_F(RoadMark, DamagedMarksDrawNothing) {
  store(2002, {}, 6, 0);  // a rectangle of two data words
  const ELMPTR set = store(3018, {0, 0, 0, 0}, 2);
  const int32_t a = vgk_h4(set.hp + HW_DATA1);
  (void)vgk_d4_put(a + 2, 2);
  (void)vgk_d4_put(a + 3, 999999);  // members outside the model
  (void)vgk_d4_put(a + 4, -13);
  EXPECT_TRUE(walk().empty());
  EXPECT_TRUE(polylines().empty());
}

// Switch 2 of the notes goes off for a nested text of a leader compound
// only when that compound's text breaks; it is never turned on.
TEST_F(RoadMark, LeaderTextsSwitchOffNoteSwitch2) {
  const ELMPTR text = text_ab();
  ASSERT_NE(text.hp, 0);
  const ELMPTR with_text = store(3018, {0, 0, 0, 0}, 1);
  make_set(with_text, {store(2, line(0, 0, 10, 10), 7).hp, text.hp});
  const ELMPTR bare = store(3018, {0, 0, 0, 0}, 1);
  make_set(bare, {store(2, line(20, 0, 30, 10), 7).hp});
  const struct {
    ELMPTR group;
    int32_t nest, before, after;
  } cases[] = {
      {with_text, 1, 1, 0}, {with_text, 0, 1, 1}, {with_text, 1, 0, 0}, {bare, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SSRPARM.DE.NestLevel = c.nest;
    SSRMODE.RCSSR[2] = c.before;
    const int32_t comptr[2] = {c.group.mno, c.group.hp};
    SSR_ssr1_Arrow2_Rcssr(comptr);
    EXPECT_EQ(SSRMODE.RCSSR[2], c.after) << c.group.hp << " " << c.nest;
  }
  SSRPARM.DE.NestLevel = 0;
  SSRMODE.RCSSR[2] = 0;
}

// Measuring a dimension text widens its extent along the dimension line
// (the set's line of subtype 1) by the corners of the measured block.
TEST_F(RoadMark, DimensionTextExtentAlongItsLine) {
  const ELMPTR text = text_ab();
  ASSERT_NE(text.hp, 0);
  const ELMPTR along_x = store(3015, {0, 0, 0, 0}, 1);
  make_set(along_x, {store(2, line(0, 0, 0, 30), 0).hp, store(2, line(0, 0, 30, 0), 1).hp});
  const ELMPTR along_y = store(3015, {0, 0, 0, 0}, 1);
  make_set(along_y, {store(2, line(0, 0, 0, 30), 1).hp});
  const ELMPTR no_line = store(3015, {0, 0, 0, 0}, 1);
  make_set(no_line, {store(2, line(0, 0, 0, 30), 0).hp});
  double rect[4], info[4];
  (void)SSR_ssr_GetNoteInfo(text, rect, info);
  // The corners of the one block; the line along y runs upwards (a = -1), so
  // the projection is y itself.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const auto& p : SSRPARM.NoteRect2)
    x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
  ASSERT_LT(x0 + 4, x1);  // two characters wide
  ASSERT_LT(y0 + 4, y1);
  ASSERT_GE(x0, rect[0] - 1e-9);
  ASSERT_LE(y1, rect[3] + 1e-9);
  const struct {
    ELMPTR set;
    int32_t flag;
    double lo, hi;
  } cases[] = {
      {along_x, 1, x0, x1},
      {along_y, 1, y0, y1},
      {no_line, 1, -99, 99},
      {along_x, 0, -99, 99},
  };
  for (const auto& c : cases) {
    SSRPARM.DE.ParPtr[0] = c.set.mno, SSRPARM.DE.ParPtr[1] = c.set.hp;
    SSRPARM.DimlexFlag = c.flag;
    SSRPARM.RectMinMaxD[0] = -99, SSRPARM.RectMinMaxD[1] = 99;
    (void)SSR_ssr_GetNoteInfo(text, rect, info);
    EXPECT_NEAR(SSRPARM.RectMinMaxD[0], c.lo, 1e-9) << c.set.hp << " " << c.flag;
    EXPECT_NEAR(SSRPARM.RectMinMaxD[1], c.hi, 1e-9) << c.set.hp << " " << c.flag;
  }
  SSRPARM.DimlexFlag = 0;
  SSRPARM.DE.ParPtr[0] = SSRPARM.DE.ParPtr[1] = 0;
}

// The datum letter gets its box: a closed polyline centred on the letter,
// the character height above and below its point.
TEST_F(RoadMark, DatumLetterGetsItsBox) {
  const ELMPTR text = text_ab();
  make_set(store(3018, {0, 0, 0, 0}, 9), {store(2, line(0, 0, 5, 0), 7).hp, text.hp});
  (void)walk();
  const std::vector<std::vector<double>> polys = polylines();
  ASSERT_EQ(polys.size(), 1u);
  const std::vector<double>& p = polys[0];
  ASSERT_EQ(p.size(), 10u);
  EXPECT_EQ(p[0], p[8]);
  EXPECT_EQ(p[1], p[9]);
  EXPECT_NEAR(p[1], 15, 1e-9);
  EXPECT_NEAR(p[5], 5, 1e-9);
  EXPECT_NEAR((p[0] + p[2]) / 2, 10, 1e-9);
  EXPECT_NEAR(p[2] - p[0], p[4] - p[6], 1e-9);
  EXPECT_GT(p[2] - p[0], 2.9);
}

// A break line's polyline: 1 + 32 points for a side of 10 (the spacing count
// trunc(sqrt(10.24) * 10)), pushed sideways by the wiggle pattern times the
// side's wiggle (10 x 0.1). A side's count stops at 10,000 (a side of
// 1,000,000): a side of 999,000 keeps its own 9994, one of 4,000,000 and one
// of 1e20 (past any 32-bit count) take 10,000. A break line of another
// subtype and one with a single point draw nothing.
TEST_F(RoadMark, BreakLinesWiggleAlongTheirSides) {
  store(25, {0.1, 0, 0, 10, 0});
  store(25, {0.1, 0, 20, 999000, 20});
  store(25, {0.1, 0, 30, 4e6, 30});
  store(25, {0.1, 0, 40, 1e20, 40});
  store(25, {0.1, 0, 50, 10, 50}, 1);
  store(25, {0.1, 0, 60});
  EXPECT_TRUE(walk().empty());
  const std::vector<std::vector<double>> polys = polylines();
  ASSERT_EQ(polys.size(), 4u);
  const std::vector<double>& p = polys[0];
  ASSERT_EQ(p.size(), 2u * 33);
  EXPECT_EQ(p[0], 0.0);
  EXPECT_EQ(p[1], 0.0);
  EXPECT_EQ(p[64], 10.0);
  EXPECT_EQ(p[65], 0.0);
  const double pattern[6] = {1, 2, 3, 2, 1, 0};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NEAR(p[2 * i], 10.0 * i / 32, 1e-9) << i;
    EXPECT_NEAR(p[2 * i + 1], pattern[i - 1], 1e-9) << i;
  }
  const struct {
    double y, end;
    size_t points;
  } longer[] = {{20, 999000, 9995}, {30, 4e6, 10001}, {40, 1e20, 10001}};
  for (size_t k = 0; k < 3; ++k) {
    const std::vector<double>& q = polys[k + 1];
    ASSERT_EQ(q.size(), 2 * longer[k].points) << longer[k].end;
    EXPECT_EQ(q[1], longer[k].y);
    EXPECT_EQ(q[q.size() - 2], longer[k].end);
    EXPECT_NEAR(q[2], longer[k].end / double(longer[k].points - 1), longer[k].end * 1e-9) << longer[k].end;
  }
}

// A rectangle mark holds its five corners in data doubles 1 to 10 (double 0
// is not a corner): drawn as stored, after a move and after a mirror, which
// read and write the same doubles.
TEST_F(RoadMark, RectangleCornersFromTheirOwnDoubles) {
  const std::vector<double> corners = {50, 48, 56, 48, 56, 52, 50, 52, 50, 48};
  std::vector<double> data = {7};
  data.insert(data.end(), corners.begin(), corners.end());
  store(2002, data, 6, 0);
  store(2002, data, 6, 1);  // another style: nothing drawn
  const ELMPTR moved = store(2002, data, 6, 0);
  const double from[5] = {0, 0, 1, 0, 1}, to[5] = {100, 0, 1, 0, 1};
  C_geom_telem(from, to, moved);
  const ELMPTR mirrored = store(2002, data, 6, 0);
  const double x_axis[7] = {0, 0, 1, 0, 1, 0, 0};
  ASSERT_EQ(C_fkgp1_flpelm(0, x_axis, mirrored, mirrored), 0);
  (void)walk();
  const std::vector<std::vector<double>> polys = polylines();
  ASSERT_EQ(polys.size(), 3u);
  const std::vector<double> shifted = {150, 48, 156, 48, 156, 52, 150, 52, 150, 48};
  const std::vector<double> below = {50, -52, 56, -52, 56, -48, 50, -48, 50, -52};
  for (const auto& [got, want] : {std::pair{polys[0], corners}, {polys[1], shifted}, {polys[2], below}}) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
  }
}

// A section line (3018/12) draws its path line of sub type 0 as a polyline
// and, for its multi-line of sub type 1, the end strokes of every segment,
// its vertices read after the vertex count; a zero-length segment stops
// the multi-line, so the segment after it gets no strokes.
TEST_F(RoadMark, SectionLineMultiLineIsReadFromItsVertexCount) {
  const ELMPTR path = store(2, line(0, 40, 30, 40), 0);
  const ELMPTR multi = store(21, {4, 0, 0, 20, 0, 20, 0, 20, 20}, 1);
  make_set(store(3018, {0, 0, 0, 0}, 12), {path.hp, multi.hp});
  (void)walk();
  const std::vector<std::vector<double>> want = {{0, 40, 30, 40}, {0, 0, 8, 0}, {12, 0, 20, 0}};
  const std::vector<std::vector<double>> got = polylines();
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    ASSERT_EQ(got[k].size(), want[k].size()) << k;
    for (size_t i = 0; i < want[k].size(); ++i) EXPECT_NEAR(got[k][i], want[k][i], 1e-9) << k << " " << i;
  }
}
