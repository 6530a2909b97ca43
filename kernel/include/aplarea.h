// Application-data (APL) record area of a version-3 drafting file: reading
// and rewriting the size block and table, reading records, appending,
// replacing and deleting records by copying the file, adding into a reserved
// slot in place, the kinds present, and the reference-table search.
//
// Layout: see dwgv3fmt.h. Byte order: the first word is always big-endian
// with the little-endian mark in its top bit; every other integer of the
// size block, the table and the reference-table entries is in the file's
// order, which every writer keeps.
//
// Invariants:
//  1. Every length and count read from a file is checked before it drives a
//     seek, a loop or an allocation (table length 4 + 8n with n <= 16,
//     non-negative lengths and identifiers, records inside the file).
//  2. The copying writers never change the drawing file before their final
//     renames; a failed last rename puts the original back.
#pragma once
#include "vgk_types.h"

struct TAG_APINFO {
  int32_t len;  // record length in bytes
  int32_t id;   // record identifier (0 = free reserved slot)
};

// Compression information of one record.
struct TAG_VGSV_GETCMI {
  int32_t orgl;  // length when decoded
  int32_t cmpl;  // stored length
  int32_t ctyp;  // 0 plain, 1 zero-byte suppressed
  int32_t rsvi;  // 0
  char* rsvc;    // null
};

// Record kinds: one bit each, with the plain and the compressed identifier
// (plain -1 for the areas, which are inline in their plain form).
struct APLKIND {
  int32_t bit;
  int32_t plain;
  int32_t compressed;
};
constexpr APLKIND kAplKinds[] = {
    {0x0001, -1, 5001},     {0x0002, -1, 5002},     {0x0004, 7, 5007},      {0x0040, 8, 5008},
    {0x0008, 100, 5100},    {0x0010, 10000, 15000}, {0x0200, 10100, 15100}, {0x0400, 10200, 15200},
    {0x0800, 10300, 15300}, {0x1000, 10400, 15400}, {0x2000, 10500, 15500}, {0x0020, 20000, 25000},
    {0x0080, 30100, 35100}, {0x0100, 30200, 35200}, {0x4000, 30300, 35300},
};
// The kind of an identifier: 1 with its bit and whether the identifier is
// the compressed form; 0 for identifiers of no kind.
VGK_API int32_t aplkind_of(int32_t id, int32_t* bit, int32_t* is_compressed);

VGK_API int16_t S_dwg_getval(int32_t fd, int32_t* dwgsiz, int32_t* dmnsiz, int32_t* mhdsiz, int32_t* mdtsiz,
                             int32_t* aplsiz, int16_t* apnum, TAG_APINFO* pairs /* [16] */);
VGK_API int16_t S_dwg_putval(int32_t fd, int32_t dwgsiz, int32_t dmnsiz, int32_t mhdsiz, int32_t mdtsiz,
                             int32_t aplsiz, int16_t apnum, const TAG_APINFO* pairs);
VGK_API int16_t S_dwg_getaplen(const char* path, int32_t id, int32_t* len);
VGK_API int16_t S_dwg_apdatget(const char* path, int32_t id, int32_t sta, int32_t ilen, void* buffer, int32_t* olen);
VGK_API int16_t S_dwg_apappend(const char* path, int32_t id, int32_t len, const void* bytes, int32_t tmod);
VGK_API int16_t S_dwg_apdelete(const char* path, int32_t id, int32_t* cutisiz, int32_t* cutdsiz);
// Adds a new record into the first reserved slot. A file without records
// gets nMaxApNum reserved slots first. No free slot: 48, nothing written.
VGK_API int16_t S_dwg_apnewadd_fast(const char* path, int32_t nMaxApNum, int32_t id, int32_t len, const void* bytes);
VGK_API int16_t S_apl_get_cinfo(const char* path, int32_t id, TAG_VGSV_GETCMI* info);
VGK_API int16_t S_apl_get_apexist(const char* path, int32_t* appbits, int32_t* cmpbits);
VGK_API int16_t S_apl_get_apexist2(int32_t fd, int32_t* appbits, int32_t* cmpbits);
VGK_API int16_t S_apl_getbuf_reftbl(const char* path, int32_t id, int32_t* mode, int32_t* len, uint8_t** buffer);
VGK_API int16_t S_apl_getrec_reftbl(const uint8_t* buffer, int32_t buflen, int32_t mode, int32_t start,
                                    int16_t* nRecLen, int32_t* lIdent, int16_t* nFrmt, int16_t* nType,
                                    int32_t* datapos, int32_t* datalen, int32_t* next);
VGK_API void S_apl_release_reftbl(uint8_t* buffer);
VGK_API int16_t S_apl_convert_fileloc_items(const char* data, int32_t datalen, int32_t* count, char** items /* [5] */);
VGK_API void S_apl_release_fileloc_items(char** items /* [5] */);
VGK_API int32_t S_utl_compare_revsearch(const char* path, int32_t nWildNum, char* const* patterns);
