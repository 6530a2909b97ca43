// Global blocks of the geometry. Each is trivially constructible and is
// initialised statically when the library is loaded.
#include "units.h"

// Unit factors and tolerances. Preset here; the start-up's parameter
// preset and every drawing load set `upi` and `toler`; the boundary
// intersections lower `toler` for one call and restore it.
UNITS_BLOCK UNITS = {
    .upi = 25.4,
    .toler = 0.001,
    .epsw = 0.1,
    .abstol = 5e-05,
    .usrtol1 = 0.0,
};
