// Geometric-tolerance symbol tables: the test that tells a symbol from a
// character and, per symbol, its cell offset, cell scale and glyph
// conversion scales. Constant tables; no global block is written.
#include "nls_geotl.h"

namespace {

struct GeotolCell {
  int32_t adj_x, adj_y;  // cell offset in raw glyph units
  double scl_x, scl_y;   // cell size in character cells
};

// Symbols 1 to 31, then 46 and 47.
constexpr GeotolCell kCells[33] = {
    {114, -31, 2.0, 0.5}, {121, 0, 2.0, 1.0},   {70, 31, 1.5, 1.5},  {116, 31, 2.0, 1.5},  {114, 0, 2.0, 1.0},
    {114, 0, 2.0, 1.0},   {26, 0, 1.0, 1.0},    {70, 0, 1.5, 0.85},  {114, 31, 2.0, 1.5},  {67, 31, 1.5, 1.5},
    {70, 31, 1.5, 1.5},   {70, 31, 1.5, 1.5},   {70, -31, 1.5, 0.55}, {70, 31, 1.5, 1.5},  {168, 31, 2.6, 1.5},
    {70, 31, 1.5, 1.5},   {70, 31, 1.5, 1.5},   {70, 31, 1.5, 1.5},  {70, 31, 1.5, 1.5},   {248, 158, 3.5, 3.5},
    {114, 63, 2.0, 2.0},  {0, 0, 1.0, 1.0},     {357, 63, 4.7, 2.0}, {268, 0, 3.8, 1.0},   {114, 0, 2.0, 1.0},
    {114, 0, 2.0, 1.0},   {26, 0, 1.0, 1.0},    {26, 0, 1.0, 1.0},   {-64, 218, 2.0, 4.5}, {70, 31, 1.5, 1.5},
    {70, 31, 1.5, 1.5},   {158, 31, 2.5, 1.5},  {202, -25, 3.0, 0.6},
};

constexpr double kConvertScale = 0.007288425419785272;
constexpr double kAdjustScale = 9.73076923076923;

// Maps a symbol number to its slot: 1 to 31 use slots 0 to 30, while 46 and 47 use 31 and 32.
// Numbers outside these, 0 included, give null, and the other functions rely on that as their
// validity test.
const GeotolCell* cell_of(int32_t no) {
  if (no >= 1 && no <= 31) return &kCells[no - 1];
  if (no == 46 || no == 47) return &kCells[no - 46 + 31];
  return nullptr;
}

}  // namespace

// Needs two readable bytes, since code[1] is fetched before code[0] is tested.
int32_t NLS_geotl_gtolchk(const char* code) {
  const int32_t no = static_cast<unsigned char>(code[1]);
  return (code[0] == 0x02 && cell_of(no)) ? no : 0;
}

int32_t NLS_geotl_gtolschk(const char* text, int32_t len) {
  // Symbols are looked for at even offsets only, and an odd last byte is ignored.
  for (int32_t i = 0; i + 1 < len; i += 2)
    if (NLS_geotl_gtolchk(text + i)) return 1;
  return 0;
}

int32_t NLS_geotl_gtoladj(int32_t geotol_no, double* xy_adjust) {
  const GeotolCell* c = cell_of(geotol_no);
  if (!c) return -1;
  xy_adjust[0] = c->adj_x;
  xy_adjust[1] = c->adj_y;
  return 0;
}

int32_t NLS_geotl_gtolscl(int32_t geotol_no, double* xy_scale) {
  const GeotolCell* c = cell_of(geotol_no);
  if (!c) return -1;
  xy_scale[0] = c->scl_x;
  xy_scale[1] = c->scl_y;
  return 0;
}

// The number only decides validity; the two scales are the same for each valid symbol.
int32_t NLS_geotl_gtolmods(int32_t geotol_no, double* convert_scale, double* adjust_scale) {
  if (!cell_of(geotol_no)) return -1;
  *convert_scale = kConvertScale;
  *adjust_scale = kAdjustScale;
  return 0;
}

// The maxima are taken per axis, so they may come from different symbols: 1 and 3 together give
// scale (2.0, 1.5) and offset (114, 31).
int32_t NLS_geotl_gtolsmax(const char* text, int32_t len, double* max_scale, double* max_adjust) {
  max_scale[0] = max_scale[1] = 0.0;
  // The start value lies below each table offset, so a negative one such as -64 of symbol 29 still
  // replaces it. Without any symbol it stays in the output and 0 is returned.
  max_adjust[0] = max_adjust[1] = -9999.0;
  int32_t found = 0;
  for (int32_t i = 0; i + 1 < len; i += 2) {
    const GeotolCell* c = cell_of(NLS_geotl_gtolchk(text + i));
    if (!c) continue;
    found = 1;
    if (c->scl_x > max_scale[0]) max_scale[0] = c->scl_x;
    if (c->scl_y > max_scale[1]) max_scale[1] = c->scl_y;
    if (c->adj_x > max_adjust[0]) max_adjust[0] = c->adj_x;
    if (c->adj_y > max_adjust[1]) max_adjust[1] = c->adj_y;
  }
  return found;
}
