// The bottom of the drawing surface: the device line and point buffers of
// one colour with their flushes to the screen-display entries (which do
// nothing in this library), the device arc, the colour switch, the table of
// direct colours with its look-ups, and the pick cursor.
#pragma once
#include <cstdint>

#include "vgk_types.h"

constexpr int32_t SSR_POINT_CAPACITY = 4096;  // device points of the point buffer
constexpr int32_t SSR_LINE_CAPACITY = 8192;   // device points of the line buffer (two per line)

struct SSRBUF_TAG {
  int32_t DArea;     // device area handle passed to the display
  int32_t DAPacket;  // attribute packet passed to the display
  int32_t PacketType;
  int32_t DAreaSize[4];
  int32_t current_color;  // colour last set on the device
  int32_t point_number, point_color;
  int32_t ptpts[SSR_POINT_CAPACITY][2];
  int32_t line_number, line_color;
  int32_t lnpts[SSR_LINE_CAPACITY][2];
  int32_t DADrawPacket;
  int32_t VGtoSYS[130];
};
VGK_API SSRBUF_TAG SSRBUF;

struct LSRCLR_BLOCK {
  int32_t CvtSysToAbs[160];
  int32_t CvtAbsToSys[256];
  int32_t TblVGtoAbs[130];  // drafting colour 0 to 129: absolute colour
  int32_t TblVGtoSys[130];  // drafting colour 0 to 129: system colour
  uint8_t AbsColorDt[256][4];  // direct colour n: 0, red, green, blue
};
VGK_API LSRCLR_BLOCK LSRCLR;

VGK_API void SSR_lsr_DrawLine(const int32_t* st, const int32_t* ed);
VGK_API void SSR_lsr_DrawPoint(const int32_t* pt);
VGK_API void SSR_lsr_FlushLine(void);
VGK_API void SSR_lsr_FlushPoint(void);
VGK_API void SSR_lsr_DrawCircle(double x, double y, double rad, double ang1, double ang2);
VGK_API void SSR_lsr_SetSysColor(int32_t color);
VGK_API void SSR_lsr_SetColor(int32_t color);  // drafting colour 0 to 129; others ignored
// Red, green, blue of direct colour 0 to 255: 0, or -1 for another number.
VGK_API int32_t SSR_lsr_QueryDirectRGB(int32_t number, int32_t* rgb);
// The direct colour nearest to an RGB triple: 0, or -1 (number 0) when the
// table holds no such colour.
VGK_API int32_t SSR_lsr_QueryDirectNumber(const int32_t* rgb, int32_t* number);
// The pick cursor of four device points (x, y pairs).
VGK_API void SSR_ssr6_DrawCursor(const double* Rect);
