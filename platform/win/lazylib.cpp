// Shared libraries loaded on first use (lazylib.h).
#include "lazylib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "loader.h"
#include "machinefault.h"

bool vgw_lazy_load(const char* what, const char* soname, const VgwLazyCall* calls, size_t count, char* why,
                   size_t size, int32_t* cause) {
  (void)dlerror();
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* e = dlerror();
    std::snprintf(why, size, "%s %s cannot be loaded: %s", what, soname, e ? e : "out of memory");
    if (cause) *cause = vgw_loader_failure_cause(e, soname);
    return false;
  }
  // Every call is looked up before any slot is set, so that a library
  // without one of them leaves the table as it was.
  for (size_t i = 0; i < count; ++i) {
    if (dlsym(lib, calls[i].name) == nullptr) {
      std::snprintf(why, size, "%s %s has no %s", what, soname, calls[i].name);
      if (cause) *cause = VGW_MACHINE_LIBRARY;
      dlclose(lib);
      return false;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    void* address = dlsym(lib, calls[i].name);
    std::memcpy(calls[i].slot, &address, sizeof address);
  }
  return true;
}

bool VgwLazyLibrary::get() {
  if (loaded_.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(mu_);
  if (loaded_.load(std::memory_order_relaxed)) return true;
  // Tried once a step: a library installed, or memory or files freed,
  // since the step it failed in serves the next.
  const uint64_t step = vgw_machine_fault_step();
  if (!failed_ || failed_step_ != step) {
    int32_t cause = VGW_MACHINE_LIBRARY;
    if (vgw_lazy_load(what_, soname_, calls_, count_, why_, sizeof why_, &cause)) {
      why_[0] = '\0';
      failed_ = false;
      loaded_.store(true, std::memory_order_release);
      return true;
    }
    cause_ = cause;
    failed_ = true;
    failed_step_ = step;
  }
  // Noted at every get() that fails: whichever call of the step fails on
  // it, the step's record holds the cause.
  vgw_note_machine_fault(cause_, why_);
  return false;
}
