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

#include <string>
#include <vector>

using vgfuzz::fuzz_check;

namespace {

void walk_views() {
  _qdimport_view view{};
  for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) {
    }
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p))
      fuzz_check(p.numberpoints >= 0 && (p.numberpoints == 0 || p.points != nullptr), "polyline without points");
  }
  QDIMPORT_freeall();
}

bool header_in_use(int32_t hp) { return hp >= 1 && (hp - 1) % 12 == 0 && hp < MODEL.munint; }

// Erases the elements of the first view's class chains (collected first, at
// most as many as the model has headers), then the view; another view
// becomes current when it was.
void erase_first_view(int32_t m) {
  ELMPTR v{};
  int32_t no = 0;
  C_meqry_nextv(ELMPTR{m, 0}, &v, &no);
  C_mltmi_micrnt(m);
  if (!header_in_use(v.hp) || vgk_elm_type(v.hp) != 3005) return;
  std::vector<ELMPTR> elements;
  int32_t budget = MODEL.munint / 12 + 1;
  for (int32_t c = 0; c < 8; ++c)
    for (int32_t e = vgk_payload(v.hp, 3 * c); e != v.hp && header_in_use(e) && budget-- > 0; e = vgk_h4(e + HW_DOWN))
      elements.push_back(ELMPTR{m, e});
  int32_t err = 0;
  for (const ELMPTR& e : elements) C_mgers_erasee(e, &err);
  C_mgers_erasee(v, &err);
  C_mltmi_micrnt(m);
  if (MODEL.mcurv == v.hp && err == 0) {
    ELMPTR next{};
    C_meqry_nextv(ELMPTR{m, 0}, &next, &no);
    C_mltmi_micrnt(m);
    MODEL.mcurv = next.hp;
  }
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
    erase_first_view(m);
    (void)C_mgrpl_pack();
    int32_t iret = 0;
    C_mgrpl_hdpack(0, &iret);
    C_mltmi_micrnt(m);
    fuzz_check(MODEL.munint >= 1 && MODEL.munint - 1 <= MODEL.mhasiz, "header area beyond its slot after compaction");
    fuzz_check(MODEL.mdatao >= 1 && MODEL.mdatao - 1 <= MODEL.mdasiz, "data area beyond its slot after compaction");
    walk_views();
  }
  fuzz_check(C_mltmi_miclos(m) == 0, "a loaded model does not close");
  fuzz_check(MD.mdcnt == slots, "a model slot is left in use");
  return 0;
}
