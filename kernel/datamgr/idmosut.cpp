// Drawing-name checks and drawing-file extensions of drawing records: the
// name rules of a drawing server or of the operating system of a volume's
// host, extensions removed from and added to names, the extension of a
// record's drawing, and the checks with replacement characters.
//
// Reads the volume table, the log-on and the configured drawing-file
// extension; asks the store for the host's operating-system type.
#include <cstring>
#include <string>

#include "cfinfo.h"
#include "idmconn.h"
#include "idminfo.h"
#include "osut.h"
#include "storeclient.h"
#include "syscode.h"
#include "vvtbl.h"

namespace {

constexpr size_t kHostMax = 32;

// Operating-system type of the volume's host after the privilege and
// connection steps; false when a step fails.
bool host_os_type(int32_t vol, int32_t* ostype) {
  _idm_privelege priv{};
  if (!IDM_idm_system_getprivilege(&priv)) return false;
  int32_t code = 0;
  if (!IDM_idm_vgsocket_manager(vol, &priv, &code)) return false;
  const char* host = IDM_idm_vvtbl_vvname(vol, 1);
  if (!host || std::strlen(host) > kHostMax) return false;
  int32_t type = 0, ver = 0, rev = 0;
  if (C_dwg_getsvtp2(host, &type, &ver, &rev) != 0) return false;
  *ostype = type;
  return true;
}

// Extension of a file name: the text from its last '.', or empty.
std::string file_extension(const char* name) {
  const char* dot = name ? IDM_idm1_idmstr_strrchr(name, '.') : nullptr;
  return dot ? std::string(dot) : std::string();
}

// Extension of the list files of a store drawing by its drawing-type flag.
const char* list_extension(int32_t dwgtype) {
  switch (dwgtype) {
    case 16: return ".PMM";
    case 32: return ".PMP";
    case 64: return ".PMA";
    case 128: return ".PML";
    case 256: return ".PMS";
    case 512: return ".PMC";
    default: return IDMINI_idm_cfinfo_cfgext_os();
  }
}

bool is_forbidden(int32_t ostype, unsigned char c) {
  if (c <= ' ' || c > 126 || (c >= 'a' && c <= 'z')) return false;  // not a character of the table
  const char probe[2] = {char(c), '\0'};
  return CFU_osut_ckname(ostype, probe) != 0;
}

}  // namespace

int32_t IDM_idm_idmosut_cknameVG(const _idm_models* target) {
  if (!target) return 1;
  return CFU_osut_ckname(OSUT_TYPE_VG, target->modelname) == 0 ? 0 : 1;
}

int32_t IDM_idm_idmosut_cknameOS(const _idm_models_clear_file* target) {
  if (!target) return 1;
  int32_t ostype = 0;
  if (!host_os_type(target->vol, &ostype)) return 1;
  const std::string ext = file_extension(target->modelname);
  char id[21] = {};
  if (CFU_osut_delext(ostype, target->modelname, ext.c_str(), id) == 0)
    return CFU_osut_ckname(ostype, id) == 0 ? 0 : 1;
  return CFU_osut_ckname(ostype, target->modelname) == 0 ? 0 : 1;
}

int32_t IDM_idm_idmosut_delext(const _idm_models_clear_file* target, const char* ext, char* modelname) {
  if (!target || !modelname) return 1;
  int32_t ostype = 0;
  if (!host_os_type(target->vol, &ostype)) {
    const size_t n = strnlen(target->modelname, sizeof target->modelname - 1);
    std::memmove(modelname, target->modelname, n);
    modelname[n] = '\0';
    return 1;
  }
  return CFU_osut_delext(ostype, target->modelname, ext ? ext : "", modelname);
}

int32_t IDM_idm_idmosut_addext(const _idm_models* target, const char* ext, char* modelname) {
  if (!target || !modelname) return 1;
  return CFU_osut_addext(target->modelname, ext ? ext : "", modelname);
}

int32_t IDM_idm_idmosut_getext(int32_t type, const void* target, char* ext) {
  if (!target || !ext) return 0;
  if (type == IDM_TYPE_MODELSC || type == IDM_TYPE_MODELXC) {
    const char* name = IDM_idm_idmmodel_getModelname(type, target);
    const std::string e = file_extension(name);
    if (!e.empty()) std::memcpy(ext, e.c_str(), e.size() + 1);
    return 0;
  }
  if (type == IDM_TYPE_MODELS || type == IDM_TYPE_MODELX) {
    _idm_models request{};
    request.vol = uint8_t(IDM_idm_idmmodel_getVol(type, target));
    const char* group = IDM_idm_idmmodel_getGroup(type, target);
    const char* user = IDM_idm_idmmodel_getUser(type, target);
    const char* name = IDM_idm_idmmodel_getModelname(type, target);
    if (group) std::memcpy(request.group, group, strnlen(group, sizeof request.group - 1));
    if (user) std::memcpy(request.user, user, strnlen(user, sizeof request.user - 1));
    if (name) std::memcpy(request.modelname, name, strnlen(name, sizeof request.modelname - 1));
    _idm_modelx info{};
    int32_t dwgtype = 0;
    if (IDM_idm_model_info(&request, &info)) dwgtype = IDM_idm_idmmodel_getDwgtype(IDM_TYPE_MODELX, &info);
    std::strcpy(ext, list_extension(dwgtype));
  }
  return 0;
}

int32_t IDM_idm_idmosut_cknameOS_RPA(int32_t vol, char* name, const char* rpadata) {
  if (!name || !rpadata) return 1;
  int32_t ostype = 0;
  if (!host_os_type(vol, &ostype)) return 1;
  CFU_osut_chgchar_rpa(name, rpadata);
  return CFU_osut_ckname_rpa(ostype, name, rpadata);
}

int32_t CFU_osut_chgchar_rpa(char* dwgid, const char* rpadata) {
  if (!dwgid || !rpadata || rpadata[0] == '\0') return 0;
  for (const char* pair = rpadata + 1; pair[0] && pair[1]; pair += 2) {
    for (char* p = dwgid; *p; ++p) {
      if (SYS_code_sjischk(static_cast<unsigned char>(*p)) && p[1]) {
        ++p;  // a double-byte character is never replaced
        continue;
      }
      if (*p == pair[0]) *p = pair[1];
    }
  }
  return 0;
}

int32_t CFU_osut_ckname_rpa(int32_t ostype, const char* dwgid, const char* rpadata) {
  if (!rpadata) return CFU_osut_ckname(ostype, dwgid) == 0 ? 0 : 1;
  const unsigned char replacement = static_cast<unsigned char>(rpadata[0]);
  if (replacement == 0 || replacement == 255) return 0;
  if (!dwgid) return 1;
  if (ostype != OSUT_TYPE_WINDOWS && ostype != OSUT_TYPE_AIX && ostype != OSUT_TYPE_SOLARIS && ostype != OSUT_TYPE_VG)
    return 1;
  std::string id(dwgid);
  for (size_t i = 0; i < id.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(id[i]);
    if (SYS_code_sjischk(c) && i + 1 < id.size()) {
      ++i;
      continue;
    }
    if (is_forbidden(ostype, c)) id[i] = char(replacement);
  }
  return CFU_osut_ckname(ostype, id.c_str()) == 0 ? 0 : 1;
}
