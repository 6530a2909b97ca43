// File-list utilities: the search-condition chain and its shared settings,
// display paths, unit snapping and the option registers.
#include <gtest/gtest.h>

#include <cstring>

#include "flut.h"
#include "neighbour_svc.h"
#include "sysenv.h"
#include "vvtbl.h"

namespace {

class FileLists : public ::testing::Test {
 protected:
  void TearDown() override {
    C_flut_wildterm();
    (void)C_flut_wildsort(0, 1, 20);
    (void)C_flut_wilddate(1);
  }
};

TEST_F(FileLists, ANewKeyGetsTheDefaultConditions) {
  _idm_search s{};
  ASSERT_EQ(C_flut_wildrtrv(7, &s), 0);
  EXPECT_STREQ(s.model_name, "*");
  EXPECT_EQ(s.get_modeltext, 1);
  EXPECT_EQ(s.order, 0);
  EXPECT_EQ(s.start, 1u);
  EXPECT_EQ(s.end, 20u);
  EXPECT_EQ(s.date_type, 1);
  int32_t d[6] = {};
  SYS_env_date(1, d);
  EXPECT_EQ(s.date_after.date, d[0] * 1000 + d[1]);
  EXPECT_EQ(s.date_before.date, s.date_after.date);

  // Stored conditions come back with the wildcard of their side.
  std::snprintf(s.model_name, sizeof s.model_name, "AB*");
  s.type = 1 | 4;
  ASSERT_EQ(C_flut_wildrplc(7, &s), 0);
  _idm_search back{};
  ASSERT_EQ(C_flut_wildrtrv(7, &back), 0);
  EXPECT_STREQ(back.model_name, "AB*");
  EXPECT_EQ(back.type, 1 | 4);
  EXPECT_EQ(C_flut_wildrplc(8, &s), 1);
}

TEST_F(FileLists, ABadRangeKeepsTheRangeButNotTheSortOrder) {
  ASSERT_EQ(C_flut_wildsort(2, 3, 9), 0);
  EXPECT_EQ(C_flut_wildsort(3, 5, 4), 1);
  _idm_search s{};
  ASSERT_EQ(C_flut_wildrtrv(1, &s), 0);
  EXPECT_EQ(s.order, 21);
  EXPECT_EQ(s.start, 3u);
  EXPECT_EQ(s.end, 9u);
  EXPECT_EQ(C_flut_wildsort(7, 1, 2), 1);
  EXPECT_EQ(C_flut_wilddate(3), 1);
  ASSERT_EQ(C_flut_wilddate(2), 0);
  ASSERT_EQ(C_flut_wildrtrv(1, &s), 0);
  EXPECT_EQ(s.date_type, 4);
}

TEST_F(FileLists, PathsUnitsAndRegisters) {
  IDM_idm_vvtbl_vvinit();
  const int32_t vol = IDM_idm_vvtbl_vvadd(1, "VOL1", "HOST");
  ASSERT_GT(vol, 0);
  char path[200] = {};
  EXPECT_EQ(C_flut_get_path(vol, "G1  ", "U1    ", "D", path), 0);
  EXPECT_STREQ(path, "VOL1:G1,U1/D");
  EXPECT_EQ(C_flut_get_path(vol, "G1", "U1", "", path), 0);
  EXPECT_STREQ(path, "VOL1:G1,U1");
  EXPECT_EQ(C_flut_getosvg(vol), 0);

  EXPECT_EQ(C_flut_unitstol(25.400004), 25.4);
  EXPECT_EQ(C_flut_unitstol(25.5), 25.5);
  EXPECT_EQ(C_flut_unitstol(0.08333), 1.0 / 12.0);

  // Deliberate: the model kind starts at 3 (not 0) and a value outside 1 to
  // 3 is ignored, so no model is ever made with a kind the system lacks.
  EXPECT_EQ(C_flut_qrymtype(), 3);
  C_flut_chgmdtyp(4);
  EXPECT_EQ(C_flut_qrymtype(), 3);
  C_flut_chgmdtyp(2);
  EXPECT_EQ(C_flut_qrymtype(), 2);
  C_flut_chgmdtyp(3);
  EXPECT_EQ(C_flut_stmdlsel(5), 2);
  EXPECT_EQ(C_flut_gtmdlsel_exp(), 2);
  C_flut_stmdlsel_exp(1);
  EXPECT_EQ(C_flut_gtmdlsel(), 0);
  C_flut_stmdlsel_exp(2);
  EXPECT_EQ(C_flut_gtmdlsel(), 1);
}

}  // namespace
