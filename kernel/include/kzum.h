// Conversion-model set-up: the reset of the kernel's global state before
// every load of a drawing (KZ_InitUM), the note of the current directory
// (KZ_InitUM_Raster), and the model life cycle of the batch interface
// (KZ_StartUM creates an empty model, KZ_DestroyUM closes the active one).
//
// KZ_InitUM writes fields of blocks owned by many areas, declared in their
// owners' headers.
#pragma once
#include "vgk_types.h"
#include "batch_blocks.h"
#include "dimsym_blocks.h"
#include "drmcm.h"
#include "elements_blocks.h"
#include "entity_blocks.h"
#include "geometry_blocks.h"
#include "integrity_blocks.h"
#include "v2v3.h"
#include "elmstore.h"
#include "entity_svc.h"  // KZ_layer_convert, KZ_layer_chghlyno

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

struct _kz_convert_file;

// The file-option register the life cycle sets.
VGK_API void C_flut_cfssys(int32_t n);

// ---- services for converter programs (kzservices.cpp) ---------------------------

// Overlay member list of the active model (at most 200 members, deleted
// entries left out, the status-1 entry first): 1 and status.modeltype 201,
// or 0 and modeltype 200 when the model has no overlay table.
VGK_API int32_t KZ_OverlayUM_make_member_list(_kz_convert_file* file);
// Member `index` (from 0) into the record's status and source name: 1, or 0
// when there is no such member (status cleared).
VGK_API int32_t KZ_OverlayUM_get_member(int32_t index, _kz_convert_file* file);
VGK_API int32_t KZ_OverlayUM_get_memberNum(void);
// Stores file->rcode as the result of member status.ov_number (modeltype
// 202) or of the parent file (with its name): 1, or 0 for a member number
// outside the list (nothing stored).
VGK_API int32_t KZ_OverlayUM_Result(_kz_convert_file* file);
// The stored name and result of member `index` (mode 202) or of the parent
// file (other modes; a parent result of 1 or 1000 becomes 1000 when a
// member succeeded, else 1100) into the record: 1, or 0 for an index
// outside the list (nothing written).
VGK_API int32_t KZ_OverlayUM_GetResult(int32_t mode, int32_t index, _kz_convert_file* file);
// Colour number -> percentages of the active model's map: 1, or 0 with
// rgb all 0 (no usable active model, no such colour).
VGK_API int32_t KZ_clrtbl_GetRGB(int32_t colorNo, int32_t* rgb);
// Percentages -> the colour number of a colour added to the active model
// (found or added as the next of numbers 1 to 120): 1, or 0 with
// *colorNo 0. rgb is converted in place to map values (0 to 255).
VGK_API int32_t KZ_clrtbl_GetColorNo_ModifyTable(int32_t* rgb, int32_t* colorNo);
// Clears the active model's added-colour count: 1, 0 without an active model.
VGK_API int32_t KZ_clrtbl_ClearData(void);
// Frees the table of added-colour counts: 1.
VGK_API int32_t KZ_clrtbl_DestroyData(void);

// The batch interface's release of a conversion file record: KZ_DestroyUM
// with the record's rcode; its result.
struct _kz_convert_file;
VGK_API int32_t KZ_Destroy(_kz_convert_file* file);
