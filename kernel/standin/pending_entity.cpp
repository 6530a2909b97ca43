// Least forms of the entity structure's unbuilt parts (docs/PENDING.md):
// the layer table, the line-style and width code, the colour map and the
// detail state. Delete each when the entity structure defines it, and this file
// when none is left.
#include "entity_svc.h"
#include "elements/elmstore_int.h"
#include "entity_blocks.h"
#include "drfprm.h"
#include "kzum.h"
#include "meqry.h"
#include "merpl.h"
#include "subcore.h"
#include "vgparams.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "drmcall.h"
#include "neighbour_svc.h"

// ---- blocks ----------------------------------------------------------------------------

[[gnu::weak]] DTCOM_BLOCK DTCOM = {};

// ---- the built-in colour map --------------------------------------------------------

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

// ---- line styles of copies, set removal, attribute settings -------------------------------

// Copies take their source's attributes.
[[gnu::weak]] SETAT_BLOCK SETAT = {};

// No repeated group operation moves a dimension.
[[gnu::weak]] GPRPT_BLOCK GPRPT = {};
