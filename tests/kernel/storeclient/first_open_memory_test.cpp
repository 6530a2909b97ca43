// Memory that runs out in a process's first opens of a drafting file through
// the kernel's entries: wherever it runs out (the kernel's start-up, the
// drawing store's module looked up and loaded for the first time, the
// store's calls, the drawing's load, the close), the open fails on memory
// ("out of memory in QDIMPORT_OpenDraftFile", no load status kept), or the
// close does, or nothing is lost; never a status that blames the drawing,
// its volume or the store.
//
// The sweep runs in a child forked from this process, which never opens a
// drawing itself: the child starts as a fresh process does, with neither
// the kernel started nor the store's module loaded. It opens and closes the
// drawing again and again, allocation n of each open and close made to fail
// (n = 1, 2, ...) until one runs whole. What a point completes stays done
// for the points after it (the start-up, the module's load), so the
// allocations after it come earlier in the next open: the sweep starts
// again from n = 1 whenever the start-up has completed or the store's module
// has been loaded, so that every allocation of each form of the open is
// failed once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "alloc_faults.h"
#include "com/combase.h"
#include "kzinit.h"
#include "qdimport.h"
#include "vgk_guard.h"
#include "vgtest_env.h"

namespace {

const std::string kBin = VG_BIN_DIR;

// Whether the kernel's start-up has completed in this process (noted by the
// wrapped vgk_startup_run below).
bool started_up = false;

}  // namespace

extern "C" {
int32_t __real_vgk_startup_run(_kz_convert* request);
int32_t __wrap_vgk_startup_run(_kz_convert* request) {
  const int32_t rc = __real_vgk_startup_run(request);
  if (rc == 1) started_up = true;
  return rc;
}
}

namespace {

// Runs body in a forked child; its exit status, or 128 + the signal that
// ended it. Under the leak checker, a child whose body ended well but left
// memory unreachable ends with 23.
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = 99;  // the body threw: the child must never go back into the test
    try {
      rc = body();
    } catch (...) {
    }
#if defined(__SANITIZE_ADDRESS__)
    // _exit skips the check the leak checker makes at a normal exit.
    if (rc == 0 && __lsan_do_recoverable_leak_check() != 0) rc = 23;
#endif
    _exit(rc);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

void write_text(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

// Whether the module at path is loaded in this process (asked without
// loading it).
bool loaded(const std::string& path) {
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// What one open and close came to, in words when it is wrong ("" when the
// open succeeded and the close too, or failed on memory and kept nothing
// that blames the drawing, its volume or the store).
std::string open_and_close(const std::string& path) {
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  const int32_t opened = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info);
  const int32_t closed = opened == 1 ? QDIMPORT_CloseDraftFile(mno) : 0;
  char fault[200] = "";
  const bool faulted = vgk_take_fault(fault, sizeof fault) == 1;
  int32_t rcode = 0, status = 0;
  const bool load_failed = QDIMPORT_GetLoadFailure(&rcode, &status) == 1;
  std::string wrong;
  if (opened != 1 && !faulted) wrong = "the open failed without a fault";
  if (faulted && std::string(fault) != "out of memory in QDIMPORT_OpenDraftFile" &&
      std::string(fault) != "out of memory in QDIMPORT_CloseDraftFile")
    wrong = std::string("the fault said \"") + fault + "\"";
  if (load_failed)
    wrong += (wrong.empty() ? "" : "; ") + ("load status " + std::to_string(rcode) + " (reader status " +
                                            std::to_string(status) + ") kept");
  if (closed != 0 && !faulted) wrong += (wrong.empty() ? "" : "; ") + std::string("the close failed without a fault");
  return wrong;
}

// A drawing of the sweep: its name and mkdrawing's arguments.
struct Drawing {
  const char* name;
  const char* args;
};

void PrintTo(const Drawing& d, std::ostream* os) { *os << d.name; }

class FirstOpens : public ::testing::TestWithParam<Drawing> {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    dir_ = vgsupport::make_temp_dir("firstopen.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/home'"), 0);
    // Registered by another process: this one never opens the settings
    // store, whose connection the child would otherwise inherit.
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/libPkLIO.so >/dev/null 2>&1"), 0);
    path_ = dir_ + "/D.VGD";
    ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + GetParam().args + " '" + path_ + "' >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }
  std::string dir_, path_;
};

}  // namespace

TEST_P(FirstOpens, EveryAllocationThatFailsIsSaidAsMemory) {
  const std::string module = kBin + "/libPkLIO.so";
  const std::string said = dir_ + "/said";
  const int rc = in_child([&] {
    if (CoInitialize(nullptr) != S_OK) return 2;
    if (loaded(module)) return 3;
    std::string wrong;
    int problems = 0;
    int64_t points = 0;
    bool module_seen = false, start_seen = false, whole = false;
    for (int64_t n = 1; !whole; ++n, ++points) {
      vgtest::fail_allocation(n);
      const std::string w = open_and_close(path_);
      whole = vgtest::allocation_fault_pending();
      vgtest::clear_allocation_fault();
      if (!w.empty() && ++problems <= 8) wrong += "allocation " + std::to_string(n) + ": " + w + "\n";
      // What the open completed is done for the next: sweep again from the
      // start of the open as it now runs.
      const bool module_now = loaded(module);
      if ((module_now && !module_seen) || (started_up && !start_seen)) n = 0;
      module_seen = module_now;
      start_seen = started_up;
    }
    if (!module_seen) wrong += "the store's module was never loaded\n";
    if (!start_seen) wrong += "the start-up never completed\n";
    write_text(said, std::to_string(points) + " points\n" + wrong +
                         (problems > 8 ? "... " + std::to_string(problems) + " in all\n" : ""));
    return 0;
  });
  EXPECT_EQ(rc, 0) << (rc == 23 ? "the sweep left memory unreachable (the leak checker's report is above)"
                                : "the sweep did not end normally");
  const std::string text = vgsupport::read_file(said);
  EXPECT_EQ(text.substr(text.find('\n') + 1), "") << text;
  RecordProperty("fault_points", text.substr(0, text.find(' ')));
}

// A drawing of texts (the fonts read by the start-up), and a little-endian
// drawing whose TIFF raster the open turns into a picture (its rows coded by
// the Group 4 coder, whose tables are made at its first use in a process).
INSTANTIATE_TEST_SUITE_P(Drawings, FirstOpens,
                         ::testing::Values(Drawing{"Texts", "--lines 2 --chars 20"},
                                           Drawing{"LittleEndianTiffRaster", "--little --raster tiff"}),
                         [](const ::testing::TestParamInfo<Drawing>& p) { return std::string(p.param.name); });
