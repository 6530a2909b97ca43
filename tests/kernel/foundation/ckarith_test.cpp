// The checked arithmetic for sizes and bounds read from a file: results at
// and just past the limits of their types.
#include "ckarith.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();

TEST(CheckedArithmetic, SumsAndProductsThatDoNotFitAreRefused) {
  int32_t r = 0;
  EXPECT_TRUE(vgk_add_ok(kMax - 3, 3, &r));
  EXPECT_EQ(r, kMax);
  EXPECT_FALSE(vgk_add_ok(kMax, 3, &r));  // a set pointer of 0x7FFFFFFF plus its word 3
  EXPECT_TRUE(vgk_mul_ok(536870911, 4, &r));
  EXPECT_FALSE(vgk_mul_ok(1077952520, 4, &r));  // wrapped round to 16 MB before
  int64_t q = 0;
  EXPECT_FALSE(vgk_mul_ok(int64_t(0xFFFFFFFF), int64_t(0xFFFFFFFF), &q));  // past 64 bits signed
  EXPECT_TRUE(vgk_mul_ok(int64_t(0xFFFFFFFF), int64_t(0x7FFFFFFF), &q));
}

TEST(CheckedArithmetic, SpansAndAllocationSizes) {
  struct Span {
    int64_t at, n, size;
    bool in;
  } spans[] = {{0, 0, 0, true},       {0, 10, 10, true},      {1, 10, 10, false}, {-1, 1, 10, false},
               {5, -1, 10, false},    {kMax64, 1, kMax64, false}, {kMax64 - 1, 1, kMax64, true}};
  for (const Span& s : spans) EXPECT_EQ(vgk_span_in(s.at, s.n, s.size), s.in) << s.at << " " << s.n << " " << s.size;
  EXPECT_EQ(vgk_alloc_bytes(0, 8), 0);
  EXPECT_EQ(vgk_alloc_bytes(268435455, 8), 2147483640);
  EXPECT_EQ(vgk_alloc_bytes(268435456, 8), -1);    // 2^31 bytes
  EXPECT_EQ(vgk_alloc_bytes(268435457, 16), -1);   // wrapped round to 16 bytes before
  EXPECT_EQ(vgk_alloc_bytes(-1, 4), -1);
  EXPECT_EQ(vgk_alloc_bytes(kMax64, 2), -1);
}

}  // namespace
