// Groups: the four groups of a model, the temporary group and the
// sub-temporary group, the stretch table, and the group view modes.
// Defined in kernel/entity/group.cpp (functions) and
// kernel/entity/globals.cpp (blocks).
//
// Element number of header pointer hp: e = (hp - 1) / 12 + 1; hp = 12e - 11.
//
// Bit mode: membership lives in bit pages of 6400 elements each (page p
// covers elements 6400p+1 .. 6400(p+1)); element e is bit d = (e-1) % 6400
// of its page, word d / 32, value bit 31 - d % 32 (counted from the most
// significant bit). GPLIST.top_ptr is page 0; more pages hang from its
// `next`. Membership of group n is also status bit 16 + n of the element.
//
// List mode (overlay-layer mode, C_ovut2_layerfg() non-zero): the temporary
// and sub-temporary groups are element-pointer lists in nodes of 400
// entries; position k (1-based) is entry (k-1) % 400 of node (k-1) / 400;
// a removed entry is {0, 0}.
//
// Beside the exported chains the group code keeps an index of pages and
// nodes and a membership index of each list, so a membership test or
// update is constant time and adding or walking n elements is linear.
#pragma once
#include "elmstore.h"

struct group_list {
  group_list* prev;
  int32_t bit_box[4][200];    // groups 1 to 4
  int32_t temp_bit[200];      // the temporary group
  int32_t sub_temp_bit[200];  // the sub-temporary group
  group_list* next;
};

struct layer_tmp {
  layer_tmp* prev;
  int32_t elmptr[400][2];      // temporary list entries {model, header pointer}
  int32_t sub_elmptr[400][2];  // sub-temporary list entries
  layer_tmp* next;
};

struct GPLIST_BLOCK {
  group_list top_ptr;  // page 0
  struct {
    layer_tmp* head;
    layer_tmp* rear;
  } layer_ctl;
};
VGK_API GPLIST_BLOCK GPLIST;

struct GPCOM2_BLOCK {
  int32_t list_count;                   // pages in the chain; 1 at load
  int32_t start_bit[4], last_bit[4];    // lowest, highest element of groups 1-4 (0 empty)
  int32_t cur_group;                    // current group 1..4
  int32_t tmp_start_bit, tmp_last_bit;  // range of the temporary group
  int32_t group_count[4];               // members of groups 1-4
  int32_t tmpgp_count;                  // members of the temporary group
  int32_t group_list_flag;              // 1: temporary changes also change the current group
  int32_t tmp_curgrp;                   // the group the temporary group was copied from
  int32_t grpprg;                       // 1 while a group operation runs that an initialisation aborts
  int32_t sbtmp_start_bit, sbtmp_last_bit, sbtmp_count;
  int32_t fk_sho_group;  // 1 while groups are shown: the temporary group is not rebuilt
  int32_t irp_menu;      // with fk_sho_group 1: adding to the temporary group is blocked
  int32_t fit_menu;
  int32_t sbtmp_mdlno, tmp_mdlno;  // model of the sub-temporary and temporary group
  int32_t layer_tmp_flag;
  int32_t layer_tmp_start, layer_tmp_last, layer_tmp_count;
  int32_t layer_sbtmp_count, layer_sbtmp_start, layer_sbtmp_last;
  int32_t mdl_cur_group[1001];  // current group per model number (entry 0 unused)
};
VGK_API GPCOM2_BLOCK GPCOM2;

// Group and display state of the drafting session.
struct GPCOM_BLOCK {
  double tscale[2];
  char aplnam[8];
  int32_t drug_status, drug_display, mirror, trap_mode;
  int32_t group_mode[1000][4];  // view mode per model slot and group (0 or 1)
  int32_t layer_gp_vu_mode;     // the view mode in overlay-layer mode
  int32_t save_units;
  int32_t strch;     // cleared when the stretch table is reset
  int32_t repeat;
  int32_t dmvl_fix;
};
VGK_API GPCOM_BLOCK GPCOM;

// The stretch table, filled by the library's callers; only C_group_intstr
// reads and resets it here.
struct STRTBL_BLOCK {
  ELMPTR pointer[200];
  int32_t crc_pointer[200];  // header pointers in the active model
  int32_t position[200];
  int32_t current_id, max_id;
  int32_t scnd[200];
  ELMPTR idcp[200];
  ELMPTR pointer_rb[200];
  int32_t position_rb[200];
  int32_t current_id_rb, max_id_rb;
  int32_t scnd_rb[200];
  ELMPTR idcp_rb[200];
};
VGK_API STRTBL_BLOCK STRTBL;

// Statuses: 0 done; 50 no memory for a page or list node.
enum : int32_t { VGK_GROUP_NOMEM = 50 };

// Pages and lists.
VGK_API int32_t C_group_chkgpcnt(int32_t elmnum);
VGK_API int32_t C_group_gtareagp(group_list* memory_area);
VGK_API int32_t C_group_makgpbit(int32_t elmnum);
VGK_API int32_t C_group_lymaklst();
VGK_API void C_group_clrgplst();
VGK_API int32_t C_group_chggpmdl();
VGK_API void C_group_cpymdbit();

// Temporary group.
VGK_API void C_group_addtmp(ELMPTR ptr);
VGK_API int32_t C_group_addgpbit(ELMPTR elmptr);
VGK_API void C_group_deltmp(ELMPTR ptr);
VGK_API void C_group_delgpbit(ELMPTR elmptr);
VGK_API int32_t C_group_aldeltmp(ELMPTR ptr);
VGK_API int32_t C_group_chkgrp(ELMPTR elmptr);
VGK_API void C_group_nxttmp(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_group_cltmplst();
VGK_API void C_group_cptmpbit();
VGK_API void C_group_inttmp();
VGK_API int32_t C_group_intstr();

// Sub-temporary group.
VGK_API void C_group_sbaddtmp(ELMPTR ptr);
VGK_API int32_t C_group_sbaddgpb(ELMPTR elmptr);
VGK_API int32_t C_group_sbchkgpb(ELMPTR elmptr);
VGK_API void C_group_sbnxttmp(ELMPTR ptr1, ELMPTR* ptr2);
VGK_API void C_group_sbnxtmp2(ELMPTR ptr1, ELMPTR* ptr2);

// Current group and its view mode.
VGK_API int32_t C_group_setgrpmd(int32_t mode, int32_t group_number);
VGK_API int32_t C_group_grpvumod();
VGK_API int32_t C_group_chkgrpmd();
VGK_API void C_group_chktmp(int32_t* iret);
VGK_API void C_group_clrgpbit();
VGK_API void C_group_abtcurgp();
VGK_API void C_group_grpabt();
VGK_API void C_group_valide(int32_t iopt, ELMPTR elmptr, const int32_t* elmtyp, ELMPTR* parptr, int32_t* iret);

