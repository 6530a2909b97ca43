// Part move: the contents of a part follow its part element when the
// geometry moves it to a new axis: every element of its holder and of the
// holders nested in it, and each holder's contour.
//
// Writes the current model through the element transform; uses area list
// 3; raises PARTSC1.move_parts and parts_modelm around the walk.
// Invariant: each holder of the tree is moved once (see g_walking).
#include "parts_int.h"
#include "geom_telem.h"
#include "merpl.h"

using namespace parts_int;

int32_t C_parts_translpa_movepart(const double* old_axis, const double* new_axis, ELMPTR h) {
  if (C_mltmi_micrnt(h.mno) != 0) return 1;
  own(h.hp);
  each_element(h.hp, [&](ELMPTR e) { C_geom_telem(old_axis, new_axis, e); });
  C_mltmi_micrnt(h.mno);
  const int32_t cont = vgk_payload(h.hp, PH_CONTOUR);
  if (cont != 0) (void)C_merpl_telemcnt(old_axis, new_axis, ELMPTR{h.mno, cont});
  return 0;
}

int32_t C_parts_translpa(ELMPTR p, const double* old_axis, const double* new_axis, ELMPTR* moved) {
  *moved = p;
  if (g_walking) return 0;
  const int32_t st = each_holder(p, false, [&](ELMPTR h) { return C_parts_translpa_movepart(old_axis, new_axis, h); });
  return st == VGK_E_NOMEM ? VGK_E_NOMEM : 0;
}

