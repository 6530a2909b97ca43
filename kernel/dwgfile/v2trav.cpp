// Traversal of version-2 images: the list of images to walk, the saved
// traversal options, and the element walk (class by class, container by
// container, view by view, image by image).
//
// Writes MIMG1_V2 traversal options, MODEL_V2 mtravs/mwhich/travsv/mcurv/
// mcurd and TRVSV_V2. The structure elements come from files: every pointer
// is checked against the header area before it is followed, and a chain
// that leaves the container ends that container.
#include "dwgfile.h"
#include "v2v3.h"
#include <algorithm>
#include <cstring>

namespace {

// Bounds the image table loops, the saved id arrays and the image list alike, so an array passed
// to C_V2_migtrv needs room for this many numbers.
constexpr int kSlots = 25;

struct TravOptions {
  int16_t tropt, trrev, trsho, trnid, trmid[kSlots];
};
TravOptions g_stack[50];
int g_depth = 0;

// Walk state kept between calls.
int16_t g_list[kSlots];
int16_t g_count = 0;
// Identifier of the view the walk began in. Header pointers differ from image to image, so
// C_V2_nexte finds the matching view in later images by this identifier.
char g_view_id[2] = {};
// View and detail at the start of the walk in one image, set by C_V2_nexte2 on a call with a zero
// element; the start view ends the round of views and is made current again afterwards.
uint16_t g_start_view = 0, g_start_detail = 0;

uint16_t lo(int32_t w) { return uint16_t(uint32_t(w) & 0xFFFFu); }
uint16_t hi(int32_t w) { return uint16_t(uint32_t(w) >> 16); }

// Headers are six words long and word 1 starts the first, so valid pointers are 1, 7, 13 and so on
// below the used length.
bool valid_hp(uint32_t hp) { return hp != 0 && hp < MODEL_V2.munint && (hp - 1) % 6 == 0; }

// Halfword h of element hp's data block (0 outside the block).
int32_t blk_half(uint16_t hp, int32_t h) {
  if (!valid_hp(hp) || h < 0) return 0;
  const int32_t area = 1 + (hi(vgk_v2_word(0, hp)) >> 14);
  const int32_t at = hi(vgk_v2_word(0, hp + 3));
  if (at == 0) return 0;
  const int32_t head = vgk_v2_word(area, at);
  // The block must name hp as its owner, and the halfword must lie within its length. Halfwords
  // count from 0 at the head word: 0 is the length, 1 the owner, and 3 the high half of the second
  // word.
  if (hi(head) != hp || h / 2 >= lo(head)) return 0;
  const int32_t w = vgk_v2_word(area, at + h / 2);
  return (h & 1) ? hi(w) : lo(w);
}

// The next element in the chain, from the high half of the sixth header word; the last element of
// a class points back to its container.
uint16_t down_of(uint16_t hp) { return hi(vgk_v2_word(0, hp + 5)); }

uint16_t view_list() { return uint16_t(blk_half(1, 2)); }
uint16_t detail_list() { return uint16_t(blk_half(1, 3)); }

// Number of entries of the view list.
int32_t view_count(uint16_t vl) {
  if (!valid_hp(vl)) return 0;
  const int32_t area = 1 + (hi(vgk_v2_word(0, vl)) >> 14);
  const int32_t at = hi(vgk_v2_word(0, vl + 3));
  const int32_t len = at ? lo(vgk_v2_word(area, at)) : 0;
  // Each word after the head is one view: its identifier in the low half, its header pointer in
  // the high half. A block of 4 words therefore lists 3 views.
  return len > 1 ? len - 1 : 0;
}

}  // namespace

extern "C" {

// Stack of traversal options: 0 empties it without restoring anything, 1 saves the current
// options, any other value restores the last saved. Returns 1 when the stack is full on saving or
// empty on restoring.
int16_t C_V2_mistrv(int16_t opt) {
  if (opt == 0) {
    g_depth = 0;
    return 0;
  }
  if (opt == 1) {
    if (g_depth >= 50) return 1;
    TravOptions& t = g_stack[g_depth++];
    t.tropt = MIMG1_V2.tropt;
    t.trrev = MIMG1_V2.trrev;
    t.trsho = MIMG1_V2.trsho;
    t.trnid = MIMG1_V2.trnid;
    std::memcpy(t.trmid, MIMG1_V2.trmid, sizeof t.trmid);
    return 0;
  }
  if (g_depth == 0) return 1;
  const TravOptions& t = g_stack[--g_depth];
  MIMG1_V2.tropt = t.tropt;
  MIMG1_V2.trrev = t.trrev;
  MIMG1_V2.trsho = t.trsho;
  MIMG1_V2.trnid = t.trnid;
  std::memcpy(MIMG1_V2.trmid, t.trmid, sizeof t.trmid);
  return 0;
}

int16_t C_V2_mitrvs(int16_t iopt, int16_t irev, int16_t isho, int16_t nid, const int16_t* mida) {
  MIMG1_V2.tropt = iopt;
  MIMG1_V2.trrev = irev;
  MIMG1_V2.trsho = isho;
  nid = int16_t(std::clamp<int>(nid, 0, kSlots));
  MIMG1_V2.trnid = nid;
  // Slots past nid are zeroed too, so no ids of an earlier, longer list remain.
  for (int i = 0; i < kSlots; ++i) MIMG1_V2.trmid[i] = i < nid && mida ? mida[i] : 0;
  return 0;
}

// Collects image numbers from the sources the option bits select, then from the listed ids, and
// sorts them by key. Kind 2 with priority 5 gives 2005 and so precedes kind 3 with priority 0, at
// 3000. Returns 9 when no image qualifies.
int16_t C_V2_migtrv(int16_t* num, int16_t* mnoa) {
  int32_t key[kSlots];
  int n = 0;
  auto listed = [&](int16_t mno) {
    for (int i = 0; i < n; ++i)
      if (mnoa[i] == mno) return true;
    return false;
  };
  auto add = [&](int e, int32_t k) {
    const MIMG2_V2_ENTRY& s = MIMG2_V2[e - 1];
    // The first source to add an image fixes its key: the active image keeps 1000 even if a later
    // bit selects it again.
    if (s.mno == 0 || listed(s.mno) || n >= kSlots) return;
    // A trsho of 2 accepts every image; any other value must equal the image's own msho.
    if (MIMG1_V2.trsho != 2 && MIMG1_V2.trsho != s.msho) return;
    mnoa[n] = s.mno;
    key[n++] = k;
  };
  const int16_t opt = MIMG1_V2.tropt;
  if ((opt & 1) && MIMG1_V2.nact == 1 && MIMG1_V2.actno >= 1 && MIMG1_V2.actno <= kSlots) add(MIMG1_V2.actno, 1000);
  if (opt & 2)
    for (int e = 1; e <= kSlots; ++e)
      if (MIMG2_V2[e - 1].mkind == 2) add(e, 2000 + MIMG2_V2[e - 1].mprty);
  if (opt & 4)
    for (int e = 1; e <= kSlots; ++e)
      if (MIMG2_V2[e - 1].mkind == 3) add(e, 3000 + MIMG2_V2[e - 1].mprty);
  if ((opt & 8) && MIMG1_V2.curno >= 1 && MIMG1_V2.curno <= kSlots) {
    const MIMG2_V2_ENTRY& s = MIMG2_V2[MIMG1_V2.curno - 1];
    add(MIMG1_V2.curno, s.mkind * 1000 + s.mprty);
  }
  for (int i = 0; i < MIMG1_V2.trnid && i < kSlots; ++i) {
    const int16_t e = C_V2_minmid(MIMG1_V2.trmid[i]);
    if (e) add(e, MIMG2_V2[e - 1].mkind * 1000 + MIMG2_V2[e - 1].mprty);
  }
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (key[j] < key[i]) {
        std::swap(key[i], key[j]);
        std::swap(mnoa[i], mnoa[j]);
      }
  if (MIMG1_V2.trrev == 1 && n >= 2) std::reverse(mnoa, mnoa + n);
  *num = int16_t(n);
  return n == 0 ? 9 : 0;
}

void C_V2_gettrv(uint16_t* list, uint16_t* view, uint16_t* which) {
  std::memcpy(list, MODEL_V2.mtravs, sizeof MODEL_V2.mtravs);
  *view = MODEL_V2.travsv;
  *which = MODEL_V2.mwhich;
}

void C_V2_rstrvs() {
  // Classes 1 to 7 in order; the closing 0 is what stops the class loop in C_V2_nextee.
  for (int k = 0; k < 8; ++k) MODEL_V2.mtravs[k] = uint16_t(k < 7 ? k + 1 : 0);
  MODEL_V2.travsv = 0;
}

void C_V2_settrv(const uint16_t* list, uint16_t view, uint16_t which) {
  if (list[0] == 0) C_V2_rstrvs();
  else std::memcpy(MODEL_V2.mtravs, list, sizeof MODEL_V2.mtravs);
  // Must follow the list, because C_V2_rstrvs clears travsv.
  MODEL_V2.travsv = view;
  if (which >= 1 && which <= 8) MODEL_V2.mwhich = which;
}

void C_V2_sttrvs(int16_t i1, int16_t i2, int16_t i3, int16_t i4, int16_t i5, int16_t i6, int16_t i7, int16_t i8,
                 int16_t view) {
  const int16_t l[8] = {i1, i2, i3, i4, i5, i6, i7, i8};
  for (int k = 0; k < 8; ++k) MODEL_V2.mtravs[k] = uint16_t(l[k]);
  MODEL_V2.travsv = uint16_t(view);
}

// Saves (1) and restores (2) the class list, view and position on a stack of ten levels; 0 drops
// all levels. Saving at a full stack or restoring from an empty one does nothing.
void C_V2_rsttrv(int16_t option) {
  int16_t& lv = TRVSV_V2.level;
  if (option == 0) {
    lv = 0;
  } else if (option == 1) {
    if (lv >= 10) return;
    std::memcpy(TRVSV_V2.trvlst[lv], MODEL_V2.mtravs, sizeof MODEL_V2.mtravs);
    TRVSV_V2.view[lv] = MODEL_V2.travsv;
    TRVSV_V2.which[lv] = MODEL_V2.mwhich;
    ++lv;
  } else if (option == 2) {
    if (lv <= 0) return;
    --lv;
    std::memcpy(MODEL_V2.mtravs, TRVSV_V2.trvlst[lv], sizeof MODEL_V2.mtravs);
    MODEL_V2.travsv = TRVSV_V2.view[lv];
    MODEL_V2.mwhich = TRVSV_V2.which[lv];
  }
}

void C_V2_getvdt(int16_t* vord, V2PTR* vptr) {
  vptr->mno = C_V2_micmno();
  *vord = MODEL_V2.mcurd != 0 ? 1 : 0;
  // An active detail takes precedence over the current view.
  vptr->hp = *vord ? MODEL_V2.mcurd : MODEL_V2.mcurv;
}

void C_V2_activd(int16_t onoff, V2PTR dtl) {
  if (C_V2_micrnt(dtl.mno) != 0) return;
  MODEL_V2.mcurd = onoff ? dtl.hp : 0;
}

// Finds the position in the class list whose class ends with this element. Class c keeps its first
// element in halfword 3c - 1 of the container and its last in 3c, so class 2 uses 5 and 6. Without
// a match the position becomes 8, which ends the walk once the caller steps on.
void C_V2_chkmwh(uint16_t container, uint16_t element) {
  for (int k = 0; k < 8; ++k) {
    const int32_t c = MODEL_V2.mtravs[k];
    if (c >= 1 && c <= 8 && blk_half(container, 3 * c) == element) {
      MODEL_V2.mwhich = uint16_t(k + 1);
      return;
    }
  }
  MODEL_V2.mwhich = 8;
}

void C_V2_nextee(V2PTR previous, V2PTR* next) {
  *next = {0, 0};
  const uint16_t cont = MODEL_V2.mcurd ? MODEL_V2.mcurd : MODEL_V2.mcurv;
  if (!valid_hp(cont)) return;
  if (previous.hp == 0) {
    MODEL_V2.mwhich = 1;
  } else {
    const uint16_t cand = down_of(previous.hp);
    // Anything but the container is either the next element of the same class or an invalid
    // pointer, which ends the walk with a zero result.
    if (cand != cont) {
      if (valid_hp(cand)) *next = {C_V2_micmno(), cand};
      return;
    }
    // The position is worked out again from the last element, not taken from the previous call. If
    // that element ends class 1 at position 1, the search goes on at position 2.
    C_V2_chkmwh(cont, previous.hp);
    ++MODEL_V2.mwhich;
  }
  while (MODEL_V2.mwhich >= 1 && MODEL_V2.mwhich <= 8 && MODEL_V2.mtravs[MODEL_V2.mwhich - 1] != 0) {
    const int32_t c = MODEL_V2.mtravs[MODEL_V2.mwhich - 1];
    const uint16_t first = c <= 8 ? uint16_t(blk_half(cont, 3 * c - 1)) : 0;
    // An empty class points back to the container and is passed over, as is a first pointer that
    // is not a valid header.
    if (first != cont && valid_hp(first)) {
      *next = {C_V2_micmno(), first};
      return;
    }
    ++MODEL_V2.mwhich;
  }
}

void C_V2_nextv(V2PTR view, V2PTR* next, char* identifier) {
  if (view.mno != 0 && C_V2_micrnt(view.mno) != 0) {
    *next = {0, 0};
    return;
  }
  const uint16_t vl = view_list();
  const int32_t n = view_count(vl);
  *next = {0, 0};
  if (n == 0) return;
  int32_t at = -1;
  for (int32_t k = 0; k < n && at < 0; ++k)
    if (view.hp != 0 && blk_half(vl, 2 * (k + 1) + 1) == view.hp) at = k;
  // Wraps to the first view after the last one, and also starts there when the given view is zero
  // or not in the list.
  const int32_t k = (at < 0 || at + 1 >= n) ? 0 : at + 1;
  *next = {C_V2_micmno(), uint16_t(blk_half(vl, 2 * (k + 1) + 1))};
  const uint16_t id = uint16_t(blk_half(vl, 2 * (k + 1)));
  if (identifier) std::memcpy(identifier, &id, 2);
}

// Option 1 looks up a view by its two-byte identifier; any other option looks up the identifier by
// the view's header pointer. iret stays 1 when nothing matches.
void C_V2_vuid(int16_t option, char* identifier, V2PTR* view, int16_t* iret) {
  *iret = 1;
  const uint16_t vl = view_list();
  const int32_t n = view_count(vl);
  for (int32_t k = 0; k < n; ++k) {
    const uint16_t id = uint16_t(blk_half(vl, 2 * (k + 1)));
    const uint16_t hp = uint16_t(blk_half(vl, 2 * (k + 1) + 1));
    if (option == 1) {
      uint16_t want = 0;
      std::memcpy(&want, identifier, 2);
      if (id == want) {
        *view = {C_V2_micmno(), hp};
        *iret = 0;
        return;
      }
    } else if (hp == view->hp) {
      std::memcpy(identifier, &id, 2);
      *iret = 0;
      return;
    }
  }
}

void C_V2_dcheck(int16_t* number, V2PTR* detail, int16_t* err) {
  *err = 1;
  const uint16_t dl = detail_list();
  const int32_t n = valid_hp(dl) ? blk_half(dl, 2) : 0;
  const int16_t want = *number;
  // With details in slots 1 and 4 alone, -2 returns the count 2, while -1 returns the highest used
  // number, 4, and its detail. An empty list gives number 0 and leaves err at 1.
  if (want == -1 || want == -2) {
    *number = 0;
    int32_t count = 0, top = 0;
    for (int32_t k = 1; k <= n; ++k)
      if (blk_half(dl, k + 2) != 0) {
        ++count;
        top = k;
      }
    if (count == 0) return;
    if (want == -2) {
      *number = int16_t(count);
    } else {
      *number = int16_t(top);
      *detail = {C_V2_micmno(), uint16_t(blk_half(dl, top + 2))};
    }
    *err = 0;
    return;
  }
  if (want < 1 || want > n) return;
  const uint16_t hp = uint16_t(blk_half(dl, want + 2));
  if (hp == 0) return;
  *detail = {C_V2_micmno(), hp};
  *err = 0;
}

void C_V2_nexte2(V2PTR previous, V2PTR* next) {
  if (previous.hp == 0) {
    g_start_view = MODEL_V2.mcurv;
    g_start_detail = MODEL_V2.mcurd;
  }
  C_V2_nextee(previous, next);
  if (next->hp != 0) return;
  // An active detail is walked alone, and a zero travsv confines the walk to the current view.
  if (MODEL_V2.mcurd != 0 || MODEL_V2.travsv == 0) return;
  // Round the view list once, from the view after the current one.
  const int32_t views = view_count(view_list());
  for (int32_t k = 0; k < views; ++k) {
    V2PTR v{};
    C_V2_nextv(V2PTR{C_V2_micmno(), MODEL_V2.mcurv}, &v, nullptr);
    if (v.hp == 0 || v.hp == g_start_view) {
      MODEL_V2.mcurv = g_start_view;
      *next = {0, 0};
      return;
    }
    MODEL_V2.mcurv = v.hp;
    // Calls C_V2_nextee directly, since C_V2_nexte2 with a zero element would overwrite the start
    // view that ends this round.
    C_V2_nextee(V2PTR{C_V2_micmno(), 0}, next);
    if (next->hp != 0) return;
  }
  MODEL_V2.mcurv = g_start_view;
  *next = {0, 0};
}

// Walks all listed images. A zero element builds the list and starts at its first image; later
// calls find their place by the image number of the previous element, so the list must persist
// between calls.
void C_V2_nexte(V2PTR previous, V2PTR* next) {
  *next = {0, 0};
  if (MIMG1_V2.mmax == 1) {
    C_V2_nexte2(previous, next);
    return;
  }
  int pos = 0;
  if (previous.hp == 0) {
    if (C_V2_migtrv(&g_count, g_list) != 0) return;
    if (C_V2_micrnt(g_list[0]) != 0) return;
    int16_t vord = 0;
    V2PTR vp{};
    C_V2_getvdt(&vord, &vp);
    if (vord == 0 && MODEL_V2.travsv == 0) {
      int16_t iret = 1;
      C_V2_vuid(2, g_view_id, &vp, &iret);
      if (iret) return;
    }
    C_V2_mimuse(g_list[0]);
  } else {
    auto find = [&]() {
      for (int i = 0; i < g_count; ++i)
        if (g_list[i] == previous.mno) return i;
      return -1;
    };
    pos = find();
    // The previous element's image is not in the kept list, so the list is built once more before
    // giving up.
    if (pos < 0) {
      if (C_V2_migtrv(&g_count, g_list) != 0) return;
      pos = find();
      if (pos < 0) return;
    }
    if (C_V2_micrnt(g_list[pos]) != 0) return;
  }
  C_V2_nexte2(previous, next);
  while (next->hp == 0 && MODEL_V2.mcurd == 0 && ++pos < g_count) {
    if (C_V2_micrnt(g_list[pos]) != 0) {
      *next = {0, 0};
      return;
    }
    if (MODEL_V2.travsv == 0) {
      V2PTR v{};
      int16_t iret = 1;
      C_V2_vuid(1, g_view_id, &v, &iret);
      // An image without a view of that identifier is skipped; next is still zero, so the loop
      // moves on to the following image.
      if (iret) continue;
      MODEL_V2.mcurv = v.hp;
    }
    C_V2_mimuse(g_list[pos]);
    // The zero element makes C_V2_nexte2 record this image's own start view, so the view has to be
    // set before this call.
    C_V2_nexte2(V2PTR{g_list[pos], 0}, next);
  }
}

}  // extern "C"
