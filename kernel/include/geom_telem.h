// The element transform: moves one stored element of any kind from one
// axis system into another, in place in the element store, with its
// hidden-line pieces. Axis data are {x, y, cos, sin, scale} (geometry.h).
//
// Process-global state: the work block GEOM_TELEM below, overwritten by
// every C_geom_telem; element transforms may not run concurrently or
// re-enter, except through a part's content transform, which `top_flag`
// keeps from transforming the part's contents twice.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

struct GEOM_TELEM_BLOCK {
  double scalef;     // new scale / old scale of the current transform
  double angle;      // new axis angle - old axis angle (radians); for a
                     // circle, the start-angle change actually applied
  double oldang;     // angle of the old axis direction (radians)
  double newang;     // angle of the new axis direction (radians)
  double ofset;      // tangent-parameter shift of the last line handled
  int32_t top_flag;  // 1 unless a part's contents are being transformed
};
VGK_API GEOM_TELEM_BLOCK GEOM_TELEM;

// Transforms the element in place; reports nothing (element-store
// statuses are not looked at).
VGK_API void C_geom_telem(const double* axsold, const double* axsnew, ELMPTR elmptr);
// Transforms the hidden-line pieces of a line or circle with the work
// values of the running transform: 0 done, 1 not a line or circle, 2 no
// pieces, 3 no memory, 4 pieces unreadable, 5 pieces not stored.
VGK_API int32_t C_geom_telemhd(ELMPTR elmptr);
