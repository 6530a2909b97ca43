// Model header and directory-table updates of the active model: the
// directory words, model and user information, the version stamp, the
// dimension standard, the overlay, width and pattern tables, the colour
// element's words and the system-symbol table.
//
// Writes the model header (header pointer 1, block at data word 1) and the
// directory elements 3200, 3120, 3110, 3100 and 3004; reads MDINF, IUEVG
// and SYDTA.
// Invariants:
//   1. Nothing is written beyond a block: the model header is enlarged
//      before a directory word beyond it is set, a table is grown before a
//      longer rewrite, and counts read from a table are used only up to
//      the room of its block.
//   2. A table rewritten shorter leaves the words behind its new end as a
//      free block {length, 0} for the compaction.
//   3. Room shortages give 100 and leave the table as it was.
#include "elmtypes.h"
#include "merpl.h"
#include "entity_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "kzum.h"
#include "meqry.h"
#include "geometry_blocks.h"
#include "vgparams.h"
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kOverlayWords = 13;
constexpr int32_t kWidthWords = 3;
constexpr int32_t kWidthMaxEntries = 239;
constexpr int32_t kWidthGrowEntries = 10;
constexpr double kWidthMatch = 0.0009;  // drawing units: widths closer are the same entry
constexpr int32_t kPatternMaxWords = 250;
constexpr int32_t kColourFirstWords = 10;
constexpr int32_t kColourMinWords = 30;
constexpr int32_t kColourMaxWords = 1030;
constexpr int32_t kColourModeOffset = 27;
constexpr int32_t kModelHeaderStdWords = 35;  // payload words of a new model header

// Model-header payload word of the directory element of type gt written
// by C_merpl_setmdlh; -1 for other types.
int32_t setmdlh_word(int32_t gt) {
  switch (gt) {
    case ELM_PATTERN_TABLE: return VGK_DIR_PATTERNS;
    case ELM_COLOUR: return VGK_DIR_COLOUR;
    case ELM_WIDTH_TABLE: return VGK_DIR_WIDTHS;
    case ELM_OVERLAY_TABLE: return VGK_DIR_OVERLAY;
    case ELM_INSTANCE_2004: return VGK_DIR_2004;
    case ELM_WINDOW_SETTINGS: return VGK_DIR_WINDOW;
    case ELM_PLOT: return VGK_DIR_PLOT;
    case ELM_PARTS_LIST: return VGK_DIR_PARTS;
    case ELM_RASTER_LIST: return VGK_DIR_RASTERS;
    case ELM_LAYER_TABLE: return VGK_DIR_LAYERS;
    default: return -1;
  }
}

bool active_current() { return vgk_model_valid(MD.amno) && C_mltmi_micrnt(MD.amno) == 0; }

int32_t model_header_word(int32_t n) { return vgk_d4(1 + 2 + n); }

// Writes payload word w of the current model's header, enlarging the
// header's block first when w lies beyond it (an older model header).
int32_t put_header_word(int32_t w, int32_t v) {
  const int32_t plen = entity_payload_len(1);
  if (vgk_h4(1 + HW_DATA1) != 1 || plen < 0) return VGK_E_INVALID;
  if (w >= plen) {
    int32_t dp = 0;
    const int32_t explen = std::max(int32_t(0), w + 1 - kModelHeaderStdWords);
    if (int32_t st = C_mgcrt_expdata(2, ELMPTR{MD.cmno, 1}, explen, kModelHeaderStdWords, &dp); st != 0) return st;
  }
  return vgk_d4_put(1 + 2 + w, v) ? 0 : VGK_E_FULL;
}

// A directory table of the current model: pointer, block address and
// payload length; false when the directory names none.
struct Table {
  ELMPTR e{0, 0};
  int32_t a = 0, plen = 0;
};
bool find_table(int32_t gt, Table* t) {
  if (C_meqry_getmdlh(gt, &t->e) != 0) return false;
  t->a = vgk_h4(t->e.hp + HW_DATA1);
  if (!vgk_block_sane(t->a) || vgk_d4(t->a + 1) != t->e.hp) return false;
  t->plen = vgk_d4(t->a) - 2;
  return true;
}

// Rewrites table gt as the r words given, creating it (and its directory
// word) when missing. 1 no current model, 100 no room.
int32_t table_rewrite(int32_t gt, int32_t r, const int32_t* words) {
  if (!active_current()) return VGK_E_INVALID;
  Table t;
  int32_t old = r;
  if (!find_table(gt, &t)) {
    const int32_t header[8] = {gt, 0, 0, 0, 0, 0, 0, 0};
    if (C_mgcrt_stodata(header, r + 2, &t.e) != 0) return VGK_E_FULL;
    if (C_merpl_setmdlh(gt, t.e) != 0) return VGK_E_FULL;
  } else {
    old = t.plen;
    if (t.plen < r) {
      int32_t dp = 0;
      if (C_mgcrt_expdata(2, t.e, r - t.plen, t.plen, &dp) != 0) return VGK_E_FULL;
    }
  }
  const int32_t a = vgk_h4(t.e.hp + HW_DATA1);
  vgk_d4_put(a, r + 2);
  vgk_d4_put(a + 1, t.e.hp);
  for (int32_t k = 0; k < r; ++k) vgk_d4_put(a + 2 + k, words[k]);
  if (old > r) entity_free_words(a + 2 + r, old - r);
  C_mltmi_miattr(MD.amno, 8, 1);
  return 0;
}

double width_at(int32_t a, int32_t k) { return vgk_d8(a + 2 + kWidthWords * k + 1); }

}  // namespace

int32_t C_merpl_setmdlh(int32_t gt, ELMPTR ptr) {
  const int32_t w = setmdlh_word(gt);
  if (w < 0 || !active_current()) return VGK_E_INVALID;
  return put_header_word(w, ptr.hp);
}

int32_t C_merpl_setmdinf(const char* dwginf) {
  if (!active_current()) return VGK_E_INVALID;
  int32_t w[18];
  std::memcpy(w, dwginf, sizeof w);
  return C_mgrpl_replce_l(ELMPTR{MD.amno, 1}, 18, 3, w);
}

// Payload words 1-2, the double C_meqry_getupi reads.
void C_merpl_setupi(double upi) {
  if (!active_current() || vgk_h4(1 + HW_DATA1) != 1 || entity_payload_len(1) < 3) return;
  (void)vgk_d8_put(1 + 2 + 1, upi);
}

int32_t C_merpl_verson(int32_t* flg) {
  if (!active_current()) return VGK_E_INVALID;
  char saved[36];
  std::memcpy(saved, MDINF.c, sizeof saved);
  if (IUEVG.iue_mode != 0) MDINF.c[18] = 'A';
  char stamp[64];
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t w = model_header_word(3 + k);
    std::memcpy(stamp + 4 * k, &w, 4);
  }
  int32_t st = 0;
  if (*flg == 1 || *flg == 2) {
    if (*flg == 2) {
      std::memcpy(stamp, MDINF.c, 32);
      std::memset(stamp + 32, ' ', 32);
    } else {
      std::memcpy(stamp + 32, MDINF.c, 32);
    }
    int32_t words[16];
    std::memcpy(words, stamp, sizeof words);
    st = C_mgrpl_replce_l(ELMPTR{MD.amno, 1}, 16, 3, words);
  } else {
    const bool first = std::memcmp(stamp, MDINF.c, 32) == 0;
    const bool second = std::memcmp(stamp + 32, MDINF.c, 32) == 0;
    *flg = (first || second) ? 0 : 1;
  }
  std::memcpy(MDINF.c, saved, sizeof saved);
  return st;
}

int32_t C_merpl_setdim(int32_t dim) {
  if (!active_current()) return 0;
  if (dim == 5) dim = 2;  // this product variant keeps standard 5 as 2
  const uint32_t w = uint32_t(model_header_word(0));
  vgk_d4_put(1 + 2, int32_t((w & 0xFFFFFF00u) | (uint32_t(dim) & 0xFFu)));
  return 0;
}

int32_t C_merpl_putovly(int32_t num, const int32_t* ovly) {
  if (num < 0 || num > VGK_AREA_MAX_WORDS / kOverlayWords) return VGK_E_INVALID;
  return table_rewrite(ELM_OVERLAY_TABLE, kOverlayWords * num, ovly);
}

int32_t C_merpl_putwtbl(int32_t num, const _vgwtbl* wtbl) {
  if (num < 0 || num > kWidthMaxEntries) return VGK_E_INVALID;
  int32_t words[kWidthMaxEntries * kWidthWords];
  for (int32_t k = 0; k < num; ++k) {
    words[kWidthWords * k] = wtbl[k].count;
    std::memcpy(&words[kWidthWords * k + 1], &wtbl[k].width, sizeof(double));
  }
  return table_rewrite(ELM_WIDTH_TABLE, kWidthWords * num, words);
}

int32_t C_merpl_addwdth(double width, int32_t* idx, int32_t* count) {
  if (!active_current()) return 9;
  ELMPTR e{};
  int32_t a = 0, plen = 0;
  if (C_meqry_qrywtbl(&e, &a, &plen) != 0) {
    const _vgwtbl one{0, width};
    if (int32_t st = C_merpl_putwtbl(1, &one); st != 0) return st;
    *idx = 1;
    *count = 0;
    return 0;
  }
  const int32_t n = std::min(plen / kWidthWords, kWidthMaxEntries);
  for (int32_t k = 0; k < n; ++k) {
    if (std::fabs(width_at(a, k) - width) < kWidthMatch) {
      *idx = k + 1;
      *count = vgk_d4(a + 2 + kWidthWords * k);
      return 0;
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    if (width_at(a, k) == 0.0) {
      vgk_d4_put(a + 2 + kWidthWords * k, 0);
      vgk_d8_put(a + 2 + kWidthWords * k + 1, width);
      C_mltmi_miattr(MD.amno, 8, 1);
      *idx = k + 1;
      *count = 0;
      return 0;
    }
  }
  if (n >= kWidthMaxEntries) return 1;
  std::vector<_vgwtbl> t(size_t(std::min(n + kWidthGrowEntries, kWidthMaxEntries)), _vgwtbl{0, 0.0});
  for (int32_t k = 0; k < n; ++k) t[size_t(k)] = _vgwtbl{vgk_d4(a + 2 + kWidthWords * k), width_at(a, k)};
  t[size_t(n)] = _vgwtbl{0, width};
  if (int32_t st = C_merpl_putwtbl(int32_t(t.size()), t.data()); st != 0) return st;
  *idx = n + 1;
  *count = 0;
  return 0;
}

int32_t C_merpl_addwcnt(int32_t idx, int32_t num) {
  if (num == 0) return 0;
  if (!active_current()) return 9;
  ELMPTR e{};
  int32_t a = 0, plen = 0;
  if (int32_t st = C_meqry_qrywtbl(&e, &a, &plen); st != 0) return st;
  if (idx < 1 || idx > std::min(plen / kWidthWords, kWidthMaxEntries)) return 9;
  const int32_t w = a + 2 + kWidthWords * (idx - 1);
  vgk_d4_put(w, vgk_d4(w) + num);
  C_mltmi_miattr(MD.amno, 8, 1);
  return 0;
}

void C_merpl_stptrn(int32_t iopt, ELMPTR ptr, int32_t* ier) {
  const int32_t entry[2] = {ptr.hp, int32_t((uint32_t(iopt) & 0xFFFFu) | (1u << 16))};
  if (!active_current()) {
    *ier = VGK_E_INVALID;
    return;
  }
  Table t;
  if (!find_table(ELM_PATTERN_TABLE, &t)) {
    ELMPTR out{};
    *ier = C_arfl_ptstelm(ELM_PATTERN_TABLE, entry, 2, &out);
    if (*ier == 0) *ier = C_merpl_setmdlh(ELM_PATTERN_TABLE, out);
    return;
  }
  const int32_t used = std::min(t.plen, kPatternMaxWords) & ~1;
  for (int32_t k = 0; k < used; k += 2) {
    if (vgk_d4(t.a + 2 + k) != 0) continue;
    *ier = C_mgrpl_replce_l(t.e, 2, k, entry);
    return;
  }
  if (t.plen >= kPatternMaxWords) {
    *ier = 1;
    return;
  }
  int32_t dp = 0;
  if (C_mgcrt_expdata(2, t.e, 2, t.plen, &dp) != 0) {
    *ier = VGK_E_FULL;
    return;
  }
  *ier = C_mgrpl_replce_l(t.e, 2, t.plen, entry);
}

void C_merpl_addpat(ELMPTR ptr1, int32_t* iret) {
  C_mgqry_ptrchk(ptr1, iret);
  if (*iret != 0) return;
  if (vgk_elm_type(ptr1.hp) != ELM_HATCH) {
    *iret = 1;
    return;
  }
  Table t;
  if (!find_table(ELM_PATTERN_TABLE, &t)) {  // no pattern table
    *iret = 1;
    return;
  }
  char name[8];
  if (C_arf_getpname(ptr1, name) != 0) {
    *iret = 1;
    return;
  }
  int32_t entry = 0;
  *iret = C_arf_chknpat(name, &entry);
}

void C_merpl_stcolr(int32_t ildata, const int32_t* idata, ELMPTR* ptr, int32_t* iret) {
  *iret = active_current() ? 0 : 1;
  if (*iret != 0) return;
  int32_t buf[kColourFirstWords] = {};
  for (int32_t k = 0; k < std::min(ildata, kColourFirstWords); ++k) buf[k] = idata[k];
  Table t;
  if (find_table(ELM_COLOUR, &t)) {
    if (t.plen < kColourMinWords) {
      int32_t dp = 0;
      if (C_mgcrt_expdata(2, t.e, kColourMinWords - t.plen, t.plen, &dp) != 0) {
        *iret = VGK_E_FULL;
        *ptr = ELMPTR{0, 0};
        return;
      }
    }
  } else {
    const int32_t header[8] = {ELM_COLOUR, 0, 0, 0, 0, 0, 0, 0};
    if (C_mgcrt_stodata(header, kColourMinWords + 2, &t.e) != 0 || C_merpl_setmdlh(ELM_COLOUR, t.e) != 0) {
      *iret = VGK_E_FULL;
      *ptr = ELMPTR{0, 0};
      return;
    }
  }
  const int32_t a = vgk_h4(t.e.hp + HW_DATA1);
  for (int32_t k = 0; k < kColourFirstWords; ++k) vgk_d4_put(a + 2 + k, buf[k]);
  *ptr = t.e;
}

void C_merpl_stcolr2(int32_t datalen, int32_t offset, const int32_t* data, ELMPTR* ptr, int32_t* iret) {
  *iret = 1;
  Table t;
  if (!active_current() || offset < kColourModeOffset || datalen < 0 || !find_table(ELM_COLOUR, &t) ||
      t.plen > kColourMaxWords)
    return;
  if (int64_t(offset) + datalen > t.plen) {
    // The block grows at its end: the payload is kept as it was.
    int32_t dp = 0;
    if (C_mgcrt_expdata(2, t.e, offset + datalen - t.plen, t.plen, &dp) != 0) {
      *iret = VGK_E_FULL;
      *ptr = ELMPTR{0, 0};
      return;
    }
  }
  const int32_t a = vgk_h4(t.e.hp + HW_DATA1);
  for (int32_t k = 0; k < datalen; ++k) vgk_d4_put(a + 2 + offset + k, data[k]);
  *ptr = t.e;
  *iret = 0;
}

int32_t C_merpl_ptssydat(int32_t idxno, int32_t iopt, int32_t idata) {
  if (idxno < 0 || idxno >= SYDTA.ssyuse || iopt < 0 || iopt > 3) return 1;
  const int32_t before = MD.cmno;
  if (!active_current()) return 1;
  int32_t st = 1;
  if (vgk_is_used_hp(SYDTA.ssyptr)) {
    const int32_t plen = entity_payload_len(SYDTA.ssyptr);
    const int32_t w = 4 * idxno + iopt;
    if (w < plen) st = C_mgrpl_replce_l(ELMPTR{MD.amno, SYDTA.ssyptr}, 1, w, &idata) == 0 ? 0 : 1;
  }
  if (before != MD.cmno && vgk_model_valid(before)) C_mltmi_micrnt(before);
  return st;
}

int32_t C_merpl_adscnt(ELMPTR symb, int32_t num) {
  if (C_mltmi_micrnt(symb.mno) != 0) return 0;
  const int32_t k = vgk_payload(symb.hp, 11);
  if (k < 1 || k > SYDTA.ssyuse) return k;
  const int32_t sum = C_meqry_gtssydat(k - 1, 3) + num;
  return C_merpl_ptssydat(k - 1, 3, sum < 0 ? 0 : sum);
}

int32_t C_merpl_chsymidx(ELMPTR symb, int32_t symidx) {
  if (entity_valid(symb)) (void)C_mgrpl_replce_l(symb, 1, 11, &symidx);
  return 0;
}
