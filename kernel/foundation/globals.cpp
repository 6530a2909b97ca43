// Global blocks of the kernel foundation. Each is trivially constructible
// and starts at zero when the library is loaded.
#include "subcore.h"
#include "iuevg.h"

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
};
