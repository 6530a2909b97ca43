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
#include "subcore.h"
#include <algorithm>
#include <cstring>

#include "cel_blocks.h"

static bool cel_slot_ok(int32_t mno) { return mno >= 1 && mno <= 1000; }

int32_t C_cel_frcel(int32_t mno) {
  if (!cel_slot_ok(mno)) return 101;
  for (AVW_DEF_ADMCELL* c = AVWCHK[mno - 1].cell_head; c;) {
    AVW_DEF_ADMCELL* n = c->next;
    C_subcore_free(c);
    c = n;
  }
  AVWCHK[mno - 1].cell_head = nullptr;
  for (DTL_DEF_ADMCELL* c = DTLCHK[mno - 1].cell_head; c;) {
    DTL_DEF_ADMCELL* n = c->next;
    C_subcore_free(c);
    c = n;
  }
  DTLCHK[mno - 1].cell_head = nullptr;
  C_subcore_free(AVWDTL[mno - 1].table);
  AVWDTL[mno - 1] = AVWDTL_ENTRY{nullptr, 0};
  return 0;
}

int32_t C_cel_adpaidx(int32_t pos, int32_t ptr) {
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  if (ptr < 1) return 1;
  AVWDTL_ENTRY& t = AVWDTL[mno - 1];
  const int32_t k = (ptr - 1) / 12;
  if (k >= t.table_cnt) {
    auto* p = static_cast<int32_t*>(C_subcore_realloc(t.table, (k + 1) * int32_t(sizeof(int32_t))));
    if (!p) {
      C_subcore_free(t.table);
      t = AVWDTL_ENTRY{nullptr, 0};
      return 212;
    }
    std::memset(p + t.table_cnt, 0, size_t(k + 1 - t.table_cnt) * sizeof(int32_t));
    t.table = p;
    t.table_cnt = k + 1;
  }
  t.table[k] = pos;
  return 0;
}

int32_t C_cel_adavinf(int32_t opt, int32_t count, const avw_def_adminf* rec, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  AVW_DEF_ADMCELL* target = nullptr;
  AVW_DEF_ADMCELL* empty = nullptr;
  AVW_DEF_ADMCELL* last = nullptr;
  int32_t n = 0, tpos = 0, epos = 0;
  for (AVW_DEF_ADMCELL* c = AVWCHK[mno - 1].cell_head; c; c = c->next) {
    ++n;
    last = c;
    if (!empty && c->inf.ptr == 0) { empty = c; epos = n; }
    if (!target && ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count))) { target = c; tpos = n; }
  }
  if (!target && opt == 1 && empty) { target = empty; tpos = epos; }
  if (!target) {
    if (opt == 0 && count != n + 1) return 1;
    auto* c = static_cast<AVW_DEF_ADMCELL*>(C_subcore_malloc(int32_t(sizeof(AVW_DEF_ADMCELL))));
    if (!c) return 212;
    std::memset(c, 0, sizeof *c);
    c->prev = last;
    if (last) last->next = c; else AVWCHK[mno - 1].cell_head = c;
    target = c;
    tpos = n + 1;
  }
  if (rec->ptr != 0) {
    if (int32_t st = C_cel_adpaidx(tpos, rec->ptr); st != 0) return st;
  }
  target->inf = *rec;
  std::memset(target->inf.name + 4, 0, 4);
  *pos = tpos;
  return 0;
}

int32_t C_cel_gtavinf(int32_t opt, int32_t count, avw_def_adminf* rec, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  int32_t n = 0;
  for (AVW_DEF_ADMCELL* c = AVWCHK[mno - 1].cell_head; c; c = c->next) {
    ++n;
    if ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count)) {
      *rec = c->inf;
      *pos = n;
      return 0;
    }
  }
  return opt == 0 ? 1 : 2;
}

int32_t C_cel_addtinf(int32_t opt, int32_t count, const dtl_def_adminf* rec, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  DTL_DEF_ADMCELL* target = nullptr;
  DTL_DEF_ADMCELL* empty = nullptr;
  DTL_DEF_ADMCELL* last = nullptr;
  int32_t n = 0, tpos = 0, epos = 0;
  for (DTL_DEF_ADMCELL* c = DTLCHK[mno - 1].cell_head; c; c = c->next) {
    ++n;
    last = c;
    if (!empty && c->inf.ptr == 0) { empty = c; epos = n; }
    if (!target && ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count))) { target = c; tpos = n; }
  }
  if (!target && opt == 1 && empty) { target = empty; tpos = epos; }
  if (!target) {
    if (opt == 0 && count != n + 1) return 1;
    auto* c = static_cast<DTL_DEF_ADMCELL*>(C_subcore_malloc(int32_t(sizeof(DTL_DEF_ADMCELL))));
    if (!c) return 212;
    std::memset(c, 0, sizeof *c);
    c->prev = last;
    if (last) last->next = c; else DTLCHK[mno - 1].cell_head = c;
    target = c;
    tpos = n + 1;
  }
  if (rec->ptr != 0) {
    if (int32_t st = C_cel_adpaidx(tpos, rec->ptr); st != 0) return st;
  }
  target->inf = *rec;
  std::memset(target->inf.name + 8, 0, 4);
  *pos = tpos;
  return 0;
}

int32_t C_cel_gtdtinf(int32_t opt, int32_t count, dtl_def_adminf* rec, int32_t* pos) {
  *pos = 0;
  if (opt != 0 && opt != 1) return 300;
  const int32_t mno = MD.cmno;
  if (!cel_slot_ok(mno)) return 101;
  int32_t n = 0;
  for (DTL_DEF_ADMCELL* c = DTLCHK[mno - 1].cell_head; c; c = c->next) {
    ++n;
    if ((opt == 0 && n == count) || (opt == 1 && c->inf.ptr == count)) {
      *rec = c->inf;
      std::memset(rec->name + 8, 0, 4);
      *pos = n;
      return 0;
    }
  }
  return opt == 0 ? 1 : 2;
}

int32_t C_cel_gtavcnt(int32_t* count) {
  *count = 0;
  if (!cel_slot_ok(MD.cmno)) return 101;
  for (AVW_DEF_ADMCELL* c = AVWCHK[MD.cmno - 1].cell_head; c; c = c->next) *count += c->inf.ptr != 0;
  return 0;
}

int32_t C_cel_gtdtcnt(int32_t* count) {
  *count = 0;
  if (!cel_slot_ok(MD.cmno)) return 101;
  for (DTL_DEF_ADMCELL* c = DTLCHK[MD.cmno - 1].cell_head; c; c = c->next) *count += c->inf.ptr != 0;
  return 0;
}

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

// Builds the whole index of model mno from its view, detail and parts
// lists; the model current on entry is current again on success.
int32_t C_cel_mkcel(int32_t mno) {
  const int32_t before = MD.cmno;
  if (C_mltmi_micrnt(mno) != 0 || !vgk_model_valid(MD.cmno)) return 101;
  C_cel_frcel(mno);
  int32_t a = 0, plen = 0, pos = 0;
  if (cel_list(3002, &a, &plen)) {
    for (int32_t k = 0; k + 1 < plen; k += 2) {
      avw_def_adminf rec{};
      rec.ptr = vgk_d4(a + 3 + k);
      rec.axis_ptr = rec.ptr != 0 ? vgk_payload(rec.ptr, 24) : 0;
      const int32_t id = vgk_d4(a + 2 + k);
      std::memcpy(rec.name, &id, 4);
      if (int32_t st = C_cel_adavinf(0, k / 2 + 1, &rec, &pos); st != 0) return st;
    }
  }
  if (cel_list(3003, &a, &plen) && plen >= 1) {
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
    }
  }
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
