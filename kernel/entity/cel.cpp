// Cell index of the model slots: the chains of view cells and detail cells
// and the position table that maps a view, detail or part holder back to
// its position in its list.
//
// Reads MD.cmno; owns AVWCHK, DTLCHK and AVWDTL (one entry per slot).
// Invariants:
//   1. Positions count cells from the head, from 1, empty cells included.
//   2. A failed allocation leaves the chain as it was; the position table
//      is dropped as a whole when it cannot grow.
#include "entity_svc.h"
#include "meqry.h"
#include "v2v3.h"
#include "subcore.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include <type_traits>

#include "cel_blocks.h"

static bool cel_slot_ok(int32_t mno) { return mno >= 1 && mno <= 1000; }

// Frees the cells of one chain (view or detail cells) of slot mno.
template <class Chk>
static int32_t cel_free_chain(Chk* chk, int32_t mno) {
  if (!cel_slot_ok(mno)) return 101;
  for (auto* c = chk[mno - 1].cell_head; c;) {
    auto* n = c->next;
    C_subcore_free(c);
    c = n;
  }
  chk[mno - 1].cell_head = nullptr;
  return 0;
}

int32_t C_cel_fravall(int32_t mno) { return cel_free_chain(AVWCHK, mno); }

int32_t C_cel_frdtall(int32_t mno) { return cel_free_chain(DTLCHK, mno); }

int32_t C_cel_fravdt(int32_t mno) {
  if (!cel_slot_ok(mno)) return 101;
  C_subcore_free(AVWDTL[mno - 1].table);
  AVWDTL[mno - 1] = AVWDTL_ENTRY{nullptr, 0};
  return 0;
}

int32_t C_cel_frcel(int32_t mno) {
  if (!cel_slot_ok(mno)) return 101;
  C_cel_fravall(mno);
  C_cel_frdtall(mno);
  C_cel_fravdt(mno);
  return 0;
}

// The table has at most one entry per header the model's header area can
// hold: a pointer past the area names no element (a damaged view pointer
// would otherwise size the table up to 2^31 / 3 bytes) and is refused with
// 1. It grows by half its size at least (entries 0: no position), so that
// holders created one after another, each with a header above the last,
// do not copy it at every creation.
int32_t C_cel_adpaidx(int32_t pos, int32_t ptr) {
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  const int64_t area = int64_t(MD.mddir[mno - 1].h.len);
  if (ptr < 1 || int64_t(ptr) + HW_WORDS - 1 > area) return 1;
  AVWDTL_ENTRY& t = AVWDTL[mno - 1];
  const int32_t k = (ptr - 1) / 12;
  if (k >= t.table_cnt) {
    const int32_t cnt = int32_t(std::min(std::max(int64_t(k) + 1, int64_t(t.table_cnt) * 3 / 2), area / 12 + 1));
    auto* p = static_cast<int32_t*>(C_subcore_realloc(t.table, cnt * int32_t(sizeof(int32_t))));
    if (!p) {
      C_subcore_free(t.table);
      t = AVWDTL_ENTRY{nullptr, 0};
      return 212;
    }
    std::memset(p + t.table_cnt, 0, size_t(cnt - t.table_cnt) * sizeof(int32_t));
    t.table = p;
    t.table_cnt = cnt;
  }
  t.table[k] = pos;
  return 0;
}

// Stores rec in a cell of the current model's chain: opt 0 the cell at
// position count (a new one when count is one past the end), opt 1 the
// cell of holder count, else the first empty cell, else a new one. The
// 4 name bytes from name_kept on are cleared in the stored copy.
template <class Chk, class Inf>
static int32_t cel_put(Chk* chk, int32_t opt, int32_t count, const Inf* rec, int32_t* pos, size_t name_kept) {
  using Cell = std::remove_pointer_t<decltype(chk->cell_head)>;
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  Cell* target = nullptr;
  Cell* empty = nullptr;
  Cell* last = nullptr;
  int32_t n = 0, tpos = 0, epos = 0;
  for (Cell* c = chk[mno - 1].cell_head; c; c = c->next) {
    ++n;
    last = c;
    if (!empty && c->inf.ptr == 0) { empty = c; epos = n; }
    if (!target && ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count))) { target = c; tpos = n; }
  }
  if (!target && opt == 1 && empty) { target = empty; tpos = epos; }
  Cell* added = nullptr;
  if (!target) {
    if (opt == 0 && count != n + 1) return 1;
    added = static_cast<Cell*>(C_subcore_malloc(int32_t(sizeof(Cell))));
    if (!added) return 212;
    std::memset(added, 0, sizeof *added);
    added->prev = last;
    if (last) last->next = added; else chk[mno - 1].cell_head = added;
    target = added;
    tpos = n + 1;
  }
  if (rec->ptr != 0) {
    if (int32_t st = C_cel_adpaidx(tpos, rec->ptr); st != 0) {
      // The chain stays as it was: the cell this call appended goes again.
      if (added) {
        if (last) last->next = nullptr; else chk[mno - 1].cell_head = nullptr;
        C_subcore_free(added);
      }
      return st;
    }
  }
  target->inf = *rec;
  std::memset(target->inf.name + name_kept, 0, 4);
  *pos = tpos;
  return 0;
}

// Reads the cell at position count (opt 0) or of holder count (opt 1) of
// the current model's chain: 0, or 1 (opt 0) / 2 (opt 1) when there is none.
template <class Chk, class Inf>
static int32_t cel_get(Chk* chk, int32_t opt, int32_t count, Inf* rec, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  int32_t n = 0;
  for (auto* c = chk[mno - 1].cell_head; c; c = c->next) {
    ++n;
    if ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count)) {
      *rec = c->inf;
      *pos = n;
      return 0;
    }
  }
  return opt == 0 ? 1 : 2;
}

// Counts the used cells (holder set) of the current model's chain.
template <class Chk>
static int32_t cel_count(Chk* chk, int32_t* count) {
  *count = 0;
  if (!cel_slot_ok(MD.cmno)) return 101;
  for (auto* c = chk[MD.cmno - 1].cell_head; c; c = c->next) *count += c->inf.ptr != 0;
  return 0;
}

int32_t C_cel_adavinf(int32_t opt, int32_t count, const avw_def_adminf* rec, int32_t* pos) {
  return cel_put(AVWCHK, opt, count, rec, pos, 4);
}

int32_t C_cel_gtavinf(int32_t opt, int32_t count, avw_def_adminf* rec, int32_t* pos) {
  return cel_get(AVWCHK, opt, count, rec, pos);
}

int32_t C_cel_addtinf(int32_t opt, int32_t count, const dtl_def_adminf* rec, int32_t* pos) {
  return cel_put(DTLCHK, opt, count, rec, pos, 8);
}

int32_t C_cel_gtdtinf(int32_t opt, int32_t count, dtl_def_adminf* rec, int32_t* pos) {
  const int32_t st = cel_get(DTLCHK, opt, count, rec, pos);
  if (st == 0) std::memset(rec->name + 8, 0, 4);
  return st;
}

int32_t C_cel_gtavcnt(int32_t* count) { return cel_count(AVWCHK, count); }

int32_t C_cel_gtdtcnt(int32_t* count) { return cel_count(DTLCHK, count); }

int32_t vgk_cel_position(int32_t mno, int32_t hp) {
  if (!cel_slot_ok(mno) || hp < 1) return 0;
  const AVWDTL_ENTRY& t = AVWDTL[mno - 1];
  const int32_t k = (hp - 1) / 12;
  return k < t.table_cnt ? t.table[k] : 0;
}

// Payload of a directory list of the current model: address and length.
static bool cel_list(int32_t gt, int32_t* a, int32_t* plen) {
  ELMPTR e{};
  if (C_meqry_getmdlh(gt, &e) != 0) return false;
  *a = vgk_h4(e.hp + HW_DATA1);
  *plen = vgk_d4(*a) - 2;
  return *plen >= 0;
}

int32_t C_cel_mkavcel(int32_t mno) {
  if (C_mltmi_micrnt(mno) != 0 || !vgk_model_valid(MD.cmno)) return 101;
  C_cel_fravall(mno);
  int32_t a = 0, plen = 0, pos = 0;
  if (!cel_list(3002, &a, &plen)) return 0;
  for (int32_t k = 0; k + 1 < plen; k += 2) {
    avw_def_adminf rec{};
    rec.ptr = vgk_d4(a + 3 + k);
    rec.axis_ptr = rec.ptr != 0 ? vgk_payload(rec.ptr, 24) : 0;
    const int32_t id = vgk_d4(a + 2 + k);
    std::memcpy(rec.name, &id, 4);
    if (int32_t st = C_cel_adavinf(0, k / 2 + 1, &rec, &pos); st != 0) return st;
  }
  return 0;
}

int32_t C_cel_mkdtcel(int32_t mno) {
  if (C_mltmi_micrnt(mno) != 0 || !vgk_model_valid(MD.cmno)) return 101;
  C_cel_frdtall(mno);
  int32_t a = 0, plen = 0, pos = 0;
  if (!cel_list(3003, &a, &plen) || plen < 1) return 0;
  const int32_t n = std::min(vgk_d4(a + 2), plen - 1);
  for (int32_t k = 1; k <= n; ++k) {
    dtl_def_adminf rec{};
    rec.ptr = vgk_d4(a + 2 + k);
    if (rec.ptr != 0) {
      int32_t nm[2] = {}, got = 0;
      if (C_mgqry_retadta(ELMPTR{mno, rec.ptr}, 2, 1, 5007, &got, nm) != 1) std::memcpy(rec.name, nm, 8);
      C_mltmi_micrnt(mno);
    }
    if (int32_t st = C_cel_addtinf(0, k, &rec, &pos); st != 0) return st;
    cel_list(3003, &a, &plen);
  }
  return 0;
}

int32_t C_cel_mkpaidx(int32_t mno) {
  const int32_t before = MD.cmno;
  if (C_mltmi_micrnt(mno) != 0 || !vgk_model_valid(MD.cmno)) return 101;
  int32_t a = 0, plen = 0;
  if (cel_list(3400, &a, &plen) && plen >= 1) {
    const int32_t n = std::min(vgk_d4(a + 2), plen - 1);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t hp = vgk_d4(a + 2 + k);
      if (hp != 0) {
        if (int32_t st = C_cel_adpaidx(k, hp); st != 0) return st;
      }
    }
  }
  C_mltmi_micrnt(before);
  return 0;
}

// Builds the whole index of model mno; on success the model current on
// entry is current again, on failure mno stays current.
int32_t C_cel_mkcel(int32_t mno) {
  const int32_t before = MD.cmno;
  for (int32_t (*step)(int32_t) : {C_cel_mkavcel, C_cel_mkdtcel, C_cel_mkpaidx}) {
    if (int32_t st = step(mno); st != 0) return st;
  }
  C_mltmi_micrnt(before);
  return 0;
}

// Finds a cell of a chain by position (opt 0) or element pointer (opt 1).
template <class Cell>
static Cell* cel_find(Cell* head, int32_t opt, int32_t count, int32_t* pos) {
  int32_t n = 0;
  for (Cell* c = head; c; c = c->next) {
    ++n;
    if ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count)) {
      *pos = n;
      return c;
    }
  }
  return nullptr;
}

// Unlinks and frees a cell; later cells move up one position, and so do
// their position-table entries.
template <class Cell>
static int32_t cel_remove(Cell*& head, int32_t opt, int32_t count, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  if (!cel_slot_ok(MD.cmno)) return 101;
  Cell* c = cel_find(head, opt, count, pos);
  if (!c) return opt == 0 ? 1 : 2;
  for (Cell* l = c->next; l; l = l->next) {
    const int32_t p = vgk_cel_position(MD.cmno, l->inf.ptr);
    if (l->inf.ptr != 0 && p > 0) C_cel_adpaidx(p - 1, l->inf.ptr);
  }
  if (c->prev) c->prev->next = c->next; else head = c->next;
  if (c->next) c->next->prev = c->prev;
  C_subcore_free(c);
  return 0;
}

int32_t C_cel_fravinf(int32_t opt, int32_t count, int32_t* pos) {
  if (!cel_slot_ok(MD.cmno)) return 101;
  return cel_remove(AVWCHK[MD.cmno - 1].cell_head, opt, count, pos);
}

int32_t C_cel_frdtinf(int32_t opt, int32_t count, int32_t* pos) {
  if (!cel_slot_ok(MD.cmno)) return 101;
  return cel_remove(DTLCHK[MD.cmno - 1].cell_head, opt, count, pos);
}

int32_t C_cel_erdtinf(int32_t opt, int32_t count, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  if (!cel_slot_ok(MD.cmno)) return 101;
  DTL_DEF_ADMCELL* c = cel_find(DTLCHK[MD.cmno - 1].cell_head, opt, count, pos);
  if (!c) return opt == 0 ? 1 : 2;
  c->inf = dtl_def_adminf{};
  return 0;
}

// ---- cell chains by hand ----------------------------------------------------------

template <class Cell>
static int32_t cel_append(int32_t n, Cell** cell, Cell*& head) {
  if (n == 0) return 0;
  Cell* first = nullptr;
  Cell* last = *cell;
  Cell* made = nullptr;
  for (int32_t k = 0; k < n; ++k) {
    auto* c = static_cast<Cell*>(C_subcore_malloc(int32_t(sizeof(Cell))));
    if (!c) {
      for (Cell* f = first; f;) {  // free the cells made by this call
        Cell* nx = f->next;
        C_subcore_free(f);
        f = nx;
      }
      return 212;
    }
    std::memset(c, 0, sizeof *c);
    if (!first) first = c;
    if (made) {
      made->next = c;
      c->prev = made;
    }
    made = c;
  }
  if (last) {
    made->next = last->next;
    if (last->next) last->next->prev = made;
    last->next = first;
    first->prev = last;
  } else if (!head) {
    head = first;
  }
  *cell = first;
  return 0;
}

int32_t C_cel_alavcel(int32_t n, AVW_DEF_ADMCELL** cell) {
  if (n < 0 || n > 1000) return 11;
  if (!cel_slot_ok(MD.cmno)) return 101;
  return cel_append(n, cell, AVWCHK[MD.cmno - 1].cell_head);
}

int32_t C_cel_aldtcel(int32_t n, DTL_DEF_ADMCELL** cell) {
  if (n < 0) return 11;
  if (!cel_slot_ok(MD.cmno)) return 101;
  return cel_append(n, cell, DTLCHK[MD.cmno - 1].cell_head);
}

template <class Cell>
static void cel_free_cell(int32_t opt, Cell* cell, Cell*& head) {
  if (!cell) return;
  if (opt == 0) {
    if (cell->prev) cell->prev->next = nullptr; else head = nullptr;
    for (Cell* c = cell; c;) {
      Cell* n = c->next;
      C_subcore_free(c);
      c = n;
    }
  } else if (opt == 1) {
    for (Cell* l = cell->next; l; l = l->next) {
      const int32_t p = vgk_cel_position(MD.cmno, l->inf.ptr);
      if (l->inf.ptr != 0 && p > 0) C_cel_adpaidx(p - 1, l->inf.ptr);
    }
    if (cell->prev) cell->prev->next = cell->next; else head = cell->next;
    if (cell->next) cell->next->prev = cell->prev;
    C_subcore_free(cell);
  }
}

void C_cel_fravcel(int32_t opt, AVW_DEF_ADMCELL* cell) {
  if (cel_slot_ok(MD.cmno)) cel_free_cell(opt, cell, AVWCHK[MD.cmno - 1].cell_head);
}

void C_cel_frdtcel(int32_t opt, DTL_DEF_ADMCELL* cell) {
  if (cel_slot_ok(MD.cmno)) cel_free_cell(opt, cell, DTLCHK[MD.cmno - 1].cell_head);
}

// ---- limits ----------------------------------------------------------------------------

int32_t C_cel_qrdtnst(int32_t flags) {
  const int32_t base = flags & ~0x10000;
  if (base != 1 && base != 2 && base != 4) return -1;
  if (base == 4 || (base == 1 && C_sgldbl_qrymtype() == 3)) return 100;
  return (flags & 0x10000) ? 10 : 8;
}

int32_t C_cel_ckdtnst(int32_t type, int32_t n) {
  if (type != 1 && type != 2 && type != 4) return 21;
  if (n <= 0) return 0;
  return n <= C_cel_qrdtnst(type) ? 0 : 21;
}

int32_t C_cel_ckdtcnt(int32_t flags, int32_t n) {
  if (n <= 0) return 0;
  const bool v3 = C_sgldbl_qrymtype() == 3;
  if ((flags & 4) || ((flags & 1) && v3 && !(flags & 2)) || !(flags & 3)) return 0;
  int64_t total = n;
  int32_t count = 0;
  if (flags & 0x80) {
    if (int32_t st = C_cel_gtdtcnt(&count); st != 0) return st;
    total += count;
  }
  if (int32_t st = C_cel_gtavcnt(&count); st != 0) return st;
  total += count;
  return total > 64 ? 11 : 0;
}

// ---- check cells -------------------------------------------------------------------------

int32_t C_cel_gtcelcnt(int32_t* count) {
  *count = CELCHK.celcnt;
  return 0;
}

int32_t C_cel_alcelcel(int32_t n) {
  if (n == 0) return 0;
  const int64_t total = int64_t(CELCHK.celcnt) + n;
  if (total < 0 || total * int64_t(sizeof(CEL_DEF_CHKCELL)) > 0x7FFFFFFF) return 212;
  auto* p = static_cast<CEL_DEF_CHKCELL*>(
      C_subcore_realloc(CELCHK.cell_head, int32_t(total * int64_t(sizeof(CEL_DEF_CHKCELL)))));
  if (!p) return 212;
  for (int64_t k = CELCHK.celcnt; k < total; ++k) p[k] = CEL_DEF_CHKCELL{};
  CELCHK.cell_head = p;
  CELCHK.celcnt = int32_t(total);
  return 0;
}

static constexpr int32_t kAllFields = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 256;

void C_cel_cpcelinf(int32_t flags, const cel_def_chkinf* src, cel_def_chkinf* dst) {
  if (flags & 1) dst->ptr = src->ptr;
  if (flags & 2) dst->ptr_work = src->ptr_work;
  if (flags & 4) dst->gt = src->gt;
  if (flags & 8) dst->sgt = src->sgt;
  if (flags & 16) dst->dit_cnt = src->dit_cnt;
  if (flags & 32) {
    std::memset(dst->name, 0, sizeof dst->name);
    for (int k = 0; k < 8 && src->name[k] != '\0'; ++k) dst->name[k] = src->name[k];
  }
  if (flags & 64) {
    dst->partsinf_use = src->partsinf_use;
    dst->partsinf = src->partsinf;
  }
  if (flags & 128) dst->bfinf = src->bfinf;
  if (flags & 256) dst->shared_ptr = src->shared_ptr;
}

void C_cel_clcelinf(int32_t flags, cel_def_chkinf* c) {
  if (flags & 1) c->ptr = 0;
  if (flags & 2) c->ptr_work = 0;
  if (flags & 4) c->gt = 0;
  if (flags & 8) c->sgt = 0;
  if (flags & 16) c->dit_cnt = 0;
  if (flags & 32) std::memset(c->name, 0, 8);
  if (flags & 64) {
    c->partsinf_use = 0;
    c->partsinf = parts_adta_data{};
  }
  if (flags & 128) c->bfinf = cel_def_bfinf{};
  if (flags & 256) c->shared_ptr = 0;
}

int32_t C_cel_adcelinf(int32_t index, const cel_def_chkinf* rec) {
  if (index == CELCHK.celcnt && C_cel_alcelcel(1) != 0) return 212;
  if (index < 0 || index >= CELCHK.celcnt) return 1;
  C_cel_cpcelinf(kAllFields, rec, &CELCHK.cell_head[index].chkinf);
  return 0;
}

int32_t C_cel_edcelinf(int32_t type, int32_t index, cel_def_chkinf* rec) {
  if (index < 0 || index >= CELCHK.celcnt) return 1;
  if (type == 1) C_cel_cpcelinf(kAllFields, &CELCHK.cell_head[index].chkinf, rec);
  else if (type == 2) C_cel_cpcelinf(kAllFields, rec, &CELCHK.cell_head[index].chkinf);
  return 0;
}

void C_cel_frcelcel(int32_t, CEL_DEF_CHKCELL* cells) {
  if (cells) {
    // Every cell's hidden-element list goes, each once, where the system's
    // design frees the first record's only: each cell of a part holder owns
    // one, and the others would be lost.
    const int32_t n = cells == CELCHK.cell_head ? std::max(CELCHK.celcnt, int32_t(1)) : 1;
    std::vector<part_hidden_inf*> lists;
    for (int32_t k = 0; k < n; ++k) {
      part_hidden_inf*& list = cells[k].chkinf.partsinf.parts_hidden.hidden_inf;
      if (list) lists.push_back(list);
      list = nullptr;
    }
    std::sort(lists.begin(), lists.end());
    lists.erase(std::unique(lists.begin(), lists.end()), lists.end());
    for (part_hidden_inf* list : lists) C_subcore_free(list);
  }
  C_subcore_free(cells);
  CELCHK.celcnt = 0;
}

void C_cel_frcelall() {
  C_cel_frcelcel(0, CELCHK.cell_head);
  CELCHK.cell_head = nullptr;
  CELCHK.celcnt = 0;
}
