// Damaged raster files: valid files of every format, cut and with bytes
// changed (a fixed series of mutations), go through format detection, the
// full open, every row and the close. Each ends with a status; the
// sanitizers report any read or write outside a buffer.
#include "raster.h"
#include "vgtest_env.h"
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void put(const std::string& p, const Bytes& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
void le32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
}
void be32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (24 - 8 * k));
}

// One valid file of each format.
std::vector<Bytes> seeds(const std::string& dir) {
  std::vector<Bytes> out;
  {  // TIFF, Group 4
    const std::string p = dir + "/s.tif";
    TIFF* t = TIFFOpen(p.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 40u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 12u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 12u);
    uint8_t row[5];
    for (uint32_t r = 0; r < 12; ++r) {
      for (int k = 0; k < 5; ++k) row[k] = uint8_t(0x11 * (r + k));
      TIFFWriteScanline(t, row, r, 0);
    }
    TIFFClose(t);
    out.push_back(slurp(p));
  }
  {  // BMP, 8 bits, run-length coded
    Bytes b(1078, 0);
    b[0] = 'B', b[1] = 'M';
    le32(b, 10, 1078), le32(b, 14, 40), le32(b, 18, 6), le32(b, 22, 3);
    b[26] = 1, b[28] = 8, b[30] = 1;
    const Bytes code = {3, 7, 3, 8, 0, 0, 6, 1, 0, 3, 1, 2, 3, 0, 0, 1};
    b.insert(b.end(), code.begin(), code.end());
    le32(b, 2, uint32_t(b.size()));
    out.push_back(b);
  }
  {  // XWD
    Bytes b(100 + 4 + 12 + 2 * 6, 0);
    be32(b, 0, 104), be32(b, 4, 7), be32(b, 12, 8), be32(b, 20, 2), be32(b, 48, 6), be32(b, 76, 1);
    out.push_back(b);
  }
  {  // Sun raster, run-length coded
    Bytes b(32, 0);
    be32(b, 0, 0x59A66A95), be32(b, 4, 6), be32(b, 8, 2), be32(b, 12, 8), be32(b, 20, 2);
    const Bytes code = {0x80, 3, 9, 0x80, 0, 5, 0x80, 5, 1};
    b.insert(b.end(), code.begin(), code.end());
    out.push_back(b);
  }
  {  // PCX
    Bytes b(128, 0);
    b[0] = 10, b[2] = 1, b[3] = 8, b[8] = 3, b[10] = 1, b[65] = 1, b[66] = 4;
    const Bytes code = {0xC4, 7, 1, 2, 0xC2, 3};
    b.insert(b.end(), code.begin(), code.end());
    b.push_back(12);
    b.insert(b.end(), 768, 9);
    out.push_back(b);
  }
  {  // CALS
    Bytes rows = {0xF0, 0x0F, 0xAA, 0x55, 0x00, 0xFF}, code(256);
    int32_t n = 0;
    writeG4(12, rows.data(), int32_t(rows.size()), code.data(), int32_t(code.size()), &n);
    code.resize(size_t(n));
    // The 2048-byte header, then the code (placed, not appended: g++ 12
    // warns falsely on an insert at the end of a fresh vector).
    Bytes b(2048 + code.size(), ' ');
    std::memcpy(b.data(), "srcdocid: X", 11);
    std::memcpy(b.data() + 768, "rtype: 1", 8);
    std::memcpy(b.data() + 1024, "rpelcnt: 12,3", 13);
    std::memcpy(b.data() + 1152, "rdensty: 200", 12);
    std::memcpy(b.data() + 2048, code.data(), code.size());
    out.push_back(b);
  }
  {  // JPEG, colour
    const std::string p = dir + "/s.jpg";
    FILE* f = std::fopen(p.c_str(), "wb");
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 16, c.image_height = 8, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(48);
    for (size_t k = 0; k < row.size(); ++k) row[k] = uint8_t(k * 5);
    while (c.next_scanline < c.image_height) {
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    out.push_back(slurp(p));
  }
  return out;
}

// Detection, full open, every row, close; the status of the open. As the
// picture import does, a file the detected reader refuses goes to the PCX
// reader.
int32_t read_all(const std::string& p) {
  RASTER_METHOD_PACKET mp{};
  RASTER_HEADER h{};
  if (ras_calculate_type(p.c_str(), &mp) != 0) return -100;
  int32_t st = mp.open_file(p.c_str(), 1, &h);
  if (st != 0 && ras_load_pcx_methods(p.c_str(), &mp) == 0) st = mp.open_file(p.c_str(), 1, &h);
  if (st != 0) return st;
  const int32_t size = mp.scanline_size(&h);
  EXPECT_GE(size, 0);
  std::vector<uint8_t> row(size_t(std::max(size, 1)));
  for (int32_t r = 0; r < h.height && r < 100000; ++r) (void)mp.read_scanline(&h, row.data(), r);
  (void)mp.close_file(&h);
  return 0;
}

// The formats of the seeds, in order.
const char* const kSeedFormats[] = {"Tiff", "Bmp", "Xwd", "Sun", "Pcx", "Cals", "Jpeg"};

// The damaged copies of seed `which`: 300 of it, cut, with bytes changed or
// with a size field made huge, drawn from one series of random numbers that
// runs over the seeds in turn.
std::vector<Bytes> damaged_copies(const std::vector<Bytes>& seeds, size_t which) {
  std::mt19937 rng(2026);
  std::vector<Bytes> out;
  for (size_t i = 0; i <= which && i < seeds.size(); ++i) {
    out.clear();
    for (int k = 0; k < 300; ++k) {
      Bytes m = seeds[i];
      switch (k % 3) {
        case 0: m.resize(size_t(rng() % m.size())); break;  // cut
        case 1:
          for (int j = 0; j < 4; ++j) m[rng() % m.size()] = uint8_t(rng());
          break;
        case 2:  // a size or count field made huge
          if (m.size() >= 64) {
            const size_t at = rng() % 60;
            m[at] = 0x7F, m[at + 1] = 0xFF, m[at + 2] = 0xFF;
          }
          break;
      }
      out.push_back(std::move(m));
    }
  }
  return out;
}

// Each format in a test of its own.
class DamagedRasterFiles : public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedRasterFiles, EveryReaderEndsWithAStatus) {
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);
  const std::string dir = vgsupport::make_temp_dir("rasrobust");
  ASSERT_FALSE(dir.empty());
  const std::vector<Bytes> files = seeds(dir);
  ASSERT_EQ(files.size(), std::size(kSeedFormats));
  const std::string p = dir + "/m.bin";
  put(p, files[GetParam()]);
  EXPECT_EQ(read_all(p), 0) << "every seed is readable";
  int opened = 0, refused = 0;
  for (const Bytes& m : damaged_copies(files, GetParam())) {
    put(p, m);
    (read_all(p) == 0 ? opened : refused) += 1;
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
  vgsupport::remove_tree(dir);
}

INSTANTIATE_TEST_SUITE_P(EachFormat, DamagedRasterFiles, ::testing::Range<size_t>(0, std::size(kSeedFormats)),
                         [](const ::testing::TestParamInfo<size_t>& p) { return kSeedFormats[p.param]; });

// Header sizes whose product passes 64 bits (0xFFFFFFFF by 0xFFFFFFFF): the
// size guard formed the product first, which wrapped to a small or negative
// number and let the header through. Detection still takes the file; the
// open refuses it, with and without decoding.
TEST(DamagedRasterFiles, SizeFieldsWhoseProductOverflows) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  for (const bool big : {true, false}) {  // Sun raster, both byte orders
    Bytes b(64, 0);
    const auto word = [&](size_t k, uint32_t v) { big ? be32(b, 4 * k, v) : le32(b, 4 * k, v); };
    word(0, 0x59A66A95), word(1, 0xFFFFFFFF), word(2, 0xFFFFFFFF), word(3, 8);
    cases.push_back({big ? "sun big-endian" : "sun little-endian", b});
  }
  {  // XWD: bytes per line and height
    Bytes b(100 + 12 + 64, 0);
    be32(b, 0, 100), be32(b, 4, 7), be32(b, 12, 8), be32(b, 20, 0xFFFFFFFF), be32(b, 48, 0xFFFFFFFF);
    cases.push_back({"xwd", b});
  }
  const std::string dir = vgsupport::make_temp_dir("rasbig");
  ASSERT_FALSE(dir.empty());
  const std::string p = dir + "/big.ras";
  for (const Case& c : cases) {
    put(p, c.file);
    RASTER_METHOD_PACKET mp{};
    ASSERT_EQ(ras_calculate_type(p.c_str(), &mp), 0) << c.name;
    for (const uint8_t what : {uint8_t(0), uint8_t(1)}) {
      RASTER_HEADER h{};
      EXPECT_EQ(mp.open_file(p.c_str(), what, &h), -1) << c.name << ", what_to_do " << int(what);
    }
  }
  {  // the Sun reader called directly
    put(p, cases[0].file);
    RASTER_HEADER h{};
    EXPECT_EQ(open_pixrect_file(p.c_str(), 0, &h), -1);
  }
  vgsupport::remove_tree(dir);
}

}  // namespace
