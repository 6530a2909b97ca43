// Part copy: a part, detail reference, symbol instance or compound symbol
// copied as a new part into a view, detail or part holder, its whole tree
// rebuilt with new holders through the element transfer mailbox, the part
// data carried across.
//
// Writes the current model; uses the check cells of the cell index and the
// mailbox; PARTSC1.copy_parts is 1 for the length of a copy, top_parts 0
// while a failed copy is cleared away.
// Invariant: a failing copy leaves no new holder or part element behind.
#include "parts_int.h"
#include "cel_blocks.h"
#include "merpl.h"
#include "subcore.h"
#include "symbols.h"
#include "trans.h"
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace parts_int;

namespace {
const double kIdentity[5] = {0, 0, 1, 0, 1};
constexpr int32_t kCopyList = 2;  // the source tree

// The container whose contents are copied, and the axis of the new part.
bool copy_source(ELMPTR e, ELMPTR* src, double* axis) {
  std::memcpy(axis, kIdentity, sizeof kIdentity);
  const int32_t gt = vgk_elm_type(e.hp);
  if (gt == ELM_PART) {
    if (!holder_of(e, src)) return false;
    return C_mgqry_retrve(e, 5, 0, axis) == 0;
  }
  if (gt == ELM_DITTO) {
    *src = ELMPTR{e.mno, vgk_payload(e.hp, 11)};
    return used(src->hp) && vgk_elm_type(src->hp) == ELM_DETAIL;
  }
  if (gt == ELM_SYMBOL || gt == ELM_COMPOUND) {
    ELMPTR inst = e;
    if (gt == ELM_COMPOUND) inst = ELMPTR{e.mno, vgk_payload(e.hp, 1)};  // its first member
    const int32_t idx = used(inst.hp) ? C_meqry_gtsymidx(inst) : 0;
    ELMPTR dir{};
    C_mltmi_micrnt(e.mno);
    if (idx < 1 || C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &dir) != 0) return false;
    if (int64_t(4) * idx > C_mgqry_getdleng(dir)) return false;
    *src = ELMPTR{e.mno, vgk_payload(dir.hp, 4 * (idx - 1))};
    return used(src->hp);
  }
  return false;
}

// True when container c holds a numbered user set (its set chain, class
// 7): only such sets are numbered on by the set fix-up.
bool holds_numbered_set(int32_t mno, int32_t c) {
  C_mltmi_micrnt(mno);
  bool found = false;
  walk_class(c, 7, [&found](int32_t e) {
    found = found || (vgk_elm_type(e) == ELM_USER_SET && vgk_elm_subtype(e) < 100);
  });
  return found;
}

struct Copy {
  ELMPTR src_elm, vdp;
  ELMPTR* out;
  std::vector<cel_def_chkinf> cells;
  bool mailbox_open = false;
  bool numbered_sets = false;  // a cell holds a numbered user set

  int32_t run();
  int32_t write_phase();
  int32_t read_phase(const double* axis);
  int32_t share_pairs();
  void clear_away();
};

int32_t Copy::write_phase() {
  if (int32_t st = C_trans_mbxopen(1); st != 0) return st;
  mailbox_open = true;
  int32_t cell = 0;  // numbered on from cell to cell
  for (const cel_def_chkinf& c : cells) {
    if (int32_t st = C_trans_mbxmark(&cell); st != 0) return st;
    C_mltmi_micrnt(src_elm.mno);
    own(c.ptr);
    if (int32_t st = C_trans_mbxput(1, ELMPTR{src_elm.mno, c.ptr}); st != 0) return st;
  }
  if (int32_t st = C_trans_mbxclose(2); st != 0) return st;
  mailbox_open = false;
  return 0;
}

int32_t Copy::read_phase(const double* axis) {
  if (int32_t st = C_trans_mbxopen(2); st != 0) return st;
  mailbox_open = true;
  const int32_t m = MD.amno;
  C_mgoper_setmcurp(0, m);
  const bool shared = C_parts_gtshrdpa() != 0;
  int32_t cell_no = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    cel_def_chkinf& c = cells[i];
    C_mltmi_micrnt(m);
    if (int32_t st = C_trans_mbxskip(&cell_no); st != 0) return st;
    // Copied numbered sets go on above the model's highest set number (a
    // walk of the model's sets, made only when there are sets to number).
    int32_t setmax = 0;
    if (numbered_sets) {
      ELMPTR none{};
      int32_t iret = 0;
      C_meqry_setchk(3, &none, &setmax, &iret);
      C_mltmi_micrnt(m);
    }
    const bool holder = c.gt == ELM_PART_HOLDER;
    const int32_t kind = holder ? c.sgt : 10;
    ELMPTR h{};
    if (int32_t st = C_parts_createph(holder ? 0 : 1, kind, axis, &h); st != 0) return st;
    c.ptr_work = h.hp;
    cel_def_chkinf stored{};
    C_cel_edcelinf(1, int32_t(i), &stored);
    stored.ptr_work = h.hp;
    C_cel_edcelinf(2, int32_t(i), &stored);
    if (i + 1 == cells.size()) {
      if (C_parts_createp(kind, h, vdp, axis, out) != 0) return VGK_E_FULL;
      C_mltmi_micrnt(src_elm.mno);
      const int32_t sho = C_mgqry_getshob(src_elm), col = C_mgqry_gethcolr(src_elm);
      const int32_t lw = vgk_elm_type(src_elm.hp) == ELM_PART ? C_mgqry_gethlw(src_elm) : 0;
      int32_t mirror = 0;
      if (vgk_elm_type(src_elm.hp) == ELM_PART) C_mgqry_retrve_l(src_elm, 1, PA_MIRROR, &mirror);
      C_mltmi_micrnt(m);
      C_mgrpl_setshob(sho, *out);
      C_mgrpl_chghcolr(*out, col);
      C_mgrpl_chghlw(*out, lw);
      (void)C_mgrpl_replce_l(*out, 1, PA_MIRROR, &mirror);
    }
    if (shared) {
      C_mltmi_micrnt(src_elm.mno);
      const int32_t e1 = C_mgqry_gethend1(ELMPTR{src_elm.mno, c.ptr}), e2 = C_mgqry_gethend2(ELMPTR{src_elm.mno, c.ptr});
      C_mltmi_micrnt(m);
      C_mgrpl_chghend1(h, e1);
      C_mgrpl_chghend2(h, e2);
    }
    C_mltmi_micrnt(m);
    own(h.hp);
    const bool inherit = is_plain_kind(kind) && !shared;
    if (!inherit) C_mgoper_modset(1, 6);
    const int32_t st = C_trans_mbxget(inherit ? 2 : 1, h);
    if (!inherit) C_mgoper_modset(2, 6);
    if (st != 0) return st;
    const bool keep_names = vgk_elm_type(src_elm.hp) != ELM_PART || C_parts_gtsetnam() == 1 || is_linked_kind(kind);
    if (C_mgrpl_setfix(keep_names ? 1 : 0, setmax) == 2) return VGK_E_FULL;
    C_mgrpl_updat(1);
    const int32_t one = 1;
    (void)C_mgrpl_replce_l(h, 1, PH_REFCOUNT, &one);
  }
  // Part data of every new holder.
  for (size_t i = 0; i < cells.size(); ++i) {
    cel_def_chkinf& c = cells[i];
    int32_t mask = c.partsinf_use;
    if (shared && i + 1 == cells.size()) mask &= ~(PMASK_Z | PMASK_SW);
    int32_t done = 0;
    C_mltmi_micrnt(m);
    if (mask != 0 && C_parts_setadta(mask, ELMPTR{m, c.ptr_work}, c.partsinf, &done) != 0) return VGK_E_FULL;
  }
  if (!shared)
    if (int32_t st = share_pairs(); st != 0) return st;
  C_trans_mbxclose(1);
  mailbox_open = false;
  return 0;
}

// Parts shared with each other inside the source share again in the copy:
// cell j joins an earlier cell i of the same set when j's copy lies
// directly in a new holder that is not shared itself (a shared container
// brings its nested pairs along). Once j's holder is in a set every further
// join of j answers 1 and changes nothing: j is then done, so each cell is
// joined about once, not once per earlier cell of its set.
int32_t Copy::share_pairs() {
  const int32_t m = MD.amno;
  const size_t last = cells.size() - 1;
  std::unordered_map<int32_t, size_t> cell_of_new;  // new holder -> cell
  std::unordered_map<int32_t, std::vector<size_t>> pending;  // set -> cells not yet joined
  for (size_t k = 0; k < cells.size(); ++k) {
    cell_of_new.emplace(cells[k].ptr_work, k);
    if (cells[k].shared_ptr != 0) pending[cells[k].shared_ptr].push_back(k);
  }
  auto in_plain_container = [&](const cel_def_chkinf& cj) {
    ELMPTR part{}, holder{};
    C_mltmi_micrnt(m);
    if (C_parts_gtnxpart(2, 2, ELMPTR{m, cj.ptr_work}, &part, &holder) != 0) return false;
    const auto k = cell_of_new.find(holder.hp);
    return k != cell_of_new.end() && cells[k->second].gt == ELM_PART_HOLDER && cells[k->second].shared_ptr == 0;
  };
  for (size_t i = 0; i < cells.size(); ++i) {
    cel_def_chkinf& ci = cells[i];
    if (ci.shared_ptr == 0 || (ci.gt != ELM_PART_HOLDER && i != last)) continue;
    std::vector<size_t>& group = pending[ci.shared_ptr];
    std::vector<size_t> still;
    for (size_t j : group) {
      const cel_def_chkinf& cj = cells[j];
      if (j <= i || cj.gt != ci.gt) {
        if (j > i) still.push_back(j);
        continue;
      }
      if (!in_plain_container(cj)) continue;  // the same answer for every i
      C_mltmi_micrnt(m);
      ELMPTR pi{}, pj{};
      if (C_parts_ckphptr(ELMPTR{m, ci.ptr_work}, &pi) != 0 || C_parts_ckphptr(ELMPTR{m, cj.ptr_work}, &pj) != 0)
        return VGK_E_FULL;
      const int32_t st = C_parts_adshared(pi, pj, 0);
      if (st != 0 && st != 1) return VGK_E_FULL;
      C_mltmi_micrnt(m);
      const int32_t s = vgk_h4(cj.ptr_work + HW_SET);
      if (!(vgk_block_sane(s) && vgk_d4(s) >= 4 && vgk_d4(s + 2) >= 1)) still.push_back(j);
    }
    group.swap(still);
    ci.shared_ptr = 0;
    cel_def_chkinf stored{};
    C_cel_edcelinf(1, int32_t(i), &stored);
    stored.shared_ptr = 0;
    C_cel_edcelinf(2, int32_t(i), &stored);
  }
  return 0;
}

void Copy::clear_away() {
  if (mailbox_open) C_trans_mbxclose(1);
  mailbox_open = false;
  C_mltmi_micrnt(MD.amno);
  C_mgrpl_updat(1);
  const int32_t top = C_parts_gttoppar();
  C_parts_sttoppar(0);
  int32_t err = 1;
  C_mgqry_ptrchk(*out, &err);
  if (out->hp != 0 && err == 0) C_mgers_erasee(*out, &err);
  *out = ELMPTR{0, 0};
  for (size_t i = cells.size(); i-- > 0;)
    if (cells[i].ptr_work != 0) C_parts_eraseph(1, ELMPTR{MD.amno, cells[i].ptr_work});
  C_parts_sttoppar(top);
}

int32_t Copy::run() {
  double axis[5];
  ELMPTR src{};
  if (!copy_source(src_elm, &src, axis)) return 1;
  // The check cells: the source container and the holders nested in it,
  // each once, every nested holder before the container placing it (the
  // collected tree in reverse), the source last.
  C_mltmi_micrnt(src.mno);
  if (int32_t st = C_parts_gtnestpa(2, kCopyList, src, 0); st != 0) {
    C_parts_clrarea(1 << kCopyList);
    return st == VGK_E_NOMEM ? VGK_E_NOMEM : 1;
  }
  std::vector<int32_t> tree;
  int32_t depth = 1;
  for (chain_list* n = C_parts_gethead(kCopyList); n && n->data.header_ptr != 0; n = n->next) {
    tree.push_back(n->data.header_ptr);
    depth = std::max(depth, n->data.level + 1);
  }
  C_parts_clrarea(1 << kCopyList);
  C_cel_frcelall();
  std::unordered_set<int32_t> seen;
  for (size_t k = tree.size(); k-- > 0;) {
    if (!seen.insert(tree[k]).second) continue;
    cel_def_chkinf c{};
    C_struct_cel(ELMPTR{src.mno, tree[k]}, &c);
    if (c.gt == ELM_PART_HOLDER) C_parts_getadta(0x3FF, ELMPTR{src.mno, c.ptr}, &c.partsinf, &c.partsinf_use, nullptr);
    C_mltmi_micrnt(src.mno);
    if (C_cel_adcelinf(int32_t(cells.size()), &c) != 0) {
      C_subcore_free(c.partsinf.parts_hidden.hidden_inf);
      return VGK_E_NOMEM;
    }
    cells.push_back(c);
    if (!numbered_sets) numbered_sets = holds_numbered_set(src.mno, c.ptr);
  }
  C_mltmi_micrnt(vdp.mno);
  if (int32_t st = C_parts_cknestpa(vdp, depth); st != 0) return st;
  int32_t st = write_phase();
  if (st == 0) st = read_phase(axis);
  if (st != 0) clear_away();
  for (cel_def_chkinf& c : cells) C_subcore_free(c.partsinf.parts_hidden.hidden_inf);
  return st;
}
}  // namespace

int32_t C_parts_copypart(ELMPTR dsp, ELMPTR vdp, ELMPTR* out) {
  *out = ELMPTR{0, 0};
  if (C_mltmi_micrnt(dsp.mno) != 0 || !used(dsp.hp)) return 1;
  if (vgk_elm_type(dsp.hp) == ELM_PART && vgk_elm_subtype(dsp.hp) == REF_PART_KIND) {
    ELMPTR h{};
    if (!holder_of(dsp, &h)) return 1;
    return C_parts_transfer(2, 2, h, vdp, out);
  }
  C_parts_stcopypa(1);
  SMTRN.lsmtrn = 1;
  IOBF2.bfsmbl = 0;
  if (int32_t st = C_trans_dtsset(); st != 0) {
    C_parts_stcopypa(0);
    return st;
  }
  int32_t st = 0;
  {
    Scope scope;
    Copy copy{dsp, vdp, out, {}};
    st = copy.run();
  }
  C_parts_stcopypa(0);
  C_parts_setphcol();
  return st;
}
