// Vector font (font type 3) files held in memory: strk_vss_version,
// strk_vss_glyph.
//
// Reads and writes no global block. File layout: a 128-byte header, then one
// 3-byte big-endian glyph offset per cell (measured from the start of the
// file, 0 = no glyph); a glyph is a count byte n and n commands, a command
// with bits 6..4 = 0x20 taking one extra byte.
// Invariants:
//   1. No byte outside [data, data + size) is read.
//   2. At most max_points points are written.
#include <cstdlib>
#include <cstring>

#include "nls_strk.h"

int32_t strk_vss_version(const unsigned char* data, int32_t size) {
  if (!data || size < 44) return 0;
  return std::memcmp(data, "$VSSKJ16.V2", 11) == 0 && std::memcmp(data + 32, "VectorFontV2", 12) == 0 ? 1 : 0;
}

int32_t strk_vss_glyph(const unsigned char* data, int32_t size, int32_t cell, double xdot, double ydot,
                       double* points, int32_t max_points) {
  constexpr int32_t kNoGlyph = -1004;
  if (!data || cell < 0 || xdot == 0 || ydot == 0) return kNoGlyph;
  int64_t at = 128 + 3 * int64_t(cell);
  if (at + 3 > size) return kNoGlyph;
  int32_t off = data[at] << 16 | data[at + 1] << 8 | data[at + 2];
  if (off == 0 || off >= size) return kNoGlyph;
  int32_t n = data[off];
  int32_t p = off + 1;
  int32_t x = 0, y = 0, written = 0;
  for (int32_t i = 0; i < n && written < max_points; ++i) {
    if (p >= size) return kNoGlyph;
    int32_t cmd = data[p++];
    int32_t v = cmd & 0x0F;
    switch (cmd & 0x70) {
      case 0x00:
        x = v;
        break;
      case 0x10:
        y = v;
        break;
      case 0x20:
        if (p >= size) return kNoGlyph;
        x = v;
        y = data[p++] >> 4;
        break;
      case 0x30:
        y += std::abs(x - v);
        x = v;
        break;
      case 0x40:
        y -= std::abs(x - v);
        x = v;
        break;
      default:  // 0x50 to 0x70: position unchanged
        break;
    }
    double* pt = points + 4 * written++;
    pt[0] = x / xdot;
    pt[1] = y / ydot;
    pt[2] = 0.0;
    pt[3] = (cmd & 0x80) ? 1.0 : 0.0;
  }
  return written;
}
