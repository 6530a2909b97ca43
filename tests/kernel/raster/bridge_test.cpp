// The raster-kit bridge driven by a test double of the kit's RasterEdit:
// loading a file, the image's size, turning the loaded image into a
// picture (caught at the access call that adds it), progress reports and
// the highlight callbacks.
#include "raster.h"
#include "rasterkit/rasterkit.h"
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

// The access calls that add and read pictures.
struct Added {
  V4PICTURE pic{};
  Bytes data;
  int calls = 0;
} added;
V4PICTURE base_picture{};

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

extern "C" int32_t VG_addpic(int32_t, int32_t, V4PICTURE* data, const uint8_t* pic, int32_t* mptr) {
  ++added.calls;
  added.pic = *data;
  added.data.assign(pic, pic + data->space - 1);
  *mptr = 4321;
  return 0;
}
extern "C" int32_t VG_getpic(int32_t, int32_t, int32_t mptr, V4PICTURE* data) {
  if (mptr != 777) return 3;
  *data = base_picture;
  return 0;
}

namespace {

// The rows of a picture's Group 4 strips.
Bytes strip_rows(const Bytes& data, int32_t width) {
  Bytes rows;
  size_t at = 0;
  while (at + 12 <= data.size()) {
    uint32_t h[3];
    std::memcpy(h, data.data() + at, 12);
    Bytes part(size_t((width + 7) / 8) * h[2]);
    int32_t n = 0;
    EXPECT_EQ(readG4(width, data.data() + at + 12, int32_t(h[0]), part.data(), int32_t(part.size()), &n), 1);
    rows.insert(rows.end(), part.begin(), part.end());
    at += 12 + h[0];
  }
  return rows;
}

TEST(KitBridge, LoadMakesAPictureOfEveryRowAndAnUnfetchedRowIsWhite) {
  lgtx.comptypem = PIC_COMP_G4;
  kit.bad_row = 3;
  ELMPTR p{};
  int32_t pages = 0;
  ASSERT_EQ(gtxadd(2, "C:\\IN\\SCAN.XYZ", nullptr, 1, &pages, &p), 0);
  EXPECT_EQ(kit.loaded, "C:\\IN\\SCAN.XYZ");
  EXPECT_FALSE(kit.multipage_callback);
  ASSERT_EQ(added.calls, 1);
  EXPECT_EQ(p.hp, 4321);
  EXPECT_EQ(added.pic.nrows, 5);
  EXPECT_EQ(added.pic.ncolumns, 20);
  EXPECT_EQ(added.pic.dpix, 300);
  EXPECT_EQ(added.pic.comptype, 4);
  EXPECT_EQ(added.pic.nplanes, 1);
  const Bytes rows = strip_rows(added.data, 20);
  ASSERT_EQ(rows.size(), 15u);
  for (uint32_t r = 0; r < 5; ++r)
    for (int32_t k = 0; k < 3; ++k) {
      uint8_t want = r == 3 ? 0 : pattern(r, k);
      if (k == 2) want &= 0xF0;  // 20 pixels
      EXPECT_EQ(rows[r * 3 + size_t(k)], want) << r << "," << k;
    }
  // The kit's use was stopped (release 47, clear 32) and started before the load.
  ASSERT_GE(kit.codes.size(), 3u);
  EXPECT_EQ(kit.codes[0], REDIT_RELEASE);
}

TEST(KitBridge, LoadResultsSizesAndPages) {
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
  EXPECT_EQ(added.calls, 0) << "option 1 only reports the size";
}

TEST(KitBridge, ProgressAndSelectionBounds) {
  EXPECT_EQ(percentcallback(99), 100);
  EXPECT_EQ(percentcallback(100), -1) << "nothing reported";
  EXPECT_EQ(percentcallback(40), 40);
  int32_t image = -1, selection = -1;
  kit.bounds = reditBounds{{0, 0, 10, 10}, {0, 0, 0, 0}};
  EXPECT_EQ(IsEmpty(&image, &selection), 0);
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selection, 1);
}

TEST(KitBridge, HighlightRowsBecomeAPictureOffsetBySelection) {
  lgtx.comptypem = PIC_COMP_G4;
  EXPECT_EQ(InitHighlight(nullptr), 0) << "no base picture";
  base_picture = V4PICTURE{};
  base_picture.x = 100;
  base_picture.y = 50;
  base_picture.ncolumns = 16;
  base_picture.nrows = 2;
  tpar.mptrr = ELMPTR{1, 777};
  kit.bounds = reditBounds{{0, 0, 16, 2}, {3, 4, 9, 9}};
  ASSERT_EQ(InitHighlight(nullptr), 1);
  int32_t runs1[] = {0, 3, 10, 40, -1, -1};  // the second run is cut at the row's end
  int32_t runs2[] = {-1, -1};
  EXPECT_EQ(BuildHighlight(nullptr, runs1), 1);
  EXPECT_EQ(BuildHighlight(nullptr, runs2), 1);
  EXPECT_EQ(TermHighlight(nullptr), 1);
  ASSERT_EQ(added.calls, 1);
  EXPECT_EQ(added.pic.x, 103);
  EXPECT_EQ(added.pic.y, 54);
  EXPECT_EQ(strip_rows(added.data, 16), (Bytes{0xF0, 0x3F, 0x00, 0x00}));
}

}  // namespace
