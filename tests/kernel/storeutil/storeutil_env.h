// Test base: a fresh VG_HOME and drive C under VG_TEST_TMP for every test,
// so that tests never touch the user's home and run in parallel.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class StoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0700);
    std::string tmpl = root + "/storeutil.XXXXXX";
    char* made = mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    home_ = made;
    setenv("VG_HOME", home_.c_str(), 1);
    std::string c = home_ + "/drive_c";
    mkdir(c.c_str(), 0700);
    setenv("VG_DRIVE_C", c.c_str(), 1);
    unsetenv("DEV_VERIFY");
    unsetenv("DEV_VGVOL");
    dir_ = home_ + "/work";
    mkdir(dir_.c_str(), 0700);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + home_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string home_;
  std::string dir_;
};
