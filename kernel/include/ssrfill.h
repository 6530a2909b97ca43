// Area and wide-line fill of the drawing surface: wide lines, wide arcs,
// their end shapes and polygons are described as closed outlines in a small
// command language and filled by horizontal scan lines through the line
// buffer (ssrlsr.h).
//
// Outline commands (32-bit integers): 193 start a contour at (x, y); 129
// line to (x, y); 134 arc from the current point through (x1, y1) to
// (x2, y2). Coordinates are device units times 100 (display) or device
// units (plot mode, SystemMode 2).
#pragma once
#include <cstdint>

#include "vgk_types.h"

struct _DT_ARC {  // centre, radius, start and end angle
  double x, y, r, a1, a2;
};

enum : int32_t { SSR_CMD_START = 193, SSR_CMD_LINE = 129, SSR_CMD_ARC = 134 };

// 0 when a span was drawn, 2 when none was, 1 when the outline has more
// edges than the work areas hold (5000 arcs, 10000 edges), 3 for fewer than
// 3 words or an unknown command; in plot mode 4 for an empty or overlong
// outline, else the plot entry's result.
VGK_API int32_t SSR_ssr5_DrawFill(int32_t n, const int32_t* ivecf);
// Points as x, y doubles; 0 for fewer than 3 points, else the fill's result.
VGK_API int32_t SSR_ssr5_FillPolygon(int32_t num, const double* pt);
VGK_API int32_t SSR_ssr5_FillWDLine(const double* st, const double* ed, int32_t width);
// endc: 0 round ends, 1 square ends, other values straight joins.
VGK_API int32_t SSR_ssr5_FillWDCircle(const _DT_ARC* crdt, int32_t width, int32_t endc);
// End shapes of a wide segment at its start (dir bit 0) and end (bit 1).
VGK_API int32_t SSR_ssr5_FillEndLN(const double* st, const double* ed, int32_t dir, int32_t width, int32_t endc);
VGK_API int32_t SSR_ssr5_FillEndCR(const _DT_ARC* crdt, int32_t dir, int32_t width, int32_t endc);
// Half disc at an end (pos 0 start, 1 end) of a wide segment whose
// half-width vector is dlt.
VGK_API int32_t SSR_ssr5_FillEndRound(int32_t pos, const double* pt, const double* dlt);
// Outline builders: a start at point k of pt1 (two doubles per point);
// an arc through pt2 to pt1, or a line where the three points are too
// close or in a row. *k is the next free word of ivecf.
VGK_API void SSR_ssr5_FillSetWDStart(const double* pt1, int32_t* k, int32_t* ivecf);
VGK_API void SSR_ssr5_FillSetWDCircle(const double* pt1, const double* pt2, int32_t* k, int32_t* ivecf);
