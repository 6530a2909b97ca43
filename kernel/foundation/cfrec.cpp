// The process-wide current-file record: user id, password, system flag,
// drives, group, subgroup, directory and drawing-file extension of the
// current file, and the default host pair.
//
// Module state: cf_uid, cf_psw, cf_flg, cf_drv, cf_drv_os, cf_grp, cf_sgp,
// cf_dir, cf_ext; Save_dfhost/Save_dfport/Save_flag. Reads VGFILE.flsys.
// Each setter blank-fills its field and copies at most its width; each
// getter answers a terminated copy in its own static buffer, valid until the
// next call of the same getter.
#include "cfrec.h"
#include "cfgblocks.h"
#include <cstdio>
#include <cstring>

namespace {

struct CfRec {
  char uid[8], psw[8];
  int32_t flg;
  char drv[1], drv_os[1], grp[4], sgp[6], dir[255], ext[4];
};
CfRec cf = {
    .uid = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    .psw = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    .flg = 0,
    .drv = {' '},
    .drv_os = {' '},
    .grp = {' ', ' ', ' ', ' '},
    .sgp = {' ', ' ', ' ', ' ', ' ', ' '},
    .dir = {},
    .ext = {'.', 'V', 'G', 'D'},
};
char Save_dfhost[121], Save_dfport[121];
int32_t Save_flag = 0;

void put(char* field, size_t w, const char* s) {
  std::memset(field, ' ', w);
  if (s) std::memcpy(field, s, strnlen(s, w));
}
// cut 0: at the first blank; 1: trailing blanks removed.
char* get(char* out, const char* field, size_t w, int cut) {
  std::memcpy(out, field, w);
  out[w] = 0;
  size_t n = 0;
  if (cut == 0) {
    while (n < w && out[n] != ' ' && out[n] != 0) ++n;
  } else {
    n = strnlen(out, w);
    while (n > 0 && out[n - 1] == ' ') --n;
  }
  out[n] = 0;
  return out;
}

}  // namespace

extern "C" {

int32_t C_drm_cfinit() {
  put(cf.uid, 8, "");
  put(cf.psw, 8, "");
  put(cf.grp, 4, "");
  put(cf.sgp, 6, "");
  put(cf.dir, 255, "");
  put(cf.drv, 1, "");
  put(cf.drv_os, 1, "");
  cf.flg = VGFILE.flsys;
  return 0;
}
int32_t C_drm_cfsuid(const char* s) { return put(cf.uid, 8, s), 0; }
char* C_drm_cfguid() {
  static char b[9];
  return get(b, cf.uid, 8, 0);
}
int32_t C_drm_cfspsw(const char* s) { return put(cf.psw, 8, s), 0; }
char* C_drm_cfgpsw() {
  static char b[9];
  return get(b, cf.psw, 8, 0);
}
int32_t C_drm_cfssys(int32_t flg) { return cf.flg = flg == 1 ? 1 : 0, 0; }
int32_t C_drm_cfgsys() { return cf.flg; }
int32_t C_drm_cfsdrv(const char* s) { return put(cf.drv, 1, s), 0; }
char* C_drm_cfgdrv() {
  static char b[2];
  return get(b, cf.drv, 1, 0);
}
int32_t C_drm_cfsdrv_os(const char* s) { return put(cf.drv_os, 1, s), 0; }
char* C_drm_cfgdrv_os() {
  static char b[2];
  return get(b, cf.drv_os, 1, 0);
}
int32_t C_drm_cfsgrp(const char* s) { return put(cf.grp, 4, s), 0; }
char* C_drm_cfggrp() {
  static char b[5];
  return get(b, cf.grp, 4, 0);
}
int32_t C_drm_cfssgp(const char* s) { return put(cf.sgp, 6, s), 0; }
char* C_drm_cfgsgp() {
  static char b[7];
  return get(b, cf.sgp, 6, 0);
}
int32_t C_drm_cfsdir_os(const char* s) { return put(cf.dir, 255, s), 0; }
char* C_drm_cfgdir_os() {
  static char b[256];
  return get(b, cf.dir, 255, 1);
}
int32_t C_drm_cfsext_os(const char* s) { return put(cf.ext, 4, s), 0; }
char* C_drm_cfgext_os() {
  static char b[5];
  return get(b, cf.ext, 4, 0);
}

int32_t C_drmdf_dfshost(char* host, char* port) {
  if (host && std::strlen(host) > 120) host[120] = 0;
  if (port && std::strlen(port) > 120) port[120] = 0;
  std::snprintf(Save_dfhost, sizeof Save_dfhost, "%s", host ? host : "");
  std::snprintf(Save_dfport, sizeof Save_dfport, "%s", port ? port : "");
  Save_flag = 1;
  return 0;
}

int32_t C_drmdf_dfghost(char* host, char* port) {
  std::strcpy(host, Save_flag ? Save_dfhost : "");
  std::strcpy(port, Save_flag ? Save_dfport : "");
  return 0;
}

}  // extern "C"
