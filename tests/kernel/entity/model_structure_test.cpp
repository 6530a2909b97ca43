// Model structure: the directory look-up, the model-header words, and the
// services the element store relies on (permission, cells, group pages).
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include <gtest/gtest.h>

static int32_t new_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

TEST(ModelStructure, DirectoryLookUpOfANewModel) {
  const int32_t m = new_model();
  ASSERT_NE(m, 0);
  struct Case {
    int32_t gt, result, hp;
  } cases[] = {{3002, 0, 13},  {3003, 0, 25},  {3004, 0, 37},  {3100, 0, 109}, {3300, 0, 73},
               {3400, 0, 61},  {2004, 1, 0},   {3017, 1, 0},   {3110, 1, 0},   {3120, 1, 0},
               {3131, 1, 0},   {3200, 1, 0},   {3140, -100, 0}, {3500, -100, 0}};
  for (const Case& c : cases) {
    ELMPTR p{77, 77};
    EXPECT_EQ(C_meqry_getmdlh(c.gt, &p), c.result) << c.gt;
    EXPECT_EQ(p.mno, m) << c.gt;
    EXPECT_EQ(p.hp, c.hp) << c.gt;
  }
  ELMPTR p{77, 77};
  EXPECT_EQ(C_meqry_getmdlh(3005, &p), 1);
  EXPECT_EQ(p.mno, 77);  // a non-directory type leaves ptr untouched
  // A directory word naming a header whose block does not point back.
  vgk_d4_put(vgk_h4(25 + HW_DATA1) + 1, 0);
  EXPECT_EQ(C_meqry_getmdlh(3003, &p), 1);
  EXPECT_EQ(p.hp, 25);
}

TEST(ModelStructure, DimensionStandardAndUnits) {
  ASSERT_NE(new_model(), 0);
  const int32_t mh = vgk_h4(1 + HW_DATA1) + 2;
  struct Case {
    uint32_t half;
    int32_t dim;
  } cases[] = {{0x0001, 1}, {0x0005, 2}, {0x0305, 2}, {0x0203, 3}, {0x8003, 3}};
  for (const Case& c : cases) {
    vgk_d4_put(mh, int32_t((1u << 16) | c.half));
    int32_t dim = -1;
    EXPECT_EQ(C_meqry_getdim(&dim), 0);
    EXPECT_EQ(dim, c.dim) << c.half;
  }
  vgk_d8_put(mh + 1, 304.8);
  double upi = 0;
  C_meqry_getupi(&upi);
  EXPECT_EQ(upi, 304.8);
}

TEST(ModelStructure, ViewCellsAndPositionTable) {
  ASSERT_NE(new_model(), 0);
  avw_def_adminf rec{}, got{};
  int32_t pos = 0;
  rec.ptr = 613;
  std::memcpy(rec.name, "ABCDEFG", 8);
  EXPECT_EQ(C_cel_adavinf(0, 3, &rec, &pos), 1);  // two past the last cell
  EXPECT_EQ(C_cel_adavinf(0, 2, &rec, &pos), 0);  // one past: appended
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(C_cel_gtavinf(1, 613, &got, &pos), 0);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(std::string(got.name, 8), std::string("ABCD\0\0\0\0", 8));
  EXPECT_EQ(C_cel_gtavinf(1, 999, &got, &pos), 2);
  EXPECT_EQ(C_cel_gtavinf(5, 1, &got, &pos), 300);
}

TEST(ModelStructure, GroupPagesStayAheadOfTheHeaders) {
  ASSERT_NE(new_model(), 0);
  EXPECT_EQ(C_group_chkgpcnt(0), 0);
  const int32_t pages = GPCOM2.list_count;
  EXPECT_GE(pages, 2);  // the empty model's headers already asked for one spare page
  EXPECT_EQ(C_group_chkgpcnt((pages - 1) * 6400), 0);
  EXPECT_EQ(C_group_chkgpcnt((pages - 1) * 6400 + 1), 1);
  EXPECT_EQ(C_group_makgpbit(pages * 6400 + 6400 * 3), 0);
  EXPECT_EQ(GPCOM2.list_count, pages + 4);
  int32_t n = 1;
  for (group_list* p = GPLIST.top_ptr.next; p; p = p->next) ++n;
  EXPECT_EQ(n, GPCOM2.list_count);
}
