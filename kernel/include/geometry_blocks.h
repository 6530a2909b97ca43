// Boundary search switches of the geometry's hatching code (defined by
// kernel/standin/pending_geometry.cpp until their owner lands).
#pragma once
#include "vgk_types.h"

struct BOUND_BLOCK {  // boundary search switches
  int32_t flag_search, flag_define, inside, outside, parts_elm;
};
VGK_API BOUND_BLOCK BOUND;

struct BOUND2_BLOCK {
  int32_t bound_count;
};
VGK_API BOUND2_BLOCK BOUND2;
