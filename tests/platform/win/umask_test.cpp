// The files and folders the layer makes for itself and for its callers (the
// home's drive folders, named objects and their folders, the private
// folders of a home that cannot be written, the settings store, files and
// folders made through the calls) are usable by their owner whatever the
// umask of the process that made them: the owner's read, write and search
// bits are there, and the group and others get no bit the umask took. The
// system's own folders that an earlier run left without their owner's bits
// are mended. The user is a child process that drops to another uid (the
// tests run as root, which file modes do not stop).
#include "paths.h"

#include "crt.h"
#include "files.h"
#include "registry.h"
#include "sync.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testenv.h"
#include "two_users.h"

namespace {

using vgsupport::as_user;
using vgsupport::kUser;
using vgsupport::make_dir;
using vgsupport::Ran;

// What the user makes through the layer (run as the user): a folder and a
// file on drive C, read back; a named object; with `store`, a value of the
// settings store, read back. 0 when everything worked, else the step that
// failed.
int use_the_layer(bool store) {
  if (!CreateDirectoryA("C:\\D", nullptr)) return 10;
  HANDLE f = CreateFileA("C:\\D\\F.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 11;
  DWORD n = 0;
  const BOOL wrote = WriteFile(f, "made", 4, &n, nullptr);
  CloseHandle(f);
  if (!wrote || n != 4) return 12;
  f = CreateFileA("C:\\D\\F.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 13;
  char buf[8] = {};
  const BOOL read = ReadFile(f, buf, sizeof buf, &n, nullptr);
  CloseHandle(f);
  if (!read || std::string(buf, n) != "made") return 14;
  HANDLE m = CreateMutexA(nullptr, FALSE, "VGIMPORT_VGRAPH");
  if (m == nullptr) return 15;
  CloseHandle(m);
  if (!store) return 0;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Umask", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 16;
  const LSTATUS set = RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
  char value[8] = {};
  DWORD size = sizeof value;
  const LSTATUS got = RegQueryValueExA(key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (set != ERROR_SUCCESS) return 17;
  return got == ERROR_SUCCESS && std::string(value) == "x" ? 0 : 18;
}

// The entries of the user's below `dir` (not itself) whose mode lacks an owner's bit the
// system needs (read and write, and search for a folder) or gives the group
// or others a bit `mask` takes, each "path mode".
std::vector<std::string> g_faults;
mode_t g_mask;
int check_entry(const char* path, const struct stat* st, int, struct FTW* at) {
  if (at->level == 0 || st->st_uid != kUser || S_ISLNK(st->st_mode)) return 0;
  const mode_t owner = S_ISDIR(st->st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR;
  if ((st->st_mode & owner) != owner || (st->st_mode & 077 & g_mask) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st->st_mode & 07777));
    g_faults.push_back(std::string(path) + " " + mode);
  }
  return 0;
}
std::vector<std::string> faults_below(const std::string& dir, mode_t mask) {
  g_faults.clear();
  g_mask = mask;
  nftw(dir.c_str(), check_entry, 16, FTW_PHYS);
  return g_faults;
}

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A temporary folder shared with others and a home that is the user's
// (writable) or the system's (which the user cannot write: its drive C and
// named objects go to the private folder in the temporary folder).
class Umask : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    t_ = vgtest::make_temp_dir("umask");
    ASSERT_EQ(chmod(t_.c_str(), 0755), 0);
    tmp_ = t_ + "/tmp";
    home_ = t_ + "/home";
    ASSERT_TRUE(make_dir(tmp_, 0, 01777));
    vgsupport::clear_drive_settings();
    setenv("VG_HOME", home_.c_str(), 1);
    setenv("TMPDIR", tmp_.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
  }
  void TearDown() override {
    if (!t_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(t_));
    }
  }
  void fresh(bool writable_home) {
    ASSERT_TRUE(vgsupport::remove_tree(home_));
    ASSERT_TRUE(vgsupport::remove_tree(tmp_ + "/vortagraph-" + std::to_string(kUser)));
    ASSERT_TRUE(make_dir(home_, writable_home ? kUser : 0, 0755));
  }
  std::string t_, tmp_, home_;
};

// Under each umask that takes an owner's bit (and under one that takes
// all), in a home of the user's and in one the user cannot write, what the
// user makes works, and every file and folder made has its owner's bits
// and no bit for the group or others that the umask took.
TEST_F(Umask, WhatTheLayerMakesIsUsableWhateverTheUmask) {
  for (const bool writable_home : {true, false}) {
    for (const mode_t mask : {0444, 0222, 0111, 0777, 0077}) {
      SCOPED_TRACE(std::string(writable_home ? "home of the user's" : "home the user cannot write") + ", umask 0" +
                   std::to_string(mask >> 6) + std::to_string((mask >> 3) & 7) + std::to_string(mask & 7));
      fresh(writable_home);
      const Ran r = as_user(kUser, [&] {
        umask(mask);
        return use_the_layer(writable_home);
      });
      EXPECT_EQ(r.rc, 0) << r.out;
      EXPECT_EQ(r.out, "");
      const std::string made = writable_home ? home_ : tmp_;
      EXPECT_TRUE(exists(writable_home ? home_ + "/run/objects/.guard" : tmp_ + "/vortagraph-" + std::to_string(kUser)));
      if (writable_home) {
        EXPECT_TRUE(exists(home_ + "/registry.db"));
      }
      EXPECT_EQ(faults_below(made, mask), std::vector<std::string>{});
    }
  }
}

// Folders of the system's own that a run under a umask taking the owner's
// bits left (an earlier version made them so, 0300 or 0333) are mended by
// the next run, which then works: the named objects' folders and the
// private folders get their design's bits back; the home's drive folders
// get their owner's read and search bits and keep their write bits as they
// are (a home may be read-only on purpose).
TEST_F(Umask, FoldersAnEarlierRunLeftWithoutTheOwnersBitsAreMended) {
  const std::string top = tmp_ + "/vortagraph-" + std::to_string(kUser);
  for (const bool writable_home : {true, false}) {
    SCOPED_TRACE(writable_home ? "home of the user's" : "home the user cannot write");
    fresh(writable_home);
    const std::vector<std::pair<std::string, mode_t>> left =
        writable_home ? std::vector<std::pair<std::string, mode_t>>{{home_ + "/run", 0300},
                                                                     {home_ + "/run/objects", 0300},
                                                                     {home_ + "/drives", 0333},
                                                                     {home_ + "/drives/C", 0333}}
                      : std::vector<std::pair<std::string, mode_t>>{{top, 0300}};
    for (const auto& [path, mode] : left) ASSERT_TRUE(make_dir(path, kUser, mode)) << path;
    const Ran r = as_user(kUser, [&] {
      umask(022);
      return use_the_layer(false);
    });
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out, "");
    for (const auto& [path, mode] : left) EXPECT_EQ(mode_of(path), mode | (mode == 0300 ? 0400 : 0500)) << path;
  }
}

}  // namespace
