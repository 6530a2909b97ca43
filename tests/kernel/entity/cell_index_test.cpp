// Cell index limits, hand-built cell chains and the check cells of a
// transfer.
#include "cel_blocks.h"
#include "subcore.h"
#include "v2v3.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {
int32_t fresh() {
  const int32_t m = C_mltmi_miopen(0, 0);
  EXPECT_EQ(C_mltmi_miactv(m), 0);
  EXPECT_EQ(C_mgcrt_initm(), 0);
  return m;
}
void cells(int32_t views, int32_t details) {
  ASSERT_LE(12 * (100 + 64) + 12, int32_t(MD.mddir[MD.cmno - 1].h.len));
  // Distinct header pointers on every call, inside the header area and
  // past the model's own elements.
  static int32_t next = 100;
  int32_t pos = 0;
  for (int32_t k = 0; k < views; ++k) {
    avw_def_adminf v{};
    v.ptr = 12 * (next++) + 1;
    ASSERT_EQ(C_cel_adavinf(1, v.ptr, &v, &pos), 0);
  }
  for (int32_t k = 0; k < details; ++k) {
    dtl_def_adminf d{};
    d.ptr = 12 * (next++) + 1;
    ASSERT_EQ(C_cel_addtinf(1, d.ptr, &d, &pos), 0);
  }
}
}  // namespace

TEST(CellLimits, NestingDepthsByFlags) {
  fresh();
  struct Case {
    int32_t flags, want;
  } cases[] = {{2, 8}, {0x10002, 10}, {4, 100}, {3, -1}, {1, 100}, {0x10001, 100}, {0, -1}};
  for (const Case& c : cases) EXPECT_EQ(C_cel_qrdtnst(c.flags), c.want) << c.flags;
  DRWMODE.v2v3mode = 2;
  EXPECT_EQ(C_cel_qrdtnst(1), 8);
  EXPECT_EQ(C_cel_ckdtnst(1, 8), 0);
  EXPECT_EQ(C_cel_ckdtnst(1, 9), 21);
  EXPECT_EQ(C_cel_ckdtnst(3, 1), 21);
  EXPECT_EQ(C_cel_ckdtnst(2, 0), 0);
}

TEST(CellLimits, SixtyFourViewsAndDetailsTogether) {
  fresh();
  cells(39, 23);  // 40 views with the model's own, 23 details
  EXPECT_EQ(C_cel_ckdtcnt(0x82, 1), 0);
  cells(0, 1);
  EXPECT_EQ(C_cel_ckdtcnt(0x82, 1), 11);
  EXPECT_EQ(C_cel_ckdtcnt(2, 1), 0);  // details not counted
  EXPECT_EQ(C_cel_ckdtcnt(0x84, 1), 0);  // no limit
  EXPECT_EQ(C_cel_ckdtcnt(0x80, 5), 0);  // neither bit 1 nor 2: no limit
  EXPECT_EQ(C_cel_ckdtcnt(0x82, 0), 0);
}

TEST(CellChains, AppendAndFreeByHand) {
  const int32_t m = fresh();
  AVW_DEF_ADMCELL* c = AVWCHK[m - 1].cell_head;  // the model's view cell
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(C_cel_alavcel(1001, &c), 11);
  EXPECT_EQ(C_cel_alavcel(3, &c), 0);
  int32_t n = 0;
  for (AVW_DEF_ADMCELL* p = AVWCHK[m - 1].cell_head; p; p = p->next) ++n;
  EXPECT_EQ(n, 4);
  c->inf.ptr = 613;  // the first new cell, position 2
  C_cel_adpaidx(2, 613);
  AVW_DEF_ADMCELL* third = c->next;
  third->inf.ptr = 625;
  C_cel_adpaidx(3, 625);
  C_cel_fravcel(1, c);  // later cells move up
  EXPECT_EQ(vgk_cel_position(m, 625), 2);
  C_cel_fravcel(0, third);  // third and everything after it
  n = 0;
  for (AVW_DEF_ADMCELL* p = AVWCHK[m - 1].cell_head; p; p = p->next) ++n;
  EXPECT_EQ(n, 1);
  DTL_DEF_ADMCELL* d = nullptr;
  EXPECT_EQ(C_cel_aldtcel(-1, &d), 11);
  vgk_subcore_fail_after(2);
  EXPECT_EQ(C_cel_aldtcel(3, &d), 212);
  EXPECT_EQ(DTLCHK[m - 1].cell_head, nullptr);
  EXPECT_EQ(C_cel_aldtcel(2, &d), 0);
  EXPECT_EQ(DTLCHK[m - 1].cell_head, d);
}

namespace {
int32_t view_cells(int32_t m) {
  int32_t n = 0;
  for (AVW_DEF_ADMCELL* p = AVWCHK[m - 1].cell_head; p; p = p->next) ++n;
  return n;
}
}  // namespace

// The position table covers the model's header area and no more; a refused
// or failed store leaves the chain as it was.
TEST(CellChains, DamagedPointersAndFailedGrowthLeaveTheChainAsItWas) {
  const int32_t m = fresh();
  const int32_t area = int32_t(MD.mddir[m - 1].h.len);
  const int32_t last = (area / 12 - 1) * 12 + 1;  // the last header the area holds
  const int32_t cnt = AVWDTL[m - 1].table_cnt;
  for (const int32_t bad : {last + 12, 0x7FFFFFF1, 0, -11}) {
    EXPECT_EQ(C_cel_adpaidx(1, bad), 1) << bad;
    EXPECT_EQ(AVWDTL[m - 1].table_cnt, cnt) << bad;
  }
  EXPECT_EQ(C_cel_adpaidx(3, last), 0);
  EXPECT_EQ(vgk_cel_position(m, last), 3);

  // A view whose pointer lies past the area gets no cell.
  const int32_t cells_before = view_cells(m);
  avw_def_adminf v{};
  v.ptr = 0x7FFFFFF1;
  int32_t pos = -1;
  EXPECT_EQ(C_cel_adavinf(1, v.ptr, &v, &pos), 1);
  EXPECT_EQ(view_cells(m), cells_before);

  // The new cell is made, then the table cannot grow: the table goes, the
  // cell too.
  ASSERT_EQ(C_cel_fravdt(m), 0);
  v.ptr = 13;
  vgk_subcore_fail_after(2);
  EXPECT_EQ(C_cel_adavinf(1, v.ptr, &v, &pos), 212);
  EXPECT_EQ(view_cells(m), cells_before);
  EXPECT_EQ(AVWDTL[m - 1].table, nullptr);
  EXPECT_EQ(AVWDTL[m - 1].table_cnt, 0);
  dtl_def_adminf d{};
  d.ptr = 25;
  vgk_subcore_fail_after(2);
  EXPECT_EQ(C_cel_addtinf(1, d.ptr, &d, &pos), 212);
  EXPECT_EQ(DTLCHK[m - 1].cell_head, nullptr);
  EXPECT_EQ(C_cel_addtinf(1, d.ptr, &d, &pos), 0);  // and the next store succeeds
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(vgk_cel_position(m, 25), 1);
}

// Positions entered for ever higher headers, as holders created one after
// another get them: the table grows a few times by half its size, not once
// per entry (each growth copies it), and never past the header area's
// headers; every position reads back.
TEST(CellChains, PositionsOfEverHigherHeadersGrowTheTableAFewTimes) {
  const int32_t m = fresh();
  constexpr int32_t kHeaders = 50000;
  ASSERT_EQ(C_mltmi_miexp(m, 0, 12 * kHeaders + 12), 0);
  const int32_t area = int32_t(MD.mddir[m - 1].h.len);
  int32_t growths = 0, cnt = AVWDTL[m - 1].table_cnt;
  for (int32_t k = 1; k <= kHeaders; ++k) {
    ASSERT_EQ(C_cel_adpaidx(k, 12 * k + 1), 0) << k;
    if (AVWDTL[m - 1].table_cnt != cnt) ++growths, cnt = AVWDTL[m - 1].table_cnt;
  }
  EXPECT_LE(growths, 40);
  EXPECT_LE(cnt, area / 12 + 1);
  for (int32_t k = 1; k <= kHeaders; ++k) ASSERT_EQ(vgk_cel_position(m, 12 * k + 1), k) << k;
}

TEST(CheckCells, AddEditClearAndFree) {
  cel_def_chkinf rec{};
  rec.ptr = 7;
  rec.gt = 2001;
  std::memcpy(rec.name, "NAMELONGER12", 12);
  rec.partsinf_use = 1;
  rec.partsinf.parts_hidden.hidden_inf = static_cast<part_hidden_inf*>(C_subcore_malloc(64));
  EXPECT_EQ(C_cel_adcelinf(1, &rec), 1);  // only index 0 may be appended now
  EXPECT_EQ(C_cel_adcelinf(0, &rec), 0);
  rec.partsinf.parts_hidden.hidden_inf = nullptr;
  rec.ptr = 8;
  EXPECT_EQ(C_cel_adcelinf(1, &rec), 0);
  int32_t n = 0;
  C_cel_gtcelcnt(&n);
  EXPECT_EQ(n, 2);
  cel_def_chkinf got{};
  EXPECT_EQ(C_cel_edcelinf(1, 0, &got), 0);
  EXPECT_EQ(got.ptr, 7);
  EXPECT_EQ(std::string(got.name, 12), std::string("NAMELONG\0\0\0\0", 12));
  got.dit_cnt = 5;
  EXPECT_EQ(C_cel_edcelinf(2, 1, &got), 0);
  EXPECT_EQ(CELCHK.cell_head[1].chkinf.dit_cnt, 5);
  EXPECT_EQ(C_cel_edcelinf(1, 2, &got), 1);
  C_cel_clcelinf(4 | 32, &got);
  EXPECT_EQ(got.gt, 0);
  EXPECT_EQ(got.name[0], 0);
  EXPECT_EQ(got.ptr, 7);
  EXPECT_EQ(C_cel_alcelcel(2), 0);
  C_cel_gtcelcnt(&n);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(CELCHK.cell_head[3].chkinf.ptr, 0);
  C_cel_frcelall();  // frees the hidden-element block of the first cell too
  C_cel_gtcelcnt(&n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(CELCHK.cell_head, nullptr);
}
