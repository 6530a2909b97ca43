// The element-defaults save stack: push clears chosen defaults so that the
// stores in between use the plain ones, pop puts them back.
//
// Reads and writes MODAL.mdstyl, LWLS2.mls2, LWLS2.mlw, COLR.clmdc,
// COLR.clmod. Invariant: at most 10 levels are held; a refused push or pop
// changes nothing.
#include "elmstore.h"
#include "vgparams.h"

namespace {
struct Defaults {
  int32_t mdstyl, mlw, mls2, clmdc, clmod;
};
Defaults modset_stack[10];
int32_t modset_level;
}  // namespace

int32_t C_mgoper_modset(int32_t iopt, int32_t itype) {
  if (iopt == 1) {
    if (modset_level >= 10) return 1;
    modset_stack[modset_level++] = {MODAL.mdstyl, LWLS2.mlw, LWLS2.mls2, COLR.clmdc, COLR.clmod};
    if (itype & 1) MODAL.mdstyl = 0;
    if (itype & 2) {
      LWLS2.mls2 = 0;
      if (LWLS2.mlw >= 1 && LWLS2.mlw <= 99) LWLS2.mlw = 0;
    }
    if ((itype & 4) && LWLS2.mlw == 100) LWLS2.mlw = 0;
    if (itype & 8) COLR.clmdc = COLR.clmod = 0;
    return 0;
  }
  if (iopt == 2) {
    if (modset_level <= 0) return 1;
    const Defaults& d = modset_stack[--modset_level];
    if (itype & 1) MODAL.mdstyl = d.mdstyl;
    if (itype & 2) LWLS2.mls2 = d.mls2;
    if (itype & 6) LWLS2.mlw = d.mlw;
    if (itype & 8) {
      COLR.clmdc = d.clmdc;
      COLR.clmod = d.clmod;
    }
    return 0;
  }
  return 0;
}
