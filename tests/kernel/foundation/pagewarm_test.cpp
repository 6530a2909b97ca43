// Faulting in a buffer's pages on helper threads: the pages become resident
// without any word changing, while another thread fills the buffer.
#include "pagewarm.h"

#include "alloc_faults.h"
#include "huge_advice.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

struct Mapping {
  size_t bytes;
  uint32_t* words;
  explicit Mapping(size_t b)
      : bytes(b),
        words(static_cast<uint32_t*>(mmap(nullptr, b, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {}
  ~Mapping() { munmap(words, bytes); }
  size_t resident_pages() const {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(words, bytes, in.data()) != 0) return 0;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1u;
    return n;
  }
};

bool can_fault_in_ahead() {
  Mapping probe(size_t(sysconf(_SC_PAGESIZE)));
  return std::thread::hardware_concurrency() >= 2 && madvise(probe.words, probe.bytes, MADV_POPULATE_WRITE) == 0;
}

}  // namespace

TEST(PageWarmer, FaultsInEveryPageAndLeavesEveryWordAsWritten) {
  if (!can_fault_in_ahead()) GTEST_SKIP() << "faulting in ahead is not available here";
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  for (size_t bytes : {size_t(3) << 20, size_t(24) << 20}) {  // one helper, two helpers
    SCOPED_TRACE(bytes);
    Mapping m(bytes);
    ASSERT_NE(m.words, MAP_FAILED);
    {
      PageWarmer warm(m.words, bytes);
      // The buffer filled from the front while the helpers fault in.
      for (size_t k = 0; k < bytes / 4; ++k) m.words[k] = uint32_t(k * 2654435761u);
    }
    for (size_t k = 0; k < bytes / 4; ++k) ASSERT_EQ(m.words[k], uint32_t(k * 2654435761u)) << "word " << k;
  }
  // Left alone, the helpers fault in the whole buffer from the first 2 MiB
  // boundary past its first 2 MiB, which the filling thread reaches before
  // them.
  Mapping idle(size_t(8) << 20);
  ASSERT_EQ(idle.resident_pages(), 0u);
  const uintptr_t two = uintptr_t(2) << 20, at = reinterpret_cast<uintptr_t>(idle.words);
  const uintptr_t helpers_from = (at + two + two - 1) / two * two;
  const size_t want = (at + idle.bytes - helpers_from) / page;
  {
    PageWarmer warm(idle.words, idle.bytes);
    while (idle.resident_pages() < want) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }  // the helpers joined: nothing more is faulted in, so a page too many shows now
  EXPECT_EQ(idle.resident_pages(), want);
  for (size_t k = 0; k < idle.bytes / 4; k += page / 4) ASSERT_EQ(idle.words[k], 0u);
}

TEST(HugePageAdvice, CoversTheAlignedInsideOfLargeBuffersOnly) {
  if (!vgsupport::huge_pages_on_request()) GTEST_SKIP() << "no huge pages on request here";
  const uintptr_t two = uintptr_t(2) << 20;
  Mapping large(size_t(9) << 20);
  ASSERT_NE(large.words, MAP_FAILED);
  const uintptr_t at = reinterpret_cast<uintptr_t>(large.words);
  const uintptr_t inside_from = (at + two - 1) / two * two, inside_to = (at + large.bytes) / two * two;
  ASSERT_FALSE(vgsupport::huge_advice(at, at + large.bytes).any);
  large.words[5] = 77;
  vgk_advise_huge_pages(large.words, large.bytes);
  EXPECT_TRUE(vgsupport::huge_advice(inside_from, inside_to).all);
  // The unaligned ends stay as they were.
  if (inside_from > at) {
    EXPECT_FALSE(vgsupport::huge_advice(at, inside_from).any);
  }
  if (inside_to < at + large.bytes) {
    EXPECT_FALSE(vgsupport::huge_advice(inside_to, at + large.bytes).any);
  }
  EXPECT_EQ(large.words[5], 77u);

  Mapping small(size_t(3) << 20);  // under 4 MiB
  vgk_advise_huge_pages(small.words, small.bytes);
  EXPECT_FALSE(vgsupport::huge_advice(reinterpret_cast<uintptr_t>(small.words), reinterpret_cast<uintptr_t>(small.words) + small.bytes).any);
  vgk_advise_huge_pages(nullptr, size_t(64) << 20);  // nothing to advise, and no crash
}

TEST(PageWarmer, SmallOrNoBuffersAreLeftAlone) {
  Mapping small(size_t(512) << 10);
  { PageWarmer warm(small.words, small.bytes); }
  EXPECT_EQ(small.resident_pages(), 0u);
  PageWarmer none(nullptr, size_t(64) << 20);  // nothing to fault in, and no crash
}

// Warming is only a help: an allocation that fails while the helpers are
// set up (the list of helpers, a thread's state) leaves the filling thread
// to fault in its own pages, and never ends the process (a list that
// failed to grow while a helper ran destroyed a running thread) nor throws.
TEST(PageWarmer, AnAllocationThatFailsWhileTheHelpersStartIsNoFault) {
  Mapping m(size_t(32) << 20);  // two helpers where there are cores
  for (int64_t nth = 1; nth <= 4; ++nth) {
    SCOPED_TRACE(nth);
    vgtest::fail_allocation(nth);
    EXPECT_NO_THROW({
      PageWarmer warm(m.words, m.bytes);
      m.words[0] = uint32_t(nth);
    });
    vgtest::clear_allocation_fault();
    EXPECT_EQ(m.words[0], uint32_t(nth));
  }
}
