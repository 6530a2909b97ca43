// Overlay state: the overlay table OVLY (one record per member, index 0 the
// overlay drawing itself), the overlay bookkeeping FKOVY2 and the overlay
// modes FKOVY3. Blocks defined in kernel/entity/globals.cpp; functions in
// kernel/entity/ovut2.cpp.
#pragma once
#include "elmstore.h"

// One overlay record (13 words), as stored in the overlay element 3200.
struct _vgovrly {
  int16_t status;  // 9 free, 1 the active member
  int16_t prty, color, sho, plot, protect;
  char pnfn[40];   // member drawing name
};
static_assert(sizeof(_vgovrly) == 52, "overlay record is 13 words");

struct OVLY_BLOCK {
  _vgovrly FKOVY1[201];  // the name field is called chpnfn by the overlay code
};
VGK_API OVLY_BLOCK OVLY;

struct FKOVY2_BLOCK {
  int32_t maxovy, curidx, ovnum, list;
  int32_t overlay;  // non-zero while an overlay drawing is worked on
  int32_t maxcur, mincur;
  int32_t mno[201];  // model slot of each index; 0 none
  char papnfn[40];   // name of the overlay drawing
  int32_t alloc[201];
  int32_t shonum;
  int32_t purge[201];
  int32_t clmode;  // overlay colour mode
  int32_t lstpos;
};
VGK_API FKOVY2_BLOCK FKOVY2;

struct FKOVY3_BLOCK {
  int32_t plotdata;
  char vid[2];
  int32_t vid_save;
  int32_t layer_flag;  // layer work spans the member models
  int32_t fmode, save_fmode;
  // Overlay check and plot switches, set by the front end's reset for every
  // drawing (status_parent_file_flag 1, the others 0).
  int32_t drmchk_iopt, status_parent_file_flag, pltmode, plton, reset_fmd;
};
VGK_API FKOVY3_BLOCK FKOVY3;

VGK_API void C_ovut2_ovinitia();
VGK_API int32_t C_ovut2_ckovcolr();
VGK_API int32_t C_ovut2_layerfg();
VGK_API int32_t C_ovut2_flgovget(int32_t flag);
VGK_API int32_t C_ovut2_flgmemcall(int32_t flag);
VGK_API void C_ovut2_ovflmno2(int32_t* count, int32_t* mnos);
VGK_API void C_ovut2_lyupdate(int32_t opt);
VGK_API int32_t C_ovut2_lychkelm(ELMPTR ptr);
VGK_API int32_t C_ovut2_gtovpnfn(int32_t mno, char* name);
VGK_API int32_t C_ovut2_ovchkdrw(int32_t flags, int32_t k);
VGK_API int32_t C_ovut2_ovlyget(int32_t* num, int32_t* records);
VGK_API int32_t C_ovut2_getact(int32_t* index);
VGK_API int32_t C_ovut2_chkovmd(int32_t mno);
