// Model control switches of the element store that the state reset writes
// (defined by kernel/standin/pending_elements.cpp until the element store defines it).
#pragma once
#include "vgk_types.h"

struct MDLCTL_BLOCK {
  int32_t temp_pack;
  int32_t work_table;
};
VGK_API MDLCTL_BLOCK MDLCTL;
