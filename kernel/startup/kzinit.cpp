// One-time start-up of the kernel for the import and the connection of the
// drawing store on every open.
//
// KZ_Init_SysFile reads the system files, presets the drafting parameters,
// starts the data manager with its volume table and configuration, runs
// the front end's drive and font key table and the language and font
// start-up, and hands the drawing-file extension to the drawing reader.
// Its result is always 1, but every step that fails leaves one line
// "KZ_Init_SysFile: ..." on standard output (vgw_trace_line, which a tool
// may hold) and, when the data manager has no error of its own by the end,
// an IDM error in its error state, so that an incomplete start-up can be
// seen; once memory has run out, the one line "KZ_Init_SysFile: out of
// memory" in place of the steps' own.
//
// Reads the system-file store, the volume table and the configuration;
// writes DRVCM.sysdrv, the data manager's error state and, through the
// steps it calls, the parameter, volume, configuration and font blocks.
// The kernel's current directory is switched to the running program's
// folder for the length of KZ_Init_SysFile (when that folder is a Windows
// path) and restored at its end, also when a fault ends it early.
// (The import runs the start-up through vgk_startup_run, startup_run.cpp.)
#include "kzinit.h"
#include "cfgblocks.h"
#include "cfinfo.h"
#include "drfprm.h"
#include "dwgfile.h"
#include "idmconn.h"
#include "idmerr.h"
#include "nls_ninit.h"
#include "subcore.h"
#include "sysfiles.h"
#include "sysvol.h"
#include "vvtbl.h"
#include "strk_builtin.h"
#include "win/loader.h"
#include "win/machinefault.h"
#include "win/paths.h"
#include "win/tracelines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kCwdMax = 256;
constexpr int32_t kIdmNoVgraph = 191;

// First failure of the start-up, turned into an IDM error at its end.
int32_t g_first_failure = 0;
// Whether the start-up said that memory ran out.
bool g_memory_said = false;
// Whether a step failed for a file of the system's own that the machine
// kept it from reading (vgk_startup_machine_fault).
bool g_machine_fault = false;

// The machine's cause of the failed step `what`, when it is one: the first
// of the system's own files it reads (`files`, Windows paths) that cannot be
// opened for reading for want of access (a mode, or a umask that took the
// owner's read bit), of open files or of memory. Noted in the record of the
// machine's faults with the step, the file and the error, so that the tool
// that runs the import says it and does not call the import whole. The file
// and the error in words ("" when none was found).
std::string note_machine_cause(const char* what, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    char host[MAX_PATH * 4];
    if (vgw_host_path(file.c_str(), host, sizeof host) != 0) continue;
    const int fd = open(host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      continue;
    }
    const int e = errno;
    const int32_t cause =
        e == EACCES || e == EPERM ? int32_t(VGW_MACHINE_PERMISSION) : vgw_errno_machine_cause(e);
    if (cause == VGW_MACHINE_NONE) continue;
    const std::string found = std::string(host) + ": " + std::strerror(e);
    vgw_note_machine_fault(cause, (std::string(what) + ": " + found).c_str());
    g_machine_fault = true;
    return found;
  }
  return "";
}

void trace_failure(int32_t idm_code, const char* what, const std::vector<std::string>& files = {}) {
  // A step that failed once memory ran out (the memory-full flag, lowered
  // for the start-up, is up) failed for that, never for its file: memory
  // is said once, and no file is blamed.
  if (C_subcore_msgflg(5) == 1) {
    if (!g_memory_said) vgw_trace_line(VGW_TRACE_STDOUT, "KZ_Init_SysFile: out of memory");
    g_memory_said = true;
  } else {
    const std::string found = note_machine_cause(what, files);
    vgw_trace_line(VGW_TRACE_STDOUT, "KZ_Init_SysFile: %s%s%s%s", what, found.empty() ? "" : " (", found.c_str(),
                   found.empty() ? "" : ")");
  }
  if (g_first_failure == 0) g_first_failure = idm_code;
}

// The system file `id` as a list of one (none without a system volume).
std::vector<std::string> system_file(int32_t id) {
  char path[CFU_PATH_SIZE] = {};
  return CFU_init_MakePath(id, path) == 0 ? std::vector<std::string>{path} : std::vector<std::string>{};
}

// The work files the language and font start-up reads.
std::vector<std::string> work_files() {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    char path[QDVGRAPH_WORK_PATH];
    vgk_workfile_path(files[i].name, path);
    out.emplace_back(path);
  }
  return out;
}

bool is_store_request(const _kz_convert* request) {
  return request != nullptr &&
         (request->ImportType == KZ_FILETYPE_VGSTORE || request->ExportType == KZ_FILETYPE_VGSTORE);
}

// Makes the folder of the running program current when its path is a
// Windows path (holds a backslash). True when the directory was changed.
bool enter_program_folder() {
  char module[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, module, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  char* cut = std::strrchr(module, '\\');
  if (cut == nullptr) return false;
  *cut = '\0';
  if (!SetCurrentDirectoryA(module)) {
    vgw_trace_line(VGW_TRACE_STDOUT, "KZ_Init_SysFile: the program folder %s cannot be made current", module);
    return false;
  }
  return true;
}

// The current directory saved before the start-up moves to the program's
// folder, put back by restore() or, when a fault ends the start-up early,
// on the way out.
struct DirectoryBack {
  char saved[kCwdMax + 1] = {};
  bool have_saved = false;
  bool moved = false;
  void restore() {
    if (moved && have_saved && !SetCurrentDirectoryA(saved))
      trace_failure(IDM_PATH_NO_EXIST, "the current directory cannot be restored");
    moved = false;
  }
  ~DirectoryBack() { restore(); }
};

}  // namespace

int32_t KZ_Init_SysFile(_kz_convert* request) {
  if (!is_store_request(request)) return 1;
  g_first_failure = 0;
  g_memory_said = false;
  g_machine_fault = false;
  const VgkMemoryWatch memory;

  DirectoryBack back;
  const DWORD len = GetCurrentDirectoryA(sizeof back.saved, back.saved);
  back.have_saved = len > 0 && len <= kCwdMax;
  back.moved = enter_program_folder();

  if (CFU_init_ReadFileData(CFU_FILE_VGRAPH) == -4)
    trace_failure(IDM_SYSFILE_OPEN_ERROR, "VGRAPH5.SYS cannot be read", system_file(CFU_FILE_VGRAPH));

  int32_t status = 0;
  C_vgprst(3, &status);
  if (status != 0) trace_failure(IDM_SYSTEM_FILE_ERROR, "the drafting parameters could not be preset");

  if (IDMINI_idm_initial() == 1) {
    char svol[8] = {};
    (void)CFU_init_GetSvol(svol);
    DRVCM.sysdrv = static_cast<uint8_t>(IDM_idm_vvtbl_vvfind(svol));
    if (CFU_init_ReadFileData(CFU_FILE_VGFILE) == -4)
      trace_failure(IDM_SYSFILE_OPEN_ERROR, "VGFILE5.SYS cannot be read", system_file(CFU_FILE_VGFILE));
    if (IDM_idm_vvtbl_vvnext(0) == 0) trace_failure(IDM_VOL_NO_EXIST, "the volume table is empty");
    if (DRVCM.sysdrv == 0) trace_failure(IDM_SYSVOL_NO_EXIST, "the system volume is not in the volume table");
    // The work volume of the work files (key WRKDRV), else the system volume.
    const int32_t wrkvol = IDMINI_idm_cfinfo_cfgwvol();
    VGFILE.wrkdrv = static_cast<uint8_t>(wrkvol > 0 && wrkvol <= 255 ? wrkvol : DRVCM.sysdrv);
    if (CFU_init_InitSystemFile(CFU_FILE_VGFILE, KZ_ESYSDB_VGFILE, 5) == 0) {
      const int32_t nls = NLS_ninit_SystemInitialize();
      if (nls != 0) {
        char what[96];
        std::snprintf(what, sizeof what, "the fonts and character tables could not be loaded (%d)",
                      static_cast<int>(nls));
        trace_failure(IDM_SYSTEM_FILE_ERROR, what, work_files());
      }
    }
  } else {
    _idm_error err{};
    (void)IDM_idm_idmerr_get_error(&err);
    const char* what = err.error_id == IDM_SYSVOL_NO_EXIST ? "the system volume is not ready"
                       : err.error_id == static_cast<uint32_t>(kIdmNoVgraph)
                           ? "the system volume has no \\VGRAPH directory"
                           : "the data manager could not be started";
    trace_failure(static_cast<int32_t>(err.error_id), what);
  }

  back.restore();
  (void)C_drm_cfsext_os(IDMINI_idm_cfinfo_cfgext_os());

  // The data manager's own error stays when it set one.
  _idm_error err{};
  (void)IDM_idm_idmerr_get_error(&err);
  if (err.error_id == 0 && g_first_failure != 0) IDM_idm_idmerr_really_set_error(g_first_failure);

  request->rcode = KZ_RCODE_OK;
  return 1;
}

int32_t vgk_startup_machine_fault(void) { return g_machine_fault ? 1 : 0; }

int32_t KZ_Init_StartVGServer(_kz_convert* request) {
  if (!is_store_request(request)) return 1;
  if (IDM_idm_system_vgsocket(1) != 1) {
    request->rcode = KZ_RCODE_NOSTORE;
    return 0;
  }
  request->rcode = KZ_RCODE_OK;
  return 1;
}
