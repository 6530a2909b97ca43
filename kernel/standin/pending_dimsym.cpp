// Least forms of the dimensions, symbols and parts code (docs/PENDING.md):
// the note and plot scale block.
// Delete each when its owner defines it, and this file when none is left.
#include "dimsym_blocks.h"

[[gnu::weak]] HCPRM_BLOCK HCPRM = {
    .ntscal = 1.0,
    .arwscl = 1.0,
    .ntlmck = 1,
    .dashsd = 0.0,
};

