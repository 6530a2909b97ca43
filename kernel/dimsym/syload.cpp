// Loading symbol definitions into the active model from the symbol-table
// drawings: the recount of the system-symbol table, the load of every
// symbol or of the missing ones (an entry naming a page and number with no
// definition group), and the symbol load and variable-text refresh the part
// transfer runs afterwards.
//
// Reads and writes SYDTA (restored to the caller's current-symbol fields),
// IOBF2.bfsmbl (restored), UNITS (restored after each drawing is opened).
// Global state of its own: whether the symbol volume was checked, the
// per-entry done marks of the running load.
// Invariants:
//   1. Each table entry is tried at most once per load: a drawing's other
//      missing symbols ride along with the first one found in it.
//   2. The caller's view or detail, axis and traversal settings are back on
//      every path.
#include "symbols.h"

#include "drmcall.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "trans.h"
#include "units.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kTableMax = 1500;
constexpr int32_t kBlock = 100;  // entries read at a time

bool volume_checked = false;
std::array<char, kTableMax> nsw;  // '1': loaded or not loadable

struct Entry {
  int32_t group, page, number;
};
Entry entry(int32_t idx) {
  Entry e{};
  const ELMPTR t{MD.amno, SYDTA.ssyptr};
  int32_t w[3] = {};
  if (SYDTA.ssyptr != 0 && C_mgqry_retrve_l(t, 3, 4 * (idx - 1), w) == 0) e = Entry{w[0], w[1], w[2]};
  return e;
}
bool missing(const Entry& e) { return e.group == 0 && e.page >= 0 && e.number > 0; }
bool used(const Entry& e) { return e.page >= 0 && e.number > 0; }

// Points SYDTA at the active model's table; its length in words (data + 2).
void find_table() {
  SYDTA.ssymax = kTableMax;
  SYDTA.ssyptr = 0;
  SYDTA.ssylen = 0;
  ELMPTR t{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &t) != 0 || t.hp == 0) return;
  SYDTA.ssyptr = t.hp;
  SYDTA.ssylen = std::max(C_mgqry_getdleng(t), int32_t(0)) + 2;
}

// Entries the table holds, at most ssymax.
int32_t table_entries() { return std::min(std::max(SYDTA.ssylen - 2, int32_t(0)) / 4, SYDTA.ssymax); }

// Recount (options 1 and 2): used entries, the next free index; option 2
// forgets every definition group. Returns the number of used entries.
int32_t recount(int32_t iopt) {
  SYDTA.ssyuse = table_entries();
  if (SYDTA.symsw1 == 0) {
    std::memset(SYDTA.curfil, ' ', sizeof SYDTA.curfil);
    SYDTA.curspg = 0, SYDTA.cursno = 1, SYDTA.curofs = 0;
  }
  SYDTA.curidx = SYDTA.nxtidx = 0;
  int32_t n = 0;
  const ELMPTR t{MD.amno, SYDTA.ssyptr};
  for (int32_t i = 1; i <= SYDTA.ssyuse; ++i) {
    if (iopt == 2) {
      const int32_t none = 0;
      (void)C_mgrpl_replce_l(t, 1, 4 * (i - 1), &none);
    }
    if (used(entry(i))) ++n;
    else if (SYDTA.nxtidx == 0) SYDTA.nxtidx = i;
  }
  if (SYDTA.nxtidx == 0) SYDTA.nxtidx = SYDTA.ssyuse + 1;
  return n;
}

// Loads the missing, unmarked entries from their drawings; iret 0, 90, 100
// or 200.
int32_t load() {
  C_fksy1_sylistm();
  int32_t iret = 0;
  for (int32_t j = 1; j <= SYDTA.ssyuse && iret == 0; ++j) {
    const Entry ej = entry(j);
    if (!missing(ej) || nsw[j - 1] == '1') continue;
    int32_t page = ej.page, number = ej.number, found = 1;
    C_fksy1_qryspg(1, &page, &number, SYDTA.curfil, &SYDTA.curofs, &found);
    if (found != 0) {
      nsw[j - 1] = '1';
      continue;
    }
    SYDTA.curidx = j;
    const UNITS_BLOCK units = UNITS;
    int32_t mno = 0;
    const int32_t st = C_fksy1_getsy2(2, SYDTA.sydriv, SYDTA.sygrp, SYDTA.sysgrp, SYDTA.curfil, &mno);
    UNITS = units;
    if (st == 200) {
      iret = 200;
      break;
    }
    if (st != 0) continue;
    int32_t idx = 0, rc = 0;
    C_trans_getsym(13, mno, ej.page, ej.number, &idx, &rc);
    if (rc != 0) continue;
    nsw[j - 1] = '1';
    // The drawing's other missing symbols of this block go along.
    std::vector<Entry> listed;
    const int32_t last = std::min(SYDTA.ssyuse, ((j - 1) / kBlock + 1) * kBlock);
    for (int32_t k = j + 1; k <= last; ++k) {
      const Entry ek = entry(k);
      if (!missing(ek) || nsw[k - 1] == '1' || ek.page != ej.page || ek.number < SYDTA.snomin ||
          ek.number > SYDTA.snomax)
        continue;
      C_trans_getsym(14, mno, ek.page, ek.number, &idx, &rc);
      if (rc != 0) continue;
      nsw[k - 1] = '1';
      listed.push_back(ek);
    }
    C_trans_getsym(5, mno, ej.page, ej.number, &idx, &rc);
    for (size_t n = 0; n < listed.size() && (rc == 0 || (rc != 100 && rc != 90)); ++n)
      C_trans_getsym(6, mno, listed[n].page, listed[n].number, &idx, &rc);
    if (rc == 100 || rc == 90) iret = rc;
  }
  C_fksy1_sylistc();
  return iret;
}

}  // namespace

int32_t C_fksy1_initsy(int32_t iopt, int32_t* iret) {
  *iret = 0;
  if (!volume_checked) {
    volume_checked = true;
    if (C_drm_get_impdwg() != 0) vgk_symbol_path();  // the volume to check is the symbol path's
    if (const int32_t rc = C_drm_volchk(SYDTA.sydriv); rc != 0) return rc;
  }
  const int32_t bfsmbl = IOBF2.bfsmbl;
  IOBF2.bfsmbl = 1;
  C_fksy1_flgintsy(1);
  C_mltmi_mistrv(1);
  nsw.fill('0');
  const bool loads = iopt == 2 || iopt == 3;
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR vd{}, axis{};
  if (loads && vgk_model_valid(MD.amno)) {
    C_mltmi_micrnt(MD.amno);
    C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm);
    C_meoper_ptrax(1, &axis);
  }
  if (vgk_model_valid(MD.amno)) C_mltmi_micrnt(MD.amno);  // the table read is the active model's
  find_table();
  // The whole table counts for every option: a count left from another
  // model must not hide entries.
  SYDTA.ssyuse = table_entries();
  if (loads) C_sym_svsydta(0);
  if (iopt == 3) {
    bool any = false;
    for (int32_t i = 1; i <= SYDTA.ssyuse && !any; ++i) any = missing(entry(i));
    if (any) *iret = load();
  } else if (iopt == 1 || iopt == 2) {
    if (recount(iopt) > 0 && iopt == 2) *iret = load();
  }
  C_mltmi_mistrv(2);
  if (SYDTA.curidx > 0) {
    const Entry e = entry(SYDTA.curidx);
    SYDTA.curspg = e.page, SYDTA.cursno = e.number;
  }
  if (loads) {
    C_sym_svsydta(1);
    if (vgk_model_valid(MD.amno)) {
      C_mltmi_micrnt(MD.amno);
      if (vd.hp != 0) C_meoper_setvdp(vd, mcurp, stoelm);
      if (axis.hp != 0) C_meoper_ptrax(3, &axis);
    }
  }
  C_fksy1_flgintsy(0);
  IOBF2.bfsmbl = bfsmbl;
  return 0;
}

int32_t C_fkdt1_dtsmtr(int32_t* iret) {
  IOBF2.bfsmbl = 1;
  const int32_t rc = C_fksy1_initsy(3, iret);
  IOBF2.bfsmbl = 0;
  return rc;
}

int32_t C_fkdt1_dtsmtr2(void) {
  // The instances first: refreshing one adds elements to the walk.
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  std::vector<ELMPTR> instances;
  const int32_t active = MD.amno;
  if (vgk_model_valid(active)) {
    C_mltmi_micrnt(active);
    C_mgoper_rstrvs();
    ELMPTR e{};
    for (C_mgqry_nxtelm(ELM_SYMBOL, ELMPTR{0, 0}, &e); e.hp != 0; C_mgqry_nxtelm(ELM_SYMBOL, e, &e)) {
      const int32_t sgt = C_mgqry_getsgt(e);
      if (sgt == 0 || sgt == 1) instances.push_back(e);
    }
  }
  C_mltmi_mistrv(2);
  int32_t status = 0;
  for (const ELMPTR e : instances) {
    int32_t idx = 0, iret = 0;
    C_mltmi_micrnt(e.mno);
    if (C_mgqry_retrve_l(e, 1, 11, &idx) != 0) continue;
    C_fksy1_makvartx(1, e, idx, &iret);
    status = iret;
    if (status == 100) break;
  }
  if (vgk_model_valid(active)) C_mltmi_micrnt(active);
  return status;
}
