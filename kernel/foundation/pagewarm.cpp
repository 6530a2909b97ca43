// Faulting in a buffer's pages on helper threads (see pagewarm.h).
#include "pagewarm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // older headers; older systems answer EINVAL
#endif

constexpr size_t kWorthWarming = size_t(1) << 20;  // smaller buffers fault in fast enough
constexpr size_t kWorthTwo = size_t(16) << 20;     // from here two helpers, where there are cores
constexpr size_t kStep = size_t(2) << 20;          // faulted in per call, between checks of stop
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kWorthHuge = size_t(4) << 20;

uintptr_t align_down(uintptr_t a, size_t to) { return a / to * to; }
uintptr_t align_up(uintptr_t a, size_t to) { return align_down(a + to - 1, to); }

}  // namespace

unsigned vgk_online_cores() {
  static const unsigned cores = std::thread::hardware_concurrency();
  return cores;
}

void vgk_advise_huge_pages(void* p, size_t bytes) {
  if (p == nullptr || bytes < kWorthHuge) return;
  const uintptr_t begin = align_up(reinterpret_cast<uintptr_t>(p), kHugePage);
  const uintptr_t end = align_down(reinterpret_cast<uintptr_t>(p) + bytes, kHugePage);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // advice only
}

PageWarmer::PageWarmer(void* p, size_t bytes) {
  if (p == nullptr || bytes < kWorthWarming) return;
  const unsigned cores = vgk_online_cores();
  if (cores < 2) return;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  // The first step is the filling thread's own: it gets there first, and
  // the helpers start ahead of it instead of beside it, on a 2 MiB boundary
  // so that they never share a huge page with it either.
  const uintptr_t begin = align_up(reinterpret_cast<uintptr_t>(p) + kStep, kHugePage);
  const uintptr_t end = align_down(reinterpret_cast<uintptr_t>(p) + bytes, page);
  if (end <= begin) return;
  const unsigned n = std::min(bytes >= kWorthTwo ? 2u : 1u, cores - 1);
  const size_t share = align_down((end - begin) / n, kHugePage);  // helpers never share a huge page
  // Room for every helper first: a list that grew while a helper ran, and
  // failed to, would end the process (a running thread destroyed).
  try {
    helpers_.reserve(n);
  } catch (const std::bad_alloc&) {
    return;  // warming is only a help
  }
  for (unsigned k = 0; k < n; ++k) {
    const uintptr_t from = begin + k * share, to = k + 1 == n ? end : from + share;
    try {
      helpers_.emplace_back([this, from, to] { fault_in(from, to); });
    } catch (const std::exception&) {
      break;  // no thread or no memory to be had: the filling thread faults in its own pages
    }
  }
}

// Faults in [from, to) front to back, in steps, for as long as the warmer
// lives.
void PageWarmer::fault_in(uintptr_t from, uintptr_t to) {
  for (uintptr_t at = from; at < to && !stop_.load(std::memory_order_relaxed); at += kStep) {
    if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, to - at), MADV_POPULATE_WRITE) != 0)
      return;  // not supported here, or no memory: the filling thread faults in the rest
  }
}

PageWarmer::~PageWarmer() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& t : helpers_) t.join();
}
