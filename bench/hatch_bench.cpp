// Hatching of large area fills: squares of side 250, 500 and 1000 mm with
// pattern 1 at pattern scale 0.001 (lines 0.003175 mm apart, about 445,000
// segments at 1 m), and the 1 m fill inside a 10,000-edge polygon. Reports
// segments per second, the time per segment relative to the smallest size
// (the collection is linear: it should stay within 1.5) and peak memory.
#include "elmstore.h"
#include "elmtypes.h"
#include "geometry.h"
#include "geometry_blocks.h"
#include "merpl.h"
#include "qdconvert.h"
#include "qdimport.h"
#include "units.h"

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ELMPTR line_between(double x1, double y1, double x2, double y2) {
  const double p[2] = {x1, y1}, q[2] = {x2, y2};
  double b[5];
  int32_t r = 1;
  C_geom_ptlpt(p, q, b, &r);
  int32_t w[10], hd[8] = {ELM_LINE, 0, 1, 0, 0, 1, 0, 0}, name = 0, err = 0;
  std::memcpy(w, b, sizeof b);
  ELMPTR e{};
  C_mgcrt_stoelm_l(hd, 10, w, &name, &e, &err);
  return e;
}

// A fill of pattern 1 at pattern scale 0.001 inside the polygon, its edges
// stored as boundary blocks of at most 5,000 members (a block's length is a
// 16-bit word count).
ELMPTR fill_of(const std::vector<std::pair<double, double>>& pts) {
  std::vector<ELMPTR> edges;
  for (size_t i = 0; i < pts.size(); ++i) {
    const auto& a = pts[i];
    const auto& b = pts[(i + 1) % pts.size()];
    edges.push_back(line_between(a.first, a.second, b.first, b.second));
  }
  ELMPTR f{};
  int32_t bound = 1;
  for (size_t from = 0; from < edges.size(); from += 5000, ++bound) {
    const int32_t n = int32_t(std::min<size_t>(5000, edges.size() - from));
    std::vector<int32_t> dir(size_t(n), 0);
    if (C_arf_makpat(n, bound, edges.data() + from, dir.data(), &f) != 0) return ELMPTR{};
  }
  C_arf_chgpatno(1, 0.0, f);
  int32_t s[4];
  const double scale[2] = {0.001, 0.001};
  std::memcpy(s, &scale[0], 8);
  std::memcpy(s + 2, &scale[1], 8);
  (void)C_mgrpl_replce_l(f, 2, 13, s);
  (void)C_mgrpl_replce_l(f, 2, 15, s + 2);
  return f;
}

size_t segment_count() { return size_t(QDIMPORT.set_segment_counter); }

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 1;
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  UNITS.abstol = 5e-05;
  int32_t block[ARF_MAX_BUILTIN_WORDS];
  const int32_t len = C_arf_mkspblk(1, block);
  ELMPTR pat{};
  int32_t ier = 0;
  if (C_arfl_ptstelm(ELM_USER_PATTERN, block, len, &pat) != 0) return 1;
  C_merpl_stptrn(1, pat, &ier);

  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pts;
  };
  std::vector<Case> cases;
  for (double side : {250.0, 500.0, 1000.0})
    cases.push_back({side == 250 ? "square 250 mm" : side == 500 ? "square 500 mm" : "square 1000 mm",
                     {{0, 0}, {side, 0}, {side, side}, {0, side}}});
  Case poly{"1 m in 10,000 edges", {}};
  for (int i = 0; i < 10000; ++i) {
    const double a = 2 * M_PI * i / 10000;
    poly.pts.push_back({500 + 500 * std::cos(a), 500 + 500 * std::sin(a)});
  }
  cases.push_back(poly);

  std::printf("%-22s %12s %10s %14s %10s %12s\n", "fill", "segments", "seconds", "segments/s", "ns/seg", "peak MB");
  double base = 0;
  for (const Case& c : cases) {
    const ELMPTR f = fill_of(c.pts);
    QDIMPORT_freeall();
    const int32_t p[2] = {f.mno, f.hp};
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t r = QDIMPORT_creatptn(p);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const size_t n = segment_count();
    const double ns = n ? s * 1e9 / double(n) : 0;
    if (base == 0) base = ns;
    std::printf("%-22s %12zu %10.3f %14.0f %10.1f %12.1f  (x%.2f of the smallest)%s\n", c.name, n, s, n / s, ns,
                peak_kb() / 1024.0, ns / base, r == 1 ? "" : "  FAILED");
    QDIMPORT_freeall();
  }
  return 0;
}
