// Test base of the start-up tests: a fresh VG_HOME with drive C inside it
// and no import switch set, so each test starts as a freshly loaded kernel.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class StartupEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string tmpl = root + "/startup.XXXXXX";
    char* made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    home_ = made;
    setenv("VG_HOME", home_.c_str(), 1);
    drive_c_ = home_ + "/drive_c";
    mkdir(drive_c_.c_str(), 0700);
    setenv("VG_DRIVE_C", drive_c_.c_str(), 1);
    for (const char* v : {"NOUSEVGSERVER", "VG_CWD", "DEV_VGSVPATH", "VG_CODEPAGE", "IDMDEBUG"}) unsetenv(v);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + home_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  // Host path of a path below drive C ("a/b").
  std::string c(const std::string& rel) const { return drive_c_ + "/" + rel; }
  static bool exists(const std::string& p) {
    struct stat st{};
    return stat(p.c_str(), &st) == 0;
  }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void spit(const std::string& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
  }
  std::string home_;
  std::string drive_c_;
};
