// Compatibility flags of the header record.
#include "../elements/store_fixture.h"
#include "dwgfile.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mdlrecvr.h"
#include "symbols.h"
#include "vgparams.h"
#include <gtest/gtest.h>

TEST(Compatibility, CheckOnLoad) {
  struct Case {
    const char* type;
    int byte, value;
    int32_t result, encode;
  } cases[] = {
      {"30", -1, 0, 0, 0},   {"30", 1, 0x0C, 0, 1}, {"30", 3, 0x80, 1, 0}, {"30", 3, 0xC0, 2, 0},
      {"30", 0, 0xFF, 0, 0}, {"31", -1, 0, 3, 0},   {"20", 3, 0xC0, 3, 0}, {"30", 9, 0x01, 0, 0},
      {"30", 9, 0x03, 2, 0}, {"30", 1, 0xF3, 0, 0},
  };
  for (const Case& c : cases) {
    char flags[10] = {};
    if (c.byte >= 0) flags[c.byte] = char(c.value);
    C_cvt_encmode(0);
    EXPECT_EQ(C_cmpat_drmfck2(c.type, flags), c.result) << c.type << " " << c.byte << " " << c.value;
    EXPECT_EQ(C_cvt_encmode(-1), c.encode) << c.type << " " << c.byte;
  }
}

TEST(Compatibility, MarkOnSave) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  char flags[10];
  C_cvt_encmode(0);
  C_cmpat_drmfck(flags);
  for (char f : flags) EXPECT_EQ(f, 0);
  // A 3015 dimension of sub type 31 marks version 4.3 data; 30 does not.
  const ELMPTR d30 = store(3015, {0, 0}, 30);
  ASSERT_NE(d30.hp, 0);
  C_cmpat_drmfck(flags);
  EXPECT_EQ(flags[1], 0);
  const ELMPTR d31 = store(3015, {0, 0}, 31);
  ASSERT_NE(d31.hp, 0);
  C_cmpat_drmfck(flags);
  EXPECT_EQ(uint8_t(flags[1]), 0x0C);
  EXPECT_EQ(C_cvt_encmode(-1), 1);
  // The profile settings that keep a drawing unmarked for those versions.
  for (int32_t* setting : {&VGPF3.v43240, &VGPF3.v31230}) {
    *setting = 1;
    C_cmpat_drmfck(flags);
    EXPECT_EQ(flags[1], 0);
    *setting = 0;
  }
  // A plot value of 2 marks "plot size only" (byte 0, bits 7-6).
  int32_t fl[2] = {0, 2};
  char label[1] = {'N'};
  double d[11] = {};
  char form[40] = {};
  C_mltmi_drmplt(1, m, fl, label, d, form);
  C_cmpat_drmfck(flags);
  EXPECT_EQ(uint8_t(flags[0]), 0xC0);
}

// The pairs of version 3.1 data (a raster element, not an empty raster
// list), flange data (a long record on a class-4 element of a view) and OLE
// frames (only with a storage root).
TEST(Compatibility, RasterFlangeAndFramePairs) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  char flags[10];
  auto byte = [&](int i) {
    C_cmpat_drmfck(flags);
    return int(uint8_t(flags[i]));
  };
  ASSERT_EQ(byte(0), 0);
  // An empty raster list marks nothing; one that names a raster element does.
  const ELMPTR list = store(ELM_RASTER_LIST, {0, 0});
  ASSERT_NE(list.hp, 0);
  ASSERT_EQ(C_merpl_setmdlh(ELM_RASTER_LIST, list), 0);
  EXPECT_EQ(byte(0), 0);
  const ELMPTR raster = store(ELM_PICTURE_2006, std::vector<int32_t>(13, 0));
  ASSERT_NE(raster.hp, 0);
  C_mltmi_micrnt(m);
  const int32_t a = vgk_h4(list.hp + HW_DATA1);
  vgk_d4_put(a + 2, 1);
  vgk_d4_put(a + 3, raster.hp);
  EXPECT_EQ(byte(0), 0x30);
  vgk_d4_put(a + 3, 0);  // the entry no longer names an element
  EXPECT_EQ(byte(0), 0);
  // Flange data: a record of one word is not enough, two are.
  const ELMPTR spline = store(15, doubles({0, 0, 1, 1, 2, 2}));
  ASSERT_NE(spline.hp, 0);
  const int32_t one[1] = {7}, two[2] = {7, 8};
  ASSERT_EQ(C_mgrpl_repadta(spline, 1, 5301, 1, one), 0);
  EXPECT_EQ(byte(0), 0);
  ASSERT_EQ(C_mgrpl_repadta(spline, 1, 5301, 2, two), 0);
  EXPECT_EQ(byte(0), 0x0C);
  // An element 2008 without a storage root marks no OLE frame.
  ASSERT_NE(store(ELM_POINT_2008, doubles({0, 0})).hp, 0);
  EXPECT_EQ(byte(1) & 0x03, 0);
}

// Flange data counts where the walk over the views and over the details of
// the detail list meets it: on an element of a listed detail it marks, and
// the check leaves the current owner as it found it; once no list names the
// detail it marks nothing.
TEST(Compatibility, FlangeDataOfDetailsTheListNames) {
  const int32_t m = open_empty_model();
  ASSERT_NE(m, 0);
  const int32_t view = MODEL.mcurv;
  ELMPTR d{};
  int32_t number = 0, iret = -1;
  C_fkdt1_startd(&d, &number, &iret);  // listed, and the current detail
  ASSERT_EQ(iret, 0);
  const ELMPTR spline = store(15, doubles({0, 0, 1, 1, 2, 2}));
  ASSERT_NE(spline.hp, 0);
  ASSERT_EQ(C_mgoper_activd(0, d), 0);
  ASSERT_EQ(vgk_h4(spline.hp + HW_VIEW), d.hp);
  const int32_t two[2] = {7, 8};
  ASSERT_EQ(C_mgrpl_repadta(spline, 1, 5301, 2, two), 0);
  char flags[10];
  auto flange = [&] {
    C_cel_mkcel(m);
    C_cmpat_drmfck(flags);
    return int(uint8_t(flags[0]) & 0x0C);
  };
  EXPECT_EQ(flange(), 0x0C);
  EXPECT_EQ(MD.cmno, m);
  EXPECT_EQ(MODEL.mcurd, 0);
  EXPECT_EQ(MODEL.mcurv, view);
  ELMPTR list{};
  ASSERT_EQ(C_meqry_getmdlh(ELM_DETAIL_LIST, &list), 0);
  const int32_t none = 0;
  ASSERT_EQ(C_mgrpl_replce_l(list, 1, number, &none), 0);
  EXPECT_EQ(flange(), 0);
}
