// Test fixture of the foundation's system services: a fresh VG_HOME (and so
// a fresh drive C) under VG_TEST_TMP for every test, and helpers that read
// and write the host files behind Windows-form paths.
#pragma once
#include "vgtest_env.h"
#include "win/paths.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>

class SysFixture : public testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("foundation");
    ASSERT_FALSE(home_.empty());
    vgsupport::add_drive(home_, 'C');
    vgsupport::clear_drive_settings();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  }

  // Host path of a Windows-form path.
  static std::string host(const char* path) {
    char out[4096];
    EXPECT_EQ(vgw_host_path(path, out, sizeof out), 0u) << path;
    return out;
  }
  static std::string read_bytes(const char* path) {
    std::ifstream in(host(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write_bytes(const char* path, const std::string& bytes) {
    std::ofstream out(host(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }

  std::string home_;
};
