// Per-thread last error, the handle table, Sleep, the home directory, the
// program's directory and the errno <-> Windows error translations of the
// platform layer.
//
// State: the handle table (process-wide, guarded by a mutex) and the
// thread-local last error.
#include "internal.h"
#include "files.h"
#include "tracelines.h"

#include <dirent.h>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

static thread_local DWORD t_last_error;

VGW_API DWORD GetLastError(void) { return t_last_error; }
VGW_API void SetLastError(DWORD code) { t_last_error = code; }

VGW_API void Sleep(DWORD ms) {
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

namespace vgw {

std::string home_path() {
  std::string h;
  if (const char* v = std::getenv("VG_HOME"); v && *v) {
    h = v;
  } else {
    const char* home = std::getenv("HOME");
    h = std::string(home && *home ? home : "/tmp") + "/.vortagraph";
  }
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

std::string home_dir() {
  std::string h = home_path();
  make_dirs(h, 0700);
  return h;
}

namespace {
std::mutex g_said_mu;
}  // namespace

void say_once(const std::string& text) {
  static auto* said = new std::set<std::string>();  // never destroyed
  std::lock_guard<std::mutex> lk(g_said_mu);
  if (said->count(text)) return;
  if (said->size() < 256) said->insert(text);
  vgw_trace_line(VGW_TRACE_STDERR, "%s", text.c_str());
}

namespace {

int refuse(const std::string& level, const std::string& why) {
  say_once("private folder " + level + " refused: " + why);
  return -1;
}

// A private folder that could not be opened or made (`step`) for the
// error `e`: a want of descriptors is the process's or the system's, no
// fault of the folder, left in errno for the caller to say as its cause
// (a line of the platform's own would come before the program's, without
// its name); any other error refuses it.
int refuse_for(const std::string& level, const char* step, int e) {
  if (e != EMFILE && e != ENFILE) return refuse(level, std::string("it ") + step + ": " + std::strerror(e));
  errno = e;
  return -1;
}

std::string mode_text(mode_t m) {
  char t[16];
  std::snprintf(t, sizeof t, "%04o", static_cast<unsigned>(m & 07777));
  return t;
}

// The folder private folders are made in, open: $XDG_RUNTIME_DIR when it is
// the user's own folder of mode 0700, else ${TMPDIR:-/tmp}, which others may
// write only when its sticky bit keeps them from removing or renaming what
// is not theirs. -1 (said) when there is none.
int open_private_base(std::string* at) {
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x == '/') {
    const int fd = open(x, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) == 0700) {
      *at = x;
      return fd;
    }
    if (fd >= 0) close(fd);
  }
  const char* t = std::getenv("TMPDIR");
  *at = t && *t ? t : "/tmp";
  while (at->size() > 1 && at->back() == '/') at->pop_back();
  const int fd = open(at->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return refuse_for(*at, "cannot be opened", errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int e = errno;
    close(fd);
    return refuse(*at, std::string("it cannot be read: ") + std::strerror(e));
  }
  const std::string why = shared_folder_fault(st);
  if (why.empty()) return fd;
  close(fd);
  return refuse(*at, why);
}

// The level `name` of the checked folder `dir` (at `at`), made with mode
// 0700 when missing and checked: a folder, no symbolic link, owned by the
// user, that no group or other may write. Its descriptor, or -1 (said).
int open_private_level(int dir, const std::string& at, const std::string& name) {
  const std::string level = at + "/" + name;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  int fd = openat(dir, name.c_str(), kFlags);
  if (fd < 0 && errno == ENOENT) {
    if (vgw_make_own_dir(dir, name.c_str(), 0700) != 0 && errno != EEXIST)
      return refuse_for(level, "cannot be made", errno);
    fd = openat(dir, name.c_str(), kFlags);
  }
  // What is wrong with the level, from its own status: "" when nothing.
  auto fault = [](const struct stat& st) -> std::string {
    if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    if (st.st_uid != geteuid())
      return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(geteuid());
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return "group or others may write it (mode " + mode_text(st.st_mode) + ")";
    return "";
  };
  struct stat st {};
  // A sound level that a run under a umask taking the owner's bits left
  // unreadable (an earlier version made it so) is mended: it is the user's
  // own folder of the system's.
  if (fd < 0 && errno == EACCES && fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && fault(st).empty()) {
    if (vgw_keep_owner_access_at(dir, name.c_str()) == 0) fd = openat(dir, name.c_str(), kFlags);
    else errno = EACCES;
  }
  if (fd < 0) {
    const int e = errno;
    std::string why;
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) why = fault(st);
    return why.empty() ? refuse_for(level, "cannot be opened", e) : refuse(level, why);
  }
  const std::string why = fstat(fd, &st) == 0 ? fault(st) : std::string("it cannot be read: ") + std::strerror(errno);
  if (why.empty()) return fd;
  close(fd);
  return refuse(level, why);
}

}  // namespace

std::string shared_folder_fault(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != geteuid() && st.st_uid != 0)
    return "it belongs to user " + std::to_string(st.st_uid) + ", neither to user " + std::to_string(geteuid()) +
           " nor to the system";
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
    return "others may write it and it has no sticky bit (mode " + mode_text(st.st_mode) + ")";
  return "";
}

int open_private_dir(const std::string& sub, std::string* path) {
  const std::string home = home_dir();
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : home) h = (h ^ c) * 1099511628211ull;
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
  std::vector<std::string> levels{"vortagraph-" + std::to_string(getuid()), hash};
  for (size_t at = 0; at <= sub.size();) {
    size_t next = sub.find('/', at);
    if (next == std::string::npos) next = sub.size();
    if (next > at) levels.push_back(sub.substr(at, next - at));
    at = next + 1;
  }
  std::string at;
  int fd = open_private_base(&at);
  for (const std::string& name : levels) {
    if (fd < 0) return -1;
    const int next = open_private_level(fd, at, name);
    const int e = errno;  // (a want of descriptors kept for the caller)
    close(fd);
    errno = e;
    fd = next;
    at += "/" + name;
  }
  if (fd >= 0) *path = at;
  return fd;
}

std::string exe_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string p(buf, static_cast<size_t>(n));
  return p.substr(0, p.rfind('/'));
}

int make_dirs(const std::string& path, unsigned mode) {
  if (path.empty()) return EINVAL;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(0, next);
    if (vgw_make_own_dir(AT_FDCWD, part.c_str(), mode) != 0 && errno != EEXIST) return errno;
    pos = next + 1;
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

// The owner's bits that the system needs of a file or folder of mode `mode`.
mode_t owner_bits(mode_t mode) { return S_ISDIR(mode) ? S_IRWXU : S_IRUSR | S_IWUSR; }

}  // namespace

namespace {
std::atomic<pid_t> g_pid{0};
}  // namespace

pid_t current_pid() {
  static const bool hooked = pthread_atfork(nullptr, nullptr, [] { g_pid = 0; }) == 0;
  (void)hooked;
  pid_t p = g_pid;
  if (p == 0) g_pid = p = getpid();
  return p;
}

bool changed_well_before(const struct timespec& changed, const struct timespec& now) {
  auto ns = [](const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; };
  constexpr long long kFineTickNs = 20'000'000;  // twice the tick of a file system clock that keeps fractions
  constexpr long long kCoarseTickNs = 2'000'000'000 + kFineTickNs;
  return ns(changed) + (changed.tv_nsec == 0 ? kCoarseTickNs : kFineTickNs) < ns(now);
}

int read_names(int fd, std::vector<std::string>* names) {
  alignas(8) char buf[32768];
  for (ssize_t got;;) {
    got = getdents64(fd, buf, sizeof buf);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
      at += e->d_reclen;
      names->emplace_back(e->d_name);
    }
  }
}

int list_names(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = read_names(fd, names);
  close(fd);
  return e;
}

DWORD errno_to_win(int e) {
  if (e == EACCES || e == EPERM || e == EROFS || e == ENOTDIR) drive_c_recheck();
  switch (e) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ERROR_DISK_FULL;  // no room for the write: a quota or file-size limit as a full disk
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBUSY:
    case ETXTBSY: return ERROR_BUSY;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EAGAIN: return ERROR_LOCK_VIOLATION;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ECHILD: return ERROR_WAIT_NO_CHILDREN;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    default: return ERROR_INVALID_FUNCTION;
  }
}

int win_to_errno(DWORD err) {
  switch (err) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MORE_FILES:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return ENOENT;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CANNOT_MAKE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_NOT_LOCKED:
    case ERROR_SHARING_VIOLATION: return EACCES;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_BROKEN_PIPE: return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WAIT_NO_CHILDREN: return ECHILD;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_BUSY: return EBUSY;
    case ERROR_DIRECTORY: return ENOTDIR;
    default:
      if (err >= ERROR_WRITE_PROTECT && err <= ERROR_SHARING_BUFFER_EXCEEDED) return EACCES;
      return EINVAL;
  }
}

namespace {
std::mutex g_handles_mu;
std::vector<std::shared_ptr<Object>>& handle_table() {
  static auto* t = new std::vector<std::shared_ptr<Object>>();  // never destroyed
  return *t;
}
size_t handle_index(HANDLE h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v == 0 || (v & 3) != 0) return SIZE_MAX;
  return v / 4 - 1;
}
}  // namespace

HANDLE handle_new(std::shared_ptr<Object> obj) {
  std::lock_guard<std::mutex> lk(g_handles_mu);
  auto& t = handle_table();
  size_t i = 0;
  while (i < t.size() && t[i]) ++i;
  if (i == t.size()) t.emplace_back();
  t[i] = std::move(obj);
  return reinterpret_cast<HANDLE>((i + 1) * 4);
}

std::shared_ptr<Object> handle_get_any(HANDLE h) {
  std::lock_guard<std::mutex> lk(g_handles_mu);
  auto& t = handle_table();
  size_t i = handle_index(h);
  if (i >= t.size() || !t[i]) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return t[i];
}

std::shared_ptr<Object> handle_get(HANDLE h, Kind kind) {
  auto o = handle_get_any(h);
  if (o && o->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return o;
}

bool handle_close(HANDLE h) {
  std::shared_ptr<Object> dying;
  {
    std::lock_guard<std::mutex> lk(g_handles_mu);
    auto& t = handle_table();
    size_t i = handle_index(h);
    if (i >= t.size() || !t[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    dying = std::move(t[i]);
    t[i].reset();
  }
  return true;  // the object is released outside the table lock
}

}  // namespace vgw

VGW_API BOOL CloseHandle(HANDLE h) {
  auto o = vgw::handle_get_any(h);
  if (!o || o->kind == vgw::Kind::Find) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  o.reset();
  return vgw::handle_close(h) ? TRUE : FALSE;
}

VGW_API int vgw_keep_owner_access(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  const mode_t want = vgw::owner_bits(st.st_mode);
  if ((st.st_mode & want) == want) return 0;
  return fchmod(fd, (st.st_mode & 07777) | want);
}

VGW_API int vgw_keep_owner_access_at(int at, const char* name) {
  struct stat st {};
  if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISLNK(st.st_mode)) {
    errno = ELOOP;
    return -1;
  }
  const mode_t want = vgw::owner_bits(st.st_mode);
  if ((st.st_mode & want) == want) return 0;
  const mode_t mode = (st.st_mode & 07777) | want;
  if (fchmodat(at, name, mode, AT_SYMLINK_NOFOLLOW) == 0) return 0;
  // Without /proc the C library cannot change a mode without following a
  // link: the entry was seen to be none just now.
  return errno == EOPNOTSUPP ? fchmodat(at, name, mode, 0) : -1;
}

VGW_API int vgw_make_own_dir(int at, const char* name, unsigned mode) {
  if (mkdirat(at, name, mode) != 0) return -1;
  if (vgw_keep_owner_access_at(at, name) == 0) return 0;
  const int e = errno;
  (void)unlinkat(at, name, AT_REMOVEDIR);  // made but not usable: not left behind
  errno = e;
  return -1;
}
