// The Group 4 strip coder against libtiff: strips our coder writes are
// decoded by libtiff, strips libtiff writes are decoded by our coder, both
// giving the same rows; cut and garbage strips fail without reading or
// writing outside the buffers.
#include "raster.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <tiffio.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

enum class Kind { White, Black, Alternating, Random };

Bytes image(Kind k, int32_t w, int32_t rows, uint32_t seed) {
  const int32_t rb = (w + 7) / 8;
  Bytes b(size_t(rb) * rows, 0);
  std::mt19937 rng(seed);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t x = 0; x < w; ++x) {
      bool black = false;
      switch (k) {
        case Kind::White: break;
        case Kind::Black: black = true; break;
        case Kind::Alternating: black = ((x + r) & 1) != 0; break;
        case Kind::Random: black = (rng() & 3) == 0 || ((x / 37 + r / 5) & 1); break;
      }
      if (black) b[size_t(r) * rb + x / 8] |= uint8_t(0x80 >> (x & 7));
    }
  }
  return b;
}

struct Tmp {
  std::string dir = vgsupport::make_temp_dir("g4");
  std::string path(const char* n) const { return dir + "/" + n; }
};

// libtiff's decoding of a raw Group 4 strip.
bool libtiff_decode(const std::string& path, const Bytes& strip, int32_t w, int32_t rows, Bytes* out) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
  TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(strip.data()), tmsize_t(strip.size()));
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  const int32_t rb = (w + 7) / 8;
  out->assign(size_t(rb) * rows, 0);
  bool ok = true;
  for (int32_t r = 0; r < rows && ok; ++r) ok = TIFFReadScanline(t, out->data() + size_t(r) * rb, uint32_t(r)) == 1;
  TIFFClose(t);
  return ok;
}

// libtiff's Group 4 coding of the image as one strip.
bool libtiff_encode(const std::string& path, const Bytes& img, int32_t w, int32_t rows, Bytes* strip) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(rows));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
  const int32_t rb = (w + 7) / 8;
  Bytes row(static_cast<size_t>(rb));
  for (int32_t r = 0; r < rows; ++r) {
    std::copy(img.begin() + r * rb, img.begin() + (r + 1) * rb, row.begin());
    if (TIFFWriteScanline(t, row.data(), uint32_t(r), 0) != 1) return false;
  }
  TIFFClose(t);
  t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  uint64_t* counts = nullptr;
  TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts);
  strip->assign(size_t(counts[0]), 0);
  const bool ok = TIFFReadRawStrip(t, 0, strip->data(), tmsize_t(strip->size())) == tmsize_t(strip->size());
  TIFFClose(t);
  return ok;
}

Bytes write_g4(const Bytes& img, int32_t w) {
  Bytes out(img.size() * 8 + 1024);  // alternating pixels code to about six times their size
  int32_t n = 0;
  EXPECT_EQ(writeG4(w, img.data(), int32_t(img.size()), out.data(), int32_t(out.size()), &n), 1);
  out.resize(size_t(n));
  return out;
}

struct Case {
  Kind kind;
  int32_t width;
  int32_t rows;
};

class G4Both : public ::testing::TestWithParam<Case> {};

TEST_P(G4Both, OurStripsDecodeWithLibtiffAndLibtiffsWithOurs) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const Case c = GetParam();
  Tmp tmp;
  ASSERT_FALSE(tmp.dir.empty());
  const Bytes img = image(c.kind, c.width, c.rows, uint32_t(c.width * 31 + c.rows));

  Bytes ours = write_g4(img, c.width), decoded;
  ASSERT_TRUE(libtiff_decode(tmp.path("ours.tif"), ours, c.width, c.rows, &decoded));
  EXPECT_TRUE(decoded == img) << "libtiff reads our strip differently";

  Bytes theirs;
  ASSERT_TRUE(libtiff_encode(tmp.path("theirs.tif"), img, c.width, c.rows, &theirs));
  Bytes back(img.size());
  int32_t n = 0;
  ASSERT_EQ(readG4(c.width, theirs.data(), int32_t(theirs.size()), back.data(), int32_t(back.size()), &n), 1);
  EXPECT_EQ(n, int32_t(img.size()));
  EXPECT_TRUE(back == img) << "our decoder reads libtiff's strip differently";
  vgsupport::remove_tree(tmp.dir);
}

std::vector<Case> cases() {
  std::vector<Case> v;
  for (Kind k : {Kind::White, Kind::Black, Kind::Alternating, Kind::Random})
    for (int32_t w : {1, 7, 1001, 2561, 10000})
      for (int32_t rows : {1, 1048}) v.push_back({k, w, rows});
  return v;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  static const char* names[] = {"White", "Black", "Alternating", "Random"};
  return std::string(names[int(info.param.kind)]) + "_w" + std::to_string(info.param.width) + "_r" +
         std::to_string(info.param.rows);
}

INSTANTIATE_TEST_SUITE_P(Images, G4Both, ::testing::ValuesIn(cases()), case_name);

TEST(G4Strip, StripWithoutEndOfBlockDecodes) {
  // Two all-white rows of 9 pixels code as two V0 modes: the bits 11, then
  // zero padding, with no end-of-block.
  const uint8_t code[1] = {0xC0};
  uint8_t rows[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  int32_t n = 0;
  ASSERT_EQ(readG4(9, code, 1, rows, 4, &n), 1);
  EXPECT_EQ(n, 4);
  for (uint8_t b : rows) EXPECT_EQ(b, 0);
}

TEST(G4Strip, EmptyStripCodesNothing) {
  uint8_t out[16];
  int32_t n = -1;
  EXPECT_EQ(writeG4(100, nullptr, 0, out, sizeof out, &n), 1);
  EXPECT_EQ(n, 0);
}

TEST(G4Strip, CutOrGarbageStripsFail) {
  const Bytes img = image(Kind::Random, 1001, 60, 3);
  const Bytes strip = write_g4(img, 1001);
  Bytes back(img.size());
  int32_t n = 0;
  // A strip cut inside a row fails. Without its end-of-block a strip may
  // also end where a row ends (the zero bits left of the last byte are its
  // padding), so a cut there gives the rows before it, never the whole
  // image; the rows delivered are always the image's first rows.
  int failed = 0, cuts = 0;
  for (size_t cut = 1; cut + 3 < strip.size(); cut += 7, ++cuts) {
    // An exact copy so that a read past the cut is an address error.
    Bytes part(strip.begin(), strip.begin() + long(cut));
    const int32_t ok = readG4(1001, part.data(), int32_t(part.size()), back.data(), int32_t(back.size()), &n);
    failed += ok == 0;
    EXPECT_LT(size_t(n), img.size()) << "cut at " << cut;
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + n, img.begin())) << "cut at " << cut;
  }
  EXPECT_GE(failed * 10, cuts * 9) << failed << " of " << cuts;
  // Garbage: a bad mode code, and more rows than the buffer holds.
  for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF)}) {
    const Bytes junk(200, fill);
    EXPECT_EQ(readG4(1001, junk.data(), int32_t(junk.size()), back.data(), int32_t(back.size()), &n), 0) << int(fill);
  }
  // Random bytes: T.6 cannot tell every garbage from code, but nearly all
  // of it fails, and none is read or written outside the buffers.
  std::mt19937 rng(11);
  failed = 0;
  for (int k = 0; k < 40; ++k) {
    Bytes junk(200);
    for (auto& b : junk) b = uint8_t(rng());
    failed += readG4(1001, junk.data(), int32_t(junk.size()), back.data(), int32_t(back.size()), &n) == 0;
    EXPECT_LE(size_t(n), back.size());
  }
  EXPECT_GE(failed, 36);
}

TEST(G4Strip, RowsThatDoNotFitTheOutputFail) {
  const Bytes img = image(Kind::Random, 64, 10, 5);
  const Bytes strip = write_g4(img, 64);
  Bytes back(8 * 9);  // room for 9 rows of 10
  int32_t n = 0;
  EXPECT_EQ(readG4(64, strip.data(), int32_t(strip.size()), back.data(), int32_t(back.size()), &n), 0);
}

TEST(G4Strip, TooSmallOutputReportsTheLengthNeeded) {
  const Bytes img = image(Kind::Random, 500, 30, 9);
  const Bytes full = write_g4(img, 500);
  Bytes small(10);
  int32_t n = 0;
  EXPECT_EQ(writeG4(500, img.data(), int32_t(img.size()), small.data(), int32_t(small.size()), &n), 0);
  EXPECT_EQ(n, int32_t(full.size()));
}

}  // namespace
