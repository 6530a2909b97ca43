// bench_text: imports of drawings of notes through the kernel's drafting-file
// access (open, every view's segments and polylines, close), for growing
// character counts: repeated ASCII, and kanji cycling through 150 glyphs
// (past the stroke cache's 100).
//
//   bench_text [--sizes N,...] [--rounds R]
//
// Default sizes 25000, 50000, 100000, 200000; 3 rounds. Each drawing is
// written by mkdrawing (--chars N [--kanji]) into a fresh VG_HOME under
// $TMPDIR, where the local store server is registered; every import runs in
// a child process of its own. The table gives the median wall time, the
// characters and segments per second, the peak resident size, and the time
// per character relative to the smallest size (1.0 means linear growth).
#include "qdimport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string bin_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.find_last_of('/'));
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int run(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The import as the importer drives it: the number of segment records, or -1.
long long kernel_import(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return -1;
  long long segments = 0;
  _qdimport_view view{};
  for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) ++segments;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  return segments;
}

struct Run {
  double seconds = 0, peak_mb = 0;
  long long segments = 0;
};

bool measure(const std::string& path, Run* out) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    const long long v = kernel_import(path);
    (void)!write(fd[1], &v, sizeof v);
    _exit(v >= 0 ? 0 : 1);
  }
  close(fd[1]);
  long long v = -1;
  const bool got = read(fd[0], &v, sizeof v) == ssize_t(sizeof v);
  close(fd[0]);
  int ws = 0;
  rusage ru{};
  wait4(pid, &ws, 0, &ru);
  out->seconds = now() - t0;
  out->peak_mb = double(ru.ru_maxrss) / 1024.0;
  out->segments = v;
  return got && WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long long> sizes = {25000, 50000, 100000, 200000};
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      sizes.clear();
      for (char* s = argv[++i]; *s;) {
        char* end = nullptr;
        const long long n = std::strtoll(s, &end, 10);
        if (end == s || n <= 0) return 2;
        sizes.push_back(n);
        s = *end == ',' ? end + 1 : end;
      }
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_text [--sizes N,...] [--rounds R]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_text.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return 1;
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  if (run("mkdir -p '" + dir + "/home' '" + dir + "/files'") != 0 ||
      run("'" + bin + "/vghost' register '" + bin + "/libPkLIO.so' >/dev/null") != 0)
    return 1;
  std::printf("%-6s %9s %9s %12s %12s %9s %8s\n", "kind", "chars", "seconds", "chars/s", "segments/s", "peak MB",
              "growth");
  int status = 0;
  for (const bool kanji : {false, true}) {
    double base = 0;
    for (const long long n : sizes) {
      const std::string path = dir + "/files/NOTES" + std::to_string(n) + (kanji ? "K" : "A") + ".VGD";
      if (run("'" + bin + "/mkdrawing' --chars " + std::to_string(n) + (kanji ? " --kanji" : "") + " '" + path +
              "'") != 0) {
        status = 1;
        continue;
      }
      std::vector<Run> runs;
      for (int r = 0; r < rounds; ++r) {
        Run one;
        if (!measure(path, &one)) status = 1;
        runs.push_back(one);
      }
      std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
      const Run& m = runs[runs.size() / 2];
      const double per_char = m.seconds / double(n);
      if (base == 0) base = per_char;
      std::printf("%-6s %9lld %9.3f %12.0f %12.0f %9.1f %8.2f\n", kanji ? "kanji" : "ascii", n, m.seconds,
                  double(n) / m.seconds, double(m.segments) / m.seconds, m.peak_mb, per_char / base);
    }
  }
  run("rm -rf '" + dir + "'");
  return status;
}
