// The per-write guard of the current model's areas and the guarded word,
// half-word and double writers built on it.
//
// Reads and writes MODEL (mhasiz, mdasiz), the current slot's areas through
// C_mltmi_miexp, and the group-bit pages (C_group_makgpbit).
// Invariants:
//   1. A write never lands outside the allocated area.
//   2. An index beyond the area grows it (to index + 4096 words) only when
//      the index lies inside the model's used part (header words below
//      munint + 12, data words below mdatao): the counters say the word
//      exists, the area is merely short. Any other index is a bad pointer;
//      it raises the bad-model flag and nothing is written, so a corrupt
//      pointer never turns into a huge allocation.
//   3. A failed growth raises the memory-full flag and the write is skipped;
//      operations that report a status make room first (C_mgqry_mfulckx),
//      so for them this never happens.
#include "elmstore.h"
#include "entity_svc.h"
#include "subcore.h"
#include <algorithm>

static int32_t guard_area(int32_t i, bool header) {
  if (MD.cmno == 0 || i < 1) return 0;
  VGK_WORDVIEW& v = header ? MD4H : MD4D;
  if (header) {
    // Keep the group-bit pages one page ahead of the element written.
    if (C_group_chkgpcnt(i / 12) > 0 && C_group_makgpbit(i / 12) != 0) C_subcore_msgflg(4);
  }
  if (i <= v.len) return 1;
  const int64_t used_end = header ? int64_t(MODEL.munint) + 11 : int64_t(MODEL.mdatao) - 1;
  if (int64_t(i) > used_end || i > VGK_AREA_MAX_WORDS) {
    C_subcore_msgflg(6);
    return 0;
  }
  const int32_t size = int32_t(std::min<int64_t>(int64_t(i) + VGK_GUARD_SLACK_WORDS, VGK_AREA_MAX_WORDS));
  if (C_mltmi_miexp(MD.cmno, header ? 0 : 1, size) != 0) {
    C_subcore_msgflg(4);
    return 0;
  }
  (header ? MODEL.mhasiz : MODEL.mdasiz) = size;
  return 1;
}

int32_t vgk_guard_h(int32_t i) { return guard_area(i, true); }
int32_t vgk_guard_d(int32_t i) { return guard_area(i, false); }

int32_t vgk_h4_put(int32_t i, int32_t v) {
  if (!guard_area(i, true)) return 0;
  MD4H.base[i - 1] = v;
  return 1;
}

int32_t vgk_d4_put(int32_t i, int32_t v) {
  if (!guard_area(i, false)) return 0;
  MD4D.base[i - 1] = v;
  return 1;
}

static int32_t half_put(VGK_WORDVIEW& view, bool header, int32_t j, int32_t v) {
  const int32_t i = (j + 1) / 2;
  if (j < 1 || !guard_area(i, header)) return 0;
  uint32_t w = uint32_t(view.base[i - 1]);
  const uint32_t h = uint32_t(v) & 0xFFFFu;
  w = (j & 1) ? ((w & 0xFFFF0000u) | h) : ((w & 0x0000FFFFu) | (h << 16));
  view.base[i - 1] = int32_t(w);
  return 1;
}

int32_t vgk_h2_put(int32_t j, int32_t v) { return half_put(MD4H, true, j, v); }
int32_t vgk_d2_put(int32_t j, int32_t v) { return half_put(MD4D, false, j, v); }

int32_t vgk_d8_put(int32_t i, double x) {
  if (!guard_area(i, false) || !guard_area(i + 1, false)) return 0;
  std::memcpy(&MD4D.base[i - 1], &x, sizeof x);
  return 1;
}
