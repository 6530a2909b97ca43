// The run life cycle of a translator: start-up from the command line, the
// converter libraries of the source and target formats, and the import,
// export and release of each entry of the file list.
//
// State: the two library tables, the two entry points and the disk-full
// flag, for the process. Libraries are loaded only by their full path in the
// directory of the running program, never through a search path.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "batch_int.h"
#include "dmnbat.h"
#include "kzbatch.h"
#include "kzctl.h"
#include "kzum.h"
#include "prodinit.h"
#include "regset.h"
#include "sysfile.h"
#include "sysmem.h"
#include "win/loader.h"
#include "win/secret.h"

_kz_dll KZ_DLL_Import[KZ_DLL_ROWS] = {
    {102, "ZWKDXFtoUM", 0, nullptr}, {106, "ZWKDXFtoUM", 0, nullptr}, {107, "ZWKIGStoUM", 0, nullptr},
    {101, "ZWKCATtoUM", 0, nullptr}, {103, "ZWKQDDtoUM", 0, nullptr}, {104, "ZWKQDDtoUM", 0, nullptr},
    {105, "ZWKQDDtoUM", 0, nullptr}, {108, "ZWKSXFtoUM", 0, nullptr}, {109, "ZWKSXFtoUM", 0, nullptr},
    {110, "ZWKSVGtoUM", 0, nullptr},
};
_kz_dll KZ_DLL_Export[KZ_DLL_ROWS] = {
    {102, "ZWKUMtoDXF", 0, nullptr}, {106, "ZWKUMtoDXF", 0, nullptr}, {107, "ZWKUMtoIGS", 0, nullptr},
    {101, "ZWKUMtoCAT", 0, nullptr}, {103, "ZWKUMtoQDD", 0, nullptr}, {104, "ZWKUMtoQDD", 0, nullptr},
    {105, "ZWKUMtoQDD", 0, nullptr}, {108, "ZWKUMtoSXF", 0, nullptr}, {109, "ZWKUMtoSXF", 0, nullptr},
    {110, "ZWKUMtoSVG", 0, nullptr},
};
KZ_CONVERT_ENTRY SYMBOL_ImportToUM;
KZ_CONVERT_ENTRY SYMBOL_ExportFromUM;

namespace {

int32_t save_DiskFull_Flag;

// The handle of the library of a row, loaded on first use from the
// program's directory; null when it cannot be loaded.
void* load_row(_kz_dll* row) {
  if (row->loadflag && row->dllptr) return row->dllptr;
  char path[KZ_DLL_PATH_MAX + 1 + sizeof row->dllname + 4];
  const DWORD n = GetModuleFileNameA(nullptr, path, KZ_DLL_PATH_MAX + 1);
  if (n == 0 || n > KZ_DLL_PATH_MAX) return nullptr;
  char* cut = nullptr;
  for (char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') cut = p;
  if (!cut) return nullptr;  // only a full path is loaded
  std::snprintf(cut + 1, sizeof path - size_t(cut + 1 - path), "%.24s.DLL", row->dllname);
  HMODULE h = SYS_mem_load(path);
  if (!h) return nullptr;
  row->loadflag = 1;
  row->dllptr = h;
  return h;
}

// The entry `entry` of the library of the type, or null; 0 when no row matches.
bool entry_of(_kz_dll* table, int32_t type, const char* entry, KZ_CONVERT_ENTRY* out) {
  *out = nullptr;
  for (int32_t i = 0; i < KZ_DLL_ROWS; ++i) {
    if (table[i].ftype != type) continue;
    if (void* h = load_row(&table[i]))
      *out = reinterpret_cast<KZ_CONVERT_ENTRY>(SYS_mem_symfind(static_cast<HMODULE>(h), entry));
    return true;
  }
  return false;
}

bool has_extension(const char* name, std::initializer_list<const char*> exts) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* e : exts)
    if (strcasecmp(dot, e) == 0) return true;
  return false;
}

}  // namespace

int32_t KZ_Dll_Load(_kz_convert* Convert) {
  if (!entry_of(KZ_DLL_Import, Convert->ImportType, "KZ_ImportToUM", &SYMBOL_ImportToUM)) {
    Convert->rcode = KZ_RC_NO_IMPORT;
    return 0;
  }
  if (!entry_of(KZ_DLL_Export, Convert->ExportType, "KZ_ExportFromUM", &SYMBOL_ExportFromUM)) {
    Convert->rcode = KZ_RC_NO_EXPORT;
    return 0;
  }
  return 1;
}

int32_t KZ_Dll_UnLoad(void) {
  for (_kz_dll* table : {KZ_DLL_Import, KZ_DLL_Export}) {
    for (int32_t i = 0; i < KZ_DLL_ROWS; ++i) {
      _kz_dll& row = table[i];
      if (!row.loadflag || !row.dllptr) continue;
      // Rows sharing a library share its handle: unload it once.
      void* h = row.dllptr;
      SYS_mem_unload(static_cast<HMODULE>(h));
      for (_kz_dll* t : {KZ_DLL_Import, KZ_DLL_Export})
        for (int32_t j = 0; j < KZ_DLL_ROWS; ++j)
          if (t[j].dllptr == h) t[j].dllptr = nullptr, t[j].loadflag = 0;
    }
  }
  SYMBOL_ImportToUM = nullptr;
  SYMBOL_ExportFromUM = nullptr;
  return 1;
}

int32_t KZ_Dll_SetCompileDate(void) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char month[8] = "";
  long day = 0, year = 0;
  std::sscanf(__DATE__, "%7s %ld %ld", month, &day, &year);
  int32_t m = 0;
  for (int32_t i = 0; i < 12; ++i)
    if (std::strcmp(month, months[i]) == 0) m = i + 1;
  KZ_Parm_SetCompileDate(int32_t(year), m, int32_t(day));
  return 1;
}

int32_t KZ_Init_SetDefaultControlFilePath(_kz_convert* Convert) {
  KZ_CTL_Initial_SetDefaultControlFilePath(Convert, "x:\\VGRAPH\\VGDXF.SYS");
  return 1;
}

int32_t KZ_Init_Parm(int32_t argc, char** argv, _kz_convert* Convert) {
  KZ_Parm_Settbl();
  KZ_Parm_Init();
  KZ_Parm_Default();
  const int32_t rc = KZ_Parm_Setparm(argc - 1, argv + 1);
  if (rc != 1) {
    Convert->rcode = rc == KZ_RC_PARM_FILE ? KZ_RC_PARM_FILE : KZ_RC_PARM;
    return 0;
  }
  if (const int32_t q = KZ_Parm_OpenQueueFile(); q != 1) {
    Convert->rcode = q;
    return 0;
  }
  Convert->rcode = KZ_RC_OK;
  return 1;
}

int32_t KZ_Init_File(_kz_convert* Convert) {
  KZ_Init_SetDefaultControlFilePath(Convert);
  char path[KZ_CTL_PATH_SIZE] = "";
  KZ_Parm_GetCtlFilePath(path);
  const int32_t rc = KZ_CTL_Initial(Convert, path);
  KZ_Parm_SetCtlFilePath(path);
  if (rc != 1) return 0;
  Convert->rcode = KZ_RC_OK;
  return 1;
}

namespace {

// The program's arguments as the run reads them: a private copy, made
// before the log-on password is wiped in the program's own vector (which
// every user can read as the process's command line, and the start-up takes
// a while before the parameters are read); the copy is wiped when the
// start-up is done.
class PrivateArguments {
 public:
  PrivateArguments(int32_t argc, char** argv) {
    for (int32_t a = 0; a < argc; ++a) copies_.emplace_back(argv[a] ? argv[a] : "");
    for (std::string& c : copies_) pointers_.push_back(c.data());
    pointers_.push_back(nullptr);
    if (argc > 1) vgk_batch_wipe_passwords(argc - 1, argv + 1);
  }
  ~PrivateArguments() {
    for (std::string& c : copies_) vgw_secret_wipe(c.data());
  }
  PrivateArguments(const PrivateArguments&) = delete;
  PrivateArguments& operator=(const PrivateArguments&) = delete;
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> copies_;
  std::vector<char*> pointers_;
};

}  // namespace

int32_t KZ_Init(int32_t argc, char** argv_given, _kz_convert* Convert) {
  PrivateArguments arguments(argc, argv_given);  // first of all
  char** argv = arguments.argv();
  std::memset(Convert, 0, sizeof *Convert);
  Convert->rcode = KZ_RC_OK;
  prodinit version{5, 2, 1};
  CFU_init_ProductInit(1, &version);
  C_regist_SetupSuite("ZorlanSystems\\VORTAGRAPH");
  KZ_Dll_SetCompileDate();
  KZ_Result_Init();
  if (const int32_t rc = KZ_Init_Parm(argc, argv, Convert); rc != 1) return rc;
  if (const int32_t rc = KZ_Result_Init(); rc != 1) {
    Convert->rcode = rc;
    return 0;
  }
  Convert->ImportType = KZ_Parm_GetImportFileType();
  Convert->ExportType = KZ_Parm_GetExportFileType();
  const int32_t rcode = Convert->rcode;
  KZ_Dll_Load(Convert);  // a missing library shows when an entry is converted
  Convert->rcode = rcode;
  KZ_InitUM();
  if (const int32_t rc = KZ_Init_SysFile(Convert); rc != 1) return rc;
  if (const int32_t rc = KZ_Init_File(Convert); rc != 1) return rc;
  const int32_t rc = KZ_Init_StartVGServer(Convert);
  if (rc == 1) {
    DMN_dmnbat1_status_set_count(0);
    DMN_dmnbat1_status_set_failed_count(0);
  }
  return rc;
}

int32_t KZ_Import_File_Check(_kz_convert_file* f) {
  if (f->SourceFileType == KZ_TYPE_VG || f->SourceFileType == KZ_TYPE_OS) return 1;
  if (!f->SourceFile) {
    f->rcode = KZ_RC_NOMEM;
    return 0;
  }
  const auto* s = static_cast<const _kz_file*>(f->SourceFile);
  bool ok = true;
  switch (f->SourceFileType) {
    case KZ_TYPE_DXF: case KZ_TYPE_DWG: ok = has_extension(s->dwg, {".DWG", ".DXF"}); break;
    case KZ_TYPE_IGS: ok = has_extension(s->dwg, {".IGS"}); break;
    case KZ_TYPE_CAT: ok = has_extension(s->dwg, {".CATDrawing"}); break;
    case KZ_TYPE_SFC: case KZ_TYPE_P21: ok = has_extension(s->dwg, {".SFC", ".P21"}); break;
    case KZ_TYPE_SVG: ok = has_extension(s->dwg, {".SVG"}); break;
    default: break;
  }
  if (!ok) f->rcode = KZ_RC_EXTENSION;
  if (f->rcode != KZ_RC_OK) return 0;
  char joined[2 * KZ_PATH_SIZE + 2], full[2 * KZ_PATH_SIZE + 2];
  std::snprintf(joined, sizeof joined, "%s%c%s", s->path, s->path[0] == '/' ? '/' : vgk_batch_separator(), s->dwg);
  // Doubled separators count as one.
  size_t n = 0;
  for (const char* p = joined; *p && n + 1 < sizeof full; ++p) {
    const bool sep = *p == '\\' || *p == '/';
    if (sep && n > 0 && (full[n - 1] == '\\' || full[n - 1] == '/')) continue;
    full[n++] = *p;
  }
  full[n] = '\0';
  if (SYS_file_chkfile(full, 0) != 0) {
    f->rcode = KZ_RC_NOT_FOUND;
    return 0;
  }
  return 1;
}

int32_t KZ_Import(_kz_convert_file* f) {
  if (!KZ_Import_File_Check(f)) return 0;
  if (!SYMBOL_ImportToUM) {
    f->rcode = KZ_RC_NO_IMPORT;
    return 0;
  }
  return SYMBOL_ImportToUM(f);
}

int32_t KZ_Export(_kz_convert_file* f) {
  if (!SYMBOL_ExportFromUM) {
    f->rcode = KZ_RC_NO_EXPORT;
    return 0;
  }
  if (save_DiskFull_Flag && (f->TargetFileType == KZ_TYPE_DXF || f->TargetFileType == KZ_TYPE_DWG)) {
    f->rcode = KZ_RC_DISK_FULL;
    return 0;
  }
  const int32_t rc = SYMBOL_ExportFromUM(f);
  if (f->rcode == KZ_RC_DISK_FULL) save_DiskFull_Flag = 1;
  return rc;
}

int32_t KZ_Destroy(_kz_convert_file* f) {
  int32_t unused = 0;
  return KZ_DestroyUM(f ? &f->rcode : &unused);
}
