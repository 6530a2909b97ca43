// The drawing-surface register SSRMODE: visibility switches, point and grid
// settings, line-style dash lengths, note and dimension sizes and the second
// line-style table, with the queries and setters the text code uses. The
// register belongs to the drawing-surface settings of the foundation; until
// they are built its least form stands in kernel/standin/pending_surface.cpp
// (docs/PENDING.md).
#pragma once
#include "vgk_types.h"

constexpr int32_t SSR_RCSSR_COUNT = 23;

struct _DT_STYLE {
  int32_t Num;
  double Adjust;
  double Seg[16];
};

struct _DT_STYLE2_DT {
  int32_t Type;
  int32_t JIS_ID;
  double D0;
  double Lends;
  char American[25];
  char Japanese[25];
  double Seg[16];
  int32_t Num;
};

struct SSRMODE_BLOCK {
  int32_t XorMode, LineWeight, PartsColor, DittoColor, UserSymColor;
  int32_t ShowPoint, ShowGrid, ShowLine, ShowMultiLine, ShowCircle, ShowSpline, ShowPattern, ShowStruct,
      ShowNote, ShowFill, ShowWidth, ShowContour, ShowContNumber, ShowMode, ShowLinearc, ShowPatternType;
  // Compatibility switches 1 to 23 of the "RCSSR" setting, index from 0;
  // the expansion code's RCSSR.status[i] is the same array.
  int32_t RCSSR[SSR_RCSSR_COUNT];
  int32_t RcArw;
  double Toler;
  int32_t PickSize;
  _DT_STYLE DispStyl[28];
  int32_t DotLN[4], DashLN[2], DoubleDotLN[6];
  int32_t PointColor, GridColor, PointSize, GridSize;
  int32_t GridGap[2], GridBright[2];
  int32_t LWColor[3];
  _DT_STYLE2_DT DispStyl2[28];
  int32_t VisualMode, Rcssr21;
  int32_t FillNest;
  double FillSpace, HatchSpace, HatchShift, HatchAngle;
  int32_t BoxSize;  // frame kind of separators: 1 box, 2 rectangle, 3 three-quarter rectangle
  double NoteSize[4];
  int32_t ToleranceWeight, IgnoreCtlCode, CursorType;
  double DimGap, DimOverShoot, DimTaillen, DimDotSize, ArwScl, MinWidth, NcGap;
  int32_t DimDot;
  int32_t ShowCRLF, NcGapMode, Display1Pixel, GridPickLowLevel, LineStyleAdjustMode, LineStyleAdjustMode2,
      SmartSelectDisplayMode;
  double SctArl, SctLen, SctWdt, SectArwHead;
  int32_t DataGt;
  double BoxLnData[5];
  int32_t PreviewDataCreateMode, IPMPlotMode, DatumFillHatchDispOnly, ContourRepaintMode, CheckNoShowBitMode;
};
VGK_API SSRMODE_BLOCK SSRMODE;

// Style-2 pattern LS (0 to 17): its 16 lengths and count; other LS leave
// both untouched.
VGK_API void SSR_qcnt_Style2Space(double* Info, int32_t* num, int32_t LS);
VGK_API void SSR_qcnt_DashSpace(int32_t* DashInfo);     // 2 integers
VGK_API void SSR_qcnt_DotSpace(int32_t* DotInfo);       // 4 integers
VGK_API void SSR_qcnt_DoubleDotSpace(int32_t* info);    // 6 integers
VGK_API void SSR_scnt_Style2Type(int32_t LS, int32_t Type);
VGK_API void SSR_scnt_Style2ID(int32_t LS, int32_t id);
VGK_API int32_t SSR_qcnt_IgnoreControlCode(void);  // non-zero: every note character is ordinary
VGK_API int32_t SSR_qcnt_ShowCRLF(void);
VGK_API void SSR_scnt_Display1Pixel(int32_t on);
// Display dash patterns of the 25 line styles at the current scale.
VGK_API void SSR_sinit_StyleParameter(void);
// Current text-input mode (mode 4 reported as 3).
VGK_API int32_t DLM_tin_getmode(void);

// ---- further blocks the note renderer reads (least forms with the register) ----

struct DECPSP_BLOCK {  // decimal alignment of notes
  double ratio;          // share of a cell a decimal point takes (1.0)
  int32_t flag_spacing;  // decimal alignment requested
  int32_t flag_decpl;    // 0 off, 1 possible, 2 a decimal point was met
};
VGK_API DECPSP_BLOCK DECPSP;

struct R14REG_BLOCK {  // compatibility switch words
  int32_t status[9];
};
VGK_API R14REG_BLOCK R14REG;

struct VGHC_BLOCK {  // printer and plotter settings
  int32_t obtext;     // 0: a character cell must lie wholly inside the clip rectangle
  double adjsth[3];   // plot height snapping: height, tolerance, new height (mm)
};
VGK_API VGHC_BLOCK VGHC;

struct FMTOVPLT_BLOCK {  // form-overlay plot state
  int32_t fmtflag;
};
VGK_API FMTOVPLT_BLOCK FMTOVPLT;

struct MDFIL_BLOCK {  // output-file state of the plot surface
  int32_t code1, code2;  // plot-file text allowed for single-byte and two-byte text
  int32_t string_count;
};
VGK_API MDFIL_BLOCK MDFIL;
