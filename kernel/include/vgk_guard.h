// The guard of the C boundaries: no C++ exception leaves an exported entry
// of the kernel library or the plug-in's COM method. `vgk::guarded` runs
// an entry's work; an exception it throws becomes the entry's failure
// status, and what it was is told in words ("out of memory", ...) to the
// entry's own way of reporting. `vgk::guard_entry` does this for a kernel
// entry: the words are kept for `vgk_take_fault`, which the plug-in and the
// batch callers ask after a failed call.
#pragma once
#include "vgk_types.h"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

// Records that `entry` ended on an internal fault described by `words`
// (the latest fault is kept). A fault whose words are vgk::kOutOfMemory is
// also noted as the machine's (machinefault.h: memory, "in <entry>"), so
// that the tool that says the failure says memory with what to do.
VGK_API void vgk_record_fault(const char* entry, const char* words);
// 1 with the words of the fault recorded since the last call ("out of
// memory in QDIMPORT_GetFirstView", cut to `size` bytes), the record then
// cleared; 0 when none was recorded.
VGK_API int32_t vgk_take_fault(char* words, int32_t size);

namespace vgk {

// The words of a fault that was memory running out.
inline constexpr char kOutOfMemory[] = "out of memory";

// What an exception was, in words, and whether memory ran out.
struct Fault {
  bool out_of_memory = false;
  char words[200] = "";
};

// The exception being handled, in words. Call only inside a handler.
inline Fault current_fault() noexcept {
  Fault f;
  try {
    throw;
  } catch (const std::bad_array_new_length&) {
    std::snprintf(f.words, sizeof f.words, "a size out of range (an array too long to allocate)");
  } catch (const std::bad_alloc&) {
    f.out_of_memory = true;
    std::snprintf(f.words, sizeof f.words, "%s", kOutOfMemory);
  } catch (const std::length_error& e) {
    std::snprintf(f.words, sizeof f.words, "a size out of range (%s)", e.what());
  } catch (const std::out_of_range& e) {
    std::snprintf(f.words, sizeof f.words, "an index out of range (%s)", e.what());
  } catch (const std::exception& e) {
    std::snprintf(f.words, sizeof f.words, "an internal error (%s)", e.what());
  } catch (...) {
    std::snprintf(f.words, sizeof f.words, "an internal error of unknown kind");
  }
  return f;
}

// body(); when it throws, on_fault(the fault) in its place. Nothing is
// thrown out: on_fault must not throw.
template <class Body, class OnFault>
auto guarded(Body&& body, OnFault&& on_fault) noexcept -> decltype(body()) {
  Fault fault;
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    fault = current_fault();
  }
  return std::forward<OnFault>(on_fault)(fault);
}

// An exported kernel entry's work: its result, or `failure` with the
// fault recorded under the entry's name.
template <class R, class Body>
R guard_entry(const char* entry, R failure, Body&& body) noexcept {
  return guarded(std::forward<Body>(body), [&](const Fault& f) noexcept {
    vgk_record_fault(entry, f.words);
    return failure;
  });
}

}  // namespace vgk
