// Model type of the process and the legacy size account.
//
// Current images (model type 3) need no account. Legacy images (types 1
// and 2) keep one in V2V3MD; the element store charges it on every store
// through C_V2_v2flck / C_V2_mdlen1 / C_V2_v2acnt. The drawing-file code
// owns the account; until it is built these answer "room" (see
// docs/PENDING.md).
//
// Blocks (defined in kernel/elements/globals.cpp):
//   DRWMODE.v2v3mode  model type of the process: 3 at load (current images).
//   V2V3MD            legacy counters of the current model (numint,
//                     smdatao[2], mdatao[2]), saved per model by
//                     C_mltmi_micrnt, and the model-size preset fields.
#pragma once
#include "vgk_types.h"

struct DRWMODE_BLOCK {
  int32_t v2v3mode;
};
VGK_API DRWMODE_BLOCK DRWMODE;

struct V2V3MD_BLOCK {
  int32_t numint;
  int32_t smdatao[2];
  int32_t mdatao[2];
  int32_t vgsize_val;    // configured model size in units of 2048 words
  int32_t unlimit_flag;  // 1 when the model size is unlimited
  int32_t v3_mhamax, v3_mdamax;
};
VGK_API V2V3MD_BLOCK V2V3MD;

VGK_API int32_t C_sgldbl_qrymtype();
VGK_API void C_V2_v2flck(int32_t model_mode, int32_t header_num, int32_t data_length, int32_t* iret);
VGK_API void C_V2_mdlen1(int32_t gt, int32_t subgt, int32_t length, const int32_t* data, int32_t* hlen,
                         int32_t* dlens, int32_t* dlend);
VGK_API int32_t C_V2_v2acnt(int32_t model_mode, int32_t header_num, int32_t data_lens, int32_t data_lend);
VGK_API int32_t C_V2_v2dchk();

// Defined by kernel/standin/pending_v2image.cpp until the owner lands.
struct MODEL_V2_BLOCK {  // the legacy form of MODEL
  int16_t mhamax;
};
VGK_API MODEL_V2_BLOCK MODEL_V2;

struct DITSV_V2_BLOCK {  // the legacy instance transform stack
  int16_t ditolv, ditomx, ditcol;
};
VGK_API DITSV_V2_BLOCK DITSV_V2;
