// Small helpers shared by the benchmark programs: where they stand, a
// folder of their own for a run, a steady clock in seconds, running a
// shell command, and a home with the deliverables registered.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vgbench {

// The folder of the running program (the build's bin folder).
inline std::string bin_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string p(buf, size_t(n));
  return p.substr(0, p.find_last_of('/'));
}

// A new folder NAME.XXXXXX in $TMPDIR (else /tmp); "" (the cause on
// standard error) when none can be made.
inline std::string temp_dir(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + ".XXXXXX";
  if (mkdtemp(dir.data()) != nullptr) return dir;
  std::perror((name + ": mkdtemp").c_str());
  return "";
}

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The command's exit status, -1 when it did not exit normally.
inline int run(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A new folder NAME.XXXXXX (see temp_dir) with a home of its own ("home",
// made VG_HOME) and a folder "files", where `bin`/vghost has registered the
// drawing store and, with `importer`, the importer; "" (the cause on
// standard error) when that fails.
inline std::string registered_home(const std::string& name, const std::string& bin, bool importer) {
  const std::string dir = temp_dir(name);
  if (dir.empty()) return "";
  setenv("VG_HOME", (dir + "/home").c_str(), 1);
  const auto registers = [&](const char* module) {
    return run("'" + bin + "/vghost' register '" + bin + "/" + module + "' >/dev/null") == 0;
  };
  if (run("mkdir -p '" + dir + "/home' '" + dir + "/files'") != 0 || !registers("libPkLIO.so") ||
      (importer && !registers("libVortagraph.so"))) {
    std::fprintf(stderr, "%s: cannot prepare %s (vghost register)\n", name.c_str(), dir.c_str());
    return "";
  }
  return dir;
}

}  // namespace vgbench
