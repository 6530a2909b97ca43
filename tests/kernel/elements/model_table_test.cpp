// Model table: open/close/switch, growth, attributes, records, the model
// traversal list and the drawing-management record accessors.
#include "store_fixture.h"

#include "huge_advice.h"

#include <cstring>

// Exercises the table of open models through the C_mltmi calls and checks the results against the
// global MD, its directory mddir, and the views MD4H, MD4D and MD2D. Model numbers count from 1
// while mddir counts from 0, so model m sits in mddir[m - 1]. Two selections run side by side: the
// current model cmno, which the views follow, and the active model amno. Later tests reuse these
// calls to check area growth, attributes, the traversal list with its save stack, and the
// per-model drawing record copied from DRMCM.
TEST(ModelTable, FirstOpenBecomesCurrentAndActiveSecondChangesNeither) {
  EXPECT_EQ(C_mltmi_miopen(0, 0), 1);
  EXPECT_EQ(MD.cmno, 1);
  EXPECT_EQ(MD.amno, 1);
  EXPECT_EQ(MD.umno, 1);
  EXPECT_EQ(MD4H.base, MD.mddir[0].h.data);
  EXPECT_EQ(MD4H.len, 4096);
  EXPECT_EQ(MD2D.len, 8192);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 2);
  EXPECT_EQ(MD.cmno, 1);
  EXPECT_EQ(MD.amno, 1);
  EXPECT_EQ(MD.mdcnt, 2);
  EXPECT_EQ(C_mltmi_miqatr(2, 3), 1);    // shown
  EXPECT_EQ(C_mltmi_miqatr(2, 5), 100);  // priority
  EXPECT_EQ(C_mltmi_miqatr(2, 4), -12);  // colour
}

TEST(ModelTable, SlotsAreReusedAndHighWaterMarkFollowsTheLastSlot) {
  ASSERT_EQ(C_mltmi_miopen(0, 0), 1);
  ASSERT_EQ(C_mltmi_miopen(0, 0), 2);
  EXPECT_EQ(C_mltmi_miclos(2), 0);
  // mdmax is no count of open models: it stays 1000 with just one model open, and below it drops
  // to 999 only once slot 1000 itself is closed.
  EXPECT_EQ(MD.mdmax, 1000);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 2);
  for (int32_t m = 3; m <= 1000; ++m) ASSERT_EQ(C_mltmi_miopen(0, 0), m);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 0);  // table full
  EXPECT_EQ(MD.mdcnt, 1000);
  EXPECT_EQ(C_mltmi_miclos(1000), 0);
  EXPECT_EQ(MD.mdmax, 999);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 1000);
  EXPECT_EQ(MD.mdmax, 1000);
  EXPECT_EQ(C_mltmi_miclos(1001), 1);
  EXPECT_EQ(C_mltmi_miclos(0), 1);
}

TEST(ModelTable, FailedAllocationAtOpenLeavesNothingBehind) {
  // Opening a model needs at least four allocations, so failing the first, second, third and
  // fourth in turn covers a partly built model each time. The count and the slot's use mark must
  // both be back at 0 after each round.
  for (int32_t nth = 1; nth <= 4; ++nth) {
    vgk_subcore_fail_after(nth);
    EXPECT_EQ(C_mltmi_miopen(0, 0), 0) << nth;
    EXPECT_EQ(MD.mdcnt, 0) << nth;
    EXPECT_EQ(MD.mddir[0].use, 0) << nth;
    EXPECT_EQ(C_subcore_msgflg(5), 1) << nth;
    C_subcore_msgflg(0);
  }
  vgk_subcore_fail_after(0);
  EXPECT_EQ(C_mltmi_miopen(0, 0), 1);
}

TEST(ModelTable, SwitchingCarriesEachModelsCountersAndClosingEmptiesTheViews) {
  const int32_t m1 = open_empty_model();
  const int32_t m2 = C_mltmi_miopen(0, 0);
  ASSERT_EQ(C_mltmi_miactv(m2), 0);
  ASSERT_EQ(C_mgcrt_initm(), 0);
  store(2, doubles({0, 1, 0, 0, 1}));
  const int32_t d2 = MODEL.mdatao, u2 = MODEL.munint;
  // Attribute 6 reads the saved munint and attribute 7 the saved mdatao. The live counters sit in
  // MODEL until a switch writes them back, so m2 still answers 0 here and gives u2 and d2 only
  // after m1 has become current.
  EXPECT_EQ(C_mltmi_miqatr(m2, 6), 0);  // the query reads the copy saved at the last switch
  EXPECT_EQ(C_mltmi_micrnt(m1), 0);
  EXPECT_NE(MODEL.mdatao, d2);
  EXPECT_EQ(MD4D.base, MD.mddir[m1 - 1].d.data);
  // Number 0 is accepted and leaves the current model alone, while 999, which is not open, is
  // refused with 1.
  EXPECT_EQ(C_mltmi_micrnt(0), 0);
  EXPECT_EQ(MD.cmno, m1);
  EXPECT_EQ(C_mltmi_micrnt(999), 1);
  EXPECT_EQ(C_mltmi_micrnt(m2), 0);
  EXPECT_EQ(MODEL.mdatao, d2);
  EXPECT_EQ(MODEL.munint, u2);
  C_mltmi_micrnt(m1);
  EXPECT_EQ(C_mltmi_miqatr(m2, 6), u2);
  EXPECT_EQ(C_mltmi_miqatr(m2, 7), d2);
  // Activating the model that is already active changes nothing, not even
  // the current model; the axis query from 10 up leaves the current model
  // as well, below 10 it makes the active model current first.
  ASSERT_EQ(C_mltmi_miactv(m2), 0);
  ASSERT_EQ(C_mltmi_micrnt(m1), 0);
  EXPECT_EQ(C_mltmi_miactv(m2), 0);
  EXPECT_EQ(MD.amno, m2);
  EXPECT_EQ(MD.cmno, m1);
  ELMPTR axis{};
  for (const int32_t iopt : {10, 11}) {
    (void)C_meoper_ptrax(iopt, &axis);
    EXPECT_EQ(MD.cmno, m1) << iopt;
    EXPECT_EQ(axis.mno, m1) << iopt;
  }
  (void)C_meoper_ptrax(1, &axis);
  EXPECT_EQ(MD.cmno, m2);
  C_mltmi_micrnt(m1);

  // m2 is made current again so that it is both active and current when closed. Both selections
  // then fall to 0, although m1 is still open: no other model is promoted.
  ASSERT_EQ(C_mltmi_micrnt(m2), 0);
  EXPECT_EQ(C_mltmi_miclos(m2), 0);
  EXPECT_EQ(MD.cmno, 0);
  EXPECT_EQ(MD.amno, 0);
  EXPECT_EQ(MD4H.base, nullptr);
  EXPECT_EQ(MD4D.len, 0);
  EXPECT_EQ(vgk_h4(1), 0);  // no model current: reads answer 0, nothing dangles
}

TEST(ModelTable, GrowthKeepsTheWordsAndAFailedGrowthKeepsTheOldArea) {
  const int32_t m = open_empty_model();
  const int32_t first = vgk_d4(1);
  EXPECT_EQ(C_mltmi_miexp(m, 1, 100), 0);  // not above the size: nothing
  EXPECT_EQ(MD4D.len, 4096);
  // Selector 1 grows the area behind MD4D and selector 0 the one behind MD4H. The view and the
  // directory entry must both take the new length, the old words must survive, and the added words
  // read 0 up to the last index, 49999.
  ASSERT_EQ(C_mltmi_miexp(m, 1, 50000), 0);
  EXPECT_EQ(MD4D.len, 50000);
  EXPECT_EQ(MD.mddir[m - 1].d.len, 50000u);
  EXPECT_EQ(vgk_d4(1), first);
  EXPECT_EQ(vgk_d4(49999), 0);
  int32_t* before = MD4H.base;
  vgk_subcore_fail_after(1);
  EXPECT_EQ(C_mltmi_miexp(m, 0, 60000), 1);
  EXPECT_EQ(MD4H.base, before);
  EXPECT_EQ(MD4H.len, 4096);
  EXPECT_EQ(C_mltmi_miexp(m, 0, VGK_AREA_MAX_WORDS + 1), 1);
  // A selector that names no area is answered with 0, not with an error.
  EXPECT_EQ(C_mltmi_miexp(m, 7, 99999), 0);
}

TEST(ModelTable, LargeAreasAskForHugePages) {
  if (!vgsupport::huge_pages_on_request()) GTEST_SKIP() << "no huge pages on request here";
  const int32_t m = open_empty_model();
  ASSERT_EQ(C_mltmi_miexp(m, 1, 3 << 20), 0);  // 12 MiB of words
  const uintptr_t two = uintptr_t(2) << 20, at = reinterpret_cast<uintptr_t>(MD4D.base);
  // Only whole 2 MiB pages can be huge, so the start is rounded up and the end down. An area
  // starting at 1 MiB ends at 13 MiB, which leaves 2 to 12 MiB to check.
  const uintptr_t from = (at + two - 1) / two * two, to = (at + (uintptr_t(3) << 22)) / two * two;
  EXPECT_TRUE(vgsupport::huge_advice(from, to).all);
  EXPECT_EQ(vgk_d4((3 << 20) - 1), 0);  // cleared as ever
  EXPECT_FALSE(vgsupport::huge_advice(reinterpret_cast<uintptr_t>(MD4H.base),
                                      reinterpret_cast<uintptr_t>(MD4H.base) + 4 * MD4H.len).any);  // a small area does not
}

TEST(ModelTable, AttributesAndRecordFields) {
  ASSERT_EQ(C_mltmi_miopen(0, 0), 1);
  ASSERT_EQ(C_mltmi_miopen(0, 0), 2);
  EXPECT_EQ(C_mltmi_miattr(2, 1, 5), 0);
  EXPECT_EQ(C_mltmi_miattr(1, 1, 5), 1);  // another open model has id 5
  EXPECT_EQ(C_mltmi_miattr(2, 1, 5), 1);  // so has the model itself
  EXPECT_EQ(C_mltmi_mifind(5), 2);
  EXPECT_EQ(C_mltmi_mifind(0), 0);
  // Setting attribute 6 reports success but stores nothing: the query that follows still gives 0,
  // not 77.
  EXPECT_EQ(C_mltmi_miattr(1, 6, 77), 0);
  EXPECT_EQ(C_mltmi_miqatr(1, 6), 0);
  EXPECT_EQ(C_mltmi_miqatr(1, 99), 1);
  EXPECT_EQ(C_mltmi_miqatr(3, 1), -1);
  EXPECT_EQ(C_mltmi_miattr(3, 2, 1), 1);

  char pw[9];
  EXPECT_EQ(C_mltmi_miqpwd(1, pw), 1);
  // A password is held as exactly eight characters: ten are cut to eight, and two are padded with
  // blanks. The reading buffer needs nine bytes for the terminator.
  C_mltmi_mispwd(1, "ABCDEFGHIJ");
  EXPECT_EQ(C_mltmi_miqpwd(1, pw), 0);
  EXPECT_STREQ(pw, "ABCDEFGH");
  C_mltmi_mispwd(1, "AB");
  EXPECT_EQ(C_mltmi_miqpwd(1, pw), 0);
  EXPECT_STREQ(pw, "AB      ");
  C_mltmi_mispwd(1, "");
  EXPECT_EQ(C_mltmi_miqpwd(1, pw), 1);

  C_mltmi_missec(1, '3');
  EXPECT_EQ(MD.mddir[0].mimgr->s_flag, '3');
  C_mltmi_missec(1, 'x');
  EXPECT_EQ(MD.mddir[0].mimgr->s_flag, '1');

  const int32_t t[6] = {2026, 12, 14, 6, 0, 1};
  int32_t back[6] = {};
  C_mltmi_mistim(1, t);
  C_mltmi_miqtim(1, back);
  EXPECT_EQ(std::memcmp(t, back, sizeof t), 0);
  int32_t a = 10, b = 20, c = 30, x = 0, y = 0, z = 0;
  // The first argument is the direction: 1 stores, 0 reads back, and 2 is refused.
  EXPECT_EQ(C_mltmi_dwsiz(1, 1, &a, &b, &c), 0);
  EXPECT_EQ(C_mltmi_dwsiz(0, 1, &x, &y, &z), 0);
  EXPECT_EQ(x + y + z, 60);
  EXPECT_EQ(C_mltmi_dwsiz(2, 1, &x, &y, &z), 1);

  char name[] = "short.ssd";
  // The return sense is reversed here: 1 means the name was set, and 0 that model 7 is not open.
  EXPECT_EQ(C_mltmi_ssdset(1, name), 1);
  EXPECT_STREQ(Ole_ObjectData[0].ssdfilename, "short.ssd");
  EXPECT_EQ(C_mltmi_ssdset(7, name), 0);
  EXPECT_EQ(C_mltmi_stgget(7), nullptr);
}

// Traversal list: a table of the modes over a group of models.
TEST(ModelTable, TraversalListOrdersTheGroupByPriority) {
  for (int i = 0; i < 5; ++i) ASSERT_NE(C_mltmi_miopen(0, 0), 0);
  // Model 1 active in group 7; 2 (prio 3), 3 (prio 1), 4 (prio 250) in group 7; 5 elsewhere.
  for (int32_t m : {1, 2, 3, 4}) C_mltmi_miattr(m, 2, 7);
  C_mltmi_miattr(2, 5, 3);
  C_mltmi_miattr(3, 5, 1);
  C_mltmi_miattr(4, 5, 250);
  int32_t mary[1000];
  // Model 1 leads because it is active, not by priority, and the others follow in ascending
  // priority: 3 (1), then 2 (3). Reversing turns the whole list round, so model 1 comes last.
  // Model 4, with priority 250, is absent although it is in the group, and mode 9 gives an empty
  // list.
  struct Case {
    int32_t opt, rev;
    std::vector<int32_t> want;
  } cases[] = {{1, 0, {1}}, {2, 0, {1, 3, 2}}, {2, 1, {2, 3, 1}}, {3, 0, {1}}, {9, 0, {}}};
  for (const Case& c : cases) {
    C_mltmi_mitrvs(c.opt, c.rev, 1);
    // migtrv returns the count, and only that many entries of mary are valid; the rest may be left
    // from an earlier round.
    const int32_t n = C_mltmi_migtrv(mary);
    EXPECT_EQ(std::vector<int32_t>(mary, mary + n), c.want) << c.opt << "/" << c.rev;
  }
  C_mltmi_miattr(3, 10, 1);  // locked: left out by mode 4 only
  C_mltmi_miattr(1, 10, 1);  // the active model is never left out for its lock
  C_mltmi_mitrvs(4, 0, 1);
  int32_t n = C_mltmi_migtrv(mary);
  EXPECT_EQ(std::vector<int32_t>(mary, mary + n), (std::vector<int32_t>{1, 2}));
  C_mltmi_miattr(2, 3, 0);   // hidden
  C_mltmi_mitrvs(2, 0, 1);
  n = C_mltmi_migtrv(mary);
  EXPECT_EQ(std::vector<int32_t>(mary, mary + n), (std::vector<int32_t>{1, 3}));
  C_mltmi_mitrvs(2, 0, 2);   // any show state
  n = C_mltmi_migtrv(mary);
  EXPECT_EQ(std::vector<int32_t>(mary, mary + n), (std::vector<int32_t>{1, 3, 2}));
  const int32_t list[3] = {5, 99, 2};
  // An explicit list is taken as given: 5 is outside the group and 99 is not open, yet both come
  // back in the order supplied.
  C_mltmi_mitrve(3, list);
  n = C_mltmi_migtrv(mary);
  EXPECT_EQ(std::vector<int32_t>(mary, mary + n), (std::vector<int32_t>{5, 99, 2}));
}

TEST(ModelTable, TraversalSaveStackHolds200Levels) {
  C_mltmi_mistrv(0);
  EXPECT_EQ(C_mltmi_mistrv(2), 1);
  // These values go into the bottom level and are then overwritten, so only the last of the 200
  // pops can bring 3, 1, 2 back. One push here and 199 in the loop fill the stack, and the next
  // push is refused.
  C_mltmi_mitrvs(3, 1, 2);
  EXPECT_EQ(C_mltmi_mistrv(1), 0);
  C_mltmi_mitrvs(1, 0, 1);
  for (int i = 1; i < 200; ++i) ASSERT_EQ(C_mltmi_mistrv(1), 0) << i;
  EXPECT_EQ(C_mltmi_mistrv(1), 1);
  for (int i = 1; i < 200; ++i) ASSERT_EQ(C_mltmi_mistrv(2), 0);
  EXPECT_EQ(C_mltmi_mistrv(2), 0);
  EXPECT_EQ(MIMG1.tropt, 3);
  EXPECT_EQ(MIMG1.trrev, 1);
  EXPECT_EQ(MIMG1.trsho, 2);
  EXPECT_EQ(C_mltmi_mistrv(2), 1);
}

TEST(DrawingRecord, AccessorsTouchOnlyTheirModelsCopy) {
  // The template must be filled before the models are opened, because opening copies DRMCM into
  // the model's own record.
  std::memcpy(DRMCM.idxpfn, "TEMPLATE", 8);
  ASSERT_EQ(C_mltmi_miopen(0, 0), 1);
  ASSERT_EQ(C_mltmi_miopen(0, 0), 2);
  EXPECT_EQ(std::memcmp(MD.mddir[1].drmcm->idxpfn, "TEMPLATE", 8), 0);

  int32_t flgs[2] = {3, 4};
  char label = 'L';
  double data[11];
  for (int i = 0; i < 11; ++i) data[i] = i + 0.5;
  char form[40] = "PLOTFILE-NAME-OF-THIRTY-CHARS!";
  EXPECT_EQ(C_mltmi_drmplt(1, 1, flgs, &label, data, form), 0);
  int32_t f2[2] = {};
  char l2 = 0, form2[40];
  double d2[11] = {};
  // Filling the buffer with x shows that the read itself writes the zeros from byte 20 on. Of the
  // 30 characters passed in, only the first 20 are kept.
  std::memset(form2, 'x', 40);
  EXPECT_EQ(C_mltmi_drmplt(0, 1, f2, &l2, d2, form2), 0);
  EXPECT_EQ(f2[0], 3);
  EXPECT_EQ(f2[1], 4);
  EXPECT_EQ(l2, 'L');
  EXPECT_EQ(d2[10], 10.5);
  EXPECT_EQ(std::memcmp(form2, form, 20), 0);
  for (int i = 20; i < 40; ++i) EXPECT_EQ(form2[i], 0) << i;
  EXPECT_EQ(MD.mddir[0].drmcm->idxflg[0], 'L');
  EXPECT_EQ(MD.mddir[1].drmcm->pltflg, 0);
  EXPECT_EQ(DRMCM.pltflg, 0);

  char u0[8] = {'U', '0'}, t0[4] = {'1'}, y0[8] = {'2'}, a0[3] = {'a', 'b', 'c'};
  char u1[8] = {'U', '1'}, t1[4] = {'3'}, y1[8] = {'4'}, a1[3] = {'x', 'y', 'z'};
  EXPECT_EQ(C_mltmi_drmlog(1, 1, 0, u0, t0, y0, a0), 0);
  EXPECT_EQ(C_mltmi_drmlog(1, 1, 1, u1, t1, y1, a1), 0);
  // The record is read as raw bytes to pin its layout: the three characters of entry 0 lie at 78,
  // 80 and 81, and those of entry 1 at 79, 82 and 83, so the two entries interleave.
  const char* rec = reinterpret_cast<const char*>(MD.mddir[0].drmcm);
  EXPECT_EQ(std::string({rec[78], rec[80], rec[81]}), "abc");
  EXPECT_EQ(std::string({rec[79], rec[82], rec[83]}), "xyz");
  char ab[3] = {};
  EXPECT_EQ(C_mltmi_drmlog(0, 1, 0, u1, t1, y1, ab), 0);
  EXPECT_EQ(std::string(ab, 3), "abc");
  EXPECT_EQ(C_mltmi_drmlog(1, 1, 2, u0, t0, y0, a0), 1);

  char flag = 'X', pw[8] = {};
  EXPECT_EQ(C_mltmi_drmsec(2, 1, &flag, pw), 1);
  char txt[100] = "title";
  EXPECT_EQ(C_mltmi_drmtxt(1, 2, txt), 0);
  EXPECT_STREQ(MD.mddir[1].drmcm->txtar1, "title");
  EXPECT_EQ(MD.mddir[0].drmcm->txtar1[0], 0);
  EXPECT_EQ(C_mltmi_drmtxt(1, 3, txt), 1);
}
