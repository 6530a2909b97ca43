// Conversion-model set-up: the reset of the kernel's global state before
// every load of a drawing (KZ_InitUM), the note of the current directory
// (KZ_InitUM_Raster), and the model life cycle of the batch interface
// (KZ_StartUM creates an empty model, KZ_DestroyUM closes the active one).
//
// KZ_InitUM writes fields of blocks owned by many areas; the blocks no area
// defines yet are declared in their owners' headers (included here) and
// defined by kernel/standin/ until their owners land (docs/PENDING.md).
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

// Services the reset and the life cycle call (least forms in kzum.cpp
// until their owners define them; docs/PENDING.md).
VGK_API void C_flut_cfssys(int32_t n);
VGK_API void KZ_clrtbl_ClearData(void);

// Overlay member results of the drafting file last converted member by
// member (least forms in kernel/standin/pending_import.cpp until the
// conversion services define them): the member count, and the name and
// result of member `index` (mode 202) or of the whole file (other modes)
// copied into the record's source descriptor and rcode; 1.
VGK_API int32_t KZ_OverlayUM_get_memberNum(void);
VGK_API int32_t KZ_OverlayUM_GetResult(int32_t mode, int32_t index, _kz_convert_file* file);

// The batch interface's release of a conversion file record: KZ_DestroyUM
// with the record's rcode; its result.
struct _kz_convert_file;
VGK_API int32_t KZ_Destroy(_kz_convert_file* file);
