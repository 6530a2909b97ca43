// A fault hook on the process's allocations, for the programs that test
// what an allocation that fails does inside the kernel and the plug-in.
// alloc_faults.cpp replaces the global allocation functions and puts its
// own malloc, calloc and realloc before the C library's (or the address
// sanitizer's): a program that lists it among its own sources (never
// through a library, so that no other program sees the replacement) gets
// the hook. Every C++ allocation is counted and, once a test asks for it
// (fault_c_allocations), every C allocation too (the C library's own among
// them, as an address-space limit fails them), on the same counter; armed,
// the chosen allocation throws the chosen exception (a C allocation answers
// null, errno ENOMEM), or the chosen nothrow allocation answers null, once.
// (The kernel's own allocator has a hook of its own:
// vgk_subcore_fail_after.)
#pragma once
#include <cstdint>
#include <vector>

namespace vgtest {

enum class Throw { none, bad_alloc, length_error, runtime_error };

// The allocations made by the process so far, and those of them that
// answer null when they fail.
int64_t allocation_count();
int64_t nothrow_allocation_count();
// The C++ allocations (operator new) made by the process so far.
int64_t new_allocation_count();
// Arms the hook: the nth allocation from now (1: the next) throws `what`,
// once; the exception's own allocations then go through.
void fail_allocation(int64_t nth, Throw what = Throw::bad_alloc);
// From now on (true) the C allocations (malloc, calloc, realloc) are
// counted and failed too, or no longer (false: as the process starts).
void fault_c_allocations(bool on);
// Writes the callers of the allocation made to fail to the file `path`
// (made anew), one frame a line, as it fails: where a sweep's fault fell.
void trace_failing_allocation(const char* path);
// Arms the hook as an address-space limit does: from the nth allocation
// from now (1: the next) on, every allocation fails (a C++ one throws
// std::bad_alloc, a C one answers null), until the fault is cleared.
void fail_allocations_from(int64_t nth);
// Arms the hook for the allocations that answer null when they fail (new
// (std::nothrow)): the nth of them from now answers null, once.
void fail_nothrow_allocation(int64_t nth);
// Whether an armed fault has not been made yet.
bool allocation_fault_pending();
// Disarms the hook.
void clear_allocation_fault();

// Puts the hook back as the process started (nothing armed, the C
// allocations neither counted nor failed) as it leaves its scope, also
// where a test's assertion ends it early: the next test finds no fault.
class HookAsStarted {
 public:
  HookAsStarted() = default;
  HookAsStarted(const HookAsStarted&) = delete;
  HookAsStarted& operator=(const HookAsStarted&) = delete;
  ~HookAsStarted() {
    clear_allocation_fault();
    fault_c_allocations(false);
  }
};

// The fault points of a sweep over the allocations first to last (counted
// from 1): the first, the last and points spread evenly between, at most
// `count` in all (fewer where there are fewer allocations), in order. Each
// point of a sweep costs a process, which a loaded machine serves slowly,
// so a sweep visits a bounded number of them; a cleanup that is faulty
// shows at many points.
std::vector<int64_t> spread_points(int64_t first, int64_t last, int64_t count);

}  // namespace vgtest
