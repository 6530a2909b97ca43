// Note stroking: SSR_ssr7_DrawNote reads, lays out and places a note's
// blocks; SSR_ssr7_DrawNoteBlock draws a block's decorations and marks, then
// its characters through SSR_ssr7_DrawString, which picks the glyph source.
// Surfaces served here: 0 (draw into the import records or the text stroke
// collector) and 4 (measure the note rectangle). The pick and plot surfaces
// are never selected in this system; their paths are left out.
//
// Reads and writes SSRPARM (NoteRect, NoteRect2, NoteInfo, RectMinMaxD,
// DE.LineWidth), SRNBX, SSRMODE.Display1Pixel (restored); reads SRTXT2,
// STRK, DECPSP, HCPRM, UNITS.
// Invariants:
//   1. The note's work arrays come from the process-wide note work area;
//      no allocation per note once it has grown.
//   2. Notes of more than SSR_NOTE_MAX_BLOCKS blocks draw nothing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dimsym_blocks.h"
#include "nls_geotl.h"
#include "nls_ninit.h"
#include "nls_strk_slot.h"
#include "ssrdraw.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"

namespace {

// Lays a note out as blocks and strokes them. SSR_ssr7_LayoutNote reads the note, splits its text,
// and gives each block a start point, cell size and stretch; SSR_ssr7_DrawNote then passes the
// blocks to SSR_ssr7_DrawNoteBlock, which walks the control entries for decorations before
// SSR_ssr7_DrawString clips and draws the characters. While measuring, blocks widen
// SSRPARM.NoteRect instead. The order matters because state travels through globals: g_str from
// the string to its character boundary, g_box_display and SRNBX.rxsize from the note to its block.
constexpr double kMaxSlant = 1.3962634015954638;  // 80 degrees

// Per-call state of SSR_ssr7_DrawString (device orientation, y downwards).
struct StringState {
  double cs = 1, sn = 0;  // direction
  // Entries 0 and 1 serve ordinary glyphs, 2 and 3 tolerance symbols; adj is laid out the same
  // way.
  double scl[4] = {1, 1, 1, 1};
  double adj[4] = {0, 0, 0, 0};
  double slant_width = 0;
  double spc[2] = {0, 0};  // advance in device units
  double wk[2] = {0, 0};   // walking position in device units
  // Used directly as an index into scl and adj, which is why a tolerance symbol is 2 and not 1.
  int32_t j = 0;           // 0 ordinary glyph, 2 tolerance symbol
  double width = 0, height = 0;
};
// SSR_ssr7_GetCharBoundary takes its input from here, so its result means something only after
// SSR_ssr7_DrawString has filled the fields.
StringState g_str;

// Tells SSR_ssr7_DrawNoteBlock that the block has an opener but no characters of its own. It is
// cleared at the start of a layout and when the block acts on it.
bool g_box_display = false;

bool measuring() { return SSRPARM.SystemMode == 4; }

// Can only grow the rectangle, so SSR_ssr7_LayoutNote must first seed it with the note's point.
void rect_widen(const double* pts, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const double x = pts[2 * i], y = pts[2 * i + 1];
    SSRPARM.NoteRect[0][0] = std::min(SSRPARM.NoteRect[0][0], x);
    SSRPARM.NoteRect[0][1] = std::min(SSRPARM.NoteRect[0][1], y);
    SSRPARM.NoteRect[1][0] = std::max(SSRPARM.NoteRect[1][0], x);
    SSRPARM.NoteRect[1][1] = std::max(SSRPARM.NoteRect[1][1], y);
  }
  // Four points are one block's corners; they are kept in corner order, not sorted, for dim_extent
  // to project.
  if (n == 4) std::memcpy(SSRPARM.NoteRect2, pts, sizeof SSRPARM.NoteRect2);
}

// The four edge lines of the note rectangle {a, b, d, t1, t2}.
void SSR_ssr7_GetNoteRectLineData(const double (*NoteRect)[2], double (*NoteRectLineData)[5]) {
  const double* lo = NoteRect[0];
  const double* hi = NoteRect[1];
  const double c[4][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}};
  for (int k = 0; k < 4; ++k) {
    const double* a = c[k];
    const double* b = c[(k + 1) % 4];
    const double dx = b[0] - a[0], dy = b[1] - a[1], len = std::hypot(dx, dy);
    double* L = NoteRectLineData[k];
    // An edge without length has no direction, so its row keeps its former contents.
    if (len == 0.0) continue;
    const double A = -dy / len, B = dx / len;
    // The edge satisfies A * x + B * y = d, and t1 and t2 are its ends measured along its
    // direction. From (1, 2) to (4, 2) this gives A = 0, B = 1, d = 2, t1 = 1, t2 = 4.
    L[0] = A, L[1] = B, L[2] = A * a[0] + B * a[1], L[3] = a[0] * B - a[1] * A, L[4] = b[0] * B - b[1] * A;
  }
}

// Dimension text measuring: the last measured block's corners projected on
// the dimension line (type 2, subtype 1) of the note's set (the drawing
// element's parent) widen SSRPARM.RectMinMaxD; the first block sets it.
void dim_extent(bool& first) {
  const ELMPTR set{SSRPARM.DE.ParPtr[0], SSRPARM.DE.ParPtr[1]};
  const SSR_ELEMENT_READS* reads = SSR_ssr7_ElementReads();
  double ab[2] = {};
  // Without a readable dimension line the extent stays as it is and first remains set, so a later
  // block can still start it.
  if (!reads || reads->dimension_line(set, ab) != 0) return;
  for (const auto& p : SSRPARM.NoteRect2) {
    const double v = ab[1] * p[0] - ab[0] * p[1];
    if (first) SSRPARM.RectMinMaxD[0] = SSRPARM.RectMinMaxD[1] = v, first = false;
    SSRPARM.RectMinMaxD[0] = std::min(SSRPARM.RectMinMaxD[0], v);
    SSRPARM.RectMinMaxD[1] = std::max(SSRPARM.RectMinMaxD[1], v);
  }
}

}  // namespace

// Corners run start, end, end top, start top. With y downwards, sine terms and height are
// subtracted: an upright cell 8 wide and 15 high at (100, 200), with scale 1 and no offset, spans
// (100, 200), (108, 200), (108, 185), (100, 185).
void SSR_ssr7_GetCharBoundary(const double* tsize, double* Rect) {
  (void)tsize;
  const StringState& s = g_str;
  const int32_t j = s.j;
  double* P0 = Rect;
  P0[0] = s.wk[0] + s.adj[j], P0[1] = s.wk[1] - s.adj[j + 1];
  double* P1 = Rect + 2;
  P1[0] = P0[0] + s.scl[j] * s.width * s.cs, P1[1] = P0[1] - s.scl[j + 1] * s.width * s.sn;
  const double hx = (s.slant_width * s.cs - s.sn * s.height) * s.scl[j];
  const double hy = -(s.slant_width * s.sn + s.cs * s.height) * s.scl[j + 1];
  Rect[4] = P1[0] + hx, Rect[5] = P1[1] + hy;
  Rect[6] = P0[0] + hx, Rect[7] = P0[1] + hy;
}

// Widens the caller's limits, which must already hold a starting value.
void SSR_ssr7_srnmxm(double* rmax, double* rmin, const double* pt) {
  for (int k = 0; k < 4; ++k) {
    rmax[0] = std::max(rmax[0], pt[2 * k]), rmax[1] = std::max(rmax[1], pt[2 * k + 1]);
    rmin[0] = std::min(rmin[0], pt[2 * k]), rmin[1] = std::min(rmin[1], pt[2 * k + 1]);
  }
  std::memcpy(SSRPARM.NoteRect2, pt, sizeof SSRPARM.NoteRect2);
}

// tlen counts characters, not bytes; with CodeType 2 each one takes two bytes of txt. pos and
// tsize are in drawing units, while the clip test works in device units.
int32_t SSR_ssr7_DrawString(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                            const double* tang) {
  if (tlen <= 0) return 0;
  const _DT_FONT* font = NLS_strk_GetFontPointer();
  const bool two = SSRPARM.DE.CodeType == 2;
  const double up = SSRPARM.DW.UnitsPixel;
  StringState& s = g_str;
  s.width = tsize[0] * up, s.height = tsize[1] * up;
  s.scl[0] = font->Info.CharScl[0], s.scl[1] = font->Info.CharScl[1];
  s.scl[2] = font->Info.GtolScl[0], s.scl[3] = font->Info.GtolScl[1];
  // An angle within tolerance of zero uses exactly 1 and 0, so level text does not pick up a tiny
  // slope.
  const bool flat = std::fabs(tang[0]) <= UNITS.toler;
  s.cs = flat ? 1.0 : std::cos(tang[0]);
  s.sn = flat ? 0.0 : std::sin(tang[0]);
  // Font offsets are fractions of the cell. The unrotated values go on to the glyph routines, the
  // rotated ones in s.adj serve the clip test.
  const double char_adj[2] = {font->Info.CharAdj[0] * tsize[0], font->Info.CharAdj[1] * tsize[1]};
  const double gtol_adj[2] = {font->Info.GtolAdj[0] * tsize[0], font->Info.GtolAdj[1] * tsize[1]};
  s.adj[0] = (char_adj[0] * s.cs - char_adj[1] * s.sn) * up, s.adj[1] = (char_adj[0] * s.sn + char_adj[1] * s.cs) * up;
  s.adj[2] = (gtol_adj[0] * s.cs - gtol_adj[1] * s.sn) * up, s.adj[3] = (gtol_adj[0] * s.sn + gtol_adj[1] * s.cs) * up;
  const double slant = std::tan(tang[1]);
  s.slant_width = slant * s.height;
  const double adv[2] = {tsize[2] * s.cs, tsize[2] * s.sn};  // drawing units
  s.spc[0] = adv[0] * up, s.spc[1] = adv[1] * up;
  double dev[2] = {pos[0], pos[1]};
  SSR_misc_ConvertPapDev(dev);

  // Receives the whole string, before characters outside the window are dropped.
  SSR_ssr7_EmitTextBlock(dev, tlen, txt, tsize, tang);

  auto kind_of = [&](int32_t i) {
    if (!two) return 0;
    const char unit[2] = {txt[2 * i], txt[2 * i + 1]};
    return NLS_geotl_gtolchk(unit) ? 2 : 0;
  };
  // Sets s.wk and s.j before asking for the boundary, because SSR_ssr7_GetCharBoundary reads them
  // from g_str.
  auto visible = [&](int32_t i) {
    s.wk[0] = dev[0] + i * s.spc[0], s.wk[1] = dev[1] - i * s.spc[1];
    s.j = kind_of(i);
    double rect[8];
    SSR_ssr7_GetCharBoundary(tsize, rect);
    return SSR_misc_ClipDeviceRect(rect) != 0;
  };
  int32_t first = 0;
  while (first < tlen && !visible(first)) ++first;
  if (first == tlen) return 0;
  int32_t last = tlen - 1;
  while (last > first && !visible(last)) --last;
  // Only the ends are trimmed; characters between the first and last visible one are drawn
  // untested. If 2 to 6 of ten are visible, count is 5 and the start moves by two advances.
  const int32_t count = last - first + 1;
  const double start[2] = {pos[0] + first * adv[0], pos[1] + first * adv[1]};
  const double angle[2] = {s.cs, s.sn};
  double scl[4], offsets[4] = {char_adj[0], char_adj[1], gtol_adj[0], gtol_adj[1]};
  const char* from = txt + first * (two ? 2 : 1);
  if (font->InitialFlag != 0) {
    scl[0] = font->Info.CharScl[0] * tsize[0], scl[1] = font->Info.CharScl[1] * tsize[1];
    scl[2] = font->Info.GtolScl[0] * tsize[0], scl[3] = font->Info.GtolScl[1] * tsize[1];
    return SSR_ssr7_DrawStrokeFont(start, angle, slant, scl, offsets, adv, count, from);
  }
  // No stroke table: the built-in vector font. Its points are whole grid
  // numbers (x 0 to 7, y 0 to 15), so the scale is the cell size over the
  // grid of 8 x 15: multiplied by the cell size alone a glyph would stand
  // 8 cells wide and 15 high.
  scl[0] = font->Info.CharScl[0] * tsize[0] / 8.0, scl[1] = font->Info.CharScl[1] * tsize[1] / 15.0;
  // The built-in font uses one scale for ordinary glyphs and tolerance symbols, though their
  // offsets stay separate.
  scl[2] = scl[0], scl[3] = scl[1];
  return SSR_ssr7_DrawVGFont(start, angle, slant, scl, offsets, adv, count, from);
}

int32_t SSR_ssr7_DrawNoteBlock(int32_t NoteType, const _NTMDL* NOTE, _DT_NTCHR* NTCHR, const double* pt,
                               const double* tsize, int32_t ltxt, const char* text, double tboxscale) {
  if (ltxt < 1) return 0;
  const _NTMDL& n = *NOTE;
  const double u[2] = {n.AngCos, n.AngSin};
  const double w = std::fabs(tsize[0]);
  // A negative width or pitch makes the text run backwards, so the baseline starts at its far end.
  // Width 4, pitch -5 and 3 characters give s = -10 and l = 14, covering -10 to 4.
  double s = tsize[0] < 0 ? tsize[0] : 0.0;
  if (tsize[2] < 0) s += (ltxt - 1) * tsize[2];
  const double l = (ltxt - 1) * std::fabs(tsize[2]) + w;
  double P[8];
  P[0] = pt[0] + s * u[0], P[1] = pt[1] + s * u[1];
  P[2] = P[0] + l * u[0], P[3] = P[1] + l * u[1];
  // With ntlmck set to 1, characters wider than 500 * MMUnits are dropped, but they are still
  // measured.
  if (HCPRM.ntlmck == 1 && 500.0 * SSRPARM.DW.MMUnits < w && !measuring()) return 0;

  const double ts = std::tan(n.Slant);
  const double mir = n.StatusMirror != 0 ? -1.0 : 1.0;
  // The up direction plus tan(slant) times the text direction, so a slanted cell leans along its
  // baseline; any mirror status reverses it.
  const double CHgt[2] = {mir * tsize[1] * (-u[1] + ts * u[0]), mir * tsize[1] * (u[0] + ts * u[1])};
  const double h2 = n.StatusMirror == 2 ? -0.5 : 0.5;
  const double CHgt2[2] = {CHgt[0] * h2, CHgt[1] * h2};
  const double CWth[2] = {tsize[0] * u[0], tsize[0] * u[1]};
  const double CWth2[2] = {CWth[0] * 0.5, CWth[1] * 0.5};
  const double CBox[2] = {tsize[2] * u[0], tsize[2] * u[1]};

  // Framed display instead of characters.
  const bool framed = measuring() || SSRPARM.DE.BoxDisplay || (SSRPARM.DE.CodeType == 2 && SSRPARM.FontType == 0);
  if (SSRPARM.LineXNoteBoxMode == 0 && framed) {
    if (!measuring()) return 0;  // the framed-text operation draws nothing here
    double F[8];
    // A negative width reverses CWth, so the sign of out flips with it and the frame still grows
    // outwards.
    const double out = tsize[0] > 0 ? 0.5 : -0.5;
    // The frame reaches half a character beyond both ends and 0.2 of the height beyond both long
    // sides: height 10 runs from -2 to 12.
    F[0] = P[0] - 0.2 * CHgt[0] - out * CWth[0], F[1] = P[1] - 0.2 * CHgt[1] - out * CWth[1];
    F[2] = P[2] - 0.2 * CHgt[0] + out * CWth[0], F[3] = P[3] - 0.2 * CHgt[1] + out * CWth[1];
    F[4] = F[2] + 1.4 * CHgt[0], F[5] = F[3] + 1.4 * CHgt[1];
    F[6] = F[0] + 1.4 * CHgt[0], F[7] = F[1] + 1.4 * CHgt[1];
    rect_widen(F, 4);
    SSR_ssr7_GetNoteRectLineData(SSRPARM.NoteRect, SSRPARM.NoteRectLineData);
    return 1;
  }

  double wn = 0.0;
  if (SSRMODE.ShowFill) {
    // rxsize is the block's size ratio, set by SSR_ssr7_DrawNote just before the call; it thins or
    // thickens the line when ToleranceWeight is on.
    wn = tsize[3] * (SSRMODE.ToleranceWeight ? SRNBX.rxsize : 1.0) * SSRPARM.DW.UnitsPixel;
    if (wn > 32767) wn = 0.0;
  }
  const double wf = SSRMODE.RCSSR[21] ? 0.0 : wn;

  // Decorations and marks. The entries run beside the kept characters, but
  // controls removed from the text (value marks, openers, closers) keep
  // their entries and take no cell: the walk ends by the cells it has
  // passed, at the first entry after the last kept character.
  int32_t result = 0, k = 0;
  double dc = 0.0;
  for (int32_t e = 0;; ++e) {
    const int32_t c = NTCHR[e].CtlCode;
    // e counts entries and k counts cells. The walk may look at the entry after the last
    // character, so the array must extend at least that far.
    const bool after_last = k >= ltxt;
    if (after_last) {
      const int32_t prev = e > 0 ? NTCHR[e - 1].CtlCode : 0;
      const bool opener = c == 301 || c == 101 || c == 104 || c == 105 || c == 107;
      const bool brk = c == 3000 || c == 3005;
      // Past the last character only a line break, or an opener that does not follow a break, is
      // still drawn; the check at the loop's end then stops the walk.
      if (!((opener && prev != 3000 && prev != 3005) || brk)) break;
    }
    if (c == 0 || c == 1 || c == 5 || c == 50 || c == 202 || c == 203) {
      ++k;
      continue;
    }
    if (c == 4) {
      // This character takes a cell of reduced pitch: with a ratio of 0.4, later marks move 0.6 of
      // a cell back.
      dc -= 1.0 - DECPSP.ratio;
      ++k;
      continue;
    }
    if (c < 0) continue;
    double N[2] = {pt[0] + CWth2[0] + (k + dc) * CBox[0], pt[1] + CWth2[1] + (k + dc) * CBox[1]};
    // For StatusMirror 2, CHgt2 points against CHgt; this second sign change brings N back to the
    // middle of the cell.
    const double sign = n.StatusMirror == 2 ? -1.0 : 1.0;
    N[0] += sign * CHgt2[0], N[1] += sign * CHgt2[1];
    int32_t r = 0;
    const bool deco = (c >= 101 && c <= 107) || c == 301 || c == 302;
    if (deco) {
      // Openers take no cell. N was computed before this step, so it still refers to the current
      // cell.
      if (c == 102 || c == 103 || c == 106 || c == 302) ++k;
      const double th = (c == 104 || c == 105 || c == 107) ? 0.0 : std::tan(n.Slant);
      const double hs = NTCHR[e].Size[0] * mir;
      const double Hd[2] = {hs * (-u[1] + th * u[0]), hs * (u[0] + th * u[1])};
      // tboxscale is the stretch of a fitted line; without it the decoration would stay shorter or
      // longer than its text.
      const double hl = NTCHR[e].Size[1] * tboxscale;
      const double H[4] = {Hd[0], Hd[1], hl * u[0], hl * u[1]};
      const bool pitch_width = c == 101 || c == 102 || c == 106 || c == 301 || c == 302;
      const double* Wd = pitch_width ? CBox : CWth2;
      SSRPARM.DE.LineWidth = wf;
      if (measuring()) {
        // In this mode the first such decoration settles the whole block, and its result is
        // returned at once.
        if ((c == 101 || c == 102 || c == 106) && SSRPARM.LineXNoteBoxMode)
          return SSR_ssr7_DrawNoteDecoration(NoteType, c, N, Wd, H);
      } else {
        r = SSR_ssr7_DrawNoteDecoration(NoteType, c, N, Wd, H);
      }
    } else if (c == 2 || c == 3) {
      if (!measuring()) {
        SSRPARM.DE.LineWidth = wn;
        const double rad = 0.4 * std::min(std::fabs(tsize[1]), w);
        r = c == 2 ? SSR_ssr7_DrawMarkDegree(N, CWth2, CHgt2, rad) : SSR_ssr7_DrawMarkPai(N, CWth2, CHgt2, rad);
      }
      ++k;
    } else if (c == 3000 || c == 3005) {
      if (SSR_qcnt_ShowCRLF() && (SSRPARM.SystemMode == 0 || SSRPARM.SystemMode == 1)) {
        SSRPARM.DE.LineWidth = wn;
        r = SSR_ssr7_DrawMarkCRLF(N, CWth2, CHgt2);
      }
      // The break takes its cell whether or not its mark is shown, otherwise later marks would
      // shift.
      ++k;
    }
    // Only decorations raise the result; degree, pi and break marks leave it unchanged.
    if (r == 1 && deco) result = 1;
    if (g_box_display) {
      g_box_display = false;
      // The count of 1 was there just to reach the opener; at 0 the string call below is skipped.
      --ltxt;
      break;
    }
    if (after_last) break;
  }
  if (SSRPARM.LineXNoteBoxMode) return 0;
  P[4] = P[2] + CHgt[0], P[5] = P[3] + CHgt[1];
  P[6] = P[0] + CHgt[0], P[7] = P[1] + CHgt[1];
  if (measuring()) {
    rect_widen(P, 4);
    return 1;
  }
  // Visibility against the window (on the import road everything is seen).
  const double cx = SSRPARM.DW.x, cy = SSRPARM.DW.Mirror ? -SSRPARM.DW.y : SSRPARM.DW.y, R = SSRPARM.DW.WindowRad;
  double minx = P[0], maxx = P[0], miny = P[1], maxy = P[1];
  for (int q = 1; q < 4; ++q) {
    minx = std::min(minx, P[2 * q]), maxx = std::max(maxx, P[2 * q]);
    miny = std::min(miny, P[2 * q + 1]), maxy = std::max(maxy, P[2 * q + 1]);
  }
  // Compares the block's bounding box with a square of half side R around the window centre. A
  // decoration may already have been drawn, so result is returned and not 0.
  if (maxx < cx - R || minx > cx + R || maxy < cy - R || miny > cy + R) return result;
  double ang[2] = {n.Angle, n.Slant};
  // Mirroring reflects the text angle about the window angle: with a window at 0, 30 degrees
  // becomes -30. StatusMirror 2 reverses the slant as well.
  if (n.StatusMirror == 2) ang[0] = 2 * SSRPARM.DW.Angle - n.Angle, ang[1] = -n.Slant;
  else if (n.StatusMirror == 1) ang[0] = 2 * SSRPARM.DW.Angle - n.Angle;
  // Set again because a decoration may have left its own width, wf, behind.
  SSRPARM.DE.LineWidth = wn;
  if (ltxt < 1 || DECPSP.flag_decpl == 2) return result;
  (void)SSR_ssr7_DrawString(pt, ltxt, text, tsize, ang);
  return result;
}

// Returns -1 when a layout is ready to draw. Any other value is the final answer for the note: 0
// when there is nothing to draw, 1 when it is already settled.
int32_t SSR_ssr7_LayoutNote(const int32_t* string, int32_t ldta, SSR_NOTE_LAYOUT* lay) {
  g_box_display = false;
  lay->blocks = 0;
  _NTMDL& n = lay->note;
  n = {};
  if (SSR_ssr7_GetNoteData(string, ldta, &n) != 0) return 0;
  if (n.Strlen <= 0 && SSRPARM.BoxMode == 0) return 0;
  // At least two bytes, because an empty note may be given two blanks below.
  SSR_NOTE_WORK* w = SSR_ssr7_NoteWork(std::max(n.Strlen, 2));
  if (!w) return 0;
  lay->work = w;
  // The text begins 16 words of 32 bits into the record, which is 64 bytes.
  std::memcpy(w->text, string + 16, size_t(std::max(n.Strlen, 0)));
  int32_t blocks = 0;
  if (SSR_qcnt_IgnoreControlCode() != 0 || n.Strlen <= 0) {
    if (n.Strlen <= 0) {
      if (SSRPARM.SystemMode != 1 && !SSRPARM.GeometricTextIM) return 1;
      // Both bytes are filled so that a two-byte code also finds a whole unit; a Strlen of 1 then
      // yields one character.
      w->text[0] = w->text[1] = ' ';
      n.Strlen = 1;
    }
    const int32_t last = (n.Strlen - 1) / n.CodeType;
    // Fills one entry beyond the text, since the layout reads the block's measures there and the
    // drawing walk stops on it. Six bytes with CodeType 2 give last = 2 and entries 0 to 3.
    for (int32_t i = 0; i <= last + 1; ++i) w->chr[i] = {1, {0.0, 0.0}};
    w->blk[0] = {0, 0, last, last};
    blocks = 1;
  } else {
    SSR_ssr7_GetBlockCode(&n, w->text, w->chr, &blocks, w->blk);
    if (blocks < 1 || blocks > SSR_NOTE_MAX_BLOCKS) return 0;
  }
  if (w->chr[0].CtlCode == 999) {
    // A dot note: a circle through the device circle operation (nothing here).
    if (measuring()) {
      const double r = 2.0 * SSRPARM.DW.MMUnits;
      SSRPARM.NoteRect[0][0] = n.CoordX - r, SSRPARM.NoteRect[0][1] = n.CoordY - r;
      SSRPARM.NoteRect[1][0] = n.CoordX + r, SSRPARM.NoteRect[1][1] = n.CoordY + r;
      return 1;
    }
    return 0;
  }
  SRNBX.hight = n.Size, SRNBX.width = n.Width, SRNBX.hsp = n.SpaceVert, SRNBX.wsp = n.SpaceHoriz;
  SRNBX.poshoriz = n.PosHoriz;
  SRNBX.rxsize = 1.0;
  int32_t lines = 0;
  double widest = 0, height = 0, top = 0, bottom = 0;
  SSR_ssr7_CheckBlockData(blocks, n.PosVert, w->chr, w->blk, &lines, &widest, &height, &top, &bottom);
  // A Span of 2 or more fixes the width used for positioning, whatever the text length: Span 3,
  // width 4 and gap 1 give 2 * 1 + 3 * 4 = 14.
  const double pos_width = n.Span >= 2 ? (n.Span - 1) * n.SpaceHoriz + n.Span * n.Width : widest;
  double base[2] = {0.0, 0.0};
  SSR_ssr7_GetXPosition(&n, pos_width, &base[0]);
  SSR_ssr7_GetYPosition(&n, height, top, bottom, &base[1]);
  // The tangent grows without limit towards 90 degrees; at 80 it is about 5.67.
  n.Slant = std::clamp(n.Slant, -kMaxSlant, kMaxSlant);
  // Moves the cell back by the lean at half height, so slanting leaves its middle in place.
  const double dxc1 = n.Slant == 0.0 ? 0.0 : -0.5 * n.Size * std::tan(n.Slant);
  // With StatusMirror 1 the height vector points down, so the baseline is raised by one character
  // size.
  const double dyc1 = n.StatusMirror == 1 ? n.Size : 0.0;
  if (measuring()) {
    // Starts as a single point, so the measured rectangle also contains the note's own position.
    SSRPARM.NoteRect[0][0] = SSRPARM.NoteRect[1][0] = n.CoordX;
    SSRPARM.NoteRect[0][1] = SSRPARM.NoteRect[1][1] = n.CoordY;
    const double bx = base[0], by = base[1] - 0.5 * n.Size;
    SSRPARM.NoteInfo[0] = widest, SSRPARM.NoteInfo[1] = height;
    SSRPARM.NoteInfo[2] = bx * n.AngCos - by * n.AngSin, SSRPARM.NoteInfo[3] = bx * n.AngSin + by * n.AngCos;
  }
  if (SRTXT2.sangle_tan != 0.0) {
    // Shears add as tangents, not as angles. The base point is sheared too, so that lines stay
    // aligned along the slant.
    n.Slant = std::atan(std::tan(n.Slant) + SRTXT2.sangle_tan);
    base[0] += base[1] * SRTXT2.sangle_tan;
  }

  // Carried from block to block: the block that starts a line sets t, dy and L, and the blocks
  // continuing it depend on them.
  double t = 1.0, dy = 0.0, L = 0.0, fitted_sx = 0.0;
  for (int32_t b = 0; b < blocks; ++b) {
    const _DT_NTBLK& blk = w->blk[b];
    const int32_t e = blk.End + 1;
    // The entry after a block holds its measures: the line length for a block that starts a line,
    // the offset within the line for the others.
    const double W = w->chr[e].Size[0];
    const int32_t first = blk.Begin;
    int32_t count = blk.CEnd - blk.Begin + 1;
    const bool line_start = blk.Type == 0 || blk.Type == 5;
    bool box_only = false;
    if (count <= 0) {
      const bool before_line = b + 1 < blocks && (w->blk[b + 1].Type == 0 || w->blk[b + 1].Type == 5);
      const int32_t c0 = w->chr[first].CtlCode;
      // An empty block just before a new line is dropped. Other empty ones are kept, and an opener
      // gets a count of 1 so that its decoration is drawn.
      if (before_line) continue;
      if (c0 == 101 || c0 == 104 || c0 == 105 || c0 == 107 || c0 == 301) {
        box_only = true;
        count = 1;
      }
    }
    double sx = line_start ? 0.0 : W;
    const double sy = w->chr[e].Size[1];
    int32_t ctype = 0;
    const double r = SSR_ssr7_GetBlockSize(blk.Type, &ctype);
    const int32_t just = n.StatusJust;
    if (n.HorizSize != 0.0) {
      if (just == 1 || just == 3) sx += (1 - r) * n.SpaceHoriz * 0.5;
      else if (just == 2) sx += (1 - r) * n.SpaceHoriz;
      // The unstretched offset is saved first, because the fit below may replace t and scale it
      // afresh.
      if (just == 3) fitted_sx = sx, sx *= t;
    }
    double dx = 0.0, y = 0.0;
    if (line_start) {
      dy = sy;
      y = dy;
      t = 1.0;
      L = W;
      if (just == 1) dx = (widest - W) * 0.5;
      else if (just == 2) dx = widest - W;
      else if (just == 3 && std::fabs(W - n.Width) >= 1e-6) t = (widest - n.Width) / (W - n.Width);
    } else {
      const double Lp = (1 - r) * n.SpaceHoriz + L;
      if (just == 1) dx = (widest - Lp) * 0.5;
      else if (just == 2) dx = widest - Lp;
      else if (just == 3 && n.HorizSize != 0.0) {
        if (std::fabs(Lp - n.Width * r) >= 1e-6) t = (widest - n.Width * r) / (Lp - n.Width * r);
        sx = fitted_sx * t;
      }
      y = dy + sy;
    }
    sx += y * SRTXT2.sangle_tan;
    const double x = base[0] + sx + dx + dxc1 * r, yy = base[1] + y + dyc1 * r;
    SSR_NOTE_BLOCK& out = lay->blk[lay->blocks++];
    // Turns the offset by the note's angle about its own point.
    out.pt[0] = n.CoordX + x * n.AngCos - yy * n.AngSin;
    out.pt[1] = n.CoordY + x * n.AngSin + yy * n.AngCos;
    // The stretch t applies to the pitch alone; glyphs keep their width.
    out.tsize[0] = n.Width * r, out.tsize[1] = n.VertSize * r, out.tsize[2] = n.HorizSize * r * t;
    out.tsize[3] = n.LineWeight;
    out.rxsize = r;
    out.spread = t;
    out.type = blk.Type;
    out.note_type = (blk.Type == 1 || blk.Type == 3 || blk.Type == 4) ? 1 : 0;
    out.first = first;
    out.count = count;
    out.box_only = box_only;
  }
  return -1;
}

int32_t SSR_ssr7_DrawNote(const int32_t* string, int32_t ldta) {
  // The layout is static and its work area is shared, so a second note must not be drawn while
  // this one is in progress.
  static SSR_NOTE_LAYOUT lay;
  // A note already settled leaves here, before the flip and pixel settings change, so nothing has
  // to be restored.
  if (const int32_t done = SSR_ssr7_LayoutNote(string, ldta, &lay); done >= 0) return done;
  const _NTMDL& n = lay.note;
  SSR_NOTE_WORK* w = lay.work;
  if (n.StatusFlip) SSR_ssr7_FlipDittoText(n.StatusScale ? 2 : 1);
  const int32_t one_pixel = SSRMODE.Display1Pixel;
  SSR_scnt_Display1Pixel(1);
  int32_t result = 0;
  bool first_extent = true;
  for (int32_t b = 0; b < lay.blocks; ++b) {
    const SSR_NOTE_BLOCK& blk = lay.blk[b];
    // The flag and rxsize must be set before the block is drawn, because it reads both from
    // globals.
    if (blk.box_only) g_box_display = true;
    SRNBX.rxsize = blk.rxsize;
    int32_t rb = 0;
    if (blk.count > 0)
      rb = SSR_ssr7_DrawNoteBlock(blk.note_type, &n, &w->chr[blk.first], blk.pt, blk.tsize, blk.count,
                                  w->text + blk.first * n.CodeType, blk.spread);
    // Runs right after its block, while NoteRect2 can still hold that block's corners.
    if (SSRPARM.DimlexFlag) dim_extent(first_extent);
    if (rb == 1) result = 1;
  }
  // Codes 3 and 4 close what 1 and 2 opened before the loop.
  if (n.StatusFlip) SSR_ssr7_FlipDittoText(n.StatusScale ? 4 : 3);
  SSR_scnt_Display1Pixel(one_pixel);
  return result;
}
