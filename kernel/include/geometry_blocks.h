// Boundary search switches and the hatch-pattern state of the geometry's
// hatching code, and the pattern and parametric-set services the structure
// updates call (the blocks defined in kernel/geometry/globals.cpp).
#pragma once
#include "pdu.h"
#include "vgk_types.h"
#include "elmstore.h"

struct BOUND_BLOCK {  // boundary search switches
  int32_t flag_search, flag_define, inside, outside, parts_elm;
};
VGK_API BOUND_BLOCK BOUND;

struct BOUND2_BLOCK {
  int32_t bound_count;
};
VGK_API BOUND2_BLOCK BOUND2;

// Hatch-pattern state of the area fill being read or drawn (positions are
// payload words of the area fill, or data addresses of the pattern element
// for blkptr): placement values, boundary and member cursors, the current
// line family and hatch line.
constexpr int32_t SRPAT_MAX_DASHES = 8;  // dash pairs a family may hold
struct SRPAT_BLOCK {
  int32_t npolg;      // boundaries of the current area fill
  int32_t nxpptr[2];  // current boundary's first word, the next boundary's
  int32_t nxeptr[2];  // current member's type word, the next member's
  int32_t blkptr;     // data address of the pattern's current family record
  int32_t sbklen;     // family words of the pattern
  int32_t tblen;      // family words consumed
  int32_t sclflg;     // 1 after the pattern fell back to one solid family
  int32_t iloop;      // hatch line of the family, from 1
  double pangle;      // pattern angle: degrees as read, radians after the first family
  double pscale, pscal2;
  double dx, dy;      // pattern origin offset
  double ptndta[5];   // the current hatch line (line block)
  double offset[2];   // spacing of the family's lines, dash shift from line to line
  double solid[2 * SRPAT_MAX_DASHES];  // dash and gap pairs of the family
  double dlt;         // dash shift along the lines
  double xmloop;      // index of the family's first line counted from the origin
  double xsize, ysize;
};
VGK_API SRPAT_BLOCK SRPAT;

// Unit ratios of the pattern drawing: a family spaced below upsize / 2 is
// drawn as one solid family; a first dash whose product with upr44 is
// negative ends the pattern.
struct MMDTA_BLOCK {
  double upsize;
  double upr44;
};
VGK_API MMDTA_BLOCK MMDTA;

// ---- area-fill geometry (arfl.cpp) ----
enum : int32_t {
  ARF_MAX_BOUNDARIES = 50,
  ARF_MEMBER_WORDS = 12,      // type word, five doubles, direction flag
  ARF_FIRST_BOUNDARY = 17,    // payload word of the first boundary block
  ARF_SOLID_PATTERN = 17,
};
VGK_API void C_arfl_gtpvl1(ELMPTR ic, double* x, double* y, double* rc, double* dx, double* dy, double* angle,
                           double* scale, double* scale2, int32_t* patno, int32_t* iret);
VGK_API void C_arfl_gtnplg(ELMPTR ptr, int32_t* iret);
VGK_API void C_arfl_gtnelm(ELMPTR ptr, int32_t isblk, int32_t* subgt, int32_t* gttype, int32_t* iret);
VGK_API void C_arfl_gtstln(const double* clpcr, const double* patln, double dltold, double* dltnew, double* data1,
                           int32_t* nloop, int32_t* iret);
VGK_API void C_arfl_pntsrt(double* p, int32_t ipoint, int32_t* iret);
VGK_API void C_arfl_ckcrln(const double* crdata, const double* lndata, int32_t* iret);
VGK_API void C_arfl_telpat(ELMPTR ic, const double* axsold, const double* axsnew, double scale, double angle,
                           int32_t* retcod);
VGK_API void C_gtcirpt(const double* arc, double* p1, double* p2);
VGK_API void C_arf_calclpcr(const double* rect, double* x, double* y, double* r);
// Stores boundary `bound` (1 starts a new fill, up to 50) from the member
// elements: 0; 1 for a bound out of range or a boundary block over 65,535
// words (about 5,400 lines or arcs); 100 when the model is full.
VGK_API int32_t C_arf_makpat(int32_t elmcnt, int32_t bound, const ELMPTR* relimtarray, const int32_t* direction,
                             ELMPTR* patptr);
VGK_API int32_t C_arf_bndsto(ELMPTR patptr, int32_t* offset, ELMPTR bndptr, int32_t index, int32_t direction,
                             int32_t* dataptr);
VGK_API int32_t C_arf_getgtlen(ELMPTR elmptr);

// ---- area-fill pattern table (arf_pattern.cpp) ----
struct PATTN_ROW {
  char patname[9];
  int32_t flag_scale;  // 1: the scales are multiplied by the view scale
  double scale[2];
};
VGK_API const PATTN_ROW PATTN[18];
VGK_API int32_t C_arf_getpatno(ELMPTR patptr);
VGK_API int32_t C_arf_chkpnum(int32_t pnumber, char* patname);
VGK_API void C_arf_utgetpnm(ELMPTR tblptr, int32_t number, int32_t* entry, char* pname);
VGK_API int32_t C_arf_utputpnm(ELMPTR tblptr, int32_t number, const int32_t* PTDt);
VGK_API void C_arf_mgetpnam(ELMPTR pattblptr, char* pname);
VGK_API int32_t C_arf_chkpat2(int32_t patno, ELMPTR* blkptr, int32_t* count);
VGK_API int32_t C_arf_chkpat(int32_t patno);
VGK_API int32_t C_arf_chgpnum(const char* patname, ELMPTR chgptr);
VGK_API int32_t C_arf_chkpname(const char* patname, int32_t* pnumber);
VGK_API int32_t C_arf_qryuserp(const char* patname);
VGK_API int32_t C_arf_getnxpno();
VGK_API int32_t C_arf_mkupblk2(int32_t length, const int32_t* patdt, const char* patname, ELMPTR* ptr);
// Builds the definition block of built-in pattern 1..17 into dataptr (at
// most ARF_MAX_BUILTIN_WORDS words); its length in words, 1 outside 1..17.
constexpr int32_t ARF_MAX_BUILTIN_WORDS = 256;
VGK_API int32_t C_arf_mkspblk(int32_t pttntype, int32_t* dataptr);
VGK_API int32_t C_arf_chgpatno(int32_t patno, double scale, ELMPTR patptr);

// ---- hatching patterns and parametric sets used by the structure updates ----
// The 8-character pattern name of a hatching (2110); 1 when its model
// cannot be made current.
VGK_API int32_t C_arf_getpname(ELMPTR hatching, char* name);
// Finds the pattern-table entry of a pattern name and counts its use: 0
// found, 1 no valid pattern table, 2 not found.
VGK_API int32_t C_arf_chknpat(const char* name, int32_t* entry);
// Stores a 3110 or 3111 directory element (in no chain) in the active
// model with len payload words of data: 0, 1 no current model, 2 other
// type, 100 no room.
VGK_API int32_t C_arfl_ptstelm(int32_t gt, const int32_t* data, int32_t len, ELMPTR* out);
// Widens a box by a hatching (2110) as stored, or placed by an axis; iret 2
// for another type or a broken block.
VGK_API void C_arf_patmnmx(ELMPTR elmptr, double* xmin, double* xmax, double* ymin, double* ymax, int32_t* iret);
VGK_API void C_arf_patnmnmx(ELMPTR elmptr, const double* axdata, double* xmin, double* xmax, double* ymin,
                            double* ymax, int32_t* iret);
// 1 when a break-line point count is outside 2..4, else 0.
VGK_API int32_t C_brkot_chkdefpt(int32_t defpt_num);
// The wiggly line through 2 to 4 definition points (5: a closed outline of
// 4, the last repeating the first) as multi-line data: mlt_data[0] = N =
// 1 + the sum of space_num, then N points; each bay's samples pushed
// sideways by a fixed pattern times its base_wiggle. 0, or 1 with nothing
// written when the count, a bay's point count or the fit is unusable.
VGK_API int32_t C_brkot_brkmlt(const double* splpt_data, int32_t splpt_num, const double* base_wiggle,
                               const int32_t* space_num, double* mlt_data);
// Derivatives v at the n points d of an interpolating cubic spline with
// chord-length parameters s (m = 2 coordinates; m = 1: one value per point,
// s given). nd: 0 both ends free, 1 start vector given, 2 end vector given,
// 3 both given, negative a closed curve. a, b, r: work arrays of n doubles.
// iret 0, or 1 (a zero chord, too few points or coordinates).
VGK_API void C_fksp1_dspl3d(int32_t m, int32_t n, int32_t nd, double* d, double* a, double* b, double* r, double* v,
                            double* s, int32_t* iret);

// ---- spline end-condition data (kernel/geometry/spflg.cpp) ----
// Angle data of n bays: per bay {knot angle, derivative at the bay's start,
// at its end}, then the last knot's angle (3n + 1 doubles, 6n + 2 words).

// Copies a spline's angle data and z offset from one spline to another.
VGK_API void C_spflg_cpdat2(ELMPTR ptr1, ELMPTR ptr2);
// The kind of end-condition data of a general spline: 5301, 5300, 1500 or
// 1501, the first present; 0 for none or another element.
VGK_API int32_t C_spflg_flgqry(ELMPTR splptr);
// Angle data of kind sbtype (5300, 5301), at most max_angles knots: 1 with
// *n_a knots; 0 with the default data (right angles, no derivatives).
VGK_API int32_t C_spflg_flgret(ELMPTR splptr, int32_t sbtype, int32_t max_angles, int32_t* n_a, double* angles);
// Replaces record sbtype (5300, 5301) with number_angles knots: 1 when written.
VGK_API int32_t C_spflg_flgrpl(ELMPTR splptr, int32_t sbtype, int32_t number_angles, const double* angles);
// Adds or replaces angle data (old data converted first; 5301 is refused
// beside 5300): 1 when written.
VGK_API int32_t C_spflg_flgadd(ELMPTR splptr, int32_t sbtype, int32_t n_angles, const double* angles);
// Converts old-form data (1500, 1501) into 5300, 5302 and 5303: 1, or 0
// when there is none or it is too short for the spline's bays.
VGK_API int32_t C_spflg_r14v3t(ELMPTR splptr);
// Scales (5302) into rscales: 1 with *n_scl read; 0 with the bays' chord
// lengths (n + 1 slots, the last 0). A stored 0 or non-finite scale is 1.
VGK_API int32_t C_spflg_rsclret(ELMPTR splptr, int32_t max_scl, int32_t* n_scl, double* rscales);
VGK_API int32_t C_spflg_rscldel(ELMPTR splptr);
// Derivatives from the knot angles of na knots with end-condition type nv
// (0 natural ends, 1 start given, 2 end given): 1, or 0 for nv < 0, na < 2.
VGK_API int32_t C_spflg_intdrv(int32_t na, int32_t nv, const double* s, double* ang);
// Mirrors the angle data (option 1: 5301 angles become pi - a; 5300 angles
// change sign) and recomputes the derivatives.
VGK_API int32_t C_spflg_flgflp(ELMPTR splptr, int32_t option, const double* maxis);
VGK_API double C_spflg_zoffret(ELMPTR splptr);
VGK_API int32_t C_spflg_zoffrpl(ELMPTR splptr, double zoffset);

// ---- boundary routines (kernel/geometry/bnd.cpp) ----

// Tolerance factor of kind iopt (0..19) times UNITS.toler.
VGK_API double C_bnd_gettoler(int32_t iopt);
VGK_API void C_ptvpt(const double* data1, const double* data2, double* dist);
// 0 when the points are closer than C_bnd_gettoler(iopt), else 1.
VGK_API int32_t C_bnd_chktoler(int32_t iopt, const double* end1, const double* end2);
// dataptr[0] = the number of points, then the points of the line-spline's
// trim range (its ends moved to u1, u2): 0, or 100 when the range is empty
// or lies outside the points held.
VGK_API int32_t C_bnd_cvtlnspl(ELMPTR elmptr, double* dataptr);
// A new (temporary) line-spline element of the multi-line's points: the
// store's status, or 100 for more than 399 points, fewer than 2, or a block
// longer than its points need.
VGK_API int32_t C_bnd_cvtmltln(ELMPTR elmptr, ELMPTR* newptr);
// Foot of the point on the line block; its position code (0 inside, 1
// before, 2 beyond), plus 3 when the point is off the line by more than
// the point-on-line tolerance.
VGK_API int32_t C_bnd_chklnonp(const double* lndata, const double* ptdata, double* prpnt);
VGK_API void C_bnd_getlnend(const double* data, double* xy1, double* xy2);
// A point element's position, else the element's end 1 (dir 0) or end 2;
// nothing written for an element without end points.
VGK_API void C_bnd_getendp(ELMPTR ptr, int32_t dir, double* point);
// Bay and u of a point on a spline within its trim range: 0, 1 no foot
// within tolerance, 2 not a spline, 3 no foot at all.
VGK_API int32_t C_bnd_getptbay(ELMPTR splptr, const double* point, int32_t* bayno, double* uval);
// Arc (circle record) through three points: 0; 1 a line block from the
// first to the third (collinear); 2 failure.
VGK_API int32_t C_crpt3(const double* point, double* circle);
// Largest radial deviation of a blended bay's portion from a circle, and
// largest distance from a line block.
VGK_API double C_cktlsc(const double* circle, const double* bay, double offset, double start_val, double end_val);
VGK_API double C_cktlsl(const double* line, const double* bay, double offset, double start_val, double end_val);
// One arc (0) or line (1) from start_val within toler, *current_val the end
// reached; 2 failure.
VGK_API int32_t C_getcr(const double* bay, double offset, double start_val, double end_val, double toler,
                        double* current_val, double* circle);
// Arcs (type 3) and lines (type 2) approximating the spline's trim range
// within toler: the number of pieces, 0 when max is reached, -1 failure.
// ---- boundary intersections (kernel/geometry/intsc_point.cpp) ----
// Two arcs: iret (also returned) 0 two points, 1 one (closer than 10 toler),
// -1 only point3, -2 only point4, 2 none.
VGK_API int32_t C_bnd_crxcr2(const double* crdat1, const double* crdat2, double* point3, double* point4,
                             int32_t* iret);
// C_intsc_point with UNITS.toler lowered to 0.1 abstol when a spline takes
// part (restored): 0 found, 1 not.
VGK_API int32_t C_bnd_getpoint(ELMPTR elmptr1, ELMPTR elmptr2, const double* tc1, const double* tc2, double* point);
// Relation point of two boundary elements (dir 0 no hits before the first
// element's start, 1 none past its end): 0 found, 1 not.
VGK_API int32_t C_bnd_getrelpt(ELMPTR elmptr1, ELMPTR elmptr2, int32_t dir, const double* tcloc, double* point);
VGK_API int32_t C_bnd_cvttocr(ELMPTR elmptr, double toler, int32_t max, int32_t* type, double* crdata);


// ---- plot definitions (fkpl1.cpp) ----
struct PLDELM {
  double plt000, pltptx, pltpty, pltscl, pltang, pltnot, plthit, pltwth, plthix, plthiy, pltwdx, pltwdy;
  char pltpfn[40];  // plot file name
};
constexpr int32_t PLDMOD_SLOTS = 64;
// The loaded table: n, the current definition, entry 0 (working) and 1..64.
struct PLDMOD_BLOCK {
  int32_t tpldno, cpldno;
  PLDELM ple[PLDMOD_SLOTS + 1];
};
VGK_API PLDMOD_BLOCK PLDMOD;
struct PLDT_BLOCK {  // the two numbers of the plot control block used here
  int32_t tpldnum, cpldnum;
};
VGK_API PLDT_BLOCK PLDT;
// Loads the table (0; 1 without a plot element); parent: the overlay's base.
VGK_API int32_t C_fkpl1_getplt(int32_t parent);
VGK_API int32_t C_fkpl1_pltacc_getplt();
// Makes definition no current (opt 0: and stores the table); 1 out of range.
VGK_API int32_t C_fkpl1_jmpplt(int32_t opt, int32_t no, int32_t parent);
// Deletes the current definition and stores the table: the store's result.
VGK_API int32_t C_fkpl1_delplt(int32_t parent);
VGK_API int32_t C_fkpl1_pltacc_delplt(int32_t no);
VGK_API int32_t C_fkpl1_pltacc_chgplt(int32_t no);
VGK_API int32_t C_fkpl1_pltacc_delplt_all();
