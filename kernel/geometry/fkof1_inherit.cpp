// Attribute inheritance and element clean-up services: the attributes a
// newly made element inherits from the one it was made from, recolouring
// of an element or a part, dissolving a text's sentence structure, the
// duplicate-attribute search (the line-style test and the compare mode are
// in fkty1_mdstl.cpp).
//
// Reads MODAL, LWLS2 and OFCM1; writes the elements given. Owns the block
// OFCM1 (defined here, cleared at load).
#include "expand.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "group.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "numfunc.h"
#include "ovut2.h"
#include "vgparams.h"

#include <cstring>
#include <unordered_set>
#include <vector>

OFCM1_BLOCK OFCM1 = {};

namespace {

constexpr int32_t kMaxPartNesting = 100;  // levels of parts within parts

bool is_curve(int32_t gt) { return gt == ELM_LINE || gt == ELM_ARC || gt == ELM_SPLINE || gt == ELM_MULTILINE; }

// Whether the 20-character name of set s begins with prefix.
bool name_begins(ELMPTR s, const char* prefix) {
  char name[21] = {};
  int32_t iret = 1;
  C_meqry_getnam(s, name, &iret);
  return iret == 0 && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// The sets element e belongs to, in order, through the callback; stops when
// it returns true and answers that set.
template <class F>
ELMPTR find_parent(ELMPTR e, F want) {
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(e, &isaset, &kids, &parnts, &dtalen);
  for (int32_t k = 0; k < parnts; ++k) {
    ELMPTR p{};
    if (C_mgqry_getpar(e, 1, k, &p) != 0 || p.hp == 0) continue;
    if (want(p)) return p;
  }
  return ELMPTR{0, 0};
}

// Deletes set s, first taking it out of `holder` (the set that holds it,
// or {0,0}): the erase takes no element out of a set that still holds it.
void delete_set(ELMPTR s, ELMPTR holder) {
  if (holder.hp != 0) {
    int32_t iret = 0;
    C_meers_delmem(holder, s, &iret);
  }
  C_meers_setdel(s);
  C_meers_delsdt(s, 5, 0);
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(s, &isaset, &kids, &parnts, &dtalen);
  C_meers_delset(s, kids);
}

}  // namespace

void C_fkof1_cpinhert(ELMPTR origin_elm_ptr, ELMPTR new_elm_ptr, int32_t* iret) {
  *iret = 0;
  int32_t h[10] = {}, len = 0;
  if (C_mgqry_retrvh(origin_elm_ptr, h, &len) != 0) {
    *iret = 1;
  } else {
    const int32_t gt = C_mgqry_getgt(new_elm_ptr);
    if (OFCM1.fk_offset == 0) {
      C_mgrpl_chghend1(new_elm_ptr, h[6]);
      C_mgrpl_chghend2(new_elm_ptr, h[7]);
    }
    C_mgrpl_chghcolr(new_elm_ptr, C_styl2_gtinhert(3) != 0 ? h[5] : MODAL.mdcolr);
    int32_t style = 0;
    double adjust = 0.0;
    if (C_styl2_gtinhert(0) != 0) {
      *iret = C_styl2_getstyl(origin_elm_ptr, &style, &adjust);
    } else if (is_curve(gt)) {
      style = LWLS2.mls2 >= 1 ? LWLS2.mls2 : LWLS2.mls2 == -1 ? 0 : MODAL.mdstyl;
    }
    if (*iret == 0) *iret = C_styl2_chgstyl(new_elm_ptr, style, adjust);
    if (*iret == 0) {
      int32_t lw = 0, idx = 0, endc = 0;
      double width = 0.0;
      (void)C_mgqry_getwdth(origin_elm_ptr, &lw, &idx, &endc, &width);
      const bool pen = C_styl2_gtinhert(1) != 0, wid = C_styl2_gtinhert(2) != 0;
      const bool keep = (pen && wid) || (pen && lw != 100) || (!pen && wid && lw == 100);
      if (!keep) {
        lw = 0, width = 0.0, endc = 0;
        if (is_curve(gt) && style != 8) lw = LWLS2.mlw, width = LWLS2.mwidth, endc = LWLS2.mendc;
      }
      *iret = C_styl2_chgwdth(new_elm_ptr, lw, width, endc);
    }
    if (*iret == 0 && C_styl2_gtinhert(4) != 0 && origin_elm_ptr.mno == new_elm_ptr.mno)
      C_mecrt_cpyatr(origin_elm_ptr, new_elm_ptr, iret);
  }
  if (*iret != 0) {
    int32_t err = 0;
    C_mgers_erasee(new_elm_ptr, &err);
  }
}

int32_t C_col_chgcolr(int32_t iopt, ELMPTR elmptr, int32_t color) {
  ELMPTR e = elmptr;
  for (int32_t guard = 0; guard < 2 && e.hp != 0; ++guard) {
    if (iopt == 2 || iopt == 3 || iopt == 12 || iopt == 13) {
      const int32_t previous = C_mgqry_gethcolr(e) & 0xFFFF;
      C_mgrpl_chgwork(e, previous | (iopt == 3 ? 0x10000 : 0));
      if (iopt == 2 || iopt == 3) C_group_sbaddtmp(e);
    }
    C_mgrpl_chghcolr(e, color);
    if (C_mgqry_getgt(e) != ELM_COMPOUND || C_mgqry_getsgt(e) != 5) break;
    ELMPTR first{};
    C_meqry_getmem(e, 1, 0, &first);
    e = first;
  }
  return iopt;
}

int32_t C_col_chgpartc(int32_t iopt, ELMPTR parts_ptr, int32_t color) {
  const int32_t modelm = C_parts_gtmodelm();
  C_parts_stmodelm(1);
  const int32_t mcurv = MODEL.mcurv, mcurd = MODEL.mcurd;
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 8, 0);
  // The holders below the part: its own and those of the parts nested in
  // them, each walked once, at most kMaxPartNesting levels deep. Holder
  // words come from the drawing: a word naming no holder is not followed.
  struct Holder {
    int32_t hp, level;
  };
  std::vector<Holder> todo;
  std::unordered_set<int32_t> seen;
  auto follow = [&](ELMPTR part, int32_t level) {
    const ELMPTR h{part.mno, C_meqry_getpahdr(part)};
    int32_t err = 1;
    if (h.hp != 0) C_mgqry_ptrchk(h, &err);
    if (err == 0 && C_mgqry_getgt(h) == ELM_PART_HOLDER && seen.insert(h.hp).second) todo.push_back({h.hp, level});
  };
  follow(parts_ptr, 1);
  while (!todo.empty()) {
    const Holder h = todo.back();
    todo.pop_back();
    // The owner walk of the holder alone (whatever models the caller has
    // chosen for traversal).
    C_mgoper_activd(1, ELMPTR{parts_ptr.mno, h.hp});
    ELMPTR cur{0, 0};
    for (;;) {
      ELMPTR e{};
      C_mgqry_nextee(cur, &e);
      if (e.hp == 0) break;
      cur = e;
      if (C_layer_lychkelm(0, e) != 0) (void)C_col_chgcolr(12, e, color);  // 1: passes
      if (C_mgqry_getgt(e) == ELM_PART && h.level < kMaxPartNesting) follow(e, h.level + 1);
    }
  }
  C_mgoper_rsttrv(2);
  MODEL.mcurv = mcurv;
  MODEL.mcurd = mcurd;
  (void)C_col_chgcolr(iopt == 1 ? 3 : 0, parts_ptr, color);
  return C_parts_stmodelm(modelm);
}

int32_t C_fkgp1_stcabort(ELMPTR elmptr, int32_t elmtyp) {
  if (elmtyp != ELM_TEXT || C_ovut2_lychkelm(elmptr) == 0) return 1;  // 0: may not be changed
  ELMPTR parent{};
  int32_t cmptyp[2] = {0, 0};
  C_meqry_cmpchk(elmptr, &parent, cmptyp);
  if (cmptyp[0] != 0) return 1;
  const ELMPTR snt = find_parent(elmptr, [](ELMPTR s) { return name_begins(s, "SNT"); });
  if (snt.hp == 0) return 1;
  const ELMPTR sentence = find_parent(snt, [](ELMPTR s) { return name_begins(s, "SENTENCE"); });
  if (sentence.hp == 0) return 1;
  char name[21] = {};
  int32_t iret = 1;
  C_meqry_getnam(snt, name, &iret);
  return C_nt2_abortex(sentence, name);
}

int32_t C_nt2_abortex(ELMPTR parent_ptr, const char* parent_name) {
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(parent_ptr, &isaset, &kids, &parnts, &dtalen);
  if (kids < 1) return -1;
  for (int32_t k = 1; k < kids;) {
    int32_t err = 1;
    C_mgqry_ptrchk(parent_ptr, &err);
    if (err != 0) break;
    ELMPTR m{};
    C_meqry_getmem(parent_ptr, 1, k, &m);
    char name[21] = {};
    int32_t iret = 1;
    if (m.hp != 0 && C_mgqry_getgt(m) == ELM_USER_SET) C_meqry_getnam(m, name, &iret);
    if (iret == 0 && std::memcmp(name + 3, parent_name + 8, 12) == 0) {
      delete_set(m, parent_ptr);
      --kids;
      continue;
    }
    ++k;
  }
  int32_t err = 1;
  C_mgqry_ptrchk(parent_ptr, &err);
  if (err == 0) delete_set(parent_ptr, ELMPTR{0, 0});
  return 0;
}

int32_t C_fkgp4_attdup(ELMPTR elmptr, int32_t num, int32_t type, int32_t len, const char* text, ELMPTR* dupptr) {
  const int32_t n = NLS_code_txtlen_given(type, text, len);
  if (n == 0) type = 0;
  const int32_t count = C_meqry_attcnt(elmptr);
  for (int32_t k = 0; k < count; ++k) {
    ELMPTR a{};
    C_meqry_getatt(elmptr, 1, k, &a);
    if (a.hp == 0) continue;
    int32_t no = 0, atype = 0, nbytes = 0, numelm = 0;
    static char data[1024];
    C_meqry_attqry(a, &no, &atype, data, &nbytes, &numelm);
    if (no != num || atype != type || nbytes != n) continue;
    if (n > 0 && C_func2_zcompc(data, 1, text, 1, n) == 0) continue;  // 1: equal
    *dupptr = a;
    return 1;
  }
  return 0;
}
