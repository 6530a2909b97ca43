// The element transform and its post-processing (kernel/elements/mgtrans.cpp,
// mgpost.cpp): records passed between them and the hidden-line switch.
#pragma once
#include "elmstore.h"

struct TRELEM_BLOCK {
  int32_t hide_keep;  // 1: transformed elements keep their hidden-line data
};
VGK_API TRELEM_BLOCK TRELEM;

// Values handed to the post-processing (field order as declared).
struct POSTPROC_DATA {
  double old_axis[5], new_axis[5];
  double xvalue, yvalue, xvalue2, yvalue2, blnsize;
  double vec1[2], vec2[2];
};
// The post-processing record: the element to repair and the values.
struct POSTPROC_RECORD {
  ELMPTR ptr;
  POSTPROC_DATA data;
};
// The work record of a compound transform (field order as declared).
struct TRELXMKS_DATA {
  ELMPTR cmpptr;
  int32_t trelm_opt;  // 1 copy from another model, 2 in place, 3 copy within the model
  int32_t inherit;    // 1: the copy follows the inheritance switches
  int32_t org_fix;    // 1: the source stays and the copy is transformed
  POSTPROC_DATA pdata;
  int32_t arw, delta, datum, ansi;
};

// Transforms elmptr of the active model by mode icopy (0, 2, 10 in place; 1,
// 11, 101, 111 copy stays and the source moves; 21, 31, 121, 131 the copy
// moves; + 1000 keeps hidden-line data): iret 0, 1 refused, 100 no room, or
// a status passed on.
VGK_API void C_mgrpl_trelem(int32_t icopy, const double* oldaxs, const double* newaxs, ELMPTR elmptr,
                            ELMPTR* newptr, int32_t* iret);
VGK_API int32_t C_mgrpl_sthdkeep(int32_t flag);
VGK_API int32_t C_mgrpl_gthdkeep();
VGK_API int32_t C_mgrpl_trelxmks(TRELXMKS_DATA* data, ELMPTR* newptr);
VGK_API void C_trelem_vt2text(ELMPTR ptr, int32_t type, int32_t sgt);
VGK_API void C_trelem_rfpshow(ELMPTR ptr);
VGK_API void C_pre_trelm(TRELXMKS_DATA* data);
VGK_API void C_xvalfix(double chrwth, int32_t hpos, double* xval);
VGK_API int32_t C_proc_trelem(TRELXMKS_DATA* data, ELMPTR* newptr);
VGK_API void C_elmtelem(TRELXMKS_DATA* data, ELMPTR elmptr);
VGK_API int32_t C_ofstproc(int32_t trelm_opt, ELMPTR ptr, const double* oldaxs, const double* newaxs, ELMPTR* ptr2);
VGK_API int32_t C_proc_elmcopy(int32_t trelm_opt, ELMPTR ptr, ELMPTR* ptr2);
VGK_API int32_t C_inherit_cptrelm(ELMPTR elmptr, ELMPTR newptr);
VGK_API int32_t C_ctpst_cptrelm_inherit(ELMPTR ptr1, ELMPTR ptr2);
VGK_API int32_t C_inherit_trelem(int32_t inherit, ELMPTR elmptr, ELMPTR newptr);

// Post-processing by the compound's type and sub type.
VGK_API void C_mgrpl_trelmutl_postproc(POSTPROC_RECORD* record);
VGK_API int32_t C_mgrpl_trelmutl_chkarw(ELMPTR ptr);
VGK_API int32_t C_mgrpl_trelmutl_chkansi(ELMPTR ptr);
VGK_API void C_postproc_dim(ELMPTR dimptr);
VGK_API void C_crcttxtl(ELMPTR elmptr);
// Refits an arrow compound: 300 another kind, 212 no memory, 7 a point not
// projected (lines put back), 1 when the arrow point check answers 2, 0.
VGK_API int32_t C_mgrpl_fixarw(ELMPTR cmpptr);
// One saved line: header pointer and its five doubles.
struct ARW_SAVE {
  int32_t hp;
  double line[5];
};
VGK_API void C_arw_recover(int32_t model_no, int32_t mem_cnt, const ARW_SAVE* arw_ary);
// Repairs of the text-group code.
VGK_API void C_postproc_arw(ELMPTR arwptr, double old_scale, double new_scale, double xvalue, double yvalue,
                            double xvalue2, double yvalue2);
VGK_API void C_postproc_datum(ELMPTR dtmptr, const double* new_axis, double old_scale);
VGK_API void C_disregsc(ELMPTR elmptr, const double* new_axis, double old_axis_scl);
VGK_API void C_secltext(ELMPTR secl_ptr, const double* old_axis, const double* new_axis, const double* text1_vec,
                        const double* text2_vec);
