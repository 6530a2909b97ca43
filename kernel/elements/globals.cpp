// Global blocks of the element store, and the blocks of neighbouring areas
// that the element store reads until their owners define them (weak, see
// reduced.h and docs/PENDING.md). All are trivially constructible and zero unless stated.
#include "mltmi.h"
#include "elmstore.h"
#include "drmcm.h"
#include "v2v3.h"
#include "vgparams.h"
#include "neighbour_svc.h"
#include "reduced.h"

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

// Model type of the process (3: current images); set by the drawing-file code.
VGK_REDUCED DRWMODE_BLOCK DRWMODE = {
    .v2v3mode = 3,
};

// Legacy counters of the current model; swapped by C_mltmi_micrnt.
VGK_REDUCED V2V3MD_BLOCK V2V3MD = {};

// Element defaults; set by the drafting parameter presets and the front end.
VGK_REDUCED MODAL_BLOCK MODAL = {};
VGK_REDUCED LWLS2_BLOCK LWLS2 = {};
VGK_REDUCED COLR_BLOCK COLR = {};

VGK_REDUCED MDINF_BLOCK MDINF = {};
VGK_REDUCED VGPF3_BLOCK VGPF3 = {};

// Parts layer switches; set by the parts layer.
VGK_REDUCED PARTSC1_BLOCK PARTSC1 = {};

// Traversal save stack: C_mgoper_rsttrv pushes and pops the class order.
TRVSV_BLOCK TRVSV = {};

// Instance expansion stack (ditolv 0 = the drawing); set by the expansion.
VGK_REDUCED DITSV_BLOCK DITSV = {
    .ditolv = 0,
};
