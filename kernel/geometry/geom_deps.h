// Functions of other kernel areas that the geometry calls, declared here
// until those areas publish their headers. Every one whose own area does
// not define it yet has a stand-in in pending_deps.cpp and a row in
// docs/PENDING.md.
#pragma once
#include "vgk_types.h"

// Data manager: name texts of a volume-table row (option 0: the volume's
// name); null when the row has none.
VGK_API char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t opt);
