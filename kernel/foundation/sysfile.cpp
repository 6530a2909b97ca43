// File services: SFILE handles over the platform's buffered streams (binary,
// text, and line-table handles), the 's' lock, work-file names and the
// process-wide error code fileError with its translation tables.
//
// Reads and writes fileError (globals.cpp); keeps the work-file counter.
// Invariants:
//   1. Every service sets fileError to 0 on entry and to a SYS_FERR_* code
//      on failure; the request values -100 and -6 are never stored.
//   2. A line-table slot always holds a NUL-terminated line of at most
//      SFILE_LINE_SIZE - 1 characters. A longer line is never cut or split
//      where that would change a file: a writable line table refuses a file
//      holding one (SYS_FERR_OTHER) and SYS_file_putln refuses one
//      (SYS_FERR_BADARG). A read-only table keeps the line's first
//      SFILE_LINE_SIZE - 1 characters and drops the rest of it.
//   3. A writable line table is written back to a work file in the file's
//      own directory and renamed over the file only when the whole table was
//      written, so a failed write-back leaves the file as it was. Until the
//      first write-back the file on disk keeps its old content.
//   4. An 's' handle holds a non-blocking lock over the first 0x7FFFFFFF
//      bytes while open; after a write-back it is taken again on the new file.
//   5. Handles and tables are allocated with C_subcore_malloc/realloc, so a
//      failed allocation raises the memory-full flag.
#include "sysfile.h"
#include "subcore.h"
#include "syscode.h"
#include "win/crt.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr long kLockBytes = 0x7FFFFFFF;
constexpr int32_t kReadSize = 2044;  // read size of line-table lines
constexpr int32_t kWorkNames = 26 * 26 * 26;
constexpr size_t kPathBytes = 260;
constexpr char kCtrlZ = 0x1A;

int32_t wfname_counter;  // 0 at load; advanced before each try

int32_t fail(int32_t code) { return SYS_file4_setErrCode(code); }

bool is_writable(const SFILE* h) { return h->wflag || h->aflag || (h->rflag && h->pflag); }
bool is_readable(const SFILE* h) { return h->rflag || (h->aflag && h->pflag); }
bool is_line_table(const SFILE* h) { return h->onMemory == 1; }

char* line_at(SFILE* h, int32_t n) { return h->textBuff + size_t(n) * SFILE_LINE_SIZE; }

// Locks or unlocks the first kLockBytes bytes; 0 or -1 with errno set.
int stream_lock(VGFILE* fp, int mode) {
  vgcrt_rewind(fp);
  return vgcrt_locking(vgcrt_fileno(fp), mode, kLockBytes);
}

bool table_grow(SFILE* h) {
  const int32_t lines = h->textBuffLen + SFILE_LINES_STEP;
  char* grown = static_cast<char*>(C_subcore_realloc(h->textBuff, lines * SFILE_LINE_SIZE));
  if (!grown) return false;
  h->textBuff = grown;
  h->textBuffLen = lines;
  return true;
}

void handle_free(SFILE* h) {
  C_subcore_free(h->textBuff);
  C_subcore_free(h->path);
  C_subcore_free(h);
}

// Reads the whole file into the table. 0, or a fileError code.
// A line longer than a slot keeps its first SFILE_LINE_SIZE - 1 characters
// in a read-only table, and the rest of it is dropped however long it is.
// Reading in pieces of kReadSize - 1 characters and storing each piece as a
// line would split a line of more than 2043 characters into further lines:
// the tail of one line would be read as lines of its own (a key and value
// of a system file the file does not have), so it is never stored.
int32_t table_read(SFILE* h) {
  char piece[kReadSize];
  bool continues = false;  // the previous piece ended inside a line
  for (;;) {
    errno = 0;
    if (!vgcrt_fgets(piece, kReadSize, h->fp)) {
      if (!vgcrt_ferror(h->fp)) return 0;
      return errno == EACCES ? SYS_FERR_BUSY : SYS_file4_getErrCode(errno);
    }
    size_t len = std::strlen(piece);
    const bool ends_line = len > 0 && piece[len - 1] == '\n';
    if (ends_line) piece[--len] = '\0';
    const bool was_continuation = continues;
    continues = !ends_line && !vgcrt_feof(h->fp);
    if (was_continuation) continue;  // rest of an over-long line (read-only table)
    if (len > size_t(SFILE_LINE_SIZE - 1) || continues) {
      if (is_writable(h)) return SYS_FERR_OTHER;
      len = SFILE_LINE_SIZE - 1;
    }
    if (h->maxLine == h->textBuffLen && !table_grow(h)) return SYS_FERR_NOMEM;
    std::memcpy(line_at(h, h->maxLine), piece, len);
    line_at(h, h->maxLine)[len] = '\0';
    ++h->maxLine;
  }
}

// The directory part of a path ("" when it has none), double-byte aware.
std::string path_directory(const char* path) {
  char full[kPathBytes];
  std::string text = path;
  const DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  if (n > 0 && n < sizeof full) text = full;
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (SYS_code_sjischk(text[i]) && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == '\\' || text[i] == '/') {
      last = i;
    }
  }
  if (last == std::string::npos) return "";
  if (last == 0 || (last == 2 && text[1] == ':')) return text.substr(0, last + 1);
  return text.substr(0, last);
}

// Writes the table into a work file beside the file and renames it over the
// file. Once the work file is complete the stream of the handle is closed
// (and its lock released), as an open file cannot be replaced. 0, or 1 with
// fileError set; the handle's stream is then open unless the rename failed.
int32_t table_write_back(SFILE* h) {
  std::string dir = path_directory(h->path);
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  char work[kPathBytes];
  if (SYS_file_wfname(dir.c_str(), ".tmp", h->conv, work) != 0) return 1;
  VGFILE* out = vgcrt_fopen(work, "w");
  if (!out) return fail(SYS_FERR_FROM_ERRNO), 1;
  bool ok = true;
  for (int32_t i = 0; i < h->maxLine && ok; ++i)
    ok = vgcrt_fputs(line_at(h, i), out) >= 0 && vgcrt_fputc('\n', out) != EOF;
  if (ok && h->eflag) ok = vgcrt_fputc(kCtrlZ, out) != EOF;
  if (ok) ok = vgcrt_fflush(out) == 0;
  if (!ok) fail(SYS_FERR_FROM_ERRNO);
  if (vgcrt_fclose(out) != 0 && ok) {
    ok = false;
    fail(SYS_FERR_FROM_ERRNO);
  }
  if (ok && h->fp) {
    if (h->sflag) stream_lock(h->fp, _LK_UNLCK);
    vgcrt_fclose(h->fp);
    h->fp = nullptr;
  }
  // The new file keeps the hidden, system and archive marks of the old one.
  const DWORD attrs = GetFileAttributesA(h->path);
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  if (ok && attrs != INVALID_FILE_ATTRIBUTES && (attrs & kKept)) SetFileAttributesA(work, attrs & kKept);
  if (ok && !MoveFileExA(work, h->path, MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    fail(SYS_FERR_FROM_WIN);
  }
  if (!ok) {
    const int32_t reason = fileError;
    vgcrt_remove(work);
    fileError = reason;
    return 1;
  }
  return 0;
}

// After a write-back at flush: opens the new file again and takes the 's'
// lock on it. 0, or 1 with fileError set.
int32_t table_reopen(SFILE* h) {
  h->fp = vgcrt_fopen(h->path, "r+");
  if (!h->fp) return fail(SYS_FERR_FROM_ERRNO), 1;
  if (h->sflag && stream_lock(h->fp, _LK_NBLCK) != 0) {
    fail(SYS_FERR_FROM_ERRNO);
    vgcrt_fclose(h->fp);
    h->fp = nullptr;
    return 1;
  }
  return 0;
}

}  // namespace

int32_t SYS_file4_getErrCode(int32_t err) {
  switch (err) {
    case 0: return SYS_FERR_NONE;
    case ENOENT: return SYS_FERR_NOENT;
    case EPERM:
    case EACCES:
    case EROFS: return SYS_FERR_PERM;
    case ENOMEM:
    case ENOSPC: return SYS_FERR_NOSPACE;
    case EBUSY: return SYS_FERR_BUSY;
    case EIO: return SYS_FERR_IO;
    case ENOTDIR:
    case EISDIR: return SYS_FERR_KIND;
    case EEXIST: return SYS_FERR_EXIST;
    case ENFILE:
    case EMFILE: return SYS_FERR_NFILE;
    default: return SYS_FERR_OTHER;
  }
}

int32_t SYS_file4_getWinErrCode(uint32_t winerr) {
  switch (winerr & 0xFFFFu) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SYS_FERR_NOMEM;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return SYS_FERR_NOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_ACCESS:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_WRITE_PROTECT:
    case ERROR_NOT_READY:
    case ERROR_NOT_DOS_DISK:
    case ERROR_CANNOT_MAKE: return SYS_FERR_PERM;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: return SYS_FERR_NOSPACE;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DRIVE_LOCKED:
    case ERROR_BUSY: return SYS_FERR_BUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return SYS_FERR_EXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_SHARING_BUFFER_EXCEEDED: return SYS_FERR_NFILE;
    default: return SYS_FERR_OTHER;
  }
}

int32_t SYS_file4_setErrCode(int32_t code) {
  if (code == SYS_FERR_FROM_ERRNO)
    fileError = SYS_file4_getErrCode(errno);
  else if (code == SYS_FERR_FROM_WIN)
    fileError = SYS_file4_getWinErrCode(GetLastError());
  else
    fileError = code;
  return fileError;
}

int32_t SYS_file_error(void) { return fileError; }

SFILE* SYS_file_open(const char* path, const char* mode, int32_t conv) {
  fileError = 0;
  if (!path || !mode) return fail(SYS_FERR_BADARG), nullptr;
  SFILE flags{};
  char stdmode[16];
  size_t used = 0;
  for (const char* m = mode; *m; ++m) {
    int32_t* flag = nullptr;
    bool passed = true;
    switch (*m) {
      case 'r': flag = &flags.rflag; break;
      case 'w': flag = &flags.wflag; break;
      case 'a': flag = &flags.aflag; break;
      case '+': flag = &flags.pflag; break;
      case 'b': flag = &flags.bflag; break;
      case 't': flag = &flags.tflag, passed = false; break;
      case 'e': flag = &flags.eflag, passed = false; break;
      case 's': flag = &flags.sflag, passed = false; break;
      case 'x':  // create new, after 'w' or 'a': passed to the stream only
        if (!flags.wflag && !flags.aflag) return fail(SYS_FERR_BADARG), nullptr;
        break;
      default: return fail(SYS_FERR_BADARG), nullptr;
    }
    if (flag) *flag = 1;
    if (passed) {
      if (used + 2 >= sizeof stdmode) return fail(SYS_FERR_BADARG), nullptr;
      stdmode[used++] = *m;
    }
  }
  if (flags.aflag && !flags.pflag) stdmode[used++] = '+';
  stdmode[used] = '\0';

  // The handle is allocated before the stream is opened: memory that runs
  // out must not leave a file created or emptied ("w", "x") by an open that
  // then fails.
  const bool line_table = !flags.bflag && !flags.tflag;
  SFILE* h = static_cast<SFILE*>(C_subcore_malloc(sizeof(SFILE)));
  const size_t path_len = std::strlen(path);
  char* path_copy = static_cast<char*>(C_subcore_malloc(int32_t(path_len + 1)));
  char* table = line_table ? static_cast<char*>(C_subcore_malloc(SFILE_LINES_STEP * SFILE_LINE_SIZE)) : nullptr;
  if (!h || !path_copy || (line_table && !table)) {
    C_subcore_free(h);
    C_subcore_free(path_copy);
    C_subcore_free(table);
    return fail(SYS_FERR_NOMEM), nullptr;
  }
  *h = flags;
  h->conv = conv;
  h->path = path_copy;
  std::memcpy(h->path, path, path_len + 1);

  auto release = [&] {  // keeps the open's errno for the caller
    const int e = errno;
    C_subcore_free(table);
    handle_free(h);
    errno = e;
  };
  errno = 0;
  VGFILE* fp = nullptr;
  try {
    fp = vgcrt_fopen(path, stdmode);
  } catch (...) {  // the path's resolution allocates
    release();
    throw;
  }
  if (!fp) {
    vgk_subcore_note_errno();
    fail(SYS_FERR_FROM_ERRNO);
    release();
    return nullptr;
  }
  if (flags.sflag && stream_lock(fp, _LK_NBLCK) != 0) {
    fail(SYS_FERR_FROM_ERRNO);
    vgcrt_fclose(fp);
    release();
    return nullptr;
  }
  h->fp = fp;

  if (!line_table) {
    if (h->aflag) vgcrt_fseek(fp, 0, SEEK_END);
    return h;
  }

  h->onMemory = 1;
  h->textBuff = table;
  h->textBuffLen = SFILE_LINES_STEP;
  auto close_stream = [&] {
    if (flags.sflag) stream_lock(fp, _LK_UNLCK);
    vgcrt_fclose(fp);
  };
  vgcrt_rewind(fp);
  // A "w" stream was emptied at open and cannot be read.
  const bool readable_stream = !(h->wflag && !h->pflag);
  if (const int32_t code = readable_stream ? table_read(h) : 0; code != 0) {
    close_stream();
    handle_free(h);
    return fail(code), nullptr;
  }
  h->line = h->aflag ? h->maxLine : 0;
  return h;
}

int32_t SYS_file_flush(SFILE* handle) {
  fileError = 0;
  if (!handle) return fail(SYS_FERR_BADARG), 1;
  if (is_line_table(handle)) {
    if (!is_writable(handle)) return 0;
    if (table_write_back(handle) != 0) {
      if (!handle->fp) table_reopen(handle);
      return 1;
    }
    return table_reopen(handle);
  }
  if (vgcrt_fflush(handle->fp) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

int32_t SYS_file_close(SFILE* handle) {
  fileError = 0;
  if (!handle) return fail(SYS_FERR_BADARG), 1;
  int32_t result = 0;
  auto close_failed = [] {
    fail(SYS_FERR_FROM_ERRNO);
    return 1;
  };
  if (is_line_table(handle)) {
    if (is_writable(handle)) result = table_write_back(handle);
  } else if (handle->tflag && !handle->bflag && handle->eflag && is_writable(handle)) {
    if (vgcrt_fputc(kCtrlZ, handle->fp) == EOF) result = close_failed();
  }
  if (handle->fp) {
    if (vgcrt_fflush(handle->fp) != 0 && result == 0) result = close_failed();
    if (handle->sflag) stream_lock(handle->fp, _LK_UNLCK);
    if (vgcrt_fclose(handle->fp) != 0 && result == 0) result = close_failed();
  }
  handle_free(handle);
  return result;
}

int32_t SYS_file_getln(SFILE* handle, char* buffer, int32_t size) {
  fileError = 0;
  if (!handle || !buffer || size <= 0 || !is_readable(handle))
    return fail(SYS_FERR_BADARG), 1;
  if (is_line_table(handle)) {
    if (handle->line >= handle->maxLine) return -1;
    std::snprintf(buffer, size_t(size), "%s", line_at(handle, handle->line));
    ++handle->line;
    return 0;
  }
  errno = 0;
  if (!vgcrt_fgets(buffer, size, handle->fp)) {
    if (vgcrt_ferror(handle->fp)) return fail(SYS_FERR_FROM_ERRNO), 1;
    buffer[0] = '\0';
    return -1;
  }
  const size_t len = std::strlen(buffer);
  if (len > 0 && buffer[len - 1] == '\n') buffer[len - 1] = '\0';
  return 0;
}

int32_t SYS_file_putln(SFILE* handle, const char* text) {
  fileError = 0;
  if (!handle || !text || !is_writable(handle)) return fail(SYS_FERR_BADARG), 1;
  if (!is_line_table(handle)) {
    if (vgcrt_fputs(text, handle->fp) < 0 || vgcrt_fputc('\n', handle->fp) == EOF)
      return fail(SYS_FERR_FROM_ERRNO), 1;
    return 0;
  }
  const size_t len = std::strlen(text);
  if (len > size_t(SFILE_LINE_SIZE - 1)) return fail(SYS_FERR_BADARG), 1;
  if (handle->line == handle->maxLine) {
    if (handle->maxLine == handle->textBuffLen && !table_grow(handle)) return fail(SYS_FERR_NOMEM), 1;
    ++handle->maxLine;
  }
  std::memcpy(line_at(handle, handle->line), text, len + 1);
  ++handle->line;
  return 0;
}

int32_t SYS_file_setln(SFILE* handle, int32_t n) {
  fileError = 0;
  if (!handle || !is_line_table(handle) || handle->aflag) return fail(SYS_FERR_BADARG), 1;
  if (n < -1 || n > handle->maxLine) return -1;
  handle->line = n == -1 ? handle->maxLine : n;
  return 0;
}

int32_t SYS_file_queryln(SFILE* handle) {
  fileError = 0;
  if (!handle || !is_line_table(handle) || handle->aflag) return fail(SYS_FERR_BADARG), -1;
  return handle->line;
}

int32_t SYS_file_read(SFILE* handle, void* buffer, int32_t count) {
  fileError = 0;
  if (!handle || !handle->bflag || !buffer || count < 0) return fail(SYS_FERR_BADARG), -1;
  errno = 0;
  const size_t got = vgcrt_fread(buffer, 1, size_t(count), handle->fp);
  if (got < size_t(count) && vgcrt_ferror(handle->fp)) return fail(SYS_FERR_FROM_ERRNO), -1;
  return int32_t(got);
}

int32_t SYS_file_write(SFILE* handle, const void* data, int32_t count) {
  fileError = 0;
  if (!handle || !handle->bflag || !data || count < 0 || !is_writable(handle)) return fail(SYS_FERR_BADARG), -1;
  errno = 0;
  const size_t put = vgcrt_fwrite(data, 1, size_t(count), handle->fp);
  if (put < size_t(count)) return fail(SYS_FERR_FROM_ERRNO), -1;
  return int32_t(put);
}

int32_t SYS_file_seek(SFILE* handle, int32_t whence, int32_t offset) {
  fileError = 0;
  if (!handle || is_line_table(handle) || whence < 0 || whence > 2) return fail(SYS_FERR_BADARG), 1;
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (vgcrt_fseek(handle->fp, offset, kWhence[whence]) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

int32_t SYS_file_length(SFILE* handle) {
  fileError = 0;
  if (!handle || !handle->bflag) return fail(SYS_FERR_BADARG), -1;
  const long here = vgcrt_ftell(handle->fp);
  if (here < 0 || vgcrt_fseek(handle->fp, 0, SEEK_END) != 0) return fail(SYS_FERR_FROM_ERRNO), -1;
  const long end = vgcrt_ftell(handle->fp);
  if (vgcrt_fseek(handle->fp, here, SEEK_SET) != 0 || end < 0) return fail(SYS_FERR_FROM_ERRNO), -1;
  if (end > INT32_MAX) return fail(SYS_FERR_OTHER), -1;
  return int32_t(end);
}

int32_t SYS_file_rename(const char* path, const char* newpath, int32_t conv) {
  fileError = 0;
  if (!path || !newpath) return fail(SYS_FERR_BADARG), 1;
  errno = 0;
  if (vgcrt_rename(path, newpath) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

int32_t SYS_file_delete(const char* path, int32_t conv) {
  fileError = 0;
  if (!path) return fail(SYS_FERR_BADARG), 1;
  errno = 0;
  if (vgcrt_remove(path) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

int32_t SYS_file_wfname(const char* dir, const char* ext, int32_t conv, char* result) {
  fileError = 0;
  if (!dir || !result) return fail(SYS_FERR_BADARG), 1;
  if (!ext) ext = "";
  const size_t dir_len = std::strlen(dir);
  if (dir_len >= 247) return fail(SYS_FERR_BADARG), 1;
  const unsigned pid = unsigned(GetCurrentProcessId() % 100000u);
  char name[kPathBytes];
  for (int32_t tries = 0; tries < kWorkNames; ++tries) {
    wfname_counter = (wfname_counter + 1) % kWorkNames;
    const char letters[4] = {char('a' + wfname_counter / 676), char('a' + wfname_counter / 26 % 26),
                             char('a' + wfname_counter % 26), '\0'};
    const int n = dir_len == 0 ? std::snprintf(name, sizeof name, "%s%05u%s", letters, pid, ext)
                               : std::snprintf(name, sizeof name, "%s\\%s%05u%s", dir, letters, pid, ext);
    if (n < 0 || size_t(n) >= sizeof name) return fail(SYS_FERR_BADARG), 1;
    if (SYS_file_chkfile(name, conv) != 0) {
      fileError = 0;
      std::memcpy(result, name, size_t(n) + 1);
      return 0;
    }
  }
  return fail(SYS_FERR_OTHER), 1;
}

namespace {

// The latest work file that could not be made (SYS_workfile_failed).
struct WorkFileFailure {
  bool failed;
  int32_t error;
  char folder[1024];
} workfile_failure;

}  // namespace

void SYS_workfile_failed(const char* folder, int32_t error) {
  const char* f = folder ? folder : "";
  workfile_failure.failed = true;
  workfile_failure.error = error;
  if (vgw_host_path(f, workfile_failure.folder, sizeof workfile_failure.folder) != 0)
    std::snprintf(workfile_failure.folder, sizeof workfile_failure.folder, "%s", f);
}

int32_t SYS_workfile_failure(char* folder, int32_t size, int32_t* error) {
  const bool failed = workfile_failure.failed;
  if (error) *error = failed ? workfile_failure.error : 0;
  if (folder && size > 0) std::snprintf(folder, size_t(size), "%s", failed ? workfile_failure.folder : "");
  return failed ? 1 : 0;
}

void SYS_workfile_forget(void) { workfile_failure = WorkFileFailure{}; }
