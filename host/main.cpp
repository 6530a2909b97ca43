// vghost: the stand-in for the host viewer.
//
//   vghost register MODULE
//       loads an in-process server module and calls its DllRegisterServer,
//       with the host's importer registrar available in process.
//   vghost import FILE [--dump OUT] [--svg OUT] [--old-host] [--fail CALL[#N]=HRESULT]
//       creates the importer registered for FILE's extension, calls
//       ILM_Importer::ImportFile with the host's application and result
//       objects, prints a summary and writes the dump and the SVG.
//       --old-host: the application object has no part builder.
//       --fail: the N-th call (default the first) of the host method CALL
//       (e.g. GeometryList.AddSegment) fails with HRESULT.
//       A failed import is one line on standard error (title, message and
//       status the importer reported, or the failing HRESULT) and no SVG;
//       when the importer's work files could not be written (a full disk),
//       a second line says so and where.
//   vghost --help | -h
//       what the program does, its commands, switches and settings.
//
// Exit status: 0 success (and --help); 1 the import or the registration
// reported a failure, ImportFile returned one, or a host call failed; 2 bad
// usage, no importer for the extension, or the importer could not be
// created.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "hostmodel.h"
#include "registrar.h"
#include "report.h"
#include "win/loader.h"
#include "win/registry.h"

namespace {

const char kUsage[] =
    "usage: vghost register MODULE\n"
    "       vghost import FILE [--dump OUT] [--svg OUT] [--old-host] [--fail CALL[#N]=HRESULT]\n"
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
    "                   A failed import prints its reason on standard error.\n"
    "\n"
    "Switches of import:\n"
    "  --dump OUT       write a line dump of everything handed over\n"
    "  --svg OUT        write an SVG drawing of every view (not on failure)\n"
    "  --old-host       offer an application object without part builder\n"
    "  --fail CALL[#N]=HRESULT\n"
    "                   the N-th call (default 1) of the host method CALL\n"
    "                   (e.g. GeometryList.AddSegment) fails with HRESULT\n"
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
    "Exit status: 0 success; 1 the import or the registration failed;\n"
    "2 bad usage, or no importer could be found or created.\n";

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
// loaded, asked whether the import failed on its work files: one more line
// on standard error that says so and where.
void say_work_file_failure(const char* clsid_text) {
  const std::string key = std::string("CLSID\\") + clsid_text + "\\InprocServer32";
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return;
  char module[PATH_MAX] = "";
  DWORD type = 0, len = sizeof module - 1;
  const LONG rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &len);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return;
  module[len < sizeof module ? len : sizeof module - 1] = '\0';
  HMODULE h = GetModuleHandleA(module);
  using Query = int32_t (*)(char*, int32_t, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphWorkFileFailure")) : nullptr;
  char folder[PATH_MAX] = "";
  int32_t error = 0;
  if (!query || query(folder, sizeof folder, &error) != 1) return;
  std::fprintf(stderr,
               "vghost: the import's work files could not be written in %s: %s (an import needs about 1.5 MB "
               "free there)\n",
               folder, error ? std::strerror(error) : "unknown error");
}

int do_import(const char* file_arg, const char* dump_path, const char* svg_path, bool old_host,
              const vghost::FailSwitch& fail) {
  std::string file = absolute_path(file_arg);
  std::string ext = extension_of(file);
  std::string importer_name;
  CLSID clsid;
  if (FAILED(vghost::registrar_find(ext, &importer_name, &clsid))) {
    if (!vghost::registrar_has_importers()) {
      const std::string bin = program_dir();
      std::fprintf(stderr,
                   "vghost: no importer handles \"%s\": nothing is registered in the settings store %s; "
                   "register the modules first: %s/vghost register %s/libPkLIO.so && "
                   "%s/vghost register %s/libVortagraph.so (scripts/run.sh does this)\n",
                   ext.c_str(), store_path().c_str(), bin.c_str(), bin.c_str(), bin.c_str(), bin.c_str());
    } else {
      std::fprintf(stderr, "vghost: no importer handles \"%s\"\n", ext.c_str());
    }
    return 2;
  }
  char clsid_text[39];
  vgcom_guid_to_text(clsid, clsid_text);
  ILM_Importer* importer = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILM_Importer,
                                reinterpret_cast<void**>(&importer));
  if (FAILED(hr) || !importer) {
    std::fprintf(stderr, "vghost: cannot create the importer %s %s: 0x%08" PRIX32 "\n", importer_name.c_str(),
                 clsid_text, static_cast<uint32_t>(hr));
    return 2;
  }
  int rc;
  {
    vghost::Recorder rec;
    rec.set_fail(fail);
    IUnknown* app = vghost::create_application(&rec, old_host);
    IUnknown* result = vghost::create_result(&rec);
    std::u16string wide = vghost::utf16_of(file);
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    hr = importer->ImportFile(name, app, result);
    SysFreeString(name);
    importer->Release();
    app->Release();
    result->Release();

    const bool reported = rec.status && *rec.status != 0;
    rc = (FAILED(hr) || reported || rec.any_call_failed()) ? 1 : 0;
    if (rc == 0) std::printf("vghost: %s imported by %s %s\n", file.c_str(), importer_name.c_str(), clsid_text);
    vghost::write_summary(rec, stdout);
    std::printf("ImportFile returned 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
    std::fflush(stdout);
    if (rc != 0) {
      // One line that says why: what the importer reported, else the HRESULT.
      std::string why;
      if (reported)
        why = "title \"" + rec.title + "\", message \"" + rec.message + "\", status " + std::to_string(*rec.status);
      if (FAILED(hr)) {
        char text[64];
        std::snprintf(text, sizeof text, "ImportFile returned 0x%08" PRIX32, static_cast<uint32_t>(hr));
        why += (why.empty() ? "" : "; ") + std::string(text);
      }
      if (rec.any_call_failed()) why += (why.empty() ? "" : "; ") + ("failed host call " + rec.failures().front());
      std::fprintf(stderr, "vghost: %s was not imported by %s: %s\n", file.c_str(), importer_name.c_str(),
                   why.c_str());
      say_work_file_failure(clsid_text);
    }
    if (dump_path) {
      std::FILE* f = std::fopen(dump_path, "w");
      if (!f) {
        std::fprintf(stderr, "vghost: cannot write %s: %s\n", dump_path, std::strerror(errno));
        rc = rc ? rc : 1;
      } else {
        vghost::write_dump(rec, f);
        if (std::fclose(f) != 0) rc = rc ? rc : 1;
      }
    }
    if (svg_path && rc == 0) {
      errno = 0;
      if (vghost::write_svg(rec, svg_path)) {
        std::printf("SVG: %s\n", svg_path);
      } else {
        std::fprintf(stderr, "vghost: cannot write %s: %s\n", svg_path,
                     errno ? std::strerror(errno) : "write error");
        rc = 1;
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
    return 0;
  }
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    std::fputc('\n', stderr);
    std::fputs(kHelp, stderr);
    return 2;
  }
  if (argc < 3) return usage();
  std::string cmd = argv[1];
  if (CoInitialize(nullptr) != S_OK) {
    std::fprintf(stderr, "vghost: cannot initialise COM\n");
    return 2;
  }
  int rc;
  if (cmd == "register" && argc == 3) {
    rc = do_register(argv[2]);
  } else if (cmd == "import") {
    const char* dump = nullptr;
    const char* svg = nullptr;
    bool old_host = false;
    vghost::FailSwitch fail;
    rc = -1;
    for (int i = 3; i < argc && rc < 0; ++i) {
      std::string a = argv[i];
      if (a == "--dump" && i + 1 < argc) {
        dump = argv[++i];
      } else if (a == "--svg" && i + 1 < argc) {
        svg = argv[++i];
      } else if (a == "--old-host") {
        old_host = true;
      } else if (a == "--fail" && i + 1 < argc) {
        if (!parse_fail(argv[++i], &fail)) {
          std::fprintf(stderr, "vghost: bad --fail %s (CALL[#N]=HRESULT with a known host call)\n", argv[i]);
          rc = 2;
        }
      } else {
        rc = usage();
      }
    }
    if (rc < 0) rc = do_import(argv[2], dump, svg, old_host, fail);
  } else {
    rc = usage();
  }
  CoUninitialize();
  return rc;
}
