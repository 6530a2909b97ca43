// Groups: the bit pages of groups 1 to 4 and of the temporary and
// sub-temporary groups, their list form in overlay-layer mode, and the
// operations on the current group and its view mode.
//
// Reads and writes GPCOM2, GPLIST, GPCOM (group_mode, layer_gp_vu_mode,
// strch), STRTBL and the group status bits of elements; reads MD, MODEL,
// FKOVY3.layer_flag (through C_ovut2_layerfg).
//
// Invariants:
//   1. GPCOM2.list_count equals the number of pages in the chain from
//      GPLIST.top_ptr, and pages[p] is page p of that chain; a failed
//      allocation leaves chain and index as they were, and no page is
//      reached through an index that could not be made.
//   2. A page bit is set and counted at most once: counts equal the bits
//      set; start and last are the lowest and highest set bit (0 empty).
//   3. nodes[k] is node k of the chain from GPLIST.layer_ctl.head; the
//      membership index of a list holds exactly its used entries with their
//      positions, so a look-up never walks the nodes.
//   4. Range repairs scan only from the removed element to the next member,
//      a whole word at a time; a clear or copy of a set's bits covers the
//      pages from its lowest member to its highest (all pages when its
//      range does not say).
#include "elmtypes.h"
#include "group.h"
#include "entity_svc.h"
#include "meqry.h"
#include "ovut2.h"
#include "geometry_blocks.h"
#include "placeholders.h"
#include "subcore.h"
#include "elements/elmstore_int.h"
#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPageElems = 6400;
constexpr int32_t kNodeEntries = 400;
constexpr int32_t kTemp = 4;     // bit set of the temporary group
constexpr int32_t kSubTemp = 5;  // bit set of the sub-temporary group

// ---- page index ----------------------------------------------------------

group_list** pages;     // pages[p]: page p; pages[0] is &GPLIST.top_ptr
int32_t pages_cap;

bool pages_reserve(int32_t n) {
  if (n <= pages_cap) return true;
  int32_t cap = pages_cap < 16 ? 16 : pages_cap;
  while (cap < n) cap *= 2;
  auto* p = static_cast<group_list**>(C_subcore_realloc(pages, cap * int32_t(sizeof(group_list*))));
  if (!p) return false;
  pages = p;
  pages_cap = cap;
  return true;
}

// Makes the index follow the chain (the first call, and after a reset of
// the chain by anyone but this file). false when there was no memory for
// the index: there is then none, and the next call tries again.
bool pages_sync() {
  if (pages_cap > 0 && pages[0] == &GPLIST.top_ptr) return true;
  int32_t n = 0;
  for (group_list* g = &GPLIST.top_ptr; g; g = g->next) ++n;
  if (!pages_reserve(n)) return false;
  n = 0;
  for (group_list* g = &GPLIST.top_ptr; g; g = g->next) pages[n++] = g;
  return true;
}

group_list* page_of(int32_t e) {
  if (e < 1 || e > int64_t(GPCOM2.list_count) * kPageElems || !pages_sync()) return nullptr;
  return pages[(e - 1) / kPageElems];
}

int32_t* bits_of(group_list* g, int32_t set) {
  if (set < 4) return g->bit_box[set];
  return set == kTemp ? g->temp_bit : g->sub_temp_bit;
}

uint32_t mask_of(int32_t e) { return 1u << (31 - (e - 1) % kPageElems % 32); }
int32_t word_of(int32_t e) { return (e - 1) % kPageElems / 32; }

bool bit_test(int32_t set, int32_t e) {
  group_list* g = page_of(e);
  return g && (uint32_t(bits_of(g, set)[word_of(e)]) & mask_of(e)) != 0;
}

// Sets (on) or clears a bit; true when it changed.
bool bit_put(int32_t set, int32_t e, bool on) {
  group_list* g = page_of(e);
  if (!g) return false;
  int32_t& w = bits_of(g, set)[word_of(e)];
  const bool was = (uint32_t(w) & mask_of(e)) != 0;
  if (was == on) return false;
  w = int32_t(on ? uint32_t(w) | mask_of(e) : uint32_t(w) & ~mask_of(e));
  return true;
}

// The lowest member above e (upward) or the highest below e (downward),
// crossing pages; 0 when there is none.
int32_t bit_next(int32_t set, int32_t e, bool upward) {
  const int64_t total = int64_t(GPCOM2.list_count) * kPageElems;
  int64_t f = upward ? int64_t(e) + 1 : int64_t(e) - 1;
  if (!pages_sync()) return 0;
  while (f >= 1 && f <= total) {
    const int32_t d = int32_t((f - 1) % kPageElems);
    const uint32_t w = uint32_t(bits_of(pages[(f - 1) / kPageElems], set)[d / 32]);
    const int32_t j = d % 32;
    const uint32_t m = upward ? w & (0xFFFFFFFFu >> j) : w & (0xFFFFFFFFu << (31 - j));
    if (m != 0) {
      const int32_t hit = upward ? __builtin_clz(m) : 31 - __builtin_ctz(m);
      return int32_t(f - j + hit);
    }
    f = upward ? f - j + 32 : f - j - 1;
  }
  return 0;
}

// Range and count of a bit set.
struct Range {
  int32_t& start;
  int32_t& last;
  int32_t& count;
};
Range range_of(int32_t set) {
  if (set < 4) return {GPCOM2.start_bit[set], GPCOM2.last_bit[set], GPCOM2.group_count[set]};
  if (set == kTemp) return {GPCOM2.tmp_start_bit, GPCOM2.tmp_last_bit, GPCOM2.tmpgp_count};
  return {GPCOM2.sbtmp_start_bit, GPCOM2.sbtmp_last_bit, GPCOM2.sbtmp_count};
}

void member_add(int32_t set, int32_t e) {
  if (!bit_put(set, e, true)) return;
  Range r = range_of(set);
  ++r.count;
  if (r.start == 0 || e < r.start) r.start = e;
  if (r.last == 0 || e > r.last) r.last = e;
}

void member_remove(int32_t set, int32_t e) {
  if (!bit_put(set, e, false)) return;
  Range r = range_of(set);
  --r.count;
  if (r.count <= 0) {
    r.count = 0;
    r.start = r.last = 0;
    return;
  }
  if (e == r.start) r.start = bit_next(set, e, true);
  if (e == r.last) r.last = bit_next(set, e, false);
}

// The pages [*first, *last] that hold every member of a set (by invariant 2,
// those from its lowest member's to its highest's): false when the set's
// range does not say (then any page may hold one), true with an empty span
// (*first > *last) for an empty set.
bool member_pages(int32_t set, int32_t* first, int32_t* last) {
  const Range r = range_of(set);
  *first = 0, *last = -1;
  if (r.count == 0 && r.start == 0 && r.last == 0) return true;
  if (r.count <= 0 || r.start < 1 || r.last < r.start || !pages_sync()) return false;
  *first = (r.start - 1) / kPageElems;
  *last = std::min((r.last - 1) / kPageElems, GPCOM2.list_count - 1);
  return true;
}

// Clears a set: only the pages of its members, so that the temporary
// group, cleared and refilled for every instance the import breaks up,
// costs what it holds and not the model's size.
void set_clear(int32_t set) {
  int32_t first = 0, last = -1;
  if (member_pages(set, &first, &last)) {
    for (int32_t p = first; p <= last; ++p) std::memset(bits_of(pages[p], set), 0, 200 * sizeof(int32_t));
  } else {
    for (group_list* g = &GPLIST.top_ptr; g; g = g->next) std::memset(bits_of(g, set), 0, 200 * sizeof(int32_t));
  }
  Range r = range_of(set);
  r.start = r.last = r.count = 0;
}

int32_t elem_of(int32_t hp) { return (hp - 1) / 12 + 1; }
int32_t hp_of(int32_t e) { return 12 * e - 11; }
int32_t cur_set() { return GPCOM2.cur_group - 1; }
bool cur_group_ok() { return GPCOM2.cur_group >= 1 && GPCOM2.cur_group <= 4; }
bool list_mode() { return C_ovut2_layerfg() != 0; }

bool valid(ELMPTR p) {
  if (p.hp == 0) return false;
  int32_t err = 1;
  C_mgqry_ptrchk(p, &err);
  return err == 0;
}

// ---- list nodes and membership index -------------------------------------

layer_tmp** nodes;  // nodes[k]: node k of the chain from layer_ctl.head
int32_t nodes_n, nodes_cap;

// Rebuilds the node index when its ends no longer match the chain's (the
// first call); O(1) otherwise.
void nodes_sync() {
  const layer_tmp* head = GPLIST.layer_ctl.head;
  if (nodes_n == 0 ? head == nullptr : (nodes[0] == head && nodes[nodes_n - 1] == GPLIST.layer_ctl.rear)) return;
  int32_t n = 0;
  for (layer_tmp* t = GPLIST.layer_ctl.head; t; t = t->next) ++n;
  if (n > nodes_cap) {
    auto* p = static_cast<layer_tmp**>(C_subcore_realloc(nodes, n * int32_t(sizeof(layer_tmp*))));
    if (!p) return;
    nodes = p;
    nodes_cap = n;
  }
  nodes_n = 0;
  for (layer_tmp* t = GPLIST.layer_ctl.head; t; t = t->next) nodes[nodes_n++] = t;
}

// Open-addressing map from an element pointer to its 1-based list
// position; deletion shifts back, so there are no tombstones.
struct Index {
  uint64_t* keys = nullptr;  // 0 = empty slot
  int32_t* pos = nullptr;
  int32_t cap = 0, used = 0;
};
Index list_index[2];  // 0 temporary, 1 sub-temporary

uint64_t key_of(int32_t mno, int32_t hp) { return (uint64_t(uint32_t(mno)) << 32) | uint32_t(hp); }
uint32_t slot_of(uint64_t k, int32_t cap) {
  return uint32_t((k * 0x9E3779B97F4A7C15ull) >> 32) & uint32_t(cap - 1);
}

int32_t index_find(const Index& x, uint64_t k) {
  if (x.cap == 0) return 0;
  for (uint32_t i = slot_of(k, x.cap);; i = (i + 1) & uint32_t(x.cap - 1)) {
    if (x.keys[i] == 0) return 0;
    if (x.keys[i] == k) return x.pos[i];
  }
}

bool index_grow(Index& x) {
  const int32_t cap = x.cap == 0 ? 1024 : 2 * x.cap;
  auto* keys = static_cast<uint64_t*>(C_subcore_malloc(cap * int32_t(sizeof(uint64_t))));
  auto* pos = static_cast<int32_t*>(C_subcore_malloc(cap * int32_t(sizeof(int32_t))));
  if (!keys || !pos) {
    C_subcore_free(keys);
    C_subcore_free(pos);
    return false;
  }
  std::memset(keys, 0, size_t(cap) * sizeof(uint64_t));
  for (int32_t i = 0; i < x.cap; ++i) {
    if (x.keys[i] == 0) continue;
    uint32_t j = slot_of(x.keys[i], cap);
    while (keys[j] != 0) j = (j + 1) & uint32_t(cap - 1);
    keys[j] = x.keys[i];
    pos[j] = x.pos[i];
  }
  C_subcore_free(x.keys);
  C_subcore_free(x.pos);
  x.keys = keys;
  x.pos = pos;
  x.cap = cap;
  return true;
}

bool index_put(Index& x, uint64_t k, int32_t p) {
  if (2 * (x.used + 1) > x.cap && !index_grow(x)) return false;
  uint32_t i = slot_of(k, x.cap);
  while (x.keys[i] != 0 && x.keys[i] != k) i = (i + 1) & uint32_t(x.cap - 1);
  if (x.keys[i] == 0) ++x.used;
  x.keys[i] = k;
  x.pos[i] = p;
  return true;
}

void index_erase(Index& x, uint64_t k) {
  if (x.cap == 0) return;
  const uint32_t m = uint32_t(x.cap - 1);
  uint32_t i = slot_of(k, x.cap);
  while (x.keys[i] != k) {
    if (x.keys[i] == 0) return;
    i = (i + 1) & m;
  }
  // Backward-shift deletion keeps every probe chain unbroken.
  for (uint32_t j = (i + 1) & m; x.keys[j] != 0; j = (j + 1) & m) {
    const uint32_t home = slot_of(x.keys[j], x.cap);
    if (((j - home) & m) >= ((j - i) & m)) {
      x.keys[i] = x.keys[j];
      x.pos[i] = x.pos[j];
      i = j;
    }
  }
  x.keys[i] = 0;
  --x.used;
}

void index_clear(Index& x) {
  if (x.cap > 0) std::memset(x.keys, 0, size_t(x.cap) * sizeof(uint64_t));
  x.used = 0;
}

// One of the two lists: its counters, entries and index.
struct List {
  int32_t& start;
  int32_t& last;
  int32_t& count;
  Index& index;
  bool sub;
  int32_t* entry(int32_t k) const {  // position k >= 1, node must exist
    layer_tmp* t = nodes[(k - 1) / kNodeEntries];
    return sub ? t->sub_elmptr[(k - 1) % kNodeEntries] : t->elmptr[(k - 1) % kNodeEntries];
  }
};
List list_of(bool sub) {
  if (sub) return {GPCOM2.layer_sbtmp_start, GPCOM2.layer_sbtmp_last, GPCOM2.layer_sbtmp_count, list_index[1], true};
  return {GPCOM2.layer_tmp_start, GPCOM2.layer_tmp_last, GPCOM2.layer_tmp_count, list_index[0], false};
}

int32_t list_find(const List& l, ELMPTR p) {
  const int32_t k = index_find(l.index, key_of(p.mno, p.hp));
  return (k >= l.start && k <= l.last && k >= 1) ? k : 0;
}

int32_t list_add(bool sub, ELMPTR p) {
  List l = list_of(sub);
  nodes_sync();
  if (l.count > 0 && list_find(l, p) != 0) return 0;
  const int32_t k = l.count > 0 ? l.last + 1 : 1;
  if ((k - 1) / kNodeEntries >= nodes_n) {
    if (int32_t st = C_group_lymaklst(); st != 0) return st;
  }
  if (!index_put(l.index, key_of(p.mno, p.hp), k)) {
    C_subcore_msgflg(4);
    return VGK_GROUP_NOMEM;
  }
  int32_t* e = l.entry(k);
  e[0] = p.mno;
  e[1] = p.hp;
  if (l.count > 0) {
    l.last = k;
    ++l.count;
  } else {
    l.start = l.last = l.count = 1;
  }
  return 0;
}

// Next used position above k (upward) or below k; 0 when none.
int32_t list_step(const List& l, int32_t k, bool upward) {
  for (int32_t j = upward ? k + 1 : k - 1; j >= l.start && j <= l.last; j += upward ? 1 : -1) {
    const int32_t* e = l.entry(j);
    if (e[0] != 0 || e[1] != 0) return j;
  }
  return 0;
}

void list_remove(bool sub, ELMPTR p) {
  List l = list_of(sub);
  if (l.count <= 0) return;
  nodes_sync();
  const int32_t k = list_find(l, p);
  if (k == 0) return;
  int32_t* e = l.entry(k);
  e[0] = e[1] = 0;
  index_erase(l.index, key_of(p.mno, p.hp));
  if (--l.count <= 0) {
    l.start = l.last = l.count = 0;
    return;
  }
  if (k == l.start) l.start = list_step(l, k, true);
  if (k == l.last) l.last = list_step(l, k, false);
}

void list_clear(bool sub) {
  for (layer_tmp* t = GPLIST.layer_ctl.head; t; t = t->next)
    std::memset(sub ? t->sub_elmptr : t->elmptr, 0, sizeof t->elmptr);
  List l = list_of(sub);
  l.start = l.last = l.count = 0;
  index_clear(l.index);
}

// Walk position of each list: the position answered last and the two
// entries answered last (the walk may go on from either).
struct ListWalk {
  int32_t pos = 0;
  ELMPTR last{0, 0}, before{0, 0};
};
ListWalk list_walk[2];

void list_next(bool sub, ELMPTR ptr1, ELMPTR* ptr2) {
  List l = list_of(sub);
  ListWalk& w = list_walk[sub ? 1 : 0];
  *ptr2 = ELMPTR{0, 0};
  int32_t from;
  if (ptr1.hp == 0) {
    from = l.start - 1;
  } else if ((ptr1.mno == w.last.mno && ptr1.hp == w.last.hp) ||
             (ptr1.mno == w.before.mno && ptr1.hp == w.before.hp)) {
    from = w.pos;
  } else {
    return;
  }
  if (l.count <= 0) return;
  nodes_sync();
  const int32_t k = list_step(l, from < l.start - 1 ? l.start - 1 : from, true);
  if (k == 0) return;
  const int32_t* e = l.entry(k);
  *ptr2 = ELMPTR{e[0], e[1]};
  w.pos = k;
  w.before = w.last;
  w.last = *ptr2;
}

// ---- the bit forms of the temporary groups ----------------------------------

// The walk of a bit set from ptr1 (header pointer 0: from the start).
void bit_walk(int32_t set, int32_t mno, ELMPTR ptr1, ELMPTR* ptr2) {
  *ptr2 = ELMPTR{0, 0};
  const bool by_group = set == kTemp && GPCOM2.group_list_flag == 1;
  if (by_group && !cur_group_ok()) return;
  const Range r = range_of(by_group ? cur_set() : set);
  if (r.count <= 0 || r.start == 0) return;
  if (ptr1.hp == 0) {
    *ptr2 = ELMPTR{mno, hp_of(r.start)};
    return;
  }
  if (C_mltmi_micrnt(mno) != 0) return;
  const int32_t top = elem_of(MODEL.munint) - 1 < r.last ? elem_of(MODEL.munint) - 1 : r.last;
  if (by_group) {
    // Membership is the element's status bit of the current group.
    for (int32_t e = elem_of(ptr1.hp) + 1; e <= top; ++e) {
      if (C_group_chkgrp(ELMPTR{mno, hp_of(e)}) == 1) {
        *ptr2 = ELMPTR{mno, hp_of(e)};
        return;
      }
    }
    return;
  }
  const int32_t e = bit_next(set, elem_of(ptr1.hp), true);
  if (e != 0 && e <= top) *ptr2 = ELMPTR{mno, hp_of(e)};
}

bool adding_blocked() { return GPCOM2.fk_sho_group == 1 && GPCOM2.irp_menu == 1; }

// Removes element e from the temporary group and, with group_list_flag 1,
// from the current group and its status bit.
void temp_remove(ELMPTR p) {
  const int32_t e = elem_of(p.hp);
  if (!page_of(e)) return;
  member_remove(kTemp, e);
  if (GPCOM2.group_list_flag == 1 && cur_group_ok()) {
    member_remove(cur_set(), e);
    C_mgrpl_setgrpb(GPCOM2.cur_group, 0, p);
  }
}

void temp_rebuild_if_stale() {
  if (GPCOM2.cur_group != GPCOM2.tmp_curgrp && GPCOM2.fk_sho_group == 0) {
    C_group_cltmplst();
    C_group_cptmpbit();
  }
}

}  // namespace

// ---- pages and lists -------------------------------------------------------

int32_t C_group_chkgpcnt(int32_t elmnum) {
  const int64_t P = GPCOM2.list_count;
  if (elmnum <= (P - 1) * kPageElems) return 0;
  return int32_t((int64_t(elmnum) - P * kPageElems) / kPageElems + 1);
}

int32_t C_group_gtareagp(group_list* memory_area) {
  if (!memory_area || !pages_sync() || !pages_reserve(GPCOM2.list_count + 1)) {
    C_subcore_msgflg(4);
    return VGK_GROUP_NOMEM;
  }
  auto* page = static_cast<group_list*>(C_subcore_malloc(int32_t(sizeof(group_list))));
  if (!page) return VGK_GROUP_NOMEM;
  std::memset(page, 0, sizeof *page);
  page->prev = memory_area;
  page->next = memory_area->next;
  if (memory_area->next) memory_area->next->prev = page;
  memory_area->next = page;
  // Index: the new page follows memory_area.
  int32_t at = GPCOM2.list_count;
  for (int32_t p = 0; p < GPCOM2.list_count; ++p) {
    if (pages[p] == memory_area) {
      at = p + 1;
      break;
    }
  }
  std::memmove(&pages[at + 1], &pages[at], size_t(GPCOM2.list_count - at) * sizeof(group_list*));
  pages[at] = page;
  ++GPCOM2.list_count;
  return 0;
}

int32_t C_group_makgpbit(int32_t elmnum) {
  for (int32_t n = C_group_chkgpcnt(elmnum); n > 0; --n) {
    if (!pages_sync()) return VGK_GROUP_NOMEM;
    if (int32_t st = C_group_gtareagp(pages[GPCOM2.list_count - 1]); st != 0) return st;
  }
  return 0;
}

int32_t C_group_lymaklst() {
  auto* node = static_cast<layer_tmp*>(C_subcore_malloc(int32_t(sizeof(layer_tmp))));
  if (!node) return VGK_GROUP_NOMEM;
  std::memset(node, 0, sizeof *node);
  nodes_sync();
  if (nodes_n + 1 > nodes_cap) {
    const int32_t cap = nodes_cap < 16 ? 16 : 2 * nodes_cap;
    auto* p = static_cast<layer_tmp**>(C_subcore_realloc(nodes, cap * int32_t(sizeof(layer_tmp*))));
    if (!p) {
      C_subcore_free(node);
      return VGK_GROUP_NOMEM;
    }
    nodes = p;
    nodes_cap = cap;
  }
  node->prev = GPLIST.layer_ctl.rear;
  if (GPLIST.layer_ctl.rear) GPLIST.layer_ctl.rear->next = node;
  else GPLIST.layer_ctl.head = node;
  GPLIST.layer_ctl.rear = node;
  nodes[nodes_n++] = node;
  return 0;
}

void C_group_clrgplst() {
  if (list_mode()) {
    list_clear(false);
  } else {
    for (int32_t g = 0; g < 4; ++g) set_clear(g);
    set_clear(kTemp);
    GPCOM2.group_list_flag = 0;
  }
  C_mnbar_setgpbar();
}

int32_t C_group_chggpmdl() {
  const int32_t saved = FKOVY3.layer_flag;
  const int32_t saved_overlay = FKOVY2.overlay;
  FKOVY2.overlay = FKOVY3.layer_flag = 1;
  C_group_clrgplst();
  FKOVY3.layer_flag = 0;
  C_group_clrgplst();
  FKOVY3.layer_flag = saved;
  FKOVY2.overlay = saved_overlay;

  // Every page but the first, every node but the head.
  for (group_list* g = GPLIST.top_ptr.next; g;) {
    group_list* n = g->next;
    C_subcore_free(g);
    g = n;
  }
  GPLIST.top_ptr.next = nullptr;
  GPCOM2.list_count = 1;
  (void)pages_sync();  // without memory now, the next use tries again
  if (layer_tmp* head = GPLIST.layer_ctl.head) {
    for (layer_tmp* t = head->next; t;) {
      layer_tmp* n = t->next;
      C_subcore_free(t);
      t = n;
    }
    head->next = nullptr;
    GPLIST.layer_ctl.rear = head;
  }
  nodes_sync();
  list_clear(true);
  list_walk[0] = list_walk[1] = ListWalk{};

  if (!vgk_model_valid(MD.cmno)) return 0;
  if (C_group_makgpbit((MODEL.munint - 1) / 12) != 0) return VGK_GROUP_NOMEM;
  C_group_cpymdbit();
  GPCOM2.tmp_mdlno = MD.amno;
  return 0;
}

void C_group_cpymdbit() {
  if (list_mode() || !vgk_model_valid(MD.cmno)) return;
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) {
    const uint32_t st = uint32_t(vgk_h4(hp + HW_STATUS));
    for (int32_t g = 0; g < 4; ++g)
      if ((st >> (VGK_ST_GRPB0 + g + 1)) & 1u) member_add(g, elem_of(hp));
  }
  GPCOM2.cur_group = GPCOM2.mdl_cur_group[MD.cmno];
  C_mnbar_setgpbar();
}

// ---- temporary group ----------------------------------------------------------

void C_group_addtmp(ELMPTR ptr) {
  if (!valid(ptr)) return;
  if (list_mode()) {
    if (C_mltmi_miqatr(ptr.mno, 10) != 0) return;
  } else {
    const bool empty = GPCOM2.group_list_flag == 1
                           ? (cur_group_ok() && GPCOM2.group_count[cur_set()] == 0)
                           : GPCOM2.tmpgp_count == 0;
    if (empty) {
      if (!C_parts_modelm(ptr)) return;
      GPCOM2.tmp_mdlno = ptr.mno;
    } else if (ptr.mno != GPCOM2.tmp_mdlno) {
      return;
    }
  }
  (void)C_group_addgpbit(ptr);
}

int32_t C_group_addgpbit(ELMPTR elmptr) {
  if (list_mode()) return list_add(false, elmptr);
  const int32_t e = elem_of(elmptr.hp);
  if (elmptr.hp < 1 || !page_of(e)) return 0;
  temp_rebuild_if_stale();
  if (adding_blocked()) return 0;
  member_add(kTemp, e);
  if (GPCOM2.group_list_flag == 1 && cur_group_ok()) {
    member_add(cur_set(), e);
    C_mgrpl_setgrpb(GPCOM2.cur_group, 1, elmptr);
  }
  return 0;
}

void C_group_deltmp(ELMPTR ptr) {
  if (ptr.hp == 0) return;
  if (list_mode()) {
    if (GPCOM2.layer_tmp_count <= 0) return;
  } else {
    const bool empty = GPCOM2.group_list_flag == 1
                           ? (!cur_group_ok() || GPCOM2.group_count[cur_set()] == 0)
                           : GPCOM2.tmpgp_count == 0;
    if (ptr.mno != GPCOM2.tmp_mdlno || empty) return;
  }
  C_group_delgpbit(ptr);
}

void C_group_delgpbit(ELMPTR elmptr) {
  if (list_mode()) {
    list_remove(false, elmptr);
    return;
  }
  if (elmptr.hp < 1) return;
  temp_rebuild_if_stale();
  temp_remove(elmptr);
}

int32_t C_group_aldeltmp(ELMPTR ptr) {
  if (ptr.hp < 1) return 0;
  if (list_mode()) {
    list_remove(false, ptr);
  } else {
    if (ptr.mno != GPCOM2.tmp_mdlno) return 0;
    const int32_t e = elem_of(ptr.hp);
    if (!page_of(e)) return 0;
    member_remove(kTemp, e);
    if (GPCOM2.group_list_flag == 1) {
      for (int32_t g = 0; g < 4; ++g) {
        if (GPCOM2.group_count[g] == 0) continue;
        member_remove(g, e);
        C_mgrpl_setgrpb(g + 1, 0, ptr);
      }
    }
  }
  const int32_t mode = C_group_grpvumod();
  const bool now_empty = list_mode() ? GPCOM2.layer_tmp_count == 0
                                     : (cur_group_ok() && GPCOM2.group_count[cur_set()] == 0);
  if (now_empty && mode == 0) C_group_setgrpmd(1, GPCOM2.cur_group);
  return mode;
}

int32_t C_group_chkgrp(ELMPTR elmptr) {
  if (list_mode()) return list_find(list_of(false), elmptr) != 0 ? 1 : 0;
  const int32_t e = elem_of(elmptr.hp);
  if (elmptr.hp < 1 || !page_of(e)) return 0;
  if (GPCOM2.group_list_flag == 1) return cur_group_ok() ? C_mgqry_getgrpb(GPCOM2.cur_group, elmptr) : 0;
  return bit_test(kTemp, e) ? 1 : 0;
}

void C_group_nxttmp(ELMPTR ptr1, ELMPTR* ptr2) {
  if (list_mode()) list_next(false, ptr1, ptr2);
  else bit_walk(kTemp, GPCOM2.tmp_mdlno, ptr1, ptr2);
}

void C_group_cltmplst() {
  if (list_mode()) list_clear(false);
  else set_clear(kTemp);
}

void C_group_cptmpbit() {
  if (list_mode() || !cur_group_ok() || !pages_sync()) return;
  const int32_t g = cur_set();
  // The temporary group becomes the current group: cleared, then the
  // current group's pages copied (where it has no range, every page).
  int32_t first = 0, last = GPCOM2.list_count - 1;
  set_clear(kTemp);
  if (!member_pages(g, &first, &last)) first = 0, last = GPCOM2.list_count - 1;
  for (int32_t p = first; p <= last; ++p)
    std::memcpy(pages[p]->temp_bit, pages[p]->bit_box[g], sizeof pages[p]->temp_bit);
  GPCOM2.tmp_start_bit = GPCOM2.start_bit[g];
  GPCOM2.tmp_last_bit = GPCOM2.last_bit[g];
  GPCOM2.tmpgp_count = GPCOM2.group_count[g];
  GPCOM2.tmp_curgrp = GPCOM2.cur_group;
}

void C_group_inttmp() {
  if (list_mode()) {
    list_clear(false);
    C_group_setgrpmd(1, 0);
    C_group_intstr();
    GPCOM.strch = 0;
    return;
  }
  if (GPCOM2.fk_sho_group == 1) return;
  C_group_cltmplst();
  if (GPCOM2.grpprg == 1 && GPCOM2.cur_group == 1) C_group_grpabt();
  else C_group_cptmpbit();
}

int32_t C_group_intstr() {
  const int32_t n = STRTBL.max_id < 200 ? STRTBL.max_id : 200;
  for (int32_t i = 0; i < n; ++i) {
    if (STRTBL.crc_pointer[i] == 0) continue;
    int32_t err = 0;
    C_mgers_erasee(ELMPTR{MD.amno, STRTBL.crc_pointer[i]}, &err);
  }
  STRTBL.max_id = 0;
  STRTBL.current_id = -1;
  std::memset(STRTBL.pointer, 0, sizeof STRTBL.pointer);
  std::memset(STRTBL.crc_pointer, 0, sizeof STRTBL.crc_pointer);
  STRTBL.max_id_rb = 0;
  STRTBL.current_id_rb = -1;
  std::memset(STRTBL.pointer_rb, 0, sizeof STRTBL.pointer_rb);
  return 0;
}

// ---- sub-temporary group -------------------------------------------------------

void C_group_sbaddtmp(ELMPTR ptr) {
  if (!valid(ptr)) return;
  if (list_mode()) {
    if (C_mltmi_miqatr(ptr.mno, 10) != 0) return;
  } else if (GPCOM2.sbtmp_count == 0) {
    if (!C_parts_modelm(ptr)) return;
    GPCOM2.sbtmp_mdlno = ptr.mno;
  } else if (ptr.mno != GPCOM2.sbtmp_mdlno) {
    return;
  }
  (void)C_group_sbaddgpb(ptr);
}

int32_t C_group_sbaddgpb(ELMPTR elmptr) {
  if (list_mode()) return list_add(true, elmptr);
  if (elmptr.hp >= 1) member_add(kSubTemp, elem_of(elmptr.hp));
  return 0;
}

int32_t C_group_sbchkgpb(ELMPTR elmptr) {
  if (list_mode()) return list_find(list_of(true), elmptr) != 0 ? 1 : 0;
  return elmptr.hp >= 1 && bit_test(kSubTemp, elem_of(elmptr.hp)) ? 1 : 0;
}

void C_group_sbnxttmp(ELMPTR ptr1, ELMPTR* ptr2) {
  if (list_mode()) list_next(true, ptr1, ptr2);
  else bit_walk(kSubTemp, GPCOM2.sbtmp_mdlno, ptr1, ptr2);
}

void C_group_sbnxtmp2(ELMPTR ptr1, ELMPTR* ptr2) {
  ELMPTR from = ptr1;
  for (;;) {
    C_group_sbnxttmp(from, ptr2);
    if (ptr2->hp == 0 || C_pdu_pdelm(*ptr2, 1, 1, 0) != 1) return;
    from = *ptr2;
  }
}

// ---- current group and view mode ---------------------------------------------------

int32_t C_group_setgrpmd(int32_t mode, int32_t group_number) {
  if (mode != 0 && mode != 1) return 1;
  if (list_mode()) {
    GPCOM.layer_gp_vu_mode = mode;
    return 0;
  }
  const int32_t g = group_number == 0 ? GPCOM2.cur_group : group_number;
  if (g < 1 || g > 4 || MD.amno < 1 || MD.amno > 1000) return 1;
  GPCOM.group_mode[MD.amno - 1][g - 1] = mode;
  return 0;
}

int32_t C_group_grpvumod() {
  if (list_mode()) return GPCOM.layer_gp_vu_mode;
  if (MD.amno < 1 || MD.amno > 1000 || !cur_group_ok()) return 0;
  return GPCOM.group_mode[MD.amno - 1][GPCOM2.cur_group - 1];
}

int32_t C_group_chkgrpmd() {
  int32_t vord = 0;
  ELMPTR vd{};
  C_meqry_getvdt(&vord, &vd);
  if (vord == 1 || C_parts_ckpartmd(2, MD.amno) == 1 || C_group_grpvumod() != 0) return 0;
  return 1;
}

void C_group_chktmp(int32_t* iret) {
  const bool lm = list_mode();
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) {
    *iret = 0;
    return;
  }
  const int32_t mode = C_group_grpvumod();
  if (!lm && mode == 0) {
    *iret = 2;
    return;
  }
  ELMPTR first{};
  C_group_nxttmp(ELMPTR{0, 0}, &first);
  if (first.hp == 0) {
    *iret = 0;
    return;
  }
  int32_t vord = 0, mcurp = 0, stoelm_ph = 0;
  ELMPTR vd{};
  C_mltmi_micrnt(MD.amno);
  C_meqry_getvdp(&vord, &vd, &mcurp, &stoelm_ph);
  if (lm) {
    for (ELMPTR e = first; e.hp != 0; C_group_nxttmp(e, &e)) {
      if (e.mno != vd.mno) {
        *iret = 3;
        return;
      }
    }
    if (mode == 0) {
      *iret = 2;
      return;
    }
  } else if (first.mno != vd.mno) {
    *iret = 3;
    return;
  }
  if (C_mltmi_micrnt(first.mno) != 0) {
    *iret = 2;
    return;
  }
  const int32_t owner = vgk_h4(first.hp + HW_VIEW);
  const bool parts = C_parts_ckpartmd(1, first.mno) != 0;
  if ((parts && owner == stoelm_ph) || owner == vd.hp) {
    *iret = 1;
    return;
  }
  // Climb the chain of part holders to their owners (bounded by the
  // number of headers, so a damaged chain cannot loop).
  int32_t o = owner;
  for (int32_t steps = 0; steps <= MODEL.munint / 12 && vgk_is_used_hp(o) && vgk_elm_type(o) == ELM_PART_HOLDER;
       ++steps)
    o = C_meqry_getpaptr(ELMPTR{first.mno, o});
  *iret = (o == vd.hp && o != owner) ? 4 : 2;
}

void C_group_clrgpbit() {
  if (cur_group_ok()) set_clear(cur_set());
}

void C_group_abtcurgp() {
  const int32_t saved = GPCOM2.group_list_flag;
  GPCOM2.group_list_flag = 1;
  ELMPTR e{};
  for (C_group_nxttmp(ELMPTR{0, 0}, &e); e.hp != 0; C_group_nxttmp(e, &e))
    C_mgrpl_setgrpb2(GPCOM2.cur_group, 0, e);
  GPCOM2.group_list_flag = saved;
  C_group_clrgpbit();
  C_group_setgrpmd(1, GPCOM2.cur_group);
}

void C_group_grpabt() {
  int32_t kind = 0;
  C_group_chktmp(&kind);
  if (kind != 0 && kind != 1 && C_group_chkgrpmd() != 1) return;
  C_group_abtcurgp();
  C_group_intstr();
  GPCOM.strch = 0;
}

void C_group_valide(int32_t iopt, ELMPTR elmptr, const int32_t* elmtyp, ELMPTR* parptr, int32_t* iret) {
  *parptr = elmptr;
  if (iopt == 1) {
    int32_t cmptyp[2] = {0, 0};
    C_meqry_cmpchk(elmptr, parptr, cmptyp);
  }
  const int32_t t = elmtyp[0], s = elmtyp[1];
  const bool ok = t == ELM_POINT || t == ELM_LINE || t == ELM_ARC || t == ELM_SPLINE || t == ELM_MULTILINE ||
                  t == ELM_BREAKLINE || t == ELM_TEXT || (t >= ELM_DITTO && t <= ELM_PART) || t == ELM_RASTER ||
                  t == ELM_HATCH || (t >= ELM_SET_3014 && t <= ELM_DIMENSION_3016) ||
                  (t >= ELM_COMPOUND && t <= ELM_DIM_GROUP_3021) ||
                  (t >= ELM_SET_9000_FIRST && t <= ELM_SET_9000_LAST) || (t == ELM_SYSTEM_SET && s == 2);
  *iret = ok ? 0 : 1;
}

// The group menu bar: entries 34 to 37 cleared, entry 33 plus the current
// group selected (the menu bar itself does nothing in this library).
void C_mnbar_setgpbar(void) {
  for (int32_t entry = 34; entry <= 37; ++entry) DLM_mbar_atchange(entry, 0, 0);
  DLM_mbar_atchange(33 + GPCOM2.cur_group, 0, 1);
}
