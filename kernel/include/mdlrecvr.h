// Repairs of a freshly loaded model image (model recovery, pattern recovery,
// element repairs), the compatibility flags of the drawing header record and
// the colour tables (colour state of the model in use, the colour-table
// file). Defined in kernel/entity/ (mdlrecvr.cpp, patrecvr.cpp, cmpat.cpp,
// mltcl.cpp).
#pragma once
#include "elmstore.h"
#include "hdrlist.h"

// ---- recovery after load (current model, made current and active) ----------
VGK_API int32_t C_merpl_mdlrecvr();
// The same, listing in header order the texts (1000) and attributes (3008),
// and the splines (15, any sub type) its element pass meets, for the text
// and spline conversions that follow the load, and the headers the load's
// dimension-type walk must visit: dimension groups of a fine type
// (3015-3021), rasters (2005) and elements with the barrier bit set (any
// list may be null). 0 done (1 a width chain it could not mend), or
// VGK_RECOVERY_NO_MEMORY: memory ran out before or in its pass, and the
// model is not repaired (or half so).
inline constexpr int32_t VGK_RECOVERY_NO_MEMORY = 2;
VGK_API int32_t vgk_merpl_mdlrecvr_listing(VgkHeaderList* texts, VgkHeaderList* splines,
                                           VgkHeaderList* dim_walk = nullptr);
VGK_API int32_t check_chain(int32_t vdp_ptr);
VGK_API void C_mdlrecvr_rstsgt(int32_t hp);
VGK_API void C_mdlrecvr_rstsgt_part(int32_t hp, int32_t* cpy_linkp_exist, int32_t* org_linkp_exist);
VGK_API void C_mdlrecvr_delhide(int32_t hp);
VGK_API void C_mdlrecvr_rstxtdt2(int32_t hp);
VGK_API int32_t C_mdlrecvr_cktextid(int32_t id);
VGK_API void C_merpl_deldmsdt();
VGK_API void del_gtsdta(int32_t hp);
VGK_API void C_delelm(int32_t hp);

// ---- compatibility flags ----------------------------------------------------
VGK_API int32_t C_cmpat_drmfck2(const char* dwgtyp, const char* flags);
VGK_API void C_cmpat_drmfck(char* flags);

// ---- colour tables ------------------------------------------------------------
struct _DT_VWCL {
  char ID[2];
  int16_t Color;
};
static_assert(sizeof(_DT_VWCL) == 4);

struct _DT_MLTCL {
  int32_t ModelNum;
  int32_t View;
  int32_t ViewMax;
  _DT_VWCL ViewCL[1000];
  int32_t Class;
  int32_t ClassCL[4];
  int32_t Overlay;
  int32_t Priority[3];
  int32_t ColorMap[129][3];
};
struct _DT_VGCOLTBL {
  int32_t TblNo;
  int32_t View;
  int32_t ViewMax;
  _DT_VWCL ViewCL[1000];
  int32_t Class;
  int32_t ClassCL[4];
  int32_t Overlay;
  int32_t OverlayCL[200];
  int32_t Priority[3];
  int32_t LineWeight;
  int32_t LineWeightCL[3];
  int32_t PointCL, GridCL;
  int32_t AddCL, DelCL, ChangeCL;
  int32_t ColorMap[129][3];
};
VGK_API _DT_MLTCL MLTCL;
VGK_API _DT_VGCOLTBL VGCOLTBL;

VGK_API int32_t CLM_mltcl_GetModelColor(int32_t modelnum);
VGK_API int32_t CLM_mltcl_SetModelColor(int32_t modelnum);
VGK_API int32_t CLM_mltcl_PutModelColor(int32_t modelnum);
VGK_API int32_t CLM_mltcl_QueryCurrentModel();
VGK_API int32_t CLM_mltcl_SetColorMap(int32_t number, const int32_t* rgb);
VGK_API int32_t CLM_mltcl_QueryColorMap(int32_t number, int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetDefault(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetHiLight(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetBackGround(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetSmartSelect(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetRubberBand(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetChildParts(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetNonActParts(const int32_t* rgb);
VGK_API int32_t CLM_mltcl_SetViewColor(int32_t number, const _DT_VWCL* vwcl_inf);
VGK_API int32_t CLM_mltcl_QueryViewColor(int32_t number, _DT_VWCL* vwcl_inf);
VGK_API int32_t CLM_mltcl_SetViewMax(int32_t number);
VGK_API int32_t CLM_mltcl_QueryViewMax();
VGK_API int32_t CLM_mltcl_SetClassColor(int32_t type, int32_t color);
VGK_API int32_t CLM_mltcl_SetPriority(int32_t first, int32_t second, int32_t third);
VGK_API int32_t CLM_mltcl_SetViewColorMode(int32_t mode);
VGK_API int32_t CLM_mltcl_SetClassColorMode(int32_t mode);
VGK_API int32_t CLM_mltcl_SetSystemEnv(int32_t mode);
VGK_API int32_t CLM_mltcl_QuerySystemEnv();
VGK_API int32_t CLM_mltcl_PutExpandColor();
VGK_API void CLM_mltcl_OldColorTable(int16_t* old_cltbl);
VGK_API int32_t CLM_mltcl_ConvertRGBValue(int32_t* rgb);
VGK_API int32_t C_flut_coltbut();
// The colour-table file (default "C:\VGRAPH\VGCOLOR.TBL").
VGK_API int32_t CLM_mltcl_GetVGCOLORTBL(int32_t tblno, int32_t status);
VGK_API int32_t CLM_mltcl_VGCOLTBLInit(int32_t status);
VGK_API int32_t CLM_mltcl_InitializeColor(int32_t tblno);
VGK_API int32_t CLM_mltcl_atoi(const char* cp, int32_t len);
