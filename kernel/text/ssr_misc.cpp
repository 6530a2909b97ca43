// Device conversion, clip tests and line-style dash data of the drawing
// surface: device <-> drawing units in the current window, character-cell
// and point tests against the clip rectangle, the wide-line clip and the
// dash data of the 25 line styles with the default style-2 patterns.
//
// Reads SSRPARM.DW and SystemMode, SSRMODE, HCPRM.dashsd, UNITS.toler;
// writes nothing global but the style-2 marks of SSR_scnt_Style2Type/ID.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dimsym_blocks.h"
#include "planegeom.h"
#include "placeholders.h"
#include "ssrmode.h"
#include "ssrparm.h"

namespace {

// Entries of len alternate between a drawn length and a gap, starting with a drawn one, so num is
// even in both tables. Entries past num stay zero.
struct Pattern {
  int32_t num;
  double len[8];
};

// Fixed patterns of styles 0 to 17 (SSRMODE.RCSSR[20] on), millimetres.
constexpr Pattern kFixed[18] = {
    {2, {0.762, 0.762}},
    {2, {2.286, 1.524}},
    {2, {3.81, 2.286}},
    {2, {9.906, 2.286}},
    {2, {14.478, 2.286}},
    {2, {26.67, 2.286}},
    {6, {25.146, 1.524, 0.762, 1.524, 0.762, 1.524}},
    {6, {26.67, 1.524, 2.286, 1.524, 2.286, 1.524}},
    {6, {63.246, 2.286, 3.81, 2.286, 3.81, 2.286}},
    {4, {13.716, 1.524, 3.048, 1.524}},
    {4, {25.146, 1.524, 1.524, 1.524}},
    {4, {26.67, 1.524, 2.286, 1.524}},
    {4, {44.196, 1.524, 3.048, 1.524}},
    {4, {91.44, 2.286, 3.81, 2.286}},
    {8, {44.196, 2.286, 2.286, 2.286, 2.286, 2.286, 2.286, 2.286}},
    {8, {63.246, 2.286, 3.81, 2.286, 3.81, 2.286, 3.81, 2.286}},
    {6, {65.532, 1.524, 1.524, 1.524, 1.524, 1.524}},
    {2, {0.762, 2.286}},
};

// Default style-2 patterns, millimetres.
constexpr Pattern kDefault[18] = {
    {2, {1.0, 0.5}},
    {2, {2.5, 1.0}},
    {2, {4.0, 2.0}},
    {2, {10.0, 2.0}},
    {2, {15.0, 2.0}},
    {2, {27.0, 2.0}},
    {6, {25.0, 1.5, 1.0, 1.0, 1.0, 1.5}},
    {6, {27.0, 1.5, 2.5, 1.0, 2.5, 1.5}},
    {6, {64.0, 2.0, 4.0, 2.0, 4.0, 2.0}},
    {4, {14.0, 1.0, 3.0, 1.0}},
    {4, {25.0, 1.0, 1.5, 1.0}},
    {4, {27.0, 1.0, 2.5, 1.0}},
    {4, {45.0, 1.0, 3.0, 1.0}},
    {4, {92.0, 2.0, 4.0, 2.0}},
    {8, {45.0, 2.0, 2.5, 2.0, 2.5, 2.0, 2.5, 2.0}},
    {8, {64.0, 2.0, 4.0, 2.0, 4.0, 2.0, 4.0, 2.0}},
    {6, {66.0, 2.0, 4.0, 2.0, 4.0, 2.0}},
    {2, {1.0, 2.0}},
};

// Writes only the num entries in use, up to 8, and leaves the rest of the caller's dash array as
// it was.
void copy_pattern(const Pattern& p, int32_t* num, double* dash) {
  *num = p.num;
  std::copy(p.len, p.len + p.num, dash);
}

// Device centre of the window: exact on the raster plot, integers otherwise.
void centre(double* c) {
  const _DT_DRAWWIN& dw = SSRPARM.DW;
  // The two centres can differ by half a unit: for a clip from 0 to 101, DWCenter is 50.5 and
  // WCenter is 51. SSR_sval_DisplayParam makes the same choice for PCenter, so change both
  // together.
  const bool exact = SSRMODE.IPMPlotMode != 0;
  c[0] = exact ? dw.DWCenter[0] : double(dw.WCenter[0]);
  c[1] = exact ? dw.DWCenter[1] : double(dw.WCenter[1]);
}

// r holds four x, y corner pairs in any order. A turned rectangle is reduced to its upright
// enclosing box.
void extremes(const double* r, double* minx, double* maxx, double* miny, double* maxy) {
  *minx = *maxx = r[0];
  *miny = *maxy = r[1];
  for (int k = 1; k < 4; ++k) {
    *minx = std::min(*minx, r[2 * k]), *maxx = std::max(*maxx, r[2 * k]);
    *miny = std::min(*miny, r[2 * k + 1]), *maxy = std::max(*maxy, r[2 * k + 1]);
  }
}

// Integer part of v, saturated to the int32 range (0 for NaN).
int64_t truncated(double v) {
  // NaN must go first: it fails both range tests below and would reach the cast, which is
  // undefined for it.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483648LL;
  return int64_t(v);
}

}  // namespace

// Converts in place and is the inverse of SSR_misc_ConvertPapDev. Device y grows downwards, hence
// c[1] - coord[1]. With centre (100, 100), UnitsPixel 2 and an unturned window at (0, 0), the
// device point (120, 80) becomes (10, 10), or (10, -10) when mirrored.
void SSR_misc_ConvertDevPap(double* coord) {
  const _DT_DRAWWIN& dw = SSRPARM.DW;
  double c[2];
  centre(c);
  // UnitsPixel is the number of device units in one drawing unit. It must be nonzero here, so
  // SSR_sval_DisplayParam has to have run for the window.
  const double a = 1.0 / dw.UnitsPixel;
  const double dx = (coord[0] - c[0]) * a, dy = (c[1] - coord[1]) * a;
  double x, y;
  if (dw.Angle != 0.0) {
    x = dy * dw.SinAngle + dx * dw.CosAngle + dw.x;
    y = dy * dw.CosAngle - dx * dw.SinAngle;
  } else {
    x = dx + dw.x;
    y = dy;
  }
  y += dw.y;
  coord[0] = x;
  // The mirror applies after the window offset has been added; the inverse relies on this order
  // when it forms coord[1] + dw.y.
  coord[1] = dw.Mirror ? -y : y;
}

void SSR_misc_ConvertPapDev(double* coord) {
  const _DT_DRAWWIN& dw = SSRPARM.DW;
  double c[2];
  centre(c);
  const double bx = coord[0] - dw.x;
  // by already points down like device y, so the rotation below has the same form as in the
  // opposite conversion although it undoes it.
  const double by = dw.Mirror ? coord[1] + dw.y : dw.y - coord[1];
  if (dw.Angle != 0.0) {
    coord[0] = (by * dw.SinAngle + bx * dw.CosAngle) * dw.UnitsPixel + c[0];
    coord[1] = (by * dw.CosAngle - bx * dw.SinAngle) * dw.UnitsPixel + c[1];
  } else {
    coord[0] = bx * dw.UnitsPixel + c[0];
    coord[1] = by * dw.UnitsPixel + c[1];
  }
}

int32_t SSR_misc_ClipDeviceRect(const double* rcpt) {
  const double* clip = SSRPARM.DW.Clip;
  double minx, maxx, miny, maxy;
  extremes(rcpt, &minx, &maxx, &miny, &maxy);
  // Tests for overlap of the enclosing box. The comparisons are strict, so a box that merely
  // touches a clip edge gives 0.
  return (maxx > clip[0] && minx < clip[2] && maxy > clip[1] && miny < clip[3]) ? 1 : 0;
}

int32_t SSR_misc_ClipDeviceRect2(const double* rcpt) {
  const double* clip = SSRPARM.DW.Clip;
  double minx, maxx, miny, maxy;
  extremes(rcpt, &minx, &maxx, &miny, &maxy);
  // Unlike SSR_misc_ClipDeviceRect, this asks for the whole box to lie strictly inside the clip.
  return (minx > clip[0] && maxx < clip[2] && miny > clip[1] && maxy < clip[3]) ? 1 : 0;
}

// The corners must run in the order (0,0), (0,10), (10,10), (10,0) or a rotation of it, since an
// inside point has to give k <= 0 on each edge. The opposite order rejects inside points.
int32_t SSR_misc_ClipDeviceRectPoint(const double* rect, const double* pt) {
  bool zero_seen = false;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double pix = rect[2 * i], piy = rect[2 * i + 1], pjx = rect[2 * j], pjy = rect[2 * j + 1];
    const double ex = pjx - pix, ey = pjy - piy;
    if (ex == 0.0 && ey == 0.0) {
      // One edge of zero length is passed over, as it has no side to test. A second one leaves no
      // area and gives 0.
      if (zero_seen) return 0;
      zero_seen = true;
      continue;
    }
    // k is the cross product of the edge with the vector from its start to the point, that is edge
    // length times distance. Truncation lets values below 1 pass: beside an edge 10 long, a point
    // up to 0.1 outside still counts as in.
    const double k = (piy - pjy) * pt[0] + ex * pt[1] - (piy * pjx - pix * pjy);
    if (truncated(k) > 0) return 0;
  }
  return 1;
}

// Clips the two long edges of the line, each half a width from the axis, and projects their ends
// back on the axis. Returns 0 when both edges give 0, 2 with st and ed unchanged, and 1 when st
// and ed were replaced.
int32_t SSR_misc_ClipWideLine(double* st, double* ed, double width) {
  const double d[2] = {-(ed[1] - st[1]), ed[0] - st[0]};
  double n[2] = {0, 0}, len = 0;
  C_geom_v2norm(d, n, &len);
  n[0] *= 0.5 * width, n[1] *= 0.5 * width;
  double e1s[2] = {st[0] - n[0], st[1] - n[1]}, e1e[2] = {ed[0] - n[0], ed[1] - n[1]};
  double e2s[2] = {st[0] + n[0], st[1] + n[1]}, e2e[2] = {ed[0] + n[0], ed[1] + n[1]};
  const int32_t r1 = SSR_misc_ClipDeviceLine(e1s, e1e), r2 = SSR_misc_ClipDeviceLine(e2s, e2e);
  if (r1 == 0 && r2 == 0) return 0;
  if (r1 == 2 || r2 == 2) return 2;
  double cs[2] = {st[0], st[1]}, ce[2] = {ed[0], ed[1]};
  // The conversion works in place, so the axis goes in as the copies cs and ce; st and ed are
  // still untouched if the line cannot be built.
  for (double* p : {cs, ce, e1s, e1e, e2s, e2e}) SSR_misc_ConvertDevPap(p);
  double line[5];
  int32_t iret = 0;
  C_geom_ptlpt(cs, ce, line, &iret);
  if (iret != 0) return 2;
  double S1[2], S2[2], E1[2], E2[2];
  C_intsc_ptxln(e1s, line, S1);
  C_intsc_ptxln(e2s, line, S2);
  C_intsc_ptxln(e1e, line, E1);
  C_intsc_ptxln(e2e, line, E2);
  auto dist = [](const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
  // Takes the inner end on either side, the stretch common to both edges. With projections S1 = 2,
  // S2 = 0, E1 = 10 and E2 = 8 along the axis, the result runs from 2 to 8.
  double* ne = dist(E1, S1) <= dist(E2, S1) ? E1 : E2;
  double* ns = dist(E1, S1) <= dist(E1, S2) ? S1 : S2;
  SSR_misc_ConvertPapDev(ns);
  SSR_misc_ConvertPapDev(ne);
  st[0] = ns[0], st[1] = ns[1];
  ed[0] = ne[0], ed[1] = ne[1];
  return 1;
}

void C_style2_def_stldt(uint32_t LS, int32_t* num, double* dash) {
  // LS is unsigned, so a negative style cast to it also ends here. num and dash are then not
  // written.
  if (LS > 17) return;
  copy_pattern(kDefault[LS], num, dash);
}

// dash needs room for 16 values. Styles up to 20, and 21 to 24 in system mode 2, come back in
// millimetres; 21 to 24 otherwise come in device units. SSR_sinit_StyleParameter scales them by
// the same split.
int32_t SSR_misc_GetStyleData(uint32_t style, int32_t* num, double* dash) {
  const bool fixed = SSRMODE.RCSSR[20] != 0;
  const bool defaults = SSRMODE.VisualMode == 0 && SSRMODE.Rcssr21 != 0;
  if (fixed) SSR_scnt_Style2Type(int32_t(style), 0), SSR_scnt_Style2ID(int32_t(style), 9999);
  if (defaults) SSR_scnt_Style2Type(int32_t(style), 0), SSR_scnt_Style2ID(int32_t(style), 9999);
  *num = 0;
  if (style > 24) return -1;
  if (style <= 17) {
    // The fixed table wins when both switches are on, because it is tested first.
    if (fixed) {
      copy_pattern(kFixed[style], num, dash);
    } else if (defaults) {
      C_style2_def_stldt(style, num, dash);
    } else {
      double seg[16] = {};
      int32_t n = 0;
      SSR_qcnt_Style2Space(seg, &n, int32_t(style));
      *num = n;
      if (n > 0) std::copy(seg, seg + std::min(n, 16), dash);
    }
    return 0;
  }
  // A single drawn entry without a gap makes a continuous line: the segment index stays 0 when the
  // pattern repeats.
  if (style <= 20) {
    *num = 1;
    dash[0] = 1.0;
    return 0;
  }
  if (SSRPARM.SystemMode == 2) {
    const double d = HCPRM.dashsd;
    if (style <= 22) *num = 2, dash[0] = d, dash[1] = d;
    else if (style == 23) *num = 4, dash[0] = 7 * d, dash[1] = dash[2] = dash[3] = d;
    else *num = 6, dash[0] = 5 * d, std::fill(dash + 1, dash + 6, d);
    return 0;
  }
  // The spacings arrive as integers and are widened to double below.
  int32_t v[6] = {};
  if (style <= 22) SSR_qcnt_DashSpace(v), *num = 2;
  else if (style == 23) SSR_qcnt_DotSpace(v), *num = 4;
  else SSR_qcnt_DoubleDotSpace(v), *num = 6;
  for (int32_t k = 0; k < *num; ++k) dash[k] = v[k];
  return 0;
}
