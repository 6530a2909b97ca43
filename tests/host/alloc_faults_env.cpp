// A tool (vghost, vgmdltst, mkdrawing) with the allocation fault hook
// (alloc_faults.h), for the tests of memory that runs out in its own work:
// VGTEST_FAIL_ALLOCATION=N makes the Nth allocation of the process throw
// std::bad_alloc (a C allocation answer null), and VGTEST_ALLOCATIONS=PATH
// writes the count of its allocations to PATH as it ends; with
// VGTEST_FAULT_C_ALLOCATIONS=1, the C allocations (malloc, calloc,
// realloc) are counted and failed too, from the start of the program's own
// code; VGTEST_FAULT_TRACE=PATH writes the callers of the allocation made
// to fail to PATH (where a sweep's fault fell). The test importer's script
// command "allocations" asks the count in the middle of the import.
#include <cstdio>
#include <cstdlib>

#include "alloc_faults.h"

extern "C" __attribute__((visibility("default"))) int64_t vgtest_allocation_count() {
  return vgtest::allocation_count();
}

namespace {

void write_count() {
  if (std::FILE* f = std::fopen(std::getenv("VGTEST_ALLOCATIONS"), "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(vgtest::allocation_count()));
    std::fclose(f);
  }
}

const bool armed = [] {
  if (const char* c = std::getenv("VGTEST_FAULT_C_ALLOCATIONS"); c && *c == '1') vgtest::fault_c_allocations(true);
  if (const char* trace = std::getenv("VGTEST_FAULT_TRACE")) vgtest::trace_failing_allocation(trace);
  if (const char* n = std::getenv("VGTEST_FAIL_ALLOCATION")) vgtest::fail_allocation(std::atoll(n));
  if (std::getenv("VGTEST_ALLOCATIONS")) std::atexit(write_count);
  return true;
}();

}  // namespace
