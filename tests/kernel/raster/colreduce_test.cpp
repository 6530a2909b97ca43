// Colour reduction from 24 to 8 bits: grey, quick (own colours or the 3-3-2
// palette) and exact (median cut with dithering) modes.
#include "raster.h"
#include "subcore.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Outcome of one conversion: one palette index per pixel, the three palette component tables and
// the returned status. The index stays empty when the conversion hands back no buffer.
struct Result {
  Bytes index;
  uint8_t r[256], g[256], b[256];
  int32_t status;
};

// The image must hold 3 * w * h bytes, rows packed without padding. The converter allocates the
// index buffer, so it is copied and then released here with C_subcore_free.
Result reduce(const Bytes& rgb, int32_t w, int32_t h, int32_t nc, int32_t operation) {
  Result res{};
  // The 0x77 filler shows which palette entries a conversion left unwritten; the tests check the
  // first entry past the expected colours against it.
  for (int i = 0; i < 256; ++i) res.r[i] = res.g[i] = res.b[i] = 0x77;  // "as the caller had them"
  uint8_t* out = nullptr;
  res.status = vg_convert_24_to_8(rgb.data(), w, h, res.r, res.g, res.b, nc, &out, operation);
  if (out) {
    res.index.assign(out, out + int64_t(w) * h);
    C_subcore_free(out);
  }
  return res;
}

// Each colour is given as 0xRRGGBB and stored as red, green, blue bytes.
Bytes pixels(std::initializer_list<uint32_t> colours) {
  Bytes b;
  for (uint32_t c : colours) b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  return b;
}

TEST(ColourReduction, GreyMode) {
  const Result r = reduce(pixels({0xFFFFFF, 0xFF0000, 0x000000, 0x00FF00}), 4, 1, 256, 0);
  ASSERT_EQ(r.status, 0);
  // In grey mode the index is itself the grey level, so the palette is a ramp where entry 200
  // holds 200.
  EXPECT_EQ(r.index, (Bytes{255, 87, 0, 127}));
  EXPECT_EQ(r.r[200], 200);
  EXPECT_EQ(reduce(pixels({0xFF0000}), 1, 1, 0, 2).index, Bytes{87}) << "nc 0 is grey mode too";
}

TEST(ColourReduction, QuickModeKeepsFewColoursSortedElseUses332) {
  // 200 distinct colours in a scrambled order.
  Bytes rgb;
  std::vector<uint32_t> colours;
  // 7919 shares no factor with 200, so the remainders visit 0 to 199 once each: i = 1 gives 119.
  // The largest product still fits in 24 bits, so all 200 colours stay distinct.
  for (uint32_t i = 0; i < 200; ++i) colours.push_back((i * 7919u) % 200 * 0x010203u + 5);
  for (uint32_t c : colours) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
  const Result r = reduce(rgb, 20, 10, 256, 1);
  ASSERT_EQ(r.status, 0);
  for (int i = 1; i < 200; ++i)
    EXPECT_LT((r.r[i - 1] << 16) | (r.g[i - 1] << 8) | r.b[i - 1], (r.r[i] << 16) | (r.g[i] << 8) | r.b[i]);
  // With few enough colours nothing is lost: each index leads back to the exact source colour.
  for (size_t k = 0; k < 200; ++k) {
    const uint8_t i = r.index[k];
    EXPECT_EQ(uint32_t((r.r[i] << 16) | (r.g[i] << 8) | r.b[i]), colours[k]) << k;
  }
  EXPECT_EQ(r.r[200], 0x77) << "entries beyond the colours stay";

  // More colours than asked for: the fixed 3-3-2 palette.
  const Result q = reduce(rgb, 20, 10, 100, 1);
  ASSERT_EQ(q.status, 0);
  EXPECT_EQ(q.r[0xE0], 255);
  EXPECT_EQ(q.g[0x1C], 255);
  EXPECT_EQ(q.b[3], 255);
  // Index 0x20 is red level 1 of 7, and 255 / 7 cut to an integer is 36.
  EXPECT_EQ(q.r[0x20], 36);
  // Byte 30 starts pixel 10, which is BF 7E 3F: red gives A0, green 0C and blue 0, so the index is
  // 0xAC.
  const uint8_t* px = &rgb[30];
  EXPECT_EQ(q.index[10], (px[0] & 0xE0) | ((px[1] / 8) & 0x1C) | (px[2] / 64));
}

TEST(ColourReduction, ExactModeBoxes) {
  const Result red = reduce(pixels({0xFF0000, 0xFF0000, 0xFF0000}), 3, 1, 256, 2);
  ASSERT_EQ(red.status, 0);
  EXPECT_EQ(red.index, (Bytes{0, 0, 0}));
  // Exact mode's palette drops the low three bits here, turning 255 into 248.
  EXPECT_EQ(red.r[0], 248);
  EXPECT_EQ(red.g[0], 0);
  EXPECT_EQ(red.b[0], 0);
  EXPECT_EQ(red.r[1], 0x77) << "one box, one entry";

  const Result two = reduce(pixels({0x0000FF, 0xFFFF00, 0x0000FF, 0xFFFF00}), 2, 2, 256, 2);
  ASSERT_EQ(two.status, 0);
  EXPECT_EQ(two.r[2], 0x77) << "splitting stops after two boxes";
  const std::set<uint8_t> used(two.index.begin(), two.index.end());
  EXPECT_EQ(used, (std::set<uint8_t>{0, 1}));
  // Which box comes first is left open, so the colours are looked up through the pixels' indices.
  EXPECT_EQ(two.index[0], two.index[2]);
  EXPECT_NE(two.index[0], two.index[1]);
  EXPECT_EQ(two.b[two.index[0]], 248);
  EXPECT_EQ(two.r[two.index[1]], 248);
}

TEST(ColourReduction, ExactModeOfAGradientStaysNearTheImage) {
  const int32_t w = 120, h = 80;
  Bytes rgb;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) rgb.insert(rgb.end(), {uint8_t(x * 2), uint8_t(y * 3), uint8_t((x + y) % 256)});
  const Result r = reduce(rgb, w, h, 64, 2);
  ASSERT_EQ(r.status, 0);
  int64_t err = 0;
  for (int64_t k = 0; k < int64_t(w) * h; ++k) {
    const uint8_t i = r.index[size_t(k)];
    ASSERT_LT(i, 64) << "no more entries than asked for";
    err += std::abs(r.r[i] - rgb[size_t(3 * k)]) + std::abs(r.g[i] - rgb[size_t(3 * k + 1)]) +
           std::abs(r.b[i] - rgb[size_t(3 * k + 2)]);
  }
  EXPECT_LT(double(err) / (3.0 * w * h), 16.0) << "mean error per component";
  EXPECT_EQ(r.r[64], 0x77);
}

// A dithered colour whose cell holds none of the image's colours takes the
// nearest palette entry: (66, 0, 0), the second pixel after the error of the
// first, lies next to (56, 0, 0), not to (120, 0, 0), which shares its
// colour cell.
TEST(ColourReduction, DitheringTakesTheNearestEntryOutsideTheColourCell) {
  // 63 is stored as 56, an error of 7, of which 3 reaches the second pixel. The resulting 66 is 10
  // away from 56 but 54 from 120.
  const Result r = reduce(pixels({0x3F0000, 0x3F0000, 0x7F0000}), 3, 1, 256, 2);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.index.size(), 3u);
  EXPECT_EQ(r.r[r.index[0]], 56);
  // This also proves that 120 is in the palette, so the second pixel really had both entries to
  // choose from.
  EXPECT_EQ(r.r[r.index[2]], 120);
  EXPECT_EQ(r.r[r.index[1]], 56);
}

TEST(ColourReduction, RefusesImagesOfNoPixels) {
  const Bytes one = pixels({1});
  uint8_t t[256];
  uint8_t* out = nullptr;
  // The zero width alone causes the refusal, as the pixel data is present. A direct call lets the
  // test see that the output pointer stays null.
  EXPECT_EQ(vg_convert_24_to_8(one.data(), 0, 1, t, t, t, 256, &out, 2), 1);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
