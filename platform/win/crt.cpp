// The C run-time stand-ins (vgcrt_): streams with text and binary modes,
// low-level descriptors, _locking, status, directories, rename and delete.
//
// State: the descriptor registry of fileio (fd -> FdState) and the umask.
// Invariants:
//  1. A stream's read buffer holds raw bytes of the file; its write buffer
//     holds raw bytes still to be written (text already turned into CR LF),
//     so the file position of the stream is always
//     the descriptor's offset - unread raw bytes - pushed-back byte +
//     unwritten bytes.
//  2. A stream never holds unread and unwritten bytes at once.
#include "crt.h"
#include "machinefault.h"

#include "fileio.h"
#include "files.h"
#include "paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bits taken out of the pmode of open_fd, in the run-time's _S_ values. It starts at 0, which
// masks nothing. It is atomic because vgcrt_umask may swap it while another thread opens a file.
std::atomic<int> g_umask{0};

// Returns -1 so that a failing call can set errno and leave in one statement. The Windows code is
// passed in, so GetLastError() or errno must be read before another call changes it.
int fail_errno(DWORD win) {
  errno = vgw::win_to_errno(win);
  return -1;
}

// Resolves path to an existing host file and reads its status: 0, or -1
// with errno set. With `change`, for a call that changes the file: a held
// entry is refused (vgw::resolve_to_change).
int resolve_existing(const char* path, vgw::Resolved* r, struct stat* s, bool change = false) {
  if (DWORD e = change ? vgw::resolve_to_change(path, r) : vgw::resolve(path, r)) return fail_errno(e);
  if (r->seen) {  // what the walk read of it a moment ago
    *s = r->st;
    return 0;
  }
  // The walk has already found that nothing is there, so the host is not asked again.
  if (r->absent) return fail_errno(ERROR_FILE_NOT_FOUND);
  if (stat(r->host.c_str(), s) != 0) return fail_errno(vgw::missing_error(r->host));
  return 0;
}

// A file on a write-protected drive or with the read-only attribute.
bool write_protected(const vgw::Resolved& r, const struct stat& s) {
  return r.readonly || (vgw::attrs_of(r.host, s) & FILE_ATTRIBUTE_READONLY);
}

// A dot that has a slash after it belongs to a folder: "/c/tools.exe/readme" has no extension
// here, while "/c/run.bat" gives ".BAT" and counts. The comparison relies on fold_name giving
// upper case.
bool has_exec_ext(const std::string& p) {
  size_t dot = p.rfind('.');
  if (dot == std::string::npos || p.find('/', dot) != std::string::npos) return false;
  std::string e = vgw::fold_name(p.substr(dot));
  return e == ".EXE" || e == ".COM" || e == ".BAT" || e == ".CMD";
}

// The mode is built from the Windows attributes and the name, not from the host's permission bits,
// so host must be the path that st was read from.
void fill_stat(const std::string& host, const struct stat& st, vgcrt_stat_t* b) {
  DWORD a = vgw::attrs_of(host, st);
  uint32_t m = _S_IREAD;
  if (!(a & FILE_ATTRIBUTE_READONLY)) m |= _S_IWRITE;
  if (S_ISDIR(st.st_mode)) {
    m |= _S_IFDIR | _S_IEXEC;
  } else {
    m |= _S_IFREG;
    if (has_exec_ext(host)) m |= _S_IEXEC;
  }
  // 0700 octal covers exactly _S_IREAD, _S_IWRITE and _S_IEXEC (0x1C0). A writable plain file has
  // 0x180, which adds 0x30 and 0x06 and ends as 0x81B6.
  m |= (m & 0700) >> 3 | (m & 0700) >> 6;
  b->st_mode = m;
  b->st_nlink = static_cast<int32_t>(st.st_nlink);
  b->st_size = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  b->atime = st.st_atim.tv_sec;
  b->mtime = st.st_mtim.tv_sec;
  b->ctime = st.st_ctim.tv_sec;
}

// Shared by vgcrt_open and vgcrt_fopen: turns the _O_ flags into an OpenRequest, opens the file
// and enters its state in the registry. Returns the descriptor, or -1 with errno set. A non-null
// out receives the state and becomes a further holder of it.
int open_fd(const char* path, int oflag, int pmode, std::shared_ptr<vgw::FdState>* out) {
  int acc = oflag & 3;
  // Only an open that reads an existing file reaches a held entry.
  const bool reads = acc == _O_RDONLY && !(oflag & (_O_CREAT | _O_TRUNC | _O_TEMPORARY));
  vgw::Resolved r;
  if (DWORD e = reads ? vgw::resolve(path, &r) : vgw::resolve_to_change(path, &r)) return fail_errno(e);
  vgw::OpenRequest req;
  if (acc == 3) {
    errno = EINVAL;
    return -1;
  }
  req.access = acc == _O_RDONLY ? vgw::kRead : acc == _O_WRONLY ? vgw::kWrite : (vgw::kRead | vgw::kWrite);
  req.share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (oflag & _O_CREAT) {
    // _O_EXCL is tested first, so with _O_TRUNC beside it an existing file is refused and not
    // emptied. Without _O_CREAT, _O_EXCL has no effect.
    req.disposition = (oflag & _O_EXCL) ? CREATE_NEW : (oflag & _O_TRUNC) ? CREATE_ALWAYS : OPEN_ALWAYS;
    // With pmode 0x180 and a umask of 0x80, only 0x100 is left: the write bit is gone and a new
    // file becomes read-only.
    if (!((pmode & ~g_umask.load()) & _S_IWRITE)) req.new_attrs = FILE_ATTRIBUTE_READONLY;
  } else {
    req.disposition = (oflag & _O_TRUNC) ? TRUNCATE_EXISTING : OPEN_EXISTING;
  }
  req.delete_on_close = (oflag & _O_TEMPORARY) != 0;
  if (req.delete_on_close) req.access |= vgw::kDelete;
  DWORD err;
  bool existed;
  auto st = vgw::open_path(r, req, &err, &existed);
  if (!st) return fail_errno(err);
  st->text = !(oflag & _O_BINARY);
  st->append = (oflag & _O_APPEND) != 0;
  // Text reading stops at a Ctrl-Z, so text appended behind one would not be reached. Read access
  // is required because pread has to look at the last byte.
  if (st->text && st->append && (req.access & vgw::kRead)) {  // drop one Ctrl-Z at the end
    off_t end = vgw::fd_seek(*st, 0, SEEK_END);
    char c = 0;
    if (end > 0 && pread(st->fd, &c, 1, end - 1) == 1 && c == 0x1A && ftruncate(st->fd, end - 1) != 0) {
      return fail_errno(vgw::errno_to_win(errno));
    }
    // Finding the end moved the offset, so it goes back to the start for the first read.
    vgw::fd_seek(*st, 0, SEEK_SET);
  }
  // Entering the state in the registry can throw, for instance when memory runs out. Only a file
  // that this open created is removed; one that existed before stays.
  try {
    vgw::fd_put(st);
  } catch (...) {  // an open that cannot complete leaves no file it made
    if (!existed) unlink(st->host.c_str());
    throw;
  }
  if (out) *out = st;
  return st->fd;
}

// The caller keeps the returned pointer for its whole call, so the state outlives a vgcrt_close of
// the same number on another thread.
std::shared_ptr<vgw::FdState> fd_or_ebadf(int fd) {
  auto st = vgw::fd_get(fd);
  if (!st) errno = EBADF;
  return st;
}

}  // namespace

// ---- Descriptors -----------------------------------------------------------------

VGW_API int vgcrt_open(const char* path, int oflag, int pmode) { return open_fd(path, oflag, pmode, nullptr); }

// Taking the state out of the registry makes the number unknown at once, so a second close gets
// EBADF even while another holder still keeps the file open.
VGW_API int vgcrt_close(int fd) {
  auto st = vgw::fd_take(fd);
  if (!st) {
    errno = EBADF;
    return -1;
  }
  return 0;  // the descriptor closes with its last holder
}

// In text mode the bytes are translated in place. The result counts translated bytes, so fewer
// than count does not mean the end of the file.
VGW_API int vgcrt_read(int fd, void* buf, unsigned int count) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  // The result is an int, and a larger count could not be reported.
  if (count > 0x7FFFFFFFu) {
    errno = EINVAL;
    return -1;
  }
  if (!(st->access & vgw::kRead)) {  // the run-time's answer for a descriptor not open for reading
    errno = EBADF;
    return -1;
  }
  size_t got = 0;
  if (DWORD e = vgw::fd_read(*st, buf, count, &got)) return fail_errno(e);
  if (!st->text || got == 0) return static_cast<int>(got);
  auto* p = static_cast<char*>(buf);
  // o is the write index and never passes i, so no byte is overwritten before it has been looked
  // at.
  size_t o = 0;
  for (size_t i = 0; i < got; ++i) {
    char c = p[i];
    if (c == 0x1A) {  // end of text: the Ctrl-Z stays in the file
      // Goes back over the Ctrl-Z and all that follows it, so that the next read meets it again
      // and returns 0. For "ab", Ctrl-Z, "cd", got is 5 and i is 2: the offset moves back 3 and
      // the result is 2.
      vgw::fd_seek(*st, -static_cast<off_t>(got - i), SEEK_CUR);
      break;
    }
    if (c == '\r') {
      if (i + 1 < got) {
        if (p[i + 1] == '\n') {
          p[o++] = '\n';
          ++i;
          continue;
        }
      } else {
        // The CR is the last byte read, so one more byte is fetched to see whether an LF follows.
        // If it does, the pair becomes one LF even with a count of 1; any other byte is given back
        // and the CR stands.
        char next = 0;
        size_t g1 = 0;
        if (vgw::fd_read(*st, &next, 1, &g1) == 0 && g1 == 1) {
          if (next == '\n') {
            p[o++] = '\n';
            continue;
          }
          vgw::fd_seek(*st, -1, SEEK_CUR);
        }
      }
    }
    p[o++] = c;
  }
  return static_cast<int>(o);
}

// The result counts bytes of buf, not bytes in the file: in text mode the added CRs are left out.
VGW_API int vgcrt_write(int fd, const void* buf, unsigned int count) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (!(st->access & vgw::kWrite)) {
    errno = EBADF;
    return -1;
  }
  size_t put = 0;
  if (!st->text) {
    DWORD e = vgw::fd_write(*st, buf, count, &put);
    // A write that fails partway reports the bytes that got through; -1 is only for a failure with
    // nothing written.
    if (e && put == 0) return fail_errno(e);
    return static_cast<int>(put);
  }
  std::string t;
  t.reserve(count + count / 8);
  auto* p = static_cast<const char*>(buf);
  for (unsigned i = 0; i < count; ++i) {
    if (p[i] == '\n') t += '\r';
    t += p[i];
  }
  DWORD e = vgw::fd_write(*st, t.data(), t.size(), &put);
  if (e) {
    if (put == 0) return fail_errno(e);
    // Every LF got its own CR, so a CR directly before an LF in t is an added one and is not
    // counted. For "a", LF, "b" with put at 2, the "a" counts and the CR does not, which gives 1.
    size_t src = 0;  // source bytes fully written
    for (size_t k = 0; k < put; ++k)
      if (t[k] != '\r' || k + 1 >= t.size() || t[k + 1] != '\n') ++src;
    return static_cast<int>(src);
  }
  return static_cast<int>(count);
}

VGW_API int64_t vgcrt_lseek(int fd, int64_t offset, int whence) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (whence < 0 || whence > 2) {
    errno = EINVAL;
    return -1;
  }
  return vgw::fd_seek(*st, offset, whence);
}

VGW_API int64_t vgcrt_tell(int fd) { return vgcrt_lseek(fd, 0, SEEK_CUR); }

// The size in raw bytes, whatever the text mode; the offset does not move.
VGW_API int64_t vgcrt_filelength(int fd) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  struct stat s;
  if (fstat(st->fd, &s) != 0) return fail_errno(vgw::errno_to_win(errno));
  return s.st_size;
}

// The offset stays where it is, even beyond a new, shorter end. A file that grows is filled with
// zero bytes.
VGW_API int vgcrt_chsize(int fd, int64_t size) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  if (!(st->access & vgw::kWrite)) {
    errno = EACCES;
    return -1;
  }
  if (ftruncate(st->fd, size) != 0) return fail_errno(vgw::errno_to_win(errno));
  return 0;
}

// Compares the offset with the raw size. A text read that stopped at a Ctrl-Z therefore still
// answers 0 here, although vgcrt_read returns nothing more.
VGW_API int vgcrt_eof(int fd) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  struct stat s;
  if (fstat(st->fd, &s) != 0) return -1;
  return vgw::fd_tell(*st) >= s.st_size ? 1 : 0;
}

VGW_API int vgcrt_commit(int fd) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  // fsync gives EINVAL for a descriptor that cannot be synchronized, such as a pipe; that counts
  // as done.
  return fsync(st->fd) == 0 || errno == EINVAL ? 0 : fail_errno(vgw::errno_to_win(errno));
}

// Steers vgcrt_read and vgcrt_write on this descriptor. A stream goes by its own text flag, set
// when it was opened.
VGW_API int vgcrt_setmode(int fd, int mode) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (mode != _O_TEXT && mode != _O_BINARY) {
    errno = EINVAL;
    return -1;
  }
  int prev = st->text ? _O_TEXT : _O_BINARY;
  st->text = mode == _O_TEXT;
  return prev;
}

VGW_API int vgcrt_locking(int fd, int mode, long nbytes) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (nbytes < 0 || mode < _LK_UNLCK || mode > _LK_NBRLCK) {
    errno = EINVAL;
    return -1;
  }
  // Read once before the tries, so that the range stays the same if the offset moves during the
  // waits.
  off_t pos = vgw::fd_tell(*st);
  if (mode == _LK_UNLCK) {
    if (vgw::fd_unlock(*st, pos, nbytes)) {
      errno = EACCES;
      return -1;
    }
    return 0;
  }
  // The _LK_RLCK modes take the same lock as their _LK_LOCK counterparts; the modes differ only in
  // whether they wait.
  bool retry = mode == _LK_LOCK || mode == _LK_RLCK;
  for (int attempt = 0;; ++attempt) {
    DWORD e = vgw::fd_lock(*st, pos, nbytes);
    if (e == 0) return 0;
    // A range refused as invalid will not become valid by waiting, so it is not tried again.
    if (e == ERROR_INVALID_PARAMETER) {
      errno = EINVAL;
      return -1;
    }
    if (!retry) {
      errno = EACCES;
      return -1;
    }
    // Attempts run from 0 to 9: ten tries with nine waits between them, so the call gives up after
    // about nine seconds.
    if (attempt == 9) {
      errno = EDEADLOCK;
      return -1;
    }
    Sleep(1000);
  }
}

VGW_API int vgcrt_fstat(int fd, vgcrt_stat_t* buf) {
  auto st = fd_or_ebadf(fd);
  if (!st) return -1;
  if (!buf) {
    errno = EINVAL;
    return -1;
  }
  struct stat s;
  if (fstat(st->fd, &s) != 0) return fail_errno(vgw::errno_to_win(errno));
  // The host path comes from the open state, because the attributes and the executable extension
  // depend on the name and not on the descriptor.
  fill_stat(st->host, s, buf);
  return 0;
}

VGW_API int vgcrt_umask(int mask) { return g_umask.exchange(mask); }

// ---- Paths -------------------------------------------------------------------------

VGW_API int vgcrt_stat(const char* path, vgcrt_stat_t* buf) {
  if (!buf) {
    errno = EINVAL;
    return -1;
  }
  vgw::Resolved r;
  struct stat s;
  if (resolve_existing(path, &r, &s) != 0) return -1;
  fill_stat(r.host, s, buf);
  return 0;
}

VGW_API int vgcrt_access(const char* path, int mode) {
  // Only the bits 2 and 4 are taken. Existence is checked for every mode, and asking to read needs
  // nothing beyond it.
  if (mode & ~6) {
    errno = EINVAL;
    return -1;
  }
  vgw::Resolved r;
  struct stat s;
  if (resolve_existing(path, &r, &s) != 0) return -1;
  if ((mode & 2) && write_protected(r, s)) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

VGW_API int vgcrt_chmod(const char* path, int pmode) {
  DWORD a = GetFileAttributesA(path);
  // Must come before the masking: the failure value has all bits set and would otherwise pass for
  // attributes.
  if (a == INVALID_FILE_ATTRIBUTES) return fail_errno(GetLastError());
  a &= ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_COMPRESSED);
  a = (pmode & _S_IWRITE) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
  // An empty set of attributes is written as FILE_ATTRIBUTE_NORMAL, the Windows form of "none".
  if (!SetFileAttributesA(path, a ? a : FILE_ATTRIBUTE_NORMAL)) return fail_errno(GetLastError());
  return 0;
}

VGW_API int vgcrt_utime(const char* path, const vgcrt_utimbuf* times) {
  vgw::Resolved r;
  struct stat s;
  if (resolve_existing(path, &r, &s, true) != 0) return -1;
  // Checked here because the host lets an owner set the times of a file without write permission.
  if (write_protected(r, s)) {
    errno = EACCES;
    return -1;
  }
  struct timespec ts[2];
  if (times) {
    ts[0] = timespec{static_cast<time_t>(times->actime), 0};
    ts[1] = timespec{static_cast<time_t>(times->modtime), 0};
  } else {
    // UTIME_NOW in the nanoseconds makes the host use its current time; the seconds are then
    // ignored.
    ts[0] = ts[1] = timespec{0, UTIME_NOW};
  }
  if (utimensat(AT_FDCWD, r.host.c_str(), ts, 0) != 0) return fail_errno(vgw::errno_to_win(errno));
  return 0;
}

VGW_API int vgcrt_mkdir(const char* path) { return CreateDirectoryA(path, nullptr) ? 0 : fail_errno(GetLastError()); }
VGW_API int vgcrt_rmdir(const char* path) { return RemoveDirectoryA(path) ? 0 : fail_errno(GetLastError()); }
VGW_API int vgcrt_rename(const char* a, const char* b) {
  // MOVEFILE_REPLACE_EXISTING is left out, so an existing target is refused. MOVEFILE_COPY_ALLOWED
  // lets a file move to another volume.
  return MoveFileExA(a, b, MOVEFILE_COPY_ALLOWED) ? 0 : fail_errno(GetLastError());
}
VGW_API int vgcrt_remove(const char* path) { return DeleteFileA(path) ? 0 : fail_errno(GetLastError()); }
VGW_API int vgcrt_unlink(const char* path) { return vgcrt_remove(path); }

VGW_API char* vgcrt_getcwd(char* buf, int size) {
  // With no buffer the call returns the size needed, including the closing zero byte.
  DWORD need = GetCurrentDirectoryA(0, nullptr);
  if (!buf) {
    // Without a buffer, size is only a minimum: one that is too small is raised to need instead of
    // failing. The caller releases the result with free.
    size_t n = size > 0 && static_cast<DWORD>(size) > need ? static_cast<size_t>(size) : need;
    buf = static_cast<char*>(std::malloc(n));
    if (!buf) {
      errno = ENOMEM;
      return nullptr;
    }
    GetCurrentDirectoryA(static_cast<DWORD>(n), buf);
    return buf;
  }
  if (size <= 0 || static_cast<DWORD>(size) < need) {
    errno = ERANGE;
    return nullptr;
  }
  GetCurrentDirectoryA(static_cast<DWORD>(size), buf);
  return buf;
}

VGW_API int vgcrt_chdir(const char* path) { return SetCurrentDirectoryA(path) ? 0 : fail_errno(GetLastError()); }

// ---- Streams -------------------------------------------------------------------------

struct VGFILE {
  // The stream is a holder of its own, so the file stays open until vgcrt_fclose even if its
  // number is closed with vgcrt_close.
  std::shared_ptr<vgw::FdState> st;
  int fd = -1;
  bool text = false;
  bool rd = false;
  bool wr = false;
  bool eof = false;
  bool err = false;
  std::vector<char> rbuf = std::vector<char>(4096);
  // The unread bytes are rbuf[rpos..rlen). rlen keeps its value after the last byte is taken, so a
  // non-zero rlen does not mean that something is unread.
  size_t rpos = 0;
  size_t rlen = 0;
  std::string wbuf;
  // One pushed-back byte, 0 to 255, or -1 for none. It is kept outside rbuf and is handed out
  // before it.
  int ungot = -1;
};

namespace {

int s_flush(VGFILE* f) {
  if (f->wbuf.empty()) return 0;
  size_t put = 0;
  DWORD e = vgw::fd_write(*f->st, f->wbuf.data(), f->wbuf.size(), &put);
  // Emptied on failure too: the bytes are not tried again, and the caller learns of it from EOF,
  // err and errno.
  f->wbuf.clear();
  if (e) {
    f->err = true;
    errno = vgw::win_to_errno(e);
    return EOF;
  }
  return 0;
}

// Gives back unread raw bytes to the file so that it can be written.
void s_drop_read(VGFILE* f) {
  // With rlen 100 and rpos 40 the offset goes back 60, or 61 with a pushed-back byte. That is the
  // position vgcrt_ftell reports, so writing starts where the reader stood.
  off_t back = static_cast<off_t>(f->rlen - f->rpos) + (f->ungot >= 0 ? 1 : 0);
  if (back) vgw::fd_seek(*f->st, -back, SEEK_CUR);
  f->rpos = f->rlen = 0;
  f->ungot = -1;
}

// Overwrites rbuf, so it may be called only when everything in it has been read. Pending writes go
// out first, which keeps invariant 2 and the offset right. False means either the end of the file
// or a failure; a failure also sets err.
bool s_fill(VGFILE* f) {
  if (s_flush(f) == EOF) return false;
  size_t got = 0;
  DWORD e = vgw::fd_read(*f->st, f->rbuf.data(), f->rbuf.size(), &got);
  f->rpos = 0;
  f->rlen = got;
  if (e) {
    f->err = true;
    errno = vgw::win_to_errno(e);
    return false;
  }
  return got > 0;
}

int s_getc(VGFILE* f) {
  if (!f->rd) {
    f->err = true;
    errno = EBADF;
    return EOF;
  }
  if (f->ungot >= 0) {
    // A pushed-back byte is returned as it is, without the CR LF or Ctrl-Z handling.
    int c = f->ungot;
    f->ungot = -1;
    return c;
  }
  if (f->rpos == f->rlen && !s_fill(f)) {
    if (!f->err) f->eof = true;
    return EOF;
  }
  auto c = static_cast<unsigned char>(f->rbuf[f->rpos++]);
  if (!f->text) return c;
  if (c == 0x1A) {
    --f->rpos;  // the Ctrl-Z ends the text and stays where it is
    f->eof = true;
    return EOF;
  }
  if (c == '\r') {
    // The CR was the last byte in the buffer, so the buffer is refilled to see what follows. With
    // nothing after it the CR is an ordinary byte, and the next call reports the end.
    if (f->rpos == f->rlen && !s_fill(f)) return '\r';
    if (f->rbuf[f->rpos] == '\n') {
      ++f->rpos;
      return '\n';
    }
  }
  return c;
}

int s_putc(VGFILE* f, int c) {
  if (!f->wr) {
    f->err = true;
    errno = EBADF;
    return EOF;
  }
  // Must come before anything is added to wbuf: it moves the descriptor back from the end of the
  // read buffer to the stream's position.
  if (f->rlen || f->ungot >= 0) s_drop_read(f);
  if (f->text && c == '\n') f->wbuf += '\r';
  f->wbuf += static_cast<char>(c);
  if (f->wbuf.size() >= 4096 && s_flush(f) == EOF) return EOF;
  // Returned as an unsigned char, so that the byte 0xFF is not taken for EOF.
  return static_cast<unsigned char>(c);
}

}  // namespace

VGW_API VGFILE* vgcrt_fopen(const char* path, const char* mode) {
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  char kind = mode[0];
  bool plus = false, bin = false, excl = false;
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  // Of several 'b' and 't' the last one counts. An empty mode never gets here, since its first
  // character is the closing zero.
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+') plus = true;
    else if (*m == 'b') bin = true;
    else if (*m == 't') bin = false;
    else if (*m == 'x' && kind != 'r') excl = true;
    else {
      errno = EINVAL;
      return nullptr;
    }
  }
  int oflag = bin ? _O_BINARY : _O_TEXT;
  if (kind == 'r') oflag |= plus ? _O_RDWR : _O_RDONLY;
  if (kind == 'w') oflag |= (plus ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC;
  if (kind == 'a') oflag |= (plus ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_APPEND;
  // _O_TRUNC from 'w' may stay set, because open_fd looks at _O_EXCL first.
  if (excl) oflag |= _O_EXCL;
  // The stream is made before the open: memory that runs out must not leave
  // a file created or emptied by an open that then fails.
  std::unique_ptr<VGFILE> f(new (std::nothrow) VGFILE());
  if (!f) {
    vgw_note_errno_fault(ENOMEM, "a stream of the C run-time stand-in");
    errno = ENOMEM;
    return nullptr;
  }
  std::shared_ptr<vgw::FdState> st;
  int fd = open_fd(path, oflag, _S_IREAD | _S_IWRITE, &st);
  if (fd < 0) return nullptr;
  f->st = st;
  f->fd = fd;
  f->text = !bin;
  f->rd = kind == 'r' || plus;
  f->wr = kind != 'r' || plus;
  return f.release();
}

VGW_API int vgcrt_fclose(VGFILE* f) {
  if (!f) {
    errno = EINVAL;
    return EOF;
  }
  // The result of the last write is kept, but the stream is closed and freed either way; f must
  // not be used again even after EOF.
  int rc = s_flush(f);
  vgw::fd_take(f->fd);
  delete f;
  return rc;
}

VGW_API int vgcrt_fgetc(VGFILE* f) { return f ? s_getc(f) : EOF; }

VGW_API int vgcrt_ungetc(int c, VGFILE* f) {
  // There is room for one byte, so a second push-back before the next read is refused. The file
  // itself is not changed.
  if (!f || c == EOF || f->ungot >= 0) return EOF;
  f->ungot = static_cast<unsigned char>(c);
  f->eof = false;
  return f->ungot;
}

// Counts whole items only. With size 4 and 10 bytes left the result is 2, although the last 2
// bytes are also in buf and have been consumed.
VGW_API size_t vgcrt_fread(void* buf, size_t size, size_t count, VGFILE* f) {
  if (!f || !buf || size == 0 || count == 0) return 0;
  size_t want = size * count;
  auto* p = static_cast<char*>(buf);
  size_t n = 0;
  if (f->text) {
    while (n < want) {
      int c = s_getc(f);
      if (c == EOF) break;
      p[n++] = static_cast<char>(c);
    }
    return n / size;
  }
  if (f->ungot >= 0 && n < want) {
    p[n++] = static_cast<char>(f->ungot);
    f->ungot = -1;
  }
  while (n < want) {
    if (f->rpos < f->rlen) {
      size_t k = std::min(want - n, f->rlen - f->rpos);
      std::memcpy(p + n, f->rbuf.data() + f->rpos, k);
      f->rpos += k;
      n += k;
      continue;
    }
    if (!f->rd) {
      f->err = true;
      errno = EBADF;
      break;
    }
    // Reached only with an empty read buffer, so nothing is skipped. Of 10000 bytes wanted with
    // 100 buffered, 100 are copied and the other 9900 are asked of the file directly.
    if (want - n >= f->rbuf.size()) {  // large reads go straight to the file
      if (s_flush(f) == EOF) break;
      size_t got = 0;
      DWORD e = vgw::fd_read(*f->st, p + n, want - n, &got);
      if (e) {
        f->err = true;
        errno = vgw::win_to_errno(e);
        break;
      }
      if (got == 0) {
        f->eof = true;
        break;
      }
      n += got;
      continue;
    }
    if (!s_fill(f)) {
      if (!f->err) f->eof = true;
      break;
    }
  }
  return n / size;
}

VGW_API size_t vgcrt_fwrite(const void* buf, size_t size, size_t count, VGFILE* f) {
  if (!f || !buf || size == 0 || count == 0) return 0;
  auto* p = static_cast<const char*>(buf);
  size_t total = size * count;
  if (!f->text && total >= 4096 && f->wr) {
    // Unread bytes are given back and pending ones written before the direct write, so that the
    // new bytes land at the stream's position and after earlier output.
    if (f->rlen || f->ungot >= 0) s_drop_read(f);
    if (s_flush(f) == EOF) return 0;
    size_t put = 0;
    DWORD e = vgw::fd_write(*f->st, p, total, &put);
    if (e) {
      f->err = true;
      errno = vgw::win_to_errno(e);
    }
    return put / size;
  }
  // Smaller or text output goes through the buffer, so success here means accepted; a failure to
  // write may show only at a later flush or at vgcrt_fclose. A failure at byte 10 with size 4
  // returns 2.
  for (size_t i = 0; i < total; ++i)
    if (s_putc(f, static_cast<unsigned char>(p[i])) == EOF) return i / size;
  return count;
}

VGW_API char* vgcrt_fgets(char* buf, int size, VGFILE* f) {
  if (!f || !buf || size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = s_getc(f);
    if (c == EOF) break;
    buf[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  // With nothing read, buf is left untouched. An end or failure after some bytes still returns
  // those as a line without LF.
  if (n == 0) return nullptr;
  buf[n] = 0;
  return buf;
}

VGW_API int vgcrt_fputc(int c, VGFILE* f) { return f ? s_putc(f, c) : EOF; }

VGW_API int vgcrt_fputs(const char* s, VGFILE* f) {
  if (!f || !s) return EOF;
  for (; *s; ++s)
    if (s_putc(f, static_cast<unsigned char>(*s)) == EOF) return EOF;
  return 0;
}

VGW_API int vgcrt_vfprintf(VGFILE* f, const char* fmt, va_list ap) {
  if (!f || !fmt) return -1;
  va_list ap2;
  // The measuring pass uses up its argument list, so it works on a copy and leaves ap for the real
  // formatting.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap2);
  va_end(ap2);
  if (n < 0) return -1;
  // One byte more than the text, for the zero that vsnprintf writes; it is cut off again before
  // the output.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), fmt, ap);
  s.resize(static_cast<size_t>(n));
  return vgcrt_fwrite(s.data(), 1, s.size(), f) == s.size() ? n : -1;
}

VGW_API int vgcrt_fprintf(VGFILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vgcrt_vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

VGW_API long vgcrt_ftell(VGFILE* f) {
  if (!f) {
    errno = EINVAL;
    return -1;
  }
  off_t pos = vgw::fd_tell(*f->st);
  if (pos < 0) return -1;
  // The formula of invariant 1. After a fill to offset 4096 with 100 bytes consumed, 3996 are
  // unread and the result is 100; with offset 100 and 5 bytes waiting in wbuf it is 105.
  pos = pos - static_cast<off_t>(f->rlen - f->rpos) - (f->ungot >= 0 ? 1 : 0) + static_cast<off_t>(f->wbuf.size());
  return static_cast<long>(pos);
}

VGW_API int vgcrt_fseek(VGFILE* f, long offset, int whence) {
  if (!f || whence < 0 || whence > 2) {
    errno = EINVAL;
    return -1;
  }
  long base = 0;
  // Must be taken before the buffers are emptied, since the position is computed from them.
  if (whence == SEEK_CUR) base = vgcrt_ftell(f);
  if (s_flush(f) == EOF) return -1;
  f->rpos = f->rlen = 0;
  f->ungot = -1;
  // Asked only after the flush, so that the end includes the bytes that were still in wbuf.
  if (whence == SEEK_END) base = static_cast<long>(vgw::fd_seek(*f->st, 0, SEEK_END));
  if (base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  vgw::fd_seek(*f->st, base + offset, SEEK_SET);
  f->eof = false;
  return 0;
}

VGW_API void vgcrt_rewind(VGFILE* f) {
  if (!f) return;
  vgcrt_fseek(f, 0, SEEK_SET);
  f->err = false;
}

VGW_API int vgcrt_fflush(VGFILE* f) {
  if (!f) return 0;
  // By invariant 2 there is nothing to write in this case. Afterwards the descriptor's offset
  // equals the stream's position.
  if (f->rlen || f->ungot >= 0) {  // a reading stream drops its buffer and keeps its position
    s_drop_read(f);
    return 0;
  }
  return s_flush(f);
}

// Set only when a read has met the end, not when the position reaches it; vgcrt_ungetc,
// vgcrt_fseek and vgcrt_clearerr clear it.
VGW_API int vgcrt_feof(VGFILE* f) { return f && f->eof ? 1 : 0; }
VGW_API int vgcrt_ferror(VGFILE* f) { return f && f->err ? 1 : 0; }
VGW_API void vgcrt_clearerr(VGFILE* f) {
  if (f) f->eof = f->err = false;
}
// The descriptor's offset may be ahead of or behind the stream because of the buffers;
// vgcrt_fflush brings them together before the number is used directly.
VGW_API int vgcrt_fileno(VGFILE* f) {
  if (!f) {
    errno = EINVAL;
    return -1;
  }
  return f->fd;
}
