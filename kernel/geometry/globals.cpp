// Global blocks of the geometry. Each is trivially constructible and is
// initialised statically when the library is loaded.
#include "geom_telem.h"
#include "geometry_blocks.h"

// Work values of the element transform: all fields set by C_geom_telem at
// its start, `angle` reset for circles and `ofset` for lines during it,
// `top_flag` cleared only while a part's contents are transformed.
GEOM_TELEM_BLOCK GEOM_TELEM = {
    .scalef = 1.0,
    .angle = 0.0,
    .oldang = 0.0,
    .newang = 0.0,
    .ofset = 0.0,
    .top_flag = 1,
};

// Hatch-pattern state: set by every area fill read or drawn.
SRPAT_BLOCK SRPAT = {};

// Unit ratios of the pattern drawing: no family is too dense to draw
// (upsize 0); a negative first dash ends a pattern (upr44 1).
MMDTA_BLOCK MMDTA = {.upsize = 0.0, .upr44 = 1.0};

// Boundary search switches and the boundary count: set by the front end's
// reset for every drawing (flag_search 8071, inside 1).
BOUND_BLOCK BOUND = {.flag_search = 8071, .flag_define = 0, .inside = 1, .outside = 0, .parts_elm = 0};
BOUND2_BLOCK BOUND2 = {.bound_count = 0};
