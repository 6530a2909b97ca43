// Note, arrow and plot scale parameters read by the element store, the note
// renderer and the front end's reset (defined with the drafting parameters in
// kernel/foundation/profile_globals.cpp).
#pragma once
#include "vgk_types.h"

struct HCPRM_BLOCK {  // note and plot scale parameters
  double ntscal;   // note scale factor
  double arwscl;   // arrow scale factor
  int32_t ntlmck;  // 1: note sizes are not scaled by instance or note scale
  double dashsd;   // plot dash unit length
};
VGK_API HCPRM_BLOCK HCPRM;

