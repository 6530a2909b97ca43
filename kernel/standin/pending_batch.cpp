// Least forms of the batch conversion front end (docs/PENDING.md): the
// release of a conversion file record and the directory noted at the state
// reset. Delete this file when the batch front end lands.
#include "batch_blocks.h"
#include "kzum.h"
#include "dwgfile.h"

[[gnu::weak]] SBSETC_BLOCK SBSETC = {};

// KZ_DestroyUM with the record's rcode.
[[gnu::weak]] int32_t KZ_Destroy(_kz_convert_file* file) {
  int32_t unused = 0;
  return KZ_DestroyUM(file != nullptr ? &file->rcode : &unused);
}
