// Styled line rendering of the drawing surface: arcs (and lines, through
// the same path) in drawing units become chords in device units, dashed by
// their line style and drawn through the line buffer or the wide-line fill.
// Nothing in this library calls it (it serves an interactive display).
#pragma once
#include <cstdint>

#include "ssrfill.h"
#include "vgk_types.h"

struct _ofi_style {
  struct {
    int32_t num;      // segments of the pattern
    double len[16];   // their lengths in device units; even ones drawn, odd ones gaps
  } data;
  struct {
    int32_t seg;      // the current segment
    int32_t color;
    double adjust;    // how much of it is used
    double width;     // line width
  } attr;
};

VGK_API int32_t SSR_ssr3_DrawCircleSegment(const _DT_ARC* Circle);
VGK_API int32_t SSR_ssr3_DrawSegment(const _DT_ARC* CrDt);
VGK_API int32_t SSR_ssr3_DashCircle(_ofi_style* style, const _DT_ARC* crdt);
VGK_API int32_t SSR_ssr3_DashLine(_ofi_style* style, int32_t nPt, const double* Pt);
VGK_API int32_t DashLine(_ofi_style* style, const double* st, const double* ed);
VGK_API int32_t SSR_ssr3_SolidCircle(const _DT_ARC* CrDt, int32_t width);
VGK_API int32_t SSR_ssr3_SolidLine(const double* st, const double* ed, int32_t width);
// 0, or 1 for an unusable style.
VGK_API int32_t SSR_ssr3_GetLineStyle(int32_t LS, const double* st, const double* ed, _ofi_style* style);
VGK_API void Change_Line_type2(_ofi_style* style);
VGK_API void Get_Line_adjust(int32_t LS);
VGK_API void SSR_ssr3_GetDelta(const double* st, const double* ed, double* dlt_x, double* dlt_y, double* leng);
