// Placeholder display routines of the kernel library: the drawing-surface
// services of the full drafting system answer the value the kernel expects
// when nothing happened. (The two with an effect, the solid-line output and
// the view-to-paper conversion, are the import's: kernel/import/display_road.cpp.)
//
// Reads and writes no global block; stateless.
#include "placeholders.h"

// ---- no effect ---------------------------------------------------------------------

int32_t SSR_ssr_GetSectionArrowInfo(void*) { return 0; }
int32_t SSR_misc_ClipDeviceArc(const double*, double, double, double) { return 0; }
int32_t SSR_misc_ClipDeviceLine(const double*, const double*) { return 0; }
int32_t SSR_ssr7_DrawCursor(int32_t, const double*) { return 0; }
int32_t SSR_ssr7_DrawDecimalString(const double*, const char*, int32_t) { return 0; }
int32_t SSR_ssr7_DrawModifyText(ELMPTR) { return 0; }
int32_t SSR_ssr7_GetDrawMode(void) { return 0; }
int32_t SSR_ssr3_DrawCircle(const double*, double) { return 0; }
int32_t SSR_mlsr_ModelExpose(void) { return 0; }
void SSR_lsr_SetDrawMode(int32_t) {}
int32_t SSR_lsr_SetRGBValue(int32_t, const int32_t*) { return 0; }
