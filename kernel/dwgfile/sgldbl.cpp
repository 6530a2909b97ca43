// Model types: the process-wide model type with its area limits, the largest
// set number, and the checks whether a loaded model can live under a
// version-2 model type.
//
// Writes DRWMODE.v2v3mode, the area limits of both image generations
// (MODEL, MIMG1, MDL3D; MODEL_V2, MIMG1_V2, MDL3D_V2) and the version-2
// maxima of V2V3MD; reads V2V3MD.v3_mhamax/v3_mdamax and
// V2V3MD.mdlchk_guard/osrfp_non_erase. The checks read the current model
// and change nothing in it.
#include "neighbour_svc.h"
#include "elmtypes.h"
#include "dwgfile.h"
#include "drfprm.h"
#include "entity_svc.h"
#include "meqry.h"
#include "raster.h"
#include "v2v3.h"
#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kUnlimited = 0x0A000000;
}

extern "C" {

int32_t C_sgldbl_chgmdtyp(int32_t type) {
  if (type < 1 || type > 3) return 1;
  DRWMODE.v2v3mode = type;
  // Version-3 limits first, version-2 limits second.
  const int32_t h3 = type == 3 ? V2V3MD.v3_mhamax : kUnlimited;
  const int32_t d3 = type == 3 ? V2V3MD.v3_mdamax : kUnlimited;
  MODEL.mhamax = MIMG1.mhamax = h3;
  MODEL.mdamax = MIMG1.mdamax = MDL3D.mdamax2 = d3;
  const uint16_t h2 = uint16_t(type == 3 ? 65000 : (V2V3MD.v2_mhamax & 0xFFFF));
  const uint16_t d2 = uint16_t(type == 3 ? 65000 : (V2V3MD.v2_mdamax & 0xFFFF));
  MODEL_V2.mhamax = MIMG1_V2.mhamax = h2;
  MODEL_V2.mdamax = MIMG1_V2.mdamax = MDL3D_V2.mdamax2 = d2;
  V2V3MD.mhamax = h2;
  V2V3MD.mdamax = d2;
  return 0;
}

int32_t C_sgldbl_qrymtype() { return DRWMODE.v2v3mode; }

int32_t C_sgldbl_qrysetmx() { return C_sgldbl_qrymtype() == 3 ? 32767 : 255; }

int32_t C_sgldbl_chkmdchg(int32_t type, int32_t* which) {
  *which = 0;
  if (type < 1 || type > 3) return 100;
  if (V2V3MD.mdlchk_guard == 0 || type == 3) return 0;
  const int32_t m = MD.cmno;
  if (!vgk_model_valid(m)) return 100;

  // 1: the part-holder table lists only part holders of subtype 30.
  *which = 1;
  ELMPTR tbl{};
  if (C_meqry_getmdlh(ELM_PARTS_LIST, &tbl) != 0) return 200;
  {
    const int32_t a = vgk_h4(tbl.hp + HW_DATA1);
    const int32_t plen = a > 0 ? vgk_d4(a) - 2 : 0;
    const int32_t n = std::min(vgk_payload(tbl.hp, 0), plen - 1);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t hp = vgk_payload(tbl.hp, k);
      if (hp <= 0 || hp >= MODEL.munint || (hp - 1) % 12 != 0) continue;
      if (vgk_elm_type(hp) != ELM_PART_HOLDER) continue;
      if (vgk_elm_subtype(hp) != 30) return 210;
      if (V2V3MD.osrfp_non_erase != 1) {
        int32_t buf[13] = {}, len = 0;
        if (C_mgqry_retadta(ELMPTR{m, hp}, 13, 1, 5044, &len, buf) == 0 && len > 0) {
          char first = 0;
          std::memcpy(&first, buf, 1);
          if (first == ' ') return 210;
        }
      }
    }
  }

  // 2: at most 64 cells of details and views together.
  *which = 2;
  int32_t dc = 0, vc = 0;
  if (C_cel_gtdtcnt(&dc) != 0) return 300;
  if (C_cel_gtavcnt(&vc) != 0) return 400;
  if (dc > 64) return 310;
  if (vc > 64) return 410;
  if (dc + vc > 64) return 500;

  // 3: fewer than 256 sets.
  *which = 3;
  {
    ELMPTR sp{};
    int32_t no = 0, iret = 0;
    C_meqry_setchk(3, &sp, &no, &iret);
    if (no >= 256) return 600;
  }

  // 4: at most 64 view colours.
  *which = 4;
  {
    ELMPTR col{};
    if (C_meqry_getmdlh(ELM_COLOUR, &col) == 0) {
      int32_t err = 0;
      C_mgqry_ptrchk(col, &err);
      if (err != 0) return err;
      if (C_mgqry_getdleng(col) - 30 > 64) return 700;
    }
  }

  // 5: no user patterns in the pattern table.
  *which = 5;
  {
    ELMPTR pt{};
    if (C_meqry_getmdlh(ELM_PATTERN_TABLE, &pt) == 0) {
      const int32_t plen = C_mgqry_getdleng(pt);
      for (int32_t k = 0; k + 1 < plen; k += 2) {
        if (vgk_payload(pt.hp, k) == 0) continue;
        const uint32_t num = uint32_t(vgk_payload(pt.hp, k + 1));
        const int32_t lo = int32_t(int16_t(num & 0xFFFFu)), hi = int32_t(int16_t(num >> 16));
        if (lo > 99 && hi > 0) return 800;
      }
    }
  }

  // 7: no raster picture.
  *which = 7;
  {
    ELMPTR r{};
    if (C_raster_gtptr(&r) == 0) return 1;
  }

  // 8 and 9: no hidden-line data; every line style can be kept.
  for (int32_t hp = 1; hp < MODEL.munint; hp += 12) {
    if (vgk_h4(hp + HW_DATA1) == 0) continue;
    const ELMPTR e{m, hp};
    *which = 8;
    if (C_mgqry_gthiden(e)) return 1000;
    *which = 9;
    if (C_fkty1_chkmdstl(type, e) == 0) return 1100;
  }
  *which = 0;
  return 0;
}

}  // extern "C"
