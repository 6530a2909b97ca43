// Data replacement: overwrite, insert, delete, whole-payload replacement
// and data2 records, with the data-area invariants.
#include "store_fixture.h"

static std::vector<int32_t> pay(ELMPTR e) {
  std::vector<int32_t> v(size_t(C_mgqry_getdleng(e)));
  if (!v.empty()) C_mgqry_retrve_l(e, int32_t(v.size()), 0, v.data());
  return v;
}
static std::vector<int32_t> iota(int32_t from, int32_t n) {
  std::vector<int32_t> v(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) v[size_t(i)] = from + i;
  return v;
}

TEST(Replace, OverwriteRangeMustLieInsideThePayload) {
  const int32_t m = open_empty_model();
  const ELMPTR e = store(2, iota(1, 6));
  C_mltmi_miattr(m, 8, 0);
  const int32_t two[2] = {70, 80};
  EXPECT_EQ(C_mgrpl_replce_l(e, 2, 4, two), 0);
  EXPECT_EQ(pay(e), (std::vector<int32_t>{1, 2, 3, 4, 70, 80}));
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
  EXPECT_EQ(C_mgrpl_replce_l(e, 2, 5, two), 1);  // one word beyond: refused, reported
  EXPECT_EQ(C_mgrpl_replce_l(e, 0, 0, two), 1);
  EXPECT_EQ(C_mgrpl_replce_l(e, 1, -1, two), 1);
  EXPECT_EQ(C_mgrpl_replce_l({m, 14}, 1, 0, two), 1);
  EXPECT_EQ(pay(e), (std::vector<int32_t>{1, 2, 3, 4, 70, 80}));
  const double d3[3] = {1.5, 2.5, 3.5};
  const ELMPTR l = store(2, doubles({0, 0, 0, 0, 0}));
  EXPECT_EQ(C_mgrpl_replce(l, 3, 2, d3), 0);
  double back[5];
  C_mgqry_retrve(l, 5, 0, back);
  EXPECT_EQ(back[2] + back[3] + back[4], 7.5);
  const int32_t h[2] = {(1 << 16) + 5, 7};
  C_mgrpl_replcp(e, 2, 1, h);
  int32_t hv[4];
  C_mgqry_retrvp(e, 4, 0, hv);
  EXPECT_EQ(std::vector<int32_t>(hv, hv + 4), (std::vector<int32_t>{1, 5, 7, 0}));

  // A work element's overwrite leaves the model unmodified; the refused
  // element of another model is a failure.
  C_mgrpl_setwrkb(1, e);
  C_mltmi_miattr(m, 8, 0);
  EXPECT_EQ(C_mgrpl_replce_l(e, 1, 0, two), 0);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 0);
  const int32_t m2 = C_mltmi_miopen(0, 0);
  C_mltmi_miactv(m2);
  C_mgcrt_initm();
  EXPECT_EQ(C_mgrpl_replce_l(e, 1, 0, two), 1);
}

TEST(Replace, WholePayloadAcrossTheFourLengthCases) {
  const int32_t m = open_empty_model();
  const ELMPTR e = store(2, iota(1, 10));
  store(2, {0});  // e's block is not the last one
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  int32_t iret = -1;
  C_mgrpl_repdat(e, 10, iota(11, 10).data(), &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(vgk_h4(e.hp + HW_DATA1), a);
  const int32_t end = MODEL.mdatao;
  C_mgrpl_repdat(e, 9, iota(21, 9).data(), &iret);  // one shorter: moves to the end
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(vgk_h4(e.hp + HW_DATA1), end);
  EXPECT_EQ(vgk_d4(a), 12);
  EXPECT_EQ(vgk_d4(a + 1), 0);
  EXPECT_EQ(pay(e), iota(21, 9));
  const int32_t b = vgk_h4(e.hp + HW_DATA1);
  store(2, {0});
  C_mgrpl_repdat(e, 7, iota(31, 7).data(), &iret);  // two shorter: a free block of 2 behind
  EXPECT_EQ(vgk_h4(e.hp + HW_DATA1), b);
  EXPECT_EQ(vgk_d4(b), 9);
  EXPECT_EQ(vgk_d4(b + 9), 2);
  EXPECT_EQ(vgk_d4(b + 10), 0);
  C_mgrpl_repdat(e, 12, iota(41, 12).data(), &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(pay(e), iota(41, 12));
  // Always marks the model modified, also for a work element.
  C_mgrpl_setwrkb(1, e);
  C_mltmi_miattr(m, 8, 0);
  C_mgrpl_repdat(e, 12, iota(1, 12).data(), &iret);
  EXPECT_EQ(C_mltmi_miqatr(m, 8), 1);
}

TEST(Replace, InsertAndDeleteWords) {
  open_empty_model();
  const ELMPTR e = store(2, iota(1, 6));
  store(2, {0});
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  C_mgers_deldat(e, 3, 2);
  EXPECT_EQ(pay(e), (std::vector<int32_t>{1, 2, 6}));
  EXPECT_EQ(vgk_d4(a), 5);
  for (int k = 5; k < 8; ++k) EXPECT_EQ(vgk_d4(a + k), 0) << k;
  C_mgers_deldat(e, 99, 1);  // only to the end
  EXPECT_EQ(pay(e), (std::vector<int32_t>{1}));
  int32_t iret = -1;
  const int32_t ins[2] = {8, 9};
  C_mgrpl_insdat(e, 2, 0, ins, &iret);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(pay(e), (std::vector<int32_t>{8, 9, 1}));
  C_mgrpl_insdat(e, 2, 50, ins, &iret);  // past the payload: appended at its end
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(pay(e), (std::vector<int32_t>{8, 9, 1, 8, 9}));
  for (const int32_t none : {0, -3}) {  // no words to insert: nothing done, and that is no failure
    iret = -1;
    C_mgrpl_insdat(e, none, 0, ins, &iret);
    EXPECT_EQ(iret, 0) << none;
    EXPECT_EQ(pay(e), (std::vector<int32_t>{8, 9, 1, 8, 9})) << none;
  }
  // One word off the last block of the area also lowers mdatao.
  const ELMPTR last = store(2, iota(1, 4));
  const int32_t end = MODEL.mdatao;
  C_mgers_deldat(last, 1, 3);
  EXPECT_EQ(MODEL.mdatao, end - 1);
  EXPECT_EQ(pay(last), (std::vector<int32_t>{1, 2, 3}));
}

TEST(Replace, Data2RecordsReplacedInsertedAndAppended) {
  open_empty_model();
  const ELMPTR e = store(2, {0});
  const std::vector<int32_t> v{7, 8};
  EXPECT_EQ(C_mgrpl_repadta(e, 1, 5001, 1, std::vector<int32_t>{1}.data()), 0);  // creates the block
  int32_t d = 0, D = 0;
  ASSERT_EQ(C_mgqry_ptrck2(e, &d, &D), 0);
  EXPECT_EQ(D, 2);
  EXPECT_EQ(C_mgrpl_repadta(e, 2, 5001, 2, v.data()), 0);  // only one 5001: appended
  EXPECT_EQ(C_mgrpl_repadta(e, 2, 5001, 1, std::vector<int32_t>{5}.data()), 0);  // replaces the second
  EXPECT_EQ(C_mgrpl_repadta(e, 0, 5002, 1, std::vector<int32_t>{6}.data()), 0);  // first
  EXPECT_EQ(C_mgrpl_repadta(e, -2, 5002, 1, v.data()), 1);
  // An element without a data2 block gets it with the record, whatever no says.
  const ELMPTR without = store(2, {0});
  EXPECT_EQ(C_mgrpl_repadta(without, -2, 5002, 1, v.data()), 0);
  ASSERT_EQ(C_mgqry_ptrck2(without, &d, &D), 0);
  EXPECT_EQ(D, 2);
  EXPECT_EQ(vgk_d4(d + 3), 7);
  ASSERT_EQ(C_mgqry_ptrck2(e, &d, &D), 0);
  std::vector<int32_t> words(static_cast<size_t>(D));
  for (int32_t k = 0; k < D; ++k) words[size_t(k)] = vgk_d4(d + 2 + k);
  const auto head = [](int32_t len, int32_t id) { return int32_t(uint32_t(len) | (uint32_t(id) << 16)); };
  EXPECT_EQ(words, (std::vector<int32_t>{head(2, 5002), 6, head(2, 5001), 1, head(2, 5001), 5}));
  // A 4-word record replaced by a 3-word one: one word freed, the block moves.
  const ELMPTR f = store(2, {0});
  ASSERT_EQ(C_mgrpl_repadta(f, -1, 5001, 3, std::vector<int32_t>{1, 2, 3}.data()), 0);
  ASSERT_EQ(C_mgrpl_repadta(f, -1, 5004, 1, std::vector<int32_t>{4}.data()), 0);
  store(2, {0});
  const int32_t old = vgk_h4(f.hp + HW_DATA2);
  const int32_t end = MODEL.mdatao;
  ASSERT_EQ(C_mgrpl_repadta(f, 1, 5001, 2, std::vector<int32_t>{9, 9}.data()), 0);
  EXPECT_EQ(vgk_h4(f.hp + HW_DATA2), end);
  EXPECT_EQ(vgk_d4(old), 8);
  EXPECT_EQ(vgk_d4(old + 1), 0);
  int32_t out[3], n = 0;
  EXPECT_EQ(C_mgqry_retadta(f, 3, 1, 5004, &n, out), 0);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(C_mgqry_retadta(f, 3, 1, 5001, &n, out), 0);
  EXPECT_EQ(n, 2);
  // Two words freed: a free block at the end of the block.
  const int32_t now = vgk_h4(f.hp + HW_DATA2);
  ASSERT_EQ(C_mgrpl_repadta(f, 1, 5004, 1, std::vector<int32_t>{3}.data()), 0);
  ASSERT_EQ(C_mgrpl_repadta(f, 1, 5001, 0, nullptr), 0);
  EXPECT_EQ(vgk_h4(f.hp + HW_DATA2), now);
  EXPECT_EQ(vgk_d4(now), 5);
  EXPECT_EQ(vgk_d4(now + 5), 2);
}

// Without room for what a change needs, 100 (or the growth's own failure)
// and the element keeps its block and payload: a payload one word shorter
// (which moves the block to the end of the area), a longer one, an insert.
// A change the permission test refuses (an element of a model that is not
// the active one) writes nothing, whichever operation asks.
TEST(Replace, NoRoomAndRefusedChangesWriteNothing) {
  // The same model twice, the second with a data area that ends right
  // behind its last block.
  auto build = [](int32_t dmax) {
    EXPECT_NE(open_empty_model(0, dmax), 0);
    const ELMPTR e = store(2, iota(1, 10));
    store(2, {0});
    return e;
  };
  build(0);
  const int32_t end = MODEL.mdatao;
  C_mltmi_miclos(MD.amno);
  const ELMPTR e = build(end + 2);
  ASSERT_EQ(MODEL.mdatao, end);
  const int32_t a = vgk_h4(e.hp + HW_DATA1);
  auto unchanged = [&] {
    EXPECT_EQ(vgk_h4(e.hp + HW_DATA1), a);
    EXPECT_EQ(vgk_d4(a), 12);
    EXPECT_EQ(vgk_d4(a + 1), e.hp) << "the block keeps its owner";
    EXPECT_EQ(pay(e), iota(1, 10));
    EXPECT_EQ(MODEL.mdatao, end);
  };
  int32_t iret = -1;
  C_mgrpl_repdat(e, 9, iota(21, 9).data(), &iret);
  EXPECT_EQ(iret, 100);
  unchanged();
  iret = -1;
  C_mgrpl_repdat(e, 12, iota(21, 12).data(), &iret);
  EXPECT_NE(iret, 0);
  unchanged();
  iret = -1;
  C_mgrpl_insdat(e, 4, 0, iota(21, 4).data(), &iret);
  EXPECT_NE(iret, 0);
  unchanged();

  // Refused: the element's model is not the active one.
  const int32_t m = e.mno;
  const int32_t other = C_mltmi_miopen(0, 0);
  ASSERT_EQ(C_mltmi_miactv(other), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  const int32_t two[2] = {70, 80};
  (void)C_mgrpl_replce_l(e, 2, 0, two);
  C_mgrpl_replcp(e, 2, 0, two);
  iret = -1;
  C_mgrpl_insdat(e, 2, 0, two, &iret);
  EXPECT_EQ(iret, 1);
  C_mgers_deldat(e, 2, 0);
  iret = -1;
  C_mgrpl_repdat(e, 2, two, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(C_mgrpl_repadta(e, 1, 5001, 2, two), 1);
  ASSERT_EQ(C_mltmi_micrnt(m), 0);
  unchanged();
  EXPECT_EQ(vgk_h4(e.hp + HW_DATA2), 0) << "no data2 block was made";
}
