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

// Large areas are signed by several threads, each taking whole lanes: the
// result must be the one a single thread gets, lane by lane in turn.
TEST(KeptImageSignature, LargeAreasSignAsOneThreadWould) {
  auto one_thread = [](uint64_t seed, const int32_t* p, uint32_t n) {
    auto mix = [](uint64_t h, uint64_t w) {
      h = (h ^ w) * 0xFF51AFD7ED558CCDull;
      return (h << 31) | (h >> 33);
    };
    const uint32_t run = n / 16 * 2;
    uint64_t lane[8];
    for (uint32_t l = 0; l < 8; ++l) {
      lane[l] = (l + 1) * 0x9E3779B97F4A7C15ull;
      for (uint32_t k = 0; k < run; k += 2)
        lane[l] = mix(lane[l], uint64_t(uint32_t(p[l * run + k])) | uint64_t(uint32_t(p[l * run + k + 1])) << 32);
    }
    for (uint32_t k = 8 * run; k < n; ++k) lane[0] = mix(lane[0], uint32_t(p[k]));
    uint64_t h = mix(seed, n);
    for (uint64_t l : lane) h = mix(h, l);
    return h;
  };
  for (uint32_t n : {1000u, (1u << 21) - 3, (1u << 21) + 37}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> w = words(n);
    EXPECT_EQ(dwio_words_signature(7, w.data(), n), one_thread(7, w.data(), n));
    w[n / 2 + 5] ^= 1;  // a word in a lane a helper thread takes
    EXPECT_EQ(dwio_words_signature(7, w.data(), n), one_thread(7, w.data(), n));
  }
}
