// The machine's faults met on the way: why a step failed when the cause
// was the machine (memory, open files, disk space, a permission of the
// system's own files, a library or module that cannot be loaded) and not
// the bytes of a drawing.
//
// Whatever meets such a failure notes it here, deep as it is (the loader,
// the libraries loaded on first use, the settings store, the file calls,
// the store client); the few statuses a layer passes up cannot carry its
// words. A tool that is about to give a verdict on a drawing (damaged, not
// a drafting file, unmendable) asks first: a fault noted since the step
// began is the cause, said as the machine's, never as the drawing's.
//
// Invariants:
//   1. The first fault noted since the last clear is kept (the root cause;
//      later ones are often its consequences) with its words, cut to fit.
//   2. Noting allocates nothing and takes no lock that an allocation may
//      hold: it works when memory has run out. It is safe from any thread.
//   3. A cause of 0 (none) is never noted.
//   4. Every clear begins a new step: the step's number
//      (vgw_machine_fault_step) grows by one, so that what failed in one
//      step for a cause that may pass (a library that could not be loaded)
//      is tried again in the next (the next import of a host that runs
//      long), not at every call of the same step.
#pragma once
#include "wintypes.h"

#include <cstddef>
#include <cstdint>

enum VgwMachineCause : int32_t {
  VGW_MACHINE_NONE = 0,
  VGW_MACHINE_MEMORY = 1,       // memory or the address space ran out
  VGW_MACHINE_DESCRIPTORS = 2,  // the process or the system may open no more files
  VGW_MACHINE_DISK = 3,         // no space left on the device, or the quota is used up
  VGW_MACHINE_PERMISSION = 4,   // a file or folder of the system's own cannot be reached
  VGW_MACHINE_LIBRARY = 5,      // a library or module cannot be loaded (the words are the loader's)
};

// Notes that a step failed for `cause` (not VGW_MACHINE_NONE), told by
// `words` ("libtiff.so.6: libwebp.so.7: cannot open shared object file"),
// unless a fault is noted already.
VGW_API void vgw_note_machine_fault(int32_t cause, const char* words);
// The cause of the fault noted since the last clear (VGW_MACHINE_NONE when
// none), with its words in `words` (`size` bytes, may be 0).
VGW_API int32_t vgw_machine_fault(char* words, size_t size);
// Forgets the fault noted: a step about to be judged begins.
VGW_API void vgw_clear_machine_fault(void);
// The number of the step begun by the latest clear (0 before the first).
VGW_API uint64_t vgw_machine_fault_step(void);
// The machine's cause of a failed host call's errno: ENOMEM memory,
// EMFILE and ENFILE open files, ENOSPC and EDQUOT disk space; else none.
VGW_API int32_t vgw_errno_machine_cause(int error);
// Notes the failure of `what` ("open VGRAPH5.SYS") with `error`, when the
// errno is a machine's cause; the words are `what` and the error's text.
// The cause noted, or VGW_MACHINE_NONE.
VGW_API int32_t vgw_note_errno_fault(int error, const char* what);
