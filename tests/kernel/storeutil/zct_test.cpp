/*
 * Checks a codec that drops zero bytes: a 32-byte header, a bitmap with one bit per source byte,
 * then the non-zero bytes. The tests pin the exact layout against a second encoder, then decode
 * whole strings and prefixes, damage headers, cut the source short and finish with round trips. A
 * decode result of 0 stands for rejection as well as for an empty string.
 */
#include "zct.h"
#include "v3fixture.h"
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <vector>

namespace {
// The buffer is sized for the worst case and then cut to the count the encoder returns, so the
// size of the result is the exact encoded length.
std::vector<uint8_t> encode(const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(S_srv_zct_query_encodedmaxlen(uint32_t(in.size())));
  uint32_t n = S_srv_zct_encode(in.data(), out.data(), uint32_t(in.size()));
  out.resize(n);
  return out;
}
}  // namespace

// Encoded length is 32 + one bitmap byte per 8 source bytes, rounded up + the non-zero bytes:
// eight zeros give 32 + 1 + 0 = 33, nine ones 32 + 2 + 9 = 43. Bitmap bits run from the high end,
// so three set bits are 0xE0.
TEST(ZeroByteCodec, ExamplesOfTheFormat) {
  struct Case {
    std::vector<uint8_t> plain;
    size_t encoded_len;
    std::vector<uint8_t> bitmap;
  } cases[] = {
      {std::vector<uint8_t>(8, 0), 33, {0x00}},
      {{'a', 'b', 'c'}, 36, {0xE0}},
      {std::vector<uint8_t>(9, 1), 43, {0xFF, 0x80}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> e = encode(c.plain);
    ASSERT_EQ(e.size(), c.encoded_len);
    EXPECT_EQ(S_srv_zct_query_encodedminlen(c.plain.data(), uint32_t(c.plain.size())), c.encoded_len);
    EXPECT_EQ(0, std::memcmp(e.data() + 4, "TOVU0914........", 16));
    // Header integers are big-endian on every host.
    const uint8_t head[] = {0, 0, 0, 32};
    EXPECT_EQ(0, std::memcmp(e.data(), head, 4));
    // The length is a four-byte integer at 24 to 27; these cases are so short that its last byte
    // holds it all.
    EXPECT_EQ(e[27], c.plain.size());
    EXPECT_EQ(e[24] | e[25] | e[26], 0);
    EXPECT_EQ(e[23], 1);
    EXPECT_EQ(0, std::memcmp(e.data() + 32, c.bitmap.data(), c.bitmap.size()));
    // The fixture writer's own encoder agrees byte for byte.
    EXPECT_EQ(e, v3fix::zct_encode(c.plain.data(), c.plain.size()));
  }
  std::vector<uint8_t> abc = encode({'a', 'b', 'c'});
  EXPECT_EQ(0, std::memcmp(abc.data() + 33, "abc", 3));
}

TEST(ZeroByteCodec, DecodesPrefixesAndWholeStrings) {
  std::vector<uint8_t> e = encode({'a', 'b', 'c'});
  struct Case {
    // A positive length caps the output; 0 or a negative one asks for the whole string.
    int32_t length;
    uint32_t produced;
    const char* text;
  } cases[] = {{2, 2, "ab"}, {0, 3, "abc"}, {10, 3, "abc"}, {-1, 3, "abc"}};
  for (const Case& c : cases) {
    char out[16] = {0};
    EXPECT_EQ(S_srv_zct_decode(e.data(), uint32_t(e.size()), out, c.length), c.produced);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(ZeroByteCodec, RejectsWrongHeaders) {
  std::vector<uint8_t> e = encode({'a', 'b', 'c'});
  char out[8];
  // Bytes 4 to 19 hold the signature; a single flipped bit in any of them must be enough for
  // rejection.
  for (int i = 4; i < 20; ++i) {
    std::vector<uint8_t> bad = e;
    bad[size_t(i)] ^= 0x01;
    EXPECT_EQ(S_srv_zct_decode(bad.data(), uint32_t(bad.size()), out, 0), 0u) << i;
    int32_t type = -1, len = -1;
    S_srv_zct_query_info(bad.data(), uint32_t(bad.size()), &type, &len);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(len, 0);
  }
  std::vector<uint8_t> t2 = e;
  // With an intact signature but type 2, decoding is refused while the info query still reports
  // type and length.
  t2[23] = 2;
  EXPECT_EQ(S_srv_zct_decode(t2.data(), uint32_t(t2.size()), out, 0), 0u);
  EXPECT_EQ(S_srv_zct_query_decodedlen(t2.data(), uint32_t(t2.size())), 0u);
  int32_t type = 0, len = 0;
  S_srv_zct_query_info(t2.data(), uint32_t(t2.size()), &type, &len);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(S_srv_zct_decode(e.data(), 31, out, 0), 0u);  // shorter than a header
  // Zero-length string: a header alone, decoding yields nothing.
  std::vector<uint8_t> empty = encode({});
  EXPECT_EQ(empty.size(), 32u);
  EXPECT_EQ(S_srv_zct_decode(empty.data(), 32, out, 0), 0u);
}

TEST(ZeroByteCodec, DecoderStaysInsideItsSource) {
  // Data bytes missing, bitmap missing, absurd DataLength: all rejected.
  std::vector<uint8_t> e = encode({'a', 'b', 'c', 0, 'd'});
  std::vector<uint8_t> out(64);
  // The full encoding is 32 + 1 + 4 = 37 bytes. A cut at 32 loses the bitmap, cuts at 33 to 36
  // lose data bytes.
  for (size_t cut = 32; cut < e.size(); ++cut)
    EXPECT_EQ(S_srv_zct_decode(e.data(), uint32_t(cut), out.data(), 0), 0u) << cut;
  std::vector<uint8_t> huge = e;
  // The length becomes 0x7F000005, which needs a bitmap of some 266 million bytes; asking for only
  // 4 bytes of output must not get round that check.
  huge[24] = 0x7F;  // DataLength far beyond the bitmap present
  EXPECT_EQ(S_srv_zct_decode(huge.data(), uint32_t(huge.size()), out.data(), 4), 0u);
  std::vector<uint8_t> info = e;
  info[3] = 0xFF;  // InfoLength past the source
  EXPECT_EQ(S_srv_zct_decode(info.data(), uint32_t(info.size()), out.data(), 0), 0u);
}

TEST(ZeroByteCodec, RandomRoundTrips) {
  std::mt19937 rng(12345);
  // Lengths on either side of a multiple of 8 test the partly used last bitmap byte; 1000 and 4099
  // need more than one length byte.
  for (int n : {1, 7, 8, 9, 63, 64, 65, 1000, 4099}) {
    std::vector<uint8_t> in(static_cast<size_t>(n));
    for (auto& b : in) b = (rng() % 3 == 0) ? uint8_t(rng()) : 0;
    std::vector<uint8_t> e = encode(in);
    std::vector<uint8_t> back(in.size());
    ASSERT_EQ(S_srv_zct_decode(e.data(), uint32_t(e.size()), back.data(), 0), uint32_t(n));
    EXPECT_EQ(back, in);
    EXPECT_EQ(S_srv_zct_query_decodedlen(e.data(), uint32_t(e.size())), uint32_t(n));
  }
}
