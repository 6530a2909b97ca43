// Cell chains and position tables of the model slots (defined in
// kernel/entity/globals.cpp, kept by kernel/entity/cel.cpp). Position
// table entry k belongs to header pointer 12k+1 and holds its 1-based
// position in its list (0 = never set).
#pragma once
#include "entity_svc.h"
#include "neighbour_svc.h"

struct AVW_DEF_ADMCELL {
  AVW_DEF_ADMCELL* prev;
  AVW_DEF_ADMCELL* next;
  avw_def_adminf inf;
};
struct DTL_DEF_ADMCELL {
  DTL_DEF_ADMCELL* prev;
  DTL_DEF_ADMCELL* next;
  dtl_def_adminf inf;
};

struct AVWCHK_ENTRY {
  AVW_DEF_ADMCELL* cell_head;
};
struct DTLCHK_ENTRY {
  int32_t nreq[2], dtcnt, dtuse;
  DTL_DEF_ADMCELL* cell_head;
};
struct AVWDTL_ENTRY {
  int32_t* table;
  int32_t table_cnt;
};

VGK_API AVWCHK_ENTRY AVWCHK[1000];
VGK_API DTLCHK_ENTRY DTLCHK[1000];
VGK_API AVWDTL_ENTRY AVWDTL[1000];


// Check cells of a transfer: one contiguous array (CELCHK.cell_head) of
// celcnt records.
struct cel_def_bfinf {
  int32_t head_stblk, head_strec, head_enblk, head_enrec;
  int32_t data_stblk, data_strec, data_enblk, data_enrec;
};
struct cel_def_chkinf {
  int32_t ptr, ptr_work, gt, sgt, dit_cnt;
  char name[12];
  int32_t partsinf_use;
  parts_adta_data partsinf;
  cel_def_bfinf bfinf;
  int32_t shared_ptr;
};
struct CEL_DEF_CHKCELL {
  CEL_DEF_CHKCELL* prev;  // not set by the cell index
  CEL_DEF_CHKCELL* next;
  cel_def_chkinf chkinf;
};
struct CELCHK_BLOCK {
  CEL_DEF_CHKCELL* cell_head;
  int32_t celcnt;
};
VGK_API CELCHK_BLOCK CELCHK;

VGK_API int32_t C_cel_mkavcel(int32_t mno);
VGK_API int32_t C_cel_mkdtcel(int32_t mno);
VGK_API int32_t C_cel_mkpaidx(int32_t mno);
VGK_API int32_t C_cel_fravall(int32_t mno);
VGK_API int32_t C_cel_frdtall(int32_t mno);
VGK_API int32_t C_cel_fravdt(int32_t mno);
VGK_API int32_t C_cel_alavcel(int32_t n, AVW_DEF_ADMCELL** cell);
VGK_API int32_t C_cel_aldtcel(int32_t n, DTL_DEF_ADMCELL** cell);
VGK_API void C_cel_fravcel(int32_t opt, AVW_DEF_ADMCELL* cell);
VGK_API void C_cel_frdtcel(int32_t opt, DTL_DEF_ADMCELL* cell);
VGK_API int32_t C_cel_qrdtnst(int32_t flags);
VGK_API int32_t C_cel_ckdtnst(int32_t type, int32_t n);
VGK_API int32_t C_cel_ckdtcnt(int32_t flags, int32_t n);
VGK_API int32_t C_cel_gtcelcnt(int32_t* count);
VGK_API int32_t C_cel_alcelcel(int32_t n);
VGK_API int32_t C_cel_adcelinf(int32_t index, const cel_def_chkinf* rec);
VGK_API int32_t C_cel_edcelinf(int32_t type, int32_t index, cel_def_chkinf* rec);
VGK_API void C_cel_clcelinf(int32_t flags, cel_def_chkinf* chkinf);
VGK_API void C_cel_cpcelinf(int32_t flags, const cel_def_chkinf* src, cel_def_chkinf* dst);
VGK_API void C_cel_frcelcel(int32_t ignored, CEL_DEF_CHKCELL* cells);
VGK_API void C_cel_frcelall();

// ---- reference nesting check (kernel/entity/menest.cpp) ----------------------------
// Walks owner vdp_ptr (vord 0 a view, 1 a detail or part holder) and the
// owners it references (iopt_mask bit 0 detail references, bit 1 parts),
// one check cell each; ndt cells, nreq {elements, data words}, nest_cnt the
// deepest nesting + 1. 0, or 212 when a cell cannot be stored.
VGK_API int32_t C_meqry_dtpchk(int32_t iopt_mask, int32_t vord, ELMPTR vdp_ptr, int32_t* ndt, int32_t* nreq,
                               int32_t* nest_cnt);
// The check-cell record of an owner (dit_cnt left 0).
VGK_API void C_struct_cel(ELMPTR vdp_ptr, cel_def_chkinf* check_inf);

