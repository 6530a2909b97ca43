// Store layout of the local store server: builders of the store directory
// paths {drive}:\VGRAPH\{group}\{user}, the parent-directory check, the two
// name rules that keep the store's own drawing files out of the general-file
// rename and delete, owner/group/mode, the attribute word and compression.
//
// Globals: none (the last file-service error VGSV_ERRNUM is read).
// Invariants:
//  1. Path builders never write more than their truncated inputs: volume 4,
//     group 4, user 6 characters, plus the install word and separators.
//  2. Attribute word bits: 1 read-only, 2 hidden, 4 system, 16 directory,
//     32 archive, 64 compressed.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "pklio_int.h"
#include "srvstr.h"
#include "win/files.h"
#include "win/sysinfo.h"

namespace {

// Drops a single trailing backslash and returns the new length. With an empty group,
// S_loc_path_group prints the 10 characters "C:\VGRAPH\" for volume "C:", and they become the 9 of
// "C:\VGRAPH".
int32_t finish_path(char* out, int32_t n) {
  if (n > 0 && out[n - 1] == '\\') out[--n] = 0;
  return n;
}

// Copies at most max characters of s (the path builders cut long arguments).
std::string cut(const char* s, size_t max) {
  // A null argument counts as empty text.
  std::string t = s ? s : "";
  if (t.size() > max) t.resize(max);
  return t;
}

// The three parts of a store path's directory (drive, group, user).
void split_store_path(const char* dir, std::string* p1, std::string* p2, std::string* p3) {
  p1->clear();
  p2->clear();
  p3->clear();
  const char* s = dir;
  while (*s && *s != '\\' && p1->size() < 4) p1->push_back(*s++);
  if (*s == 0) return;
  ++s;
  while (*s && *s != '\\') ++s;  // install directory
  if (*s == 0) return;
  ++s;
  while (*s && *s != '\\' && p2->size() < 4) p2->push_back(*s++);
  if (*s == 0) return;
  ++s;
  while (*s && *s != '\\' && p3->size() < 6) p3->push_back(*s++);
}

// Finds the word in upper or lower case anywhere in the directory, not just as its second
// component.
bool has_install_word(const char* dir) {
  std::string up = dir;
  for (char& c : up) c = char(std::toupper(static_cast<unsigned char>(c)));
  return up.find("VGRAPH") != std::string::npos;
}

void dir_and_name(const char* path, std::string* dir, std::string* name) {
  char d[1024];
  std::string p = path;
  S_utl_str_getdir(p.c_str(), d);
  *dir = d;
  char* f = S_utl_str_getfname(p.data());
  *name = f ? f : "";
}

// Does no bounds check: the callers test the 12-character length earlier in the same || chain.
bool digits(const std::string& s, size_t from, size_t n) {
  for (size_t i = from; i < from + n; ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int32_t S_loc_path_vol(const char* vol, char* out) {
  int n = std::sprintf(out, "%s", cut(vol, 4).c_str());
  return finish_path(out, n);
}

int32_t S_loc_path_root(const char* vol, char* out) {
  int n = std::sprintf(out, "%s\\VGRAPH", cut(vol, 4).c_str());
  return finish_path(out, n);
}

int32_t S_loc_path_group(const char* vol, const char* group, char* out) {
  int n = std::sprintf(out, "%s\\VGRAPH\\%s", cut(vol, 4).c_str(), cut(group, 4).c_str());
  return finish_path(out, n);
}

// The longest result is 4 + 1 + 6 + 1 + 4 + 1 + 6 = 23 characters, so out needs 24 bytes. An empty
// user gives the group path.
int32_t S_loc_path_user(const char* vol, const char* group, const char* user, char* out) {
  std::string u = cut(user, 6);
  int n = u.empty() ? std::sprintf(out, "%s\\VGRAPH\\%s", cut(vol, 4).c_str(), cut(group, 4).c_str())
                    : std::sprintf(out, "%s\\VGRAPH\\%s\\%s", cut(vol, 4).c_str(), cut(group, 4).c_str(), u.c_str());
  return finish_path(out, n);
}

// The 7 bytes include the terminator.
void S_loc_install_word(char* out) { std::memcpy(out, "VGRAPH", 7); }

// Takes the first character of text as the drive letter, so "d:\x" gives "d:". Null or empty text
// puts a 0 in front, and the result reads as an empty string.
void S_loc_drive_name(const char* text, char* out4) {
  out4[0] = text ? text[0] : 0;
  out4[1] = ':';
  out4[2] = 0;
  out4[3] = 0;
}

int16_t S_loc_chk_parentdir(const char* path) {
  char dir[1024];
  S_utl_str_getdir(path, dir);
  // A bare file name has no directory part, so the current directory is checked instead.
  if (dir[0] == 0) std::snprintf(dir, sizeof dir, ".");
  // A folder whose status can be read exists; only a failed read asks
  // whether it is there at all.
  TAG_VGSV_STAT st;
  if (IsBadUNC(dir)) return VGSV_NODIR;
  if (S_srv_stat(dir, &st) != 0) {
    // The error number is kept before S_srv_access runs, since that call can set its own. A folder
    // that is there but whose status cannot be read answers this first error.
    int16_t e = int16_t(S_srv_GetLastErrNum());
    return S_srv_access(dir, 0) != 0 ? int16_t(VGSV_NODIR) : e;
  }
  // The type bits of the mode must say directory: a plain file standing in the folder's place
  // answers VGSV_NODIR.
  if ((st.st_mode & 0xF000u) != 0x4000u) return VGSV_NODIR;
  return 0;
}

// Answers 0 when the path has the form of a group's drawing file and VGSV_BADNAME when it has not.
// "C:\VGRAPH\GRP\vg000123.xxx" answers 0: in upper case "VG", six digits and ".XXX" make up the 12
// characters.
int16_t S_loc_chk_groupfile(const char* path) {
  std::string dir, name, p1, p2, p3;
  dir_and_name(path, &dir, &name);
  if (!has_install_word(dir.c_str())) return VGSV_BADNAME;
  split_store_path(dir.c_str(), &p1, &p2, &p3);
  if (p1.empty() || p1.size() > 4 || p2.empty() || p2.size() > 4) return VGSV_BADNAME;
  std::string n = upper(name);
  if (n.size() != 12 || n.compare(0, 2, "VG") != 0 || !digits(n, 2, 6) || n.compare(8, 4, ".XXX") != 0)
    return VGSV_BADNAME;
  return 0;
}

// Differs from S_loc_chk_groupfile in needing a user part and an extension that begins with 0, 1
// or H. The last two characters are free: "VG000123.H01" is accepted, "VG000123.201" is not.
int16_t S_loc_chk_userfile(const char* path) {
  std::string dir, name, p1, p2, p3;
  dir_and_name(path, &dir, &name);
  if (!has_install_word(dir.c_str())) return VGSV_BADNAME;
  split_store_path(dir.c_str(), &p1, &p2, &p3);
  if (p2.empty() || p2.size() > 4 || p3.empty() || p3.size() > 6 || p1.empty() || p1.size() > 4)
    return VGSV_BADNAME;
  std::string n = upper(name);
  if (n.size() != 12 || n.compare(0, 2, "VG") != 0 || !digits(n, 2, 6) || n[8] != '.' ||
      (n[9] != '0' && n[9] != '1' && n[9] != 'H'))
    return VGSV_BADNAME;
  return 0;
}

int16_t S_loc_get_fmode(const char* path, int32_t* owner, int32_t* group, int32_t* mode) {
  *owner = *group = *mode = 0;
  TAG_VGSV_STAT st;
  if (S_srv_access(path, 0) != 0 || S_srv_stat(path, &st) != 0) return int16_t(S_srv_GetLastErrNum());
  *owner = st.st_uid;
  *group = st.st_gid;
  *mode = int32_t(st.st_mode);
  return 0;
}

// The steps are not undone: if the mode change fails, the new owner and group stay.
int16_t S_loc_set_fmode(const char* path, int32_t owner, int32_t group, int32_t mode) {
  if (S_srv_access(path, 0) != 0) return int16_t(S_srv_GetLastErrNum());
  if (S_srv_chown(path, owner, group) != 0) return int16_t(S_srv_GetLastErrNum());
  if (S_srv_chmod(path, mode) != 0) return int16_t(S_srv_GetLastErrNum());
  return 0;
}

static int16_t attr_error_status(DWORD e) {
  return (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) ? int32_t(VGSV_NOTFOUND) : int32_t(VGSV_IOERR);
}

int16_t S_loc_get_fattr(const char* path, int32_t* attr) {
  *attr = 0;
  DWORD a = GetFileAttributesA(path);
  // INVALID_FILE_ATTRIBUTES has all its bits set, so it must be caught before the bits are
  // translated.
  if (a == INVALID_FILE_ATTRIBUTES) return attr_error_status(GetLastError());
  int32_t w = 0;
  if (a & FILE_ATTRIBUTE_READONLY) w |= 1;
  if (a & FILE_ATTRIBUTE_HIDDEN) w |= 2;
  if (a & FILE_ATTRIBUTE_SYSTEM) w |= 4;
  if (a & FILE_ATTRIBUTE_DIRECTORY) w |= 16;
  if (a & FILE_ATTRIBUTE_ARCHIVE) w |= 32;
  if (a & FILE_ATTRIBUTE_COMPRESSED) w |= 64;
  *attr = w;
  return 0;
}

// Compression is settled first, through S_loc_set_compress, because SetFileAttributesA cannot
// change it; the other bits are then written in one call. Bit 16 of attr is ignored.
int16_t S_loc_set_fattr(const char* path, int32_t attr) {
  DWORD cur = GetFileAttributesA(path);
  if (cur == INVALID_FILE_ATTRIBUTES) return attr_error_status(GetLastError());
  DWORD want = FILE_ATTRIBUTE_NORMAL;
  if (attr & 1) want |= FILE_ATTRIBUTE_READONLY;
  if (attr & 2) want |= FILE_ATTRIBUTE_HIDDEN;
  if (attr & 4) want |= FILE_ATTRIBUTE_SYSTEM;
  if (attr & 32) want |= FILE_ATTRIBUTE_ARCHIVE;
  bool ro_now = (cur & FILE_ATTRIBUTE_READONLY) != 0;
  // A file that is read-only and stays so skips the compression step, so bit 64 has no effect on
  // it.
  bool ro_stays = ro_now && (attr & 1);
  if (!ro_stays) {
    bool compressed = (cur & FILE_ATTRIBUTE_COMPRESSED) != 0;
    int16_t st = 0;
    // A read-only file must lose the attribute before it can be opened for
    // the compression request.
    if (ro_now && ((attr & 64) != 0) != compressed) SetFileAttributesA(path, cur & ~FILE_ATTRIBUTE_READONLY);
    if ((attr & 64) && !compressed) st = S_loc_set_compress(path, 1);
    else if (!(attr & 64) && compressed) st = S_loc_set_compress(path, 2);
    if (st != 0) {
      // Gives a read-only file its attribute back after a failed request, since it may have been
      // taken off above.
      if (ro_now) SetFileAttributesA(path, cur & ~FILE_ATTRIBUTE_COMPRESSED);
      return st;
    }
  }
  // FILE_ATTRIBUTE_NORMAL is valid only on its own. For attr 3 it is dropped beside read-only and
  // hidden; for attr 0 it stays and clears the others.
  if (want != FILE_ATTRIBUTE_NORMAL) want &= ~FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesA(path, want)) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return VGSV_NOTFOUND;
    return e == ERROR_ACCESS_DENIED ? int32_t(VGSV_DENIED) : int32_t(VGSV_IOERR);
  }
  return 0;
}

// The value 1 compresses and any other value decompresses. Off the NT platform nothing is done and
// the answer is 0.
int16_t S_loc_set_compress(const char* path, int32_t on_off) {
  OSVERSIONINFOA vi;
  std::memset(&vi, 0, sizeof vi);
  vi.dwOSVersionInfoSize = sizeof vi;
  if (!GetVersionExA(&vi) || vi.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
  // Share mode 0 asks for sole use, so a file open elsewhere fails here. A sharing violation is
  // not among the errors told apart below and answers VGSV_IOERR.
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return VGSV_NOTFOUND;
    return e == ERROR_ACCESS_DENIED ? int32_t(VGSV_DENIED) : int32_t(VGSV_IOERR);
  }
  USHORT fmt = on_off == 1 ? COMPRESSION_FORMAT_DEFAULT : COMPRESSION_FORMAT_NONE;
  DWORD ret = 0;
  BOOL ok = DeviceIoControl(h, FSCTL_SET_COMPRESSION, &fmt, sizeof fmt, nullptr, 0, &ret, nullptr);
  // The error is read before CloseHandle, which can replace it.
  DWORD e = ok ? 0 : GetLastError();
  CloseHandle(h);
  if (!ok) return e == ERROR_ACCESS_DENIED ? int32_t(VGSV_DENIED) : int32_t(VGSV_IOERR);
  return 0;
}

// The error mode belongs to the whole process. With 1, critical errors come back to the failing
// call instead of raising a system message box.
void S_loc_set_errmode(int32_t mode) { SetErrorMode(mode == 1 ? SEM_FAILCRITICALERRORS : 0); }

// Must follow the failed call directly, as it reads the last error; "not found" is turned into the
// directory's own status.
int16_t pk_dir_status() {
  int32_t e = S_srv_GetLastErrNum();
  return int16_t(e == VGSV_NOTFOUND ? int32_t(VGSV_NODIR) : e);
}

int16_t pk_chk_dir_read(const char* dir) {
  if (S_srv_access(dir, 4) == 0) return 0;
  return pk_dir_status();
}

std::string pk_join(const std::string& dir, const std::string& name) {
  // The 2 extra bytes are for a separator and the terminator: "C:\A" and "B.pi2" need 4 + 5 + 2 =
  // 11. The unused tail is cut off below, and a failed join gives an empty string.
  std::string out(dir.size() + name.size() + 2, '\0');
  if (S_utl_str_makefpath(out.data(), out.size(), dir.c_str(), name.c_str()) != 0) return std::string();
  out.resize(std::strlen(out.c_str()));
  return out;
}
