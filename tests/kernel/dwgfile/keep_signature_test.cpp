// The signature that tells whether a load from the kept areas ended with the
// marked image: the same words give the same signature wherever they lie, a
// single changed word in any place (any run, the words after the runs) and
// two swapped words change it, and so does another seed.
#include "dwgfile/dwkeep_int.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::vector<int32_t> words(uint32_t n) {
  std::vector<int32_t> w(n);
  uint32_t x = 12345;
  for (auto& v : w) v = int32_t(x = x * 1103515245u + 12345u);
  return w;
}

uint64_t sig(const std::vector<int32_t>& w, uint64_t seed = 7) { return dwio_words_signature(seed, w.data(), uint32_t(w.size())); }

}  // namespace

TEST(KeptImageSignature, AnySingleChangedWordOrSwappedPairChangesIt) {
  // Sizes below one run, at and around whole runs, and with words left after the runs.
  for (uint32_t n : {1u, 2u, 15u, 16u, 17u, 31u, 48u, 1005u}) {
    SCOPED_TRACE(n);
    const std::vector<int32_t> base = words(n);
    const uint64_t s = sig(base);
    std::vector<int32_t> shifted(n + 1);  // the same words one word further on
    std::copy(base.begin(), base.end(), shifted.begin() + 1);
    EXPECT_EQ(dwio_words_signature(7, shifted.data() + 1, n), s);
    EXPECT_NE(sig(base, 8), s);
    for (uint32_t k = 0; k < n; ++k) {
      for (uint32_t flip : {1u, 0x80000000u, 0xFFFFFFFFu}) {
        std::vector<int32_t> w = base;
        w[k] ^= int32_t(flip);
        ASSERT_NE(sig(w), s) << "word " << k << " flipped by " << flip;
      }
      for (uint32_t j : {k + 1, n - 1 - k}) {
        if (j >= n || base[j] == base[k]) continue;
        std::vector<int32_t> w = base;
        std::swap(w[k], w[j]);
        ASSERT_NE(sig(w), s) << "words " << k << " and " << j << " swapped";
      }
    }
  }
  EXPECT_NE(dwio_words_signature(7, nullptr, 0), sig(std::vector<int32_t>{0})) << "the count takes part";
}
