// mkdrawing with the allocation fault hook (alloc_faults.h), for the tests
// of memory that runs out in a mkdrawing run:
//
//   VGTEST_FAIL_ALLOCATION=N     the Nth allocation of the process fails (a
//                                C++ one throws std::bad_alloc)
//   VGTEST_FAULT_C_ALLOCATIONS=1 the C allocations (malloc, calloc, realloc:
//                                the kernel's allocator's among them) are
//                                counted and fail too (null, errno ENOMEM)
//   VGTEST_ALLOCATIONS=PATH      writes the count of the allocations to PATH
//                                as the run ends (as the other tools' hooks)
//   VGTEST_FAULT_TRACE=PATH      writes the callers of the allocation made to
//                                fail to PATH
//   VGTEST_MARKS=PATH            appends "enter ENTRY COUNT" and "leave ENTRY
//                                COUNT" lines to PATH, COUNT the allocations
//                                made so far, around each call of the
//                                kernel's entries listed below (the start of
//                                a model's build, C_mltmi_miopen, and of its
//                                write, C_mltmi_micrnt; the entries that
//                                once let an exception out), and "end COUNT"
//                                as the run ends
//
// It also watches the kernel library's C boundary: an exception thrown
// while a frame of the kernel's was on the stack and caught by the
// program's own code (the kernel did not catch it) has left the kernel
// through one of its C entries, which none may let out. That is said on
// standard error ("an exception left the kernel library through ENTRY"),
// however the run then ends.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alloc_faults.h"
#include "dwgfile.h"
#include "dimension.h"
#include "mltmi.h"
#include "raster.h"
#include "symbols.h"

namespace {

const char* marks_path = nullptr;

// Appends "what entry count" to the marks file (allocating nothing).
void mark(const char* what, const char* entry = "") {
  if (marks_path == nullptr) return;
  char line[128];
  const int n = std::snprintf(line, sizeof line, "%s %s%s%lld\n", what, entry, *entry ? " " : "",
                              static_cast<long long>(vgtest::allocation_count()));
  const int fd = open(marks_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  (void)!write(fd, line, size_t(n));
  close(fd);
}

// The kernel library's load address, and the throw being watched: the
// outermost frame of the kernel's on its stack (the entry it would leave
// through), 0 when none.
const void* kernel_base = nullptr;
void* entry_frame = nullptr;

bool in_kernel(const void* pc) {
  Dl_info info{};
  return kernel_base != nullptr && dladdr(pc, &info) != 0 && info.dli_fbase == kernel_base;
}

_Unwind_Reason_Code note_frame(_Unwind_Context* context, void*) {
  void* pc = reinterpret_cast<void*>(_Unwind_GetIP(context));
  if (in_kernel(pc)) entry_frame = pc;
  return _URC_NO_REASON;
}

using Throw = void (*)(void*, void*, void (*)(void*));
using BeginCatch = void* (*)(void*);
Throw real_throw = nullptr;
BeginCatch real_begin_catch = nullptr;

void write_count() {
  if (std::FILE* f = std::fopen(std::getenv("VGTEST_ALLOCATIONS"), "w")) {
    std::fprintf(f, "%lld\n", static_cast<long long>(vgtest::allocation_count()));
    std::fclose(f);
  }
}

const bool armed = [] {
  Dl_info info{};
  // (The marked entries are wrapped here: another one names the library.)
  if (dladdr(reinterpret_cast<void*>(&C_dwgswap_l), &info) != 0) kernel_base = info.dli_fbase;
  real_throw = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
  real_begin_catch = reinterpret_cast<BeginCatch>(dlsym(RTLD_NEXT, "__cxa_begin_catch"));
  if (const char* c = std::getenv("VGTEST_FAULT_C_ALLOCATIONS"); c && *c == '1') vgtest::fault_c_allocations(true);
  if (const char* trace = std::getenv("VGTEST_FAULT_TRACE")) vgtest::trace_failing_allocation(trace);
  if (const char* n = std::getenv("VGTEST_FAIL_ALLOCATION")) vgtest::fail_allocation(std::atoll(n));
  if ((marks_path = std::getenv("VGTEST_MARKS")) != nullptr) std::atexit([] { mark("end"); });
  if (std::getenv("VGTEST_ALLOCATIONS")) std::atexit(write_count);
  return true;
}();

}  // namespace

extern "C" {

// Every throw: where it comes from.
[[noreturn]] void __cxa_throw(void* thrown, void* type, void (*destroy)(void*)) {
  entry_frame = nullptr;
  _Unwind_Backtrace(note_frame, nullptr);
  real_throw(thrown, type, destroy);
  std::abort();
}

// Every catch: one in the program's own code of an exception thrown inside
// the kernel has let it through a C entry. (A catch inside the kernel that
// throws it on, "throw;", keeps the watch.)
void* __cxa_begin_catch(void* exception) noexcept {
  Dl_info own{}, catcher{};
  if (entry_frame != nullptr && dladdr(__builtin_return_address(0), &catcher) != 0 &&
      dladdr(reinterpret_cast<void*>(&mark), &own) != 0 && catcher.dli_fbase == own.dli_fbase) {
    {
      Dl_info entry{};
      const char* name = dladdr(entry_frame, &entry) != 0 && entry.dli_sname ? entry.dli_sname : "?";
      const char* head = "an exception left the kernel library through ";
      (void)!write(STDERR_FILENO, head, std::strlen(head));
      (void)!write(STDERR_FILENO, name, std::strlen(name));
      (void)!write(STDERR_FILENO, "\n", 1);
    }
    entry_frame = nullptr;
  }
  return real_begin_catch(exception);
}

}  // extern "C"

namespace {

// Calls the kernel's entry `real` between its marks.
template <class R, class... A>
R marked(const char* entry, R (*real)(A...), A... args) {
  struct Leave {
    const char* entry;
    ~Leave() { mark("leave", entry); }
  } leave{entry};
  mark("enter", entry);
  return real(args...);
}

}  // namespace

extern "C" {

#define VGTEST_MARKED(R, entry, params, args) \
  R __real_##entry params;                    \
  R __wrap_##entry params { return marked(#entry, __real_##entry, VGTEST_UNPAREN args); }
#define VGTEST_UNPAREN(...) __VA_ARGS__

VGTEST_MARKED(int32_t, C_mltmi_miopen, (int32_t h, int32_t d), (h, d))
VGTEST_MARKED(int32_t, C_mltmi_micrnt, (int32_t m), (m))
VGTEST_MARKED(int32_t, C_dwgswap, (int32_t dir, int32_t h, int32_t d), (dir, h, d))
VGTEST_MARKED(int32_t, writeG4, (int32_t c, const uint8_t* in, int32_t n, uint8_t* out, int32_t room, int32_t* got),
              (c, in, n, out, room, got))
VGTEST_MARKED(int32_t, C_fksy2_arwajust, (ELMPTR s), (s))
VGTEST_MARKED(int32_t, C_fksy2_mkdatum2,
              (int32_t o, ELMPTR d, const double* at, const char* t, int32_t n, const int32_t* p, int32_t sgt,
               int32_t cc, ELMPTR e),
              (o, d, at, t, n, p, sgt, cc, e))
VGTEST_MARKED(int32_t, C_fksy2_mkdtmtg2,
              (int32_t o, ELMPTR d, const char* t, int32_t n, const int32_t* p, int32_t sgt, int32_t cc),
              (o, d, t, n, p, sgt, cc))
VGTEST_MARKED(void, C_fkdm2_dmtilt, (ELMPTR d, const double* in, double* out, int32_t* r), (d, in, out, r))
VGTEST_MARKED(void, C_fkdm2_movdim, (int32_t o, ELMPTR d, double* to, double* from, int32_t* r),
              (o, d, to, from, r))

}  // extern "C"
