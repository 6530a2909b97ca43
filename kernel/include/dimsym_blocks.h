// Note and plot scale parameters of the dimensions, symbols and parts code
// (defined by kernel/standin/pending_dimsym.cpp until their owner lands).
#pragma once
#include "vgk_types.h"

struct HCPRM_BLOCK {  // note and plot scale parameters
  double ntscal;   // note scale factor
  double arwscl;   // arrow scale factor
  int32_t ntlmck;  // 1: note sizes are not scaled by instance or note scale
  double dashsd;   // plot dash unit length
};
VGK_API HCPRM_BLOCK HCPRM;

