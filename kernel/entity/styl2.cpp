// The inheritance switches used by the stores. (The line-width setting
// stands in kernel/standin/ until the width table is built.)
//
// Reads and writes MODAL's inherit switches.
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


int32_t C_styl2_stinhert(int32_t iopt, int32_t flag) {
  if (flag != 0 && flag != 1) return 300;
  switch (iopt) {
    case 0: MODAL.inherit_style = flag; return 0;
    case 1: MODAL.inherit_pen = flag; return 0;
    case 2: MODAL.inherit_width = flag; return 0;
    case 3: MODAL.inherit_color = flag; return 0;
    case 4: MODAL.inherit_attr = flag; return 0;
    default: return 300;
  }
}
