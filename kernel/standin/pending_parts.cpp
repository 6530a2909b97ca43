// Least forms of the parts layer (docs/PENDING.md): leaving part-model
// mode, the part transfer, the shared flag and the linked-part data.
// Delete this file when the parts layer lands.
#include "elmstore.h"
#include "geometry/geom_deps.h"
#include "neighbour_svc.h"
#include "drmcall.h"

// ---- switches ----------------------------------------------------------------------

[[gnu::weak]] int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no) {
  if (adm_no == MD.cmno && vgk_model_valid(adm_no)) {
    MODEL.mcurp = 0;
    MODEL.stoelm_ph = 0;
  }
  (void)iopt;
  return 0;
}

// ---- part move --------------------------------------------------


// ---- parts information and default drawing ------------------------------------------------


// Linked parts count as not used.

// ---- copies -----------------------------------------------------------------------------

// No conversion owner.
[[gnu::weak]] void C_parts_gtcnvelm(ELMPTR* owner) { *owner = ELMPTR{0, 0}; }
// Parts are never shared.
[[gnu::weak]] int32_t C_parts_gtshared(void) { return 0; }


// No drawing carries part links yet: nothing unresolved, nothing to load.
[[gnu::weak]] int32_t C_parts_aplsvdat(int32_t, const char*, const char*, const char*, int32_t) { return 0; }

// ---- services of the part transfer ----------------------------------------------------

// No tags are carried; holder colours stay as read.
[[gnu::weak]] void C_parts_transtag(int32_t, int32_t, ELMPTR) {}
[[gnu::weak]] void C_parts_setphcol(ELMPTR) {}
