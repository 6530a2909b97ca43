#include "vgsvstat.h"
#include <gtest/gtest.h>

TEST(StoreStatus, ShortTransferCountsRoundTrip) {
  // A read that asked for 1000 bytes with 300 left reports 400; the next 100.
  EXPECT_EQ(vgsv_make_count(300), 400);
  EXPECT_EQ(vgsv_make_count(0), 100);
  EXPECT_TRUE(vgsv_is_count(100));
  EXPECT_TRUE(vgsv_is_count(400));
  EXPECT_FALSE(vgsv_is_count(VGSV_REJECTED));
  EXPECT_FALSE(vgsv_is_count(VGSV_RPR_NOREGISTRY));
  EXPECT_EQ(vgsv_count_moved(400), 300);
  EXPECT_EQ(vgsv_count_moved(VGSV_IOERR), 0);
}
