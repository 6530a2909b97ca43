// Reduced forms of the element store's own functions whose full behaviour
// belongs to work not yet done (each is listed in docs/PENDING.md with what
// is missing): the erase of one element, the compaction, the commit or
// discard of one owner's new elements.
//
// Reads and writes MODEL and the current model's areas (erase, walk).
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "v2v3.h"
#include "vgparams.h"
#include "meqry.h"
#include "selstack.h"
#include "parts.h"
#include <algorithm>

// ---- element erase (plain elements only) ---------------------------------------

// Owner of the current walk or store: the current part holder, detail or view.
static int32_t red_owner() {
  if (C_parts_ckpartmd(1, MD.cmno)) return MODEL.stoelm_ph;
  return MODEL.mcurd != 0 ? MODEL.mcurd : MODEL.mcurv;
}

// Takes the element out of its owner's class chain.
static void red_unlink(int32_t hp) {
  const int32_t o = vgk_h4(hp + HW_VIEW);
  const int32_t up = vgk_h4(hp + HW_UP), dn = vgk_h4(hp + HW_DOWN);
  const int32_t ob = vgk_h4(o + HW_DATA1);
  for (int32_t c = 0; c < 8; ++c) {
    const int32_t s = ob + 2 + 3 * c;
    if (vgk_d4(s) == hp) vgk_d4_put(s, dn);         // head
    if (vgk_d4(s + 1) == hp) vgk_d4_put(s + 1, up); // tail
    if (vgk_d4(s + 2) == hp) vgk_d4_put(s + 2, up); // list mark
  }
  if (up != o) vgk_h4_put(up + HW_DOWN, dn);
  if (dn != o) vgk_h4_put(dn + HW_UP, up);
}

void C_mgers_erasee(ELMPTR ptr, int32_t* err) {
  *err = 3;
  if (!C_parts_modelm(ptr)) return;
  C_mgqry_ptrchk(ptr, err);
  if (*err != 0) return;
  *err = 3;
  const int32_t hp = ptr.hp;
  const uint32_t st = uint32_t(vgk_h4(hp + HW_STATUS));
  const int32_t type = vgk_elm_type(hp);
  const int32_t owner = vgk_h4(hp + HW_VIEW);
  // Elements held by sets, carrying attributes, owners and directory
  // elements need the full erase with its clean-up; they are refused here.
  // Raster elements, the raster list and the layer table live outside every
  // class chain.
  const bool unchained =
      owner == 0 && (type == ELM_PICTURE_2006 || type == ELM_RASTER_LIST || type == ELM_LAYER_TABLE);
  // A set list left empty (every set took the element out) holds it no more.
  const int32_t sets = vgk_h4(hp + HW_SET);
  const bool held = sets != 0 && !(vgk_block_sane(sets) && vgk_d4(sets) >= 3 && vgk_d4(sets + 2) == 0);
  if ((st >> VGK_ST_ERSB) & 1u) return;
  // A part element takes its part with it (the parts code sets top_parts
  // to 0 while it erases a tree itself).
  if (type == ELM_PART && PARTSC1.top_parts == 1) {
    C_parts_erasepa(1, ptr);
    if (C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(hp)) return;
  }
  if (held || vgk_h4(hp + HW_ATTRIB) != 0 || (owner == 0 && !unchained)) return;
  if (type == ELM_VIEW || type == ELM_DETAIL || type == ELM_SYSTEM_SYMBOLS || type == ELM_PART_ELEMENT || type == ELM_PART_HOLDER) return;
  if (!unchained) {
    if (!vgk_is_used_hp(owner) || !vgk_block_sane(vgk_h4(owner + HW_DATA1))) return;
    red_unlink(hp);
  }
  const int32_t d2 = vgk_h4(hp + HW_DATA2);
  if (vgk_block_sane(d2)) vgk_d4_put(d2 + 1, 0);
  if (sets != 0) vgk_d4_put(sets + 1, 0);
  const int32_t a = vgk_h4(hp + HW_DATA1);
  vgk_d4_put(a + 1, 0);
  if (a + vgk_d4(a) == MODEL.mdatao) MODEL.mdatao = a;
  if (MODEL.munint == hp + 12 && MODEL.mfree == MODEL.munint) {
    MODEL.munint = MODEL.mfree = hp;
  } else {
    vgk_h4_put(hp, MODEL.mfree);
    MODEL.mfree = hp;
  }
  for (int32_t k = 1; k < HW_WORDS; ++k) vgk_h4_put(hp + k, 0);
  *err = 0;
  if (!((st >> VGK_ST_WRKB) & 1u)) C_mltmi_miattr(ptr.mno, 8, 1);
}

// ---- commit or discard of the current owner's new elements ----------------------

void C_mgrpl_updat(int32_t nxtlst) {
  if (!vgk_model_valid(MD.cmno)) return;
  const int32_t o = red_owner();
  const int32_t ob = vgk_h4(o + HW_DATA1);
  if (!vgk_is_used_hp(o) || !vgk_block_sane(ob) || vgk_d4(ob) < 26) return;
  if (nxtlst == 1) {
    for (int32_t c = 0; c < 8; ++c) vgk_d4_put(ob + 2 + 3 * c + 2, vgk_d4(ob + 2 + 3 * c + 1));
  } else if (nxtlst == 0 || nxtlst == 10) {
    ELMPTR e{0, 0};
    C_mgqry_lstnx(ELMPTR{0, 0}, &e);
    for (int32_t guard = MODEL.munint / 12 + 1; e.hp != 0 && guard > 0; --guard) {
      ELMPTR next{0, 0};
      C_mgqry_lstnx(e, &next);
      int32_t err = 0;
      C_mgers_erasee(e, &err);
      e = next;
    }
  }
}
