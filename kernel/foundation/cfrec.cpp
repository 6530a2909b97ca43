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
enum class Cut { AtFirstBlank, TrailingBlanks, None };

// A terminated copy of a field, cut as asked.
char* get(char* out, const char* field, size_t w, Cut cut) {
  std::memcpy(out, field, w);
  out[w] = 0;
  size_t n = strnlen(out, w);
  if (cut == Cut::AtFirstBlank) {
    n = 0;
    while (n < w && out[n] != ' ' && out[n] != 0) ++n;
  } else if (cut == Cut::TrailingBlanks) {
    while (n > 0 && out[n - 1] == ' ') --n;
  }
  out[n] = 0;
  return out;
}

// Setter and getter of a text field of the record; each field's getter has
// its own static buffer.
template <auto Field>
int32_t set_field(const char* s) {
  put(cf.*Field, sizeof(cf.*Field), s);
  return 0;
}
template <auto Field>
char* field_text(Cut cut) {
  static char b[sizeof(cf.*Field) + 1];
  return get(b, cf.*Field, sizeof(cf.*Field), cut);
}

}  // namespace

extern "C" {

int32_t C_drm_cfinit() {
  set_field<&CfRec::uid>("");
  set_field<&CfRec::psw>("");
  set_field<&CfRec::grp>("");
  set_field<&CfRec::sgp>("");
  set_field<&CfRec::dir>("");
  set_field<&CfRec::drv>("");
  set_field<&CfRec::drv_os>("");
  cf.flg = VGFILE.flsys;
  return 0;
}
int32_t C_drm_cfsuid(const char* s) { return set_field<&CfRec::uid>(s); }
// User id and password come back as the whole 8-character field, blanks
// inside and the padding included: the kernel's tag names and the logs of
// stored drawings hold the padded field.
char* C_drm_cfguid() { return field_text<&CfRec::uid>(Cut::None); }
int32_t C_drm_cfspsw(const char* s) { return set_field<&CfRec::psw>(s); }
char* C_drm_cfgpsw() { return field_text<&CfRec::psw>(Cut::None); }
int32_t C_drm_cfssys(int32_t flg) { return cf.flg = flg == 1 ? 1 : 0, 0; }
int32_t C_drm_cfgsys() { return cf.flg; }
int32_t C_drm_cfsdrv(const char* s) { return set_field<&CfRec::drv>(s); }
char* C_drm_cfgdrv() { return field_text<&CfRec::drv>(Cut::AtFirstBlank); }
int32_t C_drm_cfsdrv_os(const char* s) { return set_field<&CfRec::drv_os>(s); }
char* C_drm_cfgdrv_os() { return field_text<&CfRec::drv_os>(Cut::AtFirstBlank); }
int32_t C_drm_cfsgrp(const char* s) { return set_field<&CfRec::grp>(s); }
char* C_drm_cfggrp() { return field_text<&CfRec::grp>(Cut::AtFirstBlank); }
int32_t C_drm_cfssgp(const char* s) { return set_field<&CfRec::sgp>(s); }
char* C_drm_cfgsgp() { return field_text<&CfRec::sgp>(Cut::AtFirstBlank); }
int32_t C_drm_cfsdir_os(const char* s) { return set_field<&CfRec::dir>(s); }
char* C_drm_cfgdir_os() { return field_text<&CfRec::dir>(Cut::TrailingBlanks); }
int32_t C_drm_cfsext_os(const char* s) { return set_field<&CfRec::ext>(s); }
char* C_drm_cfgext_os() { return field_text<&CfRec::ext>(Cut::AtFirstBlank); }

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
