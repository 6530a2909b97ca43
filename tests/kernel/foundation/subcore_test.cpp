/*
 * Checks how the allocation wrappers fail and how C_subcore_msgflg, whose option number chooses
 * between setting, clearing and asking, keeps its flags. A failed allocation raises the flag that
 * option 5 reads and the summary that option 1 reads. The flags, the machine fault and IUEVG
 * outlive each test, so later tests start from what earlier ones left.
 */
#include "subcore.h"
#include "iuevg.h"
#include "win/machinefault.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(Subcore, FailedReallocKeepsOldBlockAndRaisesMemoryFull) {
  char* p = static_cast<char*>(C_subcore_malloc(8));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcdefg", 8);
  vgw_clear_machine_fault();
  // Armed after the first block exists, so the failure falls on the realloc.
  vgk_subcore_fail_after(1);
  EXPECT_EQ(C_subcore_realloc(p, 1 << 20), nullptr);
  EXPECT_STREQ(p, "abcdefg");
  EXPECT_EQ(C_subcore_msgflg(1), 1);
  EXPECT_EQ(C_subcore_msgflg(5), 1);
  EXPECT_EQ(C_subcore_msgflg(3), 0);
  // The tools are told it was memory, not the drawing.
  EXPECT_EQ(vgw_machine_fault(nullptr, 0), VGW_MACHINE_MEMORY);
  // The failed realloc did not release the block; the caller still owns it.
  C_subcore_free(p);
  vgw_clear_machine_fault();
}

// A size below 0 (a damaged length) is refused, and no want of memory.
TEST(Subcore, ANegativeSizeIsNoWantOfMemory) {
  vgw_clear_machine_fault();
  EXPECT_EQ(C_subcore_malloc(-4), nullptr);
  EXPECT_EQ(vgw_machine_fault(nullptr, 0), VGW_MACHINE_NONE);
  C_subcore_msgflg(3);
}

TEST(Subcore, SingleClearsKeepSummaryUntilLastFlagClears) {
  C_subcore_msgflg(2);
  C_subcore_msgflg(4);
  C_subcore_msgflg(8);
  EXPECT_EQ(C_subcore_msgflg(3), 0);
  EXPECT_EQ(C_subcore_msgflg(1), 1);
  C_subcore_msgflg(9);
  EXPECT_EQ(C_subcore_msgflg(1), 0);
}

// While iue_mode is 1, options 4 and 10 have no effect, but option 0 still clears everything.
TEST(Subcore, AccessModeFreezesSetsButNotFullClear) {
  C_subcore_msgflg(6);
  IUEVG.iue_mode = 1;
  C_subcore_msgflg(4);
  EXPECT_EQ(C_subcore_msgflg(5), 0);
  C_subcore_msgflg(10);
  EXPECT_EQ(C_subcore_msgflg(7), 1);
  C_subcore_msgflg(0);
  EXPECT_EQ(C_subcore_msgflg(1), 0);
  EXPECT_EQ(C_subcore_msgflg(7), 0);
  IUEVG.iue_mode = 0;
}

TEST(Subcore, UnknownOptionsChangeNothing) {
  C_subcore_msgflg(2);
  // 0x10000 + 20 is 20 in its low 16 bits, still unknown.
  for (int32_t opt : {11, -1, 0x10000 + 20}) {
    EXPECT_EQ(C_subcore_msgflg(opt), 0) << opt;
    EXPECT_EQ(C_subcore_msgflg(3), 1) << opt;
  }
  // The option is read as 16 bits: 0x10004 is option 4.
  C_subcore_msgflg(0x10004);
  EXPECT_EQ(C_subcore_msgflg(5), 1);
}
