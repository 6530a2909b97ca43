// The dimension builders of every family on a real model: each buildable
// kind made from its array, taken apart and rebuilt to the same members;
// the members each family makes; refusals and failed creations.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "geometry.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "nls_code.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"
#include "../elements/store_fixture.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

void setup(int32_t standard) {
  UNITS.upi = 25.4;
  C_utdim_dminit(11, 0);
  C_utdim_stdimtyp(standard);
  DMDTA.funits = 1, DMDTA.idcp = 0, DMDTA.witend = 1, DMDTA.gapcod = 0, DMDTA.toofar = 2.0, DMDTA.flptol = 0.0;
  DMDTA.txtht = DMDEF.txtht = 3.5;
  DMDTA.crtarw = 0, DMDTA.ansiarc = 0, DMDTA.ctrfix = 0, DMDTA.sgapcd = 0;
  VGPF2.dnwid = 3.0, VGPF2.dnhsp = 4.0, VGPF2.dnvsp = 5.0, VGPF2.dimext = 0.5;
  DMCM2.mode = 0;
  SSRMODE.RCSSR[3] = 0;
}

std::vector<double> data_of(ELMPTR e) {
  std::vector<double> d(5);
  C_mgqry_retrve(e, 5, 0, d.data());
  return d;
}

int32_t members(ELMPTR g) {
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(g, &isaset, &kids, &parents, &dtalen);
  return kids;
}

// What a group holds: each table slot's type, sub type and data, the text.
struct Snapshot {
  std::vector<int32_t> heads;
  std::vector<double> data;
  std::string text;
  int32_t count = 0;
};

Snapshot snapshot(ELMPTR g) {
  C_fkdm2_dmprim(g);
  Snapshot s;
  for (int32_t i = 0; i < 12; ++i) {
    const ELMPTR p = DMSPC.u3.dmptrs[i];
    s.heads.push_back(p.hp == 0 ? 0 : C_mgqry_getgt(p) * 100 + C_mgqry_getsgt(p));
    if (p.hp == 0 || i == 4) continue;
    const std::vector<double> d = data_of(p);
    s.data.insert(s.data.end(), d.begin(), d.end());
  }
  s.text.assign(DMTXT.textt, size_t(DMTXT.nchar));
  s.count = members(g);
  return s;
}

struct Kind {
  int32_t kind;
  std::vector<double> arr;
  // The arrangement of a 3016 radius group without a second witness (but
  // kind 13, whose line stays whole, and kind 14, whose bend keeps the
  // centre's direction), and of kinds 42 and 44,
  // keeps only the witness's span from the text on: its decomposition no
  // longer finds the centre or the measured point.
  bool iso_round_trip = true;
};

std::vector<double> full(std::vector<double> v) {
  v.resize(kDimArrayLength, 0.0);
  return v;
}

const double kR45 = std::sqrt(0.5);

// One array for each buildable kind (3015 groups under standard 2, 3016
// under standard 1).
const std::vector<Kind> kKinds = {
    {1, {20, 10, 40, 0, 0, 40, 0, 0, 1}},
    {2, {20, 10, 40, 0, 0, 40, 0, 0, 1}},
    {3, {20, 10, 40, 0, 0, 40, 0, 0, 1}},
    {28, {30, 50, 40, 0, 0, 0, 40, 1, 0, 20, 20}},
    {37, {20, 10, 40, 0, 0, 40, 0, 0, 1, 0, 0, -5, 0, -5, -5, 45, 0, 45, -5}},
    {4, {20, 5, 40, 0, 0, 40, 30}},
    {5, {30, 30, 10, 0, 0, 10, 10, 10}},
    {46, {30, 30, 10, 0, 0, 10, 10, 10}, false},
    {6, {30, 30, 20, 0, 0, 10, 10, 10}},
    {47, {30, 30, 20, 0, 0, 10, 10, 10}, false},
    // Kind 13's text goes to the extension arc's end: the arc point lies on
    // the text's ray, so that the rebuilt witness keeps its direction.
    {13, {30, 30, 10, 10 + 10 * kR45, 10 + 10 * kR45, 10, 10, 10, 12, 12}},
    {14, {30, 30, 10, 12, 9, 10, 10, 10}},
    {15, {30, 30, 10, 20, 10, 10, 10, 10}, false},
    {16, {30, 30, 20, 20, 10, 10, 10, 10, 0, 10}, false},
    {25, {30, 20, 10, 10, 10, 0.6, 0.8}},
    {26, {30, 20, 20, 10, 10, 0.6, 0.8}},
    {7, {20 * kR45, 20 * kR45, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0}},
    {41, {20 * kR45, 20 * kR45, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0, 25, 0, 0, 0, 0, 25}},
    {8, {0, 20, 31.4, 10, 0, -10, 0, 0, 0}},
    {9, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {10, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {17, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {18, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {19, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {33, {40, 20, 30, 0, 0, 30, 0, 0, 1}},
    {11, {30, 20, 10, 0, 0, -0.6, 0.8}},
    {31, {30, 20, 10, 0, 0, -0.6, 0.8, -5, 5}},
    {42, {30, 20, 10, 0, 0, -0.6, 0.8}, false},
    {27, {30, 20, 2, 0, 0, kR45, kR45}},
    {32, {30, 20, 2, 0, 0, kR45, kR45, -5, -10}},
    {44, {30, 20, 2, 0, 0, kR45, kR45}, false},
};

void expect_same(const Snapshot& a, const Snapshot& b, const std::string& what) {
  EXPECT_EQ(a.heads, b.heads) << what;
  EXPECT_EQ(a.text, b.text) << what;
  EXPECT_EQ(a.count, b.count) << what;
  ASSERT_EQ(a.data.size(), b.data.size()) << what;
  for (size_t i = 0; i < a.data.size(); ++i) EXPECT_NEAR(a.data[i], b.data[i], 1e-9) << what << " value " << i;
}

}  // namespace

// Every buildable kind: made, taken apart and rebuilt, it keeps its
// members' data and its text.
TEST(DimFamilies, EachKindSurvivesDecompositionAndRebuild) {
  ASSERT_NE(open_empty_model(), 0);
  for (int32_t standard : {2, 1}) {
    for (const Kind& k : kKinds) {
      if (standard == 1 && !k.iso_round_trip) continue;
      setup(standard);
      const std::string what = "kind " + std::to_string(k.kind) + " standard " + std::to_string(standard);
      const std::vector<double> arr = full(k.arr);
      ELMPTR g{};
      int32_t iret = -1;
      C_fkdm2_makdim(1, 0, k.kind, arr.data(), &g, &iret);
      ASSERT_EQ(iret, 0) << what;
      EXPECT_EQ(C_mgqry_getsgt(g), k.kind) << what;
      const Snapshot made = snapshot(g);
      EXPECT_NE(made.heads[0], 0) << what;
      EXPECT_NE(made.heads[4], 0) << what;
      double back[kDimArrayLength];
      int32_t type = 0, kind = 0;
      C_fkdm1_brkdim(g, &type, &kind, back);
      EXPECT_EQ(kind, k.kind);
      if (type == ELM_DIMENSION && (kind == 9 || kind == 10)) {
        // Their text stands at the extension line's far end, past the
        // dimension line; a rebuild takes its text point as the place of
        // the dimension line, so the line's place is handed back.
        double a[2], b[2], v1[2], v2[2];
        int32_t e = 0;
        C_mgqry_endpts(DMSPC.u3.s3.wit1, a, b, v1, v2, &e);
        back[0] = b[0], back[1] = b[1];
      }
      ASSERT_EQ(C_fkdm2_makdim(2, 0, kind, back, &g, &iret), 0) << what;
      if (type == ELM_DIMENSION_3016) {  // a rewrite is arranged by its caller
        int32_t mret = 0;
        C_fkdm2_dmprim(g);
        C_fkdm2_isoans(g, &mret);
      }
      expect_same(made, snapshot(g), what);
    }
  }
}

namespace {

struct Made {
  ELMPTR g;
  int32_t iret;
};

Made make(int32_t kind, std::vector<double> arr, int32_t iopt = 1) {
  const std::vector<double> a = full(std::move(arr));
  Made m{{}, -1};
  C_fkdm2_makdim(iopt, 0, kind, a.data(), &m.g, &m.iret);
  if (m.iret == 0) C_fkdm2_dmprim(m.g);
  return m;
}

void expect_ends(ELMPTR e, double x1, double y1, double x2, double y2, const char* what) {
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(e, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], x1, 1e-9) << what;
  EXPECT_NEAR(a[1], y1, 1e-9) << what;
  EXPECT_NEAR(b[0], x2, 1e-9) << what;
  EXPECT_NEAR(b[1], y2, 1e-9) << what;
}

double half_text(ELMPTR t) {
  double h = 0.0;
  C_fkdm2_dmtlen(t, &h);
  return h;
}

// Counts the live elements stored from header `from` on.
int32_t live_since(int32_t from) {
  int32_t live = 0;
  for (int32_t hp = from; hp < MODEL.munint; hp += HW_WORDS) {
    int32_t bad = 1;
    C_mgqry_ptrchk(ELMPTR{MD.amno, hp}, &bad);
    live += bad == 0 && C_mgqry_getgt(ELMPTR{MD.amno, hp}) != 0;
  }
  return live;
}

}  // namespace

TEST(DimFamilies, RadiusAndDiameterMembers) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double e = 10 * kR45;
  // Kind 5: from the centre toward the text, no mark at the centre.
  Made m = make(5, {30, 30, 10, 0, 0, 10, 10, 10});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.wit1, 10, 10, 10 + e, 10 + e, "radius");
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 0);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 1);
  // Kind 6: across the circle; the text sits in the middle (the centre).
  m = make(6, {30, 30, 20, 0, 0, 10, 10, 10});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.wit1, 10 - e, 10 - e, 10 + e, 10 + e, "diameter");
  double d[5] = {};
  C_meqry_getsdt(m.g, 1, 0, d);
  EXPECT_EQ(d[0], 20.0);
  // Kind 47: hidden witness, no mark at its start.
  m = make(47, {30, 30, 20, 0, 0, 10, 10, 10});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_gethidb(r.wit1), 1);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 0);
  // Kind 14: bent at the arc point into two lines (sub types 12, 13); the
  // witness keeps its end on the circle.
  m = make(14, {30, 30, 10, 12, 9, 10, 10, 10});
  ASSERT_EQ(m.iret, 0);
  ASSERT_NE(r.exptr1.hp, 0);
  ASSERT_NE(r.exptr2.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.exptr1), 12);
  EXPECT_EQ(C_mgqry_getsgt(r.exptr2), 13);
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.exptr1, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], 12, 1e-9);
  EXPECT_NEAR(a[1], 9, 1e-9);
  C_mgqry_endpts(r.wit1, a, b, v1, v2, &iret);
  EXPECT_NEAR(b[0], 10 + e, 1e-9);
  // Kind 15: one extension arc from the arc point to the witness's end.
  m = make(15, {30, 30, 10, 20, 10, 10, 10, 10});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_getgt(r.exptr1), ELM_ARC);
  EXPECT_EQ(r.exptr2.hp, 0);
  // A radius of 0 or a text on the centre: code 1, nothing stored.
  const int32_t before = MODEL.munint;
  EXPECT_EQ(make(5, {30, 30, 10, 0, 0, 10, 10, 0}).iret, 1);
  EXPECT_EQ(make(5, {10, 10, 10, 0, 0, 10, 10, 10}).iret, 1);
  EXPECT_EQ(live_since(before), 0);
}

TEST(DimFamilies, RadiusWithOneExtensionLineToAHorizontalText) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  // A slanted direction: the witness ends at the text's height, the
  // extension line runs on under the text by half its length (3015).
  Made m = make(25, {30, 20, 10, 10, 10, 0.6, 0.8});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.wit1, 10, 10, 17.5, 20, "witness");
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 0);
  ASSERT_NE(r.exptr1.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.exptr1), 12);
  const double h = half_text(r.txtptr);
  EXPECT_GT(h, 0.0);
  expect_ends(r.exptr1, 17.5, 20, 30 + h, 20, "extension");
  // A horizontal direction: the text is brought to P1's height, and off P1.
  m = make(26, {10.0001, 25, 20, 10, 10, 1, 0});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.wit1, 10, 10, 11, 10, "horizontal witness");
  double t[2] = {};
  int32_t tt[8] = {}, prm[14] = {}, n = 0, iret = 0;
  double jgeo[32] = {};
  static char chars[1024];
  C_cptxt_brktxt(1, r.txtptr, tt, jgeo, prm, &n, chars, &iret);
  t[0] = jgeo[0], t[1] = jgeo[1];
  EXPECT_NEAR(t[1], 10, 1e-9);
  EXPECT_NEAR(t[0], 10 + 4 * UNITS.toler, 1e-9);
}

TEST(DimFamilies, TextMustFitInsideUnderStandard3) {
  ASSERT_NE(open_empty_model(), 0);
  setup(3);
  DMDTA.crtarw = 1;
  // The length of the text "10" and one character width.
  Made m = make(5, {60, 10, 10, 0, 0, 10, 10, 40});
  ASSERT_EQ(m.iret, 0);
  const double need = 2 * half_text(DMSPC.u3.s3.txtptr) + double(DMSPC.u1.s1.width);
  const int32_t before = MODEL.munint;
  // Radius just below what the text needs: 10, nothing left behind.
  m = make(5, {60, 10, 10, 0, 0, 10, 10, need - 0.01});
  EXPECT_EQ(m.iret, 10);
  EXPECT_EQ(m.g.hp, 0);
  EXPECT_EQ(live_since(before), 0);
  // The same radius on a diameter fits (up to the diameter).
  EXPECT_EQ(make(6, {60, 10, 10, 0, 0, 10, 10, need - 0.01}).iret, 0);
  EXPECT_EQ(make(6, {60, 10, 10, 0, 0, 10, 10, need / 2 - 0.01}).iret, 10);
  // Without crtarw nothing is measured.
  DMDTA.crtarw = 0;
  EXPECT_EQ(make(5, {60, 10, 10, 0, 0, 10, 10, need - 0.01}).iret, 0);
}

TEST(DimFamilies, LeaderFamilyMembers) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  // Kind 9 (3015): the witness across n at the text's foot on P2's line,
  // from P1's foot; one extension line from P2 past it; the text there.
  Made m = make(9, {40, 20, 30, 0, 0, 30, 0, 0, 1});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.wit1, 0, 20, 30, 20, "witness");
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 0);
  expect_ends(r.exptr1, 30, 0, 30, 22, "extension");
  EXPECT_EQ(r.exptr2.hp, 0);
  // Kind 21: the extension overshoots by DMQCK.length.
  DMQCK.length = 5.0;
  m = make(21, {40, 20, 30, 0, 0, 30, 0, 0, 1});
  ASSERT_EQ(m.iret, 0);
  expect_ends(r.exptr1, 30, 0, 30, 25, "quick length");
  EXPECT_EQ(DMDTA.toofar, 2.0);
  // Kind 19: built as 9, keeps its kind; the leader change is not there
  // yet, so no leader, and rbflg is back.
  DMDTA.rbflg = 0;
  m = make(19, {40, 20, 30, 0, 0, 30, 0, 0, 1});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_getsgt(m.g), 19);
  EXPECT_EQ(DMDTA.rbflg, 0);
  // 3016: the witness runs from the text point to the foot.
  setup(1);
  m = make(10, {40, 20, 30, 0, 0, 30, 0, 0, 1});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_getgt(m.g), ELM_DIMENSION_3016);
}

TEST(DimFamilies, AngleArcLengthAndPointMembers) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double v = 20 * kR45;
  // Kind 7: the arc about the vertex through the text, the extension lines
  // from the measured points to its ends (overshooting by 2).
  Made m = make(7, {v, v, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0});
  ASSERT_EQ(m.iret, 0);
  std::vector<double> arc = data_of(r.wit1);
  EXPECT_EQ(C_mgqry_getgt(r.wit1), ELM_ARC);
  EXPECT_NEAR(arc[2], 20, 1e-9);
  EXPECT_NEAR(arc[3], 0, 1e-9);
  EXPECT_NEAR(arc[4], kPi / 2, 1e-9);
  expect_ends(r.exptr1, 10, 0, 22, 0, "first extension");
  expect_ends(r.exptr2, 0, 10, 0, 22, "second extension");
  EXPECT_EQ(r.wit2.hp, 0);
  // A rewrite turns from the first extension line's crossing through the value.
  double back[kDimArrayLength];
  int32_t type = 0, kind = 0, iret = 0;
  C_fkdm1_brkdim(m.g, &type, &kind, back);
  back[2] = 45;
  ASSERT_EQ(C_fkdm2_makdim(2, 0, kind, back, &m.g, &iret), 0);
  C_fkdm2_dmprim(m.g);
  arc = data_of(r.wit1);
  EXPECT_NEAR(arc[4], kPi / 4, 1e-9);
  // Without both extension lines a rewrite takes the angles of values 7
  // and 8, as a creation does.
  ELMPTR second = r.exptr2;
  ASSERT_EQ(C_fkdm1_dmdelm(m.g, &second), 0);
  C_fkdm1_brkdim(m.g, &type, &kind, back);
  back[7] = kPi / 6, back[8] = kPi / 3;
  ASSERT_EQ(C_fkdm2_makdim(2, 0, kind, back, &m.g, &iret), 0);
  C_fkdm2_dmprim(m.g);
  arc = data_of(r.wit1);
  EXPECT_NEAR(arc[3], kPi / 6, 1e-9);
  EXPECT_NEAR(arc[4], kPi / 3, 1e-9);
  // Under standard 5 a 3015 angle gets its second witness.
  setup(5);
  m = make(7, {v, v, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_utdim_gt5dimgt(m.g), 3021);
  // Kind 41: two sub-extension lines appended.
  setup(2);
  m = make(41, {v, v, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0, 25, 0, 0, 0, 0, 25});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.sbxtn1[0]), 33);
  EXPECT_EQ(C_mgqry_getsgt(r.sbxtn2[0]), 34);
  // Kind 8: extension lines at right angles to P1 P2 (its middle is the
  // centre), the arc between their crossings.
  m = make(8, {0, 20, 31.4, 10, 0, -10, 0, 0, 0});
  ASSERT_EQ(m.iret, 0);
  arc = data_of(r.wit1);
  EXPECT_NEAR(arc[3], kPi / 3, 1e-9);
  EXPECT_NEAR(arc[4], 2 * kPi / 3, 1e-9);
  // With ansiarc the ends are the angles of P1 and P2.
  DMDTA.ansiarc = 1;
  m = make(8, {0, 20, 31.4, 10, 0, -10, 0, 0, 0});
  ASSERT_EQ(m.iret, 0);
  arc = data_of(r.wit1);
  EXPECT_NEAR(arc[3], 0, 1e-9);
  EXPECT_NEAR(arc[4], kPi, 1e-9);
  // A vertex on the text point: code 1.
  EXPECT_EQ(make(7, {0, 0, 90, 10, 0, 0, 10, 0, kPi / 2, 0, 0}).iret, 1);
  // Kind 4 between coinciding points: a line of no length through the text
  // point, without marks.
  m = make(4, {20, 5, 0, 3, 3, 3, 3, 0, 1});
  ASSERT_EQ(m.iret, 0);
  EXPECT_EQ(C_mgqry_gethend1(r.wit1), 0);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 0);
  arc = data_of(r.wit1);
  EXPECT_NEAR(arc[2], 5, 1e-9);
  EXPECT_NEAR(arc[4] - arc[3], 0, 1e-12);
}

TEST(DimFamilies, PointAndChamferMembers) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  // Kind 31: from P1 along m to the text's foot, then on under the text
  // by half its length and the height times dimext; the extension line
  // from values 7, 8 to P1.
  Made m = make(31, {30, 20, 10, 0, 0, -0.6, 0.8, -5, 5});
  ASSERT_EQ(m.iret, 0);
  const double h = half_text(r.txtptr), grow = double(float(h) + float(3.5f * 0.5f));
  const std::vector<double> w = data_of(r.wit1);
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.wit1, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], 0, 1e-9);
  EXPECT_NEAR(a[1], 0, 1e-9);
  EXPECT_NEAR(w[4] - w[3], 36 + grow, 1e-6);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 0);
  C_mgqry_endpts(r.exptr1, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], -5, 1e-9);
  EXPECT_NEAR(a[1], 5, 1e-9);
  // Kind 27: the text moved along the reference line (through P1 along
  // values 5, 6) away from P1; the witness from its foot on that line to
  // the text; the tail (sub type 12) from P1 to the witness's start.
  m = make(27, {30, 20, 2, 0, 0, kR45, kR45});
  ASSERT_EQ(m.iret, 0);
  ASSERT_NE(r.talptr.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.talptr), 12);
  C_mgqry_endpts(r.talptr, a, b, v1, v2, &iret);
  EXPECT_NEAR(a[0], 0, 1e-9);
  EXPECT_NEAR(a[1], 0, 1e-9);
  double ws[2], we[2];
  C_mgqry_endpts(r.wit1, ws, we, v1, v2, &iret);
  EXPECT_NEAR(ws[0], ws[1], 1e-9);  // the witness starts on the reference line
  // ... and runs across it to the text.
  EXPECT_NEAR((we[0] - ws[0]) * kR45 + (we[1] - ws[1]) * kR45, 0, 1e-9);
  // P1 lies to the text's left: the text moved toward P1 by five widths
  // plus half its length.
  const double shift = 5 * 3.0 + half_text(r.txtptr);
  EXPECT_NEAR(we[0], 30 - shift * kR45, 1e-6);
  EXPECT_NEAR(we[1], 20 - shift * kR45, 1e-6);
  // A text on the reference line: the witness has no length, code 7.
  const int32_t before = MODEL.munint;
  EXPECT_NE(make(27, {30, 30, 2, 0, 0, kR45, kR45}).iret, 0);
  EXPECT_EQ(live_since(before), 0);
  // A rewrite of a chamfer group that lost its tail makes the tail again,
  // as a member of the group.
  m = make(27, {30, 20, 2, 0, 0, kR45, kR45});
  ASSERT_EQ(m.iret, 0);
  const int32_t count = members(m.g);
  double arr[kDimArrayLength];
  int32_t type = 0, kind = 0;
  C_fkdm1_brkdim(m.g, &type, &kind, arr);
  arr[3] = 0, arr[4] = 0;  // P1, which only the tail keeps
  ELMPTR tail = r.talptr;
  ASSERT_EQ(C_fkdm1_dmdelm(m.g, &tail), 0);
  ASSERT_EQ(members(m.g), count - 1);
  ASSERT_EQ(C_fkdm2_makdim(2, 0, kind, arr, &m.g, &iret), 0);
  C_fkdm2_dmprim(m.g);
  ASSERT_NE(r.talptr.hp, 0);
  EXPECT_EQ(C_mgqry_getsgt(r.talptr), 12);
  EXPECT_EQ(members(m.g), count);
  ELMPTR owner{};
  int32_t cmptyp[2] = {};
  C_meqry_cmpchk(r.talptr, &owner, cmptyp);
  EXPECT_EQ(owner.hp, m.g.hp);
}

// A store the element store refuses for another reason than a full model
// gives that reason's code (here 1: no current owner to store into).
TEST(DimFamilies, AStoreRefusalKeepsItsCode) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const int32_t view = MODEL.mcurv, before = MODEL.munint;
  MODEL.mcurv = 0;
  for (const Kind& k : kKinds) {
    if (k.kind == 1 || k.kind == 5 || k.kind == 9 || k.kind == 11 || k.kind == 27) {
      EXPECT_EQ(make(k.kind, k.arr).iret, 1) << k.kind;
    }
  }
  MODEL.mcurv = view;
  EXPECT_EQ(live_since(before), 0);
  EXPECT_EQ(make(1, {20, 10, 40, 0, 0, 40, 0, 0, 1}).iret, 0);
}

// A 3016 tail dimension whose text sits above its dimension line: the
// line keeps its end marks on its outer ends only, and the tail stops at
// the text's box instead of running into the text.
TEST(DimFamilies, TailKindWithItsTextAwayFromTheLineIsArranged) {
  ASSERT_NE(open_empty_model(), 0);
  setup(1);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  Made m = make(28, {20, 30, 40, 0, 0, 40, 0, 0, 1, 20, 10});
  ASSERT_EQ(m.iret, 0);
  ASSERT_EQ(C_mgqry_getgt(m.g), ELM_DIMENSION_3016);
  ASSERT_NE(r.wit2.hp, 0);
  ASSERT_NE(r.talptr.hp, 0);
  // The dimension line whole from x 0 to 40, marks at 0 and at 40.
  double a[2], b[2], v1[2], v2[2];
  int32_t iret = 0;
  C_mgqry_endpts(r.wit1, a, b, v1, v2, &iret);
  EXPECT_NEAR(std::min(a[0], b[0]), 0, 1e-9);
  EXPECT_NEAR(std::max(a[0], b[0]), 40, 1e-9);
  EXPECT_NE(C_mgqry_gethend1(r.wit1), 0);
  EXPECT_EQ(C_mgqry_gethend2(r.wit1), 0);
  EXPECT_EQ(C_mgqry_gethend1(r.wit2), 0);
  EXPECT_NE(C_mgqry_gethend2(r.wit2), 0);
  C_mgqry_endpts(r.wit2, a, b, v1, v2, &iret);
  EXPECT_NEAR(b[0], 40, 1e-9);
  EXPECT_EQ(C_mgqry_gethls(r.wit1), 1);
  EXPECT_EQ(C_mgqry_gethls(r.wit2), 1);
  // The tail rises from the line and ends below the text, at least the
  // text height short of the text's position.
  C_mgqry_endpts(r.talptr, a, b, v1, v2, &iret);
  EXPECT_NEAR(std::min(a[1], b[1]), 10, 1e-9);
  EXPECT_LT(std::max(a[1], b[1]), 30 - DMDTA.txtht);
}

// Creation with the first witness hidden makes the group a plain creation
// makes (the same members, extension lines included, and the same text at
// the same place), with its witness hidden; no member is left outside a
// group.
TEST(DimFamilies, CreationWithTheWitnessHiddenMakesTheGroup) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  auto text_point = [&r]() {
    int32_t words[7] = {};
    C_mgqry_retrve_l(r.txtptr, 7, 0, words);
    std::vector<double> at(2);
    std::memcpy(at.data(), words + 3, 2 * sizeof(double));
    return at;
  };
  for (const int32_t standard : {1, 2}) {
    for (const Kind& k : kKinds) {
      if (!(k.kind == 5 || k.kind == 6 || k.kind == 9 || k.kind == 10 || k.kind == 17 || k.kind == 19 ||
            k.kind == 25 || k.kind == 46))
        continue;
      setup(standard);
      const std::string what = "kind " + std::to_string(k.kind) + " standard " + std::to_string(standard);
      // A plain creation to compare with; under standard 1 it is arranged
      // and the hidden one is not, so only 3015 groups compare member by
      // member.
      const Made plain = make(k.kind, k.arr, 1);
      ASSERT_EQ(plain.iret, 0) << what;
      const Snapshot want = snapshot(plain.g);
      const std::vector<double> want_at = text_point();
      const int32_t from = MODEL.munint;
      const Made m = make(k.kind, k.arr, 11);
      ASSERT_EQ(m.iret, 0) << what;
      ASSERT_NE(m.g.hp, 0) << what;
      EXPECT_EQ(C_mgqry_getsgt(m.g), k.kind) << what;
      EXPECT_EQ(C_utdim_gt5dimgt(m.g), standard == 1 ? 3016 : 3015) << what;
      EXPECT_EQ(C_mgqry_gethidb(r.wit1), 1) << what;
      ASSERT_NE(r.txtptr.hp, 0) << what;
      if (k.kind == 9 || k.kind == 10 || k.kind == 17 || k.kind == 19) {
        EXPECT_NE(r.exptr1.hp, 0) << what;
      }
      if (standard == 2) {
        EXPECT_EQ(text_point(), want_at) << what;
        expect_same(want, snapshot(m.g), what);
      }
      EXPECT_EQ(live_since(from), members(m.g) + 1) << what;
    }
  }
  // Rewriting the stored data of no group fails.
  ELMPTR none{MD.amno, 0};
  double value = 1.0;
  int32_t iret = 0;
  C_fkdm2_stodim(2, ELM_DIMENSION_3016, 1, &value, &none, &iret);
  EXPECT_NE(iret, 0);
}

// A 3015 leader-family text stands at the far end of its extension line,
// where moving the dimension puts it too.
TEST(DimFamilies, LeaderFamilyTextAtTheExtensionLinesEnd) {
  ASSERT_NE(open_empty_model(), 0);
  setup(2);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  for (const int32_t kind : {9, 10, 21}) {
    DMQCK.length = 5.0;  // a move's decomposition resets it
    const Made m = make(kind, {40, 20, 30, 0, 0, 30, 0, 0, 1});
    ASSERT_EQ(m.iret, 0) << kind;
    int32_t words[7] = {};
    C_mgqry_retrve_l(r.txtptr, 7, 0, words);
    double at[2];
    std::memcpy(at, words + 3, sizeof at);
    const double reach = kind == 21 ? 25.0 : 22.0;
    EXPECT_NEAR(at[0], 30, 1e-9) << kind;
    EXPECT_NEAR(at[1], reach, 1e-9) << kind;
    // Moved to where its dimension line already is, nothing moves.
    double a[2], b[2], v1[2], v2[2];
    int32_t e = 0;
    C_mgqry_endpts(r.wit1, a, b, v1, v2, &e);
    EXPECT_NEAR(b[1], 20, 1e-9) << kind;
    double newxy[2] = {b[0], b[1]}, oldxy[2] = {0, 0};
    int32_t iret = -1;
    C_fkdm2_movdim(1, m.g, newxy, oldxy, &iret);
    ASSERT_EQ(iret, 0) << kind;
    C_fkdm2_dmprim(m.g);
    C_mgqry_retrve_l(r.txtptr, 7, 0, words);
    double moved[2];
    std::memcpy(moved, words + 3, sizeof moved);
    EXPECT_NEAR(moved[0], at[0], 1e-9) << kind;
    EXPECT_NEAR(moved[1], at[1], 1e-9) << kind;
  }
}

namespace {

// Whether a shown straight or curved member of a dimension's line meets the
// box of its text (the note's width and height about its place, where the
// arrangement centres it), and where.
bool line_meets_text(ELMPTR txt, std::string* which) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  int32_t words[7] = {};
  C_mgqry_retrve_l(txt, 7, 0, words);
  double at[2], rect[4], info[4];
  std::memcpy(at, words + 3, sizeof at);
  (void)SSR_ssr_GetNoteInfo(txt, rect, info);
  const double hw = info[0] / 2, hh = info[1] / 2;
  const std::pair<const char*, ELMPTR> lines[] = {
      {"wit1", r.wit1}, {"wit2", r.wit2}, {"exptr1", r.exptr1}, {"exptr2", r.exptr2}};
  for (const auto& [name, e] : lines) {
    if (e.hp == 0 || C_mgqry_gethidb(e) != 0 || C_mgqry_gethls(e) == 9) continue;
    const std::vector<double> d = data_of(e);
    const bool arc = C_mgqry_getgt(e) == ELM_ARC;
    for (int32_t i = 0; i <= 1000; ++i) {  // points 1/1000 of the member apart
      const double t = d[3] + (d[4] - d[3]) * i / 1000.0;
      const double x = arc ? d[0] + d[2] * std::cos(t) : d[2] * d[0] + t * d[1];
      const double y = arc ? d[1] + d[2] * std::sin(t) : d[2] * d[1] - t * d[0];
      if (std::fabs(x - at[0]) < hw && std::fabs(y - at[1]) < hh) {
        *which = std::string(name) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Under the ISO/ANSI standards (1 and 6) the value of a radius or diameter
// stands in a gap of its line: no shown member runs through the text's box,
// and the line still ends in its arrowhead on the circle. Kind 5 splits its
// line into its two pieces; kind 14's one piece runs from the text to the
// circle, its bend as made; kind 13's line, from a given point to the
// circle, stays whole (its text stands at its extension arc's end). The
// same after a second arrangement and after a tolerance is added to the
// text, which arranges the group again.
TEST(DimFamilies, IsoRadiusValueIsNeverStruckThrough) {
  ASSERT_NE(open_empty_model(), 0);
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  const double c15 = std::cos(kPi / 12), s15 = std::sin(kPi / 12);
  const std::vector<Kind> kinds = {
      {5, {30, 30, 20, 0, 0, 10, 10, 20}},
      {6, {30, 30, 40, 0, 0, 10, 10, 20}},
      {13, {30, 30, 30, 10 + 30 * c15, 10 + 30 * s15, 10, 10, 30, 12, 12}},
      {14, {30, 30, 30, 14, 8, 10, 10, 30}},
  };
  for (const int32_t standard : {1, 6}) {
    for (const Kind& k : kinds) {
      setup(standard);
      const std::string what = "kind " + std::to_string(k.kind) + " standard " + std::to_string(standard);
      const Made m = make(k.kind, k.arr);
      ASSERT_EQ(m.iret, 0) << what;
      ASSERT_EQ(C_mgqry_getgt(m.g), ELM_DIMENSION_3016) << what;
      const double end = 10 + k.arr[7] * kR45;  // where the line meets the circle
      const ELMPTR last = r.wit2.hp != 0 ? r.wit2 : r.wit1;
      auto check = [&](const std::string& when) {
        std::string which;
        EXPECT_FALSE(line_meets_text(r.txtptr, &which)) << when << ": " << which;
        double a[2], b[2], v1[2], v2[2];
        int32_t iret = 0;
        C_mgqry_endpts(last, a, b, v1, v2, &iret);
        EXPECT_NEAR(b[0], end, 1e-9) << when;
        EXPECT_NEAR(b[1], end, 1e-9) << when;
        EXPECT_EQ(C_mgqry_gethend2(last), 1) << when;
        EXPECT_EQ(C_mgqry_gethls(last), 1) << when;
      };
      check(what);
      if (k.kind == 13) expect_ends(r.wit1, 12, 12, end, end, what.c_str());
      if (k.kind == 14) {  // the bend as made, from the given point
        double a[2], b[2], v1[2], v2[2];
        int32_t iret = 0;
        C_mgqry_endpts(r.exptr1, a, b, v1, v2, &iret);
        EXPECT_NEAR(a[0], 14, 1e-9) << what;
        EXPECT_NEAR(a[1], 8, 1e-9) << what;
      }

      // Arranged again: nothing moves.
      const Snapshot made = snapshot(m.g);
      int32_t mret = -1;
      C_fkdm2_isoans(m.g, &mret);
      ASSERT_EQ(mret, 0) << what;
      expect_same(made, snapshot(m.g), what + " arranged again");

      // A two-line tolerance makes the text larger and arranges it again.
      DMDTA.tole_ht[1] = 2;
      char tol[34] = "+0.1";
      std::memcpy(tol + 17, "-0.2", 5);
      ASSERT_EQ(C_fkdm1_settole(0, m.g, 2, tol), 0) << what;
      C_fkdm2_dmprim(m.g);
      check(what + " with a tolerance");
    }
  }
}
