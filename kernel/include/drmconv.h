// Drawing-management record conversions: recognising the version-2 record
// (first 256 bytes of a legacy file) and the version-3 header record (400
// bytes at offset 20), reading and writing them, their dates, and conversion
// to and from the 192-byte index data record of store lists.
//
// Invariants:
//  1. DRMCM_V2 is the in-memory record: its floats and longs sit on natural
//     boundaries, with 2-byte gaps before pltagl and plthix, so it differs
//     from the packed 256 bytes of the file. It is filled from and written to
//     a file field by field, never by a straight copy of the file's bytes.
//  2. Numbers of DRMCM_V2 are kept as stored (little-endian), no swapping.
#pragma once
#include "vgk_types.h"
#include "dwgv3fmt.h"
#include <cstddef>

struct DRMCM_V2 {
  int16_t bufsiz;      // 0
  char usernm[8];      // 2
  char passwd[8];      // 10
  int16_t exisiz;      // 18
  int16_t idxfor;      // 20
  int16_t idxbak;      // 22
  char idxpfn[20];     // 24  drawing name
  char idxdos[6];      // 44
  char idxflg[2];      // 50
  char drmydm[2];      // 52
  char drmmy2[6];      // 54  "ZWK VG"
  char txtar1[50];     // 60
  char txtar2[8];      // 110
  char txtusr[6];      // 118
  char txttim[4];      // 124
  char txtyer[6];      // 128
  char txtdy3[16];     // 134
  char offyer[6];      // 150
  char offtim[4];      // 156
  char offusr[6];      // 160
  char offcrt[2];      // 166
  uint8_t drmmy4[2];   // 168 class flags
  int16_t pltflg;      // 170
  int16_t plt000;      // 172
  float pltagl;        // 176 (file 174)
  float pltptx;        // 180
  float pltpty;        // 184
  float pltscl;        // 188
  int16_t nunint;      // 192 (file 190)
  int16_t ndatao;      // 194
  float pltnot;        // 196 (file 194)
  float plthit;        // 200
  float pltwth;        // 204
  int32_t plt111;      // 208 (file 206)
  char pltpfn[20];     // 212 (file 210)
  int16_t pltrel;      // 232 (file 230)
  int16_t pltsw;       // 234
  int16_t plt222[3];   // 236 (file 234)
  float plthix;        // 244 (file 240)
  float plthiy;        // 248
  float pltwdx;        // 252
  float pltwdy;        // 256 (file 252)
};
static_assert(sizeof(DRMCM_V2) == 260);
static_assert(offsetof(DRMCM_V2, drmmy2) == 54);
static_assert(offsetof(DRMCM_V2, txtdy3) == 134);
static_assert(offsetof(DRMCM_V2, drmmy4) == 168);
static_assert(offsetof(DRMCM_V2, pltagl) == 176);
static_assert(offsetof(DRMCM_V2, nunint) == 192);
static_assert(offsetof(DRMCM_V2, plt111) == 208);
static_assert(offsetof(DRMCM_V2, plt222) == 236);
static_assert(offsetof(DRMCM_V2, plthix) == 244);

inline constexpr int32_t DRMCM_V2_FILESIZE = 256;

// The record as S_clu_get_drmcm returns it: type 2 fills v2, type 3 fills v3.
union TAG_CLU_DRMCM {
  DRMCM_V2 v2;
  DRMCM_V3HDR v3;
  uint8_t raw[400];
};
static_assert(sizeof(TAG_CLU_DRMCM) == 400);

// Index data record of store lists (192 bytes).
struct TAG_V3IDX_DATA {
  char rec_sts[1];     // 0
  char dwg_id1[2];     // 1
  char dwg_idr[1];     // 3  "0" v2, "1" v3, "H" v3 type S
  uint8_t dwg_siz[4];  // 4  big-endian
  uint8_t src_key[4];  // 8
  char dos_nam[6];     // 12
  char crt_uid[8];     // 18
  char mod_uid[8];     // 26
  char dwg_nam[20];    // 34
  char crt_dat[8];     // 54 yyyyddd and a blank
  char crt_tim[6];     // 62 hhmmss
  char mod_dat[8];     // 68
  char mod_tim[6];     // 76
  char passwrd[8];     // 82
  char dwg_atr[4];     // 90
  char dwg_cls[2];     // 94
  uint8_t dwg_ver[2];  // 96 big-endian
  char mdlver[6];      // 98
  char flags[2];       // 104
  char dwgtyp[4];      // 106
  char minfo1[16];     // 110
  char mdl_txt[58];    // 126
  char endian[1];      // 184
  char appbit[2];      // 185
  char cprbit[2];      // 187
  uint8_t byExtBits;   // 189
  char reserv[2];      // 190
};
static_assert(sizeof(TAG_V3IDX_DATA) == 192);
static_assert(offsetof(TAG_V3IDX_DATA, crt_dat) == 54);
static_assert(offsetof(TAG_V3IDX_DATA, dwg_ver) == 96);
static_assert(offsetof(TAG_V3IDX_DATA, mdl_txt) == 126);
static_assert(offsetof(TAG_V3IDX_DATA, byExtBits) == 189);

// Item bits of S_v3u_drm2ftd / S_v3u_ftd2drm.
enum : int32_t {
  V3U_CRT_UID = 0x0001, V3U_MOD_UID = 0x0002, V3U_DWG_NAM = 0x0004, V3U_CRT_DAT = 0x0008,
  V3U_MOD_DAT = 0x0010, V3U_PASSWRD = 0x0020, V3U_DWG_ATR = 0x0040, V3U_MDLVER = 0x0080,
  V3U_FLAGS = 0x0100, V3U_DWGTYP = 0x0200, V3U_MINFO1 = 0x0400, V3U_MDL_TXT = 0x0800,
  V3U_EXTBITS = 0x2000, V3U_ALL = 0x2FFF,
};

VGK_API int32_t S_clu_chk_v2drmcm(const void* buffer);
VGK_API int32_t S_clu_chk_v3drmcm(const void* buffer);
VGK_API int32_t S_clu_check_dwgtyp(const TAG_CLU_DRMCM* record);
VGK_API int32_t S_clu_get_drmcm(const char* dir, const char* fname, int16_t* type, TAG_CLU_DRMCM* record);
VGK_API int32_t S_clu_get_drmcm2(int32_t fd, int16_t* type, TAG_CLU_DRMCM* record);
VGK_API int32_t S_clu_put_drmcm(const char* dir, const char* fname, int16_t type, const TAG_CLU_DRMCM* record);
VGK_API int32_t S_clu_put_drmcm2(int32_t fd, int16_t type, const TAG_CLU_DRMCM* record);
VGK_API void S_clu_get_dattim(int16_t type, const TAG_CLU_DRMCM* record, int16_t* cyear, int16_t* cdoy,
                              int16_t* chour, int16_t* cmin, int16_t* csec, int16_t* myear, int16_t* mdoy,
                              int16_t* mhour, int16_t* mmin, int16_t* msec);
VGK_API void S_clu_get_f1f2(int16_t type, const TAG_CLU_DRMCM* record, char* out4);
VGK_API void S_v3u_drm2ftd(int16_t type, int32_t items, const TAG_CLU_DRMCM* record, TAG_V3IDX_DATA* ftd);
VGK_API void S_v3u_ftd2drm(int16_t type, int32_t items, const TAG_V3IDX_DATA* ftd, TAG_CLU_DRMCM* record);
VGK_API void S_v3u_makeftd_bydrmcm(int16_t type, const TAG_CLU_DRMCM* record, TAG_V3IDX_DATA* ftd);
VGK_API int32_t S_v3u_judge_dwgclass(int16_t type, const uint8_t* v2flags, const char* v3dwgtyp);
VGK_API int32_t S_v3u_judge_dwgver2(const char* date, const char* time, const void* minfo1);
VGK_API int32_t S_v3u_judge_dwgver3(const char* dwgtyp);
VGK_API void S_v3d_chg_dattim(char* date8, char* time6);
VGK_API void S_v3u_make_srchkey(const char* name, uint32_t* key);
VGK_API void S_v3u_make_srchkey2(const char* name, uint8_t* key4);
VGK_API void S_v3i_setdata_dwgver(TAG_V3IDX_DATA* ftd, int32_t version);
VGK_API void S_v3i_setdata_dwgsiz(TAG_V3IDX_DATA* ftd, int32_t size);
VGK_API void C_dwg_utl_cvt_cltclass(int32_t first, int32_t last, int16_t* flag);
VGK_API void C_dwg_utl_cvt_dwgclass(int32_t v1, int32_t v2, int16_t* flag);

// Field-by-field moves between the packed 256 file bytes and DRMCM_V2.
VGK_API void drmcm_v2_from_file(const uint8_t* file256, DRMCM_V2* rec);
VGK_API void drmcm_v2_to_file(const DRMCM_V2* rec, uint8_t* file256);
