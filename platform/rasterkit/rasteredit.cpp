// The raster kit's editing entry (rasterkit.h). This platform has no raster
// file loader of its own: the kernel reads raster files with its own readers
// and gets 25 ("format not handled") for a load here.
#include "rasterkit.h"

namespace {
int32_t (*g_percent)(int32_t) = nullptr;
}

VGRK_API int32_t RasterEdit(int32_t code, void* record) {
  (void)record;
  switch (code) {
    case REDIT_LOAD: return REDIT_NOT_HANDLED;
    case REDIT_FUNCTIONS:
    case REDIT_CLEAR_SELECTION:
    case REDIT_RELEASE: return 0;
    default: return -1;  // no image is ever loaded
  }
}

VGRK_API int32_t rr2v_set_percent_callback(int32_t (*callback)(int32_t percent)) {
  g_percent = callback;
  return 0;
}
