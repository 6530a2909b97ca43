// Plane geometry primitives of the kernel (foundation, geom_prim.cpp):
// points and vectors, the line block, the circle record, axis data, and the
// transforms between axis systems. The geometry's intersections are in
// geometry.h.
//
// Value layouts (all doubles, drawing units, angles in radians counted
// counter-clockwise from the positive x-axis):
//
//   point, vector   {x, y}
//   line block      {a, b, d, d1, d2}  (a, b) unit normal; a*x + b*y = d on
//                   the line; d1 < d2 the tangent parameters of start and
//                   end. The tangent parameter of (x, y) is t = b*x - a*y;
//                   the point at t is (a*d + b*t, b*d - a*t). This is also
//                   the data of a line element (type 2).
//   circle record   {x, y, r, a1, a2}  centre, radius, start and end angle;
//                   the data of a circle or arc element (type 3).
//   axis data       {x, y, cos, sin, scale}  origin, unit x direction and
//                   scale of a local frame; identity {0, 0, 1, 0, 1}.
//
// Every operation takes its arguments by address (scalar inputs by value),
// returns results through out-arguments and allocates nothing, except the
// hidden-line piece transform. Outputs may alias inputs where noted.
// The only global read is UNITS.toler (units.h).
#pragma once
#include "vgk_types.h"
#include "units.h"

// Named records for the layouts above, for callers that prefer fields to
// indexes. Geometry functions take the plain double arrays; copy with
// memcpy between the two.
struct gtline_data {
  double a, b, d, d1, d2;
};
struct gtcrcl_data {
  double x, y, r, a1, a2;
};
static_assert(sizeof(gtline_data) == 5 * sizeof(double));
static_assert(sizeof(gtcrcl_data) == 5 * sizeof(double));

// Indexes into the double arrays.
enum : int32_t { GTL_A = 0, GTL_B = 1, GTL_D = 2, GTL_D1 = 3, GTL_D2 = 4 };
enum : int32_t { GTC_X = 0, GTC_Y = 1, GTC_R = 2, GTC_A1 = 3, GTC_A2 = 4 };
enum : int32_t { AXS_X = 0, AXS_Y = 1, AXS_COS = 2, AXS_SIN = 3, AXS_SCALE = 4 };

// Transform options of C_geom_t2dpt / C_geom_t2dvc.
enum : int32_t { GEOM_LOCAL_TO_MODEL = 1, GEOM_MODEL_TO_LOCAL = 2 };

// Position codes of C_geom_ckbetpts.
enum : int32_t {
  GEOM_BETWEEN = 0,      // strictly between the ends
  GEOM_BEFORE_START = 1,
  GEOM_PAST_END = 2,
  GEOM_AT_START = 3,     // within UNITS.toler of the start
  GEOM_AT_END = 4,       // within UNITS.toler of the end
  GEOM_NULL_SEG_OFF = 5, // zero-length segment, point elsewhere
  GEOM_NULL_SEG_ON = 6,  // zero-length segment, point on it
};

// ---- vectors (none fails) ----
VGK_API void C_geom_v2sto(const double* v1, double* v2);
VGK_API void C_geom_v3sto(const double* v1, double* v2);
VGK_API void C_geom_v4sto(const double* v1, double* v2);
VGK_API void C_geom_v2add(const double* v1, const double* v2, double* v3);  // v3 may alias
VGK_API void C_geom_v2mult(double k, const double* v1, double* v2);         // v2 may alias
VGK_API [[nodiscard]] double C_geom_v2dot(const double* v1, const double* v2);
VGK_API [[nodiscard]] double C_geom_v2cros(const double* v1, const double* v2);
VGK_API [[nodiscard]] double C_geom_v2dist(const double* point0, const double* point1);
VGK_API void C_geom_ggdist(const double* xy1, const double* xy2, double* dist);
// length = |v1|; v2 = v1/length, or (1, 0) when length < 5e-6. v2 may alias.
VGK_API void C_geom_v2norm(const double* v1, double* v2, double* length);

// ---- points, lines and arcs ----
// Line block through two points; iret 0, or 1 when the points are closer
// than UNITS.toler (block still filled; coincident points give the
// vertical block {1, 0, x1, -y1, -y2}).
VGK_API void C_geom_ptlpt(const double* xypt1, const double* xypt2, double* linblk, int32_t* iret);
VGK_API void C_geom_gglinexy(const double* abd, double* xy);            // xy[4]: start, end
VGK_API void C_geom_gglnexy2(const double* abd, double d1, double* xy);  // point at parameter d1
VGK_API void C_geom_gglinetr(double* data);                              // reverse in place
VGK_API void C_geom_ggarcxy(const double* abc, double* xy);              // xy[4]: start, end
VGK_API void C_geom_ggarcxy3(const double* xyr, double rad, double ang, double* xyend);
// End points of element data: itype 2 line, 3 arc; other types leave xy.
VGK_API void C_geom_ggelemxy(int32_t itype, const double* ddata, double* xy);
// Position parameter of a point on a line (2: tangent parameter) or arc
// (3: angle, raised into the arc's range); 1 when the point is at the
// centre of the arc (ddata2 unset), else 0.
VGK_API [[nodiscard]] int32_t C_geom_ggelmpos(int32_t itype, const double* ddata, const double* xy,
                                              double* ddata2);
// Nearest segment end; 2 beyond the end, 1 before the start, 0 inside.
VGK_API int32_t C_geom_ptmln(const double* ptdata, const double* lndata, double* newpnt);
// Position code of a point against a segment (GEOM_BETWEEN ...).
VGK_API [[nodiscard]] int32_t C_geom_ckbetpts(const double* check_pt, const double* lndata);
// iret 0 when ang lies in the arc range from mnang to mxang, else 1.
VGK_API void C_geom_crangchk(double ang, double mxang, double mnang, int32_t* iret);
VGK_API void C_geom_nearpt(const double* point1, const double* point2, const double* tcloc,
                           int32_t* wchone);
VGK_API void C_geom_ptnear(const double* point1, const double* point2, const double* tcloc,
                           double* nrpnt);
VGK_API void C_geom_turnpt(const double* pvt, const double* point1, double ang, double* point2);
// Common tangent of two circles {x, y, r}; tc1, tc2 choose the side;
// iret 0, or 1 when there is none (lindta untouched).
VGK_API void C_geom_crlcr(const double* crdat1, const double* crdat2, const double* tc1,
                          const double* tc2, double* lindta, int32_t* iret);

// Foot of the perpendicular from a point to a line block (intersection
// family; newpnt may alias ptdata).
VGK_API void C_intsc_ptxln(const double* ptdata, const double* lndata, double* newpnt);
// Crossing of two infinite lines: iret 0, 1 parallel.
VGK_API void C_intsc_lnxln(const double* lndat1, const double* lndat2, double* newpnt, int32_t* iret);

// ---- transforms with axis data ----
// Mirror axis (seven doubles): the axis data of the mirror line (origin on
// the line, unit direction, scale 1), its angle theta and 2 theta.
// Reflects the point (option 1) or vector (option 2) valin about it into
// valout (they may be the same); any other option writes nothing.
enum : int32_t { FLP_POINT = 1, FLP_VECTOR = 2 };
VGK_API void C_fkgp1_flputl(int32_t option, const double* miraxs, const double* valin, double* valout);
// iopt 1 local to model, 2 model to local, other values copy. Output may
// alias input.
VGK_API void C_geom_t2dpt(int32_t iopt, const double* axis, const double* xyold, double* xynew);
VGK_API void C_geom_t2dvc(int32_t iopt, const double* axis, const double* datin, double* datnew);
VGK_API void C_geom_dtabc(const double* axsold, const double* axsnew, double* point);
VGK_API void C_geom_dabc(const double* axsold, const double* axsnew, double* vectr);
VGK_API void C_geom_dabcs(const double* axsold, const double* axsnew, double* vectr);
