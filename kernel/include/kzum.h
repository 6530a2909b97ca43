// Conversion-model set-up: the reset of the kernel's global state before
// every load of a drawing (KZ_InitUM), the note of the current directory
// (KZ_InitUM_Raster), and the model life cycle of the batch interface
// (KZ_StartUM creates an empty model, KZ_DestroyUM closes the active one).
//
// KZ_InitUM writes fields of blocks owned by many areas. The blocks below
// are the ones no area defines yet: kernel/import/kzum.cpp defines them
// weakly, with the fields the reset writes, so that an owner's definition
// takes their place (docs/PENDING.md).
#pragma once
#include "vgk_types.h"

// ---- blocks reset here that no other area defines yet -------------------------

struct GPCOM_BLOCK {  // group and display state of the drafting session
  double tscale[2];
  char aplnam[8];
  int32_t drug_status, drug_display, mirror, trap_mode;
  int32_t group_mode[1000][4];  // per model slot
  int32_t layer_gp_vu_mode, save_units;
};
VGK_API GPCOM_BLOCK GPCOM;

struct MODEL_V2_BLOCK {  // the legacy form of MODEL
  int16_t mhamax;
};
VGK_API MODEL_V2_BLOCK MODEL_V2;

struct DITSV_V2_BLOCK {  // the legacy instance transform stack
  int16_t ditolv, ditomx, ditcol;
};
VGK_API DITSV_V2_BLOCK DITSV_V2;

struct DRM_BLOCK {
  int32_t no_volchk;  // 1: the volume check of the drawing management is skipped
};
VGK_API DRM_BLOCK DRM;

struct MDLCTL_BLOCK {
  int32_t temp_pack;
  int32_t work_table;
};
VGK_API MDLCTL_BLOCK MDLCTL;

struct DTCOM_BLOCK {  // detail state of the drafting session
  int32_t all_view_flg;
};
VGK_API DTCOM_BLOCK DTCOM;

struct HCPRM_BLOCK {  // note and plot scale parameters
  double ntscal;   // note scale factor
  double arwscl;   // arrow scale factor
  int32_t ntlmck;  // 1: note sizes are not scaled by instance or note scale
  double dashsd;   // plot dash unit length
};
VGK_API HCPRM_BLOCK HCPRM;

struct BOUND_BLOCK {  // boundary search switches
  int32_t flag_search, flag_define, inside, outside, parts_elm;
};
VGK_API BOUND_BLOCK BOUND;

struct BOUND2_BLOCK {
  int32_t bound_count;
};
VGK_API BOUND2_BLOCK BOUND2;

struct MDLTST_BLOCK {  // model test settings
  int32_t model_type;
  double txtht, txvspc;
  int32_t mdltst;
  int32_t option[50];
};
VGK_API MDLTST_BLOCK MDLTST;

struct SBSETC_BLOCK {
  char cpath[70];  // current directory noted at the reset, at most 69 characters
};
VGK_API SBSETC_BLOCK SBSETC;

// ---- operations -----------------------------------------------------------------

// Status words of the batch interface.
enum : int32_t {
  KZ_STATUS_OK = 1000,
  KZ_STATUS_NOMODEL = 1007,  // the empty drawing image could not be created
};

VGK_API void KZ_InitUM(void);
VGK_API void KZ_InitUM_Raster(void);
// 1 with *status 1000; 0 with *status 1007 when no empty image could be made.
VGK_API int32_t KZ_StartUM(int32_t* status);
// Closes the active model (when it can be made current); 1, *status 1000.
VGK_API int32_t KZ_DestroyUM(int32_t* status);

// Services the reset and the life cycle call (least forms in kzum.cpp
// until their owners define them; docs/PENDING.md).
VGK_API void C_flut_cfssys(int32_t n);
VGK_API void C_raster_vgrstr(int32_t option, int32_t value, void* null_arg);
VGK_API void C_merpl_setupi(double upi);
VGK_API void KZ_clrtbl_ClearData(void);

// The batch interface's release of a conversion file record: KZ_DestroyUM
// with the record's rcode; its result.
struct _kz_convert_file;
VGK_API int32_t KZ_Destroy(_kz_convert_file* file);
