// The drawing surface of the note and line renderers: the parameter block
// SSRPARM (surface served, element drawn, current window, measuring
// results), the viewport windows SSRWIN, their setters and queries, the
// per-drawing reset, the measuring entry points, and the device
// conversions, clip tests and line-style dash data of the surface.
//
// Device units grow to the right and downwards, drawing units to the right
// and upwards.
#pragma once
#include "vgk_types.h"
#include "elmstore.h"

struct _DT_DRAWELM {  // the element being drawn
  int32_t LineStyle;
  double LineWidth;  // device units; drawn at the nearest whole width
  int32_t LWEnd;
  int32_t CodeType;    // bytes per character of its text, 1 or 2
  int32_t SubGt;       // its subtype
  int32_t NoteType;
  int32_t BoxDisplay;
  int32_t ParType, ParGt, ParSGt;
  int32_t ParPtr[2];   // parent element (model, header pointer)
  int32_t NestLevel, SymbolLevel;
  int32_t Color;
  double Adjust;  // dash phase carried between the pieces of one element
};

struct _DT_DRAWWIN {  // a drawing window
  int32_t DArea;
  int32_t Mirror;
  int32_t WCenter[2];    // device centre of the clip rectangle as integers
  double Clip[4];        // xmin, ymin, xmax, ymax (device)
  double x, y;           // window origin (drawing units)
  double Angle;          // rotation (radians)
  double Size;           // scale
  double PCenter[2];     // device position of the drawing origin
  double UnitsPixel;     // device pixels per drawing unit
  double MMUnits;        // drawing units per millimetre at the window scale
  double CosAngle, SinAngle;
  double Units1MM, Units3MM, Units5MM;
  double WindowRad;      // half diagonal of the clip rectangle (drawing units)
  double DittoSize;
  double ParSize, ParAngle;
  double DWCenter[2];    // device centre of the clip rectangle, exact
};

struct _DT_VGWIN {  // window record of SSR_sval_Window / SSR_qval_Window
  double x, y, ang, size;
};

struct SSRPARM_BLOCK {
  int32_t SystemMode;  // 0 draw, 1 pick, 2 plot, 3 start of a drawing, 4 measure only
  int32_t DrawMode;
  int32_t Repaint;
  int32_t Window;      // current viewport 0..4
  int32_t FontType;
  double Upi;
  double MMPixel;      // device pixels per millimetre (1.0 at load)
  _DT_DRAWELM DE;
  _DT_DRAWWIN DW;
  int32_t BoxMode;
  double NoteRect[2][2];
  double NoteInfo[4];   // width, height, first-line origin x, y
  int32_t GeometricTextIM;
  int32_t DittoDisp;
  int32_t ActvNtPtr[2];
  int32_t ActvNtParGt;
  int32_t ActvPartsPtr, ActvPartsDisp;
  double NoteRect2[4][2];
  double RectMinMaxD[2];
  int32_t DimlexFlag;
  int32_t LineXNoteBoxMode;
  double DistLineToNoteBox;
  double LineData[5];
  double BasePoint[2], NearPoint[2];
  double IPMScale[2];
  double IPMClip[4];
  double NoteRectLineData[4][5];
  int32_t LayerNo;
  int32_t TrueTypeFont;
  int32_t DispBit;
  double Length;         // length of the segment a line type is fitted to (drawing units)
  double Style2Width;    // width factor of the standard line types
  int32_t WidthLimitFlag;
};
VGK_API SSRPARM_BLOCK SSRPARM;

struct SSRWIN_BLOCK {
  int32_t Viewport;
  _DT_DRAWWIN DWWin[5];
};
VGK_API SSRWIN_BLOCK SSRWIN;

// ---- setters (0 unless stated) and queries -----------------------------------------

VGK_API int32_t SSR_sval_Upi(double upi);
VGK_API int32_t SSR_sval_MMPixel(double mmpixel);
VGK_API int32_t SSR_sval_Window(const _DT_VGWIN* VGWIN);  // -3 for size 0
VGK_API int32_t SSR_sval_DrawingArea(int32_t DArea);
VGK_API int32_t SSR_sval_ViewportWindow(int32_t View);    // -3 outside 0..4
VGK_API int32_t SSR_sval_ClipRect(const int32_t* Size);   // {x, y, width, height}
// Derived window values; a zero units per inch, pixels per millimetre or
// scale leaves them as they were.
VGK_API int32_t SSR_sval_DisplayParam(void);
VGK_API int32_t SSR_sval_WindowInfo(int32_t PortNum, double Upi, const int32_t* Size, const _DT_VGWIN* VGWIN);
VGK_API int32_t SSR_sval_WindowArea(int32_t PortNum, int32_t DArea);
VGK_API int32_t SSR_sval_DrawMode(int32_t Mode);
VGK_API int32_t SSR_sval_ActiveNoteInfo(const int32_t* ptr, int32_t pgt);
VGK_API int32_t SSR_sval_IPMScale(const double* scale_xy);
VGK_API int32_t SSR_sval_IPMClip(const double* clip);

VGK_API int32_t SSR_qval_DrawingArea(void);
VGK_API int32_t SSR_qval_ViewportWindow(void);
VGK_API double SSR_qval_Upi(void);
VGK_API void SSR_qval_Window(_DT_VGWIN* VGWIN);
VGK_API void SSR_qval_WindowCircle(double* WinX, double* WinY, double* WinSz, double* WinRad);
VGK_API double SSR_qval_UnitsPixel(void);
VGK_API double SSR_qval_MMUnits(void);
VGK_API double SSR_qval_MMPixel(void);
VGK_API int32_t SSR_qval_DrawMode(void);
VGK_API void SSR_qval_IPMScale(double* scale_xy);
VGK_API void SSR_qval_IPMClip(double* clip);

// Per-drawing reset (the model number is not used).
VGK_API void SSR_ssr_SetDrawParm(int32_t MdlNo, int32_t Mode, int32_t Repaint);

// ---- measuring ---------------------------------------------------------------------

// Columns and lines of a text of len bytes (sttype bytes per character).
VGK_API void SSR_ssr_TextXY(int32_t sttype, int32_t len, const char* string, int32_t* ix, int32_t* iy);
// Note rectangle (two corners) and information (width, height, origin) of a text element; 0.
VGK_API int32_t SSR_ssr_GetNoteInfo(ELMPTR ptr, double* rect, double* info);
// Nearest point where line LnPtr meets the frame of note NtPtr (BasePt when none).
VGK_API void SSR_ssr_LineXNoteBox(ELMPTR LnPtr, ELMPTR NtPtr, const double* BasePt, double* NearPt);
// Measures an element {type, subtype, data length} with its data: 1, or 0
// for a line or circle that is not visible. SSRPARM is left as it was, but
// for the measured NoteRect2, RectMinMaxD, NearPoint and NoteRectLineData.
VGK_API int32_t SSR_ssr_GetDisplayInfo(const int32_t* type, const int32_t* data, double* info);
VGK_API void GetLineEnd(const double* data, double* st, double* ed);
VGK_API void GetCircleEnd(double* data, double* st, double* ed);

// Shared slant of the converter interface (0 in this system).
struct SRTXT2_BLOCK {
  double sangle, sangle_tan;
};
VGK_API SRTXT2_BLOCK SRTXT2;

// ---- note stroking (ssrdraw.h holds the rest) ------------------------------------------

// Strokes the note of text payload `string` (ldta words): 0, or 1 when a
// block reported 1; 1 at once for an empty text outside the pick surface.
VGK_API int32_t SSR_ssr7_DrawNote(const int32_t* string, int32_t ldta);

// ---- device conversion, clip tests, dash data -------------------------------------------

VGK_API void SSR_misc_ConvertDevPap(double* coord);
VGK_API void SSR_misc_ConvertPapDev(double* coord);
// Cell (four device corners, lower left first) overlaps / lies inside the clip rectangle.
VGK_API int32_t SSR_misc_ClipDeviceRect(const double* rcpt);
VGK_API int32_t SSR_misc_ClipDeviceRect2(const double* rcpt);
VGK_API int32_t SSR_misc_ClipDeviceRectPoint(const double* rect, const double* pt);
// 0 untouched, 1 shortened in place, 2 nothing visible.
VGK_API int32_t SSR_misc_ClipWideLine(double* st, double* ed, double width);
// Dash data of style 0..24 (up to 16 lengths, mm): 0, or -1 above 24.
VGK_API int32_t SSR_misc_GetStyleData(uint32_t style, int32_t* num, double* dash);
VGK_API void C_style2_def_stldt(uint32_t LS, int32_t* num, double* dash);
