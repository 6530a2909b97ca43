// Drawing-management record conversions (see drmconv.h).
//
// Reads no global state except the clock (storeutil_now) for the placeholder
// seconds of S_v3d_chg_dattim. Invariants:
//  1. The version-2 record moves between its packed file form and DRMCM_V2
//     only through kV2FileMap, field run by field run.
//  2. The judgement routines cannot fail; unknown types leave outputs cleared
//     or records unchanged.
#include "drmconv.h"
#include "srvfile.h"
#include "srvstr.h"
#include "srvtime.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Runs of the packed version-2 file record and where they live in DRMCM_V2.
struct V2Run {
  // One stretch of bytes that has the same form in the file and in memory; only its offset may
  // differ.
  int file_off;
  int mem_off;
  int width;
};
// The file offsets run on without gaps, each being the sum of the widths before it (174 + 16 =
// 190, 190 + 4 = 194), up to 240 + 16 = 256. In memory the compiler may leave padding between
// runs. A changed field in DRMCM_V2 needs its run checked here.
constexpr V2Run kV2FileMap[] = {
    {0, 0, 174},                                   // bufsiz .. plt000
    {174, offsetof(DRMCM_V2, pltagl), 16},         // pltagl pltptx pltpty pltscl
    {190, offsetof(DRMCM_V2, nunint), 4},          // nunint ndatao
    {194, offsetof(DRMCM_V2, pltnot), 12},         // pltnot plthit pltwth
    {206, offsetof(DRMCM_V2, plt111), 4},          // plt111
    {210, offsetof(DRMCM_V2, pltpfn), 20},         // pltpfn
    {230, offsetof(DRMCM_V2, pltrel), 4},          // pltrel pltsw
    {234, offsetof(DRMCM_V2, plt222), 6},          // plt222
    {240, offsetof(DRMCM_V2, plthix), 16},         // plthix plthiy pltwdx pltwdy
};
// Evaluated by the compiler, so a run that is missing or has the wrong width stops the build
// instead of shifting record fields.
constexpr int sum_widths() {
  int n = 0;
  for (const V2Run& r : kV2FileMap) n += r.width;
  return n;
}
static_assert(sum_widths() == DRMCM_V2_FILESIZE);
// Fixes the end of the first run: up to plt000, memory and file offsets must agree. The code that
// reads version-2 bytes through raw + 50 depends on that too.
static_assert(offsetof(DRMCM_V2, plt000) + 2 == 174);

// The numbers 2 and 3 are the ones S_clu_get_drmcm2 stores in type; S_clu_check_dwgtyp answers in
// another numbering.
bool is_v2(int16_t type) { return type == 2; }
bool is_v3(int16_t type) { return type == 3; }

// Number in the first n characters (leading blanks allowed, stops at the
// first non-digit).
int read_number(const char* s, int n) {
  // s need not end in a null. n must not exceed 16; the callers use 2 to 5, which also rules out
  // an overflow. " 123" gives 123, "12/4" gives 12, and text without a leading number gives 0.
  char buf[16] = {0};
  std::memcpy(buf, s, size_t(n));
  int v = 0;
  int i = 0;
  while (i < n && buf[i] == ' ') ++i;
  for (; i < n && std::isdigit(static_cast<unsigned char>(buf[i])); ++i) v = v * 10 + (buf[i] - '0');
  return v;
}

void current_second(char* two) {
  struct tm lt;
  S_utl_newlocaltime(storeutil_now(), &lt);
  // tm_sec may be 60 in a leap second; it is taken as 0, so the two digits stay within 00 to 59.
  int s = lt.tm_sec >= 60 ? 0 : lt.tm_sec;
  two[0] = char('0' + s / 10);
  two[1] = char('0' + s % 10);
}

// Copies a date of 8 characters with its year completed.
void copy_date(const char* date8, char* out8) {
  // S_utl_cvtstr_year gets a null-ended copy, because the date fields of the records are 8
  // characters without a terminator.
  char d[9];
  std::memcpy(d, date8, 8);
  d[8] = 0;
  S_utl_cvtstr_year(d);
  std::memcpy(out8, d, 8);
}

// Date (8 characters, year completed) and time (6 characters, hhmm00) of a
// log into the index record's fields.
void date_to_index(const char* date8, const char* time4, char* dat, char* tim) {
  copy_date(date8, dat);
  std::memcpy(tim, time4, 4);
  // The logs hold hours and minutes only. With zeros in place of the seconds, S_v3d_chg_dattim
  // finds no '/' and leaves the clock out of the index record.
  tim[4] = '0';
  tim[5] = '0';
  S_v3d_chg_dattim(dat, tim);
}

// Not checked: a blank gives -16, so callers must test the range of the result.
int digit(char c) { return c - '0'; }

}  // namespace

VGK_API void drmcm_v2_from_file(const uint8_t* file256, DRMCM_V2* rec) {
  uint8_t* m = reinterpret_cast<uint8_t*>(rec);
  // Clears the padding between the runs too, which no run would set.
  std::memset(rec, 0, sizeof *rec);
  for (const V2Run& r : kV2FileMap) std::memcpy(m + r.mem_off, file256 + r.file_off, size_t(r.width));
}

// Exact inverse of drmcm_v2_from_file. The runs cover the 256 bytes completely, so the buffer need
// not be cleared first.
VGK_API void drmcm_v2_to_file(const DRMCM_V2* rec, uint8_t* file256) {
  const uint8_t* m = reinterpret_cast<const uint8_t*>(rec);
  for (const V2Run& r : kV2FileMap) std::memcpy(file256 + r.file_off, m + r.mem_off, size_t(r.width));
}

// buffer is the start of the file and must hold at least 60 bytes: two leading bytes and the mark
// at offset 54 have to match together.
VGK_API int32_t S_clu_chk_v2drmcm(const void* buffer) {
  const uint8_t* b = static_cast<const uint8_t*>(buffer);
  return (b[0] == 0 && b[1] == 1 && std::memcmp(b + 54, "ZWK VG", 6) == 0) ? 1 : 0;
}

// Expects the record itself, not the start of the file: callers reading a file add DWGV3_PREAMBLE
// first. At least 61 bytes must be there.
VGK_API int32_t S_clu_chk_v3drmcm(const void* buffer) {
  char c = static_cast<const char*>(buffer)[60];
  return (c == '3' || c == 'S' || c == 's') ? 1 : 0;
}

// Version 2 is tested first, by its full mark, because the single character looked at for version
// 3 could have a matching value there by chance.
VGK_API int32_t S_clu_check_dwgtyp(const TAG_CLU_DRMCM* record) {
  if (S_clu_chk_v2drmcm(record->raw)) return 1;
  char c = record->v3.dwgtyp[0];
  if (c == '3') return 2;
  if (c == 'S' || c == 's') return 16;
  return 0;
}

// Tells the record's version from its content and reads it, leaving the file position as it was.
// The status starts as VGSV_NOTV3 and keeps that value when the reads succeed but neither mark is
// found. type stays 0 unless a record was recognised.
VGK_API int32_t S_clu_get_drmcm2(int32_t fd, int16_t* type, TAG_CLU_DRMCM* record) {
  static_assert(DRMCM_V2_FILESIZE <= DWGV3_PREAMBLE + 400, "the version-2 record lies within the first read");
  uint8_t buf[DWGV3_PREAMBLE + 400];
  *type = 0;
  int32_t pos = S_srv_lseek(fd, 0, 1);
  if (pos < 0) return VGSV_IOERR;
  int32_t st = VGSV_NOTV3;
  // Both records usually come in one read from the start. When that read
  // fails (a lock on bytes that only the longer record covers, say), the
  // records are read one by one.
  int32_t got = S_srv_lseek(fd, 0, 0) == 0 ? S_srv_read(fd, buf, int32_t(sizeof buf)) : -1;
  if (got >= DRMCM_V2_FILESIZE) {
    // A version-2 drawing may be shorter than the combined read, so this test comes before the one
    // for a short read.
    if (S_clu_chk_v2drmcm(buf)) {
      std::memset(record, 0, sizeof *record);
      drmcm_v2_from_file(buf, &record->v2);
      *type = 2;
      st = 0;
    } else if (got != int32_t(sizeof buf)) {
      // Not version 2, and too short to hold a complete version-3 record.
      st = VGSV_IOERR;
    } else if (S_clu_chk_v3drmcm(buf + DWGV3_PREAMBLE)) {
      // The version-3 record has the same form in file and memory, so it is copied as it is.
      std::memcpy(record->raw, buf + DWGV3_PREAMBLE, 400);
      *type = 3;
      st = 0;
    }
  } else if (got >= 0) {
    // The read worked but gave less than even a version-2 record.
    st = VGSV_IOERR;
  } else if (S_srv_lseek(fd, 0, 0) != 0 || S_srv_read(fd, buf, DRMCM_V2_FILESIZE) != DRMCM_V2_FILESIZE) {
    st = VGSV_IOERR;
  } else if (S_clu_chk_v2drmcm(buf)) {
    std::memset(record, 0, sizeof *record);
    drmcm_v2_from_file(buf, &record->v2);
    *type = 2;
    st = 0;
  } else if (S_srv_lseek(fd, DWGV3_PREAMBLE, 0) != DWGV3_PREAMBLE || S_srv_read(fd, buf, 400) != 400) {
    st = VGSV_IOERR;
  } else if (S_clu_chk_v3drmcm(buf)) {
    std::memcpy(record->raw, buf, 400);
    *type = 3;
    st = 0;
  }
  // Comes before the result: if the position cannot be restored, the call fails even though the
  // record was read.
  if (S_srv_lseek(fd, pos, 0) != pos) return VGSV_IOERR;
  return st;
}

VGK_API int32_t S_clu_get_drmcm(const char* dir, const char* fname, int16_t* type, TAG_CLU_DRMCM* record) {
  char path[1024];
  *type = 0;
  if (const int32_t st = S_utl_str_makefpath(path, sizeof path, dir, fname)) return st;
  int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) {
    // A directory cannot be opened as a file here: it is no drawing.
    int32_t e = S_srv_GetLastErrNum();
    // The error number is fetched above, before this call can replace it.
    TAG_VGSV_STAT ds;
    if (S_srv_stat(path, &ds) == 0 && (ds.st_mode & 0x4000)) return VGSV_NOTV3;
    return e;
  }
  TAG_VGSV_STAT st;
  if (S_srv_fstat(fd, &st) != 0) {
    int32_t e = S_srv_GetLastErrNum();
    S_srv_close(fd);
    return e;
  }
  // Where the platform does open a directory, it is sorted out here with the same answer.
  if (st.st_mode & 0x4000) {
    S_srv_close(fd);
    return VGSV_NOTV3;
  }
  int32_t r = S_clu_get_drmcm2(fd, type, record);
  S_srv_close(fd);
  return r;
}

// Writes the record in place and restores the file position. Any type other than 2 is written in
// the version-3 form behind the preamble, so the caller must pass a type that S_clu_get_drmcm2
// delivered.
VGK_API int32_t S_clu_put_drmcm2(int32_t fd, int16_t type, const TAG_CLU_DRMCM* record) {
  int32_t pos = S_srv_lseek(fd, 0, 1);
  if (pos < 0) return VGSV_IOERR;
  int32_t r = 0;
  if (is_v2(type)) {
    uint8_t buf[DRMCM_V2_FILESIZE];
    drmcm_v2_to_file(&record->v2, buf);
    if (S_srv_lseek(fd, 0, 0) != 0 || S_srv_write(fd, buf, DRMCM_V2_FILESIZE) != DRMCM_V2_FILESIZE) r = VGSV_IOERR;
  } else if (S_srv_lseek(fd, DWGV3_PREAMBLE, 0) != DWGV3_PREAMBLE || S_srv_write(fd, record->raw, 400) != 400) {
    r = VGSV_IOERR;
  }
  if (S_srv_lseek(fd, pos, 0) != pos) return VGSV_IOERR;
  return r;
}

VGK_API int32_t S_clu_put_drmcm(const char* dir, const char* fname, int16_t type, const TAG_CLU_DRMCM* record) {
  char path[1024];
  if (const int32_t st = S_utl_str_makefpath(path, sizeof path, dir, fname)) return st;
  // Opened without create or truncate: the drawing must exist, and its bytes outside the record
  // stay as they are.
  int32_t fd = S_srv_open(path, VGSV_O_RDWR | VGSV_O_BINARY, 0);
  if (fd < 0) return S_srv_GetLastErrNum();
  int32_t r = S_clu_put_drmcm2(fd, type, record);
  S_srv_close(fd);
  return r;
}

// Completes a date and time in place. A year beginning with '0' stands for a short one and is
// completed; four characters are copied back, so the rest of the date is kept. A '/' in the
// seconds is replaced by the second of the clock, so repeated calls may differ.
VGK_API void S_v3d_chg_dattim(char* date8, char* time6) {
  if (date8[0] == '0') {
    char d[9];
    std::memcpy(d, date8, 8);
    d[8] = 0;
    S_utl_cvtstr_year(d);
    std::memcpy(date8, d, 4);
  }
  if (time6[4] == '/' || time6[5] == '/') current_second(time6 + 4);
}

VGK_API void S_clu_get_dattim(int16_t type, const TAG_CLU_DRMCM* record, int16_t* cyear, int16_t* cdoy,
                              int16_t* chour, int16_t* cmin, int16_t* csec, int16_t* myear, int16_t* mdoy,
                              int16_t* mhour, int16_t* mmin, int16_t* msec) {
  // One byte longer than the text and zeroed, because S_utl_cvtstr_year needs an ended string.
  char cd[9] = {0}, ct[7] = {0}, md[9] = {0}, mt[7] = {0};
  if (is_v2(type)) {
    const DRMCM_V2& r = record->v2;
    // Version 2 stores the date without its first two digits. The "00" brings it to the 8
    // characters of version 3, with the year in the first four and the day of the year in the next
    // three.
    std::memcpy(cd, "00", 2);
    std::memcpy(cd + 2, r.txtyer, 6);
    std::memcpy(ct, r.txttim, 4);
    std::memcpy(md, "00", 2);
    std::memcpy(md + 2, r.offyer, 6);
    std::memcpy(mt, r.offtim, 4);
  } else {
    const DRMCM_V3HDR& r = record->v3;
    std::memcpy(cd, r.txtyer, 8);
    std::memcpy(ct, r.txttim, 4);
    std::memcpy(md, r.offyer, 8);
    std::memcpy(mt, r.offtim, 4);
  }
  S_utl_cvtstr_year(cd);
  S_utl_cvtstr_year(md);
  // The record has no seconds. The slashes make S_v3d_chg_dattim fill in the current ones, so csec
  // and msec come from the clock and not from the drawing.
  std::memcpy(ct + 4, "//", 2);
  std::memcpy(mt + 4, "//", 2);
  S_v3d_chg_dattim(cd, ct);
  S_v3d_chg_dattim(md, mt);
  *cyear = int16_t(read_number(cd, 4));
  *cdoy = int16_t(read_number(cd + 4, 3));
  *chour = int16_t(read_number(ct, 2));
  *cmin = int16_t(read_number(ct + 2, 2));
  *csec = int16_t(read_number(ct + 4, 2));
  *myear = int16_t(read_number(md, 4));
  *mdoy = int16_t(read_number(md + 4, 3));
  *mhour = int16_t(read_number(mt, 2));
  *mmin = int16_t(read_number(mt + 2, 2));
  *msec = int16_t(read_number(mt + 4, 2));
}

VGK_API void S_clu_get_f1f2(int16_t type, const TAG_CLU_DRMCM* record, char* out4) {
  if (is_v2(type)) std::memcpy(out4, record->raw + 50, 4);
  else std::memcpy(out4, record->raw + 64, 4);
}

// Picks characters 0, 4, 14 and 19, so name must have 20 readable characters; a shorter null-ended
// string is not enough.
VGK_API void S_v3u_make_srchkey2(const char* name, uint8_t* key4) {
  key4[0] = uint8_t(name[0]);
  key4[1] = uint8_t(name[4]);
  key4[2] = uint8_t(name[14]);
  key4[3] = uint8_t(name[19]);
}

VGK_API void S_v3u_make_srchkey(const char* name, uint32_t* key) {
  uint8_t k[4];
  S_v3u_make_srchkey2(name, k);
  // The bytes are copied as they are, so they match src_key in memory, while the numeric value
  // depends on the machine's byte order.
  std::memcpy(key, k, 4);
}

VGK_API void S_v3i_setdata_dwgver(TAG_V3IDX_DATA* ftd, int32_t version) {
  // High byte first, lower 16 bits only: version 310 (0x0136) is stored as 0x01, 0x36.
  ftd->dwg_ver[0] = uint8_t(version >> 8);
  ftd->dwg_ver[1] = uint8_t(version);
}

VGK_API void S_v3i_setdata_dwgsiz(TAG_V3IDX_DATA* ftd, int32_t size) {
  srv_put32(ftd->dwg_siz, uint32_t(size), 1);
}

VGK_API void S_v3u_drm2ftd(int16_t type, int32_t items, const TAG_CLU_DRMCM* record, TAG_V3IDX_DATA* ftd) {
  // Items that are not requested end up zero, not unchanged, so a record cannot be filled by
  // several calls.
  std::memset(ftd, 0, sizeof *ftd);
  if (is_v2(type)) {
    const DRMCM_V2& r = record->v2;
    if (items & V3U_CRT_UID) {
      std::memcpy(ftd->crt_uid, r.txtusr, 6);
      // Version-2 user names have 6 characters; blanks fill the 8 of the index field.
      std::memcpy(ftd->crt_uid + 6, "  ", 2);
    }
    if (items & V3U_MOD_UID) {
      std::memcpy(ftd->mod_uid, r.offusr, 6);
      std::memcpy(ftd->mod_uid + 6, "  ", 2);
    }
    if (items & V3U_DWG_NAM) {
      std::memcpy(ftd->dwg_nam, r.idxpfn, 20);
      S_v3u_make_srchkey2(r.idxpfn, ftd->src_key);
    }
    if (items & V3U_CRT_DAT) {
      char d[8] = {'0', '0'};
      std::memcpy(d + 2, r.txtyer, 6);
      date_to_index(d, r.txttim, ftd->crt_dat, ftd->crt_tim);
    }
    if (items & V3U_MOD_DAT) {
      char d[8] = {'0', '0'};
      std::memcpy(d + 2, r.offyer, 6);
      date_to_index(d, r.offtim, ftd->mod_dat, ftd->mod_tim);
    }
    if (items & V3U_PASSWRD) std::memcpy(ftd->passwrd, r.passwd, 8);
    if (items & V3U_DWG_ATR) std::memcpy(ftd->dwg_atr, record->raw + 50, 4);
    // These 6 bytes lie inside the 16 that V3U_MINFO1 copies below, so the index record holds them
    // twice.
    if (items & V3U_MDLVER) std::memcpy(ftd->mdlver, r.txtdy3 + 4, 6);
    if (items & V3U_FLAGS) std::memcpy(ftd->flags, r.drmmy4, 2);
    if (items & V3U_MINFO1) std::memcpy(ftd->minfo1, r.txtdy3, 16);
    if (items & V3U_MDL_TXT) {
      std::memcpy(ftd->mdl_txt, r.txtar1, 50);
      std::memcpy(ftd->mdl_txt + 50, r.txtar2, 8);
    }
    if (items & V3U_EXTBITS) ftd->byExtBits = 0;
  } else if (is_v3(type)) {
    const DRMCM_V3HDR& r = record->v3;
    if (items & V3U_CRT_UID) std::memcpy(ftd->crt_uid, r.txtusr, 8);
    if (items & V3U_MOD_UID) std::memcpy(ftd->mod_uid, r.offusr, 8);
    if (items & V3U_DWG_NAM) {
      std::memcpy(ftd->dwg_nam, r.idxpfn, 20);
      S_v3u_make_srchkey2(r.idxpfn, ftd->src_key);
    }
    if (items & V3U_CRT_DAT) date_to_index(r.txtyer, r.txttim, ftd->crt_dat, ftd->crt_tim);
    if (items & V3U_MOD_DAT) date_to_index(r.offyer, r.offtim, ftd->mod_dat, ftd->mod_tim);
    if (items & V3U_PASSWRD) std::memcpy(ftd->passwrd, r.passwd, 8);
    if (items & V3U_DWG_ATR) std::memcpy(ftd->dwg_atr, record->raw + 64, 4);
    if (items & V3U_MDLVER) std::memcpy(ftd->mdlver, r.txtdy3 + 4, 6);
    if (items & V3U_DWGTYP) std::memcpy(ftd->dwgtyp, r.dwgtyp, 4);
    if (items & V3U_MINFO1) std::memcpy(ftd->minfo1, r.txtdy3, 16);
    if (items & V3U_MDL_TXT) std::memcpy(ftd->mdl_txt, r.txtar1, 58);
    if (items & V3U_EXTBITS) ftd->byExtBits = r.dwgflg[0];
  }
}

// Changes the requested items and keeps the rest, so the record should have been read before. An
// unknown type changes nothing.
VGK_API void S_v3u_ftd2drm(int16_t type, int32_t items, const TAG_V3IDX_DATA* ftd, TAG_CLU_DRMCM* record) {
  if (is_v2(type)) {
    DRMCM_V2& r = record->v2;
    // The last two characters of the 8 in the index have no place in a version-2 record and are
    // dropped.
    if (items & V3U_CRT_UID) std::memcpy(r.txtusr, ftd->crt_uid, 6);
    if (items & V3U_MOD_UID) std::memcpy(r.offusr, ftd->mod_uid, 6);
    if (items & V3U_DWG_NAM) std::memcpy(r.idxpfn, ftd->dwg_nam, 20);
    if (items & V3U_CRT_DAT) {
      // Skips the first two digits of the year, the reverse of the "00" put in front when reading:
      // "1998123 " is stored as "98123 ".
      std::memcpy(r.txtyer, ftd->crt_dat + 2, 6);
      std::memcpy(r.txttim, ftd->crt_tim, 4);
    }
    if (items & V3U_MOD_DAT) {
      std::memcpy(r.offyer, ftd->mod_dat + 2, 6);
      std::memcpy(r.offtim, ftd->mod_tim, 4);
    }
    if (items & V3U_PASSWRD) std::memcpy(r.passwd, ftd->passwrd, 8);
    if (items & V3U_DWG_ATR) std::memcpy(record->raw + 50, ftd->dwg_atr, 4);
    if (items & V3U_MDLVER) std::memcpy(r.txtdy3 + 4, ftd->mdlver, 6);
    if (items & V3U_FLAGS) std::memcpy(r.drmmy4, ftd->flags, 2);
    // Covers bytes 4 to 9 again, so with both items requested minfo1 wins over mdlver.
    if (items & V3U_MINFO1) std::memcpy(r.txtdy3, ftd->minfo1, 16);
    if (items & V3U_MDL_TXT) {
      std::memcpy(r.txtar1, ftd->mdl_txt, 50);
      std::memcpy(r.txtar2, ftd->mdl_txt + 50, 8);
    }
  } else if (is_v3(type)) {
    DRMCM_V3HDR& r = record->v3;
    if (items & V3U_CRT_UID) std::memcpy(r.txtusr, ftd->crt_uid, 8);
    if (items & V3U_MOD_UID) std::memcpy(r.offusr, ftd->mod_uid, 8);
    if (items & V3U_DWG_NAM) std::memcpy(r.idxpfn, ftd->dwg_nam, 20);
    if (items & V3U_CRT_DAT) {
      copy_date(ftd->crt_dat, r.txtyer);
      std::memcpy(r.txttim, ftd->crt_tim, 4);
    }
    if (items & V3U_MOD_DAT) {
      copy_date(ftd->mod_dat, r.offyer);
      std::memcpy(r.offtim, ftd->mod_tim, 4);
    }
    if (items & V3U_PASSWRD) std::memcpy(r.passwd, ftd->passwrd, 8);
    if (items & V3U_DWG_ATR) std::memcpy(record->raw + 64, ftd->dwg_atr, 4);
    if (items & V3U_DWGTYP) std::memcpy(r.dwgtyp, ftd->dwgtyp, 4);
    if (items & V3U_MINFO1) std::memcpy(r.txtdy3, ftd->minfo1, 16);
    if (items & V3U_MDL_TXT) std::memcpy(r.txtar1, ftd->mdl_txt, 58);
  }
}

VGK_API int32_t S_v3u_judge_dwgclass(int16_t type, const uint8_t* v2flags, const char* v3dwgtyp) {
  if (is_v2(type)) {
    uint8_t f = v2flags ? v2flags[0] : 0;
    // Tested before 0x80, so flags of 0xA0 give class 3, not 2. Missing flags count as 0 and give
    // class 1.
    if (f & 0x20) return 3;
    if (f & 0x80) return 2;
    return 1;
  }
  if (is_v3(type)) return (v3dwgtyp && (v3dwgtyp[0] == 'S' || v3dwgtyp[0] == 's')) ? 5 : 4;
  return 0;
}

// The version in minfo1 counts only if the time and date stored beside it match those of the log;
// otherwise 200 is assumed. minfo1 must have 16 bytes, and date is the version-2 form that begins
// with the two-digit year.
VGK_API int32_t S_v3u_judge_dwgver2(const char* date, const char* time, const void* minfo1) {
  const uint8_t* m = static_cast<const uint8_t*>(minfo1);
  int t = read_number(time, 4);
  int d = read_number(date, 5);
  // Brings the five-digit date into 16 bits: 98123 - 14464 = 83659, which leaves 18123 after the
  // mask.
  uint16_t dd = uint16_t((d - 14464) & 0xFFFF);
  // The byte order of the stored values is not known, so each is read both ways and either match
  // is accepted.
  uint16_t t_le = uint16_t(m[0] | m[1] << 8), t_be = uint16_t(m[0] << 8 | m[1]);
  uint16_t d_le = uint16_t(m[2] | m[3] << 8), d_be = uint16_t(m[2] << 8 | m[3]);
  int v = 0;
  if ((t_le == uint16_t(t) || t_be == uint16_t(t)) && (d_le == dd || d_be == dd)) {
    v = int16_t(uint16_t(m[14] | m[15] << 8));
    // A value outside 0 to 999 was read in the wrong order: bytes 00 D2 give a negative number
    // first and 210 when swapped.
    if (v < 0 || v > 999) v = int16_t(uint16_t(m[14] << 8 | m[15]));
  }
  if (v == 0) v = 200;
  int major = v / 100;
  // Versions of this type are kept in the 100s and 200s: 345 becomes 245.
  if (major != 1 && major != 2) major = 2;
  int minor = v % 100;
  if (minor < 0 || minor > 99) minor = 0;
  return 100 * major + minor;
}

VGK_API int32_t S_v3u_judge_dwgver3(const char* dwgtyp) {
  int major, minor;
  if (dwgtyp[0] == 'S' || dwgtyp[0] == 's') {
    // The digits follow two characters further on when the type begins with 'S': '1' and '2' there
    // give 120. Otherwise '3' and '1' at the front give 310. A major digit out of range falls back
    // to the lowest allowed, 1 or 3.
    major = digit(dwgtyp[2]);
    if (major < 1 || major > 9) major = 1;
    minor = digit(dwgtyp[3]);
  } else {
    major = digit(dwgtyp[0]);
    if (major < 3 || major > 9) major = 3;
    minor = digit(dwgtyp[1]);
  }
  if (minor < 0 || minor > 99) minor = 0;
  return 100 * major + 10 * minor;
}

VGK_API void S_v3u_makeftd_bydrmcm(int16_t type, const TAG_CLU_DRMCM* record, TAG_V3IDX_DATA* ftd) {
  // Must come first, as it clears the whole index record; the fields set below would be lost.
  S_v3u_drm2ftd(type, V3U_ALL, record, ftd);
  if (is_v2(type)) {
    const DRMCM_V2& r = record->v2;
    ftd->dwg_idr[0] = '0';
    ftd->dwg_cls[0] = char('0' + S_v3u_judge_dwgclass(type, r.drmmy4, nullptr));
    ftd->dwg_cls[1] = ' ';
    // Takes the log fields of the record, not the converted ones in ftd, whose dates have a
    // four-digit year.
    S_v3i_setdata_dwgver(ftd, S_v3u_judge_dwgver2(r.txtyer, r.txttim, r.txtdy3));
  } else if (is_v3(type)) {
    const DRMCM_V3HDR& r = record->v3;
    int cls = S_v3u_judge_dwgclass(type, nullptr, r.dwgtyp);
    ftd->dwg_cls[0] = char('0' + cls);
    ftd->dwg_cls[1] = ' ';
    ftd->dwg_idr[0] = cls == 5 ? 'H' : '1';
    S_v3i_setdata_dwgver(ftd, S_v3u_judge_dwgver3(r.dwgtyp));
  }
}

VGK_API void C_dwg_utl_cvt_cltclass(int32_t first, int32_t last, int16_t* flag) {
  int16_t f = 0;
  // Numbers between these ranges, such as 600 to 999, give 0. A null flag is allowed.
  if (first >= 200 && first <= 299) f = 1;
  else if (first >= 300 && first <= 599) f = 2;
  else if (first >= 1000 && first <= 1099) f = 16;
  if (flag) *flag = f;
}

VGK_API void C_dwg_utl_cvt_dwgclass(int32_t v1, int32_t v2, int16_t* flag) {
  // Sorted first, so the order of the two versions does not matter.
  int32_t low = v1 < v2 ? v1 : v2;
  int32_t high = v1 < v2 ? v2 : v1;
  int16_t f = 0;
  if (low >= 1300) f = 18;
  else if (low >= 1200) f = high >= 1300 ? 19 : 17;
  else if (low >= 1000) f = 16;
  else if (low >= 300) f = high >= 1000 ? 18 : 2;
  else if (low >= 200) {
    // The flag combines what both versions need: 210 and 250 give 1, 210 and 310 give 3, and 210
    // with 1010 gives 3 + 16 = 19. A lower version below 200 leaves 0.
    f = high >= 300 ? 3 : 1;
    if (high >= 1000) f = int16_t(f + 0x10);
  }
  if (flag) *flag = f;
}
