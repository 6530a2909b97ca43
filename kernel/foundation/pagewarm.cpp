// Faulting in a buffer's pages on helper threads (see pagewarm.h).
#include "pagewarm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // older headers; older systems answer EINVAL
#endif

constexpr size_t kWorthWarming = size_t(1) << 20;  // smaller buffers fault in fast enough
constexpr size_t kWorthTwo = size_t(16) << 20;     // from here two helpers, where there are cores
constexpr size_t kStep = size_t(2) << 20;          // faulted in per call, between checks of stop

}  // namespace

PageWarmer::PageWarmer(void* p, size_t bytes) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (p == nullptr || bytes < kWorthWarming || cores < 2) return;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
  const unsigned n = bytes >= kWorthTwo ? std::min(2u, cores - 1) : 1u;
  const size_t share = (end - begin) / n / page * page;
  for (unsigned k = 0; k < n; ++k) {
    const uintptr_t from = begin + k * share, to = k + 1 == n ? end : from + share;
    try {
      helpers_.emplace_back([this, from, to] {
        for (uintptr_t at = from; at < to && !stop_.load(std::memory_order_relaxed); at += kStep) {
          if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, to - at), MADV_POPULATE_WRITE) != 0)
            return;  // not supported here, or no memory: the filling thread faults in the rest
        }
      });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the filling thread faults in its own pages
    }
  }
}

PageWarmer::~PageWarmer() {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& t : helpers_) t.join();
}
