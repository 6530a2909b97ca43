// State block of the element and picture access interface. The kernel's
// lower layers read only its mode words.
#pragma once
#include "vgk_types.h"

struct IUEVG_BLOCK {
  int32_t iue_mode;  // 1 in the application mode; non-zero freezes message flags
  int32_t aplcode;   // application code of the access interface
  int32_t redraw;    // non-zero while a redraw is pending
  int32_t ac_flg;    // 1 while the interface edits a note's anchor
  int32_t base_mode; // 2: the expansion copies points
  int32_t ignore_layer_mode;  // 1: in the application mode new elements take no layer
};
VGK_API IUEVG_BLOCK IUEVG;
