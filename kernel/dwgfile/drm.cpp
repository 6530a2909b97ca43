// Drawing-management checks of a volume-table row: the volume check, the
// drawing time and the close of a referenced drawing. Reads the volume
// table and the current-file record; writes no global block.
#include "dwgfile.h"
#include "cfgblocks.h"
#include "idmconn.h"
#include "storeclient.h"
#include "vvtbl.h"
#include <cstdio>
#include <cstring>

extern "C" __attribute__((weak)) int32_t C_parts_chkinfo(int32_t opt, int32_t mno) {
  (void)opt;
  (void)mno;
  return 0;
}

namespace {

bool is_remote(int32_t row) {
  const int32_t t = IDM_idm_vvtbl_vvtype(row, 0);
  return t == 8 || t == 16;
}
bool is_dirvol(int32_t row) { return IDM_idm_vvtbl_vvtype(row, 4) == 4; }

}  // namespace

extern "C" {

int32_t C_drm_volchk(int32_t row) {
  if (is_remote(row)) {
    int32_t out = 0;
    if (IDM_idm_vvtbl_vvtype(row, 1) == 2 && IDM_idm_rcsocket_connect(row, &out) != 1) return 2;
    return IDM_idm_vvtbl_vvtype(row, 5) == 0 ? 1 : 0;
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* dir = IDM_idm_vvtbl_vvname(row, 2);
  if (!host || !*host || !dir || !*dir || !*C_drm_cfguid() || !*C_drm_cfgpsw()) return 2;
  _idm_privelege up{};
  std::snprintf(up.userid, sizeof up.userid, "%s", C_drm_cfguid());
  std::snprintf(up.password, sizeof up.password, "%s", C_drm_cfgpsw());
  int32_t st = 0;
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return 2;
  const int32_t ht = IDM_idm_vvtbl_vvtype(row, 0);
  const bool dv = is_dirvol(row);
  if ((ht == 2 || ht == 4) && !dv) {
    const int32_t idx = IDM_idm_vvtbl_vvtype(row, 4);
    TAG_VGSV_SCTLMD rec[2] = {};
    rec[0].drv = dir[0];
    rec[0].set = idx == 1 ? '1' : idx == 2 ? '2' : idx == 3 ? '3' : '5';
    (void)C_dwg_sctlmd(host, rec);
  }
  char path[1100] = {};
  if (ht == 1) {
    std::snprintf(path, sizeof path, dv ? "%s" : "/%s", dir);
  } else if (ht == 2 || ht == 4) {
    if (dv) std::snprintf(path, sizeof path, "%s", dir);
    else std::snprintf(path, sizeof path, "%c:\\", dir[0]);
  } else {
    return 0;
  }
  return C_gfl_ckdir(host, path) != 0 ? 1 : 0;
}

int32_t C_drm_drmgtm(int32_t vchk, int32_t row, const char* group, const char* user, const char* dwg,
                     int32_t* time6) {
  if (vchk == 1 && C_drm_volchk(row) != 0) return 60;
  if (is_remote(row)) {
    std::memset(time6, 0, 6 * sizeof(int32_t));
    return 0;
  }
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (!host) return 60;
  int32_t st;
  if (is_dirvol(row)) {
    char name[64] = {}, fname[1025] = {};
    std::strncpy(name, dwg ? dwg : "", 40);
    C_dwio_exosnm(1, name, fname);
    st = C_dwg_c_time(host, user ? user : "", fname, 1, time6);
  } else {
    const char* dir = IDM_idm_vvtbl_vvname(row, 2);
    if (!dir) return 60;
    st = C_dwg_time(host, dir, group ? group : "", user ? user : "", dwg ? dwg : "", 1, time6);
  }
  if (st == 0) return 0;
  if (st == 2 || st == 3) return 1;
  if (st == 60) return 60;
  return 90;
}

int32_t C_drm_flclose(int32_t mno) {
  if (vgk_model_valid(MD.cmno)) C_mltmi_micrnt(MD.cmno);
  if (C_mltmi_miclos(mno) != 0) return 1;
  C_parts_chkinfo(0, mno);
  return 0;
}

}  // extern "C"
