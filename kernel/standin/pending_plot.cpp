// Least form of the plot definitions' feature test (docs/PENDING.md): plot
// definitions count as not used. Delete this file when the plot definitions
// land.
#include "neighbour_svc.h"

[[gnu::weak]] int32_t C_fkpl1_xmpldfc(int32_t opt) { return (void)opt, 0; }
