// The numbered parts values, the default drawing and the part flags of a
// drawing: fixed byte ranges of
// the parts blocks PARTSC2, PARTSLIB, PARTSC3 and PARTSCOM read and written
// by number, and the default drawing switch the drawing close clears.
//
// The part flags of a drawing live in its drawing-management record; the
// volume check of a linked drawing asks the volume table and the store.
//
// Owns PARTSC2 and PARTSLIB (process-global, at their load values until
// set); reads and writes PARTSC3 and PARTSCOM.
// Invariant: exactly the size given for a number is copied; numbers outside
// the table do nothing.
#include "parts.h"
#include "drmcall.h"
#include "dwgfile.h"
#include "storeclient.h"
#include "mltmi.h"
#include <cstddef>
#include <cstring>

struct PARTSC2_BLOCK {
  char drive[4], group[8], user[8], dwg_id[44], dwg_wild[44], os_drive[4], os_dir[256], os_file[28];
  int32_t bound_no;
  double scale_angle[2];
  double height;
  char ref_host[4], ref_path[256], ref_dwgid[28], srch_vol[5];
  int32_t srch_all_group;
  char srch_group[5];
  int32_t srch_all_user;
  char srch_user[7], srch_os_vol[4], srch_path[256];
  int32_t srch_sub_dir;
  char tree_filepath[518];
  int32_t tree_current;
  int32_t parts_col, show_subp, show;
};
struct parts_def_lib_format {
  char libname[8], title[40], group[4], user[8];
  int32_t fldnum;
  struct {
    int32_t col, cnt, num;
    char name[20];
  } field[20];
  int32_t keyfield[20];
  int32_t filetype;
  char dwgpath[256];
};
struct PARTSLIB_BLOCK {
  char parts_vol[4], parts_host[4];
  parts_def_lib_format lib_format, desc_format;
};

VGK_API PARTSC2_BLOCK PARTSC2;
VGK_API PARTSLIB_BLOCK PARTSLIB;
PARTSC2_BLOCK PARTSC2 = {.dwg_wild = "????????????????????",
                         .scale_angle = {1.0, 0.0},
                         .tree_current = 1,
                         .parts_col = 1,
                         .show_subp = 1,
                         .show = 1};
PARTSLIB_BLOCK PARTSLIB = {};

namespace {
struct Range {
  void* at;
  size_t size;
};

Range value_range(int32_t n) {
  switch (n) {
    case 1: return {PARTSC2.drive, 1};
    case 2: return {PARTSC2.group, 4};
    case 3: return {PARTSC2.user, 6};
    case 4: return {PARTSC2.dwg_id, 20};
    case 5: return {PARTSC2.dwg_wild, 20};
    case 6: return {PARTSC3.view, 2};
    case 7: return {PARTSLIB.lib_format.libname, 8};
    case 8: return {&PARTSCOM.separator, 1};
    case 9: return {PARTSLIB.desc_format.libname, 8};
    case 10: return {&PARTSC2.bound_no, 4};
    case 11: return {&PARTSC2.scale_angle[0], 8};
    case 12: return {&PARTSC2.scale_angle[1], 8};
    case 13: return {&PARTSC2.height, 8};
    case 14: return {PARTSLIB.parts_vol, 4};
    case 15: return {PARTSLIB.lib_format.group, 4};
    case 16: return {PARTSLIB.lib_format.user, 6};
    case 17: return {PARTSC2.os_drive, 1};
    case 18: return {PARTSC2.os_dir, 255};
    case 19: return {PARTSC2.os_file, 24};
    case 20: return {PARTSLIB.parts_host, 4};
    case 21: return {PARTSLIB.lib_format.dwgpath, 255};
    case 22: return {PARTSC2.ref_host, 4};
    case 23: return {PARTSC2.ref_path, 255};
    case 24: return {PARTSC2.ref_dwgid, 24};
    case 25: return {&PARTSC3.import_model_no, 4};
    case 26: return {PARTSC2.srch_vol, 5};
    case 27: return {&PARTSC2.srch_all_group, 4};
    case 28: return {PARTSC2.srch_group, 5};
    case 29: return {&PARTSC2.srch_all_user, 4};
    case 30: return {PARTSC2.srch_user, 7};
    case 31: return {PARTSC2.srch_os_vol, 4};
    case 32: return {PARTSC2.srch_path, 256};
    case 33: return {&PARTSC2.srch_sub_dir, 4};
    case 34: return {PARTSC2.tree_filepath, 518};
    case 35: return {&PARTSC2.tree_current, 4};
    case 36: return {PARTSC3.import_dwgid, 20};
    case 37: return {PARTSC3.import_vol, 4};
    case 38: return {PARTSC3.import_group, 4};
    case 39: return {PARTSC3.import_user, 255};
    default: return {nullptr, 0};
  }
}
}  // namespace

int32_t C_parts_paglval(int32_t set_or_get, int32_t number, int32_t* value) {
  const Range r = value_range(number);
  if (!r.at) return 0;
  if (set_or_get == 31 && value) {
    std::memcpy(value, r.at, r.size);
  } else if (set_or_get == 21) {
    if (value) std::memcpy(r.at, value, r.size);
    else std::memset(r.at, 0, r.size);
  }
  return 0;
}

int32_t C_parts_stdefdwg(int32_t value) { return PARTSC3.def_dwg_id = value; }
int32_t C_parts_gtdefdwg() { return PARTSC3.def_dwg_id; }

// ---- part flags of a drawing --------------------------------------------------------------

int32_t C_parts_drmcminf(int32_t iopt, int32_t mno, int32_t* flg) {
  if (iopt < 1 || iopt > 4 || mno < 1 || mno > 1000) return 300;
  if ((iopt == 3 || iopt == 4) && *flg != 0 && *flg != 1) return 300;
  const char bit = (iopt == 1 || iopt == 3) ? 0x04 : 0x02;  // link origin; linked-part data
  char flags[4] = {0, 0, 0, 0};
  const bool open = C_mltmi_drmflg(0, mno, flags) == 0;
  if (iopt <= 2) {
    *flg = (flags[3] & bit) != 0 ? 1 : 0;
    return 0;
  }
  if (!open) return 0;
  flags[3] = char(*flg ? (flags[3] | bit) : (flags[3] & ~bit));
  C_mltmi_drmflg(1, mno, flags);
  return 0;
}

// ---- volume check of a linked drawing ----------------------------------------------------

int32_t C_parts_dwghtvol(int32_t opt, int32_t vol, char* hnm, char* vnm) {
  constexpr int32_t kRefused = 2001, kWrongFileType = 2006;
  if (!hnm || !vnm) return kRefused;
  if (opt & 0x10000) {
    char scratch1[8] = {}, scratch2[8] = {};  // the kind query writes no text
    const int32_t kind = C_drm_dcgethv(2, vol, scratch1, scratch2);
    const bool store = (opt & 0x1) && (kind == 2 || kind == 3 || kind == 6);
    const bool directory = (opt & 0x2) && (kind == 12 || kind == 13 || kind == 16);
    if (!store && !directory) return kRefused;
    if (C_drm_dcgethv(0, vol, hnm, vnm) != 0) return kRefused;
  }
  if ((opt & 0x20000) && C_drm_volchk(vol) != 0) return kRefused;
  if (opt & 0x40000) {
    TAG_VGSV_SCTLMD request[2] = {};
    request[0].drv = vnm[0];
    request[0].set = '0';
    if (C_dwg_sctlmd(hnm, request) != 0) return kRefused;
    if (request[0].rst == '1') return kWrongFileType;
  }
  return 0;
}
