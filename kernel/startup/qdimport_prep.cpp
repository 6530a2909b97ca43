// The import's preparation of the kernel on every open of a drafting file
// and its undo at close: the install directory "\vgraph" with the two
// system files on the current drive, the environment variable
// "NOUSEVGSERVER", and the work files of the built-in tables.
//
// Reads and writes QDVGRAPH; writes the process environment, the install
// directory of the current drive and the work directory "c:\vgimport_temp".
//
// Sharing between processes (all under the named mutex "VGIMPORT_VGRAPH"):
//   1. Every import holds one of 64 one-byte lock slots of
//      "c:\vgimport_temp\vgraph.act" from QDIMPORT_creat_vgraph to
//      QDIMPORT_delete_vgraph; a slot is free again when its process ends.
//   2. "c:\vgimport_temp\vgraph.own" lists the system files that an import
//      created (or is about to create: a file is listed before it is made,
//      and not made when the list cannot be read or written) and that are
//      not removed yet. A present file not listed there is pre-existing for
//      the import that finds it and is never removed. A list that cannot be
//      read is never written over nor removed.
//   3. An import that closes while another holds a slot leaves the listed
//      files; the last import to close removes them all and the two
//      bookkeeping files.
//   4. Each process writes its work files into its own folder "p<process
//      id>" of the work directory and holds the folder's marker "owner.lck"
//      open for its whole life. The stroke table also stays open in the
//      stroke reader for the life of the process, so its work file and the
//      folder can only go after the process ended: every make removes the
//      folders whose marker is no longer held by a living process.
//   5. An import that finds the mutex held by another says so from the
//      start of its wait to its end (QDIMPORT_GetMutexWait: the holder and
//      the longest the wait lasts), for a host to show while it waits.
//
// What fails is traced on standard output ("QDIMPORT: ...") through
// vgw_trace_line, which a tool may hold until it has said its own line. The
// list or a system file that memory or open files keep from being read or
// written, and a list the user may no longer read, are noted as the
// machine's fault (machinefault.h).
#include "kzinit.h"
#include "strk_builtin.h"
#include "sysfile.h"
#include "win/env.h"
#include "win/files.h"
#include "win/machinefault.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/sync.h"
#include "win/tracelines.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kEnvName[] = "NOUSEVGSERVER";
constexpr char kMutexName[] = "VGIMPORT_VGRAPH";
constexpr char kWorkRoot[] = "c:\\vgimport_temp";
constexpr char kActivityFile[] = "vgraph.act";
constexpr char kLedgerFile[] = "vgraph.own";
constexpr int32_t kSlots = 64;
constexpr DWORD kMutexWaitMs = 60000;
// Tests shorten the wait with this setting (milliseconds, at most the
// minute), as the store's lock retries take a replaceable sleep: a test of a
// wait that runs out need not wait the minute.
constexpr char kMutexWaitSetting[] = "VG_IMPORT_MUTEX_WAIT_MS";
constexpr int32_t kCwdMax = 256;

constexpr const char* kSysFileLine[QDVGRAPH_FILES] = {"##", "DRWSYS = LOCALOS"};

// Why the latest open could not take the import mutex within its wait
// (QDIMPORT_GetMutexFailure): who holds it; empty when it could.
std::string mutex_failure;

// The wait for the import mutex in progress (QDIMPORT_GetMutexWait): the one
// state of the import that another thread reads (a host showing that its
// import waits), so it is kept under a lock of its own.
std::mutex wait_lock;
struct MutexWait {
  bool waiting;
  DWORD at_most_ms;
  char holder[1024];
} mutex_wait;

void set_mutex_wait(const char* holder, DWORD at_most_ms) {
  std::lock_guard<std::mutex> lock(wait_lock);
  mutex_wait.waiting = holder != nullptr;
  mutex_wait.at_most_ms = holder != nullptr ? at_most_ms : 0;
  std::snprintf(mutex_wait.holder, sizeof mutex_wait.holder, "%s", holder != nullptr ? holder : "");
}

// The longest wait for the import mutex: the minute, or the shorter one a
// test set (kMutexWaitSetting); a setting that is not a number of
// milliseconds up to the minute is ignored.
DWORD mutex_wait_ms() {
  const char* v = std::getenv(kMutexWaitSetting);
  if (v == nullptr || !std::isdigit(static_cast<unsigned char>(*v))) return kMutexWaitMs;
  char* end = nullptr;
  errno = 0;
  const unsigned long ms = std::strtoul(v, &end, 10);
  return errno == 0 && *end == '\0' && ms <= kMutexWaitMs ? DWORD(ms) : kMutexWaitMs;
}

// Who holds mutex h, in words ("its holder is not known" when the platform
// cannot say).
void holder_of(HANDLE h, char (&who)[1024]) {
  if (vgw_mutex_holder(h, who, sizeof who) == 0) std::snprintf(who, sizeof who, "its holder is not known");
}

// Holds the inter-process mutex for the length of a scope. A mutex that
// cannot be made (its folder or file refused, said by the platform) is
// traced and the work goes on without it; one that another import holds
// is waited for (the wait and its holder published from its start,
// mutex_wait); one held past the wait is traced with its holder and noted
// (mutex_failure), and busy() tells the caller to leave the shared files
// alone.
class ImportGuard {
 public:
  ImportGuard() {
    h_.h = CreateMutexA(nullptr, FALSE, kMutexName);
    if (h_.h == nullptr) {
      vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the import mutex cannot be created; the import goes on without it");
      return;
    }
    DWORD r = WaitForSingleObject(h_.h, 0);
    if (r == WAIT_TIMEOUT) {
      char who[1024] = "";
      holder_of(h_.h, who);
      const DWORD wait_ms = mutex_wait_ms();
      set_mutex_wait(who, wait_ms);
      r = WaitForSingleObject(h_.h, wait_ms);
      set_mutex_wait(nullptr, 0);
    }
    h_.owned = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (h_.owned) return;
    char who[1024] = "";
    holder_of(h_.h, who);
    mutex_failure = who;
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the import mutex cannot be taken: %s", who);
  }
  ImportGuard(const ImportGuard&) = delete;
  ImportGuard& operator=(const ImportGuard&) = delete;
  bool busy() const { return h_.h != nullptr && !h_.owned; }

 private:
  // Released and closed as the guard goes, also when its making throws: a
  // mutex held or a handle left for good would stop every later import.
  struct Held {
    HANDLE h = nullptr;
    bool owned = false;
    ~Held() {
      if (owned) ReleaseMutex(h);
      if (h != nullptr) CloseHandle(h);
    }
  } h_;
};

// Closes a handle when its owner goes, an exception's unwinding too.
struct HandleCloser {
  void operator()(HANDLE h) const noexcept { CloseHandle(h); }
};
using HandleOwner = std::unique_ptr<void, HandleCloser>;

std::string root_file(const char* name) { return std::string(kWorkRoot) + "\\" + name; }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool file_present(const char* path) { return SYS_file_chkfile(path, 0) == 0; }

// The install and work folders are the system's own: one that an earlier
// run left without its owner's bits (made under a umask that took them,
// which cannot be listed or cleared then) is mended.
void mend_own_folder(const std::string& dir) {
  char host[QDVGRAPH_WORK_PATH * 2];
  if (vgw_host_path(dir.c_str(), host, sizeof host) == 0) (void)vgw_keep_owner_access_at(AT_FDCWD, host);
}

// ---- activity slots ----------------------------------------------------------------------

HANDLE open_activity() {
  (void)CreateDirectoryA(kWorkRoot, nullptr);
  const std::string path = root_file(kActivityFile);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void take_slot() {
  if (QDVGRAPH.slot >= 0) return;
  // Owned here until it is recorded: a handle left open would hold its slot
  // (and the file) for the life of the process.
  HandleOwner h(open_activity());
  if (h == nullptr) {
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the import activity file cannot be opened");
    return;
  }
  for (int32_t i = 0; i < kSlots; ++i) {
    if (LockFile(h.get(), static_cast<DWORD>(i), 0, 1, 0)) {
      QDVGRAPH.slot = i;
      QDVGRAPH.slot_handle = h.release();
      return;
    }
  }
  vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: every import activity slot is taken");
}

// True when an import other than this process's holds a slot (or the
// activity cannot be looked at: then nothing shared is removed).
bool others_active() {
  HANDLE h = static_cast<HANDLE>(QDVGRAPH.slot_handle);
  const bool own = h != nullptr;
  HandleOwner opened;
  if (!own) {
    if (!file_present(root_file(kActivityFile).c_str())) return false;
    opened.reset(h = open_activity());
    if (h == nullptr) return true;
  }
  // A range of slots can be locked only when no other import holds any of
  // them: the slots below and above this process's own, one lock each.
  const int32_t own_slot = own ? QDVGRAPH.slot : kSlots;
  bool busy = false;
  for (const auto& [from, to] : {std::pair<int32_t, int32_t>{0, own_slot}, {own_slot + 1, kSlots}}) {
    if (from >= to || busy) continue;
    const DWORD n = static_cast<DWORD>(to - from);
    if (LockFile(h, static_cast<DWORD>(from), 0, n, 0)) (void)UnlockFile(h, static_cast<DWORD>(from), 0, n, 0);
    else busy = true;
  }
  return busy;
}

void release_slot() {
  // Forgotten in the step that closes it.
  const HandleOwner h(std::exchange(QDVGRAPH.slot_handle, nullptr));
  const int32_t slot = std::exchange(QDVGRAPH.slot, -1);
  if (h != nullptr) (void)UnlockFile(h.get(), static_cast<DWORD>(slot), 0, 1, 0);
}

// ---- ledger of import-created system files ------------------------------------------------

// Notes the failure (`error`) of `what` on the file of the system's own
// `path` as the machine's fault, where nothing else would say it: memory
// or open files (the import may go on to fail for want of the file, which
// it would say as the drawing's), and, for a read (`reading`), the access
// the user lost to it. Not disk space, nor a write refused (a read-only
// drive C): the import's work files, written next, fail for them too and
// say them with their folder.
void note_machine_fault(int error, const char* what, const char* path, bool reading) {
  const bool access = error == EACCES || error == EPERM;
  const int32_t cause = access && reading ? int32_t(VGW_MACHINE_PERMISSION) : vgw_errno_machine_cause(error);
  if (cause != VGW_MACHINE_MEMORY && cause != VGW_MACHINE_DESCRIPTORS && cause != VGW_MACHINE_PERMISSION) return;
  char host[QDVGRAPH_WORK_PATH * 2];
  if (vgw_host_path(path, host, sizeof host) != 0) std::snprintf(host, sizeof host, "%s", path);
  char words[sizeof host + 128];
  std::snprintf(words, sizeof words, "%s %s: %s", what, host, std::strerror(error));
  vgw_note_machine_fault(cause, words);
}

// Reads the list into *out; false, traced (and a machine's fault noted),
// when it is there but cannot be read whole: then what it lists is not
// known.
bool read_ledger(std::vector<std::string>* out) {
  const std::string path = root_file(kLedgerFile);
  errno = 0;
  const SysFileOwner f(SYS_file_open(path.c_str(), "rt", 0));
  int error = f == nullptr && errno != ENOENT ? errno : 0;
  char line[QDVGRAPH_PATH_SIZE * 2];
  for (int32_t got = 0; f != nullptr && (got = SYS_file_getln(f.get(), line, sizeof line)) != -1;) {
    if (got != 0) {
      error = errno;
      break;
    }
    if (line[0] != '\0') out->push_back(upper(line));
  }
  if (error == 0) return true;
  note_machine_fault(error, "read the list of created system files", path.c_str(), true);
  vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the list of created system files cannot be read");
  out->clear();
  return false;
}

// Writes the text file `path` of `lines`, whole: 0, or the error of the
// first step that failed.
int write_lines(const char* path, const std::vector<std::string>& lines) {
  const auto failed = [] { return errno != 0 ? errno : EIO; };
  errno = 0;
  SysFileOwner f(SYS_file_open(path, "wt", 0));
  if (f == nullptr) return failed();
  int error = 0;
  for (size_t i = 0; i < lines.size() && error == 0; ++i)
    if (SYS_file_putln(f.get(), lines[i].c_str()) != 0) error = failed();
  if (SYS_file_close(f.release()) != 0 && error == 0) error = failed();
  return error;
}

// Writes the list whole; false, traced (and a machine's fault noted), when
// it cannot be.
bool write_ledger(const std::vector<std::string>& lines) {
  const std::string path = root_file(kLedgerFile);
  (void)CreateDirectoryA(kWorkRoot, nullptr);
  const int error = write_lines(path.c_str(), lines);
  if (error == 0) return true;
  note_machine_fault(error, "write the list of created system files", path.c_str(), false);
  vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the list of created system files cannot be written");
  return false;
}

bool listed(const std::vector<std::string>& ledger, const char* path) {
  return std::find(ledger.begin(), ledger.end(), upper(path)) != ledger.end();
}

void unlist(std::vector<std::string>& ledger, const char* path) {
  ledger.erase(std::remove(ledger.begin(), ledger.end(), upper(path)), ledger.end());
}

// "x:\vgraph" of a system-file path "x:\vgraph\name".
std::string vgraph_dir_of(const std::string& file) {
  const size_t cut = file.find_last_of('\\');
  return cut == std::string::npos ? file : file.substr(0, cut);
}

// The drive letter of the current directory; "c" when it is empty or not
// in drive form.
bool current_drive(char* letter) {
  char cwd[kCwdMax + 1] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  if (n == 0 || n > kCwdMax) return false;
  const bool drive_form = n >= 2 && std::isalpha(static_cast<unsigned char>(cwd[0])) && cwd[1] == ':';
  *letter = drive_form ? cwd[0] : 'c';
  return true;
}

// Makes a system file of one line; false when it cannot.
bool create_system_file(const char* path, const char* line) {
  const int error = write_lines(path, {line});
  if (error != 0) note_machine_fault(error, "create the system file", path, false);
  return error == 0;
}

// ---- work folder ------------------------------------------------------------------------------

char g_workdir[QDVGRAPH_WORK_PATH] = {};

// Marker of a living process in its work folder: held open, without leave
// to delete it, from the first make to the end of the process.
constexpr char kOwnerFile[] = "owner.lck";
HANDLE g_owner = nullptr;

void hold_owner_marker(const std::string& folder) {
  if (g_owner != nullptr) return;
  const std::string path = folder + "\\" + kOwnerFile;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE && h != nullptr) g_owner = h;
}

// Which of the work files are in a folder (see vgk_workfiles_present).
std::vector<int32_t> builtin_present(const std::string& folder) {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  std::vector<const char*> names;
  for (int32_t i = 0; i < count; ++i) names.push_back(files[i].name);
  std::vector<int32_t> present(names.size(), 1);
  (void)vgk_workfiles_present(folder.c_str(), names.data(), count, present.data());
  return present;
}

// Removes the work files of one folder; true when each is gone.
bool remove_work_files(const std::string& folder) {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  const std::vector<int32_t> present = builtin_present(folder);
  bool gone = true;
  for (int32_t i = 0; i < count; ++i) {
    const std::string path = folder + "\\" + files[i].name;
    if (present[i] && file_present(path.c_str()) && SYS_file_delete(path.c_str(), 0) != 0) gone = false;
  }
  return gone;
}

// Removes the folders "p<id>" of processes that ended: their marker is no
// longer held open, so it can be deleted.
void sweep_stale_folders() {
  const std::string pattern = std::string(kWorkRoot) + "\\p*";
  WIN32_FIND_DATAA fd{};
  HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return;
  std::vector<std::string> folders;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    const std::string folder = std::string(kWorkRoot) + "\\" + fd.cFileName;
    if (upper(folder) != upper(g_workdir)) folders.push_back(folder);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  for (const std::string& folder : folders) {
    mend_own_folder(folder);
    const std::string marker = folder + "\\" + kOwnerFile;
    if (file_present(marker.c_str()) && SYS_file_delete(marker.c_str(), 0) != 0) continue;  // its process lives
    if (remove_work_files(folder)) (void)SYS_file_rmdir(folder.c_str(), 0);
  }
}

}  // namespace

const char* vgk_workdir_root(void) { return kWorkRoot; }

const char* vgk_workdir(void) {
  if (g_workdir[0] == '\0')
    std::snprintf(g_workdir, sizeof g_workdir, "%s\\p%lu", kWorkRoot, static_cast<unsigned long>(GetCurrentProcessId()));
  return g_workdir;
}

void vgk_workfile_path(const char* name, char* out) {
  if (out == nullptr) return;
  const int n = std::snprintf(out, QDVGRAPH_WORK_PATH, "%s\\%s", vgk_workdir(), name != nullptr ? name : "");
  if (n < 0 || n >= QDVGRAPH_WORK_PATH) out[0] = '\0';  // a cut path would name another file
}

int32_t QDIMPORT_creat_vgraph(void) {
  char drive = 'c';
  if (!current_drive(&drive)) return 0;
  for (char* p : {QDVGRAPH.delpath[0], QDVGRAPH.delpath[1], QDVGRAPH.rootpath}) p[0] = drive;

  mutex_failure.clear();
  {
    ImportGuard guard;
    if (guard.busy()) return 0;
    if (QDVGRAPH.slot < 0) take_slot();
    QDVGRAPH.active = 1;
    const std::string dir = vgraph_dir_of(QDVGRAPH.delpath[0]);
    (void)SYS_file_mkdir(dir.c_str(), 0);
    mend_own_folder(dir);
    // A file is listed before it is made: an import killed in between
    // leaves a listed file, which the next import removes, never one that
    // looks pre-existing. One the list could not take is not made: it
    // would look pre-existing to every import after and stay for good. A
    // list that cannot be read is not written over (what it lists would
    // be lost): every file present is then kept as pre-existing.
    std::vector<std::string> ledger;
    const bool known = read_ledger(&ledger);
    bool absent[QDVGRAPH_FILES] = {};
    bool unlisted[QDVGRAPH_FILES] = {};
    bool changed = false;
    for (int32_t i = 0; i < QDVGRAPH_FILES; ++i) {
      const char* path = QDVGRAPH.delpath[i];
      QDVGRAPH.created[i] = 0;
      absent[i] = !file_present(path);
      QDVGRAPH.preexist[i] = !absent[i] && !listed(ledger, path) ? 1 : 0;
      if (absent[i] && !listed(ledger, path)) {
        ledger.push_back(upper(path));
        unlisted[i] = changed = true;
      }
    }
    const bool listed_all = known && (!changed || write_ledger(ledger));
    changed = false;
    for (int32_t i = 0; i < QDVGRAPH_FILES; ++i) {
      if (!absent[i] || (unlisted[i] && !listed_all)) continue;
      const char* path = QDVGRAPH.delpath[i];
      if (create_system_file(path, kSysFileLine[i])) {
        QDVGRAPH.created[i] = 1;
        continue;
      }
      vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the system file %s cannot be created", path);
      unlist(ledger, path);
      changed = true;
    }
    if (changed) (void)write_ledger(ledger);
  }

  (void)SetEnvironmentVariableA(kEnvName, "YES");
  return 1;
}

int32_t QDIMPORT_delete_vgraph(void) {
  (void)SetEnvironmentVariableA(kEnvName, nullptr);
  // An open that never had the mutex made nothing shared: nothing to wait for.
  if (QDVGRAPH.active == 0 && !mutex_failure.empty()) return -1;

  ImportGuard guard;
  if (guard.busy()) {
    // The shared files are left for the last import to close.
    release_slot();
    QDVGRAPH.active = 0;
    return -1;
  }
  const bool others = others_active();
  release_slot();
  QDVGRAPH.active = 0;

  // While others import, the files and their list stay as they are.
  if (!others) {
    std::vector<std::string> ledger;
    const bool known = read_ledger(&ledger);
    for (int32_t i = 0; i < QDVGRAPH_FILES; ++i) {
      if (QDVGRAPH.preexist[i]) continue;
      (void)SYS_file_delete(QDVGRAPH.delpath[i], 0);
      unlist(ledger, QDVGRAPH.delpath[i]);
    }
    // Files left by imports that ended without closing; a list that could
    // not be read stays for the next import.
    for (const std::string& path : ledger) {
      (void)SYS_file_delete(path.c_str(), 0);
      (void)SYS_file_rmdir(vgraph_dir_of(path).c_str(), 0);
    }
    if (known) (void)SYS_file_delete(root_file(kLedgerFile).c_str(), 0);
    (void)SYS_file_delete(root_file(kActivityFile).c_str(), 0);
  }

  char drive = 'c';
  (void)current_drive(&drive);
  char dir[16];
  std::snprintf(dir, sizeof dir, "%c:\\vgraph", drive);
  const int32_t rc = SYS_file_rmdir(dir, 0) == 0 ? 0 : -1;
  if (!others) (void)SYS_file_rmdir(kWorkRoot, 0);
  return rc;
}

namespace {

// Keeps the failure and its error number; noted before the message about it
// is written, as writing the message may set errno.
void note_work_failure(const std::string& folder, int error) { SYS_workfile_failed(folder.c_str(), error); }

}  // namespace

int32_t QDIMPORT_GetMutexWait(char* holder, int32_t size, int32_t* at_most_ms) {
  std::lock_guard<std::mutex> lock(wait_lock);
  if (at_most_ms) *at_most_ms = mutex_wait.waiting ? int32_t(mutex_wait.at_most_ms) : 0;
  if (holder && size > 0) std::snprintf(holder, size_t(size), "%s", mutex_wait.waiting ? mutex_wait.holder : "");
  return mutex_wait.waiting ? 1 : 0;
}

int32_t QDIMPORT_GetMutexFailure(char* holder, int32_t size) {
  if (holder && size > 0) std::snprintf(holder, size_t(size), "%s", mutex_failure.c_str());
  return mutex_failure.empty() ? 0 : 1;
}

void vgk_qdimport_forget_prep_failures(void) {
  mutex_failure.clear();
  SYS_workfile_forget();
}

int32_t QDIMPORT_GetWorkFileFailure(char* folder, int32_t size, int32_t* error) {
  return SYS_workfile_failure(folder, size, error);
}

namespace {

// Writes the work files straight into the process's own folder: one create
// (never of a name already there), one write and one close each. Not taken
// (false, *done unset) when the folder's native path cannot be had or the
// folder already holds one of the names in some case: the file layer then
// writes them, matching names without case.
bool write_work_files_direct(const std::string& folder, const VGK_BUILTIN_FILE* files, int32_t count,
                             bool* written) {
  char host[QDVGRAPH_WORK_PATH * 2];
  if (vgw_host_path(folder.c_str(), host, sizeof host) != 0) return false;
  const std::vector<int32_t> present = builtin_present(folder);
  if (std::find(present.begin(), present.end(), 1) != present.end()) return false;
  std::vector<int> fds(static_cast<size_t>(count), -1);
  auto close_all = [&fds]() {
    bool ok = true;
    for (int& fd : fds) {
      if (fd >= 0 && close(fd) != 0) ok = false;
      fd = -1;
    }
    return ok;
  };
  struct Closer {  // an exception's way out closes them too
    std::vector<int>& fds;
    ~Closer() {
      for (const int fd : fds)
        if (fd >= 0) close(fd);
    }
  } closer{fds};
  for (int32_t i = 0; i < count; ++i) {
    const std::string path = std::string(host) + "/" + files[i].name;
    fds[size_t(i)] = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // The start-up reads them back: readable whatever the umask.
    if (fds[size_t(i)] >= 0 && vgw_keep_owner_access(fds[size_t(i)]) != 0) {
      const int e = errno;
      close(fds[size_t(i)]);
      fds[size_t(i)] = -1;
      (void)unlink(path.c_str());
      errno = e;
    }
    if (fds[size_t(i)] < 0) {
      const int e = errno;
      char windows[QDVGRAPH_WORK_PATH];
      vgk_workfile_path(files[i].name, windows);
      vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work file %s cannot be created", windows);
      note_work_failure(folder, e);
      close_all();
      *written = false;
      return true;
    }
  }
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    const char* p = reinterpret_cast<const char*>(files[i].data);
    size_t left = files[i].size;
    while (left > 0) {
      const ssize_t n = write(fds[size_t(i)], p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        note_work_failure(folder, errno);
        vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work file %s cannot be written", files[i].name);
        ok = false;
        break;
      }
      p += n;
      left -= size_t(n);
    }
  }
  errno = 0;
  const bool closed = close_all();
  if (ok && !closed) {
    note_work_failure(folder, errno);
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work files in %s cannot be written", folder.c_str());
  }
  *written = ok && closed;
  return true;
}

}  // namespace

int32_t QDIMPORT_make_stroktab(void) {
  SYS_workfile_forget();
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  const std::string folder = vgk_workdir();
  int made_error = 0;  // why the folders could not be made (their first failure other than "exists")
  {
    ImportGuard guard;
    if (guard.busy()) return 0;
    for (const char* dir : {kWorkRoot, folder.c_str()}) {
      if (SYS_file_mkdir(dir, 0) != 0 && made_error == 0 && errno != EEXIST) made_error = errno;
      mend_own_folder(dir);
    }
    hold_owner_marker(folder);
    sweep_stale_folders();
  }
  if (SYS_file_chkdir(folder.c_str(), 0) != 0) {
    note_work_failure(folder, made_error != 0 ? made_error : errno);
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work directory %s cannot be created", folder.c_str());
    return 0;
  }
  bool direct = false;
  if (write_work_files_direct(folder, files, count, &direct)) return direct ? 1 : 0;

  std::vector<SysFileOwner> open(static_cast<size_t>(count));
  auto close_all = [&open]() {
    bool ok = true;
    for (SysFileOwner& f : open)
      if (f != nullptr && SYS_file_close(f.release()) != 0) ok = false;
    return ok;
  };
  for (int32_t i = 0; i < count; ++i) {
    char path[QDVGRAPH_WORK_PATH];
    vgk_workfile_path(files[i].name, path);
    open[i].reset(SYS_file_open(path, "w+b", 0));
    if (open[i] == nullptr) {
      note_work_failure(folder, errno);
      vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work file %s cannot be created", path);
      close_all();
      return 0;
    }
  }
  bool written = true;
  for (int32_t i = 0; i < count && written; ++i) {
    const int32_t size = static_cast<int32_t>(files[i].size);
    if (SYS_file_write(open[i].get(), files[i].data, size) != size) {
      note_work_failure(folder, errno);
      vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work file %s cannot be written", files[i].name);
      written = false;
    }
  }
  errno = 0;
  const bool closed = close_all();
  if (written && !closed) {  // what the buffers held could not be written
    note_work_failure(folder, errno);
    vgw_trace_line(VGW_TRACE_STDOUT, "QDIMPORT: the work files in %s cannot be written", folder.c_str());
  }
  return written && closed ? 1 : 0;
}

int32_t QDIMPORT_delete_stroktab(void) {
  // The stroke reader holds the table in memory, so its file goes too (a
  // table that cannot be deleted is not reported); the folder goes with the
  // first make after the end of the process.
  char table[QDVGRAPH_WORK_PATH];
  vgk_workfile_path(VGK_WRK_STROKTAB, table);
  const std::string folder = vgk_workdir();
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  const std::vector<int32_t> present = builtin_present(folder);
  bool gone = true;
  for (int32_t i = 0; i < count; ++i) {
    char path[QDVGRAPH_WORK_PATH];
    vgk_workfile_path(files[i].name, path);
    // A file found by the listing but gone before its delete is gone too.
    if (!present[i] || SYS_file_delete(path, 0) == 0 || !file_present(path)) continue;
    if (upper(path) != upper(table)) gone = false;
  }
  return gone ? 0 : -1;
}
