// The save road of the batch front end: KZ_QDDModel_SaveModel checks the
// target descriptor (a store drawing or an operating-system file), asks the
// target store whether the drawing may be written (KZ_QDDModel_SaveCheck_VG,
// KZ_QDDModel_SaveCheck_OS) and saves model 1 with KZ_QDDModel_Save, which
// prepares the model's drawing-management values, runs the store's write
// session around the writer and records the stored time.
//
// Writes the model's drawing-management record, password, security flag,
// attributes 8 and 9 and time; the current-file user id and password.
// Invariant: a save that fails at any step ends the store's write session
// without committing it, so a drawing that was there stays as it was.
#include "neighbour_svc.h"
#include "elmtypes.h"
#include "dwgfile.h"
#include "cfrec.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "entity_svc.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmsys.h"
#include "meqry.h"
#include "merpl.h"
#include "osut.h"
#include "storeclient.h"
#include "sysfiles.h"
#include "vvtbl.h"
#include "vgk_guard.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* txt(const char* s) { return s ? s : ""; }

// The model-information record every save hands to the entity structure.
void set_model_information() {
  char rec[72];
  std::memset(rec, ' ', sizeof rec);
  std::memcpy(rec + 0, "VERSION", 7);
  std::memcpy(rec + 8, "1.000", 5);
  std::memcpy(rec + 14, "WIN", 3);
  std::memcpy(rec + 18, "KZ ", 3);
  std::memcpy(rec + 23, "I", 1);
  std::memcpy(rec + 24, "01-04-01", 8);
  (void)C_merpl_setmdinf(rec);
}

// A target name must have 1 to 20 characters and name no path (no
// separator, drive prefix or "..": an overlay member's name comes from a
// drawing).
bool name_ok(const char* dwg, size_t cap) {
  const size_t n = strnlen(dwg, cap);
  if (n < 1 || n > 20) return false;
  const std::string s(dwg, n);
  return s.find_first_of("/\\:") == std::string::npos && s.find("..") == std::string::npos;
}

void record_user(const char* uid, const char* psw) {
  (void)C_drm_cfsuid(uid);
  (void)C_drm_cfspsw(psw);
}

_idm_privelege privilege_of(const char* uid, size_t ul, const char* psw, size_t pl) {
  _idm_privelege up{};
  std::snprintf(up.userid, sizeof up.userid, "%.*s", int(ul), uid);
  std::snprintf(up.password, sizeof up.password, "%.*s", int(pl), psw);
  return up;
}

// Removes the extension of an overlay member's drawing name: blanks become
// terminators from the end, up to and including the last ".".
void strip_extension(char* name, size_t cap) {
  for (size_t k = strnlen(name, cap); k-- > 0;) {
    if (name[k] == ' ') {
      name[k] = 0;
    } else if (name[k] == '.') {
      name[k] = 0;
      break;
    }
  }
}

// Erases a member of a converter's curve list: alone, or with the whole
// compound it belongs to (members, set data, the compound).
void erase_member(ELMPTR e) {
  int32_t err = 0;
  ELMPTR parent{};
  int32_t cmptyp[2] = {};
  C_meqry_cmpchk(e, &parent, cmptyp);
  if (cmptyp[0] == 0) {
    C_mgers_erasee(e, &err);
    return;
  }
  int32_t isaset = 0, kids = 0, parents = 0, dtalen = 0;
  C_meqry_qryset(parent, &isaset, &kids, &parents, &dtalen);
  if (kids > 0) {
    std::vector<ELMPTR> members(static_cast<size_t>(kids));
    C_meqry_getmem(parent, kids, 0, members.data());
    for (const ELMPTR& k : members) C_mgers_erasee(k, &err);
  }
  C_meers_delsdt(parent, 99, 0);
  C_mgers_erasee(parent, &err);
}

// One walk over the elements of the active view or detail: every spline of
// subtype 10 (a converter's curve list) gives its members back as splines
// of subtype 2 and is erased with them.
void adapt_curve_lists() {
  std::vector<ELMPTR> lists;
  ELMPTR e{};
  C_mgqry_nexte(ELMPTR{MD.cmno, 0}, &e);
  for (int32_t guard = MODEL.munint / 12 + 1; e.hp != 0 && guard > 0; --guard) {
    if (C_mgqry_getgt(e) == ELM_SPLINE && C_mgqry_getsgt(e) == 10) lists.push_back(e);
    C_mgqry_nexte(e, &e);
  }
  for (const ELMPTR& sp : lists) {
    C_mltmi_micrnt(sp.mno);
    const int32_t c = C_mgqry_getdleng(sp);
    if (c >= 2) {
      const int32_t n = vgk_payload(sp.hp, c - 2);
      const int32_t list = vgk_payload(sp.hp, c - 1);
      const ELMPTR lp{sp.mno, list};
      // Members are read while the list stands: words 1 to n of its content.
      if (list > 0 && list < MODEL.munint && n > 0 && n < C_mgqry_getdleng(lp)) {
        for (int32_t i = n - 1; i >= 0; --i) {
          C_mltmi_micrnt(sp.mno);
          const int32_t hp = vgk_payload(list, i + 1);
          if (hp <= 0 || hp >= MODEL.munint || vgk_h4(hp + HW_DATA1) == 0) continue;
          const ELMPTR m{sp.mno, hp};
          C_mgrpl_chgsgt(m, 2);
          erase_member(m);
        }
      }
    }
    // Its members went back: the list's count no longer holds the curve.
    (void)C_merpl_chgoffsp(sp, 0, 0);
    int32_t err = 0;
    C_mgers_erasee(sp, &err);
  }
  (void)C_mgqry_update(1);
}

}  // namespace

extern "C" {

int32_t KZ_UMtoQDD_main(_kz_convert_file* cf) {
  (void)cf;
  const int32_t m = 1;
  if (!vgk_model_valid(m)) return 1;
  const int32_t prev_active = MD.amno;
  C_mltmi_miactv(m);
  C_mltmi_micrnt(m);
  int32_t count = 0;
  (void)C_cel_gtdtcnt(&count);
  // Details, then views: each walk stops when none is left or it is back
  // at the first.
  ELMPTR first{}, cur{m, 0};
  int32_t no = 0;
  for (int32_t k = 0; k < count; ++k) {
    ELMPTR next{};
    C_meqry_nextd(cur, &next, &no);
    if (next.hp == 0 || (k > 0 && next.hp == first.hp)) break;
    if (k == 0) first = next;
    C_mgoper_activdp(1, next);
    adapt_curve_lists();
    C_mgoper_activdp(0, next);
    cur = next;
  }
  first = ELMPTR{};
  cur = ELMPTR{m, 0};
  for (int32_t k = 0; k < MODEL.munint / 12 + 1; ++k) {
    ELMPTR next{};
    C_meqry_nextv(cur, &next, &no);
    if (next.hp == 0 || (k > 0 && next.hp == first.hp)) break;
    if (k == 0) first = next;
    C_mgoper_activvp(next);
    adapt_curve_lists();
    cur = next;
  }
  if (vgk_model_valid(prev_active)) C_mltmi_miactv(prev_active);
  return 1;
}

// The converter entry of the batch front end. An internal fault (a C++
// exception) fails the save (KZ_SAVE_FAILED) and is kept for vgk_take_fault.
int32_t KZ_ExportFromUM(_kz_convert_file* cf) {
  return vgk::guarded(
      [cf] {
        (void)KZ_UMtoQDD_main(cf);
        return KZ_QDDModel_SaveModel(cf);
      },
      [cf](const vgk::Fault& f) noexcept {
        vgk_record_fault("KZ_ExportFromUM", f.words);
        if (cf) cf->rcode = KZ_SAVE_FAILED;
        return 0;
      });
}

int32_t KZ_QDDModel_SaveCheck_VG(_kz_vg* vg) {
  _idm_privelege up = privilege_of(vg->userid, sizeof vg->userid, vg->userpaswd, sizeof vg->userpaswd);
  if (IDM_idm_system_setprivilege(&up) != 1) return KZ_LOAD_BAD_USER;
  int32_t pvol = 0, pmode = 0, st = 0;
  if (IDM_idm_vgpriv_get(&pvol, &pmode) != 1) return KZ_SAVE_NO_PRIVILEGE;
  if (IDM_idm_vgsocket_manager(pvol, &up, &st) == 0) return KZ_SAVE_NO_PRIVILEGE;
  const int32_t row = IDM_idm_vvtbl_vvfind(vg->vol);
  if (row == 0) return KZ_SAVE_NO_VOLUME;
  const char* phost = IDM_idm_vvtbl_vvname(pvol, 1);
  const char* pdir = IDM_idm_vvtbl_vvname(pvol, 2);
  switch (IDM_idm1_client_ckprv(1, txt(phost), txt(pdir), vg->group, vg->user)) {
    case 0: break;
    case 182: return KZ_LOAD_BAD_USER;
    case 183: return KZ_LOAD_BAD_PASSWORD;
    case 203: return KZ_LOAD_NO_GROUP;
    case 206: return KZ_LOAD_NO_USER;
    default: return KZ_SAVE_NO_PRIVILEGE;
  }
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return KZ_SAVE_NO_VOLUME;
  const char* host = txt(IDM_idm_vvtbl_vvname(row, 1));
  const char* vname = txt(IDM_idm_vvtbl_vvname(row, 2));
  {
    char ftype[2] = {char('0' + std::clamp(IDM_idm_vvtbl_vvtype(row, 4), int32_t(0), int32_t(9))), 0};
    int32_t rc = 0;
    (void)IDM_idm1_client_sctlmd(host, vname, ftype, &rc);
  }
  char buf[16] = {}, at[4] = {};
  bool exists = true, no_dir = false;
  if (const int32_t ast = C_dwg_attr(host, vname, vg->group, vg->user, vg->dwg, 1, buf, at); ast != 0) {
    const int32_t code = IDM_idm1_rcode_dwg_to_idm(ast);
    if (code != 209 && code != 212) return KZ_SAVE_NO_ATTRIBUTES;
    exists = false;
    no_dir = code == 209;
  }
  if (exists) {
    if (vg->overfile == 1) return KZ_SAVE_EXISTS;
    if (at[1] == '2') return KZ_SAVE_ATTRIBUTE_2;
    if (at[1] == '3') return KZ_SAVE_PROTECTED;
    if (at[1] == '4') return KZ_SAVE_ATTRIBUTE_4;
  }
  if (IDM_idm1_client_ckprv(exists ? 3 : 2, txt(phost), txt(pdir), vg->group, vg->user) != 0)
    return KZ_SAVE_NO_PRIVILEGE;
  if (no_dir && C_dwg_mkdir(host, vname, vg->group, vg->user) != 0) return KZ_SAVE_NO_DIRECTORY;
  int32_t cnt[2] = {};
  const int32_t cst = C_dwg_dwgcnt(host, vname, vg->group, vg->user, cnt);
  if (cst != 0 && cst != 2) return KZ_SAVE_NO_ATTRIBUTES;
  if (!exists && cnt[1] != 0 && cnt[0] + 1 > cnt[1]) return KZ_SAVE_DIRECTORY_FULL;
  return exists ? KZ_SAVE_REPLACES : KZ_SAVE_NEW;
}

int32_t KZ_QDDModel_SaveCheck_OS(_kz_os* os) {
  _idm_privelege up = privilege_of(os->userid, sizeof os->userid, os->userpaswd, sizeof os->userpaswd);
  if (IDM_idm_system_setprivilege_nocheck(&up) != 1) return KZ_SAVE_NO_PRIVILEGE;
  const int32_t row = IDM_idm_vvtbl_vvfind_cf(os->host);
  if (row == 0) return KZ_SAVE_NO_VOLUME;
  int32_t st = 0;
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return KZ_SAVE_NO_VOLUME;
  const char* host = txt(IDM_idm_vvtbl_vvname(row, 1));
  char buf[16] = {}, at[4] = {};
  const int32_t ast = C_dwg_c_attr(host, os->path, os->dwg, 1, buf, at);
  if (ast != 0) {
    // A file that is not there (2, or the data manager's 209 and 212) is new.
    const int32_t code = IDM_idm1_rcode_dwg_to_idm(ast);
    return (ast == 2 || code == 209 || code == 212) ? KZ_SAVE_NEW : KZ_SAVE_NO_ATTRIBUTES;
  }
  if (os->overfile == 1) return KZ_SAVE_EXISTS;
  int32_t flags = 0;
  if (C_dwg_c_flattr(host, os->path, os->dwg, 0, &flags) == 0 && (flags & 0x4) && !(flags & 0x2))
    return KZ_SAVE_PROTECTED;
  return KZ_SAVE_REPLACES;
}

int32_t KZ_QDDModel_Save_isexist(int32_t flags, int32_t row, const char* group, const char* user,
                                 const char* name) {
  (void)flags;
  (void)group;
  const int32_t vt = IDM_idm_vvtbl_vvtype(row, 0);
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (vt == 8 || vt == 16 || IDM_idm_vvtbl_vvtype(row, 4) != 4 || !host || C_drm_volchk(row) != 0)
    return 60;
  char base[64] = {}, fname[1025] = {}, path[2200] = {}, clean[2200] = {};
  std::snprintf(base, sizeof base, "%.40s", txt(name));
  C_dwio_exosnm(1, base, fname);
  std::snprintf(path, sizeof path, "%s%s%s", txt(user), vt == 1 ? "/" : "\\", fname);
  if (CFU_osut_clndir(path, clean) != 0) std::snprintf(clean, sizeof clean, "%s", path);
  int32_t t6[6] = {};
  const int32_t st = C_gfl_time(host, clean, 1, t6);
  return (st == 0 || st == 2) ? 1 : 60;
}

int32_t KZ_QDDModel_Save(int32_t row, const char* group, const char* user, char* dwg) {
  const int32_t m = 1;
  if (!vgk_model_valid(m) || !dwg) return 0;
  const int32_t compressed = C_flut_gtcomprs() == 1 ? 1 : 0;
  char name[21];
  std::snprintf(name, sizeof name, "%-20.20s", dwg);
  const int32_t vt = IDM_idm_vvtbl_vvtype(row, 0);
  if (vt == 8 || vt == 16) return 0;
  const bool osfile = IDM_idm_vvtbl_vvtype(row, 4) == 4;
  const int32_t kind = osfile ? DWIO_FSYS_CLIENT : DWIO_FSYS_STORE;
  if (!osfile)
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* vol = osfile ? "" : IDM_idm_vvtbl_vvname(row, 2);
  if (!host || !vol) return 0;
  if (C_drm_volchk(row) != 0) return 0;

  // Existence and room.
  bool exists = false;
  if (osfile) {
    if (KZ_QDDModel_Save_isexist(0, row, group, user, name) != 1) return 0;
    exists = true;  // the store's time query answers for a file that is not there too
  } else {
    int32_t flags = 0;
    const int32_t st = C_drm_drmchk(30, row, group, user, name, &flags, nullptr);
    if (st != 0 && st != 1) return 0;
    exists = st == 0;
  }
  if (!exists && C_drm_drmflm(0, row, group, user) != 0) return 0;
  C_mltmi_micrnt(m);
  if (C_drm_drmfsp(compressed ? 2 : 0, row, group, user) != 0) return 120;

  // The model's drawing-management values.
  {
    char pnfn[40] = {}, stat[2] = {}, tx[16] = {};
    int32_t dt = 0;
    C_mltmi_drmatr(0, m, pnfn, &dt, stat, tx);
    std::memcpy(pnfn, name, 20);
    ELMPTR ov{};
    stat[0] = C_meqry_getmdlh(ELM_OVERLAY_TABLE, &ov) == 0 ? 'O' : ' ';
    C_mltmi_drmatr(1, m, pnfn, &dt, stat, tx);
    // The model's own password and class are cleared; the drawing record
    // keeps its class and password for the writer.
    (void)C_mltmi_mispwd(m, "");
    (void)C_mltmi_missec(m, '1');
    if (C_mltmi_miqatr(m, 9) == 0) {
      const int32_t zero[6] = {};
      C_mltmi_mistim(m, zero);
    }
  }

  // The write session around the writer and the raster records.
  (void)KZ_QDDModel_Save_dwgbgn(m, compressed);
  int32_t r = KZ_QDDModel_Save2(kind, compressed, m, host, vol, group, user, name);
  if (r == 1 && KZ_QDDModel_Save_apldata(kind, m, compressed, row, host, vol, group, user, name) != 1) {
    dwgfile_discard_session(kind);
    r = 0;
  }
  if (C_sgldbl_qrymtype() == 3 && C_dwg_v4dwgend(0) != 0 && r == 1) r = 0;
  (void)KZ_QDDModel_Save_drmcm();
  {
    (void)C_mltmi_missec(m, '1');
    char sec[1] = {'1'}, pw[8];
    std::memset(pw, ' ', 8);
    C_mltmi_drmsec(1, m, sec, pw);
    (void)C_mltmi_mispwd(m, "        ");
  }
  if (r != 1) return 0;
  std::memcpy(dwg, name, 20);
  dwg[20] = 0;
  int32_t t6[6] = {};
  if (C_drm_drmgtm(0, row, group, user, name, t6) == 0) C_mltmi_mistim(m, t6);
  C_mltmi_miattr(m, 8, 0);
  C_mltmi_miattr(m, 9, 0);
  if (MD.mddir[m - 1].mimgr->mid == 5232) MD.mddir[m - 1].mimgr->mid = 0;
  return 1;
}

int32_t KZ_QDDModel_SaveModel(_kz_convert_file* cf) {
  if (!cf) return 0;
  const int32_t t = cf->TargetFileType;
  if (t != KZ_SOURCE_STORE_MODEL && t != KZ_SOURCE_STORE && t != KZ_SOURCE_OSFILE) {
    cf->rcode = KZ_SAVE_BAD_TARGET_TYPE;
    return 0;
  }
  // An overlay member is saved under its source's drawing name.
  char* dwg = t == KZ_SOURCE_OSFILE ? static_cast<_kz_os*>(cf->TargetFile)->dwg
                                    : static_cast<_kz_vg*>(cf->TargetFile)->dwg;
  const size_t cap = 1025;
  if (cf->status.modeltype == KZ_MODELTYPE_OVERLAY && cf->SourceFile) {
    const char* src = cf->SourceFileType == KZ_SOURCE_OSFILE ? static_cast<_kz_os*>(cf->SourceFile)->dwg
                      : (cf->SourceFileType == KZ_SOURCE_STORE || cf->SourceFileType == KZ_SOURCE_STORE_MODEL)
                          ? static_cast<_kz_vg*>(cf->SourceFile)->dwg
                          : static_cast<_kz_file*>(cf->SourceFile)->dwg;
    std::snprintf(dwg, cap, "%.1024s", src);
    strip_extension(dwg, cap);
  }
  set_model_information();
  int32_t check = 0, res = 0;
  if (t != KZ_SOURCE_OSFILE) {
    auto* vg = static_cast<_kz_vg*>(cf->TargetFile);
    const int32_t row = IDM_idm_vvtbl_vvfind(vg->vol);
    if (row == 0) {
      cf->rcode = KZ_SAVE_NO_TARGET_VOLUME;
      return 0;
    }
    if (!name_ok(vg->dwg, sizeof vg->dwg)) {
      cf->rcode = KZ_SAVE_BAD_NAME;
      return 0;
    }
    char padded[21];
    std::snprintf(padded, sizeof padded, "%-20.20s", vg->dwg);
    for (char& c : padded) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::memcpy(vg->dwg, padded, 21);
    check = KZ_QDDModel_SaveCheck_VG(vg);
    if (check != KZ_SAVE_NEW && check != KZ_SAVE_REPLACES) {
      cf->rcode = check;
      return 0;
    }
    record_user(vg->userid, vg->userpaswd);
    res = KZ_QDDModel_Save(row, vg->group, vg->user, vg->dwg);
  } else {
    auto* os = static_cast<_kz_os*>(cf->TargetFile);
    const int32_t row = IDM_idm_vvtbl_vvfind_cf(os->host);
    if (row == 0) {
      cf->rcode = KZ_SAVE_NO_TARGET_VOLUME;
      return 0;
    }
    if (!name_ok(os->dwg, sizeof os->dwg)) {
      cf->rcode = KZ_SAVE_BAD_NAME;
      return 0;
    }
    // The check asks for the file with its extension; the save takes the
    // blank-padded name and gives back the file name.
    char base[64] = {};
    std::snprintf(base, sizeof base, "%.20s", os->dwg);
    C_dwio_exosnm(1, base, os->dwg);
    check = KZ_QDDModel_SaveCheck_OS(os);
    if (check != KZ_SAVE_NEW && check != KZ_SAVE_REPLACES) {
      std::snprintf(os->dwg, sizeof os->dwg, "%s", base);
      cf->rcode = check;
      return 0;
    }
    std::snprintf(os->dwg, sizeof os->dwg, "%s", base);
    char name[64] = {};
    C_dwio_exosnm(2, name, os->dwg);
    record_user(os->userid, os->userpaswd);
    res = KZ_QDDModel_Save(row, "", os->path, name);
    std::snprintf(base, sizeof base, "%s", name);
    C_dwio_exosnm(1, base, os->dwg);
  }
  if (res == 1) {
    if (check == KZ_SAVE_REPLACES) cf->rcode = KZ_SAVE_REPLACES;
    return 1;
  }
  cf->rcode = res == 120 ? KZ_SAVE_NO_SPACE : KZ_SAVE_FAILED;
  return 0;
}

}  // extern "C"
