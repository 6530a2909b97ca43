// Kernel memory wrappers and message flags.
//
// Reads IUEVG.iue_mode; reads and writes SUBCORE.
// Invariants:
//   1. SUBCORE.msgflg is 1 exactly when model_full, memory_full or bad_model is 1.
//   2. A failed allocation never stops the process and never prints; the
//      caller sees null and returns its own status, and memory is noted as
//      the machine's fault (machinefault.h) for the tools to say.
#include "subcore.h"
#include "iuevg.h"
#include "win/machinefault.h"
#include <cerrno>
#include <cstdint>
#include <cstdlib>

static int32_t fail_countdown;  // 0: no fault injection

static bool subcore_should_fail() {
  if (fail_countdown <= 0) return false;
  return --fail_countdown == 0;
}

void vgk_subcore_fail_after(int32_t n) { fail_countdown = n < 0 ? 0 : n; }

// Memory that could not be had: the kernel's flag, and the machine's
// fault noted for the tools (a size below 0 is no want of memory).
static void ran_out(int32_t size) {
  C_subcore_msgflg(4);
  if (size >= 0) vgw_note_machine_fault(VGW_MACHINE_MEMORY, "the kernel's allocator");
}

void* C_subcore_malloc(int32_t size) {
  void* p = (size < 0 || subcore_should_fail()) ? nullptr : std::malloc(size > 0 ? size_t(size) : 1);
  if (!p) ran_out(size);
  return p;
}

void* C_subcore_realloc(void* ptr, int32_t size) {
  void* p = (size < 0 || subcore_should_fail()) ? nullptr : std::realloc(ptr, size > 0 ? size_t(size) : 1);
  if (!p) ran_out(size);
  return p;
}

void C_subcore_free(void* ptr) { std::free(ptr); }

void vgk_subcore_note_errno(void) {
  if (errno == ENOMEM) C_subcore_msgflg(4);
}

static void subcore_recount() {
  SUBCORE.msgflg = (SUBCORE.model_full | SUBCORE.memory_full | SUBCORE.bad_model) ? 1 : 0;
}

int32_t C_subcore_msgflg(int32_t iopt) {
  const int16_t opt = int16_t(iopt);
  const bool frozen = IUEVG.iue_mode != 0;
  switch (opt) {
    case 0: SUBCORE = SUBCORE_FLAGS{}; return 0;
    case 1: return SUBCORE.msgflg;
    case 3: return SUBCORE.model_full;
    case 5: return SUBCORE.memory_full;
    case 7: return SUBCORE.bad_model;
    default: break;
  }
  if (frozen) return 0;
  switch (opt) {
    case 2: SUBCORE.model_full = 1; break;
    case 4: SUBCORE.memory_full = 1; break;
    case 6: SUBCORE.bad_model = 1; break;
    case 8: SUBCORE.model_full = 0; break;
    case 9: SUBCORE.memory_full = 0; break;
    case 10: SUBCORE.bad_model = 0; break;
    default: return 0;
  }
  subcore_recount();
  return 0;
}
