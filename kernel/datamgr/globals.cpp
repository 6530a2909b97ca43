// Global blocks of the drawing data manager. Each is trivially
// constructible and starts at zero when the library is loaded.
#include "idmerr.h"

// Last IDM error code; set by IDM_idm_idmerr_really_set_error, cleared by
// IDM_idm_idmerr_clear (start-up and most list and drawing operations).
_idm_error ErrorState = {.error_id = 0};

// Last error reported for a drawing server host; set by
// IDM_idm_idmerr_realset_host_err, cleared by IDM_idm_idmerr_host_clear.
_idm_error HostErrorState = {.error_id = 0};

// Space and model size saved with a disk-space failure by the size, copy,
// delete, rename, compress and flag operations (IDM_idm_idmerr_set_space).
double Save_Space = 0.0;
double Save_ModelSize = 0.0;

// Debug switch bits; set by IDM_idm_idmdebug_set or IDM_idm_idmerr_debug.
int32_t IDM_DebugState = 0;

// Text last returned by IDM_idm_idmerr_get_message.
char errorMessage[40] = {};
