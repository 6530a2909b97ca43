// Styled line rendering of the drawing surface: the visible part of an arc
// is cut into chords in device units, and the chords are drawn solid or
// dashed by the element's line style, wide ones through the fill.
//
// Reads SSRPARM (mode, drawing element, window) and SSRMODE (styles, chord
// control); writes the dash phase DE.Adjust and the line buffer.
// Invariant: every loop is bounded by the pattern (a pattern too short to
// advance is drawn solid) and by the chord counts.
#include "ssrrender.h"

#include <algorithm>
#include <cmath>

#include "linkstubs.h"
#include "numfunc.h"
#include "placeholders.h"
#include "ssrlsr.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "units.h"

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Sizes the point buffer in draw_piece. The upper clamp of plot_chords must not exceed it.
constexpr int32_t kDisplayChords = 20;
constexpr double kMinDash = 3.0;       // device units
constexpr double kShortestPattern = 0.01;  // a pattern shorter than this is drawn solid

bool pick_mode() { return SSRPARM.SystemMode == 1; }
bool plot_mode() { return SSRPARM.SystemMode == 2; }

bool solid_style(int32_t LS) { return LS == 18 || LS == 19 || LS == 20 || LS == 25 || LS == 26; }

// Values outside 0 to 27 become 19, which solid_style accepts, so a bad style number is drawn as a
// plain line.
int32_t style_of(int32_t LS) { return LS < 0 || LS > 27 ? 19 : LS; }

bool standard_type(int32_t LS) {
  // The range test has to precede the lookup, as callers pass styles up to 27.
  if (LS < 0 || LS > 17) return false;
  const int32_t t = SSRMODE.DispStyl2[LS].Type;
  return t == 1 || t == 3;
}

double pattern_length(const _ofi_style& s) {
  double p = 0;
  for (int32_t i = 0; i < s.data.num; ++i) p += s.data.len[i];
  return p;
}

void to_device(double x, double y, double* d) {
  d[0] = x, d[1] = y;
  SSR_misc_ConvertPapDev(d);
}

bool in_window(const double* p) {
  const double* c = SSRPARM.DW.Clip;
  // Points on the clip edge count as inside, unlike in SSR_misc_ClipDeviceRect.
  return p[0] >= c[0] && p[0] <= c[2] && p[1] >= c[1] && p[1] <= c[3];
}

// Chords of an arc piece in plot mode.
int32_t plot_chords(const _DT_ARC& c, double span) {
  // MDFIL.unit starts as 0, so 1.0 stands in until it is set and the divisions below stay valid.
  const double u = MDFIL.unit > 0 ? MDFIL.unit : 1.0;
  const double L = span * SSRPARM.DW.UnitsPixel * c.r;
  if (L < 0.1 / u) return 1;
  if (c.r > 1.968503937007874 * UNITS.upi && span * c.r < 0.07874015748031496 * UNITS.upi) return 3;
  // The finer of two divisions wins, one by angle and one by device length. A span of 0.1 with L =
  // 2 and u = 1 gives 11 and 10, so 11 chords. The clamp to 20 keeps the points within
  // draw_piece's buffer.
  const double n = std::max(std::trunc(span * 114.59155902616465), std::trunc(L / (0.2 / u)));
  return int32_t(std::clamp(n, 1.0, 20.0));
}

}  // namespace

// A zero-length line yields direction (0, 1) with leng 0, so callers test leng. Lines along an
// axis get exactly 1 or -1 without rounding.
void SSR_ssr3_GetDelta(const double* st, const double* ed, double* dlt_x, double* dlt_y, double* leng) {
  const double dx = ed[0] - st[0], dy = ed[1] - st[1];
  if (dx == 0.0 && dy == 0.0) {
    *dlt_x = 0, *dlt_y = 1, *leng = 0;
  } else if (dx == 0.0) {
    *dlt_x = 0, *dlt_y = dy > 0 ? 1 : -1, *leng = std::fabs(dy);
  } else if (dy == 0.0) {
    *dlt_x = dx > 0 ? 1 : -1, *dlt_y = 0, *leng = std::fabs(dx);
  } else {
    *leng = std::hypot(dx, dy);
    *dlt_x = dx / *leng, *dlt_y = dy / *leng;
  }
}

int32_t SSR_ssr3_SolidLine(const double* st, const double* ed, int32_t width) {
  // Width is tested before the plot mode, so wide lines go to the fill on the raster plot too.
  // Only thin display lines are rounded to whole device units.
  if (width >= 2) return SSR_ssr5_FillWDLine(st, ed, width);
  if (SSRMODE.IPMPlotMode) {
    const double line[4] = {st[0], st[1], ed[0], ed[1]};
    SSR_lsr_DrawIPMLine(line);
    return 1;
  }
  const int32_t a[2] = {int32_t(std::lround(st[0])), int32_t(std::lround(st[1]))};
  const int32_t b[2] = {int32_t(std::lround(ed[0])), int32_t(std::lround(ed[1]))};
  SSR_lsr_DrawLine(a, b);
  return 1;
}

// Walks the pattern along the line and leaves the position reached in attr.seg and attr.adjust, so
// the next call continues it. With pattern 10, 5 and a line of 12, it draws 0 to 10 and stops 2
// into the gap; the next line then starts with 3 blank units.
int32_t DashLine(_ofi_style* style, const double* st, const double* ed) {
  double dx = 0, dy = 0, leng = 0;
  SSR_ssr3_GetDelta(st, ed, &dx, &dy, &leng);
  // Returns before the phase is touched, so a repeated point does not disturb the dashes.
  if (leng == 0.0) return 1;
  const int32_t width = int32_t(std::lround(style->attr.width));
  if (style->data.num <= 0 || pattern_length(*style) < kShortestPattern) return SSR_ssr3_SolidLine(st, ed, width);
  int32_t& seg = style->attr.seg;
  if (seg < 0 || seg >= style->data.num) seg = 0;
  double s = 0;
  for (;;) {
    // adjust is the part of the current entry already used up. It shortens the first step only,
    // being cleared before the next one.
    const double e = s + (style->data.len[seg] - style->attr.adjust);
    const double pe = std::min(e, leng);
    if (seg % 2 == 0 && pe > s) {
      const double a[2] = {st[0] + dx * s, st[1] + dy * s}, b[2] = {st[0] + dx * pe, st[1] + dy * pe};
      SSR_ssr3_SolidLine(a, b, width);
    }
    // When e equals leng exactly, adjust becomes the whole entry. The next call then makes an
    // empty step, draws nothing for it and goes on to the following entry.
    if (e >= leng) {
      style->attr.adjust = style->data.len[seg] - (e - leng);
      return 1;
    }
    style->attr.adjust = 0;
    s = e;
    seg = (seg + 1) % style->data.num;
  }
}

// Pt holds nPt x, y pairs; with fewer than two nothing is drawn. One style object serves all the
// chords, which is what carries the dashes round the corners.
int32_t SSR_ssr3_DashLine(_ofi_style* style, int32_t nPt, const double* Pt) {
  if (pick_mode()) return 1;
  for (int32_t i = 0; i + 1 < nPt; ++i) DashLine(style, Pt + 2 * i, Pt + 2 * i + 2);
  return 1;
}

int32_t SSR_ssr3_SolidCircle(const _DT_ARC* CrDt, int32_t width) {
  const _DT_ARC& c = *CrDt;
  if (width >= 2) {
    (void)SSR_ssr5_FillWDCircle(&c, width, SSRPARM.DE.LWEnd);
    return 1;
  }
  // Below one device unit of radius the arc is reduced to a single point.
  if (c.r < 1.0) {
    const int32_t p[2] = {int32_t(std::lround(c.x)), int32_t(std::lround(c.y))};
    SSR_lsr_DrawPoint(p);
    return 1;
  }
  const int32_t s = SSRMODE.ShowLinearc;
  if (s <= 0) {
    // Both angles move by the same turn, so the span is kept: 4 to 5 becomes about -2.283 to
    // -1.283.
    const double shift = c.a1 > M_PI ? kTwoPi : 0.0;
    SSR_lsr_DrawCircle(c.x, c.y, c.r, c.a1 - shift, c.a2 - shift);
    return 1;
  }
  // A larger ShowLinearc gives shorter chords. For r = 100 and s = 10 the chord is 10 and the
  // angle about 0.1, so a half circle gets 31 + 1 = 32 chords. The added one keeps n at 1 or more
  // for short arcs.
  const double chord = std::clamp(c.r / s, 2.0, 50.0);
  const double angle = std::clamp(2.0 * std::asin(std::min(1.0, chord / (2.0 * c.r))), M_PI / 100, M_PI / 4);
  const double span = c.a2 - c.a1;
  const int32_t n = int32_t(std::trunc(span / angle)) + 1;
  // The sine is subtracted because device y grows downwards.
  double prev[2] = {c.x + c.r * std::cos(c.a1), c.y - c.r * std::sin(c.a1)};
  for (int32_t i = 1; i <= n; ++i) {
    const double a = c.a1 + span * i / n;
    const double p[2] = {c.x + c.r * std::cos(a), c.y - c.r * std::sin(a)};
    SSR_ssr3_SolidLine(prev, p, 1);
    prev[0] = p[0], prev[1] = p[1];
  }
  return 1;
}

// The walk of DashLine with s and e as angles. attr.adjust stays a length throughout, so the phase
// has the same meaning for lines and circles.
int32_t SSR_ssr3_DashCircle(_ofi_style* style, const _DT_ARC* crdt) {
  if (pick_mode()) return 1;
  _DT_ARC c = *crdt;
  if (c.a2 > c.a1 + kTwoPi + UNITS.toler) c.a2 -= kTwoPi;
  // This test also guards the divisions by c.r that follow.
  if (c.a2 <= c.a1 || c.r <= 0.0) return 0;
  const int32_t width = int32_t(std::lround(style->attr.width));
  // The pattern lengths are device lengths along the circle: a length l
  // spans the angle l / r (the arc's own device radius).
  const double P = pattern_length(*style) / c.r;
  if (style->data.num <= 0 || P * c.r < kShortestPattern) return SSR_ssr3_SolidCircle(&c, width);
  int32_t& seg = style->attr.seg;
  if (seg < 0 || seg >= style->data.num) seg = 0;
  double s = c.a1;
  for (;;) {
    const double e = s + (style->data.len[seg] - style->attr.adjust) / c.r;
    const double pe = std::min(e, c.a2);
    if (seg % 2 == 0 && pe > s) {
      const _DT_ARC piece{c.x, c.y, c.r, s, pe};
      SSR_ssr3_SolidCircle(&piece, width);
    }
    if (e >= c.a2) {
      // Turns the angle left over back into a length. With r = 100, an overshoot of 0.04 leaves 4
      // units of the entry still to come.
      style->attr.adjust = style->data.len[seg] - (e - c.a2) * c.r;
      return 1;
    }
    style->attr.adjust = 0;
    s = e;
    seg = (seg + 1) % style->data.num;
  }
}

// Looks up the phase by the JIS_ID of the style and stores it in SSRPARM.DE.Adjust. An ID that is
// not in the table leaves the former value, as does a style outside 0 to 17.
void Get_Line_adjust(int32_t LS) {
  if (LS < 0 || LS > 17) return;
  struct Row {
    int32_t id;
    double adjust;
  };
  static const Row kRows[] = {{1000, 0},         {1001, 0},         {1017, 0},         {1002, 1.625},
                              {1003, 1.625},     {1004, 1.625},     {1005, 1.625},     {1009, 1.625},
                              {1010, 1.625},     {1012, 1.625},     {1013, 1.625},     {1006, 48.066833},
                              {1007, 19.471833}, {1008, 40.577667}, {1011, 32.816167}, {1014, 31.863},
                              {1015, 43.573333}, {1016, 41.394667}};
  const int32_t id = SSRMODE.DispStyl2[LS].JIS_ID;
  for (const Row& r : kRows)
    if (r.id == id) SSRPARM.DE.Adjust = r.adjust;
}

// Stretches or shrinks the long dashes so that the whole segment, of length SSRPARM.Length, starts
// and ends with one. The gaps and short dashes keep their size for the factor in use.
void Change_Line_type2(_ofi_style* style) {
  auto& d = style->data;
  if (d.num <= 0) return;
  auto at_least = [](double v) { return std::max(v, kMinDash); };
  if (!SSRMODE.VisualMode)
    for (int32_t i = 0; i < d.num; ++i) d.len[i] = at_least(d.len[i] / 2.0);
  const double L = SSRPARM.Length * SSRPARM.DW.UnitsPixel;
  // The long dashes: those as long as the first.
  bool long_dash[16] = {};
  int32_t m = 0;
  // Steps over the drawn entries only. Entry 0 matches itself, so there is a long dash to adjust.
  for (int32_t i = 0; i < d.num; i += 2)
    if (d.len[i] == d.len[0]) long_dash[i] = true, ++m;
  // Each factor applies to the original lengths; without the copy, 0.4 would act on values already
  // halved.
  double orig[16];
  std::copy(d.len, d.len + d.num, orig);
  for (double factor : {1.0, 0.5, 0.4}) {
    for (int32_t i = 0; i < d.num; ++i) d.len[i] = factor == 1.0 ? orig[i] : at_least(orig[i] * factor);
    const double first = d.len[0], P = pattern_length(*style);
    // k repetitions and a final long dash fill the segment exactly; a long
    // dash below the minimum retries with one repetition fewer.
    // (The largest k whose long dash reaches the minimum is taken at once.)
    const double rest = P - m * first;
    // Comes from asking that the long dash (L - rest * k) / (k * m + 1) be at least kMinDash,
    // solved for k.
    const double k_fit = std::floor((L - kMinDash) / (rest + kMinDash * m));
    const double k = std::min(std::round((L - first) / P), k_fit);
    if (k >= 1 && std::isfinite(k)) {
      // k repetitions hold k * m long dashes, and the closing one makes k * m + 1. For pattern 10,
      // 5 and L = 104, k is 6 and lng is (104 - 30) / 7, about 10.57; seven such dashes and six
      // gaps of 5 add up to 104.
      const double lng = (L - rest * k) / (k * m + 1);
      for (int32_t i = 0; i < d.num; ++i)
        if (long_dash[i]) d.len[i] = lng;
      return;
    }
  }
  // Too short for any pattern: one solid dash.
  d.num = 1;
  d.len[0] = std::max(L, kMinDash);
}

// Fills style with the pattern in device units and the phase at st. Returns 1 without a usable
// style when the entry count does not fit the 16 places, and draw_piece then draws nothing.
int32_t SSR_ssr3_GetLineStyle(int32_t LS, const double* st, const double* ed, _ofi_style* style) {
  LS = style_of(LS);
  const _DT_STYLE& ds = SSRMODE.DispStyl[LS];
  if (ds.Num < 0 || ds.Num > 16) return 1;
  double scale = SSRPARM.DW.UnitsPixel;
  // The phase below uses the same scale, so the pattern and its starting point grow together.
  if (LS >= 21 && LS <= 24 && !plot_mode()) scale *= SSRPARM.DW.DittoSize;
  style->data.num = ds.Num;
  const bool standard = standard_type(LS);
  double factor = 1.0;
  if (standard && SSRMODE.VisualMode)
    factor = SSRPARM.Style2Width != 0.0 ? SSRPARM.Style2Width : SSRMODE.DispStyl2[LS].D0;
  for (int32_t i = 0; i < ds.Num; ++i) {
    style->data.len[i] = ds.Seg[i] * scale;
    if (standard) style->data.len[i] = std::max(style->data.len[i] * factor, kMinDash);
  }
  // Must run before the pattern length is taken for the phase, since it changes the lengths and
  // possibly their number.
  if (LS <= 17 && SSRMODE.DispStyl2[LS].Type != 0 && standard) Change_Line_type2(style);
  // The phase: where the segment's start lies along its direction.
  if (!standard && C_fkty1_chk_sty2def(LS) != 0) Get_Line_adjust(LS);
  double a[2] = {st[0], st[1]}, b[2] = {ed[0], ed[1]};
  // The phase is measured in drawing units, so the dashes keep to the drawing and not to the
  // window when the view moves.
  SSR_misc_ConvertDevPap(a);
  SSR_misc_ConvertDevPap(b);
  double ux = 0, uy = 0, len = 0;
  SSR_ssr3_GetDelta(a, b, &ux, &uy, &len);
  const double P = pattern_length(*style);
  style->attr.seg = 0;
  style->attr.adjust = 0;
  if (P > 0) {
    // The dot product is the distance of the start along the line's own direction, so pieces of
    // one straight line share a phase. For pattern 10, 5 a phase of -4 becomes 11, which is entry
    // 1, the gap, with 1 unit of it used.
    double phase = ((a[0] * ux + a[1] * uy) + (standard ? 0.0 : ds.Adjust) - SSRPARM.DE.Adjust) * scale;
    phase = std::fmod(phase, P);
    if (phase < 0) phase += P;
    if (!std::isfinite(phase)) phase = 0;
    // If rounding brings the phase up to P, no entry matches and the start of the pattern, set
    // above, stands.
    for (int32_t i = 0; i < style->data.num; ++i) {
      if (phase < style->data.len[i]) {
        style->attr.seg = i;
        style->attr.adjust = phase;
        break;
      }
      phase -= style->data.len[i];
    }
  }
  style->attr.width = SSRPARM.DE.LineWidth;
  return 0;
}

namespace {

// Chords of one arc piece; a wide line gets end shapes at the piece's ends
// that are ends of the arc itself (not where the window cut it).
int32_t draw_piece(const _DT_ARC& c, bool start_is_end, bool end_is_end) {
  const double span = c.a2 - c.a1;
  // The angles here are in drawing units with y upwards, so the sine is added below and to_device
  // does the flip.
  const int32_t n = plot_mode() ? plot_chords(c, span) : kDisplayChords;
  double pts[2 * (kDisplayChords + 1)];
  for (int32_t i = 0; i <= n; ++i) {
    const double a = (!plot_mode() && i == n / 2) ? c.a1 + span / 2 : c.a1 + span * i / n;
    to_device(c.x + c.r * std::cos(a), c.y + c.r * std::sin(a), pts + 2 * i);
  }
  // Picking only tests the chord points against the window and returns before any style or line
  // output.
  if (pick_mode()) {
    for (int32_t i = 0; i <= n; ++i)
      if (in_window(pts + 2 * i)) return 1;
    return 0;
  }
  const int32_t LS = style_of(SSRPARM.DE.LineStyle);
  if (plot_mode() && (LS == 25 || LS == 26)) return 0;
  _ofi_style style{};
  // Only the first chord sets the phase; SSR_ssr3_DashLine carries it along the others.
  if (SSR_ssr3_GetLineStyle(LS, pts, pts + 2, &style) != 0) return 0;
  const int32_t width = int32_t(std::lround(SSRPARM.DE.LineWidth));
  if (plot_mode()) {
    for (int32_t i = 0; i < n; ++i)
      solid_style(LS) ? OFI_ofi_DrawLine(pts + 2 * i, pts + 2 * i + 2) : OFI_ofi_DrawDashLine(pts + 2 * i, pts + 2 * i + 2);
  } else if (solid_style(LS)) {
    for (int32_t i = 0; i < n; ++i) SSR_ssr3_SolidLine(pts + 2 * i, pts + 2 * i + 2, width);
  } else {
    SSR_ssr3_DashLine(&style, n + 1, pts);
  }
  if (width > 1) {
    // The points go from the inner neighbour to the end, so the end shape faces away from the arc
    // at both ends.
    if (start_is_end) (void)SSR_ssr5_FillEndLN(pts + 2, pts, 2, width, SSRPARM.DE.LWEnd);
    if (end_is_end) (void)SSR_ssr5_FillEndLN(pts + 2 * (n - 1), pts + 2 * n, 2, width, SSRPARM.DE.LWEnd);
  }
  return 1;
}

}  // namespace

// Takes the angles as they are, without the normalising and window cut of
// SSR_ssr3_DrawCircleSegment.
int32_t SSR_ssr3_DrawSegment(const _DT_ARC* CrDt) { return draw_piece(*CrDt, true, true); }

int32_t SSR_ssr3_DrawCircleSegment(const _DT_ARC* Circle) {
  _DT_ARC c = *Circle;
  // Written as a negation so that a NaN radius is refused as well.
  if (!(c.r > 0) || !std::isfinite(c.a1) || !std::isfinite(c.a2)) return 0;
  // Normalise: -pi <= a1 < pi, a1 < a2, at most one turn (and a little).
  if (c.a1 < -M_PI) c.a1 += kTwoPi * std::ceil((-M_PI - c.a1) / kTwoPi);
  // Lowering a2 can bring it below a1, and a turn is then added again: 3 to 7 becomes 3 to 0.717
  // and then 3 to 7 once more. Equal angles end up as a full turn by the same step.
  if (c.a2 > kTwoPi) c.a2 -= kTwoPi * std::ceil((c.a2 - kTwoPi) / kTwoPi);
  if (c.a2 - c.a1 > kTwoPi + 0.001) c.a2 -= kTwoPi;
  if (c.a1 >= M_PI) c.a1 -= kTwoPi;
  else if (c.a2 <= c.a1) c.a2 += kTwoPi;
  if (c.a2 <= c.a1) c.a2 += kTwoPi;
  // The angle that the window's radius covers on this arc. An arc shorter than twice this is drawn
  // whole, as cutting it would gain nothing.
  const double w = SSRPARM.DW.WindowRad / c.r;
  if (w > kTwoPi || 2 * w > c.a2 - c.a1) return draw_piece(c, true, true);
  // Only the part near the window.
  const double oy = SSRPARM.DW.Mirror ? -SSRPARM.DW.y : SSRPARM.DW.y;
  // Direction from the arc's centre to the window's centre, the middle of the part to draw.
  const double m = C_func1_atanxd(oy - c.y, SSRPARM.DW.x - c.x);
  const double half = std::max(w, 1e-6);
  // A full circle needs no cut at a1 and a2, so one piece around m is enough and it has no real
  // ends to shape.
  const bool full = c.a2 - c.a1 > kTwoPi - 0.001 && style_of(SSRPARM.DE.LineStyle) != 25;
  int32_t drawn = 0;
  // m is known only up to whole turns, so the window's range is tried at several. For an arc from
  // 3 to 5 with m = -2 and half = 0.1, only the shift by one turn meets it, at about 4.18 to 4.38.
  for (double shift : {0.0, -kTwoPi, kTwoPi, 2 * kTwoPi}) {
    const double lo = std::max(c.a1, m - half + shift), hi = std::min(c.a2, m + half + shift);
    if (full) {
      _DT_ARC piece{c.x, c.y, c.r, m - half, m + half};
      return draw_piece(piece, false, false);
    }
    if (hi <= lo) continue;
    _DT_ARC piece{c.x, c.y, c.r, lo, hi};
    // Exact comparison works because max and min return one of their arguments unchanged: lo
    // equals c.a1 only if the window did not cut there.
    drawn |= draw_piece(piece, lo == c.a1, hi == c.a2);
  }
  return drawn;
}
