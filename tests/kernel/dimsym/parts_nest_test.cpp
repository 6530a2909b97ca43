// Area lists and part nesting: the collector's levels and order, the
// depth-first reordering, the nesting limit, pool growth and clearing, and
// the whole-model nesting over views and details.
#include "parts_fixture.h"
#include "symbols.h"

namespace {
// Header pointers of the used nodes of list n, in order.
std::vector<int32_t> listed(int32_t n) {
  std::vector<int32_t> v;
  // A zero header pointer ends the used part of a list; nodes linked behind it are spare and are
  // not reported.
  for (chain_list* c = C_parts_gethead(n); c && c->data.header_ptr != 0; c = c->next) v.push_back(c->data.header_ptr);
  return v;
}
size_t pool_size(int32_t n) {
  size_t k = 0;
  // Counts spare nodes too, so the result can exceed the size of listed(n).
  for (chain_list* c = C_parts_gethead(n); c; c = c->next) ++k;
  return k;
}
}  // namespace

TEST(PartNesting, BreadthFirstCollectionReordersDepthFirst) {
  open_empty_model();
  // View: A(B(D, E), C(F)).
  const Part a = make_part(model_view());
  const Part b = make_part(a.h), c = make_part(a.h);
  const Part d = make_part(b.h), e = make_part(b.h), f = make_part(c.h);
  ASSERT_EQ(C_parts_gtnestpa(2, 0, model_view(), 0), 0);
  // 49 is the view's own header pointer, the root at level 0. Holders follow level by level: A,
  // then B and C, then D, E and F.
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, a.h.hp, b.h.hp, c.h.hp, d.h.hp, e.h.hp, f.h.hp}));
  C_parts_chgorder(0);
  // Each holder is now followed directly by its whole subtree, so D and E move ahead of C.
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, a.h.hp, b.h.hp, d.h.hp, e.h.hp, c.h.hp, f.h.hp}));
  std::vector<int32_t> levels, counts;
  for (chain_list* n = C_parts_gethead(0); n && n->data.header_ptr != 0; n = n->next) {
    levels.push_back(n->data.level);
    counts.push_back(n->data.count);
  }
  EXPECT_EQ(levels, (std::vector<int32_t>{0, 1, 2, 3, 3, 2, 3}));
  // A count is the number of direct children: 2 for A (B and C), 1 for C (F), 0 for the leaves.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 2, 0, 0, 1, 0}));

  // List 0 still holds seven used nodes here; collecting again replaces them instead of appending.
  ASSERT_EQ(C_parts_gtnestpa(2, 0, model_view(), 1), 0);  // level 1 only
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, a.h.hp}));
  EXPECT_EQ(C_parts_gtnestpa(2, 0, model_view(), 101), 10);
  EXPECT_EQ(C_parts_gtnestpa(5, 0, model_view(), 0), 10);
  EXPECT_EQ(C_parts_gtnestpa(2, 0, store(ELM_LINE, doubles({0.0, 1.0, 0.0, 0.0, 1.0})), 0), 1);
  // The argument is a bit mask of lists: bit 0 selects list 0, as 1 << 5 selects list 5 further
  // down.
  C_parts_clrarea(1);
  EXPECT_TRUE(listed(0).empty());
}

TEST(PartNesting, ReferencePartContentsAreLeftOutWithOptionFour) {
  open_empty_model();
  const Part ref = make_part(model_view(), 30);
  make_part(ref.h);
  ASSERT_EQ(C_parts_gtnestpa(4, 0, model_view(), 0), 0);
  // The reference part's own holder is still listed; only the part nested in it is missing.
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, ref.h.hp}));
  ASSERT_EQ(C_parts_gtnestpa(2, 0, model_view(), 0), 0);
  EXPECT_EQ(listed(0).size(), 3u);
  C_parts_clrarea(1);
}

TEST(PartNesting, DepthLimitCountsTheHoldersAbove) {
  open_empty_model();
  Part inner = make_part(model_view());
  for (int k = 1; k < 100; ++k) inner = make_part(inner.h);  // 100 holders on the chain
  EXPECT_EQ(C_parts_cknestpa(inner.h, 0), 0);
  // The second argument is the depth to be added: 100 holders plus 1 exceeds the limit of 100. The
  // view itself does not count, so 100 more levels still fit under it.
  EXPECT_EQ(C_parts_cknestpa(inner.h, 1), 11);
  EXPECT_EQ(C_parts_cknestpa(model_view(), 100), 0);
  EXPECT_EQ(C_parts_cknestpa(model_view(), 101), 11);
  EXPECT_EQ(C_parts_cknestpa(store(ELM_LINE, doubles({0.0, 1.0, 0.0, 0.0, 1.0})), 0), 1);
}

TEST(PartNesting, PoolGrowsAndClearingLeavesNoStaleNode) {
  open_empty_model();
  for (int k = 0; k < 99; ++k) make_part(model_view());  // 100 used nodes with the head
  ASSERT_EQ(C_parts_gtnestpa(2, 5, model_view(), 0), 0);
  EXPECT_EQ(listed(5).size(), 100u);
  // Exactly 100 used nodes already bring a second hundred, which leaves a zero node to end the
  // scan in listed().
  EXPECT_EQ(pool_size(5), 200u);
  C_parts_clrarea(1 << 5);
  // Walks past the first zero node, where listed() would stop and miss a leftover pointer.
  for (chain_list* n = C_parts_gethead(5); n; n = n->next) EXPECT_EQ(n->data.header_ptr, 0);
  open_empty_model();
  const Part one = make_part(model_view());
  ASSERT_EQ(C_parts_gtnestpa(2, 5, model_view(), 0), 0);
  EXPECT_EQ(listed(5), (std::vector<int32_t>{49, one.h.hp}));
  C_parts_clrarea(1 << 5);
}

TEST(PartNesting, WholeModelNestingTakesViewsThenDetails) {
  const int32_t m = open_empty_model();
  ASSERT_EQ(C_cel_mkcel(m), 0);
  const Part a = make_part(model_view());
  const Part a1 = make_part(a.h);
  const Part b = make_part(model_view());
  ELMPTR detail{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&detail, &number, &iret);
  ASSERT_EQ(iret, 0);
  const Part in_detail = make_part(detail);
  MODEL.mcurd = 0;
  // With another model current, the nesting has to reach m by its number and then put cmno and
  // amno back.
  const int32_t other = open_empty_model();  // the current and active model
  ASSERT_NE(other, m);
  ASSERT_EQ(C_parts_gtnestp2(2, m, 0), 0);
  // Already depth-first without a call to C_parts_chgorder: A1 stands before B.
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, a.h.hp, a1.h.hp, b.h.hp, detail.hp, in_detail.h.hp}));
  EXPECT_EQ(listed(1), std::vector<int32_t>{});  // the scratch list is cleared
  EXPECT_EQ(MD.cmno, other);
  EXPECT_EQ(MD.amno, other);
  ASSERT_EQ(C_parts_gtnestp2(2, m, 1), 0);
  // The level limit applies afresh under each view or detail, so A1 drops out while the detail's
  // part stays.
  EXPECT_EQ(listed(0), (std::vector<int32_t>{49, a.h.hp, b.h.hp, detail.hp, in_detail.h.hp}));
  EXPECT_EQ(C_parts_gtnestp2(5, m, 0), 10);
  C_parts_clrarea(3);
}
