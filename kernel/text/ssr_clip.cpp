// Clipping of fill outlines to a rectangle for the plot output: every line
// and arc is cut where it crosses the rectangle's border lines; pieces
// inside stay as they are, pieces outside are pressed onto the border (a
// run along it, or a corner), which keeps what the outline covers inside
// the rectangle. Border runs lying over an earlier line of the same border
// in the other direction are turned into moves, and the result compacted.
//
// Pure: works on the caller's buffers. Invariant: no write past the
// working area (200 entries per command) or the output (10000 words).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ssr_fill_int.h"
#include "ssrfill.h"

namespace {

constexpr int32_t kWorkEntries = 200;  // per line or arc
constexpr int32_t kMaxOutput = 10000;  // words
constexpr double kTurn = 2.0 * M_PI;

struct Rect {
  int32_t x0, y0, x1, y1;
};
Rect rect_of(const int32_t* r) {
  return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

int32_t round_to_int(double v) { return int32_t(std::floor(v + 0.5)); }

// The output being built, bounded.
struct Out {
  int32_t* v;
  int32_t n = 0;
  bool full = false;
  void put(int32_t code, const int32_t* p) {
    if (n + 3 > kMaxOutput) {
      full = true;
      return;
    }
    v[n++] = code, v[n++] = p[0], v[n++] = p[1];
  }
  void put_arc(const int32_t* mid, const int32_t* end) {
    if (n + 5 > kMaxOutput) {
      full = true;
      return;
    }
    v[n++] = SSR_CMD_ARC, v[n++] = mid[0], v[n++] = mid[1], v[n++] = end[0], v[n++] = end[1];
  }
};

bool on_border_x(const int32_t* a, const int32_t* b, const Rect& r) {
  return a[0] == b[0] && (a[0] == r.x0 || a[0] == r.x1);
}
bool on_border_y(const int32_t* a, const int32_t* b, const Rect& r) {
  return a[1] == b[1] && (a[1] == r.y0 || a[1] == r.y1);
}

}  // namespace


int32_t C_clip_fbtwn(double v, double a, double b) { return (v > a && v < b) || (v > b && v < a) ? 1 : 0; }

int32_t C_clip_samept(const int32_t* p, const int32_t* q) { return p[0] == q[0] && p[1] == q[1] ? 1 : 0; }

// Clamps pt into the rectangle; the borders it was moved to (1 left,
// 2 top of the device, 4 right, 8 bottom), 0 when it was inside.
int32_t C_clip_btwn(int32_t* pt, const int32_t* xymnmx) {
  const Rect r = rect_of(xymnmx);
  int32_t moved = 0;
  if (pt[0] < r.x0) pt[0] = r.x0, moved |= 1;
  if (pt[0] > r.x1) pt[0] = r.x1, moved |= 4;
  if (pt[1] < r.y0) pt[1] = r.y0, moved |= 2;
  if (pt[1] > r.y1) pt[1] = r.y1, moved |= 8;
  return moved;
}

// Selection sorts of n records of `size` values by their first value.
void C_clip_gpisrt(int32_t* recs, int32_t n, int32_t size) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t m = i;
    for (int32_t j = i + 1; j < n; ++j)
      if (recs[j * size] < recs[m * size]) m = j;
    if (m != i)
      for (int32_t k = 0; k < size; ++k) std::swap(recs[i * size + k], recs[m * size + k]);
  }
}
void C_clip_gpsort(double* recs, int32_t n, int32_t size) {
  for (int32_t i = 0; i < n; ++i) {
    int32_t m = i;
    for (int32_t j = i + 1; j < n; ++j)
      if (recs[j * size] < recs[m * size]) m = j;
    if (m != i)
      for (int32_t k = 0; k < size; ++k) std::swap(recs[i * size + k], recs[m * size + k]);
  }
}

// 1 when *ang lies strictly inside (amin, amax), as it is or a turn up or
// down (stored so shifted); else 0.
int32_t C_clip_angbtw(double* ang, double amin, double amax) {
  for (double shift : {0.0, kTurn, -kTurn}) {
    const double a = *ang + shift;
    if (a > amin && a < amax) {
      *ang = a;
      return 1;
    }
  }
  return 0;
}

// Crossings of the circle (cx, cy, r) with the four border lines, as
// (angle, x, y) records; their number (at most 8).
int32_t C_clip_crcirc(const double* circle, const int32_t* xymnmx, double* out) {
  const Rect r = rect_of(xymnmx);
  const double cx = circle[0], cy = circle[1], rad = circle[2];
  int32_t n = 0;
  auto add = [&](double x, double y) {
    out[3 * n] = std::atan2(cy - y, x - cx);  // device y grows downward
    out[3 * n + 1] = x, out[3 * n + 2] = y;
    ++n;
  };
  for (double x : {double(r.x0), double(r.x1)}) {
    const double d = rad * rad - (x - cx) * (x - cx);
    if (d <= 0) continue;
    const double h = std::sqrt(d);
    add(x, cy - h), add(x, cy + h);
  }
  for (double y : {double(r.y0), double(r.y1)}) {
    const double d = rad * rad - (y - cy) * (y - cy);
    if (d <= 0) continue;
    const double h = std::sqrt(d);
    add(cx - h, y), add(cx + h, y);
  }
  return n;
}

// Clips the line p0-p1: pieces between its crossings with the border
// lines, each end clamped into the rectangle, as 129 entries (three words
// each) in work; the words written, or -1 past `max` words.
int32_t C_clip_lntrim(const int32_t* p0, const int32_t* p1, const int32_t* xymnmx, int32_t* work, int32_t max) {
  const Rect r = rect_of(xymnmx);
  int32_t t[8][3];  // {parameter in millionths, x, y}
  int32_t n = 0;
  const double dx = double(p1[0]) - p0[0], dy = double(p1[1]) - p0[1];
  auto add = [&](double s) {
    if (s <= 0.0 || s >= 1.0) return;
    t[n][0] = int32_t(s * 1e6);
    t[n][1] = round_to_int(p0[0] + dx * s), t[n][2] = round_to_int(p0[1] + dy * s);
    ++n;
  };
  if (dx != 0)
    for (int32_t x : {r.x0, r.x1}) add((x - p0[0]) / dx);
  if (dy != 0)
    for (int32_t y : {r.y0, r.y1}) add((y - p0[1]) / dy);
  C_clip_gpisrt(&t[0][0], n, 3);
  int32_t w = 0;
  auto emit = [&](int32_t x, int32_t y) {
    if (w + 3 > max) return false;
    int32_t p[2] = {x, y};
    C_clip_btwn(p, xymnmx);
    work[w++] = SSR_CMD_LINE, work[w++] = p[0], work[w++] = p[1];
    return true;
  };
  for (int32_t k = 0; k < n; ++k)
    if (!emit(t[k][1], t[k][2])) return -1;
  return emit(p1[0], p1[1]) ? w : -1;
}

// The pieces of an arc between its sorted crossing angles, taken from a2
// down when the outline runs that way (reversed 1): inside pieces
// stay arcs (134: middle and end), outside ones become border runs (129 to
// the clamped end). The words written, or -1 past `max`.
int32_t C_clip_crtrmx(const _DT_ARC* arc, int32_t reversed, double* cross, int32_t n, const int32_t* xymnmx,
                      const int32_t* end, int32_t* work, int32_t max) {
  const Rect r = rect_of(xymnmx);
  C_clip_gpsort(cross, n, 3);
  if (reversed)  // the outline runs from a2 down to a1
    for (int32_t i = 0, j = n - 1; i < j; ++i, --j)
      for (int32_t k = 0; k < 3; ++k) std::swap(cross[3 * i + k], cross[3 * j + k]);
  int32_t w = 0;
  double from = reversed ? arc->a2 : arc->a1;
  auto point = [&](double a, int32_t* p) {
    p[0] = round_to_int(arc->x + arc->r * std::cos(a)), p[1] = round_to_int(arc->y - arc->r * std::sin(a));
  };
  for (int32_t k = 0; k <= n; ++k) {
    const double to = k < n ? cross[3 * k] : (reversed ? arc->a1 : arc->a2);
    int32_t e[2], m[2];
    if (k < n) {
      e[0] = round_to_int(cross[3 * k + 1]), e[1] = round_to_int(cross[3 * k + 2]);
    } else {
      e[0] = end[0], e[1] = end[1];
    }
    point((from + to) / 2, m);
    const bool inside = m[0] >= r.x0 && m[0] <= r.x1 && m[1] >= r.y0 && m[1] <= r.y1;
    if (inside) {
      if (w + 5 > max) return -1;
      work[w++] = SSR_CMD_ARC, work[w++] = m[0], work[w++] = m[1], work[w++] = e[0], work[w++] = e[1];
    } else {
      if (w + 3 > max) return -1;
      C_clip_btwn(e, xymnmx);
      work[w++] = SSR_CMD_LINE, work[w++] = e[0], work[w++] = e[1];
    }
    from = to;
  }
  return w;
}

// Clips the arc from p0 through mid to p1 (see C_clip_crtrmx); an arc that
// is no arc (points in a row) is clipped as its two lines.
int32_t C_clip_crtrim(const int32_t* p0, const int32_t* mid, const int32_t* p1, const int32_t* xymnmx, int32_t* work,
                      int32_t max) {
  const double a[2] = {double(p0[0]), double(p0[1])}, b[2] = {double(mid[0]), double(mid[1])},
               c[2] = {double(p1[0]), double(p1[1])};
  _DT_ARC arc;
  if (!ssr_arc_of(a, b, c, &arc)) {
    const int32_t w1 = C_clip_lntrim(p0, mid, xymnmx, work, max);
    if (w1 < 0) return -1;
    const int32_t w2 = C_clip_lntrim(mid, p1, xymnmx, work + w1, max - w1);
    return w2 < 0 ? -1 : w1 + w2;
  }
  double cross[8 * 3];
  const double circle[3] = {arc.x, arc.y, arc.r};
  const int32_t found = C_clip_crcirc(circle, xymnmx, cross);
  int32_t n = 0;
  for (int32_t k = 0; k < found; ++k) {
    double ang = cross[3 * k];
    if (C_clip_angbtw(&ang, arc.a1, arc.a2)) {
      cross[3 * n] = ang, cross[3 * n + 1] = cross[3 * k + 1], cross[3 * n + 2] = cross[3 * k + 2];
      ++n;
    }
  }
  // The arc's angles run from a1 to a2; the outline may run the other way.
  const double sx = arc.x + arc.r * std::cos(arc.a1) - p0[0], sy = arc.y - arc.r * std::sin(arc.a1) - p0[1];
  const double ex = arc.x + arc.r * std::cos(arc.a2) - p0[0], ey = arc.y - arc.r * std::sin(arc.a2) - p0[1];
  const int32_t reversed = sx * sx + sy * sy > ex * ex + ey * ey ? 1 : 0;
  return C_clip_crtrmx(&arc, reversed, cross, n, xymnmx, p1, work, max);
}

// Looks for an earlier line of v (before word `at`) on the same border as
// the border run at word `at` that the run retraces the other way: both
// become moves. 0 (nothing is added to the list).
int32_t C_clip_ckdppt(int32_t* v, int32_t, int32_t at, const int32_t* xymnmx, int32_t) {
  const Rect r = rect_of(xymnmx);
  if (at < 3 || v[at] != SSR_CMD_LINE) return 0;
  const int32_t* s = &v[at - 2];  // the run's start: the point before it
  const int32_t* e = &v[at + 1];
  const bool vertical = on_border_x(s, e, r), horizontal = on_border_y(s, e, r);
  if (!vertical && !horizontal) return 0;
  const int32_t axis = vertical ? 1 : 0, fixed = vertical ? 0 : 1;
  for (int32_t j = 3; j < at; j += 3) {
    if (v[j] != SSR_CMD_LINE || v[j - 3] == SSR_CMD_ARC) continue;
    const int32_t* ps = &v[j - 2];
    const int32_t* pe = &v[j + 1];
    if (ps[fixed] != s[fixed] || pe[fixed] != s[fixed]) continue;
    // Opposite direction with the same span: the run retraces the line.
    if (ps[axis] == e[axis] && pe[axis] == s[axis]) {
      v[j] = SSR_CMD_START;
      v[at] = SSR_CMD_START;
      return 0;
    }
  }
  return 0;
}

int32_t C_clip_ckdupl(int32_t* v, int32_t n, const int32_t* xymnmx) {
  for (int32_t at = 3; at < n; at += v[at] == SSR_CMD_ARC ? 5 : 3)
    if (C_clip_ckdppt(v, n, at, xymnmx, n) < 0) return -1;
  return n;
}

// Compacts an outline: a start followed by a start gives way to it;
// repeated points go; a line that goes on along the same border line as
// the one before it extends that one. The new length.
int32_t C_clip_gpcomp(int32_t* v, int32_t n, const int32_t* xymnmx) {
  const Rect r = rect_of(xymnmx);
  int32_t w = 0;
  for (int32_t i = 0; i < n;) {
    const int32_t code = v[i], words = code == SSR_CMD_ARC ? 5 : 3;
    if (i + words > n) break;
    const int32_t* p = &v[i + words - 2];
    if (code == SSR_CMD_START && w >= 3 && v[w - 3] == SSR_CMD_START) {
      w -= 3;  // a start that follows a start replaces it
    } else if (code == SSR_CMD_LINE && w >= 3 && C_clip_samept(&v[w - 2], p)) {
      i += words;  // a repeated point
      continue;
    } else if (code == SSR_CMD_LINE && w >= 6 && v[w - 3] == SSR_CMD_LINE) {
      const int32_t* a = &v[w - 5];  // the point before the last line
      const int32_t* b = &v[w - 2];
      const bool along_x = on_border_x(a, b, r) && on_border_x(b, p, r) && a[0] == p[0];
      const bool along_y = on_border_y(a, b, r) && on_border_y(b, p, r) && a[1] == p[1];
      const bool same_way = along_x ? (b[1] - a[1]) * (p[1] - b[1]) > 0 : (b[0] - a[0]) * (p[0] - b[0]) > 0;
      if ((along_x || along_y) && same_way) {
        v[w - 2] = p[0], v[w - 1] = p[1];  // extend the last line
        i += words;
        continue;
      }
    }
    std::memmove(&v[w], &v[i], size_t(words) * sizeof(int32_t));
    w += words;
    i += words;
  }
  return w;
}


int32_t SSR_ssr5_gpvcfx(int32_t ivctl, const int32_t* ivecf, int32_t* ovctl, int32_t* ovecf, const int32_t* xymnmx) {
  *ovctl = 0;
  Out out{ovecf};
  int32_t work[kWorkEntries * 5];
  int32_t cur[2] = {0, 0}, start[2] = {0, 0};
  bool open = false;
  // Appends the clipped pieces in work (w words); false when the output
  // would overflow or the working entries did.
  auto take = [&](int32_t w) {
    if (w < 0) return false;
    for (int32_t k = 0; k < w;) {
      if (work[k] == SSR_CMD_ARC) {
        out.put_arc(&work[k + 1], &work[k + 3]);
        k += 5;
      } else {
        out.put(SSR_CMD_LINE, &work[k + 1]);
        k += 3;
      }
    }
    return !out.full;
  };
  // A contour is closed by the clipped line back to its start, so that the
  // fill's own closing line has no length.
  auto close_contour = [&]() {
    return !open || C_clip_samept(cur, start) || take(C_clip_lntrim(cur, start, xymnmx, work, kWorkEntries * 3));
  };
  for (int32_t i = 0; i < ivctl;) {
    const int32_t code = ivecf[i], words = code == SSR_CMD_ARC ? 5 : 3;
    if ((code != SSR_CMD_START && code != SSR_CMD_LINE && code != SSR_CMD_ARC) || i + words > ivctl) return 1;
    const int32_t* p = &ivecf[i + words - 2];
    if (code == SSR_CMD_START) {
      if (!close_contour()) return 0;
      int32_t c[2] = {p[0], p[1]};
      C_clip_btwn(c, xymnmx);
      out.put(SSR_CMD_START, c);
      start[0] = p[0], start[1] = p[1];
      open = true;
    } else {
      if (!open) return 1;
      const int32_t w = code == SSR_CMD_LINE ? C_clip_lntrim(cur, p, xymnmx, work, kWorkEntries * 3)
                                             : C_clip_crtrim(cur, &ivecf[i + 1], p, xymnmx, work, kWorkEntries * 5);
      if (!take(w)) return 0;  // too long: an empty result
    }
    cur[0] = p[0], cur[1] = p[1];
    if (out.full) return 0;
    i += words;
  }
  if (!close_contour()) return 0;
  int32_t n = out.n;
  if (n >= 6) {
    n = C_clip_ckdupl(ovecf, n, xymnmx);
    if (n < 0) return 0;
    n = C_clip_gpcomp(ovecf, n, xymnmx);
  }
  *ovctl = n;
  return 0;
}
