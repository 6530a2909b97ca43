// Pattern tables and pattern blocks of the area fills: stored in the active
// model as directory elements that hang in no class chain.
//
// Writes the active model's header and data areas through the element
// store; no state of its own.
#include "elmtypes.h"
#include "geometry_blocks.h"

int32_t C_arfl_ptstelm(int32_t gt, const int32_t* data, int32_t len, ELMPTR* out) {
  *out = ELMPTR{0, 0};
  if (gt != ELM_PATTERN_TABLE && gt != ELM_USER_PATTERN) return 2;
  if (len < 0 || !vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 1;
  const int32_t header[8] = {gt, 0, 0, 0, 0, 0, 0, 0};
  if (C_mgcrt_stodata(header, len + 2, out) != 0) {
    *out = ELMPTR{0, 0};
    return VGK_E_FULL;
  }
  const int32_t a = vgk_h4(out->hp + HW_DATA1);
  for (int32_t k = 0; k < len; ++k) vgk_d4_put(a + 2 + k, data[k]);
  return 0;
}
