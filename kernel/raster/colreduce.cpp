// Colour reduction from 24 to 8 bits: red-green-blue pixels become palette
// indexes with a palette of at most 256 entries. Grey mode (a fixed grey
// ramp), quick mode (the image's own colours when there are few enough,
// else a fixed 3-3-2 palette) and exact mode (Heckbert's median cut over a
// 5-bit histogram, then Floyd-Steinberg dithering).
//
// Module state, for the length of one call: the 32 x 32 x 32 histogram
// (counts, then the palette index of each colour, -1 unknown).
//
// Invariants:
//   1. Sizes are computed in 64 bits; an image over RAS_MAX_IMAGE_BYTES or
//      of no pixels is refused (1) before anything is allocated.
//   2. The histogram doubles as the index cache of the dithering pass: each
//      distinct 15-bit colour is searched once, among the candidates of its
//      colour cell only.
#include "raster.h"
#include "subcore.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kCells = 32 * 32 * 32;
int32_t g_hist[kCells];

inline int cell_of(int r5, int g5, int b5) { return (r5 << 10) | (g5 << 5) | b5; }

struct Box {
  int rmin, rmax, gmin, gmax, bmin, bmax;
  int64_t count;
};

// Every bound of the box moved in to the nearest occupied cell.
void shrinkbox(Box* b) {
  auto occupied = [&](int axis, int v) {
    for (int r = axis == 0 ? v : b->rmin; r <= (axis == 0 ? v : b->rmax); ++r)
      for (int g = axis == 1 ? v : b->gmin; g <= (axis == 1 ? v : b->gmax); ++g)
        for (int bl = axis == 2 ? v : b->bmin; bl <= (axis == 2 ? v : b->bmax); ++bl)
          if (g_hist[cell_of(r, g, bl)] != 0) return true;
    return false;
  };
  int* lo[3] = {&b->rmin, &b->gmin, &b->bmin};
  int* hi[3] = {&b->rmax, &b->gmax, &b->bmax};
  for (int axis = 0; axis < 3; ++axis) {
    while (*lo[axis] < *hi[axis] && !occupied(axis, *lo[axis])) ++*lo[axis];
    while (*hi[axis] > *lo[axis] && !occupied(axis, *hi[axis])) --*hi[axis];
  }
}

bool splittable(const Box& b) { return b.rmin < b.rmax || b.gmin < b.gmax || b.bmin < b.bmax; }

// Splits `b` at the median of its longest axis; the part below the split
// goes to `nb`.
void splitbox(Box* b, Box* nb) {
  const int rr = b->rmax - b->rmin, gr = b->gmax - b->gmin, br = b->bmax - b->bmin;
  const int axis = (rr >= gr && rr >= br) ? 0 : (gr < br ? 2 : 1);
  int lo, hi;
  if (axis == 0) lo = b->rmin, hi = b->rmax;
  else if (axis == 1) lo = b->gmin, hi = b->gmax;
  else lo = b->bmin, hi = b->bmax;
  int64_t along[32] = {};
  for (int r = b->rmin; r <= b->rmax; ++r)
    for (int g = b->gmin; g <= b->gmax; ++g)
      for (int bl = b->bmin; bl <= b->bmax; ++bl) along[axis == 0 ? r : axis == 1 ? g : bl] += g_hist[cell_of(r, g, bl)];
  const int64_t half = b->count / 2;
  int64_t sum = 0, below = 0;
  int i = lo;
  for (; i <= hi; ++i) {
    sum += along[i];
    if (sum >= half) break;
  }
  if (i > hi) i = hi;
  if (i == lo) i = lo + 1;
  for (int k = lo; k < i; ++k) below += along[k];
  *nb = *b;
  if (axis == 0) nb->rmax = i - 1, b->rmin = i;
  else if (axis == 1) nb->gmax = i - 1, b->gmin = i;
  else nb->bmax = i - 1, b->bmin = i;
  nb->count = below;
  b->count -= below;
  shrinkbox(nb);
  shrinkbox(b);
}

struct Candidate {
  int entry;
  int dist;
};

// Colour cells of 64 levels per component: candidate palette entries of a
// cell, nearest first.
struct ColourCells {
  const uint8_t *red, *green, *blue;
  int n;
  std::vector<Candidate> cells[64];
  bool built[64] = {};

  const std::vector<Candidate>& get(int r, int g, int b) {
    const int c = ((r >> 6) << 4) | ((g >> 6) << 2) | (b >> 6);
    if (!built[c]) create(c, (r >> 6) * 64, (g >> 6) * 64, (b >> 6) * 64);
    return cells[c];
  }

  void create(int c, int ir, int ig, int ib) {
    built[c] = true;
    std::vector<Candidate>& list = cells[c];
    int mindist = INT_MAX;
    auto far = [](int v, int lower) {
      int t = v - lower;
      if (t < 32) t = 63 - t;
      return t * t;
    };
    auto inside = [](int v, int lower) { return v >= lower && v < lower + 64; };
    for (int i = 0; i < n; ++i) {
      if (inside(red[i], ir) && inside(green[i], ig) && inside(blue[i], ib)) {
        list.push_back({i, 0});
        mindist = std::min(mindist, far(red[i], ir) + far(green[i], ig) + far(blue[i], ib));
      }
    }
    auto gap = [](int v, int lower) {
      const int t = v < lower ? lower - v : v > lower + 63 ? v - (lower + 63) : 0;
      return t * t;
    };
    for (int i = 0; i < n; ++i) {
      if (inside(red[i], ir) && inside(green[i], ig) && inside(blue[i], ib)) continue;
      const int d = gap(red[i], ir) + gap(green[i], ig) + gap(blue[i], ib);
      if (d < mindist) list.push_back({i, d});
    }
    std::stable_sort(list.begin(), list.end(), [](const Candidate& a, const Candidate& b) { return a.dist < b.dist; });
  }
};

int32_t grey(const uint8_t* p, int64_t n, uint8_t* out, uint8_t* red, uint8_t* green, uint8_t* blue) {
  for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = uint8_t(i);
  for (int64_t k = 0; k < n; ++k) out[k] = uint8_t((11 * p[3 * k] + 16 * p[3 * k + 1] + 5 * p[3 * k + 2]) / 32);
  return 0;
}

// The image's own colours, sorted by 24-bit value, when there are at most
// `limit` of them.
bool quick_check(const uint8_t* p, int64_t n, int limit, uint8_t* out, uint8_t* red, uint8_t* green, uint8_t* blue) {
  std::vector<uint32_t> colours;
  colours.reserve(size_t(limit) + 1);
  uint32_t last = 0xFFFFFFFFu;
  for (int64_t k = 0; k < n; ++k) {
    const uint32_t v = (uint32_t(p[3 * k]) << 16) | (uint32_t(p[3 * k + 1]) << 8) | p[3 * k + 2];
    if (v == last) continue;
    last = v;
    const auto at = std::lower_bound(colours.begin(), colours.end(), v);
    if (at != colours.end() && *at == v) continue;
    if (int(colours.size()) >= limit) return false;
    colours.insert(at, v);
  }
  for (size_t i = 0; i < colours.size(); ++i) {
    red[i] = uint8_t(colours[i] >> 16);
    green[i] = uint8_t(colours[i] >> 8);
    blue[i] = uint8_t(colours[i]);
  }
  for (int64_t k = 0; k < n; ++k) {
    const uint32_t v = (uint32_t(p[3 * k]) << 16) | (uint32_t(p[3 * k + 1]) << 8) | p[3 * k + 2];
    out[k] = uint8_t(std::lower_bound(colours.begin(), colours.end(), v) - colours.begin());
  }
  return true;
}

void quick_332(const uint8_t* p, int64_t n, uint8_t* out, uint8_t* red, uint8_t* green, uint8_t* blue) {
  for (int i = 0; i < 256; ++i) {
    red[i] = uint8_t((i & 0xE0) * 255 / 224);
    green[i] = uint8_t((i & 0x1C) * 255 / 28);
    blue[i] = uint8_t((i & 3) * 85);
  }
  for (int64_t k = 0; k < n; ++k)
    out[k] = uint8_t((p[3 * k] & 0xE0) | ((p[3 * k + 1] / 8) & 0x1C) | (p[3 * k + 2] / 64));
}

int32_t exact(const uint8_t* p, int32_t w, int32_t h, int nc, uint8_t* out, uint8_t* red, uint8_t* green,
              uint8_t* blue) {
  const int64_t n = int64_t(w) * h;
  // 1: histogram and the first box.
  std::memset(g_hist, 0, sizeof g_hist);
  Box first{31, 0, 31, 0, 31, 0, n};
  for (int64_t k = 0; k < n; ++k) {
    const int r = p[3 * k] >> 3, g = p[3 * k + 1] >> 3, b = p[3 * k + 2] >> 3;
    ++g_hist[cell_of(r, g, b)];
    first.rmin = std::min(first.rmin, r), first.rmax = std::max(first.rmax, r);
    first.gmin = std::min(first.gmin, g), first.gmax = std::max(first.gmax, g);
    first.bmin = std::min(first.bmin, b), first.bmax = std::max(first.bmax, b);
  }
  // 2: median cut. The used list keeps the most recently split-off box first.
  std::vector<Box> used;
  used.reserve(size_t(nc));
  used.push_back(first);
  while (int(used.size()) < nc) {
    int best = -1;
    for (int i = 0; i < int(used.size()); ++i)
      if (splittable(used[size_t(i)]) && (best < 0 || used[size_t(i)].count > used[size_t(best)].count)) best = i;
    if (best < 0) break;
    Box nb{};
    splitbox(&used[size_t(best)], &nb);
    used.insert(used.begin(), nb);
  }
  // 3: palette.
  const int entries = int(used.size());
  for (int i = 0; i < entries; ++i) {
    const Box& b = used[size_t(i)];
    red[i] = uint8_t((b.rmin + b.rmax) * 8 / 2);
    green[i] = uint8_t((b.gmin + b.gmax) * 8 / 2);
    blue[i] = uint8_t((b.bmin + b.bmax) * 8 / 2);
  }
  ColourCells cells{red, green, blue, entries, {}, {}};
  // 5: every occupied cell gets its nearest entry; empty cells -1.
  for (int r5 = 0; r5 < 32; ++r5)
    for (int g5 = 0; g5 < 32; ++g5)
      for (int b5 = 0; b5 < 32; ++b5) {
        int32_t& cell = g_hist[cell_of(r5, g5, b5)];
        if (cell == 0) {
          cell = -1;
          continue;
        }
        const int r = 8 * r5, g = 8 * g5, b = 8 * b5;
        int bestdist = INT_MAX, best = 0;
        for (const Candidate& c : cells.get(r, g, b)) {
          if (c.dist >= bestdist) break;
          const int dr = r - red[c.entry], dg = g - green[c.entry], db = b - blue[c.entry];
          const int d = dr * dr + dg * dg + db * db;
          if (d < bestdist) bestdist = d, best = c.entry;
        }
        cell = best;
      }
  // 6: Floyd-Steinberg dithering, left to right on every row.
  const int64_t err_len = (int64_t(w) + 2) * 3;
  auto* err_this = static_cast<int32_t*>(C_subcore_malloc(int32_t(err_len * 4)));
  auto* err_next = static_cast<int32_t*>(C_subcore_malloc(int32_t(err_len * 4)));
  if (!err_this || !err_next) {
    C_subcore_free(err_this);
    C_subcore_free(err_next);
    return 1;
  }
  std::memset(err_this, 0, size_t(err_len) * 4);
  for (int32_t y = 0; y < h; ++y) {
    std::memset(err_next, 0, size_t(err_len) * 4);
    const uint8_t* row = p + int64_t(y) * w * 3;
    for (int32_t x = 0; x < w; ++x) {
      int c[3];
      for (int k = 0; k < 3; ++k) c[k] = std::clamp(row[3 * x + k] + err_this[(x + 1) * 3 + k], 0, 255);
      int32_t& cache = g_hist[cell_of(c[0] >> 3, c[1] >> 3, c[2] >> 3)];
      if (cache == -1) {
        // Nearest in histogram units among all the cell's candidates: their
        // listed distances are in 8-bit units and bound nothing here.
        int dist = INT_MAX, best = 0;
        for (const Candidate& cd : cells.get(c[0], c[1], c[2])) {
          const int dr = (c[0] >> 3) - (red[cd.entry] >> 3), dg = (c[1] >> 3) - (green[cd.entry] >> 3),
                    db = (c[2] >> 3) - (blue[cd.entry] >> 3);
          const int d = dr * dr + dg * dg + db * db;
          if (d < dist) dist = d, best = cd.entry;
        }
        cache = best;
      }
      const int idx = cache;
      out[int64_t(y) * w + x] = uint8_t(idx);
      const int pal[3] = {red[idx], green[idx], blue[idx]};
      for (int k = 0; k < 3; ++k) {
        const int e = c[k] - pal[k];
        if (x + 1 < w) err_this[(x + 2) * 3 + k] += e * 7 / 16;
        if (y + 1 < h) {
          if (x > 0) err_next[x * 3 + k] += e * 3 / 16;
          err_next[(x + 1) * 3 + k] += e * 5 / 16;
          if (x + 1 < w) err_next[(x + 2) * 3 + k] += e / 16;
        }
      }
    }
    std::swap(err_this, err_next);
  }
  C_subcore_free(err_this);
  C_subcore_free(err_next);
  return 0;
}

}  // namespace

extern "C" int32_t vg_convert_24_to_8(const uint8_t* p, int32_t w, int32_t h, uint8_t* red, uint8_t* green,
                                      uint8_t* blue, int32_t nc, uint8_t** op, int32_t operation) {
  const int64_t n = int64_t(w) * h;
  if (w < 1 || h < 1 || n * 3 > RAS_MAX_IMAGE_BYTES || !p || !op) return 1;
  auto* out = static_cast<uint8_t*>(C_subcore_malloc(int32_t(n)));
  if (!out) return 1;
  const int colours = std::min<int32_t>(nc, 256);
  if (operation == 0 || colours <= 0) {
    (void)grey(p, n, out, red, green, blue);
  } else if (operation == 1) {
    if (!quick_check(p, n, colours, out, red, green, blue)) quick_332(p, n, out, red, green, blue);
  } else if (exact(p, w, h, colours, out, red, green, blue) != 0) {
    C_subcore_free(out);
    return 1;
  }
  *op = out;
  return 0;
}
