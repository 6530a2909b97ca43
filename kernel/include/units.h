// The shared block of unit factors and geometric tolerances.
//
// UNITS is read by all plane geometry. The start-up presets it; loading a
// drawing sets `upi` and `toler` from the drawing; a few boundary
// operations lower `toler` for the length of one call and restore it.
// Defined in kernel/geometry/globals.cpp.
#pragma once
#include "vgk_types.h"

struct UNITS_BLOCK {
  double upi;      // drawing units per inch (preset 25.4)
  double toler;    // distance tolerance of the model, drawing units (preset 0.001)
  double epsw;     // preset 0.1
  double abstol;   // tolerance of cosines, cross products, determinants (preset 5e-05)
  double usrtol1;  // preset 0
};
VGK_API UNITS_BLOCK UNITS;
