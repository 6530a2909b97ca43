// The instance expansion stack, shared by the element store's expanding
// walk, the nesting check, the area-fill extents, the part mirror and the
// drawing-surface reset. Defined in kernel/foundation/globals.cpp.
#pragma once
#include "vgk_types.h"

// Walks stay inside the current owner while ditolv is above 0.
struct DITSV_BLOCK {
  int32_t ditolv;       // current level, 0 the drawing itself
  int32_t ditomx;       // level limit word (10 after the front end's reset)
  int32_t ditcol;       // colour word (1 after the front end's reset)
  int32_t ditopt[100];  // level n (entry n-1): the instance element
  int32_t ditocd[100];  // the owner walked inside it
  int32_t ditowh[100];  // the class position to resume at
  int32_t ditomr[100];  // 1 when the level is mirrored
};
VGK_API DITSV_BLOCK DITSV;

// True when instance level l (1 and down; level n is entry n - 1) is
// mirrored; the drawing itself (level 0) never is.
inline bool vgk_ditto_level_mirrored(int32_t l) { return l >= 1 && l <= 100 && DITSV.ditomr[l - 1] == 1; }
