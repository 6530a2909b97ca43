// Private core of the file layer, shared by the Win32 file functions
// (files.cpp) and the C run-time stand-ins (crt.cpp): opening with sharing
// and dispositions, reads and writes that honour other handles' locks,
// byte-range locks per open description, and the attribute store.
//
// Invariants:
//  1. One FdState per open host descriptor made by this layer; the descriptor
//     is closed when its FdState dies.
//  2. Sharing is kept in open-file-description read locks on marker bytes far
//     beyond any data (kShareBase + n, n < 7): "has read/write/delete access"
//     and "denies read/write/delete", and a guard byte that serialises the
//     check of opens (files.cpp lays them out). Write locks on markers are
//     held only by an open that holds the guard, while it checks.
//     Data locks are write locks below 2^62 and never meet the markers.
#pragma once
#include "internal.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vgw {

enum Access : DWORD { kRead = 1, kWrite = 2, kDelete = 4 };

struct FdState {
  int fd = -1;
  DWORD access = 0;  // Access bits
  bool text = false;
  bool append = false;
  bool delete_on_close = false;
  bool is_dir = false;
  std::string host;
  std::mutex mu;  // guards pos and locks; held over each read and write
  // The descriptor's offset, moved only by the calls below; -1 when it is to
  // be asked of the system.
  off_t pos = -1;
  std::vector<std::pair<off_t, off_t>> locks;  // (start, length) held by this description
  ~FdState();
};

struct OpenRequest {
  DWORD access = kRead;  // Access bits
  DWORD share = 3;       // FILE_SHARE_* bits
  DWORD disposition = 3; // OPEN_EXISTING
  DWORD new_attrs = 0;   // attributes of a created file
  bool dir_ok = false;
  bool delete_on_close = false;
};

// Opens a resolved path. Null with *err set on failure; *existed tells
// whether the file was there before (false: this open made it). An open
// that fails or throws leaves no file it made.
std::shared_ptr<FdState> open_path(const Resolved& r, const OpenRequest& req, DWORD* err, bool* existed);

// Raw reads and writes at the current position; 0 or a Windows error.
DWORD fd_read(FdState& s, void* buf, size_t n, size_t* got);
DWORD fd_write(FdState& s, const void* buf, size_t n, size_t* put);
// Moves the offset as lseek does and gives the new one, or -1 with errno
// set (EINVAL for a place before the start, where the offset stays).
off_t fd_seek(FdState& s, off_t off, int whence);
inline off_t fd_tell(FdState& s) { return fd_seek(s, 0, SEEK_CUR); }
// Byte-range locks of the description: 0 or ERROR_LOCK_VIOLATION /
// ERROR_NOT_LOCKED.
DWORD fd_lock(FdState& s, off_t start, off_t len);
DWORD fd_unlock(FdState& s, off_t start, off_t len);

// A delete (or rename) of the file is refused while an open denies it.
bool delete_denied(const std::string& host);

// Attributes: FILE_ATTRIBUTE_* of an existing entry.
DWORD attrs_of(const std::string& host, const struct stat& st);
bool attrs_set(const std::string& host, DWORD attrs);  // keeps RO/H/S/A/compressed bits
// A file or directory whose read-only attribute is set.
bool is_readonly(const std::string& host);
// The same from the status the walk read, when it did.
bool is_readonly(const Resolved& r);

// Windows error for a missing entry: ERROR_PATH_NOT_FOUND when its directory
// is missing too, else ERROR_FILE_NOT_FOUND.
DWORD missing_error(const std::string& host);
// The same for an entry the walk found missing (Resolved::absent or
// no_folder), without looking again; 0 when the walk did not find so.
DWORD known_missing(const Resolved& r);

FILETIME to_filetime(const struct timespec& ts);
struct timespec from_filetime(const FILETIME& ft);

// Windows-style wildcard match without ASCII case ("*.*" is every name).
bool wildcard_match(const std::string& pattern, const std::string& name);

// The state behind a file handle of CreateFileA, or null (ERROR_INVALID_HANDLE).
std::shared_ptr<FdState> file_state(HANDLE h);

// The registry of descriptors opened through the C run-time stand-ins.
std::shared_ptr<FdState> fd_get(int fd);
void fd_put(const std::shared_ptr<FdState>& s);
std::shared_ptr<FdState> fd_take(int fd);

}  // namespace vgw
