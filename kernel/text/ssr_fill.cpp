// Area and wide-line fill of the drawing surface: outlines are turned into
// line and arc edges and filled row by row between the sorted crossings of
// each device row, through the line buffer.
//
// Reads SSRPARM (system mode, clip window) and SSRMODE (IPM plot mode);
// writes the line buffer. The work areas (arcs, lines, crossings) are
// process-global and bounded: a longer outline is refused with 1.
#include "ssrfill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "linkstubs.h"
#include "ssrlsr.h"
#include "ssrmode.h"
#include "ssrparm.h"
#include "ssr_fill_int.h"

// Centre and angles of the arc from p0 through p1 to p2 (device y grows
// downward: a point at angle a is (cx + r cos a, cy - r sin a)), with
// a1 < a2 running through p1. False when the points lie in a row.
bool ssr_arc_of(const double* p0, const double* p1, const double* p2, _DT_ARC* arc) {
  constexpr double kTurn = 2.0 * M_PI;
  const double ax = p0[0], ay = -p0[1], bx = p1[0], by = -p1[1], cx = p2[0], cy = -p2[1];
  const double d = 2.0 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
  if (std::fabs(d) < 1e-12) return false;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  const double ux = (a2 * (by - cy) + b2 * (cy - ay) + c2 * (ay - by)) / d;
  const double uy = (a2 * (cx - bx) + b2 * (ax - cx) + c2 * (bx - ax)) / d;
  auto angle = [&](double x, double y) {
    const double a = std::atan2(y - uy, x - ux);
    return a < 0 ? a + kTurn : a;
  };
  const double as = angle(ax, ay), am = angle(bx, by), ae = angle(cx, cy);
  const double to_mid = std::fmod(am - as + kTurn, kTurn), to_end = std::fmod(ae - as + kTurn, kTurn);
  arc->x = ux, arc->y = -uy, arc->r = std::hypot(ax - ux, ay - uy);
  if (to_mid < to_end) {
    arc->a1 = as, arc->a2 = as + to_end;
  } else {
    arc->a1 = ae, arc->a2 = ae + std::fmod(as - ae + kTurn, kTurn);
  }
  return true;
}

namespace {

constexpr int32_t kMaxArcs = 5000;
constexpr int32_t kMaxEdges = 10000;
constexpr double kTwoPi = 2.0 * M_PI;

struct Line {
  double x0, y0, x1, y1;
};

// The process-global work areas of the scan fill.
_DT_ARC ARC[kMaxArcs];
Line LINES[kMaxEdges];
int32_t nx[kMaxEdges];

bool plot_mode() { return SSRPARM.SystemMode == 2; }
double command_scale() { return plot_mode() ? 1.0 : 100.0; }
int32_t to_command(double v) { return int32_t(v * command_scale() + 0.5); }

// Rows an arc covers: its end points, and its top or bottom when it passes
// a quarter or three quarters of a turn.
void arc_rows(const _DT_ARC& a, double* lo, double* hi) {
  auto at = [&](double t) { return a.y - a.r * std::sin(t); };
  *lo = std::min(at(a.a1), at(a.a2)), *hi = std::max(at(a.a1), at(a.a2));
  for (double t : {M_PI / 2, 3 * M_PI / 2, M_PI / 2 + kTwoPi, 3 * M_PI / 2 + kTwoPi})
    if (t > a.a1 && t < a.a2) *lo = std::min(*lo, at(t)), *hi = std::max(*hi, at(t));
}

struct Edges {
  int32_t lines = 0, arcs = 0;
  double ylo = HUGE_VAL, yhi = -HUGE_VAL;
  bool add_line(double x0, double y0, double x1, double y1) {
    if (lines >= kMaxEdges) return false;
    LINES[lines++] = {x0, y0, x1, y1};
    ylo = std::min({ylo, y0, y1}), yhi = std::max({yhi, y0, y1});
    return true;
  }
  bool add_arc(const double* p0, const double* p1, const double* p2) {
    _DT_ARC a;
    if (!ssr_arc_of(p0, p1, p2, &a)) return add_line(p0[0], p0[1], p1[0], p1[1]) && add_line(p1[0], p1[1], p2[0], p2[1]);
    if (arcs >= kMaxArcs) return false;
    ARC[arcs++] = a;
    double lo = 0, hi = 0;
    arc_rows(a, &lo, &hi);
    ylo = std::min(ylo, lo), yhi = std::max(yhi, hi);
    return true;
  }
};

// Reads the outline into edges: 0, 1 (too many edges) or 3 (bad outline).
int32_t read_outline(int32_t n, const int32_t* v, Edges* e) {
  const double s = 100.0;
  double start[2] = {0, 0}, cur[2] = {0, 0};
  bool open = false;
  auto close_contour = [&]() {
    return !open || (cur[0] == start[0] && cur[1] == start[1]) || e->add_line(cur[0], cur[1], start[0], start[1]);
  };
  for (int32_t i = 0; i < n;) {
    const int32_t code = v[i];
    const int32_t words = code == SSR_CMD_ARC ? 5 : 3;
    if ((code != SSR_CMD_START && code != SSR_CMD_LINE && code != SSR_CMD_ARC) || i + words > n) return 3;
    const double p[2] = {v[i + 1] / s, v[i + 2] / s};
    if (code == SSR_CMD_START) {
      if (!close_contour()) return 1;
      start[0] = cur[0] = p[0], start[1] = cur[1] = p[1];
      open = true;
    } else if (code == SSR_CMD_LINE) {
      if (!e->add_line(cur[0], cur[1], p[0], p[1])) return 1;
      cur[0] = p[0], cur[1] = p[1];
    } else {
      const double q[2] = {v[i + 3] / s, v[i + 4] / s};
      if (!e->add_arc(cur, p, q)) return 1;
      cur[0] = q[0], cur[1] = q[1];
    }
    i += words;
  }
  return close_contour() ? 0 : 1;
}

// Draws a span of a row, clipped to the window's x range, when it is wider
// than one device unit.
bool draw_rasterline(int32_t x0, int32_t x1, int32_t y) {
  const int32_t lo = std::max(x0, int32_t(SSRPARM.DW.Clip[0])), hi = std::min(x1, int32_t(SSRPARM.DW.Clip[2]));
  if (hi - lo <= 1) return false;
  const int32_t a[2] = {lo, y}, b[2] = {hi, y};
  SSR_lsr_DrawLine(a, b);
  return true;
}

int32_t scan_fill(const Edges& e) {
  const double ylo = std::max(e.ylo, SSRPARM.DW.Clip[1]), yhi = std::min(e.yhi, SSRPARM.DW.Clip[3]);
  bool drawn = false;
  for (double y = std::floor(ylo); y <= yhi; y += 1.0) {
    const double Y = y + 0.001;
    int32_t count = 0;
    auto add = [&](double x) {
      if (count < kMaxEdges) nx[count++] = int32_t(x + 0.5);
    };
    for (int32_t i = 0; i < e.lines; ++i) {
      const Line& l = LINES[i];
      if ((l.y0 < Y && l.y1 > Y) || (l.y0 > Y && l.y1 < Y)) add(l.x0 + (l.x1 - l.x0) * (Y - l.y0) / (l.y1 - l.y0));
    }
    for (int32_t i = 0; i < e.arcs; ++i) {
      const _DT_ARC& a = ARC[i];
      const double dy = Y - a.y;
      if (std::fabs(dy) >= a.r) continue;
      const double dx = std::sqrt(a.r * a.r - dy * dy);
      for (double x : {a.x - dx, a.x + dx}) {
        double t = std::atan2(-dy, x - a.x);
        while (t < a.a1) t += kTwoPi;
        if (t > a.a1 && t < a.a2) add(x);
      }
    }
    std::sort(nx, nx + count);
    for (int32_t k = 0; k + 1 < count; k += 2) drawn |= draw_rasterline(nx[k], nx[k + 1], int32_t(y + 0.5));
  }
  return drawn ? 0 : 2;
}

// ---- outline building ---------------------------------------------------------------------

struct Outline {
  int32_t v[64];
  int32_t k = 0;
  void start(const double* p) { SSR_ssr5_FillSetWDStart(p, &k, v); }
  void line(const double* p) {
    v[k++] = SSR_CMD_LINE, v[k++] = to_command(p[0]), v[k++] = to_command(p[1]);
  }
  void arc(const double* mid, const double* end) { SSR_ssr5_FillSetWDCircle(end, mid, &k, v); }
  int32_t fill() const { return SSR_ssr5_DrawFill(k, v); }
};

void on_circle(const _DT_ARC& c, double r, double a, double* p) {
  p[0] = c.x + r * std::cos(a), p[1] = c.y - r * std::sin(a);
}

// Unit tangent of the arc at angle a, in the direction of growing angle.
void tangent(double a, double* t) { t[0] = -std::sin(a), t[1] = -std::cos(a); }

// An end cap from point `from` to point `to` (both at one arc or segment
// end) reaching `half` beyond it along `dir`.
void cap(Outline& o, const double* from, const double* to, const double* dir, double half, int32_t endc) {
  if (endc == 0) {
    const double mid[2] = {(from[0] + to[0]) / 2 + dir[0] * half, (from[1] + to[1]) / 2 + dir[1] * half};
    o.arc(mid, to);
  } else if (endc == 1) {
    const double a[2] = {from[0] + dir[0] * half, from[1] + dir[1] * half};
    const double b[2] = {to[0] + dir[0] * half, to[1] + dir[1] * half};
    o.line(a), o.line(b), o.line(to);
  } else {
    o.line(to);
  }
}

}  // namespace

// ---- raster-plot (IPM) outlines: the same commands in doubles -----------------------------

int32_t SSR_ssr5_FillIPMWDLine(const double* st, const double* ed, int32_t width) {
  const double dx = ed[0] - st[0], dy = ed[1] - st[1], len = std::hypot(dx, dy);
  if (len == 0.0) return 2;
  const double h = width / 2.0, nxv = -dy / len * h, nyv = dx / len * h;
  const double v[15] = {SSR_CMD_START, st[0] + nxv, st[1] + nyv, SSR_CMD_LINE, ed[0] + nxv, ed[1] + nyv,
                        SSR_CMD_LINE,  ed[0] - nxv, ed[1] - nyv, SSR_CMD_LINE, st[0] - nxv, st[1] - nyv,
                        SSR_CMD_LINE,  st[0] + nxv, st[1] + nyv};
  return SSR_ssr5_DrawIPMFill(15, v);
}

int32_t SSR_ssr5_FillIPMEndRound(int32_t pos, const double* pt, const double* dlt) {
  const double s = pos == 1 ? 1.0 : -1.0;
  const double v[11] = {SSR_CMD_START, pt[0] + dlt[0], pt[1] + dlt[1], SSR_CMD_ARC, pt[0] + s * dlt[1],
                        pt[1] - s * dlt[0], pt[0] - dlt[0], pt[1] - dlt[1], SSR_CMD_LINE, pt[0] + dlt[0],
                        pt[1] + dlt[1]};
  return SSR_ssr5_DrawIPMFill(11, v);
}

// One piece of a wide arc: outer start, outer end, inner end, inner start.
int32_t SSR_ssr5_DrawIPMWDCircle(const _DT_ARC* piece, double half) {
  double p[4][2];
  on_circle(*piece, piece->r + half, piece->a1, p[0]);
  on_circle(*piece, piece->r + half, piece->a2, p[1]);
  on_circle(*piece, std::max(piece->r - half, 0.0), piece->a2, p[2]);
  on_circle(*piece, std::max(piece->r - half, 0.0), piece->a1, p[3]);
  const double v[15] = {SSR_CMD_START, p[0][0], p[0][1], SSR_CMD_LINE, p[1][0], p[1][1], SSR_CMD_LINE, p[2][0],
                        p[2][1],       SSR_CMD_LINE, p[3][0], p[3][1], SSR_CMD_LINE, p[0][0], p[0][1]};
  return SSR_ssr5_DrawIPMFill(15, v);
}

int32_t SSR_ssr5_FillIPMWDCircle(const _DT_ARC* crdt, int32_t width) {
  const _DT_ARC& c = *crdt;
  if (!(c.r > 0.0) || !(c.a2 > c.a1)) return 2;
  const double chord = std::clamp(c.r * 0.0625, 2.0, 50.0);
  const double theta = std::clamp(2.0 * std::asin(std::min(1.0, chord / (2.0 * c.r))), M_PI / 100, M_PI / 4);
  const double span = std::min(c.a2 - c.a1, kTwoPi);
  const int32_t n = int32_t(std::trunc(span / theta)) + 1;
  for (int32_t i = 0; i < n; ++i) {
    const _DT_ARC piece{c.x, c.y, c.r, c.a1 + span * i / n, c.a1 + span * (i + 1) / n};
    (void)SSR_ssr5_DrawIPMWDCircle(&piece, width / 2.0);
  }
  return 0;
}

int32_t SSR_ssr5_DrawFill(int32_t n, const int32_t* ivecf) {
  if (n < 3 || !ivecf) return 3;
  if (plot_mode()) {
    // The plot output takes the outline clipped to the window.
    const int32_t window[4] = {int32_t(SSRPARM.DW.Clip[0]), int32_t(SSRPARM.DW.Clip[1]), int32_t(SSRPARM.DW.Clip[2]),
                               int32_t(SSRPARM.DW.Clip[3])};
    int32_t words = 0;
    if (SSR_ssr5_gpvcfx(n, ivecf, &words, nx, window) != 0) return 3;
    if (words < 1 || words > kMaxEdges) return 4;
    return OFI_ofi_DrawFill(words, nx);
  }
  Edges e;
  if (const int32_t st = read_outline(n, ivecf, &e)) return st;
  return scan_fill(e);
}

int32_t SSR_ssr5_FillPolygon(int32_t num, const double* pt) {
  if (num < 3 || !pt) return 0;
  std::vector<int32_t> v;
  v.reserve(size_t(num) * 3);
  for (int32_t i = 0; i < num; ++i) {
    v.push_back(i == 0 ? SSR_CMD_START : SSR_CMD_LINE);
    v.push_back(int32_t(pt[2 * i] * command_scale()));
    v.push_back(int32_t(pt[2 * i + 1] * command_scale()));
  }
  return SSR_ssr5_DrawFill(int32_t(v.size()), v.data());
}

int32_t SSR_ssr5_FillWDLine(const double* st, const double* ed, int32_t width) {
  if (SSRMODE.IPMPlotMode) return SSR_ssr5_FillIPMWDLine(st, ed, width);
  const double dx = ed[0] - st[0], dy = ed[1] - st[1], len = std::hypot(dx, dy);
  if (len == 0.0) return 2;
  const double h = width / 2.0, nxv = -dy / len * h, nyv = dx / len * h;
  const double c[4][2] = {{st[0] + nxv, st[1] + nyv}, {ed[0] + nxv, ed[1] + nyv}, {ed[0] - nxv, ed[1] - nyv},
                          {st[0] - nxv, st[1] - nyv}};
  Outline o;
  o.start(c[0]);
  for (int i = 1; i < 4; ++i) o.line(c[i]);
  return o.fill();
}

int32_t SSR_ssr5_FillWDCircle(const _DT_ARC* crdt, int32_t width, int32_t endc) {
  if (SSRMODE.IPMPlotMode) return SSR_ssr5_FillIPMWDCircle(crdt, width);
  const _DT_ARC& c = *crdt;
  const double half = double(width / 2);
  const double ro = c.r + half, ri = c.r - half;
  const bool full = c.a2 - c.a1 >= kTwoPi - 0.001;
  Outline o;
  double p[2], m[2];
  // Along a circle from a to b (two halves for a full turn).
  auto follow = [&](double r, double a, double b) {
    if (full) {
      const double s = b > a ? 1.0 : -1.0;
      on_circle(c, r, a + s * M_PI / 2, m), on_circle(c, r, a + s * M_PI, p), o.arc(m, p);
      on_circle(c, r, a + s * 3 * M_PI / 2, m), on_circle(c, r, b, p), o.arc(m, p);
    } else {
      on_circle(c, r, (a + b) / 2, m), on_circle(c, r, b, p), o.arc(m, p);
    }
  };
  on_circle(c, ro, c.a1, p);
  o.start(p);
  follow(ro, c.a1, c.a2);
  if (ri <= 0.001) {
    const double centre[2] = {c.x, c.y};
    o.line(centre);
    return o.fill();
  }
  double from[2], to[2], t[2];
  on_circle(c, ro, c.a2, from), on_circle(c, ri, c.a2, to), tangent(c.a2, t);
  cap(o, from, to, t, half, full ? 2 : endc);
  follow(ri, c.a2, c.a1);
  on_circle(c, ri, c.a1, from), on_circle(c, ro, c.a1, to), tangent(c.a1, t);
  t[0] = -t[0], t[1] = -t[1];
  cap(o, from, to, t, half, full ? 2 : endc);
  return o.fill();
}

int32_t SSR_ssr5_FillEndRound(int32_t pos, const double* pt, const double* dlt) {
  if (SSRMODE.IPMPlotMode) return SSR_ssr5_FillIPMEndRound(pos, pt, dlt);
  // Beyond the end: the half-width vector turned a quarter, forward at the
  // end, backward at the start.
  const double s = pos == 1 ? 1.0 : -1.0;
  const double a[2] = {pt[0] + dlt[0], pt[1] + dlt[1]}, b[2] = {pt[0] - dlt[0], pt[1] - dlt[1]};
  const double beyond[2] = {pt[0] + s * dlt[1], pt[1] - s * dlt[0]};
  Outline o;
  o.start(a);
  o.arc(beyond, b);
  return o.fill();
}

int32_t SSR_ssr5_FillEndLN(const double* st, const double* ed, int32_t dir, int32_t width, int32_t endc) {
  const double dx = ed[0] - st[0], dy = ed[1] - st[1], len = std::hypot(dx, dy);
  if (len == 0.0) return 2;
  const double half = width / 2.0, ux = dx / len, uy = dy / len;
  // Half-width vector: the direction turned so that the end-round's
  // quarter turn points forward.
  const double dlt[2] = {-uy * half, ux * half};
  int32_t st_code = 2;
  for (int32_t end = 0; end < 2; ++end) {
    if (!(dir & (1 << end))) continue;
    const double* p = end ? ed : st;
    const double s = end ? 1.0 : -1.0;
    int32_t r = 2;
    if (endc == 0) {
      r = SSR_ssr5_FillEndRound(end, p, dlt);
    } else if (endc == 1) {
      const double q[2] = {p[0] + s * ux * half, p[1] + s * uy * half};
      r = SSR_ssr5_FillWDLine(p, q, width);
    }
    if (r == 0) st_code = 0;
  }
  return st_code;
}

int32_t SSR_ssr5_FillEndCR(const _DT_ARC* crdt, int32_t dir, int32_t width, int32_t endc) {
  const _DT_ARC& c = *crdt;
  if (c.a2 > c.a1 + kTwoPi - 0.01) return 2;
  int32_t st_code = 2;
  for (int32_t end = 0; end < 2; ++end) {
    if (!(dir & (1 << end))) continue;
    const double a = end ? c.a2 : c.a1;
    double p[2], t[2];
    on_circle(c, c.r, a, p);
    tangent(a, t);
    // The tangent as a segment ending (or starting) at the arc's end.
    const double other[2] = {p[0] - (end ? 1 : -1) * t[0], p[1] - (end ? 1 : -1) * t[1]};
    const int32_t r = end ? SSR_ssr5_FillEndLN(other, p, 2, width, endc) : SSR_ssr5_FillEndLN(p, other, 1, width, endc);
    if (r == 0) st_code = 0;
  }
  return st_code;
}

void SSR_ssr5_FillSetWDStart(const double* pt1, int32_t* k, int32_t* ivecf) {
  ivecf[(*k)++] = SSR_CMD_START;
  ivecf[(*k)++] = to_command(pt1[0]);
  ivecf[(*k)++] = to_command(pt1[1]);
}

void SSR_ssr5_FillSetWDCircle(const double* pt1, const double* pt2, int32_t* k, int32_t* ivecf) {
  const int32_t cx = ivecf[*k - 2], cy = ivecf[*k - 1];
  const int32_t mx = to_command(pt2[0]), my = to_command(pt2[1]);
  const int32_t ex = to_command(pt1[0]), ey = to_command(pt1[1]);
  if (ex == cx && ey == cy) return;
  const int32_t s1x = mx - cx, s1y = my - cy, s2x = ex - mx, s2y = ey - my;
  const bool short_steps = std::max({std::abs(s1x), std::abs(s1y), std::abs(s2x), std::abs(s2y)}) <= 2;
  const bool equal_steps = s1x == s2x && s1y == s2y;
  const bool in_row = (cx == mx && mx == ex) || (cy == my && my == ey);
  if (short_steps || equal_steps || in_row) {
    ivecf[(*k)++] = SSR_CMD_LINE, ivecf[(*k)++] = ex, ivecf[(*k)++] = ey;
    return;
  }
  ivecf[(*k)++] = SSR_CMD_ARC;
  ivecf[(*k)++] = mx, ivecf[(*k)++] = my, ivecf[(*k)++] = ex, ivecf[(*k)++] = ey;
}
