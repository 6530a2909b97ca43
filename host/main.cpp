// vghost: the stand-in for the host viewer.
//
//   vghost register MODULE
//       loads an in-process server module and calls its DllRegisterServer,
//       with the host's importer registrar available in process.
//   vghost import FILE [--dump OUT] [--svg OUT] [--svg-width PX] [--quiet] [--old-host] [--fail CALL[#N]=HRESULT]
//       makes sure every output can be written (its temporary is made in
//       its folder), creates the importer registered for FILE's extension,
//       calls ILM_Importer::ImportFile with the host's application and
//       result objects, writes the dump and the SVG (each under its
//       temporary name, renamed when complete; the records they show are
//       kept meanwhile in an unnamed temporary file, not in memory) and then
//       prints a summary.
//       --svg-width: the page width of the SVG (default 800 pixels).
//       --quiet: no progress line on a terminal.
//       --old-host: the application object has no part builder.
//       --fail: the N-th call (default the first) of the host method CALL
//       (e.g. GeometryList.AddSegment) fails with HRESULT.
//       A failed import is one line on standard error (the cause vghost can
//       see, and the title, message and status the importer reported, or the
//       failing HRESULT), removes an SVG of the name left by an earlier run
//       (only a file that is an output of vghost's)
//       and marks the summary and the dump as failed; when the importer's
//       work files could not be written (a full disk), a second line says so
//       and where. Those lines come first, before the summary; the kernel's
//       own lines ("QDIMPORT: ...") follow them (a run that ends whole says
//       them at its end). An output that cannot be written also removes the
//       file an earlier run left under its name.
//   vghost --help | -h (as the command, or where a switch may stand)
//       what the program does, its commands, switches and settings; nothing
//       else is done. A help word where a value belongs (the value of a
//       switch) is that value: --dump -h writes the dump to "-h".
//   Switches stand before or after FILE or MODULE; "--" ends them: every
//   word after it is FILE or MODULE, also one that begins with '-'.
//
// The drawing's name must be one the code page holds (each character as
// itself), or it is refused before anything is done (exit 1), as the
// importer would refuse it. The drawing and the outputs must be different
// files: an output that is the drawing (by its name, or the file the import
// opens for that name) or another output is refused before anything is
// done; one
// that is a member file the drawing's overlay table names (read or not),
// or would make a missing one (its folder, its name without letter case),
// or that would replace or write into any drafting file (named .VGD, or
// holding a drafting file's marks) or a file vghost cannot read, once the
// import has run and before anything is written or removed. An output "-"
// is standard output (the summary then goes to standard error); both
// outputs through one descriptor are refused before anything is done.
// Only a file that is an output exactly as vghost writes it, every line, is
// removed as an earlier run's.
//
// Exit status (outcome.h): 0 success; 1 the registration failed, the
// import failed for another cause than those below (a failing host call, an
// old host, ...), a name refused before anything is done, or an output that
// cannot be written; 2 bad usage (also an output that is the drawing, the
// other output or an overlay member the drawing names), no importer for the
// extension, or the importer could not be created (but for memory, 1, and
// too many open files, 9); for a file the importer
// could not open:
// 3 no such file (a file whose name ends in a blank before its extension,
// which the drawing store drops, is 1 with what to do), 4 a directory (not
// a plain file), 5 no permission to read it, 6 an empty file, 7 not a
// drafting file, 8 a damaged drawing, 9 the import's work files (or its
// raster image's work file) could not be written, 10 another import held
// the import mutex past the wait (a wait is said on standard error as it
// starts; 3 to 7 are said without it). An
// import that ran but found a drawing damaged (its model as loaded fails
// the reader's check or holds a model header no drawing holds, it holds
// elements but hands over no view, the walk of a view meets damage, or its
// import cannot reach elements it should) writes its outputs and exits 8
// too. A
// missing overlay member is 3, one refused (a name with a path, a link
// leading out of the drawing's folder) 5, any other the status its file
// would get alone. SIGINT (Ctrl-C), SIGTERM, SIGHUP and SIGQUIT end the
// process by that signal (the shell shows 130 after Ctrl-C) once a line on
// standard error has said so; SIGPIPE (the reader of a pipe it writes has
// left, `| head`) ends it too, saying nothing. Each removes the temporaries
// of the outputs it was writing.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "com/combase.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "hostmodel.h"
#include "outcome.h"
#include "output.h"
#include "printable.h"
#include "progress.h"
#include "registrar.h"
#include "report.h"
#include "win/acpname.h"
#include "win/loader.h"
#include "win/machinefault.h"
#include "win/registry.h"
#include "win/tracelines.h"

namespace {

const char kUsage[] =
    "usage: vghost register MODULE\n"
    "       vghost import [--dump OUT] [--svg OUT] [--svg-width PX] [--quiet] [--old-host]\n"
    "                     [--fail CALL[#N]=HRESULT] [--] FILE   (switches before or after FILE)\n"
    "       vghost --help | -h\n";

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
    "                   segment and polyline counts, status, title, message,\n"
    "                   the outputs written.\n"
    "                   A failed import prints its cause on standard error.\n"
    "  --help, -h       (as the command or a switch) this text; nothing is\n"
    "                   done. Where a value belongs (OUT, PX, ...) it is that\n"
    "                   value\n"
    "  --               ends the switches, which may stand before or after\n"
    "                   FILE or MODULE: a word after it is FILE or MODULE,\n"
    "                   also one that begins with '-' (vghost import -- -x.VGD)\n"
    "\n"
    "Switches of import:\n"
    "  --dump OUT       write a line dump of everything handed over\n"
    "  --svg OUT        write an SVG drawing of every view (on failure an SVG\n"
    "                   of that name is removed); view it in a web browser.\n"
    "                   The SVG of a damaged drawing says so, in its title\n"
    "                   and above its views; a view whose walk met damage\n"
    "                   has a red frame that says so\n"
    "                   OUT - is standard output (for one of the two); the\n"
    "                   summary then goes to standard error\n"
    "  --svg-width PX   the SVG page's width in pixels (200 to 20000; default\n"
    "                   800, or wider, up to 8000, for a wide view of small\n"
    "                   details). A view is fitted to the page's width; a tall\n"
    "                   one to the page's height, or drawn at 3 pixels per\n"
    "                   drawing unit when that fitting would draw it smaller.\n"
    "                   A view still drawn below 1 pixel per drawing unit is\n"
    "                   named on standard error with the width that draws it\n"
    "                   readably\n"
    "  --quiet          no progress line on a terminal\n"
    "  --old-host       offer an application object without part builder\n"
    "  --fail CALL[#N]=HRESULT\n"
    "                   the N-th call (default 1) of the host method CALL\n"
    "                   (e.g. GeometryList.AddSegment) fails with HRESULT\n"
    "\n"
    "A drawing whose name has a character the code page cannot hold as itself\n"
    "is refused before anything is done (exit 1). An output that is the\n"
    "drawing (or the file the import opens for its name) or another output\n"
    "(the same file, by any name or link) is refused before anything is done\n"
    "(exit 2); one that is\n"
    "an overlay member the drawing names (read or not, or missing: its name\n"
    "in the drawing's folder, in any letter case), after the import and\n"
    "before anything is written or removed (exit 2); so is one that would\n"
    "replace or write into a drafting file: a file named .VGD (any letter\n"
    "case), or one that begins with a drafting file's marks, whole, damaged\n"
    "or cut short (not an output of vghost's), or a file vghost cannot read\n"
    "(nothing shows it is no drawing). A file the user may not write is\n"
    "never replaced (exit 1), as a shell redirect would not write it. An\n"
    "output name that is a link writes the file it names only where no other\n"
    "user could have put the link or moved a folder on the way to it: the\n"
    "user's own or root's, in a folder no other user may write, below folders\n"
    "no other user may write up to the root (a sticky one of the user's or\n"
    "root's may stand above); any other link is refused (name its target).\n"
    "/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N\n"
    "and /proc/thread-self/fd/N are written through that descriptor as it is\n"
    "(a pipe, a terminal, a file opened with >> is added to); another\n"
    "process's /proc/PID/fd/N is refused; a device or a pipe is written only\n"
    "while it is the object checked and the user's own or root's; a pipe is\n"
    "opened as a shell redirect opens it, waiting for its reader.\n"
    "Every output is checked before the import: its temporary\n"
    "(.NAME.vghost-XXXXXX) is made in its folder, written after the import and\n"
    "renamed when complete, with the permissions and group of the user's own\n"
    "file it replaces (another user's gives no more than a new file gets).\n"
    "The records they show are kept meanwhile in an unnamed\n"
    "temporary file in the first output's folder. An output that cannot be\n"
    "written removes the file an earlier run left under its name (only an SVG\n"
    "or a dump exactly as vghost writes them, every line). The summary\n"
    "is printed once the outputs are written. On a\n"
    "terminal, standard error shows the progress the importer reports (the\n"
    "percentage is the share of the file's drawings handed over: 0% until the\n"
    "end for a file of one drawing) and, after a second, the views and records\n"
    "so far; then the share of the records written to each output. A wait\n"
    "for another import (holding the import mutex) is said at once.\n"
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
    "     than 3 to 10 (a failing host call, a host too old, the drawing\n"
    "     store or memory failing, a module or library that cannot be\n"
    "     loaded, a file of the system's own that cannot be read: said with\n"
    "     what to do); a drawing's name refused before anything\n"
    "     is done (a character the code page cannot hold, a name or folder\n"
    "     longer than the drawing store holds, a name for which the import\n"
    "     would open another file, as one with a backslash, a blank before\n"
    "     its extension); or an output that cannot be written (also a file\n"
    "     the user may not write, or a link refused by the rule above)\n"
    "  2  bad usage (an output that is the drawing, another output, an\n"
    "     overlay member the drawing names, a drafting file or a file vghost\n"
    "     cannot read; both outputs \"-\"), or no importer could be found or\n"
    "     created (but for memory, 1, and too many open files, 9)\n"
    "  the importer could not open the file (\"Unable to open file\"); 3 to 8\n"
    "  are about the file and the drawing, given only from what was read of\n"
    "  them; 1, 9 and 10 about the machine and the run:\n"
    "  3  no such file\n"
    "  4  a directory, or not a plain file\n"
    "  5  no permission to read it\n"
    "  6  an empty file\n"
    "  7  not a drafting file (or one of a version that is not read)\n"
    "  8  a damaged drawing (what the reader found damaged, or the kernel's\n"
    "     status, is named); also one that imports but whose model fails\n"
    "     the reader's check or holds a model header no drawing holds, that\n"
    "     hands over no view of its elements, in a view of which the walk\n"
    "     meets damage, or whose import cannot reach elements it should\n"
    "     (what it handed over is written; the dump's DAMAGEDWALK line says\n"
    "     how many elements were not reached, 0 none, ? not known, and\n"
    "     then which views met damage: their part and numbers; its\n"
    "     DAMAGEDDRAWN line how many of those were drawn whole without their\n"
    "     hidden-line pieces or drawn twice)\n"
    "  9  the import's work files could not be written (a full disk or a\n"
    "     quota used up, a file larger than ulimit -f lets it make, a\n"
    "     read-only drive C, too many open files: ulimit -n), or the work\n"
    "     file of the drawing's raster image could not be made or written\n"
    "     (also when all 1,000 of its numbered names are taken); also an\n"
    "     importer, module or library that cannot be loaded for too many\n"
    "     open files\n"
    "  10 another import held the import mutex past the wait (its holder\n"
    "     is named)\n"
    "  an overlay member: 3 when it is missing, 5 when it is refused (a name\n"
    "  with a path, a link leading out of the drawing's folder), else the\n"
    "  status its file would get alone; a later member that cannot be loaded\n"
    "  ends the import with 0, and the summary says that it is partial\n"
    "  130  interrupted (Ctrl-C): temporaries removed, earlier outputs left as\n"
    "     they were (the process ends by the signal; 143 for SIGTERM)\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool is_help(const char* word) { return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0; }

// The switches of import whose next word is their value.
bool takes_value(const char* word) {
  for (const char* sw : {"--dump", "--svg", "--svg-width", "--fail"})
    if (std::strcmp(word, sw) == 0) return true;
  return false;
}

bool is_end_of_switches(const char* word) { return std::strcmp(word, "--") == 0; }

// Whether a word where a switch may stand is one: it begins with '-' (a
// lone "-" is a name).
bool is_switch(const char* word) { return word[0] == '-' && word[1] != '\0'; }

// Whether the line asks for help: a help word as the command, or where a
// switch may stand (before or after FILE or MODULE). A word where a value
// belongs (the value of a switch), or after "--", is that value, never a
// request for help, so that a script that passes one is not told that all
// went well when nothing was done.
bool asks_for_help(int argc, char** argv) {
  if (argc < 2) return false;
  if (is_help(argv[1])) return true;
  const bool import = std::strcmp(argv[1], "import") == 0;
  for (int i = 2; i < argc && !is_end_of_switches(argv[i]); ++i) {
    if (is_help(argv[i])) return true;
    if (import && takes_value(argv[i])) ++i;
  }
  return false;
}

// An HRESULT as "0x" and eight hexadecimal digits.
std::string hex_of(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIX32, v);
  return text;
}

// The settings store the platform uses.
std::string store_path() {
  const char* home = std::getenv("VG_HOME");
  if (home && *home) return std::string(home) + "/registry.db";
  const char* user = std::getenv("HOME");
  return std::string(user ? user : "") + "/.vortagraph/registry.db";
}

using vghost::program_dir;
using vghost::store_registered;

using vghost::register_command;

using vghost::test_advice;

using vghost::testable_refusal;

// What to do with a damaged drawing (or overlay member `member`) that
// neither vghost nor vgmdltst can load: no test or repair can start, so
// only a copy made before the damage gives it back.
std::string earlier_copy_advice(const std::string& member) {
  return (member.empty() ? std::string("no tool can load it") : "no tool can load its overlay member " + member) +
         ", so it cannot be tested or repaired: go back to an earlier copy of the " +
         (member.empty() ? "drawing" : "member") + ", made before the damage";
}

// A damaged drawing the import refused: its file, its member name when it
// is an overlay member ("" none), and whether vgmdltst can test it (the
// reader's damage is one it reads past); else no tool can load it. Or a
// file that holds no drafting file at all (`no_drawing`).
struct Refused {
  std::string path, member;
  bool testable = false, no_drawing = false;
};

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
  // What the file itself shows is said in words; the loader's error numbers
  // only for what it alone can tell.
  struct stat st {};
  if (stat(module.c_str(), &st) != 0) {
    const int e = errno;
    vghost::put_line(stderr, "vghost: cannot load " + module + ": " +
                                 (e == ENOENT || e == ENOTDIR ? "no such file" : std::strerror(e)));
    return vghost::kExitFailed;
  }
  if (!S_ISREG(st.st_mode)) {
    vghost::put_line(stderr, "vghost: cannot load " + module + ": " +
                                 (S_ISDIR(st.st_mode) ? "a directory, not a module" : "not a plain file"));
    return vghost::kExitFailed;
  }
  vgw_clear_machine_fault();  // what the record says next is this load's
  HMODULE h = LoadLibraryA(module.c_str());
  if (!h) {
    const DWORD e = GetLastError();
    char said[512] = "";
    const int32_t cause = vgw_machine_fault(said, sizeof said);
    const std::string words = cause == VGW_MACHINE_MEMORY        ? std::string("out of memory: ") + vghost::kMemoryToDo
                              : cause == VGW_MACHINE_DESCRIPTORS ? "the process may open no more files (ulimit -n)"
                              : e == 193 ? "not a module this system can load, or a library it needs is missing"
                              : e == 126 ? "the module or a library it needs cannot be found"
                                         : "the loader failed";
    vghost::put_line(stderr, "vghost: cannot load " + module + ": " + words + " (error " + std::to_string(e) +
                                 (said[0] ? std::string(": ") + vghost::printable(said) : std::string()) + ")");
    return vghost::kExitFailed;
  }
  auto reg = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(h, "DllRegisterServer"));
  if (!reg) {
    vghost::put_line(stderr, "vghost: " + module + " has no DllRegisterServer");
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
    // Memory or files the machine lacked are the cause, not the store.
    if (const vghost::Cause machine = vghost::machine_cause(); machine.machine) {
      vghost::put_line(stderr, "vghost: " + module + " is not registered: " + machine.words +
                                   " (DllRegisterServer failed with " + hex_of(static_cast<uint32_t>(hr)) + ")");
      return vghost::kExitFailed;
    }
    const std::string why = reason_of(hr);
    vghost::put_line(stderr, "vghost: " + module + " is not registered: DllRegisterServer failed with " +
                                 hex_of(static_cast<uint32_t>(hr)) + (why.empty() ? "" : ": ") + why);
    return 1;
  }
  vghost::put_line(stdout, "vghost: registered " + module);
  return 0;
}

// The importer module of a class (its registered in-process server), when
// it is loaded; null otherwise. Without it the run could not tell what the
// import left undrawn or found damaged: a look-up that runs out of memory
// ends the run as memory (std::bad_alloc).
HMODULE importer_module(const char* clsid_text) {
  const std::string key = std::string("CLSID\\") + clsid_text + "\\InprocServer32";
  HKEY k = nullptr;
  if (vghost::settings_result(RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k)) != ERROR_SUCCESS)
    return nullptr;
  char module[PATH_MAX] = "";
  DWORD type = 0, len = sizeof module - 1;
  const LONG rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &len);
  RegCloseKey(k);
  (void)vghost::settings_result(rc);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return nullptr;
  module[len < sizeof module ? len : sizeof module - 1] = '\0';
  return GetModuleHandleA(module);
}

// Asked of the importer module, when it can say it: whether the import
// failed on its work files (the line that says so and where in *line, left
// empty for a want of descriptors; the cause in *why).
bool work_file_failure(HMODULE h, std::string* line, std::string* why) {
  using Query = int32_t (*)(char*, int32_t, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphWorkFileFailure")) : nullptr;
  char folder[PATH_MAX] = "";
  int32_t error = 0;
  if (!query || query(folder, sizeof folder, &error) != 1) return false;
  (void)vgw_note_errno_fault(error, (std::string("the import's work files in ") + folder).c_str());
  *why = vghost::work_files_cause(folder, error);
  // The folder is no part of a want of descriptors: no line names it.
  if (error != EMFILE && error != ENFILE)
    *line = std::string("vghost: the import's work files could not be written in ") + folder + ": " + *why;
  return true;
}

// Asked of the importer module, when it can say it: whether the import
// could not open its file because another import held the import mutex
// (who holds it in *holder).
bool mutex_failure(HMODULE h, std::string* holder) {
  using Query = int32_t (*)(char*, int32_t);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphMutexFailure")) : nullptr;
  char text[1024] = "";
  if (!query || query(text, sizeof text) != 1) return false;
  *holder = text;
  return true;
}

// Asked of the importer module, when it can say it: why the kernel could not
// load the drawing, and what the reader found damaged in a drawing it
// refused (`path`, its file, kept in *refused, as is a file that holds no
// drafting file).
bool load_failure(HMODULE h, vghost::Cause* cause, const std::string& path, Refused* refused) {
  using Query = int32_t (*)(int32_t*, int32_t*);
  using Damage = int32_t (*)(char*, int32_t);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphLoadFailure")) : nullptr;
  int32_t rcode = 0, status = 0;
  if (!query || query(&rcode, &status) != 1) return false;
  // A verdict on the drawing rests on its bytes: a load that failed on the
  // machine (memory, open files, a library or module that cannot be
  // loaded) is said as that, with no advice for the drawing.
  if (const vghost::Cause machine = vghost::machine_cause(); machine.exit != vghost::kExitOk) {
    *cause = machine;
    return true;
  }
  auto damage = reinterpret_cast<Damage>(GetProcAddress(h, "VortagraphLoadDamage"));
  char words[512] = "";
  const int32_t found = damage ? damage(words, sizeof words) : 0;
  if (found <= 0) words[0] = '\0';
  *cause = vghost::with_store_hint(vghost::load_cause(rcode, status, words), rcode);
  if (cause->exit == vghost::kExitDamaged) *refused = {path, "", testable_refusal(found)};
  if (vghost::holds_no_drawing(rcode)) *refused = {path, "", false, true};
  return true;
}

// Asked of the importer module, when it can say it: the overlay member the
// open or the load of the next drawing failed on, and why.
bool member_failure(HMODULE h, const std::string& file, vghost::Cause* cause, Refused* refused) {
  using Query = int32_t (*)(char*, int32_t, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphMemberFailure")) : nullptr;
  char member[PATH_MAX] = "";
  int32_t why = 0;
  if (!query || query(member, sizeof member, &why) != 1) return false;
  vghost::Cause load;
  const size_t slash = file.find_last_of('/');
  Refused damaged;
  if (why == 4 && !load_failure(h, &load, file.substr(0, slash + 1) + member, &damaged))
    load = {vghost::kExitFailed, ""};
  *cause = vghost::member_cause(member, why, load,
                                slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash));
  // (Unless the member's file itself shows another cause, an empty file.)
  if (!damaged.path.empty() && cause->exit == (damaged.no_drawing ? vghost::kExitNotDrafting : vghost::kExitDamaged))
    *refused = {damaged.path, member, damaged.testable, damaged.no_drawing};
  return true;
}

// Asked of the importer module, when it can say it: the elements the import
// did not hand over because the importer never draws them, by cause.
void not_drawn(HMODULE h, vghost::NotDrawn* n) {
  using Query = int32_t (*)(int32_t*, int32_t);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphNotDrawn")) : nullptr;
  int32_t counts[4] = {};
  if (!query || query(counts, 4) <= 0) return;
  *n = {counts[0], counts[1], counts[2], counts[3]};
}

// Asked of the importer module, when it can say it: every drawing of the
// import found damaged, in the order found (an overlay member when its
// name is not the file's own), with the views whose walk met damage.
void damaged(HMODULE h, const std::string& file, std::vector<vghost::Damage>* all) {
  using Query = int32_t (*)(int32_t, char*, int32_t, int32_t*, char*, int32_t, int32_t*, int32_t*, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphDamagedDrawing")) : nullptr;
  using Model = int32_t (*)(int32_t, int32_t*, char*, int32_t);
  auto model = h ? reinterpret_cast<Model>(GetProcAddress(h, "VortagraphDamageModel")) : nullptr;
  using Views = int32_t (*)(int32_t, int32_t*, int32_t*, int32_t);
  auto views = h ? reinterpret_cast<Views>(GetProcAddress(h, "VortagraphDamageViews")) : nullptr;
  using Drawn = int32_t (*)(int32_t, int32_t*, int32_t*);
  auto drawn = h ? reinterpret_cast<Drawn>(GetProcAddress(h, "VortagraphDamageDrawn")) : nullptr;
  const std::string base = file.substr(file.find_last_of('/') + 1);
  for (int32_t k = 0; query; ++k) {
    char name[PATH_MAX] = "", words[256] = "";
    vghost::Damage d;
    if (query(k, name, sizeof name, &d.check, words, sizeof words, &d.elements, &d.walk_views, &d.unreached) != 1)
      break;
    d.name = name;
    d.member = d.name != base;
    d.check_words = words;
    if (model) {
      char said[256] = "";
      (void)model(k, &d.model, said, sizeof said);
      d.model_words = said;
    }
    if (views) {
      int32_t named[vghost::kDamagedViewsNamed] = {};
      const int32_t n = views(k, &d.part, named, vghost::kDamagedViewsNamed);
      d.views.assign(named, named + std::clamp(n, 0, vghost::kDamagedViewsNamed));
    }
    if (drawn) (void)drawn(k, &d.drawn_short, &d.drawn_twice);
    all->push_back(std::move(d));
  }
}

// Asked of the importer module from the progress line's thread while the
// import runs, when the module can say it: whether the import waits for
// another import, and for whom.
vghost::WaitQuery mutex_wait_query(HMODULE h) {
  using Query = int32_t (*)(char*, int32_t, int32_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphMutexWait")) : nullptr;
  if (!query) return {};
  return [query](vghost::ImportWait* w) {
    char holder[1024] = "";
    int32_t at_most = 0;
    if (query(holder, sizeof holder, &at_most) != 1) return false;
    *w = {holder, at_most};
    return true;
  };
}

const char kUnableToOpen[] = "Unable to open file";

// Where memory ran out in an import that ended with E_OUTOFMEMORY: in the
// first host call that failed, when it failed for memory, else in the
// importer's own work.
std::string memory_place(const vghost::Recorder& rec) {
  const std::string memory = vghost::failed_call_words("", static_cast<uint32_t>(E_OUTOFMEMORY));
  if (!rec.any_call_failed()) return "in the importer";
  const std::string& call = rec.failures().front();
  if (call.size() <= memory.size() || call.compare(call.size() - memory.size(), memory.size(), memory) != 0)
    return "in the importer";
  return "in the host call " + call.substr(0, call.size() - memory.size());
}

// The line main says when memory runs out in vghost's own work once an
// output is written, printable and whole, so that it says which outputs are
// there ("" before: vghost::say_out_of_memory). Made beforehand: memory is
// not to be had then.
std::string g_out_of_memory_line;

// The line for memory that runs out once an output is written, `written`
// saying what was, made before it is written: it is put in place,
// allocating nothing, once it is.
std::string out_of_memory_line(const std::string& written) {
  return vghost::printable(std::string("vghost: out of memory: ") + vghost::kMemoryToDo + "; " + written,
                           vghost::is_terminal(stderr)) +
         "\n";
}

// A COM object released when its owner goes, whichever way (memory can run
// out in vghost's own work while the importer and the host's objects live).
struct ComReleaser {
  void operator()(IUnknown* p) const { p->Release(); }
};
template <class T>
using ComOwner = std::unique_ptr<T, ComReleaser>;

struct ImportOptions {
  const char* dump = nullptr;
  const char* svg = nullptr;
  double svg_width = 0;  // 0: the default
  bool quiet = false;
  bool old_host = false;
  vghost::FailSwitch fail;
};

// The file the import opens for the drawing `file_arg` in *opened: its
// absolute name in the code page, resolved as the kernel resolves names,
// where a backslash separates folders too. Refused, said, when the code page
// cannot hold the name (or holds a character only as another, as 932 holds
// U+00A5 as a backslash), which the import refuses, when the import would
// open another file than the one named (a backslash in the name, a folder
// separator to the import), or when its folder or name is longer than the
// drawing store holds: nothing is imported, written or removed. A file
// that is not there is said as missing, whatever its name holds (no
// rename would import it). kExitOk, or the exit status of the refusal.
int import_name(const char* file_arg, std::string* opened) {
  const std::string file = absolute_path(file_arg);
  const std::string refusal = vgw::name_refusal(file, file, opened);
  if (refusal.empty()) return vghost::kExitOk;
  const vghost::Cause missing = vghost::file_cause(file);
  const bool there = missing.exit != vghost::kExitNoFile;
  vghost::put_line(stderr, "vghost: " + file + " was not imported: " + (there ? refusal : missing.words + ".") +
                               " Nothing was written.");
  return there ? vghost::kExitFailed : vghost::kExitNoFile;
}

// The drawing and the outputs are different files, or nothing is done
// (vghost::same_files_refusal). kExitUsage (the two names said) when two are
// the same, else kExitOk.
int refuse_same_files(const char* file, const std::string& opened, const ImportOptions& opt) {
  std::vector<vghost::NamedFile> named = {{"the drawing", file}};
  if (opt.dump) named.push_back({"--dump", opt.dump});
  if (opt.svg) named.push_back({"--svg", opt.svg});
  const std::string refusal = vghost::same_files_refusal(named, opened, "nothing was imported or written");
  if (refusal.empty()) return vghost::kExitOk;
  vghost::put_line(stderr, "vghost: " + refusal);
  return vghost::kExitUsage;
}

// The overlay members the drawing's overlay table names are its inputs as
// the drawing is, whether the import read them or not: an output that is one
// of them (by any name, link or descriptor) would replace or write into a
// file the drawing lists, and a failed run would remove it as an earlier
// SVG. Asked of the importer module, when it can say them, once the import
// has run and before any output is written or removed: the line that
// refuses the output (the output and the member said), "" when none is one.
std::string member_output(HMODULE h, const std::string& file, const std::vector<vghost::NamedFile>& outputs) {
  using Query = int32_t (*)(int32_t, char*, int32_t, uint64_t*, uint64_t*);
  auto query = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphMemberFile")) : nullptr;
  if (!query) return "";
  const auto member = [](void* context, int32_t i, std::string* name, dev_t* dev, ino_t* ino) {
    char text[PATH_MAX];
    uint64_t device = 0, inode = 0;
    if ((*static_cast<Query*>(context))(i, text, sizeof text, &device, &inode) != 1) return false;
    *name = text;
    *dev = dev_t(device);
    *ino = ino_t(inode);
    return true;
  };
  const std::string refusal = vghost::input_refusal(outputs, member, &query);
  return refusal.empty() ? "" : "vghost: " + refusal + " of the drawing " + file + ": nothing was written";
}

// An output never replaces, or writes into, a drafting file
// (vghost::drawing_refusal), whose marks the importer module can say. Asked
// once the import has run and before anything is written or removed: the
// line that refuses the output, "" when none is one.
std::string drawing_output(HMODULE h, const std::vector<vghost::NamedFile>& outputs) {
  using Query = int32_t (*)(const uint8_t*, int32_t);
  auto marks = h ? reinterpret_cast<Query>(GetProcAddress(h, "VortagraphDrawingHead")) : nullptr;
  const std::string refusal = vghost::drawing_refusal(outputs, marks, vghost::is_own_output, "vghost");
  return refusal.empty() ? "" : "vghost: " + refusal;
}
// A note for an SVG written under a name whose extension says another kind
// of file (out.png): a viewer picked by the name would not show it. "" for
// a name ending in .svg or without an extension (-, /dev/stdout).
std::string svg_name_note(const std::string& name) {
  const std::string ext = extension_of(name);
  if (ext.empty() || strcasecmp(ext.c_str(), ".svg") == 0) return "";
  return "vghost: note: the SVG is written to " + name + ", whose name ends in " + ext +
         ", not .svg: a program that goes by the name will not show it; name it with .svg (rsvg-convert turns an "
         "SVG into a PNG)";
}

// Removes the file an earlier run left under an output's name, so that it
// is not taken for this run's: only a plain file that is an output as
// vghost writes it (never a device, a pipe, a link, or a file of anything
// else, which stays as it was), in the folder the output's name reached
// when it was opened, and only while the name still holds the file
// checked; false (errno set) when it is there and cannot be removed.
bool remove_earlier(vghost::PendingOutput& output, bool* removed) {
  return output.remove_earlier(vghost::is_own_output, removed);
}

// Whether a file stands under the output's name that its writing would
// replace (an earlier run's output or any other), as an interrupt leaves it.
bool has_earlier_file(const vghost::PendingOutput& output) {
  int error = 0;
  const int fd = output.open_replaced(&error);
  if (fd >= 0) close(fd);
  return fd >= 0 || error != 0;
}

// Why the records received could not be kept in `spool`, which was to be
// made in `folder` (beside the outputs; "" in $TMPDIR): in words, with what
// to do where there was no room for them.
std::string records_not_kept(const vghost::RecordSpool& spool, const std::string& folder) {
  const int e = spool.error();
  if (e == ENOMEM) {
    const std::string where = "the records received, kept in " + spool.place();
    (void)vgw_note_errno_fault(e, where.c_str());
    return vghost::memory_cause(where).words;
  }
  const std::string room =
      vghost::no_room_words("the folder " + spool.place(), e,
                            spool.place() == folder && !folder.empty() ? "name the outputs in a folder on another disk"
                                                                       : "set TMPDIR to a folder on another disk");
  return "the records received could not be kept in a temporary file in " + spool.place() + ": " +
         (room.empty() ? std::strerror(e) : room);
}

// What the run says once its outputs are written: on standard output and
// on standard error, in order; the outputs that could not be written, the
// run's failure, first on standard error after the import's own.
struct Report {
  std::vector<std::string> out, err, failed;
};

// Why `output` could not be written with `error` (0: a write error with no
// errno): memory that ran out is the machine's cause, noted and said with
// what to do; else the output's own words (open files and disk space with
// what to do).
std::string write_error_words(const vghost::PendingOutput& output, int error) {
  if (error == ENOMEM) {
    const std::string where = "the write of " + output.path();
    vgw_note_errno_fault(error, where.c_str());
    return vghost::memory_cause(where).words;
  }
  return output.why_not_opened(error);
}

// An output that could not be written: its temporary removed, the file an
// earlier run left under its name removed too, and both said.
void output_failed(vghost::PendingOutput& output, int error, Report* report) {
  output.abandon();
  const char* path = output.path().c_str();
  std::string line = std::string("vghost: cannot write ") + path + ": " +
                     write_error_words(output, error);
  bool removed = false;
  if (!remove_earlier(output, &removed))
    line += std::string("; the earlier ") + path + " cannot be removed: " + output.why_not_removed(errno);
  else if (removed)
    line += std::string("; the earlier ") + path + " was removed (not this run's)";
  report->failed.push_back(line);
}

int do_import(const char* file_arg, const ImportOptions& opt) {
  // The kernel's and the stand-ins' own lines are held: they follow the
  // first line of a failed import, else they end the run (at its exit).
  vgw_hold_trace_lines();
  std::string file = absolute_path(file_arg);
  std::string ext = extension_of(file);
  std::string importer_name;
  CLSID clsid;
  vgw_clear_machine_fault();  // the look-up begins
  if (FAILED(vghost::registrar_find(ext, &importer_name, &clsid))) {
    const std::string what =
        ext.empty() ? "files without an extension (looked for \"\")" : "\"" + ext + "\"";
    // A store that could not be read says nothing of what is registered.
    const bool has_importers = vghost::registrar_has_importers(), has_store = store_registered();
    if (const vghost::Cause machine = vghost::machine_cause(); machine.exit != vghost::kExitOk) {
      vghost::put_line(stderr, "vghost: the importer of " + what + " cannot be looked up in the settings store " +
                                   store_path() + ": " + machine.words);
      return machine.exit;
    }
    if (!has_importers && has_store) {
      vghost::put_line(stderr, "vghost: no importer handles " + what + ": no importer is registered in the "
                               "settings store " + store_path() + " (only the local drawing store is); register "
                               "the importer: " + register_command("libVortagraph.so"));
    } else if (!has_importers) {
      vghost::put_line(stderr, "vghost: no importer handles " + what + ": nothing is registered in the settings "
                               "store " + store_path() + "; register the modules first: " +
                                   register_command("libPkLIO.so") + " && " + register_command("libVortagraph.so") +
                                   " (scripts/run.sh does this)");
    } else {
      vghost::put_line(stderr, "vghost: no importer handles " + what);
    }
    return vghost::kExitUsage;
  }
  // Every output can be written, or nothing is imported: each gets its
  // temporary now.
  std::unique_ptr<vghost::PendingOutput> dump_out, svg_out;
  for (auto [path, out] : {std::pair{opt.dump, &dump_out}, std::pair{opt.svg, &svg_out}}) {
    if (!path) continue;
    *out = std::make_unique<vghost::PendingOutput>(path);
    errno = 0;
    const bool opened = (*out)->open() != nullptr;
    const int error = errno;
    // What earlier runs left beside it is said whether it opens or not.
    if (!(*out)->notice().empty()) vghost::put_line(stderr, "vghost: " + (*out)->notice());
    if (!opened) {
      vghost::put_line(stderr, std::string("vghost: cannot write ") + path + ": " + write_error_words(**out, error));
      return vghost::kExitFailed;
    }
  }
  // An output written to standard output has it alone (the output holds a
  // descriptor of its own): the summary, and what the import prints there,
  // go to standard error.
  if ((dump_out && dump_out->descriptor() == STDOUT_FILENO) || (svg_out && svg_out->descriptor() == STDOUT_FILENO)) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  const bool outputs = opt.dump || opt.svg;
  // An interrupt speaks of earlier outputs only where there are some.
  const bool earlier = (dump_out && has_earlier_file(*dump_out)) || (svg_out && has_earlier_file(*svg_out));
  vghost::set_interrupt_message(earlier   ? "vghost: interrupted; earlier outputs left as they were"
                                : outputs ? "vghost: interrupted; nothing was written"
                                          : "vghost: interrupted");
  char clsid_text[39];
  vgcom_guid_to_text(clsid, clsid_text);
  ILM_Importer* created = nullptr;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ILM_Importer,
                                reinterpret_cast<void**>(&created));
  ComOwner<ILM_Importer> importer(created);
  if (FAILED(hr) || !importer) {
    // Memory that ran out in the module's load, a process that may open no
    // more files, or a module that cannot be loaded (a library it needs is
    // missing) is no fault of the importer's: the machine's cause noted on
    // the way, with the loader's words, is said first; memory the creation
    // answered (E_OUTOFMEMORY) is the machine's too.
    if (vgcom_is_out_of_memory(hr)) vgw_note_machine_fault(VGW_MACHINE_MEMORY, "");
    const vghost::Cause machine = vghost::machine_cause();
    const bool no_files = hr == HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES);
    vghost::put_line(stderr, "vghost: cannot create the importer " + importer_name + " " + clsid_text + ": " +
                                 (machine.exit != vghost::kExitOk ? machine.words
                                  : no_files                      ? vghost::work_files_cause("", EMFILE)
                                                                  : hex_of(static_cast<uint32_t>(hr))));
    if (machine.exit != vghost::kExitOk) return machine.exit;
    return no_files ? vghost::kExitWorkFiles : vghost::kExitUsage;
  }
  int rc;
  vghost::Recorder rec;
  rec.set_fail(opt.fail);
  // The records received are kept, in a file beside the first output, only
  // when an output shows them; the summary needs only their counts.
  std::string records_folder;  // beside the first output ("" in $TMPDIR)
  if (outputs) {
    const std::string first = opt.dump ? opt.dump : opt.svg;
    const size_t slash = first.find_last_of('/');
    records_folder = slash == std::string::npos ? "." : slash == 0 ? "/" : first.substr(0, slash);
    // Written where it is (a device, a pipe, a descriptor): $TMPDIR.
    if ((dump_out ? *dump_out : *svg_out).temporary().empty()) records_folder.clear();
    rec.keep_records(true, records_folder);
  } else {
    rec.keep_records(false);
  }
  // The progress line lasts until the outputs are written; a wait for
  // another import is said at once, also without the line.
  HMODULE module = importer_module(clsid_text);
  auto progress = std::make_unique<vghost::ProgressLine>(&rec, STDERR_FILENO, !opt.quiet && isatty(STDERR_FILENO),
                                                         mutex_wait_query(module));
  {
    const ComOwner<IUnknown> app(vghost::create_application(&rec, opt.old_host));
    const ComOwner<IUnknown> result(vghost::create_result(&rec));
    const std::u16string wide = vghost::utf16_of(file);
    const std::unique_ptr<OLECHAR, decltype(&SysFreeString)> name(
        SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())), SysFreeString);
    // No name to hand over for want of memory: vghost's own work ran out.
    if (!name) throw std::bad_alloc();
    vgw_clear_machine_fault();  // the faults the import meets are its own
    hr = importer->ImportFile(name.get(), app.get(), result.get());
    importer.reset();
  }

  const bool reported = rec.status && *rec.status != 0;
  rc = (FAILED(hr) || reported || rec.any_call_failed()) ? vghost::kExitFailed : vghost::kExitOk;
  // What the failure was: its cause as vghost sees it, and what the
  // importer said.
  std::string cause, work_line, said, member_note, partial;
  Refused refused;  // a damaged drawing the import refused
  const std::vector<vghost::NamedFile> outputs_named = {{"--dump", opt.dump ? opt.dump : "", dump_out.get()},
                                                        {"--svg", opt.svg ? opt.svg : "", svg_out.get()}};
  std::string clash = member_output(module, file, outputs_named);
  if (clash.empty()) clash = drawing_output(module, outputs_named);
  if (!clash.empty()) {
    if (progress) progress->stop();
    vghost::put_line(stderr, clash);
    return vghost::kExitUsage;
  }
  not_drawn(module, &rec.not_drawn);
  if (rc != vghost::kExitOk) {
    if (reported) {
      said = "title \"" + rec.title + "\", message \"" + rec.message + "\", status " + std::to_string(*rec.status);
      vghost::Cause c;
      std::string why;
      const bool work_files = work_file_failure(module, &work_line, &why);
      // Memory that ran out anywhere in the import is the cause of what
      // failed after it (a work file, the load).
      if (vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY) {
        c = vghost::machine_cause();
        work_line.clear();
      } else if (work_files) {
        c = {vghost::kExitWorkFiles, "the import's work files could not be written: " + why};
      } else if (mutex_failure(module, &why)) {
        c = vghost::busy_cause(why);
      } else if (rec.title == kUnableToOpen) {
        c = vghost::file_cause(file);
        if (c.exit == vghost::kExitOk && !member_failure(module, file, &c, &refused))
          c = load_failure(module, &c, file, &refused) ? vghost::name_end_cause(file, c)
                                                       : vghost::Cause{vghost::kExitFailed, ""};
      }
      // Whatever else failed: the machine's cause noted on the way, when
      // nothing more was known.
      if (c.words.empty()) {
        if (const vghost::Cause machine = vghost::machine_cause(); machine.exit != vghost::kExitOk) c = machine;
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
    // The records could not be kept (their disk full): vghost's own failure,
    // which failed the calls that handed them over, is the cause.
    if (rec.spool().error()) cause = records_not_kept(rec.spool(), records_folder);
    // Memory that ran out in the importer's own work or in a host call
    // (ImportFile's E_OUTOFMEMORY) ran out on the machine: said as memory,
    // with what to do, when nothing else was found.
    if (cause.empty() && vgcom_is_out_of_memory(hr)) {
      vgw_note_machine_fault(VGW_MACHINE_MEMORY, memory_place(rec).c_str());
      const vghost::Cause m = vghost::machine_cause();
      rc = m.exit;
      cause = m.words;
    }
  } else if (const vghost::Cause m = vghost::machine_cause(); m.machine) {
    // The machine kept the import from part of its work (a file of the
    // system's own it could not read: the texts without their fonts): what
    // it handed over is not the drawing whole.
    rc = m.exit;
    cause = m.words;
    said = "the import went on without it";
  } else {
    // A later drawing that cannot be loaded ends the import, which the
    // importer counts a success: the member and why are said.
    vghost::Cause c;
    if (member_failure(module, file, &c, &refused)) {
      member_note = "vghost: the import of " + file + " stopped early: " + c.words +
                    "; the drawings before it were imported";
      const int parts = vghost::part_count(rec);
      partial = "the import is partial, " + std::to_string(parts) + (parts == 1 ? " drawing" : " drawings") +
                " handed over, then " + c.words;
      rec.partial = c.words;
    }
    damaged(module, file, &rec.damage);
  }
  const int import_rc = rc;

  // A damaged drawing fails the run once what it handed over is written.
  const std::string damage = vghost::damage_words(rec.damage);  // every damaged drawing's

  // The outputs, each written whole or not at all.
  Report report;
  std::string output_cause;  // why an output could not be written (the summary's)
  std::atomic<uint64_t> written{0};
  const uint64_t total = rec.progress().records;
  if (dump_out) {
    if (progress) progress->writing(std::string("the dump ") + opt.dump, &written, total);
    std::FILE* f = dump_out->file();
    const std::string svg = opt.svg ? opt.svg : "";
    const std::string svg_left = !svg_out                    ? ""
                                 : has_earlier_file(*svg_out) ? ", the earlier " + svg + " left as it was"
                                                              : ", the SVG " + svg + " not";
    std::string written_line = out_of_memory_line(std::string("the dump ") + opt.dump + " was written" + svg_left);
    errno = 0;
    bool ok = vghost::write_dump(rec, f, &written);
    if (ok && import_rc != vghost::kExitOk)
      vghost::put_line(f, "FAILED " + std::to_string(import_rc) + " " + (cause.empty() ? said : cause));
    else if (ok && !damage.empty())
      vghost::put_line(f, "FAILED " + std::to_string(vghost::kExitDamaged) + " " + damage);
    ok = ok && std::ferror(f) == 0 && dump_out->commit();
    if (!ok) {
      const int e = errno;
      output_cause = std::string("the dump ") + opt.dump + " could not be written: " + write_error_words(*dump_out, e);
      output_failed(*dump_out, e, &report);
      rc = rc ? rc : vghost::kExitFailed;
    } else {
      g_out_of_memory_line.swap(written_line);
      report.out.push_back(std::string("dump: ") + opt.dump);
      vghost::set_interrupt_message(std::string("vghost: interrupted; the dump ") + opt.dump + " was written" +
                                    svg_left);
    }
  }
  if (svg_out && rc == vghost::kExitOk) {
    written = 0;
    if (progress) progress->writing(std::string("the SVG ") + opt.svg, &written, total);
    std::string written_line = out_of_memory_line((dump_out ? std::string("the dump ") + opt.dump + " and " : "") +
                                                  "the SVG " + opt.svg + (dump_out ? " were" : " was") +
                                                  " written; the summary is incomplete");
    errno = 0;
    if (vghost::write_svg(rec, svg_out->file(), opt.svg_width, &written) && svg_out->commit()) {
      g_out_of_memory_line.swap(written_line);
      report.out.push_back(std::string("SVG: ") + opt.svg);
      if (const std::string note = svg_name_note(opt.svg); !note.empty()) report.err.push_back(note);
      for (const std::string& line : vghost::svg_small_views(rec, opt.svg_width)) report.err.push_back(line);
    } else {
      const int e = errno;
      output_cause = std::string("the SVG ") + opt.svg + " could not be written: " + write_error_words(*svg_out, e);
      output_failed(*svg_out, e, &report);
      rc = vghost::kExitFailed;
    }
  } else if (svg_out) {
    // No picture of a failed run: one left by an earlier run is removed, so
    // that it is not taken for this run's.
    svg_out->abandon();
    bool removed = false;
    if (!remove_earlier(*svg_out, &removed))
      report.err.push_back(std::string("vghost: cannot remove the earlier ") + opt.svg + ": " +
                           svg_out->why_not_removed(errno));
    else if (removed)
      report.out.push_back(std::string("SVG: ") + opt.svg + " removed (left by an earlier run)");
    // An output's folder was full (the dump could not be written, or the
    // records could not be kept beside the outputs, which failed the
    // import): standard error says what became of the SVG beside that
    // failure.
    const char* why = import_rc == vghost::kExitOk ? "the dump could not be"
                      : rec.spool().error()        ? "the records could not be kept"
                                                   : nullptr;
    if (removed && why)
      report.err.push_back(std::string("vghost: the SVG ") + opt.svg + " was not written, as " + why +
                           "; the earlier " + opt.svg + " was removed (not this run's)");
  }
  if (progress) progress->stop();
  vghost::set_interrupt_message("vghost: interrupted; the summary is incomplete");
  if (rc == vghost::kExitOk && !damage.empty()) rc = vghost::kExitDamaged;

  // What to do with a drawing the import refused: said with the cause of a
  // failed import, else after the note of an import that stopped early.
  const std::string refused_advice =
      refused.path.empty() ? ""
                           : "vghost: " + file + ": " +
                                 (refused.testable     ? test_advice(refused.path, true, refused.member)
                                  : refused.no_drawing ? vghost::no_drawing_advice(refused.member)
                                                       : earlier_copy_advice(refused.member));
  // A failed import says why first; the kernel's own lines follow it, then
  // the summary.
  if (import_rc != vghost::kExitOk) {
    // One line that says why: the cause, then what the importer reported or the HRESULT.
    vghost::put_line(stderr, "vghost: " + file + " was not imported by " + importer_name + ": " + cause +
                                 (cause.empty() ? said : " (" + said + ")"));
    if (!work_line.empty()) vghost::put_line(stderr, work_line);
    if (!refused_advice.empty()) vghost::put_line(stderr, refused_advice);
    vgw_release_trace_lines();
  }
  // The summary, now that the outputs are what it says.
  if (import_rc == vghost::kExitOk)
    vghost::put_line(stdout, "vghost: " + file + " imported " + (partial.empty() ? "" : "in part ") + "by " +
                                 importer_name + " " + clsid_text + (partial.empty() ? "" : ": ") + partial);
  vghost::write_summary(rec, stdout);
  const std::string meaning = vghost::hresult_words(static_cast<uint32_t>(hr));
  if (import_rc == vghost::kExitOk) {
    std::printf("ImportFile returned 0x%08" PRIX32 "\n", static_cast<uint32_t>(hr));
  } else {
    std::printf("ImportFile returned 0x%08" PRIX32 " (%s%s)\n", static_cast<uint32_t>(hr),
                meaning.empty() ? "a failure" : meaning.c_str(),
                SUCCEEDED(hr) && reported ? "; the importer reported the failure above" : "");
  }
  // The outputs written or removed, then a failed run's last line.
  for (const std::string& line : report.out) vghost::put_line(stdout, line);
  if (rc != vghost::kExitOk)
    vghost::put_line(stdout, "FAILED (exit " + std::to_string(rc) + "): " +
                                 (import_rc != vghost::kExitOk ? (cause.empty() ? said : cause)
                                  : output_cause.empty()       ? damage
                                                               : output_cause));
  std::fflush(stdout);
  for (const std::string& line : report.failed) vghost::put_line(stderr, line);
  if (!member_note.empty()) vghost::put_line(stderr, member_note);
  if (import_rc == vghost::kExitOk && !refused_advice.empty()) vghost::put_line(stderr, refused_advice);
  if (rec.not_drawn.total() > 0)
    vghost::put_line(stderr, "vghost: " + file + ": " + vghost::not_drawn_words(rec.not_drawn) +
                                 " (the import does not draw them)");
  // Each damaged drawing, with what to do.
  for (const vghost::Damage& d : rec.damage)
    vghost::put_line(stderr, "vghost: " + file + ": " + vghost::damaged_drawing_advice(d, file));
  for (const std::string& line : report.err) vghost::put_line(stderr, line);
  return rc;
}

}  // namespace

static int run(int argc, char** argv) {
  // A request for help is answered and nothing else is done.
  if (asks_for_help(argc, argv)) {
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
    vghost::put_line(stderr, "vghost: unknown command '" + cmd + "'");
    return usage();
  }
  // FILE or MODULE and the switches, in any order; a "--" ends the
  // switches: a word after it is FILE or MODULE, never a switch.
  const bool import = cmd == "import";
  const std::string operand_name = import ? "FILE" : "MODULE";
  const char* operand = nullptr;
  ImportOptions opt;
  int rc = -1;
  bool switches = true;
  for (int i = 2; i < argc && rc < 0; ++i) {
    const std::string a = argv[i];
    if (switches && is_end_of_switches(argv[i])) {
      switches = false;
    } else if (!switches || !is_switch(argv[i])) {
      if (operand == nullptr) {
        operand = argv[i];
      } else {
        vghost::put_line(stderr, "vghost: " + cmd + " takes one " + operand_name + ": unexpected '" + a + "'");
        rc = usage();
      }
    } else if (import && a == "--dump" && i + 1 < argc) {
      opt.dump = argv[++i];
    } else if (import && a == "--svg" && i + 1 < argc) {
      opt.svg = argv[++i];
    } else if (import && a == "--svg-width" && i + 1 < argc) {
      char* end = nullptr;
      const double w = std::strtod(argv[++i], &end);
      if (!*argv[i] || *end || !(w >= 200 && w <= 20000)) {
        vghost::put_line(stderr, std::string("vghost: bad --svg-width '") + argv[i] +
                                     "' (a width of 200 to 20000 pixels)");
        rc = vghost::kExitUsage;
      }
      opt.svg_width = w;
    } else if (import && a == "--quiet") {
      opt.quiet = true;
    } else if (import && a == "--old-host") {
      opt.old_host = true;
    } else if (import && a == "--fail" && i + 1 < argc) {
      if (!parse_fail(argv[++i], &opt.fail)) {
        vghost::put_line(stderr, std::string("vghost: bad --fail ") + argv[i] +
                                     " (CALL[#N]=HRESULT with a known host call)");
        rc = vghost::kExitUsage;
      }
    } else {
      if (import && takes_value(argv[i]))
        vghost::put_line(stderr, "vghost: switch '" + a + "' needs a value");
      else if (a[1] == '-')
        vghost::put_line(stderr, "vghost: unknown switch '" + a + "'");
      else  // (a word of one dash may be a name)
        vghost::put_line(stderr, "vghost: unknown switch '" + a + "' (a " + operand_name +
                                     " that begins with '-' goes after --)");
      rc = usage();
    }
  }
  if (rc < 0 && operand == nullptr) {
    vghost::put_line(stderr, "vghost: " + cmd + " needs " + operand_name);
    rc = usage();
  }
  if (rc >= 0) return rc;
  if (CoInitialize(nullptr) != S_OK) {
    std::fprintf(stderr, "vghost: cannot initialise COM\n");
    return vghost::kExitUsage;
  }
  if (!import) {
    rc = do_register(operand);
  } else {
    std::string opened;  // the file the import opens for FILE
    if (const int refused = import_name(operand, &opened); refused != vghost::kExitOk) rc = refused;
    if (rc < 0 && refuse_same_files(operand, opened, opt) != vghost::kExitOk) rc = vghost::kExitUsage;
    if (rc < 0) {
      vghost::remove_temporaries_on_signals();
      rc = do_import(operand, opt);
    }
  }
  CoUninitialize();
  return rc;
}

// Memory that runs out in vghost's own work (its arguments, the settings
// store, the importer's load, the outputs, the summary) fails the run as any
// failure does: an output's temporary goes with the unwinding, and the file
// an earlier run left under its name stays as it was.
int main(int argc, char** argv) {
  vghost::say_memory_on_terminate("vghost", vghost::kExitFailed, vghost::remove_pending_temporaries);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    if (g_out_of_memory_line.empty())
      vghost::say_out_of_memory("vghost");
    else
      std::fputs(g_out_of_memory_line.c_str(), stderr);
    return vghost::kExitFailed;
  } catch (const std::exception& e) {  // a thread or a stream the system refused
    vghost::put_line(stderr, std::string("vghost: ") + e.what());
    return vghost::kExitFailed;
  }
}
