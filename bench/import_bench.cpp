// bench_import: times whole imports of generated drawings through the
// drafting-file access of the kernel library (QDIMPORT_OpenDraftFile, the
// view walk, every segment and polyline read, QDIMPORT_CloseDraftFile) and
// reports elements per second and the peak memory of each import, for a few
// drawing sizes, so that the growth with the drawing can be seen.
//
//   bench_import [--sizes LINES:ARCS,...] [--keep]
//
// Default sizes: 125000:12500, 250000:25000, 500000:50000, 1000000:100000.
// Each drawing is written by mkdrawing (--lines/--arcs, beside this program)
// into a fresh VG_HOME under $TMPDIR (the local store server is registered
// there with vghost); each import runs in a child process of its own, whose
// peak resident size (getrusage through wait4) is the import's peak memory.
// --keep leaves the directory and its drawings behind.
#include "qdimport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Size {
  long long lines, arcs;
};

// What one import reports to the parent through a pipe.
struct Result {
  int ok;
  double seconds;
  long long views, segments, polylines, points;
};

std::string bin_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.find_last_of('/'));
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int run(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The import itself (in the child).
Result import(const std::string& path) {
  Result r{};
  const double t0 = now();
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return r;
  _qdimport_view view{};
  for (int32_t more = QDIMPORT_GetFirstView(&view); more == 1; more = QDIMPORT_GetNextView(&view)) {
    ++r.views;
    segmentinfo s{};
    for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) ++r.segments;
    polylineinfo p{};
    for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p)) {
      ++r.polylines;
      r.points += p.numberpoints;
    }
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  r.seconds = now() - t0;
  r.ok = 1;
  return r;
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
  std::vector<Size> sizes = {{125000, 12500}, {250000, 25000}, {500000, 50000}, {1000000, 100000}};
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
      if (!parse_sizes(argv[++i], &sizes)) {
        std::fprintf(stderr, "bench_import: bad --sizes (LINES:ARCS,...)\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_import [--sizes LINES:ARCS,...] [--keep]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_import.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("bench_import: mkdtemp");
    return 1;
  }
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  if (run("mkdir -p '" + dir + "/home' '" + dir + "/files'") != 0 ||
      run("'" + bin + "/vghost' register '" + bin + "/libPkLIO.so' >/dev/null") != 0) {
    std::fprintf(stderr, "bench_import: cannot prepare %s (vghost register libPkLIO.so)\n", dir.c_str());
    return 1;
  }

  std::printf("%10s %9s %9s %8s %10s %10s %9s %9s %12s %8s %9s\n", "lines", "arcs", "file MB", "write s",
              "segments", "polylines", "points", "import s", "elements/s", "ns/elem", "peak MB");
  int status = 0;
  for (const Size& z : sizes) {
    const std::string path = dir + "/files/BULK" + std::to_string(z.lines) + ".VGD";
    const double w0 = now();
    if (run("'" + bin + "/mkdrawing' --lines " + std::to_string(z.lines) + " --arcs " + std::to_string(z.arcs) +
            " '" + path + "'") != 0) {
      std::fprintf(stderr, "bench_import: mkdrawing failed for %lld lines, %lld arcs\n", z.lines, z.arcs);
      status = 1;
      break;
    }
    const double write_s = now() - w0;
    FILE* f = std::fopen(path.c_str(), "rb");
    long long bytes = 0;
    if (f) {
      std::fseek(f, 0, SEEK_END);
      bytes = std::ftell(f);
      std::fclose(f);
    }

    int fd[2];
    if (pipe(fd) != 0) return 1;
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      const Result r = import(path);
      (void)!write(fd[1], &r, sizeof r);
      _exit(r.ok ? 0 : 1);
    }
    close(fd[1]);
    Result r{};
    const bool got = read(fd[0], &r, sizeof r) == ssize_t(sizeof r);
    close(fd[0]);
    int ws = 0;
    rusage ru{};
    wait4(pid, &ws, 0, &ru);
    if (!got || !r.ok || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
      std::fprintf(stderr, "bench_import: the import of %s failed\n", path.c_str());
      status = 1;
      break;
    }
    const double elements = double(z.lines + z.arcs);
    std::printf("%10lld %9lld %9.1f %8.2f %10lld %10lld %9lld %9.3f %12.0f %8.0f %9.1f\n", z.lines, z.arcs,
                double(bytes) / 1e6, write_s, r.segments, r.polylines, r.points, r.seconds, elements / r.seconds,
                r.seconds / elements * 1e9, double(ru.ru_maxrss) / 1024.0);
    std::fflush(stdout);
    if (!keep) std::remove(path.c_str());
  }
  if (keep) std::printf("drawings kept in %s\n", dir.c_str());
  else run("rm -rf '" + dir + "'");
  return status;
}
