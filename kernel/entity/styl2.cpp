// Line-width setting and the inheritance switches used by the stores.
//
// Reads MODAL; writes an element's width code through the field setters.
#include "entity_svc.h"
#include "elements/reduced.h"
#include "vgparams.h"

int32_t C_styl2_gtinhert(int32_t iopt) {
  switch (iopt) {
    case 0: return MODAL.inherit_style;
    case 1: return MODAL.inherit_pen;
    case 2: return MODAL.inherit_width;
    case 3: return MODAL.inherit_color;
    case 4: return MODAL.inherit_attr;
    default: return 0;
  }
}

// Sets the width code; an explicit width (100) keeps only the code until the
// width table and its record exist (docs/PENDING.md).
VGK_REDUCED int32_t C_styl2_chgwdth(ELMPTR ptr, int32_t lw, double width, int32_t endc) {
  if (!C_parts_modelm(ptr)) return 9;
  if (lw < 0 || lw > 255) return 1;
  C_mgrpl_chghlw(ptr, lw);
  (void)width;
  (void)endc;
  return 0;
}
