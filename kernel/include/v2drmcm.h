// The version-2 drawing header of the drawing being loaded, in its packed
// file form (kernel/dwgfile/v2load.cpp). Kept apart from v2v3.h: the
// store utilities' drmconv.h names its unpacked record type DRMCM_V2.
#pragma once
#include "v2v3.h"

// The version-2 drawing header as it sits in a file (256 bytes, packed).
#pragma pack(push, 1)
struct DRMCM_V2_REC {
  int16_t bufsiz;
  char usernm[8], passwd[8];
  int16_t exisiz, idxfor, idxbak;
  char idxpfn[20], idxdos[6], idxflg[2], drmydm[2], drmmy2[6];
  char txtar1[50], txtar2[8], txtusr[6], txttim[4], txtyer[6], txtdy3[16];
  char offyer[6], offtim[4], offusr[6], offcrt[2];
  uint8_t drmmy4[2];
  int16_t pltflg, plt000;
  float pltagl, pltptx, pltpty, pltscl;
  int16_t nunint, ndatao;
  float pltnot, plthit, pltwth;
  int32_t plt111;
  char pltpfn[20];
  int16_t pltrel, pltsw;
  uint16_t plt222[3];
  float plthix, plthiy, pltwdx, pltwdy;
};
#pragma pack(pop)
static_assert(sizeof(DRMCM_V2_REC) == 256, "version-2 drawing header is 256 bytes");
VGK_API DRMCM_V2_REC DRMCM_V2;
