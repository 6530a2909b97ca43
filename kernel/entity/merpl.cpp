// Structure updates used while an empty model is built: the erase mark, the
// model colour element's colour words, and the built-in colour map.
//
// Writes the active model's header area and the colour element 3100; reads
// the model directory. Invariant: the colour element, when created, is
// entered in directory word 26 of the model header.
#include "entity_svc.h"
#include "elements/reduced.h"
#include "meqry.h"
#include <algorithm>

void C_merpl_setersb(int32_t onoff, ELMPTR ptr) {
  if (!C_parts_modelm(ptr) || C_mltmi_micrnt(ptr.mno) != 0) return;
  const int32_t i = ptr.hp + HW_STATUS;
  uint32_t w = uint32_t(vgk_h4(i));
  const uint32_t m = 1u << VGK_ST_ERSB;
  if (onoff == 0) w &= ~m;
  else if (onoff == 1) w |= m;
  else if (onoff == -1) w ^= m;
  else return;
  vgk_h4_put(i, int32_t(w));
}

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

VGK_REDUCED void C_merpl_stcolr(int32_t ildata, const int32_t* idata, ELMPTR* ptr, int32_t* iret) {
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

VGK_REDUCED void C_merpl_stcolr2(int32_t datalen, int32_t offset, const int32_t* data, ELMPTR* ptr, int32_t* iret) {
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

VGK_REDUCED void vgk_colr_builtin_map(int32_t* map) {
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
