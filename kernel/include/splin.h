// Stored form of a spline element (type 15): a chain of bays, each a cubic
// segment with end points, end tangents and weight data.
//
// Payload doubles 0-3: the trim range {start bay, u, end bay, u}. Sub types
// 0 general, 1 ellipse, 4 stored bays: bay k's ten stored doubles from
// payload double 10k - 6 (start point, start tangent, four weights, end
// tangent), its end point being the next bay's start point. Sub type 2
// offset spline: double 4 the offset distance, word 10 the header pointer
// of the parent whose bays it shares. Sub type 3 line-spline: from double
// 4, n + 1 points; payload 4n + 12 words.
//
// A bay is read and written as BAYDTA: 12 doubles {P0 x, y; T0 x, y; w0,
// w0', w1, w1'; T1 x, y; P1 x, y}.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

inline constexpr int32_t SPLIN_BAYDTA_DOUBLES = 12;

// Bay count, trim range and offset distance; nothing written for an
// element that is not a spline.
VGK_API void C_splin_spinfo(ELMPTR splptr, int32_t* nbays, int32_t* bay1, double* u1,
                            int32_t* bay2, double* u2, double* offset);
// Bay baynum (1 to nbays) as BAYDTA; nothing written for other elements.
VGK_API void C_splin_getbay(ELMPTR splptr, int32_t baynum, double* bay);
// Writes bay baynum of a stored-bay spline (sub types 0, 1, 4).
VGK_API void C_splin_putbay(ELMPTR splptr, int32_t baynum, const double* bay);
