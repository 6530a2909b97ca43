// Shared libraries of the system loaded on first use rather than with the
// program: a process that never needs one never maps it, nor the libraries
// it needs in turn. The build passes each library's run-time name (its
// soname); the headers of the library still give the types of its calls.
//
// A library is described by a table of the calls used, each the symbol's
// name and the function pointer that receives its address.
//
// Invariants:
//   1. A VgwLazyLibrary opens its library at the first get() (from any
//      thread). A library that could not be loaded (missing, lacking a call,
//      or for memory or open files) is not tried again in the same step of
//      the record of the machine's faults (machinefault.h: until the next
//      vgw_clear_machine_fault, which each import makes), and is tried again
//      at the first get() of a later step: a library installed meanwhile,
//      or memory freed, serves the next import of a host that runs long.
//      Once loaded, every slot of its table is set and the library stays
//      loaded.
//   2. When the library or one of its calls is missing, no slot is set,
//      get() answers false and error() says why, naming the library or the
//      call. Every get() that answers false notes the cause in the record of
//      the machine's faults (machinefault.h), with those words: memory, open
//      files, or a library that cannot be loaded. Nothing is printed: the
//      tool that gives the failure says it.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <type_traits>

// One call of a library: the symbol's name and the address of the function
// pointer that receives it (made with vgw_lazy_call).
struct VgwLazyCall {
  const char* name;
  void* slot;
};

template <class F>
constexpr VgwLazyCall vgw_lazy_call(const char* name, F** slot) {
  static_assert(std::is_function_v<F>, "a slot is a function pointer");
  static_assert(sizeof(F*) == sizeof(void*));
  return VgwLazyCall{name, slot};
}

// Opens the library `soname` and looks up the `count` calls: true when every
// one was found, and then every slot is set. Otherwise false, no slot is
// changed, the library is closed again, `why` (size bytes) tells what was
// missing, naming the library as `what` (e.g. "the TIFF library"), and
// *cause (when given) says the machine's cause (machinefault.h: memory, open
// files, or VGW_MACHINE_LIBRARY) by the loader's words. Notes nothing.
bool vgw_lazy_load(const char* what, const char* soname, const VgwLazyCall* calls, size_t count, char* why,
                   size_t size, int32_t* cause = nullptr);

// A library loaded by the first get(). Objects are meant to be globals of
// the code that uses the library; the table must outlive the object.
class VgwLazyLibrary {
 public:
  // area names the user of the library ("raster"), for the tests; what and
  // soname as for vgw_lazy_load.
  constexpr VgwLazyLibrary(const char* area, const char* what, const char* soname, const VgwLazyCall* calls,
                           size_t count)
      : area_(area), what_(what), soname_(soname), calls_(calls), count_(count) {}
  VgwLazyLibrary(const VgwLazyLibrary&) = delete;
  VgwLazyLibrary& operator=(const VgwLazyLibrary&) = delete;

  // True when the library is loaded (loading it on the first call, and
  // again at the first call of a step after the step it failed in).
  bool get();
  // Why it could not be loaded; "" when it was, or was not tried yet.
  const char* error() const { return why_; }
  const char* soname() const { return soname_; }
  const char* area() const { return area_; }

 private:
  const char* area_;
  const char* what_;
  const char* soname_;
  const VgwLazyCall* calls_;
  size_t count_;
  std::mutex mu_;
  std::atomic<bool> loaded_{false};
  bool failed_ = false;            // tried, and could not be loaded
  uint64_t failed_step_ = 0;       // the step (vgw_machine_fault_step) it failed in
  int32_t cause_ = 0;              // the cause of the last failure
  char why_[512] = "";
};
