// Placeholder display routines of the kernel library: the drawing-surface
// services of the full drafting system answer the value the kernel expects
// when nothing happened; the solid-line output is forwarded to the text
// stroke collector and the view-to-paper point conversion goes through the
// access interface's view query and transform.
//
// Reads and writes no global block; stateless.
#include "placeholders.h"
#include "neighbour_svc.h"

// ---- no effect ---------------------------------------------------------------------

void SSR_ssr_ssr(int32_t, int32_t, const int32_t*, int32_t) {}
int32_t SSR_ssr_GetSectionArrowInfo(void*) { return 0; }
int32_t SSR_misc_ClipDeviceArc(const double*, double, double, double) { return 0; }
int32_t SSR_misc_ClipDeviceLine(const double*, const double*) { return 0; }
int32_t SSR_ssr7_DrawCursor(int32_t, const double*) { return 0; }
int32_t SSR_ssr7_DrawDecimalString(const double*, const char*, int32_t) { return 0; }
int32_t SSR_ssr7_DrawModifyText(ELMPTR) { return 0; }
int32_t SSR_ssr7_GetDrawMode(void) { return 0; }
int32_t SSR_ssr3_DrawCircle(const double*, double) { return 0; }
void SSR_lsr_SetDrawMode(int32_t) {}
int32_t SSR_lsr_SetRGBValue(int32_t, const int32_t*) { return 0; }

// ---- with an effect -----------------------------------------------------------------

int32_t SSR_ssr3_DrawSolidLine(const double* st, const double* ed) {
  (void)KZ_TextSSRData_AddSolidLine(st, ed);
  return 0;
}

void convert_view_to_paper(int32_t modno, double* x, double* y) {
  if (x == nullptr || y == nullptr) return;
  int32_t view = 0, count = 0;
  (void)VG_bucds(2, modno, 1, &view, &count, 45);
  const double point[2] = {*x, *y};
  double result[2] = {*x, *y};
  (void)VG_butr2d(2, modno, view, point, result, 45);
  *x = result[0];
  *y = result[1];
}
