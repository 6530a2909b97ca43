// Private helpers shared by the sources of platform/win: the home directory,
// the handle table, and the translations between host errno values and
// Windows error numbers. Not installed for other areas.
//
// Invariants:
//  1. A HANDLE value is (index + 1) * 4 of the handle table, so it is never
//     0 and never INVALID_HANDLE_VALUE; a closed slot is reused only after
//     every holder of its object has dropped it (shared ownership).
//  2. vgw_errno_to_win gives the Windows error of a failed host call; it never
//     gives 0 for a non-zero errno.
#pragma once
#include "wintypes.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace vgw {

// $VG_HOME, else $HOME/.vortagraph; created when missing. Read on every call
// so that a process (or a test) may set VG_HOME before its first use.
std::string home_dir();
// The same path, neither made nor looked at.
std::string home_path();
// The home's private folder `sub` ("objects", "drives/C") for what cannot go
// into a home that cannot be written: <base>/vortagraph-<uid>/<hash of the
// home>/<sub>, so that processes of one home still meet. <base> is
// $XDG_RUNTIME_DIR when it is the user's own folder of mode 0700, else
// ${TMPDIR:-/tmp} (owned by the user or the system, and sticky if others may
// write it). Walked by descriptors from the base: each level is made with
// mode 0700 when missing and checked before anything is made below it (a
// folder, no symbolic link, owned by the user, no group or other write).
// The deepest level's descriptor (close-on-exec) and its path in *path; -1
// when a level fails the check, said once per process on standard error
// with the level and what is wrong with it; nothing is made below it. -1
// with errno EMFILE or ENFILE, said by nobody, when the process or the
// system holds as many open files as it may: no fault of the folder, but
// the caller's to say, as its cause.
int open_private_dir(const std::string& sub, std::string* path);
// What makes a folder that others may share unfit to hold what is the
// user's, from its own status (not followed): a link, not a folder, owned
// by another user than the user or the system, or writable by others
// without the sticky bit that keeps them from removing or renaming what is
// not theirs. "" when nothing; else the words ("it is a symbolic link").
std::string shared_folder_fault(const struct stat& st);
// Says `text` (a line) on standard error, once per process (vgw_trace_line:
// a tool may hold it until it has said its own line).
void say_once(const std::string& text);
// The directory of the running program; "" when it cannot be read.
std::string exe_dir();
// mkdir -p, each folder it makes with the owner's bits kept whatever the
// umask (vgw_make_own_dir); 0 or errno.
int make_dirs(const std::string& path, unsigned mode = 0777);
// The process id, asked of the system once per process (a fork's child
// asks again).
pid_t current_pid();
// Whether a file's time `changed` (as its status gives it) lies so far
// before `now` that any later change of the file moves it: a change within
// the same tick of the file system's clock can leave it as it was. A time
// of whole seconds may come from a file system that keeps only seconds (or
// every second one): it must then lie more than two seconds back.
bool changed_well_before(const struct timespec& changed, const struct timespec& now);

// The names of the open folder fd, appended to *names ("." and ".." among
// them): 0, or the errno of a read that failed part way (*names then holds
// only part of the folder).
int read_names(int fd, std::vector<std::string>* names);
// The names in a folder (with "." and ".."), read straight from its
// descriptor; 0 or the errno of opening or reading it.
int list_names(const std::string& dir, std::vector<std::string>* names);

DWORD errno_to_win(int e);
// The C run-time's translation of a Windows error into errno.
int win_to_errno(DWORD err);

// True when the byte starts a double-byte character of the ANSI code page.
bool is_lead_byte(unsigned char c);
// Upper-cases the ASCII letters of a name, leaving double-byte characters of
// the ANSI code page whole: the key under which names compare without case.
std::string fold_name(const char* s, size_t n);
inline std::string fold_name(const std::string& s) { return fold_name(s.data(), s.size()); }

// Names cross to the host file system in UTF-8 and come back in the ANSI
// code page: host_name_of gives the UTF-8 of a code-page name (ASCII as it
// is); ansi_name_of the code-page form of a host name, false when a
// character has no place in the code page (it becomes '?').
std::string host_name_of(const std::string& ansi);
bool ansi_name_of(const std::string& host, std::string* ansi);

// ---- Drive table and path resolution (paths.cpp) ----
struct DriveInfo {
  char letter = 0;
  bool exists = false;    // listed by GetLogicalDrives
  bool ready = false;     // its directory is there
  bool readonly = false;  // write-protected
  UINT type = 1;          // DRIVE_* (DRIVE_NO_ROOT_DIR when absent)
  std::string root;       // host directory
  std::string fs;         // file-system name
  std::string label;
  long long free_override = -1;
};
DriveInfo drive_info(char letter);
// Drive C in the home is looked at again on its next use: a call failed for
// want of access or of a folder.
void drive_c_recheck();

struct Resolved {
  std::string host;  // host path
  std::string win;   // lexical Windows form ("X:\a\b"), or the native path
  char drive = 0;    // upper-case letter, 0 for a native path
  bool is_root = false;
  bool readonly = false;  // on a write-protected drive (or CD-ROM)
  DWORD readonly_error = 0;
  // The status the walk read of the entry itself (lstat), when the entry was
  // there as named and is no symbolic link: what a stat of `host` gave then.
  bool seen = false;
  struct stat st {};
  // The walk found the entry's folder but no entry of that name in any case:
  // what a stat of `host` would have said then (ERROR_FILE_NOT_FOUND).
  bool absent = false;
  // The walk found no entry, in any case, of a folder on the way: what a
  // stat of `host` would have said then (ENOENT), and the Windows error is
  // ERROR_PATH_NOT_FOUND.
  bool no_folder = false;
};
// 0, or ERROR_PATH_NOT_FOUND (no such drive, empty path), ERROR_NOT_READY,
// ERROR_BAD_NETPATH (network names are not offered). A path whose entry is
// held (vgw_hold_entry) resolves to the object held: `host` is its
// descriptor's /proc/self/fd name and `st` its status, so that every open
// for reading and status read reaches that object, never the name again.
DWORD resolve(const char* path, Resolved* out);
// resolve() for a call that writes, makes, deletes or renames what the path
// names (or changes its attributes or times): a held entry is never
// reached so, nor its name changed while it is held; such a call ends with
// ERROR_SHARING_VIOLATION, as on a file another open keeps from it.
DWORD resolve_to_change(const char* path, Resolved* out);
// resolve() of the name alone, also of a held entry: for what is said of a
// path or kept as its name, never for what is opened or read.
DWORD resolve_name(const char* path, Resolved* out);
// The Windows form of a host path, or the host path itself.
std::string windows_form(const std::string& host);
// Copies text to a caller's buffer, Win32 style: length without terminator,
// or the size needed (with terminator) when it does not fit.
DWORD copy_out(const std::string& s, char* buf, DWORD size);

enum class Kind { File, Find, Mutex, Semaphore, Mapping, Process };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
};

HANDLE handle_new(std::shared_ptr<Object> obj);
// The object of a live handle of that kind, else null (last error 6).
std::shared_ptr<Object> handle_get(HANDLE h, Kind kind);
std::shared_ptr<Object> handle_get_any(HANDLE h);
// Removes the handle; the object dies with its last holder.
bool handle_close(HANDLE h);

// Waits for a process object (process.cpp): WAIT_OBJECT_0 or WAIT_TIMEOUT.
DWORD process_wait(const std::shared_ptr<Object>& obj, DWORD ms);

template <class T>
std::shared_ptr<T> handle_as(HANDLE h, Kind kind) {
  return std::static_pointer_cast<T>(handle_get(h, kind));
}

}  // namespace vgw
