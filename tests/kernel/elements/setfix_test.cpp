// Set fix-up after copying, the replacement of one element by another in
// sets and attribute elements, and the release of a data2 block.
#include "store_fixture.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "v2v3.h"
#include "elements_blocks.h"

namespace {

ELMPTR line(double d = 1.0) { return store(ELM_LINE, doubles({0, 1, d, 0, 2})); }

ELMPTR user_set(int32_t sub = 0) {
  int32_t name = 0, err = -1;
  ELMPTR s{};
  C_mecrt_makset(ELM_USER_SET, sub, 4, &name, &s, &err);
  EXPECT_EQ(err, 0);
  return s;
}

void add(ELMPTR set, std::vector<ELMPTR> members) {
  int32_t err = -1;
  C_merpl_addmem(set, int32_t(members.size()), 0x7FFF, members.data(), &err);
  ASSERT_EQ(err, 0);
}

std::vector<int32_t> entries(ELMPTR e, int32_t w) {
  C_mltmi_micrnt(e.mno);
  const int32_t a = vgk_h4(e.hp + w);
  std::vector<int32_t> v;
  if (a == 0) return v;
  for (int32_t k = 1; k <= vgk_d4(a + 2); ++k) v.push_back(vgk_d4(a + 2 + k));
  return v;
}

// A copy as the parts layer leaves it: payload and set block copied, the
// source's header pointer in `work`.
ELMPTR copy_of(ELMPTR src) {
  ELMPTR c{};
  int32_t name = 0, err = -1;
  C_mgcrt_cpyelt(src, &name, &c, &err);
  EXPECT_EQ(err, 0);
  C_mgrpl_chgwork(c, src.hp);
  const auto sets = entries(src, HW_SET);
  if (!sets.empty()) {
    int32_t dp = 0;
    EXPECT_EQ(C_mgcrt_expdata(3, c, int32_t(sets.size()) + 1, 0, &dp), 0);
    vgk_d4_put(dp + 2, int32_t(sets.size()));
    for (size_t k = 0; k < sets.size(); ++k) vgk_d4_put(dp + 3 + int32_t(k), sets[k]);
  }
  return c;
}

int32_t number(ELMPTR set) { return C_mgqry_gethls(set); }

}  // namespace

TEST(SetFix, CopiesJoinTheCopiedSetsOnly) {
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR a = line(1), b = line(2), c = line(3);
  const ELMPTR s = user_set(), other = user_set();
  add(s, {a, b, c});
  add(other, {a});
  ASSERT_EQ(C_mgqry_update(1), 0);  // the sources are committed

  const ELMPTR a2 = copy_of(a), c2 = copy_of(c), s2 = copy_of(s);
  EXPECT_EQ(C_mgrpl_setfix(1, 10), 0);
  // a's copy lost its membership of the set that was not copied.
  EXPECT_EQ(entries(a2, HW_SET), std::vector<int32_t>{s2.hp});
  // The copied set lists only the copies, in the source's order.
  EXPECT_EQ(entries(s2, HW_DATA1), (std::vector<int32_t>{a2.hp, c2.hp}));
  EXPECT_EQ(number(s2), 11);
  // The sources are untouched.
  EXPECT_EQ(entries(s, HW_DATA1), (std::vector<int32_t>{a.hp, b.hp, c.hp}));
}

TEST(SetFix, NumbersMarksAndTheSetLimit) {
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR x = line(1), y = line(2);
  const ELMPTR s1 = user_set(), s2 = user_set(), named = user_set(1);
  add(s1, {x});
  add(s2, {y});
  add(named, {x});
  ASSERT_EQ(C_mgqry_update(1), 0);
  const ELMPTR x2 = copy_of(x), y2 = copy_of(y), c1 = copy_of(s1), c2 = copy_of(s2), cn = copy_of(named);
  EXPECT_EQ(C_mgrpl_setfix(1, 10), 0);
  EXPECT_EQ(number(c1), 11);
  EXPECT_EQ(number(c2), 12);
  // A member of a sub type 1 set gets the erase barrier, as does the set.
  EXPECT_EQ(C_mgqry_getersb(x2), 1);
  EXPECT_EQ(C_mgqry_getersb(cn), 1);
  EXPECT_EQ(C_mgqry_getersb(y2), 0);

  // With the legacy limit of 255, copies numbered past it are removed.
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR p = line(), q = line();
  const ELMPTR t1 = user_set(), t2 = user_set();
  add(t1, {p});
  add(t2, {q});
  ASSERT_EQ(C_mgqry_update(1), 0);
  copy_of(p);
  copy_of(q);
  const ELMPTR u1 = copy_of(t1), u2 = copy_of(t2);
  const int32_t saved = DRWMODE.v2v3mode;
  DRWMODE.v2v3mode = 1;
  EXPECT_EQ(C_mgrpl_setfix(1, 255), 1);
  DRWMODE.v2v3mode = saved;
  int32_t err = 0;
  for (ELMPTR gone : {u1, u2}) {
    C_mgqry_ptrchk(gone, &err);
    EXPECT_NE(err, 0);
  }
}

TEST(SetFix, ReplaceAMemberInUserSetsAndAttributes) {
  open_empty_model();
  C_mltmi_miinit();
  const ELMPTR a = line(1), b = line(2);
  const ELMPTR s0 = user_set(0), s2 = user_set(2);
  add(s0, {a});
  add(s2, {a});
  const int32_t type[2] = {ELM_ELEMENT_LIST, 0};
  ELMPTR att{};
  int32_t name = 0, iret = -1;
  C_mecrt_makatt(type, 1, "X", 1, 2, &name, &att, &iret);
  ASSERT_EQ(iret, 0);
  ELMPTR one[1] = {a};
  C_merpl_addatt(att, 1, 0, one, &iret);
  ASSERT_EQ(iret, 0);

  EXPECT_EQ(C_mgrpl_rplmem(a, b), 0);
  EXPECT_EQ(entries(s0, HW_DATA1), std::vector<int32_t>{b.hp});
  EXPECT_EQ(entries(s2, HW_DATA1), std::vector<int32_t>{a.hp});  // sub type 2 untouched
  EXPECT_EQ(entries(att, HW_ATTRIB), std::vector<int32_t>{b.hp});
  EXPECT_EQ(entries(a, HW_SET), std::vector<int32_t>{s2.hp});
  EXPECT_TRUE(entries(a, HW_ATTRIB).empty());
}

TEST(SetFix, ADataBlockIsReleasedAndCopiedWithinAModel) {
  open_empty_model();
  const ELMPTR a = line(1), b = line(2);
  const int32_t rec[2] = {7, 8};
  ASSERT_EQ(C_mgrpl_repadta(a, 1, ATTR_5001, 2, rec), 0);
  EXPECT_EQ(C_mgcrt_cpyablk(a, b), 0);
  int32_t got[2] = {}, len = 0;
  ASSERT_EQ(C_mgqry_retadta(b, 2, 1, ATTR_5001, &len, got), 0);
  EXPECT_EQ(got[1], 8);
  int32_t unused = 0;
  EXPECT_EQ(C_meers_delablk(b, &unused), 0);
  EXPECT_EQ(C_mgqry_getd2ptr(b), 0);
  EXPECT_EQ(C_meers_delablk(b, &unused), 1);
}
