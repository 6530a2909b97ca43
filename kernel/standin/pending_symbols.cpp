// Least forms of the symbol and detail code that the part transfer calls
// (docs/PENDING.md). Delete each when the symbol code defines it.
#include "neighbour_svc.h"

// The detail symbol tables of a transfer are not merged.
[[gnu::weak]] void C_fkdt1_dtsmtr() {}
[[gnu::weak]] void C_fkdt1_dtsmtr2() {}
