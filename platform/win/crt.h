// The C run-time stand-ins of the kernel, prefixed vgcrt_ so that they never
// meet the host's C library: buffered streams with the kernel's modes (text
// and binary), low-level descriptors with the Windows run-time's _O_* flags,
// byte-range locking, file status, directories, renaming and deletion.
//
// Paths are Windows-form or native and resolve through the drive table
// (paths.h). Failures set the host's errno with the value the Windows run-time
// gives for the same failure (ENOENT, EACCES, EEXIST, ENOSPC, EMFILE, EBADF,
// EINVAL, ENOTEMPTY, EDEADLOCK ...): e.g. a lock held by another handle or a
// sharing conflict is EACCES, renaming onto an existing file is EEXIST, a
// read-only file opened for writing is EACCES.
//
// Text mode (the default without _O_BINARY / 'b'): writing turns LF into
// CR LF; reading turns CR LF into LF and stops at a Ctrl-Z byte (0x1A), which
// stays in the file. Opening for appending and reading in text mode drops one
// Ctrl-Z at the very end of the file first.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "wintypes.h"

// Low-level open flags and permission bits (values of the Windows run-time).
#define _O_RDONLY 0x0000
#define _O_WRONLY 0x0001
#define _O_RDWR 0x0002
#define _O_APPEND 0x0008
#define _O_RANDOM 0x0010
#define _O_SEQUENTIAL 0x0020
#define _O_TEMPORARY 0x0040
#define _O_NOINHERIT 0x0080
#define _O_CREAT 0x0100
#define _O_TRUNC 0x0200
#define _O_EXCL 0x0400
#define _O_TEXT 0x4000
#define _O_BINARY 0x8000
#define _S_IFMT 0xF000
#define _S_IFDIR 0x4000
#define _S_IFREG 0x8000
#define _S_IREAD 0x0100
#define _S_IWRITE 0x0080
#define _S_IEXEC 0x0040

// _locking modes.
#define _LK_UNLCK 0
#define _LK_LOCK 1
#define _LK_NBLCK 2
#define _LK_RLCK 3
#define _LK_NBRLCK 4

// spawn modes and cwait action.
#define _P_WAIT 0
#define _P_NOWAIT 1
#define _P_DETACH 4
#define _WAIT_CHILD 0

struct VGFILE;

// File status as the Windows run-time reports it: st_mode holds _S_IFDIR or
// _S_IFREG, _S_IREAD always, _S_IWRITE unless read-only, _S_IEXEC for
// directories and .exe/.com/.bat/.cmd files, repeated for group and others.
struct vgcrt_stat_t {
  uint32_t st_mode;
  int32_t st_nlink;
  int64_t st_size;
  int64_t atime;  // calendar times, seconds since 1970
  int64_t mtime;
  int64_t ctime;
};

struct vgcrt_utimbuf {
  int64_t actime;
  int64_t modtime;
};

// ---- Streams -------------------------------------------------------------------
// mode: 'r', 'w' or 'a' first, then any of '+', 'b', 't', and 'x' with 'w' or
// 'a': the file is created new (EEXIST when a file or a link of that name
// exists; a link is never followed). Other letters: EINVAL.
VGW_API VGFILE* vgcrt_fopen(const char* path, const char* mode);
VGW_API int vgcrt_fclose(VGFILE* f);
VGW_API size_t vgcrt_fread(void* buf, size_t size, size_t count, VGFILE* f);
VGW_API size_t vgcrt_fwrite(const void* buf, size_t size, size_t count, VGFILE* f);
VGW_API int vgcrt_fgetc(VGFILE* f);
VGW_API int vgcrt_ungetc(int c, VGFILE* f);
VGW_API char* vgcrt_fgets(char* buf, int size, VGFILE* f);
VGW_API int vgcrt_fputc(int c, VGFILE* f);
VGW_API int vgcrt_fputs(const char* s, VGFILE* f);
VGW_API int vgcrt_fprintf(VGFILE* f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
VGW_API int vgcrt_vfprintf(VGFILE* f, const char* fmt, va_list ap);
// Offsets are positions in the file (bytes on disk, also in text mode).
VGW_API int vgcrt_fseek(VGFILE* f, long offset, int whence);
VGW_API long vgcrt_ftell(VGFILE* f);
VGW_API void vgcrt_rewind(VGFILE* f);
VGW_API int vgcrt_fflush(VGFILE* f);
VGW_API int vgcrt_feof(VGFILE* f);
VGW_API int vgcrt_ferror(VGFILE* f);
VGW_API void vgcrt_clearerr(VGFILE* f);
VGW_API int vgcrt_fileno(VGFILE* f);

// ---- Descriptors ---------------------------------------------------------------
// pmode (with _O_CREAT): without _S_IWRITE (after the umask) the new file is
// read-only; this descriptor may still write it.
VGW_API int vgcrt_open(const char* path, int oflag, int pmode);
VGW_API int vgcrt_close(int fd);
VGW_API int vgcrt_read(int fd, void* buf, unsigned int count);
VGW_API int vgcrt_write(int fd, const void* buf, unsigned int count);
VGW_API int64_t vgcrt_lseek(int fd, int64_t offset, int whence);
VGW_API int64_t vgcrt_tell(int fd);
VGW_API int64_t vgcrt_filelength(int fd);
VGW_API int vgcrt_chsize(int fd, int64_t size);
VGW_API int vgcrt_eof(int fd);
VGW_API int vgcrt_commit(int fd);
// _O_TEXT or _O_BINARY; returns the previous mode or -1.
VGW_API int vgcrt_setmode(int fd, int mode);
// Locks or unlocks nbytes from the current position. _LK_NBLCK/_LK_NBRLCK:
// once (EACCES when any part is locked through another descriptor, this
// process or another); _LK_LOCK/_LK_RLCK: 10 tries one second apart, then
// EDEADLOCK; _LK_UNLCK: the exact range locked before (else EACCES).
VGW_API int vgcrt_locking(int fd, int mode, long nbytes);
VGW_API int vgcrt_fstat(int fd, struct vgcrt_stat_t* buf);
// Sets the permission mask applied to the pmode of vgcrt_open (only _S_IWRITE
// matters); returns the previous one.
VGW_API int vgcrt_umask(int mask);

// ---- Paths ---------------------------------------------------------------------
VGW_API int vgcrt_stat(const char* path, struct vgcrt_stat_t* buf);
// mode 0 exists, 2 writable, 4 readable, 6 both.
VGW_API int vgcrt_access(const char* path, int mode);
// _S_IWRITE in pmode clears read-only, its absence sets it.
VGW_API int vgcrt_chmod(const char* path, int pmode);
VGW_API int vgcrt_utime(const char* path, const struct vgcrt_utimbuf* times);
VGW_API int vgcrt_mkdir(const char* path);
// Only an empty directory (ENOTEMPTY).
VGW_API int vgcrt_rmdir(const char* path);
// Never replaces an existing target (EEXIST).
VGW_API int vgcrt_rename(const char* oldpath, const char* newpath);
VGW_API int vgcrt_remove(const char* path);
VGW_API int vgcrt_unlink(const char* path);
// The virtual current directory.
VGW_API char* vgcrt_getcwd(char* buf, int size);
VGW_API int vgcrt_chdir(const char* path);
