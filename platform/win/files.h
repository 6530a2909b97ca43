// Files, directories, attributes, times and byte-range locks of the Windows
// stand-ins (Win32 names and semantics).
//
// Every path is resolved through the drive table (paths.h). Behaviour kept
// from the original platform:
//  1. Sharing: CreateFileA's share mode is honoured between all opens of a
//     file, in this and other processes; a conflict is ERROR_SHARING_VIOLATION.
//     Deleting or renaming a file that is open without FILE_SHARE_DELETE is a
//     sharing violation too.
//  2. Byte-range locks belong to the open handle (open file description
//     locks): a second handle, in this process or another, is refused
//     (ERROR_LOCK_VIOLATION) and its reads or writes of a locked range fail
//     with ERROR_LOCK_VIOLATION, as locks are mandatory on the original system.
//     Closing the handle releases its locks.
//  3. Attributes read-only, hidden, system and archive are kept by the layer
//     (extended attribute "user.vg.attr"); read-only is enforced by the layer
//     (opening for writing and deletion are refused with ERROR_ACCESS_DENIED).
//  4. MoveFileA never replaces an existing target: ERROR_FILE_EXISTS, both
//     files unchanged.
#pragma once
#include "wintypes.h"

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_COMPRESSED 0x00000800u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
// The move is on the disk when the call returns: the folders it changed (and
// a copied file) are flushed.
#define MOVEFILE_WRITE_THROUGH 0x00000008u

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
static_assert(sizeof(WIN32_FIND_DATAA) == 320);

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 } GET_FILEEX_INFO_LEVELS;

typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA;

// Files. A directory opens only with FILE_FLAG_BACKUP_SEMANTICS (else
// ERROR_ACCESS_DENIED). CREATE_ALWAYS and OPEN_ALWAYS on an existing file
// succeed with last error ERROR_ALREADY_EXISTS; CREATE_NEW on one fails with
// ERROR_FILE_EXISTS. A missing directory on the way gives ERROR_PATH_NOT_FOUND.
VGW_API HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// lpOverlapped must be null (no asynchronous I/O). A full disk gives
// ERROR_DISK_FULL.
VGW_API BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                      void* lpOverlapped);
VGW_API BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                       void* lpOverlapped);
VGW_API DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
VGW_API DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
VGW_API BOOL SetEndOfFile(HANDLE hFile);
VGW_API BOOL FlushFileBuffers(HANDLE hFile);
VGW_API BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                         LPFILETIME lpLastWriteTime);
VGW_API BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                         const FILETIME* lpLastWriteTime);
// Exclusive, non-blocking. Overlapping a range locked through any handle
// (this one included) fails with ERROR_LOCK_VIOLATION. UnlockFile needs the
// exact range (else ERROR_NOT_LOCKED).
VGW_API BOOL LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToLockLow,
                      DWORD nNumberOfBytesToLockHigh);
VGW_API BOOL UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh, DWORD nNumberOfBytesToUnlockLow,
                        DWORD nNumberOfBytesToUnlockHigh);

VGW_API BOOL DeleteFileA(LPCSTR lpFileName);
VGW_API BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
VGW_API BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
VGW_API BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
// ERROR_ALREADY_EXISTS when it exists; ERROR_PATH_NOT_FOUND without parent.
VGW_API BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// Only an empty directory (ERROR_DIR_NOT_EMPTY); a file gives ERROR_DIRECTORY.
VGW_API BOOL RemoveDirectoryA(LPCSTR lpPathName);

VGW_API DWORD GetFileAttributesA(LPCSTR lpFileName);
// Read-only, hidden, system, archive, or FILE_ATTRIBUTE_NORMAL alone.
VGW_API BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
VGW_API BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);

// Directory listing. The pattern's last component may hold '*' and '?'
// ("*.*" matches every name) and is matched without ASCII case. Entries come
// sorted by name, "." and ".." first (not in a drive root). No match:
// ERROR_FILE_NOT_FOUND; no directory: ERROR_PATH_NOT_FOUND; end:
// ERROR_NO_MORE_FILES.
VGW_API HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
VGW_API BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
VGW_API BOOL FindClose(HANDLE hFindFile);

// File-system controls: only the compression state of a file or directory
// (FSCTL_SET_COMPRESSION with a USHORT format, COMPRESSION_FORMAT_NONE to
// clear; FSCTL_GET_COMPRESSION). Host file systems compress as they see fit:
// the state is kept as the attribute FILE_ATTRIBUTE_COMPRESSED. Other codes:
// ERROR_INVALID_FUNCTION. lpOverlapped must be null.
#define FSCTL_GET_COMPRESSION 0x0009003Cu
#define FSCTL_SET_COMPRESSION 0x0009C040u
#define COMPRESSION_FORMAT_NONE 0
#define COMPRESSION_FORMAT_DEFAULT 1
VGW_API BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                             LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, void* lpOverlapped);

// Times: UTC <-> local (host time zone), FILETIME <-> SYSTEMTIME and the DOS
// date and time words (date: (year-1980)<<9 | month<<5 | day; time:
// hour<<11 | minute<<5 | second/2).
VGW_API BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
VGW_API BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
VGW_API BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
VGW_API BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
VGW_API BOOL FileTimeToDosDateTime(const FILETIME* lpFileTime, WORD* lpFatDate, WORD* lpFatTime);
VGW_API BOOL DosDateTimeToFileTime(WORD wFatDate, WORD wFatTime, LPFILETIME lpFileTime);

// The files and folders the system makes for itself (its home and private
// folders, the settings store, named objects, work files, the store's lists
// and locks) are made with the modes they need whatever the process's
// umask: one that takes the owner's read, write or search bits away would
// leave them unusable to the very user who made them. These give the owner
// the bits the umask took (read and write for a file, and search for a
// folder); the group and others keep what the umask left them.
// The file or folder open as `fd`, just made: 0, or -1 with errno.
VGW_API int vgw_keep_owner_access(int fd);
// The entry `name` of the folder `at`, never through a symbolic link: also
// mends a file or folder of the system's own that an earlier run left
// without those bits. 0, or -1 with errno (EPERM where it is not the
// user's, ELOOP for a symbolic link).
VGW_API int vgw_keep_owner_access_at(int at, const char* name);
// mkdirat(at, name, mode), then the owner's bits of the folder it made: 0,
// or -1 with errno (EEXIST when the name was there: nothing is changed
// then; a folder made whose bits could not be given is removed again).
VGW_API int vgw_make_own_dir(int at, const char* name, unsigned mode);
