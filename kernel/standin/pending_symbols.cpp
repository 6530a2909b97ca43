// Least forms of the symbol and detail code that the instance expansion
// calls (docs/PENDING.md). Kept apart from pending_dimsym.cpp so that a
// program needing only the dimension code's blocks does not link the
// element transform. Delete each when the symbol code defines it.
#include "elmstore.h"
#include "elmtypes.h"
#include "geom_telem.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"

#include <cmath>

// The symbol list (3004) holds four words per symbol; word 4(n - 1) is the
// detail of symbol n, 0 when it is not defined. Numbers outside the list
// are undefined; other elements than symbols answer 0.
[[gnu::weak]] int32_t C_fksy1_synoint(ELMPTR symbol) {
  if (C_mgqry_getgt(symbol) != ELM_SYMBOL) return 0;
  int32_t n = 0;
  if (C_mgqry_retrve_l(symbol, 1, 11, &n) != 0 || n < 1) return 1;
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return 1;
  if (int64_t(4) * (n - 1) >= C_mgqry_getdleng(list)) return 1;
  int32_t detail = 0;
  if (C_mgqry_retrve_l(list, 1, 4 * (n - 1), &detail) != 0) return 1;
  return detail == 0 ? 1 : 0;
}
// Variable texts keep the texts they were stored with.
[[gnu::weak]] int32_t C_fksy1_cvtvts(int32_t, ELMPTR) { return 0; }

// The detail symbol tables of a transfer are not merged.
[[gnu::weak]] void C_fkdt1_dtsmtr() {}
[[gnu::weak]] void C_fkdt1_dtsmtr2() {}
