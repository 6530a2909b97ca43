// Text stroke data for converter programs: one text element rendered with
// the note renderer while three collectors run (stroke lines, text blocks
// with per-character cells and codes, control codes), read back by the
// caller. While a rendering runs, the renderer's pieces go to these lists
// and never to the import's record lists.
#pragma once
#include "vgk_types.h"

struct _linedata {
  double stXY[2];
  double edXY[2];
};
struct _textdata {
  double rectXY[4][2];  // corners of the character's cell (drawing units)
  int32_t CtlCode;
  uint16_t code;
};
struct _textblkdata {
  int32_t TextDataNum;
  _textdata* TextData;
};
struct _ctlcodedata {
  double XY[2];
  int32_t CtlCode;
};

// Exported to converter programs.
VGK_API int32_t KZ_TextSSRData_SetData(const int32_t* textptr);  // 1 rendered; 0 not a text (1000)
VGK_API int32_t KZ_TextSSRData_ClearData(void);                  // 1
VGK_API int32_t KZ_TextSSRData_GetLineNum(void);
VGK_API int32_t KZ_TextSSRData_GetLineData(int32_t num, double* stXY, double* edXY);  // 1, or 0 out of range
VGK_API int32_t KZ_TextSSRData_GetTextBlkNum(void);
VGK_API int32_t KZ_TextSSRData_GetTextNum(int32_t BlkNum);
VGK_API int32_t KZ_TextSSRData_GetTextData(int32_t BlkNum, int32_t TextNum, uint16_t* code, int32_t* CtlCode,
                                           double* rectXY);

// Collectors: 1 (also when collection is off), 0 when memory runs out.
VGK_API int32_t KZ_TextSSRData_AddSolidLine(const double* st, const double* ed);
VGK_API int32_t KZ_TextSSRData_AddCtlCode(int32_t CtlCode, const double* xy);
// pos in device units, as inside the note renderer.
VGK_API int32_t KZ_TextSSRData_AddTextBlk(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                                          const double* tang);
VGK_API void SSR_TextSSRData_SetCtlCode(void);
// Clears note switch 2 (SSRMODE.RCSSR[2]) for a nested text of the
// compound {model, header pointer} when that compound's text breaks.
VGK_API void SSR_ssr1_Arrow2_Rcssr(const int32_t* comptr);
// 1 while a rendering of KZ_TextSSRData_SetData runs.
VGK_API int32_t KZ_TextSSRData_Collecting(void);
// A circular piece {xc, yc, r, a1, a2} as the chords of its polyline; 0, 1 no memory.
VGK_API int32_t KZ_TextSSRData_AddArc(const double* circle);
