// Carrying a view into another model through the transfer mailbox: a view
// of N lines and N/10 splines, each with an offset spline, in a rotated,
// scaled axis, written into one cell and read into a detail of a second
// model, over memory and over work files. Each run is a process of its own
// (the mailbox's backend is fixed per process): time per element and peak
// memory against the two models' areas and the mailbox's blocks.
//
// bench_transfer [max_lines]   (default 1,000,000; runs max/8, max/4, max/2, max)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cel_blocks.h"
#include "cfgblocks.h"
#include "elmstore.h"
#include "elmtypes.h"
#include "merpl.h"
#include "mltmi.h"
#include "trans.h"
#include "vvtbl.h"

namespace {

// Builds a synthetic model, passes its first view through the mailbox into a detail of a second
// model, and times the two halves separately. main forks one child per backend and size, and each
// child calls run, which stores all elements before the clock starts. The helpers work on
// whichever model is current in the global MODEL state, so the order of opening and switching
// models matters. A failed store gives a zero hp, which callers test.
ELMPTR store(int32_t type, int32_t sub, const std::vector<int32_t>& w) {
  int32_t hd[8] = {type, sub, 1, 0, 0, 0, 0, 0};
  int32_t name = 0, err = 0;
  ELMPTR p{};
  C_mgcrt_stoelm_l(hd, int32_t(w.size()), w.data(), &name, &p, &err);
  return err == 0 ? p : ELMPTR{0, 0};
}

// Two leading doubles, three bays of ten and two trailing ones make 34 doubles, or 68 words; two
// zero words bring the element to 70.
std::vector<int32_t> spline_words(int32_t sub, int32_t parent) {
  std::vector<double> d = {0, 3};
  for (int32_t k = 0; k < 3; ++k) {
    const double bay[10] = {double(k), 0, 1, 0, 1, 0, 1, 0, 1, 0};
    d.insert(d.end(), bay, bay + 10);
  }
  d.push_back(3);
  d.push_back(0);
  std::vector<int32_t> w(d.size() * 2);
  std::memcpy(w.data(), d.data(), d.size() * 8);
  // Word 10 is the first half of d[5], a zero in the first bay, so the parent pointer must be
  // written after the memcpy.
  if (sub == 2) w[10] = parent;
  w.push_back(0);
  w.push_back(0);
  return w;
}

// Returns 0 if opening, activating or initialising fails; otherwise the new model is left active,
// which the stores that follow rely on.
int32_t open_model() {
  const int32_t m = C_mltmi_miopen(0, 0);
  if (m == 0 || C_mltmi_miactv(m) != 0 || C_mgcrt_initm() != 0) return 0;
  return m;
}

// One run in this process; prints a line, returns the exit status.
int run(const char* backend, int32_t lines) {
  const std::string home = std::string("/tmp/vg_transfer_bench.") + std::to_string(getpid());
  const std::string c = home + "/drive_c";
  std::string mk = "mkdir -p '" + c + "/VGRAPH'";
  // Status 2 means the setup failed; status 1 is kept for a failed transfer, whose code is
  // printed.
  if (std::system(mk.c_str()) != 0) return 2;
  setenv("VG_HOME", home.c_str(), 1);
  setenv("VG_DRIVE_C", c.c_str(), 1);
  setenv("TRANS_PROC", backend, 1);
  IDM_idm_vvtbl_vvinit();
  const int32_t vol = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  if (vol <= 0) return 2;
  VGFILE.wrkdrv = uint8_t(vol);

  const int32_t m1 = open_model();
  if (m1 == 0) return 2;
  const ELMPTR view{m1, MODEL.mcurv};
  const double ax[5] = {10, 5, std::cos(0.5), std::sin(0.5), 2};
  std::vector<int32_t> axis(10);
  std::memcpy(axis.data(), ax, sizeof ax);
  const ELMPTR a = store(ELM_AXIS, 0, axis);
  if (C_mgrpl_replce_l(view, 1, 24, &a.hp) != 0) return 2;
  MODEL.curaxp = a.hp;
  std::vector<int32_t> line(10);
  const double l[5] = {0.6, 0.8, 1.0, 0.0, 2.0};
  std::memcpy(line.data(), l, sizeof l);
  for (int32_t k = 0; k < lines; ++k)
    if (store(ELM_LINE, 0, line).hp == 0) return 2;
  const std::vector<int32_t> base = spline_words(0, 0);
  // Integer division: 125,000 lines give 12,500 pairs, and fewer than 10 lines give none.
  for (int32_t k = 0; k < lines / 10; ++k) {
    const ELMPTR s = store(ELM_SPLINE, 0, base);
    const ELMPTR o = store(ELM_SPLINE, 2, spline_words(2, s.hp));
    int32_t iret = 0;
    C_merpl_addosp(o, &iret);
    if (s.hp == 0 || o.hp == 0 || iret != 0) return 2;
  }
  // Read before the second model is opened, while MODEL still describes the first; the factor 4
  // turns words into bytes.
  const double model_mb = (double(MODEL.mhasiz) + MODEL.mdasiz) * 4 / 1e6;
  const int32_t m2 = open_model();
  const int32_t header[8] = {ELM_DETAIL, 0, 0, 0, 0, 0, 0, 0};
  ELMPTR d{};
  if (m2 == 0 || C_mgcrt_stodata(header, 30, &d) != 0) return 2;
  for (int32_t k = 0; k < 24; ++k) vgk_d4_put(vgk_h4(d.hp + HW_DATA1) + 2 + k, d.hp);

  const auto t0 = std::chrono::steady_clock::now();
  // Opening the second model moved the current one, so the first is selected again before its view
  // is written.
  C_mltmi_micrnt(m1);
  MODEL.mcurv = view.hp, MODEL.mcurd = 0;
  int32_t cell = 0;
  cel_def_chkinf rec{};
  rec.ptr = view.hp;
  // Each later mailbox step runs only while rc is 0, so the first error code survives to the check
  // below.
  int rc = C_trans_mbxopen(1);
  if (rc == 0) rc = C_cel_adcelinf(0, &rec);
  if (rc == 0) rc = C_trans_mbxmark(&cell);
  if (rc == 0) rc = C_trans_mbxput(1, view);
  if (rc == 0) rc = C_trans_mbxclose(2);
  const auto t1 = std::chrono::steady_clock::now();
  const double mailbox_mb = (double(IOBF2.bfhnum) + double(IOBF2.bfdnum)) * double(TRANS_BLOCK_BYTES) / 1e6;
  if (rc == 0) rc = C_trans_mbxopen(2);
  cell = 0;
  if (rc == 0) rc = C_trans_mbxskip(&cell);
  C_mltmi_miactv(m2);
  if (rc == 0) rc = C_trans_mbxget(1, d);
  C_trans_mbxclose(1);
  const auto t2 = std::chrono::steady_clock::now();
  if (rc != 0) {
    std::printf("%-6s %9d  failed with %d\n", backend, lines, rc);
    return 1;
  }
  // Each pair counts as two elements: 1,000,000 lines give 1,200,000. The axis is left out.
  const int64_t elements = int64_t(lines) + 2 * (lines / 10);
  const double w = std::chrono::duration<double>(t1 - t0).count();
  const double r = std::chrono::duration<double>(t2 - t1).count();
  rusage u{};
  // On Linux ru_maxrss is in kilobytes, hence the division by 1024; the peak includes building the
  // models.
  getrusage(RUSAGE_SELF, &u);
  std::printf("%-6s %9d %9lld  write %7.3f s  read %7.3f s  %6.0f ns/element  model %7.1f MB  mailbox %7.1f MB  "
              "peak %7.1f MB\n",
              backend, lines, (long long)elements, w, r, (w + r) * 1e9 / double(elements), model_mb, mailbox_mb,
              double(u.ru_maxrss) / 1024.0);
  std::string rm = "rm -rf '" + home + "'";
  (void)std::system(rm.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t max = argc > 1 ? std::atoi(argv[1]) : 1000000;
  std::printf("backend     lines  elements\n");
  for (const char* backend : {"memory", "file"}) {
    for (int32_t n : {max / 8, max / 4, max / 2, max}) {
      // Buffered text would otherwise be copied into the child by fork and printed twice.
      std::fflush(stdout);
      const pid_t pid = fork();
      if (pid == 0) {
        const int st = run(backend, n);
        std::fflush(stdout);
        // _exit does not flush stdio, so the child flushes first; it also skips the exit handlers
        // inherited from the parent.
        _exit(st);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      // A crash or nonzero status is reported here, and the remaining sizes still run.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-6s %9d  run failed\n", backend, n);
    }
  }
  return 0;
}
