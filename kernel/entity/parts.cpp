// The parts-mode permission that every element update asks, and the parts
// mode queries.
//
// Reads MD, MODEL (mcurp, stoelm_ph), the models' saved mcurp and PARTSC1.
// Invariant: an element of a model other than the active one is never
// permitted, whatever the switches say.
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "neighbour_svc.h"

int32_t C_parts_ckpartmd(int32_t iopt, int32_t model_no) {
  if (iopt == 2) return PARTSC1.parts_mode ? 1 : 0;
  if (iopt != 1 || !vgk_model_valid(model_no)) return 0;
  const int32_t mcurp = model_no == MD.cmno ? MODEL.mcurp : MD.mddir[model_no - 1].mimgr->mcurp;
  return mcurp != 0 ? 1 : 0;
}

int32_t C_parts_modelm(ELMPTR elmptr) {
  if (elmptr.mno != MD.amno || !vgk_model_valid(elmptr.mno)) return 0;
  if (PARTSC1.parts_modelm) return 1;
  if (C_mltmi_micrnt(elmptr.mno) != 0) return 0;
  const int32_t hp = elmptr.hp;
  if (hp < 1 || (hp - 1) % 12 != 0 || hp >= MODEL.munint) return 0;
  const int32_t owner = vgk_h4(hp + HW_VIEW);
  if (owner == 0) return 1;
  if (C_parts_ckpartmd(1, MD.amno)) return owner == MODEL.stoelm_ph ? 1 : 0;
  return vgk_elm_type(owner) == ELM_PART_HOLDER ? 0 : 1;
}
