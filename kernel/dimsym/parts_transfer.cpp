// The part transfer: a part holder, detail or view of one model, with the
// details and part holders it refers to (nested first, itself last), copied
// into the current owner of the active model through the transfer mailbox,
// one mailbox detail per list entry, so that every internal reference is
// rebuilt in the destination; part data, names and the symbol tables follow.
//
// State: the transfer list (CELCHK), the mailbox. Invariants: the mailbox is
// closed (discarding) on every path; the active model, the traversal, the
// current owners and axis pointers of both models, the parts modify mode,
// the group-transfer and move-parts switches and the modal attribute set
// are the caller's again on return. A transfer that fails leaves nothing it
// made: no new holder, detail, member or part element (the element copy
// inside an instance break-up relies on it, since discarding the break-up's
// new elements reaches only the owner it stores in).
#include <cstring>
#include <unordered_map>
#include <vector>

#include "cel_blocks.h"
#include "drfprm.h"
#include "elements/elmstore_int.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "parts.h"
#include "pdu.h"
#include "symbols.h"
#include "trans.h"
#include "vgparams.h"

namespace {

constexpr double kIdentity[5] = {0, 0, 1, 0, 1};

void read_axis(int32_t axis_hp, double* ax) {
  std::memcpy(ax, kIdentity, sizeof kIdentity);
  if (!vgk_is_used_hp(axis_hp)) return;
  C_mgqry_retrve(ELMPTR{MD.cmno, axis_hp}, 5, 0, ax);
}

// A name is written when its eight characters are blanks or single-byte
// characters and not all blanks.
bool name_written(const char* name) {
  bool blank = true;
  for (int k = 0; k < 8; ++k) {
    const unsigned char c = static_cast<unsigned char>(name[k]);
    if (c != ' ') blank = false;
    if (c != ' ' && NLS_code_sbcschk(0, c) == 0) return false;
  }
  return !blank;
}

// Header words written back as they are (the detail and its members belong
// to the transfer that made them).
void put_subtype(int32_t hp, int32_t sub) {
  const uint32_t w = uint32_t(vgk_h4(hp));
  vgk_h4_put(hp, int32_t((w & ~0xFF00u) | ((uint32_t(sub) & 0xFFu) << 8)));
}
void put_colour(int32_t hp, int32_t colour) {
  const uint32_t w = uint32_t(vgk_h4(hp + HW_STYCOL));
  vgk_h4_put(hp + HW_STYCOL, int32_t((w & 0xFFFFu) | (uint32_t(colour) << 16)));
}

// A holder or detail the transfer made.
struct Made {
  enum Kind { Holder, ReferencedDetail, Detail };
  int32_t hp;
  Kind kind;
};

bool alive(ELMPTR e) {
  int32_t err = 1;
  C_mgqry_ptrchk(e, &err);
  return err == 0;
}

// A transfer that fails leaves nothing of its copy behind: the new part
// element (which takes its holder's tree with it), then every holder and
// detail made, outermost first, with their members.
void clear_away(int32_t dst, const std::vector<Made>& news, ELMPTR* part) {
  if (!vgk_model_valid(dst)) return;
  const int32_t current = MD.cmno;
  C_mltmi_micrnt(dst);
  const int32_t top = C_parts_gttoppar();
  C_parts_sttoppar(0);
  if (part->hp != 0 && alive(*part)) {
    int32_t err = 0;
    C_mgers_erasee(*part, &err);
  }
  *part = ELMPTR{0, 0};
  for (size_t k = news.size(); k-- > 0;) {
    C_mltmi_micrnt(dst);
    const ELMPTR x{dst, news[k].hp};
    if (!alive(x)) continue;
    if (news[k].kind == Made::Holder) {
      if (vgk_elm_type(x.hp) == ELM_PART_HOLDER) C_parts_eraseph(1, x);
    } else if (vgk_elm_type(x.hp) == ELM_DETAIL) {
      if (news[k].kind == Made::Detail) (void)C_meers_erased(x);
      else C_parts_eraserd(x);
    }
  }
  C_mltmi_micrnt(dst);
  C_parts_sttoppar(top);
  if (vgk_model_valid(current)) C_mltmi_micrnt(current);
}

}  // namespace

void C_parts_transfer_sequence_set(ELMPTR dtptr) {
  int32_t order[8], view = 0, which = 0;
  C_mgoper_gettrv(order, &view, &which);
  C_mltmi_micrnt(dtptr.mno);
  const int32_t a = vgk_h4(dtptr.hp + HW_DATA1);
  if (!vgk_block_sane(a) || vgk_d4(a) < 26) return;
  // Class 7 of the detail, in chain order.
  const int64_t limit = int64_t(MODEL.munint) / 12 + 8;
  int64_t steps = 0;
  for (int32_t e = vgk_d4(a + 2 + 3 * 6); e != dtptr.hp && vgk_is_used_hp(e) && ++steps <= limit;
       e = vgk_h4(e + HW_DOWN)) {
    if (vgk_elm_type(e) != ELM_SYSTEM_SET || vgk_elm_subtype(e) != 2) continue;
    const ELMPTR set{dtptr.mno, e};
    for (int32_t guard = 0; guard < limit; ++guard) {
      ELMPTR m{};
      C_meqry_getmem(set, 1, 0, &m);
      if (!vgk_is_used_hp(m.hp)) break;
      put_subtype(m.hp, 0);
      const int32_t status = vgk_h4(m.hp + HW_STATUS);
      put_colour(m.hp, status >= 0 && status <= 255 ? status : 0);
      int32_t err = 0;
      C_meers_delmem(set, m, &err);
      if (err != 0) break;  // 2: the set, left empty, is gone
    }
    // A variable-text detail (after the set's erasure, which clears it).
    C_mltmi_micrnt(dtptr.mno);
    put_subtype(dtptr.hp, 1);
    break;
  }
  C_mgoper_settrv(order, view, which);
}

int32_t C_parts_transfer(int32_t iopt, int32_t iopt2, ELMPTR original_vdp_ptr, ELMPTR vdp_ptr, ELMPTR* create_parts) {
  (void)iopt;
  *create_parts = ELMPTR{0, 0};
  const int32_t src = original_vdp_ptr.mno, dst = vdp_ptr.mno;
  if (!vgk_model_valid(src) || !vgk_model_valid(MD.amno)) return 100;
  // 1. Preparation: what is restored at the end.
  const int32_t active = MD.amno;
  C_mltmi_micrnt(active);
  int32_t vord = 0, mcurp = 0, stoelm = 0;
  ELMPTR active_vd{}, active_axis{};
  C_meqry_getvdp(&vord, &active_vd, &mcurp, &stoelm);
  C_meoper_ptrax(11, &active_axis);
  const int32_t active_mcurp = C_mgqry_getmcurp(active);
  C_mltmi_micrnt(src);
  const int32_t skind = vgk_elm_type(original_vdp_ptr.hp);
  const int32_t ssub = vgk_elm_subtype(original_vdp_ptr.hp);
  const bool inherit = ssub == 10 || ssub == 20;
  if (!inherit) C_mgoper_modset(1, 15);
  C_mltmi_mistrv(1);
  const int32_t one = src;
  C_mltmi_mitrve(1, &one);
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 0, 0);
  C_mltmi_micrnt(src);
  int32_t svord = 0, smcurp = 0, sstoelm = 0;
  ELMPTR src_vd{}, src_axis{};
  C_meqry_getvdp(&svord, &src_vd, &smcurp, &sstoelm);
  C_meoper_ptrax(11, &src_axis);
  double oldax[5];
  std::memcpy(oldax, kIdentity, sizeof oldax);
  int32_t colour = 0, width = 0, hidb = 0, nbxb = 0, pshob = 0, show = 1;
  if (skind == ELM_VIEW) {
    read_axis(vgk_payload(original_vdp_ptr.hp, 24), oldax);
  } else if (skind == ELM_PART_HOLDER) {
    const int32_t part = C_meqry_getpaptr(original_vdp_ptr);
    C_mltmi_micrnt(src);
    if (vgk_is_used_hp(part)) {
      C_mgqry_retrve(ELMPTR{src, part}, 5, 0, oldax);
      const uint32_t st = uint32_t(vgk_h4(part + HW_STATUS));
      colour = int32_t(uint32_t(vgk_h4(part + HW_STYCOL)) >> 16);
      width = vgk_h4(part) & 0xFF;
      hidb = (st >> VGK_ST_HIDB) & 1, nbxb = (st >> VGK_ST_NBXB) & 1, pshob = (st >> VGK_ST_PSHOB) & 1;
      show = st & 1;
    }
  }
  const int32_t modelm = C_parts_gtmodelm();
  const int32_t grp = C_parts_gtgrptrn();
  int32_t status = 0;
  bool mailbox = false;
  std::vector<Made> news;  // the holders and details made, in the order made

  // 2. The transfer list and the nesting check.
  int32_t ndt = 0, nreq[2] = {0, 0}, nest = 0;
  C_cel_frcelall();
  if (C_meqry_dtpchk(3, skind == ELM_VIEW ? 0 : 1, original_vdp_ptr, &ndt, nreq, &nest) != 0) {
    status = 212;
  } else if (C_parts_cknestpa(vdp_ptr, nest) != 0) {
    status = 11;
  }
  // 3. Detail sets of the mailbox.
  if (status == 0) {
    C_parts_stmodelm(1);
    C_mltmi_miactv(src);
    C_trans_dtsset();
  }
  // 4. Write, one mailbox detail per list entry.
  if (status == 0) {
    SMTRN.lsmtrn = 1;
    IOBF2.bfsmbl = 0;
    status = C_trans_mbxopen(1);
    mailbox = true;
  }
  if (status == 0) {
    const int32_t moving = C_parts_gtmovepa();
    C_parts_stgrptrn(0);
    C_parts_stmovepa(1);
    int32_t count = 0, number = 0;
    C_cel_gtcelcnt(&count);
    for (int32_t i = 0; i < count && status == 0; ++i) {
      cel_def_chkinf rec{};
      C_cel_edcelinf(1, i, &rec);
      status = C_trans_mbxmark(&number);
      if (status != 0) break;
      const ELMPTR entry{src, rec.ptr};
      C_meqry_stnexte(entry);
      ELMPTR top{};
      C_mltmi_micrnt(src);
      const bool in_view = skind == ELM_VIEW && rec.gt == ELM_PART_HOLDER && C_parts_gttoppa(entry, &top) == 0 &&
                           vgk_is_used_hp(top.hp) && vgk_h4(top.hp + HW_VIEW) == original_vdp_ptr.hp;
      C_parts_sttranfl(in_view ? 1 : 0);
      if (in_view) std::memcpy(BFTEL.oldaxs, oldax, sizeof oldax);
      if (i == count - 1) C_parts_stgrptrn(grp);
      C_mltmi_micrnt(src);
      status = C_trans_mbxput(1, entry);
    }
    C_parts_stmovepa(moving);
    C_parts_stgrptrn(grp);
    C_parts_sttranfl(0);
    if (status == 0) status = C_trans_mbxclose(2);
  }
  // 5. Read each mailbox detail into a new holder or detail.
  if (status == 0) {
    C_mltmi_miactv(dst);
    status = C_trans_mbxopen(2);
  }
  if (status == 0) {
    C_mgoper_setmcurp(0, dst);
    C_parts_stgrptrn(0);
    C_pdu_selcnt(1);
    C_mltmi_mitrvs(1, 0, 1);
    C_pdu_selcnt(2);
    int32_t number = 0;
    C_trans_mbxskip(&number);
    while (number != 0 && status == 0) {
      ELMPTR none{};
      int32_t setmax = 0, iret = 0;
      C_meqry_setchk(3, &none, &setmax, &iret);
      cel_def_chkinf rec{};
      C_cel_edcelinf(1, number - 1, &rec);
      const bool top = number == IOBF2.bfvdno;
      const bool holder = rec.gt == ELM_PART_HOLDER || top;
      const int32_t kind = rec.gt == ELM_PART_HOLDER ? rec.sgt : 10;
      ELMPTR made{};
      int32_t rc = 0;
      C_mltmi_miactv(dst);
      if (holder) {
        rc = C_parts_createph(top && grp != 0 ? 1 : 2, kind, oldax, &made);
        if (rc == 0 && made.hp != 0) news.push_back({made.hp, Made::Holder});
        if (rc == 0 && top) {
          rc = C_parts_createp(kind, made, vdp_ptr, oldax, create_parts);
          if (rc == 0) {
            C_mltmi_micrnt(dst);
            C_mgrpl_chghcolr(*create_parts, colour);
            C_mgrpl_chghlw(*create_parts, width);
            int32_t st = 0;
            C_mgqry_getstats(*create_parts, &st);
            uint32_t u = uint32_t(st) & ~((1u << VGK_ST_HIDB) | (1u << VGK_ST_NBXB) | (1u << VGK_ST_PSHOB) | 1u);
            u |= uint32_t(hidb) << VGK_ST_HIDB | uint32_t(nbxb) << VGK_ST_NBXB | uint32_t(pshob) << VGK_ST_PSHOB |
                 uint32_t(show);
            C_mgrpl_chgstats(*create_parts, int32_t(u));
          }
        }
      } else if (iopt2 == 2 || rec.sgt == 100) {
        rc = C_parts_createrd(&made);
        if (rc == 0 && made.hp != 0) news.push_back({made.hp, Made::ReferencedDetail});
      } else {
        int32_t n = 0;
        C_fkdt1_startd(&made, &n, &rc);
        if (rc == 0 && made.hp != 0) news.push_back({made.hp, Made::Detail});
      }
      if (rc != 0 || made.hp == 0) {
        status = 100;
        break;
      }
      rec.ptr_work = made.hp;
      C_cel_edcelinf(2, number - 1, &rec);
      C_mecrt_ststoelm(made);
      if (top) C_parts_stgrptrn(grp);
      C_mltmi_micrnt(dst);
      const int32_t mk = vgk_elm_subtype(made.hp);
      const bool holder_new = vgk_elm_type(made.hp) == ELM_PART_HOLDER;
      const int32_t opt = !inherit || (holder_new && mk != 10 && mk != 20) ? 1 : 2;
      if (C_trans_mbxget(opt, made) != 0) {
        status = 100;
        break;
      }
      const bool naming = C_parts_gtsetnam() != 0 || (holder_new && (mk == 12 || mk == 13 || mk == 22 || mk == 23));
      if (C_mgrpl_setfix(naming ? 1 : 0, setmax) == 2) {
        status = 100;
        break;
      }
      C_mgqry_update(1);
      if (holder_new)
        C_merpl_chgpacnt(made, 1);
      else
        C_merpl_chgdtcnt(made, rec.dit_cnt);
      C_parts_transfer_sequence_set(made);
      C_trans_mbxskip(&number);
    }
    C_parts_stgrptrn(grp);
  }
  // 6. Part data and names.
  if (status == 0) {
    int32_t count = 0;
    C_cel_gtcelcnt(&count);
    for (int32_t i = 0; i < count && status == 0; ++i) {
      cel_def_chkinf rec{};
      C_cel_edcelinf(1, i, &rec);
      const ELMPTR made{dst, rec.ptr_work};
      C_mltmi_micrnt(dst);
      if (!vgk_is_used_hp(made.hp)) continue;
      const bool holder = vgk_elm_type(made.hp) == ELM_PART_HOLDER;
      if (holder) {
        int32_t out = 0;
        if (C_parts_setadta(rec.partsinf_use, made, rec.partsinf, &out) != 0) status = 100;
        const int32_t k = vgk_elm_subtype(made.hp);
        if (status == 0 && (k == 13 || k == 23)) (void)C_parts_transtag(made, src, dst);
      } else if (name_written(rec.name) && vgk_elm_subtype(made.hp) != 100) {
        int32_t iret = 0;
        C_merpl_ptdlnm(made, rec.name, &iret);
        if (iret != 0) status = 100;
      }
    }
  }
  // 7. Shared parts and the symbol tables. The new holders of one shared
  //    reference join the outermost one's part (the list holds nested
  //    holders first): joining two parts also joins the holders nested in
  //    them pair by pair, so a holder already in a shared set is left as
  //    it is (the join would refuse it).
  if (status == 0) {
    int32_t count = 0;
    C_cel_gtcelcnt(&count);
    std::unordered_map<int32_t, ELMPTR> joined_to;  // shared reference -> the part the others join
    for (int32_t i = count - 1; i >= 0 && status == 0; --i) {
      cel_def_chkinf rec{};
      C_cel_edcelinf(1, i, &rec);
      if (rec.shared_ptr == 0 || rec.gt != ELM_PART_HOLDER) continue;
      const ELMPTR holder{dst, rec.ptr_work};
      auto [first, fresh] = joined_to.try_emplace(rec.shared_ptr, ELMPTR{});
      ELMPTR part{};
      if (C_parts_ckphptr(holder, &part) != 0 || part.hp == 0) continue;
      if (fresh) {
        first->second = part;
        continue;
      }
      ELMPTR set{};
      C_mltmi_micrnt(dst);
      C_mgqry_getpar(holder, 1, 0, &set);
      if (first->second.hp == 0 || set.hp != 0) continue;
      if (C_parts_adshared(first->second, part, rec.ptr_work) != 0) status = 100;
    }
  }
  if (mailbox) C_trans_mbxclose(1);
  if (status == 0 && C_parts_gtinitsy() != 0) {
    // The symbol tables follow only while group transfer is off. Whether a
    // caller with group transfer on should have it switched off for the
    // merge and given back afterwards is open to either reading; nothing in
    // this system turns the switch on (the transfer itself gives every
    // caller its own value back), so both readings do the same here.
    C_mltmi_micrnt(dst);
    if (C_parts_gtgrptrn() == 0) {
      ELMPTR list{};
      if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) == 0) {
        SYDTA.ssyptr = list.hp;
        const int32_t slots = (vgk_d4(vgk_h4(list.hp + HW_DATA1)) - 2) / 4;
        int32_t iret = 0;
        if (slots >= VGPF3.symcnt) (void)C_fkdt1_dtsmtr(&iret);
      }
      (void)C_fkdt1_dtsmtr2();
    }
    C_mgqry_update(1);
  }
  // 8. Restore.
  C_mltmi_miactv(active);
  C_mgoper_setmcurp(active_mcurp, active);
  C_mgoper_rsttrv(2);
  C_mltmi_mistrv(2);
  if (vgk_model_valid(src) && src_vd.hp != 0) {
    C_mltmi_micrnt(src);
    C_meoper_setvdp(src_vd, smcurp, sstoelm);
    C_meoper_ptrax(13, &src_axis);
  }
  C_mltmi_micrnt(active);
  if (active_vd.hp != 0) C_meoper_setvdp(active_vd, mcurp, stoelm);
  C_meoper_ptrax(13, &active_axis);
  if (status == 0) C_parts_setphcol();
  else clear_away(dst, news, create_parts);
  C_parts_stmodelm(modelm);
  if (!inherit) C_mgoper_modset(2, 15);
  return status;
}
