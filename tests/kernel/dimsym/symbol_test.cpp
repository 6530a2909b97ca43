// Balloons and symbol marks with their arrows, label texts and the symbol
// text parameters, datum and datum-target symbols, surface-texture symbols:
// built on a real model of the element store through the exported calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../elements/hand_model.h"
#include "../elements/store_fixture.h"
#include "cptxt.h"
#include "drfprm.h"
#include "elmtypes.h"
#include "geometry.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "symbols.h"
#include "trelem.h"
#include "units.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

void units_mm() {
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  UNITS.abstol = 5e-05;
}

int32_t open_model() {
  setenv("VG_CODEPAGE", "932", 1);
  units_mm();
  const int32_t m = open_empty_model();
  MODEL.mcurv = 49;
  return m;
}

std::vector<ELMPTR> members(ELMPTR set) {
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(set, &isaset, &kids, &parents, &dl);
  std::vector<ELMPTR> m(size_t(std::max(kids, 0)));
  if (kids > 0) C_meqry_getmem(set, kids, 0, m.data());
  return m;
}

std::vector<int32_t> line_words(double x1, double y1, double x2, double y2) {
  double b[5];
  int32_t bad = 0;
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  C_geom_ptlpt(p, q, b, &bad);
  return doubles({b[0], b[1], b[2], b[3], b[4]});
}

void ends(ELMPTR line, double* a, double* b) {
  double v1[2], v2[2];
  int32_t iret = 1;
  C_mgqry_endpts(line, a, b, v1, v2, &iret);
}

// A group of the sub type holding the members given (in this order).
ELMPTR group(int32_t sgt, std::vector<ELMPTR> ms) {
  int32_t name = 0, err = 1;
  ELMPTR set{};
  C_mecrt_makset(ELM_COMPOUND, sgt, int32_t(ms.size()) + 1, &name, &set, &err);
  EXPECT_EQ(err, 0);
  C_merpl_addmem(set, int32_t(ms.size()), 0, ms.data(), &err);
  EXPECT_EQ(err, 0);
  return set;
}

std::vector<int32_t> text_params(float h = 3.5f, float w = 2.5f, float hs = 1.0f) {
  std::vector<int32_t> t(14, 0);
  const float vs = 2.0f;
  std::memcpy(&t[0], &h, 4), std::memcpy(&t[1], &w, 4), std::memcpy(&t[2], &hs, 4), std::memcpy(&t[3], &vs, 4);
  return t;
}

// Point of a text element (data words 3 to 6).
void text_point(ELMPTR t, double* p) { ASSERT_EQ(C_mgqry_retrve_l(t, 4, 3, reinterpret_cast<int32_t*>(p)), 0); }

}  // namespace

// ---- balloons, marks, arrows ---------------------------------------------------------------

TEST(SymbolMarks, ArrowsAttachToTheMarkByTheirSide) {
  units_mm();
  const double mark[5] = {0, 0, 1, 0, 1.2};
  const struct {
    double from[2], at[2];
  } cases[] = {
      {{100, 0}, {5.414, -2.590}},
      {{100, -50}, {4.286, -4.200}},
      {{-100, 0}, {-5.414, -2.590}},
  };
  for (const auto& c : cases) {
    double got[2];
    EXPECT_EQ(C_fksy2_ptxdlt(c.from, mark, got), 0);
    EXPECT_NEAR(got[0], c.at[0], 5e-4) << c.from[0] << "," << c.from[1];
    EXPECT_NEAR(got[1], c.at[1], 5e-4) << c.from[0] << "," << c.from[1];
  }
  // A mark turned by 90 degrees turns its attachment points with it.
  const double turned[5] = {10, 10, 0, 1, 1.2};
  const double from[2] = {10, 110};
  double got[2];
  (void)C_fksy2_ptxdlt(from, turned, got);
  EXPECT_NEAR(got[0], 10 + 2.590, 5e-4);
  EXPECT_NEAR(got[1], 10 + 5.414, 5e-4);
}

TEST(SymbolMarks, ArrowsInsideTheCircleOrMarkAreHidden) {
  open_model();
  // Balloon of radius 5: an arrow starting exactly on the circle is hidden,
  // one starting outside is shown again.
  const ELMPTR on = store(ELM_LINE, line_words(5, 0, 20, 0), 7);
  const ELMPTR off = store(ELM_LINE, line_words(0, 9, 0, 20), 7);
  const ELMPTR balloon =
      group(2, {store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi})), on, off});
  C_mgrpl_sethidb(1, off);
  EXPECT_EQ(C_fksy2_arwptchk(balloon), 2);
  EXPECT_EQ(C_mgqry_gethidb(on), 1);
  EXPECT_EQ(C_mgqry_gethidb(off), 0);
  // Mark of scale 1: the zone's radius 0.213145456 * upi is not inside.
  const double r = 0.213145456 * 25.4;
  const ELMPTR edge = store(ELM_LINE, line_words(r, 0, 20, 0), 7);
  const ELMPTR near = store(ELM_LINE, line_words(r - 0.01, 0, 20, 0), 7);
  const ELMPTR mark = group(3, {store(ELM_SYMBOL, doubles({0, 0, 1, 0, 1}), 2), edge, near});
  EXPECT_EQ(C_fksy2_arwptchk(mark), 2);
  EXPECT_EQ(C_mgqry_gethidb(edge), 0);
  EXPECT_EQ(C_mgqry_gethidb(near), 1);
  const double inside[2] = {1, 1};
  EXPECT_EQ(C_fksy2_ptinchk(4, mark, inside), -1);
  // A balloon without its circle hides nothing.
  const ELMPTR lone = store(ELM_LINE, line_words(0, 0, 20, 0), 7);
  const ELMPTR bare = group(2, {lone});
  EXPECT_EQ(C_fksy2_ptinchk(1, bare, inside), 0);
  EXPECT_EQ(C_fksy2_arwptchk(bare), 0);
  EXPECT_EQ(C_fksy2_arwajust(bare), 1);
  EXPECT_EQ(C_mgqry_gethidb(lone), 0);
}

TEST(SymbolMarks, ArrowsAreReAimedAtTheCircleOrMark) {
  open_model();
  const ELMPTR arrow = store(ELM_LINE, line_words(20, 0, 3, 4), 7);
  const ELMPTR balloon = group(2, {store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi})), arrow});
  ASSERT_EQ(C_fksy2_arwajust(balloon), 0);
  double a[2], b[2];
  ends(arrow, a, b);
  EXPECT_NEAR(a[0], 20, 1e-9);
  EXPECT_NEAR(b[0], 5, 1e-9);
  EXPECT_NEAR(b[1], 0, 1e-9);
  units_mm();
  const ELMPTR to_mark = store(ELM_LINE, line_words(100, -50, 1, 1), 7);
  const ELMPTR mark = group(3, {store(ELM_SYMBOL, doubles({0, 0, 1, 0, 1.2}), 2), to_mark});
  ASSERT_EQ(C_fksy2_arwajust(mark), 0);
  ends(to_mark, a, b);
  EXPECT_NEAR(b[0], 4.286, 5e-4);
  EXPECT_NEAR(b[1], -4.200, 5e-4);
}

TEST(SymbolMarks, BalloonResizeFixesOrRestores) {
  open_model();
  const ELMPTR circle = store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi}));
  const ELMPTR arrow = store(ELM_LINE, line_words(8, 0, 5, 0), 7);
  const ELMPTR balloon = group(2, {circle, arrow});
  EXPECT_EQ(C_fksy2_chgblnsz(balloon, 6), 0);
  double a[2], b[2], c[5];
  ends(arrow, a, b);
  EXPECT_NEAR(b[0], 6, 1e-9);
  // Enlarged over the arrow's start: 2, the arrow hidden.
  EXPECT_EQ(C_fksy2_chgblnsz(balloon, 9), 2);
  EXPECT_EQ(C_mgqry_gethidb(arrow), 1);
  ASSERT_EQ(C_mgqry_retrve(circle, 5, 0, c), 0);
  EXPECT_EQ(c[2], 9.0);
  // An arrow starting on the centre cannot be projected: the radius is put back.
  const ELMPTR circle2 = store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi}));
  const ELMPTR centred = group(2, {circle2, store(ELM_LINE, doubles({0, 1, 0, 0, 0}), 7)});
  EXPECT_EQ(C_fksy2_chgblnsz(centred, 7), 1);
  ASSERT_EQ(C_mgqry_retrve(circle2, 5, 0, c), 0);
  EXPECT_EQ(c[2], 5.0);
  EXPECT_EQ(C_fksy2_chgblnsz(group(2, {}), 7), 1);
}

TEST(SymbolMarks, ScaledBalloonKeepsItsArrowsOnTheNewCircle) {
  open_model();
  const ELMPTR arrow = store(ELM_LINE, line_words(20, 10, 3, 4), 7);
  const ELMPTR balloon = group(2, {store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi})), arrow});
  ASSERT_EQ(C_fksy2_arwajust(balloon), 0);
  const double old_axis[5] = {0, 0, 1, 0, 1}, new_axis[5] = {10, 5, 1, 0, 2};
  ELMPTR out{};
  int32_t iret = 1;
  C_mgrpl_trelem(0, old_axis, new_axis, balloon, &out, &iret);
  ASSERT_EQ(iret, 0);
  double a[2], b[2];
  ends(arrow, a, b);
  EXPECT_NEAR(std::hypot(b[0] - 10, b[1] - 5), 10, 1e-6);
  EXPECT_NEAR(a[0], 50, 1e-6);
  EXPECT_NEAR(a[1], 25, 1e-6);
}

TEST(SymbolMarks, FreeArrowTakesTheArrowKind) {
  open_model();
  const double p[2] = {0, 0}, q[2] = {10, 5};
  ELMPTR made{};
  const int32_t before = elements_in_model();
  EXPECT_EQ(C_fksy2_arwmak1(p, p, &made), 1);
  EXPECT_EQ(elements_in_model(), before);
  for (const auto& [arwendc, kind] : {std::pair{0, 4}, std::pair{2, 2}}) {
    SYPRM.arwendc = arwendc;
    ASSERT_EQ(C_fksy2_arwmak1(p, q, &made), 0);
    EXPECT_EQ(C_mgqry_getgt(made), ELM_COMPOUND);
    EXPECT_EQ(C_mgqry_getsgt(made), 1);
    const std::vector<ELMPTR> m = members(made);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(C_mgqry_gethend1(m[0]), kind);
  }
  // The second arrow setting, and an element with no arrow line: 0, nothing set.
  SYPRM.arwend_save = 0;
  const ELMPTR plain = store(ELM_LINE, line_words(0, 0, 1, 0), 0);
  const ELMPTR pair[2] = {plain, ELMPTR{0, 0}};
  EXPECT_EQ(C_fksy2_arwend(2, pair), 0);
  EXPECT_EQ(C_mgqry_gethend1(plain), 0);
}

// ---- label texts and text parameters -------------------------------------------------------

TEST(Labels, ReadableTextAngles) {
  const struct {
    double v[2];
    int32_t iang, rev;
  } cases[] = {
      {{1, 0}, 900, 1}, {{0, 1}, 0, 0}, {{-1, 0}, 900, 0}, {{0, -1}, 0, 1}, {{1, -1}, 450, 1}, {{-1, 1}, 450, 0},
  };
  for (const auto& c : cases) {
    int32_t iang = -1, rev = -1;
    C_fksy2_txtang(c.v, &iang, &rev);
    EXPECT_EQ(iang, c.iang) << c.v[0] << "," << c.v[1];
    EXPECT_EQ(rev, c.rev) << c.v[0] << "," << c.v[1];
  }
}

TEST(Labels, SymbolTextSizes) {
  units_mm();
  SYPRM.elmtyp = 1, SYPRM.dtsize = 2.5;
  SYPRM.dchgt = 4.0, SYPRM.dcwdt = 3.0, SYPRM.dchsp = 1.0, SYPRM.dcvsp = 2.0;
  SYPRM.dslnt = 15, SYPRM.span = 3, SYPRM.just = 2;
  C_fksy2_sytxpm(0, nullptr);
  EXPECT_NEAR(SYPRM.chgt, 8.0, 1e-12);
  EXPECT_NEAR(SYPRM.cwdt, 6.0, 1e-12);
  EXPECT_NEAR(SYPRM.vspac, 4.0, 1e-12);
  EXPECT_EQ(SYPRM.slant, 15);
  EXPECT_EQ(SYPRM.span, 0);
  EXPECT_EQ(SYPRM.just, 0);
  // No default height: the sizes are taken unscaled.
  SYPRM.dchgt = 0;
  C_fksy2_sytxpm(0, nullptr);
  EXPECT_NEAR(SYPRM.chgt, 8.0, 1e-12);
  EXPECT_EQ(SYPRM.cwdt, 3.0);
  // From the text defaults otherwise; the record round-trips.
  SYPRM.elmtyp = 0, SYPRM.dchgt = 5.0;
  TXTDF.dfont = 7, TXTDF.dangle = 300;
  C_fksy2_sytxpm(0, nullptr);
  EXPECT_EQ(SYPRM.chgt, 5.0);
  EXPECT_EQ(SYPRM.font, 7);
  int32_t rec[14];
  C_fksy2_sytxpm(1, rec);
  rec[5] = 450;
  C_fksy2_sytxpm(2, rec);
  EXPECT_EQ(SYPRM.angle, 450);
  EXPECT_EQ(SYPRM.chgt, 5.0);
}

TEST(Labels, InsertingTexts) {
  open_model();
  std::vector<int32_t> t = text_params();
  double jgeo[6] = {10, 10, 4, 0, 0, 0};
  const int32_t balloon_type[2] = {ELM_COMPOUND, 2};
  ELMPTR balloon{};
  int32_t iret = -1;
  char none[2] = {};
  C_cptxt_maktxt(0, balloon_type, jgeo, t.data(), 0, none, &balloon, &iret);
  ASSERT_EQ(iret, 0);
  // An empty text becomes one blank at the balloon's text point.
  KANJI.putsgt = 0;
  C_fksy2_instxt(0, balloon, balloon_type, jgeo, t.data(), 0, "", 0, &iret);
  ASSERT_EQ(iret, 0);
  std::vector<ELMPTR> m = members(balloon);
  ASSERT_EQ(m.size(), 2u);
  ASSERT_EQ(C_mgqry_getgt(m[1]), ELM_TEXT);
  double p[2], tp[2];
  int32_t prm[14], n = 0, r = 1;
  char s[600];
  C_cptxt_gettxt(tp, prm, &n, s, m[1], &r);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(std::string(s, size_t(n)).substr(0, 1), " ");
  text_point(m[1], p);
  EXPECT_EQ(p[0], 10.0);
  EXPECT_EQ(prm[11], 3);
  // A label of another sub type, and an element that is no group.
  const int32_t mark_type[2] = {ELM_COMPOUND, 3};
  C_fksy2_instxt(0, balloon, mark_type, jgeo, t.data(), 1, "A", 0, &iret);
  EXPECT_EQ(iret, 1);
  const ELMPTR line = store(ELM_LINE, line_words(0, 0, 1, 0));
  C_fksy2_instxt(0, line, balloon_type, jgeo, t.data(), 1, "A", 0, &iret);
  EXPECT_NE(iret, 0);
  // A datum label takes its text at the given point.
  double g[18];
  const double axis[5] = {0, 1, 0, -100, 100}, pick[2] = {10, 0}, above[2] = {14, 10};
  ASSERT_EQ(C_fksy2_mkdatumx(1, 2, pick, axis, above, 4, g), 0);
  const int32_t datum_type[2] = {ELM_COMPOUND, 9};
  ELMPTR datum{};
  C_cptxt_maktxt(0, datum_type, g, t.data(), 0, none, &datum, &iret);
  ASSERT_EQ(iret, 0);
  // The text goes farther out than the leader reached: the datum line is
  // re-routed to it, its tail now running on to the text.
  const double farther[2] = {30, 10};
  C_fksy2_instxt(0, datum, datum_type, farther, t.data(), 1, "B", 0, &iret);
  ASSERT_EQ(iret, 0);
  m = members(datum);
  ASSERT_EQ(C_mgqry_getgt(m.back()), ELM_TEXT);
  text_point(m.back(), p);
  EXPECT_EQ(p[0], 30.0);
  EXPECT_EQ(p[1], 10.0);
  double a[2], b[2];
  for (ELMPTR e : m)
    if (C_mgqry_getgt(e) == ELM_LINE && C_mgqry_getsgt(e) == 11) ends(e, a, b);
  EXPECT_NEAR(a[0], 10, 1e-9);
  EXPECT_GT(b[0], 20.0) << b[0];
  EXPECT_NEAR(b[1], 10, 1e-9);
}

TEST(Labels, ArrowCrossesTheMovedTextBaseLine) {
  open_model();
  const ELMPTR arrow = store(ELM_LINE, line_words(0, 0, 10, 10), 7);
  const ELMPTR base = store(ELM_LINE, line_words(10, 10, 20, 10), 11);
  const ELMPTR label = group(1, {arrow, base});
  double cross[2], line[5];
  ASSERT_EQ(C_fksy2_arwxldr2(1, label, 1, nullptr, 2, cross, line), 0);
  EXPECT_NEAR(cross[0], 8, 1e-9);
  EXPECT_NEAR(cross[1], 8, 1e-9);
  EXPECT_NEAR(line[3], -10000 * 25.4, 1e-6);
  EXPECT_EQ(C_fksy2_arwxldr2(1, group(1, {base}), 1, nullptr, 2, cross, line), 300);
}

// ---- datum and datum-target symbols ----------------------------------------------------------

TEST(Datum, Geometry) {
  units_mm();
  const double axis[5] = {0, 1, 0, -100, 100}, pick[2] = {10, 0};
  const double above[2] = {20, 10}, below[2] = {20, -10};
  double g[18];
  ASSERT_EQ(C_fksy2_mkdatumx(1, 1, pick, axis, above, 4, g), 0);
  const double expect_above[] = {10, 0, 4, 8, 0, 12, 0};
  for (int k = 0; k < 7; ++k) EXPECT_NEAR(g[k], expect_above[k], 1e-12) << k;
  EXPECT_NEAR(g[12], 10, 1e-12);
  EXPECT_NEAR(g[13], 3.4641016, 1e-7);
  ASSERT_EQ(C_fksy2_mkdatumx(1, 2, pick, axis, below, 4, g), 0);
  EXPECT_NEAR(g[13], -3.4641016, 1e-7);
  EXPECT_NEAR(g[14], 10, 1e-12);  // bend on the axis at the text's height
  EXPECT_NEAR(g[15], -10, 1e-12);
  EXPECT_EQ(g[16], 20.0);
  // The text's horizontal meets the axis between foot and apex: 7, no leader.
  const double low[2] = {20, 1};
  EXPECT_EQ(C_fksy2_mkdatumx(1, 2, pick, axis, low, 4, g), 7);
  EXPECT_EQ(g[14], 0.0);
  EXPECT_EQ(g[17], 0.0);
  EXPECT_NEAR(g[13], 3.4641016, 1e-7);
  // Circle bases.
  const double big[5] = {0, 0, 10, 0, kTwoPi}, small[5] = {0, 0, 2, 0, kTwoPi}, tiny[5] = {0, 0, 0, 0, kTwoPi};
  const double outside[2] = {20, 0};
  ASSERT_EQ(C_fksy2_mkdatumx(2, 1, outside, big, outside, 4, g), 0);
  EXPECT_NEAR(std::hypot(g[12], g[13]), std::sqrt(96.0) + 3.4641016, 1e-6);
  EXPECT_NEAR(std::hypot(g[3], g[4]), 10, 1e-9);  // corners on the base circle
  EXPECT_NEAR(std::hypot(g[3] - g[12], g[4] - g[13]), 4, 1e-9);
  EXPECT_NEAR(std::hypot(g[5] - g[12], g[6] - g[13]), 4, 1e-9);
  EXPECT_EQ(C_fksy2_mkdatumx(2, 1, outside, small, outside, 4, g), 7);
  EXPECT_EQ(C_fksy2_mkdatumx(2, 1, outside, tiny, outside, 4, g), 7);
  EXPECT_EQ(C_fksy2_mkdatumx(1, 1, pick, axis, above, 0, g), 7);
  EXPECT_EQ(C_fksy2_mkdatumx(3, 1, pick, axis, above, 4, g), 300);
  // Side equal to the radius: the corners from the parallels of the axis.
  const double equal[5] = {0, 0, 4, 0, kTwoPi};
  ASSERT_EQ(C_fksy2_mkdatumx(2, 1, outside, equal, outside, 4, g), 0);
  EXPECT_NEAR(std::fabs(g[4]), 2, 1e-9);
  EXPECT_NEAR(std::fabs(g[6]), 2, 1e-9);
  EXPECT_NEAR(std::hypot(g[3], g[4]), 4, 1e-9);
}

TEST(Datum, Builders) {
  open_model();
  SYJIS.dtmtri = 4;
  const ELMPTR axis = store(ELM_LINE, line_words(-100, 0, 100, 0));
  const ELMPTR small = store(ELM_ARC, doubles({0, 50, 2, 0, kTwoPi}));
  const double pick[2] = {10, 0};
  ELMPTR datum{};
  const int32_t before = elements_in_model();
  EXPECT_EQ(C_fksy2_mkdatum1(small, pick, 0, &datum), 1);
  EXPECT_EQ(elements_in_model(), before);
  const ELMPTR text_elm = store(ELM_TEXT, std::vector<int32_t>(20, 0));
  EXPECT_EQ(C_fksy2_mkdatum1(text_elm, pick, 0, &datum), 300);
  ASSERT_EQ(C_fksy2_mkdatum1(axis, pick, 1, &datum), 0);
  EXPECT_EQ(C_mgqry_getsgt(datum), 9);
  std::vector<ELMPTR> m = members(datum);
  ASSERT_EQ(m.size(), 3u);
  const int32_t sgts[3] = {12, 13, 14};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(C_mgqry_getsgt(m[size_t(k)]), sgts[k]);
  double a[2], b[2];
  ends(m[2], a, b);
  EXPECT_NEAR(a[0], 8, 1e-9);
  EXPECT_NEAR(b[0], 12, 1e-9);
  // Leader and letter.
  std::vector<int32_t> t = text_params();
  const double letter[2] = {20, 10};
  EXPECT_EQ(C_fksy2_mkdatum2(4, datum, letter, "A", 1, t.data(), 0, 0, ELMPTR{0, 0}), 300);
  ASSERT_EQ(C_fksy2_mkdatum2(1, datum, letter, "A", 1, t.data(), 0, 5, ELMPTR{0, 0}), 0);
  m = members(datum);
  ASSERT_EQ(m.size(), 6u);
  ends(m[3], a, b);
  EXPECT_EQ(C_mgqry_getsgt(m[3]), 7);
  EXPECT_NEAR(a[1], 3.4641016, 1e-7);
  EXPECT_NEAR(b[0], 10, 1e-9);
  EXPECT_NEAR(b[1], 10, 1e-9);
  EXPECT_EQ(C_mgqry_getsgt(m[4]), 11);
  EXPECT_EQ(C_mgqry_getgt(m[5]), ELM_TEXT);
  EXPECT_EQ(C_mgqry_gethend1(m[5]), 5);
  // On a circle: the base is an arc of the circle.
  const ELMPTR ring = store(ELM_ARC, doubles({0, 100, 10, 0, kTwoPi}));
  const double outside[2] = {0, 120};
  ELMPTR on_ring{};
  ASSERT_EQ(C_fksy2_mkdatum1(ring, outside, 0, &on_ring), 0);
  m = members(on_ring);
  ASSERT_EQ(m.size(), 3u);
  double arc[5];
  ASSERT_EQ(C_mgqry_retrve(m[2], 5, 0, arc), 0);
  EXPECT_EQ(C_mgqry_getgt(m[2]), ELM_ARC);
  EXPECT_EQ(arc[2], 10.0);
  EXPECT_LT(std::fabs(arc[4] - arc[3]), 3.141592653589793);
}

// The letter of a datum made with its own position codes is rewritten on
// the datum's geometry and stands centred on its point (horizontal and
// vertical position 2), whatever codes the caller gave.
TEST(Datum, LetterIsCentredOnItsPoint) {
  for (const int32_t codes : {0, 4}) {
    open_model();
    SYJIS.dtmtri = 4;
    const ELMPTR axis = store(ELM_LINE, line_words(-100, 0, 100, 0));
    const double pick[2] = {10, 0};
    ELMPTR datum{};
    ASSERT_EQ(C_fksy2_mkdatum1(axis, pick, 1, &datum), 0);
    std::vector<int32_t> t = text_params();
    t[10] = codes, t[11] = codes;  // horizontal and vertical position
    const double letter[2] = {20, 10};
    ASSERT_EQ(C_fksy2_mkdatum2(1, datum, letter, "A", 1, t.data(), 0, 0, ELMPTR{0, 0}), 0);
    const std::vector<ELMPTR> m = members(datum);
    ASSERT_EQ(m.size(), 6u);
    ASSERT_EQ(C_mgqry_getgt(m[5]), ELM_TEXT);
    int32_t pw = 0, ang, font, scl, trn, just, hpos = -1, vpos = -1;
    ASSERT_EQ(C_mgqry_retrve_l(m[5], 1, 2, &pw), 0);
    C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
    EXPECT_EQ(hpos, 2) << codes;
    EXPECT_EQ(vpos, 2) << codes;
    // The leader still ends at the letter's point.
    double a[2], b[2], p[2];
    ends(m[4], a, b);
    text_point(m[5], p);
    EXPECT_NEAR(b[0], p[0], 1e-9) << codes;
    EXPECT_NEAR(b[1], p[1], 1e-9) << codes;
  }
}

TEST(Datum, Targets) {
  open_model();
  const double c[2] = {5, 6};
  ELMPTR target{};
  const int32_t before = elements_in_model();
  EXPECT_EQ(C_fksy2_mkdtmtg1(c, 0.0001, &target), 1);
  EXPECT_EQ(elements_in_model(), before);
  ASSERT_EQ(C_fksy2_mkdtmtg1(c, 3, &target), 0);
  std::vector<ELMPTR> m = members(target);
  ASSERT_EQ(m.size(), 2u);
  double a[2], b[2];
  ends(m[1], a, b);
  EXPECT_NEAR(a[0], 2, 1e-9);
  EXPECT_NEAR(b[0], 8, 1e-9);
  EXPECT_NEAR(a[1], 6, 1e-9);
  std::vector<int32_t> t = text_params();
  EXPECT_EQ(C_fksy2_mkdtmtg2(1, target, "", 0, t.data(), 0, 0), 0);
  EXPECT_EQ(members(target).size(), 2u);
  EXPECT_EQ(C_fksy2_mkdtmtg2(3, target, "A1", 2, t.data(), 0, 0), 300);
  ASSERT_EQ(C_fksy2_mkdtmtg2(1, target, "A1", 2, t.data(), 0, 0), 0);
  ASSERT_EQ(C_fksy2_mkdtmtg2(2, target, "6", 1, t.data(), 0, 0), 0);
  m = members(target);
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(C_mgqry_gttextid(m[2]), 0);
  EXPECT_EQ(C_mgqry_gttextid(m[3]), 2);
  double p[2];
  text_point(m[3], p);
  EXPECT_EQ(p[0], 5.0);
  EXPECT_EQ(p[1], 6.0);
}

// ---- surface-texture symbols -------------------------------------------------------------------

namespace {

sym_surf_data surface(int32_t shape, double sfcldr = 0) {
  sym_surf_data d{};
  d.sfcsht = 3, d.sfclng = 6, d.sfcldr = sfcldr, d.sfcshp = shape;
  return d;
}

void put_slot(sym_surf_data& d, int32_t slot, const std::string& s, float width = 2.5f) {
  d.sfcx_len[slot] = int32_t(s.size());
  std::memcpy(d.sfcx[slot], s.data(), s.size());
  const std::vector<int32_t> t = text_params(3.5f, width, 1.0f);
  std::copy(t.begin(), t.end(), d.sfcx_txtdta[slot]);
}

}  // namespace

TEST(Surface, Geometry) {
  units_mm();
  const double p0[2] = {0, 0}, up[2] = {0, 1};
  static sym_surf_text st;
  double g[18];
  sym_surf_data d = surface(2, 2);
  put_slot(d, 0, "Ra");
  ASSERT_EQ(C_fksy2_mksurfdt(p0, up, &d, g, &st), 0);
  const double expect[] = {0, 0, 3, 5.196152, -1.5, 2.598076, 5, 5.196152};
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(g[k], expect[k], 1e-6) << k;
  EXPECT_NEAR(g[11], 3, 1e-9);
  EXPECT_NEAR(g[12], 1.5, 1e-6);
  EXPECT_NEAR(g[13], 2.598076, 1e-6);
  EXPECT_NEAR(st.sfcx_xy[0][0], 0, 1e-9);
  EXPECT_NEAR(st.sfcx_xy[0][1], 2.598076, 1e-6);
  EXPECT_EQ(st.sfcx_txtdta[0][5], 0);  // text angle of (0, 1)
  EXPECT_EQ(st.sfcx_txtdta[0][10], 2);
  EXPECT_EQ(st.sfcx_txtdta[0][11], 0);
  d = surface(3);
  ASSERT_EQ(C_fksy2_mksurfdt(p0, up, &d, g, &st), 0);
  EXPECT_NEAR(g[6], 3, 1e-9);  // no extension: E = P2
  EXPECT_NEAR(g[8], 0, 1e-6);
  EXPECT_NEAR(g[9], 1.732051, 1e-6);
  EXPECT_NEAR(g[10], 0.866025, 1e-6);
  d.sfcsht = 0.0001;
  EXPECT_EQ(C_fksy2_mksurfdt(p0, up, &d, g, &st), 7);
}

TEST(Surface, TextPositions) {
  units_mm();
  const double p0[2] = {0, 0}, up[2] = {0, 1};
  // Slot 3 with slot 2 empty: three columns of the default width and spacing.
  const std::vector<int32_t> dflt = text_params(3.5f, 2.0f, 0.5f);
  std::copy(dflt.begin(), dflt.end(), SYPRM.surftxt);
  sym_surf_data d = surface(1);
  put_slot(d, 3, "N8");
  double at[2];
  ASSERT_EQ(C_fksy2_sfctxt_pos(4, p0, up, d.sfclng, d.sfcsht, d.sfcx_txtdta, d.sfcx_sgt, d.sfcx_len, d.sfcx, at), 0);
  // M = (1.5, 2.598076), F1 - M = (1.5, 0); t = (2 + 0.5) * 4.5 / 1.5.
  EXPECT_NEAR(at[0], 1.5 + 1.5 * 7.5, 1e-6);
  EXPECT_NEAR(at[1], 2.598076, 1e-6);
  EXPECT_EQ(C_fksy2_sfctxt_pos(9, p0, up, 6, 3, d.sfcx_txtdta, d.sfcx_sgt, d.sfcx_len, d.sfcx, at), 1);
  EXPECT_EQ(C_fksy2_sfctxt_pos(0, p0, up, 6, 3, d.sfcx_txtdta, d.sfcx_sgt, d.sfcx_len, d.sfcx, at), 1);
  // Automatic extension: slots 1 and 6 of five characters: slot 6 leads.
  d.auto_ldr = 1;
  put_slot(d, 1, "ABCDE", 1.0f);
  put_slot(d, 6, "VWXYZ", 3.0f);
  static sym_surf_text st;
  double g[18];
  ASSERT_EQ(C_fksy2_mksurfdt(p0, up, &d, g, &st), 0);
  EXPECT_NEAR(g[6] - g[2], (3.0 + 1.0) * 5, 1e-6);
  EXPECT_NEAR(g[7], g[3], 1e-9);
}

TEST(Surface, Builder) {
  open_model();
  const double p0[2] = {0, 0};
  double up[2] = {0, 1};
  ELMPTR made{};
  sym_surf_data d = surface(1, 2);
  put_slot(d, 0, "Ra");
  put_slot(d, 2, "6.3");
  ASSERT_EQ(C_fksy2_mksurfx(p0, up, &d, &made), 0);
  EXPECT_EQ(up[1], 1.0);  // a turned text angle keeps the direction
  std::vector<ELMPTR> m = members(made);
  ASSERT_EQ(m.size(), 5u);
  const int32_t sgts[3] = {7, 12, 11};
  for (int k = 0; k < 3; ++k) EXPECT_EQ(C_mgqry_getsgt(m[size_t(k)]), sgts[k]);
  double a[2], b[2];
  ends(m[2], a, b);
  EXPECT_NEAR(b[0], 5, 1e-6);
  EXPECT_NEAR(b[1], 5.196152, 1e-6);
  EXPECT_EQ(C_mgqry_gttextid(m[3]), 0);
  EXPECT_EQ(C_mgqry_gttextid(m[4]), 3);
  // Shapes: 2 adds the bar, 3 the circle, 4 nothing; no extension without sfcldr.
  const struct {
    int32_t shape;
    size_t count;
    int32_t extra_gt, extra_sgt;
  } shapes[] = {{2, 3, ELM_LINE, 13}, {3, 3, ELM_ARC, 2}, {4, 2, 0, 0}};
  for (const auto& s : shapes) {
    sym_surf_data e = surface(s.shape);
    double v[2] = {0, 1};
    ASSERT_EQ(C_fksy2_mksurfx(p0, v, &e, &made), 0) << s.shape;
    m = members(made);
    ASSERT_EQ(m.size(), s.count) << s.shape;
    if (s.extra_gt != 0) {
      EXPECT_EQ(C_mgqry_getgt(m[2]), s.extra_gt);
      EXPECT_EQ(C_mgqry_getsgt(m[2]), s.extra_sgt);
    }
  }
  // A short leg below the tolerance: 7, nothing made.
  sym_surf_data bad = surface(2);
  bad.sfcsht = 0.0001;
  const int32_t before = elements_in_model();
  EXPECT_EQ(C_fksy2_mksurfx(p0, up, &bad, &made), 7);
  EXPECT_EQ(elements_in_model(), before);
  // With sfcldr, a direction whose text angle is not turned is reversed.
  double right[2] = {1, 0};
  sym_surf_data r = surface(1, 2);
  ASSERT_EQ(C_fksy2_mksurfx(p0, right, &r, &made), 0);
  EXPECT_EQ(right[0], -1.0);
}

TEST(Surface, ExtensionSettings) {
  const struct {
    int32_t ldrdef, auto_ldr;
    double sfcldr;
    int32_t def_sfcb;
    const char* sfcb;
    int32_t want;
  } cases[] = {
      {0, 0, 5, 1, "X", 0}, {1, 0, 5, 0, "", 1}, {1, 0, 0, 0, "", 0},
      {1, 1, 0, 1, "X", 1}, {1, 1, 0, 1, "", 0}, {1, 1, 0, 0, "X", 0},
  };
  for (const auto& c : cases) {
    SYJIS.ldrdef = c.ldrdef, SYJIS.auto_ldr = c.auto_ldr, SYJIS.sfcldr = c.sfcldr;
    SYJIS.def_sfcb = c.def_sfcb;
    std::snprintf(SYJIS.sfcb, sizeof SYJIS.sfcb, "%s", c.sfcb);
    EXPECT_EQ(C_fksy2_cksurfldr(), c.want) << c.ldrdef << c.auto_ldr << c.sfcldr << c.def_sfcb << c.sfcb;
  }
}

TEST(Surface, SlotTexts) {
  setenv("VG_CODEPAGE", "932", 1);
  static sym_surf_data d;
  std::vector<int32_t> t = text_params();
  const std::string single(300, 'a');
  const int32_t kind = C_fksy2_srftxtdt(2, single.c_str(), t.data(), &d);
  EXPECT_EQ(kind, NLS_code_nltype_gettext());
  EXPECT_EQ(d.sfcx_len[2], 256);
  EXPECT_EQ(d.sfcx_country[2], kind);
  EXPECT_EQ(d.sfcx_txtdta[2][0], t[0]);
  // 600 bytes without a terminator: only the slot's 512 are read.
  static char unterminated[600];
  std::memset(unterminated, 'b', sizeof unterminated);
  EXPECT_EQ(C_fksy2_srftxtdt(3, unterminated, t.data(), &d), kind);
  EXPECT_EQ(d.sfcx_len[3], 256);
  EXPECT_EQ(C_fksy2_srftxtdt(8, "x", t.data(), &d), -1);
  // A text with a two-byte character is converted to the two-byte form.
  const char kanji[] = "\x88\x9f" "A";
  EXPECT_EQ(C_fksy2_srftxtdt(4, kanji, t.data(), &d), 1);
  EXPECT_EQ(d.sfcx_country[4], 0);
  EXPECT_EQ(d.sfcx_len[4], 4);
}

TEST(Surface, SpecialCharacterCodesStayWhole) {
  setenv("VG_CODEPAGE", "932", 1);
  // Three codes: every code stays as its two bytes, every other byte is
  // converted once (to the unit 0x00 c).
  char text[512] = "A\x02" "1B\x02" "2\x02" "3C";
  int32_t n = 9, two_byte = 0;
  C_fksy2_sykjchk(text, &n, &two_byte);
  EXPECT_EQ(two_byte, 1);
  const std::string got(text, size_t(n));
  const std::string want = std::string("\0A", 2) + "\x02" "1" + std::string("\0B", 2) + "\x02" "2" + "\x02" "3" +
                           std::string("\0C", 2);
  EXPECT_EQ(got, want);
  // A long text of codes: the result is cut to 512 bytes at a whole unit.
  static char many[512];
  for (int k = 0; k + 2 < 512; k += 3) many[k] = 'x', many[k + 1] = 0x02, many[k + 2] = 'y';
  many[510] = 'x', many[511] = 'x';
  n = 512;
  C_fksy2_sykjchk(many, &n, &two_byte);
  EXPECT_EQ(two_byte, 1);
  EXPECT_LE(n, 512);
  EXPECT_EQ(n % 2, 0);
  // Plain single-byte text stays as it is.
  char plain[512] = "Ra 6.3";
  n = 6;
  C_fksy2_sykjchk(plain, &n, &two_byte);
  EXPECT_EQ(two_byte, 0);
  EXPECT_EQ(std::string(plain, 6), "Ra 6.3");
}

// Members outside the model and groups missing their parts give a code.
TEST(SymbolMarks, DamagedGroupsGiveACode) {
  open_model();
  const ELMPTR circle = store(ELM_ARC, doubles({0, 0, 5, 0, kTwoPi}));
  const ELMPTR balloon = group(2, {circle, store(ELM_LINE, line_words(8, 0, 5, 0), 7)});
  // The second member names a header far outside the model.
  const int32_t a = vgk_h4(balloon.hp + HW_DATA1);
  ASSERT_NE(vgk_d4_put(a + 4, 12 * 100000 + 1), 0);
  EXPECT_EQ(C_fksy2_arwajust(balloon), 0);
  EXPECT_EQ(C_fksy2_arwptchk(balloon), 0);
  EXPECT_EQ(C_fksy2_chgblnsz(balloon, 6), 0);
  const ELMPTR pair[2] = {balloon, ELMPTR{0, 0}};
  EXPECT_EQ(C_fksy2_arwend(1, pair), 0);
  double jgeo[18];
  int32_t iret = -1;
  const int32_t type[2] = {ELM_COMPOUND, 2};
  std::vector<int32_t> t = text_params();
  C_fksy2_instxt(0, balloon, type, jgeo, t.data(), 1, "A", 0, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(C_fksy2_mkdatum2(1, balloon, jgeo, "A", 1, t.data(), 0, 0, ELMPTR{0, 0}), 1);
  EXPECT_EQ(C_fksy2_mkdtmtg2(1, group(10, {}), "A", 1, t.data(), 0, 0), 300);
}

// A leader label (sub type 13) whose text is put at the leader's end: the
// text moves away from the leader and stands to that side of its point
// (horizontal position 0 to the right, 4 to the left); its justification
// and turn switch stay as they were.
TEST(Labels, LeaderLabelTextStandsAwayFromItsLeader) {
  struct Case {
    int32_t iopt;
    double x;
    int32_t hpos;
  } cases[] = {{1, 30, 0}, {1, -10, 4}, {11, 30, 0}, {11, -10, 4}};
  for (const Case& c : cases) {
    open_model();
    SYCOM.arwext = 1.0;
    SYPRM.cwdt = 2.0;
    std::vector<int32_t> t = text_params();
    // An arrow from (0, 0) to (10, 10), made as a leader label and turned
    // into sub type 13.
    double jgeo[32] = {0, 0, 10, 10, 10, 10};
    const int32_t arrow_type[2] = {ELM_COMPOUND, 1}, label_type[2] = {ELM_COMPOUND, 13};
    ELMPTR label{};
    int32_t iret = -1;
    char none[2] = {};
    C_cptxt_maktxt(0, arrow_type, jgeo, t.data(), 0, none, &label, &iret);
    ASSERT_EQ(iret, 0);
    C_mgrpl_chgsgt(label, 13);
    KANJI.putsgt = 0;
    const double at[2] = {c.x, 20};
    C_fksy2_instxt(c.iopt, label, label_type, at, t.data(), 1, "A", 0, &iret);
    ASSERT_EQ(iret, 0) << c.iopt << " " << c.x;
    const std::vector<ELMPTR> m = members(label);
    ASSERT_EQ(C_mgqry_getgt(m.back()), ELM_TEXT);
    int32_t pw = 0, ang, font, scl, trn = -1, just = -1, hpos = -1, vpos;
    C_mgqry_retrve_l(m.back(), 1, 2, &pw);
    C_meqry_txtp2(1, &pw, &ang, &font, &scl, &trn, &just, &hpos, &vpos);
    EXPECT_EQ(trn, 0) << c.iopt << " " << c.x;
    EXPECT_EQ(just, SYPRM.just) << c.iopt << " " << c.x;
    EXPECT_EQ(hpos, c.hpos) << c.iopt << " " << c.x;
    double p[2];
    text_point(m.back(), p);
    EXPECT_NE(p[0], c.x);  // moved off the leader's end
    EXPECT_EQ(c.x > 10, p[0] > c.x) << c.iopt;
  }
}

// A datum mark whose letter ends up too close to its base after a move is
// computed once more from a base point slid away from the letter: the mark
// keeps its leader, which reaches the letter.
TEST(Datum, RepairAfterAMoveSlidesTheMarkAwayFromACloseLetter) {
  open_model();
  SYJIS.dtmtri = 4;
  const ELMPTR ring = store(ELM_ARC, doubles({0, 0, 10, 0, kTwoPi}));
  const double outside[2] = {0, 20};
  ELMPTR datum{};
  ASSERT_EQ(C_fksy2_mkdatum1(ring, outside, 0, &datum), 0);
  std::vector<int32_t> t = text_params();
  const double far_letter[2] = {7, 30};
  ASSERT_EQ(C_fksy2_mkdatum2(1, datum, far_letter, "A", 1, t.data(), 0, 0, ELMPTR{0, 0}), 0);
  std::vector<ELMPTR> m = members(datum);
  ASSERT_EQ(m.size(), 6u);
  ASSERT_EQ(C_mgqry_getgt(m[5]), ELM_TEXT);
  // The letter moves to just above the mark's foot: the apex lies beyond it.
  const double close_letter[2] = {7, 11.2};
  int32_t w[4];
  std::memcpy(w, close_letter, sizeof w);
  ASSERT_EQ(C_mgrpl_replce_l(m[5], 4, 3, w), 0);
  const double axis[5] = {0, 0, 1, 0, 1};
  C_postproc_datum(datum, axis, 1.0);
  m = members(datum);
  ASSERT_EQ(m.size(), 6u);
  // The frame still stands on the circle, slid towards the side away from the letter.
  double a[2], b[2];
  ends(m[0], a, b);
  EXPECT_LT(a[0], -1.0);
  // The leader runs from the apex to the letter.
  ends(m[3], a, b);
  EXPECT_EQ(C_mgqry_getsgt(m[3]), 7);
  EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1]), 1.0);
  EXPECT_NEAR(b[1], close_letter[1], 1e-9);
}
// A datum on a circle whose letter is rewritten on its geometry keeps the
// short arc of the circle under its frame as its base.
TEST(Datum, CircleBaseStaysTheShortArcUnderTheFrame) {
  open_model();
  SYJIS.dtmtri = 4;
  const ELMPTR ring = store(ELM_ARC, doubles({0, 100, 10, 0, kTwoPi}));
  const double outside[2] = {0, 120};
  ELMPTR datum{};
  ASSERT_EQ(C_fksy2_mkdatum1(ring, outside, 0, &datum), 0);
  std::vector<int32_t> t = text_params();
  const double letter[2] = {3, 130};
  ASSERT_EQ(C_fksy2_mkdatum2(1, datum, letter, "A", 1, t.data(), 0, 0, ELMPTR{0, 0}), 0);
  const std::vector<ELMPTR> m = members(datum);
  ASSERT_EQ(m.size(), 6u);
  ASSERT_EQ(C_mgqry_getgt(m[2]), ELM_ARC);
  double arc[5];
  ASSERT_EQ(C_mgqry_retrve(m[2], 5, 0, arc), 0);
  EXPECT_LT(arc[3], arc[4]);
  EXPECT_LT(arc[4] - arc[3], 3.141592653589793);
  // Its ends are the frame's corners, on either side of the top of the circle.
  EXPECT_NEAR(std::cos(arc[3]) * 10, 2, 1e-9);
  EXPECT_NEAR(std::cos(arc[4]) * 10, -2, 1e-9);
}
