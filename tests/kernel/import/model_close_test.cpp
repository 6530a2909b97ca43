// The model close's call of the embedded-object hook.
#include "import_fixture.h"

TEST_F(ImportModel, ClosingAModelLeavesTheOtherModelsAlone) {
  const int32_t other = open_empty_model();
  ASSERT_NE(other, 0);
  EXPECT_EQ(C_mltmi_miclos(model_), 0);
  EXPECT_EQ(C_mltmi_micrnt(other), 0);
  EXPECT_EQ(MD.mddir[other - 1].use, 1);
}
