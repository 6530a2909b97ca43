// Set fix-up after copying: N copied elements in N/100 copied user sets
// rewired by C_mgrpl_setfix must take time linear in N (the source-to-copy
// maps are built once). The copies are made outside the timing.
#include "elmstore.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

namespace {

// Sources: n lines in n/100 user sets, committed; then a copy of each set
// and each line as the parts layer leaves them (work word, set block).
bool build(int32_t n) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return false;
  C_mltmi_miinit();
  int32_t line[10];
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0};
  std::memcpy(line, l, sizeof l);
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0};
  std::vector<ELMPTR> sets, lines;
  for (int32_t s = 0; s < n / 100; ++s) {
    int32_t name = 0, err = 0;
    ELMPTR set{};
    C_mecrt_makset(ELM_USER_SET, 0, 100, &name, &set, &err);
    if (err != 0) return false;
    std::vector<ELMPTR> members(100);
    for (auto& e : members) {
      C_mgcrt_stoelm_l(hd, 10, line, &name, &e, &err);
      if (err != 0) return false;
      lines.push_back(e);
    }
    C_merpl_addmem(set, 100, 0, members.data(), &err);
    if (err != 0) return false;
    sets.push_back(set);
  }
  if (C_mgqry_update(1) != 0) return false;
  auto copy = [](ELMPTR src, bool with_set) {
    ELMPTR c{};
    int32_t name = 0, err = 0;
    C_mgcrt_cpyelt(src, &name, &c, &err);
    C_mgrpl_chgwork(c, src.hp);
    if (with_set) {
      const int32_t owner = vgk_d4(vgk_h4(src.hp + HW_SET) + 3);
      int32_t dp = 0;
      (void)C_mgcrt_expdata(3, c, 2, 0, &dp);
      vgk_d4_put(dp + 2, 1);
      vgk_d4_put(dp + 3, owner);
    }
    return err == 0;
  };
  for (ELMPTR s : sets)
    if (!copy(s, false)) return false;
  for (ELMPTR e : lines)
    if (!copy(e, true)) return false;
  return true;
}

void BM_SetFix(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const bool ok = build(n);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("cannot build the copies");
      break;
    }
    benchmark::DoNotOptimize(C_mgrpl_setfix(1, 0));
    state.PauseTiming();
    C_mltmi_miclos(MD.amno);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_SetFix)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
