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
// w0', w1, w1'; T1 x, y; P1 x, y}. Blended, it is BLNDED: 12 doubles, rows
// u^3, u^2, u, 1 by columns X, Y, W (element 3r + c), the point (X/W, Y/W);
// only a = w0'/w0 makes a bay rational, W = 1 + a u (1 - u).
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
// Blends a stored bay (BAYDTA) into polynomial coefficients (BLNDED). A bay
// with w0' or w0 zero is the cubic Hermite segment.
VGK_API void C_splin_blnbay(const double* bay, double* blnded);
// Point and tangent (dC/du) of a blended bay at u; an offset of at least
// UNITS.toler moves the point to the left of the direction of travel and
// scales the tangent to the offset curve's speed.
VGK_API void C_splin_baypt(double u, const double* bay, double offset, double* point, double* tangnt);
// Point of a blended bay at u, divided by the weight only for itype 1; a
// non-zero offset moves it along the normal (no tolerance, no curvature).
VGK_API void C_splin_bayptx(double u, const double* bay, double offset, double* point, int32_t itype);
// C_splin_bayptx with itype 1 when it is 1, else 0.
VGK_API void C_splin_bayptz(double u, const double* bay, double offset, double* point, int32_t itype);
// The derivative C_splin_bayptx moves its point along.
VGK_API void C_splin_baypty(double u, const double* bay, double* vector, int32_t itype);
// 1 when a lies strictly between b and c (either order), else 0.
VGK_API int32_t C_splin_betwen(double a, double b, double c);
