// Element storage: the general store with its defaults, temporary elements,
// the inheriting store, directory elements, block enlargement and the
// enlargement of the model header's block.
//
// Reads and writes MODEL (mdatao, mfree, munint, mname), the current
// model's areas, MODAL.mdcolr; reads MODAL, LWLS2, COLR, IUEVG, PARTSC1.
// Invariants:
//   1. Nothing is allocated in the model (header, data words, name) before
//      the room check has passed and the type, owner and class chain have
//      been found valid; a refused store leaves mdatao, mfree, munint and
//      mname as they were.
//   2. Stores append: the header comes from the free list or munint, the
//      block from mdatao, the chain link from the class tail; O(1) per
//      element apart from copying its payload.
//   3. The store-through flag is 0 after every store, whatever its outcome.
//   4. A watch of stored elements (vgk_crt_watch) hears of every element
//      linked into a class chain, once, right after it is linked.
//   5. Every header given to an element of the model whose log of touched
//      headers is kept is noted there; the log holds at most as many
//      headers as the model has (64 more), else none and says so.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "neighbour_svc.h"
#include "subcore.h"
#include "v2v3.h"
#include "vgparams.h"
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

static int32_t mfull_through;  // store-through flag: room checks ignore limits

int32_t C_mgcrt_mflthrou(int32_t iopt) {
  if (iopt == 0 || iopt == 1) {
    mfull_through = iopt;
    return iopt;
  }
  return mfull_through;
}

static uint32_t crt_headers_taken = 0;

uint32_t vgk_crt_headers_taken() { return crt_headers_taken; }

static VgkStoredWatch crt_watch_fn = nullptr;

static uint32_t crt_parametric_changes = 0;

uint32_t vgk_parametric_changes() { return crt_parametric_changes; }

void vgk_crt_note_parametric() { ++crt_parametric_changes; }

static void crt_note_type(int32_t type) {
  if (type == ELM_PARAMETER_TABLE || type == ELM_CONTOUR) vgk_crt_note_parametric();
}

// The log of touched headers: its model and content serial (0: none), and
// whether it let headers go.
static int32_t crt_log_mno = 0;
static uint32_t crt_log_serial = 0;
static bool crt_log_lost = false;
static std::vector<int32_t> crt_log;

void vgk_crt_log_start(int32_t mno) {
  crt_log.clear();
  crt_log_lost = false;
  crt_log_mno = vgk_model_valid(mno) ? mno : 0;
  crt_log_serial = vgk_model_serial(crt_log_mno);
}

bool vgk_crt_log_take(int32_t mno, std::vector<int32_t>* headers) {
  headers->clear();
  const bool told = mno != 0 && mno == crt_log_mno && crt_log_serial == vgk_model_serial(mno) && !crt_log_lost;
  if (told) headers->swap(crt_log);
  vgk_crt_log_start(mno);
  return told;
}

void vgk_crt_log_note(int32_t mno, int32_t hp) {
  if (mno != crt_log_mno || crt_log_lost || !vgk_model_valid(mno)) return;
  // More than the model's headers: a pass walks them all at less cost.
  const int32_t munint = mno == MD.cmno ? MODEL.munint : MD.mddir[mno - 1].mimgr->munint;
  const size_t most = size_t(std::max(munint, int32_t(0)) / 12) + 64;
  if (crt_log.size() >= most) {
    crt_log_lost = true;
    std::vector<int32_t>().swap(crt_log);
    return;
  }
  try {
    crt_log.push_back(hp);
  } catch (const std::bad_alloc&) {
    crt_log_lost = true;
    std::vector<int32_t>().swap(crt_log);
  }
}

VgkStoredWatch vgk_crt_watch(VgkStoredWatch watch) {
  const VgkStoredWatch before = crt_watch_fn;
  crt_watch_fn = watch;
  return before;
}

int64_t vgk_free_list_headers(int64_t limit) {
  // The next header of the list, 0 where it ends.
  const auto next = [](int32_t hp) {
    const int32_t link = vgk_h4(hp);
    return vgk_is_free_hp(link) ? link : 0;
  };
  const int32_t first = vgk_is_free_hp(MODEL.mfree) ? MODEL.mfree : 0;
  if (first == 0 || limit <= 0) return 0;
  // Header k of the walk (first being header 0) is met by `slow` at step k
  // and by `fast` at step k / 2. Where the list ends, `fast` meets its end
  // first; where it loops, the two meet within as many steps as it has
  // headers before its first repeat. Neither within `limit` steps: it has
  // more than `limit`.
  int32_t slow = first, fast = first;
  for (int64_t step = 1; step <= limit; ++step) {
    slow = next(slow);
    for (int64_t k = 2 * step - 1; k <= 2 * step; ++k) {
      fast = next(fast);
      if (fast == 0) return std::min(k, limit);
    }
    if (slow != fast) continue;
    // A loop: `before` headers lead to its first header, and it holds `loop`.
    int64_t before = 0, loop = 1;
    for (int32_t a = first, b = slow; a != b; ++before) a = next(a), b = next(b);
    for (int32_t b = next(slow); b != slow; ++loop) b = next(b);
    return std::min(before + loop, limit);
  }
  return limit;
}

// Takes a header from the free list, or a never-used one, by the list's
// rule (vgk_free_list_headers): where the list names anything but a free
// header it has not named before (a live element, a word out of range, a
// header it handed out before, through a loop) it is given up, and new
// headers come from munint, so that no element of the model is ever
// written over. The headers it still held are lost until a compaction.
static int32_t crt_take_header() {
  ++crt_headers_taken;
  const int64_t listed = vgk_free_list_headers(2);
  if (listed == 0) {
    const int32_t fresh = MODEL.munint;
    MODEL.munint += 12;
    MODEL.mfree = MODEL.munint;
    return fresh;
  }
  const int32_t hp = MODEL.mfree;
  MODEL.mfree = listed == 2 ? vgk_h4(hp) : MODEL.munint;
  return hp;
}

// A header just taken for a new element of the current model.
static int32_t crt_new_header(int32_t type) {
  const int32_t hp = crt_take_header();
  crt_note_type(type);
  vgk_crt_log_note(MD.cmno, hp);
  return hp;
}

static void crt_write_header(int32_t hp, const int32_t w[HW_WORDS]) {
  for (int32_t k = 0; k < HW_WORDS; ++k) vgk_h4_put(hp + k, w[k]);
}

static int32_t crt_pack_word0(int32_t type, int32_t subtype, int32_t width) {
  const uint32_t lo = uint32_t(width + 256 * subtype) & 0xFFFFu;
  return int32_t(lo | (uint32_t(type & 0xFFFF) << 16));
}
static int32_t crt_pack_word1(int32_t end1, int32_t end2) {
  return int32_t(((uint32_t(end2) & 0xFFu) << 16) | ((uint32_t(end1) & 0xFFu) << 24));
}
static int32_t crt_pack_word2(int32_t style, int32_t colour) {
  return int32_t((uint32_t(style) & 0xFFFFu) | ((uint32_t(colour) & 0xFFFFu) << 16));
}

// Owner of new elements: a valid element with at least the 24 class-slot
// words in its payload; 0 when there is none.
static int32_t crt_owner() {
  int32_t o = MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
  if (C_parts_ckpartmd(1, MD.amno)) o = MODEL.stoelm_ph;
  if (!vgk_is_used_hp(o)) return 0;
  const int32_t a = vgk_h4(o + HW_DATA1);
  return (vgk_block_sane(a) && vgk_d4(a) >= 26 && vgk_d4(a + 1) == o) ? o : 0;
}

static bool crt_is_line_like(int32_t type, int32_t sub) {
  return ((type == ELM_LINE || type == ELM_ARC || type == ELM_MULTILINE) && sub == 0) || type == ELM_SPLINE;
}

void C_mgcrt_stoelm_l(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err) {
  const int32_t thru = mfull_through;
  *ptr = ELMPTR{0, 0};
  auto done = [&](int32_t e) {
    *err = e;
    mfull_through = 0;
  };
  if (!vgk_model_valid(MD.amno)) return done(VGK_E_INVALID);
  if (int32_t st = C_mltmi_micrnt(MD.amno); st != 0) return done(st);
  if (len < 0 || (len > 0 && !data)) return done(VGK_E_INVALID);
  if (len > VGK_AREA_MAX_WORDS) {
    C_subcore_msgflg(2);
    return done(VGK_E_FULL);
  }
  const bool temp = hdata[HD_TYPE] < 0;
  const int32_t mtype = C_sgldbl_qrymtype();

  // Room for one header and the block.
  if (C_mgqry_mfulckx(thru, 1, len + 2) != 0) {
    C_mgrpl_pack();
    if (C_mltmi_micrnt(MD.amno) != 0 || C_mgqry_mfulckx(thru, 1, len + 2) != 0) {
      C_subcore_msgflg(2);
      return done(VGK_E_FULL);
    }
  }

  // Owner, type and class chain, all checked before anything is taken.
  if (temp) hdata[HD_TYPE] = -hdata[HD_TYPE];
  const int32_t type = hdata[HD_TYPE];
  const int32_t cls = vgk_store_class(type);
  if (cls < 0) return done(-cls);
  const int32_t c = temp ? 8 : cls;
  const int32_t owner = crt_owner();
  if (owner == 0) return done(VGK_E_INVALID);
  const int32_t slot = vgk_h4(owner + HW_DATA1) + 2 + 3 * (c - 1);
  const int32_t head = vgk_d4(slot), tail = vgk_d4(slot + 1);
  if (head != owner && !(vgk_is_used_hp(head) && vgk_is_used_hp(tail))) return done(VGK_E_INVALID);

  if (thru == 0 && mtype != 3) {
    int32_t hl = 0, dls = 0, dld = 0;
    C_V2_mdlen1(type, hdata[HD_SUBTYPE], len, data, &hl, &dls, &dld);
    if (C_V2_v2acnt(mtype, 1, dls, dld) == 100) {
      C_subcore_msgflg(2);
      return done(VGK_E_FULL);
    }
  }

  // Allocate: header, block, name.
  const int32_t hp = crt_new_header(type);
  const int32_t a = MODEL.mdatao;
  MODEL.mdatao += len + 2;
  const int32_t nm = ++MODEL.mname;
  *name = nm;

  const int32_t sub = hdata[HD_SUBTYPE];
  const int32_t width = hdata[HD_WIDTH] != 0 ? hdata[HD_WIDTH] : MODAL.mdwdth;
  int32_t style = hdata[HD_STYLE];
  if (style == 0) {
    if (crt_is_line_like(type, sub)) style = LWLS2.mls2 > 0 ? LWLS2.mls2 : (LWLS2.mls2 == -1 ? 0 : MODAL.mdstyl);
    else if (type == ELM_BREAKLINE) style = MODAL.mdstyl;
    else if (type == ELM_HATCH) style = MODAL.mdstyl < 3 ? MODAL.mdstyl : 0;
  }
  int32_t end1 = hdata[HD_END1], end2 = hdata[HD_END2];
  if (style == 7 && type != ELM_USER_SET) end1 = end2 = 5;
  int32_t colour;
  if (COLR.clmod == 0) {
    colour = hdata[HD_COLOR];
    MODAL.mdcolr = 0;
  } else if (COLR.clmod == 1) {
    MODAL.mdcolr = COLR.clmdc;
    colour = MODAL.mdcolr;
  } else {
    colour = MODAL.mdcolr;
  }

  // The block (room is made above, so it lies inside the area).
  MD4D.base[a - 1] = len + 2;
  MD4D.base[a] = hp;
  if (len > 0) std::memcpy(&MD4D.base[a + 1], data, size_t(len) * sizeof(int32_t));

  // Link at the tail of the class chain; the list mark stays.
  int32_t up = owner;
  if (head == owner) {
    vgk_d4_put(slot, hp);
    vgk_d4_put(slot + 1, hp);
  } else {
    vgk_h4_put(tail + HW_DOWN, hp);
    vgk_d4_put(slot + 1, hp);
    up = tail;
  }
  const int32_t w[HW_WORDS] = {crt_pack_word0(type, sub, width), crt_pack_word1(end1, end2),
                               crt_pack_word2(style, colour), IUEVG.aplcode == 3 ? nm : 0, 0, owner, 0, a, 0, 0,
                               up, owner};
  crt_write_header(hp, w);
  *ptr = ELMPTR{MD.amno, hp};
  *err = 0;
  if (crt_watch_fn != nullptr) crt_watch_fn(MD.amno, hp, owner, c);

  if (hdata[HD_SHOW] == 1) C_mgrpl_setshob2(1, *ptr);
  if (LWLS2.mlw > 0 && hdata[HD_WIDTH] == 0 && style != 8 && crt_is_line_like(type, sub)) {
    const int32_t st = C_styl2_chgwdth(*ptr, LWLS2.mlw, LWLS2.mwidth, LWLS2.mendc);
    if (st != 0) {
      int32_t e2 = 0;
      C_mgers_erasee(*ptr, &e2);
      *ptr = ELMPTR{0, 0};
      return done(st);
    }
  }
  C_layer_setelm_curly(*ptr);
  if (!temp) C_mltmi_miattr(MD.amno, 8, 1);
  if (C_parts_gtctrfpa()) C_mgrpl_setinrfb(1, *ptr);
  mfull_through = 0;
}

void C_mgcrt_stoelm(int32_t* hdata, int32_t len, const void* data, int32_t* name, ELMPTR* ptr, int32_t* err) {
  if (len > VGK_AREA_MAX_WORDS / 2) len = VGK_AREA_MAX_WORDS;  // refused as too large below
  C_mgcrt_stoelm_l(hdata, 2 * len, static_cast<const int32_t*>(data), name, ptr, err);
}

void C_mgcrt_stoelt_l(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err) {
  C_mgoper_modset(1, 15);
  hdata[HD_TYPE] = -std::abs(hdata[HD_TYPE]);
  C_mgcrt_stoelm_l(hdata, len, data, name, ptr, err);
  if (hdata[HD_TYPE] < 0) hdata[HD_TYPE] = -hdata[HD_TYPE];
  if (*err == 0) C_mgrpl_setwrkb(1, *ptr);
  C_mgoper_modset(2, 15);
}

void C_mgcrt_stoelt(int32_t* hdata, int32_t len, const void* data, int32_t* name, ELMPTR* ptr, int32_t* err) {
  if (len > VGK_AREA_MAX_WORDS / 2) len = VGK_AREA_MAX_WORDS;
  C_mgcrt_stoelt_l(hdata, 2 * len, static_cast<const int32_t*>(data), name, ptr, err);
}

// Width-setting stack of C_stoelm_modsetx: one saved LWLS2.mlw per push
// that contains mask 2.
static int32_t modsetx_mlw[10];
static int32_t modsetx_level;

int32_t C_stoelm_modsetx(int32_t iopt, int32_t itype) {
  if (iopt == 1) {
    const int32_t saved = LWLS2.mlw;
    const int32_t st = C_mgoper_modset(1, itype);
    if (st != 0) return st;
    if (itype & 2) {
      if (modsetx_level < 10) modsetx_mlw[modsetx_level++] = saved;
      LWLS2.mlw = saved;
    }
    if (itype & 4) LWLS2.mlw = 0;
    return 0;
  }
  if (iopt == 2) {
    const int32_t st = C_mgoper_modset(2, itype);
    if ((itype & 2) && modsetx_level > 0) --modsetx_level;
    return st;
  }
  return C_mgoper_modset(iopt, itype);
}

static bool any_of(int32_t t, std::initializer_list<int32_t> l) {
  return std::find(l.begin(), l.end(), t) != l.end();
}

void C_mgcrt_stoelm_i(int32_t* hdata, int32_t len, const int32_t* data, int32_t* name, ELMPTR* ptr, int32_t* err) {
  const int32_t is = C_styl2_gtinhert(0), ip = C_styl2_gtinhert(1), iw = C_styl2_gtinhert(2),
                ic = C_styl2_gtinhert(3);
  const int32_t mt = C_sgldbl_qrymtype();
  const bool legacy = mt == 1 || mt == 2;
  const int32_t t = std::abs(hdata[HD_TYPE]);
  const int32_t sub = hdata[HD_SUBTYPE];
  const int32_t w0 = hdata[HD_WIDTH];
  int32_t R[8];
  std::memcpy(R, hdata, sizeof R);

  if (!is && !any_of(t, {ELM_DITTO, ELM_PART, ELM_HATCH, ELM_USER_SET, ELM_PARAM_DIM_SET, ELM_PARAM_DIM_SET_3032}) && !(t == ELM_SYMBOL && sub <= 6)) {
    if (!(t == ELM_COMPOUND && sub == 9)) R[HD_STYLE] = 0;
    if (hdata[HD_STYLE] == 7) R[HD_END1] = R[HD_END2] = 0;
  }
  const bool width_kept = any_of(t, {ELM_TEXT, ELM_PART, ELM_HATCH});
  if (!ip && w0 >= 0 && w0 <= 12 && !width_kept) R[HD_WIDTH] = 0;
  if (!iw && w0 == 100 && !width_kept) R[HD_WIDTH] = 0;
  if (!ic) R[HD_COLOR] = 0;
  if (legacy && any_of(t, {2, 3, 15, 21}) && R[HD_STYLE] >= 1 && R[HD_STYLE] <= 10 && R[HD_WIDTH] >= 1 &&
      R[HD_WIDTH] <= 12)
    R[HD_WIDTH] = 0;

  const bool A = (is && hdata[HD_STYLE] == 0) || (R[HD_WIDTH] >= 1 && R[HD_WIDTH] <= 12 && legacy);
  const bool B = (ip ? !(!iw && w0 == 100) : (iw && w0 == 100)) && !(R[HD_STYLE] == 2 && legacy);
  if (A) C_stoelm_modsetx(1, 3);
  if (B) C_stoelm_modsetx(1, 4);

  C_mgcrt_stoelm_l(R, len, data, name, ptr, err);
  if (*err != 0) {
    if (B) C_stoelm_modsetx(2, 4);
    if (A) C_stoelm_modsetx(2, 3);
    return;
  }
  if (B) {
    C_stoelm_modsetx(2, 4);
  } else if (t == ELM_COMPOUND && sub == 4 && LWLS2.mlw == 100 && ((!iw && w0 == 100) || (!ip && w0 == 0))) {
    (void)C_styl2_chgwdth(*ptr, 100, LWLS2.mwidth, LWLS2.mendc);
  } else if (any_of(t, {2, 3, 21}) && sub != 0) {
    (void)C_styl2_chgwdth(*ptr, LWLS2.mlw, LWLS2.mwidth, LWLS2.mendc);
  }
  if (A) {
    C_stoelm_modsetx(2, 3);
  } else if (!is && any_of(t, {2, 3, 21}) && sub != 0) {
    const int32_t style = LWLS2.mls2 > 0 ? LWLS2.mls2 : (LWLS2.mls2 == -1 ? 0 : MODAL.mdstyl);
    R[HD_STYLE] = style;
    C_mgrpl_chghls(*ptr, style);
  }
  if (ic) C_mgrpl_chghcolr(*ptr, R[HD_COLOR]);
  std::memcpy(hdata, R, sizeof R);
}

int32_t C_mgcrt_stodata(const int32_t* header, int32_t length, ELMPTR* ptr) {
  *ptr = ELMPTR{0, 0};
  if (length < 2 || length > VGK_AREA_MAX_WORDS) return VGK_E_INVALID;
  int32_t iret = 0;
  C_mgqry_mfulck2(1, length, &iret);
  if (iret != 0) return VGK_E_FULL;
  const int32_t mtype = C_sgldbl_qrymtype();
  if (mtype != 3 && C_V2_v2acnt(mtype, 1, length, length) == 100) return VGK_E_FULL;
  const int32_t hp = crt_new_header(header[HD_TYPE]);
  *ptr = ELMPTR{MD.cmno, hp};
  const int32_t a = MODEL.mdatao;
  const int32_t w[HW_WORDS] = {crt_pack_word0(header[HD_TYPE], header[HD_SUBTYPE], header[HD_WIDTH]),
                               crt_pack_word1(header[HD_END1], header[HD_END2]),
                               crt_pack_word2(header[HD_STYLE], header[HD_COLOR]), 0, 0, 0, 0, a, 0, 0, 0, 0};
  crt_write_header(hp, w);
  C_mgrpl_setshob(header[HD_SHOW], *ptr);
  MD4D.base[a - 1] = length;
  MD4D.base[a] = hp;
  std::memset(&MD4D.base[a + 1], 0, size_t(length - 2) * sizeof(int32_t));
  MODEL.mdatao += length;
  return 0;
}

int32_t C_mgcrt_expdata(int32_t iopt, ELMPTR ptr, int32_t explen, int32_t offset, int32_t* dptr) {
  *dptr = 0;
  if (iopt < 1 || iopt > 4 || !C_parts_modelm(ptr)) return VGK_E_INVALID;
  if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) return VGK_E_INVALID;
  if (explen < 0 || explen > VGK_AREA_MAX_WORDS) return VGK_E_INVALID;
  const int32_t hp = ptr.hp;
  if (vgk_elm_type(hp) == ELM_SYMBOL) vgk_crt_log_note(ptr.mno, hp);  // its words may move
  const int32_t hw = vgk_block_word(iopt);
  const int32_t a = vgk_h4(hp + hw);
  if (a != 0 && !vgk_block_sane(a)) return VGK_E_INVALID;
  if (iopt == 2 && a == 0) return VGK_E_INVALID;
  const int32_t L = a != 0 ? vgk_d4(a) : 0;
  const int32_t p = std::max(int32_t(0), std::min(offset, L - 2));
  const bool in_place = a != 0 && a + L == MODEL.mdatao;
  const int32_t need = a == 0 ? explen + 2 : (in_place ? explen : L + explen);
  int32_t iret = 0;
  C_mgqry_mfulck2(0, need, &iret);
  if (iret != 0) return VGK_E_FULL;
  const int32_t mtype = C_sgldbl_qrymtype();
  if (mtype != 3 && C_V2_v2acnt(mtype, 0, need, need) == 100) return VGK_E_FULL;
  if (iopt == 2 && vgk_elm_type(hp) == ELM_MODEL_HEADER) return C_adgtmodl(ptr, explen, offset);

  // Data word i; the room check above keeps every index below inside the area.
  auto D = [](int32_t i) -> int32_t& { return MD4D.base[i - 1]; };
  int32_t dp;
  if (a != 0) {
    dp = in_place ? a : MODEL.mdatao;
    if (!in_place) std::memcpy(&D(dp), &D(a), size_t(L) * sizeof(int32_t));
    const int32_t tail = L - 2 - p;  // payload words from p on
    std::memmove(&D(dp + 2 + p + explen), &D(dp + 2 + p), size_t(tail) * sizeof(int32_t));
    std::memset(&D(dp + 2 + p), 0, size_t(explen) * sizeof(int32_t));
    D(dp) = L + explen;
    D(dp + 1) = hp;
    if (in_place) {
      MODEL.mdatao += explen;
    } else {
      MODEL.mdatao += L + explen;
      D(a + 1) = 0;  // the old block is abandoned, its length kept
    }
  } else {
    dp = MODEL.mdatao;
    D(dp) = explen + 2;
    D(dp + 1) = hp;
    std::memset(&D(dp + 2), 0, size_t(explen) * sizeof(int32_t));
    MODEL.mdatao += explen + 2;
  }
  vgk_h4_put(hp + hw, dp);
  *dptr = dp;
  return 0;
}

int32_t C_adgtmodl(ELMPTR ptr, int32_t explen, int32_t offset) {
  if (offset < 35) return VGK_E_INVALID;
  if (C_mltmi_micrnt(ptr.mno) != 0 || ptr.hp != 1 || vgk_h4(1 + HW_DATA1) != 1 || !vgk_block_sane(1))
    return VGK_E_INVALID;
  const int32_t L = vgk_d4(1);
  const int64_t k64 = int64_t(offset) + explen - (L - 2);
  if (k64 <= 0) return 0;
  if (k64 > VGK_AREA_MAX_WORDS) return VGK_E_FULL;
  const int32_t k = int32_t(k64);
  int32_t iret = 0;
  C_mgqry_mfulck2(0, k, &iret);
  if (iret != 0) return VGK_E_FULL;
  auto D = [](int32_t i) -> int32_t& { return MD4D.base[i - 1]; };
  const int32_t behind = 1 + L;  // first word behind the model header's block
  std::memmove(&D(behind + k), &D(behind), size_t(MODEL.mdatao - behind) * sizeof(int32_t));
  std::memset(&D(behind), 0, size_t(k) * sizeof(int32_t));
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) {
    for (int32_t w : {HW_DATA2, HW_SET, HW_ATTRIB}) {
      const int32_t v = vgk_h4(hp + w);
      if (v != 0) vgk_h4_put(hp + w, v + k);
    }
    const int32_t d1 = vgk_h4(hp + HW_DATA1);
    if (d1 > 1) vgk_h4_put(hp + HW_DATA1, d1 + k);
  }
  D(1) += k;
  D(1 + 2 + 21) += k;  // model-header payload word 21: directory words
  MODEL.mdatao += k;
  return 0;
}
