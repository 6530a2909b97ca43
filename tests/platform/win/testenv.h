// Test helpers for the platform layer: a fresh VG_HOME (and drive C) per
// test under VG_TEST_TMP, and running a piece of a test in a child process.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "vgtest_env.h"

namespace vgtest {

inline std::string make_temp_dir(const char* tag) {
  std::string dir = vgsupport::make_temp_dir(std::string(tag) + "-");
  EXPECT_FALSE(dir.empty());
  return dir;
}

// Sets VG_HOME to a fresh directory and clears the drive settings of the
// caller's environment (and its runtime folder, so that private folders go
// to TMPDIR), so that a test sees only what it sets up.
inline std::string fresh_home() {
  std::string home = make_temp_dir("vgw");
  setenv("VG_HOME", home.c_str(), 1);
  unsetenv("VG_CODEPAGE");
  unsetenv("XDG_RUNTIME_DIR");
  vgsupport::clear_drive_settings();
  return home;
}

// Runs fn in a forked child; returns its exit code (or 128 + signal).
inline int run_child(const std::function<int()>& fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int rc = 99;
    rc = fn();
    fflush(nullptr);
    _exit(rc);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary);
  f << data;
}

inline bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A copy of the module at `module` written to `path`, which needs a library
// that is not installed: its need of the C library (libc.so.6) names
// libc.so.9 instead, as a module built for another system, or one whose
// library was removed or upgraded, does.
inline void write_module_needing_a_missing_library(const std::string& module, const std::string& path) {
  std::string bytes = read_file(module);
  const std::string need("libc.so.6\0", 10);
  const size_t at = bytes.find(need);
  ASSERT_NE(at, std::string::npos) << module << " names no libc.so.6";
  bytes[at + 8] = '9';
  write_file(path, bytes);
}

}  // namespace vgtest
