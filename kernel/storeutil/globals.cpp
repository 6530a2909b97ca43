// Global blocks of the server utility routines. All trivially constructible,
// set to their starting values when the library is loaded.
#include "srvfile.h"
#include "storeutil_int.h"

// Last error of the portable file services: written by every call of
// srvfile.cpp that is documented to set it (0 on success).
int32_t VGSV_ERRNUM = 0;

// File mapping rows: taken by S_srv_mapopen, released by S_srv_munmap.
VGSV_TBL_MAP MAPTBL[VGSV_MAP_ROWS] = {};

// Temporary directory: fixed by the first S_srv_get_tmpdir of the process.
char VGSV_TMPDIR[256] = {};

STOREUTIL_STATE_BLOCK STOREUTIL_STATE = {
    .gmt_offset = -1,        // srvtime.cpp, on first S_utl_GetGMTOffset
    .rand_state = 0,         // srvtime.cpp, on first S_utl_GetRandom
    .rand_seeded = 0,        // srvtime.cpp
    .clock_fn = nullptr,     // storeutil_set_clock (tests)
    .sleep_fn = nullptr,     // storeutil_set_sleep (tests)
    .bVerifySw = 0,          // srvcrc.cpp, on first S_utl_IsWriteVerify
    .bIsInitialized = 0,     // srvcrc.cpp
    .tmpdir_set = 0,         // srvfile.cpp, on first S_srv_get_tmpdir
    .pklio_version = 0,      // srvenv.cpp, on first S_utl_GetPklioVer
};
