// Least forms of the parts layer (docs/PENDING.md): the tags of a transfer.
// Delete this file when the parts layer lands.
#include "elmstore.h"
#include "neighbour_svc.h"

// ---- services of the part transfer ----------------------------------------------------

// No tags are carried.
[[gnu::weak]] void C_parts_transtag(int32_t, int32_t, ELMPTR) {}
