// Picture import (VG_add_image) and export (VG_get_image) on model 1 with
// the access interface switched on by the tests, and their shipped state.
#include "raster.h"
#include "raster_int.h"
#include "win/machinefault.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <tiffio.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives a test its own folder, an open and active model 1, and the access interface switched on.
// The helpers build import requests, count the stored pictures and read one back, so a test can
// compare pixels with what it put in.
class PictureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("picio");
    ASSERT_FALSE(dir_.empty());
    // Temporary images go to the folder this variable names. Pointing it at the test folder lets
    // the tests look for v4xxtemp.tif there.
    setenv("DEV_JOURNAL", dir_.c_str(), 1);
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    // Without this flag both VG_add_image and VG_get_image answer 2 and do nothing, as the last
    // test of this fixture checks.
    IUE.init_flag = 1;
    const int32_t m = C_mltmi_miopen(0, 0);
    // The number matters: the helpers and tests pass 1 as the model number instead of keeping m.
    ASSERT_EQ(m, 1);
    ASSERT_EQ(C_mltmi_miactv(m), 0);
    ASSERT_EQ(C_mgcrt_initm(), 0);
  }
  void TearDown() override { vgsupport::remove_tree(dir_); }
  std::string path(const char* n) const { return dir_ + "/" + n; }

  // The request array: floats at word 4 (s = 5), the path from word 9 (f = 10).
  static std::vector<int32_t> request(const std::string& file, float sx = 2, float sy = 3, float rot = 0) {
    // Dividing and adding 1 leaves room for the terminating zero even when the length is a
    // multiple of 4: 8 characters take 3 words, 10 also take 3.
    const int32_t pw = int32_t(file.size() / 4 + 1);
    const int32_t n = 9 + pw;
    std::vector<int32_t> a(size_t(n) + 1, 0);
    // Words 1 and 3 count from 1, so 5 and 10 mean a[4] and a[9]. Word n is the closing 1 that the
    // import insists on. With a 10-character path n is 12, the path fills a[9] to a[11] and a[12]
    // is the 1.
    a[0] = n, a[1] = 5, a[3] = 10, a[size_t(n)] = 1;
    const float f[5] = {15, 25, sx, sy, rot};
    std::memcpy(&a[4], f, sizeof f);
    std::memcpy(&a[9], file.c_str(), file.size() + 1);
    return a;
  }
  // Model 1 is made current first, because MODEL.munint, the end of the scan, is that of the
  // current model. Element headers lie 12 words apart, starting at 1.
  static int32_t pictures() {
    int32_t n = 0;
    (void)C_mltmi_micrnt(1);
    for (int32_t hp = 1; hp < MODEL.munint; hp += 12) n += C_mgqry_getgt(ELMPTR{1, hp}) == ELM_RASTER;
    return n;
  }
  // Reads a stored picture back through the access calls, as one block without gaps between rows.
  // The same offset and len go into each call, so the rows have to be asked for in order, from the
  // first.
  static Bytes rows(int32_t hp, V4PICTURE* pic) {
    EXPECT_EQ(VG_getpic(1, 1, hp, pic), 0);
    // One plane packs 8 pixels to a byte, rounded up; otherwise a pixel takes a byte of its own.
    const int32_t rl = pic->nplanes == 1 ? (pic->ncolumns + 7) / 8 : pic->ncolumns;
    Bytes all, row(static_cast<size_t>(rl)), table(768);
    int32_t offset = 0, len = 0;
    // A third argument of -1 asks for the 768-byte colour table, which is fetched before the first
    // row; 0 asks for a row.
    if (pic->nplanes != 1) { EXPECT_EQ(VG_getpcd(1, hp, -1, &offset, &len, table.data()), 0); }
    for (int32_t r = 0; r < pic->nrows; ++r) {
      EXPECT_EQ(VG_getpcd(1, hp, 0, &offset, &len, row.data()), 0);
      all.insert(all.end(), row.begin(), row.end());
    }
    return all;
  }
  std::string dir_;
};

// Random one-bit rows, seeded by the width so that the same size gives the same image on each run.
Bytes bilevel(int32_t w, int32_t h) {
  const int32_t rb = (w + 7) / 8;
  Bytes b(size_t(rb) * h);
  std::mt19937 rng(static_cast<uint32_t>(w));
  for (auto& x : b) x = uint8_t(rng());
  // Clears the unused low bits of each row's last byte, since the import clears them too and the
  // rows are compared whole. For width 1001, w & 7 is 1 and the mask is 0x80, keeping one pixel;
  // for width 16 the shift is 8 and the mask 0xFF keeps the byte.
  for (int32_t r = 0; r < h; ++r) b[size_t(r) * rb + rb - 1] &= uint8_t(0xFF00u >> (w & 7 ? w & 7 : 8));
  return b;
}

// Writes img as a single strip: Group 4 for one bit per pixel, uncompressed otherwise. A map holds
// 256 red, then 256 green, then 256 blue values of 16 bits and makes the file a palette image.
void write_tiff(const std::string& p, int32_t w, int32_t h, const Bytes& img, uint16_t bps = 1,
                const uint16_t* map = nullptr) {
  TIFF* t = TIFFOpen(p.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bps);
  TIFFSetField(t, TIFFTAG_COMPRESSION, bps == 1 ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, map ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_MINISWHITE);
  if (map) TIFFSetField(t, TIFFTAG_COLORMAP, map, map + 256, map + 512);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(h));
  const int32_t rb = bps == 1 ? (w + 7) / 8 : w;
  // The cast is needed because libtiff takes a non-const buffer even for writing.
  for (int32_t r = 0; r < h; ++r) TIFFWriteScanline(t, const_cast<uint8_t*>(img.data()) + r * rb, uint32_t(r), 0);
  TIFFClose(t);
}

TEST_F(PictureFiles, BilevelTiffIsPlacedWithPaddingClearAndComesBack) {
  const Bytes img = bilevel(1001, 6);
  write_tiff(path("b.tif"), 1001, 6, img);
  const auto req = request(path("b.tif"));
  int32_t hp = 0;
  ASSERT_EQ(VG_add_image(1, 1, req.data(), &hp), 0);
  V4PICTURE pic{};
  const Bytes back = rows(hp, &pic);
  // The width is rounded up to whole bytes: 1001 pixels need 126 bytes, and 126 * 8 is 1008.
  EXPECT_EQ(pic.ncolumns, 1008);
  EXPECT_EQ(pic.nrows, 6);
  EXPECT_EQ(pic.x, 15);
  EXPECT_EQ(pic.scalex, 2);
  EXPECT_EQ(pic.scaley, 3);
  EXPECT_EQ(back, img) << "rows back, the 7 padding bits clear";

  // Exported: Group 4, fill order 2, 32 rows per strip; libtiff reads the rows.
  float info[5] = {};
  ASSERT_EQ(VG_get_image(1, hp, path("out.tif").c_str(), info), 0);
  EXPECT_EQ(info[0], 15);
  EXPECT_EQ(info[2], 2);
  TIFF* t = TIFFOpen(path("out.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t comp = 0, fill = 0;
  uint32_t rps = 0, w = 0;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
  TIFFGetField(t, TIFFTAG_FILLORDER, &fill);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &rps);
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  EXPECT_EQ(comp, COMPRESSION_CCITTFAX4);
  // The fill order concerns the coded bits in the file. libtiff allows for it while decoding, so
  // the rows below compare directly with img.
  EXPECT_EQ(fill, FILLORDER_LSB2MSB);
  EXPECT_EQ(rps, 32u);
  EXPECT_EQ(w, 1008u);
  Bytes row(126);
  for (uint32_t r = 0; r < 6; ++r) {
    ASSERT_EQ(TIFFReadScanline(t, row.data(), r, 0), 1);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), img.begin() + r * 126)) << r;
  }
  TIFFClose(t);
}

TEST_F(PictureFiles, PaletteEntry255MapsToTheNearestOtherEntry) {
  uint16_t map[768];
  // Multiplying by 257 spreads 8 bits over 16, so 255 becomes 65535; entry i is a grey of level i.
  for (int i = 0; i < 256; ++i) map[i] = map[256 + i] = map[512 + i] = uint16_t(i * 257);
  // Giving entry 255 the colour of entry 7 puts the two at distance zero, so the nearest other
  // entry can only be 7.
  map[255] = map[7], map[256 + 255] = map[256 + 7], map[512 + 255] = map[512 + 7];  // 255 equals 7
  const Bytes img = {255, 1, 2, 255, 9, 255};
  write_tiff(path("p.tif"), 3, 2, img, 8, map);
  const auto req = request(path("p.tif"));
  int32_t hp = 0;
  ASSERT_EQ(VG_add_image(1, 1, req.data(), &hp), 0);
  V4PICTURE pic{};
  EXPECT_EQ(rows(hp, &pic), (Bytes{7, 1, 2, 7, 9, 7}));
  EXPECT_EQ(pic.nplanes, 8);
  EXPECT_EQ(pic.comptype, PIC_COMP_PACKBITS);

  // Exported: PackBits with the palette (times 257); the same pixels.
  float info[5];
  ASSERT_EQ(VG_get_image(1, hp, path("pout.tif").c_str(), info), 0);
  TIFF* t = TIFFOpen(path("pout.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t comp = 0, *r = nullptr, *g = nullptr, *b = nullptr;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &comp);
  EXPECT_EQ(comp, COMPRESSION_PACKBITS);
  ASSERT_EQ(TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b), 1);
  EXPECT_EQ(r[9], 9 * 257);
  Bytes row0(3), row1(3);
  EXPECT_EQ(TIFFReadScanline(t, row0.data(), 0, 0), 1);
  EXPECT_EQ(TIFFReadScanline(t, row1.data(), 1, 0), 1);
  TIFFClose(t);
  EXPECT_EQ(row0, (Bytes{7, 1, 2}));
  EXPECT_EQ(row1, (Bytes{7, 9, 7}));
}

// The stored layout of a colour picture: behind the 76-byte header the
// colour table, 768 bytes (256 red, 256 green, 256 blue values), then the
// PackBits rows, each a 16-bit little-endian count and its code.
TEST_F(PictureFiles, ColourRowsStart768BytesBehindTheHeader) {
  uint16_t map[768];
  // Red rises, green falls and blue stays 0, so a swapped or shifted table shows up: entry 200
  // must read 200, 55, 0.
  for (int i = 0; i < 256; ++i) map[i] = uint16_t(i * 257), map[256 + i] = uint16_t((255 - i) * 257), map[512 + i] = 0;
  const Bytes img = {3, 3, 3, 3, 200, 1, 1, 1, 1, 1, 1, 1};  // two rows of 6 pixels
  write_tiff(path("c.tif"), 6, 2, img, 8, map);
  const auto req = request(path("c.tif"));
  int32_t hp = 0;
  ASSERT_EQ(VG_add_image(1, 1, req.data(), &hp), 0);
  (void)C_mltmi_micrnt(1);
  // The header holds the position of the element's data. The first word there is a length that
  // includes two leading words, so the picture itself starts at a + 2 and is 2 words shorter.
  const int32_t a = vgk_h4(hp + HW_DATA1);
  const int32_t words = vgk_d4(a) - 2;
  Bytes data(size_t(words) * 4);
  for (int32_t k = 0; k < words; ++k) {
    const int32_t w = vgk_d4(a + 2 + k);
    std::memcpy(&data[size_t(k) * 4], &w, 4);
  }
  V4PICTURE_MOD head;
  // Guards the fixed offsets used below: header, colour table and the first row's count must all
  // be present.
  ASSERT_GE(data.size(), sizeof head + 768 + 2);
  std::memcpy(&head, data.data(), sizeof head);
  EXPECT_EQ(head.nplanes, 8);
  EXPECT_EQ(head.comptype, PIC_COMP_PACKBITS);
  const uint8_t* table = &data[PIC_HEADER_BYTES];
  EXPECT_EQ(table[200], 200);        // red of entry 200
  EXPECT_EQ(table[256 + 200], 55);   // its green
  EXPECT_EQ(table[512 + 200], 0);    // its blue
  size_t at = PIC_HEADER_BYTES + 768;
  for (size_t r = 0; r < 2; ++r) {
    ASSERT_LE(at + 2, data.size());
    const int32_t n = data[at] | data[at + 1] << 8;
    ASSERT_LE(at + 2 + size_t(n), data.size()) << r;
    Bytes row(6);
    int32_t len = 6;
    // len goes in as the size of the row buffer and comes back as the number of bytes decoded,
    // which must still be 6.
    ASSERT_EQ(decompress_packbits(&data[at + 2], n, row.data(), &len), 0) << r;
    EXPECT_EQ(len, 6);
    EXPECT_EQ(row, Bytes(img.begin() + 6 * long(r), img.begin() + 6 * long(r) + 6)) << r;
    // The next count follows directly behind this row's code, with no padding between them.
    at += 2 + size_t(n);
  }
}

TEST_F(PictureFiles, RefusedRequestsAndFiles) {
  write_tiff(path("b.tif"), 16, 2, bilevel(16, 2));
  auto req = request(path("b.tif"));
  int32_t hp = 0;
  auto bad = req;
  // A length of 3 words cannot even reach the floats at word 4.
  bad[0] = 3;
  EXPECT_EQ(VG_add_image(1, 1, bad.data(), &hp), 5);
  bad = req;
  bad[size_t(req[0])] = 0;
  EXPECT_EQ(VG_add_image(1, 1, bad.data(), &hp), 5) << "word n must be 1";
  EXPECT_EQ(VG_add_image(1, 1, request(path("b.tif"), 0).data(), &hp), 3) << "scale 0";
  EXPECT_EQ(VG_add_image(1, 1, request(path("missing.tif")).data(), &hp), 12);
  // A 24-bit BMP: refused by its reader, not handled by the kit, no PCX, no
  // scanner file: 1, nothing stored, no temporary file left.
  Bytes bmp(54 + 12, 0);
  bmp[0] = 'B', bmp[1] = 'M';
  // BMP fields are little-endian and these values fit one byte, so the low bytes suffice: file
  // size 66, pixels at 54, a 40-byte info header, 2 x 2 pixels, one plane, 24 bits.
  bmp[2] = uint8_t(bmp.size()), bmp[10] = 54, bmp[14] = 40, bmp[18] = 2, bmp[22] = 2, bmp[26] = 1, bmp[28] = 24;
  FILE* f = std::fopen(path("c.bmp").c_str(), "wb");
  std::fwrite(bmp.data(), 1, bmp.size(), f);
  std::fclose(f);
  EXPECT_EQ(VG_add_image(1, 1, request(path("c.bmp")).data(), &hp), 1);
  // Covers all the refusals above, not just the BMP.
  EXPECT_EQ(pictures(), 0);
  struct stat st {};
  EXPECT_NE(stat(path("v4xxtemp.tif").c_str(), &st), 0);
}

// A scanner file is read through a temporary TIFF in the journal folder.
// Another process's temporary image at its first name is neither removed
// nor written: this one takes the next free name, and only its own goes.
TEST_F(PictureFiles, AnotherProcesssTemporaryImageIsLeftAlone) {
  Bytes scan(128, 0);
  std::memcpy(scan.data(), "GTX ", 4);
  const uint32_t head[][2] = {{14, 2}, {18, 300}, {22, 300}, {26, 40}, {30, 64}};  // code bytes, dpi, rows, pels
  for (const auto& [at, v] : head)
    for (int k = 0; k < 4; ++k) scan[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
  // Two bytes of code, matching the count of 2 put at offset 14; the header values are big-endian,
  // so 300 is stored as 00 00 01 2C.
  scan.insert(scan.end(), {0x00, 0x10});
  FILE* f = std::fopen(path("s.gtx").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(scan.data(), 1, scan.size(), f);
  std::fclose(f);
  const std::string theirs = "another process's image";
  f = std::fopen(path("v4xxtemp.tif").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(theirs.c_str(), f);
  std::fclose(f);

  int32_t rows = 0, cols = 0;
  double dpix = 0, dpiy = 0;
  EXPECT_EQ(get_raster_file_data(path("s.gtx").c_str(), &rows, &cols, &dpix, &dpiy), 0);
  EXPECT_EQ(rows, 40);
  EXPECT_EQ(cols, 64);
  f = std::fopen(path("v4xxtemp.tif").c_str(), "rb");
  ASSERT_NE(f, nullptr) << "theirs is still there";
  char back[64] = {};
  // Reading at most 63 bytes into a zeroed buffer keeps it terminated for the comparison, and the
  // count shows that nothing was appended.
  EXPECT_EQ(std::fread(back, 1, sizeof back - 1, f), theirs.size());
  std::fclose(f);
  EXPECT_EQ(back, theirs);
  struct stat st {};
  EXPECT_NE(stat(path("v4xxtemp1.tif").c_str(), &st), 0) << "its own is deleted";
}

TEST_F(PictureFiles, NotInitialisedNothingIsStoredOrWritten) {
  IUE.init_flag = 0;
  write_tiff(path("b.tif"), 16, 2, bilevel(16, 2));
  int32_t hp = 0;
  EXPECT_EQ(VG_add_image(1, 1, request(path("b.tif")).data(), &hp), 2);
  EXPECT_EQ(pictures(), 0);
  float info[5];
  // 13 is the second header position (1 + 12) and holds no picture here, yet the answer is 2: the
  // missing initialisation is what gets reported.
  EXPECT_EQ(VG_get_image(1, 13, path("x.tif").c_str(), info), 2);
  struct stat st {};
  EXPECT_NE(stat(path("x.tif").c_str(), &st), 0);
}

}  // namespace

// A row that cannot be read is blank (a damaged row of the file), unless
// memory ran out in its read: then no picture is made of it. Memory noted
// before the row says nothing of the row.
TEST(RasterRows, ARowThatMemoryKeptFromBeingReadFailsThePicture) {
  RASTER_METHOD_PACKET mp{};
  RASTER_HEADER h{};
  uint8_t row[4];
  // One case: the reader to install, whether a memory fault is noted beforehand, and the result
  // expected of raster_read_row.
  struct Row {
    const char* what;
    int32_t (*read)(RASTER_HEADER*, uint8_t*, int32_t);
    bool memory_before, read_on;
  };
  auto damaged = [](RASTER_HEADER*, uint8_t*, int32_t) -> int32_t { return -1; };
  // Returns the same -1 as the damaged reader; the noted fault is the one thing that tells the two
  // apart.
  auto short_of_memory = [](RASTER_HEADER*, uint8_t*, int32_t) -> int32_t {
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, "a row");
    return -1;
  };
  for (const Row& r : {Row{"damaged", damaged, false, true}, Row{"short of memory", short_of_memory, false, false},
                       Row{"damaged after memory ran out earlier", damaged, true, true}}) {
    SCOPED_TRACE(r.what);
    // A noted fault stays until it is cleared, so one case would otherwise leak into the next.
    vgw_clear_machine_fault();
    if (r.memory_before) vgw_note_machine_fault(VGW_MACHINE_MEMORY, "earlier");
    mp.read_scanline = r.read;
    // A non-zero fill, so that the row reads as blank only if raster_read_row cleared it after the
    // failed read.
    std::memset(row, 0xAA, sizeof row);
    EXPECT_EQ(raster_read_row(&mp, &h, row, 0, sizeof row), r.read_on);
    EXPECT_EQ(row[0] | row[1] | row[2] | row[3], 0) << "the row is blank";
  }
  // Leaves no noted fault behind for tests that run later in the same process.
  vgw_clear_machine_fault();
}
