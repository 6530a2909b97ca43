// bench_list: drawing lists of a directory of many drawing files, through
// the store client and the registered local store server (the road the
// data manager takes), at 10,000, 30,000 and 100,000 files by default.
//
//   bench_list [N ...]
//
// For each N a child process makes a fresh VG_HOME under $TMPDIR with N
// small version-3 drawing files (headers only, last-change stamps spread
// over the year) and times:
//   dwgcnt      Dwgcnt over the directory (every header read)
//   free+fetch  List5m in header-free mode (name only, details pending),
//               then every record fetched with List5g in pages of 300
//               (each file opened once, when its page is fetched)
//   stamp key   List5m sorted by the last-change stamp (every header read,
//               then the sort) and its first page
//   list2 page  a List2 page of 300 lines sorted by the last-change stamp
//   idm chunks  IDM_idm_cmodel_listm and IDM_idm_cmodel_listg in chunks of
//               300 (kind 4 records, taken by the caller chunk by chunk)
// and prints the microseconds per file of each step and the child's peak
// resident size. Linear steps keep their time per file flat; the sorting
// steps grow at most as the Shell sort does (about n^0.5 per file at
// worst for its halving gaps, far less on these keys).
#include "cfinfo.h"
#include "idmconn.h"
#include "idmerr.h"
#include "idmlist.h"
#include "idmrec.h"
#include "idmsys.h"
#include "pkitf.h"
#include "storeclient.h"
#include "vvtbl.h"
#include "win/loader.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using vgbench::bin_dir;
using vgbench::now;

void put_be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// A version-3 drawing file of a preamble and a header record.
std::vector<uint8_t> drawing(int i) {
  std::vector<uint8_t> f(424, 0);
  put_be32(&f[0], uint32_t(f.size()));
  put_be32(&f[4], 400);
  put_be32(&f[8], 1);
  put_be32(&f[12], 1);
  uint8_t* h = &f[20];
  std::memset(h, ' ', 400);
  std::memcpy(h + 60, "30", 2);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "2003%03d ", 1 + (i * 7919) % 365);
  std::memcpy(h + 216, stamp, 8);
  std::memcpy(h + 196, stamp, 8);
  std::snprintf(stamp, sizeof stamp, "%02d%02d", (i * 13) % 24, (i * 31) % 60);
  std::memcpy(h + 212, stamp, 4);
  std::memcpy(h + 192, stamp, 4);
  std::memcpy(h + 84, "BENCH DRAWING", 13);
  return f;
}

bool make_files(const std::string& dir, int n) {
  if (mkdir(dir.c_str(), 0700) != 0) return false;
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/D%06d.VGD", i);
    const std::vector<uint8_t> f = drawing(i);
    std::FILE* out = std::fopen((dir + name).c_str(), "wb");
    if (!out || std::fwrite(f.data(), 1, f.size(), out) != f.size()) return false;
    std::fclose(out);
  }
  return true;
}

// The sort keys of the local store client: none, or the last-change stamp
// ascending.
void sort_keys(bool by_stamp) {
  int32_t keys[10] = {}, ranges[10] = {}, work[10] = {};
  if (by_stamp) keys[0] = 3 << 16 | 1;
  (void)C_dwg_c_srtmod("VGLOCAL", "C:\\DWG", keys, ranges, work);
}

int bench_child(int n) {
  const std::string home = vgbench::temp_dir("bench_list");
  if (home.empty()) return 2;
  setenv("VG_HOME", home.c_str(), 1);
  const std::string drive_c = home + "/drive_c";
  mkdir(drive_c.c_str(), 0700);
  setenv("VG_DRIVE_C", drive_c.c_str(), 1);
  setenv("DEV_VGVOL", "C", 1);
  mkdir((drive_c + "/VGRAPH").c_str(), 0700);
  if (!make_files(drive_c + "/DWG", n)) return 3;

  HMODULE h = LoadLibraryA((bin_dir() + "/libPkLIO.so").c_str());
  auto reg = h ? reinterpret_cast<HRESULT (*)()>(GetProcAddress(h, "DllRegisterServer")) : nullptr;
  if (!reg || reg() != S_OK) return 4;
  IDMINI_idm_cfinfo_cfsdsys(3);
  IDM_idm_vvtbl_vvinit();
  const int32_t local = IDM_idm_vvtbl_vvadd(4, "C", "VGLOCAL");
  IDM_idm_vvtbl_vvvgdef(local, "C:");
  IDM_idm_vvtbl_vvvgidx(local, IDM_IDX_STORE);
  const int32_t osdir = IDM_idm_vvtbl_vvadd(4, "*000", "VGLOCAL");
  IDM_idm_vvtbl_vvvgdef(osdir, "C:\\DWG");
  IDM_idm_vvtbl_vvvgidx(osdir, IDM_IDX_OSDIR);
  IDM_idm_vgpriv_set(local, 0);
  if (IDM_idm_system_vgsocket(1) != 1) return 5;
  _idm_privelege me{};
  std::snprintf(me.userid, sizeof me.userid, "BENCH");
  std::snprintf(me.password, sizeof me.password, "BENCH");
  if (IDM_idm_system_setprivilege(&me) != 1) return 6;

  double t[5] = {};
  double t0 = now();
  int32_t count = 0;
  if (C_dwg_c_dwgcnt("VGLOCAL", "C:\\DWG", "*.VGD", &count) != 0 || count != n) return 7;
  t[0] = now() - t0;

  std::vector<uint8_t> page(300 * 256);
  TAG_VGSV_LIST5M req{};
  req.lSrchSb = 0x0001;
  std::snprintf(req.szWild, sizeof req.szWild, "*.VGD");
  sort_keys(false);
  t0 = now();
  int32_t handle = 0, got = 0;
  if (C_dwg_c_list5m("VGLOCAL", "C:\\DWG", &req, &count, &handle) != 0 || count != n) return 8;
  for (int32_t start = 1; start <= count; start += 300) {
    const int32_t rc = C_dwg_c_list5g(handle, start, 300, &got, page.data());
    if (rc != 0 && rc != 40) return 9;
  }
  (void)C_dwg_c_list5c(handle);
  t[1] = now() - t0;

  sort_keys(true);
  t0 = now();
  if (C_dwg_c_list5m("VGLOCAL", "C:\\DWG", &req, &count, &handle) != 0 || count != n) return 10;
  if (C_dwg_c_list5g(handle, 1, 300, &got, page.data()) != 0) return 11;
  (void)C_dwg_c_list5c(handle);
  t[2] = now() - t0;

  std::vector<char> lines(300 * 220);
  uint32_t sta = 1, stp = 300;
  t0 = now();
  if (C_dwg_c_list2("VGLOCAL", "C:\\DWG", "*.VGD", 31, 1, &sta, &stp, &got, lines.data()) != 0) return 12;
  t[3] = now() - t0;

  sort_keys(false);
  _idm_models_clear_file where{};
  where.vol = uint8_t(osdir);
  std::snprintf(where.path, sizeof where.path, "C:\\DWG");
  _idm_search search{};
  t0 = now();
  int32_t listed = 0;
  if (IDM_idm_cmodel_listm(&where, &search, &listed) != 1 || listed != n) return 13;
  _idm_modellist list{};
  IDM_idm_idmmem_init(&list, IDM_TYPE_MODELXC);
  _idm_chunk chunk{0, 0, 300};
  uint32_t delivered = 0;
  while (chunk.last_position < static_cast<uint32_t>(n)) {
    list.num_used = 0;  // the caller takes each chunk before the next
    if (IDM_idm_cmodel_listg(&where, &chunk, &list) != 1) return 14;
    delivered += list.num_used;
  }
  (void)IDM_idm_cmodel_listc();
  t[4] = now() - t0;
  if (delivered != uint32_t(n)) return 15;
  IDM_idm_idmmem_free(&list);
  IDM_idm_system_vgsocket(2);

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("%8d %10.2f %10.2f %10.2f %10.2f %10.2f %8.1f\n", n, 1e6 * t[0] / n, 1e6 * t[1] / n, 1e6 * t[2] / n,
              1e6 * t[3] / n, 1e6 * t[4] / n, double(ru.ru_maxrss) / 1024.0);
  std::fflush(stdout);
  (void)std::system(("rm -rf '" + home + "'").c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 30000, 100000};
  std::printf("microseconds per file, peak resident MB\n");
  std::printf("%8s %10s %10s %10s %10s %10s %8s\n", "files", "dwgcnt", "free+fetch", "stamp key", "list2 page",
              "idm chunks", "peak MB");
  for (int n : sizes) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) _exit(bench_child(n));
    int st = 0;
    waitpid(pid, &st, 0);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
      std::printf("%8d failed (%d)\n", n, WIFEXITED(st) ? WEXITSTATUS(st) : -1);
  }
  return 0;
}
