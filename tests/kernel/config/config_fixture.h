// Test fixture of the configuration layer: a fresh VG_HOME (and so a fresh
// drive C and settings store) under VG_TEST_TMP for every test, extra
// drives on request, and a writer of system files with CR LF line ends.
#pragma once
#include "win/files.h"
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
    const char* base = std::getenv("VG_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0777);
    std::string templ = root + "/configXXXXXX";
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

 public:
  // Makes drive letter exist (as a directory under VG_HOME/drives).
  void add_drive(char letter) { mkdir((home_ + "/drives/" + letter).c_str(), 0777); }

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
