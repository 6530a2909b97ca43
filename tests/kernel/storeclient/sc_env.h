// Test base of the store client: a fresh VG_HOME (with drive C inside it)
// for every test, no network library configured and no local switch set,
// so each test starts from the state of a freshly loaded kernel.
#pragma once
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "storeclient.h"
#include "vgtest_env.h"
#include "test_paths.h"

class ScEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("storeclient.");
    ASSERT_FALSE(home_.empty());
    drive_c_ = vgsupport::make_drive_c(home_);
    for (const char* v : {"DEV_VGSVPATH", "NOUSEVGSERVER", "DEV_VGLOCALUID", "FAKE_VGTCP_REFUSE", "DEV_VGVOL"})
      unsetenv(v);
  }
  void TearDown() override {
    if (!vgsupport::remove_tree(home_)) ADD_FAILURE() << "cleanup";
  }
  // Names the stand-in network library's directory as VGSVPATH.
  static void use_fake_network(const std::string& suffix = "/") {
    setenv("DEV_VGSVPATH", (std::string(VG_TESTNET_DIR) + suffix).c_str(), 1);
  }
  std::string home_;
  std::string drive_c_;
};

// The test base connected to the local store for the whole test.
class ScLocalEnv : public ScEnv {
 protected:
  void SetUp() override {
    ScEnv::SetUp();
    ASSERT_EQ(C_dwg_socket(17), 0);
  }
  void TearDown() override {
    EXPECT_EQ(C_dwg_socket(18), 0);
    ScEnv::TearDown();
  }
};
