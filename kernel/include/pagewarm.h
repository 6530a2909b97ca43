// Large buffers that a thread is about to fill: huge-page advice, faulting
// their pages in ahead, and the processors there are for helper threads.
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

// The processors online, asked of the system once per process (each asking
// reads a system file).
unsigned vgk_online_cores();

// Asks that the 2 MiB-aligned inside of [p, p + bytes) be backed by huge
// pages where the system offers them on request: a buffer filled whole then
// faults in, and is freed, in 2 MiB steps instead of 4 KiB ones. Buffers
// under 4 MiB and systems without them are left as they are; the contents
// never change.
void vgk_advise_huge_pages(void* p, size_t bytes);
