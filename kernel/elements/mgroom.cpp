// Room checks of the current and active model, and the store classes.
//
// Reads MODEL (mfree, munint, mdatao, limits, sizes) and the free-header
// list; grows the areas through C_mltmi_miexp and the group-bit pages
// through C_group_makgpbit; raises the model-full flag on failure.
// Invariants:
//   1. After C_mgqry_mfulckx answers 0, elem more headers and data more
//      data words fit inside the allocated areas, so the stores that follow
//      write without growing anything.
//   2. The free headers are counted by the store's own rule
//      (vgk_free_list_headers), bounded by the number of headers asked for.
#include "elmstore.h"
#include "elmtypes.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "subcore.h"
#include "v2v3.h"
#include <algorithm>

int32_t vgk_store_class(int32_t type) {
  if (type == 0 || (type >= 4000 && type <= 8999) || type >= 10000) return -VGK_E_TYPE;
  switch (type) {
    case ELM_MODEL_HEADER: case ELM_VIEW_LIST: case ELM_DETAIL_LIST: case ELM_SYSTEM_SYMBOLS: case ELM_VIEW: case ELM_DETAIL: case ELM_PART_ELEMENT: case ELM_PARTS_LIST: case ELM_PART_HOLDER:
      return -VGK_E_FULL;
    default: break;
  }
  if (type == 1 || type == 991) return 1;
  if (type == 2 || type == 992) return 2;
  if (type == 3 || type == 993) return 3;
  if (type >= 4 && type <= 999) return 4;
  if (type >= 1000 && type <= 1999) return 5;
  if (type >= 2000 && type <= 2999) return 6;
  if ((type >= 3000 && type <= 3999) || (type >= 9000 && type <= 9999)) return 7;
  return -VGK_E_TYPE;
}

void C_mgqry_gttrvsno(int32_t type, int32_t* cls) {
  switch (type) {
    case 0: case ELM_INSTANCE_2004: case ELM_PICTURE_2006: case ELM_MODEL_HEADER: case ELM_VIEW_LIST: case ELM_DETAIL_LIST: case ELM_SYSTEM_SYMBOLS: case ELM_VIEW: case ELM_DETAIL:
    case ELM_WINDOW_SETTINGS: case ELM_PART_ELEMENT: case ELM_COLOUR: case ELM_PATTERN_TABLE: case ELM_USER_PATTERN: case ELM_WIDTH_TABLE: case ELM_CONTOUR: case ELM_PARAMETER_TABLE: case ELM_RASTER_LIST:
    case ELM_OVERLAY_TABLE: case ELM_PLOT: case ELM_PARTS_LIST: case ELM_PART_HOLDER:
      *cls = -1;
      return;
    default: break;
  }
  if (type < 0) { *cls = 8; return; }
  const int32_t c = vgk_store_class(type);
  *cls = c > 0 ? c : -1;
}

// Grows one area so that word `need` exists; 0 done, 1 limit, 2 growth failed.
static int32_t room_area(int32_t opt, int64_t need, int32_t limit, int32_t& size, int32_t which) {
  if (opt == 0 && limit != 0 && need > int64_t(limit) - 1) return 1;
  if (need > VGK_AREA_MAX_WORDS) return 1;
  if (need <= size) return 0;
  // The next multiple of the step above the word needed, and at least half
  // as much again as the area has: geometric growth keeps a long run of
  // stores linear (each word is copied O(1) times on average).
  int64_t s = (need / VGK_AREA_STEP_WORDS + 1) * VGK_AREA_STEP_WORDS;
  s = std::max<int64_t>(s, int64_t(size) + int64_t(size) / 2);
  if (opt == 0 && limit != 0 && s > int64_t(limit) - 1) s = int64_t(limit) - 1;
  s = std::min<int64_t>(s, VGK_AREA_MAX_WORDS);
  if (C_mltmi_miexp(MD.cmno, which, int32_t(s)) != 0) return 2;
  const _DIR& slot = MD.mddir[MD.cmno - 1];
  size = int32_t(which == 0 ? slot.h.len : slot.d.len);
  if (which == 0 && C_group_makgpbit(size / 12) != 0) return 2;
  return 0;
}

int32_t C_mgqry_mfulckx(int32_t opt, int32_t elem, int32_t data) {
  if (!vgk_model_valid(MD.cmno)) return 2;
  int64_t n = int64_t(std::max(elem, int32_t(0))) + 10;
  n -= vgk_free_list_headers(n);  // those the store takes from the free list
  const int64_t h = int64_t(MODEL.munint) + 12 * n - 1;
  int32_t st = room_area(opt, h, MODEL.mhamax, MODEL.mhasiz, 0);
  if (st != 0) return st;
  const int64_t d = int64_t(MODEL.mdatao) + std::max(data, int32_t(0)) - 1;
  st = room_area(opt, d, MODEL.mdamax, MODEL.mdasiz, 1);
  if (st != 0) return st;
  const int32_t mtype = C_sgldbl_qrymtype();
  if (opt == 1 || mtype == 3) return 0;
  int32_t iret = 0;
  C_V2_v2flck(mtype, elem, data, &iret);
  return iret == 100 ? 1 : 0;
}

void C_mgqry_mfulck(int32_t elem, int32_t data, int32_t* iret) {
  *iret = VGK_E_FULL;
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  if (C_mgqry_mfulckx(0, elem, data) != 0) {
    C_mgrpl_pack();
    if (C_mltmi_micrnt(MD.amno) != 0 || C_mgqry_mfulckx(0, elem, data) != 0) {
      C_subcore_msgflg(2);
      return;
    }
  }
  *iret = 0;
}

void C_mgqry_mfulck2(int32_t elem, int32_t data, int32_t* iret) {
  *iret = VGK_E_FULL;
  if (!vgk_model_valid(MD.amno) || C_mltmi_micrnt(MD.amno) != 0) return;
  if (C_mgqry_mfulckx(0, elem, data) != 0) {
    C_subcore_msgflg(2);
    return;
  }
  *iret = 0;
}

void C_mgqry_expchk(int32_t iopt, int32_t explen, ELMPTR ptr, int32_t* iret) {
  if (iopt < 1 || iopt > 4 || C_mltmi_micrnt(ptr.mno) != 0 || !vgk_is_used_hp(ptr.hp)) {
    *iret = VGK_E_INVALID;
    return;
  }
  const int32_t a = vgk_h4(ptr.hp + vgk_block_word(iopt));
  const int32_t need = a > 0 ? vgk_d4(a) + explen : explen + 2;
  C_mgqry_mfulck2(0, need, iret);
}
