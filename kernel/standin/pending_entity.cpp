// Least forms of the entity structure's unbuilt parts (docs/PENDING.md):
// the layer table, the group pages and group state, the line-style and
// width code, the colour element and the units words, and the detail
// state. Delete each when the entity structure defines it, and this file
// when none is left.
#include "entity_svc.h"
#include "entity_blocks.h"
#include "drfprm.h"
#include "kzum.h"
#include "meqry.h"
#include "subcore.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>

// ---- blocks ----------------------------------------------------------------------------

// Group bookkeeping: one page (GPLIST.top_ptr) at load; pages are appended
// by C_group_makgpbit as the header area grows.
[[gnu::weak]] GPCOM2_BLOCK GPCOM2 = {
    .list_count = 1,
    .group_list_flag = 0,
};
[[gnu::weak]] GPLIST_BLOCK GPLIST = {};
[[gnu::weak]] GPCOM_BLOCK GPCOM = {};
[[gnu::weak]] DTCOM_BLOCK DTCOM = {};

// ---- layers: no layer table yet ------------------------------------------------------------

// Every element stays on layer 0.
[[gnu::weak]] void C_layer_setelm_curly(ELMPTR) {}
// No layer excludes anything: every element passes.
[[gnu::weak]] int32_t C_layer_lychkelm(int32_t, ELMPTR) { return 1; }

// ---- group-bit pages ------------------------------------------------------------------------

// One page of group bits per 6400 element headers, kept at least one page
// ahead of the highest header of the current model. Invariant: list_count
// equals the number of pages in the chain; a failed page allocation leaves
// the chain as it was.
static group_list* group_tail;  // last page of the chain, null = top_ptr

[[gnu::weak]] int32_t C_group_chkgpcnt(int32_t elmnum) {
  const int64_t P = GPCOM2.list_count;
  if (elmnum <= (P - 1) * 6400) return 0;
  return int32_t((int64_t(elmnum) - P * 6400) / 6400 + 1);
}

[[gnu::weak]] int32_t C_group_makgpbit(int32_t elmnum) {
  for (int32_t n = C_group_chkgpcnt(elmnum); n > 0; --n) {
    auto* page = static_cast<group_list*>(C_subcore_malloc(int32_t(sizeof(group_list))));
    if (!page) return 50;
    std::memset(page, 0, sizeof *page);
    group_list* last = group_tail ? group_tail : &GPLIST.top_ptr;
    page->prev = last;
    last->next = page;
    group_tail = page;
    ++GPCOM2.list_count;
  }
  return 0;
}

// ---- line styles and widths ------------------------------------------------------------------

// Sets the width code; an explicit width (100) keeps only the code until the
// width table and its record exist.
[[gnu::weak]] int32_t C_styl2_chgwdth(ELMPTR ptr, int32_t lw, double width, int32_t endc) {
  if (!C_parts_modelm(ptr)) return 9;
  if (lw < 0 || lw > 255) return 1;
  C_mgrpl_chghlw(ptr, lw);
  (void)width;
  (void)endc;
  return 0;
}

namespace {
// Cached style values of the style checks; -1 until first used.
int32_t g_ctrln = -1;
int32_t g_styl1[2] = {-1, -1};
int32_t style_in_range(int32_t v) { return (v >= 0 && v <= 7) ? v : 0; }
}  // namespace

[[gnu::weak]] int32_t C_styl2_chkctrln(void) {
  if (g_ctrln == -1) g_ctrln = style_in_range(LNCOM.centerln);
  return g_ctrln;
}
[[gnu::weak]] int32_t C_styl2_chkstyl1(int32_t type) {
  int32_t& cache = g_styl1[type == 1 ? 0 : 1];
  if (cache == -1) cache = style_in_range(type == 1 ? MODAL.mdstyl : TYWTH.style1);
  return cache;
}

// ---- colour element and units words --------------------------------------------------------

static int32_t merpl_payload_len(int32_t hp) {
  const int32_t a = vgk_h4(hp + HW_DATA1);
  return a > 0 ? vgk_d4(a) - 2 : 0;
}

// Writes directory word w of the current model's header, enlarging the
// model header's block first when the word lies beyond it.
static int32_t merpl_set_dir(int32_t w, int32_t hp) {
  const ELMPTR mh{MD.cmno, 1};
  const int32_t plen = merpl_payload_len(1);
  if (w >= plen) {
    int32_t dp = 0;
    if (int32_t st = C_mgcrt_expdata(2, mh, w + 1 - plen, w, &dp); st != 0) return st;
  }
  vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + w, hp);
  return 0;
}

[[gnu::weak]] void C_merpl_stcolr(int32_t ildata, const int32_t* idata, ELMPTR* ptr, int32_t* iret) {
  *iret = vgk_model_valid(MD.amno) ? C_mltmi_micrnt(MD.amno) : 1;
  if (*iret != 0) return;
  int32_t buf[10] = {};
  for (int32_t k = 0; k < std::min(ildata, int32_t(10)); ++k) buf[k] = idata[k];
  ELMPTR col{};
  if (C_meqry_getmdlh(3100, &col) == 0) {
    const int32_t plen = merpl_payload_len(col.hp);
    if (plen < 30) {
      int32_t dp = 0;
      if (C_mgcrt_expdata(2, col, 30 - plen, plen, &dp) != 0) {
        *iret = 100;
        *ptr = ELMPTR{0, 0};
        return;
      }
    }
  } else {
    const int32_t header[8] = {3100, 0, 0, 0, 0, 0, 0, 0};
    if (C_mgcrt_stodata(header, 32, &col) != 0 || merpl_set_dir(VGK_DIR_COLOUR, col.hp) != 0) {
      *iret = 100;
      *ptr = ELMPTR{0, 0};
      return;
    }
  }
  const int32_t a = vgk_h4(col.hp + HW_DATA1);
  for (int32_t k = 0; k < 10; ++k) vgk_d4_put(a + 2 + k, buf[k]);
  *ptr = col;
  *iret = 0;
}

[[gnu::weak]] void C_merpl_stcolr2(int32_t datalen, int32_t offset, const int32_t* data, ELMPTR* ptr, int32_t* iret) {
  *iret = 1;
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0 || offset < 27 || datalen < 0) return;
  ELMPTR col{};
  if (C_meqry_getmdlh(3100, &col) != 0) return;
  const int32_t plen = merpl_payload_len(col.hp);
  if (plen > 1030) return;
  if (offset + datalen > plen) {
    int32_t dp = 0;
    if (C_mgcrt_expdata(2, col, offset + datalen - plen, plen, &dp) != 0) {
      *iret = 100;
      *ptr = ELMPTR{0, 0};
      return;
    }
  }
  const int32_t a = vgk_h4(col.hp + HW_DATA1);
  for (int32_t k = 0; k < datalen; ++k) vgk_d4_put(a + 2 + offset + k, data[k]);
  *ptr = col;
  *iret = 0;
}

// Map entry as one word: red bits 0-7, green 8-15, blue 16-23 (percent).
static int32_t rgb_word(int32_t r, int32_t g, int32_t b) {
  return int32_t(uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16));
}

[[gnu::weak]] void vgk_colr_builtin_map(int32_t* map) {
  map[0] = int32_t(120u | (120u << 16));
  map[1] = int32_t((100u << 16) | (9u << 24));
  static const int32_t first[11][3] = {{0, 100, 0},   {0, 100, 100}, {100, 0, 0},   {100, 100, 0},
                                       {100, 0, 67},  {0, 100, 33},  {100, 29, 33}, {100, 29, 0},
                                       {0, 29, 100},  {0, 0, 100},   {29, 0, 33}};
  for (int32_t e = 0; e < 11; ++e) map[2 + e] = rgb_word(first[e][0], first[e][1], first[e][2]);
  // Entries 11..119: a graded palette over red and green in sevenths and
  // blue in thirds, ordered by red, green, blue, from (14,71,33) to
  // (100,100,67): 109 evenly spaced steps through that ordered grid.
  const int32_t from = 1 * 32 + 5 * 4 + 1, to = 7 * 32 + 7 * 4 + 2;
  for (int32_t i = 0; i < 109; ++i) {
    const int32_t g = from + (i * (to - from) + 54) / 108;
    const int32_t r7 = g / 32, g7 = (g / 4) % 8, b3 = g % 4;
    map[2 + 11 + i] = rgb_word((r7 * 100 + 3) / 7, (g7 * 100 + 3) / 7, (b3 * 100 + 1) / 3);
  }
  static const int32_t sys[9][3] = {{100, 100, 100}, {100, 0, 0}, {0, 0, 0},   {100, 100, 100}, {0, 0, 0},
                                    {100, 33, 0},    {100, 66, 0}, {0, 100, 0}, {0, 100, 0}};
  for (int32_t e = 0; e < 9; ++e) map[2 + 120 + e] = rgb_word(sys[e][0], sys[e][1], sys[e][2]);
}

// Model header payload words 2-3: units per inch.
[[gnu::weak]] void C_merpl_setupi(double upi) {
  const int32_t a = vgk_h4(1 + HW_DATA1);
  if (a > 0) (void)vgk_d8_put(a + 2 + 1, upi);
}
