// Overlay state: reset, member checks, colour mode, flags and the update
// over member models.
#include "ovut2.h"
#include "entity_svc.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(Overlay, ResetLeavesFreeRecordsAndNoActiveMember) {
  // Dirties several fields first, so the checks below can only pass if the reset really clears
  // them.
  FKOVY2.maxcur = 7;
  FKOVY2.mno[5] = 3;
  OVLY.FKOVY1[4].status = 1;
  C_ovut2_ovinitia();
  EXPECT_EQ(C_ovut2_ovchkdrw(2, 5), 2);
  int32_t idx = -1;
  EXPECT_EQ(C_ovut2_getact(&idx), 0);
  EXPECT_EQ(idx, 0);
  EXPECT_EQ(FKOVY2.maxovy, 200);
  EXPECT_EQ(FKOVY2.mincur, 1);
  EXPECT_EQ(FKOVY2.maxcur, 0);
  // Record 200 is the last member, so this shows that the reset reaches the end of the table.
  EXPECT_EQ(OVLY.FKOVY1[200].sho, 1);
  EXPECT_EQ(std::string(OVLY.FKOVY1[0].pnfn, 21), std::string(20, ' ') + '\0');
  // Member numbers run from 1 to 200; the values just outside both give 3.
  EXPECT_EQ(C_ovut2_ovchkdrw(1, 0), 3);
  EXPECT_EQ(C_ovut2_ovchkdrw(1, 201), 3);
  FKOVY2.alloc[6] = 1;
  EXPECT_EQ(C_ovut2_ovchkdrw(4, 6), 1);
  FKOVY2.purge[6] = 2;
  // The first argument combines checks as bits. alloc[6] is still 1, yet adding 16 makes the
  // answer 6 because of the purge value.
  EXPECT_EQ(C_ovut2_ovchkdrw(4 | 16, 6), 6);
  OVLY.FKOVY1[8].status = 1;
  EXPECT_EQ(C_ovut2_ovchkdrw(8, 8), 4);
  EXPECT_EQ(C_ovut2_getact(&idx), 8);
}

TEST(Overlay, ColourModeFollowsClmodeOnlyInTheTensRange) {
  FKOVY2.clmode = 11;
  // In this range the answer is clmode less 10: 11 gives 1 and 12 gives 2.
  EXPECT_EQ(C_ovut2_ckovcolr(), 1);
  FKOVY2.clmode = 12;
  EXPECT_EQ(C_ovut2_ckovcolr(), 2);
  FKOVY2.clmode = 7;
  EXPECT_EQ(C_ovut2_ckovcolr(), 0);
}

TEST(Overlay, ColourModeOutsideTheTensRangeIsKept) {
  FKOVY2.clmode = 1;
  EXPECT_EQ(C_ovut2_ckovcolr(), 1);
  FKOVY2.clmode = 2;
  // Mode 2 gives the same answer as mode 1; only 12 gives 2.
  EXPECT_EQ(C_ovut2_ckovcolr(), 1);
}

TEST(Overlay, FlagsNamesAndMemberModels) {
  EXPECT_EQ(C_ovut2_flgovget(1), 1);
  EXPECT_EQ(C_ovut2_flgovget(5), 1);
  EXPECT_EQ(C_ovut2_flgmemcall(5), 0);
  C_ovut2_ovinitia();
  std::memcpy(FKOVY2.papnfn, "OVERLAY-PARENT-NAME-X", 21);
  // Slot 0 stands for the parent, whose name comes from papnfn; member slots take theirs from
  // their own record.
  FKOVY2.mno[0] = 4;
  FKOVY2.mno[2] = 9;
  FKOVY2.maxcur = 2;
  std::memcpy(OVLY.FKOVY1[2].pnfn, "MEMBER-TWO", 11);
  char name[21];
  EXPECT_EQ(C_ovut2_gtovpnfn(4, name), 0);
  // The name fills all 21 bytes without a terminator, so it is compared by length and not as a C
  // string.
  EXPECT_EQ(std::string(name, 21), "OVERLAY-PARENT-NAME-X");
  EXPECT_EQ(C_ovut2_gtovpnfn(9, name), 0);
  EXPECT_STREQ(name, "MEMBER-TWO");
  EXPECT_EQ(C_ovut2_gtovpnfn(5, name), 1);
  FKOVY2.purge[1] = FKOVY2.purge[2] = 1;
  FKOVY2.mno[1] = 8;
  OVLY.FKOVY1[1].protect = 1;
  int32_t n = 0, mnos[200];
  C_ovut2_ovflmno2(&n, mnos);
  // Both members have purge 1, but member 1 is protected, so only model 9 is listed.
  ASSERT_EQ(n, 1);
  EXPECT_EQ(mnos[0], 9);
  EXPECT_EQ(C_ovut2_layerfg(), 0);
  FKOVY2.overlay = 1;
  FKOVY3.layer_flag = 1;
  EXPECT_EQ(C_ovut2_layerfg(), 1);
}

TEST(Overlay, LayerUpdateCommitsEveryMemberModelAndRestoresTheActiveOne) {
  int32_t m[3];
  for (int32_t& k : m) {
    k = C_mltmi_miopen(0, 0);
    ASSERT_EQ(C_mltmi_miactv(k), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
    int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0}, name, err;
    ELMPTR p{};
    const int32_t one = 1;
    C_mgcrt_stoelm_l(hd, 1, &one, &name, &p, &err);
    ASSERT_EQ(err, 0);
  }
  C_ovut2_ovinitia();
  FKOVY2.overlay = 1;
  FKOVY3.layer_flag = 1;
  FKOVY2.maxcur = 2;
  FKOVY2.mno[1] = m[0];
  FKOVY2.mno[2] = m[1];
  FKOVY2.purge[1] = FKOVY2.purge[2] = 1;
  // Active and current model are set to different ones, so each must be restored separately.
  C_mltmi_miactv(m[2]);
  C_mltmi_micrnt(m[0]);
  C_ovut2_lyupdate(1);
  EXPECT_EQ(MD.amno, m[2]);
  EXPECT_EQ(MD.cmno, m[0]);
  for (int32_t k : {m[0], m[1], m[2]}) {
    C_mltmi_micrnt(k);
    // The offset is read from the current model, so it has to be fetched again after every switch.
    // Each class takes three words, which puts class 2 at slots + 3.
    const int32_t slots = vgk_h4(49 + HW_DATA1) + 2;
    // class 2's list mark moved to its tail in the members only
    EXPECT_EQ(vgk_d4(slots + 3 + 2) == vgk_d4(slots + 3 + 1), k != m[2]) << k;
  }
  // With the layer flag off, the same call now moves the mark in m[2], which the member update had
  // left alone.
  FKOVY3.layer_flag = 0;
  C_ovut2_lyupdate(1);  // once, on the active model
  C_mltmi_micrnt(m[2]);
  const int32_t slots = vgk_h4(49 + HW_DATA1) + 2;
  EXPECT_EQ(vgk_d4(slots + 5), vgk_d4(slots + 4));
  EXPECT_EQ(C_ovut2_chkovmd(m[0]), 0);
  C_mltmi_miattr(m[0], 2, 3);
  EXPECT_EQ(C_ovut2_chkovmd(m[0]), 1);
  EXPECT_EQ(C_ovut2_chkovmd(0), 1);
}
