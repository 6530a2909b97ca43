// The erase mark of an element. (The colour element's words and the
// built-in colour map stand in kernel/standin/ until the colour table is
// built.)
//
// Writes the element's status word.
#include "entity_svc.h"
#include "meqry.h"

void C_merpl_setersb(int32_t onoff, ELMPTR ptr) {
  if (!C_parts_modelm(ptr) || C_mltmi_micrnt(ptr.mno) != 0) return;
  const int32_t i = ptr.hp + HW_STATUS;
  uint32_t w = uint32_t(vgk_h4(i));
  const uint32_t m = 1u << VGK_ST_ERSB;
  if (onoff == 0) w &= ~m;
  else if (onoff == 1) w |= m;
  else if (onoff == -1) w ^= m;
  else return;
  vgk_h4_put(i, int32_t(w));
}

