// Faulting in the pages of a large buffer that a thread is about to fill.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// While it lives, helper threads fault in the pages of [p, p + bytes) ahead
// of the thread that fills them, so that the filling thread mostly copies:
// a fresh page costs far more to fault in (clear, charge, map) than to fill.
// Faulting in writes nothing, so the contents stay whatever the filling
// thread put there, whichever thread reaches a page first. Buffers too small
// to gain (under 1 MiB), a single core and a system that cannot fault in
// ahead leave it idle. The buffer must stay mapped until the warmer is gone.
class PageWarmer {
 public:
  // Faults in the whole buffer as fast as it can.
  PageWarmer(void* p, size_t bytes);
  // Faults in the buffer no further than `lead` bytes past what used() last
  // reported, so that a buffer filled only in part is not faulted in whole.
  PageWarmer(void* p, size_t bytes, size_t lead);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // The buffer's first `bytes` are in use (a warmer with a lead).
  void used(size_t bytes);

 private:
  void start(void* p, size_t bytes, unsigned helpers);
  void fault_in(uintptr_t from, uintptr_t to);

  std::atomic<bool> stop_{false};
  std::atomic<size_t> used_{0};
  size_t lead_ = SIZE_MAX;  // no lead: as fast as it can
  uintptr_t base_ = 0;
  std::vector<std::thread> helpers_;
};
