// Reference nesting check: the details and part holders that an owner
// references through detail references (2001) and part elements (2003),
// directly or nested, recorded once each as check cells of the cell index,
// with the elements and data words of the whole tree counted.
//
// Writes the check cells (CELCHK), DITSV (ditolv, ditopt, ditocd, ditowh)
// during the walk and puts ditolv back to 0; saves and restores the class
// order; makes the start owner current again at the end.
// Invariants:
//   1. Every owner is walked at most once: a reference to an owner that
//      already has a cell only raises its count, so a detail reaching
//      itself is not walked again.
//   2. The walk stops at the cell index's nesting and cell-count limits
//      (and at the 100 levels of DITSV).
//   3. Cells are numbered in the order their owners are finished.
// Reads the transfer mailbox (IUETRN) and the parts layer's group transfer
// for the start owner's elements and what is counted.
#include "elmtypes.h"
#include "meqry.h"
#include "cel_blocks.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "group.h"
#include "raster.h"
#include "trans.h"
#include "neighbour_svc.h"
#include "parts.h"
#include <algorithm>
#include <cstring>
#include <vector>

namespace {
constexpr int32_t kOwnerWords = 31;  // words counted for an owner entered
constexpr int32_t kMaxDepth = 100;
constexpr int32_t kCellPartData = 959;  // the part data a check cell keeps
}  // namespace

void C_struct_cel(ELMPTR vdp_ptr, cel_def_chkinf* check_inf) {
  C_cel_clcelinf(-1, check_inf);
  if (C_mltmi_micrnt(vdp_ptr.mno) != 0 || !vgk_is_used_hp(vdp_ptr.hp)) return;
  check_inf->ptr = vdp_ptr.hp;
  check_inf->ptr_work = 0;
  check_inf->gt = vgk_elm_type(vdp_ptr.hp);
  check_inf->sgt = vgk_elm_subtype(vdp_ptr.hp);
  if (check_inf->gt == ELM_DETAIL) {
    char name[8];
    int32_t iret = 1;
    ELMPTR p = vdp_ptr;
    C_meqry_gtdlnm(1, &p, name, &iret);
    if (iret == 0) std::memcpy(check_inf->name, name, 8);
  } else if (check_inf->gt == ELM_PART_HOLDER) {
    const EntityList s = entity_block(vdp_ptr.hp, HW_SET);
    check_inf->shared_ptr = s.n >= 1 ? s.at(1) : 0;
    // The part data of the holder, and the part's id as the cell's name.
    // (A plain part has no linked-part data: the getter then reports 100
    // after reading the rest, which the cell keeps.)
    int32_t found = 0;
    (void)C_parts_getadta(kCellPartData, vdp_ptr, &check_inf->partsinf, &found, nullptr);
    check_inf->partsinf_use = found != 0 ? 1 : 0;
    if (found & PMASK_ID) {
      const parts_id& id = check_inf->partsinf.parts_id;
      const int32_t n = std::clamp(id.id_length, int32_t(0), int32_t(8));
      for (int32_t k = 0; k < n && id.id[k] != '\0'; ++k) check_inf->name[k] = id.id[k];
    }
    (void)C_mltmi_micrnt(vdp_ptr.mno);
  }
}

int32_t C_meqry_dtpchk(int32_t iopt_mask, int32_t vord, ELMPTR vdp_ptr, int32_t* ndt, int32_t* nreq,
                       int32_t* nest_cnt) {
  C_cel_frcelall();
  *nest_cnt = 1;
  int32_t order[8], view = 0, which = 0;
  C_mgoper_gettrv(order, &view, &which);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 0, 0);
  C_mgoper_activd(vord, vdp_ptr);
  nreq[0] = 1;
  nreq[1] = kOwnerWords;
  *ndt = 1;
  DITSV.ditolv = 0;
  const int32_t mode = IUEVG.iue_mode == 1 ? 4 : 1;
  const int32_t mno = vdp_ptr.mno;

  int32_t status = 0;
  cel_def_chkinf rec{};
  C_struct_cel(vdp_ptr, &rec);
  std::vector<int32_t> cell_of_depth = {0};  // cell index of the owner walked at each depth
  int32_t finished = 0;
  auto finish = [&](int32_t depth) {
    // Swap the finished owner's cell into the next finished position.
    const int32_t ix = cell_of_depth[size_t(depth)];
    if (ix != finished) {
      cel_def_chkinf a{}, b{};
      C_cel_edcelinf(1, ix, &a);
      C_cel_edcelinf(1, finished, &b);
      C_cel_edcelinf(2, ix, &b);
      C_cel_edcelinf(2, finished, &a);
      for (int32_t& c : cell_of_depth)
        if (c == finished) c = ix;
    }
    ++finished;
  };
  auto find_cell = [&](int32_t hp) {
    int32_t count = 0;
    C_cel_gtcelcnt(&count);
    for (int32_t k = 0; k < count; ++k)
      if (CELCHK.cell_head[k].chkinf.ptr == hp) return k;
    return -1;
  };

  if (C_cel_adcelinf(0, &rec) != 0) {
    status = 212;
  } else {
    ELMPTR cur{mno, 0};
    bool stop = false;
    // The start owner's elements: those saved for a transfer while the
    // mailbox is active, those of the temporary group while the parts
    // layer transfers a group, else the owner's own.
    const bool mailbox = IUETRN.trans_flag != 0;
    const bool saved = mailbox && IUETRN.setflg != 0;
    const bool group = !mailbox && C_parts_gtgrptrn() != 0;
    int32_t saved_no = 0;
    auto next = [&](ELMPTR at, ELMPTR* e) {
      if (DITSV.ditolv == 0 && saved) {
        int32_t value = 0;
        ++saved_no;
        *e = C_trans_stoptr(3, &saved_no, &value) == 0 && value != 0 ? ELMPTR{mno, value} : ELMPTR{0, 0};
      } else if (DITSV.ditolv == 0 && group) {
        C_group_sbnxtmp2(at, e);
      } else {
        C_mgqry_nexte(at, e);
      }
    };
    while (!stop) {
      ELMPTR e{};
      next(cur, &e);
      int32_t& depth = DITSV.ditolv;
      if (e.hp == 0) {
        finish(depth);
        if (depth == 0) break;
        const int32_t n = depth;
        cur = ELMPTR{mno, DITSV.ditopt[n - 1]};
        if (n >= 2) C_mgoper_activd(1, ELMPTR{mno, DITSV.ditocd[n - 2]});
        else C_mgoper_activd(vord, vdp_ptr);
        MODEL.mwhich = DITSV.ditowh[n - 1];
        depth = n - 1;
        cell_of_depth.pop_back();
        continue;
      }
      cur = e;
      if (!vgk_is_used_hp(e.hp)) continue;  // a saved pointer no longer in use
      const int32_t t = vgk_elm_type(e.hp);
      if (t == ELM_PART && C_parts_cknrefpa(e) == 1) continue;
      const bool counted = !mailbox || (IUETRN.trans_flag == 1 && (IUETRN.modflg != 0 || depth == 0));
      int32_t len[5] = {};
      if (counted && C_mgqry_getdlen(e, len) == 0) {
        ++nreq[0];
        nreq[1] += len[0] + len[1] + len[2] + len[3];
      }
      if (!((t == ELM_DITTO && (iopt_mask & 1)) || (t == ELM_PART && (iopt_mask & 2)))) continue;
      *nest_cnt = std::max(*nest_cnt, depth + 2);
      if (C_cel_ckdtnst(mode, depth + 1) != 0 || depth + 1 > kMaxDepth) break;
      const int32_t owner = vgk_payload(e.hp, 11);
      if (owner == 0 || !vgk_is_used_hp(owner)) continue;
      if (const int32_t k = find_cell(owner); k >= 0) {
        ++CELCHK.cell_head[k].chkinf.dit_cnt;
        continue;
      }
      int32_t count = 0;
      C_cel_gtcelcnt(&count);
      if (C_cel_ckdtcnt(mode, count + 1) != 0) break;
      C_struct_cel(ELMPTR{mno, owner}, &rec);
      rec.dit_cnt = 1;
      C_mltmi_micrnt(mno);
      if (C_cel_adcelinf(count, &rec) != 0) {
        status = 212;
        stop = true;
        continue;
      }
      ++*ndt;
      const int32_t n = depth + 1;
      // Level n holds the owner walked at that level (the referenced one),
      // as the expanding walk keeps the same block; a pop makes the owner of
      // level n - 1 (or the start owner) current again. The system's design
      // names the outer owner here: the same owners, one level apart.
      DITSV.ditopt[n - 1] = e.hp;
      DITSV.ditocd[n - 1] = owner;
      DITSV.ditowh[n - 1] = MODEL.mwhich;
      depth = n;
      cell_of_depth.push_back(count);
      C_mgoper_activd(1, ELMPTR{mno, owner});
      ++nreq[0];
      nreq[1] += kOwnerWords;
      cur = ELMPTR{mno, 0};
    }
  }
  DITSV.ditolv = 0;
  C_mgoper_activd(vord, vdp_ptr);
  C_mgoper_settrv(order, view, which);
  return status;
}
