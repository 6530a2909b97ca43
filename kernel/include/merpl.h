// Structure updates: the writers that keep sets and attributes linked on
// both sides, the model header and the directory tables, use counts,
// detail names, text payloads, status marks and the geometry of single
// elements. All work on element pointers of any open model (made current
// first) or on the active model where said; statuses 0 success.
//
// Sets and attributes (kernel/entity/merpl_set.cpp):
//   set element:     payload 0 = member slots n, 1..n member header pointers;
//                    a set-data element (3009) stays in the first slot.
//   set block:       payload 0 = owning sets, then their header pointers.
//   attribute block: payload 0 = count, then header pointers (an attribute
//                    element lists its elements, an element its attributes).
// Tables (kernel/entity/merpl_table.cpp): overlay 3200 (13-word records),
// widths 3120 (3-word entries {count, width double}, at most 239), patterns
// 3110 ({block, number, count}, 2 words, at most 125), colours 3100,
// system symbols 3004 (4-word entries). A table rewritten shorter leaves the
// words behind it as a free block {length, 0}.
// Details, texts, marks (kernel/entity/merpl.cpp); geometry rewrites
// between axis frames (kernel/geometry/merpl_geom.cpp: they use the
// geometry's frame conversions).
#pragma once
#include "elmstore.h"

// ---- sets and attributes -----------------------------------------------------
VGK_API void C_merpl_addmem(ELMPTR setptr, int32_t length, int32_t offset, ELMPTR* ptrarr, int32_t* err);
VGK_API void C_merpl_putsdt(ELMPTR setptr, int32_t length, int32_t offset, const double* data, int32_t* err);
VGK_API void C_merpl_putnam(ELMPTR setptr, const char* setnam, int32_t* iret);
VGK_API void C_merpl_addatt(ELMPTR attptr, int32_t length, int32_t offset, ELMPTR* ptrarr, int32_t* iret);
VGK_API void C_merpl_chgatt(ELMPTR att_ptr);
VGK_API void C_merpl_addosp(ELMPTR ospl, int32_t* iret);
VGK_API int32_t C_merpl_chgoffsp(ELMPTR parspl, int32_t offnum, int32_t offsplist);
VGK_API int32_t C_merpl_chgparsp(ELMPTR offspl, ELMPTR parspl);

// ---- model header and directory tables (active model) -------------------------
// A width entry as callers hold it.
struct _vgwtbl {
  int32_t count;
  double width;
};
static_assert(sizeof(_vgwtbl) == 16, "width entry is 16 bytes with alignment");
// A pattern-table entry.
struct PATDT {
  int32_t Pblock;   // header pointer of the pattern block (0 released)
  int16_t Pnumber;  // first half-word
  int16_t Pcount;   // second half-word
};
static_assert(sizeof(PATDT) == 8, "pattern entry is 2 words");

VGK_API int32_t C_merpl_setmdlh(int32_t gt, ELMPTR ptr);
VGK_API int32_t C_merpl_setmdinf(const char* dwginf);
VGK_API int32_t C_merpl_verson(int32_t* flg);
VGK_API int32_t C_merpl_setdim(int32_t dim);
VGK_API int32_t C_merpl_putovly(int32_t num, const int32_t* ovly);
VGK_API int32_t C_merpl_putwtbl(int32_t num, const _vgwtbl* wtbl);
VGK_API int32_t C_merpl_addwdth(double width, int32_t* idx, int32_t* count);
VGK_API int32_t C_merpl_addwcnt(int32_t idx, int32_t num);
VGK_API void C_merpl_stptrn(int32_t iopt, ELMPTR ptr, int32_t* ier);
VGK_API void C_merpl_addpat(ELMPTR ptr1, int32_t* iret);
VGK_API int32_t C_merpl_ptssydat(int32_t idxno, int32_t iopt, int32_t idata);
VGK_API int32_t C_merpl_adscnt(ELMPTR symb, int32_t num);
VGK_API int32_t C_merpl_chsymidx(ELMPTR symb, int32_t symidx);
VGK_API void C_merpl_setupi(double upi);  // payload words 1-2 (units per inch)
// C_merpl_stcolr and C_merpl_stcolr2: entity_svc.h.

// ---- details, texts and element words ---------------------------------------------
VGK_API int32_t C_merpl_addcnt(ELMPTR dito, int32_t num);
VGK_API int32_t C_merpl_chgdtcnt(ELMPTR dtptr, int32_t ditocnt);
VGK_API int32_t C_merpl_chgpacnt(ELMPTR parts_ptr, int32_t parts_count);
VGK_API int32_t C_merpl_ptdlnm(ELMPTR dtlhdr, const char* dtlname, int32_t* iret);
// txprms: 5 floats (parameters 1-5) then 9 longs (parameters 6-14).
VGK_API void C_merpl_puttxt(int32_t iopt, const double* txdata, const int32_t* txprms, int32_t nchars,
                            const char* string, ELMPTR* txtptr, int32_t* iret);
VGK_API void C_merpl_sthiden(int32_t onoff, ELMPTR ptr);
VGK_API void C_merpl_stpcaptr(ELMPTR parts_h_ptr, int32_t cur_axis_ptr);
// Longest text C_merpl_puttxt accepts (bytes); a longer one gives iret 1.
constexpr int32_t VGK_TEXT_MAX_BYTES = 512;

// ---- geometry of single elements ----------------------------------------------------
VGK_API void C_merpl_mlcmpr(ELMPTR ipt, int32_t* iret);
VGK_API int32_t C_merpl_fixcirc(double rad, double* a1, double* a2);
VGK_API void C_merpl_trsdta(const double* oldaxs, const double* newaxs, int32_t pgt, int32_t psgt, ELMPTR ptr,
                            int32_t len);
VGK_API void C_merpl_telems(const double* oldaxs, const double* newaxs, ELMPTR pspl);
VGK_API int32_t C_merpl_telemcnt(const double* axsold, const double* axsnew, ELMPTR cont_ptr);
// Record transforms of C_merpl_telemcnt, with the values of the contour
// being moved: a line block, a circle record, a spline record's data (from
// data word 0, the length word, ioffset a payload word of cntptr, length
// its L words) and a multi-line record's `length` points.
VGK_API void C_geom_telem_line(const double* axsold, const double* axsnew, double* lndata);
VGK_API void C_geom_telem_circle(const double* axsold, const double* axsnew, double* crdata);
VGK_API void C_geom_telem_spline(const double* axsold, const double* axsnew, int32_t subgt, int32_t ioffset,
                                 int32_t length, ELMPTR cntptr);
VGK_API void C_geom_telem_multiline(const double* axsold, const double* axsnew, int32_t ioffset, int32_t length,
                                    ELMPTR cntptr);
// Writes the area-fill member at the member cursor (SRPAT.nxeptr[0]):
// option 2 a line block and flag, 3 an arc and flag (11 words); iret 1 for
// other options or outside the fill.
VGK_API void C_merpl_ptbelm(int32_t iopt, ELMPTR ic, int32_t ielm, const double* data, int32_t* iret);

// ---- creation and text parameter words used here ------------------------------------
// An empty set of type and sub type dptr in the current owner with room for
// savwds member slots: err 0, 100 no room.
VGK_API void C_mecrt_makset(int32_t type, int32_t dptr, int32_t savwds, int32_t* name, ELMPTR* setptr, int32_t* err);
// Text parameter word 2: first half-word the angle, second half-word
// scale x 2048 + transform x 1024 + justification x 256 + horizontal x 16 +
// vertical. iopt 1 unpacks (ifont 0), any other packs.
VGK_API void C_meqry_txtp2(int32_t iopt, int32_t* parm, int32_t* iang, int32_t* ifont, int32_t* iscl, int32_t* itrn,
                           int32_t* ijust, int32_t* iposh, int32_t* iposv);
// Text parameter word 6: iopt 0 packs {slant, span x 256 in the second
// half-word}; any other unpacks.
VGK_API void C_meqry_txtp6(int32_t iopt, int32_t* iword, int32_t* slant, int32_t* span);

// ---- creation and copy of structure elements (kernel/entity/mecopy.cpp) -----------------
// type {3008, text subtype}; nslots element slots reserved.
VGK_API void C_mecrt_makatt(const int32_t* type, int32_t attnum, const char* attext, int32_t nbytes, int32_t nslots,
                            int32_t* name, ELMPTR* attptr, int32_t* iret);
VGK_API void C_mecrt_getwst(ELMPTR* wstptr, int32_t* iret);
VGK_API void C_mecrt_stospl(int32_t* header, int32_t numpts, const double* pnts, const double* vecs,
                            const double* cords, ELMPTR* splptr, int32_t* iret);
VGK_API void C_mecrt_cpyatr(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret);
VGK_API void C_mecrt_cpyelsx(int32_t iopt, ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret);
VGK_API void C_mecrt_cpyels(ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret);
VGK_API void C_mecrt_cpyelsi(ELMPTR pspl, int32_t* name, ELMPTR* pspln, int32_t* iret);
VGK_API void C_mecrt_cpdimosp(ELMPTR org_ospl, ELMPTR cpy_ospl);
VGK_API void C_ctpst_cpcpelt(ELMPTR ptr1, int32_t* name, ELMPTR* ptr2, int32_t* err);
VGK_API void C_ctpst_cpcpyatr(ELMPTR ptr1, ELMPTR ptr2, int32_t* iret);
VGK_API void C_ctpst_cpstarts(int32_t sympg, int32_t symno, int32_t* symidx, int32_t* iret);
VGK_API void C_meoper_trssho(int32_t iopt, int32_t icopy, ELMPTR pspl, int32_t* iret);
// Copy/paste state: sinitf 1 when a symbol entry had to be created.
struct CPST_BLOCK {
  int32_t sinitf;
};
VGK_API CPST_BLOCK CPST;
