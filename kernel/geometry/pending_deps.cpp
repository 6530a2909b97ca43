// Stand-ins for functions of other kernel areas that the geometry calls
// before those areas exist. Each is a weak definition, so the owning
// area's real function replaces it at link time without further edits;
// each has a row in docs/PENDING.md and is removed once its area lands.
//
// Reads and writes no global.
#include "geom_deps.h"

// No volume table yet: no volume has a name.
[[gnu::weak]] char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t opt) { return nullptr; }
