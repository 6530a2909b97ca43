// Release of a model's parametric design data: the parametric structure of
// every view, detail and part of the active model is dissolved, each
// owner's parameter table and the model's own table erased, and parts
// re-classified.
//
// Saves and restores the traversal settings, the model traversal, the
// current model, view, detail, part and axis. The detail and part lists are
// followed at most as many steps as the model has headers.
//
// A release that walked every list and left no owner word set is
// remembered: while the model's content (vgk_model_serial) is the same and
// nothing may have given an owner parametric data since (no parameter
// table or contour stored, no owner word naming one written through the
// element store: vgk_parametric_changes), a release has nothing to find
// and returns at once. So the import's break-up, which
// releases before every instance it breaks up, walks the lists once and
// not once per instance (each walk costs the model's views, details and
// parts).
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "pdu.h"

namespace {

constexpr int32_t kViewTableWord = 28;
constexpr int32_t kOwnerTableWord = 27;
constexpr int32_t kModelTableWord = 33;

// The model a release last left without parametric data: its number and
// content serial, and the parametric changes counted then.
struct Released {
  int32_t mno = 0;
  uint32_t serial = 0, stores = 0;
  bool holds(int32_t m) const {
    return m != 0 && m == mno && serial == vgk_model_serial(m) && stores == vgk_parametric_changes();
  }
} g_released;

// Dissolves the current owner's parametric structure and erases the table
// its word names.
void release_owner(ELMPTR owner, int32_t word) {
  C_pdu_cptfree();
  C_pdu_mfree();
  vgk_pdu_erase_table(owner, word);
}

}  // namespace

void C_meers_pders() {
  const int32_t m = MD.amno;
  if (!vgk_model_valid(m)) return;
  const int32_t before = MD.cmno;
  if (g_released.holds(m)) {
    if (before == 0 || !vgk_model_valid(before)) C_mltmi_micrnt(m);  // as a release leaves it
    return;
  }
  g_released = Released{};
  C_mgoper_rsttrv(1);
  C_mgoper_sttrvs(1, 2, 3, 4, 5, 6, 7, 8, 1);
  C_mltmi_mistrv(1);
  C_mltmi_mitrvs(1, 0, 2);
  if (C_mltmi_micrnt(m) == 0) {
    ELMPTR axis{};
    C_meoper_ptrax(11, &axis);
    const int32_t detail = MODEL.mcurd, view = MODEL.mcurv, part = MODEL.mcurp;
    MODEL.mcurp = 0;
    const bool has_table = vgk_payload(1, kModelTableWord) != 0;
    const int32_t steps = MODEL.munint / HW_WORDS + 1;
    // Every list walked to its end, and no owner word left set.
    bool clean = true;

    ELMPTR first{}, v{};
    int32_t no = 0;
    C_meqry_nextv(ELMPTR{m, 0}, &first, &no);
    v = first;
    for (int32_t k = 0; v.hp != 0 && k < steps; ++k) {
      C_mltmi_micrnt(m);
      C_mgoper_activv(v);
      MODEL.mcurd = 0;
      if (has_table || vgk_payload(v.hp, kViewTableWord) != 0) release_owner(v, kViewTableWord);
      C_mltmi_micrnt(m);
      clean = clean && vgk_payload(v.hp, kViewTableWord) == 0;
      C_meqry_nextv(v, &v, &no);
      if (v.hp == first.hp) break;
      clean = clean && k + 1 < steps;
    }

    C_mltmi_micrnt(m);
    C_meqry_nextd(ELMPTR{m, 0}, &first, &no);
    v = first;
    for (int32_t k = 0; v.hp != 0 && k < steps; ++k) {
      C_mltmi_micrnt(m);
      MODEL.mcurd = v.hp;
      if (vgk_payload(v.hp, kOwnerTableWord) != 0) release_owner(v, kOwnerTableWord);
      C_mltmi_micrnt(m);
      clean = clean && vgk_payload(v.hp, kOwnerTableWord) == 0;
      C_meqry_nextd(v, &v, &no);
      if (v.hp == first.hp) break;
      clean = clean && k + 1 < steps;
    }

    C_mltmi_micrnt(m);
    MODEL.mcurd = 0;
    C_meqry_nextp(ELMPTR{m, 0}, &first, &no);
    v = first;
    for (int32_t k = 0; v.hp != 0 && k < steps; ++k) {
      C_mltmi_micrnt(m);
      MODEL.mcurd = v.hp;
      if (vgk_payload(v.hp, kOwnerTableWord) != 0) {
        release_owner(v, kOwnerTableWord);
        C_parts_chparmpa(ELMPTR{m, C_meqry_getpaptr(v)});
      }
      C_mltmi_micrnt(m);
      MODEL.mcurd = 0;
      clean = clean && vgk_payload(v.hp, kOwnerTableWord) == 0;
      C_meqry_nextp(v, &v, &no);
      if (v.hp == first.hp) break;
      clean = clean && k + 1 < steps;
    }

    C_mltmi_micrnt(m);
    vgk_pdu_erase_table(ELMPTR{m, 1}, kModelTableWord);
    if (clean && vgk_payload(1, kModelTableWord) == 0)
      g_released = Released{m, vgk_model_serial(m), vgk_parametric_changes()};
    MODEL.mcurd = detail;
    MODEL.mcurv = view;
    MODEL.mcurp = part;
    C_meoper_ptrax(13, &axis);
  }
  C_mltmi_mistrv(2);
  C_mgoper_rsttrv(2);
  if (before != 0 && vgk_model_valid(before)) C_mltmi_micrnt(before);
}
