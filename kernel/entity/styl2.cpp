// Line styles and widths of elements: adjusted styles (200 and above) keep
// their adjustment in record 5001; the explicit width (code 100) refers by
// index, through record 5002, to the model's width table, whose entries
// count their users. Also the inheritance switches of copies and the
// cached centre-line and current styles.
//
// Reads and writes MODAL's inherit switches, element headers, records 5001
// and 5002 and the width table.
// Invariant: every record 5002 written adds one use to its table entry,
// every one removed or replaced takes one away.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "drfprm.h"
#include "elmstore.h"
#include "entity_svc.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "vgparams.h"

namespace {

constexpr int32_t kAdjustedStyles = 200;
constexpr int32_t kStyleRecord = 5001;
constexpr int32_t kWidthRecord = 5002;
constexpr int32_t kExplicitWidth = 100;
constexpr int32_t kEndLineStyle = 7;  // goes with end condition 5 on both ends
constexpr double kWidthMatch = 0.0009;
constexpr int32_t kWidthEntries = 239;

// Cached styles; -1 until first read.
int32_t centre_line = -1;
int32_t style1_1 = -1, style1_2 = -1;

int32_t style_in_range(int32_t v) { return v >= 0 && v <= 7 ? v : 0; }

int32_t write_width_record(ELMPTR ptr, int32_t idx, int32_t endc) {
  const int32_t word = int32_t((uint32_t(idx) & 0xFFFFu) | (uint32_t(endc) << 16));
  return C_mgrpl_repadta(ptr, 1, kWidthRecord, 1, &word);
}

}  // namespace

int32_t C_styl2_gtinhert(int32_t iopt) {
  switch (iopt) {
    case 0: return MODAL.inherit_style;
    case 1: return MODAL.inherit_pen;
    case 2: return MODAL.inherit_width;
    case 3: return MODAL.inherit_color;
    case 4: return MODAL.inherit_attr;
    default: return 0;
  }
}


int32_t C_styl2_stinhert(int32_t iopt, int32_t flag) {
  if (flag != 0 && flag != 1) return 300;
  switch (iopt) {
    case 0: MODAL.inherit_style = flag; return 0;
    case 1: MODAL.inherit_pen = flag; return 0;
    case 2: MODAL.inherit_width = flag; return 0;
    case 3: MODAL.inherit_color = flag; return 0;
    case 4: MODAL.inherit_attr = flag; return 0;
    default: return 300;
  }
}

int32_t C_styl2_getstyl(ELMPTR ptr, int32_t* ls, double* adjust) {
  *ls = C_mgqry_gethls(ptr);
  *adjust = 0.0;
  if (*ls < kAdjustedStyles) return 0;
  int32_t words[2] = {0, 0}, n = 0;
  if (C_mgqry_retadta(ptr, 2, 1, kStyleRecord, &n, words) == 1 || n < 2) {
    *ls -= 100;  // an adjusted style without its record reads as the plain style
    return 0;
  }
  std::memcpy(adjust, words, sizeof *adjust);
  return 0;
}

int32_t C_styl2_chgstyl(ELMPTR ptr, int32_t ls, double adjust) {
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 1;
  int32_t old = 0;
  double old_adjust = 0.0;
  // The old style as it reads: an adjusted style whose record is missing
  // reads as the plain style, and has no record to delete.
  (void)C_styl2_getstyl(ptr, &old, &old_adjust);
  if (ls >= kAdjustedStyles) {
    int32_t words[2];
    std::memcpy(words, &adjust, sizeof words);
    if (const int32_t st = C_mgrpl_repadta(ptr, 1, kStyleRecord, 2, words)) return st;
  } else if (old >= kAdjustedStyles && C_meers_deladta(ptr, 1, kStyleRecord) != 0) {
    return 1;
  }
  if (ls == old) return 0;
  C_mgrpl_chghls(ptr, ls);
  if (ls == kEndLineStyle) {
    C_mgrpl_chghend1(ptr, 5);
    C_mgrpl_chghend2(ptr, 5);
  } else if (old == kEndLineStyle) {
    C_mgrpl_chghend1(ptr, 0);
    C_mgrpl_chghend2(ptr, 0);
  }
  return 0;
}

int32_t C_styl2_chgwdth(ELMPTR ptr, int32_t lw, double width, int32_t endc) {
  if (!C_parts_modelm(ptr)) return 9;
  int32_t old = -1, old_idx = 0, old_endc = 0;
  double old_width = 0.0;
  if (C_mgqry_getwdth(ptr, &old, &old_idx, &old_endc, &old_width) != 0) old = -1;
  if (lw == old && lw != kExplicitWidth) return 0;
  const bool same_width = std::fabs(width - old_width) <= kWidthMatch;
  if (lw == kExplicitWidth && old == kExplicitWidth && same_width) {
    return endc == old_endc ? 0 : write_width_record(ptr, old_idx, endc);
  }
  if (lw != kExplicitWidth) {
    if (old == kExplicitWidth) {
      (void)C_merpl_addwcnt(old_idx, -1);
      (void)C_meers_deladta(ptr, 1, kWidthRecord);
    }
    C_mgrpl_chghlw(ptr, lw);
    return 0;
  }
  int32_t idx = 0, count = 0;
  if (const int32_t st = C_merpl_addwdth(width, &idx, &count)) return st;
  if (old == kExplicitWidth) (void)C_merpl_addwcnt(old_idx, -1);
  if (const int32_t st = write_width_record(ptr, idx, endc)) return st;
  (void)C_merpl_addwcnt(idx, 1);
  if (old != kExplicitWidth) C_mgrpl_chghlw(ptr, lw);
  return 0;
}

int32_t C_styl2_getwtbl(int32_t nmax, int32_t* num, _vgwtbl* wtbl) {
  ELMPTR e{};
  int32_t a = 0, len = 0;
  *num = 0;
  if (const int32_t st = C_meqry_qrywtbl(&e, &a, &len)) return st;
  *num = std::min(len / 3, kWidthEntries);
  const int32_t n = std::clamp(std::min(nmax, *num), int32_t(0), kWidthEntries);
  for (int32_t k = 0; k < n; ++k) {
    wtbl[k].count = vgk_d4(a + 2 + 3 * k);
    wtbl[k].width = vgk_d8(a + 2 + 3 * k + 1);
  }
  return nmax < *num ? 2 : 0;
}

int32_t C_styl2_chkctrln(void) {
  if (centre_line == -1) centre_line = style_in_range(LNCOM.centerln);
  return centre_line;
}

int32_t C_styl2_chgctrln(void) { return centre_line = style_in_range(LNCOM.centerln); }

int32_t C_styl2_chkstyl1(int32_t type) {
  int32_t& cache = type == 1 ? style1_1 : style1_2;
  if (cache == -1) cache = style_in_range(type == 1 ? MODAL.mdstyl : TYWTH.style1);
  return cache;
}

int32_t C_styl2_chgstyl1(int32_t type) {
  int32_t& cache = type == 1 ? style1_1 : style1_2;
  return cache = style_in_range(type == 1 ? MODAL.mdstyl : TYWTH.style1);
}
