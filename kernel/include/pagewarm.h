// Faulting in the pages of a large buffer that a thread is about to fill.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

// While it lives, helper threads fault in the pages of [p, p + bytes) ahead
// of the thread that fills it from the front, so that the filling thread
// mostly copies: a fresh page costs far more to fault in (clear, charge,
// map) than to fill. Faulting in writes nothing, so the contents stay
// whatever the filling thread put there, whichever thread reaches a page
// first. Buffers too small to gain (under 1 MiB), a single core and a system
// that cannot fault in ahead leave it idle. The buffer must stay mapped
// until the warmer is gone.
class PageWarmer {
 public:
  PageWarmer(void* p, size_t bytes);
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

 private:
  void fault_in(uintptr_t from, uintptr_t to);

  std::atomic<bool> stop_{false};
  std::vector<std::thread> helpers_;
};
