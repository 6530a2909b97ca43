// The inheritance switches used by the stores. (The line-width setting
// stands in kernel/standin/ until the width table is built.)
//
// Reads MODAL.
#include "entity_svc.h"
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

