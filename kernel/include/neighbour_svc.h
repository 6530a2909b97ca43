// Services of neighbouring subsystems that the element store and the model
// structure call: parts of the parts layer, the parametric-design selection,
// raster close, and the display and embedded-object hooks of the front end,
// each defined by its own area.
#pragma once
#include "vgk_types.h"
#include "ditsv.h"
#include "elmstore.h"
#include "nls_code.h"  // character codes of the current language, the load conversion
#include "pdu.h"

// Parts mode switches, process-global, at their load values until set
// (kernel/entity/parts.cpp). Setters store and return the value.
struct PARTSC1_BLOCK {
  int32_t initialize_flag, shared_flag, parts_mode, copy_parts, parts_modelm, shared_parts, init_ref_parts,
      group_tran, control_ssr, parts_pickelm, cont_pick, cont_show, NOT_USE2, win_recursive;
  int32_t top_parts;  // while 1, erasing a part element erases its part
  int32_t trans_flag;
  int32_t move_parts;  // while 1, the contents of a part are being moved
  int32_t create_ref_parts;  // elements stored now lie inside a referenced part
  int32_t parts_pick_set, import_mode, hold_set_name, init_symbol, elm_cont_show, ref_parts_init_call,
      edit_parts, import_parts, ref_parts, chklkf, conv_elm, v43pvt;
};
static_assert(sizeof(PARTSC1_BLOCK) == 30 * 4, "thirty words");
VGK_API PARTSC1_BLOCK PARTSC1;
VGK_API int32_t C_parts_gtctrfpa();
VGK_API int32_t C_parts_stctrfpa(int32_t value);
VGK_API int32_t C_parts_gtgrptrn(void);  // PARTSC1.group_tran
VGK_API int32_t C_parts_stgrptrn(int32_t value);
VGK_API int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no);
VGK_API int32_t C_parts_gtmodelm();
VGK_API int32_t C_parts_stmodelm(int32_t parts_modelm);
VGK_API int32_t C_parts_gttoppar();
VGK_API int32_t C_parts_sttoppar(int32_t value);
VGK_API int32_t C_parts_gtmovepa();
VGK_API int32_t C_parts_stmovepa(int32_t value);
VGK_API int32_t C_parts_gtcopypa();
VGK_API int32_t C_parts_stcopypa(int32_t value);
VGK_API int32_t C_parts_gtshrdpa();
VGK_API int32_t C_parts_stshrdpa(int32_t value);
VGK_API int32_t C_parts_gtsetnam();
VGK_API int32_t C_parts_stsetnam(int32_t value);
// Part transfer (the source axis is then in BFTEL.oldaxs), part edit and
// parts import switches read by the element transfer.
VGK_API int32_t C_parts_gttranfl();
VGK_API int32_t C_parts_sttranfl(int32_t value);
VGK_API int32_t C_parts_gtinitsy();
VGK_API int32_t C_parts_gteditpa();
VGK_API int32_t C_parts_gtimppa();
VGK_API int32_t C_parts_gtpartsm();
VGK_API int32_t C_parts_stpartsm(int32_t value);


// Part data: the records of one part as the bulk setter and getter of the
// parts code exchange them (mask bits in parts.h). Fixed-size byte fields
// are blank padded without terminator unless stated.
struct parts_id {
  char id[16];
  char ext[4];
  int32_t id_length, ext_length;
};
struct parts_z_data {
  double z_value;
};
struct parts_desc_field {
  int16_t desc_no, reserve_3, col_start, col_length;
};
struct parts_desc_data {
  int16_t desc_length, reserve_1;
  char description[256];  // blank: no text
  int16_t field_num, reserve_2;
  parts_desc_field field[20];
};
static_assert(sizeof(parts_desc_data) == 106 * 4, "descriptor record");
struct parts_sw_data {
  int32_t contour_sw;
};
struct parts_indx {
  char group[4];
  char user[256];
  char dwg_id[40];
  int32_t group_length, user_length;
};
struct parts_lib_data {
  char lib_name[8];
};
struct parts_link1_inf {
  uint32_t log_1st_no, log_2nd_no;    // log_no
  uint32_t id_1st_name, id_2nd_name;  // own_pid
};
struct parts_link2_inf {
  int32_t reserve;
  uint32_t link_pid[2];
  char tag_name[20];  // NUL-terminated
  char dwg_id[44];    // NUL-terminated
};
static_assert(sizeof(parts_link2_inf) == 76, "link data 2");
struct part_hidden_inf {
  int32_t gt, sgt, lw, color, ls;
};
struct parts_hidden_def {
  int32_t count;
  part_hidden_inf* hidden_inf;  // kernel allocation, owned by the record
};
struct parts_mir_axis {
  double mir_axis[7];
};
struct parts_adta_data {
  struct parts_id parts_id;
  parts_z_data parts_z;
  parts_desc_data parts_desc;
  parts_sw_data parts_sw;
  struct parts_indx parts_indx;
  parts_lib_data parts_lib;
  parts_link1_inf parts_link1;
  parts_link2_inf parts_link2;
  parts_hidden_def parts_hidden;
  parts_mir_axis parts_maxs;
};

// Parametric design (selection masks, feature tests, load conversion): pdu.h.



// Parts information, default drawing and linked parts (drawing management
// and compatibility flags).
VGK_API int32_t C_parts_chkinfo(int32_t opt, int32_t mno);
VGK_API int32_t C_parts_gtdefdwg();
VGK_API int32_t C_parts_stdefdwg(int32_t value);
VGK_API int32_t C_parts_paglval(int32_t opt, int32_t number, int32_t* value);
VGK_API int32_t C_parts_cklnkprt(ELMPTR holder);

// Feature tests of the compatibility flags: parametric sets, plot definitions.
VGK_API int32_t C_fkpl1_xmpldfc(int32_t opt);

// Conversions of later areas run on every load: dimension group types,
// parametric sets, spline end conditions (the text codes: nls_code.h).
VGK_API void C_utdim_cvdimtyp(int32_t opt);
VGK_API void C_spflg_cvflgtyp(int32_t opt);
// The same over the splines of a sealed list (hdrlist.h) when it still holds.
struct VgkHeaderList;
VGK_API void vgk_spflg_cvflgtyp_listed(int32_t opt, const VgkHeaderList* splines);
// The load's dimension-type walk (opt 0) over the headers of a sealed list
// of the model repair's (dim_walk) when it still holds.
VGK_API void vgk_utdim_cvdimtyp_listed(int32_t opt, const VgkHeaderList* listed);

// Model kind of new models (file-list utilities); the version-2 line-style
// check (line-style layer).
VGK_API int32_t C_flut_qrymtype();
VGK_API int32_t C_fkty1_chkmdstl(int32_t type, ELMPTR elm);

// Front-end hooks that do nothing in this system.
VGK_API int32_t PK_ole_callback_DeleteModel(int32_t ModelNumber);
VGK_API void SSR_ssr_ssr(int32_t operation, int32_t mode, const int32_t* elmptr, int32_t sw);

// Parts layer services of the copies.
VGK_API int32_t C_parts_copypart(ELMPTR dsp_ptr, ELMPTR vdp_ptr, ELMPTR* create_parts);
// Shared parts: the layer's flag, the switches a shared copy runs under
// (shared parts, set names kept), and the sharing of a new copy with its
// source (0, or a status: the caller erases the copy).
VGK_API int32_t C_parts_gtshared(void);
VGK_API int32_t C_parts_adshared(ELMPTR parts_ptr, ELMPTR add_parts_ptr, int32_t stoelm_ph);
VGK_API int32_t C_parts_transfer(int32_t iopt, int32_t mode, ELMPTR detail, ELMPTR owner, ELMPTR* part);
// Turns the first system set of sub type 2 of detail dtptr into plain
// members (the detail becomes sub type 1).
VGK_API void C_parts_transfer_sequence_set(ELMPTR dtptr);
// Services of the parts and symbol code the part transfer calls: tags of a
// holder carried between models, the parts of a holder (first 1: from the
// start; 0 and part {0, 0} at the end), the holder colours of part-model
// mode (0, or 212 for no memory); the symbol loading after it: symbols.h.
VGK_API int32_t C_parts_transtag(ELMPTR link_parts_ptr, int32_t tag_src_mno, int32_t tag_dst_mno);
VGK_API int32_t C_parts_setphcol(void);
VGK_API void C_parts_gtcnvelm(ELMPTR* owner);

// Hidden-line data (kernel/entity/parts_hidden.cpp). Statuses: -1 bad
// element, -2 type without hidden-line data, -3 no record or stretch out of
// range, -4 no style on the header, -5 invalid style, -6 store or memory
// failure, -7 invalid count, -9 model full. Counts are cut to the whole
// stretches the record holds; buffers are sized by the count.
// Length in words (head word excluded) of the no-th record subid; 0 if none.
VGK_API int32_t C_parts_adsublen(ELMPTR ptr, int32_t no, int32_t subid);
VGK_API int32_t C_parts_gethdsty(int32_t mno);
VGK_API int32_t C_parts_sethdsty(int32_t style);
VGK_API int32_t C_parts_gethdnum(ELMPTR ptr);
VGK_API int32_t C_parts_gethdinf(ELMPTR ptr, double* records);
VGK_API int32_t C_parts_sethdinf(ELMPTR ptr, int32_t count, const double* records);
// Words per stretch of the element's type (0 for a point, -1 for a type
// without hidden-line data): C_parts_sethdinf reads count times this many.
VGK_API int32_t vgk_parts_stretch_words(ELMPTR ptr);
VGK_API int32_t C_parts_gethdls(ELMPTR ptr, int32_t position);
VGK_API void C_parts_rmvhdinf(ELMPTR ptr);
// The compare mode of the drawing comparison (0 off).
VGK_API int32_t C_fkflcm_gtcmpmod();
// The show-mode change of a part (0: nothing to draw).
VGK_API int32_t C_parts_chgsmsho(int32_t iopt, int32_t mode, ELMPTR ptr);

// Parts layer services of the instance expansion and mirroring.
VGK_API int32_t C_parts_ckmarkpa(ELMPTR part);  // non-zero for a marked part
VGK_API int32_t C_parts_cknrefpa(ELMPTR part);  // 1 for a non-referenced part
VGK_API int32_t C_parts_flippa(ELMPTR part, int32_t mirrorflg, const double* miraxs);
VGK_API int32_t C_parts_stmirax(ELMPTR part, const double* miraxs);
VGK_API int32_t C_parts_dlmirax(ELMPTR part);
VGK_API int32_t C_parts_chparmpa(ELMPTR part);
VGK_API int32_t C_parts_gtzvalue(ELMPTR part, double* z);
VGK_API int32_t C_parts_stzvalue(ELMPTR part, double z);
// Moves the contents of a part from old_axis to new_axis (five doubles).
VGK_API int32_t C_parts_translpa(ELMPTR part, const double* old_axis, const double* new_axis, ELMPTR* moved);
// Part data: the records selected by iopt_mask of holder parts_h_ptr; the
// hidden-type array is replaced and owned by parts_adta.
VGK_API int32_t C_parts_getadta(int32_t iopt_mask, ELMPTR parts_h_ptr, parts_adta_data* parts_adta, int32_t* oopt_mask,
                                part_hidden_inf* work_hidden_inf);

// Symbol, detail and dimension services of the instance expansion and
// mirroring (dimensions, symbols and parts code).
// 1 when the symbol instance's number has no symbol-list entry, else 0.
VGK_API int32_t C_fksy1_synoint(ELMPTR symbol);
// Remakes the texts of a variable-text compound (3018/5): 0, or 100.
VGK_API int32_t C_fksy1_cvtvts(int32_t iopt, ELMPTR compound);
// Moves an element from oldaxs to newaxs, with the offset splines of a
// spline of sub type 0, 1 or 4 when the scale changes by 1e-5 or more.
VGK_API void C_fkdt1_dtelms(const double* oldaxs, const double* newaxs, ELMPTR ptr);

