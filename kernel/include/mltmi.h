// The model table and model images.
//
// Every drawing the kernel works on is a model image: a header area and a
// data area of 32-bit words (int32_t), plus a per-model record MIMGR and a
// copy of the drawing-management record DRMCM. The table MD holds up to
// 1000 of them. One model is current (all element operations address it
// through the word views MD4H/MD2H/MD4D/MD2D) and one is active (new elements
// go there).
//
// Global blocks (C linkage, defined in kernel/elements/globals.cpp):
//
//   MD      the table. Model number m (1..1000) uses MD.mddir[m-1]; m is
//           valid when 1 <= m <= MD.mdmax and mddir[m-1].use != 0.
//           mddir[m-1].h / .d are the areas: .data points at word 1, .len
//           is the allocated size in words. MD.cmno / MD.amno are the
//           current / active model (0 = none).
//   MODEL   the counters of the current model: mdatao (next free data word),
//           mfree (head of the free-header list), munint (next never-used
//           header pointer), mcurv/mcurd/mcurp/curaxp/stoelm_ph (current view,
//           detail, part holder, axis, store owner in parts mode), mname (last
//           name), mhamax/mdamax (limits in words, 0 = none) and mhasiz/mdasiz
//           (allocated words). C_mltmi_micrnt saves these into the model's
//           MIMGR and loads the next model's; mtravs/mwhich/travsv/mlist are
//           the walk's and stay with the process.
//   MD4H, MD2H, MD4D, MD2D
//           the word views of the current model (see elmstore.h for the
//           accessors). They are re-pointed on every switch and every growth;
//           when no model is current they are empty (base null, len 0), so a
//           stale view never addresses freed memory.
//   MIMG1   the model traversal list settings (tropt, trrev, trsho, trmid).
//   Ole_ObjectData  per-model embedded-object storage name (entry m-1).
//
// Invariants while a model is current (cmno != 0):
//   1. MD4H.base == mddir[cmno-1].h.data, MD4H.len == h.len == MODEL.mhasiz;
//      likewise for the data area; MD2x.len is twice MD4x.len.
//   2. 1 <= MODEL.munint, munint % 12 == 1, munint - 1 <= MODEL.mhasiz;
//      1 <= MODEL.mdatao <= MODEL.mdasiz + 1 (set by initm or the loader).
// Status: 0 success, 1 invalid model number unless a function says otherwise.
#pragma once
#include "vgk_types.h"
#include "drmcm.h"

// A growable word area.
struct _INDEX {
  uint32_t len;   // size in 32-bit words
  int32_t* data;  // word 1 is data[0]
};

// The per-model record (in-memory only; pointers are host pointers).
struct MIMGR {
  int32_t mid, gid, show, prty, colr, udf, rname, lock;
  int32_t mdatao, mfree, munint, mcurv, mcurd, mcurp, mname, curaxp, stoelm_ph;
  int32_t mhamax, mdamax, mhasiz, mdasiz;
  int32_t v2_sgldbl;
  int32_t v2_numint, v2_smdatao[2], v2_mdatao[2];
  int32_t v2_mdlver[3];
  int32_t dwgsz, dmnsz, aplsz;
  int32_t time[6];
  char s_flag;
  char passwd[8];
  int32_t pvi_height, pvi_width, pvi_depth, pvi_auto;
  uint8_t* pvi_data;  // owned by the model, freed at close
  double pvi_win[4];
  int32_t imp_size;
  uint8_t* imp_data;  // owned by the model, freed at close when imp_size != 0
  void* RootStorage;  // structured storage of an embedded object (not owned)
  char ssdfilename[20];
};

struct _DIR {
  int32_t use;  // 1 open, 0 free
  _INDEX h;     // header area
  _INDEX d;     // data area
  MIMGR* mimgr;
  DRMCM_REC* drmcm;
};

struct MD_BLOCK {
  int32_t mdmax;  // high-water mark of slots in use; 1000 at load
  int32_t mdcnt;  // open models
  int32_t cmno;   // current model, 0 = none
  int32_t amno;   // active model, 0 = none
  int32_t umno;   // first model opened into an empty table
  _DIR mddir[1000];
  char fname[256];
};
VGK_API MD_BLOCK MD;

struct MODEL_BLOCK {
  int32_t mcurho, mcurdo;
  int32_t mdatao;     // next free data word (1-based)
  int32_t mfree;      // head of the free-header list; == munint when empty
  int32_t munint;     // next never-used header pointer (12k+1)
  int32_t mcurv;      // current view (header pointer)
  int32_t mcurd;      // current detail, 0 = none
  int32_t mtravs[8];  // walk class order; first 0 ends it
  int32_t mwhich;     // 1-based position in mtravs
  int32_t mname;      // last element name given out
  int32_t mlist;      // class of the new-element walk
  int32_t mhamax, mdamax;  // area limits in words, 0 = none
  int32_t travsv;     // walks continue through all views
  int32_t curaxp;     // current axis element
  int32_t rmhmax, rmdmax, vtype, vadrs;
  int32_t mcurp;      // current part holder
  int32_t stoelm_ph;  // store owner in parts mode
  int32_t NOT_USE1, save_mdatao;
  int32_t mhasiz, mdasiz;  // allocated words of the areas
  int32_t image_exist;
};
VGK_API MODEL_BLOCK MODEL;

// Word views of the current model. Word i (1-based) of MD4H is
// MD4H.base[i-1]; half-word j of MD2H is the low (odd j) or high (even j)
// 16 bits of word (j+1)/2, whatever the host byte order. Use the accessors of
// elmstore.h, never the base pointers minus one.
struct VGK_WORDVIEW {
  int32_t* base;  // word 1, null when no model is current
  int32_t len;    // words (MD4x) or half-words (MD2x)
};
VGK_API VGK_WORDVIEW MD4H, MD2H, MD4D, MD2D;

struct MIMG1_BLOCK {
  int32_t tmpmno;
  int32_t tropt;  // 0 explicit list, 1 active, 2 group, 3 current, 4 group unlocked
  int32_t trrev;  // non-zero: descending priority
  int32_t trsho;  // show filter; 2 = any
  int32_t trnid;  // entries of trmid
  int32_t trmid[1000];
  int32_t mhamax, mdamax;  // limits handed to models opened by the loader
  char drmcm_save[1000];
  int32_t drmno;
};
VGK_API MIMG1_BLOCK MIMG1;

struct objdata {
  void* RootStorage;
  char ssdfilename[20];
};
VGK_API objdata Ole_ObjectData[1001];

// Opening, closing, switching.
VGK_API int32_t C_mltmi_miopen(int32_t hmax, int32_t dmax);
// The element reads of the note renderer, which C_mltmi_miopen sets
// (SSR_ssr7_SetElementReads).
struct SSR_ELEMENT_READS;
VGK_API const SSR_ELEMENT_READS* vgk_note_reads();
VGK_API int32_t C_mltmi_miclos(int32_t mno);
VGK_API int32_t C_mltmi_micrnt(int32_t mno);
VGK_API int32_t C_mltmi_miactv(int32_t mno);
VGK_API int32_t C_mltmi_micsav(int32_t opt, int32_t mno);
VGK_API int32_t C_mltmi_miexp(int32_t mno, int32_t opt, int32_t size);
// As C_mltmi_miexp, but the new words below index `written` are left as
// they come: the caller fills them (a read of the file) before anything
// reads them.
VGK_API int32_t vgk_area_grow_unfilled(int32_t mno, int32_t opt, int32_t size, int32_t written);
// Exchanges area opt (0 header, 1 data) of model mno with the area of *len
// words at *data (kernel allocation, or null and 0): the model owns the
// given area, the caller the model's former one. 0, or 1 for an invalid
// model or opt.
VGK_API int32_t C_mltmi_miswap(int32_t mno, int32_t opt, int32_t** data, uint32_t* len);

// Attributes and record fields.
VGK_API int32_t C_mltmi_miattr(int32_t mno, int32_t type, int32_t val);
VGK_API int32_t C_mltmi_miqatr(int32_t mno, int32_t type);
VGK_API int32_t C_mltmi_mifind(int32_t mid);
VGK_API int32_t C_mltmi_mistim(int32_t mno, const int32_t* time);
VGK_API int32_t C_mltmi_miqtim(int32_t mno, int32_t* time);
VGK_API int32_t C_mltmi_mispwd(int32_t mno, const char* passwd);
VGK_API int32_t C_mltmi_miqpwd(int32_t mno, char* passwd);
VGK_API int32_t C_mltmi_missec(int32_t mno, int32_t s_flag);
VGK_API int32_t C_mltmi_miinf2(int32_t mno, int32_t type, const int32_t* val);
VGK_API int32_t C_mltmi_dwsiz(int32_t opt, int32_t mno, int32_t* dwgsz, int32_t* dmnsz, int32_t* aplsz);
VGK_API void* C_mltmi_stgget(int32_t mno);
VGK_API int32_t C_mltmi_ssdset(int32_t mno, char* filename);

// Model traversal list.
VGK_API int32_t C_mltmi_miinit();
VGK_API int32_t C_mltmi_mitrvs(int32_t opt, int32_t rev, int32_t sho);
VGK_API int32_t C_mltmi_mitrve(int32_t n, const int32_t* mary);
VGK_API int32_t C_mltmi_migtrv(int32_t* mary);
VGK_API int32_t C_mltmi_mistrv(int32_t opt);

// Drawing-management record of a model: opt 0 get, 1 set; 1 for another opt.
VGK_API int32_t C_mltmi_drmatr(int32_t opt, int32_t mno, char* pnfn, int32_t* dwgtyp, char* stat, char* txtdy3);
VGK_API int32_t C_mltmi_drmflg(int32_t opt, int32_t mno, char* flag);
VGK_API int32_t C_mltmi_drmtxt(int32_t opt, int32_t mno, char* text);
VGK_API int32_t C_mltmi_drmsec(int32_t opt, int32_t mno, char* flag, char* passwd);
VGK_API int32_t C_mltmi_drmplt(int32_t opt, int32_t mno, int32_t* flgs, char* label, double* data, char* form);
VGK_API int32_t C_mltmi_drmlog(int32_t opt, int32_t mno, int32_t type, char* user, char* time, char* year, char* apid);

// True when m names an open model.
VGK_API int32_t vgk_model_valid(int32_t mno);
// The content serial of model slot mno: a number no other content of any
// slot has had in this process, new whenever the slot is opened, closed,
// emptied (C_mgcrt_initm) or given other areas (C_mltmi_miswap). A pass
// that remembers something of a model keys it by this (0 for no model).
VGK_API uint32_t vgk_model_serial(int32_t mno);
// Gives model slot mno a new content serial.
VGK_API void vgk_model_renew_serial(int32_t mno);
