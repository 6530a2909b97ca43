// Free arrows (3018/1 without text) and the arrow kind of arrow lines.
//
// Reads SYPRM.arwendc and arwend_save; stores in the active model.
#include "cptxt.h"
#include "symbols.h"
#include "symbol_int.h"

#include "drfprm.h"
#include "elmtypes.h"
#include "nls_code.h"

// Equal points give 1 and a full model gives 100, both before anything is stored; *ielm is written
// only on success.
int32_t C_fksy2_arwmak1(const double* begpt, const double* endpt, ELMPTR* ielm) {
  if (begpt[0] == endpt[0] && begpt[1] == endpt[1]) return 1;
  int32_t room = 0;
  C_mgqry_mfulck(4, 60, &room);
  if (room != 0) return 100;
  double jgeo[6] = {begpt[0], begpt[1], endpt[0], endpt[1], endpt[0], endpt[1]};
  const int32_t type[2] = {ELM_COMPOUND, 1};
  char none[1] = {0};
  ELMPTR made{};
  int32_t iret = 1;
  C_cptxt_maktxt(1, type, jgeo, nullptr, 0, none, &made, &iret);
  if (iret != 0) return 1;
  // The null second entry makes arwend accept only a member line of subtype 7.
  const ELMPTR pair[2] = {made, ELMPTR{0, 0}};
  (void)C_fksy2_arwend(1, pair);
  *ielm = made;
  return 0;
}

// For a compound, elmptr must hold two entries: a second element of subtype 31 or 32 lets a member
// line of that same subtype match as well as one of subtype 7, and the first match in member order
// wins.
int32_t C_fksy2_arwend(int32_t iopt, const ELMPTR* elmptr) {
  int32_t kind = iopt == 1 ? SYPRM.arwendc : SYPRM.arwend_save;
  if (kind == 0) kind = 4;
  const ELMPTR e = elmptr[0];
  const int32_t gt = C_mgqry_getgt(e), sgt = C_mgqry_getsgt(e);
  ELMPTR target{0, 0};
  if (gt == ELM_LINE && sgt == 7) {
    target = e;
  } else if (gt == ELM_COMPOUND && (sgt == 1 || (sgt >= 6 && sgt <= 8) || (sgt >= 12 && sgt <= 14))) {
    const int32_t want = elmptr[1].hp != 0 ? C_mgqry_getsgt(elmptr[1]) : -1;
    for (ELMPTR m : sym::members(e)) {
      if (C_mgqry_getgt(m) != ELM_LINE) continue;
      const int32_t ms = C_mgqry_getsgt(m);
      if (ms == 7 || ((ms == 31 || ms == 32) && ms == want)) {
        target = m;
        break;
      }
    }
  }
  // Finding no arrow line is not an error: nothing changes and the result is still 0.
  if (target.hp == 0) return 0;
  C_mgrpl_chghend1(target, kind);
  return 0;
}
