// Symbol instances and their variable texts: whether an instance's
// definition is missing from the model, the free-standing copies of the
// values of a variable-text group (3018/5) that the import draws, and the
// symbol-loading state (the saved current-symbol fields, the loading flag).
//
// Reads the active model's system-symbol table and SYDTA; stores texts in
// the active model. Global state of its own: the saved SYDTA fields and the
// loading flag.
#include "symbols.h"

#include "cptxt.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "merpl.h"
#include "neighbour_svc.h"
#include "nls_code.h"

#include <cstring>
#include <vector>

namespace {

struct SavedSymbol {
  int32_t curspg = 0, cursno = 0, curofs = 0, curidx = 0;
  char curfil[20] = {};
} saved_symbol;
int32_t loading = 0;

}  // namespace

int32_t C_sym_svsydta(int32_t save_opt) {
  if (save_opt == 0) {
    saved_symbol.curspg = SYDTA.curspg, saved_symbol.cursno = SYDTA.cursno;
    saved_symbol.curofs = SYDTA.curofs, saved_symbol.curidx = SYDTA.curidx;
    std::memcpy(saved_symbol.curfil, SYDTA.curfil, sizeof saved_symbol.curfil);
    return 0;
  }
  if (save_opt != 1) return 1;
  SYDTA.curspg = saved_symbol.curspg, SYDTA.cursno = saved_symbol.cursno;
  SYDTA.curofs = saved_symbol.curofs, SYDTA.curidx = saved_symbol.curidx;
  std::memcpy(SYDTA.curfil, saved_symbol.curfil, sizeof SYDTA.curfil);
  return 0;
}

int32_t C_fksy1_flgintsy(int32_t iopt) {
  if (iopt == 0 || iopt == 1) loading = iopt;
  return loading;
}

int32_t C_fksy1_synoint(ELMPTR ptr) {
  const int32_t sgt = C_mgqry_getsgt(ptr);
  if (C_mgqry_getgt(ptr) != ELM_SYMBOL || (sgt != 0 && sgt != 1)) return 0;
  int32_t n = 0;
  if (C_mgqry_retrve_l(ptr, 1, 11, &n) != 0 || n < 1) return 1;
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return 1;
  if (int64_t(4) * (n - 1) >= C_mgqry_getdleng(list)) return 1;  // no entry: no definition
  int32_t group = 0;
  if (C_mgqry_retrve_l(list, 1, 4 * (n - 1), &group) != 0) return 1;
  return group == 0 ? 1 : 0;
}

int32_t C_fksy1_cvtvts(int32_t iopt, ELMPTR vtsptr) {
  if (C_mgqry_getgt(vtsptr) != ELM_COMPOUND || C_mgqry_getsgt(vtsptr) != 5) return 1;
  int32_t isaset = 0, kids = 0, parents = 0, dl = 0;
  C_meqry_qryset(vtsptr, &isaset, &kids, &parents, &dl);
  if (kids <= 1) return 0;
  std::vector<ELMPTR> members(static_cast<size_t>(kids));
  C_meqry_getmem(vtsptr, kids, 0, members.data());
  if (iopt == 1) (void)C_mgrpl_sho(2, vtsptr, 0);
  static double jgeo[32];
  static int32_t prm[14];
  static char text[VGK_TEXT_MAX_BYTES + 2];
  for (size_t i = 1; i < members.size(); ++i) {
    const ELMPTR m = members[i];
    int32_t err = 1;
    C_mgqry_ptrchk(m, &err);
    if (err != 0 || C_mgqry_getgt(m) != ELM_TEXT) continue;
    if (C_mgqry_getsgt(m) == 4) {  // a placeholder: no value
      if (iopt == 1) (void)C_mgrpl_sho(2, m, 0);
      continue;
    }
    int32_t type[2] = {}, n = 0, r = 1;
    C_cptxt_brktxt(0, m, type, jgeo, prm, &n, text, &r);
    if (r != 0 || n <= 0) continue;
    int32_t header[10] = {};
    C_mgqry_retrvh(m, header, &n);
    const int32_t kind[2] = {ELM_TEXT, header[1]};
    ELMPTR made{};
    C_cptxt_maktxt(0, kind, jgeo, prm, n, text, &made, &r);
    if (r != 0) return r == 100 ? 100 : r;
    C_mgrpl_replch(made, header);
    if (iopt == 2) (void)C_mgrpl_sho(12, made, 0);
  }
  return 0;
}
