// Least forms of the batch conversion front end (docs/PENDING.md): the
// directory noted at the state reset.
#include "batch_blocks.h"
#include "kzum.h"
#include "dwgfile.h"

[[gnu::weak]] SBSETC_BLOCK SBSETC = {};
