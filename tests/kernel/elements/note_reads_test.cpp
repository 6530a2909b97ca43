// The element reads the store gives the note renderer below it: set when a
// model opens, reading the store's elements, and reading the model's own
// axis without leaving the current detail and part changed.
#include <gtest/gtest.h>

#include "mltmi.h"
#include "ssrdraw.h"
#include "store_fixture.h"

TEST(NoteReads, OpeningAModelSetsTheStoresReads) {
  ASSERT_EQ(SSR_ssr7_ElementReads(), nullptr);
  ASSERT_NE(open_empty_model(), 0);
  const SSR_ELEMENT_READS* reads = SSR_ssr7_ElementReads();
  ASSERT_EQ(reads, vgk_note_reads());

  const ELMPTR line = store(2, doubles({0.6, 0.8, 1, 2, 3}), 1);
  int32_t hdr[32] = {}, dlen = 0;
  ASSERT_EQ(reads->header(line, hdr, &dlen), 0);
  EXPECT_EQ(hdr[0], 2);
  EXPECT_EQ(hdr[1], 1);
  EXPECT_EQ(dlen, 10);
  double ab[2] = {};
  ASSERT_EQ(reads->doubles(line, 2, 0, ab), 0);
  EXPECT_EQ(ab[1], 0.8);
  EXPECT_NE(reads->header(ELMPTR{line.mno, 0}, hdr, &dlen), 0);

  double dir[2] = {};
  EXPECT_EQ(reads->dimension_line(line, dir), 1);  // a line is no set: it has no dimension line
}

TEST(NoteReads, TheModelAxisLeavesTheCurrentDetailAndPart) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  double plain[5] = {};
  int32_t vord = 0;
  C_meqry_getax(&vord, plain);

  const ELMPTR other = store(2, doubles({1, 0, 0, 0, 1}), 1);
  MODEL.mcurd = other.hp;
  C_mgoper_setmcurp(other.hp, m);
  double ax[5] = {};
  vgk_note_reads()->model_axis(ax);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ax[k], plain[k]) << k;
  EXPECT_EQ(MODEL.mcurd, other.hp);
  EXPECT_EQ(C_mgqry_getmcurp(m), other.hp);
  MODEL.mcurd = 0;
  C_mgoper_setmcurp(0, m);
}
