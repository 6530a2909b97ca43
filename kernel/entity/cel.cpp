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
#include "subcore.h"
#include <cstring>

struct AVW_DEF_ADMCELL {
  AVW_DEF_ADMCELL* prev;
  AVW_DEF_ADMCELL* next;
  avw_def_adminf inf;
};
struct dtl_def_adminf {
  int32_t ptr, status_flag, parts_ptr, sav_pa_ptr;
  char name[12];
};
struct DTL_DEF_ADMCELL {
  DTL_DEF_ADMCELL* prev;
  DTL_DEF_ADMCELL* next;
  dtl_def_adminf inf;
};

struct AVWCHK_ENTRY {
  AVW_DEF_ADMCELL* cell_head;
};
struct DTLCHK_ENTRY {
  int32_t nreq[2], dtcnt, dtuse;
  DTL_DEF_ADMCELL* cell_head;
};
struct AVWDTL_ENTRY {
  int32_t* table;
  int32_t table_cnt;
};

VGK_API AVWCHK_ENTRY AVWCHK[1000];
VGK_API DTLCHK_ENTRY DTLCHK[1000];
VGK_API AVWDTL_ENTRY AVWDTL[1000];
AVWCHK_ENTRY AVWCHK[1000] = {};
DTLCHK_ENTRY DTLCHK[1000] = {};
AVWDTL_ENTRY AVWDTL[1000] = {};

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
