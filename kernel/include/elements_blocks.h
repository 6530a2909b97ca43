// Model control switches of the element store that the state reset writes
// (defined in kernel/elements/globals.cpp).
#pragma once
#include "vgk_types.h"

struct MDLCTL_BLOCK {
  int32_t temp_pack;
  int32_t work_table;
};
VGK_API MDLCTL_BLOCK MDLCTL;
