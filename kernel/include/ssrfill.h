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

// Clips an outline of ivctl words to the rectangle xymnmx (x0, y0, x1, y1):
// what lies outside is pressed onto the border. The result's length in
// *ovctl (at most 10000 words; 0 when it would be longer); 1 for a bad
// outline, else 0.
VGK_API int32_t SSR_ssr5_gpvcfx(int32_t ivctl, const int32_t* ivecf, int32_t* ovctl, int32_t* ovecf,
                                const int32_t* xymnmx);

// The clip family of the outline clipping.
VGK_API int32_t C_clip_fbtwn(double v, double a, double b);
VGK_API int32_t C_clip_samept(const int32_t* p, const int32_t* q);
VGK_API int32_t C_clip_btwn(int32_t* pt, const int32_t* xymnmx);
VGK_API void C_clip_gpisrt(int32_t* recs, int32_t n, int32_t size);
VGK_API void C_clip_gpsort(double* recs, int32_t n, int32_t size);
VGK_API int32_t C_clip_angbtw(double* ang, double amin, double amax);
VGK_API int32_t C_clip_crcirc(const double* circle, const int32_t* xymnmx, double* out);
VGK_API int32_t C_clip_lntrim(const int32_t* p0, const int32_t* p1, const int32_t* xymnmx, int32_t* work, int32_t max);
VGK_API int32_t C_clip_crtrmx(const _DT_ARC* arc, int32_t reversed, double* cross, int32_t n, const int32_t* xymnmx,
                              const int32_t* end, int32_t* work, int32_t max);
VGK_API int32_t C_clip_crtrim(const int32_t* p0, const int32_t* mid, const int32_t* p1, const int32_t* xymnmx,
                              int32_t* work, int32_t max);
VGK_API int32_t C_clip_ckdppt(int32_t* v, int32_t n, int32_t at, const int32_t* xymnmx, int32_t cap);
VGK_API int32_t C_clip_ckdupl(int32_t* v, int32_t n, const int32_t* xymnmx);
VGK_API int32_t C_clip_gpcomp(int32_t* v, int32_t n, const int32_t* xymnmx);

// Raster-plot (IPM plot mode) outlines: the same commands in doubles, handed
// to the raster plot output (which does nothing in this library).
VGK_API int32_t SSR_ssr5_FillIPMWDLine(const double* st, const double* ed, int32_t width);
VGK_API int32_t SSR_ssr5_FillIPMEndRound(int32_t pos, const double* pt, const double* dlt);
VGK_API int32_t SSR_ssr5_FillIPMWDCircle(const _DT_ARC* crdt, int32_t width);
VGK_API int32_t SSR_ssr5_DrawIPMWDCircle(const _DT_ARC* piece, double half);
