// Shared libraries loaded on first use (lazylib.h).
#include "lazylib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

bool vgw_lazy_load(const char* what, const char* soname, const VgwLazyCall* calls, size_t count, char* why,
                   size_t size) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* e = dlerror();
    std::snprintf(why, size, "%s %s cannot be loaded: %s", what, soname, e ? e : "not found");
    return false;
  }
  // Every call is looked up before any slot is set, so that a library
  // without one of them leaves the table as it was.
  for (size_t i = 0; i < count; ++i) {
    if (dlsym(lib, calls[i].name) == nullptr) {
      std::snprintf(why, size, "%s %s has no %s", what, soname, calls[i].name);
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
  std::call_once(once_, [this] {
    loaded_ = vgw_lazy_load(what_, soname_, calls_, count_, why_, sizeof why_);
    if (!loaded_) {
      std::fprintf(stderr, "%s: %s\n", area_, why_);
      return;
    }
    why_[0] = '\0';
  });
  return loaded_;
}
