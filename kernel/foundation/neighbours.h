// Services of neighbouring kernel areas that the foundation calls: the
// volume table of the data manager and the current-file block of the
// drawing reader (defined in kernel/datamgr/vvtbl.cpp and
// kernel/dwgfile/cfrec.cpp).
#pragma once
#include "vgk_types.h"

VGK_API int32_t IDM_idm_vvtbl_vvnext(int32_t vol);
VGK_API int32_t IDM_idm_vvtbl_vvtype(int32_t vol, int32_t option);
VGK_API char* IDM_idm_vvtbl_vvname(int32_t vol, int32_t option);
VGK_API char* C_drm_cfgext_os(void);
