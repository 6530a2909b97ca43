// Shared libraries of the system loaded on first use rather than with the
// program: a process that never needs one never maps it, nor the libraries
// it needs in turn. The build passes each library's run-time name (its
// soname); the headers of the library still give the types of its calls.
//
// A library is described by a table of the calls used, each the symbol's
// name and the function pointer that receives its address.
//
// Invariants:
//   1. A VgwLazyLibrary opens its library at most once per process, at the
//      first get() (from any thread); a library that could not be loaded is
//      not tried again. Once loaded, every slot of its table is set and the
//      library stays loaded.
//   2. When the library or one of its calls is missing, no slot is set,
//      get() answers false and error() says why, naming the library or the
//      call; the reason is printed once on stderr.
#pragma once
#include <cstddef>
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
// changed, the library is closed again and `why` (size bytes) tells what was
// missing, naming the library as `what` (e.g. "the TIFF library").
bool vgw_lazy_load(const char* what, const char* soname, const VgwLazyCall* calls, size_t count, char* why,
                   size_t size);

// A library loaded by the first get(). Objects are meant to be globals of
// the code that uses the library; the table must outlive the object.
class VgwLazyLibrary {
 public:
  // area prefixes the printed reason ("raster: ..."); what and soname as for
  // vgw_lazy_load.
  constexpr VgwLazyLibrary(const char* area, const char* what, const char* soname, const VgwLazyCall* calls,
                           size_t count)
      : area_(area), what_(what), soname_(soname), calls_(calls), count_(count) {}
  VgwLazyLibrary(const VgwLazyLibrary&) = delete;
  VgwLazyLibrary& operator=(const VgwLazyLibrary&) = delete;

  // True when the library is loaded (loading it on the first call).
  bool get();
  // Why it could not be loaded; "" when it was, or was not tried yet.
  const char* error() const { return why_; }
  const char* soname() const { return soname_; }

 private:
  const char* area_;
  const char* what_;
  const char* soname_;
  const VgwLazyCall* calls_;
  size_t count_;
  std::once_flag once_;
  bool loaded_ = false;
  char why_[512] = "";
};
