// Link stubs: entry points of display, printing and user-interface layers
// that kernel code calls and that have no task in an import library. Each
// accepts any arguments, does nothing and reports success (0).
// Reads and writes no global block.
#include "linkstubs.h"

#define VGK_DEFINE_LINK_STUB(name) \
  int32_t name(...) { return 0; }
VGK_LINK_STUBS(VGK_DEFINE_LINK_STUB)
#undef VGK_DEFINE_LINK_STUB
