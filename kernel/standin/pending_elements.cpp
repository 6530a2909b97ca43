// Least forms of element-store blocks that no element-store code defines
// yet (docs/PENDING.md). Delete each when the element store defines it.
#include "elements_blocks.h"
#include "elmstore.h"
#include "elements/elmstore_int.h"

#include "drmcall.h"

// The header area is left as it is.
[[gnu::weak]] void C_mgrpl_hdpack(int32_t, int32_t* iret) { *iret = 0; }
