// Display mode of reference parts: the display-mode bit of a kind-30 part
// element, within the limit PARTSCOM.ref_count of top reference parts that
// show their contents.
//
// Reads the parts list of the current model; writes the part element's
// status bit; calls the drawing-surface service (a placeholder here).
#include "parts_int.h"
#include "placeholders.h"

using namespace parts_int;

int32_t C_parts_chgsmsho(int32_t iopt, int32_t iopt2, ELMPTR p) {
  int32_t kind = 0;
  if (C_parts_ckpakind(p, &kind) != 0 || kind != REF_PART_KIND || iopt2 < 1 || iopt2 > 4) return 1;
  if ((vgk_h4(p.hp) & 0xFF) != 0) return 2022;  // marked
  auto shown = [](int32_t hp) { return ((vgk_h4(hp + HW_STATUS) >> VGK_ST_NBXB) & 1) != 0; };
  // Other top reference parts whose bit is clear.
  int32_t others = 0;
  PartsList l;
  if (parts_list(&l)) {
    for (int32_t k = 1; k <= l.n; ++k) {
      const int32_t h = l.slot(k);
      if (!used(h) || vgk_elm_type(h) != ELM_PART_HOLDER || vgk_elm_subtype(h) != REF_PART_KIND) continue;
      const int32_t e = vgk_payload(h, PH_PART);
      if (e == p.hp || !used(e) || vgk_elm_type(e) != ELM_PART) continue;
      if (C_parts_cktoprp(ELMPTR{p.mno, e}) && !shown(e)) ++others;
      C_mltmi_micrnt(p.mno);
    }
  }
  const bool limit = others >= PARTSCOM.ref_count;
  const bool bit = shown(p.hp);
  if (limit && (iopt2 == 1 || (iopt2 == 3 && bit))) return 11;
  const int32_t ptr[2] = {p.mno, p.hp};
  if (iopt != 2 && iopt != 3) SSR_ssr_ssr(5, 1, ptr, 0);
  bool next = false;
  switch (iopt2) {
    case 1: next = false; break;
    case 2: next = true; break;
    case 3: next = !bit; break;
    default: next = limit; break;
  }
  C_mltmi_micrnt(p.mno);
  C_mgrpl_setnbxb(next ? 1 : 0, p);
  if (iopt != 2) SSR_ssr_ssr(5, 0, ptr, 0);
  return 0;
}
