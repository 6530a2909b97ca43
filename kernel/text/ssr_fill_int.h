// Shared by the fill and its outline clipping.
#pragma once
#include "ssrfill.h"

// Centre and angles of the arc from p0 through p1 to p2 (device y grows
// downward: a point at angle a is (cx + r cos a, cy - r sin a)), with
// a1 < a2 running through p1. False when the points lie in a row.
bool ssr_arc_of(const double* p0, const double* p1, const double* p2, _DT_ARC* arc);
