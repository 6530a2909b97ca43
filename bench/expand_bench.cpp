// The instance break-up through the view walk: N dittos of a detail of 100
// lines, one ditto of a detail holding N symbol instances of a one-line
// symbol, and a part whose line carries N hidden pieces (one copy per
// stretch: 2N + 1). Prints time per copy for growing N: the break-up must
// be linear in the copies it makes (each instance expanded once, the
// erasure one walk over the group, the converted-copy map by element
// number, the list of a member's stretch copies grown geometrically).
#include "bench_model.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "meqry.h"
#include "mltmi.h"
#include "merpl.h"
#include "neighbour_svc.h"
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

double dittos(int32_t n, int64_t* segments) {
  if (!new_model()) return -1;
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  for (int32_t k = 0; k < 100; ++k) store(ELM_LINE, {0, 1, double(k), 0, 10});
  MODEL.mcurd = 0;
  for (int32_t k = 0; k < n; ++k) store(ELM_DITTO, {double(k % 1000) * 20, double(k / 1000) * 200, 1, 0, 1}, 0, d.hp);
  return walk(segments);
}

double symbols(int32_t n, int64_t* segments) {
  if (!new_model()) return -1;
  const ELMPTR sym = detail();
  MODEL.mcurd = sym.hp;
  store(ELM_LINE, {0, 1, 0, 0, 1});
  ELMPTR list{};
  if (C_meqry_getmdlh(ELM_SYSTEM_SYMBOLS, &list) != 0) return -1;
  (void)vgk_d4_put(vgk_h4(list.hp + HW_DATA1) + 2, sym.hp);  // symbol 1
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  for (int32_t k = 0; k < n; ++k) {
    std::vector<double> ax = {double(k % 1000) * 2, double(k / 1000) * 2, 1, 0, 1};
    std::vector<int32_t> w(10);
    std::memcpy(w.data(), ax.data(), sizeof(double) * 5);
    w.push_back(0), w.push_back(1);
    int32_t hd[8] = {ELM_SYMBOL, 0, 1, 1, 0, 5, 0, 0};
    int32_t name = 0, err = -1;
    ELMPTR p{};
    C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  }
  MODEL.mcurd = 0;
  store(ELM_DITTO, {0, 0, 1, 0, 1}, 0, d.hp);
  return walk(segments);
}

double hidden_part(int32_t n, int64_t* segments) {
  if (!new_model()) return -1;
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  const double len = 10.0 * n;
  const ELMPTR line = store(ELM_LINE, {0, 1, 0, 0, len});
  std::vector<int32_t> w(6 * size_t(n), 0);
  for (int32_t i = 0; i < n; ++i) {
    const double s = 10.0 * i + 2, e = 10.0 * i + 4;
    w[6 * size_t(i) + 1] = 10002;  // own hidden style 2
    std::memcpy(&w[6 * size_t(i) + 2], &s, 8);
    std::memcpy(&w[6 * size_t(i) + 4], &e, 8);
  }
  if (C_parts_sethdinf(line, n, reinterpret_cast<const double*>(w.data())) != 0) return -1;
  (void)C_mgqry_update(1);
  MODEL.mcurd = 0;
  std::vector<int32_t> part(10);
  const double ax[5] = {0, 0, 1, 0, 1};
  std::memcpy(part.data(), ax, sizeof ax);
  part.push_back(0), part.push_back(d.hp);
  int32_t hd[8] = {ELM_PART, 10, 1, 0, 0, 5, 0, 0};
  int32_t name = 0, err = -1;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(part.size()), part.data(), &name, &p, &err);
  return err == 0 ? walk(segments) : -1;
}

}  // namespace

int main() {
  std::printf("%-34s %10s %12s %10s %14s\n", "drawing", "copies", "segments", "seconds", "us per copy");
  for (int32_t n : {1000, 3000, 10000}) {
    int64_t segs = 0;
    const double s = dittos(n, &segs);
    const double copies = double(n) * 100;
    std::printf("%-34s %10.0f %12lld %10.3f %14.3f\n", "dittos of a 100-line detail", copies, (long long)segs, s,
                s / copies * 1e6);
  }
  for (int32_t n : {10000, 30000, 100000}) {
    int64_t segs = 0;
    const double s = symbols(n, &segs);
    const double copies = double(n) * 2;  // each symbol copied, then its line
    std::printf("%-34s %10.0f %12lld %10.3f %14.3f\n", "a detail of symbol instances", copies, (long long)segs, s,
                s / copies * 1e6);
  }
  // A piece record holds at most 5,460 pieces (its length is a 16-bit word).
  for (int32_t n : {500, 1500, 5000}) {
    int64_t segs = 0;
    const double s = hidden_part(n, &segs);
    const double copies = 2.0 * n + 1;
    std::printf("%-34s %10.0f %12lld %10.3f %14.3f\n", "a part's line of hidden pieces", copies, (long long)segs, s,
                s / copies * 1e6);
  }
  return 0;
}
