// The diagnostic lines the kernel and the stand-ins print while they work
// ("QDIMPORT: the work file ... cannot be created", "KZ_Init_SysFile: ...",
// "objects folder ... refused: ..."), and the means by which a tool holds
// them back until it has said its own line.
//
// By default a line is printed at once on its stream, as it always was:
// the plug-in in a real host and the kernel's own tests see no change. A
// tool that judges a run (vghost, vgmdltst, mkdrawing) holds them from its
// start and releases them once it has said the first line of a failure, or
// at its end: the user reads the cause first, the kernel's lines after it.
//
// Invariants:
//   1. Held lines are printed in the order they came, each on its own
//      stream. At most kVgwHeldLines lines of kVgwHeldLineBytes are kept (a
//      longer one is cut, ending in "..."); the lines beyond those are
//      counted and said, in their place, as one line "N more lines".
//   2. Holding, a line held and the release allocate nothing (fixed
//      storage; the release flushes the streams and writes with write(2)),
//      so they work when memory has run out. Lines of several threads are
//      taken under a lock of this file's own.
//   3. A release prints what is held and returns to printing at once. A
//      process that ends by exit() with lines held prints them then.
#pragma once
#include "wintypes.h"

#include <cstdint>

enum VgwTraceStream : int32_t {
  VGW_TRACE_STDOUT = 1,
  VGW_TRACE_STDERR = 2,
};

constexpr int32_t kVgwHeldLines = 32;
constexpr int32_t kVgwHeldLineBytes = 1024;

// One diagnostic line (without its line end) on `stream`: printed at once,
// or held while a tool holds them.
VGW_API void vgw_trace_line(int32_t stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// From now on the lines are held (see the invariants).
VGW_API void vgw_hold_trace_lines(void);
// Prints the lines held, in order, and prints the next ones at once again.
VGW_API void vgw_release_trace_lines(void);

namespace vgw {

// Holds the diagnostic lines while it lives; its end releases them.
class TraceLinesHeld {
 public:
  TraceLinesHeld() { vgw_hold_trace_lines(); }
  ~TraceLinesHeld() { vgw_release_trace_lines(); }
  TraceLinesHeld(const TraceLinesHeld&) = delete;
  TraceLinesHeld& operator=(const TraceLinesHeld&) = delete;
};

}  // namespace vgw
