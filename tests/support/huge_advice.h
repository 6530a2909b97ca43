// Whether memory carries the huge-page advice, read from /proc/self/smaps.
#pragma once
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace vgsupport {

// Whether the system backs memory with huge pages when asked to.
inline bool huge_pages_on_request() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(mode, text);
  return !text.empty() && text.find("[never]") == std::string::npos;
}

// Whether every mapping over [from, to) carries the advice (the "hg" flag),
// and whether any does.
struct HugeAdvice {
  bool all = true, any = false;
};

inline HugeAdvice huge_advice(uintptr_t from, uintptr_t to) {
  HugeAdvice a;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool over = false;
  while (std::getline(smaps, line)) {
    unsigned long lo = 0, hi = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2) {
      over = lo < to && hi > from;
    } else if (over && line.rfind("VmFlags:", 0) == 0) {
      const bool hg = line.find(" hg") != std::string::npos;
      a.all = a.all && hg;
      a.any = a.any || hg;
    }
  }
  return a;
}

}  // namespace vgsupport
