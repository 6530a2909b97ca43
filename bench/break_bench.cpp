// The instance break-up of nested instances through the view walk: a chain
// of details D levels deep, each holding a line and a ditto of the next (one
// pass of the break-up per level, two new elements per level), for growing
// D; and a fan-out, each detail holding two dittos of the next (2^(L-1)
// lines at the bottom). Prints the time per level (per copy for the fan-out)
// and whether it stays level as D grows: the break-up must examine each new
// element a bounded number of times, whatever the depth.
#include "bench_model.h"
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

using vgbench::detail;
using vgbench::new_model;
using vgbench::store;
using vgbench::walk;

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
