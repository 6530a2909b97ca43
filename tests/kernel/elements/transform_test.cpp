// The element transform by mode, compounds and the post-processing chosen
// by type; the repairs behind it are recorded by test doubles here.
#include "store_fixture.h"
#include "elmtypes.h"
#include "geometry.h"
#include "merpl.h"
#include "mltmi.h"
#include "trelem.h"
#include <cmath>
#include <vector>

namespace {
std::vector<int32_t> dim_repairs;
}  // namespace

// Test doubles of the dimension repair.
extern "C" void C_utdim_ansmod(ELMPTR dimptr) { dim_repairs.push_back(dimptr.hp); }
extern "C" int32_t C_utdim_gt5dimgt(ELMPTR) { return 0; }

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
  // become the circle's horizontal diameter.
  const ELMPTR other = line(5), arrow = arrow_to(3.0);
  const ELMPTR ok = compound(ELM_COMPOUND, 2, {circle(), other, arrow});
  EXPECT_EQ(C_mgrpl_fixarw(ok), 0);
  const auto o1 = five(other);
  EXPECT_NEAR(std::fabs(o1[1]), 1.0, 1e-12);
  EXPECT_NEAR(o1[4] - o1[3], 4.0, 1e-12);
  double p1[2], p2[2], v1[2], v2[2];
  int32_t iret = 1;
  C_mgqry_endpts(arrow, p1, p2, v1, v2, &iret);
  EXPECT_NEAR(std::hypot(p2[0], p2[1]), 2.0, 1e-9);
  EXPECT_EQ(C_mgrpl_fixarw(line(1)), 300);
}
