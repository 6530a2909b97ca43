// Model recovery after load: structural repairs of a freshly loaded model
// image (view ids and links, detail use counts, stray detail references,
// the model header's back pointer and legacy code, circles, drawing flags,
// the plot element, the width table's chain links), the pattern recovery
// (hatchings, pattern blocks and the pattern table) and the per-element
// repairs (sub types, part sub types, misplaced hidden-line data, text ids,
// orphaned set data).
//
// Works on the current model (made current and active by the loader)
// through the element store's word accessors; every write is the guarded
// write of the element store. Reads and writes MODEL.mdatao/mfree/munint and
// the model's drawing flags (C_mltmi_drmflg).
//
// Invariants (the image is untrusted):
//  1. An element is used only when its header pointer is 12k + 1 below
//     MODEL.munint and its block lies inside [1, MODEL.mdatao) with a length
//     of at least 2; a word is read or written only inside its block.
//  2. Every walk is bounded: record walks stop on a length below 1 or past
//     the block, chain walks after as many steps as the model has headers.
//  3. Pattern recovery touches only words inside a block; its lists never
//     take more than they hold (a surplus good block counts as bad, a
//     surplus bad block is removed at once).
#include "mdlrecvr.h"
#include "elmtypes.h"
#include "dwgfile.h"
#include "subcore.h"
#include "sysmem.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// ---- safe element access ------------------------------------------------------------

bool hp_ok(int32_t hp) { return hp >= 1 && hp < MODEL.munint && (hp - 1) % 12 == 0 && hp + 11 <= MD4H.len; }

// The first header from hp on (a header pointer, stepping by 12) that the
// element pass of the repair has something to do with, or the first past
// the used header area. The pass leaves a free header alone, and a plain
// line (a line or multi-line of subtype 0 without a data2 block) unless it
// lists the line for the dimension walk (`walk_listed`: a walk is listed,
// and the line's barrier bit is set).
int32_t next_to_visit(int32_t hp, bool walk_listed) {
  const int64_t end = std::min<int64_t>(MODEL.munint, int64_t(MD4H.len) - 10);  // hp + 11 <= len
  const int32_t* base = MD4H.base;
  for (; hp < end; hp += 12) {
    if (hp + 12 * 32 <= MD4H.len) __builtin_prefetch(&base[hp - 1 + 12 * 32]);
    const int32_t* hd = &base[hp - 1];
    if (hd[HW_DATA1] == 0) continue;
    const uint32_t sg = uint32_t(hd[HW_SGTGT]);
    const uint32_t t = sg >> 16;
    if ((t != ELM_LINE && t != ELM_MULTILINE) || ((sg >> 8) & 0xFFu) != 0 || hd[HW_DATA2] != 0)
      return hp;
    if (walk_listed && ((uint32_t(hd[HW_STATUS]) >> VGK_ST_BRTB) & 1u) != 0) return hp;
  }
  return hp;
}
int32_t hw(int32_t hp, int32_t w) { return vgk_h4(hp + w); }
void hw_put(int32_t hp, int32_t w, int32_t v) { vgk_h4_put(hp + w, v); }
int32_t gtype(int32_t hp) { return vgk_elm_type(hp); }
int32_t subtype_of(int32_t hp) { return int32_t(int16_t(uint32_t(vgk_h4(hp)) & 0xFFFFu)) / 256; }

// Block at data word a: its length when it lies inside the used data area.
int32_t block_len(int32_t a) {
  if (a < 1 || int64_t(a) + 1 >= MODEL.mdatao || int64_t(a) + 1 > MD4D.len) return 0;
  const int32_t len = vgk_d4(a);
  if (len < 2 || int64_t(a) + len > MODEL.mdatao || int64_t(a) + len - 1 > MD4D.len) return 0;
  return len;
}
// Main block of element hp (0 when none or out of bounds).
int32_t dblock(int32_t hp) {
  if (!hp_ok(hp)) return 0;
  const int32_t a = hw(hp, HW_DATA1);
  return block_len(a) > 0 ? a : 0;
}
int32_t plen(int32_t hp) {
  const int32_t a = dblock(hp);
  return a ? vgk_d4(a) - 2 : 0;
}
int32_t pget(int32_t hp, int32_t n) {
  const int32_t a = dblock(hp);
  return (a && n >= 0 && n < vgk_d4(a) - 2) ? vgk_d4(a + 2 + n) : 0;
}
void pput(int32_t hp, int32_t n, int32_t v) {
  const int32_t a = dblock(hp);
  if (a && n >= 0 && n < vgk_d4(a) - 2) vgk_d4_put(a + 2 + n, v);
}
int32_t lo16(int32_t w) { return int32_t(int16_t(uint32_t(w) & 0xFFFFu)); }
int32_t hi16(int32_t w) { return int32_t(int16_t(uint32_t(w) >> 16)); }
int32_t with_lo(int32_t w, int32_t v) { return int32_t((uint32_t(w) & 0xFFFF0000u) | (uint32_t(v) & 0xFFFFu)); }
bool is_owner_type(int32_t t) { return t == ELM_VIEW || t == ELM_DETAIL || t == ELM_PART_ELEMENT || t == ELM_PART_HOLDER; }
int32_t store_class(int32_t type) {
  int32_t c = -1;
  C_mgqry_gttrvsno(type, &c);
  return c;
}
// Model-header directory element at data word w (0 when none).
int32_t dir_elem(int32_t w) {
  const int32_t a = vgk_h4(1 + HW_DATA1);
  if (a != 1 || block_len(1) <= w - 1) return 0;
  const int32_t hp = vgk_d4(w);
  return hp_ok(hp) ? hp : 0;
}
// First owning set of hp (0 none).
int32_t first_set(int32_t hp) {
  const int32_t sp = hw(hp, HW_SET);
  const int32_t len = block_len(sp);
  if (len < 4) return 0;
  const int32_t s = vgk_d4(sp + 3);
  return hp_ok(s) ? s : 0;
}

// Outright removal of element h (data block at d) from store class c.
void remove_outright(int32_t h, int32_t c) {
  const int32_t d = hw(h, HW_DATA1);
  const int32_t len = block_len(d);
  if (len > 0) vgk_d4_put(d + 1, 0);
  const int32_t up = hw(h, HW_UP), dn = hw(h, HW_DOWN);
  for (int32_t w = 1; w < 12; ++w) hw_put(h, w, 0);
  const int32_t slot = 3 * (c - 1);
  if (hp_ok(up)) {
    if (is_owner_type(gtype(up))) pput(up, slot, dn);
    else hw_put(up, HW_DOWN, dn);
  }
  if (hp_ok(dn)) {
    if (is_owner_type(gtype(dn))) {
      pput(dn, slot + 1, up);
      pput(dn, slot + 2, up);
    } else {
      hw_put(dn, HW_UP, up);
    }
  }
  if (len > 0 && d + len == MODEL.mdatao) MODEL.mdatao -= len;
  if (MODEL.munint == h + 12 && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = h;
  } else {
    hw_put(h, 0, MODEL.mfree);
    MODEL.mfree = h;
  }
}

// ---- pattern recovery state ------------------------------------------------------------

struct PATBLK {
  int32_t pointer;
  int16_t patno;
  int16_t pat_count;
  int32_t datalen;
  int32_t dataptr;
};
constexpr int32_t kMaxBlk = 126;
constexpr int32_t kHatchBlock = 500;
constexpr int32_t kHatchBlocks = 100;

struct PatState {
  PATBLK patblk[kMaxBlk];
  int32_t ngood = 0;
  PATBLK badblk[kMaxBlk];
  int32_t nbad = 0;
  int32_t* pat_ptr_mem[kHatchBlocks] = {};
  int32_t nblocks = 0;
  bool out_of_memory = false;  // a block of hatches could not be had
  int32_t nhatch = 0;
  bool pattbl_exist = false;
  int32_t pattbl_ptr = 0;
  int32_t pattbl_data_len = 0;
  bool recverflg = false;

  int32_t hatch(int32_t i) const { return pat_ptr_mem[i / kHatchBlock][i % kHatchBlock]; }
  // false when the hatching list cannot take another entry.
  bool add_hatch(int32_t hp) {
    if (nhatch % kHatchBlock == 0) {
      if (nblocks >= kHatchBlocks - 1) return false;
      auto* b = static_cast<int32_t*>(C_subcore_malloc(kHatchBlock * int32_t(sizeof(int32_t))));
      if (!b) {
        out_of_memory = true;
        return false;
      }
      pat_ptr_mem[nblocks++] = b;
    }
    pat_ptr_mem[nhatch / kHatchBlock][nhatch % kHatchBlock] = hp;
    ++nhatch;
    return true;
  }
  void free_all() {
    for (int32_t k = 0; k < nblocks; ++k) C_subcore_free(pat_ptr_mem[k]);
    nblocks = nhatch = 0;
  }
};

bool valid_patno(int32_t p) { return (p >= 1 && p <= 17) || p >= 100; }

void add_bad(PatState& s, const PATBLK& b) {
  if (s.nbad < kMaxBlk) s.badblk[s.nbad++] = b;
  else C_delelm(b.pointer);
}

// Step 3 of the pass: one pattern block.
void collect_pattern_block(PatState& s, int32_t h) {
  const int32_t a = dblock(h);
  if (!a) return;
  int32_t n = vgk_d4(a);
  int32_t p = lo16(pget(h, 0));
  if (p == 0 && n > 6) {
    const uint32_t h2 = uint32_t(pget(h, 0)) >> 16;
    const int32_t x = int32_t(int16_t(uint16_t(((h2 & 0xFF) << 8) | (h2 >> 8))));
    if (valid_patno(x)) {
      C_dwgswap_l1(1, a + 2);
      p = pget(h, 0);
    } else {
      p = 0;
    }
  }
  bool dup = false;
  for (int32_t k = 0; k < s.ngood; ++k) dup = dup || s.patblk[k].patno == p;
  const PATBLK rec{h, int16_t(p), 0, n, a};
  if (!valid_patno(p) || n < 7 || dup || s.ngood >= kMaxBlk) add_bad(s, rec);
  else s.patblk[s.ngood++] = rec;
  if (n == 3) {
    s.recverflg = true;
    return;
  }
  const int32_t w4 = pget(h, 4);
  int32_t A = lo16(w4);
  const int32_t B = hi16(w4);
  if (A == 3 * B + 1 || B <= 0) return;
  for (int32_t k = 0; k < B; ++k) {
    if (5 + 3 * k > n - 3) return;  // entry outside the block
    if (lo16(pget(h, 5 + 3 * k)) != 5) continue;
    if (n - (12 + 3 * k) < 0) return;
    const int32_t cnt = n - 12 - 3 * k;
    for (int32_t j = 0; j < cnt; ++j) pput(h, 8 + 3 * k + j, pget(h, 10 + 3 * k + j));
    pput(h, n - 4, 0);
    pput(h, n - 3, 0);
    n -= 2;
    vgk_d4_put(a, n);
    A -= 2;
    pput(h, 4, with_lo(pget(h, 4), A));
    pput(h, 5 + 3 * k, with_lo(pget(h, 5 + 3 * k), 3));
  }
  // the list keeps the block's new length
  for (int32_t k = 0; k < s.ngood; ++k)
    if (s.patblk[k].pointer == h) s.patblk[k].datalen = n;
}

void pattern_cleanup(PatState& s) {
  // 4: table capacity.
  if (s.pattbl_exist && s.ngood > 0 && s.pattbl_data_len < 2 * s.ngood + 2) {
    int32_t excess = (2 * s.ngood + 2 - s.pattbl_data_len) / 2;
    excess = std::min(excess, s.ngood);
    for (int32_t k = s.ngood - excess; k < s.ngood; ++k) add_bad(s, s.patblk[k]);
    s.ngood -= excess;
  }
  // 5: clean-up without reconciliation.
  if (!s.pattbl_exist || s.ngood == 0 || s.nhatch == 0) {
    if (s.pattbl_exist) C_delelm(s.pattbl_ptr);
    for (int32_t k = 0; k < s.ngood; ++k) C_delelm(s.patblk[k].pointer);
    for (int32_t k = 0; k < s.nbad; ++k) C_delelm(s.badblk[k].pointer);
    for (int32_t k = 0; k < s.nhatch; ++k) C_delelm(s.hatch(k));
    return;
  }
  // 6.
  if (!s.recverflg) return;
  // 7: reconciliation.
  for (int32_t k = 0; k < s.nhatch; ++k) {
    const int32_t h = s.hatch(k);
    const int32_t pn = lo16(pget(h, 0));
    bool any = false;
    for (int32_t j = 0; j < s.ngood; ++j) {
      if (s.patblk[j].patno == pn) {
        ++s.patblk[j].pat_count;
        any = true;
      }
    }
    if (!any) C_delelm(h);
  }
  for (int32_t j = 0; j < s.ngood;) {
    if (s.patblk[j].pat_count == 0) {
      C_delelm(s.patblk[j].pointer);
      for (int32_t i = j; i + 1 < s.ngood; ++i) s.patblk[i] = s.patblk[i + 1];
      s.patblk[--s.ngood] = PATBLK{};
    } else {
      ++j;
    }
  }
  for (int32_t k = 0; k < s.nbad; ++k) C_delelm(s.badblk[k].pointer);
  const int32_t t = s.pattbl_ptr;
  const int32_t entries = std::max(plen(t), int32_t(0)) / 2;
  if (entries == 0) return;
  int32_t m = 0;
  bool last_match = false, rewrite = false;
  for (int32_t e = 0; e < entries && !rewrite; ++e) {
    const int32_t pb = pget(t, 2 * e), w = pget(t, 2 * e + 1);
    if (m < s.ngood) {
      bool match = false;
      for (int32_t j = 0; j < s.ngood && !match; ++j)
        match = s.patblk[j].pointer == pb && s.patblk[j].patno == lo16(w) && s.patblk[j].pat_count == hi16(w);
      if (!match) rewrite = true;
      else {
        ++m;
        last_match = true;
      }
    } else if (pb != 0 || w != 0) {
      rewrite = true;
    } else {
      last_match = false;
    }
  }
  if (!rewrite && last_match) return;
  for (int32_t e = 0; e < entries; ++e) {
    const PATBLK r = e < s.ngood ? s.patblk[e] : PATBLK{};
    pput(t, 2 * e, r.pointer);
    pput(t, 2 * e + 1, int32_t((uint32_t(uint16_t(r.patno))) | (uint32_t(uint16_t(r.pat_count)) << 16)));
  }
  const int32_t newlen = 2 * s.ngood + 2;
  const int32_t a = dblock(t);
  if (a && newlen < s.pattbl_data_len) {
    const int32_t old = vgk_d4(a);
    vgk_d4_put(a, newlen);
    for (int32_t w = a + newlen; w < a + old; ++w) vgk_d4_put(w, 0);
  }
}

// ---- structural steps ----------------------------------------------------------------------

void fix_view_ids_and_links() {
  const int32_t vl = dir_elem(25);
  if (!vl || gtype(vl) != ELM_VIEW_LIST) return;
  const int32_t pairs = plen(vl) / 2;
  for (int32_t k = 0; k < pairs; ++k) {
    uint32_t w = uint32_t(pget(vl, 2 * k));
    bool changed = false;
    for (int32_t b = 0; b < 4; ++b) {
      if (((w >> (8 * b)) & 0xFFu) == 0) {
        w |= 0x20u << (8 * b);
        changed = true;
      }
    }
    if (changed) pput(vl, 2 * k, int32_t(w));
  }
  if (pairs < 1) return;
  const int32_t first = pget(vl, 1);
  bool need = false;
  for (int32_t k = 0; k < pairs; ++k) {
    const int32_t v = pget(vl, 2 * k + 1);
    if (v != first && hp_ok(v) && plen(v) > 26 && pget(v, 26) == 0) need = true;
  }
  if (!need) return;
  int32_t count = 0;
  for (int32_t k = 0; k < pairs; ++k) {
    const int32_t v = pget(vl, 2 * k + 1);
    if (v == first || !hp_ok(v) || plen(v) <= 27) continue;
    pput(v, 26, first);
    pput(v, 27, 0);
    ++count;
  }
  if (hp_ok(first)) pput(first, 27, count);
}

bool is_detail_with_block(int32_t hp) { return hp_ok(hp) && gtype(hp) == ELM_DETAIL && dblock(hp) != 0; }

void set_drawing_flag_bit(uint8_t bit) {
  char f[4] = {};
  C_mltmi_drmflg(0, MD.amno, f);
  f[3] = char(uint8_t(f[3]) | bit);
  C_mltmi_drmflg(1, MD.amno, f);
}

int32_t fix_width_chain() {
  const int32_t lw = dir_elem(30);
  if (!lw) return 0;
  if (hw(lw, HW_UP) == 0 && hw(lw, HW_DOWN) == 0) return 0;
  int32_t upc = 0, downc = 0;
  for (int32_t h = 1; h < MODEL.munint && hp_ok(h); h += 12) {
    if (h == lw) continue;
    if (hw(h, HW_UP) == lw) {
      if (downc) return 1;
      downc = h;
    }
    if (hw(h, HW_DOWN) == lw) {
      if (upc) return 1;
      upc = h;
    }
  }
  if (!upc || !downc) return 1;
  if (store_class(gtype(upc)) != store_class(gtype(downc)) || hw(upc, HW_VIEW) != hw(downc, HW_VIEW)) return 1;
  const int32_t saved[5] = {hw(upc, HW_DOWN), hw(downc, HW_UP), hw(lw, HW_UP), hw(lw, HW_DOWN), hw(lw, HW_VIEW)};
  hw_put(upc, HW_DOWN, downc);
  hw_put(downc, HW_UP, upc);
  hw_put(lw, HW_UP, 0);
  hw_put(lw, HW_DOWN, 0);
  hw_put(lw, HW_VIEW, 0);
  bool broken = false;
  const int32_t vl = dir_elem(25);
  if (vl) {
    for (int32_t k = 0; k < plen(vl) / 2 && !broken; ++k) broken = check_chain(pget(vl, 2 * k + 1)) != 0;
  }
  for (int32_t w : {26, 37}) {
    const int32_t l = dir_elem(w);
    if (!l || broken) continue;
    const int32_t n = std::min(pget(l, 0), plen(l) - 1);
    for (int32_t k = 1; k <= n && !broken; ++k) {
      const int32_t o = pget(l, k);
      if (o != 0) broken = check_chain(o) != 0;
    }
  }
  if (broken) {
    hw_put(upc, HW_DOWN, saved[0]);
    hw_put(downc, HW_UP, saved[1]);
    hw_put(lw, HW_UP, saved[2]);
    hw_put(lw, HW_DOWN, saved[3]);
    hw_put(lw, HW_VIEW, saved[4]);
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

int32_t C_mdlrecvr_cktextid(int32_t id) { return id >= 2 && id <= 8 ? 1 : 0; }

// The sub type is the high byte of the first half-word, read unsigned: a
// signed 16-bit reading would take 0xFF01 to 0xFF7F (sub type 255) for sub
// type 0, and its remainder would turn sub types of 128 and more into 255.
void C_mdlrecvr_rstsgt(int32_t h) {
  if (!hp_ok(h) || vgk_elm_subtype(h) == 0) return;
  const int32_t s = first_set(h);
  if (s && dblock(s)) {
    const int32_t t = gtype(s);
    if (t != ELM_USER_SET && t != ELM_CONSTRAINT_SET && t != ELM_PARAM_DIM_SET && t != ELM_PARAM_DIM_SET_3032) return;
  }
  // The line width code alone stays: the low byte.
  const int32_t w0 = hw(h, 0);
  hw_put(h, 0, with_lo(w0, int32_t(uint32_t(w0) & 0xFFu)));
}

void C_mdlrecvr_rstsgt_part(int32_t h, int32_t* cpy_linkp_exist, int32_t* org_linkp_exist) {
  if (!dblock(h)) return;
  const int32_t holder = pget(h, 11);
  if (holder <= 0 || !hp_ok(holder) || gtype(holder) != ELM_PART_HOLDER) return;
  const int32_t hs = subtype_of(holder);
  const bool known = hs == 10 || hs == 11 || hs == 12 || hs == 13 || hs == 20 || hs == 21 || hs == 22 || hs == 23 ||
                     hs == 30;
  if (subtype_of(h) != hs) {
    if (!known) return;
    const int32_t w0 = hw(h, 0);
    hw_put(h, 0, int32_t((uint32_t(w0) & 0xFFFF00FFu) | (uint32_t(hs & 0xFF) << 8)));
  }
  if (hs == 12 || hs == 22) *org_linkp_exist = 1;
  if (hs == 13 || hs == 23) *cpy_linkp_exist = 1;
}

void C_mdlrecvr_delhide(int32_t h) {
  if (!hp_ok(h)) return;
  const int32_t d2 = hw(h, HW_DATA2);
  if (!block_len(d2)) return;
  const uint32_t st = uint32_t(hw(h, HW_STATUS));
  if (!((st >> VGK_ST_HIDEN) & 1u)) return;
  const int32_t s = first_set(h);
  if (!s) return;
  const int32_t T = gtype(s), S = subtype_of(s), t = gtype(h), sub = subtype_of(h);
  const bool rm = ((T == ELM_DIMENSION_3016 || T == ELM_DIM_GROUP_3019 || T == ELM_DIM_GROUP_3020 || T == ELM_DIM_GROUP_3021) && S == 12 && t == ELM_SPLINE && sub == 2) ||
                  (T == ELM_COMPOUND && S == 9 && t == ELM_ARC && sub == 0) ||
                  (T == ELM_COMPOUND && S == 10 && (t == ELM_LINE || t == ELM_ARC) && sub == 0);
  if (!rm) return;
  vgk_d4_put(d2 + 1, 0);
  hw_put(h, HW_DATA2, 0);
  int32_t w = int32_t(st);
  SYS_mem_zsetb(&w, 10, 0, 2);
  hw_put(h, HW_STATUS, w);
}

void C_mdlrecvr_rstxtdt2(int32_t h) {
  if (!hp_ok(h)) return;
  const int32_t d2 = hw(h, HW_DATA2);
  const int32_t len = block_len(d2);
  if (len <= 2) return;
  for (int32_t pos = 2; pos < len;) {
    const int32_t head = vgk_d4(d2 + pos);
    const int32_t rl = lo16(head);
    if (rl < 1 || pos + rl > len) return;
    if (hi16(head) == 5400) {
      if (rl < 2) return;
      const int32_t id = vgk_d4(d2 + pos + 1);
      if (C_mdlrecvr_cktextid(id)) return;
      const int32_t rev = int32_t(__builtin_bswap32(uint32_t(id)));
      if (C_mdlrecvr_cktextid(rev)) vgk_d4_put(d2 + pos + 1, rev);
      return;
    }
    pos += rl;
  }
}

void del_gtsdta(int32_t h) { remove_outright(h, 7); }

namespace {

// Set data h (2 words in its set block: the owner at word 3) left by a
// dimension that no longer lists it, or by no set at all, is removed.
void deldmsdt_step(int32_t h) {
  if (hw(h, HW_DATA1) == 0 || gtype(h) != ELM_SET_DATA || subtype_of(h) != 0 || !dblock(h)) return;
  const int32_t sp = hw(h, HW_SET);
  if (sp == 0) {
    del_gtsdta(h);
    return;
  }
  const int32_t sl = block_len(sp);
  if (sl != 4) return;
  const int32_t s = vgk_d4(sp + 3);
  if (!hp_ok(s) || !dblock(s)) {
    del_gtsdta(h);
    vgk_d4_put(sp + 1, 0);
    return;
  }
  const int32_t T = gtype(s);
  if (T != ELM_DIMENSION && T != ELM_DIMENSION_3016 && T != ELM_DIM_GROUP_3019 && T != ELM_DIM_GROUP_3020 && T != ELM_DIM_GROUP_3021) return;
  const int32_t cnt = std::min(pget(s, 0), plen(s) - 1);
  bool member = false;
  for (int32_t k = 1; k <= cnt && !member; ++k) member = pget(s, k) == h;
  if (!member) {
    del_gtsdta(h);
    vgk_d4_put(sp + 1, 0);
  }
}

// The set-data removal over the set data listed by the repair's element
// pass (complete: nothing since gave a header a new type), else over every
// header. The steps free only the element at hand.
void deldmsdt_over(const VgkHeaderList* set_data) {
  if (set_data != nullptr && set_data->usable_for(MD.cmno)) {
    for (int32_t k = 0; k < set_data->count; ++k) {
      const int32_t h = set_data->hps[k];
      if (!(h < MODEL.munint && hp_ok(h))) break;
      deldmsdt_step(h);
    }
    return;
  }
  for (int32_t h = 1; h < MODEL.munint && hp_ok(h); h += 12) deldmsdt_step(h);
}

}  // namespace

void C_merpl_deldmsdt() { deldmsdt_over(nullptr); }

void C_delelm(int32_t h) {
  if (!hp_ok(h)) return;
  const int32_t t = gtype(h);
  if (t != ELM_HATCH && t != ELM_PATTERN_TABLE && t != ELM_USER_PATTERN) return;
  const int32_t d = hw(h, HW_DATA1);
  const int32_t len = block_len(d);
  if (len == 0) return;
  if (d + len == MODEL.mdatao) MODEL.mdatao -= len;
  if (MODEL.munint == h + 12 && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = h;
  } else {
    hw_put(h, 0, MODEL.mfree);
    MODEL.mfree = h;
  }
  vgk_d4_put(d + 1, 0);
  hw_put(h, HW_DATA1, 0);
  if (t == ELM_PATTERN_TABLE) {
    if (block_len(1) > 27) vgk_d4_put(28, 0);
  } else if (t == ELM_HATCH) {
    const int32_t up = hw(h, HW_UP), dn = hw(h, HW_DOWN);
    const int32_t slot = 3 * (6 - 1);
    if (hp_ok(up)) {
      if (is_owner_type(gtype(up))) pput(up, slot, dn);
      else hw_put(up, HW_DOWN, dn);
    }
    if (hp_ok(dn)) {
      if (is_owner_type(gtype(dn))) {
        pput(dn, slot + 1, up);
        pput(dn, slot + 2, up);
      } else {
        hw_put(dn, HW_UP, up);
      }
    }
  }
}

int32_t check_chain(int32_t o) {
  if (!hp_ok(o) || plen(o) < 20) return 1;
  const int32_t head = pget(o, 18), tail = pget(o, 19);
  if (head == tail) return 0;
  if (!hp_ok(head) || !hp_ok(tail)) return 1;
  if (hw(head, HW_UP) != o || hw(tail, HW_DOWN) != o) return 1;
  const int32_t after = hw(head, HW_DOWN), before = hw(tail, HW_UP);
  if (!hp_ok(after) || !hp_ok(before)) return 1;
  if (hw(after, HW_UP) != head || hw(before, HW_DOWN) != tail) return 1;
  if (after == tail) return 0;
  int32_t e = after;
  for (int32_t steps = MODEL.munint / 12 + 1; steps > 0; --steps) {
    if (e == tail) return 0;
    if (!hp_ok(e)) return 1;
    const int32_t up = hw(e, HW_UP), dn = hw(e, HW_DOWN);
    if (!hp_ok(up) && up != o) return 1;
    if (!hp_ok(dn) && dn != o) return 1;
    if ((hp_ok(up) ? hw(up, HW_DOWN) : 0) != e || (hp_ok(dn) ? hw(dn, HW_UP) : 0) != e) return 1;
    if (store_class(gtype(e)) != 7 || hw(e, HW_VIEW) != o) return 1;
    e = dn;
  }
  return 1;  // more steps than headers: a loop
}

int32_t C_merpl_mdlrecvr() { return vgk_merpl_mdlrecvr_listing(nullptr, nullptr); }

int32_t vgk_merpl_mdlrecvr_listing(VgkHeaderList* texts, VgkHeaderList* splines, VgkHeaderList* dim_walk) {
  if (!vgk_model_valid(MD.cmno) || MODEL.mdatao < 2) return 0;
  int32_t cpy_linkp_exist = 0, org_linkp_exist = 0;
  PatState* ps = static_cast<PatState*>(C_subcore_malloc(int32_t(sizeof(PatState))));
  if (!ps) return VGK_RECOVERY_NO_MEMORY;
  new (ps) PatState();
  PatState& s = *ps;

  // 1-2.
  fix_view_ids_and_links();
  // 3.
  if (block_len(1) > 0 && vgk_d4(2) != 1) vgk_d4_put(2, 1);
  // 4.
  if (block_len(1) > 2) {
    const int32_t v = lo16(vgk_d4(3));
    if (v / 256 == 3) vgk_d4_put(3, with_lo(vgk_d4(3), v - 256));
  }
  // 5. Every detail's use count is recounted by the pass below: those of
  // the detail list and those outside it (the details of parts), whose
  // counts would otherwise grow by their references on every load. The pass
  // clears each detail's count as it reaches the detail, before any
  // reference after it counts; the first reference to a detail ahead of the
  // pass clears the counts of all the details ahead at once, as does the end
  // of a pass that stopped early. Each count is thus cleared once, before
  // the first reference to it is counted, without a walk of its own.
  bool ahead_cleared = false;
  auto clear_counts_from = [](int32_t from) {
    for (int32_t d = from; d < MODEL.munint && hp_ok(d); d += 12)
      if (is_detail_with_block(d)) pput(d, 26, 0);
  };
  // 6: element pass. Nothing after it gives a header a new type (its steps
  // and the clean-ups below only change subtypes and free headers), so the
  // texts and splines it lists are all those the repair leaves; nor does it
  // set a barrier bit.
  bool pass_ok = true;
  VgkHeaderList set_data;
  for (VgkHeaderList* l : {texts, splines, &set_data, dim_walk})
    if (l != nullptr) l->mno = MD.cmno;
  int32_t h = 1;
  for (; h < MODEL.munint && hp_ok(h) && pass_ok; h += 12) {
    // Runs of headers the pass leaves as they are go by in a loop of their
    // own, which stops where the pass's own test would.
    h = next_to_visit(h, dim_walk != nullptr);
    if (h >= MODEL.munint || !hp_ok(h)) break;
    // The pass waits on the header area's memory: ask for headers ahead.
    if (h + 12 * 32 <= MD4H.len) __builtin_prefetch(&MD4H.base[h - 1 + 12 * 32]);
    const int32_t* hd = &MD4H.base[h - 1];  // inside the area (hp_ok)
    if (hd[HW_DATA1] == 0) continue;
    const int32_t t = int32_t(uint32_t(hd[HW_SGTGT]) >> 16);
    if (t == ELM_DETAIL && !ahead_cleared && is_detail_with_block(h)) pput(h, 26, 0);
    const bool barrier = ((uint32_t(hd[HW_STATUS]) >> VGK_ST_BRTB) & 1u) != 0;
    // A plain line (subtype 0, no data2 block) is in no list but the
    // dimension walk's (by its barrier bit) and has nothing to repair below,
    // whatever its data block: that block is not read.
    if ((t == ELM_LINE || t == ELM_MULTILINE) && ((uint32_t(hd[HW_SGTGT]) >> 8) & 0xFFu) == 0 && hd[HW_DATA2] == 0) {
      if (dim_walk != nullptr && barrier) (void)dim_walk->add(h);
      continue;
    }
    if (texts != nullptr && (t == ELM_TEXT || t == ELM_ELEMENT_LIST)) (void)texts->add(h);
    if (splines != nullptr && t == ELM_SPLINE) (void)splines->add(h);
    if (t == ELM_SET_DATA) (void)set_data.add(h);
    if (dim_walk != nullptr && (barrier || t == ELM_RASTER || t == ELM_DIMENSION || t == ELM_DIMENSION_3016 ||
                                t == ELM_DIM_GROUP_3019 || t == ELM_DIM_GROUP_3020 || t == ELM_DIM_GROUP_3021))
      (void)dim_walk->add(h);
    const int32_t a = dblock(h);
    if (!a) continue;
    bool skip_hide = false;
    switch (t) {
      case ELM_DITTO: {
        const int32_t d = pget(h, 11);
        if (d > h && !ahead_cleared) {
          clear_counts_from(h + 12);
          ahead_cleared = true;
        }
        if (is_detail_with_block(d)) {
          pput(d, 26, pget(d, 26) + 1);
        } else if (hw(h, HW_UP) != 0 && hw(h, HW_DOWN) != 0) {
          remove_outright(h, 6);
        } else {
          skip_hide = true;
        }
        break;
      }
      case ELM_TEXT: C_mdlrecvr_rstxtdt2(h); break;
      case ELM_PART: C_mdlrecvr_rstsgt_part(h, &cpy_linkp_exist, &org_linkp_exist); break;
      case ELM_SECTION_9503:
        if (hi16(pget(h, 0)) > 0) set_drawing_flag_bit(0x80);
        break;
      case ELM_HATCH:
        if (lo16(pget(h, 0)) == 0) C_delelm(h);
        else if (!s.add_hatch(h)) pass_ok = false;
        break;
      case ELM_PATTERN_TABLE:
        s.pattbl_exist = true;
        s.pattbl_ptr = h;
        s.pattbl_data_len = vgk_d4(dblock(h));
        break;
      case ELM_USER_PATTERN: collect_pattern_block(s, h); break;
      case ELM_LINE: case ELM_ARC: case ELM_MULTILINE:
        C_mdlrecvr_rstsgt(h);
        if (t == ELM_ARC) {
          const int32_t w2 = hw(h, HW_STYCOL);
          if (lo16(w2) == 8) hw_put(h, HW_STYCOL, with_lo(w2, 0));
          // Block a is as found above: the steps since wrote header words only.
          if (vgk_d4(a) - 2 >= 6 && vgk_d8(a + 2 + 4) < 0.0) {
            int32_t err = 0;
            C_mgers_erasee(ELMPTR{MD.cmno, h}, &err);
          }
        }
        break;
      default: break;
    }
    if (!skip_hide && pass_ok) C_mdlrecvr_delhide(h);
  }
  if (!ahead_cleared) clear_counts_from(h);
  for (VgkHeaderList* l : {texts, splines, &set_data, dim_walk})
    if (l != nullptr) l->complete = h >= MODEL.munint ? 1 : 0;
  // 7.
  if (pass_ok) pattern_cleanup(s);
  // 8.
  const bool out_of_memory = s.out_of_memory;
  s.free_all();
  C_subcore_free(ps);
  // A pass cut short for want of memory left the model half repaired: no
  // load may hand it over.
  if (out_of_memory) return VGK_RECOVERY_NO_MEMORY;
  {
    char f[4] = {};
    C_mltmi_drmflg(0, MD.amno, f);
    if (f[0] != 0) {
      uint8_t b3 = uint8_t(f[3]);
      if (uint8_t(f[0]) & 0x80u) b3 |= 0x80u;
      b3 = cpy_linkp_exist ? (b3 | 0x02u) : (b3 & ~0x02u);
      b3 = org_linkp_exist ? (b3 | 0x04u) : (b3 & ~0x04u);
      f[3] = char(b3);
      f[0] = 0;
      C_mltmi_drmflg(1, MD.amno, f);
    }
  }
  // 9.
  if (const int32_t pe = dir_elem(34); pe && plen(pe) >= 2) {
    const int32_t a = pget(pe, 0), b = pget(pe, 1);
    if ((a == 0) != (b == 0)) {
      pput(pe, 0, 0);
      pput(pe, 1, 0);
    }
  }
  // 10-11.
  if (fix_width_chain() != 0) return 1;
  deldmsdt_over(&set_data);
  return 0;
}

}  // extern "C"
