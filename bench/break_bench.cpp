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
#include <initializer_list>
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

// One row per size: a chain (fan 1, a line at every level) or a fan-out
// (fan 2, lines at the bottom). The time per unit (level or copy) at the
// last size over the first; -1 when a run failed.
double series(const char* label, std::initializer_list<int32_t> sizes, int32_t fan) {
  const bool chain = fan == 1;
  double first = 0, last = 0;
  for (int32_t levels : sizes) {
    int64_t segs = 0;
    const double s = best_of_three(levels, fan, chain, &segs);
    const int64_t expected = chain ? levels : int64_t(1) << (levels - 1);
    if (s < 0 || segs != expected) {
      std::printf("%s at %d levels: failed (%lld segments)\n", label, levels, (long long)segs);
      return -1;
    }
    // A chain's levels, or the dittos and lines a fan-out makes.
    const double units = chain ? levels : std::ldexp(1.0, levels) - 1;
    const double per = s / units * 1e6;
    if (first == 0) first = per;
    last = per;
    std::printf("%-30s %8d %10lld %10.3f %14.3f\n", label, levels, (long long)segs, s, per);
  }
  return last / first;
}

}  // namespace

int main() {
  std::printf("%-30s %8s %10s %10s %14s\n", "drawing", "levels", "segments", "seconds", "us per unit");
  // 32x the depth: a quadratic break-up takes 32x the time per level.
  const double chain = series("chain of dittos (per level)", {250, 500, 1000, 2000, 4000, 8000}, 1);
  if (chain < 0) return 1;
  std::printf("chain: time per level at 8000 / at 250 = %.2f (%s within 2x)\n", chain,
              chain < 2.0 ? "linear," : "NOT linear,");
  const double fan = series("fan-out of two (per copy)", {12, 14, 16}, 2);
  if (fan < 0) return 1;
  std::printf("fan-out: time per copy at 16 / at 12 levels = %.2f (%s within 2x)\n", fan,
              fan < 2.0 ? "linear," : "NOT linear,");
  return 0;
}
