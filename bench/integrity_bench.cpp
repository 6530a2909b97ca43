// bench_integrity: the model integrity test (levels 1 to 6) on generated
// drawings of 100,000 and 1,000,000 lines (tools/mkdrawing, built in
// memory), each size in a child process of its own: the test's wall time,
// its time per header, and the peak resident size before and after the
// test (getrusage). Linear levels give a constant time per header and no
// growth of the peak beyond the model itself.
//
//   bench_integrity [LINES ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "integrity_blocks.h"
#include "mkdrawing.h"
#include "mltmi.h"

namespace {

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_maxrss) / 1024.0;
}

int measure(long long lines) {
  mkdrawing::Options opt;
  opt.bulk = true;
  opt.lines = lines;
  std::string error;
  const int32_t m = mkdrawing::build_model(opt, &error);
  if (m == 0 || C_mltmi_micrnt(m) != 0) {
    std::fprintf(stderr, "bench_integrity: %s\n", error.c_str());
    return 1;
  }
  int32_t dwg = 4 * MODEL.munint + 4 * MODEL.mdatao + 16, dmn = 0, apl = 0;
  C_mltmi_dwsiz(1, m, &dwg, &dmn, &apl);
  FILE* out = std::fopen("/dev/null", "w");
  int32_t zero = 0, found = 0;
  C_com_filehdl(1, &out);
  C_com_errnum(1, &zero);
  VGDUMP.cmd.address = 0;
  const double before = peak_mb();
  const auto t0 = std::chrono::steady_clock::now();
  C_dump_tcommand();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  C_com_errnum(2, &found);
  const long long headers = (MODEL.munint - 1) / 12;
  std::printf("%10lld %10lld %10.3f %10.1f %10.1f %10.1f %6d\n", lines, headers, s, s * 1e9 / double(headers),
              before, peak_mb(), found);
  std::fclose(out);
  std::fflush(stdout);  // the child ends with _exit
  return found == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes = {100000, 1000000};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  }
  std::printf("%10s %10s %10s %10s %10s %10s %6s\n", "lines", "headers", "seconds", "ns/header", "peak MB",
              "after MB", "errors");
  std::fflush(stdout);
  int rc = 0;
  for (long long n : sizes) {
    const pid_t pid = fork();
    if (pid == 0) _exit(measure(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}
