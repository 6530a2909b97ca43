// The two display services with an effect in the import: the solid-line
// output of the drawing surface goes to the text stroke collector, and the
// view-to-paper point conversion goes through the access interface's view
// query and transform.
//
// Reads and writes no global block; stateless.
#include "placeholders.h"
#include "neighbour_svc.h"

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
