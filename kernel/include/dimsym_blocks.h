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

// Dimension and symbol services of the transform post-processing (least
// forms in kernel/standin/pending_dimsym.cpp).
#include "elmstore.h"
VGK_API void C_fksy2_chgblnsz(ELMPTR balloon, double blnsize);
// The arrow point of an arrow pointing at a mark, recomputed from the mark.
VGK_API void C_fksy2_ptxdlt(const double* mark, double* arrow_point);
// Checks an arrow compound's point against its mark; 2 when it lies off it.
VGK_API int32_t C_fksy2_arwptchk(ELMPTR cmpptr);
