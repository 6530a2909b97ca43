// Blocks of the entity structure's group and detail code that other areas
// reset (defined by kernel/standin/pending_entity.cpp until their owner lands).
#pragma once
#include "vgk_types.h"

struct GPCOM_BLOCK {  // group and display state of the drafting session
  double tscale[2];
  char aplnam[8];
  int32_t drug_status, drug_display, mirror, trap_mode;
  int32_t group_mode[1000][4];  // per model slot
  int32_t layer_gp_vu_mode, save_units;
};
VGK_API GPCOM_BLOCK GPCOM;

struct DTCOM_BLOCK {  // detail state of the drafting session
  int32_t all_view_flg;
};
VGK_API DTCOM_BLOCK DTCOM;
