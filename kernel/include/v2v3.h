// Model type of the process and the legacy size account.
//
// Current images (model type 3) need no account. Legacy images (types 1
// and 2) keep one in V2V3MD; the element store charges it on every store
// through C_V2_v2flck / C_V2_mdlen1 / C_V2_v2acnt. The drawing-file code
// owns the account; until it is built these answer "room" (see
// docs/PENDING.md).
//
// Blocks (defined in kernel/elements/globals.cpp):
//   DRWMODE.v2v3mode  model type of the process: 3 at load (current images).
//   V2V3MD            legacy counters of the current model (numint,
//                     smdatao[2], mdatao[2]), saved per model by
//                     C_mltmi_micrnt, and the model-size preset fields.
#pragma once
#include "vgk_types.h"

struct ELMPTR;

struct DRWMODE_BLOCK {
  int32_t v2v3mode;
};
VGK_API DRWMODE_BLOCK DRWMODE;

struct V2V3MD_BLOCK {
  int32_t numint;
  int32_t smdatao[2];
  int32_t mdatao[2];
  int32_t vgsize_val;    // configured model size in units of 2048 words
  int32_t unlimit_flag;  // 1 when the model size is unlimited
  int32_t v3_mhamax, v3_mdamax;
  int32_t cvt_error;      // store status of a failed version-2 read (0 for a plain file)
  int32_t v2_vgsize_val;  // configured version-2 size in units of 2048 words
  int32_t ref_parts_count;  // non-zero: the account counts nothing
  int32_t mdlchk_guard;     // 1 after the universal-model initialisation
  int32_t osrfp_non_erase;  // 1: part holders with blank 5044 data pass the model check
  int32_t v2_mhamax, v2_mdamax;  // configured version-2 sizes (<= 65000)
  int32_t mhamax, mdamax;        // version-2 maxima in force
  int32_t sgl_dbl[1000];         // model type of each slot (mno - 1)
  // Conversion counters and switches, and the saved data offsets: written
  // by the front end's reset for every drawing (the counters 0, the saved
  // offsets and save_numint 1).
  int32_t cvt_debug, PD_exist_flag, stc_exist_flag, v2v3_count, del_elm_exist, v2_double_cnt;
  int32_t rfp_exist_flag, bkot_exist_flag, set_mark_exist;
  int32_t save_mdatao[2], save_smdatao[2], save_numint;
};
VGK_API V2V3MD_BLOCK V2V3MD;

VGK_API int32_t C_sgldbl_qrymtype();
VGK_API void C_V2_v2flck(int32_t model_mode, int32_t header_num, int32_t data_length, int32_t* iret);
VGK_API void C_V2_mdlen1(int32_t gt, int32_t subgt, int32_t length, const int32_t* data, int32_t* hlen,
                         int32_t* dlens, int32_t* dlend);
VGK_API int32_t C_V2_v2acnt(int32_t model_mode, int32_t header_num, int32_t data_lens, int32_t data_lend);
VGK_API int32_t C_V2_v2dchk();
// Marks the elements of every symbol detail of the current model as symbol
// elements (before a recount).
VGK_API int32_t C_V2_symnocnt();
// Version-2 sizes of an existing element of the current model: 0, 2 (pointer
// check failed) or 3 (a block the rules cannot size).
VGK_API int32_t C_V2_mdlen(ELMPTR ptr, int32_t* h, int32_t* s, int32_t* d);

// ---- version-2 model images (kernel/dwgfile/v2image.cpp) --------------------
//
// A version-2 image is a header area and two data areas of 32-bit words,
// addressed by 1-based 16-bit word numbers. Headers are 6 words (24 bytes);
// a data block's first word holds its length (low half) and the owner's
// header pointer (high half). The image data come from files and are
// untrusted: every access goes through the bounded accessors below.

struct V2AREA {
  int32_t len;       // allocated bytes
  int32_t* pointer;  // word 1, kernel allocation
};
struct _DIR_V2 {
  int16_t use, lvl;
  V2AREA h;
  V2AREA d[2];
};
struct MD_V2_BLOCK {
  int16_t mdmax;  // 25 slots
  int16_t dmax;   // 2 data areas a slot
  int16_t cmno;   // current slot, 0 none
  int16_t cdno1, cdno2;
  _DIR_V2 mddir[25];
};
VGK_API MD_V2_BLOCK MD_V2;

struct MODEL_V2_BLOCK {  // the current image's counters (word numbers)
  uint16_t mcurho, mcurdo;
  uint16_t mdatao;  // next free word of data area 1
  uint16_t mfree;   // head of the free-header chain (== munint when empty)
  uint16_t munint;  // next never-used header word
  uint16_t mcurv, mcurd;
  uint16_t mtravs[8];
  uint16_t mwhich, mname, mlist;
  uint16_t mhamax, mdamax;
  uint16_t travsv, curaxp, rmhmax, rmdmax, vtype, vadrs;
};
VGK_API MODEL_V2_BLOCK MODEL_V2;

struct MDL3D_V2_BLOCK {
  uint16_t mdamax2, mdamax3, mdamax4;
  uint16_t mdatao2, mdatao3, mdatao4;
  uint16_t mdlhed, mvord, mcurv, mcurd, mwhich, travsw, travsv, mtravs[8], curvu, curorg;
};
VGK_API MDL3D_V2_BLOCK MDL3D_V2;

struct MIMG1_V2_BLOCK {
  int16_t mmax, nact, nref, nwrk, actno, curno, drmno, tmpmno;
  uint16_t mhamax, mdamax;
  int16_t tropt, trrev, trsho, trnid, trmid[25];
  int16_t usemno[25];
  int16_t debug;
};
VGK_API MIMG1_V2_BLOCK MIMG1_V2;

struct MIMG2_V2_ENTRY {
  int16_t mno, mid, msho, mcolr, mprty, mkind, mlvl, marea;
  uint16_t mhasiz, mdasiz;
  int16_t msizfx;
  uint16_t mdatao, mfree, munint, mcurv, mcurd, mname, curaxp;
};
VGK_API MIMG2_V2_ENTRY MIMG2_V2[25];
struct MIMG2_3_V2_ENTRY {
  uint16_t mdamax2, mdamax3, mdamax4, mdatao2, mdatao3, mdatao4;
};
VGK_API MIMG2_3_V2_ENTRY MIMG2_3_V2[25];

struct MIMG3_V2_BLOCK {  // the request of the next load
  int16_t mno, mid, msho, mkind, mlvl;
  uint16_t mhasiz, mdasiz;
  int16_t msizfx, sizopt, iret, ovncal;
};
VGK_API MIMG3_V2_BLOCK MIMG3_V2;

struct TRVSV_V2_BLOCK {
  int16_t level;
  uint16_t trvlst[10][8];
  uint16_t view[10], which[10];
};
VGK_API TRVSV_V2_BLOCK TRVSV_V2;


// Element pointer of a version-2 image: {slot, header pointer}.
struct V2PTR {
  int16_t mno;
  uint16_t hp;
};

// Image management (results: 0, 1 unknown, 2 kind, 90 switch/close, 100 room, 200 memory).
VGK_API int16_t C_V2_mdlint();
VGK_API int16_t C_V2_miinit();
VGK_API int16_t C_V2_mifkfl();
VGK_API int16_t C_V2_miopen(int16_t mid, int16_t mkind, int16_t mlvl, int16_t msho, uint16_t hsize, uint16_t dsize,
                            int16_t msizfx, int16_t* mno);
VGK_API int16_t C_V2_miclos(int16_t mid);
VGK_API int16_t C_V2_micrnt(int16_t mno);
VGK_API int16_t C_V2_micsav(int16_t opt, int16_t mno);
VGK_API int16_t C_V2_mikind(int16_t mid, int16_t mkind, int16_t mlvl);
VGK_API int16_t C_V2_mindel(int16_t iopt, int16_t mlvl, int16_t* num, int16_t* tno);
VGK_API int16_t C_V2_micmno();
VGK_API int16_t C_V2_miamno();
VGK_API int16_t C_V2_minmno(int16_t mno);
VGK_API int16_t C_V2_minmid(int16_t mid);
VGK_API int16_t C_V2_mimuse(int16_t mno);
VGK_API int16_t C_V2_mvopen(int16_t mlvl, uint16_t hsize, uint16_t dsize, int16_t* mno, int16_t* dlvl);
VGK_API int16_t C_V2_mvclos(int16_t mno);
VGK_API int16_t C_V2_mvcrnt(int16_t mno);
VGK_API int16_t C_V2_mvswap(int16_t mno1, int16_t mno2);
VGK_API int16_t C_V2_mvchng(int16_t mno, int16_t mlvl, uint16_t hsize, uint16_t dsize, int16_t* dlvl);
VGK_API int16_t C_V2_initm();

// Element access on the current image.
VGK_API void C_V2_rtrvhd(V2PTR ptr, uint16_t* unpacked, int32_t* dlen);
VGK_API void C_V2_gethdr(V2PTR ptr, int32_t* gt, int32_t* subgt, int32_t* sho, int32_t* len);
VGK_API void C_V2_retrve_l(V2PTR ptr, int32_t len, int32_t offset, int32_t* out);
VGK_API void C_V2_retrve(V2PTR ptr, int32_t len, int32_t offset, double* out);
VGK_API void C_V2_replce_l(V2PTR ptr, int32_t len, int32_t offset, const int32_t* in);
VGK_API void C_V2_replce(V2PTR ptr, int32_t len, int32_t offset, const double* in);
VGK_API void C_V2_rplchh(V2PTR ptr, const uint16_t* unpacked);
VGK_API void C_V2_rplchd(V2PTR ptr, const uint16_t* unpacked);
VGK_API void C_V2_ptrchk(V2PTR ptr, int32_t* err);
VGK_API int16_t C_V2_stodata(const uint16_t* header, int32_t length, V2PTR* ptr);
VGK_API void C_V2_chkrest(int32_t* hnum, int32_t* dnum);

// Bounded word access to the current image (0 outside). Area 0 header,
// 1..4 data areas (3 and 4 exist only as counters and read as empty).
VGK_API int32_t vgk_v2_word(int32_t area, int32_t w);
VGK_API int32_t vgk_v2_put(int32_t area, int32_t w, int32_t v);  // 1 written, 0 outside
VGK_API int32_t vgk_v2_words(int32_t area);                      // allocated words
VGK_API int32_t vgk_v2_used(int32_t area);                       // next free word (munint for 0)

// Traversal (kernel/dwgfile/v2trav.cpp).
VGK_API int16_t C_V2_mistrv(int16_t opt);
VGK_API int16_t C_V2_mitrvs(int16_t iopt, int16_t irev, int16_t isho, int16_t nid, const int16_t* mida);
VGK_API int16_t C_V2_migtrv(int16_t* num, int16_t* mnoa);
VGK_API void C_V2_gettrv(uint16_t* list, uint16_t* view, uint16_t* which);
VGK_API void C_V2_settrv(const uint16_t* list, uint16_t view, uint16_t which);
VGK_API void C_V2_rsttrv(int16_t option);
VGK_API void C_V2_rstrvs();
VGK_API void C_V2_sttrvs(int16_t i1, int16_t i2, int16_t i3, int16_t i4, int16_t i5, int16_t i6, int16_t i7, int16_t i8,
                         int16_t view);
VGK_API void C_V2_getvdt(int16_t* vord, V2PTR* vptr);
VGK_API void C_V2_activd(int16_t onoff, V2PTR dtl);
VGK_API void C_V2_nexte(V2PTR previous, V2PTR* next);
VGK_API void C_V2_nexte2(V2PTR previous, V2PTR* next);
VGK_API void C_V2_nextee(V2PTR previous, V2PTR* next);
VGK_API void C_V2_chkmwh(uint16_t container, uint16_t element);
VGK_API void C_V2_nextv(V2PTR view, V2PTR* next, char* identifier);
VGK_API void C_V2_vuid(int16_t option, char* identifier, V2PTR* view, int16_t* iret);
VGK_API void C_V2_dcheck(int16_t* number, V2PTR* detail, int16_t* err);

// Precision conversion (kernel/dwgfile/v2sgldbl.cpp).
VGK_API int16_t C_sgldbl_sgldbl(int16_t iopt, int16_t mno);

// Conversion to a version-3 model (kernel/dwgfile/v2cvt.cpp, v2elm.cpp).
VGK_API int32_t C_cvt_v2v3(int32_t iopt, int32_t* v2mno, int32_t* v3mno);
VGK_API int32_t C_cvt_ptr(int32_t iopt, int32_t hp);

// The version-2 loader (kernel/dwgfile/v2load.cpp).
VGK_API int32_t C_V2_miload(int32_t type, const char* host, const char* vol, const char* group, const char* user,
                            const char* dwgid, int32_t* mno);
VGK_API int16_t C_V2_drmfck2(const uint8_t* flags);
VGK_API int16_t C_V2_drmfck3(const uint8_t* flags, const uint8_t* spare, const uint16_t* lengths);

struct DITSV_V2_BLOCK {  // the legacy instance transform stack
  int16_t ditolv, ditomx, ditcol;
};
VGK_API DITSV_V2_BLOCK DITSV_V2;
