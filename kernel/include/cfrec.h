// The process-wide current-file record: user id, password, system flag,
// drives, group, subgroup, directory and drawing-file extension of the
// current file, and the default host pair. Part of the configuration
// (kernel/foundation/cfrec.cpp), read and set by the drawing-file code and
// the start-up.
#pragma once
#include "vgk_types.h"

VGK_API int32_t C_drm_cfinit();
VGK_API int32_t C_drm_cfsuid(const char* s);
VGK_API char* C_drm_cfguid();
VGK_API int32_t C_drm_cfspsw(const char* s);
VGK_API char* C_drm_cfgpsw();
VGK_API int32_t C_drm_cfssys(int32_t flg);
VGK_API int32_t C_drm_cfgsys();
VGK_API int32_t C_drm_cfsdrv(const char* s);
VGK_API char* C_drm_cfgdrv();
VGK_API int32_t C_drm_cfsdrv_os(const char* s);
VGK_API char* C_drm_cfgdrv_os();
VGK_API int32_t C_drm_cfsgrp(const char* s);
VGK_API char* C_drm_cfggrp();
VGK_API int32_t C_drm_cfssgp(const char* s);
VGK_API char* C_drm_cfgsgp();
VGK_API int32_t C_drm_cfsdir_os(const char* s);
VGK_API char* C_drm_cfgdir_os();
VGK_API int32_t C_drm_cfsext_os(const char* s);
VGK_API char* C_drm_cfgext_os();
VGK_API int32_t C_drmdf_dfshost(char* host, char* port);
VGK_API int32_t C_drmdf_dfghost(char* host, char* port);
