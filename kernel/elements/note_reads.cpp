// The element reads of the note renderer and the measuring of elements
// (kernel/text): the text code sits below the element store and calls it
// through SSR_ELEMENT_READS, which C_mltmi_miopen sets.
//
// Reads the model's elements and sets, MODEL.mcurd and the current part
// holder (both restored).
// Invariants:
//   1. The axis read leaves the current detail and part as they were.
#include <vector>

#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "ssrdraw.h"

namespace {

int32_t dimension_line(ELMPTR set, double* ab) {
  int32_t isaset = 0, kids = 0, parnts = 0, dtalen = 0;
  C_meqry_qryset(set, &isaset, &kids, &parnts, &dtalen);
  if (!isaset || kids <= 0) return 1;
  std::vector<ELMPTR> mem(static_cast<size_t>(kids));
  C_meqry_getmem(set, kids, 0, mem.data());
  for (const ELMPTR& m : mem) {
    int32_t gt = 0, sgt = 0, sho = 0, len = 0;
    if (C_mgqry_gethdr(m, &gt, &sgt, &sho, &len) != 0 || gt != ELM_LINE || sgt != 1) continue;
    return C_mgqry_retrve(m, 2, 0, ab) == 0 ? 0 : 1;
  }
  return 1;
}

void model_axis(double* ax) {
  const int32_t mcurd = MODEL.mcurd, mcurp = C_mgqry_getmcurp(MD.cmno);
  MODEL.mcurd = 0;
  C_mgoper_setmcurp(0, MD.cmno);
  int32_t vord = 0;
  C_meqry_getax(&vord, ax);
  MODEL.mcurd = mcurd;
  C_mgoper_setmcurp(mcurp, MD.cmno);
}

constexpr SSR_ELEMENT_READS kNoteReads{C_mgqry_rtrvhd, C_mgqry_retrve_l, C_mgqry_retrve, dimension_line,
                                       model_axis};

}  // namespace

const SSR_ELEMENT_READS* vgk_note_reads() { return &kNoteReads; }
