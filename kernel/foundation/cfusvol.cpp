// System volume and drive checks: which drive holds the system files and
// whether it is usable, whether a volume may serve a given purpose, and the
// steps of the removal of remote volumes (the removal itself, which asks the
// data manager whether the store runs stand-alone, is a start-up step:
// kernel/startup/idmini.cpp).
//
// Reads the kernel's virtual current directory (SYS_file_getcwd) and the
// drive table through the drive services; reads and changes the volume
// table. Writes no global block of its own.
#include "sysvol.h"
#include "sysfile.h"
#include "vvtbl.h"
#include "idmsys.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

std::string vgraph_dir(const char* name) { return std::string(name) + ":\\VGRAPH"; }

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// The letter is stored in out before the check runs, so a caller still gets it when the returned
// status is bad; CFU_init_MakePath ignores the status and tests only for an empty text. If cwd
// stays empty, out becomes "" and the answer is CFU_SVOL_NOT_READY. out needs room for two
// characters.
int32_t CFU_init_GetSvol(char* out) {
  char cwd[MAX_PATH] = {};
  SYS_file_getcwd(cwd, 0);
  char letter = cwd[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (out) {
    out[0] = letter;
    out[1] = '\0';
  }
  const char name[2] = {letter, '\0'};
  return CFU_init_ChkSvol(name);
}

// name must come without a colon, because vgraph_dir adds it: "C" is looked up as "C:\VGRAPH".
// Readiness is asked first, so a drive that is not ready is told apart from one lacking the
// directory.
int32_t CFU_init_ChkSvol(const char* name) {
  if (!name || name[0] == '\0') return CFU_SVOL_NOT_READY;
  if (SYS_file_isnrdy(static_cast<unsigned char>(name[0])) != 0) return CFU_SVOL_NOT_READY;
  if (SYS_file_chkdir(vgraph_dir(name).c_str(), 0) != 0) return CFU_SVOL_NO_VGRAPH;
  return CFU_SVOL_OK;
}

int32_t CFU_init_ChkSvol_Defaults(const char* name) {
  if (!name || name[0] == '\0') return CFU_SVOL_NO_VGRAPH;
  const int32_t drive = static_cast<unsigned char>(name[0]);
  // Only removable drives are probed for a medium; probe answers other than 1 and 3 go on to the
  // directory check.
  if (SYS_file_isrmvbl(drive) != 0) {
    const int32_t probe = SYS_file_chkfloppy(drive);
    if (probe == 1) return CFU_SVOL_NO_MEDIUM;
    if (probe == 3) return CFU_SVOL_NO_VGRAPH;
  }
  if (SYS_file_chkdir(vgraph_dir(name).c_str(), 0) != 0) return CFU_SVOL_NO_VGRAPH;
  return CFU_SVOL_OK;
}

// Nothing is stored here: CFU_init_GetSvol keeps deriving the letter from the current directory.
int32_t CFU_init_SetSvol(const char* name) { return CFU_init_ChkSvol(name); }

int32_t CFU_init_SetSvol_Defaults(const char* name) { return CFU_init_ChkSvol_Defaults(name); }

// Shortens the caller's text in place to one upper-case character: "c:\x" becomes "C" and is
// checked as "C:".
int32_t CFU_init_volume(char* name) {
  if (!name || name[0] == '\0') return -1;
  name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
  name[1] = '\0';
  const char text[3] = {name[0], ':', '\0'};
  return CFU_init_CheckVname(text);
}

// Accepts one to four upper-case letters or digits with an optional closing colon: "ABCD:" passes,
// while "ABCDE", ":" and "c" give -1.
int32_t CFU_init_CheckVname(const char* name) {
  if (!name) return -1;
  const size_t len = std::strlen(name);
  if (len == 0 || len > 5) return -1;
  if (len == 5 && name[4] != ':') return -1;
  for (size_t i = 0; i < len; ++i) {
    if (is_upper_or_digit(name[i])) continue;
    if (name[i] == ':' && i == len - 1 && i != 0) continue;
    return -1;
  }
  return 0;
}

int32_t CFU_init_chkdrv(const char* name, int32_t flags) {
  if (!name || name[0] == '\0') return -1;
  const int32_t vol = IDM_idm_vvtbl_vvfind(name);
  if (vol == 0) return -1;
  const int32_t drive = static_cast<unsigned char>(name[0]);
  const int32_t where = IDM_idm_vvtbl_vvtype(vol, 2);
  if (where == IDM_WHERE_LOCAL) {
    if (SYS_file_isrmvbl(drive) == 1 && !(flags & CFU_CHK_REMOVABLE)) return -1;
    if (SYS_file_isremote(drive) == 1 && !(flags & CFU_CHK_REMOTE)) return -1;
    // A local drive that is not ready is accepted here, so its directory is neither looked for nor
    // made.
    if (SYS_file_isnrdy(drive) != 0) return 0;
  } else if (where == IDM_WHERE_REMOTE) {
    // A remote volume marked IDM_LOCAL_DRIVE_TOO needs no CFU_CHK_SERVER, as its name is also a
    // drive letter of this machine.
    if (IDM_idm_vvtbl_vvtype(vol, 3) == IDM_LOCAL_NORMAL && !(flags & CFU_CHK_SERVER)) return -1;
  }
  if (!(flags & CFU_CHK_VGRAPH)) return 0;
  const char root[2] = {name[0], '\0'};
  const std::string dir = vgraph_dir(root);
  if (SYS_file_chkdir(dir.c_str(), 0) == 0) return 0;
  // CFU_CHK_MAKE_VGRAPH counts only together with CFU_CHK_VGRAPH, since without the latter the
  // function has already returned.
  if (!(flags & CFU_CHK_MAKE_VGRAPH)) return -1;
  return SYS_file_mkdir(dir.c_str(), 0) == 0 ? 0 : -1;
}

int32_t CFU_init_CheckRemoteHost_Makeup(char* host) {
  if (!host) return 0;
  // Cutting at the first blank also drops extra host text: "srv1 abc" becomes "SRV1".
  host[std::strcspn(host, " ")] = '\0';
  for (char* p = host; *p; ++p) *p = char(std::toupper(static_cast<unsigned char>(*p)));
  return 0;
}

int32_t CFU_init_CheckRemoteHost_Local(int32_t vol) {
  const char* alias_text = IDM_idm_vvtbl_vvname(vol, 0);
  if (!alias_text) return 0;
  char alias[IDM_ALIAS_SIZE];
  // Alias and local mark are fetched before vvdel because both are needed once the entry is gone.
  std::memcpy(alias, alias_text, sizeof alias);
  const int32_t local = IDM_idm_vvtbl_vvtype(vol, 3);
  IDM_idm_vvtbl_vvdel(vol);
  // CFU_init_VVTableLocal only marked such a volume instead of adding a local one, so the drive
  // gets its own entry now.
  if (local != IDM_LOCAL_DRIVE_TOO) return 0;
  const int32_t added = IDM_idm_vvtbl_vvadd(IDM_HOST_VGW, alias, CFU_LOCAL_HOST);
  IDM_idm_vvtbl_vvvgdef(added, alias);
  IDM_idm_vvtbl_vvset(added, 2, IDM_WHERE_LOCAL);
  IDM_idm_vvtbl_vvset(added, 3, IDM_LOCAL_NORMAL);
  IDM_idm_vvtbl_vvvgidx(added, IDM_IDX_STORE);
  return 0;
}
