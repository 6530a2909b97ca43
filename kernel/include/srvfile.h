// Portable file services of the server utility routines: descriptor I/O,
// file status, directories, access tests, byte-range locks, lock files, file
// mapping, free space, the temporary directory and unique work-file names.
//
// Each call behaves like its C-library namesake over the platform's run-time
// stand-ins; calls that can fail for file-system reasons leave a store status
// (vgsvstat.h) in the process-wide last error VGSV_ERRNUM (0 on success).
// Paths are in Windows form (resolved by the platform's drive table) or
// native ("/...").
#pragma once
#include "vgk_types.h"

// Open flags (the run-time library's values).
enum : int32_t {
  VGSV_O_RDONLY = 0x0000,
  VGSV_O_WRONLY = 0x0001,
  VGSV_O_RDWR = 0x0002,
  VGSV_O_APPEND = 0x0008,
  VGSV_O_CREAT = 0x0100,
  VGSV_O_TRUNC = 0x0200,
  VGSV_O_EXCL = 0x0400,
  VGSV_O_TEXT = 0x4000,
  VGSV_O_BINARY = 0x8000,
};

struct TAG_VGSV_STAT {
  uint32_t st_mode;
  int32_t st_uid;
  int32_t st_gid;
  int32_t st_size;
  int32_t statime;
  int32_t stmtime;
  int32_t stctime;
};

struct TAG_VGSV_STATFS {
  int32_t f_bsize;   // bytes per sector
  int32_t f_frsize;  // 0
  int32_t f_blocks;  // total sectors
  int32_t f_bfree;   // free sectors
  int32_t f_bavail;  // free sectors
};

struct TAG_VGSV_UTIMBUF {
  int32_t actime;
  int32_t modtime;
};

struct VGSV_TBL_MAP {
  int16_t status;     // 1 in use
  void* memaddr;      // start of the view
  int32_t memsize;
  char memkey[256];   // file path
  void* filehdl;      // the open file (platform handle)
  void* maphdl;       // the mapping object (platform handle)
};

inline constexpr int VGSV_MAP_ROWS = 5;

VGK_API int32_t VGSV_ERRNUM;
VGK_API VGSV_TBL_MAP MAPTBL[VGSV_MAP_ROWS];
VGK_API char VGSV_TMPDIR[256];

VGK_API int32_t S_srv_GetLastErrNum(void);
VGK_API void S_srv_SetErrNum(int32_t status);

// Descriptor I/O.
VGK_API int32_t S_srv_open(const char* path, int32_t flags, int32_t permission);
VGK_API int32_t S_srv_read(int32_t fd, void* buffer, int32_t length);
VGK_API int32_t S_srv_write(int32_t fd, const void* buffer, int32_t length);
VGK_API int32_t S_srv_lseek(int32_t fd, int32_t offset, int32_t origin);
VGK_API int32_t S_srv_close(int32_t fd);
VGK_API void FilesDone(void);

// File status and access.
VGK_API int32_t S_srv_stat(const char* path, TAG_VGSV_STAT* st);
VGK_API int32_t S_srv_fstat(int32_t fd, TAG_VGSV_STAT* st);
VGK_API int32_t S_srv_statfs(const char* path, TAG_VGSV_STATFS* st);
VGK_API int32_t S_srv_access(const char* path, int32_t mode);
VGK_API int32_t IsBadUNC(const char* path);

// Directories and names.
VGK_API int32_t S_srv_mkdir(const char* path, int32_t mode);
VGK_API int32_t S_srv_rmdir(const char* path);
VGK_API int32_t S_srv_rename(const char* oldpath, const char* newpath);
VGK_API int32_t S_srv_remove(const char* path);
VGK_API int32_t S_srv_utime(const char* path, const TAG_VGSV_UTIMBUF* times);
VGK_API int32_t S_srv_chmod(const char* path, int32_t mode);
VGK_API int32_t S_srv_chown(const char* path, int32_t owner, int32_t group);
VGK_API int32_t S_srv_chdir(const char* path);
VGK_API int32_t S_srv_getcwd(char* buffer, int32_t length);
VGK_API int32_t S_srv_umask(int32_t mask);

// Identity calls with fixed results.
VGK_API int32_t S_srv_getuid(void);
VGK_API int32_t S_srv_getgid(void);
VGK_API int32_t S_srv_geteuid(void);
VGK_API int32_t S_srv_getegid(void);
VGK_API int32_t S_srv_setuid(int32_t uid);
VGK_API int32_t S_srv_setgid(int32_t gid);
VGK_API int32_t S_srv_getpgrp(void);
VGK_API void S_srv_setpgrp(void);

// Locks.
VGK_API int32_t S_srv_setlock(int32_t fd);
VGK_API int32_t S_srv_unlock(int32_t fd);
VGK_API int32_t S_srv_chklock(int32_t fd, int32_t* result);
// 0 with the lock file created; a failure status when the wait gave up (32)
// or the lock file cannot be made (the last error). Never returns 0 unlocked.
VGK_API [[nodiscard]] int32_t S_srv_file_lock(const char* lockpath);
VGK_API int32_t S_srv_file_unlock(const char* lockpath);

// File mapping.
VGK_API void* S_srv_mapopen(void* addr, int32_t length, int32_t mode, const char* path, int32_t offset);
VGK_API int32_t S_srv_munmap(void* addr, int32_t length);
VGK_API int32_t S_srv_mapbgnbypath(int32_t mode, int32_t length, const char* path, void** start, int32_t* handle);
VGK_API int32_t S_srv_mapendbypath(void* start, int32_t length, int32_t handle);

// Platform-handle I/O (native handles; statuses as results).
VGK_API int32_t C_winopen(const char* path, uint32_t access, uint32_t sharing, uint32_t creation,
                          uint32_t attributes, uint32_t flags, int32_t lock, void** handle);
VGK_API int32_t C_winread(void* handle, void* buffer, uint32_t length, uint32_t* got);
VGK_API int32_t C_winwrite(void* handle, const void* buffer, uint32_t length, uint32_t* put);
VGK_API int32_t C_winseek(void* handle, int32_t offset, uint32_t origin, uint32_t* position);
VGK_API int32_t C_winclose(void* handle, int32_t lock);

// Free space, temporary directory, work files.
VGK_API int32_t S_srv_get_ffreespc(const char* path);
VGK_API int32_t S_srv_get_diskfreespace(const char* path, uint32_t* avail_lo, uint32_t* avail_hi,
                                        uint32_t* total_lo, uint32_t* total_hi, uint32_t* free_lo,
                                        uint32_t* free_hi);
VGK_API void S_srv_get_tmpdir(char* buffer);
VGK_API int32_t S_utl_getwrkfname(const char* dir, const char* pattern, char* name);
// A new work file of the pattern in the temporary folder: its path in `path`
// (`size` bytes); VGSV_BADNAME, and no file kept, when the path does not fit.
VGK_API int32_t S_utl_getwrkfpath(const char* pattern, char* path, size_t size);
