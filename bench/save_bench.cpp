// bench_save: a generated drawing of N lines (tools/mkdrawing, built in
// memory) written by the drafting-file writer through the local store
// server, inline and compressed, and read back by the reader; each size in
// a child process of its own with a fresh VG_HOME under $TMPDIR. Prints the
// seconds of the save and of the load and their time per header: a linear
// save and load give a constant time per header.
//
//   bench_save [LINES ...]        (default 100000 1000000)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cfinfo.h"
#include "cfrec.h"
#include "dwgfile.h"
#include "elmstore.h"
#include "mkdrawing.h"
#include "mltmi.h"
#include "storeclient.h"
#include "vvtbl.h"
#include "com/combase.h"
#include "win/loader.h"

#include "bench_util.h"

namespace {

using vgbench::bin_dir;
using vgbench::now;

int bench_child(long long lines) {
  const std::string home = vgbench::temp_dir("bench_save");
  if (home.empty()) return 2;
  setenv("VG_HOME", home.c_str(), 1);
  const std::string drive_c = home + "/drive_c";
  mkdir(drive_c.c_str(), 0700);
  mkdir((drive_c + "/DWG").c_str(), 0700);
  setenv("VG_DRIVE_C", drive_c.c_str(), 1);
  HMODULE h = LoadLibraryA((bin_dir() + "/libPkLIO.so").c_str());
  auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
  if (!reg || reg() != S_OK) return 4;
  if (C_dwg_socket(17) != 0) return 5;
  IDMINI_idm_cfinfo_cfsext_os(".VGD");
  C_drm_cfsext_os(".VGD");

  mkdrawing::Options opt;
  opt.bulk = true;
  opt.lines = lines;
  std::string error;
  const int32_t m = mkdrawing::build_model(opt, &error);
  if (m == 0 || C_mltmi_micrnt(m) != 0) {
    std::fprintf(stderr, "bench_save: %s\n", error.c_str());
    return 1;
  }
  const long long headers = (MODEL.munint - 1) / 12;
  int rc = 0;
  for (int32_t compressed : {0, 1}) {
    const char* name = compressed ? "PACKED" : "PLAIN";
    const double t0 = now();
    const int32_t r = KZ_QDDModel_Save2(DWIO_FSYS_CLIENT, compressed, m, "VGLOCAL", "", "", "C:\\DWG", name);
    const double save_s = now() - t0;
    int32_t back = 0;
    const double t1 = now();
    const int32_t st = C_dwio_miload(DWIO_FSYS_CLIENT, 1, "VGLOCAL", "", "", "C:\\DWG", name, &back);
    const double load_s = now() - t1;
    if (r != 1 || st != 0) rc = 1;
    std::printf("%10lld %10lld %4s %9.3f %9.1f %9.3f %9.1f\n", lines, headers, compressed ? "yes" : "no", save_s,
                save_s * 1e9 / double(headers), load_s, load_s * 1e9 / double(headers));
    if (back != 0) C_mltmi_miclos(back);
    C_mltmi_micrnt(m);
  }
  std::fflush(stdout);  // the child ends with _exit
  C_dwg_socket(18);
  std::system(("rm -rf '" + home + "'").c_str());
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes;
  for (int k = 1; k < argc; ++k) sizes.push_back(std::atoll(argv[k]));
  if (sizes.empty()) sizes = {100000, 1000000};
  std::printf("%10s %10s %4s %9s %9s %9s %9s\n", "lines", "headers", "cmp", "save s", "ns/hdr", "load s", "ns/hdr");
  std::fflush(stdout);
  int rc = 0;
  for (long long n : sizes) {
    const pid_t pid = fork();
    if (pid == 0) _exit(bench_child(n));
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "bench_save: %lld lines failed (%d)\n", n, status);
      rc = 1;
    }
  }
  return rc;
}
