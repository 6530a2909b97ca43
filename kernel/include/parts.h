// Parts: a part is a part element (2003, placed in a view, detail, symbol
// group or another part's holder) and its part holder (3410, a directory
// element owning the part's elements in eight class chains, entered in the
// model's parts list 3400). Descriptive records hang on the holder's data2
// block. Defined in kernel/dimsym/parts_*.cpp; the parts-mode switches
// (PARTSC1) live with the parts-mode permission in kernel/entity/parts.cpp.
//
// Statuses: 0 success; 1 bad pointer or element; 10 bad option; 11 nesting
// too deep; 21 not a part element; 22 not a part holder; 25 not inside a
// part; 100 a store failed; 212 no memory.
#pragma once
#include "elmstore.h"
#include "neighbour_svc.h"
#include <cstdio>

// Part element payload words; holder payload words.
enum : int32_t {
  PA_AXIS = 0,      // five doubles x, y, cos, sin, scale
  PA_MIRROR = 10,   // 1 when placed mirrored
  PA_HOLDER = 11,   // header pointer of the holder
  PA_WORDS = 12,
  PH_CURAXIS = 24,  // current axis element
  PH_POINT = 25,
  PH_REFCOUNT = 26, // part elements referring to this holder
  PH_PARAM = 27,    // parametric element 3131
  PH_CONTOUR = 28,  // contour element 3130
  PH_OWNAXIS = 29,  // the part's own axis element
  PH_PART = 30,     // the part element placing this holder
  PH_WORDS = 31,
  REF_DETAIL_SUBTYPE = 100,  // a detail holding reference-part contents
  REF_PART_KIND = 30,
};

// Additional-data record ids of a part holder.
enum : int32_t {
  PREC_ID = 5040, PREC_Z = 5041, PREC_DESC = 5042, PREC_SW = 5043, PREC_INDX = 5044,
  PREC_LIB = 5045, PREC_LINK1 = 5046, PREC_LINK2 = 5047, PREC_MIRAXIS = 5048,
};

// Mask bits of parts_adta_data items.
enum : int32_t {
  PMASK_ID = 0x1, PMASK_DESC = 0x2, PMASK_Z = 0x4, PMASK_SW = 0x8, PMASK_INDX = 0x10,
  PMASK_LIB = 0x20, PMASK_LINK1 = 0x80, PMASK_LINK2 = 0x100, PMASK_MIRAXIS = 0x200,
};

// ---- global blocks ----------------------------------------------------------------

struct chain_list;
struct PARTSC3_BLOCK {
  int32_t win_name, sort_order, Dummy0;
  char view[8];
  int32_t mask;
  void* func;
  chain_list* head[20];  // area lists
  int32_t mode_batch, Dummy1, Dummy2, Dummy3, Dummy4, Dummy5;
  FILE* items_fh;
  int32_t items_max_level, items_cnt;
  char items_dsp[30][26000];
  char items_dat[30][360];
  int32_t chklkf, def_dwg_id, import_model_no, local_flg;
  char import_vol[5], import_group[5], import_user[256], import_dwgid[21];
};
VGK_API PARTSC3_BLOCK PARTSC3;

struct PARTSCOM_BLOCK {
  int32_t ref_count;  // limit of shown top reference parts
  char separator;
  int32_t org_read;
};
VGK_API PARTSCOM_BLOCK PARTSCOM;

// ---- area lists ----------------------------------------------------------------------

struct parts {
  int32_t header_ptr;  // holder or detail; 0 = unused node
  int32_t count;       // direct children collected under this node
  int32_t level;       // 0 the start container
  int32_t flag, reserve1, reserve2;
  char dwg_id[40];
  struct parts_id parts_id;
  parts_lib_data parts_lib;
};
struct chain_list {
  chain_list* prev;
  chain_list* prev2;
  parts data;
  chain_list* next;
  chain_list* next2;
};

VGK_API chain_list* C_parts_gethead(int32_t head_no);
VGK_API int32_t C_parts_sethead(int32_t head_no, chain_list* head);
VGK_API int32_t C_parts_getarea(chain_list** memory_area);
VGK_API void C_parts_clrarea(int32_t iopt_mask);
VGK_API void C_parts_clrarea_clrhead(int32_t head_no);
VGK_API int32_t C_parts_cpchain(int32_t head_no1, int32_t head_no2);
VGK_API void C_parts_chgorder(int32_t head_no);
VGK_API int32_t C_parts_gtnestpa(int32_t iopt, int32_t head_no, ELMPTR cur_ptr, int32_t get_level);
VGK_API int32_t C_parts_gtnestp2(int32_t iopt, int32_t model_no, int32_t get_level);
VGK_API int32_t C_parts_cknestpa(ELMPTR vdp_ptr, int32_t nest_cnt);
VGK_API int32_t C_parts_gttoppa(ELMPTR parts_ptr, ELMPTR* top_ptr);
// The nearest linked holder enclosing an element: 1 and the holder, or 0
// and {0, 0} when the climb leaves the parts first.
VGK_API int32_t C_parts_gtplnkph(ELMPTR lpart_ptr, ELMPTR* p_lnk_h_ptr);
VGK_API int32_t C_parts_gtactpa(ELMPTR* parts_ptr);
VGK_API int32_t C_parts_gtactph(ELMPTR* parts_h_ptr);
VGK_API int32_t C_parts_clrcelpa(ELMPTR parts_ptr, int32_t head_no);

// Volume check of a linked drawing's volume-table row `vol`: bit 0x10000
// the row's store kind (0x1 store volumes, 0x2 directory volumes; host
// and directory text into hnm, at least 32 bytes, and vnm, at least 1,024
// bytes), 0x20000 the volume check, 0x40000 the drawing file type of the
// drive named by vnm at host hnm. 0, 2001 refused, 2006 wrong file type.
VGK_API int32_t C_parts_dwghtvol(int32_t opt, int32_t vol, char* hnm, char* vnm);

// ---- element checks ---------------------------------------------------------------------

VGK_API int32_t C_parts_ckpakind(ELMPTR parts_ptr, int32_t* parts_kind);
VGK_API int32_t C_parts_ckphkind(ELMPTR parts_h_ptr, int32_t* parts_h_kind);
VGK_API int32_t C_parts_ckpaptr(ELMPTR check_ptr, ELMPTR* parts_h_ptr);
VGK_API int32_t C_parts_ckphptr(ELMPTR check_ptr, ELMPTR* parts_ptr);
VGK_API int32_t C_parts_ckphclas(ELMPTR parts_h_ptr);
VGK_API int32_t C_parts_ckmarkp2(ELMPTR parts_ptr);
VGK_API int32_t C_parts_ckdecprt(ELMPTR check_part);
VGK_API int32_t C_parts_cktoprp(ELMPTR ref_parts_ptr);
VGK_API int32_t C_parts_ckshared(ELMPTR parts_ptr);
// Whether an element lies directly in a part holder: 0 with the holder and
// its part element, 25 when its owner is no part holder (parts_h_ptr still
// names the owner), 1 for a bad pointer.
VGK_API int32_t C_parts_ckinprt2(ELMPTR check_ptr, ELMPTR* parts_ptr, ELMPTR* parts_h_ptr);
VGK_API int32_t C_parts_spaceid(int32_t iopt_mask, const parts_id* id);
VGK_API int32_t C_parts_spacedsc(const parts_desc_data* desc);
VGK_API int32_t C_parts_sameid(int32_t iopt_mask, const parts_id* id, const parts_id* comp);

// ---- part walker -------------------------------------------------------------------------

VGK_API int32_t C_parts_chkshopa(ELMPTR parts_ptr);
VGK_API int32_t C_parts_gtnxpart(int32_t iopt, int32_t iopt2, ELMPTR vdp_ptr, ELMPTR* nxt_parts_ptr,
                                 ELMPTR* nxt_parts_h_ptr);

// ---- creation ----------------------------------------------------------------------------

VGK_API int32_t C_parts_createph(int32_t iopt, int32_t sub_type, const double* axis, ELMPTR* parts_header_ptr);
VGK_API int32_t C_parts_createp(int32_t sub_type, ELMPTR parts_h_ptr, ELMPTR vdp_ptr, const double* axis,
                                ELMPTR* new_parts_ptr);
VGK_API int32_t C_parts_createrd(ELMPTR* ref_detail_ptr);

// ---- part data ------------------------------------------------------------------------------

VGK_API int32_t C_parts_gtcontsw(ELMPTR parts_ptr, int32_t* parts_sw);
VGK_API int32_t C_parts_stcontsw(ELMPTR parts_ptr, int32_t parts_sw);
VGK_API int32_t C_parts_strefidx(ELMPTR parts_ptr, parts_indx indx);
VGK_API int32_t C_parts_gtrefidx(ELMPTR parts_ptr, parts_indx* indx);
VGK_API int32_t C_parts_stlibnam(ELMPTR parts_ptr, parts_lib_data lib_data);
VGK_API int32_t C_parts_gtlibnam(ELMPTR parts_ptr, parts_lib_data* lib_data);
VGK_API int32_t C_parts_stlnk1dt(ELMPTR link_parts, parts_link1_inf inf);
VGK_API int32_t C_parts_gtlnk1dt(ELMPTR link_parts, parts_link1_inf* inf);
VGK_API int32_t C_parts_stlnk2dt(ELMPTR link_parts, parts_link2_inf inf, int32_t hidden_count,
                                 const part_hidden_inf* hidden);
VGK_API int32_t C_parts_gtlnk2dt(ELMPTR link_parts, parts_link2_inf* inf);
VGK_API int32_t C_parts_gthidtyp(ELMPTR link_parts, int32_t request_cnt, int32_t skip_cnt,
                                 part_hidden_inf** hidden, int32_t* get_cnt);
VGK_API void C_parts_gthidtyp_free();
VGK_API int32_t C_parts_gtmirax(ELMPTR parts_ptr, double* miraxis);
VGK_API int32_t C_parts_setadta(int32_t iopt_mask, ELMPTR parts_h_ptr, parts_adta_data parts_adta,
                                int32_t* oopt_mask);

// ---- ids and descriptors ------------------------------------------------------------------

VGK_API int32_t C_parts_gtpartid(int32_t iopt_mask, ELMPTR parts_ptr, parts_id* id);
VGK_API int32_t C_parts_stpartid(int32_t iopt_mask, ELMPTR parts_ptr, parts_id id);
VGK_API int32_t C_parts_gtdesc(int32_t iopt, ELMPTR parts_ptr, parts_desc_data* desc);
VGK_API int32_t C_parts_gtdesc_getdesc(ELMPTR parts_ptr, parts_desc_data* desc);
VGK_API int32_t C_parts_stdesc(int32_t iopt, ELMPTR parts_ptr, parts_desc_data desc);
VGK_API int32_t C_parts_stdesc_setdesc(ELMPTR parts_ptr, const parts_desc_data* desc);
VGK_API int32_t C_parts_stdesc_stlnkdsc(ELMPTR parts_ptr, const parts_desc_data* desc);
VGK_API int32_t C_parts_movedesc(ELMPTR parts_ptr);
VGK_API int32_t C_parts_gtsameid(int32_t iopt_mask, int32_t get_no, parts_id id, parts_lib_data lib,
                                 ELMPTR* parts_ptr);

// ---- erase ----------------------------------------------------------------------------------

VGK_API int32_t C_parts_erasepa(int32_t iopt, ELMPTR parts_ptr);
VGK_API void C_parts_eraseph(int32_t iopt, ELMPTR parts_h_ptr);
VGK_API void C_parts_eraserd(ELMPTR detail_ptr);
// Erasures of many holders in a row: from C_parts_unlistbatch(1) to the
// matching C_parts_unlistbatch(0) (calls nest) a released holder's slot of
// the parts list is only emptied; the last close takes the emptied slots
// out in one pass, the later slots moving down and their ordinals
// following, which leaves the list as the erasures one by one would have,
// at the cost of one pass over the list and not one per holder. Meanwhile
// the list holds those empty slots, so a caller reads nothing of it between
// (a holder's creation and the parts walk, C_meqry_nextp, take the emptied
// slots out first).
VGK_API void C_parts_unlistbatch(int32_t open);
// Takes out at once the slots emptied by an open batch (the batch stays open).
VGK_API void C_parts_unlistnow();
// C_parts_unlistbatch for the length of a scope.
class PartsUnlistBatch {
 public:
  PartsUnlistBatch() { C_parts_unlistbatch(1); }
  ~PartsUnlistBatch() { C_parts_unlistbatch(0); }
  PartsUnlistBatch(const PartsUnlistBatch&) = delete;
  PartsUnlistBatch& operator=(const PartsUnlistBatch&) = delete;
};

// ---- mirror and move ------------------------------------------------------------------------

VGK_API int32_t C_parts_flippa_movepart(const double* mir_axis, int32_t mirrorflg, ELMPTR holder);
VGK_API void C_parts_flipcnt(ELMPTR cont_ptr, const double* mir_axis);
VGK_API int32_t C_parts_translpa_movepart(const double* old_axis, const double* new_axis, ELMPTR holder);
