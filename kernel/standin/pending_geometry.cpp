// Least forms of the geometry's unbuilt parts (docs/PENDING.md): the
// boundary search blocks. Delete each when the geometry defines it, and
// this file when none is left.
#include "geometry/geom_deps.h"
#include "geometry_blocks.h"
#include "neighbour_svc.h"
#include "selstack.h"
#include <cmath>
#include <cstring>

// ---- boundary search ---------------------------------------------------------------------------

[[gnu::weak]] BOUND_BLOCK BOUND = {};
[[gnu::weak]] BOUND2_BLOCK BOUND2 = {};
