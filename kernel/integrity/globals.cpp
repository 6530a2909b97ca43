// Global blocks and registers of the model integrity test.
//
// VGDUMP   set by the caller: cmd.address (the level), errlev; err is
//          written by C_dump_errset and read by C_dump_printerr.
// MDLTST   set by KZ_InitUM; mdltst read by the report writer.
// The registers (integrity_int.h) live for the process; the caller resets
// the counter before a run.
#include "integrity_blocks.h"
#include "integrity_int.h"

VGDUMP_BLOCK VGDUMP = {};
MDLTST_BLOCK MDLTST = {};

DumpRegisters g_dump = {
    .file_hdl = nullptr,
    .err_num = 0,
    .no_err = 0,
    .codes = {},
    .chk_value = 1e20,
};
