// The allocation fault hook (alloc_faults.h): the replaced global
// allocation functions, all through malloc and free.
#include "alloc_faults.h"

#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

int64_t allocations = 0;
int64_t fail_at = 0;  // the count at which to throw; 0 when not armed
vgtest::Throw fail_with = vgtest::Throw::none;
int64_t nothrow_allocations = 0;
int64_t nothrow_fail_at = 0;  // the nothrow count at which to answer null; 0 when not armed

void* allocate(std::size_t n) {
  if (++allocations == fail_at) {
    fail_at = 0;  // once: the exception's own allocations must not throw
    switch (fail_with) {
      case vgtest::Throw::bad_alloc: throw std::bad_alloc();
      case vgtest::Throw::length_error: throw std::length_error("vector::_M_default_append");
      case vgtest::Throw::runtime_error: throw std::runtime_error("injected");
      case vgtest::Throw::none: break;
    }
  }
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

namespace vgtest {

int64_t allocation_count() { return allocations; }

int64_t nothrow_allocation_count() { return nothrow_allocations; }

void fail_allocation(int64_t nth, Throw what) {
  fail_at = nth > 0 && what != Throw::none ? allocations + nth : 0;
  fail_with = what;
}

void fail_nothrow_allocation(int64_t nth) { nothrow_fail_at = nth > 0 ? nothrow_allocations + nth : 0; }

bool allocation_fault_pending() { return fail_at != 0 || nothrow_fail_at != 0; }

void clear_allocation_fault() { fail_at = nothrow_fail_at = 0; }

std::vector<int64_t> spread_points(int64_t first, int64_t last, int64_t count) {
  std::vector<int64_t> points;
  if (first > last || count < 1) return points;
  if (count == 1) return {first};
  for (int64_t i = 0; i < count; ++i) {
    const int64_t n = first + (last - first) * i / (count - 1);
    if (points.empty() || points.back() < n) points.push_back(n);
  }
  return points;
}

}  // namespace vgtest

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (++nothrow_allocations == nothrow_fail_at) {
    nothrow_fail_at = 0;
    return nullptr;
  }
  try {
    return allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
