// Erasing a part: a part holding N lines and N/10 compound groups (two
// member lines each) erased through the element erase must take time
// linear in its elements (the walks resume after the element just erased).
// The part is built outside the timing.
//
// Creating parts: N parts (holder with its axis, and the part element)
// created in one view must take time linear in N: the free slot of the
// parts list is found from the remembered lowest free slot.
#include "elmstore.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

bool build(int32_t n, ELMPTR* part) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return false;
  const double axis[5] = {0, 0, 1, 0, 1};
  ELMPTR holder{};
  if (C_parts_createph(1, 10, axis, &holder) != 0 || C_parts_createp(10, holder, ELMPTR{m, 49}, axis, part) != 0)
    return false;
  MODEL.mcurd = holder.hp;
  C_parts_stmodelm(1);
  int32_t line[10];
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0};
  std::memcpy(line, l, sizeof l);
  int32_t hd[8] = {ELM_LINE, 0, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = 0;
  for (int32_t k = 0; k < n; ++k) {
    ELMPTR e{};
    C_mgcrt_stoelm_l(hd, 10, line, &name, &e, &err);
    if (err != 0) return false;
  }
  for (int32_t k = 0; k < n / 10; ++k) {
    ELMPTR set{}, members[2];
    C_mecrt_makset(ELM_COMPOUND, 1, 2, &name, &set, &err);
    for (ELMPTR& e : members) C_mgcrt_stoelm_l(hd, 10, line, &name, &e, &err);
    C_merpl_addmem(set, 2, 0, members, &err);
    if (err != 0) return false;
  }
  C_parts_stmodelm(0);
  MODEL.mcurd = 0;
  return true;
}

void BM_PartErase(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    ELMPTR part{};
    const bool ok = build(n, &part);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("cannot build the part");
      break;
    }
    int32_t err = 0;
    C_mgers_erasee(part, &err);
    benchmark::DoNotOptimize(err);
    state.PauseTiming();
    if (err != 0 || MODEL.mfree == 0) state.SkipWithError("the part was not erased");
    C_mltmi_miclos(MD.amno);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

void BM_PartCreate(benchmark::State& state) {
  const int32_t n = int32_t(state.range(0));
  const double axis[5] = {0, 0, 1, 0, 1};
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t m = C_mltmi_miopen(0, 0);
    const bool ok = m != 0 && C_mltmi_miactv(m) == 0 && C_mgcrt_initm() == 0;
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("cannot open a model");
      break;
    }
    for (int32_t k = 0; k < n; ++k) {
      ELMPTR holder{}, part{};
      if (C_parts_createph(1, 10, axis, &holder) != 0 || C_parts_createp(10, holder, ELMPTR{m, 49}, axis, &part) != 0) {
        state.SkipWithError("a part was not created");
        break;
      }
    }
    state.PauseTiming();
    C_mltmi_miclos(MD.amno);
    state.ResumeTiming();
  }
  state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_PartCreate)->Arg(10000)->Arg(20000)->Arg(40000)->Iterations(2)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_PartErase)->Arg(10000)->Arg(30000)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
