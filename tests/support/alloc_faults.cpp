// The allocation fault hook (alloc_faults.h): the replaced global
// allocation functions, all through the next malloc and free, and the
// malloc, calloc and realloc put before the next ones.
#include "alloc_faults.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <stdexcept>

// The allocator after this program's own: the address sanitizer's where it
// runs, else the C library's.
extern "C" void* __interceptor_malloc(std::size_t) __attribute__((weak));
extern "C" void* __interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
extern "C" void* __interceptor_realloc(void*, std::size_t) __attribute__((weak));
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {

// (Counted by every thread that allocates, the kernel's and the host's
// helper threads too; the C library allocates before the address
// sanitizer has started, so that the functions it calls here are not
// instrumented, and use the atomic builtins on plain words.)
int64_t allocations = 0;
int64_t new_allocations = 0;
int64_t fail_at = 0;  // the count at which to fail; 0 when not armed
int64_t fail_from = 0;  // the count from which every allocation fails; 0 when not armed
bool c_counted = false;  // whether the C allocations are counted and failed
vgtest::Throw fail_with = vgtest::Throw::none;
int64_t nothrow_allocations = 0;
int64_t nothrow_fail_at = 0;  // the nothrow count at which to answer null; 0 when not armed

#define NOT_INSTRUMENTED __attribute__((no_sanitize_address, no_sanitize_undefined))

NOT_INSTRUMENTED void* next_malloc(std::size_t n) {
  return __interceptor_malloc ? __interceptor_malloc(n) : __libc_malloc(n);
}

// Where the allocation made to fail is written (the stack of its callers,
// one frame a line), when the fault hook is asked to show it: -1 none.
int trace_fd = -1;

// Writes the callers of the failing allocation (allocating nothing: the
// unwinder was loaded when the trace was asked for).
NOT_INSTRUMENTED void trace_failure() {
  if (trace_fd < 0) return;
  void* frames[48];
  backtrace_symbols_fd(frames, backtrace(frames, 48), trace_fd);
}

// Counts an allocation: true when it is the one to fail (once: the
// exception's own allocations must not fail).
NOT_INSTRUMENTED bool fails_now() {
  int64_t at = __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
  const int64_t from = __atomic_load_n(&fail_from, __ATOMIC_RELAXED);
  if (from != 0 && at >= from) return true;
  const bool now = at == __atomic_load_n(&fail_at, __ATOMIC_RELAXED) &&
                   __atomic_compare_exchange_n(&fail_at, &at, 0, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
  if (now) trace_failure();
  return now;
}

void* allocate(std::size_t n) {
  __atomic_add_fetch(&new_allocations, 1, __ATOMIC_RELAXED);
  if (fails_now()) {
    switch (fail_with) {
      case vgtest::Throw::bad_alloc: throw std::bad_alloc();
      case vgtest::Throw::length_error: throw std::length_error("vector::_M_default_append");
      case vgtest::Throw::runtime_error: throw std::runtime_error("injected");
      case vgtest::Throw::none: break;
    }
  }
  if (void* p = next_malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The leak checker takes what the dynamic loader allocates and keeps for
// a module (its dependency lists) for no leak by the caller of the
// allocation, which is now the malloc below: the loader's frames say it.
extern "C" const char* __lsan_default_suppressions() { return "leak:ld-linux\n"; }

static NOT_INSTRUMENTED bool c_fails_now() { return __atomic_load_n(&c_counted, __ATOMIC_RELAXED) && fails_now(); }

extern "C" NOT_INSTRUMENTED void* malloc(std::size_t n) {
  if (c_fails_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return next_malloc(n);
}

extern "C" NOT_INSTRUMENTED void* calloc(std::size_t count, std::size_t size) {
  if (c_fails_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_calloc ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

// (A realloc to size 0 frees: no allocation.)
extern "C" NOT_INSTRUMENTED void* realloc(void* p, std::size_t n) {
  if (n != 0 && c_fails_now()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __interceptor_realloc ? __interceptor_realloc(p, n) : __libc_realloc(p, n);
}

namespace vgtest {

int64_t allocation_count() { return __atomic_load_n(&allocations, __ATOMIC_RELAXED); }

int64_t nothrow_allocation_count() { return nothrow_allocations; }

int64_t new_allocation_count() { return __atomic_load_n(&new_allocations, __ATOMIC_RELAXED); }

void fail_allocation(int64_t nth, Throw what) {
  __atomic_store_n(&fail_at, nth > 0 && what != Throw::none ? allocation_count() + nth : 0, __ATOMIC_RELAXED);
  fail_with = what;
}

void fail_allocations_from(int64_t nth) {
  __atomic_store_n(&fail_from, nth > 0 ? allocation_count() + nth : 0, __ATOMIC_RELAXED);
  fail_with = vgtest::Throw::bad_alloc;
}

void fault_c_allocations(bool on) { __atomic_store_n(&c_counted, on, __ATOMIC_RELAXED); }

void trace_failing_allocation(const char* path) {
  void* frame[1];
  (void)backtrace(frame, 1);  // (loads the unwinder now, not in the failing allocation)
  trace_fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

void fail_nothrow_allocation(int64_t nth) { nothrow_fail_at = nth > 0 ? nothrow_allocations + nth : 0; }

bool allocation_fault_pending() {
  return __atomic_load_n(&fail_at, __ATOMIC_RELAXED) != 0 || nothrow_fail_at != 0;
}

void clear_allocation_fault() {
  __atomic_store_n(&fail_at, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&fail_from, 0, __ATOMIC_RELAXED);
  nothrow_fail_at = 0;
}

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
