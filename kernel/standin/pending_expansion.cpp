// Least form of the instance expansion's stack (docs/PENDING.md): level 0,
// the drawing itself. Delete this file when the expansion stack lands.
#include "neighbour_svc.h"

[[gnu::weak]] DITSV_BLOCK DITSV = {
    .ditolv = 0,
};
