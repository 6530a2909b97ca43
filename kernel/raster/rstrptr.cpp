// The raster element of a model: the first entry of its raster list, the
// extent of a raster element, and the extents of the first shown raster
// among the models of the traversal list.
//
// Reads the current model and the model's units per inch.
#include "raster.h"
#include "meqry.h"
#include "units.h"
#include <algorithm>

namespace {

double model_upi() {
  double upi = 0;
  C_meqry_getupi(&upi);
  return upi > 0 ? upi : UNITS.upi;
}

}  // namespace

extern "C" {

int32_t C_raster_gtptr(ELMPTR* ptr) {
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_RASTER_LIST, &list) != 0) return 1;
  if (C_mgqry_getdleng(list) < 2 || vgk_payload(list.hp, 0) < 1) return 1;
  const ELMPTR e{MD.cmno, vgk_payload(list.hp, 1)};
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  if (err != 0) return 1;
  *ptr = e;
  return 0;
}

int32_t C_raster_gtrstrxy(ELMPTR ptr, double* x1, double* x2, double* y1, double* y2) {
  rstrdata rd{};
  if (C_meqry_rstrget(ptr, reinterpret_cast<int32_t*>(&rd)) != 0 || rd.dpi < 1) return 1;
  const double upi = model_upi();
  *x1 = rd.x;
  *y1 = rd.y;
  *x2 = rd.x + double(rd.w) * upi / rd.dpi;
  *y2 = rd.y + double(rd.h) * upi / rd.dpi;
  return 0;
}

int32_t C_raster_gtmaxxy(double* xmin, double* xmax, double* ymin, double* ymax) {
  *xmin = *ymin = 1e20;
  *xmax = *ymax = -1e20;
  const int32_t entry = MD.cmno;
  static int32_t models[1000];
  const int32_t n = C_mltmi_migtrv(models);
  for (int32_t k = 0; k < n; ++k) {
    if (!vgk_model_valid(models[k]) || C_mltmi_micrnt(models[k]) != 0) continue;
    ELMPTR r{};
    if (C_raster_gtptr(&r) != 0 || C_mgqry_getgt(r) != ELM_PICTURE_2006) continue;
    if (C_mgqry_getshob(r) != 1 || C_mgqry_getpshob(r) != 0) continue;
    double x1, x2, y1, y2;
    if (C_raster_gtrstrxy(r, &x1, &x2, &y1, &y2) != 0) continue;
    *xmin = std::min(*xmin, x1);
    *xmax = std::max(*xmax, x2);
    *ymin = std::min(*ymin, y1);
    *ymax = std::max(*ymax, y2);
    return 0;
  }
  if (vgk_model_valid(entry)) (void)C_mltmi_micrnt(entry);
  return 1;
}

}  // extern "C"
