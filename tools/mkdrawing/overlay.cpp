// The overlay table of mkdrawing: a parent drawing lists its overlay members
// (entry 0 the parent itself, then one entry a member, each shown, in its
// own colours) in an overlay table element 3200 that the model directory
// names; the members are drawings of their own beside it, named after the
// parent's whole base name (overlay_member_name). Names are in the
// drawing's code page.
//
// Writes the current model (its data area and directory word).
#include "mkdrawing.h"

#include "elmstore.h"
#include "meqry.h"
#include "ovut2.h"

#include <algorithm>
#include <cstring>

namespace mkdrawing {

std::string overlay_member_name(const std::string& parent_base, int32_t k) {
  return parent_base + "-" + std::to_string(k);
}

std::string overlay_member_title(const std::string& parent_base, int32_t k) {
  return "OVERLAY MEMBER " + std::to_string(k) + " OF " + parent_base;
}

bool add_overlay_table(const std::string& parent_base, int32_t members) {
  const int32_t n = members + 1;
  const int32_t header[8] = {3200, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR table{};
  if (C_mgcrt_stodata(header, 2 + 13 * n, &table) != 0) return false;
  const int32_t payload = vgk_h4(table.hp + HW_DATA1) + 2;
  for (int32_t k = 0; k < n; ++k) {
    _vgovrly entry{};
    entry.status = 1;
    entry.sho = 1;
    const std::string name =
        k == 0 ? code_page_prefix(parent_base, kOverlayNameChars) : overlay_member_name(parent_base, k);
    std::memset(entry.pnfn, ' ', sizeof entry.pnfn);
    std::memcpy(entry.pnfn, name.data(), std::min(name.size(), sizeof entry.pnfn));
    int32_t words[13];
    std::memcpy(words, &entry, sizeof words);
    for (int32_t w = 0; w < 13; ++w)
      if (vgk_d4_put(payload + 13 * k + w, words[w]) == 0) return false;
  }
  // The model directory (the model header's payload) names the table.
  return vgk_d4_put(vgk_h4(1 + HW_DATA1) + 2 + VGK_DIR_OVERLAY, table.hp) != 0;
}

}  // namespace mkdrawing
