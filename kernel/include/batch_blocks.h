// Blocks of the batch conversion front end (defined in
// kernel/batch/globals.cpp).
#pragma once
#include "vgk_types.h"

struct SBSETC_BLOCK {
  char cpath[70];  // current directory noted at the reset, at most 69 characters
};
VGK_API SBSETC_BLOCK SBSETC;
