// Global blocks of the entity structure that the element store uses.
// Trivially constructible; zero unless stated.
#include "entity_svc.h"
#include "cel_blocks.h"
#include "ovut2.h"
#include "meqry.h"

// Cell index per model slot: built by C_cel_mkcel and the cell operations,
// freed by C_cel_frcel (model close and rebuild).
AVWCHK_ENTRY AVWCHK[1000] = {};
DTLCHK_ENTRY DTLCHK[1000] = {};
AVWDTL_ENTRY AVWDTL[1000] = {};

// Check cells of a transfer: filled by C_cel_adcelinf, freed by
// C_cel_frcelall.
CELCHK_BLOCK CELCHK = {
    .cell_head = nullptr,
    .celcnt = 0,
};

// Overlay state: reset by C_ovut2_ovinitia before a drawing is loaded,
// filled by the loader and the overlay operations.
OVLY_BLOCK OVLY = {};
FKOVY2_BLOCK FKOVY2 = {};
FKOVY3_BLOCK FKOVY3 = {};

// System-symbol bookkeeping of the active model: rebuilt by C_init1_intsym,
// kept by the symbol-table operations.
SYDTA_BLOCK SYDTA = {
    .ssyptr = 0,
    .ssylen = 0,
    .ssymax = 1500,
    .ssyuse = 0,
    .curidx = 0,
    .nxtidx = 0,
    .no_pack = 0,
    .symsw1 = 0,
};
