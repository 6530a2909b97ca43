// The element transform by mode, compounds and the post-processing chosen
// by type, the text-group repairs, and the copy of shared parts; the
// dimension repair and the parts layer are test doubles here.
#include "store_fixture.h"
#include "elmtypes.h"
#include "geometry.h"
#include "merpl.h"
#include "mltmi.h"
#include "trelem.h"
#include "cptxt.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "units.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {
std::vector<int32_t> dim_repairs;
}  // namespace

// Test doubles of the dimension repair.
extern "C" void C_utdim_ansmod(ELMPTR dimptr) { dim_repairs.push_back(dimptr.hp); }
extern "C" int32_t C_utdim_gt5dimgt(ELMPTR) { return 0; }

// Test doubles of the parts layer's shared copies: the switches as the
// copy saw them, and the sharing's answer.
namespace {
struct SharedParts {
  int32_t flag = 0, shrdpa = 0, setnam = 0, seen_shrdpa = -1, seen_setnam = -1, adshared_calls = 0, adshared = 0;
} parts;
}  // namespace
extern "C" int32_t C_parts_gtshared(void) { return parts.flag; }
extern "C" void C_parts_stshrdpa(int32_t v) { parts.shrdpa = v; }
extern "C" void C_parts_stsetnam(int32_t v) { parts.setnam = v; }
extern "C" int32_t C_parts_adshared(ELMPTR, ELMPTR, int32_t) { return ++parts.adshared_calls, parts.adshared; }
extern "C" int32_t C_parts_copypart(ELMPTR, ELMPTR, ELMPTR* copy) {
  parts.seen_shrdpa = parts.shrdpa, parts.seen_setnam = parts.setnam;
  int32_t hd[8] = {ELM_PART, 0, 1, 0, 0, 0, 0, 0}, name = 0, err = -1;
  std::vector<int32_t> w(12, 0);
  C_mgcrt_stoelm_l(hd, 12, w.data(), &name, copy, &err);
  return err;
}

namespace {

const double kOld[5] = {0, 0, 1, 0, 1};
const double kNew[5] = {5, 0, 1, 0, 1};

ELMPTR line(double d, int32_t sub = 0) { return store(ELM_LINE, doubles({0, 1, d, 0, 2}), sub); }

std::vector<double> five(ELMPTR e) {
  std::vector<double> v(5);
  C_mgqry_retrve(e, 5, 0, v.data());
  return v;
}

ELMPTR compound(int32_t type, int32_t sub, std::vector<ELMPTR> members) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(type, sub, int32_t(members.size()), &name, &s, &err);
  EXPECT_EQ(err, 0);
  C_merpl_addmem(s, int32_t(members.size()), 0, members.data(), &err);
  EXPECT_EQ(err, 0);
  return s;
}

}  // namespace

TEST(Transform, CopyModesKeepOneElementAndMoveTheOther) {
  open_empty_model();
  const ELMPTR src = line(1);
  const auto before = five(src);
  double moved[2] = {before[2] * before[0], before[2] * before[1]};
  C_geom_dtabc(kOld, kNew, moved);

  struct Case {
    int32_t icopy;
    bool source_moves;
  };
  for (Case c : {Case{1, true}, Case{21, false}, Case{1001, true}}) {
    const ELMPTR e = line(1);
    ELMPTR out{};
    int32_t iret = -1;
    C_mgrpl_trelem(c.icopy, kOld, kNew, e, &out, &iret);
    ASSERT_EQ(iret, 0) << c.icopy;
    ASSERT_NE(out.hp, e.hp) << c.icopy;
    const ELMPTR moved_elm = c.source_moves ? e : out, kept = c.source_moves ? out : e;
    EXPECT_EQ(five(kept), before) << c.icopy;
    EXPECT_NE(five(moved_elm), before) << c.icopy;
    EXPECT_EQ(C_mgrpl_gthdkeep(), 0) << c.icopy;
  }
  // In place: the element itself, newptr the same.
  ELMPTR out{};
  int32_t iret = -1;
  C_mgrpl_trelem(0, kOld, kNew, src, &out, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(out.hp, src.hp);
  EXPECT_NE(five(src), before);
}

TEST(Transform, RefusalsChangeNothing) {
  open_empty_model();
  const ELMPTR a = line(1), b = line(2);
  const ELMPTR grp = compound(ELM_COMPOUND, 5, {a, b});
  const auto before = five(a);
  ELMPTR out{};
  int32_t iret = -1;
  C_mgrpl_trelem(0, kOld, kNew, a, &out, &iret);  // a compound member alone
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(five(a), before);
  for (int32_t bad : {3, 12, 2000}) {
    C_mgrpl_trelem(bad, kOld, kNew, b, &out, &iret);
    EXPECT_EQ(iret, 1) << bad;
  }
  // An offset spline alone follows its parent: not transformed.
  std::vector<int32_t> off = doubles({1, 0, 1, 1, 0.5});
  off.push_back(0);
  off.push_back(0);
  const ELMPTR o = store(ELM_SPLINE, off, 2);
  const auto ob = five(o);
  C_mgrpl_trelem(0, kOld, kNew, o, &out, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(out.hp, o.hp);
  EXPECT_EQ(five(o), ob);
  // The compound itself moves with its members.
  C_mgrpl_trelem(0, kOld, kNew, grp, &out, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(out.hp, grp.hp);
  EXPECT_NE(five(a), before);
}

TEST(Transform, CompoundCopiesGetANewSetOfCopiedMembers) {
  open_empty_model();
  const ELMPTR a = line(1), b = line(2);
  const ELMPTR grp = compound(ELM_COMPOUND, 5, {a, b});
  ELMPTR out{};
  int32_t iret = -1;
  C_mgrpl_trelem(21, kOld, kNew, grp, &out, &iret);
  ASSERT_EQ(iret, 0);
  ASSERT_NE(out.hp, grp.hp);
  EXPECT_EQ(C_mgqry_getgt(out), ELM_COMPOUND);
  EXPECT_EQ(C_mgqry_getsgt(out), 5);
  ELMPTR m[2] = {};
  C_meqry_getmem(out, 2, 0, m);
  ASSERT_NE(m[0].hp, 0);
  EXPECT_NE(m[0].hp, a.hp);
  EXPECT_EQ(five(a), (std::vector<double>{0, 1, 1, 0, 2}));  // the source stays
  EXPECT_NE(five(m[0]), five(a));                             // the copy moved
}

TEST(Transform, PostProcessingByType) {
  open_empty_model();
  struct Case {
    int32_t type, sub;
    bool repaired;
  };
  for (Case c : {Case{ELM_COMPOUND, 5, false}, Case{ELM_DIMENSION_3016, 15, false}, Case{ELM_DIMENSION_3016, 3, true}}) {
    dim_repairs.clear();
    const ELMPTR g = compound(c.type, c.sub, {line(1)});
    POSTPROC_RECORD rec{g, {}};
    C_mgrpl_trelmutl_postproc(&rec);
    EXPECT_EQ(dim_repairs.size(), c.repaired ? 1u : 0u) << c.type << "/" << c.sub;
  }
}

TEST(Transform, ArrowRefitPutsLinesBackWhenAPointCannotBeProjected) {
  open_empty_model();
  auto arrow_to = [](double x2) { return store(ELM_LINE, doubles({0, 1, 0, -1, x2}), 7); };
  auto circle = [] { return store(ELM_ARC, doubles({0, 0, 2, 0, 6.283185307179586})); };
  // The arrow lies on the circle's centre: no projection exists.
  const ELMPTR first = line(5), third = line(7);
  const ELMPTR dot = store(ELM_LINE, doubles({0, 1, 0, 0, 0}), 7);
  const ELMPTR grp = compound(ELM_COMPOUND, 2, {circle(), first, dot, third});
  const auto f0 = five(first), t0 = five(third);
  EXPECT_EQ(C_mgrpl_fixarw(grp), 7);
  EXPECT_EQ(five(first), f0);  // changed, then put back
  EXPECT_EQ(five(third), t0);  // never reached
  // An arrow ending outside the circle is drawn to it; the other lines
  // become the circle's horizontal diameter. Its start (-1, 0) lies inside
  // the circle, so the arrow is hidden: 1.
  const ELMPTR other = line(5), arrow = arrow_to(3.0);
  const ELMPTR ok = compound(ELM_COMPOUND, 2, {circle(), other, arrow});
  EXPECT_EQ(C_mgrpl_fixarw(ok), 1);
  EXPECT_EQ(C_mgqry_gethidb(arrow), 1);
  EXPECT_EQ(C_mgqry_gethidb(other), 0);
  const auto o1 = five(other);
  EXPECT_NEAR(std::fabs(o1[1]), 1.0, 1e-12);
  EXPECT_NEAR(o1[4] - o1[3], 4.0, 1e-12);
  double p1[2], p2[2], v1[2], v2[2];
  int32_t iret = 1;
  C_mgqry_endpts(arrow, p1, p2, v1, v2, &iret);
  EXPECT_NEAR(std::hypot(p2[0], p2[1]), 2.0, 1e-9);
  EXPECT_EQ(C_mgrpl_fixarw(line(1)), 300);
}

namespace {

// A text "AB" (height 5, width 3, spacing 1) at (x, y).
ELMPTR text_at(double x, double y) {
  int32_t prm[14] = {};
  const float sizes[4] = {5, 3, 1, 2};
  std::memcpy(prm, sizes, sizeof sizes);
  const double at[2] = {x, y};
  ELMPTR t{};
  int32_t iret = -1;
  C_merpl_puttxt(1, at, prm, 2, "AB", &t, &iret);
  EXPECT_EQ(iret, 0);
  return t;
}

std::vector<double> text_point(ELMPTR t) {
  int32_t w[4] = {};
  C_mgqry_retrve_l(t, 4, 3, w);
  double p[2];
  std::memcpy(p, w, sizeof p);
  return {p[0], p[1]};
}

std::vector<double> line_ends(ELMPTR l) {
  const std::vector<double> d = five(l);
  return {d[0] * d[2] + d[1] * d[3], d[1] * d[2] - d[0] * d[3], d[0] * d[2] + d[1] * d[4], d[1] * d[2] - d[0] * d[4]};
}

void expect_near(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << k;
}

ELMPTR line_from(double x1, double y1, double x2, double y2, int32_t sub) {
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  double b[5];
  int32_t iret = 1;
  C_geom_ptlpt(p, q, b, &iret);
  return store(ELM_LINE, doubles({b[0], b[1], b[2], b[3], b[4]}), sub);
}

}  // namespace

// The text-group repairs after a transform: a surface mark is scaled back
// about its text; a section line's texts keep their distance from the
// path's ends, turned with the group; a leader label's text keeps its
// offset from the leader end, and the text form read is the one written.
TEST(Transform, TextGroupsAreRepairedAfterwards) {
  open_empty_model();
  UNITS.toler = 0.001;
  const double doubled[5] = {0, 0, 1, 0, 2}, turned[5] = {0, 0, 0, 1, 1}, turned_doubled[5] = {0, 0, 0, 1, 2};
  ELMPTR out{};
  int32_t iret = -1;

  const ELMPTR surf_text = text_at(10, 10), surf_line = line_from(10, 10, 30, 10, 7);
  const ELMPTR surf = compound(ELM_COMPOUND, 11, {surf_line, surf_text});
  C_mgrpl_trelem(0, kOld, doubled, surf, &out, &iret);
  ASSERT_EQ(iret, 0);
  expect_near(text_point(surf_text), {20, 20});
  expect_near(line_ends(surf_line), {20, 20, 40, 20});  // its former length about the text

  const ELMPTR path = line_from(0, 0, 10, 0, 0), letter = text_at(0, 5);
  const ELMPTR secl = compound(ELM_COMPOUND, 12, {path, letter});
  C_mgrpl_trelem(0, kOld, turned_doubled, secl, &out, &iret);
  ASSERT_EQ(iret, 0);
  expect_near(line_ends(path), {0, 0, 0, 20});
  expect_near(text_point(letter), {-5, 0});  // turned, not scaled

  const int32_t kind[2] = {ELM_COMPOUND, 1};
  double jgeo[64] = {0, 0, 10, 10, 14, 10};
  int32_t prm[14] = {};
  const float sizes[4] = {5, 3, 1, 2};
  std::memcpy(prm, sizes, sizeof sizes);
  prm[11] = 1;
  char m6[3] = "M6";
  ELMPTR label{};
  C_cptxt_maktxt(0, kind, jgeo, prm, 2, m6, &label, &iret);
  ASSERT_EQ(iret, 0);
  KANJI.putsgt = 0;
  C_mgrpl_trelem(0, kOld, turned, label, &out, &iret);
  ASSERT_EQ(iret, 0);
  int32_t type[2], txt[14], nchar = 0;
  char s[600];
  C_cptxt_brktxt(0, label, type, jgeo, txt, &nchar, s, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_NEAR(jgeo[2], -10, 1e-9);  // the leader end turned
  EXPECT_NEAR(jgeo[3], 10, 1e-9);
  EXPECT_NEAR(jgeo[4], -6, 1e-9);   // the text still 4 to its right
  EXPECT_NEAR(jgeo[5], 10, 1e-9);
  EXPECT_EQ(KANJI.putsgt, KANJI.getsgt);
}

// A part whose holder lies in a set of several members is copied with the
// shared-part and set-name switches on, then shared with its source; a
// refused sharing erases the copy and gives its status.
TEST(Copy, SharedPartsCopyUnderTheSwitches) {
  open_empty_model();
  const struct {
    int32_t flag, members, adshared;
    int32_t seen, calls, err;
  } cases[] = {{1, 2, 0, 1, 1, 0}, {1, 2, 7, 1, 1, 7}, {1, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    parts = SharedParts{};
    parts.flag = c.flag, parts.adshared = c.adshared;
    const ELMPTR holder = line(1);
    std::vector<ELMPTR> members = {holder};
    if (c.members > 1) members.push_back(line(2));
    (void)compound(ELM_COMPOUND, 1, members);
    std::vector<int32_t> w(12, 0);
    w[11] = holder.hp;
    const ELMPTR part = store(ELM_PART, w);
    ELMPTR copy{};
    int32_t name = 0, err = -1;
    C_mgcrt_cpyelt(part, &name, &copy, &err);
    EXPECT_EQ(err, c.err) << c.flag << c.members << c.adshared;
    EXPECT_EQ(parts.seen_shrdpa, c.seen);
    EXPECT_EQ(parts.seen_setnam, c.seen);
    EXPECT_EQ(parts.shrdpa, 0);  // off again after the copy
    EXPECT_EQ(parts.adshared_calls, c.calls);
    EXPECT_EQ(copy.hp == 0, c.err != 0);
  }
}
