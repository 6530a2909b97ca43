// bench_integrity: the model integrity test (levels 1 to 6) on generated
// drawings of 100,000 and 1,000,000 lines (tools/mkdrawing, built in
// memory), each size in a child process of its own: the test's wall time,
// its time per header, and the peak resident size before and after the
// test (getrusage). Linear levels give a constant time per header and no
// growth of the peak beyond the model itself.
//
// A second table times level 6 alone on models of dittos over details and
// user sets appended in memory (10,000 and 100,000 dittos over a tenth as
// many details, half as many user sets).
//
//   bench_integrity [LINES ...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "integrity_blocks.h"
#include "mkdrawing.h"
#include "elmstore.h"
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

// Appends an element header and its main block (not chained).
int32_t append(int32_t type, const std::vector<int32_t>& payload, int32_t style = 0) {
  const int32_t hp = MODEL.munint, d = MODEL.mdatao;
  const int32_t len = int32_t(payload.size()) + 2;
  MODEL.munint += 12;
  MODEL.mdatao += len;
  vgk_h4_put(hp, int32_t(uint32_t(type) << 16));
  for (int32_t w = 1; w < 12; ++w) vgk_h4_put(hp + w, 0);
  vgk_h4_put(hp + 2, style);
  vgk_h4_put(hp + HW_DATA1, d);
  vgk_d4_put(d, len);
  vgk_d4_put(d + 1, hp);
  for (size_t k = 0; k < payload.size(); ++k) vgk_d4_put(d + 2 + int32_t(k), payload[k]);
  return hp;
}

int measure_level6(long long dittos) {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 1;
  std::vector<int32_t> details;
  for (long long k = 0; k < dittos / 10; ++k) {
    std::vector<int32_t> p(28, 0);
    p[26] = 10;
    details.push_back(append(3007, p));
  }
  for (long long k = 0; k < dittos; ++k) {
    std::vector<int32_t> p(12, 0);
    const double scale = 1.0;
    std::memcpy(&p[8], &scale, sizeof scale);
    p[11] = details[size_t(k) % details.size()];
    append(2001, p);
  }
  for (long long k = 0; k < dittos / 2; ++k) append(3012, {0}, int32_t(k + 1));
  FILE* out = std::fopen("/dev/null", "w");
  int32_t zero = 0, found = 0;
  C_com_filehdl(1, &out);
  C_com_errnum(1, &zero);
  const auto t0 = std::chrono::steady_clock::now();
  C_dump_test_level_4();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  C_com_errnum(2, &found);
  const long long headers = (MODEL.munint - 1) / 12;
  std::printf("%10lld %10lld %10.3f %10.1f %6d\n", dittos, headers, s, s * 1e9 / double(headers), found);
  std::fclose(out);
  std::fflush(stdout);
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
  std::printf("\nlevel 6\n%10s %10s %10s %10s %6s\n", "dittos", "headers", "seconds", "ns/header", "errors");
  std::fflush(stdout);
  for (long long n : {10000LL, 100000LL}) {
    const pid_t pid = fork();
    if (pid == 0) _exit(measure_level6(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) rc = 1;
  }
  return rc;
}
