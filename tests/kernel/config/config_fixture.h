// Test fixture of the configuration layer: a fresh VG_HOME (and so a fresh
// drive C and settings store) under VG_TEST_TMP for every test, extra
// drives on request, and a writer of system files with CR LF line ends.
#pragma once
#include "win/files.h"
#include "vgtest_env.h"
#include "win/paths.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

class ConfigFixture : public testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("config");
    ASSERT_FALSE(home_.empty());
    vgsupport::add_drive(home_, 'C');
    vgsupport::clear_drive_settings();
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  }

 public:
  // Makes drive letter exist (as a directory under VG_HOME/drives).
  void add_drive(char letter) { vgsupport::add_drive(home_, letter); }

  static std::string host(const char* path) {
    char out[4096];
    EXPECT_EQ(vgw_host_path(path, out, sizeof out), 0u) << path;
    return out;
  }

  static void write_bytes(const char* path, const std::string& bytes) {
    std::ofstream out(host(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
  }

  // Writes lines with CR LF ends, creating the directory of the file.
  static void write_lines(const char* path, std::initializer_list<std::string> lines) {
    std::string dir(path);
    dir.resize(dir.rfind('\\'));
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    write_bytes(path, bytes);
  }

  std::string home_;
};
