// Least forms of the parts layer (docs/PENDING.md): the linked-part data
// and the tags of a transfer.
// Delete this file when the parts layer lands.
#include "elmstore.h"
#include "geometry/geom_deps.h"
#include "neighbour_svc.h"
#include "drmcall.h"

// No drawing carries part links yet: nothing unresolved, nothing to load.
[[gnu::weak]] int32_t C_parts_aplsvdat(int32_t, const char*, const char*, const char*, int32_t) { return 0; }

// ---- services of the part transfer ----------------------------------------------------

// No tags are carried.
[[gnu::weak]] void C_parts_transtag(int32_t, int32_t, ELMPTR) {}
