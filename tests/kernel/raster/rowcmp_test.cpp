// Row compression of picture elements: run bytes, PackBits and Group 4
// strips gathered by the row compressor.
#include "raster.h"
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Hands one call to rowcmp and copies its output. Option 1 passes a row, option 2 ends the
// picture. The result is empty when no code is due as well as on failure, so callers have to look
// at iret to tell the two apart.
Bytes compress(int16_t iopt, int32_t width, uint8_t comp, const Bytes& row, int16_t* iret) {
  uint8_t* out = nullptr;
  int32_t n = -1;
  rowcmp(iopt, width, comp, row.data(), int32_t(row.size()), &out, &n, iret);
  return n > 0 ? Bytes(out, out + n) : Bytes();
}

uint32_t le32(const Bytes& b, size_t at) {
  // The casts come before the shifts because a byte of 128 or more moved up by 24 would not fit a
  // signed int.
  return b[at] | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

TEST(RunBytes, CodesRunsOfBothColours) {
  struct {
    Bytes row;
    int32_t width;
    // Run lengths alternate from white to black, and a 0 ends the code. 255 stands for 254 pixels
    // with the run going on, so 600 becomes 255, 255, 92, whereas a run of exactly 254 is a plain
    // 254.
    Bytes code;
  } cases[] = {
      {{0xFF}, 8, {0, 8, 0}},                                   // all black: empty white run first
      {Bytes(75, 0x00), 600, {255, 255, 92, 0}},                // 600 white: 254 + 254 + 92
      {{0x00, 0x80}, 9, {8, 1, 0}},                             // ending in one black pixel
      {{0xF0}, 8, {0, 4, 4, 0}},
      {Bytes(32, 0xFF), 254, {0, 254, 0}},                      // a run of exactly 254 ends normally
  };
  for (const auto& c : cases) {
    // Starts at a value the test does not expect, so the 0 below must have been stored by the
    // call.
    int16_t ir = -9;
    EXPECT_EQ(compress(1, c.width, PIC_COMP_RUNS, c.row, &ir), c.code);
    EXPECT_EQ(ir, 0);
  }
  int16_t ir = -9;
  EXPECT_TRUE(compress(2, 8, PIC_COMP_RUNS, {0}, &ir).empty()) << "nothing pending";
  EXPECT_EQ(ir, 0);
}

TEST(RunBytes, DecodeReturnsTheRowAndStaysInsideIt) {
  std::mt19937 rng(1);
  for (int32_t width : {1, 13, 600, 4001}) {
    Bytes row(static_cast<size_t>((width + 7) / 8));
    for (auto& b : row) b = (rng() & 1) ? uint8_t(rng()) : uint8_t(0);
    // Clears the padding bits, which the decoder returns as 0. For a width of 13, 0xFF00 >> 5 ends
    // in 0xF8, keeping the five pixels of the last byte.
    if (width & 7) row.back() &= uint8_t(0xFF00 >> (width & 7));
    int16_t ir = 0;
    const Bytes code = compress(1, width, PIC_COMP_RUNS, row, &ir);
    Bytes back(row.size(), 0xAA);
    // n goes in as the size of the buffer in bytes and comes back as the number of pixels decoded.
    int32_t n = int32_t(back.size());
    // The final 0 is left out of the length, so only run bytes reach the decoder.
    decmprlc(code.data(), int32_t(code.size()) - 1, back.data(), &n);
    EXPECT_EQ(back, row) << width;
    EXPECT_EQ(n, width);
  }
  // Runs beyond the buffer are cut at its end.
  const uint8_t runs[] = {0, 200, 3};
  Bytes back(2);
  int32_t n = 2;
  decmprlc(runs, 3, back.data(), &n);
  EXPECT_EQ(back, (Bytes{0xFF, 0xFF}));
  EXPECT_EQ(n, 16);
}

TEST(PackBits, BlocksAndLimits) {
  Bytes same(300, 0x41);
  Bytes out(400);
  int32_t n = int32_t(out.size());
  ASSERT_EQ(compress_packbits(same.data(), 300, out.data(), &n), 0);
  out.resize(size_t(n));
  // The count byte is 1 minus the run length: 126 gives -125 and 48 gives -47.
  EXPECT_EQ(out, (Bytes{uint8_t(-125), 0x41, uint8_t(-125), 0x41, uint8_t(-47), 0x41})) << "126, 126, 48";

  // 128 is -128 as a signed byte and means a run of 129 here, where common PackBits treats it as
  // no operation.
  const uint8_t rep[] = {128, 7};
  Bytes back(200);
  n = int32_t(back.size());
  ASSERT_EQ(decompress_packbits(rep, 2, back.data(), &n), 0);
  EXPECT_EQ(n, 129);
  EXPECT_EQ(back[0], 7);
  EXPECT_EQ(back[128], 7);

  n = 128;  // one byte short
  EXPECT_EQ(decompress_packbits(rep, 2, back.data(), &n), -1);
  const uint8_t cut[] = {5, 1, 2};  // a literal of 6 with 2 bytes present
  n = int32_t(back.size());
  EXPECT_EQ(decompress_packbits(cut, 3, back.data(), &n), -1);
  n = 3;
  EXPECT_EQ(compress_packbits(same.data(), 300, out.data(), &n), -1);
}

TEST(PackBits, RoundTripOfMixedRowsThroughTheRowCompressor) {
  std::mt19937 rng(2);
  for (int32_t len : {1, 2, 3, 127, 8192, 8193, 20000}) {
    Bytes row(static_cast<size_t>(len));
    // Stretches of 9 bytes, one in three random and the others slowly changing, so literals and
    // runs both occur.
    for (size_t k = 0; k < row.size(); ++k) row[k] = (k / 9) % 3 == 0 ? uint8_t(rng()) : uint8_t(k / 50);
    int16_t ir = -9;
    const Bytes code = compress(1, len, PIC_COMP_PACKBITS, row, &ir);
    ASSERT_EQ(ir, 0);
    ASSERT_GE(code.size(), 2u);
    EXPECT_EQ(size_t(code[0] | (code[1] << 8)), code.size() - 2) << "16-bit little-endian count";
    Bytes back(row.size());
    int32_t n = int32_t(back.size());
    ASSERT_EQ(decompress_packbits(code.data() + 2, int32_t(code.size()) - 2, back.data(), &n), 0);
    EXPECT_EQ(back, row);
  }
  // A row whose code cannot be counted in 16 bits is refused.
  Bytes noisy(100000);
  std::mt19937 r2(3);
  // Random bytes hardly compress, so the code for 100,000 of them passes the 65,535 that the count
  // can hold.
  for (auto& b : noisy) b = uint8_t(r2());
  int16_t ir = 0;
  EXPECT_TRUE(compress(1, 100000, PIC_COMP_PACKBITS, noisy, &ir).empty());
  EXPECT_EQ(ir, -1);
}

TEST(RowCompressor, UnknownCompressionFails) {
  int16_t ir = 0;
  EXPECT_TRUE(compress(1, 8, 7, {0}, &ir).empty());
  // An unknown method is reported as 1, not as the -1 of a row that is too long.
  EXPECT_EQ(ir, 1);
}

// Rows of one strip, decoded from the strip's code.
Bytes decode_strip(const Bytes& strip, int32_t width, int32_t rows) {
  // A strip opens with 12 bytes: code length, width and row count, 4 bytes each. The decoder gets
  // only what follows, and the caller supplies the dimensions.
  Bytes out(size_t((width + 7) / 8) * rows);
  int32_t n = 0;
  EXPECT_EQ(readG4(width, strip.data() + 12, int32_t(strip.size() - 12), out.data(), int32_t(out.size()), &n), 1);
  EXPECT_EQ(n, int32_t(out.size()));
  return out;
}

TEST(GroupFourStrips, SmallPictureIsOneStripOnTheEndCall) {
  std::mt19937 rng(4);
  Bytes rows(3 * 125);
  for (auto& b : rows) b = uint8_t(rng());
  int16_t ir = -9;
  for (int r = 0; r < 3; ++r) {
    // The rows are only gathered; the code for all three comes from the end call.
    EXPECT_TRUE(compress(1, 1000, PIC_COMP_G4, Bytes(rows.begin() + r * 125, rows.begin() + (r + 1) * 125), &ir)
                    .empty());
    EXPECT_EQ(ir, 0);
  }
  const Bytes strip = compress(2, 1000, PIC_COMP_G4, {}, &ir);
  ASSERT_EQ(ir, 0);
  ASSERT_GT(strip.size(), 12u);
  EXPECT_EQ(le32(strip, 0), strip.size() - 12);
  EXPECT_EQ(le32(strip, 4), 1000u);
  EXPECT_EQ(le32(strip, 8), 3u);
  EXPECT_EQ(decode_strip(strip, 1000, 3), rows);
}

TEST(GroupFourStrips, RowsOf125BytesMake1048PerStripAndAWholeMultipleEndsEmpty) {
  const Bytes row(125, 0x0F);
  int16_t ir = 0;
  int strips = 0;
  // A strip takes as many whole rows as fit in 131,072 bytes: 1,048 rows of 125 are 131,000, and
  // one more would pass it.
  for (int r = 1; r <= 2 * 1048; ++r) {
    const Bytes out = compress(1, 1000, PIC_COMP_G4, row, &ir);
    ASSERT_EQ(ir, 0);
    if (!out.empty()) {
      ++strips;
      EXPECT_EQ(r % 1048, 0) << "a strip is due after every 1,048 rows";
      EXPECT_EQ(le32(out, 8), 1048u);
    }
  }
  EXPECT_EQ(strips, 2);
  // No rows are left after two full strips, so the end call yields a bare header with the width
  // still filled in.
  const Bytes end = compress(2, 1000, PIC_COMP_G4, {}, &ir);
  ASSERT_EQ(ir, 0);
  ASSERT_EQ(end.size(), 12u);
  EXPECT_EQ(le32(end, 0), 0u);
  EXPECT_EQ(le32(end, 4), 1000u);
  EXPECT_EQ(le32(end, 8), 0u);
}

TEST(GroupFourStrips, StripsLargerThanTheCodeBufferAreCodedAgainAfterGrowing) {
  // Alternating pixels in a 131,072-byte strip code to more than the
  // 393,216-byte starting buffer.
  Bytes row(4096, 0x55);
  Bytes row2(4096, 0xAA);
  int16_t ir = 0;
  Bytes strip;
  // Rows of 4,096 bytes fill the strip exactly at the 32nd. The loop stops at the first output, so
  // a strip that came too early would fail the row count below.
  for (int r = 0; r < 32 && strip.empty(); ++r) strip = compress(1, 32768, PIC_COMP_G4, r & 1 ? row2 : row, &ir);
  ASSERT_EQ(ir, 0);
  ASSERT_EQ(le32(strip, 8), 32u);
  const Bytes rows = decode_strip(strip, 32768, 32);
  // One byte per row is enough to show that the alternating rows kept their order through the
  // second coding.
  for (int r = 0; r < 32; ++r) EXPECT_EQ(rows[size_t(r) * 4096], r & 1 ? 0xAA : 0x55);
}

}  // namespace
