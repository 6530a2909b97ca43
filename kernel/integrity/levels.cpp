// Levels 1 and 2 of the integrity test (counters and sizes; free chain and
// the chains reachable from the model header) and the data-to-header test.
//
// Reads MODEL's counters and, for level 1, the sizes recorded for the
// active model (C_mltmi_dwsiz); level 2 writes the header `work` words as
// visit marks (cleared first, left behind).
// Invariants:
//  1. Every walk ends: a chain walk takes at most H steps (H = number of
//     headers) and the data-area walks move forward by at least one word.
//  2. A pointer is tested before it is followed; all reads are the checked
//     C_dump_ accessors.
#include "elmstore.h"
#include "elmtypes.h"
#include "integrity_int.h"

namespace {

constexpr int32_t kClasses = 8;

int32_t headers() { return MODEL.munint > 1 ? (MODEL.munint - 1) / 12 : 0; }

bool marked(int32_t hp) { return C_dump_ivmih4(hp + 3) == 1; }
void mark(int32_t hp) { dump_set_work(hp, 1); }

bool valid_header(int32_t p) { return C_dump_ptrchk(1, p) == 0; }
bool valid_data(int32_t d) { return C_dump_ptrchk(2, d) == 0; }

// Level 2's running state.
struct Pass {
  int32_t reached = 1;  // N
};

// Tests a pointer met in a list: reported as 1010 [owner, position, p] when
// not valid, 1016 when already reached; else counted and marked. True when
// it was newly reached.
bool reach(Pass& pass, int32_t owner, int32_t pos, int32_t p) {
  if (!valid_header(p)) {
    dump_report(1010, owner, pos, p);
    return false;
  }
  if (marked(p)) {
    dump_report(1016, p);
    return false;
  }
  ++pass.reached;
  mark(p);
  return true;
}

// The data block of a list element, or 0 after reporting 1011.
int32_t list_block(int32_t list) {
  const int32_t d = dump_data1(list);
  if (!valid_data(d)) {
    dump_report(1011, list, d);
    return 0;
  }
  return d;
}

// Entries of a counted list (payload 0 the count): each non-zero entry.
template <class Fn>
void each_counted(int32_t d, Fn fn) {
  const int32_t n = C_dump_ivmid4(d + 2);
  const int64_t inside = dump_block_words(d, C_dump_ivmid4(d)) - 3;
  for (int64_t j = 1; j <= n && j <= inside; ++j) {
    const int64_t pos = int64_t(d) + 2 + j;
    if (pos > INT32_MAX) return;
    const int32_t p = dump_d4(pos);
    if (p != 0) fn(int32_t(pos), p);
  }
}

}  // namespace

int32_t C_dump_test_level_1() {
  const int32_t before = dump_count();
  if (MODEL.mhamax != 0 && MODEL.munint - 1 > MODEL.mhamax) dump_report(1001, MODEL.munint, MODEL.mhamax);
  if (MODEL.mdamax != 0 && MODEL.mdatao - 1 > MODEL.mdamax) dump_report(1002, MODEL.mdatao, MODEL.mdamax);
  if (MODEL.mfree > MODEL.munint) dump_report(1003, MODEL.mfree, MODEL.munint);
  if (MODEL.munint % 12 != 1) dump_report(1004, MODEL.munint);
  if (MODEL.mfree % 12 != 1) dump_report(1005, MODEL.mfree);
  int32_t dwg = 0, dmn = 0, apl = 0;
  if (C_mltmi_dwsiz(0, MD.amno, &dwg, &dmn, &apl) == 0) {
    const int64_t expect = int64_t(dmn) + apl + 4 * int64_t(MODEL.munint) + 4 * int64_t(MODEL.mdatao) + 16;
    if (dwg != expect) {
      C_dump_errset(1, 1, dwg, 0);
      C_dump_errset(1, 2, dmn, 0);
      C_dump_errset(1, 3, apl, 0);
      C_dump_errset(1, 4, MODEL.munint, 0);
      C_dump_errset(1, 5, MODEL.mdatao, 0);
      C_dump_printerr(1006);
    }
  }
  return dump_count() != before ? 1 : 0;
}

void C_dump_st_elmchain(int32_t curptr, int32_t* number) {
  const int32_t limit = headers();
  const int32_t d = dump_data1(curptr);
  if (!valid_data(d)) {
    dump_report(1011, curptr, d);
    return;
  }
  for (int32_t c = 0; c < kClasses; ++c) {
    const int32_t slot = d + 2 + 3 * c;
    bool slots_ok = true;
    for (int32_t k = 0; k < 3 && slots_ok; ++k) {
      const int32_t v = C_dump_ivmid4(slot + k);
      if (!valid_header(v)) {
        dump_report(1010, curptr, slot + k, v);
        slots_ok = false;
      }
    }
    if (!slots_ok) continue;
    int32_t before = curptr;
    int32_t e = C_dump_ivmid4(slot);
    int32_t steps = 0;
    while (e != curptr) {
      if (marked(e)) {
        dump_report(1016, e);
        break;
      }
      if (number) ++*number;
      mark(e);
      const int32_t owner = C_dump_ivmih4(e + 5);
      if (!valid_header(owner) || owner != curptr) dump_report(1026, e, owner);
      // Two checks, each with its own report: an up pointer that is not a
      // valid header pointer is 1027, and, since it cannot name the element
      // before either, 1020 as well.
      const int32_t up = C_dump_ivmih4(e + 10);
      if (!valid_header(up)) dump_report(1027, e, up);
      if (up != before) dump_report(1020, before, e);
      const int32_t down = C_dump_ivmih4(e + 11);
      if (!valid_header(down)) {
        dump_report(1028, e, down);
        break;
      }
      if (++steps > limit) break;
      before = e;
      e = down;
    }
  }
}

int32_t dump_level_2(int32_t iopt, bool* ended_early) {
  *ended_early = false;
  const int32_t before = dump_count();
  const int32_t H = headers();
  const int32_t header_end = dump_header_end();
  for (int32_t hp = 1; hp < header_end; hp += 12) dump_set_work(hp, 0);
  int32_t F = 0;
  // Free chain.
  if (MODEL.mfree != MODEL.munint) {
    if (H < 1) {
      C_dump_printerr(1009);
    } else {
      int32_t cur = MODEL.mfree, prev = MODEL.mfree;
      bool ended = false;
      for (int32_t step = 0; step < H && !ended; ++step) {
        ++F;
        if (cur % 12 != 1 || cur > MODEL.munint || cur < 1) {
          dump_report(1007, cur, prev);
          ended = true;
        } else if (dump_data1(cur) != 0) {
          dump_report(1008, cur, prev);
          ended = true;
        } else if (marked(cur)) {
          dump_report(1016, cur);
          ended = true;
        } else {
          mark(cur);
          prev = cur;
          const int32_t next = C_dump_ivmih4(cur);
          if (next == MODEL.munint)
            ended = true;
          else
            cur = next;
        }
      }
      if (!ended) C_dump_printerr(1009);
    }
  }
  Pass pass;
  mark(1);
  const int32_t md = dump_data1(1);
  if (!valid_data(md)) {
    dump_report(1011, 1, md);
    *ended_early = true;
    return 1;
  }
  const int32_t model_len = C_dump_ivmid4(md);
  auto payload = [md](int32_t n) { return C_dump_ivmid4(md + 2 + n); };
  // Directory.
  const int32_t entries = payload(21);
  for (int32_t j = 1; j <= entries && j <= dump_block_words(md, model_len) - 24; ++j) {
    const int32_t p = payload(21 + j);
    const bool zero_ok = j == 4 || j == 5 || j == 6 || j == 7 || j == 8 || j == 9 || j == 11 || j == 12 || j == 14;
    if (p == 0 && zero_ok) continue;
    reach(pass, 1, md + 2 + 21 + j, p);
  }
  // Views.
  const int32_t vl = payload(22);
  const int32_t vd = list_block(vl);
  if (!vd) return *ended_early = true, 1;
  const int64_t vlen = dump_block_words(vd, C_dump_ivmid4(vd));
  for (int64_t k = 0; k < (vlen - 2) / 2; ++k) {
    const int64_t pos = int64_t(vd) + 2 + 2 * int64_t(k) + 1;
    const int32_t p = dump_d4(pos);
    if (reach(pass, vl, int32_t(pos), p)) C_dump_st_elmchain(p, &pass.reached);
  }
  // Details.
  const int32_t dl = payload(23);
  const int32_t dd = list_block(dl);
  if (!dd) return *ended_early = true, 1;
  each_counted(dd, [&](int32_t pos, int32_t p) {
    if (reach(pass, dl, pos, p)) C_dump_st_elmchain(p, &pass.reached);
  });
  // System symbols.
  const int32_t sl = payload(24);
  const int32_t sd = list_block(sl);
  if (!sd) return *ended_early = true, 1;
  const int64_t slen = dump_block_words(sd, C_dump_ivmid4(sd));
  for (int64_t k = 0; k < (slen - 2) / 4; ++k) {
    const int64_t pos = int64_t(sd) + 2 + 4 * int64_t(k);
    const int32_t p = dump_d4(pos);
    if (p != 0 && reach(pass, sl, int32_t(pos), p)) C_dump_st_elmchain(p, &pass.reached);
  }
  // Parts.
  const int32_t pl = payload(34);
  const int32_t pd = list_block(pl);
  if (!pd) return *ended_early = true, 1;
  each_counted(pd, [&](int32_t pos, int32_t p) {
    if (!reach(pass, pl, pos, p)) return;
    C_dump_st_elmchain(p, &pass.reached);
    const int32_t hd = dump_data1(p);
    if (!valid_data(hd)) {
      dump_report(1011, p, hd);
      return;
    }
    const int32_t contour = C_dump_ivmid4(hd + 2 + 28);
    if (contour != 0) reach(pass, p, hd + 2 + 28, contour);
  });
  // Details of sub type 100.
  for (int32_t hp = 1; hp < header_end; hp += 12) {
    if (dump_data1(hp) == 0 || dump_type(hp) != ELM_DETAIL || dump_sgt(hp) != 100) continue;
    if (marked(hp)) {
      dump_report(1016, hp);
      continue;
    }
    ++pass.reached;
    mark(hp);
    C_dump_st_elmchain(hp, &pass.reached);
  }
  // Pattern table.
  const int32_t pt = payload(25);
  if (pt != 0) {
    const int32_t td = list_block(pt);
    if (!td) return *ended_early = true, 1;
    const int64_t tlen = dump_block_words(td, C_dump_ivmid4(td));
    for (int64_t k = 0; k < (tlen - 2) / 2; ++k) {
      const int64_t pos = int64_t(td) + 2 + 2 * int64_t(k);
      const int32_t p = dump_d4(pos);
      if (p != 0) reach(pass, pt, int32_t(pos), p);
    }
  }
  // Raster list.
  if (model_len >= 38 && payload(35) != 0) {
    const int32_t rl = payload(35);
    const int32_t rd = list_block(rl);
    if (!rd) return *ended_early = true, 1;
    each_counted(rd, [&](int32_t pos, int32_t p) { reach(pass, rl, pos, p); });
  }
  // Data area.
  int32_t D = 0;
  {
    int64_t b = 1, prev = 1, prev2 = 1;
    while (b != MODEL.mdatao) {
      if (b > MODEL.mdatao) {
        dump_report(1017, int32_t(b), int32_t(prev), int32_t(prev2));
        break;
      }
      if (b > MD4D.len) {  // the rest reads as zeros: one word at a time up to mdatao
        b = MODEL.mdatao;
        continue;
      }
      const int32_t l = C_dump_ivmid4(int32_t(b));
      const int32_t back = C_dump_ivmid4(int32_t(b + 1));
      if (back != 0 && l > 0) ++D;
      prev2 = prev;
      prev = b;
      b += l > 0 ? l : 1;
    }
  }
  if (iopt == 1) {
    if (D < H - F) dump_report(1018, H, F, D);
    if (pass.reached != H - F) dump_report(1019, H, F, pass.reached);
    for (int32_t hp = 1; hp < header_end; hp += 12)
      if (!marked(hp)) dump_report(1021, hp);
    // Headers past the allocated area read as zeros: none is marked.
    for (int64_t hp = header_end; hp <= 12 * (int64_t(H) - 1) + 1; hp += 12) {
      if (dump_count() >= kDumpMaxLines) {
        int32_t rest = int32_t((12 * (int64_t(H) - 1) + 1 - hp) / 12 + 1);
        C_com_errnum(3, &rest);
        break;
      }
      dump_report(1021, int32_t(hp));
    }
  }
  return dump_count() != before ? 1 : 0;
}

int32_t C_dump_test_level_2(int32_t iopt) {
  bool early = false;
  return dump_level_2(iopt, &early);
}

int32_t C_dump_chkdtoh() {
  const int32_t before = dump_count();
  int64_t b = 1;
  while (b < MODEL.mdatao && b <= MD4D.len) {  // words past the area read as zeros
    const int32_t l = C_dump_ivmid4(int32_t(b));
    const int32_t e = C_dump_ivmid4(int32_t(b + 1));
    if (e != 0 && l > 0) {
      const int64_t h = e;
      const bool named = dump_h4(h + 7) == b || dump_h4(h + 6) == b || dump_h4(h + 8) == b || dump_h4(h + 9) == b;
      if (!named) dump_report(1046, int32_t(b), e);
    }
    b += l > 0 ? l : 1;
  }
  return dump_count() != before ? 1 : 0;
}
