// bench_scale: one number of a small drawing against the work of its import.
// A drawing of marks (tests/fixtures/damaged/ditto-scale-1e11.VGD, 5 KB)
// whose ditto has the scale 1e11 is imported with that scale set to 1 (the
// sound drawing), 1e3, 1e7, 1e9 and 1e11: the flattened points, the time
// and the peak memory must stay those of the sound drawing, whatever the
// scale.
//
//   bench_scale [--rounds N]
//
// Build it as the deliverables are built: Release, without the tests
// (-DCMAKE_BUILD_TYPE=Release -DVG_BENCH=ON -DVG_TESTS=OFF). Each drawing is
// imported, in a child process of its own, through the kernel's
// drafting-file access (counting the points handed over) and through
// `vghost import` (the whole road through the plug-in, outputs not
// written); the table shows the medians of the wall time and of the peak
// resident size (getrusage through wait4).
#include "qdimport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using vgbench::bin_dir;
using vgbench::now;
using vgbench::run;

constexpr size_t kScaleOffset = 0x12F8;  // the ditto's scale double in the case (big-endian)

// The points of every polyline and the segments of every view, through the
// kernel's drafting-file access; -1 when the open fails.
double kernel_points(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return -1;
  double points = 0;
  _qdimport_view view{};
  for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) points += 2;
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p))
      points += p.numberpoints;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  return points;
}

struct Run {
  double seconds = 0, peak_mb = 0, points = 0;
};

// One import in a child process: through vghost when `host`, else the
// kernel's road; false when it failed.
bool measure(bool host, const std::string& path, const std::string& bin, Run* out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    if (host) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string vghost = bin + "/vghost";
      execl(vghost.c_str(), "vghost", "import", path.c_str(), "--quiet", static_cast<char*>(nullptr));
      _exit(127);
    }
    const double v = kernel_points(path);
    (void)!write(fd[1], &v, sizeof v);
    _exit(v >= 0 ? 0 : 1);
  }
  close(fd[1]);
  double v = 0;
  const bool got = read(fd[0], &v, sizeof v) == ssize_t(sizeof v);
  close(fd[0]);
  int ws = 0;
  rusage ru{};
  wait4(pid, &ws, 0, &ru);
  out->seconds = now() - t0;
  out->peak_mb = double(ru.ru_maxrss) / 1024.0;
  out->points = v;
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && (host || got);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The case with its ditto's scale set to `scale`; false when the file is
// not the case (its scale double is not 1e11).
bool write_scaled(const std::vector<char>& bytes, double scale, const std::string& path) {
  if (bytes.size() < kScaleOffset + 8) return false;
  unsigned char be[8];
  uint64_t bits = 0;
  const double was = 1e11;
  std::memcpy(&bits, &was, 8);
  for (int i = 0; i < 8; ++i) be[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  if (std::memcmp(bytes.data() + kScaleOffset, be, 8) != 0) return false;
  std::vector<char> out = bytes;
  std::memcpy(&bits, &scale, 8);
  for (int i = 0; i < 8; ++i) out[kScaleOffset + size_t(i)] = static_cast<char>(bits >> (56 - 8 * i));
  std::ofstream f(path, std::ios::binary);
  f.write(out.data(), std::streamsize(out.size()));
  return bool(f);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1 || rounds > 100) return 2;
    } else {
      std::fprintf(stderr, "usage: bench_scale [--rounds N]\n");
      return 2;
    }
  }
  std::ifstream in(VG_BENCH_SCALE_CASE, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string bin = bin_dir();
  const std::string dir = vgbench::registered_home("bench_scale", bin, true);
  if (dir.empty()) return 1;

  int status = 0;
  std::printf("ditto scale of %s, %zu bytes; %d rounds (medians)\n", VG_BENCH_SCALE_CASE, bytes.size(), rounds);
  std::printf("  %-7s %10s %14s %14s %14s %14s\n", "scale", "points", "kernel s", "kernel MiB", "vghost s",
              "vghost MiB");
  for (const double scale : {1.0, 1e3, 1e7, 1e9, 1e11}) {
    const std::string path = dir + "/files/SCALED.VGD";
    if (!write_scaled(bytes, scale, path)) {
      std::fprintf(stderr, "bench_scale: %s is not the case (no scale 1e11 at byte %zu)\n", VG_BENCH_SCALE_CASE,
                   kScaleOffset);
      status = 1;
      break;
    }
    std::vector<double> secs[2], peaks[2];
    double points = 0;
    for (int r = 0; r < rounds && status == 0; ++r) {
      for (const bool host : {false, true}) {
        Run x;
        if (!measure(host, path, bin, &x)) {
          std::fprintf(stderr, "bench_scale: the import failed at scale %g\n", scale);
          status = 1;
          break;
        }
        secs[host].push_back(x.seconds);
        peaks[host].push_back(x.peak_mb);
        if (!host) points = x.points;
      }
    }
    if (status != 0) break;
    std::printf("  %-7g %10.0f %14.3f %14.1f %14.3f %14.1f\n", scale, points, median(secs[0]), median(peaks[0]),
                median(secs[1]), median(peaks[1]));
    std::fflush(stdout);
  }
  run("rm -rf '" + dir + "'");
  return status;
}
