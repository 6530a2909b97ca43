// The dimension code's work blocks. DMQCK holds the quick-dimension values
// (static initial values); DMSPC and DMTXT are work areas that each
// operation fills before it reads them (zero at load).
#include "dimension.h"

DMQCK_BLOCK DMQCK = {
    .mode = 0,
    .multi = 0,
    .autosp = 8.0,
    .islant = 0,
    .icomma = 0,
    .length = 0.0,  // set by the break operation
};

DMSPC_BLOCK DMSPC = {};  // primitive table: last group filled
DMTXT_BLOCK DMTXT = {};  // parts of the last text split or built
int32_t savldr = 0;  // set by the leader change
