// Named mutexes, semaphores and file mappings; WaitForSingleObject.
//
// A named object is the file <objects>/<name, %-escaped>, where <objects> is
// $VG_HOME/run/objects, or the home's private folder "objects" when that
// cannot be written (vgw::open_private_dir). The folder is opened once per
// call and every file in it is reached from its descriptor, never through a
// symbolic link:
//   offset 0     Header (magic, kind, semaphore count and maximum, mapping
//                size, "held" flag of a mutex and its owner's process id)
//   offset 4096  the shared memory of a mapping
// Locks of the open file description (never reaching the data):
//   kPresence    read lock held by every process with the object open; the
//                object is alive while anybody holds it
//   kOwner       write lock of the process whose thread owns the mutex
//   kHeader      write lock around reads and writes of the semaphore count
// The guard file ".guard" (flock) serialises creating, opening and removing.
//
// State: per process one Named per name (shared by its handles, so that the
// threads of one process meet in memory), a table of mapped views.
// Invariants:
//  1. A file whose presence lock nobody holds is dead: the next creator
//     resets it, an opener fails, the last closer removes it.
//  2. "held" is 1 exactly while some thread owns the mutex; finding it 1 when
//     taking kOwner means the owner died: WAIT_ABANDONED.
#include "sync.h"

#include "fileio.h"
#include "files.h"
#include "internal.h"
#include "sysinfo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

constexpr off_t kPresence = off_t(1) << 40;
constexpr off_t kOwner = kPresence + 1;
constexpr off_t kHeader = kPresence + 2;
constexpr off_t kDataOffset = 4096;
constexpr uint32_t kMagic = 0x4A424F56;  // "VOBJ"

enum class NKind : uint32_t { Mutex = 1, Semaphore = 2, Mapping = 3 };

struct Header {
  uint32_t magic;
  uint32_t kind;
  int32_t count;
  int32_t max;
  uint64_t size;
  uint32_t held;
  uint32_t holder;  // the process id of the mutex's owner, 0 when unknown
};

using Clock = std::chrono::steady_clock;

bool lk_set(int fd, short type, off_t at, bool wait) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  while (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool lk_held_elsewhere(int fd, off_t at) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = at;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

// Refuses the object file or folder `what` at `path` for `why`: said once,
// the last error ERROR_ACCESS_DENIED. -1.
int refuse(const std::string& what, const std::string& path, const std::string& why) {
  vgw::say_once(what + " " + path + " refused: " + why);
  SetLastError(ERROR_ACCESS_DENIED);
  return -1;
}

// A descriptor of the objects folder, $VG_HOME/run/objects; for a home
// that cannot be written, the home's private folder "objects", so that
// processes of one home still meet. The home may be shared with others
// (set up for several users), so "run" and "objects" are made (mode 0700)
// and opened from the home's descriptor, never through a link, and
// refused (said) when they fail the rules of a shared folder: owned by the
// user or the system, and writable by others only with the sticky bit.
// -1 with the last error set when there is none: ERROR_TOO_MANY_OPEN_FILES,
// said by nobody, when the process or the system may open no more files,
// which no other folder mends (the caller says it as its cause).
int open_objects_dir(std::string* path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const auto no_descriptors = [](int e) { return e == EMFILE || e == ENFILE; };
  std::string at = vgw::home_dir();
  int fd = open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool wanting = fd < 0 && no_descriptors(errno);
  for (const char* level : {"run", "objects"}) {
    if (fd < 0) break;
    int next = openat(fd, level, kFlags);
    if (next < 0 && errno == ENOENT && (vgw_make_own_dir(fd, level, 0700) == 0 || errno == EEXIST))
      next = openat(fd, level, kFlags);
    wanting = next < 0 && no_descriptors(errno);
    struct stat st {};
    bool seen = next >= 0 ? fstat(next, &st) == 0 : fstatat(fd, level, &st, AT_SYMLINK_NOFOLLOW) == 0;
    // One of the user's own that a run under a umask taking the owner's
    // bits left unreadable (an earlier version made it so) is mended.
    if (next < 0 && seen && st.st_uid == geteuid() && vgw::shared_folder_fault(st).empty() &&
        vgw_keep_owner_access_at(fd, level) == 0) {
      next = openat(fd, level, kFlags);
      seen = next >= 0 ? fstat(next, &st) == 0 : fstatat(fd, level, &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    close(fd);
    fd = next;
    at += std::string("/") + level;
    const std::string why = seen ? vgw::shared_folder_fault(st) : "";
    if (!why.empty()) {
      if (fd >= 0) close(fd);
      return refuse("named objects folder", at, why);
    }
  }
  // A folder that can be written: the usual case.
  if (fd >= 0 && faccessat(fd, ".", W_OK | X_OK, 0) == 0) {
    *path = at;
    return fd;
  }
  if (fd >= 0) close(fd);
  if (!wanting) fd = vgw::open_private_dir("objects", path);
  if (fd < 0) SetLastError(wanting || no_descriptors(errno) ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED);
  return fd;
}

// What makes a file in the objects folder unfit to be a named object, from
// its own status: "" when nothing.
std::string object_fault(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (!S_ISREG(st.st_mode)) return "it is not a plain file";
  if (st.st_uid != geteuid())
    return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(geteuid());
  return "";
}

// Opens the file `name` of the objects folder `dir` (at `at`) for reading
// and writing, made (mode 0600) when missing: never through a symbolic
// link, and only a plain file of the user's own (in a folder shared with
// others, another user's file in its place is refused, not waited for or
// trusted), else said once. -1 with the last error set.
int open_object_file(int dir, const std::string& at, const char* name) {
  int fd = openat(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0 && vgw_keep_owner_access(fd) != 0) {  // made: usable whatever the umask
    const int e = errno;
    close(fd);
    unlinkat(dir, name, 0);
    errno = e;
    fd = -1;
  } else if (fd < 0 && errno == EEXIST) {
    fd = openat(dir, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // One of the user's own that an earlier version made unreadable under
    // such a umask is mended.
    if (fd < 0 && errno == EACCES) {
      if (vgw_keep_owner_access_at(dir, name) == 0) fd = openat(dir, name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      else errno = EACCES;
    }
  }
  int e = errno;
  struct stat st {};
  const bool seen = fd >= 0 ? fstat(fd, &st) == 0 : fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (fd >= 0 && !seen) e = errno;
  const std::string why = seen ? object_fault(st) : "";
  if (why.empty() && fd >= 0 && seen) return fd;
  if (fd >= 0) close(fd);
  if (!why.empty()) return refuse("named object", at + "/" + name, why);
  SetLastError(vgw::errno_to_win(e));
  return -1;
}

std::string escape(const char* name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char* p = name; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Serialises the making and ending of named objects among processes; `dir`
// is the objects folder the caller found. ok() is false (the last error
// set) when the guard cannot be had: nothing is then to be done there.
class Guard {
 public:
  Guard(int dir, const std::string& at) {
    fd_ = open_object_file(dir, at, ".guard");
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~Guard() {
    if (fd_ >= 0) close(fd_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// One object as this process sees it.
struct Named {
  pid_t pid = vgw::current_pid();  // a forked child opens its own (descriptions and locks are not shared)
  std::string key;   // escaped name; empty for an unnamed object
  int dir = -1;      // the objects folder of a named object
  std::string at;    // its path
  int fd = -1;       // -1: unnamed mutex or semaphore (in-process only)
  NKind kind = NKind::Mutex;
  uint64_t size = 0;
  off_t data = kDataOffset;
  std::mutex mu;
  std::condition_variable cv;
  std::thread::id owner;
  int recursion = 0;
  int32_t local_count = 0;  // unnamed semaphore
  int32_t local_max = 0;
  ~Named();
};

std::mutex g_named_mu;
std::map<std::string, std::weak_ptr<Named>>& named_table() {
  static auto* m = new std::map<std::string, std::weak_ptr<Named>>();
  return *m;
}

Named::~Named() {
  if (pid != vgw::current_pid()) return;  // a forked child's copy: the parent's to close
  if (dir >= 0 && fd >= 0) {
    Guard g(dir, at);
    lk_set(fd, F_UNLCK, kPresence, false);
    if (g.ok() && !lk_held_elsewhere(fd, kPresence)) unlinkat(dir, key.c_str(), 0);
    close(fd);
  } else if (fd >= 0) {
    close(fd);
  }
  if (dir >= 0) close(dir);
}

bool read_header(int fd, Header* h) { return pread(fd, h, sizeof *h, 0) == static_cast<ssize_t>(sizeof *h); }

// Creates or opens a named object. Null with the last error set on failure.
std::shared_ptr<Named> named_open(const char* name, NKind kind, bool create, int32_t count, int32_t max,
                                  uint64_t size, bool* existed) {
  *existed = false;
  std::string key = escape(name);
  std::lock_guard<std::mutex> lk(g_named_mu);
  if (auto live = named_table()[key].lock(); live && live->pid == vgw::current_pid()) {
    if (live->kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    *existed = true;
    return live;
  }
  std::string at;
  const int dir = open_objects_dir(&at);
  if (dir < 0) return nullptr;
  auto fail = [&](int fd, DWORD e, bool remove) -> std::shared_ptr<Named> {
    if (fd >= 0) close(fd);
    if (remove) unlinkat(dir, key.c_str(), 0);
    close(dir);
    SetLastError(e);
    return nullptr;
  };
  Guard g(dir, at);
  if (!g.ok()) return fail(-1, GetLastError(), false);
  int fd = open_object_file(dir, at, key.c_str());
  if (fd < 0) return fail(-1, GetLastError(), false);
  Header h{};
  if (lk_held_elsewhere(fd, kPresence)) {
    if (!read_header(fd, &h) || h.magic != kMagic || h.kind != static_cast<uint32_t>(kind))
      return fail(fd, ERROR_INVALID_HANDLE, false);
    *existed = true;
  } else {
    if (!create) return fail(fd, ERROR_FILE_NOT_FOUND, true);
    h = Header{kMagic, static_cast<uint32_t>(kind), count, max, size, 0, 0};
    // A dead object's file loses what it held (a mapping's data too); a
    // file just made is empty and is not truncated: a truncation to zero
    // makes some file systems (ext4) write the file out at its close and
    // its removal wait for the disk, which every take of a mutex would pay.
    struct stat st {};
    if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0) ||
        pwrite(fd, &h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) ||
        (kind == NKind::Mapping && ftruncate(fd, kDataOffset + static_cast<off_t>(size)) != 0))
      return fail(fd, vgw::errno_to_win(errno), true);
  }
  lk_set(fd, F_RDLCK, kPresence, false);
  std::shared_ptr<Named> n;
  try {
    n = std::make_shared<Named>();
    n->key = key;
    n->at = at;
  } catch (...) {  // an object that cannot be made keeps no file open, and leaves none it made
    fail(fd, ERROR_NOT_ENOUGH_MEMORY, !*existed);
    throw;
  }
  n->dir = dir;
  n->fd = fd;
  n->kind = kind;
  n->size = h.size;
  named_table()[key] = n;
  return n;
}

struct MutexObject : vgw::Object {
  MutexObject() : vgw::Object(vgw::Kind::Mutex) {}
  std::shared_ptr<Named> n;
};
struct SemObject : vgw::Object {
  SemObject() : vgw::Object(vgw::Kind::Semaphore) {}
  std::shared_ptr<Named> n;
};
struct MapObject : vgw::Object {
  MapObject() : vgw::Object(vgw::Kind::Mapping) {}
  std::shared_ptr<Named> n;             // shared memory
  std::shared_ptr<vgw::FdState> file;   // or a file
  bool writable = true;
  ~MapObject() override = default;
};

struct View {
  std::shared_ptr<MapObject> map;
  size_t len;
};
std::mutex g_views_mu;
std::map<const void*, View>& views() {
  static auto* m = new std::map<const void*, View>();
  return *m;
}

bool deadline_passed(DWORD ms, Clock::time_point start) {
  return ms != INFINITE && Clock::now() - start >= std::chrono::milliseconds(ms);
}

DWORD mutex_wait(Named& n, DWORD ms) {
  auto start = Clock::now();
  auto me = std::this_thread::get_id();
  std::unique_lock<std::mutex> lk(n.mu);
  if (n.owner == me) {
    ++n.recursion;
    return WAIT_OBJECT_0;
  }
  while (n.owner != std::thread::id()) {
    if (ms == INFINITE) {
      n.cv.wait(lk);
    } else if (n.cv.wait_until(lk, start + std::chrono::milliseconds(ms)) == std::cv_status::timeout &&
               n.owner != std::thread::id()) {
      return WAIT_TIMEOUT;
    }
  }
  n.owner = me;
  if (n.fd < 0) {
    n.recursion = 1;
    return WAIT_OBJECT_0;
  }
  lk.unlock();
  bool got;
  if (ms == INFINITE) {
    got = lk_set(n.fd, F_WRLCK, kOwner, true);
  } else {
    while (!(got = lk_set(n.fd, F_WRLCK, kOwner, false)) && !deadline_passed(ms, start))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  lk.lock();
  if (!got) {
    n.owner = std::thread::id();
    n.cv.notify_all();
    return WAIT_TIMEOUT;
  }
  n.recursion = 1;
  Header h{};
  read_header(n.fd, &h);
  bool abandoned = h.held != 0;
  const uint32_t taken[2] = {1, static_cast<uint32_t>(vgw::current_pid())};  // held, holder
  (void)!pwrite(n.fd, taken, sizeof taken, offsetof(Header, held));
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool mutex_release(Named& n) {
  std::lock_guard<std::mutex> lk(n.mu);
  if (n.owner != std::this_thread::get_id()) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--n.recursion > 0) return true;
  if (n.fd >= 0) {
    const uint32_t released[2] = {0, 0};  // held, holder
    (void)!pwrite(n.fd, released, sizeof released, offsetof(Header, held));
    lk_set(n.fd, F_UNLCK, kOwner, false);
  }
  n.owner = std::thread::id();
  n.cv.notify_all();
  return true;
}

// Runs fn(count, max) under the count's locks; fn may change count.
template <class F>
auto with_count(Named& n, F fn) {
  std::lock_guard<std::mutex> lk(n.mu);
  if (n.fd < 0) return fn(n.local_count, n.local_max);
  lk_set(n.fd, F_WRLCK, kHeader, true);
  Header h{};
  read_header(n.fd, &h);
  int32_t before = h.count;
  auto r = fn(h.count, h.max);
  if (h.count != before) (void)!pwrite(n.fd, &h.count, sizeof h.count, offsetof(Header, count));
  lk_set(n.fd, F_UNLCK, kHeader, false);
  return r;
}

DWORD sem_wait(Named& n, DWORD ms) {
  auto start = Clock::now();
  for (;;) {
    bool got = with_count(n, [](int32_t& c, int32_t) {
      if (c <= 0) return false;
      --c;
      return true;
    });
    if (got) return WAIT_OBJECT_0;
    if (ms == 0 || deadline_passed(ms, start)) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

HANDLE new_handle_with(const std::shared_ptr<vgw::Object>& o, bool existed) {
  HANDLE h = vgw::handle_new(o);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : 0);
  return h;
}

// The object of an existing named mutex, semaphore or mapping (the Open
// calls): null, with the last error set, for an empty name or one that is
// not there.
template <class T>
std::shared_ptr<T> open_existing(LPCSTR name, NKind kind) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<T>();
  bool existed;
  o->n = named_open(name, kind, false, 0, 0, 0, &existed);
  if (!o->n) return nullptr;
  return o;
}

}  // namespace

VGW_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  auto o = std::make_shared<MutexObject>();
  bool existed = false;
  if (name && *name) {
    o->n = named_open(name, NKind::Mutex, true, 0, 0, 0, &existed);
    if (!o->n) return nullptr;
  } else {
    o->n = std::make_shared<Named>();
  }
  if (initialOwner && !existed) mutex_wait(*o->n, INFINITE);
  return new_handle_with(o, existed);
}

VGW_API HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
  auto o = open_existing<MutexObject>(name, NKind::Mutex);
  return o ? new_handle_with(o, false) : nullptr;
}

VGW_API BOOL ReleaseMutex(HANDLE h) {
  auto o = vgw::handle_as<MutexObject>(h, vgw::Kind::Mutex);
  if (!o) return FALSE;
  return mutex_release(*o->n) ? TRUE : FALSE;
}

VGW_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial, LONG max, LPCSTR name) {
  if (max <= 0 || initial < 0 || initial > max) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto o = std::make_shared<SemObject>();
  bool existed = false;
  if (name && *name) {
    o->n = named_open(name, NKind::Semaphore, true, initial, max, 0, &existed);
    if (!o->n) return nullptr;
  } else {
    o->n = std::make_shared<Named>();
    o->n->kind = NKind::Semaphore;
    o->n->local_count = initial;
    o->n->local_max = max;
  }
  return new_handle_with(o, existed);
}

VGW_API HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR name) {
  auto o = open_existing<SemObject>(name, NKind::Semaphore);
  return o ? new_handle_with(o, false) : nullptr;
}

VGW_API BOOL ReleaseSemaphore(HANDLE h, LONG n, LONG* prev) {
  auto o = vgw::handle_as<SemObject>(h, vgw::Kind::Semaphore);
  if (!o) return FALSE;
  if (n <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool ok = with_count(*o->n, [&](int32_t& c, int32_t max) {
    if (static_cast<int64_t>(c) + n > max) return false;
    if (prev) *prev = c;
    c += n;
    return true;
  });
  if (!ok) SetLastError(ERROR_TOO_MANY_POSTS);
  return ok ? TRUE : FALSE;
}

VGW_API HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD hi, DWORD lo,
                                  LPCSTR name) {
  uint64_t size = (static_cast<uint64_t>(hi) << 32) | lo;
  auto o = std::make_shared<MapObject>();
  DWORD prot = protect & 0xFF;
  o->writable = prot == PAGE_READWRITE;
  if (prot != PAGE_READONLY && prot != PAGE_READWRITE && prot != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  if (hFile == INVALID_HANDLE_VALUE) {
    if (size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (name && *name) {
      o->n = named_open(name, NKind::Mapping, true, 0, 0, size, &existed);
      if (!o->n) return nullptr;
    } else {
      auto n = std::make_shared<Named>();
      n->kind = NKind::Mapping;
      n->fd = memfd_create("vgw-mapping", MFD_CLOEXEC);
      n->data = 0;
      n->size = size;
      if (n->fd < 0 || ftruncate(n->fd, static_cast<off_t>(size)) != 0) {
        SetLastError(vgw::errno_to_win(errno));
        return nullptr;
      }
      o->n = n;
    }
  } else {
    o->file = vgw::file_state(hFile);
    if (!o->file) return nullptr;
    struct stat st;
    if (fstat(o->file->fd, &st) != 0) {
      SetLastError(vgw::errno_to_win(errno));
      return nullptr;
    }
    if (size == 0) size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    if (size > static_cast<uint64_t>(st.st_size)) {
      if (!o->writable || !(o->file->access & vgw::kWrite)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
      }
      if (ftruncate(o->file->fd, static_cast<off_t>(size)) != 0) {
        SetLastError(vgw::errno_to_win(errno));
        return nullptr;
      }
    }
    if (o->writable && !(o->file->access & vgw::kWrite)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto n = std::make_shared<Named>();
    n->kind = NKind::Mapping;
    n->data = 0;
    n->size = size;
    o->n = n;  // fd stays -1: the file's descriptor is used
  }
  return new_handle_with(o, existed);
}

VGW_API HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
  auto o = open_existing<MapObject>(name, NKind::Mapping);
  if (!o) return nullptr;
  o->writable = (access & FILE_MAP_WRITE) != 0;
  return new_handle_with(o, false);
}

VGW_API LPVOID MapViewOfFileEx(HANDLE h, DWORD access, DWORD offHi, DWORD offLo, SIZE_T bytes, LPVOID base) {
  auto o = vgw::handle_as<MapObject>(h, vgw::Kind::Mapping);
  if (!o) return nullptr;
  uint64_t off = (static_cast<uint64_t>(offHi) << 32) | offLo;
  if (off % 65536) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  bool write = (access & FILE_MAP_WRITE) || access == FILE_MAP_ALL_ACCESS;
  bool copy = access == FILE_MAP_COPY;  // FILE_MAP_ALL_ACCESS has the same bit: copy-on-write only alone
  if (write && !copy && !o->writable) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (off > o->n->size || (bytes && bytes > o->n->size - off)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  size_t len = bytes ? bytes : static_cast<size_t>(o->n->size - off);
  int fd = o->file ? o->file->fd : o->n->fd;
  void* p = mmap(base, len, PROT_READ | ((write || copy) ? PROT_WRITE : 0), copy ? MAP_PRIVATE : MAP_SHARED, fd,
                 o->n->data + static_cast<off_t>(off));
  if (p == MAP_FAILED) {
    SetLastError(vgw::errno_to_win(errno));
    return nullptr;
  }
  std::lock_guard<std::mutex> lk(g_views_mu);
  views()[p] = View{o, len};
  return p;
}

VGW_API LPVOID MapViewOfFile(HANDLE h, DWORD access, DWORD offHi, DWORD offLo, SIZE_T bytes) {
  return MapViewOfFileEx(h, access, offHi, offLo, bytes, nullptr);
}

VGW_API BOOL UnmapViewOfFile(LPCVOID addr) {
  View v;
  {
    std::lock_guard<std::mutex> lk(g_views_mu);
    auto it = views().find(addr);
    if (it == views().end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    v = it->second;
    views().erase(it);
  }
  munmap(const_cast<void*>(addr), v.len);
  return TRUE;  // the mapping dies with its last view or handle (v)
}

VGW_API BOOL FlushViewOfFile(LPCVOID addr, SIZE_T n) {
  std::lock_guard<std::mutex> lk(g_views_mu);
  auto it = views().find(addr);
  if (it == views().end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  msync(const_cast<void*>(addr), n ? n : it->second.len, MS_SYNC);
  return TRUE;
}

VGW_API DWORD WaitForSingleObject(HANDLE h, DWORD ms) {
  auto o = vgw::handle_get_any(h);
  if (!o) return WAIT_FAILED;
  switch (o->kind) {
    case vgw::Kind::Mutex: return mutex_wait(*static_cast<MutexObject*>(o.get())->n, ms);
    case vgw::Kind::Semaphore: return sem_wait(*static_cast<SemObject*>(o.get())->n, ms);
    case vgw::Kind::Process: return vgw::process_wait(o, ms);
    case vgw::Kind::File:
    case vgw::Kind::Find:
    case vgw::Kind::Mapping: break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}

VGW_API DWORD vgw_mutex_holder(HANDLE h, char* text, DWORD size) {
  auto o = vgw::handle_as<MutexObject>(h, vgw::Kind::Mutex);
  if (!o || o->n->fd < 0 || !lk_held_elsewhere(o->n->fd, kOwner)) return 0;
  Header hd{};
  std::string who = "an unknown process";
  struct stat st {};
  if (read_header(o->n->fd, &hd) && hd.holder != 0 &&
      stat(("/proc/" + std::to_string(hd.holder)).c_str(), &st) == 0)
    who = "process " + std::to_string(hd.holder) + " of " + vgw::user_words(st.st_uid);
  const std::string said = o->n->at + "/" + o->n->key + " is held by " + who;
  if (!text || size == 0) return static_cast<DWORD>(said.size());
  const size_t n = std::min<size_t>(said.size(), size - 1);
  std::memcpy(text, said.data(), n);
  text[n] = '\0';
  return static_cast<DWORD>(n);
}
