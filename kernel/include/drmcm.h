// The drawing-management record DRMCM: 1000 bytes that a drawing file carries
// in front of its areas (the first 400 bytes are the file's header record)
// and that the data manager fills when a drawing is listed or opened.
//
// The global block DRMCM is the template of the current drawing; every open
// model keeps its own copy (MD.mddir[m-1].drmcm), made from the template at
// open and reached only through the C_mltmi_drm* accessors of mltmi.h.
// Byte offsets are fixed (they are the file layout); all multi-byte fields
// are in host order once the image has passed the file boundary.
#pragma once
#include "vgk_types.h"

struct DRMCM_REC {
  char usernm[8];        //   0
  char passwd[8];        //   8  C_mltmi_drmsec
  int32_t exisiz;        //  16
  char idxpfn[40];       //  20  C_mltmi_drmatr (drawing name)
  char dwgtyp[4];        //  60  C_mltmi_drmatr (version characters, one word)
  char idxflg[2];        //  64  [0] plot label (drmplt), [1] security flag (drmsec)
  char drmydm[2];        //  66  C_mltmi_drmatr (status field)
  char txtdy3[16];       //  68  68-79 drmatr text; 78,80,81 / 79,82,83 log app ids
  char txtar1[100];      //  84  C_mltmi_drmtxt (title)
  char txtusr[8];        // 184  C_mltmi_drmlog kind 0
  char txttim[4];        // 192
  char txtyer[8];        // 196
  char offusr[8];        // 204  C_mltmi_drmlog kind 1
  char offtim[4];        // 212
  char offyer[8];        // 216
  int32_t pltflg;        // 224  C_mltmi_drmplt
  int32_t plt000;        // 228
  double pltptx, pltpty, pltscl, pltagl, pltnot, plthit, pltwth, plthix, plthiy,
      pltwdx, pltwdy;    // 232  eleven plot doubles
  char pltpfn[40];       // 320  plot file name
  int32_t dtuse, vwuse;  // 360
  char dwgflg[4];        // 368  C_mltmi_drmflg
  char drmwkc[28];       // 372
  char drmmy6[84];       // 400
  // 484..999: prvuid, prvpas, prvcls, prvgrp, prvusr, fldlen, fldnam, volume,
  // callpg, drivno, igrpln, isgpln, ipathl, grpnm, expnm, sgpnm, sgppat,
  // pnfnnm, sppwdy, pageca, ixxusr, ixxpas, ixxext, ixxpfn, ixxtyp, ixxflg,
  // ixxdy2, drmwka, drmend, drmwkb. The element store never reads them; the
  // drawing-file code splits this tail into its fields.
  char drmrest[516];
};
static_assert(sizeof(DRMCM_REC) == 1000, "DRMCM is 1000 bytes");
static_assert(offsetof(DRMCM_REC, pltflg) == 224 && offsetof(DRMCM_REC, pltptx) == 232 &&
              offsetof(DRMCM_REC, pltpfn) == 320 && offsetof(DRMCM_REC, dwgflg) == 368 &&
              offsetof(DRMCM_REC, drmrest) == 484, "DRMCM offsets");

// Template record of the current drawing; copied into every model at open.
VGK_API DRMCM_REC DRMCM;

// Defined in kernel/elements/globals.cpp.
struct DRM_BLOCK {
  int32_t no_volchk;  // 1: the volume check of the drawing management is skipped
};
VGK_API DRM_BLOCK DRM;
