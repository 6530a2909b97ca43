// The drawing-surface register and the text-input block, apart from their
// functions so that areas reading the register link without the renderer.
#include "ssrmode.h"

SSRMODE_BLOCK SSRMODE = {};
DLMTINDT_BLOCK DLMTINDT = {};
