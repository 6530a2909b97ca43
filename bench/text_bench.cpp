// bench_text: imports of drawings of notes through the kernel's drafting-file
// access (open, every view's segments and polylines, close), for growing
// character counts: repeated ASCII, and kanji cycling through 150 glyphs
// (past the stroke cache's 100), each paired against the limit reader
// (limit_reader.h) on the same file.
//
//   bench_text [--sizes N,...] [--rounds R]
//
// Default sizes 2000, 10000, 50000, 200000 (100x in four steps); 9 rounds at
// the largest size, and more at the smaller ones (in proportion, at most ten
// times as many), whose times are short and noisier.
// Build it as the deliverables are built: Release, without the tests
// (-DCMAKE_BUILD_TYPE=Release -DVG_BENCH=ON -DVG_TESTS=OFF).
// Each drawing is written by mkdrawing (--chars N [--kanji]) into a fresh
// VG_HOME under $TMPDIR, where the local store server is registered, together
// with a drawing of one character of the same kind (the base: what an import
// costs whatever its size). One import first counts the drawing's output
// records. Every round then runs, each in a child process of its own and in
// an order that alternates from round to round, the limit reader, the import,
// the import of the base and the writing limit (the limit reader that also
// writes as many four-double pieces as the import hands over: a character of
// a few bytes becomes tens of segments, so reading the file alone is no
// measure of what any import must do); of each the wall time and the peak
// resident size are kept. Per size the table gives the file's bytes, the
// records, the median times of the import, of the base's import and of the
// limit, the median of the per-round ratios import/limit (the same file, so
// the ratio per byte of file), the writing limit's time and the ratio
// import/writing limit, the median peak, the peak per character whole and
// above the base's peak, and the growth: the import's time per character
// above the base's (per-round difference, median), relative to the smallest
// size (1.00 means linear). The last line of each kind says whether the
// largest size's growth is within 15 % of linear.
#include "limit_reader.h"
#include "qdimport.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The import as the importer drives it: the number of segment and polyline
// records, or -1.
double kernel_import(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return -1;
  long long records = 0;
  _qdimport_view view{};
  for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) ++records;
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p)) ++records;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  return double(records);
}

struct Run {
  double seconds = 0, peak_mb = 0, value = 0;
};

// What a child process runs: the limit reader, the import, or the limit
// reader that also writes `segments` pieces of output.
enum class Road { limit, import, write_limit };

// Runs one road on `path` in a child process; false when it failed.
bool measure(Road road, const std::string& path, long long segments, Run* out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    const double v = road == Road::limit    ? vgbench::limit_read(path)
                     : road == Road::import ? kernel_import(path)
                                            : vgbench::limit_read_and_write(path, size_t(segments));
    (void)!write(fd[1], &v, sizeof v);
    _exit(v == v && (road != Road::import || v >= 0) ? 0 : 1);
  }
  close(fd[1]);
  double v = -1;
  const bool got = read(fd[0], &v, sizeof v) == ssize_t(sizeof v);
  close(fd[0]);
  int ws = 0;
  rusage ru{};
  wait4(pid, &ws, 0, &ru);
  out->seconds = now() - t0;
  out->peak_mb = double(ru.ru_maxrss) / 1024.0;
  out->value = v;
  return got && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

bool make(const std::string& bin, long long chars, bool kanji, const std::string& path) {
  return run("'" + bin + "/mkdrawing' --chars " + std::to_string(chars) + (kanji ? " --kanji" : "") + " '" + path +
             "'") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes = {2000, 10000, 50000, 200000};
  int rounds = 9;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      sizes.clear();
      for (char* s = argv[++i]; *s;) {
        char* end = nullptr;
        const long long n = std::strtoll(s, &end, 10);
        if (end == s || n <= 1 || (*end != ',' && *end != '\0')) {
          std::fprintf(stderr, "bench_text: bad --sizes (N,... each above 1)\n");
          return 2;
        }
        sizes.push_back(n);
        s = *end == ',' ? end + 1 : end;
      }
      if (sizes.empty()) return 2;
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1 || rounds > 100) return 2;
    } else {
      std::fprintf(stderr, "usage: bench_text [--sizes N,...] [--rounds R]\n");
      return 2;
    }
  }
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  const long long largest = sizes.back();
  const std::string bin = bin_dir();
  const std::string dir = vgbench::registered_home("bench_text", bin, false);
  if (dir.empty()) return 1;
  std::printf("medians of %d rounds (more at smaller sizes); times in seconds, peaks in MiB, per character in KiB\n",
              rounds);
  std::printf("%-6s %6s %7s %10s %9s %9s %9s %9s %7s %9s %7s %8s %8s %8s %7s\n", "kind", "rounds", "chars", "file B",
              "records", "import", "base", "limit", "ratio", "w-limit", "w-ratio", "peak", "KiB/ch", "+KiB/ch",
              "growth");
  int status = 0;
  for (const bool kanji : {false, true}) {
    const char* kind = kanji ? "kanji" : "ascii";
    const std::string base_path = dir + "/files/NOTES1" + (kanji ? "K" : "A") + ".VGD";
    if (!make(bin, 1, kanji, base_path)) {
      std::fprintf(stderr, "bench_text: mkdrawing failed for the %s base\n", kind);
      status = 1;
      continue;
    }
    double first = NAN, last = NAN;  // time per character above the base's at the smallest and largest size
    for (const long long n : sizes) {
      const std::string path = dir + "/files/NOTES" + std::to_string(n) + (kanji ? "K" : "A") + ".VGD";
      struct stat st {};
      if (!make(bin, n, kanji, path) || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "bench_text: mkdrawing failed for %lld %s characters\n", n, kind);
        status = 1;
        continue;
      }
      // The import's record count, which the writing limit writes as segments.
      Run probe;
      bool ok = measure(Road::import, path, 0, &probe);
      const long long records = ok ? (long long)probe.value : 0;
      // Roads: 0 the limit reader, 1 the import, 2 the import of the base,
      // 3 the writing limit.
      const long long scale = std::max(1LL, std::min(10LL, largest / n));
      const int reps = std::min(100, rounds * int(scale));
      std::vector<double> secs[4], peaks[4], ratios, write_ratios, nets;
      for (int r = 0; r < reps && ok; ++r) {
        Run round[4];
        for (int k = 0; k < 4 && ok; ++k) {
          const int i = r % 2 == 0 ? k : 3 - k;
          const Road road = i == 0 ? Road::limit : i == 3 ? Road::write_limit : Road::import;
          ok = measure(road, i == 2 ? base_path : path, records, &round[i]);
        }
        if (!ok) break;
        for (int i = 0; i < 4; ++i) {
          secs[i].push_back(round[i].seconds);
          peaks[i].push_back(round[i].peak_mb);
        }
        ratios.push_back(round[1].seconds / round[0].seconds);
        write_ratios.push_back(round[1].seconds / round[3].seconds);
        nets.push_back((round[1].seconds - round[2].seconds) / double(n - 1));
      }
      if (!ok) {
        std::fprintf(stderr, "bench_text: a run failed on %s\n", path.c_str());
        status = 1;
        continue;
      }
      const double per_char = median(nets);
      if (std::isnan(first)) first = per_char;
      last = per_char;
      const double peak = median(peaks[1]), base_peak = median(peaks[2]);
      std::printf("%-6s %6d %7lld %10lld %9lld %9.4f %9.4f %9.4f %7.1f %9.4f %7.1f %8.1f %8.2f %8.2f %7.2f\n",
                  kind, reps, n, (long long)st.st_size, records, median(secs[1]), median(secs[2]), median(secs[0]),
                  median(ratios), median(secs[3]), median(write_ratios), peak,
                  peak * 1024.0 / double(n), (peak - base_peak) * 1024.0 / double(n),
                  first > 0 ? per_char / first : NAN);
      std::fflush(stdout);
      std::remove(path.c_str());
    }
    if (first > 0 && last > 0) {
      const double g = last / first;
      std::printf("%s: time per character at the largest size %.2f of the smallest's: %s\n", kind, g,
                  std::fabs(g - 1.0) <= 0.15 ? "linear within 15 %" : "NOT linear within 15 %");
    } else {
      std::printf("%s: growth not measured (a size failed, or its import was no slower than the base's)\n", kind);
    }
  }
  run("rm -rf '" + dir + "'");
  return status;
}
