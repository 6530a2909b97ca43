// Raster file readers on files the tests write: TIFF with libtiff, JPEG with
// libjpeg, BMP, XWD, Sun raster, PCX and CALS by hand.
#include "raster.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives each test its own scratch directory and the two steps the tests share: open() detects a
// file's format and opens it through the packet the detection filled, and row() reads one line
// through that same packet. The header and the packet belong to the test, so one pair serves
// several files in turn.
class Readers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::make_temp_dir("rasread");
    // A fatal failure in SetUp keeps the test body from running, so no test writes to paths built
    // on an empty directory name.
    ASSERT_FALSE(dir_.empty());
    // The handlers are global to libtiff. Without them its messages are dropped, and a damaged
    // file shows only in the returned status.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  }
  void TearDown() override { vgsupport::remove_tree(dir_); }
  std::string path(const std::string& n) const { return dir_ + "/" + n; }
  // The file is closed before the path is returned, so the call can stand as the argument of
  // open() and the reader sees all the bytes.
  std::string write(const std::string& n, const Bytes& b) const {
    FILE* f = std::fopen(path(n).c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    return path(n);
  }
  // Opens with the detected (or given) packet; the status.
  int32_t open(const std::string& p, RASTER_HEADER* h, RASTER_METHOD_PACKET* mp, uint8_t what = 1) {
    // Detection is expected to give 0 even for a file that is refused afterwards; the refusal is
    // in the status of open_file. EXPECT is used because ASSERT needs a function returning void.
    EXPECT_EQ(ras_calculate_type(p.c_str(), mp), 0);
    return mp->open_file(p.c_str(), what, h);
  }
  // The buffer takes its size from scanline_size, so comparing the result with a literal checks
  // the row length as well as the bytes.
  Bytes row(RASTER_HEADER* h, RASTER_METHOD_PACKET* mp, int32_t r) {
    Bytes b(size_t(mp->scanline_size(h)));
    EXPECT_EQ(mp->read_scanline(h, b.data(), r), 0);
    return b;
  }
  std::string dir_;
};

// Low byte first. Bits of v above 16 are dropped, which put32 relies on when it passes v whole:
// 1078 (0x436) becomes 36 04 00 00.
void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  put16(b, at, v);
  put16(b, at + 2, v >> 16);
}
void put32be(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (24 - 8 * k));
}

// ---- TIFF ----------------------------------------------------------------------------

struct TiffSpec {
  uint32_t w = 16, h = 4;
  uint16_t bps = 1, spp = 1, photo = 0, comp = COMPRESSION_NONE;
  int unit = -1;  // -1: no resolution
  float res = 0;
  int fill = 0;   // 0: no tag
};

// Needs at least s.h rows, each holding a full scanline. The path comes back so that the call can
// be nested in open().
std::string make_tiff(const std::string& p, const TiffSpec& s, const std::vector<Bytes>& rows) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bps);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photo);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.comp);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.h);
  // With unit -1 none of the three resolution tags is written, which is how a test reaches the
  // reader's default.
  if (s.unit >= 0) {
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(s.unit));
    TIFFSetField(t, TIFFTAG_XRESOLUTION, s.res);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, s.res);
  }
  if (s.fill) TIFFSetField(t, TIFFTAG_FILLORDER, uint16_t(s.fill));
  for (uint32_t r = 0; r < s.h; ++r) TIFFWriteScanline(t, const_cast<uint8_t*>(rows[r].data()), r, 0);
  TIFFClose(t);
  return p;
}

TEST_F(Readers, TiffResolutionsAndBilevelRows) {
  std::vector<Bytes> rows = {{0x80, 0x01}, {0xFF, 0x00}, {0x00, 0x00}, {0x12, 0x34}};
  struct {
    int unit;
    float res;
    // The expected dots per inch: 100 per centimetre times 2.54 is 254, and 300 per inch stays
    // 300. A file without resolution tags gives 60, and one whose value has no unit gives 100,
    // whatever the 5 says.
    float want;
  } cases[] = {{RESUNIT_CENTIMETER, 100, 254}, {-1, 0, 60}, {RESUNIT_INCH, 300, 300}, {RESUNIT_NONE, 5, 100}};
  for (const auto& c : cases) {
    TiffSpec s;
    s.unit = c.unit;
    s.res = c.res;
    s.comp = COMPRESSION_CCITTFAX4;
    const std::string p = make_tiff(path("r.tif"), s, rows);
    RASTER_HEADER h;
    RASTER_METHOD_PACKET mp;
    ASSERT_EQ(open(p, &h, &mp), 0);
    EXPECT_STREQ(h.type, "TIFF");
    EXPECT_STREQ(h.compression, "CCITT Group 4");
    EXPECT_STREQ(h.photometrics, "Min is white");
    EXPECT_NEAR(h.xres, c.want, 0.01);
    EXPECT_NEAR(h.yres, c.want, 0.01);
    EXPECT_EQ(h.width, 16);
    EXPECT_EQ(h.height, 4);
    EXPECT_EQ(h.depth, 1);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(row(&h, &mp, r), rows[size_t(r)]);
    Bytes b(2);
    EXPECT_EQ(mp.read_scanline(&h, b.data(), 4), -1) << "no row 4";
    EXPECT_EQ(mp.close_file(&h), 0);
    // Called directly after the packet's close, this shows that the first close left nothing for a
    // second one to release.
    EXPECT_EQ(close_tiff_file(&h), -1) << "nothing open";
  }
}

TEST_F(Readers, TiffGreyPaletteFillOrderAndRefusals) {
  TiffSpec g;
  g.w = 4;
  g.h = 1;
  g.bps = 8;
  g.photo = PHOTOMETRIC_MINISWHITE;
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  ASSERT_EQ(open(make_tiff(path("g.tif"), g, {{1, 2, 3, 4}}), &h, &mp), 0);
  // Min-is-white turns the grey ramp over, so index 0 is brightest and 255 is black. The ramp is
  // not simply 255 - i: index 1 still gives 255 and index 2 gives 254.
  EXPECT_EQ(h.reds[0], 255);
  EXPECT_EQ(h.reds[1], 255);
  EXPECT_EQ(h.reds[2], 254);
  EXPECT_EQ(h.reds[255], 0);
  mp.close_file(&h);

  TiffSpec pb;
  pb.comp = COMPRESSION_PACKBITS;
  pb.fill = FILLORDER_LSB2MSB;
  pb.h = 1;
  ASSERT_EQ(open(make_tiff(path("pb.tif"), pb, {{0x01, 0x0F}}), &h, &mp), 0);
  EXPECT_STREQ(h.compression, "Packbits");
  EXPECT_EQ(row(&h, &mp, 0), (Bytes{0x80, 0xF0})) << "every byte bit-reversed";
  mp.close_file(&h);

  TiffSpec deep;
  deep.bps = 16;
  deep.w = 2;
  deep.h = 1;
  // Two 16-bit samples make the 4-byte row. This refusal has the status 1, unlike the -1 for the
  // file below that is no TIFF at all.
  EXPECT_EQ(open(make_tiff(path("d.tif"), deep, {{0, 0, 0, 0}}), &h, &mp), 1);

  EXPECT_EQ(open(write("mm.tif", {'M', 'M', 'x', 'y', 'z'}), &h, &mp), -1) << "MM but no TIFF";
  // The opening letters are enough for the detection to choose the TIFF reader; only its open
  // finds out that the rest does not fit.
  EXPECT_EQ(mp.open_file, open_tiff_file);
}

// ---- BMP ------------------------------------------------------------------------------

// An 8-bit uncompressed BMP (40-byte header) of w x h with rows padded to 4.
Bytes bmp8(int32_t w, int32_t h, uint32_t ppm, const std::vector<Bytes>& rows_top_first) {
  // Rounds the width up to a multiple of 4: for 10 pixels, 13 / 4 is 3, times 4 is 12.
  const uint32_t stride = uint32_t((w + 3) / 4 * 4);
  // The pixels start at 14 + 40 + 1024 = 1078, after both headers and 256 palette entries of 4
  // bytes. A height of 10 by 2 thus gives 1102 bytes. A negative height counts as 0 here, leaving
  // headers and palette only, while the height field still gets the negative value.
  Bytes b(14 + 40 + 1024 + stride * uint32_t(std::max(h, 0)), 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, uint32_t(b.size()));
  put32(b, 10, 1078);
  put32(b, 14, 40);
  put32(b, 18, uint32_t(w));
  put32(b, 22, uint32_t(h));
  put16(b, 26, 1);
  put16(b, 28, 8);
  put32(b, 38, ppm);
  put32(b, 42, ppm);
  // Blue rises while red falls, so no entry has the two equal and a swap of the channels would
  // show: entry 3 has blue 3 and red 252.
  for (int i = 0; i < 256; ++i) {
    b[54 + 4 * i] = uint8_t(i);          // blue
    b[54 + 4 * i + 2] = uint8_t(255 - i);  // red
  }
  for (int32_t r = 0; r < h; ++r) {
    const Bytes& src = rows_top_first[size_t(r)];
    // BMP stores the bottom row first. With two rows of stride 12, the top row goes to 1090 and
    // the bottom one to 1078; the padding stays 0.
    std::copy(src.begin(), src.end(), b.begin() + 1078 + (h - 1 - r) * stride);
  }
  return b;
}

TEST_F(Readers, BmpWidthResolutionAndRows) {
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  const std::vector<Bytes> rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};
  const std::string p = write("a.bmp", bmp8(10, 2, 3780, rows));
  ASSERT_EQ(open(p, &h, &mp), 0);
  EXPECT_STREQ(h.type, "BMP");
  EXPECT_EQ(h.width, 12) << "the row padding counts";
  EXPECT_EQ(h.real_width, 10);
  EXPECT_EQ(h.height, 2);
  // 3780 pixels per metre times 0.0254 is 96.01, and the exact comparison requires the whole
  // number 96.
  EXPECT_EQ(h.xres, 96);
  EXPECT_EQ(h.yres, 96);
  EXPECT_EQ(h.reds[3], 252);
  EXPECT_EQ(h.blues[3], 3);
  // The row has 12 bytes. Only the first 10 are pixels, so the comparison leaves the padding out.
  Bytes r0 = row(&h, &mp, 0);
  EXPECT_EQ(Bytes(r0.begin(), r0.begin() + 10), rows[0]) << "top row first";
  EXPECT_EQ(mp.read_scanline(&h, r0.data(), 2), -1);
  mp.close_file(&h);

  struct {
    uint32_t ppm;
    // A density of 0 falls back to 72 both ways. 50,000 per metre is 1,270 per inch, which yields
    // 100 horizontally and stays 1,270 vertically.
    float x, y;
  } res[] = {{0, 72, 72}, {50000, 100, 1270}};
  for (const auto& c : res) {
    ASSERT_EQ(open(write("r.bmp", bmp8(10, 2, c.ppm, rows)), &h, &mp, 0), 0);
    EXPECT_EQ(h.xres, c.x);
    EXPECT_EQ(h.yres, c.y);
  }
  for (int32_t bad_h : {0, -2}) EXPECT_EQ(open(write("h.bmp", bmp8(10, bad_h, 96, rows)), &h, &mp), -1);
  Bytes cut = bmp8(10, 2, 3780, rows);
  // 1090 is 1078 plus one row of 12, so the file ends where the second stored row, the top one,
  // would begin.
  cut.resize(1090);
  EXPECT_EQ(open(write("c.bmp", cut), &h, &mp), -1) << "shorter than its header says";
}

TEST_F(Readers, BmpRunLengthRows) {
  // The decoded pixels fill the rows at the declared width, bottom row first,
  // whether or not a row's bytes make a multiple of 4.
  struct Case {
    const char* what;
    int32_t w, bpp;
    // The code is the stream as stored; top and bottom are the decoded rows at one byte per pixel,
    // also for 4 bits.
    Bytes code, top, bottom;
  };
  // The second and third cases have no end-of-line code (0, 0): a full row alone must move the
  // decoder to the next one up. The third also stops without the end code 0, 1.
  const Case cases[] = {
      // bottom = 3 x 7 then literal {9}; top = 4 x 1
      {"4 wide, 8 bits", 4, 8, {3, 7, 1, 9, 0, 0, 4, 1, 0, 1}, {1, 1, 1, 1}, {7, 7, 7, 9}},
      {"10 wide, 8 bits", 10, 8, {10, 1, 10, 2, 0, 1}, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      // 4 bits: a count of 6 gives 3 bytes (6 pixels); a literal of 6 pixels is 3 bytes, padded to 4
      {"6 wide, 4 bits", 6, 4, {6, 0x12, 0, 6, 0x34, 0x56, 0x78, 0}, {3, 4, 5, 6, 7, 8}, {1, 2, 1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    Bytes b = bmp8(c.w, 2, 0, {Bytes(size_t(c.w), 0), Bytes(size_t(c.w), 0)});
    // Keeps the headers and the palette of bmp8 and drops its uncompressed rows, so the code can
    // follow at 1078, where the header says the pixels are.
    b.resize(1078);
    put16(b, 28, uint32_t(c.bpp));
    put32(b, 46, 256);  // the palette stays 256 entries
    // BMP numbers the 8-bit run-length coding 1 and the 4-bit one 2, so this value has to agree
    // with the bit count.
    put32(b, 30, c.bpp == 8 ? 1 : 2);  // compression
    b.insert(b.end(), c.code.begin(), c.code.end());
    put32(b, 2, uint32_t(b.size()));
    RASTER_HEADER h;
    RASTER_METHOD_PACKET mp;
    ASSERT_EQ(open(write("rle.bmp", b), &h, &mp), 0) << c.what;
    EXPECT_STREQ(h.compression, "RLE") << c.what;
    // Unlike an uncompressed file, the width carries no padding here: 10 stays 10 and is not
    // raised to 12.
    EXPECT_EQ(h.width, c.w) << c.what;
    EXPECT_EQ(row(&h, &mp, 0), c.top) << c.what;
    EXPECT_EQ(row(&h, &mp, 1), c.bottom) << c.what;
    mp.close_file(&h);
  }
}

// ---- XWD, Sun raster, PCX --------------------------------------------------------------------

Bytes xwd(uint32_t depth, uint32_t bpl, uint32_t rows) {
  // A fixed header of 100 bytes and 4 more make the header size 104. One 12-byte colour entry
  // follows, so the pixels begin at 116. The width word at 16 stays 0; the test expects the width
  // to equal the bytes per line.
  Bytes b(100 + 4 + 12 + bpl * rows, 0);
  put32be(b, 0, 104);
  put32be(b, 4, 7);
  put32be(b, 12, depth);
  put32be(b, 20, rows);
  put32be(b, 48, bpl);
  put32be(b, 76, 1);
  put32be(b, 104, 5);          // pixel 5
  // The channels are 16 bits wide, high byte first. Only the high bytes are set, and those are
  // what the palette should hold.
  b[108] = 0xAB, b[110] = 0xCD, b[112] = 0xEF;
  for (uint32_t k = 0; k < bpl * rows; ++k) b[116 + k] = uint8_t(k);
  return b;
}

TEST_F(Readers, XwdRowsPaletteAndDepths) {
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  ASSERT_EQ(open(write("a.xwd", xwd(8, 6, 2)), &h, &mp), 0);
  EXPECT_STREQ(h.type, "X11 Image");
  EXPECT_EQ(h.width, 6);
  EXPECT_EQ(h.depth, 8);
  // The entry is first in the file but names pixel 5, so it must land at index 5.
  EXPECT_EQ(h.reds[5], 0xAB);
  EXPECT_EQ(h.blues[5], 0xEF);
  EXPECT_EQ(row(&h, &mp, 1), (Bytes{6, 7, 8, 9, 10, 11}));
  mp.close_file(&h);
  // The nearest depths outside 1 to 8; otherwise the file is the one read above.
  for (uint32_t depth : {0u, 9u}) EXPECT_EQ(open(write("d.xwd", xwd(depth, 6, 2)), &h, &mp), -1) << depth;
  Bytes cut = xwd(8, 6, 2);
  cut.resize(cut.size() - 1);
  EXPECT_EQ(open(write("c.xwd", cut), &h, &mp), -1);
}

Bytes sun(uint32_t width, uint32_t height, uint32_t depth, uint32_t type, const Bytes& data) {
  Bytes b(32, 0);
  put32be(b, 0, 0x59A66A95);
  put32be(b, 4, width);
  put32be(b, 8, height);
  put32be(b, 12, depth);
  // The length follows the data given, not the dimensions, so a short file still has a header that
  // agrees with its own data.
  put32be(b, 16, uint32_t(data.size()));
  put32be(b, 20, type);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST_F(Readers, SunRasterMonochromeAndRunLength) {
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  // 3 x 2 one-bit rows padded to 16 bits; a set bit becomes 0 (black).
  ASSERT_EQ(open(write("m.ras", sun(3, 2, 1, 1, {0xA0, 0, 0x40, 0})), &h, &mp), 0);
  EXPECT_STREQ(h.type, "SUN Raster");
  EXPECT_STREQ(h.photometrics, "Monochrome");
  // 0xA0 starts with the bits 101 and 0x40 with 010. Inverted and spread to one byte per pixel
  // they give 0, 1, 0 and 1, 0, 1.
  EXPECT_EQ(row(&h, &mp, 0), (Bytes{0, 1, 0}));
  EXPECT_EQ(row(&h, &mp, 1), (Bytes{1, 0, 1}));
  mp.close_file(&h);
  // 8-bit grey, RLE: 0x80 3 9 gives four 9s, 0x80 0 one 0x80.
  ASSERT_EQ(open(write("r.ras", sun(6, 1, 8, 2, {0x80, 3, 9, 0x80, 0, 5})), &h, &mp), 0);
  EXPECT_STREQ(h.compression, "RLE");
  EXPECT_STREQ(h.photometrics, "Gray Scale");
  EXPECT_EQ(row(&h, &mp, 0), (Bytes{9, 9, 9, 9, 0x80, 5}));
  mp.close_file(&h);
  EXPECT_EQ(open(write("bad.ras", sun(3, 2, 4, 1, {0, 0, 0, 0})), &h, &mp), -1) << "depth 4";
  EXPECT_EQ(open(write("short.ras", sun(3, 3, 1, 1, {0xA0, 0})), &h, &mp), -1) << "a middle row missing";
}

TEST_F(Readers, PcxRunsAndPalette) {
  Bytes b(128, 0);
  b[0] = 10;
  b[2] = 1;
  b[3] = 8;
  put16(b, 8, 3);   // largest x: 4 wide
  put16(b, 10, 1);  // largest y: 2 high
  b[65] = 1;
  put16(b, 66, 4);
  // Both top bits set mark a run whose count is in the low six bits: four 7s, then 1, 2 and two 3s
  // fill the 4 x 2 image. The last pair, one 0xC5, lies past the eight pixels.
  const Bytes code = {0xC4, 7, 1, 2, 0xC2, 3, 0xC1, 0xC5};
  b.insert(b.end(), code.begin(), code.end());
  // The byte 12 announces the 768 palette bytes that end the file.
  b.push_back(12);
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), 0, uint8_t(255 - i)});
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  const std::string p = write("a.pcx", b);
  // The PCX loader is called directly, not through the detection in open(). It returns 0 when it
  // takes the file, and the packet is then ready to use.
  ASSERT_EQ(ras_load_pcx_methods(p.c_str(), &mp), 0);
  ASSERT_EQ(mp.open_file(p.c_str(), 1, &h), 0);
  EXPECT_STREQ(h.type, "PCX");
  EXPECT_EQ(h.width, 4);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.reds[9], 9);
  EXPECT_EQ(h.blues[9], 246);
  EXPECT_STREQ(h.compression, "RLL");
  EXPECT_EQ(row(&h, &mp, 0), (Bytes{7, 7, 7, 7}));
  EXPECT_EQ(row(&h, &mp, 1), (Bytes{1, 2, 3, 3}));
  mp.close_file(&h);
  // Encoding 0: the rows as stored, a byte with both top bits set included.
  Bytes raw = b;
  raw[2] = 0;
  // Replaces just the eight code bytes at 128 to 135, so the palette keeps its place at the end.
  // The new bytes have the same values: only the encoding byte tells the reader to return them as
  // pixels instead of expanding runs.
  raw.erase(raw.begin() + 128, raw.begin() + 136);
  const Bytes stored = {0xC4, 7, 1, 2, 0xC2, 3, 0xC1, 0xC5};
  raw.insert(raw.begin() + 128, stored.begin(), stored.end());
  const std::string q = write("raw.pcx", raw);
  ASSERT_EQ(ras_load_pcx_methods(q.c_str(), &mp), 0);
  ASSERT_EQ(mp.open_file(q.c_str(), 1, &h), 0);
  EXPECT_STREQ(h.compression, "None");
  EXPECT_EQ(row(&h, &mp, 0), (Bytes{0xC4, 7, 1, 2}));
  EXPECT_EQ(row(&h, &mp, 1), (Bytes{0xC2, 3, 0xC1, 0xC5}));
  mp.close_file(&h);
  b[3] = 1;
  EXPECT_EQ(ras_load_pcx_methods(write("one.pcx", b).c_str(), &mp), -1) << "one bit per pixel";
}

// ---- CALS ------------------------------------------------------------------------------

Bytes cals(int32_t rtype, int32_t pels, int32_t lines, const Bytes& g4) {
  Bytes b(2048, ' ');
  std::memcpy(b.data(), "srcdocid: TEST", 14);
  // Copies the text without its terminating zero, so the blanks of the header follow it directly.
  auto rec = [&](size_t at, const std::string& s) { std::memcpy(b.data() + at, s.data(), s.size()); };
  rec(768, "rtype: " + std::to_string(rtype));
  rec(896, "rorient: 0,270");
  rec(1024, "rpelcnt: " + std::to_string(pels) + "," + std::to_string(lines));
  rec(1152, "rdensty: 200");
  b.insert(b.end(), g4.begin(), g4.end());
  return b;
}

TEST_F(Readers, CalsGroupFourImage) {
  // Twelve pixels take 2 bytes, so this is three rows. The low 4 bits of each second byte are
  // padding, which is why the last row, 0x00 0xFF, is expected back as 0x00 0xF0.
  const Bytes rows = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF};
  Bytes code(256);
  int32_t n = 0;
  ASSERT_EQ(writeG4(12, rows.data(), int32_t(rows.size()), code.data(), int32_t(code.size()), &n), 1);
  code.resize(size_t(n));
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  ASSERT_EQ(open(write("a.cal", cals(1, 12, 3, code)), &h, &mp), 0);
  EXPECT_STREQ(h.type, "CALS");
  EXPECT_EQ(h.width, 12);
  EXPECT_EQ(h.height, 3);
  EXPECT_EQ(h.xres, 200);
  EXPECT_EQ(row(&h, &mp, 2), (Bytes{0x00, 0xF0}));
  mp.close_file(&h);
  EXPECT_EQ(open(write("t.cal", cals(2, 12, 3, code)), &h, &mp), -2) << "raster type 2";
  // The code is decoded during the open, so damage to it shows here and not at the first row read.
  // The status differs from the -2 of an unsupported raster type.
  EXPECT_EQ(open(write("g.cal", cals(1, 12, 3, {0x00, 0x01, 0x02})), &h, &mp), -1) << "bad code";
}

// ---- JPEG and the fallback ----------------------------------------------------------------

std::string make_jpeg(const std::string& p, int w, int h, int comps, uint8_t r = 200, uint8_t g = 200, uint8_t b = 200) {
  FILE* f = std::fopen(p.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  // The error manager must be in place before the compressor is created, as libjpeg reports
  // failures through it from then on.
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = comps;
  c.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // The highest quality keeps the loss small enough for the tolerances of the test, 2 for grey and
  // 8 for colour.
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t(w * comps));
  for (int k = 0; k < w * comps; k += comps) {
    row[size_t(k)] = r;
    if (comps == 3) row[size_t(k + 1)] = g, row[size_t(k + 2)] = b;
  }
  // jpeg_write_scanlines advances next_scanline itself. The same row is written each time, so the
  // picture has one uniform colour.
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // Finishing flushes the last data to f and libjpeg does not close the stream, so fclose has to
  // come after it.
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return p;
}

TEST_F(Readers, JpegGreyAndColourAndNotAJpeg) {
  RASTER_HEADER h;
  RASTER_METHOD_PACKET mp;
  ASSERT_EQ(open(make_jpeg(path("g.jpg"), 8, 8, 1), &h, &mp), 0);
  EXPECT_STREQ(h.type, "JFIF");
  EXPECT_STREQ(h.photometrics, "Gray-Scale");
  EXPECT_NEAR(row(&h, &mp, 3)[2], 200, 2);
  mp.close_file(&h);
  ASSERT_EQ(open(make_jpeg(path("c.jpg"), 16, 4, 3), &h, &mp, 0), 0);
  EXPECT_STREQ(h.photometrics, "RGB");
  EXPECT_EQ(h.width, 16);
  EXPECT_EQ(h.file_ptr, nullptr) << "header only";
  ASSERT_EQ(open(make_jpeg(path("c.jpg"), 16, 4, 3, 200, 40, 90), &h, &mp), 0);
  // Colour rows come back as palette indices, so the test reads an index first and then checks the
  // three channels of its entry.
  EXPECT_LE(h.number_of_colors, 256);
  const uint8_t idx = row(&h, &mp, 0)[5];
  EXPECT_NEAR(h.reds[idx], 200, 8) << "the colour's own palette entry, not a grey";
  EXPECT_NEAR(h.greens[idx], 40, 8);
  EXPECT_NEAR(h.blues[idx], 90, 8);
  mp.close_file(&h);
  EXPECT_EQ(open(write("t.txt", {'h', 'e', 'l', 'l', 'o', '\n'}), &h, &mp), -1);
  EXPECT_EQ(mp.open_file, open_jpeg_file) << "any other file is handed to the JPEG reader";
  // A file that cannot be opened is refused by the JPEG test; the detection
  // still hands it to the JPEG reader, whose open fails.
  const std::string missing = path("missing.jpg");
  // The packet still names the JPEG reader from the file before. Clearing it lets the null check
  // below prove that the refused load set nothing.
  mp = RASTER_METHOD_PACKET{};
  EXPECT_EQ(ras_load_jpeg_methods(missing.c_str(), &mp), -1);
  EXPECT_EQ(mp.open_file, nullptr);
  EXPECT_EQ(open(missing, &h, &mp), -1);
  EXPECT_EQ(mp.open_file, open_jpeg_file);
}

}  // namespace
