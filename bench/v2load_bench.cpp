// bench_v2load: loads of version-2 drawings of growing size (v2fix.h,
// written to a work file): the time of C_V2_miload per element, for
// drawings in double precision (conversion to version 3 only) and in
// single precision (the precision conversion first). The conversions walk
// each data area once, so the time per element stays flat.
//
//   bench_v2load [LINES ...]   (at most 5,000: a version-2 data area holds
//                               65,535 words, a double-precision line 11)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "dwgfile.h"
#include "mltmi.h"
#include "v2fix.h"
#include "v2v3.h"

namespace {

double load_seconds(const std::string& path, int runs) {
  double best = 1e30;
  for (int r = 0; r < runs; ++r) {
    C_V2_mdlint();
    C_V2_miinit();
    C_V2_mifkfl();
    int32_t m = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t st = C_V2_miload(0, "", "", "", "", path.c_str(), &m);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (st != 0) {
      std::fprintf(stderr, "bench_v2load: load failed with %d\n", st);
      std::exit(1);
    }
    C_mltmi_miclos(m);
    if (s < best) best = s;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {500, 1000, 2500, 5000};
  const std::string path = "/tmp/bench_v2load." + std::to_string(getpid()) + ".dwg";
  V2V3MD.v2_vgsize_val = 64;
  C_sgldbl_chgmdtyp(3);
  std::printf("| lines | precision | load s | ns/element |\n|---|---|---|---|\n");
  for (int n : sizes) {
    for (bool dbl : {true, false}) {
      v2fix::Drawing d(dbl);
      for (int k = 0; k < n; ++k) d.line(0, k, 100, k + 1);
      const std::vector<uint8_t> b = d.bytes();
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size()) return 1;
      std::fclose(f);
      const double s = load_seconds(path, 5);
      std::printf("| %d | %s | %.4f | %.0f |\n", n, dbl ? "double" : "single", s, s * 1e9 / n);
    }
  }
  std::remove(path.c_str());
  return 0;
}
