// Drawing copy and move of the data manager, for store drawings
// (IDM_idm_model_*) and drawing files (IDM_idm_cmodel_*). Each pair of a
// source and a target list runs through the per-drawing loop (modelinfo.cpp)
// with its checks, its result code and the caller's judge; the bytes of a
// drawing travel through a work file on this machine.
//
// Writes ErrorState, the records of the lists it is given (empty target
// fields take the source's) and the space pair of a target without room.
// Invariants:
//  1. A failed copy leaves the target as it was: a target opened for
//     writing is closed with its write session cancelled, never committed.
//  2. A move deletes its source only after the target is committed.
//  3. The work file is created new (never an existing file or link), held
//     open for the whole copy and deleted on every path.
//  4. Source and target naming the same drawing (also by another spelling
//     of its directory) fail with 255 before anything is written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cfinfo.h"
#include "idm_int.h"
#include "idmclient.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmfail.h"
#include "idminfo.h"
#include "idmlist.h"
#include "idmops_int.h"
#include "idmrec.h"
#include "idmutil.h"
#include "prodinit.h"
#include "srvcrc.h"
#include "storeclient.h"
#include "sysfile.h"
#include "vgsvstat.h"
#include "vvtbl.h"
#include "win/paths.h"

using namespace idmops;

namespace {

constexpr int32_t kBlock = 262144;
constexpr int32_t kSpaceMargin = 16384;
constexpr int32_t kWorkFileError = 112;
constexpr int32_t kVerifyMismatch = 114;
constexpr int32_t kSameDrawing = 255;
constexpr int32_t kStoreNameLength = 20;

// Header fields of the first block by drawing type (types 200 to 299 are
// version-2 drawings).
struct HeaderFields {
  int32_t name, status, crdate, crtime, update, uptime, crc_first;
};
HeaderFields header_fields(int32_t dwgtype) {
  if (dwgtype >= 200 && dwgtype <= 299) return {24, 50, 128, 124, 150, 156, 256};
  return {40, 84, 216, 212, 236, 232, dwgtype >= 300 ? 420 : 0};
}
constexpr int32_t kFileNameField = 40;
constexpr int32_t kFileStatusField = 84;

// Copies at most n characters of a field, keeping it terminated.
void set_text(char* dst, size_t size, const char* src, size_t n = SIZE_MAX) {
  const size_t len = strnlen(src, size - 1 < n ? size - 1 : n);
  std::memcpy(dst, src, len);
  std::memset(dst + len, 0, size - len);
}

// A name blank-padded to 20 characters, as the header holds it.
void put_header_name(uint8_t* block, int32_t got, int32_t at, const char* name) {
  if (at + kStoreNameLength > got) return;
  char padded[kStoreNameLength];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, name, strnlen(name, kStoreNameLength));
  std::memcpy(block + at, padded, sizeof padded);
}

// CRC-32 of IEEE 802.3 over bytes after the first one at `first` (of the
// whole drawing), extended block by block.
struct Checksum {
  bool on = false;
  int64_t first = 0;
  uint32_t crc = 0;
  void add(const uint8_t* p, int32_t n, int64_t pos) {
    if (!on) return;
    for (int32_t i = 0; i < n; ++i)
      if (pos + i > first) crc = C_func2_CRC_Char(1, p[i], crc);
  }
};

// ---- work file ------------------------------------------------------------------------------

// Directory of the copy's work files: the work volume's, or the system
// volume's when the work volume has none.
bool work_directory(char* out, size_t size) {
  const char* dir = nullptr;
  for (int32_t vol : {IDMINI_idm_cfinfo_cfgwvol(), IDMINI_idm_cfinfo_cfgsvol()}) {
    if (vol > 0 && (dir = IDM_idm_vvtbl_vvname(vol, 2)) != nullptr && dir[0] != '\0') break;
    dir = nullptr;
  }
  if (!dir) return false;
  const int32_t prod = CFU_init_prodtype();
  const int n = (prod == 37 || prod == 38) ? std::snprintf(out, size, "/%s/VGRAPH", dir)
                                           : std::snprintf(out, size, "%s\\VGRAPH", dir);
  return n > 0 && size_t(n) < size;
}

// A work file made new with a unique name; deleted when it goes.
class WorkFile {
 public:
  bool create() {
    char dir[1100];
    if (!work_directory(dir, sizeof dir) || SYS_file_wfname(dir, ".XXX", 0, path_) != 0) return false;
    file_ = SYS_file_open(path_, "w+bx", 0);
    return file_ != nullptr;
  }
  SFILE* file() const { return file_; }
  ~WorkFile() {
    if (file_) SYS_file_close(file_);
    if (file_ || path_[0]) (void)SYS_file_delete(path_, 0);
  }

 private:
  SFILE* file_ = nullptr;
  char path_[260] = {};
};

// ---- the two families' drawing access ---------------------------------------------------------

// One family's byte calls: store drawings (C_dwg_*) or drawing files
// (C_dwg_c_*).
struct Family {
  int32_t (*read)(int32_t, void*, int32_t, int32_t*);
  int32_t (*write)(int32_t, const void*, int32_t, int32_t*);
  int32_t (*seek)(int32_t, int32_t, int32_t, int32_t*);
  int32_t (*cancel)(int32_t);
  int32_t (*close)(int32_t);  // the wrapper's close: 0 or the IDM code
};
const Family kStore{C_dwg_read, C_dwg_write, C_dwg_seek, C_dwg_cancel, IDM_idm1_client_dwgclose};
const Family kFiles{C_dwg_c_read, C_dwg_c_write, C_dwg_c_seek, C_dwg_c_cancel, IDM_idm1_client_cdwgclose};

// An open drawing; a target still open when it goes has its write cancelled.
struct OpenDrawing {
  const Family* family;
  int32_t hd = -1;
  bool writing = false;
  ~OpenDrawing() {
    if (hd < 0) return;
    if (writing) (void)family->cancel(hd);
    else (void)family->close(hd);
  }
  int32_t close() {
    const int32_t h = hd;
    hd = -1;
    return family->close(h);
  }
};

// A read status that is no failure: 0, a count of the bytes moved (100 and
// above), or the end of the drawing.
bool read_ok(int32_t st) { return st == 0 || st >= 100 || st == VGSV_ENDLIST; }

// Size of an open drawing (seek to its end and back): 0 or the code.
int32_t drawing_size(const OpenDrawing& d, int32_t* size) {
  int32_t pos = 0;
  int32_t st = d.family->seek(d.hd, 2, 0, size);
  if (st == 0) st = d.family->seek(d.hd, 0, 0, &pos);
  return st == 0 ? 0 : IDM_idm1_rcode_dwgaccess_to_idm(2, st);
}

// Writes a block whole: 0 or the code.
int32_t write_block(const OpenDrawing& d, const uint8_t* p, int32_t n) {
  int32_t put = 0;
  const int32_t st = d.family->write(d.hd, p, n, &put);
  if (st != 0 || put != n) return IDM_idm1_rcode_dwgaccess_to_idm(3, st != 0 ? st : VGSV_IOERR);
  return 0;
}

int32_t fail_copy(int32_t code, int32_t* status_flag) {
  if (status_flag) *status_flag = code == IDM_DISK_FULL ? IDM_DISK_FULL : 1;
  return idm_fail(code);
}

// What a byte copy needs of its two ends and of the drawing.
struct ByteCopy {
  const Family* family;
  int32_t dwgtype = 0;      // store: the source's drawing type; files: 0
  bool store = true;
  const char* target_name = nullptr;  // written into the first block
  int32_t verify = 0;
};

// Reads the whole source into the work file; the cleaned status characters
// go to status. 0 or the code.
int32_t source_to_work(OpenDrawing& src, SFILE* work, const ByteCopy& c, std::vector<uint8_t>& block,
                       char status[4]) {
  std::memset(status, ' ', 4);
  const int32_t at = c.store ? header_fields(c.dwgtype).status : kFileStatusField;
  for (bool first = true;; first = false) {
    int32_t got = 0;
    const int32_t st = c.family->read(src.hd, block.data(), kBlock, &got);
    if (!read_ok(st)) return IDM_idm1_rcode_dwgaccess_to_idm(2, st);
    if (got <= 0) break;
    if (first && at + 4 <= got)
      for (int i = 0; i < 4; ++i) {
        const char ch = char(block[size_t(at + i)]);
        const bool keep = c.store ? ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) : ch != '\0';
        status[i] = keep ? ch : ' ';
      }
    if (SYS_file_write(work, block.data(), got) != got) return kWorkFileError;
    if (st == VGSV_ENDLIST) break;
  }
  if (const int32_t code = src.close()) return code;
  if (SYS_file_flush(work) != 0 || SYS_file_seek(work, 0, 0) != 0) return kWorkFileError;
  return 0;
}

// Rewrites the first block as the target gets it.
void prepare_first_block(uint8_t* block, int32_t got, const ByteCopy& c, const char status[4]) {
  if (!c.store) {
    if (kFileNameField + kStoreNameLength <= got) {
      const size_t n = strnlen(c.target_name, kStoreNameLength);
      std::memcpy(block + kFileNameField, c.target_name, n);
      std::memset(block + kFileNameField + n, ' ', size_t(kStoreNameLength) - n);
    }
    return;
  }
  const HeaderFields f = header_fields(c.dwgtype);
  put_header_name(block, got, f.name, c.target_name);
  if (f.status + 4 <= got) std::memcpy(block + f.status, status, 4);
  const int32_t last = std::max({f.crdate, f.update}) + 8;
  if (last <= got && f.uptime + 4 <= got && f.crtime + 4 <= got)
    (void)IDM_idm1_drmcm_chkdatetime(c.dwgtype, reinterpret_cast<char*>(block + f.crdate),
                                     reinterpret_cast<char*>(block + f.crtime),
                                     reinterpret_cast<char*>(block + f.update),
                                     reinterpret_cast<char*>(block + f.uptime));
}

// Writes the work file to the open target; 0 or the code. The checksum
// of what was written goes to sum.
int32_t work_to_target(SFILE* work, OpenDrawing& dst, const ByteCopy& c, std::vector<uint8_t>& block,
                       const char status[4], Checksum& sum) {
  int64_t pos = 0;
  for (bool first = true;; first = false) {
    const int32_t got = SYS_file_read(work, block.data(), kBlock);
    if (got < 0) return kWorkFileError;
    if (got == 0) break;
    if (first) prepare_first_block(block.data(), got, c, status);
    sum.add(block.data(), got, pos);
    if (const int32_t code = write_block(dst, block.data(), got)) return code;
    pos += got;
  }
  return 0;
}

// Checksum of what the target holds now: 0 or the code.
int32_t target_checksum(const ByteCopy& c, const _idm_models& t, const char* host, const char* voltext,
                        std::vector<uint8_t>& block, Checksum& sum) {
  OpenDrawing d{c.family};
  if (const int32_t code =
          IDM_idm1_client_dwgopen(host, voltext, t.group, t.user, t.modelname, 2, "", 1, 0, &d.hd))
    return code;
  int64_t pos = 0;
  for (;;) {
    int32_t got = 0;
    const int32_t st = c.family->read(d.hd, block.data(), kBlock, &got);
    if (!read_ok(st)) return IDM_idm1_rcode_dwgaccess_to_idm(3, st);
    if (got <= 0) break;
    sum.add(block.data(), got, pos);
    pos += got;
    if (st == VGSV_ENDLIST) break;
  }
  return d.close();
}

// Room for size + 16384 bytes at the target, asked with the family's space
// query: 0 or the code (108 keeps the space pair).
template <typename Query>
int32_t check_space(Query query, int32_t size) {
  int32_t space = 0;
  const int32_t status = query(&space);
  if (status != 0) return IDM_idm1_rcode_dwg_to_idm(status);
  const double need = double(size) + kSpaceMargin;
  if (double(space) >= need) return 0;
  IDM_idm_idmerr_set_space(double(space), need);
  return IDM_DISK_FULL;
}

// The store byte copy through the work file: 0 or the code.
int32_t store_byte_copy(const _idm_models& s, const _idm_models& t, bool straight) {
  const char* shost = IDM_idm_vvtbl_vvname(s.vol, 1);
  const char* svt = IDM_idm_vvtbl_vvname(s.vol, 2);
  const char* thost = IDM_idm_vvtbl_vvname(t.vol, 1);
  const char* tvt = IDM_idm_vvtbl_vvname(t.vol, 2);
  if (!shost || !svt || !thost || !tvt) return IDM_VOL_NO_EXIST;
  WorkFile work;
  if (!straight && !work.create()) return kWorkFileError;
  if (const int32_t code = drive_notice(s.vol, shost, svt)) return code;
  ByteCopy c{&kStore};
  c.target_name = t.modelname;
  if (const int32_t code = IDM_idm1_client_qrydwgtype(shost, svt, s.group, s.user, s.modelname, &c.dwgtype))
    return code;
  if (!straight && IDM_idm_vvtbl_vvtype(t.vol, 4) == IDM_IDX_V2X && (c.dwgtype < 200 || c.dwgtype > 299))
    return IDM_INVALID_DWGTYPE;
  c.verify = straight ? 0 : IDMINI_idm_cfinfo_cfgverify();
  OpenDrawing src{&kStore};
  if (const int32_t code = IDM_idm1_client_dwgopen(shost, svt, s.group, s.user, s.modelname, 2, "", 1, 0, &src.hd))
    return code;
  int32_t size = 0;
  if (const int32_t code = drawing_size(src, &size)) return code;
  std::vector<uint8_t> block(kBlock);
  char status[4];
  if (straight) {
    // Source and target open together; blocks go straight across. The
    // status characters come from the first read (NUL made blank).
    if (const int32_t code = check_space([&](int32_t* sp) { return C_dwg_dspace(thost, tvt, sp); }, size))
      return code;
    const HeaderFields f = header_fields(c.dwgtype);
    OpenDrawing dst{&kStore};
    for (bool first = true;; first = false) {
      int32_t got = 0;
      const int32_t st = kStore.read(src.hd, block.data(), kBlock, &got);
      if (!read_ok(st)) return IDM_idm1_rcode_dwgaccess_to_idm(2, st);
      if (first) {
        char text[11];
        std::memcpy(text, "    ......", 11);
        for (int i = 0; i < 4 && f.status + i < got; ++i)
          if (block[size_t(f.status + i)] != 0) text[i] = char(block[size_t(f.status + i)]);
        if (const int32_t code =
                IDM_idm1_client_dwgopen(thost, tvt, t.group, t.user, t.modelname, 1, text, 1, size, &dst.hd))
          return code;
        dst.writing = true;
        put_header_name(block.data(), got, f.name, t.modelname);
      }
      if (got <= 0) break;
      if (const int32_t code = write_block(dst, block.data(), got)) return code;
      if (st == VGSV_ENDLIST) break;
    }
    dst.writing = false;
    if (const int32_t code = dst.close()) return code;
    return src.close();
  }
  if (const int32_t code = source_to_work(src, work.file(), c, block, status)) return code;
  if (const int32_t code = drive_notice(t.vol, thost, tvt)) return code;
  if (const int32_t code = check_space([&](int32_t* sp) { return C_dwg_dspace(thost, tvt, sp); }, size))
    return code;
  char text[11];
  std::memcpy(text, status, 4);
  std::memcpy(text + 4, "......", 7);
  OpenDrawing dst{&kStore};
  if (const int32_t code = IDM_idm1_client_dwgopen(thost, tvt, t.group, t.user, t.modelname, 1, text, 1, size, &dst.hd))
    return code;
  dst.writing = true;
  Checksum written{c.verify == 1, header_fields(c.dwgtype).crc_first};
  if (const int32_t code = work_to_target(work.file(), dst, c, block, status, written)) return code;
  dst.writing = false;
  if (const int32_t code = dst.close()) return code;
  if (!written.on) return 0;
  Checksum stored{true, written.first};
  if (const int32_t code = target_checksum(c, t, thost, tvt, block, stored)) return code;
  return stored.crc == written.crc ? 0 : kVerifyMismatch;
}

// The drawing-file byte copy through the work file: 0 or the code.
int32_t file_byte_copy(const _idm_models_clear_file& s, const _idm_models_clear_file& t) {
  if (IDM_idm_idmosut_cknameOS(&t) != 0) return kBadFileName;
  const char* shost = IDM_idm_vvtbl_vvname(s.vol, 1);
  const char* thost = IDM_idm_vvtbl_vvname(t.vol, 1);
  if (!shost || !thost) return IDM_VOL_NO_EXIST;
  WorkFile work;
  if (!work.create()) return kWorkFileError;
  ByteCopy c{&kFiles};
  c.store = false;
  c.target_name = t.modelname;
  OpenDrawing src{&kFiles};
  if (const int32_t code = IDM_idm1_client_cdwgopen(shost, s.path, s.modelname, 2, "", 1, 0, &src.hd)) return code;
  int32_t size = 0;
  if (const int32_t code = drawing_size(src, &size)) return code;
  std::vector<uint8_t> block(kBlock);
  char status[4];
  if (const int32_t code = source_to_work(src, work.file(), c, block, status)) return code;
  if (const int32_t code = check_space([&](int32_t* sp) { return C_gfl_dspace(thost, t.path, sp); }, size))
    return code;
  char text[11];
  std::memcpy(text, status, 4);
  std::memcpy(text + 4, "......", 7);
  OpenDrawing dst{&kFiles};
  if (const int32_t code = IDM_idm1_client_cdwgopen(thost, t.path, t.modelname, 1, text, 1, size, &dst.hd))
    return code;
  dst.writing = true;
  Checksum none;
  if (const int32_t code = work_to_target(work.file(), dst, c, block, status, none)) return code;
  dst.writing = false;
  return dst.close();
}

// ---- one pair of drawings -------------------------------------------------------------------

struct CopyRun {
  int32_t overfile;
  bool move;
};

// Directory texts compared as one place: case ignored, '/' and '\' alike,
// trailing separators dropped.
bool same_text_place(const char* a, const char* b) {
  auto norm = [](const char* p) {
    std::string s;
    for (; *p; ++p) s += (*p == '/') ? '\\' : char(std::toupper(static_cast<unsigned char>(*p)));
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
  };
  return norm(a ? a : "") == norm(b ? b : "");
}

bool same_name(const char* a, const char* b, size_t n) {
  auto len = [n](const char* p) {
    size_t l = strnlen(p, n);
    while (l > 0 && p[l - 1] == ' ') --l;
    return l;
  };
  const size_t la = len(a), lb = len(b);
  if (la != lb) return false;
  for (size_t i = 0; i < la; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The same file reached through two spellings (a second volume on the same
// directory, a trailing separator, "."): by file identity on this machine.
bool same_local_file(const char* dir1, const char* name1, const char* dir2, const char* name2) {
  char a[2100], b[2100], ha[4096], hb[4096];
  if (std::snprintf(a, sizeof a, "%s\\%s", dir1, name1) >= int(sizeof a) ||
      std::snprintf(b, sizeof b, "%s\\%s", dir2, name2) >= int(sizeof b))
    return false;
  if (vgw_host_path(a, ha, sizeof ha) != 0 || vgw_host_path(b, hb, sizeof hb) != 0) return false;
  std::error_code ec;
  return std::filesystem::equivalent(ha, hb, ec) && !ec;
}

// The attribute query of a store drawing: 0 with its protection character,
// or the mapped code.
int32_t store_protection(const char* host, const char* voltext, const _idm_modelx* m, char* protection) {
  char password[9] = {}, attr[4] = {};
  const int32_t rc = C_dwg_attr(host, voltext, m->group, m->user, m->modelname, 1, password, attr);
  std::memset(password, 0, sizeof password);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  *protection = attr[1];
  return 0;
}

// overfile's refusal of a protection character ('2', '3', '4'): 0 or the
// code. `bits` are the overfile bits that refuse every protection.
int32_t protection_refusal(int32_t overfile, int32_t bits, char p) {
  if ((overfile & 8) && p == '4') return IDM_FAILED_LK;
  if (overfile & bits) {
    if (p == '2') return IDM_FAILED_PW;
    if (p == '3') return IDM_FAILED_RO;
    if (p == '4') return IDM_FAILED_LK;
  }
  return 0;
}

_idm_models short_store(const _idm_modelx& m) {
  _idm_models s{};
  s.vol = m.vol;
  std::memcpy(s.group, m.group, sizeof s.group);
  std::memcpy(s.user, m.user, sizeof s.user);
  std::memcpy(s.modelname, m.modelname, sizeof s.modelname);
  return s;
}

_idm_models_clear_file short_file(const _idm_modelx_clear_file& m) {
  _idm_models_clear_file s{};
  s.vol = m.vol;
  std::memcpy(s.path, m.path, sizeof s.path);
  std::memcpy(s.modelname, m.modelname, sizeof s.modelname);
  return s;
}

int32_t store_copy_steps(void* record, void* target, void* ctx) {
  const auto* src = static_cast<const _idm_modelx*>(record);
  auto* dst = static_cast<_idm_modelx*>(target);
  const CopyRun& run = *static_cast<const CopyRun*>(ctx);
  if (dst->vol == 0) dst->vol = src->vol;
  if (dst->group[0] == '\0') set_text(dst->group, sizeof dst->group, src->group);
  if (dst->user[0] == '\0') set_text(dst->user, sizeof dst->user, src->user);
  if (dst->modelname[0] == '\0') set_text(dst->modelname, sizeof dst->modelname, src->modelname);
  dst->modelname[kStoreNameLength] = '\0';
  const _idm_models s = short_store(*src), t = short_store(*dst);
  if (!store_names_ok(src) || !store_names_ok(dst) || IDM_idm_idmosut_cknameVG(&t) != 0) return kBadStoreName;
  const char *shost = nullptr, *svt = nullptr, *thost = nullptr, *tvt = nullptr;
  if (const int32_t code = reach_store(src->vol, false, &shost, &svt)) return code;
  if (const int32_t code = reach_store(dst->vol, true, &thost, &tvt)) return code;
  if (same_text_place(shost, thost) && same_text_place(svt, tvt) && same_name(s.group, t.group, 5) &&
      same_name(s.user, t.user, 7) && same_name(s.modelname, t.modelname, 41))
    return kSameDrawing;
  char sprot = 0;
  if (const int32_t code = store_protection(shost, svt, src, &sprot)) return code;
  if (sprot < '1' || sprot > '4') return kBadProtection;
  if (const int32_t code = store_privilege(dst->vol, 1, dst)) return code;
  char tprot = 0;
  const int32_t tcode = store_protection(thost, tvt, dst, &tprot);
  const bool exists = tcode == 0;
  if (!exists && tcode != IDM_GRPUSR_NO_EXIST && tcode != IDM_DWG_NO_EXIST) return tcode;
  const char* sph = IDM_idm_vgpriv_name(src->vol, 1);
  const char* tph = IDM_idm_vgpriv_name(dst->vol, 1);
  if (!sph || !tph) return IDM_HOST_NO_EXIST;
  const char* spd = IDM_idm_vgpriv_name(src->vol, 2);
  const char* tpd = IDM_idm_vgpriv_name(dst->vol, 2);
  const int32_t option = run.move ? (exists ? 9 : 8) : (exists ? 7 : 6);
  if (const int32_t code = IDM_idm1_client_ckprv2(option, sph, spd ? spd : "", src->group, src->user, tph,
                                                  tpd ? tpd : "", dst->group, dst->user))
    return code;
  if (tcode == IDM_GRPUSR_NO_EXIST)
    if (const int32_t rc = C_dwg_mkdir(thost, tvt, dst->group, dst->user)) return IDM_idm1_rcode_dwg_to_idm(rc);
  int32_t counts[2] = {0, 0};
  const int32_t rc = C_dwg_dwgcnt(thost, tvt, dst->group, dst->user, counts);
  if (rc != 0 && rc != 2) return IDM_idm1_rcode_dwg_to_idm(rc);
  if (!exists && counts[1] != 0 && counts[0] + 1 > counts[1]) return IDM_MODEL_LIMIT;
  if ((run.overfile & 1) && exists) return IDM_FAILED_EXISTS;
  if (exists)
    if (const int32_t code = protection_refusal(run.overfile, 2, tprot)) return code;
  // A source: locked (bit 8); moving, protected in any way (bits 1 and 2).
  if (const int32_t code = protection_refusal(run.overfile, run.move ? 3 : 0, sprot)) return code;
  if (run.move) {
    if (const int32_t code = drive_notice(src->vol, shost, svt)) return code;
    if (const int32_t code = drive_notice(dst->vol, thost, tvt)) return code;
  }
  int32_t flag = 0;
  if (!IDM_idm_model_copy2(s, t, &flag)) return idm_current_error();
  if (!run.move) return 0;
  if (const int32_t code = drive_notice(src->vol, shost, svt)) return code;
  return IDM_idm1_client_dwgdelete(shost, svt, src->group, src->user, src->modelname, 2);
}

int32_t file_copy_steps(void* record, void* target, void* ctx) {
  const auto* src = static_cast<const _idm_modelx_clear_file*>(record);
  auto* dst = static_cast<_idm_modelx_clear_file*>(target);
  const CopyRun& run = *static_cast<const CopyRun*>(ctx);
  if (dst->vol == 0) dst->vol = src->vol;
  if (dst->path[0] == '\0') set_text(dst->path, sizeof dst->path, src->path);
  if (dst->modelname[0] == '\0') set_text(dst->modelname, sizeof dst->modelname, src->modelname);
  const _idm_models_clear_file s = short_file(*src), t = short_file(*dst);
  if (!plain_name(src->modelname, sizeof src->modelname) || !plain_name(dst->modelname, sizeof dst->modelname) ||
      IDM_idm_idmosut_cknameOS(&t) != 0)
    return kBadFileName;
  const char *shost = nullptr, *thost = nullptr;
  if (const int32_t code = reach_file(src, false, &shost)) return code;
  if (const int32_t code = reach_file(dst, true, &thost)) return code;
  if (same_text_place(shost, thost) &&
      ((same_text_place(src->path, dst->path) && same_name(src->modelname, dst->modelname, 41)) ||
       same_local_file(src->path, src->modelname, dst->path, dst->modelname)))
    return kSameDrawing;
  char password[9] = {}, attr[4] = {};
  int32_t rc = C_dwg_c_attr(shost, src->path, src->modelname, 1, password, attr);
  if (rc != 0) return IDM_idm1_rcode_dwg_to_idm(rc);
  if (attr[1] < '1' || attr[1] > '4') return kBadProtection;
  rc = C_dwg_c_attr(thost, dst->path, dst->modelname, 1, password, attr);
  std::memset(password, 0, sizeof password);
  const int32_t tcode = rc == 0 ? 0 : IDM_idm1_rcode_dwg_to_idm(rc);
  if (tcode == IDM_PATH_NO_EXIST || tcode == IDM_GRPUSR_NO_EXIST) {
    // A missing target directory is made.
    if (const int32_t mk = C_gfl_mkdir(thost, dst->path)) return IDM_idm1_rcode_dwg_to_idm(mk);
  } else if (tcode != 0 && tcode != IDM_DWG_NO_EXIST) {
    return tcode;
  }
  if ((run.overfile & 1) && tcode == 0) return IDM_FAILED_EXISTS;
  int32_t flag = 0;
  if (!IDM_idm_cmodel_copy2(s, t, &flag)) return idm_current_error();
  if (!run.move) return 0;
  return IDM_idm1_client_cdwgdelete(shost, src->path, src->modelname, 2);
}

// ---- overlay expansion of the store forms -----------------------------------------------------

// Runs the loop on one pair, then (an overlay parent) on its members.
int32_t copy_with_members(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE judge,
                          bool move) {
  IDM_idm_idmerr_clear();
  if (!Source || !Target) return idm_fail(IDM_INVALID_ARG);
  _idm_handle* sh = IDM_idm_memarray_open(Source);
  _idm_handle* th = sh ? IDM_idm_memarray_open(Target) : nullptr;
  if (!th) {
    if (sh) IDM_idm_memarray_close(&sh);
    return 0;
  }
  int32_t result = 1;
  for (;;) {
    const int32_t skind = IDM_idm_memarray_querytype(sh), tkind = IDM_idm_memarray_querytype(th);
    if ((skind != IDM_TYPE_MODELS && skind != IDM_TYPE_MODELX) || (tkind != IDM_TYPE_MODELS && tkind != IDM_TYPE_MODELX))
      break;
    const auto* srec = static_cast<const _idm_models*>(IDM_idm_array_readp(sh));
    const auto* trec = static_cast<const _idm_models*>(IDM_idm_array_readp(th));
    if (!srec || !trec) break;
    _idm_modelx info{};
    (void)IDM_idm_model_info(srec, &info);
    const bool parent = (info.attributes & IDM_ATTR_OVERLAY) != 0;
    _idm_modellist members{}, one_s{}, one_t{};
    auto release = [&]() {
      IDM_idm_idmmem_free(&members);
      IDM_idm_idmmem_free(&one_s);
      IDM_idm_idmmem_free(&one_t);
    };
    if (!IDM_idm_idmmem_init(&members, IDM_TYPE_MODELS) || !IDM_idm_idmmem_init(&one_s, IDM_TYPE_MODELS) ||
        !IDM_idm_idmmem_init(&one_t, IDM_TYPE_MODELS) || !IDM_idm_idmmem_allocate(&one_s, 1) ||
        !IDM_idm_idmmem_allocate(&one_t, 1)) {
      release();
      result = idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
      break;
    }
    if (move && parent && IDM_idm_overlay_list(srec, &members) != 1) {
      release();
      break;
    }
    std::memcpy(one_s.modellist, srec, sizeof(_idm_models));
    std::memcpy(one_t.modellist, trec, sizeof(_idm_models));
    one_s.num_used = one_t.num_used = 1;
    CopyRun run{overfile, move};
    const int32_t done = idmops::run(true, &one_s, &one_t, store_copy_steps, &run, judge, true);
    if (done == 1 && parent) {
      if (!move && IDM_idm_overlay_list(srec, &members) != 1) {
        release();
        break;
      }
      // The members keep their names; the source list gets the parent's
      // place, the target list the target's.
      const auto* placed = static_cast<const _idm_models*>(one_t.modellist);
      _idm_modellist targets{};
      if (!IDM_idm_idmmem_init(&targets, IDM_TYPE_MODELS) ||
          (members.num_used > 0 && !IDM_idm_idmmem_allocate(&targets, members.num_used))) {
        IDM_idm_idmmem_free(&targets);
        release();
        result = idm_fail(IDM_MEMORY_ALLOCATE_ERROR);
        break;
      }
      for (uint32_t k = 0; k < members.num_used; ++k) {
        auto* m = static_cast<_idm_models*>(members.modellist) + k;
        m->vol = srec->vol;
        std::memcpy(m->group, srec->group, sizeof m->group);
        std::memcpy(m->user, srec->user, sizeof m->user);
        auto* t = static_cast<_idm_models*>(targets.modellist) + k;
        *t = *m;
        t->apldata2 = nullptr;
        t->vol = placed->vol;
        std::memcpy(t->group, placed->group, sizeof t->group);
        std::memcpy(t->user, placed->user, sizeof t->user);
      }
      targets.num_used = members.num_used;
      (void)idmops::run(true, &members, &targets, store_copy_steps, &run, judge, true);
      IDM_idm_idmmem_free(&targets);
    }
    release();
  }
  IDM_idm_memarray_close(&sh);
  IDM_idm_memarray_close(&th);
  return result;
}

}  // namespace

int32_t IDM_idm_model_each_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  CopyRun run{overfile, false};
  return idmops::run(true, Source, Target, store_copy_steps, &run, myJudge, true);
}

int32_t IDM_idm_model_each_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  CopyRun run{overfile, true};
  return idmops::run(true, Source, Target, store_copy_steps, &run, myJudge, true);
}

int32_t IDM_idm_model_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  if (IDMINI_idm_cfinfo_cfgovl() != 1) return IDM_idm_model_each_copy(Source, Target, overfile, myJudge);
  return copy_with_members(Source, Target, overfile, myJudge, false);
}

int32_t IDM_idm_model_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  if (IDMINI_idm_cfinfo_cfgovl() != 1) return IDM_idm_model_each_move(Source, Target, overfile, myJudge);
  return copy_with_members(Source, Target, overfile, myJudge, true);
}

int32_t IDM_idm_cmodel_copy(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  CopyRun run{overfile, false};
  return idmops::run(false, Source, Target, file_copy_steps, &run, myJudge, false);
}

int32_t IDM_idm_cmodel_move(_idm_modellist* Source, _idm_modellist* Target, int32_t overfile, IDM_JUDGE myJudge) {
  CopyRun run{overfile, true};
  return idmops::run(false, Source, Target, file_copy_steps, &run, myJudge, false);
}

int32_t IDM_idm_model_copy2(_idm_models Scopy, _idm_models Tcopy, int32_t* status_flag) {
  const int32_t code = store_byte_copy(Scopy, Tcopy, false);
  return code == 0 ? 1 : fail_copy(code, status_flag);
}

int32_t IDM_idm_model_copy1(_idm_models Scopy, _idm_models Tcopy, int32_t* status_flag) {
  const int32_t code = store_byte_copy(Scopy, Tcopy, true);
  return code == 0 ? 1 : fail_copy(code, status_flag);
}

int32_t IDM_idm_cmodel_copy2(_idm_models_clear_file Scopy, _idm_models_clear_file Tcopy, int32_t* status_flag) {
  const int32_t code = file_byte_copy(Scopy, Tcopy);
  return code == 0 ? 1 : fail_copy(code, status_flag);
}

int32_t IDM_idm_model_assemble(int32_t type, void* Model, int32_t vol, const char* group, const char* user,
                               const char* modelname) {
  (void)IDM_idm_idmmodel_putVol(type, Model, vol);
  (void)IDM_idm_idmmodel_putGroup(type, Model, group);
  (void)IDM_idm_idmmodel_putUser(type, Model, user);
  (void)IDM_idm_idmmodel_putModelname(type, Model, modelname);
  return 1;
}

int32_t IDM_idm_cmodel_assemble(int32_t type, void* Model, int32_t vol, const char* path, const char* modelname) {
  (void)IDM_idm_idmmodel_putVol(type, Model, vol);
  (void)IDM_idm_idmmodel_putPath(type, Model, path);
  (void)IDM_idm_idmmodel_putModelname(type, Model, modelname);
  return 1;
}
