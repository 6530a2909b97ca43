// The raster-kit bridge driven by a test double of the kit's RasterEdit:
// loading a file, the image's size, turning the loaded image into a
// picture (caught at the access call that adds it), progress reports and
// the highlight callbacks.
#include "raster.h"
#include "rasterkit/rasterkit.h"
#include "elmstore.h"
#include "elmtypes.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The double: a loaded image of w x h (rows of the pattern below), whose row
// `bad_row` cannot be fetched.
struct Kit {
  int32_t load_result = 0;
  double w = 20, h = 5, rx = 300, ry = 300;
  int32_t bad_row = -1;
  std::vector<int32_t> codes;
  std::string loaded;
  bool multipage_callback = false;
  reditBounds bounds{};
} kit;

uint8_t pattern(uint32_t r, int32_t byte) { return uint8_t(0x11 * (r + 1) + byte); }

}  // namespace

extern "C" int32_t RasterEdit(int32_t code, void* record) {
  kit.codes.push_back(code);
  switch (code) {
    case REDIT_LOAD: {
      auto* ld = static_cast<reditLoad*>(record);
      kit.loaded = ld->FileName;
      kit.multipage_callback = ld->callback != nullptr;
      if (ld->callback) (void)ld->callback(3);  // the kit reports three pages
      return kit.load_result;
    }
    case REDIT_STATUS: {
      auto* st = static_cast<reditStatus*>(record);
      *st = reditStatus{kit.w, kit.h, kit.rx, kit.ry, 1};
      return 0;
    }
    case REDIT_GET_ROW: {
      auto* gr = static_cast<reditGetRow*>(record);
      if (int32_t(gr->rownum) == kit.bad_row) return 5;
      const int32_t n = (int32_t(kit.w) + 7) / 8;
      for (int32_t k = 0; k < n; ++k) gr->pDest[k] = pattern(gr->rownum, k);
      return 0;
    }
    case REDIT_BOUNDS: *static_cast<reditBounds*>(record) = kit.bounds; return 0;
    case REDIT_FUNCTIONS:
    case REDIT_CLEAR_SELECTION:
    case REDIT_RELEASE: return 0;
    default: return -1;
  }
}

namespace {

// The interface initialised, on model 1 (the front end's model table maps
// every number to it).
class KitBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    kit = Kit{};  // the double's image and recorded calls are the program's
    IUE.init_flag = 1;
    const int32_t m = C_mltmi_miopen(0, 0);
    ASSERT_EQ(m, 1);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
  }
  // Header and rows of a picture, read through the interface.
  static Bytes rows(int32_t hp, V4PICTURE* pic) {
    EXPECT_EQ(VG_getpic(1, 1, hp, pic), 0);
    const int32_t rl = (pic->ncolumns + 7) / 8;
    Bytes all, row(static_cast<size_t>(rl));
    int32_t offset = 0, len = 0;
    for (int32_t r = 0; r < pic->nrows; ++r) {
      EXPECT_EQ(VG_getpcd(1, hp, 0, &offset, &len, row.data()), 0);
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  }
  // The newest picture element of model 1.
  static int32_t newest_picture() {
    int32_t hp = 0;
    (void)C_mltmi_micrnt(1);
    for (int32_t h = 1; h < MODEL.munint; h += 12)
      if (C_mgqry_getgt(ELMPTR{1, h}) == ELM_RASTER) hp = h;
    return hp;
  }
};

TEST_F(KitBridge, LoadMakesAPictureOfEveryRowAndAnUnfetchedRowIsWhite) {
  lgtx.comptypem = PIC_COMP_G4;
  kit.bad_row = 3;
  ELMPTR p{};
  int32_t pages = 0;
  ASSERT_EQ(gtxadd(2, "C:\\IN\\SCAN.XYZ", nullptr, 1, &pages, &p), 0);
  EXPECT_EQ(kit.loaded, "C:\\IN\\SCAN.XYZ");
  EXPECT_FALSE(kit.multipage_callback);
  ASSERT_NE(p.hp, 0);
  V4PICTURE pic{};
  const Bytes all = rows(p.hp, &pic);
  EXPECT_EQ(pic.nrows, 5);
  EXPECT_EQ(pic.ncolumns, 20);
  EXPECT_EQ(pic.dpix, 300);
  EXPECT_EQ(pic.comptype, 4);
  EXPECT_EQ(pic.nplanes, 1);
  ASSERT_EQ(all.size(), 15u);
  for (uint32_t r = 0; r < 5; ++r)
    for (int32_t k = 0; k < 3; ++k) {
      uint8_t want = r == 3 ? 0 : pattern(r, k);
      if (k == 2) want &= 0xF0;  // 20 pixels
      EXPECT_EQ(all[r * 3 + size_t(k)], want) << r << "," << k;
    }
  // The kit's use was stopped (release 47, clear 32) and started before the load.
  ASSERT_GE(kit.codes.size(), 3u);
  EXPECT_EQ(kit.codes[0], REDIT_RELEASE);
}

TEST_F(KitBridge, LoadResultsSizesAndPages) {
  kit.load_result = 25;
  int32_t info[4] = {};
  EXPECT_EQ(gtxadd(1, "F", info, 1, nullptr, nullptr), 25) << "format not handled";
  kit.load_result = 26;
  EXPECT_EQ(gtxadd(1, "F", info, 1, nullptr, nullptr), 0);
  EXPECT_EQ(info[0], 20);
  EXPECT_EQ(info[3], 300);
  kit.rx = 0;
  EXPECT_EQ(get_gtxinfo(info), 26) << "resolution unknown";
  kit.rx = 300;
  lgtx.multipage = 1;
  int32_t pages = 0;
  EXPECT_EQ(gtxadd(1, "F", info, 2, &pages, nullptr), 0);
  EXPECT_TRUE(kit.multipage_callback);
  EXPECT_EQ(pages, 3);
  EXPECT_EQ(MultipageReadCallback(3), 2) << "the current page";
  EXPECT_EQ(MultipageReadCallback(0), 0);
  lgtx.multipage = 0;
  EXPECT_EQ(newest_picture(), 0) << "option 1 only reports the size";
}

TEST_F(KitBridge, ProgressAndSelectionBounds) {
  EXPECT_EQ(percentcallback(99), 100);
  EXPECT_EQ(percentcallback(100), -1) << "nothing reported";
  EXPECT_EQ(percentcallback(40), 40);
  int32_t image = -1, selection = -1;
  kit.bounds = reditBounds{{0, 0, 10, 10}, {0, 0, 0, 0}};
  EXPECT_EQ(IsEmpty(&image, &selection), 0);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selection, 1);
}

TEST_F(KitBridge, HighlightRowsBecomeAPictureOffsetBySelection) {
  lgtx.comptypem = PIC_COMP_G4;
  EXPECT_EQ(InitHighlight(nullptr), 0) << "no base picture";
  V4PICTURE base{};
  base.x = 100;
  base.y = 50;
  base.a = 1;
  base.ncolumns = 16;
  base.nrows = 2;
  base.nplanes = 1;
  base.comptype = PIC_COMP_G4;
  int32_t hp = 0;
  ASSERT_EQ(VG_addpic(1, 1, &base, nullptr, &hp), 0);
  tpar.mptrr = ELMPTR{1, hp};
  kit.bounds = reditBounds{{0, 0, 16, 2}, {3, 4, 9, 9}};
  ASSERT_EQ(InitHighlight(nullptr), 1);
  int32_t runs1[] = {0, 3, 10, 40, -1, -1};  // the second run is cut at the row's end
  int32_t runs2[] = {-1, -1};
  EXPECT_EQ(BuildHighlight(nullptr, runs1), 1);
  EXPECT_EQ(BuildHighlight(nullptr, runs2), 1);
  EXPECT_EQ(TermHighlight(nullptr), 1);
  const int32_t hi = newest_picture();
  ASSERT_NE(hi, hp);
  V4PICTURE pic{};
  EXPECT_EQ(rows(hi, &pic), (Bytes{0xF0, 0x3F, 0x00, 0x00}));
  EXPECT_EQ(pic.x, 103);
  EXPECT_EQ(pic.y, 54);

  // A second selection starts from the highlight's own rows.
  ASSERT_EQ(InitHighlight(nullptr), 1);
  int32_t more[] = {8, 9, -1, -1};
  EXPECT_EQ(BuildHighlight(nullptr, runs2), 1);
  EXPECT_EQ(BuildHighlight(nullptr, more), 1);
  EXPECT_EQ(TermHighlight(nullptr), 1);
  EXPECT_EQ(newest_picture(), hi) << "the highlight picture is changed, not added";
  EXPECT_EQ(rows(hi, &pic), (Bytes{0xF0, 0x3F, 0x00, 0xC0}));
}

}  // namespace
