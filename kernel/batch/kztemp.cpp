// Temporary target files: a target of another format is written under a
// reserved work-file name in the TEMP directory and moved into place only
// after a successful export; SXF targets carry a ".TIF" companion.
//
// Invariants:
//   1. The work file is reserved by an exclusive create: no existing file or
//      link is opened or truncated.
//   2. The move never loses the old target: the new file replaces it in one
//      rename (copied next to it first when it lies on another file system),
//      and when the companion cannot follow, the old target is put back.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "batch_int.h"
#include "kzbatch.h"
#include "syscode.h"
#include "sysfile.h"
#include "win/crt.h"
#include "win/files.h"
#include "win/paths.h"

namespace {

bool is_sxf(int32_t type) { return type == KZ_TYPE_SFC || type == KZ_TYPE_P21; }

const char* extension_of(int32_t type) {
  switch (type) {
    case KZ_TYPE_DXF: return ".DXF";
    case KZ_TYPE_DWG: return ".DWG";
    case KZ_TYPE_IGS: return ".IGS";
    case KZ_TYPE_CAT: return ".CATDrawing";
    case KZ_TYPE_SFC: return ".SFC";
    case KZ_TYPE_P21: return ".P21";
    case KZ_TYPE_SVG: return ".SVG";
    default: return "";
  }
}

// The separator of a path: a slash for native paths, else the system's.
char separator_for(const char* path) { return path[0] == '/' ? '/' : vgk_batch_separator(); }

bool ends_with_separator(const char* path, char sep) {
  const size_t n = std::strlen(path);
  if (n == 0 || path[n - 1] != sep) return false;
  return !(n >= 2 && SYS_code_sjischk(static_cast<unsigned char>(path[n - 2])));
}

// path joined with name; false when it does not fit.
bool join(char* out, size_t size, const char* path, const char* name) {
  const char sep = separator_for(path);
  const int n = ends_with_separator(path, sep) || !path[0]
                    ? std::snprintf(out, size, "%s%s", path, name)
                    : std::snprintf(out, size, "%s%c%s", path, sep, name);
  return n > 0 && size_t(n) < size;
}

// The companion of a name: everything after its last "." becomes "TIF".
bool companion_of(const char* name, char* out, size_t size) {
  const char* dot = std::strrchr(name, '.');
  const size_t stem = dot ? size_t(dot - name) + 1 : std::strlen(name);
  if (stem + (dot ? 3 : 4) + 1 > size) return false;
  std::memcpy(out, name, stem);
  std::strcpy(out + stem, dot ? "TIF" : ".TIF");
  return true;
}

bool exists(const char* path) { return SYS_file_chkfile(path, 0) == 0; }

bool writable(const char* path) {
  int32_t attr[4] = {};
  return SYS_file_stat(path, 0, attr) == 1 && attr[1] == 1;
}

int64_t size_of_file(const char* path) {
  SFILE* fh = SYS_file_open(path, "rb", 0);
  if (!fh) return 0;
  const int32_t n = SYS_file_length(fh);
  SYS_file_close(fh);
  return n > 0 ? n : 0;
}

_kz_file* target_of(_kz_convert_file* f) { return static_cast<_kz_file*>(f->TargetFile); }

bool skipped(const _kz_convert_file* f) {
  return f->TargetFileType == KZ_TYPE_VG || f->TargetFileType == KZ_TYPE_OS;
}

int32_t no_target(_kz_convert_file* f) {
  f->rcode = KZ_RC_NOMEM;
  return 0;
}

// Reserves a fresh name in dir with the extension; false when none is free.
bool reserve_work_file(const char* dir, const char* ext, char* out) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[MAX_PATH] = "";
    if (SYS_file_wfname(dir, ext, 0, name) != 0) return false;
    const int fd = vgcrt_open(name, _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) {
      vgcrt_close(fd);
      vgk_batch_copy(out, name, KZ_PATH_SIZE);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Splits a path at its last separator into directory and name.
void split_path(const char* full, char* dir, char* name) {
  const char* cut = nullptr;
  for (const char* p = full; *p; ++p) {
    if (SYS_code_sjischk(static_cast<unsigned char>(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/') cut = p;
  }
  if (!cut) {
    dir[0] = '\0';
    vgk_batch_copy(name, full, KZ_PATH_SIZE);
    return;
  }
  const size_t n = size_t(cut - full);
  std::memcpy(dir, full, n);
  dir[n] = '\0';
  vgk_batch_copy(name, cut + 1, KZ_PATH_SIZE);
}

// The destination directory made absolute against the current directory.
void absolute_dir(const char* path, char* out) {
  const char sep = separator_for(path);
  char cwd[KZ_PATH_SIZE] = "";
  SYS_file_getcwd(cwd, 0);
  int w = 0;
  if (sep == '/' || (path[0] && path[1] == ':'))
    vgk_batch_copy(out, path, KZ_PATH_SIZE);
  else if (path[0] == '\\')
    w = std::snprintf(out, KZ_PATH_SIZE, "%.2s%s", cwd, path);
  else
    w = std::snprintf(out, KZ_PATH_SIZE, "%s%s%s", cwd, ends_with_separator(cwd, '\\') ? "" : "\\", path);
  if (w < 0 || w >= KZ_PATH_SIZE) out[0] = '\0';  // a cut path would name another folder: none
  const size_t n = std::strlen(out);
  if (n > 1 && ends_with_separator(out, sep) && !(n >= 2 && out[n - 2] == ':')) out[n - 1] = '\0';
}

// Replaces dest by src in one step; across file systems src is copied next
// to dest first. 0, or the file layer's error.
int32_t replace_file(const char* src, const char* dest) {
  if (MoveFileExA(src, dest, MOVEFILE_REPLACE_EXISTING)) return 0;
  const DWORD err = GetLastError();
  if (err != ERROR_NOT_SAME_DEVICE) return err == ERROR_ACCESS_DENIED ? SYS_FERR_PERM : SYS_FERR_OTHER;
  char dir[KZ_PATH_SIZE], name[KZ_PATH_SIZE], near[KZ_PATH_SIZE];
  split_path(dest, dir, name);
  if (!reserve_work_file(dir, ".TMP", near)) return SYS_FERR_OTHER;
  if (!CopyFileA(src, near, FALSE) || !MoveFileExA(near, dest, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(near);
    return SYS_FERR_OTHER;
  }
  DeleteFileA(src);
  return 0;
}

}  // namespace

int32_t KZ_TempDwg_CreateTempPath(_kz_convert_file* f, char* SaveTargetPath, char* SaveTargetDwg) {
  if (skipped(f)) return 1;
  if (!f->TargetFile) return no_target(f);
  if (f->status.modeltype == 202) return 1;
  _kz_file* t = target_of(f);
  const char* ext = extension_of(f->TargetFileType);
  if (std::strlen(t->dwg) + std::strlen(ext) >= sizeof t->dwg) {
    f->rcode = KZ_RC_NAME_LENGTH;
    return 0;
  }
  std::strcat(t->dwg, ext);
  char dest[2 * KZ_PATH_SIZE];
  if (join(dest, sizeof dest, t->path, t->dwg) && exists(dest)) {
    if (t->overfile == 1) {
      const int32_t type = f->TargetFileType;
      f->rcode = type == KZ_TYPE_DXF || type == KZ_TYPE_DWG ? KZ_RC_DXF_EXISTS
                 : is_sxf(type)                             ? KZ_RC_SXF_EXISTS
                 : type == KZ_TYPE_SVG                      ? KZ_RC_SVG_EXISTS
                                                            : KZ_RC_EXISTS;
      return 0;
    }
    if (!writable(dest)) {
      f->rcode = KZ_RC_PROTECTED;
      return 0;
    }
  }
  const char* temp = std::getenv("TEMP");
  char work[KZ_PATH_SIZE];
  if (!temp || !temp[0] || std::strlen(temp) > 1024 || !reserve_work_file(temp, ext, work)) {
    f->rcode = KZ_RC_NO_WORKFILE;
    return 0;
  }
  vgk_batch_copy(SaveTargetPath, t->path, KZ_PATH_SIZE);
  vgk_batch_copy(SaveTargetDwg, t->dwg, KZ_PATH_SIZE);
  vgk_batch_copy(t->change_dwg, t->dwg, sizeof t->change_dwg);
  split_path(work, t->path, t->dwg);
  return 1;
}

int32_t KZ_TempDwg_CheckTempPath(_kz_convert_file* f, char* SaveTargetPath, char* SaveTargetDwg) {
  if (skipped(f)) return 1;
  if (!f->TargetFile) return no_target(f);
  _kz_file* t = target_of(f);
  char work[2 * KZ_PATH_SIZE], work_tif[2 * KZ_PATH_SIZE + 4] = "";
  if (!join(work, sizeof work, t->path, t->dwg) || !exists(work)) {
    f->rcode = KZ_RC_NO_WORKFILE;
    return 0;
  }
  const bool companion = is_sxf(f->TargetFileType) && companion_of(work, work_tif, sizeof work_tif) && exists(work_tif);
  const int64_t need = size_of_file(work) + (companion ? size_of_file(work_tif) : 0);

  char dir[KZ_PATH_SIZE];
  absolute_dir(SaveTargetPath, dir);
  if (dir[0] && dir[1] == ':' && SYS_file_fstype(static_cast<unsigned char>(dir[0])) == 2) {
    const int32_t probe = SYS_file_chkfloppy(static_cast<unsigned char>(dir[0]));
    if (probe != 0) {
      f->rcode = probe == 2 ? KZ_RC_WRITE_PROTECTED : KZ_RC_MEDIUM;
      return 0;
    }
  }
  if (SYS_file_chkdir(dir, 0) != 0) {
    f->rcode = KZ_RC_NO_DIR;
    return 0;
  }
  char dest[2 * KZ_PATH_SIZE], dest_tif[2 * KZ_PATH_SIZE + 4] = "";
  if (!join(dest, sizeof dest, dir, SaveTargetDwg)) {
    f->rcode = KZ_RC_NAME_LENGTH;
    return 0;
  }
  if (companion) companion_of(dest, dest_tif, sizeof dest_tif);
  int64_t have = 0;
  for (const char* d : {dest, dest_tif}) {
    if (!d[0] || !exists(d)) continue;
    if (f->status.modeltype != 202) {
      if (t->overfile == 1) {
        f->rcode = KZ_RC_EXISTS;
        return 0;
      }
      if (!writable(d)) {
        f->rcode = KZ_RC_PROTECTED;
        return 0;
      }
    }
    have += size_of_file(d);
  }
  // Free space of the destination's drive, or of its file system for a native path.
  ULARGE_INTEGER avail{};
  double free_bytes = 0;
  if (GetDiskFreeSpaceExA(dir, &avail, nullptr, nullptr)) {
    free_bytes = double(avail.QuadPart);
  } else if (const double kb = SYS_file_dspace(dir, 0); kb > 0) {
    free_bytes = kb * 1024.0;
  }
  if (free_bytes + double(have) < double(need)) {
    f->rcode = KZ_RC_DISK_FULL;
    return 0;
  }
  return 1;
}

int32_t KZ_TempDwg_RenameTempPath(_kz_convert_file* f, char* SaveTargetPath, char* SaveTargetDwg) {
  if (skipped(f)) return 1;
  if (!f->TargetFile) return no_target(f);
  if (f->rcode == KZ_RC_DISK_FULL) {
    f->rcode = KZ_RC_WORK_DISK;
    return 0;
  }
  if (f->rcode != KZ_RC_OK && f->rcode != 1) return 0;
  _kz_file* t = target_of(f);
  char work[2 * KZ_PATH_SIZE], work_tif[2 * KZ_PATH_SIZE + 4] = "", dir[KZ_PATH_SIZE];
  join(work, sizeof work, t->path, t->dwg);
  const bool companion = is_sxf(f->TargetFileType) && companion_of(work, work_tif, sizeof work_tif) && exists(work_tif);
  if (!KZ_TempDwg_CheckTempPath(f, SaveTargetPath, SaveTargetDwg)) {
    DeleteFileA(work);  // the work files never stay behind
    if (companion) DeleteFileA(work_tif);
    return 0;
  }
  absolute_dir(SaveTargetPath, dir);
  char dest[2 * KZ_PATH_SIZE], dest_tif[2 * KZ_PATH_SIZE + 4] = "", backup[KZ_PATH_SIZE] = "";
  join(dest, sizeof dest, dir, SaveTargetDwg);
  if (companion) companion_of(dest, dest_tif, sizeof dest_tif);

  auto fail = [&](int32_t code) {
    DeleteFileA(work);
    if (companion) DeleteFileA(work_tif);
    f->rcode = code;
    return 0;
  };
  // With a companion the old target is kept aside until both files moved.
  const bool had_dest = exists(dest);
  if (companion && had_dest) {
    char d[KZ_PATH_SIZE], n[KZ_PATH_SIZE];
    split_path(dest, d, n);
    if (!reserve_work_file(d, ".BAK", backup) || !CopyFileA(dest, backup, FALSE)) {
      if (backup[0]) DeleteFileA(backup);
      return fail(KZ_RC_PROTECTED);
    }
  }
  if (const int32_t err = replace_file(work, dest); err != 0) {
    if (backup[0]) DeleteFileA(backup);
    return fail(err == SYS_FERR_PERM ? KZ_RC_SAVE : KZ_RC_EXISTS);
  }
  if (companion) {
    if (const int32_t err = replace_file(work_tif, dest_tif); err != 0) {
      if (backup[0])
        MoveFileExA(backup, dest, MOVEFILE_REPLACE_EXISTING);  // the old target back
      else
        DeleteFileA(dest);
      return fail(err == SYS_FERR_PERM ? KZ_RC_SAVE : KZ_RC_EXISTS);
    }
    if (backup[0]) DeleteFileA(backup);
  }
  return 1;
}

int32_t KZ_TempDwg_DeleteTempPath(_kz_convert_file* f, char* SaveTargetPath, char* SaveTargetDwg) {
  if (skipped(f)) return 1;
  if (!f->TargetFile) return no_target(f);
  if (f->status.modeltype == 202) return 1;
  _kz_file* t = target_of(f);
  char work[2 * KZ_PATH_SIZE], work_tif[2 * KZ_PATH_SIZE + 4];
  if (join(work, sizeof work, t->path, t->dwg)) {
    DeleteFileA(work);
    if (is_sxf(f->TargetFileType) && companion_of(work, work_tif, sizeof work_tif) && exists(work_tif))
      DeleteFileA(work_tif);
  }
  vgk_batch_copy(t->path, SaveTargetPath, sizeof t->path);
  vgk_batch_copy(t->dwg, SaveTargetDwg, sizeof t->dwg);
  return 1;
}
