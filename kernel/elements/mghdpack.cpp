// Pieces of the header compaction: clearing the forwarding words and the
// check or conversion of one stored header pointer by the forwarding rule
// (a pointer p is valid when it is 12k + 1, below MODEL.munint, and the
// header at p has a non-zero `work` word, which is p's new position).
//
// Reads and writes the current model's header and data areas.
#include "elmstore.h"

void C_mgrpl_clrwork() {
  for (int32_t hp = 1; hp < MODEL.munint; hp += HW_WORDS) vgk_h4_put(hp + HW_WORK, 0);
}

int32_t C_mgrpl_ptrcvt(int32_t iopt, int32_t inptr, int32_t hdstep) {
  const bool header = iopt == 1;
  int32_t v = header ? vgk_h4(inptr) : vgk_d4(inptr);
  if (hdstep == 2 || hdstep == 12) {
    (void)C_tool1_ptrcv2(&v, 2);
    if (header) vgk_h4_put(inptr, v);
    else vgk_d4_put(inptr, v);
    return 0;
  }
  const int32_t limit = header ? MODEL.munint : MODEL.mdatao;
  if (inptr < 1 || inptr >= limit) return 1;
  return C_tool1_ptrcv2(&v, hdstep < 10 ? 1 : 11);
}
