// The instance break-up of nested instances through the view walk: a chain
// of details D levels deep, each holding a line and a ditto of the next (one
// pass of the break-up per level, two new elements per level), for growing
// D; and a fan-out, each detail holding two dittos of the next (2^(L-1)
// lines at the bottom). Prints the time per level (per copy for the fan-out)
// and whether it stays level as D grows: the break-up must examine each new
// element a bounded number of times, whatever the depth.
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"
#include "qdimport.h"
#include "units.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ELMPTR store(int32_t type, const std::vector<double>& d, int32_t tail1 = -1, int32_t tail2 = -1) {
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * sizeof(double));
  if (tail1 >= 0) w.push_back(tail1), w.push_back(tail2);
  int32_t hd[8] = {type, 0, 1, 1, 0, 5, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

ELMPTR detail() {
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  if (C_mgcrt_stodata(header, 30, &d) != 0) return ELMPTR{0, 0};
  const int32_t a = vgk_h4(d.hp + HW_DATA1);
  for (int32_t k = 0; k < 24; ++k) (void)vgk_d4_put(a + 2 + k, d.hp);
  return d;
}

bool new_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return false;
  UNITS.upi = 25.4;
  UNITS.toler = 0.001;
  MODEL.mcurv = 49;
  MODEL.mcurd = 0;
  return true;
}

// Walks view 0; seconds taken and segments made.
double walk(int64_t* segments) {
  (void)C_mgqry_update(1);
  const auto t0 = std::chrono::steady_clock::now();
  _qdimport_view v{};
  *segments = 0;
  if (QDIMPORT_GetFirstView(&v) == 1) {
    segmentinfo s{};
    for (int32_t r = QDIMPORT_GetFirstSegment(nullptr, &s); r == 1; r = QDIMPORT_GetNextSegment(nullptr, &s))
      ++*segments;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  QDIMPORT_freeall();
  (void)C_mltmi_miclos(MD.amno);
  return secs;
}

// Details 0..levels-1; detail k holds `fan` dittos of detail k + 1 (and, in
// a chain, its own line); the last one a line. One ditto of detail 0 in the
// view.
double nest(int32_t levels, int32_t fan, bool line_per_level, int64_t* segments) {
  if (!new_model()) return -1;
  std::vector<ELMPTR> chain;
  for (int32_t k = 0; k < levels; ++k) chain.push_back(detail());
  for (int32_t k = 0; k < levels; ++k) {
    MODEL.mcurd = chain[size_t(k)].hp;
    if (line_per_level || k + 1 == levels) store(ELM_LINE, {0, 1, double(k), 0, 10});
    if (k + 1 < levels)
      for (int32_t f = 0; f < fan; ++f)
        store(ELM_DITTO, {0, f == 0 ? 0.0 : std::ldexp(1.0, k), 1, 0, 1}, 0, chain[size_t(k) + 1].hp);
  }
  MODEL.mcurd = 0;
  store(ELM_DITTO, {100, 0, 1, 0, 1}, 0, chain[0].hp);
  return walk(segments);
}

// Best of three runs: the machine is shared.
double best_of_three(int32_t levels, int32_t fan, bool line_per_level, int64_t* segments) {
  double best = -1;
  for (int k = 0; k < 3; ++k) {
    const double s = nest(levels, fan, line_per_level, segments);
    if (s < 0) return -1;
    if (best < 0 || s < best) best = s;
  }
  return best;
}

}  // namespace

int main() {
  std::printf("%-30s %8s %10s %10s %14s\n", "drawing", "levels", "segments", "seconds", "us per unit");
  double first = 0, last = 0;
  for (int32_t depth : {250, 500, 1000, 2000, 4000, 8000}) {
    int64_t segs = 0;
    const double s = best_of_three(depth, 1, true, &segs);
    if (s < 0 || segs != depth) {
      std::printf("chain of %d dittos: failed (%lld segments)\n", depth, (long long)segs);
      return 1;
    }
    const double per = s / depth * 1e6;
    if (first == 0) first = per;
    last = per;
    std::printf("%-30s %8d %10lld %10.3f %14.3f\n", "chain of dittos (per level)", depth, (long long)segs, s, per);
  }
  // 32x the depth: a quadratic break-up takes 32x the time per level.
  std::printf("chain: time per level at 8000 / at 250 = %.2f (%s within 2x)\n", last / first,
              last / first < 2.0 ? "linear," : "NOT linear,");
  double ffirst = 0, flast = 0;
  for (int32_t levels : {12, 14, 16}) {
    int64_t segs = 0;
    const double s = best_of_three(levels, 2, false, &segs);
    const double copies = std::ldexp(1.0, levels) - 1;  // dittos and lines made
    if (s < 0 || segs != (int64_t(1) << (levels - 1))) {
      std::printf("fan-out of %d levels: failed (%lld segments)\n", levels, (long long)segs);
      return 1;
    }
    const double per = s / copies * 1e6;
    if (ffirst == 0) ffirst = per;
    flast = per;
    std::printf("%-30s %8d %10lld %10.3f %14.3f\n", "fan-out of two (per copy)", levels, (long long)segs, s, per);
  }
  std::printf("fan-out: time per copy at 16 / at 12 levels = %.2f (%s within 2x)\n", flast / ffirst,
              flast / ffirst < 2.0 ? "linear," : "NOT linear,");
  return 0;
}
