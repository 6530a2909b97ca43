// The temporary group: adding N elements and walking them must take time
// linear in N, in bit mode (pages with an index of pages, word-wise range
// repair and walks) and in list mode (nodes of 400 entries with a
// membership index). The model of N lines is built once per size, outside
// the timing. Reports the complexity fitted over N = 1e4 .. 1e6.
#include "elmstore.h"
#include "group.h"
#include "ovut2.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <map>

namespace {

// One model of n lines per size, kept for the process: {model, first line}.
std::pair<int32_t, int32_t> model_of(int32_t n) {
  static std::map<int32_t, std::pair<int32_t, int32_t>> models;
  if (auto it = models.find(n); it != models.end()) return it->second;
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return {0, 0};
  int32_t line[10];
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0};
  std::memcpy(line, l, sizeof l);
  int32_t hd[8] = {2, 0, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = 0;
  ELMPTR p{};
  int32_t first = 0;
  for (int32_t i = 0; i < n; ++i) {
    C_mgcrt_stoelm_l(hd, 10, line, &name, &p, &err);
    if (err != 0) return {0, 0};
    if (i == 0) first = p.hp;
  }
  models[n] = {m, first};
  return models[n];
}

void add_and_walk(benchmark::State& state, bool list) {
  const int32_t n = int32_t(state.range(0));
  const auto [m, first] = model_of(n);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mltmi_micrnt(m) != 0) {
    state.SkipWithError("cannot build the model");
    return;
  }
  FKOVY2.overlay = FKOVY3.layer_flag = list ? 1 : 0;
  C_group_chggpmdl();
  int64_t walked = 0;
  for (auto _ : state) {
    C_group_cltmplst();
    for (int32_t k = 0; k < n; ++k) C_group_addtmp(ELMPTR{m, first + 12 * k});
    ELMPTR e{};
    walked = 0;
    for (C_group_nxttmp(ELMPTR{m, 0}, &e); e.hp != 0; C_group_nxttmp(e, &e)) ++walked;
    benchmark::DoNotOptimize(walked);
  }
  if (walked < n) state.SkipWithError("walk missed members");
  state.SetComplexityN(n);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_TempGroupBits(benchmark::State& state) { add_and_walk(state, false); }
void BM_TempGroupList(benchmark::State& state) { add_and_walk(state, true); }

}  // namespace

BENCHMARK(BM_TempGroupBits)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_TempGroupList)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
