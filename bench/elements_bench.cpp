// Element storage throughput: storing N lines and circles into one model
// must take time linear in N (appends are O(1) amortised: headers from
// munint, blocks from mdatao, chain links at the class tail, areas grown in
// large steps). Reports the complexity fitted over N = 1e3 .. 1e6.
#include "elmstore.h"
#include <benchmark/benchmark.h>
#include <cstring>

static void BM_StoreElements(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  int32_t line[10], circle[12];
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0}, c[6] = {1.0, 2.0, 3.0, 0.0, 6.28, 0.0};
  std::memcpy(line, l, sizeof l);
  std::memcpy(circle, c, sizeof c);
  for (auto _ : state) {
    const int32_t m = C_mltmi_miopen(0, 0);
    if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) {
      state.SkipWithError("cannot build a model");
      break;
    }
    int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
    int32_t name = 0, err = 0;
    ELMPTR p{};
    for (int32_t i = 0; i < n; ++i) {
      const bool is_line = (i & 1) == 0;
      hd[0] = is_line ? 2 : 3;
      C_mgcrt_stoelm_l(hd, is_line ? 10 : 12, is_line ? line : circle, &name, &p, &err);
      if (err != 0) {
        state.SkipWithError("store failed");
        break;
      }
    }
    benchmark::DoNotOptimize(p);
    C_mltmi_miclos(m);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_StoreElements)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
