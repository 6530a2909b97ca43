// Least form of the integrity test's level 6 (the repair options), until
// the integrity repair and rebuild land (docs/PENDING.md).
#include "integrity_blocks.h"

// Runs no option and finds nothing.
[[gnu::weak]] int32_t C_dump_test_level_4() { return 0; }
