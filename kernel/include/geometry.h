// Plane geometry of the kernel: the primitives (planegeom.h, defined in
// the foundation) and the intersections of lines and circles with the
// tolerant forms of the boundary code (intsc.cpp).
#pragma once
#include "planegeom.h"

// ---- intersections of lines and circles (intsc.cpp) ----
// Two candidates are decided by tcloc (the earlier on equal distance).
VGK_API void C_intsc_ptxpt(const double* pntdt1, const double* pntdt2, double* newpnt);
// old_pt + len * vec normalised (a vector shorter than 5e-6 counts as (1, 0)).
VGK_API void C_intsc_qrylenpt(const double* old_pt, const double* vec, double len, double* new_pt);
// Angle between two lines in [0, pi/2].
VGK_API void C_intsc_lnsang(const double* lndat1, const double* lndat2, double* angle);
// Segments: iret 0, 1 parallel, 2 outside a segment by abstol or more (point still set).
VGK_API void C_intsc_lnxln2(const double* lndat1, const double* lndat2, double* newpnt, int32_t* iret);
// Radial projection onto a circle; iret 1 when undefined.
VGK_API void C_intsc_ptxcr(const double* ptdt, const double* crdata, const double* tcloc, double* newpnt,
                           int32_t* iret);
// One line-circle point chosen by tcloc; iret 1 none.
VGK_API void C_intsc_lnxcr(const double* lndata, const double* crdata, const double* tcloc, double* newpnt,
                           int32_t* iret);
// Both line-circle points: iret 0 two, 1 tangent (foot twice), 2 none.
VGK_API void C_intsc_lnxcr2(const double* lndata, const double* crdata, double* point1, double* point2,
                            int32_t* iret);
// Segment with arc (angles normalised in place): iret 0 both, -1 first
// only, -2 second only, 2 none.
VGK_API void C_intsc_lnxcr3(const double* lndata, double* crdata, double* point1, double* point2, int32_t* iret);
// One circle-circle point chosen by tcloc (arc ranges not tested); iret 1 none.
VGK_API void C_intsc_crxcr(const double* crdat1, const double* crdat2, const double* tcloc, double* newpnt,
                           int32_t* iret);

// ---- tolerant forms of the boundary code (intsc.cpp) ----
// 1 when both coordinates differ by less than tolx * UNITS.toler.
VGK_API [[nodiscard]] int32_t C_abf_ptsame(const double* pt1, const double* pt2, double tolx);
// Segments: 0 crossing or shared end (isp), 1 none, 3 the same segment,
// collinear overlaps 4 (second inside first), 5 (first inside second), 2 partial.
VGK_API [[nodiscard]] int32_t C_abf_lnxln(const double* ln1, const double* ln2, double* isp);
// Like C_intsc_lnxcr2, but a line cutting the circle by less than toler gives two points.
VGK_API void C_abf_lnxcr2(const double* lndata, const double* crdata, double* point1, double* point2,
                          int32_t* iret);
