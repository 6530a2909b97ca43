// Least form of the access interface's element delete (docs/PENDING.md): it
// answers 2, as the interface does while it is not initialised. Delete this
// file when the delete call lands.
#include "raster.h"

extern "C" {

[[gnu::weak]] int32_t VG_budel(int32_t, int32_t, const int32_t*) { return 2; }

}  // extern "C"
