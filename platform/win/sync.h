// Named mutexes, semaphores and shared memory (file mappings) between
// processes, and waiting on handles.
//
// A named object lives while some process holds a handle (or a mapped view)
// of it and is gone when the last one closes it, also when a holder dies
// without closing: its presence is a lock of the holder's open file, which
// the system drops with the process. One namespace for all kinds: creating a
// mutex under the name of a live semaphore fails with ERROR_INVALID_HANDLE.
// Objects are kept under $VG_HOME/run/objects: a folder of the user's or the
// system's, writable by others only with the sticky bit, holding files of
// the user's own (anything else there is refused and said).
//
// Mutexes are owned by a thread, recursively; a mutex whose owner died
// without releasing it is handed to the next waiter with WAIT_ABANDONED.
#pragma once
#include "wintypes.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define PAGE_WRITECOPY 0x08u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu
#define ERROR_FILE_INVALID 1006L
#define ERROR_MAPPED_ALIGNMENT 1132L

// Existing object: its handle, with last error ERROR_ALREADY_EXISTS.
VGW_API HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
// Missing object: null with ERROR_FILE_NOT_FOUND.
VGW_API HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// ERROR_NOT_OWNER when the calling thread does not own it.
VGW_API BOOL ReleaseMutex(HANDLE hMutex);

VGW_API HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount, LONG lMaximumCount,
                                LPCSTR lpName);
VGW_API HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// ERROR_TOO_MANY_POSTS beyond the maximum count.
VGW_API BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LONG* lpPreviousCount);

// hFile INVALID_HANDLE_VALUE: shared memory of the given size (zero-filled
// when new; an existing one keeps its size). A file handle: a mapping of the
// file, grown to the size given with PAGE_READWRITE (size 0: the file's).
VGW_API HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                                  DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
VGW_API HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
// Offsets are multiples of 65536; bytes 0 maps to the end. A view keeps its
// mapping alive after the mapping's handle is closed.
VGW_API LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                             DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
// lpBaseAddress is a preference, not a demand.
VGW_API LPVOID MapViewOfFileEx(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                               DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap, LPVOID lpBaseAddress);
VGW_API BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
VGW_API BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);

// Mutexes, semaphores and processes (and the thread handle CreateProcessA
// gives, which is signalled when the process ends).
VGW_API DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Who owns the named mutex hMutex, as a wait that ran out can say it:
// "<object file> is held by process P of user NAME (UID)" (the user as
// vgw::user_words says it; "by an unknown process" when the owner's process
// cannot be seen), cut to size. Its length; 0 for an unnamed mutex or one
// that no other process owns.
VGW_API DWORD vgw_mutex_holder(HANDLE hMutex, char* text, DWORD size);
