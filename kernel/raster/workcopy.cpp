// Raster work files: while a model refers to a raster record of its drawing,
// a byte-for-byte copy of the record lives in a work file
// "<work drive>:\\VGRAPH\\VGWKnnnn.RST" entered in the table VGRSTR
// (workfile.cpp).
//
// Reads VGFILE.wrkdrv (the current drive while it is not set).
//
// Invariants:
//   1. A work file is always created new (never an existing file or a link)
//      and its path fits the table's 49 characters; otherwise nothing is
//      created and nothing entered.
//   2. A failed copy leaves no work file behind: the file is entered in the
//      table at its create, so that an exception leaves it to the model's
//      close or the reset before the next load, which delete it.
//   3. A name another process takes between its choice and the create is
//      passed over for the next free one; a work file that cannot be made or
//      written at all is noted with its folder and cause
//      (SYS_workfile_failed) and answered RSTR_NO_WORKFILE or RSTR_WRITE,
//      never as a record that cannot be read; so is a full table (EMFILE).
//      A copy forgets a failure noted before it.
#include "raster.h"
#include "cfgblocks.h"
#include "dwgfile.h"
#include "numfunc.h"
#include "raster_int.h"
#include "storeclient.h"
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The work-file path with the digits "0000"; false when it cannot be built.
bool base_path(char* path) {
  char buf[FUNC2_RVPATH_MAX] = {};
  if (VGFILE.wrkdrv == 0 || C_func2_rvpath(buf, VGFILE.wrkdrv, "VGRAPH", "VGWK0000.RST", nullptr) != 0) {
    char cwd[MAX_PATH] = {};
    if (SYS_file_getcwd(cwd, 0) != 0 || cwd[0] == 0 || cwd[1] != ':') return false;
    std::snprintf(buf, sizeof buf, "%c:\\VGRAPH\\VGWK0000.RST", cwd[0]);
  }
  if (std::strlen(buf) >= VGRSTR_NAME) return false;
  std::memcpy(path, buf, std::strlen(buf) + 1);
  return true;
}

constexpr int32_t kPiece = 16384;
constexpr int32_t kNames = 1000;  // VGWK0000.RST to VGWK0999.RST

// Writes n in decimal right-aligned over the four digits of the base path
// `p` (the digits to its left stay zeros).
void number_name(char* p, int32_t n) {
  const size_t d = std::strlen(p) - 8;  // the four digits of "VGWK0000.RST"
  char digits[12];
  std::snprintf(digits, sizeof digits, "%d", n);
  const size_t len = std::strlen(digits);
  std::memcpy(p + d, "0000", 4);
  std::memcpy(p + d + 4 - len, digits, len);
}

// Creates a new work file under the first free name; another process may
// take a name between its choice and the create, and the next free name is
// then taken. The open file, its path in `path`; null when none can be made
// (the cause noted).
SFILE* create_work_file(char* path) {
  char p[VGRSTR_NAME] = {};
  if (!base_path(p)) return nullptr;  // no work drive: no folder to name
  for (int32_t n = 0; n < kNames; ++n) {
    number_name(p, n);
    if (SYS_file_chkfile(p, 0) == 0) continue;
    // 'x': created new, so an existing file or a link of that name is never
    // opened or followed.
    errno = 0;
    if (SFILE* fh = SYS_file_open(p, "a+bx", 0)) {
      std::memcpy(path, p, std::strlen(p) + 1);
      return fh;
    }
    if (errno != EEXIST) {
      raster_note_work_failure(p, errno);
      return nullptr;
    }
  }
  raster_note_work_failure(p, EEXIST);  // every name in use
  return nullptr;
}

}  // namespace

void raster_note_work_failure(const char* path, int error) {
  char folder[VGRSTR_NAME] = {};
  std::snprintf(folder, sizeof folder, "%s", path);
  if (char* slash = std::strrchr(folder, '\\')) *slash = 0;
  SYS_workfile_failed(folder, error);
}

int32_t raster_rec_open(int32_t fsys, int32_t ckind, int32_t acm, const char* host, const char* vol,
                        const char* group, const char* user, const char* dwg, int32_t id, int32_t len, int32_t* hd) {
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_OSFILE && fsys != DWIO_FSYS_CLIENT) return 99;
  if (fsys != DWIO_FSYS_OSFILE) return C_dwio_aplopen(fsys, ckind, acm, host, vol, group, user, dwg, id, len, hd);
  return C_apl_c_opnapd(host, user, dwg, id, acm, ckind, len, hd) == 0 ? 0 : 99;
}

int32_t raster_rec_read(int32_t fsys, int32_t hd, int32_t* len, void* buf) {
  if (fsys != DWIO_FSYS_OSFILE) return C_dwio_aplread(fsys, hd, len, buf);
  int32_t got = 0;
  const int32_t st = C_apl_c_redapd(hd, buf, *len, &got);
  if (st >= 1 && st <= 99) return 99;
  *len = got;
  return 0;
}

int32_t raster_rec_write(int32_t fsys, int32_t hd, const void* buf, int32_t len) {
  if (fsys != DWIO_FSYS_OSFILE) return C_dwio_aplwrite(fsys, hd, buf, len);
  return C_apl_c_wrtapd(hd, buf, len) == 0 ? 0 : 99;
}

int32_t raster_rec_close(int32_t fsys, int32_t hd, int32_t* len) {
  if (fsys != DWIO_FSYS_OSFILE) return C_dwio_aplclose(fsys, hd, len);
  int32_t olen = 0;
  if (C_apl_c_clsapd(hd, &olen) != 0) return 99;
  if (len) *len = olen;
  return 0;
}

extern "C" {

int32_t C_raster_wkfilenm(char* path) {
  char p[VGRSTR_NAME] = {};
  if (!base_path(p)) return 1;
  for (int32_t n = 0; n < kNames; ++n) {
    number_name(p, n);
    if (SYS_file_chkfile(p, 0) != 0) {
      std::memcpy(path, p, std::strlen(p) + 1);
      return 0;
    }
  }
  return 1;
}

int32_t C_raster_crtworkfile1(int32_t fsys, int32_t mno, const char* hname, const char* vname, const char* gr,
                              const char* ur, const char* dwg, int32_t aplid) {
  (void)aplid;  // the raster record ids are fixed: 100, else 5100
  // What this copy fails on is said, never a failure noted before it.
  SYS_workfile_forget();
  SFILE* existing = nullptr;
  if (C_raster_vgrstrfh(1, mno, &existing) == 0) return RSTR_NO_WORKFILE;
  char path[VGRSTR_NAME] = {};
  if (VGRSTR.mnonum >= VGRSTR_ENTRIES) {  // the process holds as many work files as it may
    if (base_path(path)) raster_note_work_failure(path, EMFILE);
    return RSTR_NO_WORKFILE;
  }
  SFILE* fh = create_work_file(path);
  if (!fh) return RSTR_NO_WORKFILE;
  // Entered at once (the room and the name's length are checked): the table
  // owns the file from its create, so that every way out, an exception's
  // too, closes and deletes it, here or at the model's close or the reset
  // before the next load.
  int32_t m = mno;
  (void)C_raster_vgrstr(2, &m, path);
  (void)C_raster_vgrstrfh(2, mno, &fh);
  auto abandon = [mno](int32_t status) {
    (void)C_raster_delworkfile(mno);
    return status;
  };
  // A record too large for memory is read through a work file of the store
  // client's: one that cannot be made is no fault of the record.
  auto unreadable = [&] { return SYS_workfile_failure(nullptr, 0, nullptr) ? RSTR_NO_WORKFILE : RSTR_RECORD; };
  // The record is closed on every way out too (its buffer, and a work file
  // of the store client's for a large one).
  struct Record {
    int32_t fsys, hd = 0;
    bool open = false;
    ~Record() {
      if (!open) return;
      try {
        (void)raster_rec_close(fsys, hd, nullptr);
      } catch (...) {  // the fault being unwound is the one to report
      }
    }
  } record{fsys};
  record.open = raster_rec_open(fsys, 0, 1, hname, vname, gr, ur, dwg, 100, 0, &record.hd) == 0 ||
                raster_rec_open(fsys, 1, 1, hname, vname, gr, ur, dwg, 5100, 0, &record.hd) == 0;
  if (!record.open) return abandon(unreadable());
  static uint8_t piece[kPiece];
  int32_t status = RSTR_OK;
  for (int64_t total = 0;; total += kPiece) {
    int32_t len = kPiece;
    if (total > 0x7FFFFFFF - kPiece) {  // the work file's length must fit its 32-bit calls
      raster_note_work_failure(path, EFBIG);
      status = RSTR_WRITE;
      break;
    }
    if (raster_rec_read(fsys, record.hd, &len, piece) != 0 || len < 0 || len > kPiece) {
      status = unreadable();
      break;
    }
    errno = 0;
    if (len > 0 && SYS_file_write(fh, piece, len) != len) {
      raster_note_work_failure(path, errno != 0 ? errno : ENOSPC);
      status = RSTR_WRITE;
      break;
    }
    if (len < kPiece) break;
  }
  record.open = false;
  (void)raster_rec_close(fsys, record.hd, nullptr);
  if (status != RSTR_OK) return abandon(status);
  errno = 0;
  if (SYS_file_flush(fh) != 0 || SYS_file_seek(fh, 0, 0) != 0) {
    raster_note_work_failure(path, errno != 0 ? errno : ENOSPC);
    return abandon(RSTR_WRITE);
  }
  return RSTR_OK;
}

}  // extern "C"
