// Groups: bit pages, the temporary and sub-temporary groups in bit and list
// mode, ranges, walks, the current group's status bits and the stretch table.
#include "../elements/store_fixture.h"
#include "group.h"
#include "ovut2.h"
#include <vector>

namespace {

// A model with n lines; their pointers (element k at header pointer
// hp[k]).
std::vector<ELMPTR> model_with_lines(int32_t n) {
  open_empty_model();
  std::vector<ELMPTR> v;
  for (int32_t k = 0; k < n; ++k) v.push_back(store(2, doubles({0, 1, double(k), 0, 1})));
  return v;
}

int32_t elem(ELMPTR p) { return (p.hp - 1) / 12 + 1; }

std::vector<int32_t> walk_temp() {
  std::vector<int32_t> v;
  ELMPTR e{};
  for (C_group_nxttmp(ELMPTR{MD.amno, 0}, &e); e.hp != 0; C_group_nxttmp(e, &e)) v.push_back(e.hp);
  return v;
}

void list_mode(bool on) { FKOVY2.overlay = FKOVY3.layer_flag = on ? 1 : 0; }

}  // namespace

TEST(Groups, TemporaryGroupCountsRangesAndWalks) {
  const auto l = model_with_lines(20);
  ELMPTR e{};
  C_group_nxttmp(ELMPTR{MD.amno, 0}, &e);
  EXPECT_EQ(e.hp, 0);  // empty group

  // Header pointer 25 (element 3) twice: counted once.
  const ELMPTR h25{MD.amno, 25};
  C_group_addtmp(h25);
  C_group_addtmp(h25);
  EXPECT_EQ(GPCOM2.tmpgp_count, 1);
  EXPECT_EQ(GPCOM2.tmp_start_bit, 3);
  EXPECT_EQ(GPCOM2.tmp_last_bit, 3);
  EXPECT_EQ(C_group_chkgrp(h25), 1);
  C_group_deltmp(h25);
  EXPECT_EQ(GPCOM2.tmpgp_count, 0);
  EXPECT_EQ(GPCOM2.tmp_start_bit, 0);
  EXPECT_EQ(GPCOM2.tmp_last_bit, 0);

  // Members 3, 10, 17: removing an end moves it to the next member.
  const ELMPTR m3{MD.amno, 12 * 3 - 11}, m10{MD.amno, 12 * 10 - 11}, m17{MD.amno, 12 * 17 - 11};
  for (ELMPTR p : {m17, m3, m10}) C_group_addtmp(p);
  EXPECT_EQ(walk_temp(), (std::vector<int32_t>{m3.hp, m10.hp, m17.hp}));
  C_group_deltmp(m3);
  EXPECT_EQ(GPCOM2.tmp_start_bit, 10);
  C_group_deltmp(m17);
  EXPECT_EQ(GPCOM2.tmp_last_bit, 10);
  EXPECT_EQ(GPCOM2.tmpgp_count, 1);

  // Header pointer 0 and invalid elements are ignored.
  C_group_addtmp(ELMPTR{MD.amno, 0});
  C_group_addtmp(ELMPTR{MD.amno, 12 * 500 + 1});
  EXPECT_EQ(GPCOM2.tmpgp_count, 1);
  (void)l;
}

TEST(Groups, PagesCoverElementsInBlocksOf6400) {
  // One page at load; the model's headers keep a spare page ahead.
  ASSERT_EQ(GPCOM2.list_count, 1);
  EXPECT_EQ(C_group_chkgpcnt(100), 1);
  model_with_lines(1);
  C_group_chggpmdl();
  ASSERT_EQ(GPCOM2.list_count, 2);
  EXPECT_EQ(C_group_chkgpcnt(100), 0);
  EXPECT_EQ(C_group_chkgpcnt(2 * 6400 + 1), 1);
  // Element 6401 is bit 0 of word 0 of the second page (value bit 31).
  ASSERT_GE(GPCOM2.list_count, 2);
  C_group_addgpbit(ELMPTR{MD.amno, 12 * 6401 - 11});
  ASSERT_NE(GPLIST.top_ptr.next, nullptr);
  EXPECT_EQ(uint32_t(GPLIST.top_ptr.next->temp_bit[0]), 0x80000000u);
  EXPECT_EQ(GPCOM2.tmp_start_bit, 6401);
  // Element 6400 is the last bit of the first page.
  C_group_addgpbit(ELMPTR{MD.amno, 12 * 6400 - 11});
  EXPECT_EQ(uint32_t(GPLIST.top_ptr.temp_bit[199]), 1u);
  C_group_delgpbit(ELMPTR{MD.amno, 12 * 6400 - 11});
  EXPECT_EQ(GPCOM2.tmp_start_bit, 6401);  // the repair crosses into the next page
  // Beyond the pages: ignored.
  C_group_addgpbit(ELMPTR{MD.amno, 12 * (6400 * GPCOM2.list_count + 1) - 11});
  EXPECT_EQ(GPCOM2.tmpgp_count, 1);
}

TEST(Groups, TheCurrentGroupFollowsTheTemporaryGroupAndItsStatusBits) {
  const auto l = model_with_lines(5);
  GPCOM2.group_list_flag = 1;
  GPCOM2.cur_group = 2;
  C_group_addtmp(l[1]);
  C_group_addtmp(l[3]);
  EXPECT_EQ(GPCOM2.group_count[1], 2);
  EXPECT_EQ(C_mgqry_getgrpb(2, l[1]), 1);
  EXPECT_EQ(C_group_chkgrp(l[3]), 1);
  EXPECT_EQ(walk_temp(), (std::vector<int32_t>{l[1].hp, l[3].hp}));
  C_group_deltmp(l[1]);
  EXPECT_EQ(C_mgqry_getgrpb(2, l[1]), 0);
  EXPECT_EQ(GPCOM2.group_count[1], 1);

  // Rebuilt from the status bits of the model.
  ASSERT_EQ(C_group_chggpmdl(), 0);
  EXPECT_EQ(GPCOM2.group_list_flag, 0);
  EXPECT_EQ(GPCOM2.group_count[1], 1);
  EXPECT_EQ(GPCOM2.start_bit[1], elem(l[3]));
  EXPECT_EQ(C_group_chkgpcnt((MODEL.munint - 1) / 12), 0);  // the pages cover the model

  // Erase removes from every group; the empty group's view mode goes on.
  GPCOM2.group_list_flag = 1;
  GPCOM2.cur_group = 2;
  C_group_setgrpmd(0, 2);
  EXPECT_EQ(C_group_grpvumod(), 0);
  EXPECT_EQ(C_group_aldeltmp(l[3]), 0);
  EXPECT_EQ(GPCOM2.group_count[1], 0);
  EXPECT_EQ(C_mgqry_getgrpb(2, l[3]), 0);
  EXPECT_EQ(C_group_grpvumod(), 1);
  EXPECT_EQ(C_group_setgrpmd(2, 1), 1);  // bad mode
}

TEST(Groups, ListModeKeepsEntriesInNodesOf400) {
  const auto l = model_with_lines(420);
  list_mode(true);
  C_group_addtmp(l[0]);
  C_group_addtmp(l[0]);
  EXPECT_EQ(GPCOM2.layer_tmp_count, 1);
  EXPECT_EQ(GPCOM2.layer_tmp_start, 1);
  EXPECT_EQ(GPCOM2.layer_tmp_last, 1);
  for (int32_t k = 1; k < 401; ++k) C_group_addtmp(l[k]);
  EXPECT_EQ(GPCOM2.layer_tmp_count, 401);
  ASSERT_NE(GPLIST.layer_ctl.head, nullptr);
  ASSERT_NE(GPLIST.layer_ctl.head->next, nullptr);  // the 401st opened a second node
  EXPECT_EQ(GPLIST.layer_ctl.head->next->elmptr[0][1], l[400].hp);
  EXPECT_EQ(C_group_chkgrp(l[400]), 1);
  EXPECT_EQ(C_group_chkgrp(l[401]), 0);

  // Removing the ends moves them; the walk skips removed entries.
  C_group_deltmp(l[0]);
  C_group_deltmp(l[2]);
  C_group_deltmp(l[400]);
  EXPECT_EQ(GPCOM2.layer_tmp_start, 2);
  EXPECT_EQ(GPCOM2.layer_tmp_last, 400);
  EXPECT_EQ(GPCOM2.layer_tmp_count, 398);
  const auto w = walk_temp();
  ASSERT_EQ(w.size(), 398u);
  EXPECT_EQ(w[0], l[1].hp);
  EXPECT_EQ(w[1], l[3].hp);
  // A walk goes on only from the entry answered last (or the one before).
  ELMPTR e{};
  C_group_nxttmp(l[200], &e);
  EXPECT_EQ(e.hp, 0);
  C_group_cltmplst();
  EXPECT_EQ(GPCOM2.layer_tmp_count, 0);
  EXPECT_EQ(C_group_chkgrp(l[5]), 0);
  C_group_addtmp(l[9]);
  EXPECT_EQ(GPCOM2.layer_tmp_start, 1);
  EXPECT_EQ(walk_temp(), std::vector<int32_t>{l[9].hp});
  list_mode(false);
}

TEST(Groups, SubTemporaryGroupInBothModes) {
  const auto l = model_with_lines(6);
  for (bool lm : {false, true}) {
    list_mode(lm);
    C_group_sbaddtmp(l[4]);
    C_group_sbaddtmp(l[2]);
    C_group_sbaddtmp(l[4]);
    EXPECT_EQ(C_group_sbchkgpb(l[2]), 1) << lm;
    EXPECT_EQ(C_group_sbchkgpb(l[3]), 0) << lm;
    std::vector<int32_t> got;
    ELMPTR e{};
    for (C_group_sbnxtmp2(ELMPTR{MD.amno, 0}, &e); e.hp != 0; C_group_sbnxtmp2(e, &e)) got.push_back(e.hp);
    if (lm) EXPECT_EQ(got, (std::vector<int32_t>{l[4].hp, l[2].hp}));
    else EXPECT_EQ(got, (std::vector<int32_t>{l[2].hp, l[4].hp}));
    EXPECT_EQ(GPCOM2.tmpgp_count + GPCOM2.layer_tmp_count, 0);  // the temporary group is apart
  }
  list_mode(false);
}

TEST(Groups, StretchTableResetReadsAtMost200Entries) {
  const auto l = model_with_lines(3);
  STRTBL.max_id = 1000;  // damaged: only the 200 entries exist
  STRTBL.crc_pointer[0] = l[1].hp;
  STRTBL.pointer[0] = l[1];
  STRTBL.scnd[5] = 9;
  EXPECT_EQ(C_group_intstr(), 0);
  EXPECT_EQ(STRTBL.max_id, 0);
  EXPECT_EQ(STRTBL.current_id, -1);
  EXPECT_EQ(STRTBL.crc_pointer[0], 0);
  EXPECT_EQ(STRTBL.pointer[0].hp, 0);
  EXPECT_EQ(STRTBL.scnd[5], 9);
  int32_t err = 0;
  C_mgqry_ptrchk(l[1], &err);
  EXPECT_NE(err, 0);  // erased
}

TEST(Groups, WhoMayJoinAGroup) {
  model_with_lines(1);
  struct Case {
    int32_t type, sub, iret;
  };
  for (Case c : {Case{2, 0, 0}, Case{3011, 0, 1}, Case{3011, 2, 0}, Case{3012, 0, 1}, Case{9500, 0, 0},
                 Case{9501, 0, 1}, Case{2005, 0, 0}, Case{2004, 0, 1}}) {
    const int32_t t[2] = {c.type, c.sub};
    ELMPTR par{};
    int32_t iret = -1;
    C_group_valide(0, ELMPTR{MD.amno, 13}, t, &par, &iret);
    EXPECT_EQ(iret, c.iret) << c.type << "/" << c.sub;
    EXPECT_EQ(par.hp, 13);
  }
}

TEST(Groups, TheTemporaryGroupBelongsToOneModel) {
  const auto l = model_with_lines(3);
  const int32_t first = MD.amno;
  C_group_addtmp(l[0]);
  const int32_t second = open_empty_model();
  const ELMPTR other = store(2, doubles({0, 1, 0, 0, 1}));
  C_group_addtmp(other);
  EXPECT_EQ(GPCOM2.tmp_mdlno, first);
  EXPECT_EQ(GPCOM2.tmpgp_count, 1);
  (void)second;
}

TEST(Groups, CommandStartAbortAndClassification) {
  const auto l = model_with_lines(4);
  int32_t iret = -1;
  C_group_chktmp(&iret);
  EXPECT_EQ(iret, 0);  // empty
  // Group 1 gets two members through the temporary group.
  GPCOM2.group_list_flag = 1;
  GPCOM2.cur_group = 1;
  C_group_addtmp(l[0]);
  C_group_addtmp(l[2]);
  GPCOM2.group_list_flag = 0;
  C_group_cltmplst();
  EXPECT_EQ(GPCOM2.tmpgp_count, 0);
  C_group_inttmp();  // a command starts from a copy of the current group
  EXPECT_EQ(GPCOM2.tmpgp_count, 2);
  EXPECT_EQ(GPCOM2.tmp_start_bit, elem(l[0]));
  C_group_chktmp(&iret);
  EXPECT_EQ(iret, 1);  // the members lie in the current view
  C_group_setgrpmd(0, 0);
  C_group_chktmp(&iret);
  EXPECT_EQ(iret, 2);  // view mode off
  EXPECT_EQ(C_group_chkgrpmd(), 1);
  C_group_setgrpmd(1, 0);
  EXPECT_EQ(C_group_chkgrpmd(), 0);

  C_group_abtcurgp();
  EXPECT_EQ(C_mgqry_getgrpb(1, l[0]), 0);
  EXPECT_EQ(C_mgqry_getgrpb(1, l[2]), 0);
  EXPECT_EQ(GPCOM2.group_count[0], 0);
  EXPECT_EQ(GPCOM2.group_list_flag, 0);
  EXPECT_EQ(C_group_grpvumod(), 1);
}
