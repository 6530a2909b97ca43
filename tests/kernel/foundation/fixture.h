// Test fixture of the foundation's system services: a fresh VG_HOME (and so
// a fresh drive C) under VG_TEST_TMP for every test, and helpers that read
// and write the host files behind Windows-form paths.
#pragma once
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
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0777);
    std::string templ = root + "/foundationXXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    home_ = templ;
    setenv("VG_HOME", home_.c_str(), 1);
    mkdir((home_ + "/drives").c_str(), 0777);
    mkdir((home_ + "/drives/C").c_str(), 0777);
    unsetenv("VG_CWD");
    for (char l = 'A'; l <= 'Z'; ++l) {
      const std::string var = std::string("VG_DRIVE_") + l;
      for (const char* suffix : {"", "_TYPE", "_FS", "_FREE", "_READONLY", "_LABEL"})
        unsetenv((var + suffix).c_str());
    }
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
