// Details and auxiliary views: a new empty detail in the active model, the
// detail element transform, the symbol page-and-number table of a transfer,
// and the auxiliary views (a view of a parent view with its own axis and
// view transformation) with the rebuild of an elliptic spline.
//
// Reads and writes MODEL (mcurdo, mcurd, mcurv), the detail and view lists
// and cells of the active model; SMTRN is this file's table.
// Invariants:
//   1. A detail or view that cannot be made frees the cell it reserved.
//   2. The page-and-number table is read and written only below its count.
#include "symbols.h"

#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "merpl.h"
#include "meqry.h"
#include "mltmi.h"
#include "splin.h"
#include "subcore.h"
#include "units.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

SMTRN_BLOCK SMTRN = {};

namespace {

constexpr int32_t kDetailWords = 30;
constexpr int32_t kViewWords = 31;
int32_t smtcnt = 0;  // entries of SMTRN

void free_table() {
  std::free(SMTRN.smtspg);
  std::free(SMTRN.smtsno);
  SMTRN.smtspg = SMTRN.smtsno = nullptr;
  smtcnt = 0;
}

// Stores an owner (detail or view) with show 1 and a data block of `words`
// words (prefix included) whose eight owner chains name the owner itself.
int32_t store_owner(int32_t type, int32_t words, ELMPTR* out) {
  const int32_t hd[8] = {type, 0, 1, 0, 0, 0, 0, 0};
  ELMPTR p{};
  if (C_mgcrt_stodata(hd, words, &p) != 0 || p.hp == 0) return 100;
  int32_t chains[24];
  for (int32_t& c : chains) c = p.hp;
  if (C_mgrpl_replce_l(p, 24, 0, chains) != 0) return 100;
  *out = p;
  return 0;
}

}  // namespace

void C_fkdt1_startd(ELMPTR* ptr, int32_t* number, int32_t* iret) {
  ++MODEL.mcurdo;
  int32_t pos = 0, st = 0;
  const dtl_def_adminf none{};
  auto fail = [&](int32_t code) {
    int32_t p = 0;
    if (code == 100 && pos > 0) (void)C_cel_frdtinf(0, pos, &p);
    --MODEL.mcurdo;
    *iret = 100;
  };
  if (C_cel_addtinf(1, 0, &none, &pos) != 0) return fail(100);
  C_mgqry_mfulck(1, kDetailWords + 4, &st);
  if (st != 0) return fail(100);
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_DETAIL_LIST, &list) != 0) return fail(100);
  const int32_t L = C_mgqry_getdleng(list) + 2;
  int32_t n = 0;
  for (int32_t k = 1; k <= L - 3; ++k) {
    int32_t w = 1;
    (void)C_mgqry_retrve_l(list, 1, k, &w);
    if (w == 0) {
      n = k;
      break;
    }
  }
  int32_t highest = 0;
  (void)C_mgqry_retrve_l(list, 1, 0, &highest);
  if (n == 0) {
    C_mgqry_mfulck(0, L + 35, &st);
    int32_t at = 0;
    if (st != 0 || C_mgcrt_expdata(2, list, 1, L - 2, &at) != 0) return fail(100);
    n = L - 2;
  }
  highest = std::max(highest, n);
  ELMPTR d{};
  if (store_owner(ELM_DETAIL, kDetailWords, &d) != 0) return fail(100);
  const int32_t name[3] = {8 << 16, 0, 0};  // half-words 0 and 8: an empty 8-byte name
  if (C_mgrpl_repadta(d, 1, ATTR_5007, 3, name) != 0) return fail(100);
  MODEL.mcurd = d.hp;
  if (C_mgrpl_replce_l(list, 1, n, &d.hp) != 0 || C_mgrpl_replce_l(list, 1, 0, &highest) != 0) return fail(100);
  dtl_def_adminf rec{};
  rec.ptr = d.hp;
  int32_t p = 0;
  if (C_cel_addtinf(0, pos, &rec, &p) != 0) return fail(100);
  (void)C_mgoper_activdp(1, d);
  *ptr = d;
  *number = n;
  *iret = 0;
}

// The element transform with the offset splines of a scaled spline is the
// entity structure's (same rule: sub types 0, 1, 4; scales differing by
// 1e-5 or more; the offset list named by the spline's last two words).
void C_fkdt1_dtelms(const double* oldaxs, const double* newaxs, ELMPTR pspl) { C_merpl_telems(oldaxs, newaxs, pspl); }

int32_t C_fkdt1_spgsno(int32_t opt, int32_t index, int32_t* data) {
  switch (opt) {
    case 0: {
      free_table();
      if (index <= 0) return 0;
      SMTRN.smtspg = static_cast<int32_t*>(std::calloc(size_t(index), sizeof(int32_t)));
      SMTRN.smtsno = SMTRN.smtspg ? static_cast<int32_t*>(std::calloc(size_t(index), sizeof(int32_t))) : nullptr;
      if (SMTRN.smtsno == nullptr) {
        free_table();
        return 212;
      }
      smtcnt = index;
      return 0;
    }
    case 1:
    case 2:
      if (index < 0 || index >= smtcnt || data == nullptr) return 1;
      if (opt == 1) SMTRN.smtspg[index] = data[0], SMTRN.smtsno[index] = data[1];
      else data[0] = SMTRN.smtspg[index], data[1] = SMTRN.smtsno[index];
      return 0;
    case 3:
      free_table();
      return 0;
    default:
      return 1;
  }
}

// ---- auxiliary views -------------------------------------------------------------------------

int32_t C_fkav1_startvu(int32_t iopt, ELMPTR parvu, const char* vuname, const double* view, const double* axis,
                        ELMPTR* vuptr) {
  if (C_mltmi_micrnt(MD.amno) != 0) return 101;
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_VIEW_LIST, &list) != 0) return 100;
  int32_t pos = 0, st = 0;
  const avw_def_adminf none{};
  if ((st = C_cel_adavinf(1, 0, &none, &pos)) != 0) return st;
  auto fail = [&](int32_t code) {
    int32_t p = 0;
    if (code == 100 && pos > 0) (void)C_cel_fravinf(0, pos, &p);
    return code;
  };
  int32_t lengths[5] = {};
  C_mgqry_getdlen(list, lengths);
  C_mgqry_mfulck(3, lengths[4] + 55 + (iopt != 0 ? 58 : 0), &st);
  if (st != 0) return fail(100);
  const int32_t plen = C_mgqry_getdleng(list);
  int32_t at = 0;
  if ((st = C_mgcrt_expdata(2, list, 2, plen, &at)) != 0) return fail(st);
  ELMPTR v{};
  if ((st = store_owner(ELM_VIEW, kViewWords, &v)) != 0) return fail(st);
  const int32_t links[5] = {0, 0, parvu.hp, 0, 0};
  if (C_mgrpl_replce_l(v, 5, 24, links) != 0) return fail(100);
  MODEL.mcurv = v.hp;
  char id[4] = {vuname[0], vuname[1], ' ', ' '};
  int32_t idw = 0;
  std::memcpy(&idw, id, 4);
  const int32_t pair[2] = {idw, v.hp};
  if (C_mgrpl_replce_l(list, 2, plen, pair) != 0) return fail(100);
  avw_def_adminf cell{};
  cell.ptr = v.hp;
  std::memcpy(cell.name, id, 4);
  int32_t p = 0;
  if ((st = C_cel_adavinf(0, pos, &cell, &p)) != 0) return fail(st);
  int32_t hd[8] = {ELM_AXIS, 0, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = 1;
  ELMPTR ax{}, mx{};
  C_mgcrt_stoelm_l(hd, 10, reinterpret_cast<const int32_t*>(axis), &name, &ax, &err);
  if (err != 0) return fail(100);
  (void)C_meoper_ptrax(3, &ax);
  hd[0] = ELM_VIEW_MATRIX, hd[1] = iopt == 0 ? 0 : 2;
  C_mgcrt_stoelm_l(hd, iopt == 0 ? 24 : 32, reinterpret_cast<const int32_t*>(view), &name, &mx, &err);
  if (err != 0) return fail(100);
  const int32_t refs[2] = {ax.hp, mx.hp};
  if (C_mgrpl_replce_l(v, 2, 24, refs) != 0) return fail(100);
  if (C_mgqry_getdleng(parvu) + 2 != 28) {  // a block of 28 words keeps no count
    int32_t count = 0;
    if (C_mgqry_retrve_l(parvu, 1, 27, &count) == 0) {
      ++count;
      (void)C_mgrpl_replce_l(parvu, 1, 27, &count);
    }
  }
  *vuptr = v;
  return 0;
}

void C_fkav1_startv(ELMPTR parvu, const char* vuname, const double* view, const double* axis, ELMPTR* vuptr,
                    int32_t* iret) {
  *iret = C_fkav1_startvu(0, parvu, vuname, view, axis, vuptr);
}

void C_fkav1_countv(ELMPTR vuptr, int32_t* err) {
  *err = 0;
  (void)C_mgqry_retrve_l(vuptr, 1, 27, err);
}

void C_fkav1_praxs(ELMPTR vuptr, double* view, double* axis) {
  int32_t refs[2] = {0, 0};
  if (C_mgqry_retrve_l(vuptr, 2, 24, refs) != 0) return;
  (void)C_mgqry_retrve(ELMPTR{vuptr.mno, refs[1]}, 12, 0, view);
  (void)C_mgqry_retrve(ELMPTR{vuptr.mno, refs[0]}, 5, 0, axis);
}

void C_fkav1_cvtelp(ELMPTR rppntr) {
  double p1[2], p2[2], v1[2], v2[2], el[8], rp[47];
  int32_t iret = 1;
  C_mgqry_endpts(rppntr, p1, p2, v1, v2, &iret);
  if (iret != 0) return;
  C_splin_cvrpe2(rppntr, el, &iret);
  if (iret != 0) return;
  C_splin_cvelrp2(el, rp, &iret);
  if (iret != 0 || C_mgqry_getdleng(rppntr) < 92 || C_mgrpl_replce(rppntr, 46, 0, rp) != 0) return;
  if (std::hypot(p2[0] - p1[0], p2[1] - p1[1]) < UNITS.toler) return;
  double f[2], t[2], u1 = 0, u2 = 0;
  int32_t b1 = 0, b2 = 0, r1 = 1, r2 = 1;
  C_splin_ptxrp(p1, rppntr, p1, f, t, &b1, &u1, &r1);
  C_splin_ptxrp(p2, rppntr, p2, f, t, &b2, &u2, &r2);
  if (r1 != 0 || r2 != 0) return;
  const double range[4] = {double(b1), u1, double(b2), u2};
  (void)C_mgrpl_replce(rppntr, 4, 0, range);
}
