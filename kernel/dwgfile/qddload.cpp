// The model load road of the front ends: KZ_QDDModel_CallModel checks the
// source descriptor, the volume and the caller's right to read it, and
// KZ_QDDModel_Call resets the model state, loads the drafting file into a
// new model slot and prepares units, colours and symbols.
//
// Module state: os_save_ext (extension of the last main drawing loaded from
// an operating-system file). Writes UNITS.upi/toler, MLTCL (through the
// colour calls), the current-file record (user id and password of the
// checked descriptor, for both kinds of source) and the configured extension
// (for the length of one load). KZ_QDDModel_FileFault looks at the file a
// load would read before anything is prepared for it, by the load's own
// first checks (the lengths of its name and folder, the file itself, then
// the store's attribute query).
#include "neighbour_svc.h"
#include "dwgfile.h"
#include "cfinfo.h"
#include "drmconv.h"
#include "vgsvstat.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idminfo.h"
#include "idmrec.h"
#include "idmsys.h"
#include "idmutil.h"
#include "mdlrecvr.h"
#include "meqry.h"
#include "storeclient.h"
#include "units.h"
#include "v2v3.h"
#include "vgparams.h"
#include "vvtbl.h"
#include "vgk_guard.h"
#include "drfprm.h"
#include "win/machinefault.h"
#include "raster.h"
#include "srvstr.h"
#include "win/acpname.h"
#include "win/paths.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

char os_save_ext[5] = {};

size_t field_len(const char* s, size_t cap) { return strnlen(s, cap); }

static_assert(KZ_OS_NAME_MAX + 1 == sizeof(_idm_models_clear_file::modelname));
// The hosts' programs refuse what the store cannot hold before they call.
static_assert(KZ_OS_NAME_MAX == vgw::kStoreNameMax && SRVSTR_DIR_MAX == vgw::kStoreFolderMax);

// The load's status word for the name `dwg` of an operating-system file in
// the folder `path` (with the separator that ends it): a name that is empty
// or longer than the data manager's record of the file holds, or a folder
// longer than the store joins to a name, is refused before the store is
// asked anything (a cut name would read another file, or none).
int32_t os_name_status(const char* path, const char* dwg) {
  const size_t n = strnlen(dwg, KZ_OS_NAME_MAX + 1);
  if (n < 1 || n > KZ_OS_NAME_MAX || strnlen(path, SRVSTR_DIR_MAX + 1) > SRVSTR_DIR_MAX)
    return KZ_LOAD_BAD_NAME_LENGTH;
  return KZ_LOAD_OK;
}

// The load's status word for the store's answer `st` to the attribute query
// of a file (S_clu_get_drmcm's status, 0 when it reads a drawing record):
// a file that holds none is no drawing the kernel can read (VGSV_NOTV3), or
// one in which the store finds no attributes (any other failure).
int32_t attribute_load_status(int32_t st) {
  return st == 0 ? KZ_LOAD_OK : st == VGSV_NOTV3 ? KZ_LOAD_NOT_READABLE : KZ_LOAD_NO_ATTRIBUTES;
}

// Records a descriptor's user id and password as the current-file user (the
// setters read at most 8 characters, so an unterminated field is safe).
void record_user(const char* uid, const char* psw) {
  (void)C_drm_cfsuid(uid);
  (void)C_drm_cfspsw(psw);
}

}  // namespace

extern "C" {

int32_t KZ_QDDModel_Check_VGModel(_kz_vg* vg) {
  _idm_privelege up{};
  std::snprintf(up.userid, sizeof up.userid, "%.*s", int(sizeof vg->userid), vg->userid);
  std::snprintf(up.password, sizeof up.password, "%.*s", int(sizeof vg->userpaswd), vg->userpaswd);
  if (IDM_idm_system_setprivilege(&up) != 1) return KZ_LOAD_BAD_USER;
  int32_t pvol = 0, pmode = 0;
  if (IDM_idm_vgpriv_get(&pvol, &pmode) != 1) return KZ_LOAD_NO_PRIVILEGE;
  int32_t st = 0;
  if (IDM_idm_vgsocket_manager(pvol, &up, &st) == 0) return KZ_LOAD_NO_PRIVILEGE;
  const int32_t row = IDM_idm_vvtbl_vvfind(vg->vol);
  if (row == 0) return KZ_LOAD_NO_VOLUME;
  const char* phost = IDM_idm_vvtbl_vvname(pvol, 1);
  const char* pdir = IDM_idm_vvtbl_vvname(pvol, 2);
  switch (IDM_idm1_client_ckprv(1, phost ? phost : "", pdir ? pdir : "", vg->group, vg->user)) {
    case 0: break;
    case 182: return KZ_LOAD_BAD_USER;
    case 183: return KZ_LOAD_BAD_PASSWORD;
    case 203: return KZ_LOAD_NO_GROUP;
    case 206: return KZ_LOAD_NO_USER;
    default: return KZ_LOAD_NO_PRIVILEGE;
  }
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return KZ_LOAD_NO_VOLUME;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  const char* vname = IDM_idm_vvtbl_vvname(row, 2);
  {
    char ftype[2] = {char('0' + std::clamp(IDM_idm_vvtbl_vvtype(row, 4), int32_t(0), int32_t(9))), 0};
    int32_t rc = 0;
    (void)IDM_idm1_client_sctlmd(host ? host : "", vname ? vname : "", ftype, &rc);
  }
  char buf[16] = {}, at[4] = {};
  if (C_dwg_attr(host ? host : "", vname ? vname : "", vg->group, vg->user, vg->dwg, 1, buf, at) != 0) return KZ_LOAD_NO_ATTRIBUTES;
  if (at[1] < '1' || at[1] > '4') return KZ_LOAD_BAD_ATTRIBUTE;
  int32_t dwgtype = 0;
  if (IDM_idm1_client_qrydwgtype(host ? host : "", vname ? vname : "", vg->group, vg->user, vg->dwg, &dwgtype) != 0 ||
      dwgtype < 200)
    return KZ_LOAD_NOT_READABLE;
  return KZ_LOAD_OK;
}

int32_t KZ_QDDModel_Check_OSModel(_kz_os* os) {
  _idm_privelege up{};
  std::snprintf(up.userid, sizeof up.userid, "%.*s", int(sizeof os->userid), os->userid);
  std::snprintf(up.password, sizeof up.password, "%.*s", int(sizeof os->userpaswd), os->userpaswd);
  if (IDM_idm_system_setprivilege_nocheck(&up) != 1) return KZ_LOAD_NO_PRIVILEGE;
  const int32_t row = IDM_idm_vvtbl_vvfind_cf(os->host);
  if (row == 0) return KZ_LOAD_NO_VOLUME;
  int32_t st = 0;
  if (IDM_idm_vgsocket_manager(row, &up, &st) == 0) return KZ_LOAD_NO_VOLUME;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  char buf[16] = {}, at[4] = {};
  const int32_t ast = C_dwg_c_attr(host ? host : "", os->path, os->dwg, 1, buf, at);
  if (ast != 0) return attribute_load_status(ast);
  if (at[1] < '1' || at[1] > '4') return KZ_LOAD_BAD_ATTRIBUTE;
  _idm_models_clear_file req{};
  req.vol = uint8_t(row);
  std::snprintf(req.path, sizeof req.path, "%s", os->path);
  std::snprintf(req.modelname, sizeof req.modelname, "%.*s", int(sizeof req.modelname - 1), os->dwg);
  static _idm_modelx_clear_file info;
  std::memset(&info, 0, sizeof info);
  if (IDM_idm_cmodel_info(&req, &info) != 1 || info.dwgtype != 8) return KZ_LOAD_NOT_READABLE;
  return KZ_LOAD_OK;
}

int32_t KZ_QDDModel_Call(int32_t row, const char* group, const char* user, const char* dwg) {
  // A new drawing's model state.
  C_mdlint();
  C_mltmi_miinit();
  C_V2_mdlint();
  C_V2_miinit();
  C_V2_mifkfl();
  C_sgldbl_chgmdtyp(3);
  // The volume: its kind, host and check; the name to read.
  const int32_t vt = IDM_idm_vvtbl_vvtype(row, 0);
  const int32_t fsys = (vt == 8 || vt == 16) ? DWIO_FSYS_OSFILE : DWIO_FSYS_CLIENT;
  const char* host = IDM_idm_vvtbl_vvname(row, 1);
  if (!host) return KZ_CALL_NO_VOLUME;
  if (C_drm_volchk(row) != 0) return KZ_CALL_NO_VOLUME;
  char name[1100] = {};
  if (fsys == DWIO_FSYS_OSFILE) {
    const char* dir = IDM_idm_vvtbl_vvname(row, 2);
    char base[64] = {}, fname[1025] = {};
    std::snprintf(base, sizeof base, "%.40s", dwg ? dwg : "");
    C_dwio_exosnm(1, base, fname);
    std::snprintf(name, sizeof name, "%s%s%s%s%s", dir ? dir : "", dir && *dir ? "/" : "", user ? user : "",
                  user && *user ? "/" : "", fname);
  } else {
    std::snprintf(name, sizeof name, "%s", dwg ? dwg : "");
  }
  // Read the drafting file into a new slot.
  const int32_t prev_active = MD.amno;
  int32_t m = 0;
  const int32_t st = C_dwio_miload(fsys, 0, host, "", group ? group : "", user ? user : "", name, &m);
  if (vgk_model_valid(prev_active)) C_mltmi_miactv(prev_active);
  if (st != DWIO_OK) return st == DWIO_NOT_FOUND ? KZ_CALL_NOT_FOUND : st;
  // The raster images of the drawing.
  // A file read directly is named by its path, as the loader read it.
  const char* rname = fsys == DWIO_FSYS_OSFILE ? name : (dwg ? dwg : "");
  C_mltmi_micrnt(m);
  const int64_t headers = MODEL.munint, data = MODEL.mdatao;
  // Memory that ran out in a step is that step's cause only where none was
  // noted before it (an earlier one the load got past says nothing of it).
  auto memory_ran_out_since = [](bool before) {
    return !before && vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
  };
  const bool memory_before_raster = vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
  if (const int32_t rs = C_raster_rstrread(fsys, m, host, "", group ? group : "", user ? user : "", rname); rs != 0) {
    C_mltmi_miclos(m);
    // A work file that cannot be made or written, or memory that ran out in
    // the read (noted where it ran out), is no damage of the drawing.
    if (rs == RSTR_NO_WORKFILE || rs == RSTR_WRITE) return KZ_CALL_NO_RASTER_WORKFILE;
    return memory_ran_out_since(memory_before_raster) ? int32_t(DWIO_NO_MEMORY) : int32_t(KZ_CALL_NO_RASTER);
  }
  // The picture made from a raster is part of the model as loaded: the
  // recorded drawing size follows it, as it follows the reader's own
  // additions.
  dwio_size_follows(m, headers, data);
  // The drawing's time into the model.
  int32_t t6[6] = {};
  const bool memory_before_time = vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
  if (C_drm_drmgtm(0, row, group, user, dwg, t6) == 0) {
    C_mltmi_mistim(m, t6);
  } else if (memory_ran_out_since(memory_before_time)) {
    // The drawing's time could not be had for want of memory: a model
    // without it is not the drawing (a save would lose the time).
    C_mltmi_miclos(m);
    return DWIO_NO_MEMORY;
  }
  C_mltmi_micrnt(m);
  // Units from the model header.
  UNITS.upi = vgk_d8(vgk_h4(1 + HW_DATA1) + 2 + 1);
  UNITS.toler = UNITS.upi / 25400.0;
  // Colours of the model, with the model active.
  const int32_t act = MD.amno;
  C_mltmi_miactv(m);
  C_flut_coltbut();
  CLM_mltcl_SetSystemEnv(1);
  CLM_mltcl_SetModelColor(m);
  CLM_mltcl_PutModelColor(m);
  if (vgk_model_valid(act)) C_mltmi_miactv(act);
  // System symbols; the model is the import's.
  C_mltmi_micrnt(m);
  C_init1_intsym(1);
  C_mltmi_micrnt(m);
  C_mltmi_miattr(m, 8, 0);
  return KZ_CALL_LOADED;
}

int32_t KZ_QDDModel_CallModel(_kz_convert_file* cf) {
  vgk_qdd_set_call_status(0);
  if (!cf) return 0;
  const int32_t t = cf->SourceFileType;
  if (t != KZ_SOURCE_STORE_MODEL && t != KZ_SOURCE_STORE && t != KZ_SOURCE_OSFILE) {
    cf->rcode = KZ_LOAD_BAD_SOURCE_TYPE;
    return 0;
  }
  int32_t res = 0;
  if (t == KZ_SOURCE_STORE_MODEL || t == KZ_SOURCE_STORE) {
    auto* vg = static_cast<_kz_vg*>(cf->SourceFile);
    const int32_t row = IDM_idm_vvtbl_vvfind(vg->vol);
    if (row == 0) {
      cf->rcode = KZ_LOAD_NO_VOLUME;
      return 0;
    }
    _idm_privelege up{};
    std::snprintf(up.userid, sizeof up.userid, "%.*s", int(sizeof vg->userid), vg->userid);
    std::snprintf(up.password, sizeof up.password, "%.*s", int(sizeof vg->userpaswd), vg->userpaswd);
    IDM_idm_system_setprivilege(&up);
    // The drawing name expanded with the part-number fields of the group.
    char req[8] = {};
    req[0] = char(row);
    std::snprintf(req + 1, sizeof req - 1, "%s", vg->group);
    IDM_idm_system_setpnfield(req);
    static _idm_pn_fields fields[IDM_PN_FIELDS_MAX];
    std::memset(fields, 0, sizeof fields);
    char filled[64] = {};
    if (IDM_idm_system_getpnfields(fields) == 1 && IDM_idm1_idmstr_filldwgname(vg->dwg, fields, filled) == 1)
      std::snprintf(vg->dwg, sizeof vg->dwg, "%s", filled);
    const size_t n = field_len(vg->dwg, sizeof vg->dwg);
    for (size_t k = 0; k < n; ++k) vg->dwg[k] = char(std::toupper(static_cast<unsigned char>(vg->dwg[k])));
    if (n < 1 || n > 20) {
      cf->rcode = KZ_LOAD_BAD_NAME_LENGTH;
      return 0;
    }
    const int32_t ck = KZ_QDDModel_Check_VGModel(vg);
    if (ck != KZ_LOAD_OK) {
      cf->rcode = ck;
      return 0;
    }
    record_user(vg->userid, vg->userpaswd);
    res = KZ_QDDModel_Call(row, vg->group, vg->user, vg->dwg);
  } else {
    auto* os = static_cast<_kz_os*>(cf->SourceFile);
    const int32_t row = IDM_idm_vvtbl_vvfind_cf(os->host);
    if (row == 0) {
      cf->rcode = KZ_LOAD_NO_FILE_VOLUME;
      return 0;
    }
    if (cf->status.modeltype == KZ_MODELTYPE_OVERLAY && os_save_ext[0] != 0) {
      int32_t last = -1;
      for (int32_t k = 1023; k >= 0; --k) {
        if (os->dwg[k] != ' ' && os->dwg[k] != 0) {
          last = k;
          break;
        }
      }
      const size_t el = std::strlen(os_save_ext);
      if (last + 1 + int32_t(el) < 1024) {
        std::memcpy(os->dwg + last + 1, os_save_ext, el);
        std::memset(os->dwg + last + 1 + el, 0, 1024 - (last + 1 + el));
      }
    }
    if (const int32_t st = os_name_status(os->path, os->dwg); st != KZ_LOAD_OK) {
      cf->rcode = st;
      return 0;
    }
    const int32_t ck = KZ_QDDModel_Check_OSModel(os);
    if (ck != KZ_LOAD_OK) {
      cf->rcode = ck;
      return 0;
    }
    // The user the file was checked with is the current-file user of the
    // load: the volume check of KZ_QDDModel_Call logs on with it, as it does
    // for store drawings.
    record_user(os->userid, os->userpaswd);
    // Name and extension (from the last dot).
    char base[1025] = {}, ext[5] = {};
    std::snprintf(base, sizeof base, "%s", os->dwg);
    if (char* dot = std::strrchr(base, '.'); dot && std::strlen(dot) <= 4) {
      std::snprintf(ext, sizeof ext, "%.4s", dot);
      *dot = 0;
    }
    char saved[8] = {};
    std::snprintf(saved, sizeof saved, "%s", IDMINI_idm_cfinfo_cfgext_os());
    IDMINI_idm_cfinfo_cfsext_os(ext);
    C_drm_cfsext_os(ext);
    if (cf->status.modeltype == KZ_MODELTYPE_MAIN) std::snprintf(os_save_ext, sizeof os_save_ext, "%s", ext);
    res = KZ_QDDModel_Call(row, "", os->path, base);
    IDMINI_idm_cfinfo_cfsext_os(saved);
    C_drm_cfsext_os(saved);
  }
  if (res == KZ_CALL_LOADED) return 1;
  vgk_qdd_set_call_status(res);
  cf->rcode = KZ_LOAD_FAILED;
  return 0;
}

int32_t KZ_QDDModel_FileFault(const char* path, const char* dwg, int32_t* rcode) {
  if (rcode != nullptr) *rcode = 0;
  if (const int32_t st = os_name_status(path ? path : "", dwg ? dwg : ""); st != KZ_LOAD_OK) {
    if (rcode != nullptr) *rcode = st;
    return 1;
  }
  char host[4096];
  const DWORD e = vgw_host_path((std::string(path ? path : "") + (dwg ? dwg : "")).c_str(), host, sizeof host);
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return 1;
  if (e != 0) return 0;
  struct stat st {};
  if (stat(host, &st) != 0) return errno == ENOENT || errno == ENOTDIR || errno == EACCES ? 1 : 0;
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return 1;
  const int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EPERM ? 1 : 0;
  close(fd);
  // The store's attribute query, the load's first look into the file, asked
  // of the same names: a file it finds no drawing record in is refused by
  // every load.
  int16_t type = 0;
  TAG_CLU_DRMCM record;
  const int32_t refused = attribute_load_status(S_clu_get_drmcm(path ? path : "", dwg ? dwg : "", &type, &record));
  if (refused == KZ_LOAD_OK) return 0;
  if (rcode != nullptr) *rcode = refused;
  return 1;
}

// The converter entry of the batch front end. An internal fault (a C++
// exception) fails the load (KZ_LOAD_FAILED; reader status DWIO_NO_MEMORY
// when memory ran out) and is kept for vgk_take_fault.
int32_t KZ_ImportToUM(_kz_convert_file* cf) {
  return vgk::guarded([cf] { return KZ_QDDModel_CallModel(cf); },
                      [cf](const vgk::Fault& f) noexcept {
                        vgk_record_fault("KZ_ImportToUM", f.words);
                        vgk_qdd_set_call_status(f.out_of_memory ? DWIO_NO_MEMORY : 0);
                        if (cf) cf->rcode = KZ_LOAD_FAILED;
                        return 0;
                      });
}

}  // extern "C"
