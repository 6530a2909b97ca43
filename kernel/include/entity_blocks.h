// Blocks of the entity structure's group and detail code that other areas
// reset (defined in kernel/entity/globals.cpp).
#pragma once
#include "vgk_types.h"

// GPCOM, the group and display state, is declared with the groups.
#include "group.h"

struct DTCOM_BLOCK {  // detail state of the drafting session
  int32_t all_view_flg;
  int32_t kurdt;  // the current detail number
  int32_t dtluse_available;  // 1: the expansion may rescale member texts
};
VGK_API DTCOM_BLOCK DTCOM;

struct SETAT_BLOCK {  // attribute settings of the drafting session
  int32_t nocopyatr;  // 1: copies do not take the source's attributes
  int32_t nocopyset;  // 1: copies do not take the source's set memberships
};
VGK_API SETAT_BLOCK SETAT;

struct GPRPT_BLOCK {  // repeated group operations
  int32_t dm_mov;     // 1 while a dimension is moved by a repeat
};
VGK_API GPRPT_BLOCK GPRPT;
