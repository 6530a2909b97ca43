// Global blocks of the kernel foundation. Each is trivially constructible
// and starts at zero when the library is loaded.
#include "subcore.h"
#include "ditsv.h"
#include "iuevg.h"
#include "units.h"

// Raised by the allocation wrappers (memory_full), the element store's
// model-full checks (model_full) and the load checks (bad_model); cleared
// only by C_subcore_msgflg.
SUBCORE_FLAGS SUBCORE = {
    .msgflg = 0,
    .model_full = 0,
    .memory_full = 0,
    .bad_model = 0,
};

// Set by the element and picture access interface when it drives the kernel.
IUEVG_BLOCK IUEVG = {
    .iue_mode = 0,
    .aplcode = 0,
    .redraw = 0,
    .ac_flg = 0,
};

// ---- System services ---------------------------------------------------------
#include "prodinit.h"
#include "syscode.h"
#include "sysmem.h"
#include "sysfile.h"
#include "sysenv.h"

// Code page forced by the caller through SYS_code_set_nlslang; -1 selects
// the system's ANSI code page.
int32_t nls_codetype = -1;

// Product information: fixed version numbers and the build date.
_prodver PRODVER = {
    .version = 5,
    .release = 2,
    .modification = 1,
    .date = __DATE__,
};

// Bit masks, most significant bit first (read by SYS_mem_zsetb and the
// element store's flag words).
const uint8_t SYS_charBits[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};
const uint16_t SYS_shortBits[16] = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0x0100,
                                    0x0080, 0x0040, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};
const uint32_t SYS_longBits[32] = {
    0x80000000u, 0x40000000u, 0x20000000u, 0x10000000u, 0x08000000u, 0x04000000u, 0x02000000u, 0x01000000u,
    0x00800000u, 0x00400000u, 0x00200000u, 0x00100000u, 0x00080000u, 0x00040000u, 0x00020000u, 0x00010000u,
    0x00008000u, 0x00004000u, 0x00002000u, 0x00001000u, 0x00000800u, 0x00000400u, 0x00000200u, 0x00000100u,
    0x00000080u, 0x00000040u, 0x00000020u, 0x00000010u, 0x00000008u, 0x00000004u, 0x00000002u, 0x00000001u,
};

// Code of the last library service (SYS_mem_load, SYS_mem_symfind).
int32_t dllError = 0;

// Reason of the last failure of the file, directory, drive and process
// services (SYS_FERR_* of sysfile.h); 0 after a successful call.
int32_t fileError = 0;

// Process table of SYS_proc_invoke and SYS_proc_system: handles of started
// processes, -1 in a free slot; emptied by SYS_proc_wait and slot by slot by
// SYS_proc_1wait.
intptr_t PID[SYS_PROC_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t nPID = 0;

// Unit factors and tolerances. Preset here; the start-up's parameter
// preset and every drawing load set `upi` and `toler`; the boundary
// intersections lower `toler` for one call and restore it.
UNITS_BLOCK UNITS = {
    .upi = 25.4,
    .toler = 0.001,
    .epsw = 0.1,
    .abstol = 5e-05,
    .usrtol1 = 0.0,
};

// The instance expansion stack: pushed and popped by the expanding walks of
// the element store and the nesting check, raised by the part mirror, reset
// to level 0 by the drawing-surface reset and the front end's reset (which
// also sets ditomx 10 and ditcol 1). Level 0 at load.
DITSV_BLOCK DITSV = {
    .ditolv = 0,
    .ditomx = 0,
    .ditcol = 0,
    .ditopt = {},
    .ditocd = {},
    .ditowh = {},
    .ditomr = {},
};
