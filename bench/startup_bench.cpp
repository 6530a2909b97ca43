// bench_startup: the start-up cost of an import, paired against `true`.
//
//   bench_startup [--rounds N] [--further N] [--versus BINDIR] [--keep]
//
// Build it as the deliverables are built: Release, without the tests
// (-DCMAKE_BUILD_TYPE=Release -DVG_BENCH=ON -DVG_TESTS=OFF).
// A drawing of one line (mkdrawing --lines 1 --arcs 0, beside this program)
// is written into a fresh VG_HOME under $TMPDIR, where the local store
// server and the importer are registered with vghost. Then:
//  1. N rounds (default 21), each running `vghost import` of the drawing and
//     `true` in child processes, the order alternating from round to round;
//     of each the medians of the wall time and of the processor time (user
//     and system, which a busy machine inflates less), and the median of the
//     per-round differences and ratios. With --versus, the `vghost` of
//     another build (its modules registered in a home of its own) runs in
//     the same rounds, so two builds are compared on one machine in one run.
//  2. When strace is on the PATH: the system calls of one whole `vghost
//     import` (of each build) and of one `true` (strace -f -c totals), and
//     the calls by name that the import makes most.
//  3. In one child process, the drawing imported N + 1 times (default 20
//     further imports) through the kernel's drafting-file access, the road
//     the importer takes: the first import's time and the median of the
//     further ones.
//
// Figures (the bench build of the deliverables, 30 rounds; the machine is
// shared, so its load average is given; "before" is the build before the
// start-up work of 16 Dec 2026, run with --versus in the same rounds):
//
//   8 cores                   diff ms  ratio  cpu ms  true: wall ms
//   load 37-39  vghost import  378.7   4.35   122.8        109
//               before         413.0   4.91   131.5
//   load 29-33  vghost import  356.4   5.27   116.3         71
//               before         312.6   5.50   116.1
//   load 0.3    vghost import   24.8   6.01    28.4          5.0
//   (idle)      before          28.3   6.65    31.2
//               vghost import   24.6   5.74    28.8          5.4  (a second run)
//               before          28.4   6.41    31.8
//
// At such loads `true` alone takes 60 to 110 ms, the differences are mostly
// waiting for a processor and two runs disagree on which build is faster.
// The counts of one import do not depend on the load: 9.8 million
// instructions (valgrind --tool=callgrind; 13.0 million before), 1,036
// system calls (1,042) and 718 page faults (792); `true`: 29 system calls.
#include "qdimport.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_util.h"

namespace {

using vgbench::bin_dir;
using vgbench::now;
using vgbench::run;
using vgbench::temp_dir;

struct Times {
  double wall = -1, cpu = 0;  // seconds; wall negative when the run failed
};

// Runs argv in a child with standard output and error on /dev/null (and
// VG_HOME `home` when not empty).
Times timed(const std::vector<std::string>& args, const std::string& home = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const double t0 = now();
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    if (!home.empty()) setenv("VG_HOME", home.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  rusage ru{};
  wait4(pid, &ws, 0, &ru);
  Times t;
  t.wall = WIFEXITED(ws) && WEXITSTATUS(ws) == 0 ? now() - t0 : -1;
  t.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  return t;
}

template <class T>
T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

bool on_path(const char* prog) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (!dir.empty() && access((dir + "/" + prog).c_str(), X_OK) == 0) return true;
  return false;
}

struct Calls {
  long long total = -1;
  std::vector<std::pair<long long, std::string>> top;  // calls, name
};

// strace -f -c of one run; total -1 when strace failed.
Calls count_calls(const std::vector<std::string>& args, const std::string& out, const std::string& home = "") {
  std::string cmd = (home.empty() ? std::string() : "VG_HOME='" + home + "' ") + "strace -f -c -o '" + out + "'";
  for (const std::string& a : args) cmd += " '" + a + "'";
  Calls c;
  if (run(cmd + " >/dev/null 2>&1") != 0) return c;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string x; ls >> x;) w.push_back(x);
    if (w.size() < 4 || w[0].find_first_not_of("0123456789.") != std::string::npos) continue;
    // % time, seconds, usecs/call, calls, [errors], syscall | total
    const std::string name = w.back();
    const long long calls = std::atoll(w[3].c_str());
    if (name == "total") c.total = calls;
    else c.top.push_back({calls, name});
  }
  std::sort(c.top.rbegin(), c.top.rend());
  if (c.top.size() > 8) c.top.resize(8);
  return c;
}

// The import through the kernel's drafting-file access, as the importer
// drives it; false when the open fails.
bool kernel_import(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  if (QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) != 1) return false;
  for (int32_t drawing = mno, more = 1; more == 1;) {
    _qdimport_view view{};
    for (int32_t v = QDIMPORT_GetFirstView(&view); v == 1; v = QDIMPORT_GetNextView(&view)) {
      segmentinfo s{};
      for (int32_t k = QDIMPORT_GetFirstSegment(&view, &s); k == 1; k = QDIMPORT_GetNextSegment(&view, &s)) {
      }
      polylineinfo p{};
      for (int32_t k = QDIMPORT_GetFirstPolyline(&view, &p); k == 1; k = QDIMPORT_GetNextPolyline(&view, &p)) {
      }
    }
    int32_t next = 0;
    drawinginfo ni{};
    more = QDIMPORT_GetNextDrawing(path.c_str(), drawing, &next, &ni);
    drawing = next;
  }
  (void)QDIMPORT_CloseDraftFile(mno);
  return true;
}

// Imports in one child process: [0] the first, then the further ones.
bool imports_in_one_process(const std::string& path, int further, std::vector<double>* secs) {
  int fd[2];
  if (pipe(fd) != 0) return false;
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fd[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int i = 0; i <= further; ++i) {
      const double t0 = now();
      if (!kernel_import(path)) _exit(1);
      const double t = now() - t0;
      (void)!write(fd[1], &t, sizeof t);
    }
    _exit(0);
  }
  close(fd[1]);
  double t = 0;
  while (read(fd[0], &t, sizeof t) == ssize_t(sizeof t)) secs->push_back(t);
  close(fd[0]);
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && secs->size() == size_t(further) + 1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21, further = 20;
  bool keep = false;
  std::string versus;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
      if (rounds < 1 || rounds > 1000) return 2;
    } else if (std::strcmp(argv[i], "--further") == 0 && i + 1 < argc) {
      further = std::atoi(argv[++i]);
      if (further < 1 || further > 1000) return 2;
    } else if (std::strcmp(argv[i], "--versus") == 0 && i + 1 < argc) {
      versus = argv[++i];
    } else if (std::strcmp(argv[i], "--keep") == 0) {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: bench_startup [--rounds N] [--further N] [--versus BINDIR] [--keep]\n");
      return 2;
    }
  }
  const std::string bin = bin_dir();
  const std::string dir = temp_dir("bench_startup");
  if (dir.empty()) return 1;
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  const std::string path = dir + "/files/ONELINE.VGD";
  if (run("mkdir -p '" + dir + "/home' '" + dir + "/files'") != 0 ||
      run("'" + bin + "/vghost' register '" + bin + "/libPkLIO.so' >/dev/null") != 0 ||
      run("'" + bin + "/vghost' register '" + bin + "/libVortagraph.so' >/dev/null") != 0 ||
      run("'" + bin + "/mkdrawing' --lines 1 --arcs 0 '" + path + "' >/dev/null") != 0) {
    std::fprintf(stderr, "bench_startup: cannot prepare %s (vghost register, mkdrawing)\n", dir.c_str());
    return 1;
  }
  const std::string other_home = dir + "/other";
  if (!versus.empty() &&
      (run("mkdir -p '" + other_home + "'") != 0 ||
       run("VG_HOME='" + other_home + "' '" + versus + "/vghost' register '" + versus + "/libPkLIO.so' >/dev/null") != 0 ||
       run("VG_HOME='" + other_home + "' '" + versus + "/vghost' register '" + versus + "/libVortagraph.so' >/dev/null") !=
           0)) {
    std::fprintf(stderr, "bench_startup: cannot register the modules of %s\n", versus.c_str());
    return 1;
  }
  const std::vector<std::string> host = {bin + "/vghost", "import", path};
  const std::vector<std::string> other = {versus + "/vghost", "import", path};
  const std::vector<std::string> truth = {"true"};

  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average before: %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  // 1. Whole processes, paired.
  struct Road {
    const char* name;
    const std::vector<std::string>* args;
    std::string home;
    std::vector<double> wall, cpu, diff, ratio;
  };
  std::vector<Road> roads = {{"vghost import", &host, "", {}, {}, {}, {}}, {"true", &truth, "", {}, {}, {}, {}}};
  if (!versus.empty()) roads.push_back({"versus import", &other, other_home, {}, {}, {}, {}});
  int status = 0;
  for (Road& r : roads) (void)timed(*r.args, r.home);  // the first runs fill the caches
  for (int round = 0; round < rounds && status == 0; ++round) {
    std::vector<Times> t(roads.size());
    for (size_t k = 0; k < roads.size(); ++k) {
      const size_t i = round % 2 == 0 ? k : roads.size() - 1 - k;  // the order alternates
      t[i] = timed(*roads[i].args, roads[i].home);
      if (t[i].wall < 0) {
        std::fprintf(stderr, "bench_startup: %s failed\n", roads[i].name);
        status = 1;
      }
    }
    for (size_t i = 0; i < roads.size() && status == 0; ++i) {
      roads[i].wall.push_back(t[i].wall);
      roads[i].cpu.push_back(t[i].cpu);
      roads[i].diff.push_back(t[i].wall - t[1].wall);
      roads[i].ratio.push_back(t[i].wall / t[1].wall);
    }
  }
  if (status == 0) {
    std::printf("one-line drawing, %d rounds (medians; difference and ratio against true, per round)\n", rounds);
    std::printf("  %-14s %9s %9s %11s %7s\n", "", "wall ms", "cpu ms", "diff ms", "ratio");
    for (const Road& r : roads)
      std::printf("  %-14s %9.1f %9.1f %11.1f %7.2f\n", r.name, median(r.wall) * 1e3, median(r.cpu) * 1e3,
                  median(r.diff) * 1e3, median(r.ratio));
    if (!versus.empty()) std::printf("  (versus: %s)\n", versus.c_str());
  }

  // 2. System calls.
  if (status == 0 && on_path("strace")) {
    const Calls t = count_calls(truth, dir + "/strace_true.txt");
    std::printf("system calls (strace -f -c): true %lld\n", t.total);
    for (const Road& r : roads) {
      if (r.args == &truth) continue;
      const Calls h = count_calls(*r.args, dir + "/strace_host.txt", r.home);
      if (h.total < 0) {
        std::printf("  %s: strace could not run\n", r.name);
        continue;
      }
      std::printf("  %s %lld; most:", r.name, h.total);
      for (const auto& [n, name] : h.top) std::printf(" %s %lld", name.c_str(), n);
      std::printf("\n");
    }
  } else if (status == 0) {
    std::printf("system calls: strace is not on the PATH\n");
  }

  // 3. Further drawings in one process.
  std::vector<double> secs;
  if (status == 0) {
    if (!imports_in_one_process(path, further, &secs)) {
      std::fprintf(stderr, "bench_startup: the imports in one process failed\n");
      status = 1;
    } else {
      const std::vector<double> rest(secs.begin() + 1, secs.end());
      std::printf("kernel imports in one process: first %.1f ms, further (median of %d) %.2f ms\n", secs[0] * 1e3,
                  further, median(rest) * 1e3);
    }
  }
  if (getloadavg(load, 3) == 3) std::printf("load average after: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  if (keep) std::printf("files kept in %s\n", dir.c_str());
  else run("rm -rf '" + dir + "'");
  return status;
}
