// vghost: the stand-in for the host viewer.
//
//   vghost register MODULE
//       loads an in-process server module and calls its DllRegisterServer,
//       with the host's importer registrar available in process.
//   vghost import FILE [--dump OUT] [--svg OUT] [--svg-width PX] [--quiet] [--old-host] [--fail CALL[#N]=HRESULT]
//       creates the importer registered for FILE's extension, calls
//       ILM_Importer::ImportFile with the host's application and result
//       objects, prints a summary and writes the dump and the SVG (each
//       under a temporary name in its folder, renamed when complete; the
//       records they show are kept meanwhile in an unnamed temporary file,
//       not in memory).
//       --svg-width: the page width of the SVG (default 800 pixels).
//       --quiet: no progress line on a terminal.
//       --old-host: the application object has no part builder.
//       --fail: the N-th call (default the first) of the host method CALL
//       (e.g. GeometryList.AddSegment) fails with HRESULT.
//       A failed import is one line on standard error (the cause vghost can
//       see, and the title, message and status the importer reported, or the
//       failing HRESULT), removes an SVG of the name left by an earlier run
//       and marks the summary and the dump as failed; when the importer's
//       work files could not be written (a full disk), a second line says so
//       and where.
//   vghost --help | -h
//       what the program does, its commands, switches and settings.
//
// Exit status (outcome.h): 0 success; 1 the registration failed, or the
// import failed for another cause than those below (a failing host call, an
// old host, ...); 2 bad usage, no importer for the extension, or the
// importer could not be created; for a file the importer could not open:
// 3 no such file, 4 a directory (not a plain file), 5 no permission to read
// it, 6 an empty file, 7 not a drafting file, 8 a damaged drawing, 9 the
// import's work files could not be written.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "hostmodel.h"
#include "outcome.h"
#include "output.h"
#include "progress.h"
#include "registrar.h"
#include "report.h"
#include "win/loader.h"
#include "win/registry.h"

namespace {

const char kUsage[] =
    "usage: vghost register MODULE\n"
    "       vghost import FILE [--dump OUT] [--svg OUT] [--svg-width PX] [--quiet] [--old-host]\n"
    "                          [--fail CALL[#N]=HRESULT]\n"
    "       vghost --help\n";

const char kHelp[] =
    "vghost stands in for the host viewer: it registers importer modules and\n"
    "imports drawings with them, showing what the importer handed over.\n"
    "\n"
    "Commands:\n"
    "  register MODULE  load an in-process server module and call its\n"
    "                   DllRegisterServer, with the host's importer registrar\n"
    "                   offered. Register the local drawing store and the\n"
    "                   importer (libPkLIO.so and libVortagraph.so beside vghost)\n"
    "                   before the first import.\n"
    "  import FILE      import FILE with the importer registered for its\n"
    "                   extension and print a summary: parts, sheets, views,\n"
    "                   segment and polyline counts, status, title, message.\n"
    "                   A failed import prints its cause on standard error.\n"
    "\n"
    "Switches of import:\n"
    "  --dump OUT       write a line dump of everything handed over\n"
    "  --svg OUT        write an SVG drawing of every view (on failure an SVG\n"
    "                   of that name is removed); view it in a web browser\n"
    "  --svg-width PX   the SVG page's width in pixels (200 to 20000; default\n"
    "                   800, or wider for many small views)\n"
    "  --quiet          no progress line on a terminal\n"
    "  --old-host       offer an application object without part builder\n"
    "  --fail CALL[#N]=HRESULT\n"
    "                   the N-th call (default 1) of the host method CALL\n"
    "                   (e.g. GeometryList.AddSegment) fails with HRESULT\n"
    "Outputs are written under a temporary name in their folder and renamed\n"
    "when complete; the records they show are kept meanwhile in an unnamed\n"
    "temporary file in the first output's folder. On a terminal, standard\n"
    "error shows the progress the importer reports and, after a second, the\n"
    "views and records so far.\n"
    "\n"
    "Settings (environment):\n"
    "  VG_HOME          where the settings store registry.db, the drives and\n"
    "                   the shared objects live (default ~/.vortagraph)\n"
    "  VG_DRIVE_<L>     the directory of drive letter L (default\n"
    "                   $VG_HOME/drives/<L>); the import keeps its system and\n"
    "                   work files on drive C\n"
    "  VG_CODEPAGE      the Windows code page of file names and texts\n"
    "                   (default 932, Shift-JIS)\n"
    "\n"
    "Exit status:\n"
    "  0  success\n"
    "  1  the registration failed, or the import failed for another cause\n"
    "     than 3 to 9 (a failing host call, a host too old, ...)\n"
    "  2  bad usage, or no importer could be found or created\n"
    "  the importer could not open the file (\"Unable to open file\"):\n"
    "  3  no such file\n"
    "  4  a directory, or not a plain file\n"
    "  5  no permission to read it\n"
    "  6  an empty file\n"
    "  7  not a drafting file (or one of a version that is not read)\n"
    "  8  a damaged drawing (the kernel's status is named)\n"
    "  9  the import's work files could not be written (a full disk)\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The settings store the platform uses.
std::string store_path() {
  const char* home = std::getenv("VG_HOME");
  if (home && *home) return std::string(home) + "/registry.db";
  const char* user = std::getenv("HOME");
  return std::string(user ? user : "") + "/.vortagraph/registry.db";
}

// The directory of this program, where the build puts the modules.
std::string program_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

// What a registration failure means for the user.
std::string reason_of(HRESULT hr) {
  switch (static_cast<uint32_t>(hr)) {
    case 0x80070005u:  // access denied
      return "the settings store " + store_path() + " cannot be written (read-only file or folder)";
    case 0x800703F1u:  // bad database
      return "the settings store " + store_path() + " cannot be opened or is damaged";
    case 0x80040201u:  // a class key could not be written
      return "its classes could not be written to the settings store " + store_path();
    default:
      return "";
  }
}

// Absolute form of a native path (the file need not exist).
std::string absolute_path(const char* p) {
  char buf[PATH_MAX];
  if (realpath(p, buf)) return buf;
  if (p[0] == '/') return p;
  if (!getcwd(buf, sizeof buf)) return p;
  return std::string(buf) + "/" + p;
}

std::string extension_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

bool parse_fail(const std::string& arg, vghost::FailSwitch* f) {
  size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  std::string call = arg.substr(0, eq);
  size_t hash = call.find('#');
  f->nth = 1;
  if (hash != std::string::npos) {
    char* end = nullptr;
    long n = std::strtol(call.c_str() + hash + 1, &end, 10);
    if (!end || *end || n < 1 || n > INT32_MAX) return false;
    f->nth = static_cast<int>(n);
    call.resize(hash);
  }
  if (!vghost::is_known_call(call)) return false;
  const char* v = arg.c_str() + eq + 1;
  char* end = nullptr;
  errno = 0;
  unsigned long long hr = std::strtoull(v, &end, 0);
  if (!*v || !end || *end || errno || hr > 0xFFFFFFFFull) return false;
  f->call = call;
  f->hr = static_cast<HRESULT>(static_cast<uint32_t>(hr));
  return true;
}

int do_register(const char* module_arg) {
  std::string module = absolute_path(module_arg);
  HMODULE h = LoadLibraryA(module.c_str());
  if (!h) {
    std::fprintf(stderr, "vghost: cannot load %s (error %" PRIu32 ")\n", module.c_str(), GetLastError());
    return 1;
  }
  auto reg = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(h, "DllRegisterServer"));
  if (!reg) {
    std::fprintf(stderr, "vghost: %s has no DllRegisterServer\n", module.c_str());
    FreeLibrary(h);
    return 1;
  }
  DWORD cookie = 0;
  HRESULT hr = vghost::registrar_register(&cookie);
  if (FAILED(hr)) {
    std::fprintf(stderr, "vghost: cannot provide the importer registrar: 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
    FreeLibrary(h);
    return 1;
  }
  hr = reg();
  CoRevokeClassObject(cookie);
  // The module stays loaded: objects it made during registration may live
  // until COM frees it.
  if (FAILED(hr)) {
    const std::string why = reason_of(hr);
    std::fprintf(stderr, "vghost: %s is not registered: DllRegisterServer failed with 0x%08" PRIX32 "%s%s\n",
                 module.c_str(), static_cast<uint32_t>(hr), why.empty() ? "" : ": ", why.c_str());
    return 1;
  }
  std::printf("vghost: registered %s\n", module.c_str());
  return 0;
}

// The importer module of a class (its registered in-process server), when
// it is loaded; null otherwise.
HMODULE importer_module(const char* clsid_text) {
  const std::string key = std::string("CLSID\\") + clsid_text + "\\InprocServer32";
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return nullptr;
  char module[PATH_MAX] = "";
  DWORD type = 0, len = sizeof module - 1;
  const LONG rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &len);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return nullptr;
  module[len < sizeof module ? len : sizeof module - 1] = '\0';
  return GetModuleHandleA(module);
}

// Asked of the importer module, when it can say it: whether the import
// failed on its work files (the line that says so and where in *line).
bool work_file_failure(HMODULE h, std::string* line) {
  using Query = int32_t (*)(char*, int32_t, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphWorkFileFailure")) : nullptr;
  char folder[PATH_MAX] = "";
  int32_t error = 0;
  if (!query || query(folder, sizeof folder, &error) != 1) return false;
  *line = std::string("vghost: the import's work files could not be written in ") + folder + ": " +
          (error ? std::strerror(error) : "unknown error") + " (an import needs about 1.5 MB free there)";
  return true;
}

// Asked of the importer module, when it can say it: why the kernel could not
// load the drawing.
bool load_failure(HMODULE h, vghost::Cause* cause) {
  using Query = int32_t (*)(int32_t*, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphLoadFailure")) : nullptr;
  int32_t rcode = 0, status = 0;
  if (!query || query(&rcode, &status) != 1) return false;
  *cause = vghost::load_cause(rcode, status);
  return true;
}

const char kUnableToOpen[] = "Unable to open file";

struct ImportOptions {
  const char* dump = nullptr;
  const char* svg = nullptr;
  double svg_width = 0;  // 0: the default
  bool quiet = false;
  bool old_host = false;
  vghost::FailSwitch fail;
};

// Writes one output whole (under a temporary name, renamed when complete);
// false with a message on standard error when it cannot be written.
template <class Write>
bool write_output(const char* path, Write write) {
  vghost::PendingOutput out(path);
  std::FILE* f = out.open();
  bool ok = f != nullptr && write(f);
  if (ok) ok = out.commit();
  if (!ok) std::fprintf(stderr, "vghost: cannot write %s: %s\n", path, errno ? std::strerror(errno) : "write error");
  return ok;
}

int do_import(const char* file_arg, const ImportOptions& opt) {
  std::string file = absolute_path(file_arg);
  std::string ext = extension_of(file);
  std::string importer_name;
  CLSID clsid;
  if (FAILED(vghost::registrar_find(ext, &importer_name, &clsid))) {
    const std::string what =
        ext.empty() ? "files without an extension (looked for \"\")" : "\"" + ext + "\"";
    if (!vghost::registrar_has_importers()) {
      const std::string bin = program_dir();
      std::fprintf(stderr,
                   "vghost: no importer handles %s: nothing is registered in the settings store %s; "
                   "register the modules first: %s/vghost register %s/libPkLIO.so && "
                   "%s/vghost register %s/libVortagraph.so (scripts/run.sh does this)\n",
                   what.c_str(), store_path().c_str(), bin.c_str(), bin.c_str(), bin.c_str(), bin.c_str());
    } else {
      std::fprintf(stderr, "vghost: no importer handles %s\n", what.c_str());
    }
    return vghost::kExitUsage;
  }
  char clsid_text[39];
  vgcom_guid_to_text(clsid, clsid_text);
  ILM_Importer* importer = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILM_Importer,
                                reinterpret_cast<void**>(&importer));
  if (FAILED(hr) || !importer) {
    std::fprintf(stderr, "vghost: cannot create the importer %s %s: 0x%08" PRIX32 "\n", importer_name.c_str(),
                 clsid_text, static_cast<uint32_t>(hr));
    return vghost::kExitUsage;
  }
  int rc;
  {
    vghost::Recorder rec;
    rec.set_fail(opt.fail);
    // The records received are kept, in a file beside the first output, only
    // when an output shows them; the summary needs only their counts.
    if (opt.dump || opt.svg) {
      const std::string first = opt.dump ? opt.dump : opt.svg;
      const size_t slash = first.find_last_of('/');
      std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : first.substr(0, slash);
      struct stat st {};
      if (stat(first.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) folder.clear();  // a device, a pipe: $TMPDIR
      rec.keep_records(true, folder);
    } else {
      rec.keep_records(false);
    }
    IUnknown* app = vghost::create_application(&rec, opt.old_host);
    IUnknown* result = vghost::create_result(&rec);
    std::u16string wide = vghost::utf16_of(file);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    {
      std::unique_ptr<vghost::ProgressLine> progress;
      if (!opt.quiet && isatty(STDERR_FILENO)) progress = std::make_unique<vghost::ProgressLine>(&rec, STDERR_FILENO);
      hr = importer->ImportFile(name, app, result);
    }
    SysFreeString(name);
    importer->Release();
    app->Release();
    result->Release();

    const bool reported = rec.status && *rec.status != 0;
    rc = (FAILED(hr) || reported || rec.any_call_failed()) ? vghost::kExitFailed : vghost::kExitOk;
    // What the failure was: its cause as vghost sees it, and what the
    // importer said.
    std::string cause, work_line, said;
    if (rc != vghost::kExitOk) {
      HMODULE module = importer_module(clsid_text);
      if (reported) {
        said = "title \"" + rec.title + "\", message \"" + rec.message + "\", status " + std::to_string(*rec.status);
        vghost::Cause c;
        if (work_file_failure(module, &work_line)) {
          c = {vghost::kExitWorkFiles, "the import's work files could not be written"};
        } else if (rec.title == kUnableToOpen) {
          c = vghost::file_cause(file);
          if (c.exit == vghost::kExitOk && !load_failure(module, &c)) c = {vghost::kExitFailed, ""};
        }
        rc = c.exit;
        cause = c.words;
      }
      if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "ImportFile returned 0x%08" PRIX32, static_cast<uint32_t>(hr));
        said += (said.empty() ? "" : "; ") + std::string(text);
        rc = vghost::kExitFailed;
      }
      if (rec.any_call_failed()) {
        said += (said.empty() ? "" : "; ") + ("failed host call " + rec.failures().front());
        rc = vghost::kExitFailed;
      }
    }
    if (rc == vghost::kExitOk) std::printf("vghost: %s imported by %s %s\n", file.c_str(), importer_name.c_str(), clsid_text);
    vghost::write_summary(rec, stdout);
    const std::string meaning = vghost::hresult_words(static_cast<uint32_t>(hr));
    if (rc == vghost::kExitOk) {
      std::printf("ImportFile returned 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
    } else {
      std::printf("ImportFile returned 0x%08" PRIX32 " (%s%s)\n", static_cast<uint32_t>(hr),
                  meaning.empty() ? "a failure" : meaning.c_str(),
                  SUCCEEDED(hr) && reported ? "; the importer reported the failure above" : "");
      std::printf("FAILED (exit %d): %s\n", rc, cause.empty() ? said.c_str() : cause.c_str());
    }
    std::fflush(stdout);
    if (rc != vghost::kExitOk) {
      // One line that says why: the cause, then what the importer reported or the HRESULT.
      std::fprintf(stderr, "vghost: %s was not imported by %s: %s%s%s%s\n", file.c_str(), importer_name.c_str(),
                   cause.c_str(), cause.empty() ? "" : " (", said.c_str(), cause.empty() ? "" : ")");
      if (!work_line.empty()) std::fprintf(stderr, "%s\n", work_line.c_str());
      if (rec.spool().error())
        std::fprintf(stderr, "vghost: the records received could not be kept in a temporary file in %s: %s\n",
                     rec.spool().place().c_str(), std::strerror(rec.spool().error()));
    }
    const int import_rc = rc;
    if (opt.dump &&
        !write_output(opt.dump, [&](std::FILE* f) {
          if (!vghost::write_dump(rec, f)) return false;
          if (import_rc != vghost::kExitOk)
            std::fprintf(f, "FAILED %d %s\n", import_rc, cause.empty() ? said.c_str() : cause.c_str());
          return std::ferror(f) == 0;
        }))
      rc = rc ? rc : vghost::kExitFailed;
    if (opt.svg && rc == vghost::kExitOk) {
      if (write_output(opt.svg, [&](std::FILE* f) { return vghost::write_svg(rec, f, opt.svg_width); }))
        std::printf("SVG: %s\n", opt.svg);
      else
        rc = vghost::kExitFailed;
    } else if (opt.svg) {
      // No picture of a failed run: one left by an earlier run is removed, so
      // that it is not taken for this run's (only a plain file: never a
      // device, a pipe or a link).
      struct stat st {};
      if (lstat(opt.svg, &st) == 0 && S_ISREG(st.st_mode)) {
        if (std::remove(opt.svg) == 0)
          std::printf("SVG: %s removed (left by an earlier run)\n", opt.svg);
        else
          std::fprintf(stderr, "vghost: cannot remove the earlier %s: %s\n", opt.svg, std::strerror(errno));
      }
    }
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    std::fputc('\n', stdout);
    std::fputs(kHelp, stdout);
    return vghost::kExitOk;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    std::fputc('\n', stderr);
    std::fputs(kHelp, stderr);
    return vghost::kExitUsage;
  }
  std::string cmd = argv[1];
  if (cmd != "register" && cmd != "import") {
    std::fprintf(stderr, "vghost: unknown command '%s'\n", argv[1]);
    return usage();
  }
  if (argc < 3) return usage();
  if (CoInitialize(nullptr) != S_OK) {
    std::fprintf(stderr, "vghost: cannot initialise COM\n");
    return vghost::kExitUsage;
  }
  int rc;
  if (cmd == "register" && argc == 3) {
    rc = do_register(argv[2]);
  } else if (cmd == "import") {
    ImportOptions opt;
    rc = -1;
    for (int i = 3; i < argc && rc < 0; ++i) {
      std::string a = argv[i];
      if (a == "--dump" && i + 1 < argc) {
        opt.dump = argv[++i];
      } else if (a == "--svg" && i + 1 < argc) {
        opt.svg = argv[++i];
      } else if (a == "--svg-width" && i + 1 < argc) {
        char* end = nullptr;
        const double w = std::strtod(argv[++i], &end);
        if (!*argv[i] || *end || !(w >= 200 && w <= 20000)) {
          std::fprintf(stderr, "vghost: bad --svg-width '%s' (a width of 200 to 20000 pixels)\n", argv[i]);
          rc = vghost::kExitUsage;
        }
        opt.svg_width = w;
      } else if (a == "--quiet") {
        opt.quiet = true;
      } else if (a == "--old-host") {
        opt.old_host = true;
      } else if (a == "--fail" && i + 1 < argc) {
        if (!parse_fail(argv[++i], &opt.fail)) {
          std::fprintf(stderr, "vghost: bad --fail %s (CALL[#N]=HRESULT with a known host call)\n", argv[i]);
          rc = vghost::kExitUsage;
        }
      } else {
        if (a == "--dump" || a == "--svg" || a == "--svg-width" || a == "--fail")
          std::fprintf(stderr, "vghost: switch '%s' needs a value\n", argv[i]);
        else if (!a.empty() && a[0] == '-')
          std::fprintf(stderr, "vghost: unknown switch '%s'\n", argv[i]);
        rc = usage();
      }
    }
    if (rc < 0) {
      vghost::remove_temporaries_on_signals();
      rc = do_import(argv[2], opt);
    }
  } else {
    rc = usage();
  }
  CoUninitialize();
  return rc;
}
