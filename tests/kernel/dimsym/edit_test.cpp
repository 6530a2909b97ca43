// The dimension edits on a real model: the arrow of an ISO/ANSI radius
// moving with its text.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "ssrmode.h"
#include "units.h"
#include "../elements/store_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

void setup(int32_t standard) {
  UNITS.upi = 25.4;
  C_utdim_dminit(11, 0);
  C_utdim_stdimtyp(standard);
  DMDTA.funits = 1, DMDTA.idcp = 0, DMDTA.witend = 1, DMDTA.gapcod = 0, DMDTA.toofar = 2.0, DMDTA.flptol = 0.0;
  DMDTA.txtht = DMDEF.txtht = 3.5;
  DMDTA.rbflg = 0;
  VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 5.0, VGPF2.dimext = 0.5;
  DMCM2.mode = 0;
  SSRMODE.RCSSR[3] = 0;
}

ELMPTR make(int32_t kind, std::vector<double> arr) {
  arr.resize(kDimArrayLength, 0.0);
  ELMPTR g{};
  int32_t iret = -1;
  C_fkdm2_makdim(1, 0, kind, arr.data(), &g, &iret);
  EXPECT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  return g;
}

void text_point(ELMPTR t, double* p) {
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(1, t, tt, jgeo, prm, &n, chars, &iret);
  p[0] = jgeo[0], p[1] = jgeo[1];
}

}  // namespace

// The arrow of a 3016 radius (centre (10, 10), radius 10) follows its text
// about the circle: on the side facing the knee, or on the far side when
// the witness passed through the circle; the witness points at the centre.
TEST(DimArrow, ArrowTravelsAlongTheCircleWithTheText) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    double p1x, p1y, dx, dy;  // the arrow point and the witness direction
    int32_t side;             // +1 the arrow faces the knee, -1 the far side
  } cases[] = {{16, 18, 0.6, 0.8, 1},   // the witness leaves the circle at the arrow
               {4, 2, 0.6, 0.8, -1},    // it passed through the circle
               {10, 20, 1, 0, 1}};      // a tangent: near
  for (const Case& c : cases) {
    setup(1);
    const ELMPTR g = make(25, {30, 25, 10, c.p1x, c.p1y, c.dx, c.dy});
    // The circle in the set data (a witness through it is made by hand).
    const double circle[3] = {10, 10, 10};
    ASSERT_EQ(dimset::replace(g, 2, 3, circle), 0);
    const double to[2] = {-20, 30};
    ASSERT_EQ(C_fkdm1_chgasarw(g, to), 0) << c.p1x;
    C_fkdm2_dmprim(g);
    const DMSPC_ROLES& r = DMSPC.u3.s3;
    double t[2];
    text_point(r.txtptr, t);
    EXPECT_NEAR(t[0], -20, 1e-9);
    EXPECT_NEAR(t[1], 30, 1e-9);
    double a[2], b[2], v1[2], v2[2];
    int32_t iret = 0;
    C_mgqry_endpts(r.wit1, a, b, v1, v2, &iret);
    EXPECT_NEAR(std::hypot(a[0] - 10, a[1] - 10), 10, 1e-9) << c.p1x;  // on the circle
    const double dir[2] = {b[0] - a[0], b[1] - a[1]}, out[2] = {a[0] - 10, a[1] - 10};
    EXPECT_NEAR(dir[0] * out[1] - dir[1] * out[0], 0, 1e-6) << c.p1x;  // aimed at the centre
    EXPECT_EQ((dir[0] * out[0] + dir[1] * out[1]) > 0 ? 1 : -1, c.side) << c.p1x;
    EXPECT_NEAR(b[1], 30, 1e-9);  // the knee at the text's height, toward the circle
    EXPECT_GT(b[0], -20);
    EXPECT_EQ(C_mgqry_getsgt(g), 25);
  }
  // A text point that is not a number: a code, nothing changed.
  setup(1);
  const ELMPTR g = make(25, {30, 25, 10, 16, 18, 0.6, 0.8});
  double before[5], after[5];
  C_mgqry_retrve(DMSPC.u3.s3.wit1, 5, 0, before);
  const double nan[2] = {std::nan(""), 0};
  EXPECT_NE(C_fkdm1_chgasarw(g, nan), 0);
  C_mgqry_retrve(DMSPC.u3.s3.wit1, 5, 0, after);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(before[i], after[i]);
}

// A text level with the centre: the radial line is horizontal, so the knee
// direction comes from the text point and its shifted point. Left of the
// circle (angle pi) the shift is zero and the direction is (1, 0); right of
// it the shift of r gives (-1, 0). The knee lies 5 character widths plus half
// the text (25 here) from the text point that way, so a text 30 from the
// centre has its knee inside the circle: the arrow on the near crossing and
// the witness turned inward, toward the knee. A text farther off keeps the
// witness outward.
TEST(DimArrow, TextLevelWithTheCentre) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    double tx;     // the new text point (tx, 10)
    double arrow;  // x of the arrow point on y = 10
    double dir;    // x of the witness direction
  } cases[] = {{-20, 0, 1}, {40, 20, -1}, {-60, 0, -1}};
  for (const Case& c : cases) {
    setup(1);
    const ELMPTR g = make(25, {30, 25, 10, 16, 18, 0.6, 0.8});
    const double circle[3] = {10, 10, 10};
    ASSERT_EQ(dimset::replace(g, 2, 3, circle), 0);
    const double to[2] = {c.tx, 10};
    ASSERT_EQ(C_fkdm1_chgasarw(g, to), 0) << c.tx;
    C_fkdm2_dmprim(g);
    double a[2], b[2], v1[2], v2[2];
    int32_t iret = 0;
    C_mgqry_endpts(DMSPC.u3.s3.wit1, a, b, v1, v2, &iret);
    EXPECT_NEAR(a[0], c.arrow, 1e-9) << c.tx;
    EXPECT_NEAR(a[1], 10, 1e-9) << c.tx;
    EXPECT_NEAR(b[1], 10, 1e-9) << c.tx;
    EXPECT_GT((b[0] - a[0]) * c.dir, 0) << c.tx;
  }
}

namespace {
int32_t text_angle_of(ELMPTR t) {
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(2, t, tt, jgeo, prm, &n, chars, &iret);
  return prm[5];
}
std::vector<double> data_of(ELMPTR e) {
  std::vector<double> d(5);
  C_mgqry_retrve(e, 5, 0, d.data());
  return d;
}
constexpr double kDeg = 3.14159265358979323846 / 180;
}  // namespace

TEST(DimLeader, PutOnTakenOffMirrored) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const std::vector<double> linear = {20, 10, 40, 0, 0, 40, 0, 0, 1};
  // Refusals: no leader to take off or mirror, a leader already there, the
  // one-extension-line radius kinds.
  ELMPTR g = make(1, linear);
  double arr[8] = {30, 30, 60 * kDeg, 0, 0, 0};
  int32_t iret = -1;
  for (int32_t opt : {2, 5}) {
    C_fkdm1_chgldr(opt, g, arr, &iret);
    EXPECT_EQ(iret, 9) << opt;
  }
  // Upright text angles: a tail at 100 degrees reads at 2800, at 200 at 200.
  for (auto [tail, tenths] : {std::pair{100.0, 2800}, {200.0, 200}, {30.0, 300}}) {
    g = make(1, linear);
    double a[8] = {30, 30, 60 * kDeg, tail * kDeg, 0, 0};
    C_fkdm1_chgldr(1, g, a, &iret);
    ASSERT_EQ(iret, 0) << tail;
    C_fkdm2_dmprim(g);
    ASSERT_NE(r.ldrptr.hp, 0);
    ASSERT_NE(r.ltlptr.hp, 0);
    EXPECT_EQ(C_mgqry_getsgt(r.ldrptr), 4);
    EXPECT_EQ(C_mgqry_getsgt(r.ltlptr), 5);
    EXPECT_EQ(text_angle_of(r.txtptr), tenths) << tail;
  }
  double again[8] = {30, 30, 0, 0, 20, 10};
  C_fkdm1_chgldr(3, g, again, &iret);
  EXPECT_EQ(iret, 9);
  setup(1);
  const ELMPTR rad = make(25, {30, 25, 10, 16, 18, 0.6, 0.8});
  C_fkdm1_chgldr(1, rad, arr, &iret);
  EXPECT_EQ(iret, 9);

  // Mirroring the tail twice gives tail and text back.
  setup(2);
  g = make(1, linear);
  double a[8] = {30, 30, 60 * kDeg, 0, 0, 0};
  C_fkdm1_chgldr(1, g, a, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  const std::vector<double> tail0 = data_of(r.ltlptr);
  double t0[2], t1[2], t2[2];
  text_point(r.txtptr, t0);
  C_fkdm1_chgldr(5, g, a, &iret);
  ASSERT_EQ(iret, 0);
  text_point(r.txtptr, t1);
  EXPECT_GT(std::hypot(t1[0] - t0[0], t1[1] - t0[1]), 1.0);
  C_fkdm1_chgldr(5, g, a, &iret);
  ASSERT_EQ(iret, 0);
  text_point(r.txtptr, t2);
  EXPECT_NEAR(t2[0], t0[0], 1e-9);
  EXPECT_NEAR(t2[1], t0[1], 1e-9);
  const std::vector<double> tail2 = data_of(r.ltlptr);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(tail2[i], tail0[i], 1e-9) << i;

  // Kind 11: the text taken off its leader lies on the witness half a text
  // length before its end; leader and tail are gone, the end condition kept.
  g = make(11, {30, 20, 10, 0, 0, -0.6, 0.8});
  C_mgrpl_chghend1(r.txtptr, 0);
  C_fkdm1_chgldr(1, g, a, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  const int32_t kept = C_mgqry_gethend1(r.ldrptr);
  C_fkdm1_chgldr(2, g, a, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(r.ldrptr.hp, 0);
  EXPECT_EQ(r.ltlptr.hp, 0);
  EXPECT_EQ(r.wit2.hp, 0);
  EXPECT_EQ(savldr, kept);
  const std::vector<double> w = data_of(r.wit1);
  double half = 0.0;
  C_fkdm2_dmtlen(r.txtptr, &half);
  const double t = w[4] - half;
  double p[2];
  text_point(r.txtptr, p);
  EXPECT_NEAR(p[0], w[2] * w[0] + t * w[1], 1e-9);
  EXPECT_NEAR(p[1], w[2] * w[1] - t * w[0], 1e-9);
}

// The builders' leader kinds get their leader (sub types 4 and 5); kind 35
// aims its extension line at the second point and cuts the witness there.
TEST(DimLeader, LeaderKindsOfTheBuilders) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  DMDTA.rbflg = 0;
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  for (int32_t kind : {19, 20, 33, 34, 35, 36}) {
    const ELMPTR g = make(kind, {40, 20, 30, 0, 0, 30, 0, 0, 1, 0, 0, 50, 30});
    EXPECT_EQ(C_mgqry_getsgt(g), kind);
    ASSERT_NE(r.ldrptr.hp, 0) << kind;
    ASSERT_NE(r.ltlptr.hp, 0) << kind;
    EXPECT_EQ(DMDTA.rbflg, 0);
    if (kind == 35 || kind == 36) {
      double a[2], b[2], v1[2], v2[2];
      int32_t iret = 0;
      C_mgqry_endpts(r.exptr1, a, b, v1, v2, &iret);
      EXPECT_NEAR(a[0], 30, 1e-9);
      EXPECT_NEAR(b[0], 50, 1e-9) << kind;
      EXPECT_NEAR(b[1], 30, 1e-9) << kind;
    }
  }
}

namespace {
double set_value(ELMPTR g, int32_t at) {
  double v = -99;
  C_meqry_getsdt(g, 1, at, &v);
  return v;
}
// The angle of a line member from the vertical, in degrees.
double from_vertical(ELMPTR e) {
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(e, a, b, v1, v2, &iret);
  return std::atan2(b[0] - a[0], b[1] - a[1]) / kDeg;
}
}  // namespace

// A horizontal dimension of fine type 3020 whose text moves outside its
// extension lines becomes kind 30 with a tail; moved back, kind 1 again.
// A dimension line steeper than 85 degrees never changes form.
TEST(DimMove, LinearDimensionTakesItsTailFormAndBack) {
  ASSERT_NE(open_empty_model(), 0);
  setup(6);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  ASSERT_EQ(C_utdim_gt5dimgt(g), 3020);
  double to[2] = {60, 20}, old[2] = {};
  int32_t iret = -1;
  C_fkdm2_movdim(1, g, to, old, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(old[0], 20, 1e-9);
  EXPECT_NEAR(old[1], 10, 1e-9);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(C_mgqry_getsgt(g), 30);
  ASSERT_NE(r.talptr.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.talptr), 12);
  double p[2];
  text_point(r.txtptr, p);
  EXPECT_NEAR(p[0], 60, 1e-9);
  EXPECT_NEAR(p[1], 20, 1e-9);
  const std::vector<double> w = data_of(r.wit1);
  EXPECT_NEAR(w[2] * w[1], 10, 1e-9);  // the dimension line keeps its height
  double back[2] = {20, 10};
  C_fkdm2_movdim(1, g, back, old, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(C_mgqry_getsgt(g), 1);
  EXPECT_EQ(r.talptr.hp, 0);

  // A vertical dimension line: moved anywhere, it stays kind 1.
  const ELMPTR v = make(1, {10, 20, 40, 0, 0, 0, 40, 1, 0});
  double far[2] = {30, 70};
  C_fkdm2_movdim(1, v, far, old, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getsgt(v), 1);
}

// Kind 12 goes to the make step, which refuses: 1, the group as it was.
TEST(DimMove, KindTwelveIsLeftAsItWas) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  C_mgrpl_chgsgt(g, 12);
  const std::vector<double> before = data_of(DMSPC.u3.s3.wit1);
  double to[2] = {20, 30}, old[2];
  int32_t iret = -1;
  C_fkdm2_movdim(1, g, to, old, &iret);
  EXPECT_EQ(iret, 1);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(data_of(DMSPC.u3.s3.wit1), before);
  EXPECT_EQ(C_mgqry_getsgt(g), 12);
  double p[2];
  text_point(DMSPC.u3.s3.txtptr, p);
  EXPECT_NEAR(p[1], 10, 1e-9);
}

// A tilt turns both extension lines and ends them on the rebuilt
// dimension line; it is stored, refused out of range or for other kinds,
// and kept when the dimension moves.
TEST(DimMove, TiltAndMoveOfATiltedDimension) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  double slant = 30, was = -1;
  int32_t iret = -1;
  C_fkdm2_dmtilt(g, &slant, &was, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(was, 0, 1e-9);
  EXPECT_EQ(set_value(g, 1), 30.0);
  C_fkdm2_dmprim(g);
  EXPECT_NEAR(from_vertical(r.exptr1), 30, 1e-9);
  EXPECT_NEAR(from_vertical(r.exptr2), 30, 1e-9);
  double a[2], b[2], v1[2], v2[2];
  C_mgqry_endpts(r.exptr2, a, b, v1, v2, &iret);
  const std::vector<double> w = data_of(r.wit1);
  EXPECT_NEAR(w[0] * b[0] + w[1] * b[1], w[2], 1e-9);  // ends on the dimension line
  EXPECT_NEAR(b[1], 10, 1e-9);
  // Asked again, the tilt found is 30.
  double same = 30;
  C_fkdm2_dmtilt(g, &same, &was, &iret);
  EXPECT_NEAR(was, 30, 1e-9);
  // Out of range, or not a linear kind: 9, nothing changed.
  double ninety = 90;
  C_fkdm2_dmtilt(g, &ninety, &was, &iret);
  EXPECT_EQ(iret, 9);
  EXPECT_EQ(set_value(g, 1), 30.0);
  const ELMPTR k4 = make(4, {20, 5, 40, 0, 0, 40, 30});
  C_fkdm2_dmtilt(k4, &slant, &was, &iret);
  EXPECT_EQ(iret, 9);
  // Moved, the dimension keeps its tilt.
  double to[2] = {20, 20}, old[2];
  C_fkdm2_dmprim(g);
  C_fkdm2_movdim(1, g, to, old, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(set_value(g, 1), 30.0);
  EXPECT_NEAR(from_vertical(r.exptr1), 30, 1e-9);
  C_mgqry_endpts(r.exptr1, a, b, v1, v2, &iret);
  EXPECT_NEAR(b[1], 20, 1e-9);
}

namespace {
std::string text_of(ELMPTR t) {
  C_fkdm1_dmbrkt(1, t);
  return std::string(DMTXT.textt, size_t(DMTXT.nchar));
}
}  // namespace

TEST(DimText, OutOfScaleMarkAndRecompute) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  ELMPTR g = make(1, {20, 10, 0, 0, 0, 40, 0, 0, 1});  // value 0
  int32_t iret = -1;
  C_fkdm1_chgtxt(5, g, 0, 99, &iret);
  EXPECT_EQ(iret, 0);  // a value of 0 is not positive: unmarking is allowed
  C_fkdm1_chgtxt(4, g, 0, 99, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(set_value(g, 0), -1e-10);
  EXPECT_EQ(C_utdim_ckoutscl(g), 1);
  C_fkdm1_chgtxt(4, g, 0, 99, &iret);
  EXPECT_EQ(iret, 9);  // already marked
  // An out-of-scale dimension is not recomputed.
  const std::string before = text_of(r.txtptr);
  C_fkdm1_chgtxt(3, g, 2, 99, &iret);
  EXPECT_EQ(iret, 9);
  EXPECT_EQ(text_of(r.txtptr), before);
  C_fkdm1_chgtxt(5, g, 0, 99, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(set_value(g, 0), 1e-10);
  C_fkdm1_chgtxt(5, g, 0, 99, &iret);
  EXPECT_EQ(iret, 9);  // not marked
  C_fkdm1_chgtxt(8, g, 0, 99, &iret);
  EXPECT_EQ(iret, 9);

  // Recomputed with two decimals, a 3015 point dimension's witness grows by
  // the change of the text's half length.
  g = make(11, {30, 20, 10, 0, 0, -0.6, 0.8});
  const std::vector<double> w0 = data_of(r.wit1);
  double h0 = 0, h1 = 0;
  C_fkdm2_dmtlen(r.txtptr, &h0);
  C_fkdm1_chgtxt(3, g, 2, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  const std::string recomputed = text_of(r.txtptr);
  EXPECT_EQ(recomputed.substr(recomputed.size() - 7), "\xFF" "10.00\xFF");
  C_fkdm2_dmtlen(r.txtptr, &h1);
  EXPECT_GT(h1, h0);
  const std::vector<double> w1 = data_of(r.wit1);
  EXPECT_NEAR((w1[4] - w1[3]) - (w0[4] - w0[3]), double(float(h1)) - double(float(h0)), 1e-5);
  // A 3016 group is arranged again: its pieces leave room for the longer text.
  setup(1);
  g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  const double gap0 = data_of(r.wit2)[3] - data_of(r.wit1)[4];
  C_fkdm1_chgtxt(3, g, 3, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_GT(data_of(r.wit2)[3] - data_of(r.wit1)[4], gap0);
}

TEST(DimText, AngleBetweenDegreesAndRadians) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  DMDTA.idcpa = 0;
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double v = 20 * std::sqrt(0.5);
  const ELMPTR g = make(7, {v, v, 45, 10, 0, 10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 0, 3.14159265358979323846 / 4, 0, 0});
  const std::string deg = text_of(r.txtptr);
  ASSERT_NE(deg.find('!'), std::string::npos) << deg;
  int32_t iret = -1;
  C_fkdm1_chgtxt(6, g, 2, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(text_of(r.txtptr), "\xFF" "0.79\xFF" "rad");
  C_fkdm1_chgtxt(6, g, 0, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(text_of(r.txtptr), deg);
  // The radian word after a box mark; nothing to remove gives -1.
  char t[16] = "|12";
  int32_t n = 3;
  EXPECT_EQ(chg_ang(ELMPTR{}, 1, 512, &n, t), 0);
  EXPECT_EQ(std::string(t, size_t(n)), "|rad12");
  EXPECT_EQ(chg_ang(ELMPTR{}, 1, 512, &n, t), 0);  // already there
  EXPECT_EQ(n, 6);
  EXPECT_EQ(chg_ang(ELMPTR{}, 1, 4, &(n = 3), (std::strcpy(t, "|12"), t)), 1);  // cut at maxlen
  EXPECT_EQ(std::string(t, size_t(n)), "|rad");
  n = 6;
  std::strcpy(t, "|rad12");
  EXPECT_EQ(chg_ang(ELMPTR{}, 0, 512, &n, t), 0);
  EXPECT_EQ(std::string(t, size_t(n)), "|12");
  EXPECT_EQ(chg_ang(ELMPTR{}, 0, 512, &n, t), -1);
}

namespace {
void set_text(ELMPTR t, const std::string& bytes) {
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(2, t, tt, jgeo, prm, &n, chars, &iret);
  n = int32_t(bytes.size());
  std::memcpy(chars, bytes.data(), bytes.size());
  C_cptxt_modtxt(3, t, tt, jgeo, prm, &n, chars, &iret);
  ASSERT_EQ(iret, 0);
}
std::string raw_text(ELMPTR t) {
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[8192];
  C_cptxt_brktxt(3, t, tt, jgeo, prm, &n, chars, &iret);
  return std::string(chars, size_t(n));
}
// Two texts of tole_txt: the upper at byte 0, the lower at byte 17.
std::string tolerances(const std::string& up, const std::string& lo) {
  std::string t(34, '\0');
  t.replace(0, std::min(up.size(), size_t(17)), up.substr(0, 17));
  t.replace(17, lo.size(), lo);
  return t;
}
}  // namespace

TEST(DimTolerance, TolerancesAfterTheValue) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  DMDTA.tole_ht[0] = 1, DMDTA.tole_ht[1] = 2;
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const std::string v = "\xFF" "40\xFF";
  struct Case {
    const char* what;
    std::string before;
    int32_t mode, count;
    std::string up, lo;
    int32_t result;
    std::string after;
  } cases[] = {
      {"upper and lower", v, 0, 2, "+0.1", "-0.2", 0, v + "[+0.1$-0.2\x16"},
      {"an older tolerance dropped", v + "[+1$-1\x16", 0, 2, "+0.1", "-0.2", 0, v + "[+0.1$-0.2\x16"},
      {"mode 2 keeps it before", v + "XY", 2, 2, "+0.1", "-0.2", 0, v + "XY[+0.1$-0.2\x16"},
      {"mode 1 keeps it after", v + "XY", 1, 2, "+0.1", "-0.2", 0, v + "[+0.1$-0.2\x16XY"},
      {"a box closes after the value", "|" + v + "|[+1$-1\x16", 0, 2, "+0.1", "-0.2", 0,
       "|" + v + "|[+0.1$-0.2\x16"},
      {"the secondary value kept", v + "$\xFF" "1.57\xFF", 0, 2, "+0.1", "-0.2", 0,
       v + "[+0.1$-0.2\x16$\xFF" "1.57\xFF"},
      {"both texts empty", v, 0, 2, "", "", 300, v},
      // 17 bytes without NUL: the first 16 are taken.
      {"texts cut at 16", v, 0, 2, "+0.12345678901234", "-1", 0, v + "[+0.1234567890123$-1\x16"},
      {"too long", v + std::string(250, 'x'), 1, 2, "+0.1", "-0.2", 7, v + std::string(250, 'x')},
      {"count 1 without text in mode 1", v + "XY", 1, 1, "", "", 0, v + "XY"},
  };
  for (const Case& c : cases) {
    const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
    set_text(r.txtptr, c.before);
    const int32_t put = KANJI.putsgt;
    const std::string tt = tolerances(c.up, c.lo);
    EXPECT_EQ(C_fkdm1_settole(c.mode, g, c.count, tt.data()), c.result) << c.what;
    C_fkdm2_dmprim(g);
    EXPECT_EQ(raw_text(r.txtptr), c.after) << c.what;
    EXPECT_EQ(KANJI.putsgt, put) << c.what;
  }
  // A single tolerance turns the text into its two-byte form: value,
  // plus-minus sign, "0.1".
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  const std::string tt = tolerances("0.1", "");
  ASSERT_EQ(C_fkdm1_settole(0, g, 1, tt.data()), 0);
  C_fkdm2_dmprim(g);
  const std::string t = raw_text(r.txtptr);
  EXPECT_EQ(NLS_code_aspstxdm(C_mgqry_getsgt(r.txtptr)), 11);
  ASSERT_EQ(t.size(), 8u + 2u + 6u);
  EXPECT_EQ(t.substr(0, 8), std::string("\0\xFF\0" "4\0" "0\0\xFF", 8));
  EXPECT_EQ(t.substr(10), std::string("\0" "0\0.\0" "1", 6));
}

// With a secondary value the switch exchanges the two values and "rad"
// moves with the radian one.
TEST(DimText, SwitchWithASecondaryValueExchangesThem) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double v = 20 * std::sqrt(0.5);
  const ELMPTR g = make(7, {v, v, 45, 10, 0, 10 * std::sqrt(0.5), 10 * std::sqrt(0.5), 0, 3.14159265358979323846 / 4, 0, 0});
  set_text(r.txtptr, "\xFF" "45!\xFF$\xFF" "0.79\xFF" "rad");
  int32_t iret = -1;
  C_fkdm1_chgtxt(6, g, 2, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(raw_text(r.txtptr), "\xFF" "0.79\xFF" "rad$\xFF" "45!\xFF");
  EXPECT_EQ(swap_txt(ELMPTR{}) , 0);  // DMTXT still holds two values
  // The exchanged values are written as they were: no zero suppression.
  DMCM2.mode = 3;
  set_text(r.txtptr, "\xFF" "45.0!\xFF$\xFF" "0.790\xFF" "rad");
  C_fkdm2_dmprim(g);
  C_fkdm1_chgtxt(6, g, 2, 99, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(raw_text(r.txtptr), "\xFF" "0.790\xFF" "rad$\xFF" "45.0!\xFF");
}

// Values that are not numbers and texts beyond the buffers: a code, no
// change.
TEST(DimEdits, BadInputGivesACode) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  const double nan = std::nan("");
  double ldr[8] = {30, nan, 1, 0, 0, 0};
  int32_t iret = -1;
  C_fkdm1_chgldr(1, g, ldr, &iret);
  EXPECT_EQ(iret, 7);
  EXPECT_EQ(r.ldrptr.hp, 0);
  double to[2] = {nan, 5}, old[2] = {};
  C_fkdm2_movdim(1, g, to, old, &iret);
  EXPECT_NE(iret, 0);
  double p[2];
  text_point(r.txtptr, p);
  EXPECT_NEAR(p[0], 20, 1e-9);
  // A text member as long as the store allows (a longer one is cut to 512
  // bytes when written): the tolerance is refused (7), the text kept; a
  // recomputed value stays within the buffers.
  const std::string big = "\xFF" "40\xFF" + std::string(596, 'x');
  set_text(r.txtptr, big);
  const std::string kept = raw_text(r.txtptr);
  ASSERT_EQ(kept.size(), 512u);
  const std::string tt = tolerances("+0.1", "-0.1");
  EXPECT_EQ(C_fkdm1_settole(1, g, 2, tt.data()), 7);
  EXPECT_EQ(raw_text(r.txtptr), kept);
  C_fkdm1_chgtxt(3, g, 2, 99, &iret);
  EXPECT_LE(raw_text(r.txtptr).size(), 512u);
}

// A 3015 leader kind moved along its extension line: the leader's arrow
// moves with the text, its angles stay.
TEST(DimMove, LeaderFollowsItsText) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(19, {40, 20, 30, 0, 0, 30, 0, 0, 1});
  ASSERT_NE(r.ldrptr.hp, 0);
  double a0[2], k0[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.ldrptr, a0, k0, v1, v2, &iret);
  double old_t[2];
  text_point(r.txtptr, old_t);
  double to[2] = {90, 35}, old[2];  // projected on P2's line along n: (30, 35)
  C_fkdm2_movdim(1, g, to, old, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(to[0], 30, 1e-9);
  C_fkdm2_dmprim(g);
  ASSERT_NE(r.ldrptr.hp, 0);
  double a1[2], k1[2], t[2];
  C_mgqry_endpts(r.ldrptr, a1, k1, v1, v2, &iret);
  text_point(r.txtptr, t);
  EXPECT_NEAR(t[0], 30, 1e-9);
  EXPECT_NEAR(t[1], 35, 1e-9);
  EXPECT_NEAR(a1[0] - a0[0], t[0] - old_t[0], 1e-9);
  EXPECT_NEAR(a1[1] - a0[1], t[1] - old_t[1], 1e-9);
  EXPECT_NEAR(std::atan2(k1[1] - a1[1], k1[0] - a1[0]), std::atan2(k0[1] - a0[1], k0[0] - a0[0]), 1e-9);
}

// A dimension with its text on a leader keeps a leader through a tilt,
// made anew from the middle of the tilted dimension line.
TEST(DimMove, TiltRemakesTheLeader) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  double ldr[8] = {35, 25, 60 * kDeg, 0, 0, 0};
  int32_t iret = -1;
  C_fkdm1_chgldr(1, g, ldr, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  const double slant = 30;
  double was = 0;
  C_fkdm2_dmtilt(g, &slant, &was, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  ASSERT_NE(r.ldrptr.hp, 0);
  ASSERT_NE(r.ltlptr.hp, 0);
  double a[2], k[2], v1[2], v2[2];
  C_mgqry_endpts(r.ldrptr, a, k, v1, v2, &iret);
  const double t30 = 10 * std::tan(30 * kDeg);
  EXPECT_NEAR(a[0], 20 + t30, 1e-9);  // the middle of the crossings (t30, 10) and (40 + t30, 10)
  EXPECT_NEAR(a[1], 10, 1e-9);
}

namespace {
int32_t vertical_code(ELMPTR t) {
  int32_t pw = 0, ang = 0, font = 0, scl = 0, trn = 0, just = 0, hpos = 0, vpos = -1;
  C_mgqry_retrve_l(t, 1, 2, &pw);
  C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
  return vpos;
}
}  // namespace

// Kinds 17 and 18 keep the text codes of their fine type through a move.
TEST(DimMove, KindsSeventeenAndEighteenKeepTheirTextCodes) {
  ASSERT_NE(open_empty_model(), 0);
  struct Case {
    int32_t standard, vpos;
  } cases[] = {{2, 0}, {4, 5}, {5, 5}};
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  for (const Case& c : cases) {
    for (const int32_t kind : {17, 18}) {
      setup(c.standard);
      const ELMPTR g = make(kind, {40, 20, 30, 0, 0, 30, 0, 0, 1});
      ASSERT_EQ(C_mgqry_getgt(g), ELM_DIMENSION) << c.standard;
      EXPECT_EQ(vertical_code(r.txtptr), c.vpos) << c.standard << " " << kind;
      double to[2] = {30, 30}, old[2];
      int32_t iret = -1;
      C_fkdm2_movdim(1, g, to, old, &iret);
      ASSERT_EQ(iret, 0) << c.standard << " " << kind;
      C_fkdm2_dmprim(g);
      EXPECT_EQ(vertical_code(r.txtptr), c.vpos) << c.standard << " " << kind << " moved";
    }
  }
}

namespace {
// The two pieces of a 3016 dimension line at height y leave a gap for the
// text at x and carry the end marks on their outer ends.
void expect_pieces_around(ELMPTR g, double x, double y, bool what) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  C_fkdm2_dmprim(g);
  ASSERT_NE(r.wit2.hp, 0) << what;
  EXPECT_EQ(C_mgqry_getsgt(r.wit2), 6) << what;
  double a1[2], b1[2], a2[2], b2[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.wit1, a1, b1, v1, v2, &iret);
  C_mgqry_endpts(r.wit2, a2, b2, v1, v2, &iret);
  EXPECT_LT(std::max(a1[0], b1[0]), x) << what;
  EXPECT_GT(std::min(a2[0], b2[0]), x) << what;
  EXPECT_NEAR(a1[1], y, 1e-9) << what;
  EXPECT_NE(C_mgqry_gethend1(r.wit1), 0) << what;
  EXPECT_NE(C_mgqry_gethend2(r.wit2), 0) << what;
}
}  // namespace

// An ISO/ANSI dimension that carries a tilt is arranged after a move and
// not tilted again: the second piece of its dimension line stays, in the
// group. Tilted by hand first, or carrying the tilt from its drawing.
TEST(DimMove, MovedIsoDimensionKeepsItsSecondPiece) {
  for (const bool by_hand : {false, true}) {
    ASSERT_NE(open_empty_model(), 0);
    setup(1);
    const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
    ASSERT_EQ(C_mgqry_getgt(g), ELM_DIMENSION_3016);
    int32_t iret = -1;
    if (by_hand) {
      double slant = 30, was = -1;
      C_fkdm2_dmtilt(g, &slant, &was, &iret);
      ASSERT_EQ(iret, 0);
    } else {
      const double thirty = 30.0;
      ASSERT_EQ(dimset::replace(g, 1, 1, &thirty), 0);
    }
    ASSERT_EQ(set_value(g, 1), 30.0);
    double to[2] = {20, 20}, old[2];
    C_fkdm2_dmprim(g);
    C_fkdm2_movdim(1, g, to, old, &iret);
    ASSERT_EQ(iret, 0) << by_hand;
    C_fkdm2_dmprim(g);
    expect_pieces_around(g, 20, 20, by_hand);
    // No line or text of the model lies outside the group.
    int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
    C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
    std::vector<ELMPTR> mem(size_t(kids > 0 ? kids : 1));
    if (kids > 0) C_meqry_getmem(g, kids, 0, mem.data());
    for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) {
      int32_t bad = 1;
      C_mgqry_ptrchk(ELMPTR{MD.amno, hp}, &bad);
      const int32_t gt = bad == 0 ? C_mgqry_getgt(ELMPTR{MD.amno, hp}) : 0;
      if (gt != ELM_LINE && gt != ELM_ARC && gt != ELM_TEXT) continue;
      const bool member = std::any_of(mem.begin(), mem.begin() + kids, [&](ELMPTR m) { return m.hp == hp; });
      EXPECT_TRUE(member) << by_hand << " element " << hp;
    }
  }
}

namespace {
int32_t members(ELMPTR g) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
  return kids;
}
}  // namespace

// A leader put on a group that has one already is rewritten in place;
// options 6 and 7 give kinds 9 and 10 their leader forms even then. A
// refused call leaves the group as it was.
TEST(DimLeader, ExistingLeaderIsRewrittenAndARefusalChangesNothing) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const ELMPTR g = make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  double a[8] = {30, 30, 60 * kDeg, 0, 0, 0};
  int32_t iret = -1;
  C_fkdm1_chgldr(1, g, a, &iret);
  ASSERT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  const ELMPTR leader = r.ldrptr, tail = r.ltlptr;
  const int32_t count = members(g);
  double b[8] = {50, 40, 45 * kDeg, 0, 0, 0};
  C_fkdm1_chgldr(1, g, b, &iret);
  EXPECT_EQ(iret, 0);
  C_fkdm2_dmprim(g);
  EXPECT_EQ(r.ldrptr.hp, leader.hp);
  EXPECT_EQ(r.ltlptr.hp, tail.hp);
  EXPECT_EQ(members(g), count);
  double p[2];
  text_point(r.txtptr, p);
  EXPECT_NEAR(p[0], 50, 1e-9);
  EXPECT_NEAR(p[1], 40, 1e-9);

  struct Case {
    int32_t option, kind, becomes;
  } cases[] = {{6, 9, 33}, {6, 10, 34}, {7, 9, 35}, {7, 10, 36}};
  for (const Case& c : cases) {
    const ELMPTR k = make(c.kind, {40, 20, 30, 0, 0, 30, 0, 0, 1});
    double first[8] = {45, 30, 60 * kDeg, 0, 30, 5};
    C_fkdm1_chgldr(1, k, first, &iret);
    ASSERT_EQ(iret, 0) << c.kind;
    C_fkdm2_dmprim(k);
    ASSERT_NE(r.ldrptr.hp, 0);
    double again[8] = {50, 35, 60 * kDeg, 0, 30, 5};
    C_fkdm1_chgldr(c.option, k, again, &iret);
    EXPECT_EQ(iret, 0) << c.option << " " << c.kind;
    EXPECT_EQ(C_mgqry_getsgt(k), c.becomes) << c.option << " " << c.kind;
    C_fkdm2_dmprim(k);
    EXPECT_NE(r.ldrptr.hp, 0);

    // Without the extension line to take the leader from: 9, kind kept.
    const ELMPTR bare = make(c.kind, {40, 20, 30, 0, 0, 30, 0, 0, 1});
    ASSERT_EQ(C_fkdm1_dmdelm(bare, &DMSPC.u3.s3.exptr1), 0);
    C_fkdm2_dmprim(bare);
    ASSERT_EQ(r.exptr1.hp, 0);
    const int32_t before = members(bare);
    C_fkdm1_chgldr(c.option, bare, again, &iret);
    EXPECT_EQ(iret, 9) << c.option << " " << c.kind;
    EXPECT_EQ(C_mgqry_getsgt(bare), c.kind) << c.option;
    EXPECT_EQ(members(bare), before);
  }
}

// A text member whose secondary tail is longer than its part: a changed
// value is written back, the tail cut to its part.
TEST(DimText, SplitAndJoinOfAnOverlongTextRewritesTheMember) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1});
  const std::string ff = "\xFF";
  set_text(r.txtptr, ff + "40" + ff + "$" + ff + "1.57" + ff + std::string(100, 'T'));
  C_fkdm1_dmbrkt(1, r.txtptr);
  std::memcpy(DMTXT.text1, "\xFF" "41\xFF", 4);
  DMTXT.n1 = 4;
  C_fkdm1_dmbrkt(2, r.txtptr);
  EXPECT_EQ(raw_text(r.txtptr), ff + "41" + ff + "$" + ff + "1.57" + ff + std::string(78, 'T'));
}
