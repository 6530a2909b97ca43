// Least forms of element-store blocks that no element-store code defines
// yet (docs/PENDING.md). Delete each when the element store defines it.
#include "elements_blocks.h"

// Model control switches the state reset writes.
[[gnu::weak]] MDLCTL_BLOCK MDLCTL = {};
