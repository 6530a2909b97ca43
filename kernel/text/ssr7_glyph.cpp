// Glyph strokes, note decorations and marks: the pen strokes of each
// character from the font slots or the built-in vector font, the boxes,
// frames, lines and arc marks of a note's control codes, the degree,
// diameter and line-break marks, and the output of straight and circular
// pieces.
//
// Reads SSRPARM (SystemMode, DE, LineXNoteBoxMode, LineData, BasePoint,
// DistLineToNoteBox), SRNBX, STRK (through the font services); writes
// SSRPARM.NearPoint / DistLineToNoteBox (leader measuring); hands every
// piece to the drawing surface the import sets. Keeps the element reads the
// element store sets (a flipped ditto text turns by the model's own axis).
// Invariants:
//   1. A flipped ditto text's window angle, size and mirror are put back
//      as they were by the closing call (options 3 and 4).
//   2. At most kCharSegments segments are held per character; a fuller
//      character hands them over as the buffer fills.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "planegeom.h"
#include "numfunc.h"
#include "nls_geotl.h"
#include "nls_strk_slot.h"
#include "ssrdraw.h"
#include "ssrparm.h"

namespace {

constexpr int32_t kCharSegments = 125;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDegree = 0.017453292519943295;

// Segments of one character, handed over after it (or when full).
struct SegBuf {
  double seg[4 * kCharSegments];
  int32_t n = 0;
  void add(const double* a, const double* b) {
    if (n == kCharSegments) flush();
    double* s = seg + 4 * n++;
    s[0] = a[0], s[1] = a[1], s[2] = b[0], s[3] = b[1];
  }
  void flush() {
    for (int32_t i = 0; i < n; ++i) (void)SSR_ssr7_EmitSegment(seg + 4 * i, seg + 4 * i + 2);
    n = 0;
  }
};

// Pen position carried from one character to the next of a string.
struct Pen {
  double x = 0, y = 0;
  bool set = false;
};

// Geometric-tolerance conversion scales, fetched with the first symbol.
double g_gtol_scale = 0.0, g_gtol_adjust = 0.0;

// Glyph point (x, y) slanted, turned by the text direction and placed at
// base. The caller's values are taken once per string into a Placement:
// the segment stores of the strokes cannot change them.
struct Placement {
  double cos_, sin_, slant;
  void place(const double* base, double x, double y, double* out) const {
    if (slant != 0.0) x += y * slant;
    if (sin_ == 0.0) {
      out[0] = base[0] + x, out[1] = base[1] + y;
    } else {
      out[0] = base[0] + x * cos_ - y * sin_;
      out[1] = base[1] + x * sin_ + y * cos_;
    }
  }
};

void place(const double* base, const double* ang, double slant, double x, double y, double* out) {
  Placement{ang[0], ang[1], slant}.place(base, x, y, out);
}

void to_point(SegBuf& buf, Pen& pen, const double* p, bool draw) {
  if (draw && pen.set) {
    const double from[2] = {pen.x, pen.y};
    buf.add(from, p);
  }
  pen = {p[0], p[1], true};
}

// Rectangle decorations keep their half-height and length vectors for the
// dividers of the same size class.
double g_box_hd[2][2];

void add(double* r, const double* a, double f) { r[0] += f * a[0], r[1] += f * a[1]; }

void polyline_segments(const double* pts, int32_t n) {
  for (int32_t i = 0; i + 1 < n; ++i) (void)SSR_ssr7_EmitSegment(pts + 2 * i, pts + 2 * i + 2);
}

// Leader-measuring mode: the nearest crossing of the leader with the edges
// of a rectangle (P holds n points of a closed polyline).
void leader_crossings(const double* pts, int32_t n) {
  SSRPARM.LineXNoteBoxMode = 2;
  const double* L = SSRPARM.LineData;  // {a, b, d, t1, t2}: a x + b y = d
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double* p = pts + 2 * i;
    const double* q = pts + 2 * i + 2;
    const double ex = q[0] - p[0], ey = q[1] - p[1];
    const double den = L[0] * ex + L[1] * ey;
    if (std::fabs(den) < 1e-12) continue;
    const double u = (L[2] - L[0] * p[0] - L[1] * p[1]) / den;
    if (u < 0.0 || u > 1.0) continue;
    const double x = p[0] + u * ex, y = p[1] + u * ey;
    const double d = std::hypot(x - SSRPARM.BasePoint[0], y - SSRPARM.BasePoint[1]);
    if (SSRPARM.DistLineToNoteBox == 0.0 || d < SSRPARM.DistLineToNoteBox) {
      SSRPARM.DistLineToNoteBox = d;
      SSRPARM.NearPoint[0] = x, SSRPARM.NearPoint[1] = y;
    }
  }
}

// The surface the import sets (SSR_ssr7_SetSurface).
const SSR_SURFACE* g_surface = nullptr;
// The element reads the element store sets (SSR_ssr7_SetElementReads).
const SSR_ELEMENT_READS* g_reads = nullptr;

}  // namespace

// ---- output --------------------------------------------------------------------------------

const SSR_SURFACE* SSR_ssr7_SetSurface(const SSR_SURFACE* surface) {
  const SSR_SURFACE* before = g_surface;
  g_surface = surface;
  return before;
}

const SSR_ELEMENT_READS* SSR_ssr7_SetElementReads(const SSR_ELEMENT_READS* reads) {
  const SSR_ELEMENT_READS* before = g_reads;
  g_reads = reads;
  return before;
}

const SSR_ELEMENT_READS* SSR_ssr7_ElementReads() { return g_reads; }

void SSR_ssr7_EmitTextBlock(const double* pos, int32_t tlen, const char* txt, const double* tsize,
                            const double* tang) {
  if (g_surface && g_surface->text_block) g_surface->text_block(pos, tlen, txt, tsize, tang);
}

int32_t SSR_ssr7_EmitSegment(const double* st, const double* ed) {
  return g_surface ? g_surface->segment(st, ed) : 1;
}

int32_t SSR_ssr7_EmitCircle(const double* c) {
  if (!(std::isfinite(c[0]) && std::isfinite(c[1]) && std::isfinite(c[2]) && c[2] > 0.0)) return 1;
  return g_surface ? g_surface->circle(c) : 1;
}

// ---- glyphs --------------------------------------------------------------------------------

int32_t SSR_ssr7_DrawStrokeFont(const double* BasePt, const double* Angle, double Slant, const double* SclXY,
                                const double* Adjust, const double* Size, int32_t Strlen, const char* TextData) {
  static double pts[4 * NLS_STRK_MAX_POINTS];
  const bool two = SSRPARM.DE.CodeType == 2;
  double base[2] = {BasePt[0], BasePt[1]};
  SegBuf buf;
  Pen pen;  // a pen-down first point of the string is a move
  const Placement at{Angle[0], Angle[1], Slant};
  const double scale_x = SclXY[0], scale_y = SclXY[1], adjust_x = Adjust[0], adjust_y = Adjust[1];
  for (int32_t i = 0; i < Strlen; ++i) {
    const uint8_t first = two ? uint8_t(TextData[2 * i]) : 0;
    const uint8_t second = two ? uint8_t(TextData[2 * i + 1]) : uint8_t(TextData[i]);
    const char unit[2] = {char(first), char(second)};
    const int32_t lcode = first | second << 8;
    if (NLS_geotl_gtolchk(unit) != 0) {
      if (g_gtol_scale == 0.0 || g_gtol_adjust == 0.0) {
        if (NLS_geotl_gtolmods(NLS_geotl_gtolchk(unit), &g_gtol_scale, &g_gtol_adjust) != 0)
          g_gtol_scale = g_gtol_adjust = 1.0;
      }
      const int32_t n = NLS_strk_GetStrokeGeotol(lcode, pts, 0);
      for (int32_t k = 0; k < n; ++k) {
        const double* r = pts + 3 * k;
        double p[2];
        at.place(base, g_gtol_scale * r[1] * SclXY[2] + Adjust[2], g_gtol_scale * r[2] * SclXY[3] + Adjust[3], p);
        to_point(buf, pen, p, r[0] != 0.0);
      }
    } else {
      const int32_t n = NLS_strk_GetStrokeData(lcode, pts);
      for (int32_t k = 0; k < n; ++k) {
        const double* r = pts + 4 * k;
        double p[2];
        at.place(base, r[0] * scale_x + adjust_x, r[1] * scale_y + adjust_y, p);
        to_point(buf, pen, p, r[3] != 0.0);
      }
    }
    base[0] += Size[0], base[1] += Size[1];
    buf.flush();
  }
  return 0;
}

int32_t SSR_ssr7_DrawVGFont(const double* BasePt, const double* Angle, double Slant, const double* SclXY,
                            const double* Adjust, const double* Size, int32_t Strlen, const char* TextData) {
  const bool two = SSRPARM.DE.CodeType == 2;
  double base[2] = {BasePt[0], BasePt[1]};
  SegBuf buf;
  for (int32_t i = 0; i < Strlen; ++i) {
    int32_t code = -1;
    if (!two) code = uint8_t(TextData[i]);
    else if (TextData[2 * i] == 0) code = uint8_t(TextData[2 * i + 1]);
    int32_t xy[44];
    const int32_t n = code >= 0 ? NLS_strk_GetStrokeAscii(code, xy) : 0;
    bool lifted = true;
    double prev[2] = {0, 0};
    for (int32_t k = 0; k < n; ++k) {
      if (xy[2 * k] == 0 && xy[2 * k + 1] == 0) {
        lifted = true;
        continue;
      }
      double p[2];
      place(base, Angle, Slant, xy[2 * k] * SclXY[0] + Adjust[0], xy[2 * k + 1] * SclXY[1] + Adjust[1], p);
      if (!lifted) buf.add(prev, p);
      prev[0] = p[0], prev[1] = p[1];
      lifted = false;
    }
    base[0] += Size[0], base[1] += Size[1];
    buf.flush();
  }
  return 0;
}

// ---- decorations and marks -------------------------------------------------------------------

int32_t SSR_ssr7_DrawNoteDecoration(int32_t NoteType, int32_t itype, const double* pos, const double* Width,
                                    const double* Height) {
  const double* Hd = Height;
  const double* Hl = Height + 2;
  const int32_t cls = NoteType == 1 ? 1 : 0;
  double P[14];
  int32_t n = 0;
  auto put = [&](const double* v) { P[2 * n] = v[0], P[2 * n + 1] = v[1], ++n; };
  switch (itype) {
    case 101:
    case 102:
    case 106: {
      g_box_hd[cls][0] = Hd[0], g_box_hd[cls][1] = Hd[1];
      double s[2] = {pos[0], pos[1]};
      if (itype == 101) add(s, Width, -0.5);
      double q1[2] = {s[0], s[1]}, q2[2] = {s[0], s[1]};
      add(q1, Hd, -1), add(q2, Hd, 1);
      double q3[2] = {q2[0], q2[1]}, q4[2] = {q1[0], q1[1]};
      add(q3, Hl, 1), add(q4, Hl, 1);
      put(q4), put(q1), put(q2), put(q3), put(q4);
      if (SSRPARM.LineXNoteBoxMode != 0) {
        leader_crossings(P, n);
        return 1;
      }
      break;
    }
    case 103: {
      double s[2] = {pos[0], pos[1]}, e[2] = {pos[0], pos[1]};
      add(e, Hl, 1);
      double a[2] = {s[0], s[1]}, b[2] = {e[0], e[1]}, c[2] = {e[0], e[1]}, d[2] = {s[0], s[1]};
      add(a, Hd, 1), add(a, Width, 1);
      add(b, Hd, 1), add(b, Width, -1);
      add(c, Hd, -1), add(c, Width, -1);
      add(d, Hd, -1), add(d, Width, 1);
      put(s), put(a), put(b), put(e), put(c), put(d), put(s);
      break;
    }
    case 104:
    case 105: {
      double s[2] = {pos[0], pos[1]};
      add(s, Hd, 1), add(s, Width, -1);
      double e[2] = {s[0], s[1]};
      add(e, Hl, 1);
      put(s), put(e);
      break;
    }
    case 107: {
      const double w = SRNBX.width + SRNBX.wsp;
      if (w == 0.0) return 0;
      double s[2] = {pos[0], pos[1]};
      add(s, Hd, 1), add(s, Width, -1);
      double e[2] = {s[0], s[1]};
      add(e, Hl, 1);
      const double* A = w < 0 ? e : s;
      const double* B = w < 0 ? s : e;
      const double D = std::hypot(B[0] - A[0], B[1] - A[1]);
      if (D == 0.0) return 0;
      double theta = 30.0 - std::fabs(3.0 * (D - SRNBX.width) / w);
      theta = std::max(theta, 3.0) * kDegree;
      if (SRNBX.hight < 0) theta = -theta;
      double line[5];
      int32_t iret = 0;
      C_geom_ptlpt(A, B, line, &iret);
      if (iret != 0) return 0;
      const double M[2] = {(A[0] + B[0]) * 0.5, (A[1] + B[1]) * 0.5};
      const double C[2] = {M[0] + std::tan(theta) * D * 0.5 * line[0], M[1] + std::tan(theta) * D * 0.5 * line[1]};
      const double ca[2] = {A[0] - C[0], A[1] - C[1]}, cb[2] = {B[0] - C[0], B[1] - C[1]};
      const double la = std::hypot(ca[0], ca[1]), lb = std::hypot(cb[0], cb[1]);
      if (la == 0.0 || lb == 0.0 || std::fabs((ca[0] * cb[1] - ca[1] * cb[0]) / (la * lb)) < 1e-5) return 0;
      // Circle through A, B and C.
      const double ax = A[0], ay = A[1], bx = B[0], by = B[1], cx = C[0], cy = C[1];
      const double d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
      if (d == 0.0) return 0;
      const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
      const double ux = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
      const double uy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
      const double r = std::hypot(ax - ux, ay - uy);
      const bool opposite = (SRNBX.width < 0) != (SRNBX.hight < 0);
      const double* from = opposite ? s : e;
      const double* to = opposite ? e : s;
      double start = std::atan2(from[1] - uy, from[0] - ux), end = std::atan2(to[1] - uy, to[0] - ux);
      if (end < start) end += kTwoPi;
      const int32_t lwend = SSRPARM.DE.LWEnd;
      if (SSRPARM.DE.LineWidth != 0) SSRPARM.DE.LWEnd = 0;
      const double circle[5] = {ux, uy, r, start, end};
      const int32_t rc = SSR_ssr7_EmitCircle(circle);
      SSRPARM.DE.LWEnd = lwend;
      return rc;
    }
    case 301:
    case 302: {
      double s[2] = {pos[0], pos[1]};
      if (itype == 301) add(s, Width, -0.5);
      double a[2] = {s[0], s[1]}, b[2] = {s[0], s[1]};
      add(a, g_box_hd[cls], 1), add(b, g_box_hd[cls], -1);
      put(a), put(b);
      break;
    }
    default:
      return 0;
  }
  polyline_segments(P, n);
  return 0;
}

int32_t SSR_ssr7_DrawMarkDegree(const double* pos, const double* CWth2, const double* CHgt2, double Rad) {
  const double c[5] = {pos[0] - 0.5 * CWth2[0] + CHgt2[0], pos[1] - 0.5 * CWth2[1] + CHgt2[1], 0.5 * Rad, 0.0,
                       kTwoPi};
  return SSR_ssr7_EmitCircle(c);
}

int32_t SSR_ssr7_DrawMarkPai(const double* pos, const double* CWth2, const double* CHgt2, double Rad) {
  const double c[5] = {pos[0], pos[1], Rad, 0.0, kTwoPi};
  (void)SSR_ssr7_EmitCircle(c);
  const double dx = 0.5 * CWth2[0] + CHgt2[0], dy = 0.5 * CWth2[1] + CHgt2[1];
  const double a[2] = {pos[0] + dx, pos[1] + dy}, b[2] = {pos[0] - dx, pos[1] - dy};
  return SSR_ssr7_EmitSegment(a, b);
}

int32_t SSR_ssr7_DrawMarkCRLF(const double* pos, const double* CWth2, const double* CHgt2) {
  const double f[2] = {pos[0] - CHgt2[0] - 0.5 * CWth2[0], pos[1] - CHgt2[1] - 0.5 * CWth2[1]};
  const double top[2] = {pos[0] + CHgt2[0] - 0.5 * CWth2[0], pos[1] + CHgt2[1] - 0.5 * CWth2[1]};
  const double r[2] = {f[0] + 0.5 * CWth2[0] + 0.5 * CHgt2[0], f[1] + 0.5 * CWth2[1] + 0.5 * CHgt2[1]};
  const double l[2] = {f[0] - 0.5 * CWth2[0] + 0.5 * CHgt2[0], f[1] - 0.5 * CWth2[1] + 0.5 * CHgt2[1]};
  (void)SSR_ssr7_EmitSegment(f, top);
  (void)SSR_ssr7_EmitSegment(f, r);
  return SSR_ssr7_EmitSegment(f, l);
}

int32_t SSR_ssr7_FlipDittoText(int32_t iopt) {
  static int32_t mirror = 0;
  static double angle = 0.0, size = 1.0;
  _DT_DRAWWIN& dw = SSRPARM.DW;
  if (iopt == 1 || iopt == 2) {
    double ax[5] = {0, 0, 1, 0, 1};
    if (g_reads) g_reads->model_axis(ax);
    mirror = dw.Mirror;
    angle = dw.Angle;
    const double c = std::cos(dw.ParAngle), s = std::sin(dw.ParAngle);
    dw.Angle = C_func1_atanx(ax[2] * s + ax[3] * c, ax[2] * c - ax[3] * s);
    if (iopt == 2) size = dw.Size, dw.Size = dw.ParSize;
    dw.Mirror = 0;
    return 0;
  }
  if (iopt == 3 || iopt == 4) {
    dw.Angle = angle;
    if (iopt == 4) dw.Size = size;
    dw.Mirror = mirror;
  }
  return 0;
}
