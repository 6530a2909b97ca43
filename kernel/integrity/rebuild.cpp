// The header and data rebuild run after repairs: frees the headers nothing
// reaches and those whose pointers into the data area no longer hold
// (unlinking them from their owners' chains), and kills the data blocks no
// header names; then makes the free chain hold the model's free headers.
//
// Changes MODEL.mfree (headers pushed on the free chain), the freed headers,
// owners' class slots, neighbours' links and back-pointers; never munint or
// mdatao, never moves data. Writes no report lines of its own.
// Invariants:
//  1. Nothing changes when level 1 finds anything; when the blocks' lengths
//     do not lead from the first block to the end of the data area, only
//     the free chain is made (invariant 6).
//  2. When level 2 meets a list without a valid data block, no header is
//     freed for being unreached; the headers whose own blocks fail and the
//     blocks no header names are still freed and killed.
//  3. An element whose chain links cannot be verified keeps its header.
//  4. A freed header's blocks are killed only when they are its own
//     (dump_own_block): another element's block a damaged pointer names
//     keeps its back-pointer.
//  5. A header level 2 does not reach is still not freed where the store's
//     walk of an owner reaches it from an element that stays: the owner's
//     class slot names it as the first of its class (the head), or the
//     element before it names it as the next (its down link). Freed, it
//     would be the next header the store hands out, and the element stored
//     there (the import stores the elements it expands) would be walked as
//     the one named: another view's elements drawn in this one. Only a live
//     header (a main block, not on the free chain) of the kind the word
//     names is kept so, an element of that owner stored in that class, and
//     nothing is followed from a header that is not. Tails and up links
//     keep nothing: no walk of the import starts from a tail or steps back,
//     and a chain cut by a damaged down link ends there in the import too.
//  6. Once level 1 passes, the free chain holds exactly the headers whose
//     data pointer is 0, each once, and ends with munint: a chain that does
//     not (a link to a live element or out of range, a loop, free headers
//     it does not reach) is made anew in header order. A chain that already
//     does is left as it is.
#include <vector>

#include "elmstore.h"
#include "elmtypes.h"
#include "integrity_int.h"

namespace {

constexpr int32_t kClassSlots = 24;

bool is_owner_type(int32_t type) { return type == ELM_VIEW || type == ELM_DETAIL || type == ELM_PART_ELEMENT || type == ELM_PART_HOLDER; }

// The owner o holds the element in one of its class slots.
bool owner_names(int32_t o, int32_t elmptr) {
  if (!is_owner_type(dump_type(o)) || C_dump_ptrchk(2, dump_data1(o)) != 0) return false;
  for (int32_t k = 0; k < kClassSlots; ++k)
    if (dump_payload(o, k) == elmptr) return true;
  return false;
}

// Every class slot of o that names `from` becomes `to`.
void replace_slots(int32_t o, int32_t from, int32_t to) {
  const int64_t d = dump_data1(o);
  for (int32_t k = 0; k < kClassSlots; ++k)
    if (dump_d4(d + 2 + k) == from) dump_put_d4(d + 2 + k, to);
}

bool reached(int32_t hp) { return dump_h4(int64_t(hp) + 3) != 0; }

// The store class of element hp's type (1 to 8), else 0: no class chain holds it.
int32_t chain_class(int32_t hp) {
  int32_t cls = -1;
  C_mgqry_gttrvsno(dump_type(hp), &cls);
  return cls > 0 ? cls : 0;
}

// The data position of owner hp's class slots, when hp is an owner whose
// main block holds them all, as the store's walk reads them; else 0.
int64_t owner_slots(int32_t hp) {
  if (!is_owner_type(dump_type(hp))) return 0;
  const int32_t d = dump_data1(hp);
  if (C_dump_ptrchk(2, d) != 0 || dump_block_words(d, dump_d4(d)) < 2 + kClassSlots) return 0;
  return int64_t(d) + 2;
}

// Marks as reached (the level-2 pass's work word) every header the store's
// walk of an owner reaches from an element that stays, where a damaged word
// kept level 2 from it (invariant 5): from each owner's class slots the
// first of each class, from each element the one its down link names, and
// so on in turn. A header is taken, and followed, only when it is live,
// unreached (so not on the free chain) and an element of that owner in that
// class; one whose own blocks fail is taken too (the store's walk goes
// through it, and step 3 of the rebuild unlinks it only while its
// neighbours stay). Each header is taken once.
void mark_walked(int32_t end) {
  std::vector<int32_t> kept;
  auto take = [&](int32_t p, int32_t owner, int32_t cls) {
    if (p < 1 || p >= end || p % 12 != 1 || reached(p) || !dump_live(p)) return;
    if (dump_h4(int64_t(p) + DUMP_HW_VIEW) != owner || chain_class(p) != cls) return;
    dump_set_work(p, 1);
    kept.push_back(p);
  };
  for (int32_t hp = 1; hp < end; hp += 12)
    if (dump_live(hp) && reached(hp)) kept.push_back(hp);
  while (!kept.empty()) {
    const int32_t hp = kept.back();
    kept.pop_back();
    if (const int64_t slots = owner_slots(hp)) {
      for (int32_t c = 0; c < kClassSlots / 3; ++c) take(dump_d4(slots + 3 * c), hp, c + 1);
    } else if (const int32_t cls = chain_class(hp)) {
      const int32_t owner = dump_h4(int64_t(hp) + DUMP_HW_VIEW);
      if (is_owner_type(dump_type(owner))) take(dump_h4(int64_t(hp) + DUMP_HW_DOWN), owner, cls);
    }
  }
}

}  // namespace

void C_dump_dtfree(int32_t dptr) { dump_put_d4(int64_t(dptr) + 1, 0); }

void C_dump_hdfree(int32_t hptr) {
  dump_put_h4(hptr, MODEL.mfree);
  for (int32_t w = 1; w < 12; ++w) dump_put_h4(int64_t(hptr) + w, 0);
  MODEL.mfree = hptr;
}

int32_t C_dump_chkh2d(int32_t elmptr, int32_t* dtaptr, int32_t* setptr, int32_t* atrptr, int32_t* dt2ptr) {
  const int64_t h = elmptr;
  *dtaptr = dump_h4(h + DUMP_HW_DATA1);
  *setptr = dump_h4(h + DUMP_HW_SET);
  *atrptr = dump_h4(h + DUMP_HW_ATTRIB);
  *dt2ptr = dump_h4(h + DUMP_HW_DATA2);
  if (!dump_own_block(*dtaptr, elmptr)) return 1;
  if (*setptr != 0 && !dump_own_block(*setptr, elmptr)) return 2;
  if (*atrptr != 0 && !dump_own_block(*atrptr, elmptr)) return 3;
  if (*dt2ptr != 0 && !dump_own_block(*dt2ptr, elmptr)) return 4;
  return 0;
}

int32_t C_dump_chkcmp(int32_t elmptr, int32_t dtaptr, int32_t setptr, int32_t atrptr, int32_t dt2ptr) {
  if (setptr != 0 || atrptr != 0 || dt2ptr != 0) return 0;
  const int32_t type = dump_type(elmptr);
  if (type != ELM_DIMENSION && type != ELM_DIMENSION_3016 && type != ELM_COMPOUND) return 0;
  return dump_d4(int64_t(dtaptr) + 2) == 0 ? 1 : 0;
}

int32_t C_dump_chkd2h(int32_t dtaptr, int32_t* elmptr) {
  const int32_t e = dump_d4(int64_t(dtaptr) + 1);
  *elmptr = e;
  if (e == 0) return 0;
  if (e < 1 || e % 12 != 1 || e >= MODEL.munint) return 1;
  const int64_t h = e;
  const bool named = dump_h4(h + DUMP_HW_DATA1) == dtaptr || dump_h4(h + DUMP_HW_SET) == dtaptr ||
                     dump_h4(h + DUMP_HW_ATTRIB) == dtaptr || dump_h4(h + DUMP_HW_DATA2) == dtaptr;
  return named ? 0 : 1;
}

void C_dump_freehd(int32_t elmptr, int32_t* elmnum) {
  const int64_t h = elmptr;
  const int32_t o = dump_h4(h + DUMP_HW_VIEW), u = dump_h4(h + DUMP_HW_UP), d = dump_h4(h + DUMP_HW_DOWN);
  if (o <= 0 || u <= 0 || d <= 0) return;
  if (u == o ? !owner_names(o, elmptr) : dump_h4(int64_t(u) + DUMP_HW_DOWN) != elmptr) return;
  if (d == o ? !owner_names(o, elmptr) : dump_h4(int64_t(d) + DUMP_HW_UP) != elmptr) return;
  if (u == o)
    replace_slots(o, elmptr, d);
  else
    dump_put_h4(int64_t(u) + DUMP_HW_DOWN, d);
  if (d == o)
    replace_slots(o, elmptr, u);
  else
    dump_put_h4(int64_t(d) + DUMP_HW_UP, u);
  C_dump_hdfree(elmptr);
  if (elmnum) ++*elmnum;
}

int32_t C_dump_fixunchn(int32_t* elmnum, int32_t* dtanum) {
  *elmnum = 0;
  *dtanum = 0;
  int32_t saved = 0, one = 1;
  C_com_noerr(2, &saved);
  C_com_noerr(1, &one);
  bool early = false;
  dump_level_2(2, &early);
  C_com_noerr(1, &saved);
  if (early) return 1;
  const int32_t end = dump_header_end();
  mark_walked(end);
  for (int32_t hp = 1; hp < end; hp += 12) {
    if (reached(hp)) continue;
    for (int32_t w : {DUMP_HW_DATA1, DUMP_HW_SET, DUMP_HW_ATTRIB, DUMP_HW_DATA2}) {
      // Only the header's own blocks are killed: a block a damaged pointer
      // names belongs to another element (or to none) and is left alone.
      const int32_t block = dump_h4(int64_t(hp) + w);
      if (block == 0 || !dump_own_block(block, hp)) continue;
      C_dump_dtfree(block);
      ++*dtanum;
    }
    C_dump_hdfree(hp);
    ++*elmnum;
  }
  return 0;
}

namespace {

// Whether the free chain from mfree holds exactly the `count` headers below
// `end` whose data pointer is 0, and ends with munint. The walk is bounded
// by that count: a chain that loops or names another header runs past it
// or stops at a header that is not free.
bool free_chain_exact(int32_t end, int64_t count) {
  int64_t walked = 0;
  for (int32_t cur = MODEL.mfree; cur != MODEL.munint; cur = dump_h4(cur)) {
    if (walked == count || cur < 1 || cur % 12 != 1 || cur >= end || dump_data1(cur) != 0) return false;
    ++walked;
  }
  return walked == count;
}

// Steps 2 to 4 of the rebuild, once level 1 has passed.
void rebuild_headers_and_blocks() {
  // The blocks' lengths must lead from the first block exactly to the end of
  // the data area. When one is damaged, the walk of step 4 leaves the block
  // starts (a word it took for a back-pointer would be a word of some
  // block's data), and the lists the chains are reached through may be cut
  // short by it: nothing is freed or killed, the model stays as it was.
  int64_t b = 1;
  while (b < MODEL.mdatao && b <= MD4D.len) {  // words past the area read as zeros
    const int32_t l = dump_d4(b);
    b += l > 0 ? l : 1;
  }
  if (b > MODEL.mdatao) return;
  int32_t elmnum = 0, dtanum = 0;
  // A level-2 pass cut short by a list without a valid data block frees
  // nothing as unreached; the checks below stand on each element's own
  // pointers and each block's back-pointer, and run all the same.
  C_dump_fixunchn(&elmnum, &dtanum);
  const int32_t end = dump_header_end();
  for (int32_t hp = 13; hp < end; hp += 12) {
    int32_t dta, set, atr, dt2;
    const int32_t failed = C_dump_chkh2d(hp, &dta, &set, &atr, &dt2);
    if (dta == 0 && set == 0 && atr == 0 && dt2 == 0) continue;
    if (failed != 0 || C_dump_chkcmp(hp, dta, set, atr, dt2) != 0) C_dump_freehd(hp, &elmnum);
  }
  // Data blocks, from the one behind the model header's block.
  const int32_t first = dump_d4(1);
  b = first > 0 ? 1 + int64_t(first) : 2;
  while (b < MODEL.mdatao && b <= MD4D.len) {  // words past the area read as zeros
    const int32_t l = dump_d4(b);
    if (l <= 0) {
      ++b;
      continue;
    }
    int32_t e = 0;
    if (C_dump_chkd2h(int32_t(b), &e) != 0) {
      C_dump_dtfree(int32_t(b));
      ++dtanum;
    }
    b += l;
  }
}

}  // namespace

int32_t vgk_repair_free_chain() {
  if (MD.cmno == 0 || MODEL.munint < 1 || MODEL.munint % 12 != 1) return 0;
  const int32_t end = dump_header_end();
  int64_t count = 0;
  for (int32_t hp = 1; hp < end; hp += 12) count += dump_data1(hp) == 0;
  if (free_chain_exact(end, count)) return 0;
  int32_t next = MODEL.munint;
  for (int32_t hp = end - 12; hp >= 1; hp -= 12) {
    if (dump_data1(hp) != 0) continue;
    dump_put_h4(hp, next);
    next = hp;
  }
  MODEL.mfree = next;
  return 1;
}

void C_test_rcommand() {
  if (C_dump_test_level_1() != 0) return;
  rebuild_headers_and_blocks();
  (void)vgk_repair_free_chain();
}
