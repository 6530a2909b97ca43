// Helpers of the element transform shared with the record transforms of
// the structure updates (area-private).
#pragma once
#include "vgk_types.h"

// A tangent parameter beyond +-1e20 becomes +-1e20.
double geom_telem_clamp_param(double t);
// Moves a line block {a, b, d, t1, t2} from one axis frame into another:
// the foot point as a point, the normal as a direction when `turn` (made a
// unit vector again, axis-parallel normals snapped exactly), t = shift +
// scale * t. Returns the shift, the new parameter of the foot point.
double geom_telem_line_block(double* blk, const double* axsold, const double* axsnew, double scale, bool turn);
