// Least forms of the version-2 model image of the drawing-file code
// (docs/PENDING.md): the process's model type, the legacy counters and size
// account, the legacy blocks the state reset writes, and the version-2
// line-style check. Delete this file when the version-2 image lands.
#include "elmstore.h"
#include "kzum.h"
#include "neighbour_svc.h"
#include "v2v3.h"

// Model type of the process (3: current images); set by the drawing-file code.
[[gnu::weak]] DRWMODE_BLOCK DRWMODE = {
    .v2v3mode = 3,
};

// Legacy counters of the current model; swapped by C_mltmi_micrnt.
[[gnu::weak]] V2V3MD_BLOCK V2V3MD = {};


// The legacy size account always has room.
[[gnu::weak]] void C_V2_v2flck(int32_t, int32_t, int32_t, int32_t* iret) { *iret = 0; }
[[gnu::weak]] void C_V2_mdlen1(int32_t, int32_t, int32_t, const int32_t*, int32_t* hlen, int32_t* dlens,
                               int32_t* dlend) {
  *hlen = *dlens = *dlend = 0;
}
[[gnu::weak]] int32_t C_V2_v2acnt(int32_t, int32_t, int32_t, int32_t) { return 0; }
[[gnu::weak]] int32_t C_V2_v2dchk() { return 0; }

