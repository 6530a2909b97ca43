// Functions of other kernel areas that the geometry calls. The volume
// table (vvtbl.h) and the entity structure's compound lookup and picture
// move (meqry.h) come from their areas' headers; the rest are declared here
// because their areas have not published them in a header; each is defined
// by its own area. Signatures follow the
// element store's conventions (ELMPTR by value, outputs by address).
#pragma once
#include "vgk_types.h"
#include "elmstore.h"
#include "meqry.h"
#include "vvtbl.h"

// Element store.
// C_mgrpl_fixelm and C_mgqry_endpts: elmstore.h.

// Parts layer.
VGK_API int32_t C_parts_gtmovepa();
VGK_API int32_t C_parts_translpa(ELMPTR part, const double* oldaxs, const double* newaxs,
                                 ELMPTR* moved);
// Hidden-line pieces: three doubles per piece.
VGK_API int32_t C_parts_gethdnum(ELMPTR ptr);
VGK_API int32_t C_parts_gethdinf(ELMPTR ptr, double* records);
VGK_API int32_t C_parts_sethdinf(ELMPTR ptr, int32_t count, const double* records);

// Later geometry: spline end-condition data and area fills.
VGK_API int32_t C_spflg_flgscl(ELMPTR splptr, double scalef);
