// Fuzz target of the drafting-file reader without the store around it:
// every input is written as a plain file into the process's VG_HOME and
// loaded into a model slot with C_dwio_miload (preamble and header-record
// checks, areas, byte order, application-data mode, fix-ups); a loaded model
// is made active and current and its views are walked through
// QDIMPORT_GetFirstView/GetNextView with every segment and polyline read,
// then its records are freed and the model closed.
// Faster than fuzz_draftfile (no store connection, no stroke table); the
// checks: a refused load leaves no slot and no model number, a loaded
// model's areas lie inside its slot, and it closes cleanly.
// After the walk the first view is erased with everything in it, the model
// compacted (data, then headers) and its views walked again: the erase and
// the compactions must keep a damaged model inside its areas.
// An input that begins with a version-2 header record (its size, 256, in
// the first two bytes) goes to the version-2 loader C_V2_miload instead;
// its version-2 image must be closed afterwards, loaded or not.
#include "drmcall.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"
#include "v2v3.h"

#include "fuzz_env.h"
#include "view_walk.h"

#include <string>

using vgfuzz::fuzz_check;

namespace {

// The walk of every view; a polyline without its points is a finding.
void walk_views() {
  fuzz_check(vgsupport::walk_views(/*polylines=*/true) >= 0, "polyline without points");
  QDIMPORT_freeall();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (4u << 20)) return 0;
  static const std::string path = vgfuzz::home() + "/F.VGD";
  if (!vgfuzz::write_input(path, data, size)) return 0;

  const int32_t slots = MD.mdcnt;
  int32_t m = -1;
  const bool v2 = size >= 2 && data[0] == 0 && data[1] == 1;
  int32_t st;
  if (v2) {
    C_V2_mdlint();
    C_V2_miinit();
    C_V2_mifkfl();
    st = C_V2_miload(0, "", "", "", "", path.c_str(), &m);
    fuzz_check(C_V2_micmno() == 0, "a version-2 image left open");
  } else {
    st = C_dwio_miload(DWIO_FSYS_OSFILE, 0, "", "", "", "", path.c_str(), &m);
  }
  if (st != 0) {
    fuzz_check(m == 0 && MD.mdcnt == slots, "a refused load left a model");
    return 0;
  }
  fuzz_check(vgk_model_valid(m), "a load without a model");
  (void)C_mltmi_micrnt(m);
  fuzz_check(MODEL.munint >= 1 && MODEL.munint - 1 <= MODEL.mhasiz, "header area beyond its slot");
  fuzz_check(MODEL.mdatao >= 1 && MODEL.mdatao - 1 <= MODEL.mdasiz, "data area beyond its slot");
  if (C_mltmi_miactv(m) == 0) {
    UNITS.upi = 25.4;
    UNITS.toler = 0.001;
    UNITS.abstol = 5e-05;
    walk_views();
    (void)vgsupport::erase_first_view_and_compact(m);
    fuzz_check(MODEL.munint >= 1 && MODEL.munint - 1 <= MODEL.mhasiz, "header area beyond its slot after compaction");
    fuzz_check(MODEL.mdatao >= 1 && MODEL.mdatao - 1 <= MODEL.mdasiz, "data area beyond its slot after compaction");
    walk_views();
  }
  fuzz_check(C_mltmi_miclos(m) == 0, "a loaded model does not close");
  fuzz_check(MD.mdcnt == slots, "a model slot is left in use");
  return 0;
}
