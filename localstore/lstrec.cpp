// List records of the drawing lists: the detail part of a record copied
// from a version-2 or version-3 drawing header record (S_lst_v2detail,
// S_lst_v3detail), and filled from a drawing file (S_lst_filldetail).
//
// Record layout (offsets; "all" levels 2, 4 and 5 unless said):
//   0  name (40)            40 status words (4)      44 dwgtyp (4)
//   48 idxflg (2)           50 drmydm (2)            52 txtdy3 (16)
//   68 title (100)          168 last-change date (8) 176 time (4)
//   180 last-change user (8)
//   188 creation date (8), 196 time (4), 200 user (8)      levels 2 and up
//   208 file size, 32-bit little-endian
//   212 password (8)                                       levels 2 and up
//   220 compressed bits, 224 application bits (little-endian),
//   228 first byte of dwgflg                               levels 4 and 5
//   level 4: 229 eleven blanks; level 5: 229 all bits set, 233 permission
//   bits (little-endian), 237 nineteen blanks.
// A title holding "ERROR *****" at its characters 18 to 28 marks the record
// unreadable: bytes 44 to 49 become 0xFF.
//
// Keeps no state.
#include <cstdio>
#include <cstring>

#include "aplarea.h"
#include "drmconv.h"
#include "pklio_int.h"
#include "srvfile.h"
#include "srvstr.h"
#include "srvtime.h"

namespace {

constexpr int kErrorNumberAccessDenied = 65;
constexpr char kErrorMark[] = "ERROR *****";
constexpr char kPermissionError[] = "***** PERMISSION ERROR *****";
constexpr char kReadAccessError[] = "***** READACCESS ERROR *****";

void put_le32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

void mark_if_error(uint8_t* rec, const uint8_t* title_at_17) {
  if (std::memcmp(title_at_17, kErrorMark, sizeof kErrorMark - 1) == 0) std::memset(rec + 44, 0xFF, 6);
}

// Widens the year of a date text to four digits.
void widen_year(uint8_t* date8) {
  char t[9];
  std::memcpy(t, date8, 8);
  t[8] = 0;
  (void)S_utl_cvtstr_year(t);
  std::memcpy(date8, t, 4);
}

// A version-3 header record of 400 blanks whose title begins with `text`.
void error_header(const char* text, TAG_CLU_DRMCM* hdr) {
  std::memset(hdr->raw, ' ', sizeof hdr->raw);
  std::memcpy(hdr->raw + 84, text, std::strlen(text));
}

int32_t record_size(int16_t level) { return level == 5 ? PK_LST5REC_SIZE : PK_LST4REC_SIZE; }

}  // namespace

void S_lst_v3detail(uint8_t* rec, int16_t level, int16_t title, const uint8_t* h) {
  std::memcpy(rec + 40, h + 64, 4);
  std::memcpy(rec + 44, h + 60, 4);
  std::memcpy(rec + 48, h + 64, 4);
  mark_if_error(rec, h + 101);
  std::memcpy(rec + 52, h + 68, 16);
  if (title == 1) std::memcpy(rec + 68, h + 84, 100);
  else std::memset(rec + 68, ' ', 100);
  std::memcpy(rec + 168, h + 216, 8);
  widen_year(rec + 168);
  std::memcpy(rec + 176, h + 212, 4);
  std::memcpy(rec + 180, h + 204, 8);
  if (level < 2) return;
  std::memcpy(rec + 188, h + 196, 8);
  widen_year(rec + 188);
  std::memcpy(rec + 196, h + 192, 4);
  std::memcpy(rec + 200, h + 184, 8);
  std::memcpy(rec + 212, h + 8, 8);
  if (level >= 4) rec[228] = h[368];
}

void S_lst_v2detail(uint8_t* rec, int16_t level, int16_t title, const uint8_t* h) {
  std::memcpy(rec + 40, h + 50, 4);
  std::memcpy(rec + 44, h + 138, 6);
  std::memcpy(rec + 50, h + 168, 2);
  mark_if_error(rec, h + 77);
  std::memcpy(rec + 52, h + 134, 16);
  if (title == 1) std::memcpy(rec + 68, h + 60, 57);
  else std::memset(rec + 68, ' ', 57);
  std::memset(rec + 125, 0, 43);
  std::memcpy(rec + 168, "  ", 2);
  std::memcpy(rec + 170, h + 150, 6);
  widen_year(rec + 168);
  std::memcpy(rec + 176, h + 156, 4);
  std::memcpy(rec + 180, h + 160, 6);
  std::memcpy(rec + 186, "  ", 2);
  if (level < 2) return;
  std::memcpy(rec + 188, "  ", 2);
  std::memcpy(rec + 190, h + 128, 6);
  widen_year(rec + 188);
  std::memcpy(rec + 196, h + 124, 4);
  std::memcpy(rec + 200, h + 118, 6);
  std::memcpy(rec + 206, "  ", 2);
  std::memcpy(rec + 212, h + 10, 8);
  if (level >= 4) rec[228] = 0;
}

void pk_lst_prepare_detail(int16_t level, uint8_t* rec) {
  const int32_t size = record_size(level);
  std::memset(rec + 40, ' ', size_t(size - 40));
  std::memset(rec + 208, 0, 4);
  std::memset(rec + 220, 0, 9);
  if (level == 5) std::memset(rec + 229, 0xFF, 8);
}

void S_lst_filldetail(int16_t level, const char* dir, const char* fname, const char* attrtext, uint8_t* rec) {
  char path[1024];
  // A path the store cannot hold stays empty: its entry reads as unreadable.
  (void)S_utl_str_makefpath(path, sizeof path, dir, fname);
  pk_lst_prepare_detail(level, rec);

  TAG_CLU_DRMCM hdr;
  int16_t version = 0;
  int32_t size = -1, appbits = 0, cmpbits = 0;
  const int32_t fd = S_srv_open(path, VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) {
    error_header(S_srv_GetLastErrNum() == kErrorNumberAccessDenied ? kPermissionError : kReadAccessError, &hdr);
    version = 3;
  } else {
    // A header that cannot be read (a file too short to hold one) makes an
    // unreadable drawing; a file whose header is neither form is no drawing.
    if (S_clu_get_drmcm2(fd, &version, &hdr) == VGSV_IOERR) {
      error_header(kReadAccessError, &hdr);
      version = 3;
    }
    const int32_t end = S_srv_lseek(fd, 0, 2);
    size = end < 0 ? 0 : end;
    if (version != 2 && S_apl_get_apexist2(fd, &appbits, &cmpbits) != 0) appbits = cmpbits = 0;
    (void)S_srv_close(fd);
  }
  if (version == 2) {
    S_lst_v2detail(rec, level, 1, reinterpret_cast<const uint8_t*>(&hdr.v2));
    put_le32(rec + 208, size);
  } else if (version == 3) {
    S_lst_v3detail(rec, level, 1, hdr.raw);
    put_le32(rec + 208, size);
    put_le32(rec + 220, cmpbits);
    put_le32(rec + 224, appbits);
  }
  if (level != 5) return;
  char text[32];
  if (attrtext == nullptr) {
    if (S_lst_attrtext(path, text) != 0) return;
    attrtext = text;
  }
  put_le32(rec + 233, S_lst_permbits((attrtext[0] == 'Y' ? 1 : 0) | (attrtext[1] == 'Y' ? 2 : 0)));
}
