// Placeholder routines with an effect, and the model close's call of the
// embedded-object hook.
#include "import_fixture.h"
#include "placeholders.h"
#include "sysfiles.h"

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

TEST(Placeholders, MainSystemFileHandlersRunForTypeOneOnly) {
  // Without a system file the COMPRS entry's default "No" reaches its handler.
  C_flut_stcomprs(1);
  EXPECT_EQ(C_chkset_InitSysFileMain(4), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 1);
  EXPECT_EQ(C_chkset_InitSysFileMain(1), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 0);
  // The built-in table has no entry to convert.
  C_flut_stcomprs(1);
  EXPECT_EQ(C_chkset_Convert(), 0);
  EXPECT_EQ(C_chkset_ReConvert(), 0);
  EXPECT_EQ(C_flut_gtcomprs(), 1);
}

TEST_F(ImportModel, ClosingAModelLeavesTheOtherModelsAlone) {
  const int32_t other = open_empty_model();
  ASSERT_NE(other, 0);
  EXPECT_EQ(C_mltmi_miclos(model_), 0);
  EXPECT_EQ(C_mltmi_micrnt(other), 0);
  EXPECT_EQ(MD.mddir[other - 1].use, 1);
}
