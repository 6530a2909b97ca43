// Model structure: the fixed meaning of the model header, its directory, the
// view, detail and parts lists, owners and sets (kernel/entity/).
//
// Model header (type 3001): header pointer 1, main block at data word 1, so
// its payload word n is data word n+3. Payload words:
//    0      first half-word: low byte dimension standard, high byte legacy
//           code; second half-word 1
//    1-2    drawing units per inch (double)
//    3-20   model information (72 bytes of MDINF)
//   21      number of directory words (13 in a new model)
//   22-36   directory: one header pointer per unique element (VGK_DIR_*)
// View list 3002: pairs {view id word, view header pointer}. Detail list 3003
// and parts list 3400: word 0 count n, words 1..n header pointers (0 free).
// Owners (3005 view, 3007 detail, 3410 part holder): payload words 0-23 are
// the eight class slots; view word 24 axis, 25 matrix, 26-27 links, 28
// parametric element; detail 24 pivot, 25 lever, 26 use count, 27 parametric.
// Axis element 2000: five doubles {x, y, cos, sin, scale}.
// Sets: word 0 member slots n, words 1..n member header pointers; every
// member's set block lists its owning sets (word 0 count).
#pragma once
#include "elmstore.h"

// Model-header payload word of each directory element.
enum : int32_t {
  VGK_MH_DIRCOUNT = 21,
  VGK_DIR_VIEWLIST = 22,   // 3002
  VGK_DIR_DETAILS = 23,    // 3003
  VGK_DIR_SYMBOLS = 24,    // 3004
  VGK_DIR_PATTERNS = 25,   // 3110
  VGK_DIR_COLOUR = 26,     // 3100
  VGK_DIR_WIDTHS = 27,     // 3120
  VGK_DIR_OVERLAY = 28,    // 3200
  VGK_DIR_2004 = 29,       // 2004
  VGK_DIR_WINDOW = 30,     // 3017
  VGK_DIR_PLOT = 31,       // 3300
  VGK_DIR_PARAM = 33,      // 3131
  VGK_DIR_PARTS = 34,      // 3400
  VGK_DIR_RASTERS = 35,    // 3140
  VGK_DIR_LAYERS = 36,     // 3500
};

// Directory payload word of a directory type, or -1 for any other type.
VGK_API int32_t vgk_dir_word(int32_t gt);

// The values a sound model header holds (the integrity test reports any
// other; the import calls a drawing whose model holds one damaged): in
// payload word 0 the second half-word (the precision flag) 0 or 1, the high
// byte of the first (the units code) 1 or 2 and its low byte (the dimension
// standard) 1 to 6; units per inch from 1e-6 to 1e5.
inline constexpr double VGK_MH_UPI_LEAST = 1e-6, VGK_MH_UPI_MOST = 1e5;
inline bool vgk_mh_precision_sound(int32_t v) { return v == 0 || v == 1; }
inline bool vgk_mh_units_sound(int32_t v) { return v == 1 || v == 2; }
inline bool vgk_mh_standard_sound(int32_t v) { return v >= 1 && v <= 6; }
inline bool vgk_mh_upi_sound(double v) { return v >= VGK_MH_UPI_LEAST && v <= VGK_MH_UPI_MOST; }

// What the current model's own element, the model header, holds that no
// sound model holds: the first found, in this order.
enum : int32_t {
  VGK_MH_SOUND = 0,
  VGK_MH_MISSING = 1,    // header 1 is no model header in use whose main block is data word 1
  VGK_MH_SHORT = 2,      // its block is too short to hold payload words 0 to 2
  VGK_MH_PRECISION = 3,  // the precision flag
  VGK_MH_UNITS = 4,      // the units code
  VGK_MH_STANDARD = 5,   // the dimension standard
  VGK_MH_UPI = 6,        // units per inch
};
// The first fault of the current model's header (VGK_MH_SOUND for none);
// `value` (when given) receives what was found: the block's length, the
// value read, or units per inch.
VGK_API int32_t vgk_model_header_fault(double* value);

VGK_API int32_t C_meqry_getmdlh(int32_t gt, ELMPTR* ptr);
VGK_API int32_t C_meqry_getdim(int32_t* dim);
VGK_API void C_meqry_getupi(double* upi);
VGK_API int32_t C_meqry_qrywtbl(ELMPTR* ptr, int32_t* dptr, int32_t* len);

// ---- owner, view, detail and part queries (kernel/entity/meowner.cpp) -------
VGK_API void C_meqry_getvdt(int32_t* vord, ELMPTR* vptr);
VGK_API void C_meqry_getvdp(int32_t* vord, ELMPTR* vd_ptr, int32_t* mcurp, int32_t* stoelm_ph);
VGK_API void C_meoper_setvdp(ELMPTR vd_ptr, int32_t mcurp, int32_t stoelm_ph);
VGK_API void C_meqry_stnexte(ELMPTR vdp_ptr);
VGK_API void C_mecrt_ststoelm(ELMPTR vdp_ptr);
VGK_API void C_meqry_gtstoelm(ELMPTR* vdp_ptr);
VGK_API void C_meqry_chkmwh(int32_t vord, int32_t ptr);
VGK_API void C_meqry_bchkmwh(int32_t vord, int32_t ptr);
VGK_API void C_meqry_nextv(ELMPTR ptr1, ELMPTR* ptr2, int32_t* viewn);
VGK_API void C_meqry_vuid(int32_t iopt, char* vid, ELMPTR* vuptr, int32_t* iret);
VGK_API void C_meqry_getvdn(int32_t* vnum, int32_t* dnum, int32_t* iret);
VGK_API void C_meqry_getaxs(ELMPTR vptr, ELMPTR* aptr);
VGK_API void C_meqry_getvmx(ELMPTR view, ELMPTR* vmtrx);
VGK_API void C_meqry_nextd(ELMPTR ptr1, ELMPTR* ptr2, int32_t* detlno);
VGK_API void C_meqry_dcheck(int32_t* number, ELMPTR* ptr, int32_t* err);
VGK_API int32_t C_meqry_getdthdr(ELMPTR ditptr);
VGK_API int32_t C_meqry_getdtcnt(ELMPTR dtptr, int32_t* ditocnt);
VGK_API int32_t C_meqry_getpvtpt(ELMPTR dtptr, ELMPTR* pvtptr);
VGK_API int32_t C_meqry_getlvrpt(ELMPTR dtptr, ELMPTR* lvrptr);
VGK_API void C_meqry_nextp(ELMPTR ptr1, ELMPTR* ptr2, int32_t* parts_no);
VGK_API int32_t C_meqry_getpacnt(ELMPTR parts_ptr, int32_t* parts_count);
VGK_API int32_t C_meqry_gtcntptr(ELMPTR parts_h_ptr);
VGK_API int32_t C_meqry_getpaptr(ELMPTR parts_h_ptr);
VGK_API int32_t C_meqry_getpahdr(ELMPTR parts_ptr);
VGK_API int32_t C_meqry_gtpcaptr(ELMPTR parts_h_ptr);
VGK_API void C_meqry_getcp2(ELMPTR elmptr, double* axdata, int32_t cax);
VGK_API void C_meqry_getcax(ELMPTR elmptr, double* axdata);
VGK_API void C_meqry_getpax(ELMPTR elmptr, double* axdata);
VGK_API void C_meqry_getax(int32_t* vord, double* ax);
VGK_API void C_meqry_gtaxscl(int32_t iopt_cax, ELMPTR elmptr, double* scl);
VGK_API int32_t C_meoper_ptrax(int32_t iopt, ELMPTR* axpntr);

// ---- set, attribute and table queries (kernel/entity/meset.cpp) -------------
VGK_API void C_meqry_qryset(ELMPTR setptr, int32_t* isaset, int32_t* kids, int32_t* parnts, int32_t* dtalen);
VGK_API void C_meqry_getmem(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr);
VGK_API void C_meqry_getsdt(ELMPTR setptr, int32_t length, int32_t offset, double* data);
VGK_API void C_meqry_getnam(ELMPTR setptr, char* setnam, int32_t* iret);
VGK_API void C_meqry_cmpchk(ELMPTR elmptr, ELMPTR* parptr, int32_t* cmptyp);
VGK_API int32_t C_meqry_ckcmpsiz(ELMPTR cmpptr, int32_t* elem_num, int32_t* data_size);
VGK_API int32_t C_meqry_attcnt(ELMPTR ielm);
VGK_API void C_meqry_getatt(ELMPTR ielm, int32_t length, int32_t offset, ELMPTR* ptrarr);
VGK_API void C_meqry_attqry(ELMPTR attptr, int32_t* iattno, int32_t* attype, char* attdat, int32_t* nbytes,
                            int32_t* numelm);
VGK_API void C_meqry_fndatt(int32_t attnum, int32_t attype, const char* attext, int32_t attlen, ELMPTR* attptr);
VGK_API void C_meqry_setchk(int32_t iopt, ELMPTR* setptr, int32_t* setno, int32_t* iret);
VGK_API void C_meqry_seters(ELMPTR elmptr, ELMPTR setptr, int32_t* iret);
VGK_API int32_t C_meqry_qryovly(ELMPTR* ptr, int32_t* dptr, int32_t* len);
VGK_API int32_t C_meqry_getovly(int32_t nmax, int32_t* num, int32_t* ovly);
VGK_API void C_meqry_rtcolr(int32_t maxdta, int32_t* data, int32_t* ldata);
VGK_API void C_meqry_rtcolr2(int32_t getlen, int32_t offset, int32_t* data, int32_t* datalen);
VGK_API void C_meqry_gptptr(int32_t patno, ELMPTR* ptr, int32_t* iret);
// Area fills (2110): boundary ipolg (the first at payload word 17) becomes
// the current one (SRPAT.nxpptr) with its member count; iret 1 past
// SRPAT.npolg or for a block that does not fit.
VGK_API void C_meqry_gtsblk(ELMPTR ic, int32_t ipolg, int32_t* msblk, int32_t* iret);
// The member at the member cursor (SRPAT.nxeptr[0]): option 2 a line block
// and its flag, 3 an arc with a full turn read as 0 to 2 pi (11 words);
// iret 1 for other options or a member outside the element.
VGK_API void C_meqry_gtbelm(int32_t iopt, ELMPTR ic, int32_t ielm, double* data, int32_t* iret);
// Line family iline of pattern patno (iret in and out): lt 1 solid, 2 and
// more dashed; patln the base line, unbounded; dlt the shift along the
// lines; SRPAT.offset and SRPAT.solid the spacing, stagger and dashes, with
// the pattern angle and scales applied. iret 0 a family, 1 no pattern or a
// bad family, 2 the last family, 3 no more.
VGK_API void C_meqry_gtlndx(int32_t patno, int32_t* lt, int32_t iline, double* patln, double* dlt, int32_t* iret);
VGK_API int32_t C_meqry_rstrget(ELMPTR ptr, int32_t* data);
// Erases every raster element of the raster list, then the list, and clears
// its directory word. 0.
VGK_API int32_t C_meers_rstrall(void);
// For a raster element that is the only entry of the raster list: deletes
// the model's raster work file and erases the list with its raster (0);
// 1 and no change otherwise.
VGK_API int32_t C_meers_rstreras(ELMPTR ptr);
// 1 when ptr is a raster element (2006) and the raster list's only entry,
// the one raster C_meers_rstreras takes out; else 0.
VGK_API int32_t vgk_meers_rstr_sole(ELMPTR ptr);
// True for the compound set types (3015, 3016, 3018-3021, 9000-9500).
VGK_API int32_t vgk_is_compound(int32_t type);
// True for the set types of the model structure.
VGK_API int32_t vgk_is_set(int32_t type);

// ---- system symbols (kernel/entity/mesym.cpp) --------------------------------
// SYDTA: bookkeeping of the active model's system-symbol table (3004): four
// words per entry {detail header pointer, page, number, use count}; indices
// handed out are 1-based. Rebuilt by C_init1_intsym.
struct SYDTA_BLOCK {
  int32_t ssyptr;   // header pointer of the 3004 element, 0 none
  int32_t ssylen;   // the table's length in words: its data + 2 (4 per entry + 2)
  int32_t ssymax;   // at most 1500
  int32_t ssyuse;   // entries in use (the highest used index)
  int32_t curidx;   // index last entered
  int32_t nxtidx;   // next index to fill
  int32_t no_pack;  // 1 no purges, 2 no compaction
  int32_t symsw1;   // 1 while a symbol-table drawing is being opened
  char curfil[20];  // name of the current symbol-table drawing, blank-filled
  int32_t curspg;   // current page
  int32_t cursno;   // current number
  int32_t curofs;   // number offset of the current symbol-table drawing
  int32_t sydriv;   // symbol volume
  char sygrp[4];    // its group, blank-filled
  char sysgrp[256]; // its user, blank-filled
  int32_t snomin;   // first and last symbol number held by the drawing last found
  int32_t snomax;
  int32_t modelnum; // symbol-table drawings found by the open search
  int32_t svv;      // version and revision of the drawing server
  int32_t svr;
  // Symbol-table page and pop-up settings, set by the front end's reset for
  // every drawing.
  int32_t pagflg, symsw2;
  double hight, width;  // symbol page height and width (8.0, 10.0)
  int32_t min_page, max_page;  // page range (1 to 60)
  int32_t pop_mode, pop_opflg, brkflg, pop_clsflg;
};
VGK_API SYDTA_BLOCK SYDTA;
VGK_API int32_t C_meqry_gtssydat(int32_t idxno, int32_t iopt);
VGK_API int32_t C_meqry_gtsymidx(ELMPTR ptr);
VGK_API void C_meqry_qrysym(int32_t iopt, int32_t* symidx, int32_t* symhed, int32_t* sympg, int32_t* symno,
                            int32_t* symcnt, int32_t* iret);
VGK_API void C_meqry_gtdlnm(int32_t iopt, ELMPTR* dtlhdr, char* dtlname, int32_t* iret);

// ---- pictures and duplicate display (kernel/entity/pctut.cpp) -----------------
// Picture element 2005: doubles x, y, a (cos), b (sin), scalex, scaley,
// dpix, dpiy (payload words 0-15), nrows (16), ncolumns (17), colour mode
// in the first byte of word 18.
VGK_API void C_pctut_erasepct();
VGK_API int32_t C_pctut_transl(const double* oldaxis, const double* newaxis, ELMPTR pctptr);
VGK_API void C_pctut_gtdfpt(ELMPTR pctptr, double* cpts, double* ppt);
VGK_API int32_t C_pctut_gtclmod(ELMPTR pctptr);
VGK_API int32_t C_disp_shdupelm(int32_t rel_option, ELMPTR orgptr, int32_t orgtyp);
VGK_API void C_disp_dupsho(int32_t rlopt, ELMPTR sttc_orgptr, int32_t sttc_orgtyp);

// ---- element data queries (kernel/entity/medata.cpp) ---------------------------------
VGK_API int32_t C_meqry_getparsp(ELMPTR offspl);  // payload word 10
VGK_API int32_t C_meqry_getmirr(ELMPTR ptr);      // payload word 10
// num = the second-last payload word (offset-spline count); returns it.
VGK_API int32_t C_meqry_ospnum(ELMPTR elmptr, int32_t* num);
// A base spline's offset-spline count and list: 0, or 1 for other elements.
VGK_API int32_t C_meqry_getoffsp(ELMPTR parspl, int32_t* len, int32_t* offsplist);
VGK_API int32_t C_meqry_getnbxb(ELMPTR ptr);
// The spline related to ptr: index 0 its base, k its k-th offset spline (or
// the compound holding it and a neighbour); {0, 0} when none.
VGK_API void C_meqry_splchk(ELMPTR ptr, int32_t index, ELMPTR* ptra);
// iret 1 when the two elements describe the same spline.
VGK_API void C_meqry_chkspl(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret);
// A break line's corner points (up to 5 x 2 doubles), wiggle and side data;
// 1 for other elements or a refused point count.
VGK_API int32_t C_meqry_brkotdat(ELMPTR elmptr, double* splpt_data, int32_t* splpt_num, double* wiggle,
                                 int32_t* space_num, double* base_wiggle);
VGK_API void C_bkotdat2(const double* splpt_data, int32_t splpt_num, double wiggle, int32_t* space_num,
                        double* base_wiggle);
// Line blocks of multi-line segments: iopt 1 nearest to selxy, 2 segno = the
// point count, 3 segment segno, 4 the first, 5 the last; iret 0 middle, 1
// first or last segment, 2 none.
VGK_API void C_meqry_mlmkln(int32_t iopt, ELMPTR ipt, const double* selxy, int32_t* segno, double* line,
                            int32_t* iret);
VGK_API void C_multi_line_to_line(ELMPTR ipt, int32_t segno, double* line, int32_t* iret);
VGK_API void C_multi_line_sel(ELMPTR iptr, const double* selxy, int32_t* segno, int32_t* iret);
// Widens the box by the element placed by axdata (mirrored as the current
// instance level is): iret 0, 1 a line too long or short, 2 no extents.
VGK_API void C_meqry_nstmnmx(ELMPTR elmptr, const double* axdata, double* xmin, double* xmax, double* ymin,
                             double* ymax, int32_t* iret);

// Drops an element's data2 block (an explicit width gives back its table
// use): 0, or 1 when it has none or is invalid. dptr is not used.
VGK_API int32_t C_meers_delablk(ELMPTR ptr, int32_t* dptr);
// Set removal.
// iret 0 removed, 1 not removed, 2 removed and the set (left empty) erased,
// 3 removed and the user set (left with its name member only) erased; the
// sets owning an erased set lose it in turn.
VGK_API void C_meers_delmem(ELMPTR setptr, ELMPTR elmptr, int32_t* iret);
// The single step of C_meers_delmem, without the cascade above the set.
VGK_API void C_meers_delmex(ELMPTR setptr, ELMPTR elmptr, int32_t* iret);
// Erases an offset spline and takes it from its base spline's list: iret 0,
// 1 not changeable, invalid or no offset spline, 3 marked erased.
VGK_API void C_meers_delosp(ELMPTR ospl, int32_t* iret);
// One use less of a hatching element's pattern: ier 0 done, -1 no pattern
// number, table or entry, 1 not a hatching or not changeable. Returns ier.
VGK_API int32_t C_meoper_dcptbl(ELMPTR ptr, int32_t* ier, int32_t dd);
VGK_API void C_meers_delset(ELMPTR setptr, int32_t kids);
// Releases the parametric design data of the active model.
VGK_API void C_meers_pders();
VGK_API void C_meers_setdel(ELMPTR setptr);
VGK_API void C_meers_delsdt(ELMPTR setptr, int32_t length, int32_t offset);
// Applies option iopt to every member of a set and to the set (4 erase).
VGK_API int32_t C_meers_setutl(ELMPTR setptr, int32_t iopt);

// ---- removal of whole structures and the compaction's purges
// (kernel/entity/meers_struct.cpp) ------------------------------------------------
// Erases detail dthptr of the active model with all its elements, its list
// slot and its cell: the last erase status, or 7 (not a detail of the active
// model, or no detail cell).
VGK_API int32_t C_meers_erased(ELMPTR dthptr);
// Erases the details of unused system symbols (iopt 1 keeps those still in
// use) and compacts the table: iret 0, 1 refused (SYDTA.no_pack 1, no
// table, 1501 entries or more).
VGK_API void C_meers_erases(int32_t iopt, int32_t* iret);
// Compacts the system-symbol table to its used entries, symbol indexes
// following: iret 0, 1 refused (SYDTA.no_pack set, no table, too long).
VGK_API void C_meers_erases2(int32_t* iret);
// Erases unused hatching patterns and compacts the pattern table (the
// table goes when no pattern is left): ier 0, 1 no valid table or too long.
VGK_API void C_meers_erasep(int32_t* ier);
// Hatching elements of the current model using pattern number patno.
VGK_API int32_t chk_pattern(int32_t patno);
// Drops the view-colour words without id of the model colour element: iret
// 0, 1 when the model cannot be made current.
VGK_API void C_meers_erasectb(int32_t* iret);
