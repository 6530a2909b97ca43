// bench_import: whole imports of generated drawings, paired against a limit
// reader that does the least the job needs (read the file, turn every word
// into host order, sum the coordinates of each line and arc), so that the
// ratio to the limit is measured on the same machine in the same minute.
//
//   bench_import [--sizes LINES:ARCS,...] [--rounds N] [--no-host] [--keep]
//
// Default sizes: 125000:0, 1000000:0, 4000000:0, 0:100000; 5 rounds.
// Build it as the deliverables are built: Release, without the tests
// (-DCMAKE_BUILD_TYPE=Release -DVG_BENCH=ON -DVG_TESTS=OFF).
// Each drawing is written by mkdrawing (beside this program) into a fresh
// VG_HOME under $TMPDIR, where the local store server and the importer are
// registered with vghost. Every round runs, each in a child process of its
// own and in turn: the limit reader, the import through the kernel's
// drafting-file access (open, every view's segments and polylines, the next
// drawing, close: the road the importer takes) and `vghost import` (the
// whole road through the plug-in). Of each the wall time, the peak resident
// size and the page faults (getrusage through wait4) are kept; the table
// shows their medians and the median of the per-round ratios to the limit.
#include "limit_reader.h"
#include "qdimport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
using vgbench::run;

struct Size {
  long long lines, arcs;
};

// One run of one road, measured by the parent.
struct Run {
  double seconds = 0;
  double peak_mb = 0;
  long long faults = 0;
  double check = 0;  // what the child reports (limit: the coordinate sum; kernel: records)
};

// The import through the kernel's drafting-file access, as the importer
// drives it; the number of records, or -1 when the open fails.
double kernel_import(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return -1;
  long long records = 0;
  for (int32_t drawing = mno, more = 1; more == 1;) {
    _qdimport_view view{};
    for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
      segmentinfo s{};
      for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) ++records;
      polylineinfo p{};
      for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p))
        ++records;
    }
    int32_t next = 0;
    drawinginfo ni{};
    more = QDIMPORT_GetNextDrawing(path.c_str(), drawing, &next, &ni);
    drawing = next;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  return double(records);
}

enum class Road { Limit, Kernel, Host };

// Runs one road in a child process; false when it failed.
bool measure(Road road, const std::string& path, const std::string& bin, Run* out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    if (road == Road::Host) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string vghost = bin + "/vghost";
      execl(vghost.c_str(), "vghost", "import", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const double v = road == Road::Limit ? vgbench::limit_read(path) : kernel_import(path);
    (void)!write(fd[1], &v, sizeof v);
    _exit(v == v && v >= 0 ? 0 : 1);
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
  out->faults = ru.ru_minflt + ru.ru_majflt;
  out->check = v;
  if (!WIFEXITED(ws) || WEXITSTATUS(ws) != 0) return false;
  return road == Road::Host || got;
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

bool parse_sizes(const char* s, std::vector<Size>* out) {
  out->clear();
  while (*s) {
    char* end = nullptr;
    const long long l = std::strtoll(s, &end, 10);
    if (end == s || *end != ':') return false;
    s = end + 1;
    const long long a = std::strtoll(s, &end, 10);
    if (end == s || l < 0 || a < 0) return false;
    out->push_back({l, a});
    s = end;
    if (*s == ',') ++s;
    else if (*s) return false;
  }
  return !out->empty();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Size> sizes = {{125000, 0}, {1000000, 0}, {4000000, 0}, {0, 100000}};
  int rounds = 5;
  bool keep = false, host = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      if (!parse_sizes(argv[++i], &sizes)) {
        std::fprintf(stderr, "bench_import: bad --sizes (LINES:ARCS,...)\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1 || rounds > 100) return 2;
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else if (std::strcmp(argv[i], "--no-host") == 0) {
      host = false;
    } else {
      std::fprintf(stderr, "usage: bench_import [--sizes LINES:ARCS,...] [--rounds N] [--no-host] [--keep]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  const std::string dir = vgbench::registered_home("bench_import", bin, true);
  if (dir.empty()) return 1;

  int status = 0;
  for (const Size& z : sizes) {
    const std::string path = dir + "/files/BULK" + std::to_string(z.lines) + "_" + std::to_string(z.arcs) + ".VGD";
    if (run("'" + bin + "/mkdrawing' --lines " + std::to_string(z.lines) + " --arcs " + std::to_string(z.arcs) +
            " '" + path + "'") != 0) {
      std::fprintf(stderr, "bench_import: mkdrawing failed for %lld lines, %lld arcs\n", z.lines, z.arcs);
      status = 1;
      break;
    }
    struct stat st {};
    stat(path.c_str(), &st);
    const double file_mb = double(st.st_size) / (1024.0 * 1024.0);

    std::vector<Road> roads = {Road::Limit, Road::Kernel};
    if (host) roads.push_back(Road::Host);
    std::vector<std::vector<Run>> runs(roads.size());
    std::vector<std::vector<double>> ratios(roads.size());
    for (int r = 0; r < rounds && status == 0; ++r) {
      std::vector<Run> round(roads.size());
      for (size_t k = 0; k < roads.size(); ++k) {
        // Alternate the order from round to round.
        const size_t i = r % 2 == 0 ? k : roads.size() - 1 - k;
        if (!measure(roads[i], path, bin, &round[i])) {
          std::fprintf(stderr, "bench_import: road %zu failed on %s\n", i, path.c_str());
          status = 1;
          break;
        }
      }
      for (size_t i = 0; i < roads.size() && status == 0; ++i) {
        runs[i].push_back(round[i]);
        ratios[i].push_back(round[i].seconds / round[0].seconds);
      }
    }
    if (status != 0) break;
    std::printf("%lld lines, %lld arcs: %.1f MiB file, %d rounds (medians)\n", z.lines, z.arcs, file_mb, rounds);
    std::printf("  %-8s %9s %9s %9s %9s %10s\n", "road", "seconds", "ratio", "peak MiB", "peak/file", "faults");
    static const char* names[] = {"limit", "kernel", "vghost"};
    for (size_t i = 0; i < roads.size(); ++i) {
      std::vector<double> secs, peaks;
      std::vector<long long> faults;
      for (const Run& x : runs[i]) {
        secs.push_back(x.seconds);
        peaks.push_back(x.peak_mb);
        faults.push_back(x.faults);
      }
      const double peak = median(peaks);
      std::printf("  %-8s %9.3f %9.2f %9.1f %9.2f %10lld\n", names[int(roads[i])], median(secs), median(ratios[i]),
                  peak, peak / file_mb, median(faults));
    }
    std::fflush(stdout);
    if (!keep) std::remove(path.c_str());
  }
  if (keep) std::printf("drawings kept in %s\n", dir.c_str());
  else run("rm -rf '" + dir + "'");
  return status;
}
