// Global blocks of the volume table. Trivially constructible, zero at load;
// IDM_idm_vvtbl_vvinit clears them at start-up before the table is built.
#include "vvtbl.h"

// Volumes 1 to 255 (entry 0 unused); filled by IDM_idm_vvtbl_vvadd during
// the start-up's volume-table construction, changed afterwards only by
// deletions at start-up and the connection states of the store connection.
_idm_vdent vTable[IDM_VTABLE_SIZE] = {};
int32_t vUse = 0;
int32_t vBegin = 0;

// Hosts 1 to 256 shared by the volumes; stat written by the store connection.
_idm_hostent hTable[IDM_HTABLE_SIZE] = {};
int32_t hUse = 0;
