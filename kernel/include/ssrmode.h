// The drawing-surface register SSRMODE: visibility switches, point and grid
// settings, line-style dash lengths, note and dimension sizes and the second
// line-style table, with the queries and setters the text code uses, and the
// further blocks the note renderer reads (all defined in
// kernel/text/ssr_register.cpp).
#pragma once
#include <cstdint>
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

// ---- settings of the register: SSR_qcnt_X queries, SSR_scnt_X sets ----------------------
// A setter keeps the old value when its check fails. Lists: (name, field).

// Switches: any non-zero value stores 1.
#define SSR_SWITCHES(X)                                                                              \
  X(LineWeight, LineWeight) X(ShowPoint, ShowPoint) X(ShowGrid, ShowGrid) X(ShowLine, ShowLine)      \
  X(ShowMultiLine, ShowMultiLine) X(ShowCircle, ShowCircle) X(ShowSpline, ShowSpline)                \
  X(ShowPattern, ShowPattern) X(ShowStruct, ShowStruct) X(ShowFill, ShowFill) X(ShowWidth, ShowWidth) \
  X(ShowCRLF, ShowCRLF) X(Display1Pixel, Display1Pixel) X(GridPickLowLevel, GridPickLowLevel)        \
  X(LineStyleAdjustMode, LineStyleAdjustMode) X(SmartSelectDisplayMode, SmartSelectDisplayMode)      \
  X(PreviewDataCreateMode, PreviewDataCreateMode) X(IPMPlotMode, IPMPlotMode)                        \
  X(DatumFillHatchDispOnly, DatumFillHatchDispOnly) X(ContourRepaintMode, ContourRepaintMode)        \
  X(CheckNoShowBitMode, CheckNoShowBitMode)
// Switches whose setter returns the stored 0 or 1.
#define SSR_SWITCHES_RETURNING(X)                                                                   \
  X(RcArw, RcArw) X(ToleranceWeight, ToleranceWeight) X(PartsColor, PartsColor)                    \
  X(IgnoreControlCode, IgnoreCtlCode) X(NcGapMode, NcGapMode) X(VisualMode, VisualMode)            \
  X(LineStyleAdjustMode2, LineStyleAdjustMode2) X(Rcssr21, Rcssr21)
// Integers stored as given.
#define SSR_ANY_INTS(X) \
  X(DittoColor, DittoColor) X(UserSymColor, UserSymColor) X(ShowPatternType, ShowPatternType) X(ShowContour, ShowContour)
// Integers within [lo, hi]: (name, field, lo, hi); else unchanged.
#define SSR_RANGED_INTS(X)                                                                        \
  X(PointSize, PointSize, 1, 6) X(GridSize, GridSize, 1, 6) X(FillNest, FillNest, 0, 10)         \
  X(ShowContNumber, ShowContNumber, 0, INT32_MAX) X(LineArc, ShowLinearc, 0, 16) X(BoxSize, BoxSize, 1, 3)
// Integers within [lo, hi]: (name, field, lo, hi, other); else `other` is stored.
#define SSR_DEFAULTED_INTS(X) \
  X(ShowNote, ShowNote, 1, 4, 0) X(ShowMode, ShowMode, 1, 2, 0) X(CursorType, CursorType, 1, 3, 1)
// Doubles: (name, field, check) with check 0 any, 1 at least 0, 2 above 0.
#define SSR_DOUBLES(X)                                                                              \
  X(Toler, Toler, 0) X(HatchShift, HatchShift, 0) X(DimGap, DimGap, 1) X(DimTaillen, DimTaillen, 1) \
  X(DimOverShoot, DimOverShoot, 1) X(ArwScl, ArwScl, 1) X(MinWidth, MinWidth, 1) X(NcGap, NcGap, 1) \
  X(SctArl, SctArl, 1) X(SctLen, SctLen, 1) X(SctWdt, SctWdt, 1) X(SectArwHead, SectArwHead, 1)     \
  X(HatchSpace, HatchSpace, 1) X(DimDot, DimDotSize, 1) X(FillSpace, FillSpace, 2) X(HatchAngle, HatchAngle, 2)

#define SSR_DECLARE_INT_SETTING(name, ...) \
  VGK_API void SSR_scnt_##name(int32_t value); \
  VGK_API int32_t SSR_qcnt_##name(void);
#define SSR_DECLARE_RETURNING_SETTING(name, ...) \
  VGK_API int32_t SSR_scnt_##name(int32_t value); \
  VGK_API int32_t SSR_qcnt_##name(void);
#define SSR_DECLARE_DOUBLE_SETTING(name, ...) \
  VGK_API void SSR_scnt_##name(double value); \
  VGK_API double SSR_qcnt_##name(void);
SSR_SWITCHES(SSR_DECLARE_INT_SETTING)
SSR_SWITCHES_RETURNING(SSR_DECLARE_RETURNING_SETTING)
SSR_ANY_INTS(SSR_DECLARE_INT_SETTING)
SSR_RANGED_INTS(SSR_DECLARE_INT_SETTING)
SSR_DEFAULTED_INTS(SSR_DECLARE_INT_SETTING)
SSR_DOUBLES(SSR_DECLARE_DOUBLE_SETTING)
#undef SSR_DECLARE_INT_SETTING
#undef SSR_DECLARE_RETURNING_SETTING
#undef SSR_DECLARE_DOUBLE_SETTING

VGK_API void SSR_scnt_NoteSize(const double* size);  // 4 doubles
VGK_API int32_t SSR_qcnt_NoteSize(double* size);     // 4 doubles; 0
VGK_API void SSR_scnt_GridGap(int32_t a, int32_t b);  // both at least 0
VGK_API void SSR_qcnt_GridGap(int32_t* v);            // 2 integers
VGK_API void SSR_scnt_GridBright(int32_t a, int32_t b);
VGK_API void SSR_qcnt_GridBright(int32_t* v);
VGK_API void SSR_scnt_Rcssr(int32_t index, int32_t flag);  // index 0 to 22
VGK_API int32_t SSR_qcnt_Rcssr(int32_t index);             // -3 outside 0 to 22
VGK_API void SSR_scnt_Attribute(int32_t mode);             // 5: exclusive-or drawing
VGK_API int32_t SSR_qcnt_Attribute(void);                  // 5 or 0
VGK_API void SSR_scnt_DotSpace(int32_t a, int32_t b, int32_t c);  // each 1 to 999: a, b, c, b
VGK_API void SSR_qcnt_DotSpace(int32_t* DotInfo);                  // 4 integers
VGK_API void SSR_scnt_DashSpace(int32_t a, int32_t b);             // each 1 to 999
VGK_API void SSR_qcnt_DashSpace(int32_t* DashInfo);                // 2 integers
VGK_API void SSR_scnt_DoubleDotSpace(int32_t a, int32_t b, int32_t c, int32_t d);  // a, b, c, d, c, b
VGK_API void SSR_qcnt_DoubleDotSpace(int32_t* info);                                // 6 integers
VGK_API void SSR_scnt_SetBoxLineData(int32_t count, const double* data);  // 5 doubles
VGK_API int32_t SSR_qcnt_GetBoxLineData(double* data);                    // 5 doubles; the count
// Style-2 pattern LS (0 to 17): its 16 lengths and count; other LS leave
// both untouched.
VGK_API void SSR_scnt_Style2Space(const double* values, int32_t count, int32_t LS);
VGK_API void SSR_qcnt_Style2Space(double* Info, int32_t* num, int32_t LS);
VGK_API void SSR_scnt_Style2Type(int32_t LS, int32_t Type);  // type 0 to 3
VGK_API int32_t SSR_qcnt_Style2Type(int32_t LS);
VGK_API void SSR_scnt_Style2ID(int32_t LS, int32_t id);  // 0, 2 to 16, 1000 to 1017 or 9999
VGK_API int32_t SSR_qcnt_Style2ID(int32_t LS);
VGK_API void SSR_scnt_Style2D0(int32_t LS, double x);  // at least 0
VGK_API double SSR_qcnt_Style2D0(int32_t LS);
VGK_API void SSR_scnt_Style2Lends(int32_t LS, double x);
VGK_API double SSR_qcnt_Style2Lends(int32_t LS);
// Colours 0 to 120 (another value stores 0).
VGK_API void SSR_scol_PointColor(int32_t value);
VGK_API int32_t SSR_qcol_PointColor(void);
VGK_API void SSR_scol_GridColor(int32_t value);
VGK_API int32_t SSR_qcol_GridColor(void);
// Line-weight colours, each 0 to 120: 0, else -3 and nothing stored.
VGK_API int32_t SSR_scol_LineWeight(int32_t light, int32_t medium, int32_t heavy);
VGK_API void SSR_qcol_LineWeight(int32_t* light, int32_t* medium, int32_t* heavy);

// Display dash patterns of the 25 line styles at the current scale; 0.
VGK_API int32_t SSR_sinit_StyleParameter(void);
// Batch work: 0, or -6 when already initialised / -4 when not.
VGK_API int32_t SSR_sinit_BatchInitialize(void);
VGK_API int32_t SSR_sinit_BatchExit(void);

struct DLMTINDT_BLOCK {  // text input
  int32_t mode;
};
VGK_API DLMTINDT_BLOCK DLMTINDT;
// Current text-input mode (mode 4 reported as 3), and as stored.
VGK_API int32_t DLM_tin_getmode(void);
VGK_API int32_t DLM_tin_getmode_actual(void);

// ---- further blocks the note renderer reads (defined with the register) ----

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
  double unit;  // plot unit (plot device units per drawing unit)
};
VGK_API MDFIL_BLOCK MDFIL;
