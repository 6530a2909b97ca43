// Parts broken up by the view walk, N = 1,000 to 8,000 (the model built
// outside the timing, its symbol bookkeeping made as a load makes it):
//   - N plain parts in the view, each holding a line: one break-up each;
//   - a ditto of a detail of N such parts: N part copies (holders made,
//     broken up and erased in one pass);
//   - the same parts carrying identifiers and group descriptors (each copy
//     asks for its part's descriptor and writes it);
//   - N dittos of a detail holding one such part beside N symbol instances
//     of a symbol in use: N break-ups, each copying the part, each copy
//     purging the system-symbol table first.
// Each must take time linear in N: a break-up's release of parametric data
// walks the parts list once per model, not once per instance; the holders
// a pass erases leave the parts list in one compaction; a holder's slot is
// found by its ordinal and a free slot from the remembered lowest one; the
// searches by identifier follow the holders of that identifier; the
// symbol renumbering before each copy looks only at what was stored since;
// the temporary group is cleared over its members' pages.
#include "bench_model.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "neighbour_svc.h"
#include "parts.h"
#include "vgparams.h"
#include <benchmark/benchmark.h>
#include <cstring>
#include <string>

namespace {

using vgbench::detail;
using vgbench::new_model;
using vgbench::store;
using vgbench::walk;

// A plain part in owner placed at (x, y), its holder holding a line.
ELMPTR part(ELMPTR owner, double x, double y) {
  const double axis[5] = {x, y, 1, 0, 1};
  ELMPTR h{}, p{};
  if (C_parts_createph(1, 10, axis, &h) != 0 || C_parts_createp(10, h, owner, axis, &p) != 0) return ELMPTR{0, 0};
  const int32_t modelm = C_parts_gtmodelm(), was = MODEL.mcurd;
  C_parts_stmodelm(1);
  MODEL.mcurd = h.hp;
  const bool ok = store(ELM_LINE, {0, 1, y, x, x + 10}).hp != 0;
  MODEL.mcurd = was;
  C_parts_stmodelm(modelm);
  return ok ? p : ELMPTR{0, 0};
}

bool identify(ELMPTR p, int32_t k) {
  const std::string id = "P" + std::to_string(k);
  parts_id pid{};
  std::memcpy(pid.id, id.data(), id.size());
  pid.id_length = int32_t(id.size());
  parts_desc_data d{};
  std::memset(d.description, ' ', sizeof d.description);
  std::memcpy(d.description, id.data(), id.size());
  d.desc_length = 64;
  return C_parts_stpartid(1, p, pid) == 0 && C_parts_stdesc(1, p, d) == 0;
}

double x_of(int32_t k) { return double(k % 1000) * 20; }
double y_of(int32_t k) { return double(k / 1000) * 20; }

bool parts_in_the_view(int32_t n) {
  if (!new_model()) return false;
  for (int32_t k = 0; k < n; ++k)
    if (part(ELMPTR{MD.cmno, 49}, x_of(k), y_of(k)).hp == 0) return false;
  return true;
}

bool ditto_of_parts(int32_t n, bool identified) {
  if (!new_model()) return false;
  const ELMPTR d = detail();
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR p = part(d, x_of(k), y_of(k));
    if (p.hp == 0 || (identified && !identify(p, k))) return false;
  }
  return store(ELM_DITTO, {0, 0, 1, 0, 1}, 0, d.hp).hp != 0;
}

bool dittos_beside_symbols(int32_t n) {
  if (!new_model()) return false;
  const ELMPTR sym = detail();
  MODEL.mcurd = sym.hp;
  store(ELM_LINE, {0, 1, -50, 0, 5});
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return false;
  const int32_t a = vgk_h4(list.hp + HW_DATA1) + 2;
  const int32_t entry[4] = {sym.hp, 0, 1, n};  // symbol 1, in use by n instances
  for (int32_t w = 0; w < 4; ++w) (void)vgk_d4_put(a + w, entry[w]);
  const ELMPTR d = detail();
  if (part(d, 0, 0).hp == 0) return false;
  MODEL.mcurd = 0;
  for (int32_t k = 0; k < n; ++k) store(ELM_SYMBOL, {x_of(k), -100 - y_of(k), 1, 0, 1}, 0, 1);
  for (int32_t k = 0; k < n; ++k)
    if (store(ELM_DITTO, {x_of(k), 100 + y_of(k), 1, 0, 1}, 0, d.hp).hp == 0) return false;
  return true;
}

void run(benchmark::State& state, bool (*build)(int32_t), int64_t segments_per_n) {
  const int32_t n = int32_t(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const bool ok = build(n);
    MODEL.mcurd = 0;
    (void)C_mgqry_update(1);
    (void)C_init1_intsym(1);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("cannot build the drawing");
      break;
    }
    int64_t segments = 0;
    walk(&segments);
    if (segments != segments_per_n * n) state.SkipWithError("a line is missing");
  }
  state.SetComplexityN(n);
}

void BM_PartsInTheView(benchmark::State& state) { run(state, parts_in_the_view, 1); }
void BM_DittoOfADetailOfParts(benchmark::State& state) {
  run(state, [](int32_t n) { return ditto_of_parts(n, false); }, 1);
}
void BM_DittoOfADetailOfIdentifiedParts(benchmark::State& state) {
  run(state, [](int32_t n) { return ditto_of_parts(n, true); }, 1);
}
void BM_DittosOfAPartBesideSymbols(benchmark::State& state) { run(state, dittos_beside_symbols, 2); }

}  // namespace

BENCHMARK(BM_PartsInTheView)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DittoOfADetailOfParts)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DittoOfADetailOfIdentifiedParts)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_DittosOfAPartBesideSymbols)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Iterations(1)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
