// Referenced drawings: a drawing of a drawing store opened as an extra
// model (C_dwgut_dwgcall, C_drm_flcall) and closed again (C_dwgut_dwgclose),
// with the volume, privilege and directory checks, the password of a
// protected drawing handed to the caller's callback, the reset of its
// security fields, its units, linked part data and group modes, and its
// referenced-drawing details removed; the two mode words of the symbol
// services (drawing system, imported drawing).
//
// Reads the volume table; writes UNITS (unless kept), the new model's
// drawing record and model-table security fields, and drwsys_mode and
// impdwg_mode. The active model is the caller's again on every return
// (option 0x80 makes the new model active).
//
// Invariants:
//   1. A drawing name with a path separator, a drive prefix or ".." opens
//      nothing: the callback hears the loader's "not found" (1).
//   2. The password goes only to the callback; nothing traces it.
//   3. Every failure after a successful load closes the new model and
//      leaves mno 0.
#include "drmcall.h"

#include "drmcm.h"
#include "drfprm.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "group.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "ovut2.h"
#include "syscode.h"
#include "units.h"
#include "vvtbl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t drwsys_mode, impdwg_mode;

enum : int32_t {
  kOptKind = 0x1,
  kOptPresets = 0x4,
  kOptActivate = 0x80,
  kOptKeepParts = 0x800,
  kOptRefuseOpen = 0x2000,
  kOptPrivilege = 0x10000,
  kOptDirectory = 0x20000,
  kOptNoVolumeCheck = 0x400000,
  kOptKeepUnits = 0x8000000,
  kOptNoLinkCheck = 0x20000000,
};

// Load kinds of the model loader.
enum : int32_t { kStore = 0, kOsFile = 1, kOsDirectory = 2 };

void report(DRM_CALLBACK callcb, int32_t drv, const char* group, const char* user, const char* dwgid,
            int32_t status) {
  if (callcb != nullptr) (void)callcb(1, drv, group, user, dwgid, status, nullptr);
}

// A drawing name that would reach outside its directory.
bool names_a_path(const char* dwgid) {
  if (dwgid == nullptr) return true;
  for (const char* p = dwgid; *p; ++p)
    if (*p == '/' || *p == '\\') return true;
  if (std::isalpha(static_cast<unsigned char>(dwgid[0])) && dwgid[1] == ':') return true;
  return std::strstr(dwgid, "..") != nullptr;
}

void activate(int32_t mno) {
  if (mno >= 1 && vgk_model_valid(mno)) (void)C_mltmi_miactv(mno);
}

int32_t close_failed(int32_t* mno, int32_t status) {
  if (*mno >= 1 && vgk_model_valid(*mno)) (void)C_mltmi_miclos(*mno);
  *mno = 0;
  return status;
}

}  // namespace

int32_t C_drm_set_drwsys(int32_t flg) { return drwsys_mode = flg, 0; }
int32_t C_drm_set_impdwg(int32_t flg) { return impdwg_mode = flg, 0; }
int32_t C_drm_get_drwsys(void) { return drwsys_mode; }
int32_t C_drm_get_impdwg(void) { return drwsys_mode == 2 ? 1 : impdwg_mode; }

int32_t C_drm_flcall_g_passwd(int32_t mno, char* passwd) {
  std::memset(passwd, 0, 9);
  char flag = 0, pw[8];
  if (C_mltmi_drmsec(0, mno, &flag, pw) != 0 || flag != '2') return 0;
  std::memcpy(passwd, pw, 8);
  return 1;
}

int32_t C_drm_flcall_s_passwd(int32_t mno) {
  char flag = 0, pw[9] = {};
  if (C_mltmi_drmsec(0, mno, &flag, pw) != 0) return 0;
  (void)C_mltmi_missec(mno, flag);
  if (flag == '2') (void)C_mltmi_mispwd(mno, pw);
  char one = '1', blanks[8];
  std::memset(blanks, ' ', sizeof blanks);
  (void)C_mltmi_drmsec(1, mno, &one, blanks);
  return 0;
}

int32_t C_drm_flcall_del_dupmem(const char* dwgid) {
  constexpr int32_t kMax = 200, kWords = 13;
  std::vector<int32_t> words(size_t(kWords) * (kMax + 1), 0);
  int32_t num = 0;
  if (C_meqry_getovly(kMax, &num, words.data() + kWords) == 1) num = 0;
  num = std::min(std::max(num, int32_t(0)), kMax);
  std::vector<_vgovrly> t(size_t(num) + 1);
  for (int32_t k = 1; k <= num; ++k) std::memcpy(&t[size_t(k)], &words[size_t(kWords) * k], sizeof(_vgovrly));
  // Entry 0: the drawing itself, shown.
  t[0] = _vgovrly{};
  t[0].sho = 1;
  std::memset(t[0].pnfn, ' ', sizeof t[0].pnfn);
  if (dwgid) std::memcpy(t[0].pnfn, dwgid, std::min(std::strlen(dwgid), sizeof t[0].pnfn));
  auto key = [](const _vgovrly& e) {
    char k[21] = {};
    std::memcpy(k, e.pnfn, 20);
    SYS_string_strupr(k);
    return std::string(k, 20);
  };
  auto erase = [](_vgovrly& e) { e.status = 9, e.prty = 0, e.protect = 0; };
  for (size_t i = 0; i < t.size(); ++i) {
    if (i != 0 && t[i].status == 9) continue;
    const std::string ki = key(t[i]);
    for (size_t j = i + 1; j < t.size(); ++j) {
      if (t[j].status == 9 || key(t[j]) != ki) continue;
      if (t[i].sho == 0 && t[j].sho == 0) {
        erase(t[j]);
      } else if (t[i].sho == 0) {
        erase(t[i]);
        break;
      } else {
        if (t[j].sho != 0) t[j].sho = 0;
        erase(t[j]);
      }
    }
  }
  for (int32_t k = 1; k <= num; ++k) std::memcpy(&words[size_t(kWords) * (k - 1)], &t[size_t(k)], sizeof(_vgovrly));
  return C_merpl_putovly(num, words.data());
}

int32_t C_drm_flcall(int32_t drv, const char* group, const char* user, const char* dwgid, int32_t drm_option,
                     DRM_CALLBACK callcb, int32_t* mno) {
  *mno = 0;
  group = group ? group : "";
  user = user ? user : "";
  const char* name = dwgid ? dwgid : "";
  // 1. The volume's kind.
  const int32_t server = IDM_idm_vvtbl_vvtype(drv, 0);
  const int32_t kind = (server == 8 || server == 16) ? kOsFile : IDM_idm_vvtbl_vvtype(drv, 4) == 4 ? kOsDirectory
                                                                                                   : kStore;
  if (kind == kOsDirectory && (drm_option & kOptKind) == 0 && C_sgldbl_qrymtype() != 3) {
    report(callcb, drv, group, user, name, 52);
    return 52;
  }
  // 2. Its names.
  const char* name1 = IDM_idm_vvtbl_vvname(drv, 1);
  const char* name2 = kind == kStore ? IDM_idm_vvtbl_vvname(drv, 2) : "";
  if (name1 == nullptr || name2 == nullptr) return 60;
  // 3.-6. Volume, privilege and directory.
  int32_t st = 0;
  if ((drm_option & kOptNoVolumeCheck) == 0 && C_drm_volchk(drv) != 0) st = 60;
  if (st == 0 && (drm_option & kOptPrivilege) != 0) {
    const int32_t p = C_drm_chkprv1(1, drv, group, user);
    if (p == -6 || p == -7 || p == -9) st = kind == kOsDirectory ? 25 : 20;
    else if (p != 0) st = 90;
  }
  if (st == 0 && (drm_option & kOptDirectory) != 0) {
    const int32_t d = C_drm_dirchk(drv, group, user);
    if (d != 0) st = (d == 60 || d == 99) ? d : 20;
  }
  if (st != 0) {
    report(callcb, drv, group, user, name, st);
    return st;
  }
  // 7. The load; a name reaching outside the directory is not found.
  const int32_t active = MD.amno;
  if (names_a_path(name)) {
    report(callcb, drv, group, user, name, DWIO_NOT_FOUND);
    return DWIO_NOT_FOUND;
  }
  char copy[1025] = {};
  std::strncpy(copy, name, sizeof copy - 1);
  st = C_dwio_miload(kind, drm_option & kOptKind, name1, name2, group, user, copy, mno);
  if (st == 0 && (drm_option & kOptNoLinkCheck) == 0) {
    int32_t unresolved = 0;
    (void)C_parts_drmcminf(1, *mno, &unresolved);
    if (unresolved != 0) st = close_failed(mno, 56);
  }
  activate(active);
  if (st != 0) {
    *mno = 0;
    report(callcb, drv, group, user, name, st);
    return st;
  }
  // 8.-9. The drawing's status.
  char pnfn[40], stat[2] = {' ', ' '}, text[12];
  int32_t dwgtyp = 0;
  (void)C_mltmi_drmatr(0, *mno, pnfn, &dwgtyp, stat, text);
  if (stat[0] == 'O') {
    if ((drm_option & kOptRefuseOpen) != 0) {
      report(callcb, drv, group, user, name, 55);
      return close_failed(mno, 55);
    }
    char dupid[2 * 21] = {};
    const int32_t d = C_flut_dupmemck(1, drv, *mno, dupid);
    if (d == 130) {
      const int32_t keep = MD.amno;
      activate(*mno);
      (void)C_drm_flcall_del_dupmem(name);
      activate(keep);
    } else if (d != 0 && !(d == 140 && kind == kOsDirectory)) {
      report(callcb, drv, group, user, name, 140);
      return close_failed(mno, 140);
    }
  }
  // 10. The password goes to the caller only.
  char pw[9];
  if (C_drm_flcall_g_passwd(*mno, pw) == 1) {
    const int32_t refused = callcb != nullptr ? callcb(2, drv, group, user, name, 0, pw) : 1;
    std::memset(pw, 0, sizeof pw);
    if (refused != 0) return close_failed(mno, 80);
  } else {
    report(callcb, drv, group, user, name, 0);
  }
  // 11.-12. Time, security, units.
  int32_t t6[6] = {};
  if (C_drm_drmgtm(0, drv, group, user, name, t6) == 0) (void)C_mltmi_mistim(*mno, t6);
  (void)C_drm_flcall_s_passwd(*mno);
  (void)C_mltmi_micrnt(*mno);
  if ((drm_option & kOptKeepUnits) == 0) {
    UNITS.upi = vgk_d8(vgk_h4(1 + HW_DATA1) + 2 + 1);
    UNITS.toler = UNITS.upi / 25400.0;
  }
  // 13.-15. Parts mode, linked part data, group modes.
  if ((drm_option & kOptKeepParts) == 0) (void)C_parts_rmpartmd(1, *mno);
  int32_t links = 0;
  (void)C_parts_drmcminf(2, *mno, &links);
  if (links != 0) (void)C_parts_aplsvdat(drv, kind == kOsDirectory ? "" : group, user, name, *mno);
  (void)C_mltmi_micrnt(*mno);
  for (int32_t g = 1; g <= 4; ++g) (void)C_group_setgrpmd(1, g);
  // 16. Presets of the caller's model.
  if ((drm_option & kOptPresets) != 0 && (drm_option & kOptKeepUnits) == 0) {
    const int32_t keep = MD.amno;
    activate(active);
    int32_t iret = 0;
    C_vgprst(5, &iret);
    C_vgprst(2, &iret);
    activate(keep);
  }
  // 17. Referenced-drawing details of the new model.
  activate(*mno);
  if (C_meers_ersbadd() > 0) {
    if (C_merpl_mdlrecvr() == VGK_RECOVERY_NO_MEMORY) {
      activate(active);
      return close_failed(mno, DWIO_NO_MEMORY);
    }
    (void)C_mgrpl_pack();
    int32_t iret = 0;
    C_mgrpl_hdpack(2, &iret);
  }
  // 18. The caller's model, then the new one active or current.
  activate(active);
  if ((drm_option & kOptActivate) != 0) activate(*mno);
  else (void)C_mltmi_micrnt(*mno);
  (void)C_mltmi_miattr(*mno, 8, 0);
  return 0;
}

int32_t C_dwgut_dwgcall(int32_t call_option, int32_t drv, const char* group, const char* user, const char* dwgid,
                        int32_t drm_option, DRM_CALLBACK callcb, int32_t* mno, int32_t* ovret) {
  (void)ovret;
  if ((call_option & 1) != 0) return 0;
  return C_drm_flcall(drv, group, user, dwgid, drm_option, callcb, mno);
}

int32_t C_dwgut_dwgclose(int32_t mno) {
  const int32_t cmno = MD.cmno, amno = MD.amno;
  if (!vgk_model_valid(mno) || C_mltmi_micrnt(mno) != 0) return 0;
  (void)C_drm_flclose(mno);
  activate(amno);
  if (cmno != mno && vgk_model_valid(cmno)) (void)C_mltmi_micrnt(cmno);
  return 0;
}
