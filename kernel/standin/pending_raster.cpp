// Least forms of the raster images' picture access calls and colour
// reduction (docs/PENDING.md): the access calls answer 2, as the interface
// does while it is not initialised; the colour reduction always works in its
// grey mode. Delete this file when the access interface and the colour
// reduction land.
#include "raster.h"
#include "subcore.h"

extern "C" {

[[gnu::weak]] int32_t VG_getpic(int32_t, int32_t, int32_t, V4PICTURE*) { return 2; }
[[gnu::weak]] int32_t VG_cgpic(int32_t, int32_t, int32_t, V4PICTURE*, const uint8_t*) { return 2; }
[[gnu::weak]] int32_t VG_addpic(int32_t, int32_t, V4PICTURE*, const uint8_t*, int32_t*) { return 2; }
[[gnu::weak]] int32_t VG_budel(int32_t, int32_t, const int32_t*) { return 2; }

// Grey mode: the identity palette, index (11 red + 16 green + 5 blue) / 32.
[[gnu::weak]] int32_t vg_convert_24_to_8(const uint8_t* p, int32_t w, int32_t h, uint8_t* red, uint8_t* green,
                                         uint8_t* blue, int32_t nc, uint8_t** op, int32_t operation) {
  (void)nc, (void)operation;
  const int64_t n = int64_t(w) * h;
  if (w < 1 || h < 1 || n > RAS_MAX_IMAGE_BYTES) return 1;
  auto* out = static_cast<uint8_t*>(C_subcore_malloc(int32_t(n)));
  if (!out) return 1;
  for (int32_t i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = uint8_t(i);
  for (int64_t k = 0; k < n; ++k) out[k] = uint8_t((11 * p[3 * k] + 16 * p[3 * k + 1] + 5 * p[3 * k + 2]) / 32);
  *op = out;
  return 0;
}

}  // extern "C"
