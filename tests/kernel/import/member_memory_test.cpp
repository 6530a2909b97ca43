// An overlay member's look-up and hold when memory runs out. The import
// looks a member up by opening it once (vgw_open_folder_entry) and holds
// what it opened for the member's name (vgw_hold_entry): an allocation that
// fails while that descriptor is open (the name made for the hold, the
// hold's own) fails the open on memory ("out of memory in
// QDIMPORT_OpenDraftFile") and leaves no descriptor of the member open, and
// the hold answers ERROR_NOT_ENOUGH_MEMORY: no exception leaves that C
// entry.
//
// The program carries the allocation fault hook (alloc_faults.h) and puts
// wrappers in place of the two platform calls (the linker's --wrap): a
// fault is armed for the allocation right after the chosen look-up, or for
// the first allocation inside the hold. Each case runs in a child of its
// own, which opens the drawing once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "child.h"
#include "com/combase.h"
#include "qdimport.h"
#include "vgk_guard.h"
#include "vgtest_env.h"
#include "win/paths.h"
#include "test_paths.h"

namespace {

int g_fail_after_look_up = 0;  // the look-up after which the next allocation fails (0: none)
int g_look_ups = 0;
bool g_fail_in_hold = false;   // the next hold's first allocation fails
bool g_armed = false;          // the fault was armed
std::vector<DWORD> g_holds;    // what each hold answered

}  // namespace

extern "C" {
DWORD __real_vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd);
DWORD __wrap_vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd) {
  const DWORD e = __real_vgw_open_folder_entry(folder, name, out, outSize, fd);
  if (++g_look_ups == g_fail_after_look_up && e == 0) {
    vgtest::fail_allocation(1);
    g_armed = true;
  }
  return e;
}
DWORD __real_vgw_hold_entry(LPCSTR path, int fd);
DWORD __wrap_vgw_hold_entry(LPCSTR path, int fd) {
  if (g_fail_in_hold) {
    vgtest::fail_allocation(1);
    g_armed = true;
  }
  g_fail_in_hold = false;
  const DWORD e = __real_vgw_hold_entry(path, fd);
  g_holds.push_back(e);
  return e;
}
}

namespace {

const std::string kBin = VG_BIN_DIR;

// The descriptors of this process open on the file `path`.
int descriptors_of(const std::string& path) {
  int n = 0;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) == path) ++n;
  }
  return n;
}

class MemberMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    dir_ = vgsupport::make_temp_dir("membermem.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/home'"), 0);
    // Registered by another process: this one never opens the settings
    // store, whose connection a child would otherwise inherit.
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/libPkLIO.so >/dev/null 2>&1"), 0);
    ASSERT_EQ(vgsupport::run_shell("ASAN_OPTIONS=detect_leaks=0 " + kBin + "/mkdrawing --overlay 1 '" + dir_ +
                                   "/P.VGD' >/dev/null 2>&1"),
              0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // In a child: opens the parent with the fault armed as the globals say.
  // 0 when the open failed on memory with every descriptor of the member
  // closed once the holds are let go; else a code of what went wrong.
  int open_failing(int after_look_up, bool in_hold) {
    return vgsupport::in_child([&] {
      if (CoInitialize(nullptr) != S_OK) return 10;
      g_fail_after_look_up = after_look_up;
      g_fail_in_hold = in_hold;
      int32_t mno = 0, count = 0;
      drawinginfo info{};
      const bool opened = QDIMPORT_OpenDraftFile((dir_ + "/P.VGD").c_str(), &mno, &count, &info) == 1;
      const bool made = g_armed && !vgtest::allocation_fault_pending();
      vgtest::clear_allocation_fault();
      char fault[200] = "";
      const bool faulted = vgk_take_fault(fault, sizeof fault) == 1;
      if (opened) QDIMPORT_CloseDraftFile(mno);
      vgw_release_held_entries();
      if (!made) return 11;  // no look-up of that number, or no allocation after it
      if (in_hold && (g_holds.empty() || g_holds.front() != ERROR_NOT_ENOUGH_MEMORY)) return 12;
      if (descriptors_of(dir_ + "/P-1.VGD") != 0) return 13;
      if (opened || !faulted || std::string(fault) != "out of memory in QDIMPORT_OpenDraftFile") return 14;
      return 0;
    });
  }

  std::string dir_;
};

// What went wrong in a case, by open_failing's code.
std::string wrong(int rc) {
  switch (rc) {
    case 10: return "COM cannot start";
    case 12: return "the hold did not answer ERROR_NOT_ENOUGH_MEMORY";
    case 13: return "a descriptor of the member is left open";
    case 14: return "the open did not fail on memory";
    default: return "the child ended with " + std::to_string(rc);
  }
}

// The allocation after every look-up of the member (its file noted for the
// overlay table, then looked up for its load and held), and the first
// allocation inside the hold.
TEST_F(MemberMemory, AFailedAllocationWhileTheMemberIsOpenFailsTheOpenOnMemoryAndLeavesNothingOpen) {
  int look_ups = 0;
  for (int rc; (rc = open_failing(look_ups + 1, false)) != 11; ++look_ups) {
    EXPECT_EQ(rc, 0) << "after look-up " << look_ups + 1 << ": " << wrong(rc);
  }
  EXPECT_GE(look_ups, 2) << "the member is looked up for the overlay table and for its load";
  const int rc = open_failing(0, true);
  EXPECT_EQ(rc, 0) << "in the hold: " << wrong(rc);
}

}  // namespace
