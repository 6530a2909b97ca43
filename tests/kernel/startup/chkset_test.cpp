// The front end's key handlers of the main system file.
#include "placeholders.h"
#include "sysfiles.h"
#include <gtest/gtest.h>

TEST(KeyHandlers, MainSystemFileHandlersRunForTypeOneOnly) {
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
