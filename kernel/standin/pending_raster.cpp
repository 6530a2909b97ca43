// Least forms of the raster images' picture access calls (docs/PENDING.md):
// they answer 2, as the interface does while it is not initialised. Delete
// this file when the access interface lands.
#include "raster.h"

extern "C" {

[[gnu::weak]] int32_t VG_getpic(int32_t, int32_t, int32_t, V4PICTURE*) { return 2; }
[[gnu::weak]] int32_t VG_cgpic(int32_t, int32_t, int32_t, V4PICTURE*, const uint8_t*) { return 2; }
[[gnu::weak]] int32_t VG_addpic(int32_t, int32_t, V4PICTURE*, const uint8_t*, int32_t*) { return 2; }
[[gnu::weak]] int32_t VG_budel(int32_t, int32_t, const int32_t*) { return 2; }

}  // extern "C"
