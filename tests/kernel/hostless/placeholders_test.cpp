// Host-less placeholders with an effect: the fixed model number and the
// dimension status.
#include "placeholders.h"
#include <gtest/gtest.h>

TEST(Placeholders, FixedModelNumberAndDimensionStatus) {
  int32_t mno = 0, iret = 0;
  EXPECT_EQ(VG_curmdl(0, &mno), 0);
  EXPECT_EQ(mno, 1);
  mno = 0;
  EXPECT_EQ(VG_curmdl(7, &mno), 0);
  EXPECT_EQ(mno, 1);
  C_fkdm2_makdms(0, nullptr, nullptr, &iret);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(VG_budspe(0, 0, nullptr), 1);
  EXPECT_EQ(IUE_serch_mno_iuemtbl(55, 0), 1);
}
