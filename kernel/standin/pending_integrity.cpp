// Least form of the model integrity test's settings block (docs/PENDING.md):
// the fields the state reset writes. Delete this file when the integrity
// test lands.
#include "integrity_blocks.h"

[[gnu::weak]] MDLTST_BLOCK MDLTST = {};
