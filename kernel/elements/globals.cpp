// Global blocks of the element store. All are trivially constructible and
// zero unless stated. The blocks of neighbouring areas that the element
// store reads are defined by their owners.
#include "trelem.h"
#include "mltmi.h"
#include "elmstore.h"
#include "drmcm.h"
#include "v2v3.h"
#include "vgparams.h"
#include "neighbour_svc.h"
#include "elements_blocks.h"

// The model table. mdmax is 1000 at load (all slots searched); opened and
// closed by C_mltmi_miopen/miclos; cmno/amno set by micrnt/miactv.
MD_BLOCK MD = {
    .mdmax = 1000,
    .mdcnt = 0,
    .cmno = 0,
    .amno = 0,
    .umno = 0,
    .mddir = {},
    .fname = {},
};

// Counters of the current model: loaded and saved by C_mltmi_micrnt,
// advanced by the stores; mtravs/mwhich/travsv/mlist by the walks.
MODEL_BLOCK MODEL = {};

// Word views of the current model: set by C_mltmi_micrnt and on growth,
// emptied when the current model closes.
VGK_WORDVIEW MD4H = {.base = nullptr, .len = 0};
VGK_WORDVIEW MD2H = {.base = nullptr, .len = 0};
VGK_WORDVIEW MD4D = {.base = nullptr, .len = 0};
VGK_WORDVIEW MD2D = {.base = nullptr, .len = 0};

// Model traversal list: set by C_mltmi_miinit/mitrvs/mitrve.
MIMG1_BLOCK MIMG1 = {};

// Embedded-object storage per model: C_mltmi_ssdset.
objdata Ole_ObjectData[1001] = {};

// Drawing-management template: filled by the data manager and the loader.
DRMCM_REC DRMCM = {};

// Traversal save stack: C_mgoper_rsttrv pushes and pops the class order.
TRVSV_BLOCK TRVSV = {};

// Hidden-line switch of the element transform: set for one call of a mode
// of 1000 to 1999 or by C_mgrpl_sthdkeep.
TRELEM_BLOCK TRELEM = {};

// Model control switches: reset per drawing by the import's state reset;
// temp_pack decides the purges of the data compaction.
MDLCTL_BLOCK MDLCTL = {
    .temp_pack = 0,
    .work_table = 0,
};

// Switches of the drawing management: no_volchk 1 skips its volume check;
// reset to 0 by the front end for every drawing.
DRM_BLOCK DRM = {.no_volchk = 0};
