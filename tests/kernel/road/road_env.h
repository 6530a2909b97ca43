// A private VG_HOME (drives, settings store, work files) for each test of
// the road, and the registration of the local store server through vghost.
#pragma once
#include "vgtest_env.h"
#include "test_paths.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

class RoadHome : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    dir_ = vgsupport::make_temp_dir("road.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/home' '" + dir_ + "/files'").c_str()), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs vghost with args; its exit status, its output in out_.
  int vghost(const std::string& args) {
    const std::string out = dir_ + "/vghost.txt";
    const int rc = std::system((std::string(VG_BIN_DIR) + "/vghost " + args + " >'" + out + "' 2>&1").c_str());
    out_ = read(out);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  void register_store() { ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libPkLIO.so"), 0) << out_; }
  // Writes the drawing `name` of the test's files with mkdrawing `args`.
  void mkdrawing(const std::string& args, const std::string& name) {
    ASSERT_EQ(std::system((std::string(VG_BIN_DIR) + "/mkdrawing " + args + " '" + file(name) + "' >/dev/null").c_str()),
              0)
        << args;
  }

  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string file(const std::string& name) const { return dir_ + "/files/" + name; }

  std::string dir_, out_;
};
