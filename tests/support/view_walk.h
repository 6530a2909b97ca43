// The steps the reader's fuzz targets and their regression tests run on a
// loaded drawing: the view walk of the import front end, and the erase of
// the first view followed by both compactions (which must keep even a
// damaged model inside its areas).
#pragma once
#include "drmcall.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "qdimport.h"

#include <vector>

namespace vgsupport {

// Walks every view of the current active model, reading every segment and,
// with `polylines`, every polyline: the number of views, or -1 as soon as a
// polyline comes without its points. The caller frees the walk's records.
inline int32_t walk_views(bool polylines) {
  int32_t views = 0;
  _qdimport_view view{};
  for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) {
    ++views;
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) {
    }
    if (!polylines) continue;
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p))
      if (p.numberpoints < 0 || (p.numberpoints != 0 && p.points == nullptr)) return -1;
  }
  return views;
}

// Erases the elements of the first view's class chains of model m (collected
// first, at most as many as the model has headers), then the view; another
// view becomes current when it was. Then compacts the data and the headers.
// False (nothing done) when the model's first view is no view.
inline bool erase_first_view_and_compact(int32_t m) {
  const auto header_in_use = [](int32_t hp) { return hp >= 1 && (hp - 1) % 12 == 0 && hp < MODEL.munint; };
  ELMPTR v{};
  int32_t no = 0;
  C_meqry_nextv(ELMPTR{m, 0}, &v, &no);
  C_mltmi_micrnt(m);
  if (!header_in_use(v.hp) || vgk_elm_type(v.hp) != ELM_VIEW) return false;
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
  (void)C_mgrpl_pack();
  int32_t iret = 0;
  C_mgrpl_hdpack(0, &iret);
  C_mltmi_micrnt(m);
  return true;
}

}  // namespace vgsupport
