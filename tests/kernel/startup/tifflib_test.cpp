// The TIFF library is loaded by the first TIFF read, not with the kernel: a
// process that starts the kernel for vector drawings never maps it, a TIFF
// read still works, and a library that cannot be loaded gives a reason.
// (This program does not link libtiff itself.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "env.h"
#include "raster.h"
#include "startup_road.h"
#include "tifflib.h"

namespace {

bool tiff_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream s;
  s << maps.rdbuf();
  return s.str().find("/libtiff.so") != std::string::npos;
}

void put16(std::string& s, uint16_t v) { s += char(v & 0xFF), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// An uncompressed one-bit TIFF of 16 x 2 pixels, minimum is black, rows
// F0 0F and AA 55.
std::string tiny_tiff() {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  const Entry entries[] = {{256, 3, 16}, {257, 3, 2}, {258, 3, 1}, {259, 3, 1}, {262, 3, 1},
                           {273, 4, 0},  {277, 3, 1}, {278, 3, 2}, {279, 4, 4}};
  const uint16_t n = sizeof entries / sizeof entries[0];
  const uint32_t data = 8 + 2 + 12u * n + 4;
  std::string s = "II";
  put16(s, 42);
  put32(s, 8);
  put16(s, n);
  for (const Entry& e : entries) {
    put16(s, e.tag);
    put16(s, e.type);
    put32(s, 1);
    const uint32_t v = e.tag == 273 ? data : e.value;
    if (e.type == 3) put16(s, uint16_t(v)), put16(s, 0);
    else put32(s, v);
  }
  put32(s, 0);
  s += std::string("\xF0\x0F\xAA\x55", 4);
  return s;
}

class TiffLibrary : public StartupEnv {
 protected:
  void start_up_and_read_a_tiff();
};

// Start-up and the first TIFF read, in a process where no earlier test has
// loaded the library.
void TiffLibrary::start_up_and_read_a_tiff() {
  std::string why;
  ASSERT_TRUE(startup_road::register_pklio(&why)) << why;
  ASSERT_EQ(startup_road::open_steps(true), 0);
  EXPECT_FALSE(tiff_mapped());

  spit(c("tiny.tif"), tiny_tiff());
  RASTER_METHOD_PACKET packet{};
  ASSERT_EQ(ras_calculate_type("C:\\tiny.tif", &packet), 0);
  ASSERT_EQ(packet.open_file, &open_tiff_file);
  RASTER_HEADER h{};
  ASSERT_EQ(packet.open_file("C:\\tiny.tif", 1, &h), 0);
  EXPECT_TRUE(tiff_mapped());
  EXPECT_STREQ(vgk_tiff_error(), "");
  EXPECT_EQ(h.width, 16);
  EXPECT_EQ(h.height, 2);
  EXPECT_EQ(h.depth, 1);
  ASSERT_EQ(packet.scanline_size(&h), 2);
  uint8_t row[2] = {};
  ASSERT_EQ(packet.read_scanline(&h, row, 1), 0);
  EXPECT_EQ(row[0], 0xAA);
  EXPECT_EQ(row[1], 0x55);
  EXPECT_EQ(packet.close_file(&h), 0);
  startup_road::close_steps();
}

// Run in a child process started afresh: in this one an earlier test (or an
// earlier repeat of this one) may have loaded the library.
TEST_F(TiffLibrary, StartUpLeavesItUnloadedAndTheFirstTiffReadLoadsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        start_up_and_read_a_tiff();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(TiffLibraryLoad, LibraryThatCannotBeLoadedGivesTheReason) {
  VGK_TIFF_CALLS calls{};
  char why[512] = "";
  EXPECT_FALSE(vgk_tiff_load("libvg-no-such-tiff.so.9", &calls, why, sizeof why));
  EXPECT_NE(std::strstr(why, "libvg-no-such-tiff.so.9"), nullptr) << why;
  EXPECT_EQ(calls.Open, nullptr);
  // A library without the TIFF calls is refused as well.
  EXPECT_FALSE(vgk_tiff_load("libc.so.6", &calls, why, sizeof why));
  EXPECT_NE(std::strstr(why, "TIFFOpen"), nullptr) << why;
  EXPECT_EQ(calls.Open, nullptr);
}

}  // namespace
