// Directory scans, directory creation and removal, drive probes and path
// tests of the kernel's system services.
//
// Reads and writes fileError (globals.cpp).
// Invariants:
//   1. Every service sets fileError to 0 on entry and to a SYS_FERR_* code
//      when it fails.
//   2. Paths built here never exceed MAX_PATH bytes: a longer one is refused
//      with SYS_FERR_BADARG instead of being cut.
//   3. A trailing '\' is found double-byte aware: the trail byte 0x5C of a
//      Shift-JIS character is not a separator.
#include "subcore.h"
#include "sysinternal.h"
#include "syscode.h"
#include "sysfile.h"
#include "win/crt.h"
#include "win/env.h"
#include "win/files.h"
#include "win/paths.h"
#include "win/sysinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The codes SYS_FERR_FROM_ERRNO and SYS_FERR_FROM_WIN make SYS_file4_setErrCode read errno or
// GetLastError() at this moment, so call it before anything else can overwrite them. Callers pair
// it with their return value through the comma operator.
int32_t fail(int32_t code) { return SYS_file4_setErrCode(code); }

// True when the text ends with a single-byte '\' or '/'.
bool ends_with_separator(const std::string& s) {
  // Rewritten for each character, so it ends up describing the last one; an empty text gives
  // false.
  bool last_sep = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // A lead byte takes its trail byte with it: a text ending in 0x95 0x5C ends in one character,
    // not in a separator. Looking only at the last byte would get this wrong.
    if (SYS_code_sjischk(s[i]) && i + 1 < s.size()) {
      ++i;
      last_sep = false;
    } else {
      last_sep = s[i] == '\\' || s[i] == '/';
    }
  }
  return last_sep;
}

// "C:\" and "a.txt" give "C:\a.txt", while "C:\dir" gives "C:\dir\a.txt". The length is not
// limited here, so the caller has to compare the result with MAX_PATH.
std::string path_join(const std::string& dir, const char* name) {
  return ends_with_separator(dir) ? dir + name : dir + "\\" + name;
}

// Root "X:\" of a drive letter, upper-cased.
std::string drive_root(int32_t drive) {
  char letter = char(drive & 0xFF);
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  return std::string(1, letter) + ":\\";
}

// An empty path fails the first comparison, so path[1] is not read past the terminator.
void upper_drive_letter(char* path) {
  if (path[0] >= 'a' && path[0] <= 'z' && path[1] == ':') path[0] = char(path[0] - 'a' + 'A');
}

// 1 regular file, 2 directory, 0 other; -1 when stat fails (errno set).
int32_t stat_kind(const char* path, vgcrt_stat_t* st) {
  errno = 0;
  if (vgcrt_stat(path, st) != 0) return -1;
  switch (st->st_mode & _S_IFMT) {
    case _S_IFREG: return 1;
    case _S_IFDIR: return 2;
    default: return 0;
  }
}

// 0 when the path is of the wanted kind; 1 with -107 when it is of another
// kind, with the errno translation when it does not exist.
int32_t check_kind(const char* path, int32_t wanted) {
  fileError = 0;
  if (!path) return fail(SYS_FERR_BADARG), 1;
  vgcrt_stat_t st{};
  const int32_t kind = stat_kind(path, &st);
  if (kind == wanted) return 0;
  // Nothing runs between the stat and this call that could change errno, so the code stored is the
  // stat's own.
  if (kind < 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return fail(SYS_FERR_KIND), 1;
}

bool is_leap(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// Day of the year of a Gregorian date, February counting 29 days in a leap year.
int32_t sys_day_of_year(int32_t year, int32_t month, int32_t day) {
  // Days before each month in a common year. 1 March 2023 is 59 + 1 = 60; in 2024 the leap day
  // makes it 61.
  static constexpr int32_t kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // A month outside 1 to 12 would index outside the table, so the day comes back unchanged.
  if (month < 1 || month > 12) return day;
  return kBefore[month - 1] + day + (month > 2 && is_leap(year) ? 1 : 0);
}

// ---- Directories ------------------------------------------------------------

SDIR* SYS_file_opendir(const char* path, int32_t conv) {
  // Only prepares the scan: the search itself starts at the first SYS_file_readdir. The caller
  // owns the handle and gives it back with SYS_file_closedir.
  fileError = 0;
  if (!path) return fail(SYS_FERR_BADARG), nullptr;
  // SYS_file_chkdir has already set fileError, so its code is left as it is.
  if (SYS_file_chkdir(path, conv) != 0) return nullptr;
  std::string pattern = path;
  if (!ends_with_separator(pattern)) pattern += '\\';
  pattern += "*.*";
  // At most 259 characters pass, which leaves room for the NUL within MAX_PATH. Testing before the
  // allocation means there is nothing to free on refusal.
  if (pattern.size() >= MAX_PATH) return fail(SYS_FERR_BADARG), nullptr;
  SDIR* dir = static_cast<SDIR*>(C_subcore_malloc(sizeof(SDIR)));
  if (!dir) return fail(SYS_FERR_NOMEM), nullptr;
  std::memset(dir, 0, sizeof *dir);
  dir->conv = conv;
  // A null hd means "not started", which is how SYS_file_readdir chooses between FindFirstFileA
  // and FindNextFileA.
  dir->hd = nullptr;
  std::memcpy(dir->path, pattern.c_str(), pattern.size() + 1);
  return dir;
}

// Returns 1 both at the end of the scan and on an error. ERROR_NO_MORE_FILES is not in the
// translation table, so a normal end leaves SYS_FERR_OTHER in fileError. Entries are not filtered:
// "." and ".." are handed out too.
int32_t SYS_file_readdir(SDIR* handle, char* name) {
  fileError = 0;
  if (!handle || !name) return fail(SYS_FERR_BADARG), 1;
  if (!handle->hd) {
    handle->hd = FindFirstFileA(handle->path, &handle->wfd);
    // hd keeps INVALID_HANDLE_VALUE, so later calls fail in the branch below instead of starting
    // the search again.
    if (handle->hd == INVALID_HANDLE_VALUE) return fail(SYS_FERR_FROM_WIN), 1;
  } else if (handle->hd == INVALID_HANDLE_VALUE || !FindNextFileA(handle->hd, &handle->wfd)) {
    return fail(SYS_FERR_FROM_WIN), 1;
  }
  // The caller's buffer must hold MAX_PATH bytes.
  std::snprintf(name, MAX_PATH, "%s", handle->wfd.cFileName);
  return 0;
}

void SYS_file_closedir(SDIR* handle) {
  fileError = 0;
  if (!handle) return;
  // A handle that was never read from, or whose first search failed, has no search to close, but
  // its memory is still freed.
  if (handle->hd && handle->hd != INVALID_HANDLE_VALUE) FindClose(handle->hd);
  C_subcore_free(handle);
}

int32_t SYS_file_mkdir(const char* name, int32_t conv) {
  fileError = 0;
  if (!name) return fail(SYS_FERR_BADARG), 1;
  errno = 0;
  if (vgcrt_mkdir(name) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

int32_t SYS_file_rmdir(const char* name, int32_t conv) {
  fileError = 0;
  if (!name) return fail(SYS_FERR_BADARG), 1;
  errno = 0;
  if (vgcrt_rmdir(name) != 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  return 0;
}

// ---- Drives -----------------------------------------------------------------------

int32_t SYS_file_chkfloppy(int32_t drive) {
  fileError = 0;
  const std::string probe = drive_root(drive) + "vgchkfp.tmp";
  // Keeps Windows from showing its "no disk" message box while an empty drive is probed; the old
  // mode is put back straight after.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Opening for writing shows whether the medium accepts files, and FILE_FLAG_DELETE_ON_CLOSE
  // removes the probe file at CloseHandle.
  HANDLE h = CreateFileA(probe.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Saved before SetErrorMode can disturb it, then restored below so that fail() translates the
  // error of the open.
  const DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  SetErrorMode(old_mode);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return 0;
  }
  SetLastError(err);
  fail(SYS_FERR_FROM_WIN);
  // 2 means the file was refused, 3 that the medium's format is not usable, and 1 covers other
  // errors. A write-protected disk returns 2 with SYS_FERR_PERM.
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return 2;
    case ERROR_BAD_FORMAT:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_UNRECOGNIZED_MEDIA: return 3;
    default: return 1;
  }
}

double SYS_file_dspace(const char* path, int32_t conv) {
  fileError = 0;
  if (!path || !*path) return fail(SYS_FERR_BADARG), -1.0;
  DWORD sectors = 0, bytes = 0, free_clusters = 0, total = 0;
  if (!GetDiskFreeSpaceA(drive_root(path[0]).c_str(), &sectors, &bytes, &free_clusters, &total))
    return fail(SYS_FERR_FROM_WIN), -1.0;
  // Kilobytes, computed in double because the byte count can exceed 32 bits: 8 sectors * 512 bytes
  // * 2,000,000 clusters is 8,192,000,000 bytes, giving 8,000,000. A full disk gives 0, hence -1.0
  // for failure.
  return double(sectors) * double(bytes) * double(free_clusters) / 1024.0;
}

// Returns -1 for other types, such as a missing root or a RAM disk, without setting fileError.
int32_t SYS_file_isrmvbl(int32_t drive) {
  fileError = 0;
  switch (GetDriveTypeA(drive_root(drive).c_str())) {
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return 1;
    case DRIVE_FIXED:
    case DRIVE_REMOTE: return 0;
    default: return -1;
  }
}

int32_t SYS_file_isremote(int32_t drive) {
  fileError = 0;
  return GetDriveTypeA(drive_root(drive).c_str()) == DRIVE_REMOTE ? 1 : 0;
}

// Judges by drive type alone: removable, CD-ROM and missing drives all give 1, whether or not a
// medium is inserted.
int32_t SYS_file_isnrdy(int32_t drive) {
  fileError = 0;
  const UINT type = GetDriveTypeA(drive_root(drive).c_str());
  return (type == DRIVE_FIXED || type == DRIVE_REMOTE) ? 0 : 1;
}

int32_t SYS_file_isexist(int32_t drive) {
  fileError = 0;
  const UINT type = GetDriveTypeA(drive_root(drive).c_str());
  return (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) ? 0 : 1;
}

int32_t SYS_file_fstype(int32_t drive) {
  fileError = 0;
  const std::string root = drive_root(drive);
  switch (GetDriveTypeA(root.c_str())) {
    case DRIVE_REMOTE: return 1;
    case DRIVE_REMOVABLE:
    case DRIVE_CDROM: return 2;
    // Only fixed drives go on to the volume query; the other types are answered from the drive
    // type.
    case DRIVE_FIXED: break;
    default: return 0;
  }
  char fs[MAX_PATH] = {};
  if (!GetVolumeInformationA(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs))
    return fail(SYS_FERR_FROM_WIN), 0;
  // The prefix test takes in FAT32 as well as FAT. Names matched by neither test, such as NTFS,
  // give 4.
  if (std::strncmp(fs, "FAT", 3) == 0) return 3;
  if (std::strcmp(fs, "HPFS") == 0 || std::strcmp(fs, "HPFS386") == 0) return 5;
  return 4;
}

// ---- Paths ------------------------------------------------------------------------

int32_t SYS_file_stat(const char* filename, int32_t conv, int32_t attr[4]) {
  fileError = 0;
  if (!filename) return fail(SYS_FERR_BADARG), 0;
  vgcrt_stat_t st{};
  const int32_t kind = stat_kind(filename, &st);
  if (kind < 0) return fail(SYS_FERR_FROM_ERRNO), 0;
  if (attr) {
    // Modes 4 and 2 ask for read and write permission.
    attr[0] = vgcrt_access(filename, 4) == 0 ? 1 : 0;
    attr[1] = vgcrt_access(filename, 2) == 0 ? 1 : 0;
    attr[2] = (st.st_mode & _S_IEXEC) ? 1 : 0;
    const DWORD a = GetFileAttributesA(filename);
    attr[3] = (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN)) ? 1 : 0;
  }
  // A refused access test is an answer in attr, not a failure of the service.
  fileError = 0;
  return kind;
}

int32_t SYS_file_chkdir(const char* dirname, int32_t conv) { return check_kind(dirname, 2); }

int32_t SYS_file_chkfile(const char* filename, int32_t conv) { return check_kind(filename, 1); }

int32_t SYS_file_chkfile2(const char* filename, int32_t conv) {
  fileError = 0;
  if (!filename) return fail(SYS_FERR_BADARG), 1;
  vgcrt_stat_t st{};
  const int32_t kind = stat_kind(filename, &st);
  if (kind < 0) return fail(SYS_FERR_FROM_ERRNO), 1;
  if (kind != 1) return fail(SYS_FERR_KIND), 2;
  // An access time of -1 gives 2 with fileError still 0, unlike the 2 above, which comes with
  // SYS_FERR_KIND.
  return st.atime == -1 ? 2 : 0;
}

void SYS_file_cdate(const char* path, int32_t conv, int32_t opt, int32_t date[6]) {
  fileError = 0;
  if (!date) return;
  // A year of 0 tells the caller that no date was found; the other five elements are then left
  // untouched.
  date[0] = 0;
  if (!path) {
    fail(SYS_FERR_BADARG);
    return;
  }
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a directory, so folders can be dated
  // too.
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fail(SYS_FERR_FROM_WIN);
    return;
  }
  FILETIME written{}, local{};
  WORD dos_date = 0, dos_time = 0;
  const bool ok = GetFileTime(h, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
                  FileTimeToDosDateTime(&local, &dos_date, &dos_time);
  // Taken before CloseHandle, which could replace the error.
  const DWORD err = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) {
    SetLastError(err);
    fail(SYS_FERR_FROM_WIN);
    return;
  }
  // The DOS date packs year since 1980, month and day into 7, 4 and 5 bits: 0x5861 is 44, 3 and 1,
  // so 1 March 2024. With opt 1, date[1] becomes 61 while date[2] stays 1.
  const int32_t year = (dos_date >> 9) + 1980;
  const int32_t month = (dos_date >> 5) & 0x0F;
  const int32_t day = dos_date & 0x1F;
  date[0] = year;
  date[1] = opt == 1 ? sys_day_of_year(year, month, day) : month;
  date[2] = day;
  date[3] = dos_time >> 11;
  date[4] = (dos_time >> 5) & 0x3F;
  // DOS time stores seconds in steps of two, so the result is always even.
  date[5] = (dos_time & 0x1F) * 2;
}

// Both arguments are ignored and no mask is changed.
int32_t SYS_file_mask(int32_t opt, int32_t next) {
  fileError = 0;
  return 0;
}

int32_t SYS_file_getcwd(char* path, int32_t conv) {
  fileError = 0;
  if (!path) return 0;
  char buf[MAX_PATH] = {};
  const DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
  // A result as large as the buffer is the size needed, not a length. The caller then gets an
  // empty string, as the return value is 0 in every case.
  if (n == 0 || n >= sizeof buf) buf[0] = '\0';
  upper_drive_letter(buf);
  std::memcpy(path, buf, std::strlen(buf) + 1);
  return 0;
}

int32_t SYS_file_getsyswd(char* path, int32_t conv) {
  fileError = 0;
  if (!path) return 0;
  char buf[MAX_PATH] = {};
  // One byte is held back so that the '\' added below still fits with the NUL.
  const UINT n = GetWindowsDirectoryA(buf, sizeof buf - 1);
  if (n == 0 || n >= sizeof buf - 1) buf[0] = '\0';
  std::string dir = buf;
  if (!ends_with_separator(dir) && dir.size() < MAX_PATH - 1) dir += '\\';
  upper_drive_letter(dir.data());
  std::memcpy(path, dir.c_str(), dir.size() + 1);
  return 0;
}

int32_t SYS_file_getpath(const char* name, char* path, int32_t conv) {
  fileError = 0;
  if (!name || !path) return fail(SYS_FERR_BADARG), 1;
  // Copies out the folder alone, without the name. Since folder plus name is below MAX_PATH, a
  // path buffer of MAX_PATH bytes is enough.
  auto holds = [&](const std::string& dir) {
    if (dir.empty()) return false;
    const std::string candidate = path_join(dir, name);
    if (candidate.size() >= MAX_PATH || vgcrt_access(candidate.c_str(), 0) != 0) return false;
    std::memcpy(path, dir.c_str(), dir.size() + 1);
    return true;
  };
  char cwd[MAX_PATH];
  SYS_file_getcwd(cwd, conv);
  // The current directory is tried before the PATH folders and so wins over them.
  if (holds(cwd)) return 0;

  const DWORD needed = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (needed == 0) return fail(SYS_FERR_NOENT), 1;
  char* value = static_cast<char*>(C_subcore_malloc(int32_t(needed)));
  if (!value) return fail(SYS_FERR_NOMEM), 1;
  const DWORD got = GetEnvironmentVariableA("PATH", value, needed);
  int32_t result = 1;
  // needed counts the NUL and got does not, so got < needed proves that the value fitted, even if
  // PATH grew between the two calls.
  if (got > 0 && got < needed) {
    const char* start = value;
    // "A;;B" yields "A", "" and "B"; holds() rejects the empty entry. The last entry has no ';'
    // and is tried before the loop ends. Both exits use break so that value is freed below.
    for (;;) {
      const char* end = std::strchr(start, ';');
      const std::string dir = end ? std::string(start, end) : std::string(start);
      if (holds(dir)) {
        result = 0;
        break;
      }
      if (!end) break;
      start = end + 1;
    }
  }
  C_subcore_free(value);
  if (result != 0) fail(SYS_FERR_NOENT);
  fileError = result == 0 ? 0 : fileError;
  return result;
}
