// Data replacement: overwriting, inserting and deleting payload words,
// replacing the whole payload, and replacing, inserting or appending one
// application record of the data2 block.
//
// Reads and writes the current model's data area, MODEL.mdatao and the
// element's block pointers. Invariants:
//   1. Every block keeps its length word and back-pointer; a block given up
//      keeps its length with back-pointer 0; words a block no longer uses
//      become a free block {length, 0} or zero words, so the compaction can
//      walk the area.
//   2. A refused, invalid or out-of-range change writes nothing and reports
//      a non-zero status where the function has one.
//   3. Any block touched is first checked to lie inside the used data area.
#include "elmstore.h"
#include "elmstore_int.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include <algorithm>
#include <cstdint>

static uint32_t dat_parts_list_writes = 0;

uint32_t vgk_rpl_parts_list_writes() { return dat_parts_list_writes; }

static uint32_t dat_holder_id_writes = 0, dat_holder_desc_writes = 0;

uint32_t vgk_rpl_holder_id_writes() { return dat_holder_id_writes; }
uint32_t vgk_rpl_holder_desc_writes() { return dat_holder_desc_writes; }

void vgk_rpl_note_holder_record(ELMPTR ptr, int32_t subid) {
  if (vgk_elm_type(ptr.hp) != ELM_PART_HOLDER) return;
  if (subid == 0 || subid == kHolderIdRecord) ++dat_holder_id_writes;
  if (subid == 0 || subid == kHolderDescRecord) ++dat_holder_desc_writes;
}

// Payload words a write may change: from `first` to `last` (the whole
// payload when it inserts, deletes or replaces all of it).
struct Words {
  int64_t first = 0, last = INT64_MAX;
  bool cover(int64_t w) const { return first <= w && w <= last; }
};
constexpr Words kAllWords{};

// What the passes that remember a model's structure are told of a write:
// a symbol instance is noted in the log of touched headers (its symbol
// index may change), a write of a parts list is counted, and one that may
// reach an owner's words naming its parametric data (27 and 28 of a view,
// detail or part holder, 33 of the model header) is a parametric change.
static void dat_tell(ELMPTR ptr, Words w) {
  const int32_t type = vgk_elm_type(ptr.hp);
  if (type == ELM_SYMBOL) vgk_crt_log_note(ptr.mno, ptr.hp);
  if (type == ELM_PARTS_LIST) ++dat_parts_list_writes;
  const bool owner = type == ELM_VIEW || type == ELM_DETAIL || type == ELM_PART_HOLDER;
  if ((owner && (w.cover(27) || w.cover(28))) || (ptr.hp == 1 && w.cover(33))) vgk_crt_note_parametric();
}

// Pointer check plus the main block's extent; 0 or the failing status.
// A write it lets pass is told (dat_tell).
static int32_t dat_check(ELMPTR ptr, Words w) {
  int32_t err = 1;
  C_mgqry_ptrchk(ptr, &err);
  if (err != 0) return err;
  if (!vgk_block_sane(vgk_h4(ptr.hp + HW_DATA1))) return 1;
  dat_tell(ptr, w);
  return 0;
}

static bool dat_is_work(int32_t hp) { return (uint32_t(vgk_h4(hp + HW_STATUS)) >> VGK_ST_WRKB) & 1u; }

int32_t C_mgrpl_replce_l(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data) {
  if (len <= 0 || offset < 0) return VGK_E_INVALID;
  if (int32_t st = dat_check(ptr, Words{offset, int64_t(offset) + len - 1}); st != 0) return st;
  if (!C_parts_modelm(ptr)) return VGK_E_INVALID;
  C_mltmi_micrnt(ptr.mno);
  const int32_t a = vgk_h4(ptr.hp + HW_DATA1);
  const int32_t L = vgk_d4(a);
  if (int64_t(L) < int64_t(len) + offset + 2) return VGK_E_INVALID;
  std::memcpy(&MD4D.base[a + 2 + offset - 1], data, size_t(len) * sizeof(int32_t));
  if (!dat_is_work(ptr.hp)) C_mltmi_miattr(ptr.mno, 8, 1);
  return 0;
}

int32_t C_mgrpl_replce(ELMPTR ptr, int32_t len, int32_t offset, const void* data) {
  if (len > VGK_AREA_MAX_WORDS / 2 || offset > VGK_AREA_MAX_WORDS / 2) return VGK_E_INVALID;
  return C_mgrpl_replce_l(ptr, 2 * len, 2 * offset, static_cast<const int32_t*>(data));
}

void C_mgrpl_replcp(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data) {
  if (!C_parts_modelm(ptr) || dat_check(ptr, Words{offset / 2, (int64_t(offset) + len) / 2}) != 0) return;
  const int32_t a = vgk_h4(ptr.hp + HW_DATA1);
  const int32_t L = vgk_d4(a);
  if (len <= 0 || offset < 0 || 2 * int64_t(L - 2) < int64_t(len) + offset) return;
  const int32_t first = 2 * (a + 2) - 1 + offset;  // half-word index of payload half-word `offset`
  for (int32_t i = 0; i < len; ++i) vgk_d2_put(first + i, data[i]);
}

void C_mgrpl_insdat(ELMPTR ptr, int32_t len, int32_t offset, const int32_t* data, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(ptr)) return;
  *iret = dat_check(ptr, kAllWords);
  if (*iret != 0 || len <= 0) return;  // no words to insert: nothing done, answer 0
  // The words go where the block was opened: offsets beyond the payload
  // append at its end.
  const int32_t L = vgk_d4(vgk_h4(ptr.hp + HW_DATA1));
  const int32_t p = std::clamp(offset, int32_t(0), L - 2);
  int32_t dp = 0;
  *iret = C_mgcrt_expdata(2, ptr, len, p, &dp);
  if (*iret != 0) return;
  *iret = C_mgrpl_replce_l(ptr, len, p, data);
}

void C_mgers_deldat(ELMPTR ptr, int32_t leni, int32_t offset) {
  if (!C_parts_modelm(ptr) || dat_check(ptr, kAllWords) != 0 || offset < 0) return;
  const int32_t a = vgk_h4(ptr.hp + HW_DATA1);
  const int32_t L = vgk_d4(a);
  const int32_t n = std::min(leni, L - offset - 2);
  if (n < 1) return;
  const int32_t L2 = L - n;
  const int32_t r = L2 - offset - 2;
  int32_t* blk = &MD4D.base[a - 1];  // blk[k] is data word a+k
  std::memmove(&blk[2 + offset], &blk[2 + offset + n], size_t(r) * sizeof(int32_t));
  std::memset(&blk[L2], 0, size_t(n) * sizeof(int32_t));
  blk[0] = L2;
  if (MODEL.mdatao <= a + L2 + 1) MODEL.mdatao -= n;
}

void C_mgrpl_repdat(ELMPTR ptr, int32_t len, const int32_t* data, int32_t* iret) {
  *iret = 1;
  if (!C_parts_modelm(ptr)) return;
  *iret = dat_check(ptr, kAllWords);
  if (*iret != 0) return;
  *iret = 1;
  if (len < 0 || len > VGK_AREA_MAX_WORDS) return;
  const int32_t hp = ptr.hp;
  int32_t a = vgk_h4(hp + HW_DATA1);
  const int32_t L = vgk_d4(a);
  const int32_t L2 = len + 2;
  if (L2 == L - 1) {
    // One word shorter: a single spare word cannot be a free block, so the
    // block moves to the end of the area.
    vgk_d4_put(a + 1, 0);
    int32_t st = 0;
    C_mgqry_mfulck2(1, L2, &st);
    if (st != 0) {
      C_mltmi_micrnt(ptr.mno);
      vgk_d4_put(a + 1, hp);
      *iret = VGK_E_FULL;
      return;
    }
    const int32_t na = MODEL.mdatao;
    C_mgrpl_chgdtptr(ptr, na);
    MD4D.base[na - 1] = L2;
    MD4D.base[na] = hp;
    std::memset(&MD4D.base[na + 1], 0, size_t(len) * sizeof(int32_t));
    MODEL.mdatao += L2;
    a = na;
  } else if (L2 <= L - 2) {
    vgk_d4_put(a + L2, L - L2);
    vgk_d4_put(a + L2 + 1, 0);
    vgk_d4_put(a, L2);
  } else if (L2 > L) {
    int32_t dp = 0;
    *iret = C_mgcrt_expdata(2, ptr, L2 - L, 0, &dp);
    if (*iret != 0) return;
    a = dp;
  }
  if (len > 0) std::memcpy(&MD4D.base[a + 1], data, size_t(len) * sizeof(int32_t));
  *iret = 0;
  C_mltmi_miattr(ptr.mno, 8, 1);
}

// Writes one record {len + 1, subid} + adta at payload offset p of the
// data2 block of hp.
static void dat_write_record(int32_t hp, int32_t p, int32_t subid, int32_t len, const int32_t* adta) {
  const int32_t d = vgk_h4(hp + HW_DATA2);
  vgk_d4_put(d + 2 + p, int32_t((uint32_t(len + 1) & 0xFFFFu) | (uint32_t(subid) << 16)));
  for (int32_t k = 0; k < len; ++k) vgk_d4_put(d + 3 + p + k, adta[k]);
}

int32_t C_mgrpl_repadta(ELMPTR ptr, int32_t no, int32_t subid, int32_t len, const int32_t* adta) {
  if (!C_parts_modelm(ptr)) return VGK_E_INVALID;
  if (len < 0 || len + 1 > 0x7FFF) return VGK_E_INVALID;  // a record length is a signed half-word
  int32_t d = 0, D = 0;
  const int32_t chk = C_mgqry_ptrck2(ptr, &d, &D);
  if (chk == 2) return VGK_E_INVALID;
  vgk_rpl_note_holder_record(ptr, subid);
  const int32_t hp = ptr.hp;
  int32_t dp = 0;
  if (chk == 1) {
    if (int32_t st = C_mgcrt_expdata(1, ptr, len + 1, 0, &dp); st != 0) return st;
    dat_write_record(hp, 0, subid, len, adta);
    return 0;
  }
  if (no < -1) return VGK_E_INVALID;  // a new block takes its first record whatever no says
  // Target record (no > 0), or the insertion point.
  int32_t p = D, R = 0;
  if (no == 0) {
    p = 0;
  } else if (no > 0) {
    int32_t count = 0;
    for (int32_t pos = 0; pos < D;) {
      const uint32_t head = uint32_t(vgk_d4(d + 2 + pos));
      const int32_t rl = int32_t(int16_t(uint16_t(head & 0xFFFF)));
      if (rl < 1 || int64_t(pos) + rl > D) break;  // damaged: append after the block
      if (int32_t(head >> 16) == subid && ++count == no) {
        p = pos;
        R = rl;
        break;
      }
      pos += rl;
    }
  }
  if (R == 0) {
    if (int32_t st = C_mgcrt_expdata(1, ptr, len + 1, p, &dp); st != 0) return st;
    dat_write_record(hp, p, subid, len, adta);
    return 0;
  }
  if (R < len + 1) {
    if (int32_t st = C_mgcrt_expdata(1, ptr, len + 1 - R, p, &dp); st != 0) return st;
    dat_write_record(hp, p, subid, len, adta);
    return 0;
  }
  dat_write_record(hp, p, subid, len, adta);
  if (R == len + 1) return 0;
  // Shorter record: close the gap and hand back the freed words.
  const int32_t f = R - (len + 1);
  const int32_t Lold = D + 2;
  int32_t* blk = &MD4D.base[d - 1];  // blk[k] is data word d+k
  std::memmove(&blk[2 + p + len + 1], &blk[2 + p + R], size_t(D - p - R) * sizeof(int32_t));
  const int32_t Lnew = Lold - f;
  blk[0] = Lnew;
  if (f >= 2) {
    blk[Lnew] = f;
    blk[Lnew + 1] = 0;
    return 0;
  }
  int32_t st = 0;
  C_mgqry_mfulck2(1, Lnew, &st);
  if (st != 0) {
    C_mltmi_micrnt(ptr.mno);
    MD4D.base[d - 1 + Lnew] = 0;
    return VGK_E_FULL;
  }
  const int32_t na = MODEL.mdatao;
  C_mgrpl_chgd2ptr(ptr, na);
  blk = &MD4D.base[d - 1];  // the area may have moved in the room check
  std::memcpy(&MD4D.base[na - 1], blk, size_t(Lnew) * sizeof(int32_t));
  MODEL.mdatao += Lnew;
  std::memset(blk, 0, size_t(Lold) * sizeof(int32_t));
  blk[0] = Lold;
  return 0;
}
