// The single-byte model form's line-style test and the drawing-compare
// mode: small queries that the drawing-file code and the element copy call,
// kept apart so that linking them pulls nothing else of the geometry.
//
// Owns the block CMPOPT (defined here, cleared at load).
#include "expand.h"
#include "elmtypes.h"
#include "neighbour_svc.h"

CMPOPT_BLOCK CMPOPT = {.cmpmod = 0};

int32_t C_fkty1_chkmdstl(int32_t mode, ELMPTR elmptr) {
  if (mode != 1 && mode != 2) return 1;
  int32_t h[10] = {}, len = 0;
  if (C_mgqry_retrvh(elmptr, h, &len) != 0) return 1;
  if (h[0] == ELM_TEXT || h[0] == ELM_HATCH || h[4] == 0 || h[4] == 100 || h[3] <= 0) return 1;
  return h[3] > 10 ? 1 : 0;
}

int32_t C_fkflcm_gtcmpmod() { return CMPOPT.cmpmod; }
