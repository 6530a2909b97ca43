// Building an empty model: the fixed directory elements of a model just
// opened and made current.
//
// Layout built (header pointer: type, block length):
//    1: 3001 model header, 37    13: 3002 view list, 4    25: 3003 details, 4
//   37: 3004 system symbols, 6  49: 3005 view "PV", 31    61: 3400 parts, 3
//   73: 3300 plot, 38           85: 2000 axis, 12          97: 3006 matrix, 26
//  109: 3100 model colour element (with its colour map record 5004)
// Reads VGPRF, MDINF, IUEVG; writes MODEL, V2V3MD and the current areas.
#include "elmstore.h"
#include "elmstore_int.h"
#include "entity_svc.h"
#include "iuevg.h"
#include "meqry.h"
#include "neighbour_svc.h"
#include "v2v3.h"
#include "vgparams.h"
#include <initializer_list>

// Stores one directory element of an empty model with erase barrier and
// shown bit; false when there is no room.
static bool init_store(int32_t type, int32_t length, ELMPTR* ptr) {
  const int32_t header[8] = {type, 0, 0, 0, 0, 0, 0, 0};
  if (C_mgcrt_stodata(header, length, ptr) != 0) return false;
  C_merpl_setersb(1, *ptr);
  C_mgrpl_setshob(1, *ptr);
  return true;
}

static void init_payload(ELMPTR e, int32_t n, int32_t v) { vgk_d4_put(vgk_h4(e.hp + HW_DATA1) + 2 + n, v); }
static void init_payload_d(ELMPTR e, int32_t n, double x) { vgk_d8_put(vgk_h4(e.hp + HW_DATA1) + 2 + n, x); }
static int32_t init_chars(const char* four) {
  int32_t w = 0;
  std::memcpy(&w, four, 4);
  return w;
}

int32_t C_mgcrt_initm() {
  const int32_t m = MD.cmno;
  if (!vgk_model_valid(m)) return VGK_E_INVALID;
  vgk_model_renew_serial(m);
  MODEL.mdatao = MODEL.mfree = MODEL.munint = 1;
  V2V3MD.numint = 1;
  V2V3MD.mdatao[0] = 1;
  V2V3MD.mdatao[1] = 0;
  V2V3MD.smdatao[0] = 0;

  ELMPTR mh{}, vl{}, dl{}, sy{}, vw{}, pl{}, pt{}, ax{}, mx{};
  if (!init_store(3001, 37, &mh) || !init_store(3002, 4, &vl) || !init_store(3003, 4, &dl) ||
      !init_store(3004, 6, &sy))
    return VGK_E_FULL;
  MODEL.mcurv = 49;
  MODEL.mcurd = 0;
  C_parts_rmpartmd(2, m);
  if (!init_store(3005, 31, &vw) || !init_store(3400, 3, &pl) || !init_store(3300, 38, &pt)) return VGK_E_FULL;
  MODEL.curaxp = 85;
  if (!init_store(2000, 12, &ax) || !init_store(3006, 26, &mx)) return VGK_E_FULL;

  // Model header.
  const int32_t dims = VGPRF.ndims + (VGPRF.nvwcon == 1 ? 256 : 512);
  init_payload(mh, 0, int32_t((uint32_t(dims) & 0xFFFFu) | (1u << 16)));
  init_payload_d(mh, 1, VGPRF.nupix);
  unsigned char info[72] = {};
  std::memcpy(info, MDINF.c, 36);
  if (IUEVG.iue_mode != 0) info[18] = 'A';
  for (int32_t k = 0; k < 18; ++k) {
    int32_t w = 0;
    std::memcpy(&w, info + 4 * k, 4);
    init_payload(mh, 3 + k, w);
  }
  init_payload(mh, VGK_MH_DIRCOUNT, 13);
  const int32_t dir[13] = {13, 25, 37, 0, 0, 0, 0, 0, 0, 73, 0, 0, 61};
  for (int32_t k = 0; k < 13; ++k) init_payload(mh, VGK_DIR_VIEWLIST + k, dir[k]);

  // View list: one pair {"PV  ", 49}.
  init_payload(vl, 0, init_chars("PV  "));
  init_payload(vl, 1, vw.hp);

  // Plot: twelve doubles (the sixth 1.0), then 20 blank characters.
  init_payload_d(pt, 2 + 2 * 5, 1.0);
  for (int32_t k = 26; k <= 30; ++k) init_payload(pt, k, init_chars("    "));

  // Axis {0, 0, 1, 0, 1} and the 3 x 4 identity matrix.
  init_payload_d(ax, 4, 1.0);
  init_payload_d(ax, 8, 1.0);
  for (int32_t r = 0; r < 3; ++r) init_payload_d(mx, 2 * (4 * r + r), 1.0);
  for (ELMPTR e : {ax, mx}) {
    C_mgrpl_chgvwptr(e, vw.hp);
    C_mgrpl_chgupptr(e, vw.hp);
    C_mgrpl_chgdwptr(e, vw.hp);
  }

  // The view: empty class chains but class 6 (the axis) and 7 (the matrix).
  for (int32_t c = 1; c <= 8; ++c) {
    const int32_t v = c == 6 ? ax.hp : c == 7 ? mx.hp : vw.hp;
    for (int32_t k = 0; k < 3; ++k) init_payload(vw, 3 * (c - 1) + k, v);
  }
  init_payload(vw, 24, ax.hp);
  init_payload(vw, 25, mx.hp);

  // View cell 1.
  C_cel_frcel(m);
  avw_def_adminf cell{};
  cell.ptr = vw.hp;
  cell.axis_ptr = ax.hp;
  std::memcpy(cell.name, "PV  ", 4);
  int32_t pos = 0;
  C_cel_adavinf(1, vw.hp, &cell, &pos);

  // Model colour element with the built-in colour settings.
  const int32_t slots[20] = {18, 27, 36, 54, 37, 26, 60, 52, 25, 9, 40, 63, 36, 63, 0, 0, 0, 0, 0, 0};
  int32_t legacy[10];
  for (int32_t k = 0; k < 10; ++k) legacy[k] = int32_t(uint32_t(slots[2 * k]) | (uint32_t(slots[2 * k + 1]) << 16));
  ELMPTR col{};
  int32_t iret = 0;
  C_merpl_stcolr(10, legacy, &col, &iret);
  if (iret != 0) return iret;
  const int32_t modes[3] = {0, int32_t(0xD0u << 24), int32_t(1u | (4u << 8) | (3u << 16) | (2u << 24))};
  C_merpl_stcolr2(3, 27, modes, &col, &iret);
  if (iret != 0) return iret;
  int32_t map[131];
  vgk_colr_builtin_map(map);
  const int32_t sys[4][3] = {{100, 0, 100}, {71, 0, 0}, {0, 86, 100}, {43, 29, 33}};
  for (int32_t k = 0; k < 4; ++k)
    map[2 + 125 + k] = int32_t(uint32_t(sys[k][0]) | (uint32_t(sys[k][1]) << 8) | (uint32_t(sys[k][2]) << 16));
  map[0] = int32_t(120u | (120u << 16));
  if (int32_t st = C_mgrpl_repadta(col, 1, 5004, 131, map); st != 0) return st;

  MODEL.mname = 0;
  MODEL.travsv = 1;
  for (int32_t k = 0; k < 7; ++k) MODEL.mtravs[k] = k + 1;
  MODEL.mtravs[7] = 0;
  if (IUEVG.iue_mode != 1 && C_sgldbl_qrymtype() != 3) C_V2_v2dchk();
  return 0;
}
