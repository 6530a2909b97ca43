// Faulting in a buffer's pages on helper threads (see pagewarm.h).
#include "pagewarm.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace {

#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;  // older headers; older systems answer EINVAL
#endif

constexpr size_t kWorthWarming = size_t(1) << 20;  // smaller buffers fault in fast enough
constexpr size_t kWorthTwo = size_t(16) << 20;     // from here two helpers, where there are cores
constexpr size_t kStep = size_t(2) << 20;          // faulted in per call, between checks

}  // namespace

PageWarmer::PageWarmer(void* p, size_t bytes) {
  start(p, bytes, bytes >= kWorthTwo ? 2u : 1u);
}

PageWarmer::PageWarmer(void* p, size_t bytes, size_t lead) : lead_(std::max<size_t>(lead, 1)) {
  start(p, bytes, 1u);
}

void PageWarmer::start(void* p, size_t bytes, unsigned helpers) {
  const unsigned cores = std::thread::hardware_concurrency();
  if (p == nullptr || bytes < kWorthWarming || cores < 2) return;
  base_ = reinterpret_cast<uintptr_t>(p);
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const uintptr_t begin = (base_ + page - 1) / page * page, end = (base_ + bytes) / page * page;
  const unsigned n = std::min(helpers, cores - 1);
  const size_t share = (end - begin) / n / page * page;
  for (unsigned k = 0; k < n; ++k) {
    const uintptr_t from = begin + k * share, to = k + 1 == n ? end : from + share;
    try {
      helpers_.emplace_back([this, from, to] { fault_in(from, to); });
    } catch (const std::system_error&) {
      break;  // no thread to be had: the filling thread faults in its own pages
    }
  }
}

void PageWarmer::fault_in(uintptr_t from, uintptr_t to) {
  const size_t step = lead_ == SIZE_MAX ? kStep : std::max<size_t>(lead_ / 4, 4096);
  for (uintptr_t at = from; at < to && !stop_.load(std::memory_order_relaxed);) {
    uintptr_t reach = to;
    if (lead_ != SIZE_MAX) {
      const size_t used = used_.load(std::memory_order_acquire);
      reach = std::min<uintptr_t>(to, base_ + used + lead_);
      if (at >= reach) {
        used_.wait(used, std::memory_order_acquire);  // until more is used, or the warmer goes
        continue;
      }
    }
    const uintptr_t n = std::min<uintptr_t>(step, reach - at);
    if (madvise(reinterpret_cast<void*>(at), n, MADV_POPULATE_WRITE) != 0)
      return;  // not supported here, or no memory: the filling thread faults in the rest
    at += n;
  }
}

void PageWarmer::used(size_t bytes) {
  if (helpers_.empty()) return;
  used_.store(bytes, std::memory_order_release);
  used_.notify_one();
}

PageWarmer::~PageWarmer() {
  if (helpers_.empty()) return;
  stop_.store(true, std::memory_order_relaxed);
  used_.fetch_add(1, std::memory_order_release);  // wakes a helper waiting for use
  used_.notify_all();
  for (std::thread& t : helpers_) t.join();
}
