// Least forms of the import's converter services (docs/PENDING.md): the
// colour-map clear and the members of a file converted member by member.
// Delete each when its owner defines it.
#include "kzum.h"
#include "placeholders.h"
#include "qdconvert.h"

[[gnu::weak]] void KZ_clrtbl_ClearData(void) {}

// No drafting file is converted member by member yet: no members, and the
// record is left as it is.
[[gnu::weak]] int32_t KZ_OverlayUM_get_memberNum(void) { return 0; }
[[gnu::weak]] int32_t KZ_OverlayUM_GetResult(int32_t, int32_t, _kz_convert_file*) { return 1; }
