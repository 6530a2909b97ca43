// Files, directories, attributes, times and locks (Win32 names) and the core
// of the file layer shared with the C run-time stand-ins.
//
// State: the registry of C run-time descriptors (fd -> FdState) behind a
// mutex; file handles live in the handle table (internal.h).
// Invariants: see fileio.h.
#include "files.h"

#include "fileio.h"
#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>

namespace vgw {

namespace {

constexpr off_t kShareBase = off_t(1) << 62;
constexpr const char* kAttrName = "user.vg.attr";
constexpr DWORD kKeptAttrs = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_COMPRESSED;

bool ofd_lock(int fd, short type, off_t start, off_t len, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The type of a lock another description holds that conflicts with `type`
// over the range (F_UNLCK when none).
short ofd_conflicting(int fd, short type, off_t start, off_t len) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return F_UNLCK;
  return fl.l_type;
}

// True when another description holds a lock conflicting with `type`.
bool ofd_conflict(int fd, short type, off_t start, off_t len) {
  return ofd_conflicting(fd, type, start, len) != F_UNLCK;
}

// Sharing markers from kShareBase on: the guard that makes the check and the
// record of an open one step, then "has read/write/delete access" and "denies
// read/write/delete", which each open read-locks as it has or denies them.
// The markers an open checks come first, those it holds last, so that the
// usual opens (reading, writing or both, sharing reading and writing) check
// one span next to the guard and hold one run.
constexpr int kGuardAt = 0;
constexpr int kHasAt[3] = {6, 4, 2};   // read, write, delete
constexpr int kDenyAt[3] = {3, 1, 5};  // read, write, delete
constexpr int kMarkers = 7;

// Locks each run of the set bits of `bytes` (markers) as `type`, the run
// holding the highest byte first.
void lock_runs(int fd, unsigned bytes, short type) {
  for (int e = kMarkers - 1; e >= 0;) {
    if (!(bytes & (1u << e))) {
      --e;
      continue;
    }
    int b = e;
    while (b > 0 && (bytes & (1u << (b - 1)))) --b;
    ofd_lock(fd, type, kShareBase + b, e - b + 1, false);
    e = b - 1;
  }
}

// Checks and records the sharing of a new open of fd.
//
// An open first tries to write-lock the guard together with every marker up
// to the last one it checks: that succeeds only when no other open holds any
// of them, so nothing conflicts and no other open is checking. It then
// read-locks the markers it holds and unlocks the rest, the guard last.
// Otherwise (other opens hold markers there, or one is checking, or the
// descriptor is read-only and can take no write lock) it waits for the guard
// and tests the markers. A descriptor opened for reading only takes the
// guard as a read lock: it still waits for an open that holds it for writing.
// Write locks on markers are thus only ever held, briefly, with the guard.
bool share_enter(int fd, DWORD access, DWORD share) {
  // The markers that must be free of other opens' locks, and the markers
  // this open holds, as bit sets of the bytes.
  unsigned check = 0, hold = 0;
  for (int a = 0; a < 3; ++a) {
    DWORD bit = 1u << a;  // kRead, kWrite, kDelete and FILE_SHARE_READ, _WRITE, _DELETE line up
    if (access & bit) {
      check |= 1u << kDenyAt[a];
      hold |= 1u << kHasAt[a];
    }
    if (!(share & bit)) {
      check |= 1u << kHasAt[a];
      hold |= 1u << kDenyAt[a];
    }
  }
  const int last = check ? 31 - __builtin_clz(check) : kGuardAt;
  const unsigned probe = (2u << last) - 1;  // the guard and every marker up to the last checked
  if (ofd_lock(fd, F_WRLCK, kShareBase, last + 1, false)) {
    lock_runs(fd, hold, F_RDLCK);
    lock_runs(fd, probe & ~hold, F_UNLCK);  // the guard's run last
    return true;
  }
  if (!ofd_lock(fd, F_WRLCK, kShareBase + kGuardAt, 1, true) && errno == EBADF)
    ofd_lock(fd, F_RDLCK, kShareBase + kGuardAt, 1, true);
  // One test over the span of the markers to check; only when some other
  // open holds a marker in it are they tested one by one.
  bool ok = true;
  if (check) {
    const int lo = __builtin_ctz(check);
    if (ofd_conflict(fd, F_WRLCK, kShareBase + lo, last - lo + 1))
      for (int b = lo; b <= last && ok; ++b)
        if ((check & (1u << b)) && ofd_conflict(fd, F_WRLCK, kShareBase + b, 1)) ok = false;
  }
  if (ok) lock_runs(fd, hold, F_RDLCK);
  ofd_lock(fd, F_UNLCK, kShareBase + kGuardAt, 1, false);
  return ok;
}

std::string parent_of(const std::string& host) {
  size_t s = host.rfind('/');
  if (s == std::string::npos) return ".";
  return s == 0 ? "/" : host.substr(0, s);
}

bool stored_attrs(const std::string& host, DWORD* out) {
  uint32_t v = 0;
  if (getxattr(host.c_str(), kAttrName, &v, sizeof v) != sizeof v) return false;
  *out = v;
  return true;
}

// The stored attributes of files and folders unchanged for a while, by path.
// Storing attributes moves a file's status-change time, and once that time
// lies well back any later change moves it again (changed_well_before): an
// entry whose file still has its device, inode and status-change time holds
// what the store would give. A link's own status says nothing of its
// target's attributes, so links are not kept.
struct KeptAttrs {
  dev_t dev;
  ino_t ino;
  struct timespec ctime;
  bool stored;
  DWORD attrs;
};
std::mutex g_kept_attrs_mu;
std::unordered_map<std::string, KeptAttrs> g_kept_attrs;
constexpr size_t kKeptAttrsMax = 1024;

bool same_file(const KeptAttrs& k, const struct stat& st) {
  return k.dev == st.st_dev && k.ino == st.st_ino && k.ctime.tv_sec == st.st_ctim.tv_sec &&
         k.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

// stored_attrs of the file whose status is st, from what was kept when the
// file has not changed since.
bool stored_attrs_of(const std::string& host, const struct stat& st, DWORD* out) {
  const bool keepable = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
  if (keepable) {
    std::lock_guard<std::mutex> lock(g_kept_attrs_mu);
    auto it = g_kept_attrs.find(host);
    if (it != g_kept_attrs.end() && same_file(it->second, st)) {
      if (it->second.stored) *out = it->second.attrs;
      return it->second.stored;
    }
  }
  struct timespec now {};
  const bool old = keepable && clock_gettime(CLOCK_REALTIME, &now) == 0 && changed_well_before(st.st_ctim, now);
  DWORD a = 0;
  const bool stored = stored_attrs(host, &a);
  if (stored) *out = a;
  if (!old || (!stored && errno != ENODATA)) return stored;  // only a clear answer is kept
  std::lock_guard<std::mutex> lock(g_kept_attrs_mu);
  if (g_kept_attrs.size() >= kKeptAttrsMax) g_kept_attrs.clear();
  g_kept_attrs[host] = KeptAttrs{st.st_dev, st.st_ino, st.st_ctim, stored, a};
  return stored;
}

void forget_kept_attrs(const std::string& host) {
  std::lock_guard<std::mutex> lock(g_kept_attrs_mu);
  g_kept_attrs.erase(host);
}

}  // namespace

FdState::~FdState() {
  if (fd >= 0) {
    if (delete_on_close) unlink(host.c_str());
    close(fd);
  }
}

DWORD missing_error(const std::string& host) {
  struct stat st;
  std::string p = parent_of(host);
  if (stat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    drive_c_recheck();
    return ERROR_PATH_NOT_FOUND;
  }
  return ERROR_FILE_NOT_FOUND;
}

DWORD known_missing(const Resolved& r) {
  if (r.absent) return ERROR_FILE_NOT_FOUND;
  if (!r.no_folder) return 0;
  drive_c_recheck();  // as missing_error does for a missing folder
  return ERROR_PATH_NOT_FOUND;
}

DWORD attrs_of(const std::string& host, const struct stat& st) {
  DWORD a = 0;
  if (!stored_attrs_of(host, st, &a)) a = S_ISDIR(st.st_mode) ? 0 : FILE_ATTRIBUTE_ARCHIVE;
  a &= kKeptAttrs;
  if (!(st.st_mode & 0222)) a |= FILE_ATTRIBUTE_READONLY;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

bool attrs_set(const std::string& host, DWORD attrs) {
  forget_kept_attrs(host);
  uint32_t v = attrs & kKeptAttrs;
  if (setxattr(host.c_str(), kAttrName, &v, sizeof v, 0) != 0) {
    // Without extended attributes only read-only (the mode bits) and archive
    // (the default) can be kept.
    if (errno != ENOTSUP || (v & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE))) return false;
  }
  struct stat st;
  if (stat(host.c_str(), &st) == 0) {  // mirror read-only into the mode for other programs
    mode_t m = st.st_mode & 07777;
    mode_t want = (v & FILE_ATTRIBUTE_READONLY) ? (m & ~mode_t(0222)) : (m | 0200);
    if (want != m) chmod(host.c_str(), want);
  }
  return true;
}

bool is_readonly(const std::string& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  return (attrs_of(host, st) & FILE_ATTRIBUTE_READONLY) != 0;
}

bool is_readonly(const Resolved& r) {
  return r.seen ? (attrs_of(r.host, r.st) & FILE_ATTRIBUTE_READONLY) != 0 : is_readonly(r.host);
}

bool delete_denied(const std::string& host) {
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A write lock there is an open in the middle of its check: once it holds
  // the markers it keeps, they are looked at again.
  short held;
  while ((held = ofd_conflicting(fd, F_WRLCK, kShareBase + kDenyAt[2], 1)) == F_WRLCK &&
         ofd_lock(fd, F_RDLCK, kShareBase + kGuardAt, 1, true))
    ofd_lock(fd, F_UNLCK, kShareBase + kGuardAt, 1, false);
  close(fd);
  return held != F_UNLCK;
}

namespace {

// Whether an open may go on: not for a pipe or a socket, which no Windows
// path names and whose reads would wait for a peer (a drawing read from one
// would hang the import). Devices stay openable (a full device stands for a
// full disk).
bool openable(const struct stat& st) { return !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode); }

// An open of an existing file that only reads (or asks for no data access),
// of a path whose status the walk did not read: the open itself tells what a
// status read first would (a directory never opens for writing, and nothing
// else is checked of an existing file opened so). The descriptor, or -1 when
// the open did not succeed: the caller then goes the full way, status first,
// so every failure is answered as before.
int open_existing_for_reading(const Resolved& r, const OpenRequest& req) {
  if (r.seen || r.absent || r.no_folder || (req.access & (kWrite | kDelete)) || req.delete_on_close ||
      (req.disposition != OPEN_EXISTING && req.disposition != OPEN_ALWAYS))
    return -1;
  // Without waiting: a pipe opened for reading alone would wait for a writer
  // before it could be refused.
  int fd = open(r.host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY))
    fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !openable(st))) {
    close(fd);  // the full way answers it
    return -1;
  }
  return fd;  // no waiting asked: nothing a file or a folder does waits anyway
}

}  // namespace

std::shared_ptr<FdState> open_path(const Resolved& r, const OpenRequest& req, DWORD* err, bool* existed) {
  *err = 0;
  if (const int fd = open_existing_for_reading(r, req); fd >= 0) {
    auto s = std::make_shared<FdState>();
    s->fd = fd;
    s->pos = 0;
    s->access = req.access;
    s->host = r.host;
    if (existed) *existed = true;
    if (!share_enter(fd, req.access, req.share)) {
      *err = ERROR_SHARING_VIOLATION;
      return nullptr;  // s closes fd
    }
    return s;
  }
  struct stat st = r.st;
  const bool gone = !r.seen && (r.absent || r.no_folder);  // known_missing answers
  bool exists = r.seen || (!gone && stat(r.host.c_str(), &st) == 0);
  if (gone) errno = ENOENT;
  if (existed) *existed = exists;
  DWORD disp = req.disposition;
  if (disp < CREATE_NEW || disp > TRUNCATE_EXISTING) {
    *err = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (!exists) {
    if (errno != ENOENT && errno != ENOTDIR) {
      *err = errno_to_win(errno);
      return nullptr;
    }
    DWORD miss = gone ? known_missing(r) : missing_error(r.host);
    if (miss == ERROR_PATH_NOT_FOUND || disp == OPEN_EXISTING || disp == TRUNCATE_EXISTING) {
      *err = miss;
      return nullptr;
    }
  } else if (disp == CREATE_NEW) {
    *err = ERROR_FILE_EXISTS;
    return nullptr;
  }
  if (exists && !openable(st)) {
    *err = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  bool is_dir = exists && S_ISDIR(st.st_mode);
  if (is_dir && !req.dir_ok) {
    *err = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  bool truncating = exists && (disp == CREATE_ALWAYS || disp == TRUNCATE_EXISTING);
  bool writing = (req.access & (kWrite | kDelete)) || !exists || truncating || req.delete_on_close;
  if (writing && r.readonly) {
    *err = r.readonly_error;
    return nullptr;
  }
  if (exists && (req.access & kWrite || truncating) && (attrs_of(r.host, st) & FILE_ATTRIBUTE_READONLY)) {
    *err = ERROR_ACCESS_DENIED;
    return nullptr;
  }

  int fd;
  bool created = false;
  bool fresh = false;  // made by this open, so it has no stored attributes yet
  if (is_dir) {
    fd = open(r.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } else if (!exists) {
    fd = open(r.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    fresh = fd >= 0;
    // Its owner reads and writes it, as on the original system, whatever the
    // umask took (read-only is the attribute's to say, below).
    if (fresh && vgw_keep_owner_access(fd) != 0) {
      const int e = errno;
      close(fd);
      unlink(r.host.c_str());
      *err = errno_to_win(e);
      return nullptr;
    }
    if (fd < 0 && errno == EEXIST && disp != CREATE_NEW) fd = open(r.host.c_str(), O_RDWR | O_CLOEXEC);
    created = fd >= 0;
    if (fd < 0 && errno == EEXIST) {
      *err = ERROR_FILE_EXISTS;
      return nullptr;
    }
  } else {
    fd = open(r.host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ETXTBSY) && !(req.access & kWrite) && !truncating)
      fd = open(r.host.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    *err = errno_to_win(errno);
    if (*err == ERROR_FILE_NOT_FOUND) *err = missing_error(r.host);
    return nullptr;
  }
  // Made by another open between the look and this one: it was there.
  if (existed && created && !fresh) *existed = true;
  std::shared_ptr<FdState> s;
  try {
    s = std::make_shared<FdState>();
  } catch (...) {  // an open that cannot complete leaves no file it made
    close(fd);
    if (fresh) unlink(r.host.c_str());
    throw;
  }
  s->fd = fd;
  s->pos = 0;  // a new description starts at the beginning
  s->access = req.access;
  s->is_dir = is_dir;
  try {
    s->host = r.host;
  } catch (...) {
    if (fresh) unlink(r.host.c_str());
    throw;  // s closes fd
  }
  if (!share_enter(fd, req.access, req.share)) {
    if (created) unlink(r.host.c_str());
    *err = ERROR_SHARING_VIOLATION;
    return nullptr;  // s closes fd
  }
  if (truncating && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    *err = errno_to_win(errno);
    return nullptr;
  }
  if (created || (exists && disp == CREATE_ALWAYS)) {
    DWORD a = (req.new_attrs & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) |
              FILE_ATTRIBUTE_ARCHIVE;
    DWORD cur = 0;
    // A file made without stored attributes reads as archive already, and
    // its mode says "not read-only" since it was made.
    if (created) {
      if (!fresh || a != FILE_ATTRIBUTE_ARCHIVE) attrs_set(r.host, a);
    } else if (stored_attrs(r.host, &cur) && !(cur & FILE_ATTRIBUTE_ARCHIVE)) {
      attrs_set(r.host, cur | a);
    }
  }
  s->delete_on_close = req.delete_on_close;
  return s;
}

namespace {

off_t seek_held(FdState& s, off_t off, int whence) {
  if (whence == SEEK_CUR && s.pos >= 0) {
    if (__builtin_add_overflow(s.pos, off, &off)) {
      errno = EINVAL;
      return -1;
    }
    whence = SEEK_SET;
  }
  if (whence == SEEK_SET) {
    if (off < 0) {
      errno = EINVAL;
      return -1;
    }
    if (off == s.pos) return off;
  }
  const off_t r = lseek(s.fd, off, whence);
  if (r >= 0) s.pos = r;  // a failed move leaves the offset where it was
  return r;
}

}  // namespace

off_t fd_seek(FdState& s, off_t off, int whence) {
  std::lock_guard<std::mutex> lk(s.mu);
  return seek_held(s, off, whence);
}

DWORD fd_read(FdState& s, void* buf, size_t n, size_t* got) {
  *got = 0;
  if (!(s.access & kRead)) return ERROR_ACCESS_DENIED;
  if (n == 0) return 0;
  std::lock_guard<std::mutex> lk(s.mu);
  off_t pos = seek_held(s, 0, SEEK_CUR);
  if (pos >= 0 && ofd_conflict(s.fd, F_RDLCK, pos, static_cast<off_t>(n))) return ERROR_LOCK_VIOLATION;
  ssize_t r;
  do r = read(s.fd, buf, n);
  while (r < 0 && errno == EINTR);
  if (r < 0) {
    s.pos = -1;
    return errno_to_win(errno);
  }
  *got = static_cast<size_t>(r);
  s.pos = pos >= 0 ? pos + r : -1;
  return 0;
}

DWORD fd_write(FdState& s, const void* buf, size_t n, size_t* put) {
  *put = 0;
  if (!(s.access & kWrite)) return ERROR_ACCESS_DENIED;
  if (n == 0) return 0;
  std::lock_guard<std::mutex> lk(s.mu);
  off_t pos = s.append ? seek_held(s, 0, SEEK_END) : seek_held(s, 0, SEEK_CUR);
  if (pos >= 0 && ofd_conflict(s.fd, F_WRLCK, pos, static_cast<off_t>(n))) return ERROR_LOCK_VIOLATION;
  s.pos = -1;  // known again once the whole write is done
  auto p = static_cast<const char*>(buf);
  while (*put < n) {
    ssize_t w = write(s.fd, p + *put, n - *put);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno_to_win(errno);
    }
    if (w == 0) return ERROR_DISK_FULL;
    *put += static_cast<size_t>(w);
  }
  if (pos >= 0) s.pos = pos + static_cast<off_t>(n);
  return 0;
}

DWORD fd_lock(FdState& s, off_t start, off_t len) {
  if (start < 0 || len < 0 || start + len > kShareBase) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lk(s.mu);
  if (len == 0) {  // an empty range locks nothing but is remembered for its unlock
    s.locks.emplace_back(start, 0);
    return 0;
  }
  for (auto& [b, l] : s.locks)
    if (start < b + l && b < start + len) return ERROR_LOCK_VIOLATION;
  // Room for the record first: a lock taken is always recorded, so that its
  // unlock finds it.
  s.locks.reserve(s.locks.size() + 1);
  if (!ofd_lock(s.fd, F_WRLCK, start, len, false)) {
    // A read-only descriptor cannot hold a write lock: a read lock still
    // keeps every other lock out of the range.
    if (errno == EBADF && ofd_lock(s.fd, F_RDLCK, start, len, false) && !ofd_conflict(s.fd, F_WRLCK, start, len)) {
      s.locks.emplace_back(start, len);
      return 0;
    }
    if (errno == EBADF) ofd_lock(s.fd, F_UNLCK, start, len, false);
    return ERROR_LOCK_VIOLATION;
  }
  s.locks.emplace_back(start, len);
  return 0;
}

DWORD fd_unlock(FdState& s, off_t start, off_t len) {
  std::lock_guard<std::mutex> lk(s.mu);
  auto it = std::find(s.locks.begin(), s.locks.end(), std::make_pair(start, len));
  if (it == s.locks.end()) return ERROR_NOT_LOCKED;
  s.locks.erase(it);
  if (len > 0) ofd_lock(s.fd, F_UNLCK, start, len, false);  // ranges never overlap, so no other lock is touched
  return 0;
}

FILETIME to_filetime(const struct timespec& ts) {
  int64_t t = (static_cast<int64_t>(ts.tv_sec) + 11644473600LL) * 10000000LL + ts.tv_nsec / 100;
  if (t < 0) t = 0;
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFF), static_cast<DWORD>(static_cast<uint64_t>(t) >> 32)};
}

struct timespec from_filetime(const FILETIME& ft) {
  int64_t t = static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(t / 10000000LL - 11644473600LL);
  ts.tv_nsec = static_cast<long>(t % 10000000LL) * 100;
  return ts;
}

namespace {
std::mutex g_fd_mu;
std::map<int, std::shared_ptr<FdState>>& fd_table() {
  static auto* m = new std::map<int, std::shared_ptr<FdState>>();
  return *m;
}
}  // namespace

std::shared_ptr<FdState> fd_get(int fd) {
  std::lock_guard<std::mutex> lk(g_fd_mu);
  auto it = fd_table().find(fd);
  return it == fd_table().end() ? nullptr : it->second;
}

void fd_put(const std::shared_ptr<FdState>& s) {
  std::lock_guard<std::mutex> lk(g_fd_mu);
  fd_table()[s->fd] = s;
}

std::shared_ptr<FdState> fd_take(int fd) {
  std::lock_guard<std::mutex> lk(g_fd_mu);
  auto it = fd_table().find(fd);
  if (it == fd_table().end()) return nullptr;
  auto s = it->second;
  fd_table().erase(it);
  return s;
}

}  // namespace vgw

// ---- Win32 file functions ---------------------------------------------------

namespace {

struct FileObject : vgw::Object {
  FileObject() : vgw::Object(vgw::Kind::File) {}
  std::shared_ptr<vgw::FdState> st;
};

struct FindObject : vgw::Object {
  FindObject() : vgw::Object(vgw::Kind::Find) {}
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

std::shared_ptr<vgw::FdState> file_of(HANDLE h) {
  auto o = vgw::handle_as<FileObject>(h, vgw::Kind::File);
  return o ? o->st : nullptr;
}

BOOL fail(DWORD e) {
  SetLastError(e);
  return FALSE;
}

bool resolve_or_fail(LPCSTR path, vgw::Resolved* r) {
  if (DWORD e = vgw::resolve(path, r)) {
    SetLastError(e);
    return false;
  }
  return true;
}

// The same for a call that writes, makes, deletes or renames what the path
// names: a held entry is refused (vgw::resolve_to_change).
bool resolve_to_change_or_fail(LPCSTR path, vgw::Resolved* r) {
  if (DWORD e = vgw::resolve_to_change(path, r)) {
    SetLastError(e);
    return false;
  }
  return true;
}

DWORD access_bits(DWORD desired) {
  DWORD a = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA)) a |= vgw::kRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) a |= vgw::kWrite;
  if (desired & (DELETE | GENERIC_ALL)) a |= vgw::kDelete;
  return a;
}

void fill_find(WIN32_FIND_DATAA& d, const char* name, const struct stat& st, const std::string& host) {
  std::memset(&d, 0, sizeof d);
  d.dwFileAttributes = vgw::attrs_of(host, st);
  d.ftCreationTime = vgw::to_filetime(st.st_ctim);
  d.ftLastAccessTime = vgw::to_filetime(st.st_atim);
  d.ftLastWriteTime = vgw::to_filetime(st.st_mtim);
  uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  d.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  d.nFileSizeLow = static_cast<DWORD>(size);
  std::snprintf(d.cFileName, sizeof d.cFileName, "%s", name);
}

// Splits the text into characters (a double-byte pair is one).
std::vector<std::string> chars_of(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (vgw::is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) {
      out.push_back(s.substr(i, 2));
      ++i;
    } else {
      out.push_back(s.substr(i, 1));
    }
  }
  return out;
}

bool wild_match(const std::vector<std::string>& p, size_t pi, const std::vector<std::string>& n, size_t ni) {
  while (pi < p.size()) {
    if (p[pi] == "*") {
      while (pi < p.size() && p[pi] == "*") ++pi;
      if (pi == p.size()) return true;
      for (size_t k = ni; k <= n.size(); ++k)
        if (wild_match(p, pi, n, k)) return true;
      return false;
    }
    if (ni == n.size()) return false;
    if (p[pi] != "?" && vgw::fold_name(p[pi]) != vgw::fold_name(n[ni])) return false;
    ++pi;
    ++ni;
  }
  return ni == n.size();
}

}  // namespace

namespace vgw {
std::shared_ptr<FdState> file_state(HANDLE h) { return file_of(h); }

// Windows-style wildcard match without ASCII case ("*.*" is every name).
bool wildcard_match(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;
  if (pattern.size() >= 2 && pattern.back() == '.' && pattern.find('.') == pattern.size() - 1 &&
      name.find('.') == std::string::npos)
    return wild_match(chars_of(pattern.substr(0, pattern.size() - 1)), 0, chars_of(name), 0);
  return wild_match(chars_of(pattern), 0, chars_of(name), 0);
}
}  // namespace vgw

VGW_API HANDLE CreateFileA(LPCSTR name, DWORD desired, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disp, DWORD flags,
                           HANDLE) {
  vgw::OpenRequest req;
  req.access = access_bits(desired);
  req.share = share & 7;
  req.disposition = disp;
  req.new_attrs = flags & 0xFFFF;
  req.dir_ok = (flags & FILE_FLAG_BACKUP_SEMANTICS) != 0;
  req.delete_on_close = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  if (req.delete_on_close) req.access |= vgw::kDelete;
  // Only an open that reads an existing file reaches a held entry.
  const bool reads = !(req.access & (vgw::kWrite | vgw::kDelete)) && disp == OPEN_EXISTING;
  vgw::Resolved r;
  if (!(reads ? resolve_or_fail(name, &r) : resolve_to_change_or_fail(name, &r))) return INVALID_HANDLE_VALUE;
  DWORD err;
  bool existed = false;
  auto st = vgw::open_path(r, req, &err, &existed);
  if (!st) {
    SetLastError(err);
    return INVALID_HANDLE_VALUE;
  }
  st->append = (desired & FILE_APPEND_DATA) && !(desired & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL));
  HANDLE h = nullptr;
  try {
    auto o = std::make_shared<FileObject>();
    o->st = st;
    h = vgw::handle_new(o);
  } catch (...) {  // an open that cannot complete leaves no file it made
    if (!existed) unlink(st->host.c_str());
    throw;
  }
  SetLastError(existed && (disp == CREATE_ALWAYS || disp == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

VGW_API BOOL ReadFile(HANDLE h, LPVOID buf, DWORD n, LPDWORD got, void* ov) {
  if (got) *got = 0;
  auto st = file_of(h);
  if (!st) return FALSE;
  if (ov || (!buf && n)) return fail(ERROR_INVALID_PARAMETER);
  size_t g = 0;
  if (DWORD e = vgw::fd_read(*st, buf, n, &g)) return fail(e);
  if (got) *got = static_cast<DWORD>(g);
  return TRUE;
}

VGW_API BOOL WriteFile(HANDLE h, LPCVOID buf, DWORD n, LPDWORD put, void* ov) {
  if (put) *put = 0;
  auto st = file_of(h);
  if (!st) return FALSE;
  if (ov || (!buf && n)) return fail(ERROR_INVALID_PARAMETER);
  size_t p = 0;
  DWORD e = vgw::fd_write(*st, buf, n, &p);
  if (put) *put = static_cast<DWORD>(p);
  return e ? fail(e) : TRUE;
}

VGW_API DWORD SetFilePointer(HANDLE h, LONG lo, LONG* hi, DWORD method) {
  auto st = file_of(h);
  if (!st) return INVALID_SET_FILE_POINTER;
  int64_t off = hi ? (static_cast<int64_t>(*hi) << 32) | static_cast<uint32_t>(lo) : lo;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  off_t pos = vgw::fd_seek(*st, off, whence);
  if (pos < 0) {
    SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : vgw::errno_to_win(errno));
    return INVALID_SET_FILE_POINTER;
  }
  if (hi) *hi = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  SetLastError(0);
  return static_cast<DWORD>(pos);
}

VGW_API DWORD GetFileSize(HANDLE h, LPDWORD hi) {
  auto st = file_of(h);
  if (!st) return INVALID_FILE_SIZE;
  struct stat s;
  if (fstat(st->fd, &s) != 0) {
    SetLastError(vgw::errno_to_win(errno));
    return INVALID_FILE_SIZE;
  }
  if (hi) *hi = static_cast<DWORD>(static_cast<uint64_t>(s.st_size) >> 32);
  SetLastError(0);
  return static_cast<DWORD>(s.st_size);
}

VGW_API BOOL SetEndOfFile(HANDLE h) {
  auto st = file_of(h);
  if (!st) return FALSE;
  if (!(st->access & vgw::kWrite)) return fail(ERROR_ACCESS_DENIED);
  if (ftruncate(st->fd, vgw::fd_tell(*st)) != 0) return fail(vgw::errno_to_win(errno));
  return TRUE;
}

VGW_API BOOL FlushFileBuffers(HANDLE h) {
  auto st = file_of(h);
  if (!st) return FALSE;
  return fsync(st->fd) == 0 || errno == EINVAL ? TRUE : fail(vgw::errno_to_win(errno));
}

VGW_API BOOL GetFileTime(HANDLE h, LPFILETIME c, LPFILETIME a, LPFILETIME w) {
  auto st = file_of(h);
  if (!st) return FALSE;
  struct stat s;
  if (fstat(st->fd, &s) != 0) return fail(vgw::errno_to_win(errno));
  if (c) *c = vgw::to_filetime(s.st_ctim);
  if (a) *a = vgw::to_filetime(s.st_atim);
  if (w) *w = vgw::to_filetime(s.st_mtim);
  return TRUE;
}

VGW_API BOOL SetFileTime(HANDLE h, const FILETIME*, const FILETIME* a, const FILETIME* w) {
  auto st = file_of(h);
  if (!st) return FALSE;
  struct timespec ts[2];
  ts[0] = a ? vgw::from_filetime(*a) : timespec{0, UTIME_OMIT};
  ts[1] = w ? vgw::from_filetime(*w) : timespec{0, UTIME_OMIT};
  if (futimens(st->fd, ts) != 0) return fail(vgw::errno_to_win(errno));
  return TRUE;
}

static off_t join64(DWORD lo, DWORD hi) { return static_cast<off_t>((static_cast<uint64_t>(hi) << 32) | lo); }

VGW_API BOOL LockFile(HANDLE h, DWORD ol, DWORD oh, DWORD nl, DWORD nh) {
  auto st = file_of(h);
  if (!st) return FALSE;
  DWORD e = vgw::fd_lock(*st, join64(ol, oh), join64(nl, nh));
  return e ? fail(e) : TRUE;
}

VGW_API BOOL UnlockFile(HANDLE h, DWORD ol, DWORD oh, DWORD nl, DWORD nh) {
  auto st = file_of(h);
  if (!st) return FALSE;
  DWORD e = vgw::fd_unlock(*st, join64(ol, oh), join64(nl, nh));
  return e ? fail(e) : TRUE;
}

VGW_API BOOL DeleteFileA(LPCSTR name) {
  vgw::Resolved r;
  if (!resolve_to_change_or_fail(name, &r)) return FALSE;
  struct stat st = r.st;
  const DWORD known = r.seen ? 0 : vgw::known_missing(r);
  if (!r.seen && (known || lstat(r.host.c_str(), &st) != 0)) return fail(known ? known : vgw::missing_error(r.host));
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (r.readonly) return fail(r.readonly_error);
  if (vgw::is_readonly(r)) return fail(ERROR_ACCESS_DENIED);
  if (vgw::delete_denied(r.host)) return fail(ERROR_SHARING_VIOLATION);
  if (unlink(r.host.c_str()) != 0) return fail(vgw::errno_to_win(errno));
  return TRUE;
}

// Final host path of a rename target: an existing entry found without case
// that is the source itself is renamed to the new spelling.
static std::string target_host(const vgw::Resolved& from, const vgw::Resolved& to, bool* same) {
  struct stat a, b;
  *same = lstat(from.host.c_str(), &a) == 0 && lstat(to.host.c_str(), &b) == 0 && a.st_ino == b.st_ino &&
          a.st_dev == b.st_dev;
  if (!*same) return to.host;
  size_t ws = to.win.find_last_of("\\/");
  size_t hs = to.host.rfind('/');
  return to.host.substr(0, hs + 1) + to.win.substr(ws + 1);
}

namespace {

// Flushes a file or a folder of the host to the disk (0 or the errno); a file
// system that cannot flush (EINVAL) has nothing to flush.
int sync_host(const std::string& host) {
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
  close(fd);
  return rc;
}

std::string host_folder(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : host.substr(0, slash);
}

BOOL move_file(LPCSTR from, LPCSTR to, DWORD flags, std::string* src, std::string* dst);

}  // namespace

VGW_API BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  std::string src, dst;
  if (!move_file(from, to, flags, &src, &dst)) return FALSE;
  if (!(flags & MOVEFILE_WRITE_THROUGH)) return TRUE;
  int e = 0;
  if (flags & MOVEFILE_COPY_ALLOWED) e = sync_host(dst);  // a copy across volumes
  if (e == 0) e = sync_host(host_folder(dst));
  if (e == 0 && host_folder(src) != host_folder(dst)) e = sync_host(host_folder(src));
  return e == 0 ? TRUE : fail(vgw::errno_to_win(e));
}

namespace {

// MoveFileExA without the flush; the host paths of both names.
BOOL move_file(LPCSTR from, LPCSTR to, DWORD flags, std::string* src, std::string* dst) {
  vgw::Resolved a, b;
  if (!resolve_to_change_or_fail(from, &a) || !resolve_to_change_or_fail(to, &b)) return FALSE;
  struct stat st;
  if (lstat(a.host.c_str(), &st) != 0) return fail(vgw::missing_error(a.host));
  if (a.readonly) return fail(a.readonly_error);
  if (b.readonly) return fail(b.readonly_error);
  if (!S_ISDIR(st.st_mode) && vgw::delete_denied(a.host)) return fail(ERROR_SHARING_VIOLATION);
  bool same = false;
  std::string dest = target_host(a, b, &same);
  *src = a.host;
  *dst = dest;
  struct stat ds;
  bool dest_exists = !same && lstat(dest.c_str(), &ds) == 0;
  if (dest_exists) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING) || S_ISDIR(ds.st_mode) || S_ISDIR(st.st_mode))
      return fail(ERROR_FILE_EXISTS);
    if (vgw::is_readonly(dest)) return fail(ERROR_ACCESS_DENIED);
    if (vgw::delete_denied(dest)) return fail(ERROR_SHARING_VIOLATION);
    if (rename(a.host.c_str(), dest.c_str()) != 0) return fail(vgw::errno_to_win(errno));
    return TRUE;
  }
  if (vgw::missing_error(dest) == ERROR_PATH_NOT_FOUND) return fail(ERROR_PATH_NOT_FOUND);
  int rc = same ? rename(a.host.c_str(), dest.c_str())
                : renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE);
  if (rc != 0) {
    if (errno == EEXIST) return fail(ERROR_FILE_EXISTS);
    if (errno == EXDEV && !S_ISDIR(st.st_mode) && (flags & MOVEFILE_COPY_ALLOWED)) {
      if (!CopyFileA(from, to, TRUE)) return FALSE;
      return DeleteFileA(from);
    }
    return fail(vgw::errno_to_win(errno));
  }
  return TRUE;
}

}  // namespace

VGW_API BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

VGW_API BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
  HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return FALSE;
  DWORD attrs = GetFileAttributesA(from);
  HANDLE out = CreateFileA(to, GENERIC_WRITE, 0, nullptr, failIfExists ? CREATE_NEW : CREATE_ALWAYS,
                           attrs & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    CloseHandle(in);
    return fail(e);
  }
  char buf[65536];
  BOOL ok = TRUE;
  for (;;) {
    DWORD got = 0, put = 0;
    if (!ReadFile(in, buf, sizeof buf, &got, nullptr)) {
      ok = FALSE;
      break;
    }
    if (got == 0) break;
    if (!WriteFile(out, buf, got, &put, nullptr)) {
      ok = FALSE;
      break;
    }
  }
  DWORD e = GetLastError();
  FILETIME w;
  if (ok && GetFileTime(in, nullptr, nullptr, &w)) SetFileTime(out, nullptr, nullptr, &w);
  CloseHandle(in);
  CloseHandle(out);
  if (!ok) {
    DeleteFileA(to);
    return fail(e);
  }
  if (attrs & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(to, attrs);
  return TRUE;
}

VGW_API BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
  vgw::Resolved r;
  if (!resolve_to_change_or_fail(name, &r)) return FALSE;
  if (r.is_root) return fail(ERROR_ALREADY_EXISTS);
  if (r.readonly) return fail(r.readonly_error);
  if (r.seen) return fail(ERROR_ALREADY_EXISTS);  // the walk found it there, as mkdir would
  if (vgw_make_own_dir(AT_FDCWD, r.host.c_str(), 0777) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      vgw::drive_c_recheck();
      return fail(ERROR_PATH_NOT_FOUND);
    }
    return fail(vgw::errno_to_win(errno));
  }
  return TRUE;
}

VGW_API BOOL RemoveDirectoryA(LPCSTR name) {
  vgw::Resolved r;
  if (!resolve_to_change_or_fail(name, &r)) return FALSE;
  struct stat st = r.st;
  const DWORD known = r.seen ? 0 : vgw::known_missing(r);
  if (!r.seen && (known || lstat(r.host.c_str(), &st) != 0)) return fail(known ? known : vgw::missing_error(r.host));
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (r.is_root) return fail(ERROR_ACCESS_DENIED);
  if (r.readonly) return fail(r.readonly_error);
  // A folder, not a link: its own status is the one read.
  if (vgw::attrs_of(r.host, st) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
  if (rmdir(r.host.c_str()) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) return fail(ERROR_DIR_NOT_EMPTY);
    return fail(vgw::errno_to_win(errno));
  }
  return TRUE;
}

VGW_API DWORD GetFileAttributesA(LPCSTR name) {
  vgw::Resolved r;
  if (!resolve_or_fail(name, &r)) return INVALID_FILE_ATTRIBUTES;
  struct stat st = r.st;
  const DWORD known = r.seen ? 0 : vgw::known_missing(r);
  if (!r.seen && (known || stat(r.host.c_str(), &st) != 0)) {
    SetLastError(known ? known : vgw::missing_error(r.host));
    return INVALID_FILE_ATTRIBUTES;
  }
  return vgw::attrs_of(r.host, st);
}

VGW_API BOOL SetFileAttributesA(LPCSTR name, DWORD attrs) {
  vgw::Resolved r;
  if (!resolve_to_change_or_fail(name, &r)) return FALSE;
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) return fail(vgw::missing_error(r.host));
  if (r.readonly) return fail(r.readonly_error);
  DWORD keep = vgw::attrs_of(r.host, st) & FILE_ATTRIBUTE_COMPRESSED;
  DWORD want = (attrs == FILE_ATTRIBUTE_NORMAL ? 0 : attrs) &
               (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
  if (!vgw::attrs_set(r.host, want | keep)) return fail(vgw::errno_to_win(errno));
  return TRUE;
}

VGW_API BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID info) {
  if (level != GetFileExInfoStandard || !info) return fail(ERROR_INVALID_PARAMETER);
  vgw::Resolved r;
  if (!resolve_or_fail(name, &r)) return FALSE;
  struct stat st = r.st;
  const DWORD known = r.seen ? 0 : vgw::known_missing(r);
  if (!r.seen && (known || stat(r.host.c_str(), &st) != 0)) return fail(known ? known : vgw::missing_error(r.host));
  WIN32_FIND_DATAA d;
  fill_find(d, "", st, r.host);
  auto* out = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(info);
  *out = WIN32_FILE_ATTRIBUTE_DATA{d.dwFileAttributes, d.ftCreationTime, d.ftLastAccessTime,
                                   d.ftLastWriteTime,  d.nFileSizeHigh,  d.nFileSizeLow};
  return TRUE;
}

VGW_API HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string p = pattern;
  size_t cut = std::string::npos;
  for (size_t i = 0; i < p.size(); ++i) {
    if (vgw::is_lead_byte(static_cast<unsigned char>(p[i])) && i + 1 < p.size()) {
      ++i;
      continue;
    }
    if (p[i] == '\\' || p[i] == '/' || (i == 1 && p[i] == ':')) cut = i;
  }
  std::string dir = cut == std::string::npos ? "." : p.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? p : p.substr(cut + 1);
  if (dir.size() == 2 && dir[1] == ':') dir += ".";
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  vgw::Resolved r;
  if (!resolve_or_fail(dir.c_str(), &r)) return INVALID_HANDLE_VALUE;
  std::vector<std::string> listed;
  if (const int e = vgw::list_names(r.host, &listed)) {
    SetLastError(e == ENOTDIR || e == ENOENT ? ERROR_PATH_NOT_FOUND : vgw::errno_to_win(e));
    return INVALID_HANDLE_VALUE;
  }
  // Each entry as {name in the code page, host name}; the code-page name is
  // matched, sorted and handed back ('?' for a character it cannot hold).
  std::vector<std::pair<std::string, std::string>> names;
  for (std::string& n : listed) {
    if ((n == "." || n == "..") && r.is_root) continue;
    std::string ansi;
    (void)vgw::ansi_name_of(n, &ansi);
    if (vgw::wildcard_match(name, ansi)) names.emplace_back(ansi, std::move(n));
  }
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    const std::string &x = a.first, &y = b.first;
    bool dx = x == "." || x == "..", dy = y == "." || y == "..";
    if (dx != dy) return dx;
    std::string fx = vgw::fold_name(x), fy = vgw::fold_name(y);
    return fx != fy ? fx < fy : a.second < b.second;
  });
  auto o = std::make_shared<FindObject>();
  for (const auto& [ansi, n] : names) {
    std::string host = r.host + (r.host.back() == '/' ? "" : "/") + n;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 && lstat(host.c_str(), &st) != 0) continue;
    WIN32_FIND_DATAA fd;
    fill_find(fd, ansi.c_str(), st, host);
    o->entries.push_back(fd);
  }
  if (o->entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  *data = o->entries[0];
  o->next = 1;
  SetLastError(0);
  return vgw::handle_new(o);
}

VGW_API BOOL FindNextFileA(HANDLE h, LPWIN32_FIND_DATAA data) {
  auto o = vgw::handle_as<FindObject>(h, vgw::Kind::Find);
  if (!o) return FALSE;
  if (o->next >= o->entries.size()) return fail(ERROR_NO_MORE_FILES);
  *data = o->entries[o->next++];
  return TRUE;
}

VGW_API BOOL FindClose(HANDLE h) {
  if (!vgw::handle_get(h, vgw::Kind::Find)) return FALSE;
  return vgw::handle_close(h) ? TRUE : FALSE;
}

VGW_API BOOL DeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                             LPDWORD returned, void* ov) {
  if (returned) *returned = 0;
  auto st = file_of(h);
  if (!st) return FALSE;
  if (ov) return fail(ERROR_INVALID_PARAMETER);
  struct stat s;
  if (fstat(st->fd, &s) != 0) return fail(vgw::errno_to_win(errno));
  DWORD attrs = vgw::attrs_of(st->host, s);
  if (code == FSCTL_GET_COMPRESSION) {
    if (!out || outSize < sizeof(USHORT)) return fail(ERROR_INSUFFICIENT_BUFFER);
    USHORT fmt = (attrs & FILE_ATTRIBUTE_COMPRESSED) ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
    std::memcpy(out, &fmt, sizeof fmt);
    if (returned) *returned = sizeof fmt;
    return TRUE;
  }
  if (code == FSCTL_SET_COMPRESSION) {
    if (!in || inSize < sizeof(USHORT)) return fail(ERROR_INVALID_PARAMETER);
    if (!(st->access & (vgw::kWrite | vgw::kRead))) return fail(ERROR_ACCESS_DENIED);
    USHORT fmt;
    std::memcpy(&fmt, in, sizeof fmt);
    DWORD want = fmt == COMPRESSION_FORMAT_NONE ? (attrs & ~FILE_ATTRIBUTE_COMPRESSED) : (attrs | FILE_ATTRIBUTE_COMPRESSED);
    if (!vgw::attrs_set(st->host, want & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL)))
      return fail(vgw::errno_to_win(errno));
    return TRUE;
  }
  return fail(ERROR_INVALID_FUNCTION);
}

// ---- Times ------------------------------------------------------------------

static int64_t ft64(const FILETIME& f) {
  return static_cast<int64_t>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}
static FILETIME ft_of(int64_t v) {
  return FILETIME{static_cast<DWORD>(static_cast<uint64_t>(v)), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}
static constexpr int64_t kEpochDiff = 11644473600LL;  // seconds from 1601 to 1970

static long local_offset(time_t t) {
  struct tm tmv;
  localtime_r(&t, &tmv);
  return tmv.tm_gmtoff;
}

VGW_API BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
  if (!in || !out) return fail(ERROR_INVALID_PARAMETER);
  int64_t v = ft64(*in);
  time_t t = static_cast<time_t>(v / 10000000LL - kEpochDiff);
  *out = ft_of(v + static_cast<int64_t>(local_offset(t)) * 10000000LL);
  return TRUE;
}

VGW_API BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
  if (!in || !out) return fail(ERROR_INVALID_PARAMETER);
  int64_t v = ft64(*in);
  time_t t = static_cast<time_t>(v / 10000000LL - kEpochDiff);
  *out = ft_of(v - static_cast<int64_t>(local_offset(t - local_offset(t))) * 10000000LL);
  return TRUE;
}

VGW_API BOOL FileTimeToSystemTime(const FILETIME* in, LPSYSTEMTIME out) {
  if (!in || !out) return fail(ERROR_INVALID_PARAMETER);
  int64_t v = ft64(*in);
  if (v < 0) return fail(ERROR_INVALID_PARAMETER);
  time_t t = static_cast<time_t>(v / 10000000LL - kEpochDiff);
  struct tm tmv;
  if (!gmtime_r(&t, &tmv)) return fail(ERROR_INVALID_PARAMETER);
  out->wYear = static_cast<WORD>(tmv.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tmv.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tmv.tm_wday);
  out->wDay = static_cast<WORD>(tmv.tm_mday);
  out->wHour = static_cast<WORD>(tmv.tm_hour);
  out->wMinute = static_cast<WORD>(tmv.tm_min);
  out->wSecond = static_cast<WORD>(tmv.tm_sec);
  out->wMilliseconds = static_cast<WORD>((v % 10000000LL) / 10000);
  return TRUE;
}

VGW_API BOOL SystemTimeToFileTime(const SYSTEMTIME* in, LPFILETIME out) {
  if (!in || !out || in->wMonth < 1 || in->wMonth > 12 || in->wDay < 1 || in->wDay > 31 || in->wHour > 23 ||
      in->wMinute > 59 || in->wSecond > 59 || in->wMilliseconds > 999 || in->wYear < 1601)
    return fail(ERROR_INVALID_PARAMETER);
  struct tm tmv {};
  tmv.tm_year = in->wYear - 1900;
  tmv.tm_mon = in->wMonth - 1;
  tmv.tm_mday = in->wDay;
  tmv.tm_hour = in->wHour;
  tmv.tm_min = in->wMinute;
  tmv.tm_sec = in->wSecond;
  time_t t = timegm(&tmv);
  if (tmv.tm_mday != in->wDay) return fail(ERROR_INVALID_PARAMETER);  // e.g. 31 April
  *out = ft_of((static_cast<int64_t>(t) + kEpochDiff) * 10000000LL + in->wMilliseconds * 10000LL);
  return TRUE;
}

VGW_API BOOL FileTimeToDosDateTime(const FILETIME* in, WORD* date, WORD* time_) {
  SYSTEMTIME s;
  if (!date || !time_ || !FileTimeToSystemTime(in, &s)) return fail(ERROR_INVALID_PARAMETER);
  if (s.wYear < 1980 || s.wYear > 2107) return fail(ERROR_INVALID_PARAMETER);
  *date = static_cast<WORD>(((s.wYear - 1980) << 9) | (s.wMonth << 5) | s.wDay);
  *time_ = static_cast<WORD>((s.wHour << 11) | (s.wMinute << 5) | (s.wSecond / 2));
  return TRUE;
}

VGW_API BOOL DosDateTimeToFileTime(WORD date, WORD time_, LPFILETIME out) {
  SYSTEMTIME s{};
  s.wYear = static_cast<WORD>(1980 + (date >> 9));
  s.wMonth = static_cast<WORD>((date >> 5) & 15);
  s.wDay = static_cast<WORD>(date & 31);
  s.wHour = static_cast<WORD>(time_ >> 11);
  s.wMinute = static_cast<WORD>((time_ >> 5) & 63);
  s.wSecond = static_cast<WORD>((time_ & 31) * 2);
  return SystemTimeToFileTime(&s, out);
}
