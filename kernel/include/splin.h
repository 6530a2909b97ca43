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

// A stretch of bays walked forwards, from (from_bay, from_u) to (to_bay, to_u).
struct SplineBayRun {
  int32_t from_bay;
  double from_u;
  int32_t to_bay;
  double to_u;
};

// The range from (b1, u1) to (b2, u2) over nbays bays as forward runs: one,
// or two when the range wraps past the last bay. Returns the run count.
inline int32_t splin_range_runs(int32_t nbays, int32_t b1, double u1, int32_t b2, double u2, SplineBayRun runs[2]) {
  if (b2 < b1 || (b2 == b1 && u1 > u2)) {
    runs[0] = {b1, u1, nbays, 1.0};
    runs[1] = {1, 0.0, b2, u2};
    return 2;
  }
  runs[0] = {b1, u1, b2, u2};
  return 1;
}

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

// ---- foot points (kernel/geometry/splin_proj.cpp) --------------------------------------------

// One foot of the perpendicular from testpt to the stored bay `bay` between
// u1 and u2 (with the offset): point, unit tangent, parameter; iret 0, or 1
// when the interval has none.
VGK_API void C_splin_prjrp2(const double* testpt, const double* bay, double u1, double u2, double offset,
                            double* ptout, double* vcout, double* uparm, int32_t* iret);
// The feet in bays begbay .. begbay + nbays - 1 (u1 in the first, u2 in the
// last), each bay in four intervals, as hit records {x, y, tangent x, y,
// bay, u}; a foot within UNITS.toler of the one recorded last is dropped.
// iret 1 when a foot found no room in the nmax records.
VGK_API void C_splin_prjrp(const double* testpt, ELMPTR splptr, int32_t begbay, int32_t nbays, double u1, double u2,
                           double offset, int32_t nmax, int32_t* nhit, double* hit, int32_t* iret);
// The foot on the whole spline nearest tcloc: point, unit tangent, bay, u;
// iret 0, or 1 when there is none (pntx then gets ptdata).
VGK_API void C_splin_ptxrp(const double* ptdata, ELMPTR splptr, const double* tcloc, double* pntx, double* vecx,
                           int32_t* bayx, double* uval, int32_t* iret);

// ---- arc length (kernel/geometry/splin_length.cpp) -------------------------------------------

// Arc length of a spline from (bay1x, u1x) to (bayx, ux), around the seam
// when the end lies before the start; 0 for an element that is not a spline.
VGK_API double C_splin_sparcl(ELMPTR splptr, int32_t bay1x, double u1x, int32_t bayx, double ux);
// Arc length of a blended bay from u1 to u2 (itype 1: rational), of its
// offset curve when offset is not 0.
VGK_API double C_splin_baylnx(const double* bay, double offset, double u1, double u2, int32_t itype);

// ---- ellipse splines (kernel/geometry/splin_ellip.cpp) ---------------------------------------

// Ellipse record eldata {centre x, y; V1 x, y; V2 x, y; start angle; end
// angle} into the 47 doubles (94 words) of an ellipse spline (sub type 1):
// four rational quarter bays from angle 0, trimmed to the arc by projecting
// its ends onto a temporary element. iret 0, or the element store's status.
VGK_API void C_splin_cvelrp2(const double* eldata, double* rpdata, int32_t* iret);
// The same, stored as a new element *rppntr.
VGK_API void C_splin_cvelrp(const double* eldata, ELMPTR* rppntr, int32_t* iret);
// Circle record {x, y, r, a1, a2} as an ellipse spline element.
VGK_API void C_splin_cvcrrp(const double* crdata, ELMPTR* rppntr, int32_t* iret);
// An ellipse spline's principal axes as a full-turn ellipse record; iret 1
// for an element that is not type 15 sub type 1.
VGK_API void C_splin_cvrpel(ELMPTR rppntr, double* eldata, int32_t* iret);
VGK_API void C_splin_cvrpe2(ELMPTR rppntr, double* eldata, int32_t* iret);
// Ellipse element data (11 doubles; [2], [3] untouched): centre, start and
// end point of the visible curve, and the direction angles from the centre
// of the spline's first point, the start and the end.
VGK_API void C_fkan1_cvelel(ELMPTR ptr, double* el2dta, int32_t* iret);

// ---- lines with splines and ellipses (intsc_curve.cpp) ----
// Where a blended bay's tangent is perpendicular to the normal of nrmvec
// (a line block) in [u1, u2]: iret 0 with the point and parameter, 1 none.
VGK_API void C_splin_rpang2(const double* nrmvec, const double* baydta, double u1, double u2, double offset,
                            double* ptout, double* uparm, int32_t* iret);
// One crossing of the line nrmvec with a blended bay in [u1, u2]; basept
// is a point of the line, changed during the call and restored. iret 0, 1 none.
VGK_API void C_intsc_lnxrp2(double* basept, const double* nrmvec, const double* baydta, double u1, double u2,
                            double offset, double* ptout, double* vcout, double* uparm, int32_t* iret);
// The line-spline crossing nearest tcloc (iopt 1: within the segment):
// point, tangent, bay and u; iret 1 none.
VGK_API void C_intsc_lnxrp(int32_t iopt, const double* lndata, ELMPTR splptr, const double* tcloc, double* ptx,
                           double* vcx, int32_t* bay, double* u, int32_t* iret);
// All crossings of a line with the trimmed spline, at most 10 a call into
// ptx (x, y pairs from ptx[2 num]; num counts them): first non-zero starts
// the search; iret 1 when the buffer filled up, bay1 and ustart then name
// where a call with first 0 goes on (num reset by the caller); iret 0 done.
VGK_API void C_intsc_lnxrp3(int32_t iopt, const double* lndata, ELMPTR splptr, int32_t* bay1, double* ustart,
                            int32_t* num, double* ptx, int32_t first, int32_t* iret);
// Line element with ellipse spline, the point nearer tcloc; iret 1 none.
VGK_API void C_intsc_lnxel(ELMPTR lnptr, ELMPTR elptr, const double* tcloc, double* point, int32_t* iret);
// Two ellipse splines with parallel axes and equal axis ratio: iret 0, 1
// none, 2 not such a pair.
VGK_API void C_intsc_elxel(ELMPTR elptr1, ELMPTR elptr2, const double* tcloc, double* point, int32_t* iret);
// The intersection of two elements (points, lines, circles, splines,
// multi-lines) chosen by their hint points: iret 0, 1 none (also an element
// with itself), 2 an element without an operation.
VGK_API void C_intsc_point(ELMPTR elpht1, ELMPTR elpht2, const double* itc1, const double* itc2, double* pointx,
                           int32_t* iret);

// ---- intersection of two splines (kernel/geometry/splin_rpxrp.cpp) ----
// A rational Bézier bay: four control points {x w, y w, w}. A box: xmin,
// ymin, xmax, ymax, diagonal. A hit: x, y, u, v, relative bays of spline 1
// and 2, remaining distance.
struct RPXRP_BLOCK {
  double ccc1;           // chord scale of the last offset box (1.0 without offset)
  double ccc2;           // a saved copy
  double caray[15][2];   // per subdivision level and curve (not read in this system)
};
VGK_API RPXRP_BLOCK RPXRP;
VGK_API void C_splin_makbez(const double* bay, double* bezier);
VGK_API void C_splin_blnbez(const double* bezier, double* blnded);
VGK_API void C_splin_bezdiv(const double* parent, double usplit, double* left, double* right);
VGK_API int32_t C_splin_flatcv(const double* bez);
VGK_API void C_splin_boxito(const double* ptss, int32_t numpts, double* boxout, double ofset);
VGK_API int32_t C_splin_ovrlap(const double* box1, double ofset1, const double* box2, double ofset2);
VGK_API void C_splin_zeroin(const double* coef1, double u1, double u2, double off1, const double* coef2, double v1,
                            double v2, double off2, double* point, double* un, double* vn, double, double, double,
                            double, double* min_distance, int32_t* iret);
// Crossings of two Bézier bays over [u11, u12] and [u21, u22] into the hit
// buffer (kmax records): iret 1 when it filled up or the step limit came.
VGK_API void C_splin_intbay(const double* bez1, double u11, double u12, double off1, const double* bez2, double u21,
                            double u22, double off2, int32_t kmax, int32_t* nhit, double* hit, int32_t* iret);
VGK_API void C_splin_intrp(ELMPTR splin1, int32_t bay1, int32_t num1, double u11, double u12, double off1,
                           ELMPTR splin2, int32_t bay2, int32_t num2, double u21, double u22, double off2,
                           int32_t kmax, int32_t* nhit, double* hit, int32_t* iret);
// The crossing of two splines nearest tcloc: iret 0, 1 none (also for the
// same spline twice).
VGK_API void C_splin_rpxrp(ELMPTR spptr1, ELMPTR spptr2, const double* tcloc, double* pointx, int32_t* iret);
