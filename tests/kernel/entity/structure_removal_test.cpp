// Removal of whole structures and the compaction's purges: a detail with its
// contents, details of sub type 100, the system-symbol purge and table
// compaction with symbol indexes following, the pattern purge, the view
// colours, the rasters, and the data compaction's erase of temporary
// elements.
#include "../elements/removal_helpers.h"
#include "../elements/store_fixture.h"
#include "drmcall.h"
#include "elements_blocks.h"
#include "elmtypes.h"
#include "geometry_blocks.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "symbols.h"
#include "vgparams.h"

#include <vector>

namespace {

ELMPTR line(double d = 1.0) { return store(ELM_LINE, doubles({0, 1, d, 0, 2})); }

// An element outside every chain with `words` zero payload words.
ELMPTR unchained(int32_t type, int32_t words, int32_t sub = 0) {
  const int32_t header[8] = {type, sub, 1, 0, 0, 0, 0, 0};
  ELMPTR e{};
  EXPECT_EQ(C_mgcrt_stodata(header, words + 2, &e), 0);
  return e;
}

void put(ELMPTR e, int32_t offset, std::vector<int32_t> words) {
  ASSERT_EQ(C_mgrpl_replce_l(e, int32_t(words.size()), offset, words.data()), 0);
}

// A detail of the given sub type named by no list or cell, its chains empty.
ELMPTR bare_detail(int32_t sub) {
  const ELMPTR d = unchained(ELM_DETAIL, 28, sub);
  put(d, 0, std::vector<int32_t>(24, d.hp));
  return d;
}

// Stores elements into owner d while it is the current detail.
template <class F>
void inside(ELMPTR d, F f) {
  const int32_t was = MODEL.mcurd;
  MODEL.mcurd = d.hp;
  f();
  MODEL.mcurd = was;
}

struct StructureRemoval : ::testing::Test {
  int32_t m = 0;
  void SetUp() override { ASSERT_NE(m = open_empty_model(), 0); }
};

// ---- details --------------------------------------------------------------------

TEST_F(StructureRemoval, ADetailGoesWithItsContentsSlotAndCell) {
  ELMPTR d{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  MODEL.mcurd = 0;
  ASSERT_EQ(C_cel_mkcel(m), 0);
  std::vector<ELMPTR> made;
  ELMPTR user{}, sys{};
  inside(d, [&] {
    const ELMPTR a = line(1), b = line(2), c = line(3);
    user = set_of({a, b}, ELM_USER_SET);
    sys = set_of({b, c});
    made = {a, b, c};
  });
  const ELMPTR view_line = line(9);
  ELMPTR dl{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &dl), 0);
  const int32_t count = payload(dl, 0);
  ASSERT_EQ(payload(dl, count), d.hp);  // the last slot
  const int32_t modelm = C_parts_gtmodelm();

  EXPECT_EQ(C_meers_erased(d), 0);
  EXPECT_FALSE(alive(d));
  for (const ELMPTR& e : made) EXPECT_FALSE(alive(e)) << e.hp;
  EXPECT_FALSE(alive(user));
  EXPECT_FALSE(alive(sys));
  EXPECT_TRUE(alive(view_line));
  EXPECT_EQ(payload(dl, count), 0);
  EXPECT_EQ(payload(dl, 0), count - 1);  // it was the last slot
  dtl_def_adminf cell{};
  int32_t pos = 0;
  EXPECT_NE(C_cel_gtdtinf(1, d.hp, &cell, &pos), 0);
  EXPECT_EQ(MODEL.mcurd, 0);
  EXPECT_EQ(C_parts_gtmodelm(), modelm);
}

TEST_F(StructureRemoval, ADetailWithoutCellOrNotADetailIsRefused) {
  const ELMPTR d = bare_detail(0);
  ELMPTR l{};
  inside(d, [&] { l = line(); });
  const int32_t view = MODEL.mcurv, modelm = C_parts_gtmodelm();
  EXPECT_EQ(C_meers_erased(d), 7);
  EXPECT_TRUE(alive(d));
  EXPECT_TRUE(alive(l));
  EXPECT_EQ(MODEL.mcurd, 0);
  EXPECT_EQ(MODEL.mcurv, view);
  EXPECT_EQ(C_parts_gtmodelm(), modelm);
  EXPECT_EQ(C_meers_erased(l), 7);
}

TEST_F(StructureRemoval, DetailsOfSubType100AreRemovedWithTheirContents) {
  const ELMPTR ref = bare_detail(100), plain = bare_detail(0);
  ELMPTR a{}, b{}, kept{};
  inside(ref, [&] {
    a = line(1);
    b = line(2);
    set_of({a, b});
  });
  inside(plain, [&] { kept = line(3); });
  const int32_t view = MODEL.mcurv;
  EXPECT_EQ(C_meers_ersbadd(), 1);
  EXPECT_FALSE(alive(ref));
  EXPECT_FALSE(alive(a));
  EXPECT_FALSE(alive(b));
  EXPECT_TRUE(alive(plain));
  EXPECT_TRUE(alive(kept));
  EXPECT_EQ(MD.cmno, m);
  EXPECT_EQ(MODEL.mcurv, view);
  EXPECT_EQ(C_meers_ersbadd(), 0);
}

// ---- system symbols --------------------------------------------------------------

// The system-symbol table grown to hold `entries` (four words each).
ELMPTR symbol_table(const std::vector<std::vector<int32_t>>& entries) {
  ELMPTR t{};
  EXPECT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t), 0);
  const int32_t have = C_mgqry_getdleng(t), want = 4 * int32_t(entries.size());
  int32_t at = 0;
  if (want > have) { EXPECT_EQ(C_mgcrt_expdata(2, t, want - have, have, &at), 0); }
  for (size_t e = 0; e < entries.size(); ++e) put(t, 4 * int32_t(e), entries[e]);
  C_init1_intsym(1);
  SYDTA.ssyuse = int32_t(entries.size());
  return t;
}

ELMPTR symbol_with_index(int32_t idx) {
  std::vector<int32_t> w(14, 0);
  w[11] = idx;
  return store(ELM_SYMBOL, w, 0);
}

TEST_F(StructureRemoval, SymbolTableCompactionRenumbersTheSymbols) {
  const ELMPTR t = symbol_table({{0, 1, 10, 1}, {0, 2, 20, 0}, {0, 3, 30, 2}});
  const ELMPTR s3 = symbol_with_index(3), s2 = symbol_with_index(2), s1 = symbol_with_index(1),
               s9 = symbol_with_index(9);
  int32_t iret = -1;
  C_meers_erases2(&iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_mgqry_getdleng(t), 8);
  std::vector<int32_t> w(8);
  ASSERT_EQ(C_mgqry_retrve_l(t, 8, 0, w.data()), 0);
  EXPECT_EQ(w, (std::vector<int32_t>{0, 1, 10, 1, 0, 3, 30, 2}));
  EXPECT_EQ(C_meqry_gtsymidx(s3), 2);
  EXPECT_EQ(C_meqry_gtsymidx(s1), 1);
  EXPECT_EQ(C_meqry_gtsymidx(s2), 0);  // its entry was dropped
  EXPECT_EQ(C_meqry_gtsymidx(s9), 0);  // outside the table
  EXPECT_EQ(SYDTA.ssyuse, 2);
  EXPECT_EQ(SYDTA.ssylen, 10);
  EXPECT_EQ(SYDTA.nxtidx, 3);
  SYDTA.no_pack = 2;
  C_meers_erases2(&iret);
  EXPECT_EQ(iret, 1);
}

// After a renumbering that looked at every symbol instance, the next one
// (no entry dropped) looks again at the instances stored or rewritten
// since: one stored naming no entry, one whose index was rewritten past
// the table, one made a symbol instance by its sub type. A dropped entry
// renumbers every instance again.
TEST_F(StructureRemoval, RenumberingsSeeTheSymbolInstancesStoredOrRewrittenSince) {
  symbol_table({{0, 1, 10, 1}, {0, 2, 20, 1}, {0, 3, 30, 2}});
  const ELMPTR s1 = symbol_with_index(1), s3 = symbol_with_index(3), s2 = symbol_with_index(2);
  const ELMPTR other = store(ELM_SYMBOL, std::vector<int32_t>(14, 0), 2);  // sub type 2: not renumbered
  int32_t iret = -1;
  C_meers_erases2(&iret);
  ASSERT_EQ(iret, 0);
  const ELMPTR s7 = symbol_with_index(7);
  put(s3, 11, {9});
  put(other, 11, {8});
  C_mgrpl_chgsgt(other, 1);
  C_meers_erases2(&iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_meqry_gtsymidx(s7), 0);
  EXPECT_EQ(C_meqry_gtsymidx(s3), 0);
  EXPECT_EQ(C_meqry_gtsymidx(other), 0);
  EXPECT_EQ(C_meqry_gtsymidx(s1), 1);
  EXPECT_EQ(C_meqry_gtsymidx(s2), 2);
  // Entry 1 unused: dropped, and every instance follows.
  ELMPTR t{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t), 0);
  put(t, 3, {0});
  C_meers_erases2(&iret);
  ASSERT_EQ(iret, 0);
  EXPECT_EQ(C_meqry_gtsymidx(s1), 0);
  EXPECT_EQ(C_meqry_gtsymidx(s2), 1);
}

TEST_F(StructureRemoval, SymbolPurgeKeepsUsedDetailsOnlyWhenAsked) {
  const ELMPTR used = bare_detail(0), unused = bare_detail(0);
  ELMPTR in_used{}, in_unused{};
  inside(used, [&] { in_used = line(1); });
  inside(unused, [&] { in_unused = line(2); });
  const ELMPTR t = symbol_table({{used.hp, 1, 10, 3}, {unused.hp, 2, 20, 0}});
  SYDTA.no_pack = 2;  // no compaction: the entries stay where they are
  int32_t iret = -1;
  C_meers_erases(1, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_TRUE(alive(used));
  EXPECT_TRUE(alive(in_used));
  EXPECT_FALSE(alive(unused));
  EXPECT_FALSE(alive(in_unused));
  EXPECT_EQ(payload(t, 4), 0);  // the unused entry cleared whole
  EXPECT_EQ(payload(t, 5), 0);
  EXPECT_EQ(SYDTA.ssyuse, 1);
  C_meers_erases(0, &iret);
  ASSERT_EQ(iret, 0);
  EXPECT_FALSE(alive(used));
  EXPECT_FALSE(alive(in_used));
  std::vector<int32_t> w(4);
  ASSERT_EQ(C_mgqry_retrve_l(t, 4, 0, w.data()), 0);
  EXPECT_EQ(w, (std::vector<int32_t>{0, 1, 10, 3}));  // page, number and count kept
  SYDTA.no_pack = 1;
  C_meers_erases(0, &iret);
  EXPECT_EQ(iret, 1);
}

// ---- hatching patterns ------------------------------------------------------------

int32_t entry_word(int32_t number, int32_t count) { return int32_t((uint32_t(count) << 16) | uint32_t(number)); }

ELMPTR pattern_table(std::vector<int32_t> words) {
  ELMPTR tbl{};
  EXPECT_EQ(C_arfl_ptstelm(ELM_PATTERN_TABLE, words.data(), int32_t(words.size()), &tbl), 0);
  EXPECT_EQ(C_merpl_setmdlh(ELM_PATTERN_TABLE, tbl), 0);
  return tbl;
}

TEST_F(StructureRemoval, UnusedPatternsGoAndTheTableCloses) {
  const ELMPTR p7 = unchained(ELM_USER_PATTERN, 4), p9 = unchained(ELM_USER_PATTERN, 4),
               p5 = unchained(ELM_USER_PATTERN, 4);
  const ELMPTR tbl = pattern_table({p7.hp, entry_word(7, 0), p9.hp, entry_word(9, 0), p5.hp, entry_word(5, 2)});
  store(ELM_HATCH, {9, 0, 0, 0});
  store(ELM_HATCH, {9, 0, 0, 0});
  EXPECT_EQ(chk_pattern(9), 2);
  EXPECT_EQ(chk_pattern(7), 0);
  const int32_t a = vgk_h4(tbl.hp + HW_DATA1);
  int32_t ier = -1;
  C_meers_erasep(&ier);
  ASSERT_EQ(ier, 0);
  EXPECT_FALSE(alive(p7));
  EXPECT_TRUE(alive(p9));  // two hatchings use it: its count becomes 2
  EXPECT_TRUE(alive(p5));
  ASSERT_EQ(C_mgqry_getdleng(tbl), 4);
  std::vector<int32_t> w(4);
  ASSERT_EQ(C_mgqry_retrve_l(tbl, 4, 0, w.data()), 0);
  EXPECT_EQ(w, (std::vector<int32_t>{p9.hp, entry_word(9, 2), p5.hp, entry_word(5, 2)}));
  EXPECT_EQ(vgk_d4(a + 6), 2);  // a filler {2, 0} behind the shortened block
  EXPECT_EQ(vgk_d4(a + 7), 0);
}

TEST_F(StructureRemoval, ATableOfUnusedPatternsGoesWithItsDirectoryWord) {
  const ELMPTR p = unchained(ELM_USER_PATTERN, 4);
  const ELMPTR tbl = pattern_table({p.hp, entry_word(3, 0)});
  int32_t ier = -1;
  C_meers_erasep(&ier);
  ASSERT_EQ(ier, 0);
  EXPECT_FALSE(alive(p));
  EXPECT_FALSE(alive(tbl));
  EXPECT_EQ(vgk_payload(1, VGK_DIR_PATTERNS), 0);
  C_meers_erasep(&ier);  // no table any more
  EXPECT_EQ(ier, 1);
}

TEST_F(StructureRemoval, CustomisedPatternsArePurgedWithoutCountingHatchings) {
  const ELMPTR p = unchained(ELM_USER_PATTERN, 4), q = unchained(ELM_USER_PATTERN, 4);
  pattern_table({p.hp, entry_word(4, 0), q.hp, entry_word(6, 1)});
  store(ELM_HATCH, {4, 0, 0, 0});
  TYCOM.custmize_modify_flag = 1;
  int32_t ier = -1;
  C_meers_erasep(&ier);
  ASSERT_EQ(ier, 0);
  EXPECT_FALSE(alive(p));
  EXPECT_TRUE(alive(q));
}

// ---- view colours ------------------------------------------------------------------

TEST_F(StructureRemoval, ViewColoursWithoutIdAreDropped) {
  ELMPTR ce{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_COLOUR, &ce), 0);
  const int32_t plen = C_mgqry_getdleng(ce);
  ASSERT_GE(plen, 30);
  int32_t at = 0;
  ASSERT_EQ(C_mgcrt_expdata(2, ce, 34 - plen, plen, &at), 0);
  const int32_t blank = 0x2020, ab = 'A' | ('B' << 8), cd = 'C' | ('D' << 8);
  put(ce, 30, {ab | (5 << 16), blank | (6 << 16), cd | (7 << 16), blank});
  int32_t iret = -1;
  C_meers_erasectb(&iret);
  ASSERT_EQ(iret, 0);
  ASSERT_EQ(C_mgqry_getdleng(ce), 32);
  EXPECT_EQ(payload(ce, 30), ab | (5 << 16));
  EXPECT_EQ(payload(ce, 31), cd | (7 << 16));
  C_meers_erasectb(&iret);  // every word has an id: unchanged
  EXPECT_EQ(C_mgqry_getdleng(ce), 32);
  EXPECT_EQ(payload(ce, 31), cd | (7 << 16));
}

// ---- rasters -------------------------------------------------------------------------

TEST_F(StructureRemoval, RastersGoOnlyWhenTheListHoldsJustThatOne) {
  const ELMPTR r1 = unchained(ELM_PICTURE_2006, 20), r2 = unchained(ELM_PICTURE_2006, 20);
  const ELMPTR list = unchained(ELM_RASTER_LIST, 3);
  put(list, 0, {2, r1.hp, r2.hp});
  ASSERT_EQ(C_merpl_setmdlh(ELM_RASTER_LIST, list), 0);
  EXPECT_EQ(C_meers_rstreras(r1), 1);
  EXPECT_TRUE(alive(r1));
  EXPECT_TRUE(alive(r2));
  EXPECT_TRUE(alive(list));
  put(list, 0, {1, r2.hp, 0});
  EXPECT_EQ(C_meers_rstreras(r2), 0);
  EXPECT_FALSE(alive(r2));
  EXPECT_FALSE(alive(list));
  ELMPTR none{};
  EXPECT_NE(C_meqry_getmdlh(ELM_RASTER_LIST, &none), 0);
}

// ---- the data compaction's purges ----------------------------------------------------

TEST_F(StructureRemoval, CompactionErasesTemporaryElementsOnlyWhenSetUpTo) {
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0};
  const auto pl = doubles({0, 1, 2, 0, 2});
  int32_t name = 0, err = -1;
  ELMPTR t{}, td{};
  C_mgcrt_stoelt_l(hd, int32_t(pl.size()), pl.data(), &name, &t, &err);
  ASSERT_EQ(err, 0);
  ELMPTR d{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d, &number, &iret);
  ASSERT_EQ(iret, 0);
  C_mgcrt_stoelt_l(hd, int32_t(pl.size()), pl.data(), &name, &td, &err);  // in the detail
  ASSERT_EQ(err, 0);
  MODEL.mcurd = 0;
  C_merpl_setersb(1, t);
  const ELMPTR keep = line();
  MDLCTL.temp_pack = 0;
  ASSERT_EQ(C_mgrpl_pack(), 0);
  EXPECT_TRUE(alive(t));
  MDLCTL.temp_pack = 1;
  ASSERT_EQ(C_mgrpl_pack(), 0);
  EXPECT_EQ(C_mgqry_getgt(t), 0);  // gone, barrier and all
  EXPECT_EQ(C_mgqry_getgt(td), 0);
  EXPECT_EQ(C_mgqry_getgt(keep), ELM_LINE);
  EXPECT_EQ(MODEL.mcurd, 0);
}

}  // namespace
