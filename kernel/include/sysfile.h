// File, directory, drive and path services of the kernel.
//
// Every file the kernel reads or writes goes through SFILE handles: binary
// stream handles ('b'), text stream handles ('t'), and line-table handles
// (neither), whose whole file is read into an in-memory table of lines at
// open and written back at flush or close. Paths are Windows-form (resolved
// through the platform's drive table) or native.
//
// fileError keeps the reason of the last failure of these services and of
// the process services (sysenv.h), in the kernel's own codes (SYS_FERR_*);
// every service sets it to 0 on entry.
#pragma once
#include "vgk_types.h"
#include "win/wintypes.h"
#include "win/files.h"

#include <memory>

struct VGFILE;  // buffered stream of the platform (win/crt.h)

// fileError codes.
enum : int32_t {
  SYS_FERR_NONE = 0,
  SYS_FERR_NOMEM = -3,      // no memory
  SYS_FERR_BADARG = -5,     // bad argument, mode or handle
  SYS_FERR_OTHER = -101,    // any other failure; no free work-file name
  SYS_FERR_NOENT = -102,    // not found
  SYS_FERR_PERM = -103,     // no permission
  SYS_FERR_NOSPACE = -104,  // no space
  SYS_FERR_BUSY = -105,     // busy (locked, sharing violation)
  SYS_FERR_IO = -106,       // input/output error
  SYS_FERR_KIND = -107,     // wrong kind of object (file for directory or back)
  SYS_FERR_EXIST = -108,    // already exists
  SYS_FERR_NFILE = -109,    // too many open files
};
// Requests of SYS_file4_setErrCode, never stored: translate errno / the
// last Windows error.
enum : int32_t {
  SYS_FERR_FROM_ERRNO = -100,
  SYS_FERR_FROM_WIN = -6,
};

VGK_API int32_t fileError;

// Line table: slots of SFILE_LINE_SIZE bytes, each one line of at most
// SFILE_LINE_SIZE - 1 characters; grows by SFILE_LINES_STEP lines.
enum : int32_t {
  SFILE_LINE_SIZE = 1024,
  SFILE_LINES_STEP = 500,
};

struct SFILE {
  VGFILE* fp;         // the open stream
  int32_t rflag;      // 'r' given
  int32_t wflag;      // 'w' given
  int32_t aflag;      // 'a' given
  int32_t pflag;      // '+' given
  int32_t bflag;      // 'b' given: binary stream handle
  int32_t tflag;      // 't' given: text stream handle
  int32_t sflag;      // 's' given: locked while open
  int32_t eflag;      // 'e' given: Ctrl-Z ends the text written back
  int32_t conv;       // caller's conversion option, kept only
  int32_t onMemory;   // 1 for a line-table handle
  char* textBuff;     // textBuffLen slots of SFILE_LINE_SIZE bytes
  int32_t textBuffLen;
  int32_t maxLine;    // lines held
  int32_t line;       // cursor, 0-based; maxLine at the end
  char* path;         // the path opened (line tables write back through it)
};

// Mode letters: r w a + b x (passed to the stream; x: create new, never an
// existing file or link), t e s (flags only).
VGK_API SFILE* SYS_file_open(const char* path, const char* mode, int32_t conv);
VGK_API int32_t SYS_file_close(SFILE* handle);  // 0, or 1 on any failure
// The owner of an open handle closes it when it goes, an exception's
// unwinding too (a close that throws then is not said: the fault being
// unwound is the one to report). SYS_file_close(owner.release()) closes it
// with its result.
struct SysFileCloser {
  void operator()(SFILE* handle) const noexcept {
    try {
      (void)SYS_file_close(handle);
    } catch (...) {
    }
  }
};
using SysFileOwner = std::unique_ptr<SFILE, SysFileCloser>;
VGK_API int32_t SYS_file_flush(SFILE* handle);  // 0 or 1
// 0 with the next line (newline removed, cut to size - 1), -1 at the end, 1 on failure.
VGK_API int32_t SYS_file_getln(SFILE* handle, char* buffer, int32_t size);
VGK_API int32_t SYS_file_putln(SFILE* handle, const char* text);  // 0 or 1
// Line-table cursor: 0 set (n -1: after the last line); -1 (fileError 0)
// when n is below -1 or beyond maxLine; 1 (-5) for stream or 'a' handles.
VGK_API int32_t SYS_file_setln(SFILE* handle, int32_t n);
VGK_API int32_t SYS_file_queryln(SFILE* handle);
// Binary handles: bytes moved, or -1.
VGK_API int32_t SYS_file_read(SFILE* handle, void* buffer, int32_t count);
VGK_API int32_t SYS_file_write(SFILE* handle, const void* data, int32_t count);
// Binary and text stream handles; whence 0 start, 1 current, 2 end. 0 or 1.
VGK_API int32_t SYS_file_seek(SFILE* handle, int32_t whence, int32_t offset);
VGK_API int32_t SYS_file_length(SFILE* handle);  // bytes, or -1
VGK_API int32_t SYS_file_rename(const char* path, const char* newpath, int32_t conv);
VGK_API int32_t SYS_file_delete(const char* path, int32_t conv);
// 0 with a free work-file name "<dir>\aaa<pid%100000><ext>" in result
// (260 bytes), 1 on failure.
VGK_API int32_t SYS_file_wfname(const char* dir, const char* ext, int32_t conv, char* result);
VGK_API int32_t SYS_file_error(void);

// Stores code (or the translation asked for by -100 / -6) in fileError and
// returns it.
VGK_API int32_t SYS_file4_setErrCode(int32_t code);
// errno value -> fileError code.
VGK_API int32_t SYS_file4_getErrCode(int32_t err);
// Windows error (low 16 bits count) -> fileError code.
VGK_API int32_t SYS_file4_getWinErrCode(uint32_t winerr);

// ---- Directories ------------------------------------------------------------
struct SDIR {
  int32_t conv;           // not used
  HANDLE hd;              // find handle, null before the first read
  WIN32_FIND_DATAA wfd;   // the last entry
  char path[MAX_PATH];    // the directory, '\' and "*.*"
};

VGK_API SDIR* SYS_file_opendir(const char* path, int32_t conv);
// 0 with the next entry's name ("." and ".." included), 1 at the end or on
// failure, -5 for a null handle. name: MAX_PATH bytes.
VGK_API int32_t SYS_file_readdir(SDIR* handle, char* name);
VGK_API void SYS_file_closedir(SDIR* handle);
VGK_API int32_t SYS_file_mkdir(const char* name, int32_t conv);  // 0, or 1
VGK_API int32_t SYS_file_rmdir(const char* name, int32_t conv);  // 0, or 1

// ---- Drives (one letter) ------------------------------------------------------
// 0 usable; 2 not found, access denied or write-protected; 3 bad format,
// not a DOS disk, sector not found or unrecognised media; 1 other errors.
VGK_API int32_t SYS_file_chkfloppy(int32_t drive);
VGK_API double SYS_file_dspace(const char* path, int32_t conv);  // kilobytes, -1.0
VGK_API int32_t SYS_file_isrmvbl(int32_t drive);   // 1 removable/CD-ROM, 0 fixed/remote, -1
VGK_API int32_t SYS_file_isremote(int32_t drive);  // 1 remote
VGK_API int32_t SYS_file_isnrdy(int32_t drive);    // 0 fixed/remote, 1 other kinds
VGK_API int32_t SYS_file_isexist(int32_t drive);   // 1 unless unknown or no root
// 1 remote, 2 removable/CD-ROM; fixed: 3 "FAT...", 5 "HPFS"/"HPFS386", 4 other; 0.
VGK_API int32_t SYS_file_fstype(int32_t drive);

// ---- Paths ------------------------------------------------------------------------
// 1 regular file, 2 directory, 0 other or failure; attr: readable, writable,
// executable, hidden.
VGK_API int32_t SYS_file_stat(const char* filename, int32_t conv, int32_t attr[4]);
VGK_API int32_t SYS_file_chkdir(const char* dirname, int32_t conv);     // 0 directory, 1
VGK_API int32_t SYS_file_chkfile(const char* filename, int32_t conv);   // 0 regular file, 1
VGK_API int32_t SYS_file_chkfile2(const char* filename, int32_t conv);  // 0, 2, 1
// date[0..5] = year (0 on failure), month (opt 1: day of the year), day,
// hour, minute, second (even) of the last write, local time.
VGK_API void SYS_file_cdate(const char* path, int32_t conv, int32_t opt, int32_t date[6]);
VGK_API int32_t SYS_file_mask(int32_t opt, int32_t next);  // 0
// path: MAX_PATH bytes; drive letter upper-cased; 0.
VGK_API int32_t SYS_file_getcwd(char* path, int32_t conv);
VGK_API int32_t SYS_file_getsyswd(char* path, int32_t conv);  // ends with '\'
// Directory holding name: the current directory, then each of "PATH". 0, or 1.
VGK_API int32_t SYS_file_getpath(const char* name, char* path, int32_t conv);

// ---- Work files that could not be made ------------------------------------
// The latest work file the kernel could not make (the import's own, a raster
// image's, a large record's): its folder (Windows-form or native, kept as a
// host path) and the error number; EEXIST when every name of its numbered
// names was in use, EMFILE when the process holds as many raster work files
// as it may. Kept until forgotten: the reset before every load forgets it,
// and so does every raster copy, so that a failure is said for the load that
// met it.
VGK_API void SYS_workfile_failed(const char* folder, int32_t error);
// 1 and the folder (cut to size) and error of the latest failure; 0, "" and 0 when none.
VGK_API int32_t SYS_workfile_failure(char* folder, int32_t size, int32_t* error);
VGK_API void SYS_workfile_forget(void);
