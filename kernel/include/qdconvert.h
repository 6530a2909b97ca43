// Element converters of the import front end: the hidden-line pieces of
// lines, arcs, splines and multi-lines with their output line styles, and the
// converters of lines (with end lengths and zigzag break marks) and of
// circles and arcs (flattened into polylines).
//
// Every converter emits its records only through QDIMPORT_set_segment and
// QDIMPORT_set_polyline (qdimport.h), which take width, line-style code and
// colour from the header of the element given to them. A hidden piece gets
// its hidden style by a temporary change of that header style
// (QDIMPORT_setstyle), written back before the converter goes on.
//
// Element pointers are int32[2] {model number, header pointer}. Line blocks
// and arc blocks are five doubles (geometry.h): {a, b, d, t1, t2} and
// {xc, yc, r, a1, a2}.
//
// Hidden-line data: sub-block 5101 of an element's second data block holds
// the piece count (data word 0) and the piece records: 6 words each on lines
// and arcs ({unused, style code, start, end}), 10 words each on splines and
// multi-lines ({unused, style code, start bay, start u, end bay, end u}).
// A style code 10000 + s gives the pieces the hidden style s (0..6, or 9 for
// invisible). Sub-block 5100 of the model header (header pointer 1) holds the
// model's hidden style.
#pragma once
#include "vgk_types.h"

// ---- hidden-line data ------------------------------------------------------------------

enum : int32_t {
  QD_HD_PIECES = 5101,        // sub-block of an element: its hidden pieces
  QD_HD_MODEL_STYLE = 5100,   // sub-block of the model header: the hidden style
  QD_HD_STYLE_BASE = 10000,   // a piece's style code is this plus its style
  QD_HD_INVISIBLE = 9,        // hidden style of pieces that are not drawn
  QD_HD_REC_ARC = 6,          // words per piece on lines and arcs
  QD_HD_REC_SPLINE = 10,      // words per piece on splines and multi-lines
};

// Number of hidden pieces of the element: -1 bad element pointer, -2 type
// not 1, 2, 3, 15 or 21, -3 no pieces recorded. Below 1: convert whole.
VGK_API int32_t QDIMPORT_hdutl_gethdnum(const int32_t* ptr);
// 0 and *len = the number of data words of the no-th sub-block `subid` of the
// element's second data block; 1 and *len = 0 when there is none.
VGK_API int32_t QDIMPORT_hdutl_adsublen(const int32_t* ptr, int32_t no, int32_t subid, int32_t* len);
// Copies the piece records (all data words of sub-block 5101 but word 0)
// into hdinfo, which the caller sizes with adsublen(ptr, 1, 5101); returns
// the piece count, at most the number of whole records present. -1 bad
// pointer, -2 type, -3 no pieces, -6 no memory (hdinfo untouched). A point
// (type 1) answers the count without copying.
VGK_API int32_t QDIMPORT_hdutl_gethdinf(const int32_t* ptr, int32_t* hdinfo);
// Style code word of piece `position` (from 1): -1 bad pointer, -2 type not
// 2, 3, 15 or 21, -3 position outside the pieces.
VGK_API int32_t QDIMPORT_hdutl_gethdls(const int32_t* ptr, int32_t position);
// 1 and *hidden_style = the piece's own hidden style (0..6 or 9); 0 when the
// piece gives none (*hidden_style untouched).
VGK_API int32_t QDIMPORT_hdutl_gethdstyle(const int32_t* ptr, int32_t position, int32_t* hidden_style);
// The model's hidden style word as stored (low 16 bits 0..6 or 9); -4 when
// the model header has no sub-block 5100, -5 when it is unreadable or out of
// range.
VGK_API int32_t QDIMPORT_hdutl_gethdsty(int32_t modelno);
// Hidden style of all pieces of an element: the first piece's own style,
// else the model's (a negative status of QDIMPORT_hdutl_gethdsty is used as
// it is: such pieces are drawn).
VGK_API int32_t QDIMPORT_hdutl_elmhdstyle(const int32_t* ptr);
// Positions {bay, u} along a spline-like element: 1 when they coincide
// within UNITS.toler (on an ellipse, sub type 1, also when the first lies a
// full turn of four bays beyond the second), else 0.
VGK_API int32_t QDIMPORT_hdutl_chkrelimdata(int32_t subgt, const double* pos1, const double* pos2);
// Ranges {bay1, u1, bay2, u2}: 1 when starts and ends coincide, else 0.
VGK_API int32_t QDIMPORT_hdutl_chkhidrelimdata(int32_t subgt, const double* range1, const double* range2);

// Swaps the element's header line style with *style: the header takes
// *style and *style receives the style the header had. Calling it again with
// the same variable writes the element's own style back. Returns 0.
VGK_API int32_t QDIMPORT_setstyle(const int32_t* ptr, int32_t* style);

// Range drawing of a spline-like converter: draws the element from (bay1,
// u1) to (bay2, u2); its result becomes the walk's result.
typedef int32_t (*QDIMPORT_rangedraw)(const int32_t* ptr, int32_t nbays, int32_t bay1, double u1, int32_t bay2,
                                      double u2, double offset);
// Position walk over a spline-like element: range {S bay, S u, E bay, E u},
// npieces records of QD_HD_REC_SPLINE words in hdinfo (as gethdinf gives
// them), sub type (3 for multi-lines), hidden style and the offset that
// travels with every range. Visible stretches are drawn in the element's own
// style, hidden pieces in the hidden style (none when it is 9). Result of the
// last range drawing, 1 before any (also without pieces).
VGK_API int32_t QDIMPORT_hdutl_poswalk(const int32_t* ptr, int32_t subgt, int32_t nbays, const double* range,
                                       int32_t npieces, const int32_t* hdinfo, int32_t hstyle, double offset,
                                       QDIMPORT_rangedraw draw);

// ---- lines (element type 2) ---------------------------------------------------------------

// One segment (style 8: one zigzag break polyline) for a line without
// pieces: the append's result, or the non-zero code when its end points
// cannot be found. With pieces: one segment per visible or hidden stretch,
// each with its end lengths; 0.
VGK_API int32_t QDIMPORT_creatln(const int32_t* ptr);
// Emits the stretch of line block `data` (t1, t2 the stretch) with the end
// lengths of the element's end conditions; the append's result. `flg` has
// no effect.
VGK_API int32_t QDIMPORT_local_linedata(int32_t flg, const int32_t* ptr, const double* data);
// End length of end condition `end` in drawing units (6.35 mm lengthening,
// 2.54 mm shortening or lengthening, else 0). `gt`, the type of the compound
// owning the line, does not change it.
VGK_API void QDIMPORT_dimutl_endleng(int32_t end, int32_t gt, double* length);
// The line from st to ed as a polyline with zigzag breaks (one per 25 mm,
// at most four; none below 5 mm); the append's result.
VGK_API int32_t QDIMPORT_local_breakln(const int32_t* ptr, const double* st, const double* ed);

// ---- splines and line-splines (element type 15) ---------------------------------------------------

// The spline (sub types 0, 1, 2, 4) or line-spline (sub type 3) as polylines:
// the element's trim range, or one polyline per visible or hidden stretch.
// 1 when drawn; 0 when a range is rejected, holds an unusable bay or the
// piece buffer cannot be allocated.
VGK_API int32_t QDIMPORT_creatspl(const int32_t* ptr);
VGK_API int32_t QDIMPORT_creatlsp(const int32_t* ptr);
// Range drawing of the position walk: QDIMPORT_local_creatlsp for a
// line-spline, else QDIMPORT_local_creatsp, with the arguments reordered.
VGK_API int32_t QDIMPORT_local_hdsplinedata(const int32_t* ptr, int32_t nbays, int32_t bay1, int32_t bay2,
                                            double u1, double u2, double offset);
// One polyline of the spline range from (jmin, u1) to (jmax, u2) (across
// the last bay as one polyline of two runs), each bay sampled at its
// estimate of equal parameter steps, the join points written twice: 1, or
// 0 with nothing appended when the range is rejected, a bay is unusable or
// the range is estimated above 4,000,000 points.
VGK_API int32_t QDIMPORT_local_creatsp(const int32_t* ptr, int32_t nbays, int32_t jmin, double u1, int32_t jmax,
                                       double u2, double offset);
// Estimated points of a whole bay (BAYDTA) into *ncts: 1, or 0 when the bay
// is unusable. The parameter range is not used.
VGK_API int32_t QDIMPORT_local_Polyline_number(const double* bay, double ustart, double uend, int32_t* ncts);
// Appends the bay's points from u1 to u2 to `point`, advancing *counter by
// two per point: 1, or 0 when the bay is unusable.
VGK_API int32_t QDIMPORT_local_Polyline_point(const double* bay, double u1, double u2, int32_t* counter,
                                              double* point, double off);
// Control polygon c0 .. c4 (10 doubles) of a bay from its end points x0, x1
// and end tangents a0, a1.
VGK_API void QDIMPORT_local_PolySpline(const double* x0, const double* x1, const double* a0, const double* a1,
                                       double* points);
// Position of x relative to x0 and x1: 1 at x0, 2 at the foot towards x1,
// 0 between, 3 beyond x0, 4 beyond x1.
VGK_API int32_t QDIMPORT_local_CheckOnLine(const double* x0, const double* x, const double* x1);
// One polyline of the line-spline range: the point at (jmin, u1), the end of
// every bay up to jmax - 1 and the point at (jmax, u2) (across the last bay
// as one polyline of two runs): 1, or 0 when the range is rejected or the
// buffer cannot be allocated.
VGK_API int32_t QDIMPORT_local_creatlsp(const int32_t* ptr, int32_t nbays, int32_t jmin, double u1, int32_t jmax,
                                        double u2, double offset);

// ---- multi-lines (element type 21) --------------------------------------------------------------

// One polyline of the multi-line's vertices, or one per visible or hidden
// stretch: without pieces 1; with pieces the result of the last stretch
// drawn; 0 when the vertex count is not a whole number from 2 to the
// vertices the block holds, or the piece buffer cannot be allocated.
VGK_API int32_t QDIMPORT_creatml(const int32_t* ptr);
// Appends the whole chain as one polyline: 1, or 0 when the vertex count is
// unusable or the record cannot be appended.
VGK_API int32_t QDIMPORT_local_creatml(const int32_t* ptr);
// Appends the range from (bay1, u1) to (bay2, u2) of the multi-line (a
// range across the chain's end as two polylines): 1, or 0 when the range is
// rejected. The element's own segment count rules; `nbays` and `offset` are
// not used.
VGK_API int32_t QDIMPORT_local_mlinedata(const int32_t* ptr, int32_t nbays, int32_t bay1, int32_t bay2, double u1,
                                         double u2, double offset);

// ---- circles and arcs (element type 3) ----------------------------------------------------------

// One polyline for the arc, or one per visible or hidden stretch; result of
// the last stretch drawn (1 before any, 0 when the piece buffer cannot be
// allocated).
VGK_API int32_t QDIMPORT_creatcrc(const int32_t* ptr);

// ---- area fills (qdpattern.cpp) ----
// One hatch segment: its ends, the dash unit (the shorter of dash and gap,
// at least 1e-15; 0 for a solid family), dash and gap in units of it, and
// the shift of the dash pattern on its hatch line.
struct _DT_PATTBRK {
  double end1[2];
  double end2[2];
  double length;
  double ratio[2];
  double dis;
};
// The hatch segments of an area fill as segment records (dashes for a
// dashed family): 1, or 0 when they cannot be collected (nothing emitted).
VGK_API int32_t QDIMPORT_creatptn(const int32_t* ptr);
// Every hatch segment of the fill grouped by family (at most 8 families with
// segments; data: dash flag and record count per family). ret 1 on success,
// 0 on failure (null). Free with QDIMPORT_local_pattnbrk_free.
VGK_API _DT_PATTBRK* QDIMPORT_local_pattnbrk(const int32_t* ptr, int32_t* lngrp_count, double* data, int32_t* ret);
VGK_API void QDIMPORT_local_pattnbrk_free(_DT_PATTBRK* recs);
// Chunk iseq (from 1) of the fill's segments, at most 50: 4 more chunks of
// this family follow, 5 the family is done and more follow, 0 the last
// family is done, 3 failure. end1, end2: x, y pairs; adjust: dash shifts.
VGK_API int32_t QDIMPORT_gpatrn(const int32_t* ptr, int32_t iseq, int32_t* idshfl, double* adjust, int32_t* numdsh,
                                double* dshpat, double* dshlen, int32_t* ipatrn, double* end1, double* end2);
// Appends the dashes of record `count` as segment records.
VGK_API int32_t QDIMPORT_local_pattdash(const int32_t* ptr, int32_t count, const _DT_PATTBRK* PATTBRK);
// Dash shift of the current hatch line (SRPAT.iloop).
VGK_API void QDIMPORT_local_gtajst(double* adjst);
// Flattens arc block CrDt (chords of about 1 mm at the current view's
// scale, at most 50) into one polyline of the element; nothing for a
// degenerate arc or a vanishing view scale. Returns 0.
VGK_API int32_t QDIMPORT_local_crcdata(const int32_t* ptr, const double* CrDt);

// ---- the converter table (qddispatch.cpp) --------------------------------------------------------

namespace qdconvert {

enum class Action : uint8_t {
  Convert,          // the row's converter makes the records
  NotConvertedYet,  // the converter is not built yet (docs/PENDING.md): no records
  NoRecords,        // the type gives no records (points, pictures, structure)
};

// Element types first .. last with the subtypes `subs` (bit s: subtype s;
// all bits: any subtype).
struct Row {
  int32_t first, last;
  uint64_t subs;
  Action action;
  int32_t (*convert)(const int32_t* ptr);  // Convert
  const char* converter;                   // NotConvertedYet: the converter's name
  int32_t result;                          // the dispatch's result without a converter
};

// The row of a type and subtype; nullptr for a type without a name.
const Row* find(int32_t type, int32_t subtype);
// QDIMPORT_local_type of an element whose type and subtype are known.
int32_t convert_typed(const int32_t* ptr, int32_t type, int32_t subtype);
const Row* rows_begin();
const Row* rows_end();

// The break-up's dispatcher: the converter of the element's row, except
// that instances are never broken up again (they go to the symbol marks).
int32_t convert_copy(const int32_t* ptr);
// Whether the break-up converted the element at header pointer hp (in the
// current view); the view walk skips it. Forgotten for every view.
bool converted_by_breakup(int32_t hp);
void forget_breakup_copies();
// Clears the counts of elements left undrawn (QDIMPORT_GetNotDrawn).
void forget_not_drawn();

}  // namespace qdconvert
// ---- splines, texts and dimensions ----------------------------------------------------------

// ---- symbol marks and arrows ------------------------------------------------------------------

// End marks of line or arc `ptr` from its end conditions 1 and 2 (segments of
// the element; circles through temporary arcs): 1, 0 for another type.
VGK_API int32_t QDIMPORT_arwutl_arw(const int32_t* ptr);
VGK_API int32_t QDIMPORT_arwutl_arwdata(const int32_t* ptr, int32_t gt, const int32_t* endcn, const double* data);
// The mark of one end (opt 1 start, 2 end) of line or arc block `arwdata`.
VGK_API int32_t QDIMPORT_arwutl_arwbreak(const int32_t* ptr, int32_t opt, int32_t endcn, int32_t gt,
                                         const double* arwdata);
// Marks: symbols 2002 of sub types 3 to 7, compounds 3018 of sub types 1 to
// 14 but 5; 0 for a sub type without mark, 1 for another element type.
VGK_API int32_t QDIMPORT_creatsym(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symrivet(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symtri(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symdot(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symrect(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symsect(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symbrk2(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symarw(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symball(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symdelt(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symtxtln(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symdatum(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symdtmt(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symsurf(const int32_t* ptr);
VGK_API int32_t QDIMPORT_symsecln(const int32_t* ptr);
VGK_API int32_t QDIMPORT_local_datumbox(const int32_t* ptr);
VGK_API int32_t QDIMPORT_local_symsecln(const int32_t* ptr, const double* data);
// Strokes a note (1000, 1010) into segment records of the note: the note
// renderer's result.
VGK_API int32_t QDIMPORT_creattxt(const int32_t* ptr);
// Converts a dimension's members (lines, arcs, texts, offset splines): the
// last member's result, 0 when nothing was converted.
VGK_API int32_t QDIMPORT_creatdim(const int32_t* ptr);
