// The drawing attribute of the register (exclusive-or drawing), in a file of
// its own: it alone hands the mode to the display hooks, so the other
// settings link without them.
#include "placeholders.h"
#include "ssrmode.h"

void SSR_scnt_Attribute(int32_t mode) {
  SSRMODE.XorMode = mode == 5 ? 1 : 0;
  SSR_lsr_SetDrawMode(mode);
}
int32_t SSR_qcnt_Attribute(void) { return SSRMODE.XorMode ? 5 : 0; }
