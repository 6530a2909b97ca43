// Drawing-surface values and note metrics: the SSRPARM and SSRWIN blocks,
// their setters and queries, the per-drawing reset and the measuring entry
// points (text columns and lines, note rectangle, leader to frame, element
// measuring with the line and circle end points).
//
// Reads and writes SSRPARM, SSRWIN; reads SSRMODE.IPMPlotMode, NTSPC; writes
// SRNBX (measuring) and DITSV.ditolv (reset).
// Invariants:
//   1. SSR_ssr_GetDisplayInfo leaves SSRPARM as it found it, but for the
//      measured NoteRect2, RectMinMaxD, NearPoint and NoteRectLineData.
//   2. Device values kept as integers saturate (no undefined conversion).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "drfprm.h"
#include "elmtypes.h"
#include "linkstubs.h"
#include "neighbour_svc.h"
#include "nls_code.h"
#include "placeholders.h"
#include "ssrmode.h"
#include "ssrnote.h"
#include "ssrparm.h"
#include "subcore.h"

namespace {

// Lengths of 1, 3 and 5 millimetres in inches. Multiplied by units per inch they give drawing
// units.
constexpr double kInch1MM = 0.03937007874015748;
constexpr double kInch3MM = 0.11811023622047244;
constexpr double kInch5MM = 0.19685039370078738;

// Integer part of v, saturated to the int32 range (0 for NaN).
int32_t saturate(double v) {
  // NaN passes neither comparison below, so without this test it would reach the undefined cast.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(v);
}

}  // namespace

// Set at compile time, so the block is valid before any run-time initialiser reads it. CosAngle
// 1.0 matches angle 0 and DittoSize 1.0 is neutral as a factor. UnitsPixel starts at 0 and needs
// SSR_sval_DisplayParam before the conversions are used.
constinit SSRPARM_BLOCK SSRPARM = {
    .SystemMode = 3,
    .DrawMode = 0,
    .Repaint = 0,
    .Window = 0,
    .FontType = 0,
    .Upi = 25.4,
    .MMPixel = 1.0,
    .DE = {},
    .DW = {.CosAngle = 1.0, .DittoSize = 1.0},
    .ActvPartsDisp = 1,
    .DispBit = 1,
};
constinit SSRWIN_BLOCK SSRWIN = {};
constinit SRTXT2_BLOCK SRTXT2 = {0.0, 0.0};

// ---- setters and queries ---------------------------------------------------------------

int32_t SSR_sval_Upi(double upi) {
  // Refreshes only the millimetre units; UnitsPixel and MMUnits also depend on Upi and stay as
  // they were until SSR_sval_DisplayParam runs. At 25.4 units per inch, Units1MM is 1.
  SSRPARM.Upi = upi;
  SSRPARM.DW.Units1MM = upi * kInch1MM;
  SSRPARM.DW.Units3MM = upi * kInch3MM;
  SSRPARM.DW.Units5MM = upi * kInch5MM;
  return 0;
}

int32_t SSR_sval_MMPixel(double mmpixel) {
  SSRPARM.MMPixel = mmpixel;
  return 0;
}

int32_t SSR_sval_Window(const _DT_VGWIN* w) {
  // A size of 0 is refused because SSR_sval_DisplayParam divides by it. The current window is left
  // unchanged.
  if (!w || w->size == 0.0) return -3;
  _DT_DRAWWIN& dw = SSRPARM.DW;
  dw.x = w->x, dw.y = w->y, dw.Angle = w->ang, dw.Size = w->size;
  // Angle 0 gets exact values, in line with the conversions, which skip the rotation for it.
  dw.CosAngle = w->ang == 0.0 ? 1.0 : std::cos(w->ang);
  dw.SinAngle = w->ang == 0.0 ? 0.0 : std::sin(w->ang);
  return 0;
}

int32_t SSR_sval_DrawingArea(int32_t DArea) {
  SSRPARM.DW.DArea = DArea;
  return 0;
}

int32_t SSR_sval_ViewportWindow(int32_t View) {
  // The five windows are 0 to 4.
  if (View < 0 || View > 4) return -3;
  SSRPARM.Window = View;
  // Replaces the whole current window, so settings made in SSRPARM.DW and not stored in SSRWIN are
  // lost. SSR_sval_WindowInfo and SSR_sval_WindowArea store theirs.
  SSRPARM.DW = SSRWIN.DWWin[View];
  return 0;
}

// Size is x, y, width and height, while Clip holds the two opposite corners. The sums are made in
// double, so large values cannot overflow an integer.
int32_t SSR_sval_ClipRect(const int32_t* Size) {
  _DT_DRAWWIN& dw = SSRPARM.DW;
  const double x = Size[0], y = Size[1];
  dw.Clip[0] = x, dw.Clip[1] = y, dw.Clip[2] = x + double(Size[2]), dw.Clip[3] = y + double(Size[3]);
  // The added 1 rounds halves up for the integer centre. A width of 101 from 0 gives 51 here and
  // 50.5 in DWCenter.
  dw.WCenter[0] = saturate((dw.Clip[0] + dw.Clip[2] + 1) * 0.5);
  dw.WCenter[1] = saturate((dw.Clip[1] + dw.Clip[3] + 1) * 0.5);
  dw.DWCenter[0] = (dw.Clip[0] + dw.Clip[2]) * 0.5;
  dw.DWCenter[1] = (dw.Clip[1] + dw.Clip[3]) * 0.5;
  return 0;
}

// Derives the scales, the window radius and the origin's device position, so Upi, MMPixel, the
// window and the clip must be set first. If one of the three divisors is 0, the former values stay
// and the result is still 0.
int32_t SSR_sval_DisplayParam(void) {
  _DT_DRAWWIN& dw = SSRPARM.DW;
  const double m = SSRPARM.MMPixel, u = SSRPARM.Upi, s = dw.Size;
  if (m == 0.0 || u == 0.0 || s == 0.0) return 0;
  // With 4 pixels per millimetre, 25.4 units per inch and size 1, one drawing unit is 4 device
  // units; size 2 halves that to 2.
  dw.UnitsPixel = 25.4 * m / (u * s);
  dw.MMUnits = u * s * kInch1MM;
  // Half the clip diagonal, taken from device units to millimetres and then to drawing units. A
  // clip of 300 by 400 at 4 pixels per millimetre gives 62.5 mm. SSR_ssr3_DrawCircleSegment uses
  // it to cut arcs.
  dw.WindowRad = std::hypot(dw.Clip[2] - dw.Clip[0], dw.Clip[3] - dw.Clip[1]) / (2.0 * m) * dw.MMUnits;
  // PCenter is where the drawing's origin falls on the device, by the steps of
  // SSR_misc_ConvertPapDev for the point (0, 0). Mirror plays no part, as y is 0.
  double bx = -dw.x, by = dw.y;
  if (dw.Angle != 0.0) {
    // Both results are formed before bx and by are overwritten, since each needs the two old
    // values.
    const double rx = by * dw.SinAngle + bx * dw.CosAngle, ry = by * dw.CosAngle - bx * dw.SinAngle;
    bx = rx, by = ry;
  }
  const bool exact = SSRMODE.IPMPlotMode != 0;
  dw.PCenter[0] = bx * dw.UnitsPixel + (exact ? dw.DWCenter[0] : double(dw.WCenter[0]));
  dw.PCenter[1] = by * dw.UnitsPixel + (exact ? dw.DWCenter[1] : double(dw.WCenter[1]));
  return 0;
}

int32_t SSR_sval_WindowInfo(int32_t PortNum, double Upi, const int32_t* Size, const _DT_VGWIN* VGWIN) {
  if (PortNum < 0 || PortNum > 4) return -3;
  SSR_sval_Upi(Upi);
  SSRPARM.Window = PortNum;
  SSR_sval_Window(VGWIN);
  SSR_sval_ClipRect(Size);
  // Has to follow the three setters whose values it reads, and precede the copy into SSRWIN, so
  // that the stored window includes the derived values. MMPixel is not an argument and must be set
  // beforehand.
  SSR_sval_DisplayParam();
  SSRWIN.DWWin[PortNum] = SSRPARM.DW;
  return 0;
}

int32_t SSR_sval_WindowArea(int32_t PortNum, int32_t DArea) {
  if (PortNum < 0 || PortNum > 4) return -3;
  // Written to the current window and to the stored one, so the value survives the next
  // SSR_sval_ViewportWindow to this port.
  SSRPARM.DW.DArea = DArea;
  SSRWIN.DWWin[PortNum].DArea = DArea;
  return 0;
}

int32_t SSR_sval_DrawMode(int32_t Mode) {
  // Modes outside 1 to 7 and 10 to 13, such as 8 or 9, turn into 0 without an error result.
  SSRPARM.DrawMode = ((Mode >= 1 && Mode <= 7) || (Mode >= 10 && Mode <= 13)) ? Mode : 0;
  return 0;
}

int32_t SSR_sval_ActiveNoteInfo(const int32_t* ptr, int32_t pgt) {
  SSRPARM.ActvNtPtr[0] = ptr[0], SSRPARM.ActvNtPtr[1] = ptr[1];
  SSRPARM.ActvNtParGt = pgt;
  return 0;
}

int32_t SSR_sval_IPMScale(const double* scale_xy) {
  SSRPARM.IPMScale[0] = scale_xy[0], SSRPARM.IPMScale[1] = scale_xy[1];
  return 0;
}

int32_t SSR_sval_IPMClip(const double* clip) {
  std::copy(clip, clip + 4, SSRPARM.IPMClip);
  return 0;
}

int32_t SSR_qval_DrawingArea(void) { return SSRPARM.DW.DArea; }
int32_t SSR_qval_ViewportWindow(void) { return SSRPARM.Window; }
double SSR_qval_Upi(void) { return SSRPARM.Upi; }
void SSR_qval_Window(_DT_VGWIN* w) { *w = {SSRPARM.DW.x, SSRPARM.DW.y, SSRPARM.DW.Angle, SSRPARM.DW.Size}; }
void SSR_qval_WindowCircle(double* WinX, double* WinY, double* WinSz, double* WinRad) {
  *WinX = SSRPARM.DW.x, *WinY = SSRPARM.DW.y, *WinSz = SSRPARM.DW.Size, *WinRad = SSRPARM.DW.WindowRad;
}
double SSR_qval_UnitsPixel(void) { return SSRPARM.DW.UnitsPixel; }
double SSR_qval_MMUnits(void) { return SSRPARM.DW.MMUnits; }
double SSR_qval_MMPixel(void) { return SSRPARM.MMPixel; }
int32_t SSR_qval_DrawMode(void) { return SSRPARM.DrawMode; }
void SSR_qval_IPMScale(double* s) { s[0] = SSRPARM.IPMScale[0], s[1] = SSRPARM.IPMScale[1]; }
void SSR_qval_IPMClip(double* c) { std::copy(SSRPARM.IPMClip, SSRPARM.IPMClip + 4, c); }

// Sets the system mode, which the renderer reads as 1 for picking and 2 for plotting, and clears
// what an earlier drawing left in nesting, mirror, ditto and parts state. The first argument is
// not used.
void SSR_ssr_SetDrawParm(int32_t, int32_t Mode, int32_t Repaint) {
  SSRPARM.SystemMode = Mode;
  SSRPARM.Repaint = Repaint;
  DITSV.ditolv = 0;
  SSRPARM.DE.NestLevel = SSRPARM.DE.SymbolLevel = SSRPARM.DE.ParType = 0;
  SSRPARM.DW.Mirror = 0;
  SSRPARM.DittoDisp = 0;
  SSRPARM.ActvPartsPtr = 0;
  SSRPARM.LayerNo = 0;
  SSRPARM.DW.DittoSize = 1.0;
  SSRPARM.ActvPartsDisp = 1;
}

// ---- measuring -----------------------------------------------------------------------

void SSR_ssr_TextXY(int32_t sttype, int32_t len, const char* string, int32_t* ix, int32_t* iy) {
  *ix = *iy = 0;
  // Bounds the copy below: a negative length becomes 0 and a longer text is cut at 514.
  const int32_t n = std::clamp(len, 0, 514);
  SSR_NOTE_WORK* w = SSR_ssr7_NoteWork(n);
  if (!w || n == 0) return;
  std::memcpy(w->text, string, size_t(n));
  // The calls below work with these two set for measuring, so the caller's values are kept and put
  // back at the end. A return added in between would leave them changed.
  const int32_t code_type = SSRPARM.DE.CodeType, note_type = SSRPARM.DE.NoteType;
  SSRPARM.DE.CodeType = sttype;
  SSRPARM.DE.NoteType = 0;
  _NTMDL note{};
  note.CodeType = sttype == 2 ? 2 : 1;
  note.Strlen = n;
  int32_t blocks = 0;
  SSR_ssr7_GetBlockCode(&note, w->text, w->chr, &blocks, w->blk);
  // With all sizes at 1.0 the width comes out in character units and not in drawing units. SRNBX
  // keeps these values afterwards.
  SRNBX.hight = SRNBX.width = SRNBX.wsp = SRNBX.hsp = SRNBX.rxsize = 1.0;
  int32_t lines = 0;
  // The column count is half the widest line plus 0.9, cut to an integer: 7 gives 4.4 and so 4. If
  // the block count is out of range, the zeros set here give 0 columns and 0 lines.
  double widest = 0, height = 0, top = 0, bottom = 0;
  if (blocks > 0 && blocks <= SSR_NOTE_MAX_BLOCKS)
    SSR_ssr7_CheckBlockData(blocks, 0, w->chr, w->blk, &lines, &widest, &height, &top, &bottom);
  *iy = lines;
  *ix = int32_t(widest * 0.5 + 0.9);
  SSRPARM.DE.CodeType = code_type;
  SSRPARM.DE.NoteType = note_type;
}
