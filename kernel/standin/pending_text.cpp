// Least forms of the text code (docs/PENDING.md): the composite-text
// modify and the datum leader. Delete each when the text code defines it,
// and this file when none is left.
#include "cptxt.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "merpl.h"
#include "nls_code.h"

#include <cstring>

namespace {

// A plain text's payload: sizes at words 0 (height), 7 (width), 10 and 12
// (spacings), 14 (line width), each a double; the packed word 2.
constexpr int kSizeWords[5] = {0, 7, 10, 12, 14};

bool plain_text(ELMPTR e, int32_t* w) {
  return C_mgqry_getgt(e) == ELM_TEXT && C_mgqry_getdleng(e) >= 16 && C_mgqry_retrve_l(e, 16, 0, w) == 0;
}

}  // namespace

// Option 2 on a plain text (1000) writes the sizes, angle, justification
// and positions of the parameter record; anything else is not modified
// (iret 1), so a dimension text is not rewritten (C_fkdm1_dmbrkt 2,
// C_fkdm1_addtxt 9).
[[gnu::weak]] void C_cptxt_modtxt(int32_t iopt, ELMPTR e, int32_t*, double*, int32_t* t, int32_t*, char*,
                                  int32_t* iret) {
  int32_t w[16];
  if (iopt != 2 || !plain_text(e, w)) {
    *iret = 1;
    return;
  }
  for (int k = 0; k < 5; ++k) {
    float f;
    std::memcpy(&f, &t[k], sizeof f);
    const double v = f;
    std::memcpy(&w[kSizeWords[k]], &v, sizeof v);
  }
  int32_t ifont = t[6];
  C_meqry_txtp2(2, &w[2], &t[5], &ifont, &t[7], &t[8], &t[9], &t[10], &t[11]);
  *iret = C_mgrpl_replce_l(e, 16, 0, w) == 0 ? 0 : 1;
}

// Datum leaders are not re-routed.
[[gnu::weak]] void C_cptxt_moddtmln(int32_t, ELMPTR, double*, int32_t* iret) { *iret = 1; }
