// Kernel memory wrappers and the process-wide message flags.
//
// Every kernel allocation goes through C_subcore_malloc / C_subcore_realloc,
// which raise the memory-full flag when the allocator fails. The element
// store raises model-full through C_subcore_msgflg(2). Flags are only
// raised inside the system; a front end reads and clears them.
#pragma once
#include "vgk_types.h"

// Flag block; see kernel/foundation/globals.cpp for who sets each field.
struct SUBCORE_FLAGS {
  int32_t msgflg;       // 1 while any of the three flags below is set
  int32_t model_full;   // a model image had no room
  int32_t memory_full;  // an allocation failed
  int32_t bad_model;    // a model image was found damaged
};
VGK_API SUBCORE_FLAGS SUBCORE;

VGK_API void* C_subcore_malloc(int32_t size);
VGK_API void* C_subcore_realloc(void* ptr, int32_t size);
VGK_API void C_subcore_free(void* ptr);
VGK_API int32_t C_subcore_msgflg(int32_t iopt);
// After a platform call that failed: raises the memory-full flag when it
// failed for lack of memory (errno ENOMEM), as a failed allocation does.
VGK_API void vgk_subcore_note_errno(void);

#ifdef __cplusplus
// Watches the memory-full flag over a call whose failure on memory must be
// told apart: the flag is lowered while it lives and raised again when it
// goes if it was up before. ran_out() says whether memory ran out since it
// was made (never while the flags are frozen, when nothing raises them).
class VgkMemoryWatch {
 public:
  VgkMemoryWatch() : up_before_(C_subcore_msgflg(5) == 1) {
    (void)C_subcore_msgflg(9);
    watched_ = C_subcore_msgflg(5) == 0;
  }
  ~VgkMemoryWatch() {
    if (up_before_) (void)C_subcore_msgflg(4);
  }
  VgkMemoryWatch(const VgkMemoryWatch&) = delete;
  VgkMemoryWatch& operator=(const VgkMemoryWatch&) = delete;
  bool ran_out() const { return watched_ && C_subcore_msgflg(5) == 1; }

 private:
  bool up_before_;
  bool watched_ = false;
};
#endif

// Test hook: fail the N-th allocation from now (1 = the next one); 0 turns
// fault injection off. Not exported from the kernel library's interface
// description, but linked in so tests can reach it.
VGK_API void vgk_subcore_fail_after(int32_t n);
