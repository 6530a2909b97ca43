// Area lists and part nesting: twenty lists of fixed-size nodes (one per
// holder or detail of a nesting), the breadth-first collector with levels
// and child counts, the reordering into depth-first order, the nesting
// limit and the climbs through the nesting.
//
// Owns the node pools under PARTSC3.head (allocated 100 nodes at a time,
// never freed). Reads the current model.
// Invariants:
//   1. Used nodes form a prefix of a pool; the first node whose header_ptr
//      is 0 ends the list.
//   2. A collection adds at most one node per header of the model and at
//      most 100 levels: a holder placing itself, directly or through
//      others, ends it with status 1.
#include "parts_int.h"
#include "entity_svc.h"
#include "subcore.h"
#include <vector>

using namespace parts_int;

namespace {
constexpr int32_t kBlockNodes = 100;
constexpr int32_t kMaxLevel = 100;
bool list_ok(int32_t n) { return n >= 0 && n < 20; }
}  // namespace

chain_list* C_parts_gethead(int32_t head_no) { return list_ok(head_no) ? PARTSC3.head[head_no] : nullptr; }

// Returns head_no even when it is out of range and nothing was stored.
int32_t C_parts_sethead(int32_t head_no, chain_list* head) {
  if (list_ok(head_no)) PARTSC3.head[head_no] = head;
  return head_no;
}

// Appends a block of nodes behind *memory_area, which must be null or the pool's last node. For an
// existing pool *memory_area stays on the old last node, so callers step to its next to reach the
// new block.
int32_t C_parts_getarea(chain_list** memory_area) {
  auto* b = static_cast<chain_list*>(C_subcore_malloc(int32_t(kBlockNodes * sizeof(chain_list))));
  if (!b) return VGK_E_NOMEM;
  // Zeroed nodes have header_ptr 0 and so read as the end of the list until they are filled.
  std::memset(static_cast<void*>(b), 0, kBlockNodes * sizeof(chain_list));
  for (int32_t k = 0; k < kBlockNodes; ++k) {
    b[k].prev = k > 0 ? &b[k - 1] : nullptr;
    b[k].next = k + 1 < kBlockNodes ? &b[k + 1] : nullptr;
  }
  // A block's last node points back to its first through prev2. The next call uses this to link
  // the first nodes of neighbouring blocks by next2 and prev2 without walking 100 nodes.
  b[kBlockNodes - 1].prev2 = b;
  if (chain_list* last = *memory_area) {
    last->next = b;
    b->prev = last;
    chain_list* first_of_last = last->prev2 ? last->prev2 : last;
    b->prev2 = first_of_last;
    first_of_last->next2 = b;
  } else {
    *memory_area = b;
  }
  return 0;
}

// Clears the contents of every node but keeps the links, so the pool is ready for reuse.
void C_parts_clrarea_clrhead(int32_t head_no) {
  for (chain_list* n = C_parts_gethead(head_no); n; n = n->next) n->data = parts{};
}

// Bit k of the mask stands for list k: a mask of 3 clears lists 0 and 1.
void C_parts_clrarea(int32_t mask) {
  for (int32_t k = 0; k < 20; ++k)
    if (mask & (1 << k)) C_parts_clrarea_clrhead(k);
}

// The pool's last node, and the number of nodes after the head.
static chain_list* pool_last(chain_list* head, int32_t* after) {
  *after = 0;
  chain_list* n = head;
  while (n && n->next) {
    n = n->next;
    ++*after;
  }
  return n;
}

// Existing contents are left alone, so callers clear the list themselves. head_no must already
// have been checked, as it indexes the table directly.
static int32_t ensure_pool(int32_t head_no) {
  if (PARTSC3.head[head_no]) return 0;
  chain_list* b = nullptr;
  if (C_parts_getarea(&b) != 0) return VGK_E_NOMEM;
  PARTSC3.head[head_no] = b;
  return 0;
}

// Empties list n2 and grows its pool until it has at least as many nodes behind the head as list
// n1 uses there. The contents of n1 are not copied.
int32_t C_parts_cpchain(int32_t n1, int32_t n2) {
  if (n1 == n2 || !list_ok(n1) || !list_ok(n2) || !PARTSC3.head[n1]) return 0;
  if (ensure_pool(n2) != 0) return VGK_E_NOMEM;
  C_parts_clrarea_clrhead(n2);
  int32_t used1 = 0;
  for (chain_list* n = PARTSC3.head[n1]->next; n && n->data.header_ptr != 0; n = n->next) ++used1;
  int32_t have = 0;
  chain_list* last = pool_last(PARTSC3.head[n2], &have);
  while (have < used1) {
    if (C_parts_getarea(&last) != 0) return VGK_E_NOMEM;
    int32_t added = 0;
    // last still stands on the old last node here, so this walk counts just the nodes of the new
    // block.
    last = pool_last(last, &added);
    have += added;
  }
  return 0;
}

// Rewrites the node contents in place and leaves the links alone. The input must be a fresh result
// of C_parts_gtnestpa, because the child positions are worked out from breadth-first order and the
// counts; a second run on the same list would mix up the children.
void C_parts_chgorder(int32_t head_no) {
  chain_list* head = C_parts_gethead(head_no);
  if (!head || head->data.header_ptr == 0) return;
  std::vector<parts> bfs;
  for (chain_list* n = head; n && n->data.header_ptr != 0; n = n->next) bfs.push_back(n->data);
  // Children of node i are contiguous in breadth-first order: they start
  // after the children of every earlier node.
  const size_t n = bfs.size();
  std::vector<size_t> first(n, 0);
  // Node 0 is the root, so its children start at 1. For R(2) A(1) B(0) A1(0) the starts are 1, 3,
  // 4, 4, and the result is R, A, A1, B.
  size_t next_child = 1;
  for (size_t i = 0; i < n; ++i) {
    first[i] = next_child;
    next_child += size_t(std::max(bfs[i].count, int32_t(0)));
  }
  std::vector<parts> dfs;
  dfs.reserve(n);
  std::vector<size_t> stack{0};
  while (!stack.empty() && dfs.size() < n) {
    const size_t i = stack.back();
    stack.pop_back();
    dfs.push_back(bfs[i]);
    const size_t c = size_t(std::max(bfs[i].count, int32_t(0)));
    // Children are pushed last to first, so the first child is popped first and siblings keep
    // their order.
    for (size_t k = c; k-- > 0;)
      if (first[i] + k < n) stack.push_back(first[i] + k);
  }
  chain_list* node = head;
  for (const parts& p : dfs) {
    node->data = p;
    node = node->next;
  }
}

// Fills the list with cur at level 0 and then all it places, level by level. iopt 1 takes dittos,
// 2 parts, 3 both, and 4 parts except those inside reference holders. A get_level of 0 sets no
// depth limit of its own. On a nonzero status from the walk the list may be partly filled, so
// callers clear it.
int32_t C_parts_gtnestpa(int32_t iopt, int32_t head_no, ELMPTR cur, int32_t get_level) {
  if (iopt < 1 || iopt > 4 || get_level < 0 || get_level > kMaxLevel || !list_ok(head_no)) return 10;
  int32_t kind = 0;
  const int32_t chk = C_parts_ckphkind(cur, &kind);
  // Status 22 means a good pointer that is not a holder; a view or detail is accepted as a root
  // too.
  if (chk == 22) {
    if (!is_container(vgk_elm_type(cur.hp))) return 1;
  } else if (chk != 0) {
    return chk;
  }
  if (ensure_pool(head_no) != 0) return VGK_E_NOMEM;
  C_parts_clrarea_clrhead(head_no);
  chain_list* head = PARTSC3.head[head_no];
  head->data.header_ptr = cur.hp;
  const int64_t max_nodes = int64_t(MODEL.munint) / 12 + 1;
  int64_t nodes = 1;
  // One list serves as queue and result: check is the node being expanded and place the last node
  // filled. place never falls behind check.
  chain_list* place = head;
  int32_t status = 0;
  for (chain_list* check = head; check && check->data.header_ptr != 0 && status == 0;) {
    const int32_t owner = check->data.header_ptr;
    const int32_t level = check->data.level + 1;
    // Levels never decrease along the queue, so all later nodes would be too deep as well.
    if (get_level != 0 && level > get_level) break;
    const bool ref_holder = vgk_elm_type(owner) == ELM_PART_HOLDER && vgk_elm_subtype(owner) == REF_PART_KIND;
    walk_class(owner, 6, [&](int32_t e) {
      // The callback cannot stop the walk, so after a failure the remaining elements are passed
      // over.
      if (status != 0) return;
      const int32_t t = vgk_elm_type(e);
      if (t == ELM_PART && ((vgk_h4(e + HW_STATUS) >> VGK_ST_WRKB) & 1)) return;
      const bool take = (t == ELM_DITTO && (iopt == 1 || iopt == 3)) ||
                        (t == ELM_PART && (iopt == 2 || iopt == 3 || (iopt == 4 && !ref_holder)));
      if (!take) return;
      // Without these two limits a holder that places itself would add nodes forever.
      if (level > kMaxLevel || ++nodes > max_nodes) {
        status = 1;  // a holder placing itself
        return;
      }
      if (!place->next && C_parts_getarea(&place) != 0) {
        status = VGK_E_NOMEM;
        return;
      }
      place = place->next;
      place->data = parts{};
      place->data.header_ptr = vgk_payload(e, PA_HOLDER);
      place->data.level = level;
      // C_parts_chgorder relies on this count to find the node's children.
      ++check->data.count;
    });
    if (status != 0) break;
    // If check is the pool's last node, place is the same node, so the new block goes on at the
    // right end.
    if (!check->next && C_parts_getarea(&place) != 0) status = VGK_E_NOMEM;
    check = check->next;
  }
  return status;
}

// Appends the used nodes of list `from` behind *tail, the last used node
// of a list (null: the list is empty and starts at `head`).
static int32_t append_list(int32_t from, chain_list* head, chain_list** tail) {
  // *tail moves on with each node, so the next call continues where this one stopped.
  for (chain_list* n = C_parts_gethead(from); n && n->data.header_ptr != 0; n = n->next) {
    chain_list* place = head;
    if (*tail) {
      if (!(*tail)->next && C_parts_getarea(tail) != 0) return VGK_E_NOMEM;
      place = (*tail)->next;
    }
    place->data = n->data;
    *tail = place;
  }
  return 0;
}

// Builds the nesting of a whole model in list 0, using list 1 as scratch, so whatever either list
// held is lost. Each view or detail starts a subtree of its own at level 0, already in depth-first
// order.
int32_t C_parts_gtnestp2(int32_t iopt, int32_t model_no, int32_t get_level) {
  constexpr int32_t kResult = 0, kScratch = 1;
  if (ensure_pool(kResult) != 0) return VGK_E_NOMEM;
  C_parts_clrarea_clrhead(kResult);
  if (!vgk_model_valid(model_no)) return 1;
  const int32_t current = MD.cmno, active = MD.amno;
  int32_t status = 0;
  chain_list* tail = nullptr;
  // Every view, then every detail; each walk wraps round to its first.
  for (int32_t pass = 0; pass < 2 && status == 0; ++pass) {
    C_mltmi_micrnt(model_no);
    ELMPTR first{}, c{};
    int32_t no = 0;
    if (pass == 0) C_meqry_nextv(ELMPTR{model_no, 0}, &first, &no);
    else C_meqry_nextd(ELMPTR{model_no, 0}, &first, &no);
    c = first;
    // The guard bounds the walk in case it does not come back to its first element.
    for (int64_t guard = int64_t(MODEL.munint) / 12 + 1; c.hp != 0 && guard > 0 && status == 0; --guard) {
      status = C_parts_gtnestpa(iopt, kScratch, ELMPTR{model_no, c.hp}, get_level);
      if (status == 0) {
        C_parts_chgorder(kScratch);
        status = append_list(kScratch, PARTSC3.head[kResult], &tail);
      }
      C_parts_clrarea_clrhead(kScratch);
      C_mltmi_micrnt(model_no);
      if (pass == 0) C_meqry_nextv(c, &c, &no);
      else C_meqry_nextd(c, &c, &no);
      if (c.hp == first.hp) break;
    }
  }
  if (vgk_model_valid(active)) C_mltmi_miactv(active);
  C_mltmi_micrnt(current);
  return status;
}

// Returns 0 if nest_cnt more levels fit below vdp, 11 if they do not. For a holder the levels
// above it count too, itself included: a holder lying directly in a view accepts 99 more but not
// 100.
int32_t C_parts_cknestpa(ELMPTR vdp, int32_t nest_cnt) {
  if (C_mltmi_micrnt(vdp.mno) != 0 || !used(vdp.hp)) return 1;
  const int32_t t = vgk_elm_type(vdp.hp);
  if (t == ELM_VIEW || t == ELM_DETAIL || t == ELM_PART_ELEMENT) return nest_cnt < 101 ? 0 : 11;
  if (t != ELM_PART_HOLDER) return 1;
  int64_t count = 0;
  // The bound on count ends the climb when the holders form a ring.
  for (int32_t h = vdp.hp; used(h) && vgk_elm_type(h) == ELM_PART_HOLDER && count <= 101;) {
    ++count;
    const int32_t p = vgk_payload(h, PH_PART);
    h = used(p) ? vgk_h4(p + HW_VIEW) : 0;
  }
  return int64_t(nest_cnt) + count < 101 ? 0 : 11;
}

// Climbs from part to owning holder to that holder's part until the owner is a view or detail.
// *top is overwritten on the way, so it is meaningful only when 0 is returned.
int32_t C_parts_gttoppa(ELMPTR p, ELMPTR* top) {
  *top = p;
  if (C_mltmi_micrnt(p.mno) != 0) return 1;
  for (int32_t steps = 0; steps <= kMaxLevel + 1 && used(top->hp); ++steps) {
    const int32_t o = vgk_h4(top->hp + HW_VIEW);
    if (is_container(vgk_elm_type(o))) return 0;
    if (vgk_elm_type(o) != ELM_PART_HOLDER) return 1;
    top->hp = vgk_payload(o, PH_PART);
  }
  return 1;
}

// The result is always 0; a zero pointer in *p tells that there is no active part. A current
// detail takes precedence over the view.
int32_t C_parts_gtactpa(ELMPTR* p) {
  *p = ELMPTR{0, 0};
  if (!vgk_model_valid(MD.cmno)) return 0;
  int32_t status = 0, part = 0, pos = 0;
  if (MODEL.mcurd != 0) {
    dtl_def_adminf cell{};
    if (C_cel_gtdtinf(1, MODEL.mcurd, &cell, &pos) == 0) status = cell.status_flag, part = cell.parts_ptr;
  } else {
    avw_def_adminf cell{};
    if (C_cel_gtavinf(1, MODEL.mcurv, &cell, &pos) == 0) status = cell.status_flag, part = cell.parts_ptr;
  }
  if (!(status & 1)) return 0;
  int32_t err = 1;
  const ELMPTR a{MD.cmno, part};
  // The cell may still name a part that is no longer usable, so the pointer is checked before it
  // is handed out.
  C_mgqry_ptrchk(a, &err);
  if (err == 0) *p = a;
  return 0;
}

int32_t C_parts_gtactph(ELMPTR* h) {
  ELMPTR p{};
  C_parts_gtactpa(&p);
  *h = ELMPTR{0, 0};
  if (p.hp != 0) *h = ELMPTR{p.mno, vgk_payload(p.hp, PA_HOLDER)};
  return 0;
}

// Ends part mode in the view or detail around p if its active part is among the holders of list
// head_no. The caller must have filled that list; with an empty one the cell stays as it is.
int32_t C_parts_clrcelpa(ELMPTR p, int32_t head_no) {
  int32_t kind = 0;
  if (C_parts_ckpakind(p, &kind) != 0) return 21;
  ELMPTR top{};
  if (C_parts_gttoppa(p, &top) != 0) return 0;
  const int32_t container = vgk_h4(top.hp + HW_VIEW);
  auto listed = [&](int32_t part) {
    if (part == 0) return false;
    // Used nodes never have header_ptr 0, so an erased part, mapped to 0, matches none.
    const int32_t h = used(part) ? vgk_payload(part, PA_HOLDER) : 0;
    for (chain_list* n = C_parts_gethead(head_no); n && n->data.header_ptr != 0; n = n->next)
      if (n->data.header_ptr == h) return true;
    return false;
  };
  int32_t pos = 0;
  if (vgk_elm_type(container) == ELM_VIEW) {
    avw_def_adminf cell{};
    if (C_cel_gtavinf(1, container, &cell, &pos) == 0 && (cell.status_flag & 1) && listed(cell.parts_ptr)) {
      cell.status_flag &= ~1;
      cell.parts_ptr = 0;
      C_cel_adavinf(1, container, &cell, &pos);
    }
  } else if (vgk_elm_type(container) == ELM_DETAIL) {
    dtl_def_adminf cell{};
    if (C_cel_gtdtinf(1, container, &cell, &pos) == 0 && (cell.status_flag & 1) && listed(cell.parts_ptr)) {
      cell.status_flag &= ~1;
      cell.parts_ptr = 0;
      C_cel_addtinf(1, container, &cell, &pos);
    }
  }
  return 0;
}
