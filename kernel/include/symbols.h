// Symbol and label groups of the dimensions, symbols and parts code
// (kernel/dimsym/sy*.cpp): balloons and symbol marks with their arrows,
// label texts and the symbol text parameters, datum and datum-target
// symbols, surface-texture symbols.
//
// Label groups are compounds 3018; their sub type names the kind: 1, 6, 7,
// 8, 13, 14 labels with leader and arrow, 2 balloons, 3 symbol marks, 9
// datum symbols, 10 datum targets, 11 surface-texture symbols. A label text
// other than the first carries record 5400 (one word, its text number).
//
// Builders answer 0, 1 (wrong element or kind), 7 (the geometry cannot be
// made), 100 (model full: what was made is erased) or 300 (bad option or
// unsuitable element).
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

// ---- balloons, symbol marks and arrows -------------------------------------------------

// The point on mark dltdta {x, y, cos, sin, scale} where an arrow coming
// from pt attaches. 0.
VGK_API int32_t C_fksy2_ptxdlt(const double* pt, const double* dltdta, double* newpt);
// Re-aims every line member of a balloon (2) or mark (3) group from its
// start point to the circle or mark: 0, or 1 when a projection or line fails.
VGK_API int32_t C_fksy2_arwajust(ELMPTR symptr);
// Shows every line member, then hides each arrow line (sub type 7) whose
// start lies inside the circle (2, 10) or mark (3): 2 when one was hidden.
VGK_API int32_t C_fksy2_arwptchk(ELMPTR symptr);
// 1 when arwpt lies inside the group's circle (iopt 1, 3) or mark zone
// (iopt 2), else 0; -1 for another option.
VGK_API int32_t C_fksy2_ptinchk(int32_t iopt, ELMPTR symptr, const double* arwpt);
// New balloon radius with its arrows fixed: 0, 2 (an arrow hidden), or 1
// (the fix failed and the old radius is back).
VGK_API int32_t C_fksy2_chgblnsz(ELMPTR symptr, double radius);
// A free arrow (3018/1 without text) from begpt to endpt: 0, 1 (equal points
// or the text maker failed), 100 (model full).
VGK_API int32_t C_fksy2_arwmak1(const double* begpt, const double* endpt, ELMPTR* ielm);
// Arrow kind of the symbol parameters into end condition 1 of the arrow
// line named by elmptr[0] (itself, or the arrow line of a label group;
// elmptr[1] names the element whose sub type 31 or 32 picks a section arrow).
VGK_API int32_t C_fksy2_arwend(int32_t iopt, const ELMPTR* elmptr);

// ---- label texts and symbol text parameters ---------------------------------------------

// 0 presets SYPRM's text parameters, 1 returns them as a text parameter
// record, 2 sets them from one; other options do nothing.
VGK_API void C_fksy2_sytxpm(int32_t iopt, int32_t* txtdta);
// Readable text angle of direction vec in tenths of a degree (0 to 900 or
// 2701 to 3600); rev 0 when it was turned by 180 degrees.
VGK_API void C_fksy2_txtang(const double* vec, int32_t* iang, int32_t* rev);
// Adds a text to label group elmptr of type {3018, sub type}: iret 0, 1
// (wrong kind), 3 (no text part), 100 (model full).
VGK_API void C_fksy2_instxt(int32_t iopt, ELMPTR elmptr, const int32_t* type, const double* xytext,
                            const int32_t* txtdta, int32_t nchar, const char* string, int32_t cvtflg,
                            int32_t* iret);
// Where a label's arrow line crosses its text base line moved by distance:
// 0, 7 (no crossing), 300 (no arrow line).
VGK_API int32_t C_fksy2_arwxldr2(int32_t iopt, ELMPTR arw_ptr, int32_t arw_kind_sgt, const double* jgeo,
                                 double distance, double* cross_pt, double* lndata);
// Widens a line block's tangent range to unlimited use.
VGK_API void C_arwxldr2_unlim_line(double* line);

// ---- datum and datum-target symbols -----------------------------------------------------

// Datum geometry (18 doubles: foot point, side, corners, base circle, text
// point, apex, bend point, leader end) on a line (iopt 1) or circle (2).
VGK_API int32_t C_fksy2_mkdatumx(int32_t iopt, int32_t iopt2, const double* base_pt, const double* base_elmdata,
                                 const double* text_xy, double length, double* jgeo);
VGK_API void C_mkdatumx_rrLL(double* jgeo, int32_t* iret);
VGK_API int32_t C_fksy2_mkdatum1(ELMPTR base_elmptr, const double* ptdata, int32_t fill, ELMPTR* datum_ptr);
VGK_API int32_t C_fksy2_mkdatum2(int32_t iopt, ELMPTR datum_ptr, const double* text_pos, const char* text,
                                 int32_t text_len, const int32_t* txparm, int32_t text_sgt, int32_t country_code,
                                 ELMPTR elm_ptr);
VGK_API void C_mkdatum2_mopup(ELMPTR elmptr, const ELMPTR* pair);
VGK_API int32_t C_fksy2_mkdtmtg1(const double* center_pos, double radius, ELMPTR* dtmtgt_ptr);
VGK_API int32_t C_fksy2_mkdtmtg2(int32_t iopt, ELMPTR dtmtgt_ptr, const char* text, int32_t text_len,
                                 const int32_t* text_parm, int32_t text_sgt, int32_t country_code);

// ---- surface-texture symbols ------------------------------------------------------------

constexpr int32_t SYM_SURF_SLOTS = 8;
constexpr int32_t SYM_SURF_TEXT = 512;  // bytes of one slot's text

struct sym_surf_data {
  double sfcsht;    // short leg
  double sfclng;    // long leg
  double sfcldr;    // fixed extension of the long leg (auto_ldr 0)
  int32_t auto_ldr; // non-zero: the extension follows the text of slot 1 or 6
  int32_t sfcshp;   // 1 legs, 2 closing bar, 3 inscribed circle (others: 1)
  int32_t sfcx_len[SYM_SURF_SLOTS];
  char sfcx[SYM_SURF_SLOTS][SYM_SURF_TEXT];
  int32_t sfcx_txtdta[SYM_SURF_SLOTS][14];
  int32_t sfcx_sgt[SYM_SURF_SLOTS];
  int32_t sfcx_country[SYM_SURF_SLOTS];
};

struct sym_surf_text {
  ELMPTR sfcx_ptr[SYM_SURF_SLOTS];
  int32_t sfcx_len[SYM_SURF_SLOTS];
  char sfcx[SYM_SURF_SLOTS][SYM_SURF_TEXT];
  int32_t sfcx_txtdta[SYM_SURF_SLOTS][14];
  int32_t sfcx_sgt[SYM_SURF_SLOTS];
  double sfcx_xy[SYM_SURF_SLOTS][2];
};

// Builds the symbol at base_pt along the unit vector vec (reversed in place
// when sfcldr > 0 and its text angle is not turned).
VGK_API int32_t C_fksy2_mksurfx(const double* base_pt, double* vec, const sym_surf_data* surf_data,
                                ELMPTR* surf_ptr);
// Geometry record (18 doubles) and placed texts: 0, or 7.
VGK_API int32_t C_fksy2_mksurfdt(const double* basept, const double* vec, const sym_surf_data* surf_data,
                                 double* jgeo, sym_surf_text* surf_text);
// Position of text txtno (1 to 8): 0, or 1 for another number.
VGK_API int32_t C_fksy2_sfctxt_pos(int32_t txtno, const double* base_pt, const double* vec, double llen,
                                   double slen, const int32_t (*surf_text_parm)[14], const int32_t* surf_text_sgt,
                                   const int32_t* surf_text_len, const char (*surf_text)[SYM_SURF_TEXT],
                                   double* text_pt);
VGK_API void C_autoldr(double chrwth, double hspace, const char* string, int32_t str_len, int32_t two_byte,
                       int32_t ispan, const double* base_pt, const double* vec, double* ptdata);
VGK_API int32_t C_fksy2_cksurfldr(void);
// Puts a terminated text and its parameter record into slot code (0 to 7):
// 1 for a two-byte text, else the language kind.
VGK_API int32_t C_fksy2_srftxtdt(int32_t code, const char* text, const int32_t* txparm, sym_surf_data* surf_data);
VGK_API void C_fksy2_sykjchk(char* string, int32_t* length, int32_t* two_byte);
VGK_API void C_sykjchk_kjchng(char* string, int32_t* length, int32_t* two_byte);

// ---- symbol tables and symbol-table drawings --------------------------------------------

// Finds or makes the system-symbol table entry of (sympg, symno) with a new
// symbol definition group (3099): iret 0, 90 (table full), 100 (model full).
VGK_API void C_fksy1_starts(int32_t sympg, int32_t symno, ELMPTR* symptr, int32_t* symidx, int32_t* iret);
// Names of symbol-table drawings (20 characters): option 1 parses, 2 forms;
// the current form "SYMTBppp-nnn" and the older "SYMTBppp" + number field.
VGK_API int32_t C_fksy2_symchkcf(int32_t opt, char* symfil_buf, int32_t* sympg, int32_t* symno);
VGK_API void C_fksy2_symchk(int32_t iopt, char* symfil, int32_t* sympg, int32_t* symno, int32_t* iret);
// The search for symbol-table drawings (SYDTA.modelnum found) and the
// drawing that holds a symbol (option 1) or a name's page and number (2).
VGK_API void C_fksy1_sylistm(void);
// The symbol path setting as VGFILE.sympth_vol/sympth_pth (found or
// registered directory volume, else 0) and, with a volume, SYDTA's symbol
// library; the search runs it in import-drawing mode.
VGK_API void vgk_symbol_path(void);
VGK_API void C_fksy1_sylistc(void);
VGK_API void C_fksy1_qryspg(int32_t iopt, int32_t* sympg, int32_t* symno, char* symfil, int32_t* symofs,
                            int32_t* iret);
VGK_API int32_t my_symdraw(int32_t sympg, int32_t symno, char* symfil, int32_t* symofs);
// The cache of five open symbol-table drawings: option 1 looks up, 2 looks
// up or opens, 3 closes all. 0, 1 (not cached), 200, 300, 10, 65 or 9.
VGK_API int32_t C_fksy1_getsy2(int32_t iopt, int32_t drive, const char* group, const char* user, const char* pnfn,
                               int32_t* mno);
VGK_API int32_t C_sy_callcb(int32_t option, int32_t drv, const char* group, const char* user, const char* dwgid,
                            int32_t status, char* passwd);
VGK_API void C_fksy1_stcrtsym(int32_t create_sym_elm);
VGK_API int32_t C_fksy1_gtcrtsym(void);

// ---- details and auxiliary views ----------------------------------------------------------

// Symbol page-and-number table of a transfer (C_fkdt1_spgsno), and what
// the element transfer's C_trans_dtsset found: lsmtrn 1 when an entry of
// the current model's system-symbol table is in use, smtnum entries loaded.
struct SMTRN_BLOCK {
  int32_t lsmtrn;
  int32_t smtnum;
  int32_t* smtspg;  // pages
  int32_t* smtsno;  // numbers
};
VGK_API SMTRN_BLOCK SMTRN;

// A new empty detail in the active model, made current: iret 0, or 100.
VGK_API void C_fkdt1_startd(ELMPTR* ptr, int32_t* number, int32_t* iret);
// Moves an element from oldaxs to newaxs; a spline of sub type 0, 1 or 4
// takes its offset splines along when the scales differ by 1e-5 or more.
VGK_API void C_fkdt1_dtelms(const double* oldaxs, const double* newaxs, ELMPTR pspl);
// 0 makes a table of index entries, 1 stores data (page, number) at index,
// 2 fetches it, 3 frees the table: 0; 1 for an index at or past the count
// or another option; 212 when memory runs out (the table is then empty).
VGK_API int32_t C_fkdt1_spgsno(int32_t opt, int32_t index, int32_t* data);
// An auxiliary view of parvu with id vuname, axis (5 doubles) and view
// transformation (12 doubles, 16 with iopt not 0): 0 or the failing status.
VGK_API int32_t C_fkav1_startvu(int32_t iopt, ELMPTR parvu, const char* vuname, const double* view,
                                const double* axis, ELMPTR* vuptr);
VGK_API void C_fkav1_startv(ELMPTR parvu, const char* vuname, const double* view, const double* axis, ELMPTR* vuptr,
                            int32_t* iret);
VGK_API void C_fkav1_countv(ELMPTR vuptr, int32_t* err);
VGK_API void C_fkav1_praxs(ELMPTR vuptr, double* view, double* axis);
VGK_API void C_fkav1_cvtelp(ELMPTR rppntr);

// ---- symbol instances and variable texts --------------------------------------------------

// 1 when ptr is a symbol instance (sub type 0 or 1) whose system-symbol
// table entry has no definition group, else 0.
VGK_API int32_t C_fksy1_synoint(ELMPTR ptr);
// Free-standing copies of the values of a variable-text group (3018/5):
// option 1 also hides the group and its placeholders, 2 hides the copies.
// 1 for another element, else 0 or the failing text status (100 model full).
VGK_API int32_t C_fksy1_cvtvts(int32_t iopt, ELMPTR vtsptr);
// 0 saves SYDTA's curspg, cursno, curofs, curidx and curfil, 1 restores
// them: 0; another value: 1.
VGK_API int32_t C_sym_svsydta(int32_t save_opt);
// 0 or 1 sets the symbol-loading flag and returns it; any other value
// returns it.
VGK_API int32_t C_fksy1_flgintsy(int32_t iopt);

// ---- symbol loading -------------------------------------------------------------------------

// Option 1 recounts the active model's system-symbol table, 2 loads every
// symbol again from the symbol-table drawings, 3 loads the missing ones:
// iret 0, 90 (table full), 100 (model full), 200 (a drawing cannot be
// called). Returns 0, or the symbol volume check's code on the first call.
VGK_API int32_t C_fksy1_initsy(int32_t iopt, int32_t* iret);
// The missing symbols loaded after a part transfer (C_fksy1_initsy 3).
VGK_API int32_t C_fkdt1_dtsmtr(int32_t* iret);
// The variable texts of every symbol instance refreshed (C_fksy1_makvartx
// 1): the last status; the first 100 stops.
VGK_API int32_t C_fkdt1_dtsmtr2(void);
// Makes (2), refreshes or else makes (1) the variable-text group of
// instance ptr of table entry symidx; 0 refreshes a packed group it is
// first in, else makes one and notes it in SYCOM.ivar/setptr. iret 0, 1
// (a broken chain) or the failing status (100 model full).
VGK_API void C_fksy1_makvartx(int32_t iopt, ELMPTR ptr, int32_t symidx, int32_t* iret);
// Refreshes group vtsptr of instance symptr from variable-text set setptr:
// packed groups through C_fksy1_initdifu (1 when their count is below 1),
// others through C_fksy1_initmc. 0 or the failing status (100 no room).
VGK_API int32_t C_fksy1_initvts(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr);
VGK_API int32_t C_fksy1_initmc(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr);
VGK_API int32_t C_fksy1_initdifu(ELMPTR symptr, ELMPTR setptr, ELMPTR vtsptr);
