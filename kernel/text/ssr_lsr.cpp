// The bottom of the drawing surface: device lines and points of one colour
// are buffered and flushed to the screen-display entries (which do nothing
// in this library) when the buffer fills or the colour changes; the direct
// colours are a 256-colour cube.
//
// Writes SSRBUF; reads LSRCLR, SSRMODE and the draw mode.
#include "ssrlsr.h"

#include <algorithm>
#include <cstdlib>

#include "linkstubs.h"
#include "ssrfill.h"
#include "ssrmode.h"
#include "ssrparm.h"

namespace {

constexpr int32_t kRedGreen[8] = {0, 36, 74, 110, 145, 181, 219, 255};
constexpr int32_t kBlue[4] = {0, 84, 171, 255};
constexpr int32_t kCursorColour = 121;

// Direct colour n: red level n / 32, green (n / 4) mod 8, blue n mod 4.
constexpr LSRCLR_BLOCK preset() {
  LSRCLR_BLOCK b{};
  for (int32_t n = 0; n < 256; ++n) {
    b.AbsColorDt[n][0] = 0;
    b.AbsColorDt[n][1] = uint8_t(kRedGreen[n / 32]);
    b.AbsColorDt[n][2] = uint8_t(kRedGreen[(n / 4) % 8]);
    b.AbsColorDt[n][3] = uint8_t(kBlue[n % 4]);
  }
  return b;
}

// The level nearest to v: a later level wins only when strictly nearer; a
// component 255 or more from every level takes the last.
template <size_t N>
int32_t nearest_level(const int32_t (&levels)[N], int32_t v) {
  int32_t best = int32_t(N) - 1, dist = 255;
  for (size_t i = 0; i < N; ++i) {
    const int32_t d = std::abs(v - levels[i]);
    if (d < dist) dist = d, best = int32_t(i);
  }
  return levels[best];
}

}  // namespace

SSRBUF_TAG SSRBUF = {};
LSRCLR_BLOCK LSRCLR = preset();

void SSR_lsr_FlushLine(void) {
  if (SSRBUF.line_number <= 0) return;
  UI_uidsp_DrawDSSegments(SSRBUF.DArea, SSRBUF.DAPacket, SSRBUF.line_number / 2, SSRBUF.lnpts);
  SSRBUF.line_number = 0;
}

void SSR_lsr_FlushPoint(void) {
  if (SSRBUF.point_number <= 0) return;
  UI_uidsp_DrawDSPolymarker(SSRBUF.DArea, SSRBUF.DAPacket, SSRBUF.point_number, SSRBUF.ptpts);
  SSRBUF.point_number = 0;
}

void SSR_lsr_DrawLine(const int32_t* st, const int32_t* ed) {
  if (st[0] == ed[0] && st[1] == ed[1] && !SSRMODE.Display1Pixel) return;
  if (SSRMODE.IPMPlotMode) {
    const double line[4] = {double(st[0]), double(st[1]), double(ed[0]), double(ed[1])};
    SSR_lsr_DrawIPMLine(line);
    return;
  }
  if (SSRBUF.line_number >= SSR_LINE_CAPACITY - 2) SSR_lsr_FlushLine();
  int32_t* p = SSRBUF.lnpts[SSRBUF.line_number];
  p[0] = st[0], p[1] = st[1], p[2] = ed[0], p[3] = ed[1];
  SSRBUF.line_number += 2;
}

void SSR_lsr_DrawPoint(const int32_t* pt) {
  if (SSRBUF.point_number >= SSR_POINT_CAPACITY) SSR_lsr_FlushPoint();
  SSRBUF.ptpts[SSRBUF.point_number][0] = pt[0];
  SSRBUF.ptpts[SSRBUF.point_number][1] = pt[1];
  ++SSRBUF.point_number;
}

void SSR_lsr_DrawCircle(double x, double y, double rad, double ang1, double ang2) {
  UI_uidsp_DrawDSCircularArc(SSRBUF.DArea, SSRBUF.DAPacket, x, y, rad, ang1, ang2);
}

void SSR_lsr_SetSysColor(int32_t color) {
  if (color == SSRBUF.current_color) return;
  SSR_lsr_FlushLine();
  SSR_lsr_FlushPoint();
  UI_uidsp_SetColor(SSRBUF.DAPacket, color);
  SSRBUF.current_color = color;
}

void SSR_lsr_SetColor(int32_t color) {
  if (color >= 0 && color < 130) SSR_lsr_SetSysColor(LSRCLR.TblVGtoSys[color]);
}

int32_t SSR_lsr_QueryDirectRGB(int32_t number, int32_t* rgb) {
  if (number < 0 || number > 255) return -1;
  for (int i = 0; i < 3; ++i) rgb[i] = LSRCLR.AbsColorDt[number][i + 1];
  return 0;
}

int32_t SSR_lsr_QueryDirectNumber(const int32_t* rgb, int32_t* number) {
  const int32_t r = nearest_level(kRedGreen, rgb[0]);
  const int32_t g = nearest_level(kRedGreen, rgb[1]);
  const int32_t b = nearest_level(kBlue, rgb[2]);
  for (int32_t n = 0; n < 256; ++n) {
    const uint8_t* e = LSRCLR.AbsColorDt[n];
    if (e[1] == r && e[2] == g && e[3] == b) {
      *number = n;
      return 0;
    }
  }
  *number = 0;
  return -1;
}

void SSR_ssr6_DrawCursor(const double* Rect) {
  const int32_t remembered = SSRBUF.current_color;
  if (SSR_qval_DrawMode() == 0) SSR_lsr_SetColor(kCursorColour);
  int32_t p[4][2];
  for (int i = 0; i < 4; ++i) p[i][0] = int32_t(Rect[2 * i]), p[i][1] = int32_t(Rect[2 * i + 1]);
  switch (SSR_qcnt_CursorType()) {
    case 1:
      SSR_lsr_DrawLine(p[0], p[1]);
      break;
    case 2:
      for (int i = 0; i < 4; ++i) SSR_lsr_DrawLine(p[i], p[(i + 1) % 4]);
      break;
    case 3:
      (void)SSR_ssr5_FillPolygon(4, Rect);
      break;
    default:
      break;
  }
  SSR_lsr_SetSysColor(remembered);
}
