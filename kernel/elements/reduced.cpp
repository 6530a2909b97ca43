// Reduced forms of functions whose full behaviour belongs to work not yet
// done (each is listed in docs/PENDING.md with what is missing): the erase
// of one element, the compaction, the commit or discard of one owner's new
// elements, the
// legacy size account, parts-layer switches, the parametric-design
// selection stack, raster close and the system-symbol state.
//
// Reads and writes MODEL and the current model's areas (erase, walk),
// PARTSC1.
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "neighbour_svc.h"
#include "v2v3.h"
#include "vgparams.h"
#include "meqry.h"
#include "reduced.h"
#include "selstack.h"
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
  if ((st >> VGK_ST_ERSB) & 1u) return;
  if (vgk_h4(hp + HW_SET) != 0 || vgk_h4(hp + HW_ATTRIB) != 0 || owner == 0) return;
  if (type == 3005 || type == 3007 || type == 3004 || type == 3099 || type == 3410) return;
  if (!vgk_is_used_hp(owner) || !vgk_block_sane(vgk_h4(owner + HW_DATA1))) return;
  red_unlink(hp);
  const int32_t d2 = vgk_h4(hp + HW_DATA2);
  if (vgk_block_sane(d2)) vgk_d4_put(d2 + 1, 0);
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

// ---- compaction -----------------------------------------------------------------

int32_t C_mgrpl_pack() { return vgk_model_valid(MD.amno) ? C_mltmi_micrnt(MD.amno) : 1; }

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

// ---- legacy size account --------------------------------------------------------

VGK_REDUCED void C_V2_v2flck(int32_t, int32_t, int32_t, int32_t* iret) { *iret = 0; }
VGK_REDUCED void C_V2_mdlen1(int32_t, int32_t, int32_t, const int32_t*, int32_t* hlen, int32_t* dlens, int32_t* dlend) {
  *hlen = *dlens = *dlend = 0;
}
VGK_REDUCED int32_t C_V2_v2acnt(int32_t, int32_t, int32_t, int32_t) { return 0; }
VGK_REDUCED int32_t C_V2_v2dchk() { return 0; }

// ---- parts layer switches -----------------------------------------------------------

VGK_REDUCED int32_t C_parts_gtctrfpa() { return PARTSC1.create_ref_parts; }

VGK_REDUCED int32_t C_parts_gtmodelm() { return PARTSC1.parts_modelm; }
VGK_REDUCED int32_t C_parts_stmodelm(int32_t parts_modelm) { return PARTSC1.parts_modelm = parts_modelm; }

VGK_REDUCED int32_t C_parts_rmpartmd(int32_t iopt, int32_t adm_no) {
  if (adm_no == MD.cmno && vgk_model_valid(adm_no)) {
    MODEL.mcurp = 0;
    MODEL.stoelm_ph = 0;
  }
  (void)iopt;
  return 0;
}

// ---- parametric-design selection masks (199 levels) ---------------------------------

namespace {
struct SelMask {
  int32_t geom, dim, note;
};
SelMask pdu_stack[kVgkSelMaxLevel + 1] = {{1, 1, 1}};
int32_t pdu_level;
}  // namespace

VGK_REDUCED void C_pdu_selmask(int32_t geom, int32_t dim, int32_t note) { pdu_stack[pdu_level] = {geom, dim, note}; }

VGK_REDUCED int32_t C_pdu_selcnt(int32_t iopt) { return vgk_selstack_count(pdu_stack, pdu_level, iopt, SelMask{1, 1, 1}); }

// Two-byte text sub types 11, 13 and 15.
VGK_REDUCED int32_t NLS_code_aspstxdm(int32_t subgt) { return (subgt == 11 || subgt == 13 || subgt == 15) ? 11 : 0; }

// Length without trailing blanks: two-byte blanks (0x81 0x40) for the
// two-byte sub types, single blanks otherwise.
VGK_REDUCED int32_t NLS_code_txtlen(int32_t sgt, const char* text, int32_t len) {
  if (NLS_code_aspstxdm(sgt) == 11) {
    int32_t n = len - (len % 2);
    while (n >= 2 && uint8_t(text[n - 2]) == 0x81 && uint8_t(text[n - 1]) == 0x40) n -= 2;
    return n;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

// ---- instance expansion level, raster images and system symbols -------------------------------------------------

VGK_REDUCED void C_raster_rstrclos(int32_t) {}
// Rebuilds the system-symbol bookkeeping of the active model from its
// 3004 table; the symbol-name state of mode 1 is not kept yet.
VGK_REDUCED int32_t C_init1_intsym(int32_t) {
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return 1;
  SYDTA.ssymax = 1500;
  SYDTA.ssyptr = SYDTA.ssylen = 0;
  ELMPTR t{};
  if (C_meqry_getmdlh(3004, &t) == 0) {
    SYDTA.ssyptr = t.hp;
    SYDTA.ssylen = std::min((vgk_d4(vgk_h4(t.hp + HW_DATA1)) - 2) / 4, SYDTA.ssymax);
  }
  const int32_t a = SYDTA.ssyptr ? vgk_h4(SYDTA.ssyptr + HW_DATA1) + 2 : 0;
  SYDTA.nxtidx = SYDTA.ssylen + 1;
  for (int32_t e = 0; e < SYDTA.ssylen; ++e) {
    if (vgk_d4(a + 4 * e) < 0 || vgk_d4(a + 4 * e + 1) <= 0) {
      SYDTA.nxtidx = e + 1;
      break;
    }
  }
  SYDTA.curidx = 0;
  return 0;
}

// Printable ASCII is 1, the national single-byte range of Japanese is 2.
VGK_REDUCED int32_t NLS_code_sbcschk(int32_t iopt, int32_t code) {
  if (iopt != 0) return 0;
  if (code >= 32 && code <= 126) return 1;
  if (code >= 161 && code <= 223) return 2;
  return 0;
}
