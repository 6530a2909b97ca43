// Construction of the volume table at start-up from "VGFILE5.SYS" and the
// drives of the machine: drawing-store server volumes (VGSERVER), one
// local-store volume per drive letter on host "VGLOCAL", operating-system
// directory volumes (CONNECT) named "*000" upward, the current directory as
// a directory volume, and the removals named by NACVOL.
//
// Reads the system file store and the drive table; writes the volume table
// and CFU_VVCOUNT (config_globals.cpp). Invariants:
//   1. Construction runs only while CFU_VVCOUNT is 0, so it happens once per
//      process unless nothing at all was added.
//   2. A faulty occurrence is skipped alone; nothing stops the walk but the
//      end of the occurrences or the limits (256 counted volumes in all, 100
//      per kind).
#include "sysvol.h"
#include "sysfiles.h"
#include "sysfile.h"
#include "osut.h"
#include "vvtbl.h"
#include "win/paths.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kCountLimit = 256;
constexpr int32_t kKindLimit = 100;
constexpr size_t kHostCut = 15;

void upper(char* s) {
  for (; *s; ++s) *s = char(std::toupper(static_cast<unsigned char>(*s)));
}

// The text of *pos up to the next stop character (not included), blanks
// removed at both ends; *pos moves past the stop. false when there is no stop.
bool take_until(const char*& pos, char stop, std::string& out) {
  const char* end = std::strchr(pos, stop);
  if (!end) return false;
  std::string part(pos, size_t(end - pos));
  CFU_init_RemoveBlank(part.data());
  out = part.c_str();
  pos = end + 1;
  return true;
}

std::string rest_blank_removed(const char* pos) {
  std::string rest(pos);
  CFU_init_RemoveBlank(rest.data());
  return rest.c_str();
}

// Host with the extra host text of slot 1 appended.
std::string with_extra(std::string host, const char* extra) {
  std::string more(extra);
  CFU_init_RemoveBlank(more.data());
  if (more.c_str()[0] != '\0') host += std::string(" ") + more.c_str();
  return host;
}

void make_volume(int32_t type, const char* alias, const std::string& host, const char* dir, int32_t where,
                 int32_t idx) {
  const int32_t vol = IDM_idm_vvtbl_vvadd(type, alias, host.c_str());
  IDM_idm_vvtbl_vvvgdef(vol, dir);
  IDM_idm_vvtbl_vvset(vol, 2, where);
  IDM_idm_vvtbl_vvset(vol, 3, IDM_LOCAL_NORMAL);
  IDM_idm_vvtbl_vvvgidx(vol, idx);
}

// One VGSERVER occurrence; true when it is to be counted.
bool server_volume(esys_values values) {
  const char* pos = values[0];
  std::string name, type_text, host;
  if (!take_until(pos, ':', name)) return false;
  if (CFU_init_CheckVolName(name.data()) != 0) return false;
  if (!take_until(pos, '_', type_text)) return false;
  const int32_t type = CFU_init_ChangeServerType(type_text.data());
  if (type == IDM_HOST_RCS || type == IDM_HOST_WDS) return false;
  if (!take_until(pos, '/', host)) return false;
  if (host.size() > kHostCut) host.resize(kHostCut);
  if (host == CFU_LOCAL_HOST && type != IDM_HOST_VGW) return false;
  std::string dir = rest_blank_removed(pos);
  upper(dir.data());
  if (CFU_init_CheckRemoteVolName(type, dir.c_str()) != 0) return false;
  if (type != IDM_HOST_VGX) dir += ':';
  host = with_extra(host, values[1]);
  if (IDM_idm_vvtbl_vvfind(name.c_str()) != 0) return false;
  make_volume(type, name.c_str(), host, dir.c_str(), IDM_WHERE_REMOTE, IDM_IDX_STORE);
  return true;
}

// One CONNECT occurrence; true when it is to be counted.
bool os_volume(esys_values values) {
  const char* pos = values[0];
  std::string type_text, host;
  if (!take_until(pos, '_', type_text)) return false;
  if (!take_until(pos, ':', host)) return false;
  if (host.size() > kHostCut) host.resize(kHostCut);
  const std::string raw_dir = rest_blank_removed(pos);
  std::string dir(raw_dir.size() + 2, '\0');
  if (CFU_osut_clndir(raw_dir.c_str(), dir.data()) != 0) return false;
  dir = dir.c_str();
  const int32_t type = CFU_init_ChangeServerTypeOS(type_text.data());
  if (type == IDM_HOST_VGW) {
    if (dir.size() < 3 || !std::isalpha(static_cast<unsigned char>(dir[0])) || dir[1] != ':' || dir[2] != '\\')
      return false;
  } else if (type == IDM_HOST_VGX) {
    if (dir.empty() || dir[0] != '/') return false;
  } else {
    return false;
  }
  if (CFU_osut_getdrv(host.c_str()) != 0) return false;
  char name[8];
  CFU_init_CreateVolName(name);
  host = with_extra(host, values[1]);
  make_volume(type, name, host, dir.c_str(), IDM_WHERE_REMOTE, IDM_IDX_OSDIR);
  return true;
}

// Walks every occurrence of key in file 2 (no blank removal, no
// upper-casing, split) while the counts allow; -1 when the file was not read.
template <typename Make>
int32_t walk_occurrences(const char* key, Make make) {
  int32_t added = 0;
  int32_t cursor_n = 0;
  esys_values values;
  for (;; ++cursor_n) {
    if (CFU_VVCOUNT >= kCountLimit) return 0;
    const int32_t r = CFU_init1_GetKeywordData(CFU_FILE_VGFILE, cursor_n, key, 0, 0, 1, values);
    if (r == -1) return -1;
    if (r != 0) return 0;
    if (!make(values)) continue;
    ++CFU_VVCOUNT;
    if (++added >= kKindLimit) return 0;
  }
}

}  // namespace

int32_t CFU_init_MakeVVTable(void) {
  if (CFU_VVCOUNT > 0) return 0;
  IDM_idm_vvtbl_vvinit();
  CFU_init_VVTableRemote();
  CFU_init_VVTableLocal();
  CFU_init_VVTableOS();
  CFU_init_VVTableOSLocal();
  CFU_init_CheckNoAccessVolume();
  return 0;
}

int32_t CFU_init_VVTableRemote(void) { return walk_occurrences("VGSERVER", server_volume); }

int32_t CFU_init_VVTableOS(void) { return walk_occurrences("CONNECT", os_volume); }

int32_t CFU_init_VVTableLocal(void) {
  // The letters that are drives at all, from one look at the drive table;
  // each of them is then asked as before.
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!(drives & (1u << (letter - 'A'))) || SYS_file_isexist(letter) != 1) continue;
    const char alias[2] = {letter, '\0'};
    if (const int32_t vol = IDM_idm_vvtbl_vvfind(alias); vol != 0) {
      IDM_idm_vvtbl_vvset(vol, 3, IDM_LOCAL_DRIVE_TOO);
      continue;
    }
    const char dir[3] = {letter, ':', '\0'};
    make_volume(IDM_HOST_VGW, alias, CFU_LOCAL_HOST, dir, IDM_WHERE_LOCAL, IDM_IDX_STORE);
    ++CFU_VVCOUNT;
  }
  return 0;
}

int32_t CFU_init_VVTableOSLocal(void) {
  if (CFU_osut_getdrv(CFU_LOCAL_HOST) != 0) return 0;
  char name[8];
  CFU_init_CreateVolName(name);
  char cwd[MAX_PATH] = {};
  SYS_file_getcwd(cwd, 0);
  make_volume(IDM_HOST_VGW, name, CFU_LOCAL_HOST, cwd, IDM_WHERE_LOCAL, IDM_IDX_OSDIR);
  return 0;
}

int32_t CFU_init_CheckNoAccessVolume(void) {
  esys_values values;
  std::string last;
  int32_t r = CFU_init1_GetKeywordData(CFU_FILE_VGFILE, 0, "NACVOL", 1, 1, 0, values);
  if (r == -1) return -1;
  if (r != 0) return -2;
  for (int32_t n = 1; r == 0; ++n) {
    if (values[0][0] != '\0') last = values[0];
    r = CFU_init1_GetKeywordData(CFU_FILE_VGFILE, n, "NACVOL", 1, 1, 0, values);
  }
  size_t start = 0;
  while (start <= last.size() && !last.empty()) {
    size_t comma = last.find(',', start);
    if (comma == std::string::npos) comma = last.size();
    const std::string part = last.substr(start, comma - start);
    if (!part.empty())
      if (const int32_t vol = IDM_idm_vvtbl_vvfind(part.c_str()); vol != 0) IDM_idm_vvtbl_vvdel(vol);
    start = comma + 1;
  }
  return 0;
}

int32_t CFU_init_ChangeServerType(char* type) {
  if (!type) return -1;
  upper(type);
  if (std::strncmp(type, "VG2", 3) == 0) return IDM_HOST_VG2;
  if (std::strncmp(type, "VGW", 3) == 0) return IDM_HOST_VGW;
  if (std::strncmp(type, "VGX", 3) == 0) return IDM_HOST_VGX;
  if (std::strncmp(type, "RCS", 3) == 0) return IDM_HOST_RCS;
  if (std::strncmp(type, "WDS", 3) == 0) return IDM_HOST_WDS;
  return -1;
}

int32_t CFU_init_ChangeServerTypeOS(char* type) {
  if (!type) return -1;
  upper(type);
  if (std::strncmp(type, "OS2", 3) == 0) return 2;
  if (std::strncmp(type, "WIN", 3) == 0) return 4;
  if (std::strncmp(type, "UNIX", 4) == 0) return 1;
  return -1;
}

int32_t CFU_init_CheckVolName(char* name) {
  if (!name) return 1;
  const size_t len = std::strlen(name);
  if (len < 1 || len > 4) return 1;
  for (size_t i = 0; i < len; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return 1;
  }
  upper(name);
  return 0;
}

int32_t CFU_init_CheckRemoteVolName(int32_t type, const char* dir) {
  if (!dir) return 1;
  const size_t len = std::strlen(dir);
  auto all_alnum = [&] {
    for (size_t i = 0; i < len; ++i)
      if (!std::isalnum(static_cast<unsigned char>(dir[i]))) return false;
    return true;
  };
  switch (type) {
    case IDM_HOST_VGX: return (len >= 1 && len <= 4 && all_alnum()) ? 0 : 1;
    case IDM_HOST_VG2:
    case IDM_HOST_VGW: return (len == 1 && std::isalpha(static_cast<unsigned char>(dir[0]))) ? 0 : 1;
    default: return 0;
  }
}

int32_t CFU_init_CreateVolName(char* out) {
  if (!out) return 1;
  for (int32_t n = 0; n <= 999; ++n) {
    std::snprintf(out, 5, "*%03u", unsigned(n) % 1000u);
    if (IDM_idm_vvtbl_vvfind(out) == 0) return 0;
  }
  out[0] = '\0';
  return 1;
}

int32_t CFU_init_RemoveBlank(char* text) {
  if (!text) return 0;
  size_t start = 0;
  while (text[start] == ' ') ++start;
  size_t len = std::strlen(text + start);
  std::memmove(text, text + start, len + 1);
  while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t')) text[--len] = '\0';
  return 0;
}
