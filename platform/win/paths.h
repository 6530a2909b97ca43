// Drive table, path resolution, the virtual current directory and drive
// queries of the Windows stand-ins.
//
// Drive table: drive letter L is the host directory $VG_DRIVE_L when set,
// else $VG_HOME/drives/L (drive C exists always; its directory is made on
// demand, other letters exist when their directory does; when the home's
// drive C cannot be written, drive C is the home's private folder
// <runtime or temporary folder>/vortagraph-<uid>/<hash of the home>/drives/C,
// each level made for the user alone and checked, so that the system files
// and work files kept on it never need the home). Settings of a
// drive, all optional:
//   VG_DRIVE_L_TYPE     removable | fixed | remote | cdrom | ramdisk | unknown
//                       (default fixed). A removable or CD-ROM drive whose
//                       directory is missing is present but not ready.
//   VG_DRIVE_L_FS       file-system name (default "NTFS")
//   VG_DRIVE_L_FREE     free bytes reported for the drive (default: the host's)
//   VG_DRIVE_L_READONLY 1: write-protected (writes fail with ERROR_WRITE_PROTECT)
//   VG_DRIVE_L_LABEL    volume label
//
// Paths: "X:\a\b" (drive), "X:a" (relative to the current directory when it
// is on X, else to X's root), "\a\b" (root of the current drive), "a\b"
// (relative to the current directory), and native paths starting with '/',
// used as they are. '\' and '/' both separate components; a double-byte
// character of the code page is never split. "." and ".." are applied
// lexically; trailing dots and blanks of a component are dropped. Under a
// drive root every component is looked up without ASCII case: an existing
// entry that differs only in case is that entry; a new name keeps its case.
//
// The current directory is a virtual one in Windows form, kept by this layer
// (initially $VG_CWD, else "C:\"); it never changes the process's real one.
#pragma once
#include "wintypes.h"

#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_PERSISTENT_ACLS 0x00000008u

// Result: length without the terminator, or the size needed (terminator
// included) when the buffer is too small; 0 on failure.
VGW_API DWORD GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
// The directory must exist (ERROR_PATH_NOT_FOUND / ERROR_FILE_NOT_FOUND) and
// be a directory (ERROR_DIRECTORY).
VGW_API BOOL SetCurrentDirectoryA(LPCSTR lpPathName);
// Lexical full path in Windows form (native paths stay native).
VGW_API DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
// "C:\WINDOWS" and "C:\WINDOWS\system32", made on demand.
VGW_API UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
VGW_API UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// $TMP, else $TEMP, else "C:\TEMP\" (made on demand); always ends with '\'.
VGW_API DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);

// Bit n set: drive 'A'+n exists.
VGW_API DWORD GetLogicalDrives(void);
// "A:\<NUL>C:\<NUL><NUL>" form.
VGW_API DWORD GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
// Root "X:\" (or "X:"); null: the current drive.
VGW_API UINT GetDriveTypeA(LPCSTR lpRootPathName);
VGW_API BOOL GetDiskFreeSpaceA(LPCSTR lpRootPathName, LPDWORD lpSectorsPerCluster, LPDWORD lpBytesPerSector,
                               LPDWORD lpNumberOfFreeClusters, LPDWORD lpTotalNumberOfClusters);
VGW_API BOOL GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                 PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
VGW_API BOOL GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                   LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                   LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                                   DWORD nFileSystemNameSize);

// Our own helpers (not Win32):
// The host path a Windows-form or native path resolves to (case-insensitive
// lookup under drive roots). 0, or the Windows error (also set as last error).
VGW_API DWORD vgw_host_path(LPCSTR path, LPSTR out, DWORD outSize);
// The Windows form of a host path: "X:\..." when it lies under a drive's
// directory, else the native path; both in the code page. 0 or
// ERROR_INSUFFICIENT_BUFFER.
VGW_API DWORD vgw_windows_path(LPCSTR hostPath, LPSTR out, DWORD outSize);
// The process's own (host) working directory as a native path in the code
// page, for names a caller gives relative to it: 0, or an error
// (ERROR_NO_UNICODE_TRANSLATION when the code page cannot hold its name,
// ERROR_INSUFFICIENT_BUFFER).
VGW_API DWORD vgw_process_directory(LPSTR out, DWORD outSize);
// The entry `name` (one plain component, code page; trailing dots and blanks
// dropped, as by every open) of the folder `folder` (Windows form or
// native): looked up without ASCII case, in a native folder
// as under a drive root, and followed through symbolic links, it must lie
// inside the folder's own directory, or, for a folder on a drive, inside
// that drive. The entry is opened once and what was opened is judged, so
// the answer holds for that object, whatever the name holds a moment later.
// `out` receives the entry's own name. 0; ERROR_INVALID_NAME
// (not one plain component), ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED (it
// leads out), ERROR_NOT_SUPPORTED (where it lies cannot be judged here:
// /proc, through which the path of what was opened is read, is not
// mounted), ERROR_INSUFFICIENT_BUFFER, or a path error of the folder.
VGW_API DWORD vgw_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize);
// vgw_folder_entry, and `*fd` receives a descriptor of the very object
// judged (O_PATH, close-on-exec; the caller closes it), -1 on failure: what
// is read of the entry is read from it, never by the name again.
VGW_API DWORD vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd);
// Holds the object open on `fd` (a duplicate of it is kept) for the path
// `path` (Windows form or native): until vgw_release_held_entries, every
// open for reading and status read of the layer in this process of a path
// that names that entry (resolves to its host path; held by a name in
// Windows form, also a name in Windows form in any letter case, as the walk
// matches those; a native name is matched as it is spelt, another case
// naming another file) reaches the object
// held, never what the name holds (vgw_host_path still gives the name);
// a call that would write, make, delete or rename what the name holds ends
// with ERROR_SHARING_VIOLATION. With `fd` -1 the entry is held missing:
// those reads find no such file, whatever the name holds. 0, a path error,
// or ERROR_NOT_ENOUGH_MEMORY.
VGW_API DWORD vgw_hold_entry(LPCSTR path, int fd);
// Lets go of every entry held: their names are opened by name again.
VGW_API void vgw_release_held_entries(void);
