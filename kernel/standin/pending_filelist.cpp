// Least form of the drawing-name check of the file-list utilities
// (docs/PENDING.md): every name is taken as valid and distinct.
#include "drmcall.h"

[[gnu::weak]] int32_t C_flut_dupmemck(int32_t, int32_t, int32_t, const char*) { return 0; }
