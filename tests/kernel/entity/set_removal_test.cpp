// Set removal: a member taken out of a set with the cascade that erases sets
// left empty (or a user set left with its name member), the numbering gap
// closed, both slots of a member held twice, a chain of nested sets gone
// from its innermost member, a whole set emptied at once, options applied
// to every member, set data deleted, offset splines taken from their base
// spline, a barred set kept when its members are discarded.
#include "../elements/removal_helpers.h"
#include "../elements/store_fixture.h"
#include "drmcall.h"
#include "elmtypes.h"
#include "integrity_blocks.h"
#include "merpl.h"
#include "mltmi.h"
#include "geometry_blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

ELMPTR line() { return store(ELM_LINE, doubles({0, 1, 0, 0, 2})); }

bool gone(ELMPTR e) {
  C_mltmi_micrnt(e.mno);
  return vgk_h4(e.hp + HW_DATA1) == 0;
}

struct SetRemoval : ::testing::Test {
  void SetUp() override { ASSERT_NE(open_empty_model(), 0); }
};

TEST_F(SetRemoval, RemovingMembersAnswersWhatIsLeftOfTheSet) {
  const int32_t m = MD.cmno;
  // The only member: the set goes, and with it its place in the set owning it.
  const ELMPTR a = line();
  const ELMPTR only = set_of({a}, ELM_SYSTEM_SET);
  const ELMPTR outer = set_of({only, line()}, ELM_SYSTEM_SET);
  int32_t iret = -1;
  C_meers_delmem(only, a, &iret);
  EXPECT_EQ(iret, 2);
  EXPECT_TRUE(gone(only));
  EXPECT_EQ(members(outer), 1);
  EXPECT_EQ(owners(a), 0);
  EXPECT_EQ(C_mgqry_getgt(a), ELM_LINE);

  // Not a member: 1, and the model is not marked as changed.
  C_mltmi_miattr(m, 8, 0);
  C_meers_delmem(outer, a, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);

  // Held twice: both slots go.
  const ELMPTR b = line(), c = line();
  const ELMPTR twice = set_of({b, c, b}, ELM_SYSTEM_SET);
  C_meers_delmem(twice, b, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(members(twice), 1);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
}

TEST_F(SetRemoval, AUserSetLeftWithItsNameGoesAndTheHigherNumbersCloseUp) {
  const ELMPTR first = set_of({line()}, ELM_USER_SET, 1);
  const ELMPTR name = store(ELM_SET_DATA, doubles({0, 0}));
  const ELMPTR a = line();
  const ELMPTR second = set_of({name, a}, ELM_USER_SET, 2);
  const ELMPTR third = set_of({line()}, ELM_USER_SET, 3);
  int32_t iret = -1;
  C_meers_delmem(second, a, &iret);
  EXPECT_EQ(iret, 3);
  EXPECT_TRUE(gone(second));
  EXPECT_TRUE(gone(name));
  EXPECT_EQ(C_mgqry_gethls(first), 1);
  EXPECT_EQ(C_mgqry_gethls(third), 2);
}

TEST_F(SetRemoval, FifteenNestedSetsGoFromTheirInnermostMember) {
  const ELMPTR e = line();
  std::vector<ELMPTR> chain = {set_of({e}, ELM_SYSTEM_SET)};
  for (int k = 1; k < 15; ++k) chain.push_back(set_of({chain.back()}, ELM_SYSTEM_SET));
  int32_t iret = -1;
  C_meers_delmem(chain.front(), e, &iret);
  EXPECT_EQ(iret, 2);
  for (const ELMPTR& s : chain) EXPECT_TRUE(gone(s)) << s.hp;
  EXPECT_EQ(C_mgqry_getgt(e), ELM_LINE);
}

TEST_F(SetRemoval, EmptyingAWholeSet) {
  std::vector<ELMPTR> lines;
  for (int k = 0; k < 1000; ++k) lines.push_back(line());
  const ELMPTR big = set_of(lines, ELM_SYSTEM_SET);
  const ELMPTR outer = set_of({big}, ELM_SYSTEM_SET);
  C_meers_delset(big, 0);
  EXPECT_TRUE(gone(big));
  EXPECT_TRUE(gone(outer));  // left empty in turn
  for (const ELMPTR& l : lines) ASSERT_EQ(owners(l), 0);

  // Option 4 erases the members and the set.
  const ELMPTR x = line(), y = line();
  const ELMPTR s = set_of({x, y}, ELM_SYSTEM_SET);
  EXPECT_EQ(C_meers_setutl(s, 4), 0);
  EXPECT_TRUE(gone(s));
  EXPECT_TRUE(gone(x));
  EXPECT_TRUE(gone(y));
}

TEST_F(SetRemoval, OptionsReachEveryMember) {
  const ELMPTR a = line(), b = line(), c = line();
  const ELMPTR s = set_of({a, b, c}, ELM_SYSTEM_SET);
  EXPECT_EQ(C_meers_setutl(s, 7), 0);
  for (const ELMPTR& e : {a, b, c}) EXPECT_EQ(C_mgqry_getshob(e), 0);
  EXPECT_EQ(C_mgqry_getshob(s), 0);
  EXPECT_EQ(C_meers_setutl(s, 6), 0);
  for (const ELMPTR& e : {a, b, c}) EXPECT_EQ(C_mgqry_getshob(e), 1);
  EXPECT_EQ(C_meers_setutl(line(), 7), 0);  // not a set
}

TEST_F(SetRemoval, SetDataDeletedAndAnEmptiedDataMemberErased) {
  const ELMPTR sdt = store(ELM_SET_DATA, doubles({1, 2, 3}));
  const ELMPTR s = set_of({sdt, line()}, ELM_CONSTRAINT_SET);
  C_meers_delsdt(s, 1, 0);
  EXPECT_EQ(C_mgqry_getdleng(sdt), 4);
  double d[2] = {};
  ASSERT_EQ(C_mgqry_retrve(sdt, 2, 0, d), 0);
  EXPECT_EQ(d[0], 2.0);
  C_meers_delsdt(s, 2, 0);
  EXPECT_TRUE(gone(sdt));
  EXPECT_EQ(members(s), 1);
}


// ---- offset splines ---------------------------------------------------------------

// A spline of three bays along y = 40 with no offset splines yet (count and
// list in its last two words).
ELMPTR base_spline() {
  std::vector<double> d = {1, 0, 3, 1};
  for (int k = 0; k < 3; ++k) d.insert(d.end(), {10.0 * k, 40, 10, 0, 1, 0, 1, 0, 10, 0});
  d.insert(d.end(), {30, 40});
  std::vector<int32_t> w(2 * d.size());
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  w.insert(w.end(), {0, 0});
  return store(ELM_SPLINE, w);
}

// An offset spline 2 beside `base`, registered on it.
ELMPTR offset_spline(ELMPTR base) {
  std::vector<int32_t> w = doubles({1, 0, 3, 1, 2});
  w.push_back(base.hp);
  const ELMPTR o = store(ELM_SPLINE, w, 2);
  int32_t iret = -1;
  C_merpl_addosp(o, &iret);
  EXPECT_EQ(iret, 0);
  return o;
}

// {count, list} of a base spline.
std::pair<int32_t, int32_t> offset_links(ELMPTR base) {
  C_mltmi_micrnt(base.mno);
  const int32_t n = vgk_d4(vgk_h4(base.hp + HW_DATA1)) - 2;
  return {vgk_payload(base.hp, n - 2), vgk_payload(base.hp, n - 1)};
}

int32_t erase(ELMPTR e) {
  int32_t err = -1;
  C_mgers_erasee(e, &err);
  return err;
}

// The integrity test of every level over the active model: its report.
std::string integrity_report() {
  C_mltmi_micrnt(MD.amno);
  // No profile gives the dimension standard here: standard 1.
  const int32_t at = vgk_h4(1 + HW_DATA1) + 2;
  EXPECT_TRUE(vgk_d4_put(at, vgk_d4(at) | 1));
  int32_t dwg = 4 * MODEL.munint + 4 * MODEL.mdatao + 16, dmn = 0, apl = 0;
  EXPECT_EQ(C_mltmi_dwsiz(1, MD.amno, &dwg, &dmn, &apl), 0);
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  int32_t zero = 0;
  C_com_filehdl(1, &f);
  C_com_errnum(1, &zero);
  VGDUMP.cmd.address = 0;
  C_dump_tcommand();
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  return out;
}

TEST_F(SetRemoval, OffsetSplinesLeaveTheirBaseSplineSound) {
  const ELMPTR base = base_spline();
  ASSERT_NE(base.hp, 0);

  // The only offset spline: its list goes with it.
  const ELMPTR only = offset_spline(base);
  const ELMPTR first_list{base.mno, offset_links(base).second};
  ASSERT_TRUE(alive(first_list));
  EXPECT_EQ(erase(only), 0);
  EXPECT_FALSE(alive(only));
  EXPECT_FALSE(alive(first_list));
  EXPECT_EQ(offset_links(base), std::make_pair(0, 0));

  // One of two: the other stays listed, first in the list.
  const ELMPTR a = offset_spline(base), b = offset_spline(base);
  const ELMPTR list{base.mno, offset_links(base).second};
  EXPECT_EQ(erase(a), 0);
  EXPECT_EQ(offset_links(base), std::make_pair(1, list.hp));
  C_mltmi_micrnt(list.mno);
  EXPECT_EQ(vgk_payload(list.hp, 0), 1);
  EXPECT_EQ(vgk_payload(list.hp, 1), b.hp);
  EXPECT_EQ(vgk_payload(list.hp, 2), 0);

  // The base spline is held while it has an offset spline, then goes.
  EXPECT_EQ(erase(base), 3);
  EXPECT_EQ(erase(b), 0);
  EXPECT_FALSE(alive(list));
  EXPECT_EQ(offset_links(base), std::make_pair(0, 0));
  EXPECT_EQ(erase(base), 0);

  const std::string report = integrity_report();
  EXPECT_EQ(report.find("ERR"), std::string::npos) << report;
  EXPECT_NE(report.find("TEST COMPLETE -- MODEL OK"), std::string::npos) << report;
  int32_t iret = -1;
  C_mgrpl_hdpack(0, &iret);
  EXPECT_EQ(iret, 0);
}

// ---- erase barriers -----------------------------------------------------------------

TEST_F(SetRemoval, DiscardingNewElementsKeepsABarredSetUntilTheBarriersAreLifted) {
  C_mgrpl_updat(1);
  const ELMPTR a = line();
  const ELMPTR s = store(ELM_USER_SET, {0}, 1, nullptr, 1);
  int32_t err = -1;
  ELMPTR m[1] = {a};
  C_merpl_addmem(s, 1, 0, m, &err);
  ASSERT_EQ(err, 0);
  C_merpl_setersb(1, s);

  C_mgrpl_updat(0);
  EXPECT_FALSE(alive(a));
  ASSERT_TRUE(alive(s));
  EXPECT_EQ(C_mgqry_getersb(s), 1);
  EXPECT_EQ(members(s), 0);

  C_mgrpl_updat(10);
  EXPECT_FALSE(alive(s));
}
}  // namespace

namespace {

TEST_F(SetRemoval, AHatchingGivesBackOneUseOfItsPattern) {
  // Pattern table entries {block, number (low half) | count (high half)}.
  const int32_t entries[4] = {0, int32_t((2u << 16) | 7u), 0, int32_t((5u << 16) | 9u)};
  ELMPTR tbl{};
  ASSERT_EQ(C_arfl_ptstelm(ELM_PATTERN_TABLE, entries, 4, &tbl), 0);
  ASSERT_EQ(C_merpl_setmdlh(ELM_PATTERN_TABLE, tbl), 0);
  const ELMPTR hatch = store(ELM_HATCH, {9, 0, 0, 0});
  int32_t ier = -2;
  EXPECT_EQ(C_meoper_dcptbl(hatch, &ier, 0), 0);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(vgk_half_of(vgk_payload(tbl.hp, 3), 0), 4);  // pattern 9: 5 uses, now 4
  EXPECT_EQ(vgk_half_of(vgk_payload(tbl.hp, 1), 0), 2);  // pattern 7 untouched
  const ELMPTR unknown = store(ELM_HATCH, {3, 0, 0, 0});
  EXPECT_EQ(C_meoper_dcptbl(unknown, &ier, 0), -1);
  EXPECT_EQ(C_meoper_dcptbl(line(), &ier, 0), 1);
}

}  // namespace
