// Causes of a failed import (see outcome.h).
#include "outcome.h"
#include "output.h"
#include "printable.h"
#include "report.h"

#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "com/comtypes.h"
#include "win/machinefault.h"
#include "win/registry.h"
#include "win/tracelines.h"

namespace vghost {

namespace {

// The kernel's load status words in words. `reader` false: the load's status
// word (rcode); true: the reader's status behind rcode 1015 ("the read
// failed").
struct LoadWords {
  bool reader;
  int32_t code;
  int exit;
  const char* words;
};

const LoadWords kLoadWords[] = {
    {false, 1009, kExitFailed, "the load was asked for a kind of source it does not know"},
    {false, 1010, kExitFailed, "its folder is not on a volume of the local drawing store"},
    {false, 1014, kExitFailed, "the drawing store's volume cannot be reached"},
    {false, 1018, kExitNotDrafting, "not a drafting file"},
    {false, 1019, kExitNotDrafting, "not a drafting file (its drawing attribute is not 1 to 4)"},
    {false, 1020, kExitNotDrafting, "not a drafting file (the drawing store finds no drawing attributes in it)"},
    {false, 1021, kExitFailed, "the import's user may not read it"},
    {false, 1041, kExitFailed,
     "its name is empty or longer than the drawing store holds (a name of at most 40 characters with its extension, "
     "in a folder of at most 254)"},
    {false, 1070, kExitFailed, "the import's user id or password was refused"},
    {false, 1071, kExitFailed, "the import's password was refused"},
    {false, 1072, kExitFailed, "the import's group is unknown"},
    {false, 1073, kExitFailed, "the import's user is unknown"},
    {true, 1, kExitNoFile, "the drawing store found no such drawing"},
    {true, 2, kExitNoFile, "the drawing store found no such drawing"},
    {true, 10, kExitDamaged, "an area larger than a model can hold"},
    {true, 31, kExitDamaged, "shorter than its header says, or its words cannot be put in order"},
    {true, 40, kExitNotDrafting,
     "a compatibility flag or model kind this reader does not know (a newer drawing, or a damaged one)"},
    {true, 50, kExitNotDrafting, "a version-2 drafting file (read only from a drawing store)"},
    {true, 60, kExitFailed, "the drawing store refused the read (store status 60)"},
    {true, 65, kExitFailed, "the drawing store refused the read (store status 65)"},
    {true, 99, kExitFailed, "the drawing store failed"},
    {true, 100, kExitFailed, "the model table is full"},
    {true, 300, kExitDamaged, "its version-2 image is inconsistent"},
    {true, 900, kExitDamaged, "its raster images cannot be read"},
    {true, 901, kExitWorkFiles, "the work file of its raster image could not be made or written"},
};

// The reader's status for memory that ran out (DWIO_NO_MEMORY).
constexpr int32_t kReaderOutOfMemory = 200;

const LoadWords* find_words(bool reader, int32_t code) {
  for (const LoadWords& w : kLoadWords)
    if (w.reader == reader && w.code == code) return &w;
  return nullptr;
}

}  // namespace

namespace {

// A host call about the file that failed with `error`: the machine's cause
// (memory, open files) with what to do, noted for the run; else the error.
Cause host_call_cause(int error, const std::string& what) {
  if (vgw_note_errno_fault(error, what.c_str()) != VGW_MACHINE_NONE) return machine_cause();
  return {kExitFailed, std::strerror(error)};
}

}  // namespace

Cause file_cause(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {kExitNoFile, "no such file"};
    if (errno == EACCES) return {kExitNoPermission, std::string("no permission to reach it: ") + std::strerror(EACCES)};
    return host_call_cause(errno, "the status of " + path);
  }
  if (S_ISDIR(st.st_mode)) return {kExitNotAFile, "a directory, not a file"};
  if (!S_ISREG(st.st_mode)) return {kExitNotAFile, "not a plain file"};
  // Opened without waiting, and judged again by what was opened: a pipe
  // put under the name since its status was read would wait for a writer.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return {kExitNoPermission, "no permission to read it"};
    return host_call_cause(errno, "the open of " + path);
  }
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!plain) return {kExitNotAFile, S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a plain file"};
  if (st.st_size == 0) return {kExitEmpty, "an empty file"};
  return {kExitOk, ""};
}

Cause load_cause(int32_t rcode, int32_t status, const std::string& damage) {
  char codes[64];
  if (rcode == 1015) {
    // The reader ran out of memory: the machine's cause, noted for the step
    // and said with what to do, never a status of the drawing's load.
    if (status == kReaderOutOfMemory) {
      vgw_note_machine_fault(VGW_MACHINE_MEMORY, "in the drawing's load");
      return machine_cause();
    }
    std::snprintf(codes, sizeof codes, " (load status %d, reader status %d)", int(rcode), int(status));
    if (!damage.empty()) return {kExitDamaged, "a damaged drawing: " + damage + codes};
    const LoadWords* w = find_words(true, status);
    if (!w) return {kExitDamaged, std::string("a damaged drawing: the kernel could not read it") + codes};
    if (w->exit == kExitDamaged) return {kExitDamaged, std::string("a damaged drawing: ") + w->words + codes};
    return {w->exit, w->words + std::string(codes)};
  }
  std::snprintf(codes, sizeof codes, " (load status %d)", int(rcode));
  const LoadWords* w = find_words(false, rcode);
  if (!w) return {kExitFailed, std::string("the kernel could not load it") + codes};
  return {w->exit, w->words + std::string(codes)};
}

bool holds_no_drawing(int32_t rcode) { return rcode >= 1018 && rcode <= 1020; }

std::string no_drawing_advice(const std::string& member) {
  // An overlay lists its member as a drawing: only its earlier copy mends.
  if (!member.empty())
    return "no tool reads its overlay member " + member +
           " as a drawing: go back to an earlier copy of the member, made before the damage";
  return "no tool reads it as a drawing: if it held one, go back to an earlier copy of the drawing, made before the "
         "damage; if not, name a drafting file instead";
}

Cause busy_cause(const std::string& holder) {
  return {kExitBusy,
          "another import holds the import mutex: " + holder + "; wait for that import to end and run again"};
}

Cause name_end_cause(const std::string& path, const Cause& load) {
  const size_t slash = path.find_last_of('/');
  const std::string base = path.substr(slash + 1);
  const size_t dot = base.find_last_of('.');
  std::string stem = base.substr(0, dot);
  if (load.exit != kExitNoFile || stem.empty() || stem.back() != ' ') return load;
  const std::string ext = dot == std::string::npos ? "" : base.substr(dot);
  std::string words = "its name \"" + stem + "\" ends in a blank, which the drawing store drops, so it finds no "
                      "such drawing";
  const size_t codes = load.words.find(" (load status");
  if (codes != std::string::npos) words += load.words.substr(codes);
  words += "; rename the file without the blank at the end of its name";
  // The name without the blanks, when no file has it yet.
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  struct stat st {};
  if (!stem.empty() && lstat((path.substr(0, slash + 1) + stem + ext).c_str(), &st) != 0)
    words += " (for example to \"" + stem + ext + "\")";
  return {kExitFailed, printable(words)};
}

Cause member_cause(const std::string& member, int32_t why, const Cause& load, const std::string& folder) {
  // The name comes from the drawing: no control byte of it reaches a
  // terminal or the dump.
  const std::string which = "its overlay member " + printable(member);
  switch (why) {
    case 1: return {kExitNoFile, which + " is missing: no such file in " + folder};
    case 2:
      return {kExitNoPermission,
              which + " was refused: a name with a path (a member is a file of the drawing's own folder)"};
    case 3: return {kExitNoPermission, which + " was refused: a link that leads out of the drawing's folder " + folder};
    case 5:
      return {kExitFailed, which + " cannot be judged here, so it was not loaded: whether the file under a " +
                               "member's name lies inside the drawing's folder is told through /proc, which is not " +
                               "mounted here; import the drawing where /proc is mounted"};
    default: {
      // What the member's file itself shows comes first, as for the file
      // alone: an empty member is empty, not "not a drafting file".
      Cause c = file_cause((folder == "/" ? "" : folder) + "/" + member);
      if (c.exit == kExitOk) c = load.words.empty() ? Cause{load.exit, "no cause known"} : load;
      return {c.exit, which + " could not be loaded: " + c.words};
    }
  }
}

std::string program_dir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, static_cast<size_t>(n));
  const size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? "." : p.substr(0, slash);
}

long settings_result(long rc) {
  if (vgw_is_out_of_memory(DWORD(rc))) throw std::bad_alloc();
  return rc;
}

bool store_registered() {
  HKEY k = nullptr;
  if (settings_result(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{A4326ED6-A6DC-11D2-8AEA-0004ACFD060D}\\InprocServer32",
                                    0, KEY_READ, &k)) != ERROR_SUCCESS)
    return false;
  RegCloseKey(k);
  return true;
}

std::string register_command(const std::string& name) {
  const std::string bin = program_dir();
  return shell_word(bin + "/vghost") + " register " + shell_word(bin + "/" + name);
}

bool testable_refusal(int32_t damage) { return damage >= 1 && damage <= 5; }

std::string test_advice(const std::string& path, bool repair, const std::string& member) {
  const std::string tool = shell_word(program_dir() + "/vgmdltst"), drawing = shell_word(path);
  std::string words = "test it with " + tool + " " + drawing;
  if (!repair) return words;
  // Of the tries vghost advises, a few give back the whole drawing and
  // about half save nothing: the words promise no more.
  words += " (a repair may give back part of it: " + tool + " --repair --out NEW.VGD " + drawing +
           " tries one, and saves a copy only where the reader takes the repaired model; a try often saves nothing "
           "and seldom gives back the whole drawing";
  if (!member.empty()) words += "; the overlay uses the copy only under the member's name, " + member;
  return words + ")";
}

Cause with_store_hint(Cause cause, int32_t rcode) {
  if (rcode == 1014 && !store_registered())
    cause.words = "the local drawing store is not registered, so its volume cannot be reached (load status 1014); "
                  "register it first: " + register_command("libPkLIO.so");
  return cause;
}

std::string descriptors_words(int error, const std::string& detail) {
  const std::string said = std::strerror(error == ENFILE ? ENFILE : EMFILE) + detail;
  if (error == ENFILE) return said + ": the system holds as many open files as it may; close other programs";
  return said + ": the process holds as many files as its limit lets it open; raise the limit of open files "
         "(ulimit -n), and run again";
}

std::string work_files_cause(const std::string& folder, int error) {
  const std::string full = " (an import needs about 1.5 MB free there)";
  // Larger than the process may make a file (its file size limit): no free
  // space helps.
  if (error == EFBIG) return no_room_words("the folder " + folder, error, "set VG_DRIVE_C to a folder on another disk");
  if (error == ENOSPC || error == EDQUOT) return std::strerror(error) + full;
  // Numbered work files: every number taken, by files other imports hold
  // or ended ones left behind.
  if (error == EEXIST)
    return "all 1,000 names of its numbered work files are taken (VGWK0000.RST to VGWK0999.RST, vgsv0000.cmp to "
           "vgsv0999.cmp): remove those of " + folder + " that no running import holds";
  // No file to be had for the process: nothing the folder holds or lacks.
  if (error == EMFILE || error == ENFILE) return descriptors_words(error);
  // The work files are on drive C: a drive the settings make read-only.
  const char* ro = std::getenv("VG_DRIVE_C_READONLY");
  const char* type = std::getenv("VG_DRIVE_C_TYPE");
  const bool set_read_only = ro && *ro && std::strcmp(ro, "0") != 0;
  const bool cdrom = type && strcasecmp(type, "cdrom") == 0;
  if ((error == EACCES || error == EPERM || error == EROFS) && (set_read_only || cdrom))
    return "drive C is read-only (" +
           (set_read_only ? "VG_DRIVE_C_READONLY=" + std::string(ro) : "VG_DRIVE_C_TYPE=" + std::string(type)) + ")";
  // The nearest folder of the path that exists: the work files' folders are
  // made below it, so one that cannot be written is the cause.
  std::string f = folder;
  struct stat st {};
  while (f.size() > 1 && stat(f.c_str(), &st) != 0) {
    const size_t slash = f.find_last_of('/');
    f = slash == std::string::npos ? "." : slash == 0 ? "/" : f.substr(0, slash);
  }
  int e = access(f.c_str(), W_OK | X_OK) != 0 ? errno : 0;
  if (e == 0 && (error == EACCES || error == EPERM || error == EROFS)) e = error;
  if (e == EROFS) return f + " is on a read-only file system";
  if (e != 0) return f + " is read-only for this user: " + std::strerror(e);
  return error ? std::string(std::strerror(error)) : std::string("unknown error");
}

const char kMemoryToDo[] = "free memory, or raise the process's address-space limit (ulimit -v)";

Cause memory_cause(const std::string& where) {
  return {kExitFailed, "out of memory" + (where.empty() ? "" : " (" + where + ")") + ": " + kMemoryToDo, true};
}

Cause machine_cause() {
  char said[512] = "";
  const int32_t kind = vgw_machine_fault(said, sizeof said);
  std::string noted = printable(said);
  // What failed, without the error's text that the cause says before it
  // ("open d.txt: Too many open files" said as "Too many open files (open d.txt)");
  // the error (the system's open files, a quota) chooses the words.
  int error = 0;
  for (const int e : {ENOMEM, EMFILE, ENFILE, ENOSPC, EDQUOT}) {
    const std::string tail = std::string(": ") + std::strerror(e);
    if (noted.size() > tail.size() && noted.compare(noted.size() - tail.size(), tail.size(), tail) == 0) {
      noted.resize(noted.size() - tail.size());
      error = e;
    }
  }
  const std::string words = noted.empty() ? "" : " (" + noted + ")";
  switch (kind) {
    case VGW_MACHINE_MEMORY: return memory_cause(noted);
    case VGW_MACHINE_DESCRIPTORS: return {kExitWorkFiles, descriptors_words(error == ENFILE ? ENFILE : EMFILE, words), true};
    case VGW_MACHINE_DISK:
      return {kExitWorkFiles,
              error == EDQUOT ? std::string(std::strerror(EDQUOT)) + words +
                                    ": free space of the user's on that disk, and run again"
                              : std::string(std::strerror(ENOSPC)) + words + ": free space on that disk, and run again",
              true};
    case VGW_MACHINE_PERMISSION:
      return {kExitFailed, "a file of the system's own cannot be reached" + words +
                               ": give the user back its access (a umask or a mode changed), and run again", true};
    case VGW_MACHINE_LIBRARY:
      return {kExitFailed, "a module or library cannot be loaded" + words + ": install it again (or the package that holds it), "
                           "then register the modules again: " + register_command("libPkLIO.so") + " && " +
                           register_command("libVortagraph.so"), true};
    default: return {kExitOk, ""};
  }
}

std::string failed_call_words(const std::string& call, uint32_t hr) {
  return vgcom_is_out_of_memory(static_cast<HRESULT>(hr)) ? call + " (out of memory)" : call;
}

std::string hresult_words(uint32_t hr) {
  switch (hr) {
    case 0x00000000u: return "S_OK: the call ran to its end";
    case 0x80004001u: return "E_NOTIMPL: not implemented";
    case 0x80004003u: return "E_POINTER: a missing pointer";
    case 0x80004005u: return "E_FAIL: unspecified failure";
    case 0x8000FFFFu: return "E_UNEXPECTED: unexpected failure";
    case 0x80070005u: return "E_ACCESSDENIED: access denied";
    case 0x8007000Eu: return "E_OUTOFMEMORY: out of memory";
    case 0x80070008u: return "ERROR_NOT_ENOUGH_MEMORY: out of memory";
    case 0x80070057u: return "E_INVALIDARG: an invalid argument";
    default: return "";
  }
}

void say_out_of_memory(const char* program) {
  for (const char* part : {program, ": out of memory: ", kMemoryToDo, "\n"})
    (void)!write(STDERR_FILENO, part, std::strlen(part));
}

namespace {

const char* g_memory_program = "";
int g_memory_exit = kExitFailed;
void (*g_memory_clean_up)() = nullptr;
std::terminate_handler g_runtime_terminate = nullptr;

// An end with no exception active while not even a small block can be had:
// the runtime could not make an exception for memory that ran out.
[[noreturn]] void on_terminate() {
  if (!std::current_exception()) {
    void* probe = std::malloc(256);
    std::free(probe);
    if (probe == nullptr) {
      say_out_of_memory(g_memory_program);
      vgw_release_trace_lines();  // the kernel's lines held, after it (allocating nothing)
      if (g_memory_clean_up) g_memory_clean_up();
      _exit(g_memory_exit);
    }
  }
  if (g_runtime_terminate) g_runtime_terminate();
  std::abort();
}

}  // namespace

void say_memory_on_terminate(const char* program, int exit_code, void (*clean_up)()) {
  g_memory_program = program;
  g_memory_exit = exit_code;
  g_memory_clean_up = clean_up;
  std::terminate_handler was = std::set_terminate(on_terminate);
  if (was != on_terminate) g_runtime_terminate = was;
}

}  // namespace vghost
