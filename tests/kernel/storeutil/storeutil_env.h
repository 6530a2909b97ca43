// Test base: a fresh VG_HOME and drive C under VG_TEST_TMP for every test,
// so that tests never touch the user's home and run in parallel.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vgtest_env.h"

class StoreEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("storeutil.");
    ASSERT_FALSE(home_.empty());
    vgsupport::make_drive_c(home_);
    unsetenv("DEV_VERIFY");
    unsetenv("DEV_VGVOL");
    dir_ = home_ + "/work";
    mkdir(dir_.c_str(), 0700);
  }
  void TearDown() override {
    if (!vgsupport::remove_tree(home_)) ADD_FAILURE() << "cleanup";
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::string home_;
  std::string dir_;
};
