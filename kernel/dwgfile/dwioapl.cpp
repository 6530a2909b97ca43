// Application-data record I/O of a drawing whatever the store kind, the
// optional write verification (checksums of everything written, re-read
// and compared), the drawing-name / file-name translation and new drawing
// images.
//
// Module state: the verification table (CHECK_MODE, CUR_INDEX, CHK_DATA).
// C_dwio_mistart opens a model slot and writes its drawing-management record;
// it restores the active and current models of before.
#include "neighbour_svc.h"
#include "dwgfile.h"
#include "dwgcmprs.h"
#include "entity_svc.h"
#include "meqry.h"
#include "srvcrc.h"
#include "storeclient.h"
#include "sysenv.h"
#include "sysfile.h"
#include "v2v3.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Recording and verifying happen only while this is 1. C_dwio_crc_start sets it, C_dwio_crc_end
// clears it, and so does C_dwio_crc_aplid when the table is full.
int32_t CHECK_MODE = 0;
// Entry that C_dwio_crc_write extends for record data. It is 0 until C_dwio_crc_aplid picks one,
// so that call has to come before the record's first write.
int32_t CUR_INDEX = 0;
struct ChkEntry {
  int32_t id, ckind, len;
  uint32_t crc;
};
// Entry 0 holds the file body; entries 1 to 32 hold one application-data record each, and an id of
// 0 there marks a free entry.
ChkEntry CHK_DATA[33] = {};

constexpr int32_t kPiece = 4092;

// Checksum of `len` bytes read through `rd` (0 when all were read).
template <class Read>
bool checksum_read(Read rd, int32_t len, uint32_t* crc, bool first_from_data) {
  // The running value is carried from piece to piece, so the piece size does not affect the
  // result: a len of 5000 is read as 4092 and then 908 bytes.
  uint8_t buf[kPiece];
  bool first = true;
  while (len > 0) {
    const int32_t n = std::min(len, kPiece);
    int32_t got = 0;
    // A short read counts as failure, so true means that exactly len bytes went into the checksum.
    if (!rd(buf, n, &got) || got != n) return false;
    for (int32_t k = 0; k < n; ++k) {
      // Starts the value the way C_dwio_crc_write does for an empty entry, with a mode 0 call on
      // the first byte, which is then also fed in below. When first_from_data is false, the
      // caller's starting value stands.
      if (first && first_from_data) *crc = C_func2_CRC_Char(0, buf[0], *crc);
      first = false;
      *crc = C_func2_CRC_Char(1, buf[k], *crc);
    }
    len -= n;
  }
  return true;
}

constexpr int32_t kVersion2Head = 264;  // drawing header record and the four length words
constexpr int32_t kVersion3Head = 424;  // preamble and drawing header record

// Reads a drawing's head through `rd`, then checks its body against the
// file-body entry's checksum.
template <class Read>
bool body_verified(Read rd, int32_t head) {
  // Sized for the larger of the two heads so that one buffer serves both versions.
  uint8_t skip[kVersion3Head];
  int32_t got = 0;
  if (!rd(skip, head, &got) || got != head) return false;
  uint32_t crc = 0;
  // The length comes from the table, not from the file, so bytes stored after the recorded body
  // are not looked at.
  return checksum_read(rd, CHK_DATA[0].len, &crc, true) && crc == CHK_DATA[0].crc;
}

// The body of a version-2 drawing: from the drawing store when a volume is
// named, else the operating-system file `dwg`.
bool version2_body_verified(const char* host, const char* vol, const char* group, const char* user,
                            const char* dwg) {
  if (vol && vol[0] != 0) {
    int32_t hd = 0;
    char attr[16] = {};
    if (C_dwg_open(host, vol, group, user, dwg, 2, attr, 2, 1, &hd) != 0) return false;
    auto rd = [&](void* b, int32_t n, int32_t* got) {
      const int32_t s = C_dwg_read(hd, b, n, got);
      // Only statuses 1 to 99 are failures here; for any other status the byte count decides, in
      // checksum_read and body_verified.
      return !(s >= 1 && s <= 99);
    };
    const bool ok = body_verified(rd, kVersion2Head);
    (void)C_dwg_close(hd);
    return ok;
  }
  SFILE* fp = SYS_file_open(dwg ? dwg : "", "rb", 2);
  if (!fp) return false;
  auto rd = [&](void* b, int32_t n, int32_t* got) {
    *got = SYS_file_read(fp, b, n);
    return *got >= 0;
  };
  const bool ok = body_verified(rd, kVersion2Head);
  SYS_file_close(fp);
  return ok;
}

// Blank-pads to exactly n bytes and writes no terminator. A longer src is cut, and a null src
// gives all blanks.
void fill(char* dst, const char* src, size_t n) {
  std::memset(dst, ' ', n);
  if (src) std::memcpy(dst, src, std::min(n, std::strlen(src)));
}

}  // namespace

extern "C" {

// Other store kinds return 0 with *hd untouched. For the two handled here, a bad access mode or
// any non-zero open status becomes 99.
int32_t C_dwio_aplopen(int32_t fsys, int32_t ckind, int32_t acm, const char* host, const char* vol,
                       const char* group, const char* user, const char* dwg, int32_t id, int32_t len,
                       int32_t* hd) {
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_CLIENT) return 0;
  if (acm != 1 && acm != 2) return 99;
  int32_t st;
  if (fsys == DWIO_FSYS_STORE) {
    st = C_apl_opnapd(host, vol, group, user, dwg, id, acm, ckind, len, hd);
  } else {
    char name[64] = {}, fname[1025] = {};
    std::strncpy(name, dwg ? dwg : "", 40);
    C_dwio_exosnm(1, name, fname);
    st = C_apl_c_opnapd(host, user, fname, id, acm, ckind, len, hd);
  }
  if (st != 0) return 99;
  // Only a successful open in mode 2 claims a table entry. Later writes are credited to the entry
  // claimed last, whatever their handle, so records must be written one at a time while recording
  // is on.
  if (acm == 2) C_dwio_crc_aplid(id, ckind);
  return 0;
}

// On entry *len is the number of bytes wanted, on success the number obtained; on failure it keeps
// the caller's value.
int32_t C_dwio_aplread(int32_t fsys, int32_t hd, int32_t* len, void* buf) {
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_CLIENT) return 0;
  int32_t got = 0;
  const int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_redapd(hd, buf, *len, &got) : C_apl_c_redapd(hd, buf, *len, &got);
  if (st >= 1 && st <= 99) return 99;
  *len = got;
  return 0;
}

int32_t C_dwio_aplwrite(int32_t fsys, int32_t hd, const void* buf, int32_t len) {
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_CLIENT) return 0;
  const int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_wrtapd(hd, buf, len) : C_apl_c_wrtapd(hd, buf, len);
  if (st != 0) return 99;
  // Recorded only after the store has accepted the data, so the table describes what was written
  // and not what was attempted.
  C_dwio_crc_write(1, len, buf);
  return 0;
}

int32_t C_dwio_aplclose(int32_t fsys, int32_t hd, int32_t* len) {
  if (fsys != DWIO_FSYS_STORE && fsys != DWIO_FSYS_CLIENT) return 0;
  int32_t olen = 0;
  const int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_clsapd(hd, &olen) : C_apl_c_clsapd(hd, &olen);
  if (st != 0) return 99;
  if (len) *len = olen;
  return 0;
}

int32_t C_dwio_crc_start() {
  std::memset(CHK_DATA, 0, sizeof CHK_DATA);
  CUR_INDEX = 0;
  CHECK_MODE = 1;
  return 0;
}

int32_t C_dwio_crc_end() {
  std::memset(CHK_DATA, 0, sizeof CHK_DATA);
  CUR_INDEX = 0;
  CHECK_MODE = 0;
  return 0;
}

// Returns the entry claimed, or 0 when recording is off or no entry is left.
int32_t C_dwio_crc_aplid(int32_t id, int32_t ckind) {
  if (CHECK_MODE != 1) return 0;
  int32_t e = 0;
  // Looks for the same id before taking a free entry, so writing a record again replaces its old
  // checksum. With ids 5 and 9 in entries 1 and 2, id 9 restarts entry 2 and a new id 7 takes
  // entry 3.
  for (int32_t k = 1; k <= 32 && e == 0; ++k)
    if (CHK_DATA[k].id == id) e = k;
  for (int32_t k = 1; k <= 32 && e == 0; ++k)
    if (CHK_DATA[k].id == 0) e = k;
  // A 33rd different id switches verification off altogether; C_dwio_crc_read then returns 0
  // without comparing anything.
  if (e == 0) {
    CHECK_MODE = 0;
    return 0;
  }
  CHK_DATA[e] = ChkEntry{id, ckind, 0, 0};
  CUR_INDEX = e;
  return e;
}

int32_t C_dwio_crc_write(int32_t which, int32_t len, const void* bytes) {
  if (CHECK_MODE != 1 || len <= 0 || !bytes) return 0;
  ChkEntry& e = CHK_DATA[which == 0 ? 0 : CUR_INDEX];
  const auto* p = static_cast<const uint8_t*>(bytes);
  // A zero length marks an entry not yet started. Writes of 100 and then 50 bytes therefore give
  // the same length and checksum as one write of 150.
  if (e.len == 0) e.crc = C_func2_CRC_Char(0, p[0], e.crc);
  for (int32_t k = 0; k < len; ++k) e.crc = C_func2_CRC_Char(1, p[k], e.crc);
  e.len += len;
  return 0;
}

// Returns 71 when anything cannot be opened, is short or differs. A 0 means that all matched or
// that no check applied. The table is left as it is, so C_dwio_crc_end must still be called.
int32_t C_dwio_crc_read(int32_t fsys, const char* host, const char* vol, const char* group, const char* user,
                        const char* dwg) {
  if (CHECK_MODE != 1) return 0;
  const int32_t mtype = C_sgldbl_qrymtype();
  // Client files are checked only for model type 3, so the version-2 branch below is reached only
  // for the drawing store.
  if (fsys != DWIO_FSYS_STORE && !(fsys == DWIO_FSYS_CLIENT && mtype == 3)) return 0;
  char name[64] = {}, fname[1025] = {};
  std::strncpy(name, dwg ? dwg : "", 40);
  if (fsys == DWIO_FSYS_CLIENT) C_dwio_exosnm(1, name, fname);
  else std::strncpy(fname, dwg ? dwg : "", 1024);  // as the record calls name it
  if (mtype == 1 || mtype == 2) {
    if (!version2_body_verified(host, vol, group, user, dwg)) return 71;
  } else if (CHK_DATA[0].len > 0) {
    int32_t hd = 0;
    char attr[16] = {};
    int32_t st = fsys == DWIO_FSYS_STORE ? C_dwg_open(host, vol, group, user, fname, 2, attr, 2, 1, &hd)
                                         : C_dwg_c_open(host, user, fname, 2, attr, 2, 1, &hd);
    if (st != 0) return 71;
    auto rd = [&](void* b, int32_t n, int32_t* got) {
      const int32_t s = fsys == DWIO_FSYS_STORE ? C_dwg_read(hd, b, n, got) : C_dwg_c_read(hd, b, n, got);
      return !(s >= 1 && s <= 99);
    };
    const bool ok = body_verified(rd, kVersion3Head);
    (void)(fsys == DWIO_FSYS_STORE ? C_dwg_close(hd) : C_dwg_c_close(hd));
    if (!ok) return 71;
  }
  for (int32_t k = 1; k <= 32; ++k) {
    const ChkEntry e = CHK_DATA[k];
    // Skips free entries and records that were opened for writing but received no data.
    if (e.id == 0 || e.len <= 0) continue;
    int32_t hd = 0;
    int32_t st = fsys == DWIO_FSYS_STORE ? C_apl_opnapd(host, vol, group, user, fname, e.id, 1, e.ckind, e.len, &hd)
                                         : C_apl_c_opnapd(host, user, fname, e.id, 1, e.ckind, e.len, &hd);
    if (st != 0) return 71;
    auto rd = [&](void* b, int32_t n, int32_t* got) {
      const int32_t s = fsys == DWIO_FSYS_STORE ? C_apl_redapd(hd, b, n, got) : C_apl_c_redapd(hd, b, n, got);
      return !(s >= 1 && s <= 99);
    };
    // The starting value is made here, so checksum_read is told not to derive one from the first
    // byte.
    uint32_t crc = C_func2_CRC_Char(0, 0, 0);
    const bool ok = checksum_read(rd, e.len, &crc, false);
    int32_t olen = 0;
    (void)(fsys == DWIO_FSYS_STORE ? C_apl_clsapd(hd, &olen) : C_apl_c_clsapd(hd, &olen));
    if (!ok || crc != e.crc) return 71;
  }
  return 0;
}

int32_t C_dwio_crc_osread(const char* host, const char* user, const char* dwg) {
  return C_dwio_crc_read(DWIO_FSYS_CLIENT, host, "", "", user, dwg);
}

// Direction 1 builds fname from dwg, direction 2 goes back; any other value changes nothing. fname
// needs room for 1025 bytes in direction 1, and dwg for 21 in direction 2.
int32_t C_dwio_exosnm(int32_t dir, char* dwg, char* fname) {
  char ext[8] = {};
  std::strncpy(ext, C_drm_cfgext_os(), 4);
  if (dir == 1) {
    size_t n = strnlen(dwg, 1024);
    while (n > 0 && dwg[n - 1] == ' ') --n;
    // Leaves room for the extension within 1024 characters; with a four-character extension the
    // name is cut at 1020.
    n = std::min(n, size_t(1024) - std::strlen(ext));
    std::memcpy(fname, dwg, n);
    std::strcpy(fname + n, ext);
    return 0;
  }
  if (dir == 2) {
    char buf[1025] = {};
    std::strncpy(buf, fname, 1024);
    size_t n = std::strlen(buf);
    const char* dot = std::strrchr(buf, '.');
    // Strips the suffix only when it equals the configured extension exactly, case included, and
    // that extension is four characters long with its dot. Other suffixes stay part of the name.
    if (dot && std::strlen(ext) == 4 && std::strlen(dot) == 4 && std::memcmp(dot, ext, 4) == 0) {
      n = size_t(dot - buf);
      buf[n] = 0;
    }
    // Drawing names are blank-padded to 20 characters: a five-character name gets 15 blanks, and a
    // longer one is cut at 20 by the copy below.
    if (n < 20) {
      std::memset(buf + n, ' ', 20 - n);
      n = 20;
    }
    std::memcpy(dwg, buf, 20);
    dwg[20] = 0;
    return 0;
  }
  return 0;
}

int32_t CMPRS_cmprs_M_Expand(const uint8_t* image, int32_t length, int32_t sel, uint8_t** out, int32_t* outlen) {
  return S_utl_cmprs_mexpand(image, length, sel, out, outlen);
}

int32_t CMPRS_cmprs_M_Query(const uint8_t* image, int32_t length, int32_t* kinds, int32_t* explen) {
  return S_utl_cmprs_mquery(image, length, kinds, 0, explen);
}

// Returns 100 when the model limit is reached and 200 when the slot cannot be opened or
// initialised. *mno stays 0 unless everything succeeds.
int32_t C_dwio_mistart(int32_t fsys, int32_t type, const char* host, const char* vol, const char* group,
                       const char* user, const char* dwg, int32_t* mno) {
  (void)fsys, (void)host, (void)vol, (void)group, (void)user;
  *mno = 0;
  if (MD.mdcnt + 1 > 1000) return 100;
  // Saved before the new slot is opened and activated, so that the caller's models can be put back
  // at the end.
  const int32_t prev_c = MD.cmno, prev_a = MD.amno;
  const int32_t lim = 0x0A000000;
  const int32_t m = type == 0 ? C_mltmi_miopen(MIMG1.mhamax, MIMG1.mdamax) : C_mltmi_miopen(lim, lim);
  if (m == 0) return 200;
  // Must come before C_mgcrt_initm, which takes no model number and so depends on the active
  // model.
  C_mltmi_miactv(m);
  if (C_mgcrt_initm() != 0) {
    C_mltmi_miclos(m);
    if (vgk_model_valid(prev_c)) C_mltmi_micrnt(prev_c);
    return 200;
  }
  // The two counts are in four-byte words: 1000 and 500 give 6000 bytes, plus 424, the same figure
  // as kVersion3Head, makes 6424.
  int32_t dwgsz = (MODEL.munint + MODEL.mdatao) * 4 + 424, dmnsz = 400, aplsz = 0;
  C_mltmi_dwsiz(1, m, &dwgsz, &dmnsz, &aplsz);
  char sec[1] = {'1'}, pw[8];
  std::memset(pw, ' ', 8);
  C_mltmi_drmsec(1, m, sec, pw);
  char name[40] = {};
  fill(name, dwg, 20);
  int32_t dt = 0;
  std::memcpy(&dt, "30\0\0", 4);
  char drmydm[2] = {' ', ' '}, txtdy3[16] = {};
  C_mltmi_drmatr(1, m, name, &dt, drmydm, txtdy3);
  char title[100];
  std::memset(title, ' ', 100);
  C_mltmi_drmtxt(1, m, title);
  int32_t now[6] = {};
  SYS_env_date(1, now);
  char uid[8], tim[8], yer[16], mark[3] = {};
  fill(uid, C_drm_cfguid(), 8);
  // The remainders keep each number within its digits, so the text fits its field: values 9 and 5
  // give "0905", and 2024 and 61 below give "2024061 ".
  std::snprintf(tim, sizeof tim, "%02d%02d", now[3] % 100, now[4] % 100);
  std::snprintf(yer, sizeof yer, "%04d%03d ", now[0] % 10000, now[1] % 1000);
  for (int32_t k = 0; k < 2; ++k) C_mltmi_drmlog(1, m, k, uid, tim, yer, mark);
  int32_t flgs[2] = {0, 0};
  char label[1] = {'N'};
  double dbl[11] = {};
  dbl[2] = 1.0;  // pltscl
  dbl[4] = 1.0;  // pltnot
  char form[40] = {};
  std::memset(form, ' ', 20);
  C_mltmi_drmplt(1, m, flgs, label, dbl, form);
  // Model numbers start at 1, the array at 0.
  V2V3MD.sgl_dbl[m - 1] = C_flut_qrymtype();
  C_cel_frcel(m);
  C_cel_mkcel(m);
  ELMPTR pv{};
  // Preset to non-zero so that the view is activated only if the lookup reports success.
  int32_t iret = 1;
  char id[3] = "PV";
  C_meqry_vuid(1, id, &pv, &iret);
  if (iret == 0) C_mgoper_activvp(pv);
  if (vgk_model_valid(prev_a)) C_mltmi_miactv(prev_a);
  if (vgk_model_valid(prev_c)) C_mltmi_micrnt(prev_c);
  *mno = m;
  return 0;
}

}  // extern "C"
