// Instance expansion and mirroring: the element mirroring of the geometry
// (kernel/geometry/fkgp1_mirror.cpp), the attribute inheritance and clean-up
// services (kernel/geometry/fkof1_inherit.cpp), the instance expansion and
// its driver (kernel/import/expand.cpp, expand_driver.cpp) and the import's
// instance break-up (kernel/import/qdbreak.cpp).
//
// Axis data are {x, y, cos, sin, scale}. A mirror axis is seven doubles:
// the axis data of the mirror line (origin on the line, unit direction,
// scale 1), then its angle theta and 2 theta.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "geometry.h"

// ---- element mirroring --------------------------------------------------------------------

// The point and vector reflection C_fkgp1_flputl is the geometry's
// (geometry.h).
// Mirrors an element: option 1 mirrors into newptr (an existing copy of
// elmptr), any other option mirrors elmptr itself. Compounds go to
// C_fkgp1_flpcmp, all else to C_fkgp1_flpgeo. Status 0, or the failing
// reflection's.
VGK_API int32_t C_fkgp1_flpelm(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr);
// The reflection for the element's kind; header: its header record (type
// and sub type read). 0 for kinds without one.
VGK_API int32_t C_fkgp1_flpgeo(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr,
                               const int32_t* header);
// Mirrors the members of a compound and repairs dimension roles, text
// lines, arrows and section lines. 0 or the first failing member's status.
VGK_API int32_t C_fkgp1_flpcmp(int32_t option, const double* miraxs, ELMPTR elmptr, ELMPTR newptr);

// The per-kind reflections, in place: 0, or 1 when the element's block does
// not hold what its kind needs (nothing written).
VGK_API int32_t C_fkgp1_flppnt(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flplin(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flpcir(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flpmlt(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flprec(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flpspl(const double* miraxs, ELMPTR elmptr, ELMPTR newptr);
VGK_API int32_t C_fkgp1_flplsp(const double* miraxs, ELMPTR elmptr);
// partyp: type and sub type of the compound holding the text ({0, 0} alone).
VGK_API int32_t C_fkgp1_flptxt(const double* miraxs, ELMPTR elmptr, const int32_t* partyp);
VGK_API int32_t C_fkgp1_flpdto(const double* miraxs, ELMPTR elmptr, int32_t subgt);
VGK_API int32_t C_fkgp1_flppat(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_fkgp1_flppart(const double* miraxs, ELMPTR elmptr);
VGK_API int32_t C_flppart_flppart(int32_t mirrorflg, ELMPTR elmptr, const double* miraxs);

// ---- attribute inheritance and clean-up --------------------------------------------------

// Gives new_elm_ptr the attributes it inherits from origin_elm_ptr; on a
// failure the new element is erased and iret holds the status.
VGK_API void C_fkof1_cpinhert(ELMPTR origin_elm_ptr, ELMPTR new_elm_ptr, int32_t* iret);
VGK_API int32_t C_col_chgcolr(int32_t iopt, ELMPTR elmptr, int32_t color);
VGK_API int32_t C_col_chgpartc(int32_t iopt, ELMPTR parts_ptr, int32_t color);
VGK_API int32_t C_fkgp1_stcabort(ELMPTR elmptr, int32_t elmtyp);
VGK_API int32_t C_nt2_abortex(ELMPTR parent_ptr, const char* parent_name);
VGK_API int32_t C_fkgp4_attdup(ELMPTR elmptr, int32_t num, int32_t type, int32_t len, const char* text,
                               ELMPTR* dupptr);
// C_fkty1_chkmdstl and C_fkflcm_gtcmpmod are declared with their callers'
// services in neighbour_svc.h.

struct OFCM1_BLOCK {  // offset settings (26 words)
  int32_t fk_offset;  // 1 while offsets are made: copies keep their own end conditions
  int32_t ofmsw;
  double default_bend_factor, bend_factor, flat_angle, flat_distance;
  int32_t rest[14];
};
VGK_API OFCM1_BLOCK OFCM1;

struct CMPOPT_BLOCK {  // drawing-compare options
  int32_t cmpmod;      // compare mode word
};
VGK_API CMPOPT_BLOCK CMPOPT;

// ---- instance expansion ---------------------------------------------------------------------

// Expands one instance (ditto, symbol or part) into copies of its detail's
// members in the owner holding it: 0, 100 when the model became full, or 1
// (bad-model flag raised) when the detail's member chain is damaged.
VGK_API int32_t C_fksy1_ccvvtt(ELMPTR dtptr);
// Copies one member from oldaxs into newaxs: iret 0, 100 model full, or the
// failing store call's status; newptr is left alone when nothing is copied.
VGK_API void C_Expand_dtluse(const double* oldaxs, const double* newaxs, ELMPTR dtptr, ELMPTR elmptr,
                             ELMPTR* newptr, int32_t* iret);
VGK_API int32_t C_chg_scal_text(const double* oldaxs, const double* newaxs, ELMPTR ptr);
VGK_API int32_t C_set_256over_support(ELMPTR oldptr, ELMPTR newptr);
VGK_API int32_t my_sentence(ELMPTR set);
// Whether e names a used element of an open model.
bool vgk_expand_valid(ELMPTR e);

// ---- hidden-line member conversion ------------------------------------------------------------

// Copies a part's member elmptr from oldaxis into newaxis (paptr the part
// instance): one copy per visible stretch and per hidden piece when it
// carries hidden pieces (status bit 21 and a piece count), else whole.
// newptr: the last copy; newptr2: the created elements (the caller frees
// the list with C_subcore_free; a null pair ends it), ptrcount their
// number; iret 0, 100, or the failing call's status.
VGK_API void C_Expand_cvthdelm(const double* oldaxis, const double* newaxis, ELMPTR paptr, ELMPTR elmptr,
                               ELMPTR* newptr, ELMPTR** newptr2, int32_t* ptrcount, int32_t* iret);
// Split one member by its hdnum pieces (records as C_parts_gethdinf reads
// them) with hidden style hdstyle.
VGK_API void C_fksy1_ConvertHiddenLineOrCircle(const double* oldaxis, const double* newaxis, ELMPTR elmptr,
                                               int32_t hdnum, const double* hdinf, int32_t hdstyle, ELMPTR* newptr,
                                               int32_t* iret);
VGK_API void C_fksy1_ConvertHiddenSpline(const double* oldaxis, const double* newaxis, ELMPTR elmptr, int32_t hdnum,
                                         const double* hdinf, int32_t hdstyle, ELMPTR* newptr, int32_t* iret);
VGK_API void C_fksy1_ConvertHiddenMultiLine(const double* oldaxis, const double* newaxis, ELMPTR elmptr,
                                            int32_t hdnum, const double* hdinf, int32_t hdstyle, ELMPTR* newptr,
                                            int32_t* iret);
// Copies a member whole (a spline with offset splines as a new spline
// carrying re-created offset splines).
VGK_API void C_fksy1_ConvertNonHiddenElement(const double* oldaxis, const double* newaxis, ELMPTR elmptr,
                                             ELMPTR* newptr, int32_t* iret);
// Re-creates the offset splines of orgparptr on newparptr, each split by
// its own pieces.
VGK_API void C_fksy1_ConvertHiddenOffsetSpline(ELMPTR orgparptr, ELMPTR newparptr, int32_t* iret);
// A copy of a spline without offset splines, with range elmdata (four
// doubles); iret 1 when memory runs out.
VGK_API void C_fksy1_CreateSpline(ELMPTR elmptr, const double* elmdata, ELMPTR* cpyptr, int32_t* iret);
// A new offset spline of newparptr with elmdata (range and distance).
VGK_API void C_fksy1_CreateOffsetSpline(ELMPTR orgofspptr, ELMPTR newparptr, const double* elmdata,
                                        ELMPTR* newofspptr, int32_t* iret);
// A new multi-line holding the stretch elmdata (two positions) of elmptr.
VGK_API void C_fksy1_CreateMultiLine(ELMPTR elmptr, const double* elmdata, ELMPTR* newptr, int32_t* iret);
// 1 and hdstyle when the first piece's style code is 10000 + (0..6 or 9).
VGK_API int32_t C_fksy1_GetHiddenStyle(ELMPTR elmptr, int32_t* hdstyle);
// 0 saves the style, pen and width inherit switches and clears them; any
// other option restores them.
VGK_API void C_fksy1_SetInheritMode(int32_t option);
// 1 when two positions (bay, u) coincide (mode 1: also 4 bays apart).
VGK_API int32_t ChkRelimData(int32_t mode, const double* pos1, const double* pos2);
// 1 when two ranges coincide at both ends.
VGK_API int32_t ChkHideRelimData(int32_t mode, const double* range1, const double* range2);
// Appends to the created-element list: 0, or 100 (list dropped).
VGK_API int32_t C_fksy1_addbuf(ELMPTR ptr);

// ---- text conversion -----------------------------------------------------------------------

// Splits a note whose blocks differ in size into one text per block where
// the note renderer draws it: 1 for a text of 16 data words or fewer
// (nothing done), else the result of C_Expand_ConvertText.
VGK_API int32_t C_Expand_text(ELMPTR elmptr);
// 0; 1 when the note cannot be read, has no characters or more than 257
// blocks; or the failing text call's status. string/ldta: its data words
// (read again from the element).
VGK_API int32_t C_Expand_ConvertText(ELMPTR elmptr, const int32_t* string, int32_t ldta);
// A dimension text's characters from the code 15h up to its last value
// marker removed: 0 or the failing write's status.
VGK_API int32_t C_Expand_ConvertText_Text(ELMPTR elmptr);
// Copies member with the group parent's colour and attributes (as the
// inherit switches say): 0 or the failing status (no copy kept).
VGK_API int32_t C_Expand_inherit(ELMPTR parent, ELMPTR member, ELMPTR* copy);
// 1 when the string (text sub type `type`, len bytes) holds a value marker.
VGK_API int32_t C_Expand_dimtext_find(int32_t type, int32_t len, const char* string);
VGK_API int32_t C_Expand_dimtext_find_elm(ELMPTR elmptr);
// Removes every value marker (dim1: all but the first two): 0, 1 for an
// element other than a text, or the rewrite's status.
VGK_API int32_t C_Expand_dimtext_delete(ELMPTR elmptr);
VGK_API int32_t C_Expand_dimtext_delete_dim1(ELMPTR elmptr);
// Moves a text so that its first block is drawn where its stored point
// names: 0 or the rewrite's status.
VGK_API int32_t C_Expand_ChangeXYPosition(ELMPTR elmptr);
// The drawing window of a flipped note: 1, 2 prepare, 3, 4 restore.
VGK_API int32_t C_Expand_FlipDittoText(int32_t iopt);
// Whether text has been converted: always 0.
VGK_API int32_t SSR_ssr1_DrawModelElement_CvtFlag(void);
VGK_API int32_t SJIS_CVTFLG;

// ---- expansion driver ------------------------------------------------------------------------

struct EXPAND_BLOCK {
  int32_t symbol, parts, ansi_dimension, std_dimension, iso_dimension, jis_dimension, alt_dimension, offset, ditto,
      text;
};
VGK_API EXPAND_BLOCK EXPAND;

enum : int32_t {
  EXPAND_SYMBOL = 0x1,
  EXPAND_PARTS = 0x2,
  EXPAND_ANSI_DIMENSION = 0x4,
  EXPAND_STD_DIMENSION = 0x8,
  EXPAND_ISO_DIMENSION = 0x10,
  EXPAND_JIS_DIMENSION = 0x20,
  EXPAND_ALT_DIMENSION = 0x40,
  EXPAND_OFFSET = 0x80,
  EXPAND_DITTO = 0x100,
  EXPAND_TEXT = 0x200,
};

// Explodes the chosen kinds of composite elements of model mno: 0, 20 when
// the model has a current part, 99 when the model became full.
VGK_API int32_t C_Expand(int32_t mno, int32_t flags);
VGK_API void C_Expand_initial();
VGK_API int32_t C_Expand_convert(int32_t mno);
VGK_API int32_t C_Expand_check(ELMPTR elmptr);
VGK_API int32_t C_Expand_ccvvtt(ELMPTR elmptr);
VGK_API int32_t C_Expand_convert2();
VGK_API int32_t C_Expand_dimension(ELMPTR dimptr);
VGK_API void C_Expand_erase();
VGK_API void mfull_err(ELMPTR* cpy_ptr, int32_t count);
VGK_API int32_t ersextn(ELMPTR elmptr);

// ---- instance break-up of the import ---------------------------------------------------------

// Breaks instance elmptr {model, header pointer} up into converted copies:
// 0 after a break-up, 1 when it is not broken up or the expansion failed
// (nothing emitted, the model as before).
VGK_API int32_t QDIMPORT_creatbreak(const int32_t* elmptr);
// 0 when the element is to be broken up, 1 otherwise.
VGK_API int32_t QDIMPORT_DitConvert_check(const int32_t* elmptr);
// 0 saves the five inherit switches and sets them to 1; 1 puts them back.
VGK_API void QDIMPORT_DitConvert_inhert(int32_t option);
// Erases the expanded instances held in the temporary group.
VGK_API void QDIMPORT_DitConvert_erase(void);
// Deepest nesting of details an instance may reach.
enum : int32_t { EXPAND_MAX_NESTING = 100 };
// 0 when the details that instance e reaches through dittos, parts and
// symbols nest at most EXPAND_MAX_NESTING deep and none reaches itself; 1
// otherwise. Walks without recursion, each detail once.
VGK_API int32_t vgk_expand_check_nesting(ELMPTR e);
