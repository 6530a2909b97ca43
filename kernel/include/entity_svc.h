// Entity-structure services that the element store calls while it stores
// and changes elements: the parts-mode permission, group-bit pages, the
// current layer and the layer selection stack, the view cells of the cell
// index, line widths and inheritance switches, the erase mark and the model
// colour element writers. Defined in kernel/entity/. Those still in a
// reduced form are listed in docs/PENDING.md.
#pragma once
#include "elmstore.h"

// Parts-mode permission: 1 when the element may be changed now.
VGK_API int32_t C_parts_modelm(ELMPTR elmptr);
// Deletes the no-th attribute-data record of sub id subid (0: any) from the
// element's data2 block (a record filling the block drops the block): 0,
// or 1 when the element may not be changed now or the record is not there.
VGK_API int32_t C_meers_deladta(ELMPTR ptr, int32_t no, int32_t subid);
// iopt 1: model has a current part; iopt 2: parts mode is on.
VGK_API int32_t C_parts_ckpartmd(int32_t iopt, int32_t model_no);

// Group-bit pages (grown by the guarded header writes).
#include "group.h"

// Layers.
VGK_API void C_layer_setelm_curly(ELMPTR ptr);
VGK_API void C_layer_selmask(int32_t onoff);
VGK_API int32_t C_layer_lychkelm(int32_t mode, ELMPTR ptr);
// 0 when the element's type carries a layer number, 1 otherwise.
VGK_API int32_t C_layer_chkelm_type(ELMPTR ptr);
// Sets the layer word of every element of the active model that lies
// outside views (and carries a layer) to 0; the result of making the
// previously current model current again.
VGK_API int32_t KZ_layer_convert(void);
// Writes an element's layer word: 0 when it may not be changed now, 1 when
// its type carries no layer, else the result of marking the model modified.
VGK_API int32_t KZ_layer_chghlyno(ELMPTR ptr, int32_t layer);
VGK_API int32_t C_layer_selcnt(int32_t iopt);

// View cells of the cell index (per model slot).
struct avw_def_adminf {
  int32_t ptr;  // view header pointer, 0 = empty cell
  int32_t status_flag, parts_ptr, sav_pa_ptr;
  int32_t axis_ptr;
  char name[8];
};
struct dtl_def_adminf {
  int32_t ptr;  // detail header pointer, 0 = empty cell
  int32_t status_flag, parts_ptr, sav_pa_ptr;
  char name[12];  // detail name, at most 8 characters, zero-filled
};
// Cell operations answer 0, 1/2 cell not found (by position / by pointer),
// 101 no valid current model, 212 no memory, 300 bad option.
VGK_API int32_t C_cel_frcel(int32_t mno);
VGK_API int32_t C_cel_mkcel(int32_t mno);
VGK_API int32_t C_cel_adpaidx(int32_t pos, int32_t ptr);
VGK_API int32_t C_cel_addtinf(int32_t opt, int32_t count, const dtl_def_adminf* rec, int32_t* pos);
VGK_API int32_t C_cel_gtdtinf(int32_t opt, int32_t count, dtl_def_adminf* rec, int32_t* pos);
VGK_API int32_t C_cel_erdtinf(int32_t opt, int32_t count, int32_t* pos);
VGK_API int32_t C_cel_fravinf(int32_t opt, int32_t count, int32_t* pos);
VGK_API int32_t C_cel_frdtinf(int32_t opt, int32_t count, int32_t* pos);
VGK_API int32_t C_cel_gtavcnt(int32_t* count);
VGK_API int32_t C_cel_gtdtcnt(int32_t* count);
// Position-table entry of header pointer hp in model slot mno (0 = none).
VGK_API int32_t vgk_cel_position(int32_t mno, int32_t hp);
VGK_API int32_t C_cel_adavinf(int32_t opt, int32_t count, const avw_def_adminf* rec, int32_t* pos);
VGK_API int32_t C_cel_gtavinf(int32_t opt, int32_t count, avw_def_adminf* rec, int32_t* pos);

// Line styles and widths.
VGK_API int32_t C_styl2_chgwdth(ELMPTR ptr, int32_t lw, double width, int32_t endc);
VGK_API int32_t C_styl2_gtinhert(int32_t iopt);
// Sets inherit switch iopt (0 style, 1 pen, 2 width, 3 colour, 4
// attributes) to flag (0 or 1): 0, or 300 for another switch or value.
VGK_API int32_t C_styl2_stinhert(int32_t iopt, int32_t flag);

// Erase mark (status bit 2), subject to the permission test.
VGK_API void C_merpl_setersb(int32_t onoff, ELMPTR ptr);

// Model colour element 3100 writers (active model).
VGK_API void C_merpl_stcolr(int32_t ildata, const int32_t* idata, ELMPTR* ptr, int32_t* iret);
VGK_API void C_merpl_stcolr2(int32_t datalen, int32_t offset, const int32_t* data, ELMPTR* ptr, int32_t* iret);
// The built-in colour map record 5004 (131 words, percentages).
VGK_API void vgk_colr_builtin_map(int32_t* map131);

// Line style with its adjustment (record 5001); always 0. Change: 0 or a
// status.
VGK_API int32_t C_styl2_getstyl(ELMPTR ptr, int32_t* ls, double* adjust);
VGK_API int32_t C_styl2_chgstyl(ELMPTR ptr, int32_t ls, double adjust);
// The current model's width table: its entry count in *num, the first
// min(nmax, num) entries copied; 2 when nmax is below num.
struct _vgwtbl;
VGK_API int32_t C_styl2_getwtbl(int32_t nmax, int32_t* num, _vgwtbl* wtbl);
