// Whole translator runs over directories of 1,250 to 10,000 DXF files
// (FD=... TD=... DWG=*.DXF) with the test translator program and converter
// libraries of tests/kernel/batch/translator: the time per file must stay
// flat as the count grows (file list blocks, enumeration, temporary
// targets and result lines are linear).
//
// Usage: bench_translator [max files]   (needs a build with VG_TESTS on)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

static double run(const std::string& dir, int files) {
  const std::string in = dir + "/in", out = dir + "/out", temp = dir + "/temp";
  fs::remove_all(dir);
  for (const std::string& d : {in, out, temp}) fs::create_directories(d);
  for (int i = 0; i < files; ++i) std::ofstream(in + "/P" + std::to_string(100000 + i) + ".DXF") << "x";
  setenv("TEMP", temp.c_str(), 1);
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  const std::string program = std::string(VG_TRANSLATOR_DIR) + "/vgtrans";
  std::vector<std::string> args{program, "FD=" + in, "TD=" + out, "DWG=*.DXF", "MSG=" + dir + "/run.log,F"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1) std::fprintf(stderr, "run of %d files: status %d\n", files, status);
  return seconds;
}

int main(int argc, char** argv) {
  const int max = argc > 1 ? std::atoi(argv[1]) : 10000;
  const std::string dir = (fs::temp_directory_path() / "vg_translator_bench").string();
  std::printf("%8s %10s %14s\n", "files", "seconds", "ms per file");
  for (int files = max / 8; files <= max; files *= 2) {
    const double s = run(dir, files);
    std::printf("%8d %10.3f %14.4f\n", files, s, 1000.0 * s / files);
  }
  fs::remove_all(dir);
  return 0;
}
