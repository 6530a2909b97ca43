// Portable file services of the server utility routines (see srvfile.h),
// over the platform's C run-time stand-ins (vgcrt_*) and Win32 stand-ins.
//
// Globals: VGSV_ERRNUM (last error), MAPTBL (5 mapping rows), VGSV_TMPDIR
// and STOREUTIL_STATE.tmpdir_set, SRVLOCK (ranges held by S_srv_setlock).
// Invariants:
//  1. Calls documented to set the last error set it on every return.
//  2. A range locked by S_srv_setlock is remembered per descriptor, so that
//     S_srv_unlock and S_srv_close release exactly that range even when the
//     file has grown meanwhile.
//  3. A mapping row holds the view, the mapping and the file together; they
//     are released together by S_srv_munmap.
#include "srvfile.h"
#include "srvenv.h"
#include "srvstr.h"
#include "srvtime.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include "win/crt.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/sync.h"
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Ranges held by S_srv_setlock, one row per locked descriptor.
struct SRVLOCK_ROW {
  int32_t fd;      // 0 = free row
  int32_t length;  // bytes locked from offset 0
};
// At most 64 descriptors can hold a lock at once; S_srv_setlock refuses the next one with -1.
inline constexpr int kLockRows = 64;
SRVLOCK_ROW SRVLOCK[kLockRows] = {};

namespace {

// Writes of this size or more are split: S_srv_write and C_winwrite pass on at most 524288 bytes
// per call.
constexpr int32_t kWritePiece = 524288;

// Hands the status back so that a caller can record and return it in one statement, as
// S_srv_file_lock does.
int32_t set_err(int32_t st) {
  VGSV_ERRNUM = st;
  return st;
}

// The caller chooses what ENOENT means: VGSV_NOTFOUND where the path itself is looked for,
// VGSV_NODIR where a folder on the way to it must exist. Read errno before any other run-time call
// can replace it.
int32_t errno_status(int e, int32_t enoent, int32_t other = VGSV_IOERR) {
  switch (e) {
    case ENOENT:
      return enoent;
    case EACCES:
      return VGSV_DENIED;
    default:
      return other;
  }
}

int32_t win_status(DWORD e) {
  if (vgw_is_out_of_memory(e)) return VGSV_NOMEM;
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return VGSV_NOTFOUND;
    case ERROR_PATH_NOT_FOUND:
      return VGSV_NODIR;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return VGSV_DENIED;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return VGSV_BUSY;
    default:
      return VGSV_IOERR;
  }
}

// A time that does not fit the 32-bit field becomes SRVTIME_INVALID instead of wrapping to a wrong
// date.
int32_t clamp_time(int64_t t) { return (t < 0 || t > SRVTIME_INVALID) ? SRVTIME_INVALID : int32_t(t); }

int32_t filetime_to_calendar(const FILETIME& ft) {
  // A FILETIME counts 100-nanosecond ticks from 1601. The constant below is the tick count at the
  // start of 1970, and ten million ticks make a second, so 25000000 ticks past that point give 2.
  // A file system that reports a zero time ends far below zero and so gives SRVTIME_INVALID.
  int64_t v = int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  return clamp_time((v - 116444736000000000LL) / 10000000LL);
}

// The permission bits depend on the read-only attribute alone, and a directory gets the three
// execute bits as well: a read-only directory gives 0x4000 with 0555.
uint32_t mode_of_attributes(DWORD attrs) {
  uint32_t m = 0;
  if (attrs & FILE_ATTRIBUTE_ARCHIVE) m |= 0x8000;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) m |= 0x4000 | 0111;
  m |= (attrs & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return m;
}

// Free rows hold descriptor 0, so the search must not accept 0, or every free row would look like
// a lock. Asking for 0 therefore gives null, which S_srv_setlock uses as its "no row yet" value.
SRVLOCK_ROW* lock_row(int32_t fd) {
  for (SRVLOCK_ROW& r : SRVLOCK)
    if (r.fd == fd && fd > 0) return &r;
  return nullptr;
}

// Locks or unlocks `len` bytes from offset 0, keeping the file position.
int lock_range(int32_t fd, int mode, int32_t len) {
  // The run-time locks from the current file position, so the position is moved to 0 for the call
  // and put back afterwards. If it cannot be read or moved, nothing is locked.
  int64_t pos = vgcrt_lseek(fd, 0, SEEK_CUR);
  if (pos < 0 || vgcrt_lseek(fd, 0, SEEK_SET) != 0) return -1;
  int r = vgcrt_locking(fd, mode, long(len));
  // Seeking back may change errno, and S_srv_chklock reads errno to tell a held lock from a
  // failure, so the value of the locking call is kept.
  int e = errno;
  vgcrt_lseek(fd, pos, SEEK_SET);
  errno = e;
  return r;
}

// Gives -1 when the length cannot be read; a length above INT32_MAX is reported as INT32_MAX.
int32_t file_length(int32_t fd) {
  int64_t n = vgcrt_filelength(fd);
  return n < 0 ? -1 : n > INT32_MAX ? INT32_MAX : int32_t(n);
}

}  // namespace

VGK_API int32_t S_srv_GetLastErrNum(void) { return VGSV_ERRNUM; }
VGK_API void S_srv_SetErrNum(int32_t status) { VGSV_ERRNUM = status; }

// ---- descriptor I/O ---------------------------------------------------------

VGK_API int32_t S_srv_open(const char* path, int32_t flags, int32_t permission) {
  if (path == nullptr) {
    set_err(VGSV_IOERR);
    return -1;
  }
  int fd = vgcrt_open(path, flags, permission);
  if (fd < 0) {
    set_err(errno_status(errno, VGSV_NOTFOUND));
    return -1;
  }
  set_err(0);
  return fd;
}

VGK_API int32_t S_srv_read(int32_t fd, void* buffer, int32_t length) {
  // Without this test a length of -1 would become 4294967295 in the unsigned conversion. Reading
  // and writing by descriptor leave the last error untouched.
  if (length < 0) return -1;
  return vgcrt_read(fd, buffer, unsigned(length));
}

VGK_API int32_t S_srv_write(int32_t fd, const void* buffer, int32_t length) {
  if (length < 0) return -1;
  if (length < kWritePiece) return vgcrt_write(fd, buffer, unsigned(length));
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  int32_t total = 0;
  // A length of 1200000 goes out as 524288, 524288 and 151424 bytes. An error after some pieces
  // were written returns the bytes written so far, so a caller must compare the result with its
  // length and not only test for -1.
  while (total < length) {
    int32_t piece = length - total > kWritePiece ? kWritePiece : length - total;
    int w = vgcrt_write(fd, p + total, unsigned(piece));
    if (w < 0) return total > 0 ? total : -1;
    total += w;
    // A short piece ends the loop; this also stops a write that returns 0 from repeating forever.
    if (w < piece) break;
  }
  return total;
}

VGK_API int32_t S_srv_lseek(int32_t fd, int32_t offset, int32_t origin) {
  int64_t r = vgcrt_lseek(fd, offset, origin);
  // A position above INT32_MAX cannot be returned and gives -1, although the seek itself has
  // already taken place.
  return (r < 0 || r > INT32_MAX) ? -1 : int32_t(r);
}

VGK_API int32_t S_srv_close(int32_t fd) {
  if (fd <= 0) return -1;
  // Unlocking needs the descriptor still open, so it comes before the close. It also frees the
  // row; otherwise a later file given the same descriptor number would be refused by
  // S_srv_setlock. The result is ignored because -1 is normal for a descriptor without a lock.
  S_srv_unlock(fd);
  return vgcrt_close(fd);
}

VGK_API void FilesDone(void) {}

// ---- status and access ------------------------------------------------------

VGK_API int32_t IsBadUNC(const char* path) {
  // Only paths with two leading backslashes are judged; null and all other paths count as not bad.
  if (path == nullptr || path[0] != '\\' || path[1] != '\\') return 0;
  size_t n = std::strlen(path);
  if (n <= 2) return 1;
  for (size_t i = 3; i < n; ++i)
    if (path[i] == '\\' && path[i - 1] == '\\') return 1;
  // A backslash with at least one character between the leading pair and
  // itself, not the last character.
  for (size_t i = 3; i + 1 < n; ++i)
    if (path[i] == '\\') return 0;
  return 1;
}

VGK_API int32_t S_srv_access(const char* path, int32_t mode) {
  // A malformed network path is refused before the run-time is asked. Other methods here call this
  // one as much for the last error it sets as for its result.
  if (path == nullptr || IsBadUNC(path)) {
    set_err(VGSV_IOERR);
    return -1;
  }
  if (vgcrt_access(path, mode) != 0) {
    set_err(errno_status(errno, VGSV_NOTFOUND));
    return -1;
  }
  set_err(0);
  return 0;
}

VGK_API int32_t S_srv_stat(const char* path, TAG_VGSV_STAT* st) {
  if (path == nullptr || st == nullptr) {
    set_err(VGSV_IOERR);
    return -1;
  }
  // Cleared before the lookup, so a caller sees zeros and no old values when the call fails.
  std::memset(st, 0, sizeof *st);
  // A file on a remote drive is read once before it is looked up, so that
  // its status is current.
  char root[4] = {0};
  if (path[0] && path[1] == ':') {
    // The drive letter, colon, backslash and zero byte fill the four bytes exactly.
    std::snprintf(root, sizeof root, "%c:\\", path[0]);
    if (GetDriveTypeA(root) == DRIVE_REMOTE) {
      int fd = vgcrt_open(path, _O_RDONLY | _O_BINARY, 0);
      if (fd >= 0) {
        char head[32];
        vgcrt_read(fd, head, sizeof head);
        vgcrt_close(fd);
      }
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
    if (GetLastError() == ERROR_ACCESS_DENIED) set_err(VGSV_DENIED);
    else S_srv_access(path, 4);
    return -1;
  }
  st->st_mode = mode_of_attributes(data.dwFileAttributes);
  st->st_size = int32_t(data.nFileSizeLow);
  st->statime = filetime_to_calendar(data.ftLastAccessTime);
  st->stmtime = filetime_to_calendar(data.ftLastWriteTime);
  st->stctime = filetime_to_calendar(data.ftCreationTime);
  set_err(0);
  return 0;
}

VGK_API int32_t S_srv_fstat(int32_t fd, TAG_VGSV_STAT* st) {
  vgcrt_stat_t s;
  if (st == nullptr || vgcrt_fstat(fd, &s) != 0) {
    set_err(errno == EACCES ? VGSV_DENIED : VGSV_IOERR);
    return -1;
  }
  std::memset(st, 0, sizeof *st);
  bool dir = (s.st_mode & _S_IFMT) == _S_IFDIR;
  // Everything that is not a directory gets 0x8000 here. A writable directory gives 0x4000 with
  // 0777, the execute bits joined to 0666.
  st->st_mode = (dir ? 0x4000u | 0111u : 0x8000u) | ((s.st_mode & _S_IWRITE) ? 0666u : 0444u);
  st->st_size = s.st_size > INT32_MAX ? INT32_MAX : int32_t(s.st_size);
  st->statime = clamp_time(s.atime);
  st->stmtime = clamp_time(s.mtime);
  st->stctime = clamp_time(s.ctime);
  set_err(0);
  return 0;
}

VGK_API int32_t S_srv_statfs(const char* path, TAG_VGSV_STATFS* st) {
  DWORD spc = 0, bps = 0, freec = 0, total = 0;
  char root[300];
  // The system call wants the root of a drive, so C:\data\x is cut to C:\; a path without a drive
  // letter is passed as it is, and null means the current folder.
  if (path && path[0] && path[1] == ':') std::snprintf(root, sizeof root, "%c:\\", path[0]);
  else std::snprintf(root, sizeof root, "%s", path ? path : ".");
  if (st == nullptr || !GetDiskFreeSpaceA(root, &spc, &bps, &freec, &total)) {
    set_err(VGSV_IOERR);
    return -1;
  }
  // Turns clusters into sectors, the unit f_bsize describes. The product is formed in 64 bits:
  // 300000000 clusters of 8 sectors make 2400000000, which is reported as INT32_MAX and not as a
  // negative number.
  auto sectors = [&](DWORD clusters) {
    uint64_t v = uint64_t(clusters) * spc;
    return v > INT32_MAX ? INT32_MAX : int32_t(v);
  };
  st->f_bsize = int32_t(bps);
  st->f_frsize = 0;
  st->f_blocks = sectors(total);
  st->f_bfree = st->f_bavail = sectors(freec);
  set_err(0);
  return 0;
}

// ---- directories and names --------------------------------------------------

VGK_API int32_t S_srv_mkdir(const char* path, int32_t mode) {
  int old = vgcrt_umask(0);
  int r = vgcrt_mkdir(path);
  // Kept before the umask is restored, since that call may change errno and the status below is
  // chosen from it.
  int e = errno;
  vgcrt_umask(old);
  if (r != 0) set_err(e == EEXIST ? VGSV_EXISTS : errno_status(e, VGSV_NODIR));
  else set_err(0);
  return r;
}

VGK_API int32_t S_srv_rmdir(const char* path) {
  int r = vgcrt_rmdir(path);
  if (r != 0) {
    int e = errno;
    // EEXIST and ENOTEMPTY both mean that the directory still has entries, so both give
    // VGSV_EXISTS.
    set_err(e == EBUSY ? VGSV_BUSY : (e == EEXIST || e == ENOTEMPTY) ? VGSV_EXISTS : errno_status(e, VGSV_NODIR));
  } else {
    set_err(0);
  }
  return r;
}

VGK_API int32_t S_srv_rename(const char* oldpath, const char* newpath) {
  int r = vgcrt_rename(oldpath, newpath);
  if (r != 0) set_err(errno == EBUSY ? VGSV_BUSY : errno_status(errno, VGSV_NOTFOUND));
  else set_err(0);
  return r;
}

VGK_API int32_t S_srv_remove(const char* path) {
  int r = vgcrt_remove(path);
  if (r == 0) return 0;  // the last error stays as it was
  int e = errno;
  if (e == EACCES) {
    set_err(VGSV_DENIED);
  } else if (e == ENOENT) {
    // S_srv_access sets the last error itself: VGSV_NOTFOUND if the path is really missing. If it
    // finds the path, it has reset the error to 0, which would hide the failed removal, so
    // VGSV_IOERR replaces it.
    if (S_srv_access(path, 0) == 0) set_err(VGSV_IOERR);
  } else {
    // The write test is made for the status it leaves. When it succeeds the last error is 0, and
    // the next line turns that into VGSV_IOERR.
    S_srv_access(path, 2);
    if (VGSV_ERRNUM == 0) set_err(VGSV_IOERR);
  }
  return r;
}

// Null times are passed on as null, which sets both times of the file to the present.
VGK_API int32_t S_srv_utime(const char* path, const TAG_VGSV_UTIMBUF* times) {
  vgcrt_utimbuf t;
  int r;
  if (times) {
    t.actime = times->actime;
    t.modtime = times->modtime;
    r = vgcrt_utime(path, &t);
  } else {
    r = vgcrt_utime(path, nullptr);
  }
  set_err(r == 0 ? 0 : errno_status(errno, VGSV_NOTFOUND));
  return r;
}

VGK_API int32_t S_srv_chmod(const char* path, int32_t mode) {
  int r = vgcrt_chmod(path, mode);
  if (r != 0) set_err((errno == EPERM || errno == EINVAL) ? VGSV_DENIED : errno_status(errno, VGSV_NOTFOUND));
  else set_err(0);
  return r;
}

// Ownership is not kept here: the call changes nothing and reports success.
VGK_API int32_t S_srv_chown(const char*, int32_t, int32_t) {
  set_err(0);
  return 0;
}

VGK_API int32_t S_srv_chdir(const char* path) { return vgcrt_chdir(path); }

// Returns the length of the folder name, or 0 on failure; C_get_module_path takes a value above 0
// as success.
VGK_API int32_t S_srv_getcwd(char* buffer, int32_t length) {
  if (buffer == nullptr || length <= 0 || vgcrt_getcwd(buffer, length) == nullptr) return 0;
  return int32_t(std::strlen(buffer));
}

// Returns the previous mask, which S_utl_getwrkfname needs to restore it.
VGK_API int32_t S_srv_umask(int32_t mask) { return vgcrt_umask(mask); }

// The user and group calls have nothing behind them: the ids are constants and the setters accept
// any value without effect.
VGK_API int32_t S_srv_getuid(void) { return 1; }
VGK_API int32_t S_srv_getgid(void) { return 1; }
VGK_API int32_t S_srv_geteuid(void) { return 1; }
VGK_API int32_t S_srv_getegid(void) { return 1; }
VGK_API int32_t S_srv_setuid(int32_t) { return 0; }
VGK_API int32_t S_srv_setgid(int32_t) { return 0; }
VGK_API int32_t S_srv_getpgrp(void) { return 12345; }
VGK_API void S_srv_setpgrp(void) {}

// ---- locks -------------------------------------------------------------------

VGK_API int32_t S_srv_setlock(int32_t fd) {
  int32_t len = file_length(fd);
  if (len < 0) return -1;
  if (len == 0) len = 1;  // an empty file still gets its first byte locked
  // Starts as null, and stays null when the loop finds no free row.
  SRVLOCK_ROW* row = lock_row(0);
  for (SRVLOCK_ROW& r : SRVLOCK)
    if (r.fd == 0) {
      row = &r;
      break;
    }
  // A second lock on the same descriptor is refused, so that one row is enough to describe what
  // S_srv_unlock must release.
  if (row == nullptr || lock_row(fd) != nullptr) return -1;
  if (lock_range(fd, _LK_NBLCK, len) != 0) return -1;
  // The row is filled only after the lock succeeded, so a failed attempt leaves it free.
  row->fd = fd;
  row->length = len;
  return 0;
}

VGK_API int32_t S_srv_unlock(int32_t fd) {
  SRVLOCK_ROW* row = lock_row(fd);
  if (row == nullptr) return -1;
  // Windows releases a range only if it is the very range that was locked. A file locked at 100
  // bytes and grown to 150 is therefore unlocked with the stored 100.
  int r = lock_range(fd, _LK_UNLCK, row->length);
  // The row is freed even when unlocking failed; otherwise the descriptor could never be locked
  // again.
  row->fd = 0;
  row->length = 0;
  return r == 0 ? 0 : -1;
}

// Tests the lock by taking it without waiting and releasing it at once. The answer is in result: 0
// for free, 1 for held elsewhere, -1 for a failure; the return value is 0 for both of the first
// two.
VGK_API int32_t S_srv_chklock(int32_t fd, int32_t* result) {
  int32_t len = file_length(fd);
  if (len < 0) {
    if (result) *result = -1;
    return -1;
  }
  if (len == 0) len = 1;
  if (lock_range(fd, _LK_NBLCK, len) == 0) {
    lock_range(fd, _LK_UNLCK, len);
    if (result) *result = 0;
    return 0;
  }
  if (errno == EACCES || errno == EDEADLOCK) {
    if (result) *result = 1;
    return 0;
  }
  if (result) *result = -1;
  return -1;
}

// The existence of the file at lockpath is the lock. There are up to 600 attempts with a pause
// between them, and VGSV_BUSY is returned when all fail.
VGK_API int32_t S_srv_file_lock(const char* lockpath) {
  for (int attempt = 1; attempt <= 600; ++attempt) {
    // Checked once, after ten failed attempts: a lock file last written more than 60 seconds ago
    // is taken as left behind and removed.
    if (attempt == 11) {
      TAG_VGSV_STAT st;
      if (S_srv_stat(lockpath, &st) == 0 && int64_t(st.stmtime) < int64_t(storeutil_now()) - 60)
        S_srv_remove(lockpath);
    }
    // _O_EXCL makes testing and creating one step, so only one of several competing callers
    // succeeds. The descriptor is not needed afterwards, as the file itself holds the lock.
    int fd = vgcrt_open(lockpath, _O_CREAT | _O_EXCL | _O_RDWR, 0666);
    if (fd >= 0) {
      vgcrt_close(fd);
      return set_err(0);
    }
    // Only EEXIST means that someone else has the lock. Any other error would not go away by
    // waiting, so it ends the loop at once.
    if (errno != EEXIST) return set_err(errno_status(errno, VGSV_NODIR));
    if (attempt < 600) S_srv_usleep(200000);
  }
  return set_err(VGSV_BUSY);
}

VGK_API int32_t S_srv_file_unlock(const char* lockpath) { return vgcrt_remove(lockpath); }

// ---- mapping ---------------------------------------------------------------

VGK_API void* S_srv_mapopen(void* addr, int32_t length, int32_t mode, const char* path, int32_t offset) {
  (void)offset;
  bool rw = (mode & 0x2) != 0;
  if (path == nullptr || length < 0) {
    set_err(VGSV_IOERR);
    return nullptr;
  }
  // OPEN_ALWAYS creates a missing file, also for a read-only mapping. While the mapping lives,
  // others may open the file only for reading.
  HANDLE file = CreateFileA(path, rw ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    set_err(VGSV_IOERR);
    return nullptr;
  }
  // A length of 0 maps the file at its present size, which fails for an empty file. With write
  // access, a length beyond the end of the file makes the file grow.
  HANDLE map = CreateFileMappingA(file, nullptr, rw ? PAGE_READWRITE : PAGE_READONLY, 0, DWORD(length), nullptr);
  void* view = map ? MapViewOfFileEx(map, rw ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, SIZE_T(length), addr) : nullptr;
  VGSV_TBL_MAP* row = nullptr;
  for (VGSV_TBL_MAP& r : MAPTBL)
    if (r.status != 1) {
      row = &r;
      break;
    }
  // Reached with any mixture of view, mapping and free row, so each one is released only if it was
  // obtained. A full MAPTBL fails here even though the mapping itself worked.
  if (view == nullptr || row == nullptr) {
    if (view) UnmapViewOfFile(view);
    if (map) CloseHandle(map);
    CloseHandle(file);
    set_err(VGSV_IOERR);
    return nullptr;
  }
  row->status = 1;
  row->memaddr = view;
  row->memsize = length;
  std::snprintf(row->memkey, sizeof row->memkey, "%s", path);
  row->filehdl = file;
  row->maphdl = map;
  set_err(0);
  return view;
}

VGK_API int32_t S_srv_munmap(void* addr, int32_t length) {
  (void)length;
  for (VGSV_TBL_MAP& r : MAPTBL) {
    // The row is found by the address S_srv_mapopen returned; an address inside the view does not
    // match.
    if (r.status != 1 || r.memaddr != addr || addr == nullptr) continue;
    bool ok = UnmapViewOfFile(r.memaddr) != 0;
    // The call stands before "&& ok" so that the handle is closed even when an earlier step
    // failed.
    ok = CloseHandle(r.maphdl) != 0 && ok;
    ok = CloseHandle(r.filehdl) != 0 && ok;
    // Clearing the row also sets its status to 0, which makes it free for the next S_srv_mapopen.
    std::memset(&r, 0, sizeof r);
    set_err(ok ? 0 : VGSV_IOERR);
    return ok ? 0 : -1;
  }
  set_err(VGSV_IOERR);
  return -1;
}

VGK_API int32_t S_srv_mapbgnbypath(int32_t mode, int32_t length, const char* path, void** start, int32_t* handle) {
  // The handle is 0 in every case; S_srv_mapendbypath needs only the start address to find the
  // mapping.
  if (handle) *handle = 0;
  void* p = S_srv_mapopen(nullptr, length, mode, path, 0);
  if (start) *start = p;
  // Each failure of S_srv_mapopen is returned as VGSV_NOMEM, while the last error holds
  // VGSV_IOERR.
  return p ? 0 : VGSV_NOMEM;
}

VGK_API int32_t S_srv_mapendbypath(void* start, int32_t length, int32_t handle) {
  (void)handle;
  return S_srv_munmap(start, length) == 0 ? 0 : VGSV_IOERR;
}

// ---- platform-handle I/O ----------------------------------------------------

VGK_API int32_t C_winopen(const char* path, uint32_t access, uint32_t sharing, uint32_t creation,
                          uint32_t attributes, uint32_t flags, int32_t lock, void** handle) {
  // Set to null first, so that a caller never finds an old handle after a failure. The C_win calls
  // return their status directly and leave the last error alone.
  if (handle) *handle = nullptr;
  if (path == nullptr || handle == nullptr) return VGSV_BADARG;
  HANDLE h = CreateFileA(path, access, sharing, nullptr, creation, attributes | flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return win_status(GetLastError());
  if (lock) {
    DWORD hi = 0;
    DWORD lo = GetFileSize(h, &hi);
    // An empty file has its first byte locked, since a range of no bytes would keep nobody out.
    if (!LockFile(h, 0, 0, lo ? lo : 1, hi)) {
      // Read before CloseHandle, which may replace the error code.
      DWORD e = GetLastError();
      CloseHandle(h);
      return e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION ? VGSV_BUSY : VGSV_IOERR;
    }
  }
  *handle = h;
  return 0;
}

// At the end of the file this succeeds with 0 bytes, so a caller must look at got to notice the
// end.
VGK_API int32_t C_winread(void* handle, void* buffer, uint32_t length, uint32_t* got) {
  DWORD n = 0;
  BOOL ok = ReadFile(handle, buffer, length, &n, nullptr);
  if (got) *got = n;
  return ok ? 0 : VGSV_IOERR;
}

VGK_API int32_t C_winwrite(void* handle, const void* buffer, uint32_t length, uint32_t* put) {
  if (put) *put = 0;
  if (length <= uint32_t(kWritePiece - 1)) {
    DWORD n = 0;
    BOOL ok = WriteFile(handle, buffer, length, &n, nullptr);
    if (put) *put = n;
    return ok ? 0 : VGSV_IOERR;
  }
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < length) {
    uint32_t piece = length - total > uint32_t(kWritePiece) ? uint32_t(kWritePiece) : length - total;
    DWORD n = 0;
    if (!WriteFile(handle, p + total, piece, &n, nullptr)) {
      DWORD e = GetLastError();
      // After a failure put still tells how many bytes the earlier pieces wrote. A short piece, by
      // contrast, ends the loop and returns 0, so put must be compared with length.
      if (put) *put = total;
      return (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) ? VGSV_NOMEM : VGSV_IOERR;
    }
    total += n;
    if (n < piece) break;
  }
  if (put) *put = total;
  return 0;
}

VGK_API int32_t C_winseek(void* handle, int32_t offset, uint32_t origin, uint32_t* position) {
  DWORD r = SetFilePointer(handle, offset, nullptr, origin);
  // INVALID_SET_FILE_POINTER is also a possible position, 4294967295, so only GetLastError decides
  // whether the seek failed.
  if (r == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    if (position) *position = 0;
    return VGSV_IOERR;
  }
  if (position) *position = r;
  return 0;
}

VGK_API int32_t C_winclose(void* handle, int32_t lock) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return VGSV_BADARG;
  int32_t st = 0;
  if (lock) {
    DWORD hi = 0;
    DWORD lo = GetFileSize(handle, &hi);
    if (!UnlockFile(handle, 0, 0, lo ? lo : 1, hi)) st = VGSV_IOERR;
  }
  // The handle is closed even if unlocking failed; the earlier status is kept.
  if (!CloseHandle(handle)) st = VGSV_IOERR;
  return st;
}

// ---- free space, temporary directory, work files ----------------------------

VGK_API int32_t S_srv_get_ffreespc(const char* path) {
  if (path == nullptr) return -1;
  char root[300];
  if (path[0] && path[1] == ':') std::snprintf(root, sizeof root, "%c:\\", path[0]);
  // With the path's own kind of separator: "/" ends a native path.
  else if (S_utl_str_makefpath(root, sizeof root, path, "") != 0) return -1;
  DWORD spc = 0, bps = 0, freec = 0, total = 0;
  if (!GetDiskFreeSpaceA(root, &spc, &bps, &freec, &total)) return -1;
  // Computed as double because a 32-bit product would wrap: 8 sectors of 512 bytes in 1000000 free
  // clusters make 4096000000 bytes, which is returned as INT32_MAX.
  double bytes = double(spc) * double(bps) * double(freec);
  return bytes >= 2147483648.0 ? INT32_MAX : int32_t(bytes);
}

VGK_API int32_t S_srv_get_diskfreespace(const char* path, uint32_t* avail_lo, uint32_t* avail_hi,
                                        uint32_t* total_lo, uint32_t* total_hi, uint32_t* free_lo,
                                        uint32_t* free_hi) {
  // Any output may be null. The others are cleared first, so they read 0 after a failure.
  uint32_t* outs[6] = {avail_lo, avail_hi, total_lo, total_hi, free_lo, free_hi};
  for (uint32_t* o : outs)
    if (o) *o = 0;
  ULARGE_INTEGER a, t, f;
  if (path == nullptr || !GetDiskFreeSpaceExA(path, &a, &t, &f)) return VGSV_IOERR;
  // Each 64-bit count is split into a low and a high half: 5000000000 becomes low 705032704 and
  // high 1.
  const uint64_t v[6] = {a.QuadPart & 0xFFFFFFFFu, a.QuadPart >> 32, t.QuadPart & 0xFFFFFFFFu,
                         t.QuadPart >> 32,          f.QuadPart & 0xFFFFFFFFu, f.QuadPart >> 32};
  for (int i = 0; i < 6; ++i)
    if (outs[i]) *outs[i] = uint32_t(v[i]);
  return 0;
}

VGK_API void S_srv_get_tmpdir(char* buffer) {
  // The directory is worked out on the first call only; later changes of the environment have no
  // effect.
  if (!STOREUTIL_STATE.tmpdir_set) {
    char vol[16] = {0};
    if (S_srv_get_environment("VGVOL", vol, 15) > 0) {
      // Only the first character of the variable is used, as drive letter: a value starting with D
      // gives D:\VGRAPH.
      std::snprintf(VGSV_TMPDIR, sizeof VGSV_TMPDIR, "%c:\\VGRAPH", vol[0]);
    } else {
      char tmp[256] = {0};
      DWORD n = GetTempPathA(sizeof tmp, tmp);
      // A result above 255 is the size GetTempPathA would have needed, not a length written, so
      // the current folder is used instead.
      if (n == 0 || n > 255) std::strcpy(VGSV_TMPDIR, ".");
      else std::snprintf(VGSV_TMPDIR, sizeof VGSV_TMPDIR, "%s", tmp);
    }
    STOREUTIL_STATE.tmpdir_set = 1;
  }
  // Copies the whole array, not just the text, so the caller's buffer must be as large as
  // VGSV_TMPDIR.
  if (buffer) std::memcpy(buffer, VGSV_TMPDIR, sizeof VGSV_TMPDIR);
}

VGK_API int32_t S_utl_getwrkfname(const char* dir, const char* pattern, char* name) {
  if (name) name[0] = 0;
  if (dir == nullptr || pattern == nullptr || name == nullptr) return VGSV_BADARG;
  char pat[257];
  std::snprintf(pat, sizeof pat, "%s", pattern);
  char* q = std::strchr(pat, '?');
  char prefix[257], suffix[257];
  if (q) {
    std::memcpy(prefix, pat, size_t(q - pat));
    prefix[q - pat] = 0;
    while (*q == '?') ++q;
    std::snprintf(suffix, sizeof suffix, "%s", q);
  } else {
    std::snprintf(prefix, sizeof prefix, "%s", pat);
    suffix[0] = 0;
  }
  // The folder is tested first, because a missing folder would otherwise look like a free name in
  // the loop below.
  if (S_srv_access(dir, 0) != 0) return S_srv_GetLastErrNum() == VGSV_NOTFOUND ? VGSV_NODIR : S_srv_GetLastErrNum();
  char cand[1024], base[600];
  // 250 characters, four digits and the zero byte make the 255 bytes that name may receive.
  if (std::strlen(prefix) + std::strlen(suffix) > 250) return VGSV_BADARG;
  for (int n = 0; n < 1000; ++n) {
    std::snprintf(base, sizeof base, "%s%04d%s", prefix, n, suffix);
    if (S_utl_str_makefpath(cand, sizeof cand, dir, base) != 0) return set_err(VGSV_BADNAME);
    if (S_srv_access(cand, 0) == 0) continue;
    // Only "not found" marks a free name; any other error would repeat for each number.
    if (S_srv_GetLastErrNum() != VGSV_NOTFOUND) return VGSV_IOERR;
    int32_t old = S_srv_umask(0);
    // The file is created here, empty, and stays after the return, which reserves the name for the
    // caller. The umask is 0 around the call so that the mode 0600 is applied unchanged.
    int fd = vgcrt_open(cand, _O_BINARY | _O_CREAT | _O_EXCL | _O_RDWR, 0600);
    int e = errno;
    S_srv_umask(old);
    if (fd < 0) {
      if (e == EEXIST) continue;  // taken meanwhile by another process
      return set_err(errno_status(e, VGSV_NOTFOUND));
    }
    vgcrt_close(fd);
    // The name and its zero byte only (at most 255 bytes, bounded above):
    // callers size their buffer for the names their pattern makes.
    std::memcpy(name, base, std::strlen(base) + 1);
    return 0;
  }
  // All numbers from 0000 to 0999 are taken.
  return VGSV_NOTFOUND;
}

// Joins the temporary directory with a new work file's name. On failure path is an empty string,
// and each failure to make the file is returned as VGSV_IOERR.
VGK_API int32_t S_utl_getwrkfpath(const char* pattern, char* path, size_t size) {
  if (path == nullptr || size == 0) return VGSV_BADARG;
  path[0] = 0;
  char dir[256], name[300];
  S_srv_get_tmpdir(dir);
  if (S_utl_getwrkfname(dir, pattern, name) != 0) return VGSV_IOERR;
  if (S_utl_str_makefpath(path, size, dir, name) == 0) return 0;
  // Too long for the caller's buffer: the file just made goes again.
  char made[1024];
  if (S_utl_str_makefpath(made, sizeof made, dir, name) == 0) S_srv_remove(made);
  return VGSV_BADNAME;
}
