// Settings of the model integrity test (defined by
// kernel/standin/pending_integrity.cpp until the integrity test lands).
#pragma once
#include "vgk_types.h"

struct MDLTST_BLOCK {  // model test settings
  int32_t model_type;
  double txtht, txvspc;
  int32_t mdltst;
  int32_t option[50];
};
VGK_API MDLTST_BLOCK MDLTST;
