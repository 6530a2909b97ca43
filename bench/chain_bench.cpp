// The instance break-up through the view walk on details whose member chain
// is damaged: N dittos of a detail of four lines whose last line leads on
// into the view holding the dittos (where the copies are added), and N
// dittos of a detail whose ditto of another detail leads on into that view.
// Prints the headers the walk made, the segments (the view's line) and the
// time per instance for growing N:
// the walk of a detail must stop where its chain leaves the detail, so that
// no instance copies more than its detail holds and the work stays linear
// in the instances (neither the copies nor the search for details that
// reach themselves may run through the view).
#include "bench_model.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "mltmi.h"

#include <cstdio>
#include <cstdlib>

namespace {

using vgbench::detail;
using vgbench::new_model;
using vgbench::store;
using vgbench::walk;

// N dittos of detail d in the view, in rows of 1,000, and a line after
// them; the first ditto.
ELMPTR dittos_in_the_view(int32_t n, ELMPTR d) {
  MODEL.mcurd = 0;
  ELMPTR first{};
  for (int32_t k = 0; k < n; ++k) {
    const ELMPTR i = store(ELM_DITTO, {double(k % 1000) * 20, double(k / 1000) * 200, 1, 0, 1}, 0, d.hp);
    if (k == 0) first = i;
  }
  store(ELM_LINE, {0, 1, -10, 0, 10});
  return first;
}

// N dittos of a detail of four lines and a line in the view, the detail's
// last line's chain word naming the first ditto. False when the model
// cannot be made.
bool lines_into_the_view(int32_t n) {
  if (!new_model()) return false;
  const ELMPTR d = detail();
  MODEL.mcurd = d.hp;
  ELMPTR last{};
  for (int32_t k = 0; k < 4; ++k) last = store(ELM_LINE, {0, 1, double(k), 0, 10});
  const ELMPTR first = dittos_in_the_view(n, d);
  return vgk_h4_put(last.hp + HW_DOWN, first.hp) != 0;
}

// N dittos of a detail holding a ditto of a one-line detail, and a line, in
// the view; that ditto's chain word names the first of the N.
bool ditto_into_the_view(int32_t n) {
  if (!new_model()) return false;
  const ELMPTR e = detail(), d = detail();
  MODEL.mcurd = e.hp;
  store(ELM_LINE, {0, 1, 0, 0, 10});
  MODEL.mcurd = d.hp;
  const ELMPTR inner = store(ELM_DITTO, {0, 0, 1, 0, 1}, 0, e.hp);
  const ELMPTR first = dittos_in_the_view(n, d);
  return vgk_h4_put(inner.hp + HW_DOWN, first.hp) != 0;
}

// The walk of the drawing `build` makes with n dittos: one row.
void row(const char* what, int32_t n, bool (*build)(int32_t)) {
  if (!build(n)) {
    std::printf("%-38s %8d: the drawing cannot be made\n", what, n);
    return;
  }
  int64_t segs = 0;
  const uint32_t taken = vgk_crt_headers_taken();
  const double s = walk(&segs);
  const uint32_t made = vgk_crt_headers_taken() - taken;
  std::printf("%-38s %8d %12u %10lld %10.3f %16.3f\n", what, n, made, (long long)segs, s, s / n * 1e6);
  std::fflush(stdout);  // a row at a time: a slow walk shows where it is
}

}  // namespace

// bench_chain [MAX]: rows of at most MAX dittos (all by default).
int main(int argc, char** argv) {
  const long most = argc > 1 ? std::atol(argv[1]) : 100000;
  std::printf("%-38s %8s %12s %10s %10s %16s\n", "drawing", "dittos", "headers made", "segments", "seconds",
              "us per instance");
  for (int32_t n : {10, 30, 100, 300, 1000, 10000, 100000})
    if (n <= most) row("four lines leading into the view", n, lines_into_the_view);
  for (int32_t n : {100, 300, 1000, 3000, 10000, 100000})
    if (n <= most) row("a ditto leading into the view", n, ditto_into_the_view);
  return 0;
}
