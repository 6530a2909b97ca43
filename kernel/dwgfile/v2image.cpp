// Version-2 model images: the slot table, the image manager (up to 25 open
// images of three kinds), the fixed elements of an empty image and the
// element access of the current image.
//
// Writes MD_V2, MODEL_V2, MDL3D_V2, MIMG1_V2, MIMG2_V2, MIMG2_3_V2,
// MIMG3_V2, TRVSV_V2; reads V2V3MD.v2_vgsize_val and the model type. Image
// contents come from files: every word access is bounded by the area's
// allocation (vgk_v2_word / vgk_v2_put), so a damaged pointer reads 0 and
// writes nothing.
#include "dwgfile.h"
#include "subcore.h"
#include "v2drmcm.h"
#include "v2v3.h"
#include <algorithm>
#include <cstring>
#include <vector>

// Keeps each open image in three 1-based areas of 32-bit words, one for headers and two for data.
// An MD_V2 slot owns that memory, a MIMG2_V2 entry describes the image and stores its counters
// while another image is current, and MODEL_V2 and MDL3D_V2 hold the live counters of the current
// one. C_V2_mdlint sets the sizes before C_V2_miinit copies them; C_V2_miopen then takes a slot
// and an entry, and C_V2_initm fills the image once it is current. Slot numbers (mno), entry
// indexes (actno, curno) and image ids (mid) are separate numberings and must not be mixed.
MD_V2_BLOCK MD_V2 = {.mdmax = 25, .dmax = 2, .cmno = 0, .cdno1 = 0, .cdno2 = 0, .mddir = {}};
MODEL_V2_BLOCK MODEL_V2 = {};
MDL3D_V2_BLOCK MDL3D_V2 = {};
MIMG1_V2_BLOCK MIMG1_V2 = [] {
  MIMG1_V2_BLOCK b{};
  b.mmax = 25;
  return b;
}();
MIMG2_V2_ENTRY MIMG2_V2[25] = {};
MIMG2_3_V2_ENTRY MIMG2_3_V2[25] = {};
MIMG3_V2_BLOCK MIMG3_V2 = {};
TRVSV_V2_BLOCK TRVSV_V2 = {};
DRMCM_V2_REC DRMCM_V2 = {};
DITSV_V2_BLOCK DITSV_V2 = {};

namespace {

constexpr int kSlots = 25;

// Areas 3 and 4 have no memory in a slot, so they give null here, as does slot 0 when no image is
// current. The word functions turn that null into a read of 0 or a refused write.
V2AREA* area_of(int16_t mno, int32_t area) {
  if (mno < 1 || mno > kSlots || !MD_V2.mddir[mno - 1].use) return nullptr;
  _DIR_V2& d = MD_V2.mddir[mno - 1];
  if (area == 0) return &d.h;
  if (area == 1 || area == 2) return &d.d[area - 1];
  return nullptr;
}

void free_area(V2AREA& a) {
  C_subcore_free(a.pointer);
  a.pointer = nullptr;
  a.len = 0;
}

// Takes a size in words but stores len in bytes. A request for 0 words still gets one, and the
// memory is cleared so that an unused header or block reads as 0.
bool alloc_area(V2AREA& a, uint32_t words) {
  const int32_t bytes = int32_t(std::max<uint32_t>(words, 1) * 4);
  a.pointer = static_cast<int32_t*>(C_subcore_malloc(bytes));
  if (!a.pointer) return false;
  std::memset(a.pointer, 0, size_t(bytes));
  a.len = bytes;
  return true;
}

// 1-based entry of MIMG2_V2, or 0.
int entry_of_mno(int16_t mno) {
  for (int e = 1; e <= kSlots; ++e)
    if (MIMG2_V2[e - 1].mno != 0 && MIMG2_V2[e - 1].mno == mno) return e;
  return 0;
}
// An entry is free when its mno is 0, so that is tested first; otherwise a search for mid 0 would
// match the cleared entries.
int entry_of_mid(int16_t mid) {
  for (int e = 1; e <= kSlots; ++e)
    if (MIMG2_V2[e - 1].mno != 0 && MIMG2_V2[e - 1].mid == mid) return e;
  return 0;
}

// Closes the gap in place and keeps the order, most recent first, with zeros at the tail: {3, 5,
// 7, 0...} without 5 becomes {3, 7, 0...}.
void drop_from_use_list(int16_t mno) {
  int16_t* u = MIMG1_V2.usemno;
  int n = 0;
  for (int i = 0; i < kSlots; ++i)
    if (u[i] != 0 && u[i] != mno) u[n++] = u[i];
  for (; n < kSlots; ++n) u[n] = 0;
}

uint16_t lo(int32_t w) { return uint16_t(uint32_t(w) & 0xFFFFu); }
uint16_t hi(int32_t w) { return uint16_t(uint32_t(w) >> 16); }
int32_t pack(uint32_t low, uint32_t high) { return int32_t((low & 0xFFFFu) | (high << 16)); }

// Data-area index (1..4) of element hp of the current image.
int32_t elm_area(uint16_t hp) { return 1 + (hi(vgk_v2_word(0, hp)) >> 14); }

// Goes through C_V2_micrnt when another image is current, so a plain read of an element can switch
// images and swap the live counters. Slot 0 gives false.
bool make_current(int16_t mno) { return mno == MD_V2.cmno ? MD_V2.cmno != 0 : C_V2_micrnt(mno) == 0; }

// The element's data block {area, first word, length}, or false.
struct Block {
  int32_t area, at, len;
};
// Header word 3 holds the block's position in its high half. The block's first word holds its
// length, itself included, in the low half and the owning header in the high half; if that back
// pointer differs from hp, the block is rejected.
bool data_block(uint16_t hp, Block* b) {
  const int32_t a = elm_area(hp);
  const int32_t at = hi(vgk_v2_word(0, hp + 3));
  if (at == 0) return false;
  const int32_t w = vgk_v2_word(a, at);
  *b = {a, at, lo(w)};
  return hi(w) == hp && b->len > 0;
}

// Writes a fixed element at hp with a cleared block of len words in area 1.
void fixed(uint16_t hp, int32_t gt, int32_t len, uint16_t view) {
  // Blocks are laid end to end: this one starts at the next free word, and mdatao moves past it at
  // the end. The area bits of the header stay 0, which means area 1.
  const int32_t at = MODEL_V2.mdatao;
  vgk_v2_put(0, hp, pack(0x80u << 8, uint32_t(gt)));  // shown
  vgk_v2_put(0, hp + 1, pack(1, 0));                   // line style 1, colour 0
  vgk_v2_put(0, hp + 2, pack(view, 0));
  vgk_v2_put(0, hp + 3, pack(0, uint32_t(at)));
  vgk_v2_put(0, hp + 4, 0);
  vgk_v2_put(0, hp + 5, pack(view, view));
  vgk_v2_put(1, at, pack(uint32_t(len), hp));
  for (int32_t k = 1; k < len; ++k) vgk_v2_put(1, at + k, 0);
  MODEL_V2.mdatao = uint16_t(at + len);
}

void put_double(int32_t area, int32_t w, double x) {
  int32_t v[2];
  std::memcpy(v, &x, 8);
  vgk_v2_put(area, w, v[0]);
  vgk_v2_put(area, w + 1, v[1]);
}

}  // namespace

extern "C" {

// len is in bytes, hence the factor 4: with len 16, word 4 is read and word 5 gives 0. The product
// is 64-bit so that a huge w cannot overflow past the check.
int32_t vgk_v2_word(int32_t area, int32_t w) {
  const V2AREA* a = area_of(MD_V2.cmno, area);
  if (!a || !a->pointer || w < 1 || int64_t(w) * 4 > a->len) return 0;
  return a->pointer[w - 1];
}

// Returns 1 when the word was written and 0 when it was refused.
int32_t vgk_v2_put(int32_t area, int32_t w, int32_t v) {
  V2AREA* a = area_of(MD_V2.cmno, area);
  if (!a || !a->pointer || w < 1 || int64_t(w) * 4 > a->len) return 0;
  a->pointer[w - 1] = v;
  return 1;
}

int32_t vgk_v2_words(int32_t area) {
  const V2AREA* a = area_of(MD_V2.cmno, area);
  return a ? a->len / 4 : 0;
}

// Gives the next free word, not a count: 1 means empty, and the last used word is one less. The
// numbers are the live counters, so they describe the current image.
int32_t vgk_v2_used(int32_t area) {
  switch (area) {
    case 0: return MODEL_V2.munint;
    case 1: return MODEL_V2.mdatao;
    case 2: return MDL3D_V2.mdatao2;
    case 3: return MDL3D_V2.mdatao3;
    case 4: return MDL3D_V2.mdatao4;
    default: return 0;
  }
}

// Derives the area sizes from a setting of 16 to 64; any other value counts as 64. 16 gives the
// fixed pair 14336 and 16384, 32 gives 32768 each, and 64 would give 65536 each but is cut to
// 65000, which still fits the 16-bit counters.
int16_t C_V2_mdlint() {
  int32_t n = V2V3MD.v2_vgsize_val;
  if (n < 16 || n > 64) n = 64;
  int32_t h = 14336, d = 16384;
  if (n != 16) {
    const int32_t total = n * 2048;
    d = std::min(int32_t(total * 0.5), 65000);
    h = std::min(total - int32_t(total * 0.5), 65000);
  }
  V2V3MD.v2_mhamax = V2V3MD.mhamax = h;
  V2V3MD.v2_mdamax = V2V3MD.mdamax = d;
  const bool v3 = C_sgldbl_qrymtype() == 3;
  MODEL_V2.mhamax = uint16_t(v3 ? 65000 : h);
  MODEL_V2.mdamax = uint16_t(v3 ? 65000 : d);
  for (int k = 0; k < 8; ++k) MODEL_V2.mtravs[k] = uint16_t(k < 7 ? k + 1 : 0);
  MODEL_V2.vtype = 0;
  MDL3D_V2.mdamax2 = uint16_t(d);
  // A size of 0 marks areas 3 and 4 as absent; C_V2_chkrest then reports no room in them and
  // C_V2_initm leaves their counters alone.
  MDL3D_V2.mdamax3 = MDL3D_V2.mdamax4 = 0;
  MDL3D_V2.mdatao2 = 1;
  MDL3D_V2.mdatao3 = MDL3D_V2.mdatao4 = 0;
  MDL3D_V2.mvord = MDL3D_V2.mcurv = MDL3D_V2.mcurd = 0;
  return 0;
}

int16_t C_V2_miinit() {
  MIMG1_V2.mmax = kSlots;
  MIMG1_V2.nact = MIMG1_V2.nref = MIMG1_V2.nwrk = 0;
  MIMG1_V2.actno = MIMG1_V2.curno = MIMG1_V2.drmno = MIMG1_V2.tmpmno = MIMG1_V2.debug = 0;
  MIMG1_V2.mhamax = MODEL_V2.mhamax;
  MIMG1_V2.mdamax = MODEL_V2.mdamax;
  MIMG1_V2.tropt = 1;
  MIMG1_V2.trrev = 0;
  MIMG1_V2.trsho = 1;
  MIMG1_V2.trnid = 0;
  for (int i = 0; i < kSlots; ++i) {
    MIMG1_V2.trmid[i] = MIMG1_V2.usemno[i] = 0;
    MIMG2_V2[i].mno = MIMG2_V2[i].mid = 0;
  }
  MIMG3_V2.mno = MIMG3_V2.mid = 0;
  return 0;
}

// Closes the active image unless its id is 1 or less, or 1000, then resets the parameters that
// C_V2_miload reads. With sizopt 2 the loader opens the image at full size; with 1 it sizes it
// from the file's counters.
int16_t C_V2_mifkfl() {
  if (MIMG1_V2.actno >= 1 && MIMG1_V2.actno <= kSlots) {
    const int16_t mid = MIMG2_V2[MIMG1_V2.actno - 1].mid;
    if (mid > 1 && mid != 1000) C_V2_miclos(mid);
  }
  MIMG3_V2.mid = MIMG3_V2.msho = MIMG3_V2.mkind = MIMG3_V2.mlvl = 1;
  MIMG3_V2.msizfx = 1;
  MIMG3_V2.mhasiz = MIMG1_V2.mhamax;
  MIMG3_V2.mdasiz = MIMG1_V2.mdamax;
  MIMG3_V2.sizopt = 2;
  MIMG3_V2.iret = 0;
  return 0;
}

// Returns 100 when no slot is free and 200 when memory runs out. dlvl may be null, mno may not.
int16_t C_V2_mvopen(int16_t mlvl, uint16_t hsize, uint16_t dsize, int16_t* mno, int16_t* dlvl) {
  (void)mlvl;
  *mno = 0;
  int slot = 0;
  for (int s = 1; s <= kSlots && !slot; ++s)
    if (!MD_V2.mddir[s - 1].use) slot = s;
  if (!slot) return 100;
  _DIR_V2& d = MD_V2.mddir[slot - 1];
  d = {};
  if (!alloc_area(d.h, hsize)) return 200;
  for (int k = 0; k < MD_V2.dmax && k < 2; ++k) {
    if (!alloc_area(d.d[k], dsize)) {
      // Undoes a half-made slot: the header area and the data areas before the one that failed.
      // The slot is marked used only after every allocation succeeded, so it stays free here.
      free_area(d.h);
      for (int j = 0; j < k; ++j) free_area(d.d[j]);
      return 200;
    }
  }
  d.use = d.lvl = 1;
  *mno = int16_t(slot);
  if (dlvl) *dlvl = 1;
  return 0;
}

int16_t C_V2_mvclos(int16_t mno) {
  if (mno < 1 || mno > kSlots) return 1;
  _DIR_V2& d = MD_V2.mddir[mno - 1];
  free_area(d.h);
  free_area(d.d[0]);
  free_area(d.d[1]);
  d.use = 0;
  // With no current slot, the next C_V2_micrnt skips saving the live counters, which belonged to
  // the closed image.
  if (MD_V2.cmno == mno) MD_V2.cmno = 0;
  return 0;
}

// Moves only the slot number. The live counters still belong to the previous image until
// C_V2_micsav or C_V2_initm sets them; C_V2_micrnt does both steps.
int16_t C_V2_mvcrnt(int16_t mno) {
  if (mno < 1 || mno > kSlots) return 1;
  if (!MD_V2.mddir[mno - 1].use) return 90;
  MD_V2.cmno = mno;
  return 0;
}

// Exchanges the areas while the numbers in cmno and MIMG2_V2 stay put, so each number names the
// other's contents afterwards. Numbers out of range change nothing and still return 0.
int16_t C_V2_mvswap(int16_t mno1, int16_t mno2) {
  if (mno1 < 1 || mno1 > kSlots || mno2 < 1 || mno2 > kSlots) return 0;
  std::swap(MD_V2.mddir[mno1 - 1], MD_V2.mddir[mno2 - 1]);
  return 0;
}

int16_t C_V2_mvchng(int16_t, int16_t, uint16_t, uint16_t, int16_t* dlvl) {
  if (dlvl) *dlvl = 1;
  return 0;
}

int16_t C_V2_micmno() { return MD_V2.cmno; }
// actno is an entry index, so it is translated to the slot number that callers compare with
// V2PTR.mno.
int16_t C_V2_miamno() {
  const int e = MIMG1_V2.actno;
  return e >= 1 && e <= kSlots ? MIMG2_V2[e - 1].mno : 0;
}
int16_t C_V2_minmno(int16_t mno) { return int16_t(mno ? entry_of_mno(mno) : 0); }
int16_t C_V2_minmid(int16_t mid) { return int16_t(entry_of_mid(mid)); }

// Moves the slot to the front of the use list, whose order C_V2_mindel uses to pick images to
// close. Dropping it first prevents a duplicate and frees the last place for the shift.
int16_t C_V2_mimuse(int16_t mno) {
  if (!entry_of_mno(mno)) return 1;
  drop_from_use_list(mno);
  int16_t* u = MIMG1_V2.usemno;
  std::memmove(u + 1, u, sizeof(int16_t) * (kSlots - 1));
  u[0] = mno;
  return 0;
}

// opt 1 stores the live counters in the image's entry; any other value loads them back. Entry and
// live counters must be for the same image, so the caller has to order this around the slot
// switch.
int16_t C_V2_micsav(int16_t opt, int16_t mno) {
  const int e = entry_of_mno(mno);
  if (!e) return 1;
  MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
  MIMG2_3_V2_ENTRY& t = MIMG2_3_V2[e - 1];
  if (opt == 1) {
    s.mdatao = MODEL_V2.mdatao;
    s.mfree = MODEL_V2.mfree;
    s.munint = MODEL_V2.munint;
    s.mcurv = MODEL_V2.mcurv;
    s.mcurd = MODEL_V2.mcurd;
    s.mname = MODEL_V2.mname;
    s.curaxp = MODEL_V2.curaxp;
    t = {MDL3D_V2.mdamax2, MDL3D_V2.mdamax3, MDL3D_V2.mdamax4, MDL3D_V2.mdatao2, MDL3D_V2.mdatao3, MDL3D_V2.mdatao4};
  } else {
    MODEL_V2.mdatao = s.mdatao;
    MODEL_V2.mfree = s.mfree;
    MODEL_V2.munint = s.munint;
    MODEL_V2.mcurv = s.mcurv;
    MODEL_V2.mcurd = s.mcurd;
    MODEL_V2.mname = s.mname;
    MODEL_V2.curaxp = s.curaxp;
    MDL3D_V2.mdamax2 = t.mdamax2;
    MDL3D_V2.mdamax3 = t.mdamax3;
    MDL3D_V2.mdamax4 = t.mdamax4;
    MDL3D_V2.mdatao2 = t.mdatao2;
    MDL3D_V2.mdatao3 = t.mdatao3;
    MDL3D_V2.mdatao4 = t.mdatao4;
  }
  return 0;
}

int16_t C_V2_micrnt(int16_t mno) {
  const int e = entry_of_mno(mno);
  if (!e) return 1;
  // Returns without loading: for the current image the live counters are newer than those in its
  // entry.
  if (MD_V2.cmno == mno) return 0;
  // The old image must be saved before the slot moves and the new counters overwrite the live
  // ones. A current slot that has no entry has nowhere to be saved and is skipped.
  if (MD_V2.cmno != 0 && entry_of_mno(MD_V2.cmno) && C_V2_micsav(1, MD_V2.cmno) != 0) return 90;
  if (C_V2_mvcrnt(mno) != 0) return 90;
  if (C_V2_micsav(2, mno) != 0) return 90;
  MIMG1_V2.curno = int16_t(e);
  return 0;
}

int16_t C_V2_mikind(int16_t mid, int16_t mkind, int16_t mlvl) {
  const int e = entry_of_mid(mid);
  if (!e) return 1;
  if (mkind < 1 || mkind > 3) return 2;
  MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
  auto count = [](int16_t kind) -> int16_t& {
    return kind == 1 ? MIMG1_V2.nact : kind == 2 ? MIMG1_V2.nref : MIMG1_V2.nwrk;
  };
  if (s.mkind != mkind) {
    // There is one active image at a time, so the previous one becomes kind 2 before this one
    // takes over. Making a kind 3 image active thus moves one count from nact to nref, one out of
    // nwrk and one into nact.
    if (mkind == 1 && MIMG1_V2.actno >= 1 && MIMG1_V2.actno <= kSlots && MIMG1_V2.actno != e) {
      MIMG2_V2_ENTRY& a = MIMG2_V2[MIMG1_V2.actno - 1];
      --count(a.mkind);
      a.mkind = 2;
      ++count(2);
    }
    if (s.mkind >= 1 && s.mkind <= 3) --count(s.mkind);
    ++count(mkind);
  }
  s.mkind = mkind;
  s.mlvl = mlvl;
  if (mkind == 1) {
    MIMG1_V2.actno = int16_t(e);
    (void)C_V2_micrnt(s.mno);
  } else if (MIMG1_V2.actno == e) {
    MIMG1_V2.actno = 0;
  }
  return 0;
}

// Lists the entry indexes of kind 3 images, the best to close first; tno needs room for 25. iopt
// above 2 ranks by size, 1 by priority and then use, and other values by use alone.
int16_t C_V2_mindel(int16_t iopt, int16_t mlvl, int16_t* num, int16_t* tno) {
  int32_t weight[kSlots];
  int n = 0;
  for (int e = 1; e <= kSlots; ++e) {
    const MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
    if (s.mno == 0 || s.mkind != 3) continue;
    if (mlvl == 1 && s.marea == 2) continue;
    int32_t w;
    if (iopt > 2) {
      w = int32_t(s.mhasiz) + int32_t(s.mdasiz);
    } else {
      w = iopt == 1 ? s.mprty * 100 : 100;
      for (int i = 0; i < kSlots; ++i)
        if (MIMG1_V2.usemno[i] == s.mno) {
          // Recently used images lose less weight and a lower weight is closed later, wherever
          // they stand in the list: with priority 100, an image at position 2 weighs 9998, and one
          // not in the list keeps 10000 and goes first.
          w -= i;
          break;
        }
    }
    tno[n] = int16_t(e);
    weight[n++] = w;
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (weight[j] > weight[i]) {
        std::swap(weight[i], weight[j]);
        std::swap(tno[i], tno[j]);
      }
  *num = int16_t(n);
  return 0;
}

// An id that is not open returns 0, so C_V2_miload can call this before opening without a check.
int16_t C_V2_miclos(int16_t mid) {
  if (MIMG1_V2.mmax == 1) return 0;
  const int e = entry_of_mid(mid);
  if (!e) return 0;
  MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
  // Copied because the entry is cleared below, while the use list still needs the number.
  const int16_t mno = s.mno;
  C_V2_mvclos(mno);
  if (s.mkind == 1) MIMG1_V2.nact = int16_t(std::max(0, MIMG1_V2.nact - 1));
  else if (s.mkind == 2) MIMG1_V2.nref = int16_t(std::max(0, MIMG1_V2.nref - 1));
  else MIMG1_V2.nwrk = int16_t(std::max(0, MIMG1_V2.nwrk - 1));
  if (MIMG1_V2.actno == e) MIMG1_V2.actno = 0;
  if (MIMG1_V2.curno == e) MIMG1_V2.curno = 0;
  drop_from_use_list(mno);
  s = {};
  MIMG2_3_V2[e - 1] = {};
  return 0;
}

// Returns 1 if mid is already open, 100 if there is no room, 200 if memory runs out and 90 for
// other failures. The new image is not made current, and its entry's counters are 0 until
// C_V2_micsav(1) stores real ones; C_V2_miload therefore calls C_V2_mvcrnt and C_V2_initm first.
int16_t C_V2_miopen(int16_t mid, int16_t mkind, int16_t mlvl, int16_t msho, uint16_t hsize, uint16_t dsize,
                    int16_t msizfx, int16_t* mno) {
  if (MIMG1_V2.mmax == 1) {
    *mno = 1;
    return 0;
  }
  if (entry_of_mid(mid)) return 1;
  const bool room = MIMG1_V2.nact + MIMG1_V2.nref + MIMG1_V2.nwrk < MIMG1_V2.mmax;
  // A kind 3 image with room to spare opens directly. In every other case the listed work images
  // are closed first, even when there is room; closing one clears just its own entry, so the
  // remaining indexes in tno stay valid.
  if (!(mkind == 3 && room)) {
    int16_t num = 0, tno[kSlots];
    C_V2_mindel(1, mlvl, &num, tno);
    if (num == 0 && !room) return 100;
    for (int i = 0; i < num; ++i)
      if (C_V2_miclos(MIMG2_V2[tno[i] - 1].mid) != 0) return 90;
  }
  int16_t slot = 0, dlvl = 0;
  const int16_t r = C_V2_mvopen(mlvl, hsize, dsize, &slot, &dlvl);
  if (r == 200) return 200;
  if (r > 20) return 90;
  if (r != 0) return r;
  int e = 0;
  for (int i = 1; i <= kSlots && !e; ++i)
    if (MIMG2_V2[i - 1].mno == 0) e = i;
  if (!e) {
    C_V2_mvclos(slot);
    return 90;
  }
  if (mkind == 1) {
    // Demoting the old active image also sets actno to 0, so the new index is assigned after this
    // call.
    if (MIMG1_V2.actno >= 1 && MIMG1_V2.actno <= kSlots && MIMG2_V2[MIMG1_V2.actno - 1].mno != 0)
      C_V2_mikind(MIMG2_V2[MIMG1_V2.actno - 1].mid, 2, MIMG2_V2[MIMG1_V2.actno - 1].mlvl);
    MIMG1_V2.nact = 1;
    MIMG1_V2.actno = int16_t(e);
  } else if (mkind == 2) {
    ++MIMG1_V2.nref;
  } else {
    ++MIMG1_V2.nwrk;
  }
  MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
  s = {};
  s.mno = slot;
  s.mid = mid;
  s.msho = msho;
  s.mkind = mkind;
  s.mlvl = mlvl;
  s.marea = MD_V2.mddir[slot - 1].lvl;
  s.mhasiz = hsize;
  s.mdasiz = dsize;
  s.msizfx = msizfx;
  s.mcolr = -12;
  s.mprty = 100;
  MIMG2_3_V2[e - 1] = {MDL3D_V2.mdamax2, MDL3D_V2.mdamax3, MDL3D_V2.mdamax4,
                       MDL3D_V2.mdatao2, MDL3D_V2.mdatao3, MDL3D_V2.mdatao4};
  *mno = slot;
  return 0;
}

// Needs the new image to be current, since all writes go to the current slot. It builds seven
// headers at 1, 7, 13, 19, 25, 31 and 37, with blocks at words 1, 26, 28, 30, 33, 48 and 59 of
// area 1, which leaves mdatao at 84.
int16_t C_V2_initm() {
  MODEL_V2.munint = MODEL_V2.mfree = MODEL_V2.mdatao = 1;
  if (MDL3D_V2.mdamax2) MDL3D_V2.mdatao2 = 1;
  if (MDL3D_V2.mdamax3) MDL3D_V2.mdatao3 = 1;
  if (MDL3D_V2.mdamax4) MDL3D_V2.mdatao4 = 1;
  const int32_t types[7] = {3001, 3002, 3003, 3004, 3005, 2000, 3006};
  const int32_t lens[7] = {25, 2, 2, 3, 15, 11, 25};
  for (int i = 0; i < 7; ++i) fixed(uint16_t(1 + 6 * i), types[i], lens[i], i >= 5 ? 25 : 0);
  // 43 is the first header position after seven of six words. mfree equal to munint means that the
  // free chain is empty.
  MODEL_V2.munint = MODEL_V2.mfree = 43;
  auto blk = [](uint16_t hp) { return int32_t(hi(vgk_v2_word(0, hp + 3))); };
  // Model header: view list, detail list, the 3004 element.
  vgk_v2_put(1, blk(1) + 1, pack(7, 13));
  vgk_v2_put(1, blk(1) + 2, pack(19, 0));
  // View list: "PV" -> 25.
  vgk_v2_put(1, blk(7) + 1, pack(uint32_t('P') | uint32_t('V') << 8, 25));
  // The view's class table: every class empty but 6 (the axis) and 7.
  const int32_t v = blk(25);
  // Each class takes three halfwords, and an empty one points back to the view, 25. Halfwords 17
  // to 19 give k = 6 and point to 31, 20 to 22 give 7 and point to 37. Two halfwords share a word,
  // so the other half is read and kept.
  for (int32_t h = 2; h <= 25; ++h) {  // halfword h: low half of word h/2 when even
    const int32_t k = (h + 1) / 3;
    const uint32_t e = k == 6 ? 31u : k == 7 ? 37u : 25u;
    const int32_t w = v + h / 2;
    const int32_t old = vgk_v2_word(1, w);
    vgk_v2_put(1, w, (h & 1) ? pack(lo(old), e) : pack(e, hi(old)));
  }
  vgk_v2_put(1, v + 13, pack(31, 37));  // halfwords 26, 27
  vgk_v2_put(1, v + 14, 0);             // 28, 29
  const double axis[5] = {0, 0, 1, 0, 1};
  for (int k = 0; k < 5; ++k) put_double(1, blk(31) + 1 + 2 * k, axis[k]);
  // Twelve doubles: a 3 by 3 identity followed by three zeros. They take 24 words and, with the
  // block's first word, fill the length of 25.
  for (int k = 0; k < 12; ++k) put_double(1, blk(37) + 1 + 2 * k, (k == 0 || k == 4 || k == 8) ? 1.0 : 0.0);
  MODEL_V2.mcurv = 25;
  MODEL_V2.mcurd = 0;
  MODEL_V2.curaxp = 31;
  MODEL_V2.mname = 0;
  MODEL_V2.mcurdo = 7;
  MODEL_V2.travsv = 1;
  for (int k = 0; k < 8; ++k) MODEL_V2.mtravs[k] = uint16_t(k < 7 ? k + 1 : 0);
  TRVSV_V2.level = 0;
  return 0;
}

void C_V2_ptrchk(V2PTR ptr, int32_t* err) {
  *err = 1;
  if (!make_current(ptr.mno)) return;
  // Headers are six words long, so valid positions are 1, 7, 13 and so on, below munint.
  if (ptr.hp == 0 || ptr.hp >= MODEL_V2.munint || (ptr.hp - 1) % 6 != 0) return;
  Block b{};
  if (!data_block(ptr.hp, &b)) return;
  if (b.at >= vgk_v2_used(b.area)) return;
  *err = 0;
}

// Unpacks the six header words into u, which needs 20 entries; C_V2_rplchh is the reverse. If the
// image cannot be made current, u and dlen stay as they were. dlen leaves out the block's first
// word and is 0 without a valid block.
void C_V2_rtrvhd(V2PTR ptr, uint16_t* u, int32_t* dlen) {
  if (!make_current(ptr.mno)) return;
  const uint16_t hp = ptr.hp;
  const int32_t w0 = vgk_v2_word(0, hp), w1 = vgk_v2_word(0, hp + 1), w2 = vgk_v2_word(0, hp + 2),
                w3 = vgk_v2_word(0, hp + 3), w4 = vgk_v2_word(0, hp + 4), w5 = vgk_v2_word(0, hp + 5);
  const uint32_t b0 = uint32_t(w0) & 0xFF, b1 = (uint32_t(w0) >> 8) & 0xFF;
  // The top two bits are the data area counted from 0; they are kept here and masked out of u[0].
  MD_V2.cdno1 = MD_V2.cdno2 = int16_t(hi(w0) >> 14);
  u[0] = hi(w0) & 0x3FFF;
  u[1] = uint16_t(b1 & 0x1F);
  u[2] = uint16_t(b1 >> 7);
  u[3] = uint16_t(uint32_t(w1) & 0xFF);
  u[4] = uint16_t(b0 & 0x7F);
  u[5] = uint16_t((uint32_t(w1) >> 8) & 0xFF);
  u[6] = uint16_t(uint32_t(w1) >> 24);
  u[7] = uint16_t((uint32_t(w1) >> 16) & 0xFF);
  u[8] = lo(w2);
  u[9] = lo(w3);
  u[10] = uint16_t((b1 >> 6) & 1);
  u[11] = uint16_t((b1 >> 5) & 1);
  u[12] = uint16_t(b0 >> 7);
  u[13] = hi(w2);
  u[14] = hi(w3);
  u[15] = lo(w4);
  u[16] = hi(w4);
  u[17] = lo(w5);
  u[18] = hi(w5);
  u[19] = hp;
  Block b{};
  *dlen = data_block(hp, &b) ? b.len - 1 : 0;
}

void C_V2_gethdr(V2PTR ptr, int32_t* gt, int32_t* subgt, int32_t* sho, int32_t* len) {
  uint16_t u[20] = {};
  int32_t dlen = 0;
  if (!make_current(ptr.mno)) return;
  C_V2_rtrvhd(ptr, u, &dlen);
  *gt = u[0];
  *subgt = u[1];
  *sho = u[2];
  *len = dlen;
}

// offset counts from 0 after the block's first word. Words past the block's end come back as 0:
// with a block length of 11, offsets 0 to 9 hold data. A rejected length or offset, or an image
// that cannot be made current, leaves out untouched.
void C_V2_retrve_l(V2PTR ptr, int32_t len, int32_t offset, int32_t* out) {
  if (len <= 0 || (offset & 0x8000) || offset < 0) return;
  if (!make_current(ptr.mno)) return;
  Block b{};
  const bool has = data_block(ptr.hp, &b);
  for (int32_t i = 0; i < len; ++i) {
    const int64_t k = int64_t(offset) + 1 + i;  // block word
    out[i] = has && k < b.len ? vgk_v2_word(b.area, int32_t(b.at + k)) : 0;
  }
}

// len counts doubles but offset counts words, so double i starts at offset + 2 * i. The pair
// starts at zero, so a refused read gives 0.0.
void C_V2_retrve(V2PTR ptr, int32_t len, int32_t offset, double* out) {
  if (len <= 0 || len > 32767) return;
  for (int32_t i = 0; i < len; ++i) {
    int32_t w[2] = {};
    C_V2_retrve_l(ptr, 2, offset + 2 * i, w);
    std::memcpy(&out[i], w, 8);
  }
}

// Writes to the active image only, and all or nothing: a range that does not fit the block changes
// no word. A block length of 11 takes at most 10 words at offset 0.
void C_V2_replce_l(V2PTR ptr, int32_t len, int32_t offset, const int32_t* in) {
  if (len <= 0 || offset < 0 || ptr.mno != C_V2_miamno()) return;
  int32_t err = 1;
  C_V2_ptrchk(ptr, &err);
  if (err) return;
  Block b{};
  if (!data_block(ptr.hp, &b) || int64_t(offset) + len + 1 > b.len) return;
  for (int32_t i = 0; i < len; ++i) vgk_v2_put(b.area, b.at + 1 + offset + i, in[i]);
}

// Converts everything first and makes one call, so the all-or-nothing rule covers the whole array.
void C_V2_replce(V2PTR ptr, int32_t len, int32_t offset, const double* in) {
  if (len <= 0 || len > 32767) return;
  std::vector<int32_t> w(size_t(len) * 2);
  std::memcpy(w.data(), in, size_t(len) * 8);
  C_V2_replce_l(ptr, 2 * len, offset, w.data());
}

// u should come from C_V2_rtrvhd, because u[14], the block position, is written back as given; a
// wrong value cuts the element off from its data.
void C_V2_rplchh(V2PTR ptr, const uint16_t* u) {
  if (ptr.mno != C_V2_miamno() || !make_current(ptr.mno)) return;
  const uint16_t hp = ptr.hp;
  if (hp == 0 || hp >= MODEL_V2.munint || (hp - 1) % 6 != 0) return;
  // u does not carry the area bits, so they are taken from the stored header; losing them would
  // send later reads to area 1.
  const uint16_t area = uint16_t(hi(vgk_v2_word(0, hp)) & 0xC000);
  const uint32_t b0 = (u[4] & 0x7Fu) | (u[12] ? 0x80u : 0);
  const uint32_t b1 = (u[1] & 0x1Fu) | (u[11] ? 0x20u : 0) | (u[10] ? 0x40u : 0) | (u[2] ? 0x80u : 0);
  vgk_v2_put(0, hp, pack(b0 | b1 << 8, (u[0] & 0x3FFFu) | area));
  vgk_v2_put(0, hp + 1, int32_t((u[3] & 0xFFu) | (u[5] & 0xFFu) << 8 | (u[7] & 0xFFu) << 16 | (u[6] & 0xFFu) << 24));
  vgk_v2_put(0, hp + 2, pack(u[8], u[13]));
  vgk_v2_put(0, hp + 3, pack(u[9], u[14]));
  vgk_v2_put(0, hp + 4, pack(u[15], u[16]));
  vgk_v2_put(0, hp + 5, pack(u[17], u[18]));
}

void C_V2_rplchd(V2PTR ptr, const uint16_t* u) { C_V2_rplchh(ptr, u); }

// Counts unused header places plus the free chain. With mhamax 65000 and munint 43, 64957 / 6
// gives 10826 new headers. dnum[0] to dnum[3] are the free words of areas 1 to 4.
void C_V2_chkrest(int32_t* hnum, int32_t* dnum) {
  int32_t free_headers = MODEL_V2.mhamax > MODEL_V2.munint ? (MODEL_V2.mhamax - MODEL_V2.munint) / 6 : 0;
  // The free chain, bounded by the number of headers it could hold.
  uint16_t h = MODEL_V2.mfree;
  // A free header links to the next one through the high half of its first word, and the chain
  // ends at munint. The count limit stops a chain that loops.
  for (int32_t n = 0; h != MODEL_V2.munint && h != 0 && h < MODEL_V2.munint && n <= MODEL_V2.munint / 6; ++n) {
    ++free_headers;
    h = hi(vgk_v2_word(0, h));
  }
  *hnum = free_headers;
  const uint16_t limits[4] = {MODEL_V2.mdamax, MDL3D_V2.mdamax2, MDL3D_V2.mdamax3, MDL3D_V2.mdamax4};
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t used = vgk_v2_used(k + 1);
    // Room is bounded by the allocation too (areas 3 and 4 have none).
    const int32_t cap = std::min<int32_t>(limits[k], vgk_v2_words(k + 1) + 1);
    dnum[k] = limits[k] && cap > used ? cap - used : 0;
  }
}

// Creates an element with a zeroed block in the current image and returns 100 if no header or area
// has room. length includes the block's first word, so n words of data need n + 1; the caller
// fills them afterwards.
int16_t C_V2_stodata(const uint16_t* header, int32_t length, V2PTR* ptr) {
  int32_t hnum = 0, dnum[4] = {};
  C_V2_chkrest(&hnum, dnum);
  if (hnum <= 0 || length < 1) return 100;
  int32_t area = -1;
  for (int32_t k = 0; k < 4 && area < 0; ++k)
    if (dnum[k] > length) area = k;
  if (area < 0) return 100;
  uint16_t hp;
  if (MODEL_V2.mfree != MODEL_V2.munint) {
    hp = MODEL_V2.mfree;
    // The link must be read before the new header overwrites the word that holds it.
    MODEL_V2.mfree = hi(vgk_v2_word(0, hp));
  } else {
    hp = MODEL_V2.munint;
    MODEL_V2.munint = uint16_t(MODEL_V2.munint + 6);
    // Moves along with munint to keep the rule that equal values mean an empty chain.
    MODEL_V2.mfree = MODEL_V2.munint;
  }
  const int32_t at = vgk_v2_used(area + 1);
  const uint32_t b1 = (header[1] & 0x1Fu) | (header[2] ? 0x80u : 0);
  // header[4] is stored with all eight bits and header[10] to header[12] are ignored, unlike in
  // C_V2_rplchh, which builds bit 7 from u[12].
  vgk_v2_put(0, hp, pack((header[4] & 0xFFu) | b1 << 8, (header[0] & 0x3FFFu) | uint32_t(area) << 14));
  vgk_v2_put(0, hp + 1,
             int32_t((header[3] & 0xFFu) | (header[5] & 0xFFu) << 8 | (header[7] & 0xFFu) << 16 |
                     (header[6] & 0xFFu) << 24));
  vgk_v2_put(0, hp + 2, 0);
  vgk_v2_put(0, hp + 3, pack(0, uint32_t(at)));
  vgk_v2_put(0, hp + 4, 0);
  vgk_v2_put(0, hp + 5, 0);
  // The length and back pointer that data_block checks; without them the new element would read as
  // having no data.
  vgk_v2_put(area + 1, at, pack(uint32_t(length), hp));
  for (int32_t k = 1; k < length; ++k) vgk_v2_put(area + 1, at + k, 0);
  const uint16_t next = uint16_t(at + length);
  switch (area) {
    case 0: MODEL_V2.mdatao = next; break;
    case 1: MDL3D_V2.mdatao2 = next; break;
    case 2: MDL3D_V2.mdatao3 = next; break;
    default: MDL3D_V2.mdatao4 = next; break;
  }
  *ptr = {MD_V2.cmno, hp};
  return 0;
}

}  // extern "C"
