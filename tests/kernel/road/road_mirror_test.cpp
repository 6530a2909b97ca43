// Element mirroring and the text rules of the instance expansion, on
// elements stored in a hand-built model: lines keep their start, arcs and
// full circles, stand-alone and dimension texts, dittos mirrored twice,
// rectangles moved, short blocks refused; a mirrored symbol's and ditto's
// texts, and points copied from parts only.
#include "../elements/hand_model.h"
#include "road_env.h"
#include "roadfix.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "expand.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "units.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kXAxis[7] = {0, 0, 1, 0, 1, 0, 0};
const double kYAxis[7] = {0, 0, 0, 1, 1, kPi / 2, kPi};

std::vector<int32_t> words(const std::vector<double>& d) {
  std::vector<int32_t> w(d.size() * 2);
  if (!d.empty()) std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  return w;
}
ELMPTR store(int32_t type, std::vector<int32_t> w, int32_t sub = 0, int32_t end1 = 0, int32_t end2 = 0) {
  int32_t hd[8] = {type, sub, 1, 1, 0, 5, end1, end2};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  EXPECT_EQ(err, 0) << type;
  return p;
}
std::vector<double> doubles(ELMPTR e, int32_t n) {
  std::vector<double> d(size_t(n), 0.0);
  EXPECT_EQ(C_mgqry_retrve(e, n, 0, d.data()), 0);
  return d;
}
// A text at (x, y): height h, width w, spacing s, vertical spacing vs, the
// packed word of angle and horizontal position code.
ELMPTR text(double x, double y, int32_t angle, int32_t hpos = 1, double h = 2, double w = 1.5, double s = 0.5,
            double vs = 1) {
  std::vector<int32_t> t(17, 0x20202020);
  auto put = [&](int byte, double v) { std::memcpy(reinterpret_cast<char*>(t.data()) + byte, &v, 8); };
  put(0, h), put(12, x), put(20, y), put(28, w), put(40, s), put(48, vs), put(56, 0.0);
  t[2] = int32_t(uint32_t(hpos) << 20 | (uint32_t(angle) & 0xFFFF));
  t[9] = 0;
  return store(ELM_TEXT, t, 10);
}
struct TextState {
  double x, y, h, w, s, vs;
  int32_t angle, hpos;
};
TextState read_text(ELMPTR e) {
  int32_t t[16] = {};
  EXPECT_EQ(C_mgqry_retrve_l(e, 16, 0, t), 0);
  auto get = [&](int word) {
    double v;
    std::memcpy(&v, &t[word], 8);
    return v;
  };
  int32_t ang = 0, font = 0, scl = 0, trn = 0, just = 0, hpos = 0, vpos = 0;
  C_meqry_txtp2(1, &t[2], &ang, &font, &scl, &trn, &just, &hpos, &vpos);
  return {get(3), get(5), get(0), get(7), get(10), get(12), ang, hpos};
}
ELMPTR detail() {
  const ELMPTR d = roadfix::new_detail();
  EXPECT_NE(d.hp, 0);
  return d;
}
ELMPTR instance(int32_t type, double x, double y, int32_t mirror, int32_t ref) {
  std::vector<int32_t> w = words({x, y, 1, 0, 1});
  w.push_back(mirror);
  w.push_back(ref);
  return store(type, w);
}

class Mirror : public RoadHome {
 protected:
  void SetUp() override {
    RoadHome::SetUp();
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    roadfix::Drawing d;
    d.lines = 0;
    ASSERT_NE(roadfix::build_model(d), 0);
    MODEL.mcurv = 49;
    MODEL.mcurd = 0;
  }
  // The copies the expansion made of the detail's members, in order.
  std::vector<ELMPTR> expand(ELMPTR inst) {
    (void)C_mgqry_update(1);
    (void)C_mltmi_mitrvs(1, 0, 1);  // the active model, as the break-up sets it
    EXPECT_EQ(C_fksy1_ccvvtt(inst), 0);
    std::vector<ELMPTR> got;
    ELMPTR n{0, 0};
    for (C_mgqry_lstnx(n, &n); n.hp != 0; C_mgqry_lstnx(n, &n)) got.push_back(n);
    return got;
  }
};

}  // namespace

TEST_F(Mirror, LinesKeepTheirStartAndArcsTheirTurn) {
  const double A = 0, B = 1;  // line (0, 1)-(4, 1): normal (0, 1), distance 1
  const ELMPTR l = store(ELM_LINE, words({A, B, 1, 0, 4}));
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, l, l), 0);
  double p1[2], p2[2], v1[2], v2[2];
  int32_t iret = 1;
  C_mgqry_endpts(l, p1, p2, v1, v2, &iret);
  EXPECT_NEAR(p1[0], 0, 1e-12);
  EXPECT_NEAR(p1[1], -1, 1e-12);
  EXPECT_NEAR(p2[0], 4, 1e-12);
  EXPECT_NEAR(p2[1], -1, 1e-12);

  struct Case {
    double a1, a2;
    const double* axis;
    double w1, w2;
  };
  const Case cases[] = {
      {0, 2 * kPi, kXAxis, 0, 2 * kPi},      // a full circle stays
      {0, kPi / 2, kXAxis, -kPi / 2, 0},     // about the x-axis
      {0, kPi / 2, kYAxis, kPi / 2, kPi},    // about the y-axis
      {3, 3.5, kXAxis, 2 * kPi - 3.5, 2 * kPi - 3},  // brought into -pi..pi
  };
  for (const Case& c : cases) {
    const ELMPTR arc = store(ELM_ARC, words({1, 2, 3, c.a1, c.a2}), 0, 7, 9);
    ASSERT_EQ(C_fkgp1_flpelm(0, c.axis, arc, arc), 0);
    const std::vector<double> d = doubles(arc, 5);
    EXPECT_NEAR(d[3], c.w1, 1e-12) << c.a1 << " " << c.a2;
    EXPECT_NEAR(d[4], c.w2, 1e-12) << c.a1 << " " << c.a2;
    EXPECT_NEAR(d[2], 3, 1e-12);
    EXPECT_EQ(C_mgqry_gethend1(arc), 9);  // end conditions exchanged
    EXPECT_EQ(C_mgqry_gethend2(arc), 7);
  }
}

TEST_F(Mirror, TextRulesStandAloneAndInDimensions) {
  const ELMPTR alone = text(10, 5, 300, 1);
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, alone, alone), 0);
  TextState t = read_text(alone);
  EXPECT_NEAR(t.x, 10, 1e-12);
  EXPECT_NEAR(t.y, -5, 1e-12);
  EXPECT_EQ(t.angle, 300);
  EXPECT_EQ(t.hpos, 1);

  struct Case {
    int32_t angle;
    const double* axis;
    int32_t want;
  };
  const Case cases[] = {{0, kYAxis, 0}, {0, kXAxis, 0}, {3601, kYAxis, 0}, {-1, kYAxis, 0}, {899, kXAxis, 900}};
  for (const Case& c : cases) {
    const ELMPTR member = text(0, 0, c.angle, 1);
    make_set(store(ELM_DIMENSION, words({0, 0}), 1), {member.hp});
    ASSERT_EQ(C_fkgp1_flpgeo(0, c.axis, member, member, std::vector<int32_t>{ELM_TEXT, 10}.data()), 0);
    t = read_text(member);
    EXPECT_EQ(t.angle, c.want) << c.angle;
    EXPECT_EQ(t.hpos, 3) << c.angle;  // 4 - hpos
  }
}

TEST_F(Mirror, DittosFlipTwiceRectanglesMoveShortBlocksRefused) {
  const ELMPTR dit = instance(ELM_DITTO, 3, 4, 0, 0);
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, dit, dit), 0);
  int32_t flag = -1;
  ASSERT_EQ(C_mgqry_retrve_l(dit, 1, 10, &flag), 0);
  EXPECT_EQ(flag, 1);
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, dit, dit), 0);
  ASSERT_EQ(C_mgqry_retrve_l(dit, 1, 10, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_NEAR(doubles(dit, 2)[1], 4, 1e-12);

  // Rectangle (1, 1)-(3, 2): moved to the mirrored midpoint, not reflected.
  const ELMPTR rect = store(ELM_SYMBOL, words({0, 1, 1, 3, 1, 3, 2, 1, 2, 1, 1}), 6);
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, rect, rect), 0);
  const std::vector<double> r = doubles(rect, 11);
  const std::vector<double> want = {1, -2, 3, -2, 3, -1, 1, -1, 1, -2};
  for (int k = 0; k < 10; ++k) EXPECT_NEAR(r[size_t(k + 1)], want[size_t(k)], 1e-12) << k;

  // A line of two doubles: status 1, nothing written.
  const ELMPTR shortl = store(ELM_LINE, words({0, 1}));
  EXPECT_EQ(C_fkgp1_flpelm(0, kXAxis, shortl, shortl), 1);
  EXPECT_EQ(doubles(shortl, 2), (std::vector<double>{0, 1}));
}

TEST_F(Mirror, MirroredInstancesCorrectTheirTexts) {
  // A mirrored symbol: width and spacing change sign, 300 becomes 2100
  // and 2000 becomes 200 (a stand-alone text keeps that under the mirror).
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  text(0, 1, 300);
  text(0, 2, 2000);
  MODEL.mcurd = 0;
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list), 0);
  (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, d.hp);  // symbol 1
  std::vector<ELMPTR> got = expand(instance(ELM_SYMBOL, 10, 10, 1, 1));
  ASSERT_EQ(got.size(), 2u);
  TextState t = read_text(got[0]);
  EXPECT_EQ(t.angle, 2100);
  EXPECT_NEAR(t.w, -1.5, 1e-6);
  EXPECT_NEAR(t.s, -0.5, 1e-6);
  EXPECT_NEAR(t.h, 2, 1e-6);
  EXPECT_NEAR(t.y, 9, 1e-9);
  EXPECT_EQ(read_text(got[1]).angle, 200);

  // A mirrored ditto: vertical spacing -(2 x height + spacing) = -5.
  const ELMPTR d2 = detail();
  MODEL.mcurd = d2.hp;
  text(0, 0, 0, 1, 2, 1.5, 0.5, 1);
  MODEL.mcurd = 0;
  got = expand(instance(ELM_DITTO, 0, 0, 1, d2.hp));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NEAR(read_text(got[0]).vs, -5, 1e-6);
}

TEST_F(Mirror, PointsAreCopiedFromPartsOnly) {
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  store(ELM_POINT, words({1, 2}));
  MODEL.mcurd = 0;
  EXPECT_TRUE(expand(instance(ELM_DITTO, 0, 0, 0, d.hp)).empty());
  const std::vector<ELMPTR> got = expand(instance(ELM_PART, 5, 5, 0, d.hp));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(C_mgqry_getgt(got[0]), ELM_POINT);
  EXPECT_NEAR(doubles(got[0], 2)[0], 1, 1e-12);  // a part's members are not moved
}

TEST_F(Mirror, DriverExpandsOnlyTheChosenKinds) {
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  store(ELM_LINE, words({0, 1, 1, 0, 4}));  // (0, 1)-(4, 1)
  MODEL.mcurd = 0;
  const ELMPTR mirrored = instance(ELM_DITTO, 100, 0, 1, d.hp);
  const ELMPTR plain = instance(ELM_DITTO, 200, 0, 0, d.hp);
  const ELMPTR undefined = instance(ELM_SYMBOL, 300, 0, 0, 9);
  store(ELM_POINT_2008, words({0, 0}));  // a frame: erased by any run
  (void)C_mgqry_update(1);
  auto alive = [](ELMPTR e) {
    int32_t err = 1;
    C_mgqry_ptrchk(e, &err);
    return err == 0;
  };
  const int32_t m = MD.cmno;
  ASSERT_EQ(C_Expand(m, EXPAND_DITTO | EXPAND_SYMBOL), 0);
  EXPECT_FALSE(alive(mirrored));
  EXPECT_TRUE(alive(plain));
  EXPECT_TRUE(alive(undefined));  // neither expanded nor erased
  // The mirrored ditto's line, reflected about y = 0, in the view.
  int32_t lines = 0, frames = 0;
  ELMPTR e{0, 0};
  MODEL.mcurd = 0;
  C_mgoper_rstrvs();
  (void)C_mltmi_mitrvs(1, 0, 1);
  for (C_mgqry_nexte(e, &e); e.hp != 0; C_mgqry_nexte(e, &e)) {
    frames += C_mgqry_getgt(e) == ELM_POINT_2008;
    if (C_mgqry_getgt(e) != ELM_LINE) continue;
    double p1[2], p2[2], v1[2], v2[2];
    int32_t iret = 1;
    C_mgqry_endpts(e, p1, p2, v1, v2, &iret);
    EXPECT_NEAR(p1[0], 100, 1e-9);
    EXPECT_NEAR(p1[1], -1, 1e-9);
    EXPECT_NEAR(p2[0], 104, 1e-9);
    ++lines;
  }
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(frames, 0);
}

// In a mirrored symbol only a text standing alone is given the half turn;
// a text of a group or a dimension takes the mirror's own text rule: the
// group's text keeps its angle, the dimension's text keeps its reading
// direction.
TEST_F(Mirror, TextsOfCompoundsInAMirroredSymbolAreNotTurned) {
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  const ELMPTR group_text = text(0, 1, 0);
  make_set(store(ELM_DIM_GROUP_3019, words({0, 0}), 12), {group_text.hp});
  const ELMPTR dim_level = text(0, 2, 0), dim_upright = text(0, 3, 900);
  make_set(store(ELM_DIMENSION, words({0, 0}), 1), {dim_level.hp, dim_upright.hp});
  text(0, 4, 300);  // standing alone
  MODEL.mcurd = 0;
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list), 0);
  (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, d.hp);  // symbol 1
  std::vector<int32_t> angles(5, -1);  // by the text's place before the mirror (y 1 to 4)
  for (ELMPTR e : expand(instance(ELM_SYMBOL, 10, 10, 1, 1))) {
    if (C_mgqry_getgt(e) != ELM_TEXT) continue;
    const TextState t = read_text(e);
    const long place = std::lround(10 - t.y);
    ASSERT_TRUE(place >= 1 && place <= 4) << t.y;
    angles[size_t(place)] = t.angle;
  }
  EXPECT_EQ(angles[1], 0);     // the group's text
  EXPECT_EQ(angles[2], 0);     // the dimension's level text
  EXPECT_EQ(angles[3], 900);   // as the dimension text rule leaves it (not -900)
  EXPECT_EQ(angles[4], 2100);  // standing alone: the half turn
}

// A section line (3018/12) moves its straight path lines to the mirrored
// place keeping their direction and reflects its other members; a datum
// target (3018/10) reflects all its lines.
TEST_F(Mirror, SectionLinesAndDatumTargetsKeepTheirOwnShape) {
  auto line_from = [](double x1, double y1, double x2, double y2, int32_t sub) {
    const double len = std::hypot(x2 - x1, y2 - y1), A = -(y2 - y1) / len, B = (x2 - x1) / len;
    return store(ELM_LINE, words({A, B, A * x1 + B * y1, x1 * B - y1 * A, x2 * B - y2 * A}), sub);
  };
  auto ends = [](ELMPTR l) {
    double p1[2], p2[2], v1[2], v2[2];
    int32_t iret = 1;
    C_mgqry_endpts(l, p1, p2, v1, v2, &iret);
    EXPECT_EQ(iret, 0);
    return std::vector<double>{p1[0], p1[1], p2[0], p2[1]};
  };
  auto expect_ends = [&](ELMPTR l, std::vector<double> want, const char* what) {
    const std::vector<double> got = ends(l);
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " " << i;
  };
  const ELMPTR path = line_from(0, 0, 10, 5, 0), stroke = line_from(0, 0, 0, 8, 8);
  const ELMPTR section = store(ELM_COMPOUND, words({0, 0}), 12);
  make_set(section, {stroke.hp, path.hp});
  const ELMPTR leader = line_from(0, 0, 10, 5, 0);
  const ELMPTR target = store(ELM_COMPOUND, words({0, 0}), 10);
  make_set(target, {leader.hp});
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, section, section), 0);
  ASSERT_EQ(C_fkgp1_flpelm(0, kXAxis, target, target), 0);
  expect_ends(path, {0, -5, 10, 0}, "section path: moved, same direction");
  expect_ends(stroke, {0, 0, 0, -8}, "section end stroke: reflected");
  expect_ends(leader, {0, 0, 10, -5}, "datum target line: reflected");
}
