// Least forms of element-store services the geometry calls before the
// element store defines them (docs/PENDING.md): the normalisation after a
// change and the end points of lines and arcs. Delete each when the element
// store defines it.
#include "elements_blocks.h"
#include "geometry/geom_deps.h"
#include "geometry.h"
#include "numfunc.h"
#include "geometry/geom_tol.h"
#include "merpl.h"

#include <cmath>

// Lines and arcs as the element store normalises them; splines are left
// as they are (answered like other types).
[[gnu::weak]] void C_mgrpl_fixelm(ELMPTR elmptr, int32_t* iret) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  double v[5] = {0, 0, 0, 0, 0};
  if (gt == 2) {
    C_mgqry_retrve(elmptr, 5, 0, v);
    if (v[GTL_D2] - v[GTL_D1] < 0.0) {
      const double t = v[GTL_D1];
      v[GTL_D1] = v[GTL_D2];
      v[GTL_D2] = t;
    } else if (v[GTL_D2] - v[GTL_D1] <= UNITS.epsw) {
      *iret = 1;
      return;
    }
    *iret = C_mgrpl_replce(elmptr, 5, 0, v) == 0 ? 0 : 1;
    return;
  }
  if (gt != 3) {
    *iret = 2;
    return;
  }
  C_mgqry_retrve(elmptr, 5, 0, v);
  C_merpl_fixcirc(v[GTC_R], &v[GTC_A1], &v[GTC_A2]);
  *iret = C_mgrpl_replce(elmptr, 5, 0, v) == 0 ? 0 : 1;
}

// End points of lines and arcs with their directions of travel; other
// types answer 1.
[[gnu::weak]] void C_mgqry_endpts(ELMPTR elmptr, double* point1, double* point2, double* vectr1,
                                  double* vectr2, int32_t* iret) {
  int32_t gt = 0, sgt = 0, sho = 0, len = 0;
  C_mgqry_gethdr(elmptr, &gt, &sgt, &sho, &len);
  if (gt != 2 && gt != 3) {
    *iret = 1;
    return;
  }
  double v[5] = {0, 0, 0, 0, 0};
  C_mgqry_retrve(elmptr, 5, 0, v);
  double xy[4];
  C_geom_ggelemxy(gt, v, xy);
  point1[0] = xy[0];
  point1[1] = xy[1];
  point2[0] = xy[2];
  point2[1] = xy[3];
  if (gt == 2) {
    vectr1[0] = vectr2[0] = v[GTL_B];
    vectr1[1] = vectr2[1] = -v[GTL_A];
  } else {
    vectr1[0] = -std::sin(v[GTC_A1]);
    vectr1[1] = std::cos(v[GTC_A1]);
    vectr2[0] = -std::sin(v[GTC_A2]);
    vectr2[1] = std::cos(v[GTC_A2]);
  }
  *iret = 0;
}


// Model control switches the state reset writes.
[[gnu::weak]] MDLCTL_BLOCK MDLCTL = {};
