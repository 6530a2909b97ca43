// gen_stroke_tables: writes the built-in font data of the kernel.
//
// Usage: gen_stroke_tables LATIN.jhf GREEK.jhf OUTLINE.ttf OUT.cpp
//
// Produces, as byte arrays with C linkage (see kernel/include/strk_builtin.h):
//  1. the stroke table (work file "stroktab.wrk"), indexed by the common code
//     of language 1: printable ASCII (row 0 and the full-width forms) and the
//     Greek letters from the Hershey simplex fonts, every other character of
//     JIS X 0208 and the Latin-1 upper half of row 0 from the outline font,
//     drawn along the middle of its strokes (see "centre lines"), all placed
//     in the body as a drafting font fills it (see "body layout") and within
//     the reader's limit of 128 stroke commands;
//  2. the geometric-tolerance font ("vggtlfnt.wrk"): one glyph per tolerance
//     symbol at index 0x0200 + symbol number, drawn here in relative steps;
//  3. the geometric-tolerance table ("vggtltbl.wrk", 27 lines);
//  4. the eight single-byte character tables ("vgchar1.wrk", "vgchar11.wrk"
//     to "vgchar17.wrk"), 256 lines of 9 characters each.
//
// Glyph record (stroke-table layout): 2-byte little-endian length L (itself
// included), then mode bytes (bit 7; bit 5 pen down; bit 4 relative) and
// coordinate pairs (0..127 absolute, or 7-bit two's-complement steps).
//
// The common-code pairs come from the generated nls_code_pairs.inc (compiled
// in), the Unicode value of each Shift-JIS code from glibc iconv. Nothing here
// depends on time or on iteration order of unordered containers, so the
// output is the same on every run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct CodePair {
  uint16_t native, ccs;
};
struct CodeTblPair {
  uint16_t sjis;
  uint16_t ascii;
};
#include "nls_code_pairs.inc"

constexpr int kMaxCommands = 128;  // the reader's limit per glyph
constexpr int kBody = 127;         // coordinates run 0..127

struct Pt {
  double x, y;
};
using Polyline = std::vector<Pt>;

struct IPt {
  int x, y;
  bool operator==(const IPt&) const = default;
};

// ---------------------------------------------------------------- Hershey

// Hershey glyphs of printable ASCII (index c - 0x20), as polylines in the
// font's own units (x right, y down, baseline at 9).
std::vector<std::vector<Polyline>> read_hershey(const char* path) {
  std::vector<std::vector<Polyline>> glyphs;
  FILE* f = std::fopen(path, "r");
  if (!f) return glyphs;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  // A glyph may be continued on following lines; its vertex count tells how
  // many pairs belong to it.
  size_t pos = 0;
  while (pos + 8 <= text.size()) {
    int count = std::atoi(text.substr(pos + 5, 3).c_str());
    pos += 8;
    std::string pairs;
    while ((int)pairs.size() < 2 * count && pos < text.size()) {
      if (text[pos] != '\n' && text[pos] != '\r') pairs += text[pos];
      ++pos;
    }
    while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) ++pos;
    std::vector<Polyline> strokes;
    Polyline cur;
    for (int i = 1; i < count; ++i) {  // pair 0 holds the side bearings
      char a = pairs[2 * i], b = pairs[2 * i + 1];
      if (a == ' ' && b == 'R') {
        if (cur.size() > 1) strokes.push_back(cur);
        cur.clear();
        continue;
      }
      cur.push_back({double(a - 'R'), double(b - 'R')});
    }
    if (cur.size() > 1) strokes.push_back(cur);
    glyphs.push_back(strokes);
  }
  return glyphs;
}

// ---------------------------------------------------------------- body layout
//
// Every glyph fills the character body the way a drafting font does: capitals,
// digits, kana and kanji stand on the baseline at y kBaseline and reach the top
// of the body (one height for all of them); descenders of small letters go
// below the baseline, pressed into the space under it; glyphs are centred
// across the body and use its width.
constexpr int kBaseline = 17;        // 2/15 of the body, as in the built-in ASCII grid
constexpr double kCapWidth = 100.0;  // the ink width of a capital H
constexpr double kMaxWidth = 119.0;  // wider glyphs are narrowed to this
constexpr double kIdeoLeft = 4.0, kIdeoRight = 123.0;  // a full kanji frame across the body

struct Box {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  void add(const Pt& p) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  bool empty() const { return x0 > x1; }
};

Box box_of(const std::vector<Polyline>& g) {
  Box b;
  for (auto& l : g)
    for (auto& p : l) b.add(p);
  return b;
}

// Latin-style metrics, in the glyph's own units (y up, baseline at 0).
struct LatinMetrics {
  double cap;    // capital height
  double desc;   // descender depth
  double width;  // ink width of a capital H
};

// Places a Latin-style glyph (y up, baseline 0) in the body: above the
// baseline one scale takes the capital height to the top (a taller glyph is
// scaled to fit), below it another takes the descender depth to the bottom;
// across, the ink is centred and a capital H spans kCapWidth.
std::vector<Polyline> fit_latin(const std::vector<Polyline>& g, const LatinMetrics& m) {
  Box b = box_of(g);
  if (b.empty()) return g;
  const double up = (kBody - kBaseline) / std::max(m.cap, b.y1);
  const double down = kBaseline / std::max(m.desc, -b.y0);
  double sx = kCapWidth / m.width;
  if ((b.x1 - b.x0) * sx > kMaxWidth) sx = kMaxWidth / (b.x1 - b.x0);
  const double cx = (b.x0 + b.x1) / 2;
  std::vector<Polyline> out = g;
  for (auto& l : out)
    for (auto& p : l) p = {kBody / 2.0 + (p.x - cx) * sx, kBaseline + p.y * (p.y >= 0 ? up : down)};
  return out;
}

// Places an ideographic glyph: the frame ref (a full kanji's ink) becomes
// kIdeoLeft..kIdeoRight across and kBaseline..127 up.
std::vector<Polyline> fit_ideographic(const std::vector<Polyline>& g, const Box& ref) {
  const double sx = (kIdeoRight - kIdeoLeft) / (ref.x1 - ref.x0);
  const double sy = (kBody - kBaseline) / (ref.y1 - ref.y0);
  std::vector<Polyline> out = g;
  for (auto& l : out)
    for (auto& p : l) p = {kIdeoLeft + (p.x - ref.x0) * sx, kBaseline + (p.y - ref.y0) * sy};
  return out;
}

IPt to_grid(const Pt& p) {
  return {std::clamp((int)std::lround(p.x), 0, kBody), std::clamp((int)std::lround(p.y), 0, kBody)};
}

// ---------------------------------------------------------------- outlines

struct OutlineSink {
  std::vector<Polyline> contours;
  Pt cur{0, 0};
  double scale = 1, dx = 0, dy = 0;
  Pt map(const FT_Vector* v) const { return {(v->x + dx) * scale, (v->y + dy) * scale}; }
};

int segments_for(double len) { return std::clamp((int)std::ceil(len / 5.0), 1, 8); }

int ft_move(const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  s->cur = s->map(to);
  s->contours.push_back({s->cur});
  return 0;
}
int ft_line(const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  s->cur = s->map(to);
  s->contours.back().push_back(s->cur);
  return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  Pt p0 = s->cur, p1 = s->map(c), p2 = s->map(to);
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y);
  int n = segments_for(len);
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, a = (1 - t) * (1 - t), b = 2 * t * (1 - t), d = t * t;
    s->contours.back().push_back({a * p0.x + b * p1.x + d * p2.x, a * p0.y + b * p1.y + d * p2.y});
  }
  s->cur = p2;
  return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* s = static_cast<OutlineSink*>(u);
  Pt p0 = s->cur, p1 = s->map(c1), p2 = s->map(c2), p3 = s->map(to);
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  int n = segments_for(len);
  for (int i = 1; i <= n; ++i) {
    double t = double(i) / n, m = 1 - t;
    double a = m * m * m, b = 3 * t * m * m, c = 3 * t * t * m, d = t * t * t;
    s->contours.back().push_back(
        {a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
  }
  s->cur = p3;
  return 0;
}

double seg_dist(const Pt& p, const Pt& a, const Pt& b) {
  double vx = b.x - a.x, vy = b.y - a.y, l2 = vx * vx + vy * vy;
  double t = l2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

void dp(const Polyline& pts, size_t i, size_t j, double tol, std::vector<bool>& keep) {
  if (j <= i + 1) return;
  double best = -1;
  size_t k = i;
  for (size_t m = i + 1; m < j; ++m) {
    double d = seg_dist(pts[m], pts[i], pts[j]);
    if (d > best) best = d, k = m;
  }
  if (best > tol) {
    keep[k] = true;
    dp(pts, i, k, tol, keep);
    dp(pts, k, j, tol, keep);
  }
}

// Simplifies a closed contour and rounds it to the grid; the result is an
// open list whose drawing returns to its first point.
std::vector<IPt> simplify_closed(const Polyline& in, double tol) {
  Polyline pts = in;
  while (pts.size() > 1 && std::hypot(pts.back().x - pts[0].x, pts.back().y - pts[0].y) < 1e-9) pts.pop_back();
  if (pts.size() < 2) return {};
  size_t far = 0;
  double best = -1;
  for (size_t m = 1; m < pts.size(); ++m) {
    double d = std::hypot(pts[m].x - pts[0].x, pts[m].y - pts[0].y);
    if (d > best) best = d, far = m;
  }
  Polyline ring = pts;
  ring.push_back(pts[0]);
  std::vector<bool> keep(ring.size(), false);
  keep[0] = keep[far] = keep[ring.size() - 1] = true;
  dp(ring, 0, far, tol, keep);
  dp(ring, far, ring.size() - 1, tol, keep);
  std::vector<IPt> out;
  for (size_t m = 0; m + 1 < ring.size(); ++m) {
    if (!keep[m]) continue;
    IPt q{std::clamp((int)std::lround(ring[m].x), 0, kBody), std::clamp((int)std::lround(ring[m].y), 0, kBody)};
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  while (out.size() > 1 && out.back() == out.front()) out.pop_back();
  if (out.size() < 2) return {};
  return out;
}

struct Stroke {
  std::vector<IPt> pts;
  bool closed;
};

int command_count(const std::vector<Stroke>& s) {
  int n = 0;
  for (auto& k : s) n += (int)k.pts.size() + (k.closed ? 1 : 0);
  return n;
}

double perimeter(const std::vector<IPt>& p) {
  double l = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const IPt& a = p[i];
    const IPt& b = p[(i + 1) % p.size()];
    l += std::hypot(double(b.x - a.x), double(b.y - a.y));
  }
  return l;
}

// ---------------------------------------------------------------- centre lines
//
// An outline glyph is drawn along the middle of its strokes, as a drafting
// pen draws it: the placed outline is filled on a grid of kGrid cells per body
// unit, thinned to lines one cell wide, and the lines are followed from end
// to end or junction to junction and simplified at kLineTol body units.
// Glyphs whose strokes are too thick to have a middle (filled marks) keep
// their outline, simplified at kOutlineTol.
constexpr int kGrid = 2;
constexpr int kSpan = 144;                 // glyph units held by the grid in x and y
constexpr double kLift = 20.0;             // raises the font's descenders onto the grid
constexpr int kSide = kGrid * kSpan + 2;  // one empty cell round it
constexpr double kLineTol = 2.8;
constexpr double kOutlineTol = 1.2;
constexpr double kThickStroke = 15.0;  // mean stroke width (body units) above which the outline is kept
constexpr int kSpur = 5 * kGrid;       // a branch this short off a junction is a thinning artefact
constexpr int kBridge = 4 * kGrid;     // junctions this close are one crossing

using Raster = std::vector<uint8_t>;

// Fills the closed contours (nonzero winding) at cell centres.
Raster fill(const std::vector<Polyline>& contours) {
  Raster r(size_t(kSide) * kSide, 0);
  std::vector<std::pair<double, int>> xs;
  for (int row = 1; row + 1 < kSide; ++row) {
    const double y = (row - 1 + 0.5) / kGrid;
    xs.clear();
    for (auto& c : contours) {
      for (size_t i = 0; i < c.size(); ++i) {
        const Pt& a = c[i];
        const Pt& b = c[(i + 1) % c.size()];
        if ((a.y <= y) == (b.y <= y)) continue;
        const double x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        xs.push_back({x, a.y < b.y ? 1 : -1});
      }
    }
    std::sort(xs.begin(), xs.end());
    int wind = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      wind += xs[i].second;
      if (wind == 0) continue;
      // cells whose centre x = (col - 1 + 0.5) / kGrid lies in [from, to)
      const int c0 = std::max(1, (int)std::ceil(xs[i].first * kGrid + 0.5));
      const int c1 = std::min(kSide - 2, (int)std::ceil(xs[i + 1].first * kGrid + 0.5) - 1);
      for (int col = c0; col <= c1; ++col) r[size_t(row) * kSide + col] = 1;
    }
  }
  return r;
}

// Neighbours clockwise from north: N, NE, E, SE, S, SW, W, NW.
constexpr int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

int at(const Raster& r, int x, int y) { return r[size_t(y) * kSide + x]; }

// The eight neighbours as bits, bit k for direction k.
int neighbours(const Raster& r, int x, int y) {
  int m = 0;
  for (int k = 0; k < 8; ++k) m |= at(r, x + kDx[k], y + kDy[k]) << k;
  return m;
}

// 0 to 1 changes round the eight neighbours, by neighbour bits.
struct CrossingTable {
  uint8_t a[256];
  CrossingTable() {
    for (int m = 0; m < 256; ++m) {
      a[m] = 0;
      for (int k = 0; k < 8; ++k)
        if (!(m >> k & 1) && (m >> ((k + 1) % 8) & 1)) ++a[m];
    }
  }
};
const CrossingTable kCrossings;

int crossings(const Raster& r, int x, int y) { return kCrossings.a[neighbours(r, x, y)]; }

// Two-pass parallel thinning to lines one cell wide, keeping connectivity.
// Whether a cell can go depends only on its neighbours and the pass, so a
// pass looks only at the cells next to a cell taken in the pass before and
// at those the other pass's direction kept.
void thin(Raster& r) {
  std::vector<int> cand, next, del;
  std::vector<int> stamp(r.size(), -1);
  int round = 0;
  for (int i = kSide; i < kSide * (kSide - 1); ++i)
    if (r[size_t(i)] && neighbours(r, i % kSide, i / kSide) != 0xFF) cand.push_back(i);
  for (int quiet = 0, pass = 0; quiet < 2; pass ^= 1, ++round) {
    del.clear();
    next.clear();
    auto again = [&](int i) {
      if (r[size_t(i)] && stamp[size_t(i)] != round) stamp[size_t(i)] = round, next.push_back(i);
    };
    for (int i : cand) {
      const int m = neighbours(r, i % kSide, i / kSide), b = std::popcount(unsigned(m));
      if (b < 2 || b > 6 || kCrossings.a[m] != 1) continue;
      const bool n = m & 1, e = m & 4, so = m & 16, w = m & 64;
      if (pass == 0 ? (n && e && so) || (e && so && w) : (n && e && w) || (n && so && w)) {
        again(i);  // the other pass may take it
        continue;
      }
      del.push_back(i);
    }
    quiet = del.empty() ? quiet + 1 : 0;
    for (int i : del) r[size_t(i)] = 0;
    for (int i : del)
      for (int k = 0; k < 8; ++k) again(i + kDx[k] + kDy[k] * kSide);
    cand.swap(next);
  }
}

double poly_length(const Polyline& l) {
  double s = 0;
  for (size_t i = 1; i < l.size(); ++i) s += std::hypot(l[i].x - l[i - 1].x, l[i].y - l[i - 1].y);
  return s;
}

// Follows the thinned lines: one polyline (in grid cells) per piece between
// ends and junctions, short branches off a junction left out.
std::vector<Polyline> centre_lines(const Raster& r) {
  std::vector<int> kind(size_t(kSide) * kSide, 0);  // 0 none, 1 line, 2 junction
  for (int y = 1; y + 1 < kSide; ++y)
    for (int x = 1; x + 1 < kSide; ++x)
      if (at(r, x, y)) kind[size_t(y) * kSide + x] = crossings(r, x, y) >= 3 ? 2 : 1;
  // Junction cells that touch form one junction, met at their centre.
  std::vector<int> node(kind.size(), -1);
  std::vector<Pt> centre;
  for (int i = 0; i < kSide * kSide; ++i) {
    if (kind[size_t(i)] != 2 || node[size_t(i)] >= 0) continue;
    const int id = (int)centre.size();
    std::vector<int> todo = {i};
    node[size_t(i)] = id;
    double sx = 0, sy = 0;
    int n = 0;
    while (!todo.empty()) {
      int j = todo.back();
      todo.pop_back();
      sx += j % kSide, sy += j / kSide, ++n;
      for (int k = 0; k < 8; ++k) {
        int q = j + kDx[k] + kDy[k] * kSide;
        if (kind[size_t(q)] == 2 && node[size_t(q)] < 0) node[size_t(q)] = id, todo.push_back(q);
      }
    }
    centre.push_back({sx / n, sy / n});
  }
  auto ends_here = [&](int i) {
    int b = 0;
    for (int k = 0; k < 8; ++k) b += kind[size_t(i + kDx[k] + kDy[k] * kSide)] != 0;
    return b <= 1 || crossings(r, i % kSide, i / kSide) <= 1;
  };
  std::vector<uint8_t> seen(kind.size(), 0);
  struct Piece {
    Polyline l;
    int a, b;  // junctions at its ends, -1 for a free end
  };
  std::vector<Piece> pieces;
  // From junction from_node (at head), or from a free end when from_node is
  // -1, along the line cells starting at start.
  auto follow = [&](int from_node, Pt head, int start) {
    Polyline l;
    if (from_node >= 0) l.push_back(head);
    int cur = start;
    bool to_junction = false;
    int end_node = -1;
    for (;;) {
      seen[size_t(cur)] = 1;
      l.push_back({double(cur % kSide), double(cur / kSide)});
      int next = -1;
      // A junction next to the line ends it (its own junction only after a few cells).
      for (int k = 0; k < 8 && next < 0; ++k) {
        int q = cur + kDx[k] + kDy[k] * kSide;
        if (kind[size_t(q)] == 2 && (node[size_t(q)] != from_node || l.size() > 3)) next = q;
      }
      if (next >= 0) {
        end_node = node[size_t(next)];
        l.push_back(centre[size_t(end_node)]);
        to_junction = true;
        break;
      }
      for (int pass = 0; pass < 2 && next < 0; ++pass)
        for (int k = pass; k < 8 && next < 0; k += 2) {  // sides first, then corners
          int q = cur + kDx[k] + kDy[k] * kSide;
          if (kind[size_t(q)] == 1 && !seen[size_t(q)]) next = q;
        }
      if (next < 0) break;
      cur = next;
    }
    // A loop without junctions closes on its first cell.
    if (from_node < 0 && l.size() > 3) {
      const Pt& a = l.front();
      const Pt& b = l.back();
      if (std::fabs(a.x - b.x) <= 1 && std::fabs(a.y - b.y) <= 1) l.push_back(a);
    }
    const bool spur = from_node >= 0 && !to_junction && poly_length(l) < kSpur;
    if (!spur) pieces.push_back({l, from_node, end_node});
  };
  for (int i = 0; i < kSide * kSide; ++i) {
    if (kind[size_t(i)] != 2) continue;
    for (int k = 0; k < 8; ++k) {
      int q = i + kDx[k] + kDy[k] * kSide;
      if (kind[size_t(q)] == 1 && !seen[size_t(q)]) follow(node[size_t(i)], centre[size_t(node[size_t(i)])], q);
    }
  }
  for (int i = 0; i < kSide * kSide; ++i)
    if (kind[size_t(i)] == 1 && !seen[size_t(i)] && ends_here(i)) follow(-1, {}, i);
  for (int i = 0; i < kSide * kSide; ++i)
    if (kind[size_t(i)] == 1 && !seen[size_t(i)]) follow(-1, {}, i);

  // Junctions joined by a piece shorter than a stroke is wide are one
  // crossing: they become one junction at their mean centre.
  std::vector<int> root(centre.size());
  for (size_t i = 0; i < root.size(); ++i) root[i] = (int)i;
  auto find = [&](int v) {
    while (root[size_t(v)] != v) v = root[size_t(v)] = root[size_t(root[size_t(v)])];
    return v;
  };
  std::vector<bool> alive(pieces.size(), true);
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& p = pieces[i];
    if (p.a >= 0 && p.b >= 0 && find(p.a) != find(p.b) && poly_length(p.l) < kBridge) {
      root[size_t(find(p.b))] = find(p.a);
      alive[i] = false;
    }
  }
  std::vector<Pt> sum(centre.size(), Pt{0, 0});
  std::vector<int> members(centre.size(), 0), degree(centre.size(), 0);
  for (size_t v = 0; v < centre.size(); ++v) {
    int r = find((int)v);
    sum[size_t(r)].x += centre[v].x, sum[size_t(r)].y += centre[v].y, ++members[size_t(r)];
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (!alive[i]) continue;
    Piece& p = pieces[i];
    if (p.a >= 0) {
      p.a = find(p.a);
      p.l.front() = {sum[size_t(p.a)].x / members[size_t(p.a)], sum[size_t(p.a)].y / members[size_t(p.a)]};
      ++degree[size_t(p.a)];
    }
    if (p.b >= 0) {
      p.b = find(p.b);
      p.l.back() = {sum[size_t(p.b)].x / members[size_t(p.b)], sum[size_t(p.b)].y / members[size_t(p.b)]};
      ++degree[size_t(p.b)];
    }
  }
  // A junction left with two pieces (its spurs gone) joins them into one.
  for (size_t v = 0; v < centre.size(); ++v) {
    if (degree[v] != 2) continue;
    int first = -1, second = -1;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (!alive[i] || (pieces[i].a != (int)v && pieces[i].b != (int)v)) continue;
      (first < 0 ? first : second) = (int)i;
    }
    if (first < 0 || second < 0) continue;  // one piece from v back to v: a loop
    Piece& p = pieces[size_t(first)];
    Piece& q = pieces[size_t(second)];
    if (p.b != (int)v) std::reverse(p.l.begin(), p.l.end()), std::swap(p.a, p.b);
    if (q.a != (int)v) std::reverse(q.l.begin(), q.l.end()), std::swap(q.a, q.b);
    p.l.insert(p.l.end(), q.l.begin() + 1, q.l.end());
    p.b = q.b;
    alive[size_t(second)] = false;
  }
  std::vector<Polyline> lines;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (alive[i]) lines.push_back(pieces[i].l);
  return lines;
}

// An open polyline simplified at tol and put on the body grid.
std::vector<IPt> simplify_open(const Polyline& pts, double tol) {
  std::vector<bool> keep(pts.size(), false);
  keep.front() = keep.back() = true;
  dp(pts, 0, pts.size() - 1, tol, keep);
  std::vector<IPt> out;
  for (size_t m = 0; m < pts.size(); ++m) {
    if (!keep[m]) continue;
    IPt q = to_grid(pts[m]);
    if (out.empty() || !(out.back() == q)) out.push_back(q);
  }
  if (out.size() == 1) out.push_back(out[0]);  // a dot
  return out;
}

std::vector<Stroke> outline_strokes(const std::vector<Polyline>& contours) {
  static const double tols[] = {kOutlineTol, 1.5, 2.0, 2.5, 3.0, 3.6, 4.3, 5.0};
  std::vector<Stroke> out;
  for (double tol : tols) {
    out.clear();
    for (auto& c : contours) {
      auto p = simplify_closed(c, tol);
      if (p.size() >= 2) out.push_back({p, true});
    }
    if (command_count(out) <= kMaxCommands) return out;
  }
  // Still too long: leave out the smallest contours.
  while (command_count(out) > kMaxCommands) {
    auto it = std::min_element(out.begin(), out.end(), [](const Stroke& a, const Stroke& b) {
      return perimeter(a.pts) < perimeter(b.pts);
    });
    out.erase(it);
  }
  return out;
}

// What an outline glyph draws, in its own units: the middle of its strokes,
// or its outline when its strokes are too thick for a middle (or it has no
// lines at all).
struct Lines {
  std::vector<Polyline> lines;
  bool outline;
};

Lines glyph_lines(const std::vector<Polyline>& contours) {
  std::vector<Polyline> lifted = contours;
  for (auto& c : lifted)
    for (auto& p : c) p.y += kLift;
  Raster r = fill(lifted);
  long area = 0;
  for (uint8_t v : r) area += v;
  if (area == 0) return {contours, true};
  thin(r);
  long middle = 0;
  for (uint8_t v : r) middle += v;
  if (double(area) / double(std::max(middle, 1L)) / kGrid > kThickStroke) return {contours, true};
  Lines out{{}, false};
  for (auto& l : centre_lines(r)) {
    Polyline q;
    for (auto& p : l) q.push_back({(p.x - 1 + 0.5) / kGrid, (p.y - 1 + 0.5) / kGrid - kLift});
    out.lines.push_back(q);
  }
  if (out.lines.empty()) return {contours, true};
  return out;
}

// Records of placed lines, simplified on the body grid.
std::vector<Stroke> body_strokes(const Lines& placed) {
  if (placed.outline) return outline_strokes(placed.lines);
  std::vector<Stroke> out;
  for (double tol : {kLineTol, 3.0, 4.0, 5.0}) {
    out.clear();
    for (auto& l : placed.lines) out.push_back({simplify_open(l, tol), false});
    if (command_count(out) <= kMaxCommands) return out;
  }
  // Still too long: leave out the shortest lines.
  while (command_count(out) > kMaxCommands) {
    auto length = [](const Stroke& k) {
      double l = 0;
      for (size_t i = 1; i < k.pts.size(); ++i)
        l += std::hypot(double(k.pts[i].x - k.pts[i - 1].x), double(k.pts[i].y - k.pts[i - 1].y));
      return l;
    };
    out.erase(std::min_element(out.begin(), out.end(),
                               [&](const Stroke& a, const Stroke& b) { return length(a) < length(b); }));
  }
  return out;
}

class OutlineFont {
 public:
  bool open(const char* path) {
    if (FT_Init_FreeType(&lib_) != 0) return false;
    if (FT_New_Face(lib_, path, 0, &face_) != 0) return false;
    if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) return false;
    // The frames of the two layouts, from the middle lines of the font's own letters.
    auto H = contours('H'), p = contours('p'), kanji = contours(0x56FD);
    if (!H || !p || !kanji) return false;
    Box h = box_of(glyph_lines(*H).lines);
    latin_ = {h.y1, -box_of(glyph_lines(*p).lines).y0, h.x1 - h.x0};
    ideo_ = box_of(glyph_lines(*kanji).lines);
    return latin_.cap > 0 && latin_.desc > 0 && latin_.width > 0 && !ideo_.empty();
  }
  ~OutlineFont() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }

  // Strokes of character u placed in the body: letters and signs of the
  // alphabetic scripts like the Latin letters, all others like kanji.
  // nullopt when the font has no such glyph.
  std::optional<std::vector<Stroke>> strokes(uint32_t u) {
    auto c = contours(u);
    if (!c) return std::nullopt;
    Lines l = glyph_lines(*c);
    l.lines = u < 0x2000 ? fit_latin(l.lines, latin_) : fit_ideographic(l.lines, ideo_);
    return body_strokes(l);
  }

 private:
  // Contours of u in body-sized units, y up, baseline at 0.
  std::optional<std::vector<Polyline>> contours(uint32_t u) {
    FT_UInt gi = FT_Get_Char_Index(face_, u);
    if (gi == 0) return std::nullopt;
    if (FT_Load_Glyph(face_, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      return std::nullopt;
    FT_GlyphSlot g = face_->glyph;
    if (g->format != FT_GLYPH_FORMAT_OUTLINE) return std::nullopt;
    OutlineSink sink;
    sink.scale = kBody / double(face_->units_per_EM);
    FT_Outline_Funcs fn{};
    fn.move_to = ft_move;
    fn.line_to = ft_line;
    fn.conic_to = ft_conic;
    fn.cubic_to = ft_cubic;
    if (FT_Outline_Decompose(&g->outline, &fn, &sink) != 0) return std::nullopt;
    return sink.contours;
  }

  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  LatinMetrics latin_{};
  Box ideo_;
};

// ---------------------------------------------------------------- records

// Absolute record: one pen-up mode byte and point per stroke, then one
// pen-down mode byte and the rest of its points.
std::vector<uint8_t> encode_absolute(const std::vector<Stroke>& strokes) {
  std::vector<uint8_t> r = {0, 0};
  if (strokes.empty()) r.push_back(0x80);
  for (auto& s : strokes) {
    r.push_back(0x80);
    r.push_back((uint8_t)s.pts[0].x);
    r.push_back((uint8_t)s.pts[0].y);
    r.push_back(0xA0);
    for (size_t i = 1; i < s.pts.size(); ++i) {
      r.push_back((uint8_t)s.pts[i].x);
      r.push_back((uint8_t)s.pts[i].y);
    }
    if (s.closed) {
      r.push_back((uint8_t)s.pts[0].x);
      r.push_back((uint8_t)s.pts[0].y);
    }
  }
  r[0] = (uint8_t)(r.size() & 0xFF);
  r[1] = (uint8_t)(r.size() >> 8);
  return r;
}

// Table in the stroke-table layout from index -> record.
std::vector<uint8_t> build_table(const std::map<uint16_t, std::vector<uint8_t>>& recs) {
  uint16_t n = recs.empty() ? 0 : recs.rbegin()->first;
  std::vector<uint8_t> out(2 + 4 * (size_t(n) + 1));
  out[0] = (uint8_t)(n & 0xFF);
  out[1] = (uint8_t)(n >> 8);
  for (size_t i = 0; i <= n; ++i) std::memset(&out[2 + 4 * i], 0xFF, 4);
  std::vector<uint8_t> data;
  for (auto& [idx, rec] : recs) {
    uint32_t off = (uint32_t)data.size();
    for (int b = 0; b < 4; ++b) out[2 + 4 * size_t(idx) + b] = (uint8_t)(off >> (8 * b));
    data.insert(data.end(), rec.begin(), rec.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// ---------------------------------------------------------------- tolerance font

// Geometric-tolerance glyphs are drawn in raw units: 137 raw units make one
// character cell (the reciprocal of the conversion scale 0.0072884...).
constexpr double kCell = 1.0 / 0.007288425419785272;

struct TolGlyph {
  std::vector<std::vector<Pt>> lines;  // polylines in cell units (0..scale)
};

void circle(TolGlyph& g, double cx, double cy, double r, int n = 16) {
  std::vector<Pt> p;
  for (int i = 0; i <= n; ++i) {
    double a = 2 * M_PI * i / n;
    p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  g.lines.push_back(p);
}
void line(TolGlyph& g, double x1, double y1, double x2, double y2) { g.lines.push_back({{x1, y1}, {x2, y2}}); }
void letter_in_circle(TolGlyph& g, char c, double cx, double cy, double r) {
  circle(g, cx, cy, r);
  double h = r * 0.55, w = r * 0.45;
  switch (c) {
    case 'M':
      g.lines.push_back({{cx - w, cy - h}, {cx - w, cy + h}, {cx, cy}, {cx + w, cy + h}, {cx + w, cy - h}});
      break;
    case 'L':
      g.lines.push_back({{cx - w, cy + h}, {cx - w, cy - h}, {cx + w, cy - h}});
      break;
    case 'P':
      g.lines.push_back({{cx - w, cy - h}, {cx - w, cy + h}, {cx + w, cy + h}, {cx + w, cy}, {cx - w, cy}});
      break;
    case 'S':
      g.lines.push_back({{cx + w, cy + h}, {cx - w, cy + h}, {cx - w, cy}, {cx + w, cy}, {cx + w, cy - h},
                         {cx - w, cy - h}});
      break;
    case 'F':
      g.lines.push_back({{cx + w, cy + h}, {cx - w, cy + h}, {cx - w, cy - h}});
      line(g, cx - w, cy, cx + w * 0.6, cy);
      break;
    case 'U':
      g.lines.push_back({{cx - w, cy + h}, {cx - w, cy - h}, {cx + w, cy - h}, {cx + w, cy + h}});
      break;
    case 'T':
      line(g, cx - w, cy + h, cx + w, cy + h);
      line(g, cx, cy + h, cx, cy - h);
      break;
    default:
      break;
  }
}

// Shapes of the symbols, sized to their cells (scale x, y in cells).
TolGlyph tol_glyph(int sym, double sx, double sy) {
  TolGlyph g;
  double cx = sx / 2, cy = sy / 2, m = std::min(sx, sy), r = m * 0.4;
  switch (sym) {
    case 1:  // straightness
      line(g, 0.1 * sx, cy, 0.9 * sx, cy);
      break;
    case 2:  // flatness
      g.lines.push_back({{0.1 * sx, 0.2 * sy}, {0.7 * sx, 0.2 * sy}, {0.9 * sx, 0.8 * sy}, {0.3 * sx, 0.8 * sy},
                         {0.1 * sx, 0.2 * sy}});
      break;
    case 3:  // circularity
      circle(g, cx, cy, r);
      break;
    case 4:  // cylindricity
      circle(g, cx, cy, r * 0.8);
      line(g, 0.15 * sx, 0.1 * sy, 0.45 * sx, 0.9 * sy);
      line(g, 0.55 * sx, 0.1 * sy, 0.85 * sx, 0.9 * sy);
      break;
    case 5:  // profile of a line
    case 6: {  // profile of a surface
      std::vector<Pt> a;
      for (int i = 0; i <= 12; ++i) {
        double t = M_PI * i / 12;
        a.push_back({cx - 0.4 * sx * std::cos(t), 0.15 * sy + 0.7 * sy * std::sin(t)});
      }
      if (sym == 6) a.push_back(a.front());
      g.lines.push_back(a);
      break;
    }
    case 7:  // parallelism
      line(g, 0.15 * sx, 0.1 * sy, 0.55 * sx, 0.9 * sy);
      line(g, 0.45 * sx, 0.1 * sy, 0.85 * sx, 0.9 * sy);
      break;
    case 8:  // perpendicularity
      line(g, 0.1 * sx, 0.1 * sy, 0.9 * sx, 0.1 * sy);
      line(g, cx, 0.1 * sy, cx, 0.9 * sy);
      break;
    case 9:  // angularity
      g.lines.push_back({{0.9 * sx, 0.1 * sy}, {0.1 * sx, 0.1 * sy}, {0.8 * sx, 0.9 * sy}});
      break;
    case 10:  // position
      circle(g, cx, cy, r * 0.7);
      line(g, cx - r, cy, cx + r, cy);
      line(g, cx, cy - r, cx, cy + r);
      break;
    case 11:  // concentricity
      circle(g, cx, cy, r);
      circle(g, cx, cy, r * 0.5);
      break;
    case 12:  // symmetry
      line(g, 0.1 * sx, cy, 0.9 * sx, cy);
      line(g, 0.25 * sx, cy + 0.25 * sy, 0.75 * sx, cy + 0.25 * sy);
      line(g, 0.25 * sx, cy - 0.25 * sy, 0.75 * sx, cy - 0.25 * sy);
      break;
    case 13:  // circular runout
      line(g, 0.1 * sx, 0.1 * sy, 0.9 * sx, 0.9 * sy);
      g.lines.push_back({{0.6 * sx, 0.9 * sy}, {0.9 * sx, 0.9 * sy}, {0.85 * sx, 0.45 * sy}});
      break;
    case 14:  // total runout
      line(g, 0.2 * sx, 0.1 * sy, 0.6 * sx, 0.8 * sy);
      line(g, 0.45 * sx, 0.1 * sy, 0.85 * sx, 0.8 * sy);
      line(g, 0.1 * sx, 0.1 * sy, 0.6 * sx, 0.1 * sy);
      g.lines.push_back({{0.45 * sx, 0.8 * sy}, {0.6 * sx, 0.8 * sy}, {0.55 * sx, 0.6 * sy}});
      g.lines.push_back({{0.7 * sx, 0.8 * sy}, {0.85 * sx, 0.8 * sy}, {0.8 * sx, 0.6 * sy}});
      break;
    case 15:  // projected tolerance zone
      letter_in_circle(g, 'P', cx, cy, r);
      break;
    case 16:  // maximum material
      letter_in_circle(g, 'M', cx, cy, r);
      break;
    case 17:  // least material
      letter_in_circle(g, 'L', cx, cy, r);
      break;
    case 18:  // regardless of feature size
      letter_in_circle(g, 'S', cx, cy, r);
      break;
    case 19:  // free state
      letter_in_circle(g, 'F', cx, cy, r);
      break;
    case 20:  // datum target
      circle(g, cx, cy, r, 24);
      line(g, cx - r, cy, cx + r, cy);
      break;
    case 21:  // datum triangle
      g.lines.push_back({{0.2 * sx, 0.1 * sy}, {0.8 * sx, 0.1 * sy}, {cx, 0.8 * sy}, {0.2 * sx, 0.1 * sy}});
      line(g, cx, 0.8 * sy, cx, 0.95 * sy);
      break;
    case 23:  // datum frame
      g.lines.push_back({{0.05 * sx, 0.1 * sy}, {0.95 * sx, 0.1 * sy}, {0.95 * sx, 0.9 * sy}, {0.05 * sx, 0.9 * sy},
                         {0.05 * sx, 0.1 * sy}});
      line(g, 0.5 * sx, 0.1 * sy, 0.5 * sx, 0.9 * sy);
      break;
    case 24:  // tolerance frame
      g.lines.push_back({{0.05 * sx, 0.1 * sy}, {0.95 * sx, 0.1 * sy}, {0.95 * sx, 0.9 * sy}, {0.05 * sx, 0.9 * sy},
                         {0.05 * sx, 0.1 * sy}});
      line(g, 0.3 * sx, 0.1 * sy, 0.3 * sx, 0.9 * sy);
      break;
    case 25:  // arc
    case 26: {  // arc with chord
      std::vector<Pt> a;
      for (int i = 0; i <= 12; ++i) {
        double t = M_PI * i / 12;
        a.push_back({cx - 0.4 * sx * std::cos(t), 0.2 * sy + 0.6 * sy * std::sin(t)});
      }
      g.lines.push_back(a);
      if (sym == 26) line(g, 0.1 * sx, 0.2 * sy, 0.9 * sx, 0.2 * sy);
      break;
    }
    case 27:  // unequally disposed profile
      letter_in_circle(g, 'U', cx, cy, r);
      break;
    case 28:  // tangent plane
      letter_in_circle(g, 'T', cx, cy, r);
      break;
    case 29:  // vertical leader with datum triangle
      line(g, cx, 0.25 * sy, cx, 0.95 * sy);
      g.lines.push_back({{0.2 * sx, 0.05 * sy}, {0.8 * sx, 0.05 * sy}, {cx, 0.25 * sy}, {0.2 * sx, 0.05 * sy}});
      break;
    case 30:  // all around
      circle(g, cx, cy, r * 0.6);
      break;
    case 31:  // diameter
      circle(g, cx, cy, r * 0.7);
      line(g, 0.2 * sx, 0.1 * sy, 0.8 * sx, 0.9 * sy);
      break;
    case 46:  // between
      g.lines.push_back({{0.1 * sx, cy}, {0.9 * sx, cy}});
      g.lines.push_back({{0.1 * sx, cy}, {0.25 * sx, cy + 0.25 * sy}});
      g.lines.push_back({{0.1 * sx, cy}, {0.25 * sx, cy - 0.25 * sy}});
      g.lines.push_back({{0.9 * sx, cy}, {0.75 * sx, cy + 0.25 * sy}});
      g.lines.push_back({{0.9 * sx, cy}, {0.75 * sx, cy - 0.25 * sy}});
      break;
    case 47:  // long dash
      line(g, 0.05 * sx, cy, 0.95 * sx, cy);
      break;
    default:
      break;
  }
  return g;
}

// Relative record of a tolerance glyph: steps of at most 63 (or -64) raw
// units, long moves and lines split into several steps.
std::vector<uint8_t> encode_relative(const TolGlyph& g) {
  std::vector<uint8_t> r = {0, 0};
  int px = 0, py = 0;
  auto step_to = [&](int x, int y) {
    while (px != x || py != y) {
      int dx = std::clamp(x - px, -64, 63), dy = std::clamp(y - py, -64, 63);
      // keep the direction of a drawn line: scale both steps down together
      int ax = std::abs(x - px), ay = std::abs(y - py);
      if (ax > 63 || ay > 63) {
        double f = 63.0 / std::max(ax, ay);
        dx = (int)std::lround((x - px) * f);
        dy = (int)std::lround((y - py) * f);
      }
      r.push_back((uint8_t)(dx & 0x7F));
      r.push_back((uint8_t)(dy & 0x7F));
      px += dx;
      py += dy;
    }
  };
  for (auto& l : g.lines) {
    auto raw = [](const Pt& p) { return IPt{(int)std::lround(p.x * kCell), (int)std::lround(p.y * kCell)}; };
    IPt s = raw(l[0]);
    r.push_back(0x90);  // pen up, relative
    step_to(s.x, s.y);
    r.push_back(0xB0);  // pen down, relative
    for (size_t i = 1; i < l.size(); ++i) {
      IPt q = raw(l[i]);
      step_to(q.x, q.y);
    }
  }
  r[0] = (uint8_t)(r.size() & 0xFF);
  r[1] = (uint8_t)(r.size() >> 8);
  return r;
}

// ---------------------------------------------------------------- output

void emit_bytes(FILE* f, const char* name, const std::vector<uint8_t>& b) {
  std::fprintf(f, "extern \"C\" const uint32_t %s_size = %zu;\n", name, b.size());
  std::fprintf(f, "extern \"C\" const unsigned char %s[%zu + 1] =\n", name, b.size());
  std::string line = "\"";
  for (size_t i = 0; i < b.size(); ++i) {
    unsigned c = b[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      line += (char)c;
    } else {
      char e[8];
      std::snprintf(e, sizeof e, "\\%03o", c);
      line += e;
    }
    if (line.size() >= 100 || i + 1 == b.size()) {
      std::fprintf(f, "  %s\"\n", line.c_str());
      line = "\"";
    }
  }
  if (b.empty()) std::fprintf(f, "  \"\"\n");
  std::fprintf(f, ";\n\n");
}

std::vector<uint8_t> rows_text(const std::vector<std::string>& rows) {
  std::vector<uint8_t> b;
  for (auto& r : rows) {
    b.insert(b.end(), r.begin(), r.end());
    b.push_back('\n');
  }
  return b;
}

std::string row9(unsigned code) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X 0000", code & 0xFFFF);
  return buf;
}

std::optional<uint32_t> sjis_unicode(iconv_t cd, uint16_t code) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {(char)(code >> 8), (char)(code & 0xFF)};
  char out[8];
  char* ip = in;
  char* op = out;
  size_t il = 2, ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || op - out != 4) return std::nullopt;
  uint32_t u;
  std::memcpy(&u, out, 4);
  return u;
}

// Half-width katakana 0xA1..0xDF of Shift-JIS to their full-width Unicode forms.
constexpr uint16_t kHalfKana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

// The Hershey Greek font sits on the Latin letters: the letter that draws
// Greek capital or small letter u, 0 for any other character.
char greek_letter(uint32_t u) {
  static const char caps[] = "ABGDEZHQIKLMNXOPR STUFCYW";  // U+0391 to U+03A9 (U+03A2 unused)
  if (u >= 0x0391 && u <= 0x03A9 && u != 0x03A2) return caps[u - 0x0391];
  if (u >= 0x03B1 && u <= 0x03C9 && u != 0x03C2) return (char)(caps[u - 0x03B1] + ('a' - 'A'));
  return 0;
}

const char* base_name(const char* path) {
  const char* s = std::strrchr(path, '/');
  return s ? s + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gen_stroke_tables LATIN.jhf GREEK.jhf OUTLINE.ttf OUT.cpp\n");
    return 2;
  }
  auto hershey = read_hershey(argv[1]);
  auto greek = read_hershey(argv[2]);
  if (hershey.size() < 95 || greek.size() < 95) {
    std::fprintf(stderr, "gen_stroke_tables: cannot read %s or %s\n", argv[1], argv[2]);
    return 1;
  }
  OutlineFont font;
  if (!font.open(argv[3])) {
    std::fprintf(stderr, "gen_stroke_tables: cannot open %s\n", argv[3]);
    return 1;
  }
  iconv_t sj = iconv_open("UCS-4LE", "SJIS");
  iconv_t cp = iconv_open("UCS-4LE", "CP932");
  iconv_t to_sj = iconv_open("SJIS", "UCS-4LE");
  if (sj == (iconv_t)-1 || cp == (iconv_t)-1 || to_sj == (iconv_t)-1) {
    std::fprintf(stderr, "gen_stroke_tables: iconv lacks SJIS or CP932\n");
    return 1;
  }

  // Hershey glyphs: font units with y down and the baseline at 9; capitals
  // 21 units tall, descenders 7 deep, a capital H 14 wide.
  const LatinMetrics simplex{21.0, 7.0, 14.0};
  auto hershey_strokes = [&](unsigned c, bool greek_font = false) {
    std::vector<Polyline> up;
    for (auto& pl : (greek_font ? greek : hershey)[c - 0x20]) {
      Polyline l;
      for (auto& p : pl) l.push_back({p.x, 9 - p.y});
      up.push_back(l);
    }
    std::vector<Stroke> s;
    for (auto& pl : fit_latin(up, simplex)) {
      Stroke k{{}, false};
      for (auto& p : pl) {
        IPt q = to_grid(p);
        if (k.pts.empty() || !(k.pts.back() == q)) k.pts.push_back(q);
      }
      if (k.pts.size() == 1) k.pts.push_back(k.pts[0]);  // a dot
      s.push_back(k);
    }
    return s;
  };

  std::map<uint16_t, uint16_t> sjis_to_ccs;
  for (auto& p : sjis_pairs) sjis_to_ccs[p.native] = p.ccs;

  std::map<uint16_t, std::vector<uint8_t>> recs;
  int hershey_count = 0, outline_count = 0;
  // Row 0: printable ASCII from the simplex font, Latin-1 from the outline font.
  for (unsigned c = 0x21; c <= 0x7E; ++c) recs[(uint16_t)c] = encode_absolute(hershey_strokes(c)), ++hershey_count;
  // Blank, no-break space and soft hyphen draw nothing: records without strokes.
  for (unsigned c : {0x20u, 0xA0u, 0xADu}) recs[(uint16_t)c] = encode_absolute({});
  for (unsigned c = 0xA1; c <= 0xFF; ++c) {
    if (c == 0xAD) continue;
    if (auto s = font.strokes(c)) recs[(uint16_t)c] = encode_absolute(*s), ++outline_count;
  }
  // JIS X 0208 in the common code.
  std::vector<uint16_t> missing;
  for (auto& p : sjis_pairs) {
    auto u = sjis_unicode(sj, p.native);
    if (!u) continue;
    if (*u == 0x3000) {  // the full-width blank: a record without strokes
      recs[p.ccs] = encode_absolute({});
      continue;
    }
    if (*u >= 0xFF01 && *u <= 0xFF5E) {
      recs[p.ccs] = encode_absolute(hershey_strokes(*u - 0xFEE0));
      ++hershey_count;
      continue;
    }
    if (char g = greek_letter(*u)) {
      recs[p.ccs] = encode_absolute(hershey_strokes((unsigned char)g, true));
      ++hershey_count;
      continue;
    }
    auto s = font.strokes(*u);
    if (!s) {
      if (auto u2 = sjis_unicode(cp, p.native)) s = font.strokes(*u2);
    }
    if (!s || s->empty()) {
      missing.push_back(p.native);
      continue;
    }
    recs[p.ccs] = encode_absolute(*s);
    ++outline_count;
  }
  if (!missing.empty()) {
    std::fprintf(stderr, "gen_stroke_tables: %zu characters have no glyph, first Shift-JIS 0x%04X\n",
                 missing.size(), missing[0]);
    return 1;
  }
  std::vector<uint8_t> stroktab = build_table(recs);

  // Geometric-tolerance font. Cell scales of the symbols; symbol 22 has no
  // shape of its own (its cell is the plain character cell) and no glyph.
  struct TolCell {
    int sym;
    double sx, sy;
  };
  static const TolCell cells[] = {
      {1, 2.0, 0.5},  {2, 2.0, 1.0},  {3, 1.5, 1.5},  {4, 2.0, 1.5},  {5, 2.0, 1.0},  {6, 2.0, 1.0},
      {7, 1.0, 1.0},  {8, 1.5, 0.85}, {9, 2.0, 1.5},  {10, 1.5, 1.5}, {11, 1.5, 1.5}, {12, 1.5, 1.5},
      {13, 1.5, 0.55}, {14, 1.5, 1.5}, {15, 2.6, 1.5}, {16, 1.5, 1.5}, {17, 1.5, 1.5}, {18, 1.5, 1.5},
      {19, 1.5, 1.5}, {20, 3.5, 3.5}, {21, 2.0, 2.0}, {23, 4.7, 2.0}, {24, 3.8, 1.0}, {25, 2.0, 1.0},
      {26, 2.0, 1.0}, {27, 1.0, 1.0}, {28, 1.0, 1.0}, {29, 2.0, 4.5}, {30, 1.5, 1.5}, {31, 1.5, 1.5},
      {46, 2.5, 1.5}, {47, 3.0, 0.6}};
  std::map<uint16_t, std::vector<uint8_t>> tol;
  for (auto& c : cells) tol[(uint16_t)(0x0200 + c.sym)] = encode_relative(tol_glyph(c.sym, c.sx, c.sy));
  std::vector<uint8_t> tolfont = build_table(tol);

  // Tolerance table: one line per symbol 1 to 27, its glyph index.
  std::vector<std::string> tolrows;
  for (int s = 1; s <= 27; ++s) tolrows.push_back(row9(0x0200 + s));

  // Single-byte character tables.
  std::vector<uint16_t> to_sjis(256);
  for (unsigned c = 0; c < 256; ++c) to_sjis[c] = (uint16_t)c;
  for (auto& p : CODE_TBL) to_sjis[p.ascii] = p.sjis;
  for (unsigned c = 0xA1; c <= 0xDF; ++c) {
    uint32_t u = kHalfKana[c - 0xA1];
    char in[4];
    std::memcpy(in, &u, 4);
    char out[8];
    char* ip = in;
    char* op = out;
    size_t il = 4, ol = sizeof out;
    iconv(to_sj, nullptr, nullptr, nullptr, nullptr);
    if (iconv(to_sj, &ip, &il, &op, &ol) == (size_t)-1 || op - out != 2) {
      std::fprintf(stderr, "gen_stroke_tables: no Shift-JIS form of U+%04X\n", u);
      return 1;
    }
    to_sjis[c] = (uint16_t)((uint8_t)out[0] << 8 | (uint8_t)out[1]);
  }
  std::vector<std::string> vgchar1, vgchar11, vgchar_sb;
  for (unsigned c = 0; c < 256; ++c) {
    uint16_t s = to_sjis[c];
    auto it = sjis_to_ccs.find(s);
    vgchar1.push_back(row9(s));
    vgchar11.push_back(row9(it != sjis_to_ccs.end() ? it->second : s));
    vgchar_sb.push_back(row9(c));
  }
  iconv_close(sj);
  iconv_close(cp);
  iconv_close(to_sj);

  std::string tmp = std::string(argv[4]) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  std::fprintf(f,
               "// generated by tools/gen_stroke_tables from %s, %s, %s and the common-code pairs of "
               "tools/gen_code_tables; do not edit\n",
               base_name(argv[1]), base_name(argv[2]), base_name(argv[3]));
  std::fprintf(f, "//\n// Stroke table: %zu glyphs (%d simplex, %d outline), %zu bytes. Tolerance font: %zu "
               "glyphs, %zu bytes.\n",
               recs.size(), hershey_count, outline_count, stroktab.size(), tol.size(), tolfont.size());
  std::fprintf(f, "#include \"strk_builtin.h\"\n\n");
  emit_bytes(f, "vgk_stroktab", stroktab);
  emit_bytes(f, "vgk_vggtlfnt", tolfont);
  emit_bytes(f, "vgk_vggtltbl", rows_text(tolrows));
  emit_bytes(f, "vgk_vgchar1", rows_text(vgchar1));
  emit_bytes(f, "vgk_vgchar11", rows_text(vgchar11));
  for (int k = 12; k <= 17; ++k) emit_bytes(f, ("vgk_vgchar" + std::to_string(k)).c_str(), rows_text(vgchar_sb));
  if (std::fclose(f) != 0 || std::rename(tmp.c_str(), argv[4]) != 0) {
    std::perror(argv[4]);
    return 1;
  }
  return 0;
}
