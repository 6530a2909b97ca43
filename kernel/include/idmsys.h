// Store connection state of the drawing data manager that the configuration
// layer uses: the stand-alone question, the privilege volume and the client
// identity sent to new server connections.
// Defined by the store connection (kernel/datamgr/idmsystem.cpp).
#pragma once
#include "vgk_types.h"

// Client identity; -1 in each field until set.
struct _idm_mask {
  int32_t uid;
  int32_t gid;
  int32_t mask;
};
static_assert(sizeof(_idm_mask) == 12);

// 0 when the drawing store runs stand-alone, else 1.
VGK_API int32_t IDM_idm_system_getservermode(void);
// Privilege volume and mode (0: log-on calls go to the privilege volume,
// 1: to the volume of the request). 1 set; 0 refused (volume 0, unknown
// volume, other mode).
VGK_API int32_t IDM_idm_vgpriv_set(int32_t vol, int32_t mode);
// 1 with the privilege volume and mode; 0 when none is set or the volume is unknown.
VGK_API int32_t IDM_idm_vgpriv_get(int32_t* vol, int32_t* mode);
// Copy in / out the client identity; 1.
VGK_API int32_t IDM_idm_system_setmask(const _idm_mask* mask);
VGK_API int32_t IDM_idm_system_getmask(_idm_mask* mask);
