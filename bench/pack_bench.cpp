// Compaction of a model of N elements, every other one erased: the kept
// lines sit in user sets of 100, so the header compaction converts set
// entries, memberships, chain links and block back-pointers. Both sweeps
// must take time linear in N and no memory beyond the model's own (the
// growth of the peak resident size during the compaction is reported).
#include "drmcall.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <cstring>
#include <vector>

namespace {

long peak_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// n elements: pairs of a line kept in a set and a line erased after.
bool build(int32_t n) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return false;
  int32_t line[10];
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0};
  std::memcpy(line, l, sizeof l);
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0};
  std::vector<ELMPTR> gone, members;
  for (int32_t k = 0; k < n / 2; ++k) {
    ELMPTR kept{}, erased{};
    int32_t name = 0, err = 0, err2 = 0;
    C_mgcrt_stoelm_l(hd, 10, line, &name, &erased, &err);
    C_mgcrt_stoelm_l(hd, 10, line, &name, &kept, &err2);
    if (err != 0 || err2 != 0) return false;
    gone.push_back(erased);
    members.push_back(kept);
    if (members.size() == 100) {
      ELMPTR set{};
      C_mecrt_makset(ELM_USER_SET, 0, 100, &name, &set, &err);
      if (err != 0) return false;
      C_merpl_addmem(set, 100, 0, members.data(), &err);
      if (err != 0) return false;
      members.clear();
    }
  }
  for (ELMPTR e : gone) {
    int32_t err = 0;
    C_mgers_erasee(e, &err);
    if (err != 0) return false;
  }
  return C_mltmi_micrnt(m) == 0;
}

// Arg 1 selects the compaction: 0 data, 1 header.
void BM_Compaction(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const bool headers = state.range(1) == 1;
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ok = build(n);
    const long before = peak_kb();
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("cannot build the model");
      break;
    }
    int32_t iret = 0;
    if (headers) C_mgrpl_hdpack(0, &iret);
    else iret = C_mgrpl_pack();
    state.PauseTiming();
    growth = peak_kb() - before;
    C_mltmi_micrnt(MD.amno);
    if (iret != 0 || (headers && MODEL.munint != MODEL.mfree)) state.SkipWithError("compaction failed");
    C_mltmi_miclos(MD.amno);
    state.ResumeTiming();
  }
  state.counters["peak_growth_kB"] = double(growth);
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_Compaction)
    ->ArgsProduct({{10000, 100000, 1000000}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_Compaction)
    ->ArgsProduct({{10000, 100000, 1000000}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

BENCHMARK_MAIN();
