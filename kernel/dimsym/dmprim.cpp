// The primitive table of a dimension group (one element pointer per member
// role, DMSPC.u3), the storage of a new group and the rewrite of its
// witness data, three-role look-up, the group's set data and the display
// hooks.
//
// Reads and writes DMSPC (u1, u3, ww), the group's members and set data;
// reads DMDTA (ftype, dimlex), IUEVG.iue_mode.
// Invariants:
//   1. After C_fkdm2_dmprim every slot is empty or holds a member of the
//      group, and every slot holds the group's model number.
//   2. Members are walked within the set's member slots only.
#include "cptxt.h"
#include "dimension.h"
#include "dimset_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "merpl.h"
#include "nls_code.h"
#include "nls_strk.h"
#include "placeholders.h"

#include <algorithm>
#include <cstring>

// ---- set data -------------------------------------------------------------------

ELMPTR dimset::data_member(ELMPTR dimptr) {
  ELMPTR first{dimptr.mno, 0};
  C_meqry_getmem(dimptr, 1, 0, &first);
  if (first.hp == 0 || C_mgqry_getgt(first) != ELM_SET_DATA) return ELMPTR{dimptr.mno, 0};
  return first;
}

int32_t dimset::count(ELMPTR dimptr) {
  const ELMPTR sd = data_member(dimptr);
  return sd.hp == 0 ? 0 : C_mgqry_getdleng(sd) / 2;
}

int32_t dimset::replace(ELMPTR dimptr, int32_t off, int32_t n, const double* v) {
  const ELMPTR sd = data_member(dimptr);
  int32_t err = 0;
  if (sd.hp == 0) {
    double w[16] = {};
    if (off + n > 16) return 1;
    std::copy(v, v + n, w + off);
    C_merpl_putsdt(dimptr, off + n, 0, w, &err);
    return err;
  }
  const int32_t have = C_mgqry_getdleng(sd) / 2;
  if (have < off) {  // the doubles before `off` are zeros
    const double zeros[16] = {};
    if (off - have > 16) return 1;
    C_mgrpl_insdat(sd, 2 * (off - have), 2 * have, reinterpret_cast<const int32_t*>(zeros), &err);
    if (err != 0) return err;
  }
  C_mgers_deldat(sd, 2 * n, 2 * off);
  C_mgrpl_insdat(sd, 2 * n, 2 * off, reinterpret_cast<const int32_t*>(v), &err);
  return err;
}

void dimset::mark_out_of_scale(ELMPTR dimptr, double value) {
  const ELMPTR sd = data_member(dimptr);
  if (sd.hp != 0) C_mgrpl_chghls(sd, value < 0.0 ? 1 : 0);
}

// ---- the primitive table ----------------------------------------------------------

namespace {

bool is_tail_kind(int32_t kind) { return (kind >= 27 && kind <= 30) || kind == 44 || kind == 45; }

void put_first_free(ELMPTR& a, ELMPTR& b, ELMPTR m) { (a.hp == 0 ? a : b) = m; }

}  // namespace

// Erases a group left incomplete with its members (the erase refuses what
// it cannot take; nothing else is done about it).
void dimset::erase_group(ELMPTR dimptr) {
  ELMPTR members[64];
  int32_t n = 0;
  each_member(dimptr, [&](ELMPTR m) {
    members[n++] = m;
    return n < 64;
  });
  int32_t err = 0;
  for (int32_t k = 0; k < n; ++k) {
    C_meers_delmem(dimptr, members[k], &err);
    C_mgers_erasee(members[k], &err);
  }
  if (C_mgqry_getgt(dimptr) == ELM_DIMENSION || C_mgqry_getgt(dimptr) == ELM_DIMENSION_3016)
    C_mgers_erasee(dimptr, &err);
}

namespace {

// Makes the hidden one-blank text (sub type 3) of a group without one and
// adds it as the first member. false when it could not be made or added.
bool add_blank_text(ELMPTR dimptr, int32_t last_sub) {
  DMSPC_TEXTPRM& p = DMSPC.u1.s1;
  C_cptxt_txtprm(1, DMSPC.u1.txdata);
  int32_t iang = 0, side = 0;
  p.iang = C_fkdm2_txtang(0.0, 1.0, &iang, &side);
  const bool beside = last_sub == 9 || last_sub == 10;
  p.hpos = beside ? 0 : 2;
  p.vpos = beside ? 2 : 0;
  const double at[2] = {0.0, 0.0};
  ELMPTR t{};
  int32_t iret = 0;
  const int32_t putsgt = KANJI.putsgt;
  KANJI.putsgt = 3;
  C_merpl_puttxt(1, at, DMSPC.u1.txdata, 1, " ", &t, &iret);
  KANJI.putsgt = putsgt;
  if (iret != 0 || t.hp == 0) return false;
  int32_t hd[10] = {}, len = 0;
  C_mgqry_retrvh(t, hd, &len);
  hd[HD_SUBTYPE] = 3;
  hd[HD_SHOW] = 0;
  C_mgrpl_replch(t, hd);
  C_merpl_addmem(dimptr, 1, 0, &t, &iret);
  if (iret != 0) {  // no orphan text is left behind
    C_mgers_erasee(t, &iret);
    return false;
  }
  DMSPC.u3.s3.txtptr = t;
  return true;
}

}  // namespace

void C_fkdm2_dmprim(ELMPTR dimptr) {
  DMSPC_ROLES& r = DMSPC.u3.s3;
  for (ELMPTR& p : DMSPC.u3.dmptrs) p = ELMPTR{dimptr.mno, 0};
  const int32_t kind = C_mgqry_getsgt(dimptr);
  const bool tail_only = is_tail_kind(kind);
  int32_t last_sub = 0;
  bool any = false;
  dimset::each_member(dimptr, [&](ELMPTR m) {
    any = true;
    const int32_t gt = C_mgqry_getgt(m), sub = C_mgqry_getsgt(m);
    last_sub = sub;
    if (gt == ELM_LINE || gt == ELM_ARC) {
      switch (sub) {
        case 1: r.wit1 = m; break;
        case 6: r.wit2 = m; break;
        case 2: put_first_free(r.exptr1, r.exptr2, m); break;
        case 12:
          if (!tail_only) put_first_free(r.exptr1, r.exptr2, m);
          r.talptr = m;
          break;
        case 3:
        case 13: put_first_free(r.exptr2, r.exptr1, m); break;
        case 4: r.ldrptr = m; break;
        case 5: r.ltlptr = m; break;
        case 33: put_first_free(r.sbxtn1[0], r.sbxtn1[1], m); break;
        case 34: put_first_free(r.sbxtn2[0], r.sbxtn2[1], m); break;
        default: break;
      }
    } else if (gt == ELM_SPLINE) {
      put_first_free(r.wit1, r.wit2, m);
    } else if (gt == ELM_TEXT) {
      r.txtptr = m;
      C_fkdm1_dmbrkt(1, m);
    }
    return true;
  });
  if (!any || r.txtptr.hp != 0) return;
  if (!add_blank_text(dimptr, last_sub)) return;
  // A group that had to be given a text reads as out of scale.
  double v = 0.0;
  C_fkdm1_dminfo(4, dimptr, &v);
  // A value of 0 is stored as -1e-10, as the out-of-scale mark stores it:
  // negated, 0 would stay 0 and not read as out of scale.
  if (v >= 0.0) {
    const double neg = v == 0.0 ? -1e-10 : -v;
    (void)dimset::replace(dimptr, 0, 1, &neg);
  }
}

void C_fkdm2_stodim(int32_t iopt, int32_t type, int32_t subtyp, double* dimval, ELMPTR* dimptr, int32_t* iret) {
  const DMSPC_ROLES& r = DMSPC.u3.s3;
  *iret = 0;
  double wit[5] = {};
  if (r.wit1.hp != 0) C_mgqry_retrve(r.wit1, 5, 0, wit);
  if (iopt == 1) {
    const int32_t nd = subtyp == 12 ? 7
                       : (type != ELM_DIMENSION || ((subtyp == 7 || subtyp == 8) && C_utdim_gtdimtyp() == 5)) ? 4
                                                                                                                : 2;
    ELMPTR members[8];
    int32_t n = 0;
    for (int32_t k = 0; k < 8; ++k) {
      const ELMPTR p = DMSPC.u3.dmptrs[k];
      int32_t bad = 1;
      if (p.hp != 0) C_mgqry_ptrchk(p, &bad);
      if (bad == 0) members[n++] = p;
    }
    int32_t name = 0;
    C_mecrt_makset(type, subtyp, n + 1, &name, dimptr, iret);
    if (*iret != 0) return;
    C_merpl_addmem(*dimptr, n, 0, members, iret);
    if (*iret != 0) {
      dimset::erase_group(*dimptr);
      return;
    }
    if (DMDTA.ftype == 2 && subtyp != 7 && subtyp != 41) *dimval = -*dimval;
    double d[7] = {*dimval, 0.0};
    if (subtyp == 12) {
      std::copy(wit, wit + 4, d + 2);
      d[6] = DMSPC.ww[8];
    } else {
      d[2] = wit[3];
      d[3] = wit[4];
    }
    C_merpl_putsdt(*dimptr, nd, 0, d, iret);
    if (*iret != 0) {
      dimset::erase_group(*dimptr);
      return;
    }
    if (subtyp == 25 || subtyp == 26) {
      *iret = C_utdim_ckrdiadt(*dimptr);
      if (*iret != 0) {
        dimset::erase_group(*dimptr);
        return;
      }
    }
  } else {
    // A rewrite needs the group it rewrites.
    int32_t bad = 1;
    if (dimptr->hp != 0) C_mgqry_ptrchk(*dimptr, &bad);
    if (bad != 0) {
      *iret = bad;
      return;
    }
    const int32_t ft = C_utdim_gt5dimgt(*dimptr);
    if ((type == ELM_DIMENSION_3016 && subtyp != 12 && subtyp != 25 && subtyp != 26) ||
        ((subtyp == 7 || subtyp == 8) && ft == 3021)) {
      *iret = dimset::replace(*dimptr, 2, 2, wit + 3);
    } else if (subtyp == 12) {
      *iret = dimset::replace(*dimptr, 2, 4, wit);
    }
  }
  dimset::mark_out_of_scale(*dimptr, *dimval);
}

void C_fkdm2_dmprix(ELMPTR dimptr, ELMPTR* wit, ELMPTR* txt, ELMPTR* ldr) {
  dimset::each_member(dimptr, [&](ELMPTR m) {
    const int32_t gt = C_mgqry_getgt(m), sub = C_mgqry_getsgt(m);
    if (gt == ELM_LINE || gt == ELM_ARC) {
      if (sub == 1) *wit = m;
      else if (sub == 4) *ldr = m;
    } else if (gt == ELM_TEXT) {
      *txt = m;
    }
    return true;
  });
}

int32_t C_fkdm2_dmrtrv(ELMPTR iptr, int32_t i, double* x) { return C_mgqry_retrve(iptr, i, 0, x); }

int32_t C_fkdm2_dmscle(double* scale) {
  double ax[5] = {0, 0, 1, 0, 1};
  C_fkdm1_dmaxis(ax);
  *scale = ax[4];
  return 0;
}

namespace {
void display_request(ELMPTR wit, int32_t mode) {
  if (IUEVG.iue_mode != 0) return;
  const int32_t p[2] = {wit.mno, wit.hp};
  SSR_ssr_ssr(5, mode, p, 0);
  if (DMDTA.dimlex == 0 || C_mgqry_getgt(wit) != ELM_TEXT) return;
  ELMPTR owner{};
  int32_t cmp[2] = {};
  C_meqry_cmpchk(wit, &owner, cmp);
  if (cmp[0] != ELM_DIMENSION && cmp[0] != ELM_DIM_GROUP_3019 && cmp[0] != ELM_DIM_GROUP_3021) return;
  ELMPTR w{owner.mno, 0}, t{}, l{};
  C_fkdm2_dmprix(owner, &w, &t, &l);
  if (w.hp == 0) return;
  const int32_t q[2] = {w.mno, w.hp};
  SSR_ssr_ssr(5, mode, q, 0);
}
}  // namespace

void C_fkdm2_dmssr1(ELMPTR wit, int32_t) { display_request(wit, 1); }
void C_fkdm2_dmssr0(ELMPTR wit, int32_t) { display_request(wit, 0); }

bool dimset::read_text(ELMPTR t, Text* x) {
  int32_t iret = 0;
  C_cptxt_brktxt(2, t, x->type, x->at, x->prm, &x->n, x->chars, &iret);
  return iret == 0;
}
