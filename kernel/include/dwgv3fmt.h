// Version-3 drafting file: layout, header record and the bounded reader of
// a file image's container (preamble, areas, application-data table).
//
// File layout (byte offsets; w0..w4 are the preamble words, the "size block"):
//   0                    20   preamble w0..w4
//   20                   w1   drawing header record (400 in every file written)
//   20 + w1              4    free-header word (MODEL.mfree)
//   24 + w1              (w2 - 1) * 4  header area
//   then                 (w3 - 1) * 4  data area
//   then                 w4   application-data (APL) area:
//        0   table length L = 4 + 8 * n (n <= 16, L <= 132)
//        4   n pairs {record length, record identifier}
//        L   the records' bytes in pair order, no padding
// w0: total length, always stored big-endian; its top bit set marks a
// little-endian file (w1..w4, header-record numbers, free-header word, areas
// and APL integers in little-endian order). w2 or w3 stored as 0 read as 1;
// an area of 1 is empty. In application-data mode w2 = w3 = 1 and the areas
// are records 5001 and 5002 of the APL area.
//
// Invariants of the reader:
//  1. Every size word is checked against the image length before it is used
//     as an offset, a count or a loop bound; a damaged container gives a
//     status, never a read outside the image.
//  2. Values are returned in host order; nothing past the reader asks which
//     byte order the file had.
#pragma once
#include "vgk_types.h"

inline constexpr int32_t DWGV3_PREAMBLE = 20;
inline constexpr int32_t DWGV3_HDRREC = 400;       // w1 of every file written
inline constexpr int32_t DWGV3_DRMCM_MAX = 1000;   // the in-memory DRMCM record
inline constexpr int32_t DWGV3_APL_MAXREC = 16;
inline constexpr int32_t DWGV3_APL_MAXTBL = 4 + 8 * DWGV3_APL_MAXREC;  // 132
inline constexpr int32_t DWGV3_APL_HDRAREA = 5001;  // header area as a record
inline constexpr int32_t DWGV3_APL_DATAREA = 5002;  // data area as a record

// Drawing header record, the first 400 bytes of DRMCM (offsets in the record;
// add 20 for the file). Numbers are kept as their stored bytes.
struct DRMCM_V3HDR {
  char usernm[8];       // 0
  char passwd[8];       // 8
  uint8_t exisiz[4];    // 16  never byte-swapped
  char idxpfn[40];      // 20  drawing name in bytes 0-19
  char dwgtyp[4];       // 60  "30" and two zero bytes
  char idxflg[2];       // 64  plot label, security character
  char drmydm[2];       // 66  overlay mark, picture kind
  uint8_t txtdy3[16];   // 68  compatibility flags 0-9, application marks 10-15
  char txtar1[100];     // 84  title
  char txtusr[8];       // 184 creation log
  char txttim[4];       // 192
  char txtyer[8];       // 196
  char offusr[8];       // 204 last-change log
  char offtim[4];       // 212
  char offyer[8];       // 216
  uint8_t pltflg[4];    // 224
  uint8_t plt000[4];    // 228
  uint8_t pltptx[8];    // 232 doubles in the file's byte order
  uint8_t pltpty[8];    // 240
  uint8_t pltscl[8];    // 248
  uint8_t pltagl[8];    // 256
  uint8_t pltnot[8];    // 264
  uint8_t plthit[8];    // 272
  uint8_t pltwth[8];    // 280
  uint8_t plthix[8];    // 288
  uint8_t plthiy[8];    // 296
  uint8_t pltwdx[8];    // 304
  uint8_t pltwdy[8];    // 312
  char pltpfn[40];      // 320
  uint8_t dtuse[4];     // 360 never byte-swapped
  uint8_t vwuse[4];     // 364 never byte-swapped
  uint8_t dwgflg[4];    // 368 always big-endian
  uint8_t drmwkc[28];   // 372
};
static_assert(sizeof(DRMCM_V3HDR) == 400);
static_assert(offsetof(DRMCM_V3HDR, dwgtyp) == 60);
static_assert(offsetof(DRMCM_V3HDR, txtar1) == 84);
static_assert(offsetof(DRMCM_V3HDR, txtyer) == 196);
static_assert(offsetof(DRMCM_V3HDR, pltflg) == 224);
static_assert(offsetof(DRMCM_V3HDR, pltpfn) == 320);
static_assert(offsetof(DRMCM_V3HDR, dwgflg) == 368);
static_assert(offsetof(DRMCM_V3HDR, drmwkc) == 372);

// One application-data record as the container lists it.
struct DWGV3_APREC {
  int32_t len;   // bytes
  int32_t id;    // 0 = free reserved slot
  uint32_t pos;  // byte offset of its first byte in the image
};

// The container of a version-3 image, host order.
struct DWGV3_LAYOUT {
  int32_t mode;      // 1 big-endian (mark clear), 0 little-endian
  int32_t dwgsiz;    // w0 without the mark
  int32_t dmnsiz;    // w1
  int32_t mhdsiz;    // w2 (0 read as 1)
  int32_t mdtsiz;    // w3 (0 read as 1)
  int32_t aplsiz;    // w4
  int32_t mfree;     // free-header word
  uint32_t hdrpos;   // header area
  uint32_t datpos;   // data area
  uint32_t aplpos;   // APL area (also the end of the data area)
  int32_t aptbllen;  // L, 0 when there is no table (aplsiz <= 4)
  int32_t apnum;     // pairs in the table
  DWGV3_APREC ap[DWGV3_APL_MAXREC];
};

// Byte-order mode of a file from its first 4 bytes (1 big-endian, 0 little)
// and, when dwgsiz is not null, its total size (w0 without the mark).
VGK_API int32_t S_dwg_chkintel(const void* first4, int32_t* dwgsiz);

// Reads and checks the container of a whole file image:
//   0 ok; 52 a version-2 image; 59 too small for a version-3 header or not a
//   version-3 drawing type; 31 a size word or the APL table that does not fit
//   the image (w0 other than the length, w1 above 1000, areas or records
//   running past the end, a table longer than 132 bytes or not 4 + 8n,
//   negative lengths or identifiers, lengths that do not add up to w4).
VGK_API [[nodiscard]] int32_t dwgv3_read_layout(const uint8_t* image, uint32_t length, DWGV3_LAYOUT* out);

// Index of the first pair with identifier id, or -1.
VGK_API int32_t dwgv3_find_record(const DWGV3_LAYOUT* layout, int32_t id);

// One 32-bit word of the header (area 0) or data area (area 1), 1-based, in
// host order; 0 with *ok = 0 when the index lies outside the area.
VGK_API uint32_t dwgv3_area_word(const uint8_t* image, const DWGV3_LAYOUT* layout, int32_t area,
                                 int32_t index, int32_t* ok);
