// vgmdltst_faults: vgmdltst itself, with a fault the test chooses made at one
// of two kernel calls (the linker's --wrap puts the functions here in their
// place). The setting VGMDLTST_FAULT names it:
//   load-own-oom  the first allocation inside vgk_qdimport_load_own throws
//                 std::bad_alloc (the allocation fault hook, alloc_faults.h)
//   SIGINT, SIGTERM  the process sends itself that signal where the raster
//                 record is read from its copy, the copy whole on disk
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "alloc_faults.h"

namespace {

bool fault_is(const char* name) {
  const char* fault = std::getenv("VGMDLTST_FAULT");
  return fault && std::strcmp(fault, name) == 0;
}

}  // namespace

extern "C" int32_t __real_vgk_qdimport_load_own(const char* filename);
extern "C" int32_t __real_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                            const char* group, const char* user, const char* dwgid);

extern "C" int32_t __wrap_vgk_qdimport_load_own(const char* filename) {
  if (fault_is("load-own-oom")) vgtest::fail_allocation(1);
  const int32_t loaded = __real_vgk_qdimport_load_own(filename);
  vgtest::clear_allocation_fault();
  return loaded;
}

extern "C" int32_t __wrap_C_raster_rstrread(int32_t fsys, int32_t mno, const char* host, const char* vol,
                                            const char* group, const char* user, const char* dwgid) {
  if (fault_is("SIGINT")) kill(getpid(), SIGINT);
  if (fault_is("SIGTERM")) kill(getpid(), SIGTERM);
  return __real_C_raster_rstrread(fsys, mno, host, vol, group, user, dwgid);
}
