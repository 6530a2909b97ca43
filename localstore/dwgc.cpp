// The drawing class PkDwgC of the local store server: drawing files opened,
// read, written, positioned and closed through a process-wide handle table;
// delete, rename, protection and password, short text and header-field
// access through the drawing header record; drawing lock files; drawing
// information packets and in-place compression. PkDwgC aggregates a PkAplC,
// so a drawing object also answers IPkAplC.
//
// Globals: DWGHDL (the drawing handle table, newest entry first) and
// DWGHDL_LAST (the latest drawing handle number handed out).
// Invariants:
//  1. A target drawing is never written in place and never deleted before
//     its replacement is in place: a write goes to "<base>.#m#" in the same
//     directory, which replaces the target with one atomic rename at commit;
//     when that rename fails the temporary file stays. Compression replaces
//     the drawing the same way. The file is flushed before the rename and
//     its folder after it: success is reported only once both are on disk.
//  2. A writer claims its temporary file before it makes it, by a lock on a
//     companion file "<base>.#l#" beside it, and holds that claim until its
//     last close (for a write session: across both closes, while its
//     temporary file is closed and unlocked for the records written into
//     it). Two writers of a name never share a temporary file, and one found
//     while nobody holds the claim is a dead writer's (its lock died with
//     it). The temporary file itself is created exclusively and locked while
//     it is written. The companion is removed while its lock is still held,
//     and a taker counts its lock only on the file still at the name: a
//     lock on a companion its holder removed meanwhile is no claim.
//  3. A drawing lock is taken by creating the lock file exclusively, or, when
//     the file there is shorter than a record (its writer died or the disk
//     was full), by renaming a whole record over it while it is still short
//     and nobody writes it: two takers are never both told they hold it,
//     and a whole lock file is never replaced. Readers of a lock file share
//     its deletion, so a release is never refused because someone reads it.
//     On a file system without byte-range locks no lock is taken and the
//     take leaves nothing behind.
//  4. Passwords are stored as the file format holds them and never traced.
//  5. Waits go through the store's replaceable clock and sleep.
//  6. A drawing handle is a number of the table's own, never the descriptor:
//     a number is handed out only while no entry holds it, so a write
//     session's record, kept after its data descriptor was closed, can never
//     be overwritten by a later open that reuses the descriptor number.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>

#include "aplarea.h"
#include "win/machinefault.h"
#include "dwgcmprs.h"
#include "pklio_int.h"
#include "srvstr.h"
#include "srvtime.h"
#include "win/crt.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/tracelines.h"

namespace {

// ---- the drawing handle table ---------------------------------------------------

struct TAG_DWGHDL {
  int16_t nDeferCommit;  // write session: commit at the second Close
  int16_t nEndFlg;       // end flag of the latest Close
  int32_t lCurPos;       // read position of a read handle
  int32_t lFileSize;     // size when opened for reading: reads end there
  int32_t lFileHdl;      // the descriptor
  char szTmpName[256];   // temporary file name of a write handle
  int16_t nAccMode;      // 1 write, 2 read
  int16_t nDupAction;    // 1: an existing target may be replaced
  int32_t lModelSize;
  char szDir[256];
  char byStatus[10];
  char szDwgName[90];
  int16_t nClosed;       // the descriptor was closed by the first phase
  int32_t lClaimHdl;     // write handle: descriptor of the locked companion file
};

struct DwgHdlEntry {
  int32_t key;
  TAG_DWGHDL rec;
  DwgHdlEntry* next;
};

DwgHdlEntry* DWGHDL = nullptr;
int32_t DWGHDL_LAST = 0;

bool hdl_held(int32_t key) {
  for (DwgHdlEntry* e = DWGHDL; e; e = e->next)
    if (e->key == key) return true;
  return false;
}

// Enters a new record under the next handle number after the latest one
// handed out (1 after the largest) that no entry holds, and returns it.
int16_t hdl_add(const TAG_DWGHDL& rec, int32_t* key) {
  int32_t k = DWGHDL_LAST;
  for (int32_t tries = 0;; ++tries) {
    if (tries == INT32_MAX) return VGSV_NOMEM;  // every number is held
    k = k >= INT32_MAX ? 1 : k + 1;
    if (!hdl_held(k)) break;
  }
  auto* e = new (std::nothrow) DwgHdlEntry{k, rec, DWGHDL};
  if (e == nullptr) {
    vgw_note_machine_fault(VGW_MACHINE_MEMORY, "a drawing handle of the local drawing store");
    return VGSV_NOMEM;
  }
  DWGHDL = e;
  DWGHDL_LAST = k;
  *key = k;
  return 0;
}

int16_t hdl_get(int32_t key, TAG_DWGHDL* rec) {
  for (DwgHdlEntry* e = DWGHDL; e; e = e->next)
    if (e->key == key) {
      *rec = e->rec;
      return 0;
    }
  return VGSV_NOTINTABLE;
}

// Replaces the record of an entry; new entries come only from hdl_add.
int16_t hdl_put(int32_t key, const TAG_DWGHDL& rec) {
  for (DwgHdlEntry* e = DWGHDL; e; e = e->next)
    if (e->key == key) {
      e->rec = rec;
      return 0;
    }
  return VGSV_NOTINTABLE;
}

}  // namespace

// Open drawing handles hold descriptors and records that live in this
// module: it must stay loaded while any is open.
bool pk_dwg_handles_open() { return DWGHDL != nullptr; }

namespace {

int16_t hdl_remove(int32_t key) {
  for (DwgHdlEntry** pp = &DWGHDL; *pp; pp = &(*pp)->next)
    if ((*pp)->key == key) {
      DwgHdlEntry* e = *pp;
      *pp = e->next;
      delete e;
      return 0;
    }
  return VGSV_NOTINTABLE;
}

// ---- helpers ------------------------------------------------------------------------

int16_t errnum() { return int16_t(S_srv_GetLastErrNum()); }

HRESULT done(int16_t* status, int32_t st) {
  if (status) *status = int16_t(st);
  return S_OK;
}

int16_t win_status(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND: return VGSV_NOTFOUND;
    case ERROR_PATH_NOT_FOUND: return VGSV_NODIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return VGSV_DENIED;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return VGSV_BUSY;
    default: return VGSV_IOERR;
  }
}

// Replaces `target` by `from` in one rename (the old target stays until
// then): the bytes of `from` are flushed to the disk first and the folder
// after the rename, so that a drawing reported saved survives a power loss
// whole. 0 or the file-service status of the failure.
int16_t replace_file(const std::string& from, const std::string& target) {
  HANDLE h = CreateFileA(from.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_status(GetLastError());
  const bool flushed = FlushFileBuffers(h);
  const DWORD e = GetLastError();
  CloseHandle(h);
  if (!flushed) return win_status(e);
  if (MoveFileExA(from.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  return win_status(GetLastError());
}

bool is_v2_preamble(const uint8_t* b) { return b[0] == 0 && b[1] == 1 && std::memcmp(b + 54, "ZWK VG", 6) == 0; }

// The temporary name of a drawing: name cut to 80, extension stripped, ".#m#".
std::string temp_name(const std::string& name) {
  std::string n = name.substr(0, 80);
  size_t bs = n.find_last_of("\\/");
  size_t dot = n.rfind('.');
  if (dot != std::string::npos && (bs == std::string::npos || dot > bs)) n.resize(dot);
  return n + ".#m#";
}

// The companion file whose lock is a writer's claim on a temporary file:
// the temporary name with ".#l#" in place of ".#m#".
std::string claim_name(const std::string& tname) { return tname.substr(0, tname.size() - 4) + ".#l#"; }

// The claim's companion file is worked on by its host path with the host's
// own calls: it is removed while its lock is still held, so that a writer
// that opened it just before finds, once it gets the lock, that it is no
// longer the file at the name (the platform's delete refuses a file that is
// open, as Windows does). A link or anything else but a plain file at the
// name is never followed or used.

// Says on standard error what stands at a companion's name in a save's way:
// anything but a plain file, or a plain file that could not be opened (err).
void claim_refused(const std::string& cpath, const char* host, int err) {
  struct stat st;
  if (lstat(host, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    vgw_trace_line(VGW_TRACE_STDERR, "save refused: the lock file %s (of user %u) cannot be opened: %s",
                   cpath.c_str(), unsigned(st.st_uid), std::strerror(err));
    return;
  }
  const char* what = S_ISLNK(st.st_mode) ? "a symbolic link" : S_ISDIR(st.st_mode) ? "a folder" : "a special file";
  vgw_trace_line(VGW_TRACE_STDERR, "save refused: %s is %s of user %u, where the drawing store keeps its lock file",
                 cpath.c_str(), what, unsigned(st.st_uid));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the claim on a temporary file: opens (or makes) its companion file
// and locks its first byte. 0 with the descriptor in *fd_out; 32 while
// another writer (of any process) holds the claim, and with say_held, when
// the companion is another user's file, that is said on standard error; 31
// when the companion cannot be made or locked, or something else stands at
// its name (said on standard error). A companion that its last holder
// removed or replaced before the lock was had here is no claim: the name is
// opened again.
int16_t claim_take(const std::string& cpath, int32_t* fd_out, bool say_held) {
  *fd_out = -1;
  char host[4096];
  if (vgw_host_path(cpath.c_str(), host, sizeof host) != 0) return VGSV_IOERR;
  for (int reopen = 0; reopen < 4; ++reopen) {
    const int fd = open(host, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      claim_refused(cpath, host, errno);
      return VGSV_IOERR;
    }
    (void)vgw_keep_owner_access(fd);  // one made here, whatever the umask (not another user's)
    struct stat mine, named;
    if (fstat(fd, &mine) != 0 || !S_ISREG(mine.st_mode)) {
      const int e = errno;
      close(fd);
      claim_refused(cpath, host, e);
      return VGSV_IOERR;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
      const int e = errno;
      close(fd);
      if (e != EAGAIN && e != EACCES) return VGSV_IOERR;
      if (say_held && mine.st_uid != geteuid())
        vgw_trace_line(VGW_TRACE_STDERR, "save refused: the lock file %s (of user %u) is locked by another process",
                       cpath.c_str(), unsigned(mine.st_uid));
      return VGSV_BUSY;
    }
    if (lstat(host, &named) == 0 && same_file(mine, named)) {
      *fd_out = fd;
      return 0;
    }
    close(fd);
  }
  return VGSV_BUSY;
}

// Gives a claim up: the companion file is removed while its lock is still
// held, then closed (the lock goes with the descriptor). A file that is no
// longer this companion at the name is not touched.
void claim_release(const std::string& cpath, int32_t fd) {
  if (fd < 0) return;
  char host[4096];
  struct stat mine, named;
  if (vgw_host_path(cpath.c_str(), host, sizeof host) == 0 && fstat(fd, &mine) == 0 && lstat(host, &named) == 0 &&
      same_file(mine, named))
    unlink(host);
  close(fd);
}

void copy_field(char* dst, const std::string& src, size_t width) {
  size_t n = src.size() < width - 1 ? src.size() : width - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = 0;
}

// Password comparison of the drawing header: the length of each side up to
// its first blank counts (0 or above 8 as 8); the longer length is compared.
bool password_matches(const char* stored8, const std::string& given) {
  char a[8] = {0}, b[8] = {0};
  for (int i = 0; i < 8 && stored8[i]; ++i) a[i] = stored8[i];
  for (size_t i = 0; i < 8 && i < given.size(); ++i) b[i] = given[i];
  auto len = [](const char* s) {
    int n = 0;
    while (n < 8 && s[n] && s[n] != ' ') ++n;
    return n == 0 ? 8 : n;
  };
  int n = len(a) > len(b) ? len(a) : len(b);
  return std::memcmp(a, b, size_t(n)) == 0;
}

char* security_char(int16_t type, TAG_CLU_DRMCM* r) { return type == 2 ? &r->v2.idxflg[1] : &r->v3.idxflg[1]; }
char* passwd_field(int16_t type, TAG_CLU_DRMCM* r) { return type == 2 ? r->v2.passwd : r->v3.passwd; }

void year_rule(char* date8) { S_utl_cvtstr_year(date8); }

// The short text record of a header (title bytes: 57 for Shtxt2, 58 for
// the information packet when the header is version 2).
void fill_shtxt(int16_t type, const TAG_CLU_DRMCM& r, int32_t fsize, int v2_title, TAG_VGSV_SHTXT* s) {
  std::memset(s, 0, sizeof *s);
  if (type == 2) {
    const DRMCM_V2& v = r.v2;
    std::memcpy(s->sts, v.idxflg, 2);
    std::memcpy(s->sts + 2, v.drmydm, 2);
    std::memcpy(s->dwgtyp, v.txtdy3 + 4, 6);
    std::memcpy(s->dwgtyp + 6, v.drmmy4, 2);
    std::memcpy(s->txtdy3, v.txtdy3, 16);
    char title[58];
    std::memcpy(title, v.txtar1, 50);
    std::memcpy(title + 50, v.txtar2, 8);
    std::memcpy(s->title, title, size_t(v2_title));
    std::memcpy(s->offyer, "00", 2);
    std::memcpy(s->offyer + 2, v.offyer, 6);
    year_rule(s->offyer);
    std::memcpy(s->offtim, v.offtim, 4);
    std::memcpy(s->offusr, v.offusr, 6);
    std::memcpy(s->offusr + 6, "  ", 2);
    std::memcpy(s->txtyer, "00", 2);
    std::memcpy(s->txtyer + 2, v.txtyer, 6);
    year_rule(s->txtyer);
    std::memcpy(s->txttim, v.txttim, 4);
    std::memcpy(s->txtusr, v.txtusr, 6);
    std::memcpy(s->txtusr + 6, "  ", 2);
    std::memcpy(s->passwd, v.passwd, 8);
  } else {
    const DRMCM_V3HDR& v = r.v3;
    std::memcpy(s->sts, v.idxflg, 2);
    std::memcpy(s->sts + 2, v.drmydm, 2);
    std::memcpy(s->dwgtyp, v.dwgtyp, 4);
    std::memcpy(s->txtdy3, v.txtdy3, 16);
    std::memcpy(s->title, v.txtar1, 100);
    std::memcpy(s->offyer, v.offyer, 8);
    year_rule(s->offyer);
    std::memcpy(s->offtim, v.offtim, 4);
    std::memcpy(s->offusr, v.offusr, 8);
    std::memcpy(s->txtyer, v.txtyer, 8);
    year_rule(s->txtyer);
    std::memcpy(s->txttim, v.txttim, 4);
    std::memcpy(s->txtusr, v.txtusr, 8);
    std::memcpy(s->passwd, v.passwd, 8);
  }
  s->fsize = fsize;
}

// ---- drawing lock files ------------------------------------------------------------

void lock_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void lock_trace(const char* fmt, ...) {
  if (!pk_lock_trace_on()) return;
  va_list ap;
  va_start(ap, fmt);
  std::vprintf(fmt, ap);
  va_end(ap);
  std::fflush(stdout);
}

void make_dir_chain(const std::string& dir) {
  if (dir.size() > 256) return;
  bool first = true;
  for (size_t i = 0; i < dir.size(); ++i) {
    if (dir[i] != '\\') continue;
    if (first) {
      first = false;
      continue;
    }
    S_srv_mkdir(dir.substr(0, i).c_str(), 0600);
  }
  S_srv_mkdir(dir.c_str(), 0600);
}

// The file-service status of a failed open of an existing file, as the
// portable open gives it: 2 for a name that leads to no file, 65 for a
// refusal, 31 otherwise.
int16_t open_failure_status(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return VGSV_NOTFOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return VGSV_DENIED;
    default: return VGSV_IOERR;
  }
}

// Reads the lock file into area (256 bytes); with release, deletes it. A
// file shorter than a record is 31 with *is_short set. The file is read
// with delete sharing: a release that meets this read still removes its
// lock (the platform's delete refuses a file open without it, as Windows
// does).
int16_t lock_read(const std::string& dir, const std::string& path, bool release, uint8_t* area, bool* is_short) {
  *is_short = false;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    int16_t st = open_failure_status(GetLastError());
    if (S_srv_access(dir.c_str(), 4) != 0) st = pk_dir_status();
    lock_trace("[C48-%d](lockread)Path:%s, nRet:%d\n", 5002, path.c_str(), st);
    return st;
  }
  uint8_t rec[PKLOCK_FILE_SIZE];
  DWORD n = 0;
  const BOOL read = ReadFile(h, rec, PKLOCK_FILE_SIZE, &n, nullptr);
  CloseHandle(h);
  if (!read || n != PKLOCK_FILE_SIZE) {
    *is_short = read != 0;
    return VGSV_IOERR;
  }
  std::memcpy(area, rec + PKLOCK_FILE_AREA, PKLOCK_AREA_SIZE);
  if (release && S_srv_remove(path.c_str()) != 0) return VGSV_IOERR;
  return 0;
}

// A lock file is made and replaced through its host path with the host's
// own calls. Its writer locks the byte after the record (no reader reads
// it) from the exclusive create until the record is whole; a take that
// replaces a short lock file holds the same lock on that file while it
// checks that the file is still short and still the one at the name, and
// renames a whole record of its own over it. A file being written is thus
// never replaced, a whole one never, and of two takers that find the same
// short file only the first to lock it replaces it: the other then finds
// the file at the name changed and reads the winner's record. The new
// record is written to "<lock file>.XXXXXX", whose byte after the record
// its taker holds locked until it is renamed into place. Before the record
// its taker writes the store's mark past it: a text no lock record holds
// and the name the file was made under; the mark is cut off just before the
// rename, so that the lock file is the record alone (a cut that fails fails
// the take). Such a file at the name its mark gives whose lock can be had
// is a dead taker's, and the next replacing take removes it; nothing else is
// ever removed (a user's file of such a name, a copy of a record, a lock
// file a client named so carry no mark of their own name). A taker that dies
// before its mark is written leaves an empty file, and one that dies between
// the cut and the rename a record without a mark: those stay.

// The error every guard lock gets instead of the file system's answer (0:
// none), to show a file system without byte-range locks.
int g_guard_refusal = 0;

// Locks the guard byte of a lock file or a new record open in fd: 0, or the
// errno of the refusal (EAGAIN or EACCES while another taker holds it).
int lock_guard(int fd) {
  if (g_guard_refusal != 0) return g_guard_refusal;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = PKLOCK_FILE_SIZE;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

bool guard_held(int e) { return e == EAGAIN || e == EACCES; }

// Says on standard error why a lock cannot be taken where the file system
// refuses byte-range locks (error e).
void say_lockless(const std::string& path, int e) {
  vgw_trace_line(VGW_TRACE_STDERR, "lock refused: %s cannot be taken: its file system keeps no byte-range locks (%s)",
                 path.c_str(), std::strerror(e));
}

// Whether the file open in fd is the one at the host path.
bool is_file_at(int fd, const char* host) {
  struct stat mine, named;
  return fstat(fd, &mine) == 0 && lstat(host, &named) == 0 && same_file(mine, named);
}

// The status of a failed host call on a lock file.
int16_t lock_errno_status(int e) {
  switch (e) {
    case EEXIST: return VGSV_BUSY;
    case ENOENT:
    case ENOTDIR: return VGSV_NODIR;
    case EACCES:
    case EPERM:
    case EROFS: return VGSV_DENIED;
    default: return VGSV_IOERR;
  }
}

// Fills a lock record: the drawing name from fname, the lock text, the time.
void lock_record(const std::string& fname, const std::string& text, uint8_t* rec) {
  std::memset(rec, 0, PKLOCK_FILE_SIZE);
  size_t dot = fname.find('.');
  std::string dname = fname.substr(0, dot == std::string::npos ? fname.size() : dot).substr(0, 20);
  std::memcpy(rec, dname.data(), dname.size());
  uint8_t* a = rec + PKLOCK_FILE_AREA;
  std::memcpy(a + PKLOCK_AREA_TEXT, text.data(), text.size() < 127 ? text.size() : 127);
  struct tm tm;
  std::memset(&tm, 0, sizeof tm);
  S_utl_newlocaltime(storeutil_now(), &tm);
  char when[32];
  std::snprintf(when, sizeof when, "%04u/%02u/%02u %02u:%02u:%02u", unsigned(tm.tm_year + 1900) % 10000u,
                unsigned(tm.tm_mon + 1) % 100u, unsigned(tm.tm_mday) % 100u, unsigned(tm.tm_hour) % 100u,
                unsigned(tm.tm_min) % 100u, unsigned(tm.tm_sec) % 100u);
  std::memcpy(a + PKLOCK_AREA_TIME, when, 20);
  lock_trace("[C48-%d] locktime:'%s'\n", 4908, when);
}

// Writes len bytes to fd at offset at; the count stored in *stored. 0, 31
// for a write error, 56 when fewer bytes were stored (disk full).
int16_t put_at(int fd, const void* data, size_t len, off_t at, size_t* stored) {
  size_t n = 0;
  bool failed = false;
  while (n < len) {
    const ssize_t w = pwrite(fd, static_cast<const char*>(data) + n, len - n, at + off_t(n));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed = w < 0 && errno != ENOSPC;
      break;
    }
    n += size_t(w);
  }
  *stored = n;
  if (n == len) return 0;
  return failed ? int16_t(VGSV_IOERR) : int16_t(VGSV_NOMEM);
}

// Writes the whole record to the start of fd: as put_at.
int16_t lock_put(int fd, const uint8_t* rec) {
  size_t n = 0;
  const int16_t st = put_at(fd, rec, PKLOCK_FILE_SIZE, 0, &n);
  lock_trace("[C48-%d](lockwrit)Req:%d->Rslt:%d\n", 5064, PKLOCK_FILE_SIZE, int(n));
  return st;
}

// Takes a free lock: creates the lock file exclusively and writes the
// record into it. 0; 32 when another taker made or replaced the file first;
// 31 with *lockless set when the file system keeps no byte-range locks (the
// new file is removed and that is said on standard error).
int16_t lock_create(const std::string& path, const uint8_t* rec, bool* lockless) {
  char host[4096];
  if (const DWORD e = vgw_host_path(path.c_str(), host, sizeof host)) return win_status(e);
  const int fd = open(host, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return lock_errno_status(errno);
  (void)vgw_keep_owner_access(fd);  // the other takers read it, whatever the umask
  const int refused = lock_guard(fd);
  if (refused != 0 && !guard_held(refused)) {
    if (is_file_at(fd, host)) unlink(host);  // no other taker can have locked it either
    close(fd);
    say_lockless(path, refused);
    *lockless = true;
    return VGSV_IOERR;
  }
  // A taker that found the new file still empty may have replaced it before
  // the guard was had here: then the file at the name is that taker's.
  if (refused != 0 || !is_file_at(fd, host)) {
    close(fd);
    return VGSV_BUSY;
  }
  const int16_t st = lock_put(fd, rec);
  if (st != 0) unlink(host);  // a partial lock of our own making is no lock
  close(fd);
  return st;
}

// Whether name is that of a new record of the lock file named base: base,
// a dot and six letters or digits.
bool is_new_record_of(const char* name, const std::string& base) {
  if (std::strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.') return false;
  const char* tail = name + base.size() + 1;
  size_t n = 0;
  while (n < 7 && tail[n] != 0 && std::isalnum(static_cast<unsigned char>(tail[n]))) ++n;
  return n == 6 && tail[6] == 0;
}

// The store's mark past a new record made under the file name name.
std::string record_mark(const char* name) { return std::string("PkLIO take record of ") + name; }

// Whether the plain file open in fd carries the mark of a new record made
// under name, and nothing after it.
bool has_own_mark(int fd, const struct stat& st, const char* name) {
  const std::string mark = record_mark(name);
  if (!S_ISREG(st.st_mode) || st.st_size != off_t(PKLOCK_FILE_SIZE + mark.size())) return false;
  std::string held(mark.size(), '\0');
  return pread(fd, held.data(), held.size(), PKLOCK_FILE_SIZE) == ssize_t(held.size()) && held == mark;
}

// Removes the new records that takers of the lock file at host left when
// they died before renaming them into place: files of such a name that
// carry the mark of that name and whose guard can be had here. A record is
// removed only while it is still the file at its name.
void remove_dead_records(const char* host) {
  const char* slash = std::strrchr(host, '/');
  if (slash == nullptr) return;
  const std::string folder = slash == host ? "/" : std::string(host, slash), base = slash + 1;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  const int dfd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (!is_new_record_of(e->d_name, base)) continue;
    const int fd = openat(dfd, e->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    if (fstat(fd, &held) == 0 && has_own_mark(fd, held, e->d_name) && lock_guard(fd) == 0 &&
        fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
      unlinkat(dfd, e->d_name, 0);
    close(fd);
  }
  closedir(d);
}

// Called once a replacing take has written its new record and its mark,
// before the mark is cut off (tests).
void (*g_record_written)(void) = nullptr;

// The error every cut of a new record's mark gets instead of the file
// system's answer (0: none), to show a file system that fails it.
int g_cut_refusal = 0;

// Cuts the mark off the new record open in fd, leaving the record alone: 0,
// or -1 with errno set.
int cut_mark(int fd) {
  if (g_cut_refusal != 0) {
    errno = g_cut_refusal;
    return -1;
  }
  return ftruncate(fd, PKLOCK_FILE_SIZE);
}

// Takes a lock whose file is shorter than a record (its writer died or the
// disk was full): writes the record to a new file beside it and renames
// that over the short file while it is still short and at the name; what
// dead takers left beside it is removed first. 0; 32 while another taker
// writes or replaces the file, or when it changed; 31 with *lockless set
// when the file system keeps no byte-range locks (said on standard error).
int16_t lock_replace_short(const std::string& path, const uint8_t* rec, bool* lockless) {
  char host[4096];
  if (const DWORD e = vgw_host_path(path.c_str(), host, sizeof host)) return win_status(e);
  const int fd = open(host, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A short file gone since it was read was another taker's, finished and
  // released (or replaced): the lock changed, as below.
  if (fd < 0) return errno == ENOENT ? int16_t(VGSV_BUSY) : lock_errno_status(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return VGSV_IOERR;
  }
  const int refused = lock_guard(fd);
  if (refused != 0 && !guard_held(refused)) {
    close(fd);
    say_lockless(path, refused);
    *lockless = true;
    return VGSV_IOERR;
  }
  if (refused != 0 || fstat(fd, &st) != 0 || st.st_size >= PKLOCK_FILE_SIZE || !is_file_at(fd, host)) {
    close(fd);
    return VGSV_BUSY;
  }
  // Every taker that writes a new record holds this guard meanwhile: one
  // found now whose own guard is free was left by a taker that died.
  remove_dead_records(host);
  std::string fresh = std::string(host) + ".XXXXXX";
  const int out = mkostemp(fresh.data(), O_CLOEXEC);
  if (out < 0) {
    close(fd);
    return lock_errno_status(errno);
  }
  // Its guard is held through a second descriptor until the record is in
  // place; a record removed before the guard was had here is given up.
  const int guard = lock_guard(out) == 0 ? fcntl(out, F_DUPFD_CLOEXEC, 0) : -1;
  if (guard < 0 || !is_file_at(out, fresh.c_str())) {
    if (is_file_at(out, fresh.c_str())) unlink(fresh.c_str());
    if (guard >= 0) close(guard);
    close(out);
    close(fd);
    return VGSV_BUSY;
  }
  // The mark first: a record is the store's to remove only once it bears it.
  const char* slash = std::strrchr(fresh.c_str(), '/');
  const std::string mark = record_mark(slash ? slash + 1 : fresh.c_str());
  size_t stored = 0;
  int16_t status = put_at(out, mark.data(), mark.size(), PKLOCK_FILE_SIZE, &stored);
  if (status == 0) status = lock_put(out, rec);
  if (status == 0 && g_record_written) g_record_written();
  // The lock file is the record alone: the mark is cut off before the
  // rename, and a cut that fails fails the take with nothing put in place.
  if (status == 0 && cut_mark(out) != 0) status = VGSV_IOERR;
  if (close(out) != 0 && status == 0) status = VGSV_IOERR;
  if (status == 0 && rename(fresh.c_str(), host) != 0) status = lock_errno_status(errno);
  if (status != 0) unlink(fresh.c_str());
  close(guard);
  close(fd);
  return status;
}

// The read of a handle: up to len bytes from its position into the place
// that place(n, &p) gives for the n bytes it can deliver (its status ends
// the read); *got receives their count. 0 or the status (31 for a failed
// read, which leaves the position as it was).
//
// A read handle reads from its position and ends at the size the file had
// when it was opened; the position advances by the bytes read. A write
// handle reads its temporary file back from the descriptor's position up to
// the file's end, and the descriptor's position advances. A session's write
// handle after its first close is refused with 55: its descriptor is closed
// and the number may already name another file.
template <class Place>
int16_t read_handle(int32_t handle, int32_t len, Place place, int32_t* got_out) {
  TAG_DWGHDL rec;
  if (hdl_get(handle, &rec) != 0 || len < 0 || rec.nClosed) return VGSV_BADARG;
  const bool reading = rec.nAccMode == 2;
  int64_t pos = rec.lCurPos, end = rec.lFileSize;
  if (!reading) {
    TAG_VGSV_STAT s;
    pos = S_srv_lseek(rec.lFileHdl, 0, 1);
    if (pos < 0 || S_srv_fstat(rec.lFileHdl, &s) != 0) return VGSV_IOERR;
    end = s.st_size;
  }
  const int32_t n = int32_t(std::clamp<int64_t>(end - pos, 0, len));
  uint8_t* p = nullptr;
  if (const int16_t st = place(n, &p); st != 0) return st;
  int32_t got = 0;
  while (got < n) {
    const int32_t r = S_srv_read(rec.lFileHdl, p + got, n - got);
    if (r < 0) {
      if (!reading) S_srv_lseek(rec.lFileHdl, int32_t(pos), 0);
      return VGSV_IOERR;
    }
    if (r == 0) break;  // the file became shorter since the open
    got += r;
  }
  if (reading) {
    rec.lCurPos += got;
    hdl_put(handle, rec);
  }
  *got_out = got;
  return 0;
}

class PkDwgC final : public IPkDwgC, public IPkDwgCDirect, public PkObject {
 public:
  explicit PkDwgC(IUnknown* outer) : PkObject(outer) {}
  PK_DELEGATING_UNKNOWN

  HRESULT Init() override { return pk_aggregate(outer_, CLSID_PkAplC, &inner_, &aplc_); }
  void FinalRelease() override {
    PkObject::FinalRelease();
    pk_release_aggregate(outer_, &inner_, &aplc_);
  }
  HRESULT NdQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPkDwgC)) {
      *ppv = static_cast<IPkDwgC*>(this);
    } else if (IsEqualIID(riid, IID_IPkDwgCDirect)) {
      *ppv = static_cast<IPkDwgCDirect*>(this);
    } else if (IsEqualIID(riid, IID_IPkAplC)) {
      return inner_ ? inner_->QueryInterface(riid, ppv) : E_NOINTERFACE;
    } else if (IsEqualIID(riid, IID_IUnknown)) {
      *ppv = nd();
    } else {
      return E_NOINTERFACE;
    }
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  // ---- drawing file access ----------------------------------------------------------

  HRESULT OpenWrite(BSTR, BSTR bdir, BSTR bname, BSTR bstatus, int32_t deferCommit, int32_t dupAction,
                    int32_t modelSize, int32_t* handle, BSTR* tmpName, int16_t* status) override {
    if (handle) *handle = -1;
    if (tmpName) *tmpName = nullptr;
    std::string dir, name, sts;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name) || bstatus == nullptr) return done(status, VGSV_NOMEM);
    if (handle == nullptr || tmpName == nullptr) return done(status, VGSV_BADARG);
    // The ten status bytes are kept as they come.
    int32_t sb = int32_t(SysStringByteLen(bstatus));
    TAG_DWGHDL rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nAccMode = 1;
    rec.nDeferCommit = int16_t(deferCommit);
    rec.nDupAction = int16_t(dupAction);
    rec.lModelSize = modelSize;
    copy_field(rec.szDir, dir, sizeof rec.szDir);
    copy_field(rec.szDwgName, name, sizeof rec.szDwgName);
    if (pk_text(bstatus, &sts)) std::memcpy(rec.byStatus, sts.data(), sts.size() < 10 ? sts.size() : 10);
    (void)sb;
    if (dir.size() >= sizeof rec.szDir || name.size() >= sizeof rec.szDwgName) return done(status, VGSV_BADARG);

    int32_t mask = S_srv_umask(0);
    S_srv_umask(mask);
    if (mask == 0x100) return done(status, VGSV_DENIED);
    if (S_srv_access(dir.c_str(), 0) != 0) return done(status, pk_dir_status());
    int32_t fre = S_srv_get_ffreespc(dir.c_str());
    if (fre == -1) return done(status, VGSV_IOERR);
    if (fre < modelSize) return done(status, VGSV_NOMEM);
    std::string target = pk_join(dir, name);
    if (S_srv_access(target.c_str(), 0) == 0) {
      if (S_loc_chk_hidden(target.c_str()) == VGSV_DENIED) return done(status, VGSV_DENIED);
      if (dupAction != 1) return done(status, VGSV_EXISTS);
      if (S_srv_access(target.c_str(), 2) != 0) return done(status, errnum());
    }
    std::string tname = temp_name(name);
    std::string tpath = pk_join(dir, tname);
    const std::string cpath = pk_join(dir, claim_name(tname));
    int32_t claim = -1;
    int16_t st = claim_temp(tpath, cpath, &claim);
    if (st != 0) return done(status, st);
    int32_t old = S_srv_umask(0);
    int32_t fd = S_srv_open(tpath.c_str(), VGSV_O_RDWR | VGSV_O_BINARY | VGSV_O_CREAT | VGSV_O_EXCL, 0600);
    S_srv_umask(old);
    if (fd < 0) {
      st = S_srv_access(tpath.c_str(), 0) == 0 ? int16_t(VGSV_BUSY) : int16_t(VGSV_IOERR);
      claim_release(cpath, claim);
      return done(status, st);
    }
    S_srv_setlock(fd);
    rec.lFileHdl = fd;
    rec.lClaimHdl = claim;
    copy_field(rec.szTmpName, tname, sizeof rec.szTmpName);
    BSTR b = pk_bstr(tname.c_str());
    int32_t key = -1;
    if (b == nullptr || hdl_add(rec, &key) != 0) {
      SysFreeString(b);
      S_srv_unlock(fd);
      S_srv_close(fd);
      S_srv_remove(tpath.c_str());
      claim_release(cpath, claim);
      return done(status, VGSV_NOMEM);
    }
    *handle = key;
    *tmpName = b;
    return done(status, 0);
  }

  HRESULT OpenRead(BSTR, BSTR bdir, BSTR bname, int32_t accMode, int32_t* handle, int16_t* status) override {
    if (handle) *handle = -1;
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    if (accMode == 3) return done(status, VGSV_NOTOFFERED);
    if (accMode != 2 || handle == nullptr) return done(status, VGSV_BADARG);
    if (dir.size() >= 256 || name.size() >= 90) return done(status, VGSV_BADARG);
    std::string path = pk_join(dir, name);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    // Attributes that could be read show that the file is there.
    int16_t hidden = S_loc_chk_hidden(path.c_str());
    if (hidden == VGSV_DENIED) return done(status, VGSV_DENIED);
    if ((hidden != 0 || IsBadUNC(path.c_str())) && S_srv_access(path.c_str(), 0) != 0) return done(status, errnum());
    TAG_DWGHDL rec;
    std::memset(&rec, 0, sizeof rec);
    rec.nAccMode = 2;
    copy_field(rec.szDir, dir, sizeof rec.szDir);
    copy_field(rec.szDwgName, name, sizeof rec.szDwgName);
    TAG_VGSV_STAT s;
    if (S_srv_stat(path.c_str(), &s) == 0) rec.lFileSize = s.st_size;
    int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
    if (fd < 0) return done(status, errnum());
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    if (S_clu_get_drmcm2(fd, &type, &hdr) != 0 || (type != 2 && type != 3) || S_srv_lseek(fd, 0, 0) != 0) {
      S_srv_close(fd);
      return done(status, VGSV_NOTV3);
    }
    // Each read takes its bytes from the file when it is asked for: no copy
    // of the file is held beside the caller's.
    rec.lFileHdl = fd;
    int32_t key = -1;
    int16_t st = hdl_add(rec, &key);
    if (st != 0) {
      S_srv_close(fd);
      return done(status, st);
    }
    *handle = key;
    return done(status, 0);
  }

  HRESULT Read(int32_t handle, int32_t len, VARIANT* buffer, int32_t* resultLen, int16_t* status) override {
    if (buffer) VariantInit(buffer);
    if (resultLen) *resultLen = 0;
    if (buffer == nullptr || resultLen == nullptr) return done(status, VGSV_BADARG);
    // The bytes go into a new array of the size the read can deliver.
    auto place = [buffer](int32_t n, uint8_t** p) -> int16_t {
      if (!pk_new_bytes(buffer, n, p)) return VGSV_NOMEM;
      return n > 0 && *p == nullptr ? int16_t(VGSV_NOTINTABLE) : int16_t(0);
    };
    const int16_t st = read_handle(handle, len, place, resultLen);
    if (st == VGSV_IOERR) VariantClear(buffer);
    return done(status, st);
  }

  HRESULT ReadInto(int32_t handle, int32_t len, void* buffer, int32_t* resultLen, int16_t* status) override {
    if (resultLen) *resultLen = 0;
    if ((buffer == nullptr && len > 0) || resultLen == nullptr) return done(status, VGSV_BADARG);
    auto place = [buffer](int32_t, uint8_t** p) -> int16_t {
      *p = static_cast<uint8_t*>(buffer);
      return 0;
    };
    return done(status, read_handle(handle, len, place, resultLen));
  }

  HRESULT Write(int32_t handle, int32_t len, VARIANT buffer, int32_t* resultLen, int16_t* status) override {
    if (resultLen) *resultLen = 0;
    if (!pk_is_byte_variant(buffer)) return done(status, VGSV_BADARG);
    TAG_DWGHDL rec;
    // After the first close of a session the data file is closed: its
    // descriptor number may already name another file, so a write there is
    // refused (55) rather than sent to whatever file now holds the number.
    if (hdl_get(handle, &rec) != 0 || rec.nAccMode == 2 || rec.nClosed) return done(status, VGSV_BADARG);
    if (len <= 0) return done(status, 0);
    const uint8_t* p = nullptr;
    if (!pk_in_bytes(buffer, len, &p)) return done(status, VGSV_BADARG);
    int32_t n = S_srv_write(rec.lFileHdl, p, len);
    if (n < 0) return done(status, VGSV_IOERR);
    if (resultLen) *resultLen = n;
    return done(status, 0);
  }

  HRESULT Seek(int32_t handle, int32_t origin, int32_t offset, int32_t* newPos, int16_t* status) override {
    if (newPos) *newPos = 0;
    TAG_DWGHDL rec;
    // A session's write handle after its first close is refused (55), as
    // its Write is: its descriptor is closed.
    if (hdl_get(handle, &rec) != 0 || rec.nClosed) return done(status, VGSV_BADARG);
    if (origin < 0 || origin > 2) origin = 0;
    if (rec.nAccMode == 2) {  // a read handle stays inside the size it was opened with
      int64_t base = origin == 0 ? 0 : (origin == 1 ? rec.lCurPos : rec.lFileSize);
      const int64_t pos = std::clamp<int64_t>(base + offset, 0, rec.lFileSize);
      if (S_srv_lseek(rec.lFileHdl, int32_t(pos), 0) != int32_t(pos)) return done(status, VGSV_IOERR);
      rec.lCurPos = int32_t(pos);
      hdl_put(handle, rec);
      if (newPos) *newPos = rec.lCurPos;
      return done(status, 0);
    }
    int32_t r = S_srv_lseek(rec.lFileHdl, offset, origin);
    if (r < 0) return done(status, VGSV_IOERR);
    if (newPos) *newPos = r;
    return done(status, 0);
  }

  HRESULT Close(int32_t handle, int32_t endFlag, int16_t* status) override {
    TAG_DWGHDL rec;
    if (hdl_get(handle, &rec) != 0) return done(status, VGSV_BADARG);
    if (endFlag == PK_CLOSE_CANCEL && rec.nAccMode != 2) {
      // The write is dropped: the drawing keeps its old bytes or stays absent.
      if (!rec.nClosed) {
        S_srv_unlock(rec.lFileHdl);
        S_srv_close(rec.lFileHdl);
      }
      S_srv_remove(pk_join(rec.szDir, rec.szTmpName).c_str());
      release_claim(rec);
      hdl_remove(handle);
      return done(status, 0);
    }
    if (rec.nEndFlg != endFlag) {
      rec.nEndFlg = int16_t(endFlag);
      hdl_put(handle, rec);
    }
    if (rec.nAccMode == 2) {
      int16_t st = S_srv_close(rec.lFileHdl) != 0 ? int32_t(VGSV_IOERR) : 0;
      hdl_remove(handle);
      return done(status, st);
    }
    std::string tpath = pk_join(rec.szDir, rec.szTmpName);
    if (rec.nDeferCommit == 1 && endFlag == 0) {
      // The data file is closed and unlocked (the session's records are
      // written into it next); the claim stays until the second close.
      int16_t st = 0;
      if (!rec.nClosed) {
        S_srv_unlock(rec.lFileHdl);
        st = S_srv_close(rec.lFileHdl) != 0 ? int32_t(VGSV_IOERR) : 0;
        rec.nClosed = 1;
        hdl_put(handle, rec);
      }
      if (st != 0) S_srv_remove(tpath.c_str());
      return done(status, st);
    }
    int16_t st = 0;
    if (!rec.nClosed) {
      S_srv_unlock(rec.lFileHdl);
      if (S_srv_close(rec.lFileHdl) != 0) st = VGSV_IOERR;
    }
    bool keep_temp = false;
    if (st == 0) st = commit(rec, tpath, &keep_temp);
    if (st != 0 && !keep_temp) S_srv_remove(tpath.c_str());
    release_claim(rec);
    hdl_remove(handle);
    return done(status, st);
  }

  // ---- header records --------------------------------------------------------------------

  HRESULT Delete(BSTR, BSTR bdir, BSTR bname, int32_t op, int16_t* status) override {
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    std::string path = pk_join(dir, name);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    if (S_srv_access(path.c_str(), 6) != 0) return done(status, errnum());
    if (op == 1) {
      int16_t type = 0;
      TAG_CLU_DRMCM hdr;
      st = int16_t(S_clu_get_drmcm(dir.c_str(), name.c_str(), &type, &hdr));
      if (st != 0) return done(status, st);
      if (*security_char(type, &hdr) != '1') return done(status, VGSV_PROTECTED);
    }
    if (S_srv_remove(path.c_str()) != 0) return done(status, errnum() ? errnum() : int32_t(VGSV_IOERR));
    return done(status, 0);
  }

  HRESULT Rename(BSTR, BSTR bdir, BSTR bold, BSTR bnew, int32_t op, BSTR bpass, int16_t* status) override {
    std::string dir, oldn, newn, pass;
    if (!pk_text(bdir, &dir) || !pk_text(bold, &oldn) || !pk_text(bnew, &newn) || !pk_text(bpass, &pass))
      return done(status, VGSV_NOMEM);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    std::string oldp = pk_join(dir, oldn), newp = pk_join(dir, newn);
    if (oldp.empty() || newp.empty()) return done(status, VGSV_BADNAME);
    if (S_srv_access(oldp.c_str(), 6) != 0) return done(status, errnum());
    if (S_srv_access(newp.c_str(), 0) == 0) return done(status, VGSV_EXISTS);
    if (errnum() != VGSV_NOTFOUND) return done(status, errnum());
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    st = int16_t(S_clu_get_drmcm(dir.c_str(), oldn.c_str(), &type, &hdr));
    if (st != 0) return done(status, st);
    char sec = *security_char(type, &hdr);
    if (op == 1 && sec != '1') return done(status, VGSV_PROTECTED);
    if (op == 2 && sec == '2' && !password_matches(passwd_field(type, &hdr), pass)) return done(status, VGSV_PASSWORD);
    if (S_srv_rename(oldp.c_str(), newp.c_str()) != 0) return done(status, errnum());
    std::string base = newn.substr(0, 20);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    char* idx = type == 2 ? hdr.v2.idxpfn : hdr.v3.idxpfn;
    std::memcpy(idx, base.data(), base.size());
    st = int16_t(S_clu_put_drmcm(dir.c_str(), newn.c_str(), type, &hdr));
    return done(status, st);
  }

  HRESULT Attr(BSTR, BSTR bdir, BSTR bname, int32_t op, BSTR bpass, BSTR* passwordOut, BSTR* statusTextOut,
               int16_t* status) override {
    if (passwordOut) *passwordOut = nullptr;
    if (statusTextOut) *statusTextOut = nullptr;
    std::string dir, name, pass;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name) || !pk_text(bpass, &pass)) return done(status, VGSV_NOMEM);
    int kind = op / 10, sub = op % 10;
    if (op < 0 || kind < 1 || kind > 4 || (sub != 1 && sub != 2)) kind = 1, sub = 0;
    // A missing directory is told apart from a missing drawing (3, not 2).
    if (int16_t st = pk_chk_dir_read(dir.c_str())) return done(status, st);
    std::string path = pk_join(dir, name);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    // A header that could be read shows that the file is there to be read;
    // when it could not, a file that cannot be read at all says so first.
    int16_t st = int16_t(S_clu_get_drmcm(dir.c_str(), name.c_str(), &type, &hdr));
    if ((st != 0 || IsBadUNC(path.c_str())) && S_srv_access(path.c_str(), 4) != 0) return done(status, errnum());
    if (st != 0) return done(status, st);
    char c0 = type == 2 ? hdr.v2.idxflg[0] : hdr.v3.idxflg[0];
    char* c1 = security_char(type, &hdr);
    char* pw = passwd_field(type, &hdr);
    if (kind == 1) {
      char stored[9] = {0};
      for (int i = 0; i < 8 && pw[i]; ++i) stored[i] = pw[i];
      if (passwordOut && (*passwordOut = pk_bstr(stored)) == nullptr) return done(status, VGSV_NOMEM);
    } else {
      struct Change {
        int kind, sub;
        char from, to;
      };
      static const Change kChanges[] = {{2, 1, '1', '3'}, {2, 2, '3', '1'}, {3, 1, '1', '2'},
                                        {3, 2, '2', '1'}, {4, 1, '1', '4'}, {4, 2, '4', '1'}};
      for (const Change& c : kChanges) {
        if (c.kind != kind || c.sub != sub) continue;
        if (*c1 != c.from) {
          st = VGSV_PROTECTED;
        } else if (kind == 3 && sub == 2 && !password_matches(pw, pass)) {
          st = VGSV_PASSWORD;
        } else {
          *c1 = c.to;
          if (kind == 3 && sub == 1) {
            std::memset(pw, ' ', 8);
            std::memcpy(pw, pass.data(), pass.size() < 8 ? pass.size() : 8);
          } else if (kind == 3 && sub == 2) {
            std::memset(pw, ' ', 8);
          }
          st = int16_t(S_clu_put_drmcm(dir.c_str(), name.c_str(), type, &hdr));
          if (st != 0) return done(status, st);
        }
      }
    }
    if (st == 0 || st == VGSV_PROTECTED || st == VGSV_PASSWORD) {
      char text[3] = {c0, *c1, 0};
      if (statusTextOut && (*statusTextOut = pk_bstr(text, 2)) == nullptr) return done(status, VGSV_NOMEM);
    }
    return done(status, st);
  }

  HRESULT Shtxt2(BSTR, BSTR bdir, BSTR bname, VARIANT* buffer, int16_t* status) override {
    if (buffer) VariantInit(buffer);
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    if (buffer == nullptr) return done(status, VGSV_BADARG);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    st = int16_t(S_clu_get_drmcm(dir.c_str(), name.c_str(), &type, &hdr));
    if (st != 0) return done(status, st);
    TAG_VGSV_STAT s;
    if (S_srv_stat(pk_join(dir, name).c_str(), &s) != 0) return done(status, errnum());
    uint8_t* p = nullptr;
    if (!pk_new_bytes(buffer, 180, &p) || p == nullptr) return done(status, VGSV_NOMEM);
    TAG_VGSV_SHTXT sht;
    fill_shtxt(type, hdr, s.st_size, 57, &sht);
    std::memcpy(p, &sht, 180);
    return done(status, 0);
  }

  HRESULT Drmacc(BSTR, BSTR bdir, BSTR bname, int16_t rwmod, int16_t op, VARIANT setBuffer, VARIANT* getBuffer,
                 int16_t* status) override {
    if (getBuffer) VariantInit(getBuffer);
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    const uint8_t* in = nullptr;
    if (rwmod == 2 && !pk_is_byte_variant(setBuffer)) return done(status, VGSV_BADARG);
    if (rwmod == 2 && !pk_in_bytes(setBuffer, PKDRMACC_WIRE_SIZE, &in)) return done(status, VGSV_BADARG);
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    int16_t st = int16_t(S_clu_get_drmcm(dir.c_str(), name.c_str(), &type, &hdr));
    if (st != 0) return done(status, st);
    TAG_VGSV_DRMACC acc;
    std::memset(&acc, 0, sizeof acc);
    uint8_t* wire = reinterpret_cast<uint8_t*>(&acc) + PKDRMACC_WIRE_OFFSET;
    if (rwmod == 1) {
      uint8_t* p = nullptr;
      if (getBuffer == nullptr || !pk_new_bytes(getBuffer, PKDRMACC_WIRE_SIZE, &p) || p == nullptr)
        return done(status, VGSV_NOMEM);
      drmacc_transfer(type, &hdr, &acc, op, true);
      std::memcpy(p, wire, PKDRMACC_WIRE_SIZE);
      return done(status, 0);
    }
    if (rwmod != 2) return done(status, VGSV_BADARG);
    std::memcpy(wire, in, PKDRMACC_WIRE_SIZE);
    if (op == 0) return done(status, 0);
    drmacc_transfer(type, &hdr, &acc, op, false);
    return done(status, S_clu_put_drmcm(dir.c_str(), name.c_str(), type, &hdr));
  }

  // ---- lock files ---------------------------------------------------------------------------

  HRESULT Lock(BSTR, BSTR bdir, BSTR bfile, int32_t option, VARIANT inBuffer, VARIANT* outBuffer,
               int32_t* lockState, int16_t* status) override {
    if (outBuffer) VariantInit(outBuffer);
    if (lockState) *lockState = 0;
    const uint8_t* in = nullptr;
    if (!pk_is_byte_variant(inBuffer) || !pk_in_bytes(inBuffer, 0, &in)) return done(status, VGSV_BADARG);
    SAFEARRAY* sa = pk_array_of(inBuffer);
    size_t inlen = size_t(sa->rgsabound[0].cElements);
    std::string text;
    if (in != nullptr && inlen > 0)
      text.assign(reinterpret_cast<const char*>(in), strnlen(reinterpret_cast<const char*>(in), inlen));
    if (text.size() > 127) text.resize(127);
    std::string dir, fname;
    if (!pk_text(bdir, &dir) || !pk_text(bfile, &fname)) return done(status, VGSV_NOMEM);
    if (option != PKLOCK_TAKE && option != PKLOCK_RELEASE && option != PKLOCK_READ)
      return done(status, VGSV_BADARG);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    std::string path = pk_join(dir, fname);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    uint8_t area[PKLOCK_AREA_SIZE];
    std::memset(area, 0, sizeof area);
    int32_t state = 0;
    for (int attempt = 0; attempt < 10; ++attempt) {
      if (attempt > 0) S_srv_sleep(1);
      bool is_short = false;
      st = lock_read(dir, path, option == PKLOCK_RELEASE, area, &is_short);
      lock_trace("[C48-%d]lockread()-> nRet:%d\n", 4798, st);
      if (st == VGSV_NODIR) {
        if (attempt != 0) break;
        make_dir_chain(dir);
        lock_trace("[C48-%d](lockfdir)ret:%d, Dir:%s\n", 4944, st, dir.c_str());
        continue;
      }
      if (st == 0) state = 1;
      if (option == PKLOCK_TAKE) {
        if (state == 1) break;
        if (st != VGSV_NOTFOUND && !is_short) continue;  // unreadable lock file: try again
        uint8_t rec[PKLOCK_FILE_SIZE];
        lock_record(fname, text, rec);
        bool lockless = false;
        st = is_short ? lock_replace_short(path, rec, &lockless) : lock_create(path, rec, &lockless);
        if (st == 0) std::memcpy(area, rec + PKLOCK_FILE_AREA, PKLOCK_AREA_SIZE);
        lock_trace("[C48-%d]lockwrit()->nRetry:%d, nRet:%d, *plStatus:%d\n", 4839, attempt, st, state);
        lock_trace("[C48-%d](lockwrit) nRet->%d\n", 5076, st);
        if (st == 0 || lockless) break;  // no later attempt finds locks where there are none
        continue;
      }
      if (st == VGSV_NOTFOUND) {
        state = 0;
        std::memset(area, 0, sizeof area);
        st = 0;
      }
      break;
    }
    if (lockState) *lockState = state;
    if (st != 0) return done(status, st);
    uint8_t* p = nullptr;
    if (outBuffer == nullptr || !pk_new_bytes(outBuffer, PKLOCK_AREA_SIZE, &p) || p == nullptr)
      return done(status, VGSV_NOMEM);
    std::memcpy(p, area, PKLOCK_AREA_SIZE);
    return done(status, 0);
  }

  // ---- information packets and compression ---------------------------------------------

  HRESULT Apipack2(BSTR, BSTR bdir, BSTR bname, int16_t getOp, VARIANT* buffer, int16_t* status) override {
    if (buffer) VariantInit(buffer);
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    if (getOp != 1 || buffer == nullptr) return done(status, VGSV_BADARG);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    std::string path = pk_join(dir, name);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    TAG_VGSV_STAT s;
    if (S_srv_stat(path.c_str(), &s) != 0) return done(status, errnum());
    if ((s.st_mode & 0xF000u) == 0x4000u) return done(status, VGSV_NOTV3);
    int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
    if (fd < 0) return done(status, errnum());
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    if (S_clu_get_drmcm2(fd, &type, &hdr) != 0 || (type != 2 && type != 3)) {
      S_srv_close(fd);
      return done(status, VGSV_NOTV3);
    }
    int32_t appbits = 0, cmpbits = 0;
    if (type == 3 && S_apl_get_apexist2(fd, &appbits, &cmpbits) != 0) appbits = cmpbits = 0;
    S_srv_close(fd);
    TAG_VGSV_APIPACK2 pk;
    std::memset(&pk, 0, sizeof pk);
    fill_shtxt(type, hdr, s.st_size, 58, &pk.sht);
    pk.cmpbits = cmpbits;
    pk.apbits = appbits;
    pk.dwgflg = type == 3 ? hdr.v3.dwgflg[0] : 0;
    uint8_t* p = nullptr;
    if (!pk_new_bytes(buffer, 220, &p) || p == nullptr) return done(status, VGSV_NOMEM);
    std::memcpy(p, &pk, 220);
    return done(status, 0);
  }

  HRESULT Compress(BSTR, BSTR bdir, BSTR bname, int32_t cmpOp, int32_t cmpKind, int32_t selection,
                   int16_t* status) override {
    std::string dir, name;
    if (!pk_text(bdir, &dir) || !pk_text(bname, &name)) return done(status, VGSV_NOMEM);
    int16_t st = pk_chk_dir_read(dir.c_str());
    if (st != 0) return done(status, st);
    std::string path = pk_join(dir, name);
    if (path.empty()) return done(status, VGSV_BADNAME);  // a folder longer than the store holds
    if (S_srv_access(path.c_str(), 6) != 0) return done(status, errnum());
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    st = int16_t(S_clu_get_drmcm(dir.c_str(), name.c_str(), &type, &hdr));
    if (st != 0) return done(status, st);
    if (type == 2) return done(status, VGSV_WRONGTYPE);
    if (!(cmpOp == 1 || (cmpOp == 0 && cmpKind == 1))) return done(status, VGSV_BADARG);
    char work[300];
    st = int16_t(S_utl_getwrkfname(dir.c_str(), "vgsv????.cmp", work));
    if (st != 0) return done(status, st);
    std::string wpath = pk_join(dir, work);
    int16_t r = cmpOp == 1 ? S_utl_file_extension(dir.c_str(), name.c_str(), dir.c_str(), work, selection)
                           : S_utl_file_compress(dir.c_str(), name.c_str(), dir.c_str(), work, 1, selection);
    if (r != 0) {
      S_srv_remove(wpath.c_str());
      return done(status, (r >= 21 && r <= 26) ? int32_t(VGSV_IOERR) : r);
    }
    // The drawing stays until its replacement is renamed over it.
    st = replace_file(wpath, path);
    if (st != 0) S_srv_remove(wpath.c_str());
    return done(status, st);
  }

  // ---- drawing lists (dwglist.cpp) ------------------------------------------------------

  HRESULT Fchk(BSTR, BSTR bdir, BSTR bwild, int32_t verbits, int16_t* status) override {
    std::string dir, wild;
    if (!pk_text(bdir, &dir) || !pk_text(bwild, &wild)) return done(status, VGSV_NOMEM);
    return done(status, pk_list_fchk(dir, wild, verbits));
  }
  HRESULT List2(BSTR, BSTR bdir, BSTR bwild, int32_t option1, int32_t option2, int32_t verbits, int32_t keynum,
                VARIANT kinds, VARIANT dirs, VARIANT bgns, VARIANT ends, uint32_t bgn, uint32_t end,
                uint32_t* outBgn, uint32_t* outEnd, uint32_t* outCount, VARIANT* records,
                int16_t* status) override {
    uint32_t b = bgn, e = end, c = 0;
    if (records) VariantInit(records);
    std::string dir, wild;
    int16_t st = VGSV_NOMEM;
    if (pk_text(bdir, &dir) && pk_text(bwild, &wild)) {
      if (records == nullptr) {
        st = VGSV_BADARG;
      } else {
        const VARIANT keys[4] = {kinds, dirs, bgns, ends};
        st = pk_list_list2(dir, wild, option1, option2, verbits, int16_t(keynum), keys, bgn, end, &b, &e, &c, records);
      }
    }
    if (outBgn) *outBgn = b;
    if (outEnd) *outEnd = e;
    if (outCount) *outCount = c;
    return done(status, st);
  }
  HRESULT Dwgcnt(BSTR, BSTR bdir, BSTR bwild, int32_t verbits, int64_t* count, int16_t* status) override {
    if (count) *count = 0;
    std::string dir, wild;
    if (!pk_text(bdir, &dir) || !pk_text(bwild, &wild)) return done(status, VGSV_NOMEM);
    int64_t n = 0;
    const int16_t st = pk_list_dwgcnt(dir, wild, verbits, &n);
    if (count) *count = n & 0xFFFFFFFF;
    return done(status, st);
  }
  HRESULT List4m(BSTR, BSTR dir, int32_t srchSb, int32_t dwgTyp, int32_t dwgAtt1, int32_t dwgAtt2, int32_t cmpTyp,
                 int32_t apTyp, VARIANT updAf, VARIANT updBf, VARIANT crtAf, VARIANT crtBf, BSTR wild, BSTR text,
                 BSTR updUid, BSTR crtUid, int32_t keynum, VARIANT kinds, VARIANT dirs, VARIANT bgns, VARIANT ends,
                 BSTR* listPath, int32_t* count, int16_t* status) override {
    VARIANT none;
    VariantInit(&none);
    return search(4, dir, srchSb, dwgTyp, dwgAtt1, dwgAtt2, cmpTyp, apTyp, {updAf, updBf, crtAf, crtBf}, wild, text,
                  updUid, crtUid, none, nullptr, keynum, {kinds, dirs, bgns, ends}, listPath, count, status);
  }
  HRESULT List4g(BSTR, int32_t detail, int32_t startRec, int32_t reqRec, BSTR path, BSTR dir, int32_t* count,
                 VARIANT* records, int16_t* status) override {
    return fetch(4, detail, startRec, reqRec, path, dir, count, records, status);
  }
  HRESULT List5m(BSTR, BSTR dir, int32_t srchSb, int32_t dwgTyp, int32_t dwgAtt1, int32_t dwgAtt2, int32_t cmpTyp,
                 int32_t apTyp, VARIANT updAf, VARIANT updBf, VARIANT crtAf, VARIANT crtBf, BSTR wild, BSTR text,
                 BSTR updUid, BSTR crtUid, VARIANT impData, BSTR fileAttr, int32_t keynum, VARIANT kinds,
                 VARIANT dirs, VARIANT bgns, VARIANT ends, BSTR* listPath, int32_t* count, int16_t* status) override {
    return search(5, dir, srchSb, dwgTyp, dwgAtt1, dwgAtt2, cmpTyp, apTyp, {updAf, updBf, crtAf, crtBf}, wild, text,
                  updUid, crtUid, impData, fileAttr, keynum, {kinds, dirs, bgns, ends}, listPath, count, status);
  }
  HRESULT List5g(BSTR, int32_t detail, int32_t startRec, int32_t reqRec, BSTR path, BSTR dir, int32_t* count,
                 VARIANT* records, int16_t* status) override {
    return fetch(5, detail, startRec, reqRec, path, dir, count, records, status);
  }

 private:
  static HRESULT search(int version, BSTR bdir, int32_t srchSb, int32_t dwgTyp, int32_t dwgAtt1, int32_t dwgAtt2,
                        int32_t cmpTyp, int32_t apTyp, std::initializer_list<VARIANT> dates, BSTR wild, BSTR text,
                        BSTR updUid, BSTR crtUid, VARIANT impData, BSTR fileAttr, int32_t keynum,
                        std::initializer_list<VARIANT> keys, BSTR* listPath, int32_t* count, int16_t* status) {
    if (count) *count = 0;
    if (listPath) *listPath = nullptr;
    PkListSearch s{};
    s.version = version;
    if (!pk_text(bdir, &s.dir) || !pk_text(wild, &s.wild) || !pk_text(text, &s.text) ||
        !pk_text(updUid, &s.updUid) || !pk_text(crtUid, &s.crtUid) ||
        (version == 5 && !pk_text(fileAttr, &s.fileAttr)))
      return done(status, VGSV_NOMEM);
    s.srchSb = srchSb;
    s.dwgTyp = dwgTyp;
    s.dwgAtt1 = dwgAtt1;
    s.dwgAtt2 = dwgAtt2;
    s.cmpTyp = cmpTyp;
    s.apTyp = apTyp;
    std::copy(dates.begin(), dates.end(), s.dates);
    s.impData = impData;
    s.keynum = int16_t(keynum);
    std::copy(keys.begin(), keys.end(), s.keys);
    std::string path;
    int32_t n = 0;
    const int16_t st = pk_list_search(s, &path, &n);
    if (st != 0) return done(status, st);
    BSTR out = pk_bstr(path.c_str());
    if (out == nullptr || listPath == nullptr) {
      SysFreeString(out);
      S_srv_remove(path.c_str());
      return done(status, VGSV_NOMEM);
    }
    *listPath = out;
    if (count) *count = n;
    return done(status, 0);
  }

  static HRESULT fetch(int version, int32_t detail, int32_t startRec, int32_t reqRec, BSTR bpath, BSTR bdir,
                       int32_t* count, VARIANT* records, int16_t* status) {
    if (count) *count = 0;
    if (records) VariantInit(records);
    std::string path, dir;
    if (!pk_text(bpath, &path) || !pk_text(bdir, &dir)) return done(status, VGSV_NOMEM);
    if (records == nullptr) return done(status, VGSV_BADARG);
    int32_t n = 0;
    const int16_t st = pk_list_fetch(version, int16_t(detail), startRec, reqRec, path, dir, &n, records);
    if (count) *count = n;
    return done(status, st);
  }

  // Clears the way for a writer's temporary file `tpath`: takes the claim on
  // it (its companion `cpath`), at most three attempts one second apart, and
  // removes a temporary file found under it, which a writer that died left
  // behind. 0 with the claim's descriptor in *claim; 32 while another writer
  // holds the claim, or while the dead writer's file cannot be removed
  // (someone still has it open); the status of an existence test that fails
  // for another reason than a missing file.
  //
  // A temporary file is judged by its claim, not by its age (ten seconds
  // without a change making it stale, with waits of up to four seconds): a
  // session's file lies unchanged between its two closes for as long as the
  // session lasts, so an age rule would hand it to the next writer, and a
  // dead writer's file needs no waiting once nobody holds its claim.
  static int16_t claim_temp(const std::string& tpath, const std::string& cpath, int32_t* claim) {
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      const int16_t st = claim_take(cpath, claim, attempt == kAttempts - 1);
      if (st == 0) {
        if (S_srv_access(tpath.c_str(), 0) != 0) {
          if (errnum() == VGSV_NOTFOUND) return 0;
          const int16_t e = errnum();
          claim_release(cpath, *claim);
          *claim = -1;
          return e;
        }
        if (S_srv_remove(tpath.c_str()) == 0) return 0;
        claim_release(cpath, *claim);
        *claim = -1;
      } else if (st != VGSV_BUSY) {
        return st;
      }
      S_srv_sleep(1);
    }
    return VGSV_BUSY;
  }

  static void release_claim(const TAG_DWGHDL& rec) {
    if (rec.nAccMode != 1) return;
    claim_release(pk_join(rec.szDir, claim_name(rec.szTmpName)), rec.lClaimHdl);
  }

  // Checks the written temporary file and renames it over the target.
  static int16_t commit(const TAG_DWGHDL& rec, const std::string& tpath, bool* keep_temp) {
    *keep_temp = false;
    TAG_VGSV_STAT s;
    if (S_srv_stat(tpath.c_str(), &s) != 0) return VGSV_IOERR;
    int32_t fd = S_srv_open(tpath.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
    if (fd < 0) return errnum();
    uint8_t b[60];
    int32_t n = S_srv_read(fd, b, 60);
    S_srv_close(fd);
    if (n != 60) return VGSV_IOERR;
    if (is_v2_preamble(b)) return VGSV_NOTOFFERED;
    uint32_t size = (uint32_t(b[0] & 0x7F) << 24) + (uint32_t(b[1]) << 16) + (uint32_t(b[2]) << 8) + b[3];
    if (int64_t(size) != int64_t(s.st_size)) return VGSV_IOERR;
    std::string target = pk_join(rec.szDir, rec.szDwgName);
    if (S_srv_access(target.c_str(), 0) == 0 && rec.nDupAction != 1) return VGSV_EXISTS;
    int16_t st = replace_file(tpath, target);
    if (st != 0) {
      *keep_temp = true;  // the written drawing is not lost
      return st == VGSV_NOTFOUND ? int32_t(VGSV_IOERR) : st;
    }
    return 0;
  }

  // Moves the field groups selected by op between a header and an access
  // record, in the order 1, 2, 3, 0, 7, 8, 9, 4, 5, 6, 10.
  static void drmacc_transfer(int16_t type, TAG_CLU_DRMCM* h, TAG_VGSV_DRMACC* a, int16_t op, bool reading) {
    static const int kOrder[] = {1, 2, 3, 0, 7, 8, 9, 4, 5, 6, 10};
    auto mv = [reading](void* hdr, void* acc, size_t n) {
      if (reading) std::memcpy(acc, hdr, n);
      else std::memcpy(hdr, acc, n);
    };
    for (int bit : kOrder) {
      if (!(op & (1 << bit))) continue;
      if (type == 2) {
        DRMCM_V2& v = h->v2;
        switch (bit) {
          case 0:
            if (reading) {
              std::memset(a->mtext, 0, 100);
              std::memcpy(a->mtext, v.txtar1, 50);
              std::memcpy(a->mtext + 50, v.txtar2, 7);
            } else {
              std::memcpy(v.txtar1, a->mtext, 50);
              std::memcpy(v.txtar2, a->mtext + 50, 7);
            }
            break;
          case 1: mv(v.idxflg, a->sts1, 2); mv(v.drmydm, a->sts1 + 2, 2); break;
          case 2: mv(v.txtdy3 + 4, a->sts2, 6); mv(v.drmmy4, a->sts2 + 6, 2); break;
          case 3: mv(v.txtdy3, a->sts3, 16); break;
          case 4: v2_date(v.txtyer, a->cdate, reading); break;
          case 5: mv(v.txttim, a->ctime, 4); break;
          case 6: v2_user(v.txtusr, a->curid, reading); break;
          case 7: v2_date(v.offyer, a->udate, reading); break;
          case 8: mv(v.offtim, a->utime, 4); break;
          case 9: v2_user(v.offusr, a->uurid, reading); break;
          case 10: mv(v.passwd, a->paswd, 8); break;
          default: break;
        }
      } else {
        DRMCM_V3HDR& v = h->v3;
        switch (bit) {
          case 0: mv(v.txtar1, a->mtext, 100); break;
          case 1: mv(v.idxflg, a->sts1, 2); mv(v.drmydm, a->sts1 + 2, 2); break;
          case 2:
            if (reading) {
              std::memcpy(a->sts2, v.dwgtyp, 4);
              std::memset(a->sts2 + 4, 0, 4);
            } else {
              std::memcpy(v.dwgtyp, a->sts2, 4);
            }
            break;
          case 3: mv(v.txtdy3, a->sts3, 16); break;
          case 4: mv(v.txtyer, a->cdate, 8); year_rule(reading ? a->cdate : v.txtyer); break;
          case 5: mv(v.txttim, a->ctime, 4); break;
          case 6: mv(v.txtusr, a->curid, 8); break;
          case 7: mv(v.offyer, a->udate, 8); year_rule(reading ? a->udate : v.offyer); break;
          case 8: mv(v.offtim, a->utime, 4); break;
          case 9: mv(v.offusr, a->uurid, 8); break;
          case 10: mv(v.passwd, a->paswd, 8); break;
          default: break;
        }
      }
    }
  }
  static void v2_date(char* field6, char* acc8, bool reading) {
    if (reading) {
      std::memcpy(acc8, "00", 2);
      std::memcpy(acc8 + 2, field6, 6);
      year_rule(acc8);
    } else {
      std::memcpy(field6, acc8 + 2, 6);
    }
  }
  static void v2_user(char* field6, char* acc8, bool reading) {
    if (reading) {
      std::memcpy(acc8, field6, 6);
      std::memcpy(acc8 + 6, "  ", 2);
    } else {
      std::memcpy(field6, acc8, 6);
    }
  }

  IUnknown* inner_ = nullptr;
  IPkAplC* aplc_ = nullptr;
};

}  // namespace

void pk_lockfile_refuse_locks(int err) { g_guard_refusal = err; }

void pk_lockfile_on_record_written(void (*hook)(void)) { g_record_written = hook; }

void pk_lockfile_refuse_cut(int err) { g_cut_refusal = err; }

bool pk_lock_trace_on(void) {
  const char* v = std::getenv("VGSV_LOCKTRACE");
  return v != nullptr && v[0] == '1';
}

HRESULT pk_create_dwgc(IUnknown* outer, PkObject** out) {
  auto* obj = new (std::nothrow) PkDwgC(outer);
  *out = obj;
  return obj ? S_OK : E_OUTOFMEMORY;
}
