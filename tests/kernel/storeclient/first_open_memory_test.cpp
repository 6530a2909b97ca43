// Memory that runs out in a process's first opens of a drafting file through
// the kernel's entries: wherever an allocation fails (the drawing store's
// module looked up and loaded for the first time, the store's calls, the
// drawing's load, its raster turned into a picture, the close), the open
// fails on memory ("out of memory in QDIMPORT_OpenDraftFile", no load status
// kept; or, where it ran out in an entry of the raster's code, "out of
// memory in writeG4" and the reader's status of memory, 200, with memory
// noted as the machine's fault), or the close does, or nothing is lost;
// never a status that blames
// the drawing, its volume or the store, and no memory is left unreachable.
//
// Every allocation of the open and close fails in turn (n = 1, 2, ... until
// one runs whole), in children forked from this process, which never opens a
// drawing itself: a child starts as a fresh process does. What an open
// completes stays done for the opens after it in its process (the kernel's
// start-up, the store's module, tables made at first use), so a child first
// brings itself to a checkpoint and sweeps from there:
//  - the open after the start-up: one open made to fail at the first
//    allocation after the start-up completed, so that the store's module is
//    first looked up inside the sweep (the start-up itself is swept by
//    test_importer_process); from there every allocation of the first
//    making of the drawing class's object (the module's look-up and load,
//    its class factory, the object) fails in turn;
//  - the open after the store's module was loaded: the same, at the first
//    allocation after the drawing class's object was first made.
// In the first object's sweep, a point that failed after the module's load
// leaves it loaded: the object's making is swept again from its start as it
// now runs, and a point whose fault costs the open nothing (the module then
// loaded and everything after it done) ends the child, the next going on
// from the point after it. The first object's sweep is a test of its own;
// the open after the module's load is cut into slices of its points, each a
// test of its own, whose children start fresh: a table made at first use
// (the Group 4 coder's) is met first by the points of its slice.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include "alloc_faults.h"
#include "child.h"
#include "com/combase.h"
#include "kzinit.h"
#include "qdimport.h"
#include "vgk_guard.h"
#include "vgtest_env.h"
#include "test_paths.h"
#include "win/machinefault.h"

struct IPkDwgC;

namespace {

const std::string kBin = VG_BIN_DIR;
const std::string kModule = kBin + "/libPkLIO.so";

// Where the next open stops, made to fail at its next allocation: after the
// start-up completed, or after the drawing class's object was made.
enum class Checkpoint { none, start_up, module };
Checkpoint checkpoint = Checkpoint::none;

// The allocation of the next making of the drawing class's object (the
// store's module looked up and loaded the first time) that fails (0: none),
// and whether that fault was made there.
int64_t fail_in_object = 0;
bool failed_in_object = false;

}  // namespace

extern "C" {
int32_t __real_vgk_startup_run(_kz_convert* request);
int32_t __wrap_vgk_startup_run(_kz_convert* request) {
  const int32_t rc = __real_vgk_startup_run(request);
  if (rc == 1 && checkpoint == Checkpoint::start_up) {
    checkpoint = Checkpoint::none;
    vgtest::fail_allocation(1);
  }
  return rc;
}
int32_t __real_C_com_AllocDwgCItf(IPkDwgC** pp);
int32_t __wrap_C_com_AllocDwgCItf(IPkDwgC** pp) {
  const int64_t nth = fail_in_object;
  fail_in_object = 0;
  if (nth > 0) vgtest::fail_allocation(nth);
  struct Disarm {  // an exception the fault threw goes on up
    bool armed;
    ~Disarm() {
      if (!armed) return;
      failed_in_object = !vgtest::allocation_fault_pending();
      vgtest::clear_allocation_fault();
    }
  } disarm{nth > 0};
  const int32_t rc = __real_C_com_AllocDwgCItf(pp);
  if (rc == 0 && checkpoint == Checkpoint::module) {
    checkpoint = Checkpoint::none;
    vgtest::fail_allocation(1);
  }
  return rc;
}
}

namespace {

constexpr int kLeaked = vgsupport::kChildLeaked;
int in_child(const std::function<int()>& body) { return vgsupport::in_child(body, true); }

void write_text(const std::string& path, const std::string& text) {
  if (std::FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
}

// Whether the store's module is loaded in this process (asked without
// loading it).
bool module_loaded() {
  void* h = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// One open and close with allocation n of them made to fail (0: none).
struct Point {
  bool made = false;  // the fault was made
  bool opened = false;
  std::string wrong;  // what was said that is not memory ("" when all is well)
};

Point open_and_close(const std::string& path, int64_t n) {
  Point p;
  vgtest::fail_allocation(n);
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  p.opened = QDIMPORT_OpenDraftFile(path.c_str(), &mno, &count, &info) == 1;
  const int32_t closed = p.opened ? QDIMPORT_CloseDraftFile(mno) : 0;
  p.made = n > 0 && !vgtest::allocation_fault_pending();
  vgtest::clear_allocation_fault();
  char fault[200] = "";
  const bool faulted = vgk_take_fault(fault, sizeof fault) == 1;
  int32_t rcode = 0, status = 0;
  const bool load_failed = QDIMPORT_GetLoadFailure(&rcode, &status) == 1;
  auto say = [&](const std::string& what) { p.wrong += (p.wrong.empty() ? "" : "; ") + what; };
  if (!p.opened && !faulted) say("the open failed without a fault");
  // (The raster's coder is an entry of its own: memory that ran out in it
  // fails the read with the reader's status of memory.)
  const bool in_coder = std::string(fault) == "out of memory in writeG4" || std::string(fault) == "out of memory in readG4";
  if (faulted && std::string(fault) != "out of memory in QDIMPORT_OpenDraftFile" &&
      std::string(fault) != "out of memory in QDIMPORT_CloseDraftFile" && !in_coder)
    say(std::string("the fault said \"") + fault + "\"");
  const bool said_as_memory = in_coder && rcode == 1015 && status == 200 &&
                              vgw_machine_fault(nullptr, 0) == VGW_MACHINE_MEMORY;
  if (load_failed && !said_as_memory)
    say("load status " + std::to_string(rcode) + " (reader status " + std::to_string(status) + ") kept");
  if (closed != 0 && !faulted) say("the close failed without a fault");
  return p;
}

// Brings a fresh process to a checkpoint: the open after the start-up, or
// after the store's module was loaded. "" when it got there, else why not.
std::string reach(Checkpoint to, const std::string& path) {
  if (module_loaded()) return "the store's module was loaded before the first open";
  checkpoint = Checkpoint::start_up;
  Point p = open_and_close(path, 0);
  if (checkpoint != Checkpoint::none || p.opened) return "the first open did not stop after the start-up";
  if (!p.wrong.empty()) return "the first open stopped after the start-up: " + p.wrong;
  if (module_loaded()) return "the store's module was loaded by the start-up";
  if (to == Checkpoint::module) {
    checkpoint = Checkpoint::module;
    p = open_and_close(path, 0);
    if (checkpoint != Checkpoint::none || p.opened) return "the second open did not stop after the module's load";
    if (!p.wrong.empty()) return "the second open stopped after the module's load: " + p.wrong;
    if (!module_loaded()) return "the store's module was not loaded";
  }
  return "";
}

// A drawing of the sweep: its name and mkdrawing's arguments.
struct Drawing {
  const char* name;
  const char* args;
};

// A sweep: a drawing, the checkpoint it starts from and, from the module's
// checkpoint, its slice of the open's points (slice of kSlices).
struct Sweep {
  Drawing drawing;
  Checkpoint from;
  int slice;
};
constexpr int kSlices = 8;

void PrintTo(const Sweep& s, std::ostream* os) { *os << s.drawing.name; }

class FirstOpens : public ::testing::TestWithParam<Sweep> {
 protected:
  void SetUp() override {
    vgsupport::clear_drive_settings();
    dir_ = vgsupport::make_temp_dir("firstopen.");
    ASSERT_FALSE(dir_.empty());
    setenv("VG_HOME", (dir_ + "/home").c_str(), 1);
    ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/home'"), 0);
    // Registered by another process: this one never opens the settings
    // store, whose connection a child would otherwise inherit.
    ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kModule + " >/dev/null 2>&1"), 0);
    path_ = dir_ + "/D.VGD";
    ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + std::string(GetParam().drawing.args) + " '" + path_ +
                                   "' >/dev/null 2>&1"),
              0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs body in a child; what it wrote to its report file.
  std::string child_report(const std::function<std::string()>& body) {
    const std::string report = dir_ + "/report";
    std::remove(report.c_str());
    const int rc = in_child([&] {
      if (CoInitialize(nullptr) != S_OK) return 2;
      write_text(report, body());
      return 0;
    });
    EXPECT_EQ(rc, 0) << (rc == kLeaked ? "a child left memory unreachable (the leak checker's report is above)"
                                       : "a child did not end normally");
    return vgsupport::read_file(report);
  }

  std::string dir_, path_;
};

}  // namespace

TEST_P(FirstOpens, EveryAllocationThatFailsIsSaidAsMemory) {
  const Sweep& sweep = GetParam();
  // The points of this sweep: from the module's checkpoint, a slice of the
  // allocations of its open and close, counted in a child.
  int64_t first = 1, last = 0;  // last 0: until an open runs whole
  if (sweep.from == Checkpoint::module) {
    const std::string counted = child_report([&] {
      const std::string why = reach(Checkpoint::module, path_);
      if (!why.empty()) return "0 " + why;
      const int64_t before = vgtest::allocation_count();
      const Point p = open_and_close(path_, 0);
      if (!p.opened || !p.wrong.empty()) return "0 the drawing does not open: " + p.wrong;
      return std::to_string(vgtest::allocation_count() - before);
    });
    const int64_t count = std::atoll(counted.c_str());
    ASSERT_GT(count, kSlices) << counted;
    first = 1 + count * sweep.slice / kSlices;
    if (sweep.slice + 1 < kSlices) last = count * (sweep.slice + 1) / kSlices;
  }

  // Each child sweeps from its checkpoint until the sweep ends (the slice's
  // last point, a point whose fault was not made), it finds 8 points wrong,
  // or, in the first object's sweep, an open runs whole with its fault made
  // (the next child goes on from the point after it).
  const bool object = sweep.from == Checkpoint::start_up;
  std::string wrong;
  int64_t points = 0;
  for (int64_t n = first; n != 0;) {
    const std::string report = child_report([&] {
      const std::string why = reach(sweep.from, path_);
      if (!why.empty()) return "0 0 " + why + "\n";
      std::string said;
      int problems = 0;
      int64_t swept = 0;
      bool loaded_before = module_loaded();
      for (int64_t k = n;; ++k) {
        fail_in_object = object ? k : 0;
        Point p = open_and_close(path_, object ? 0 : k);
        if (object) p.made = failed_in_object;
        ++swept;
        if (!p.wrong.empty() && ++problems <= 8) said += "allocation " + std::to_string(k) + ": " + p.wrong + "\n";
        if (!p.made || (last != 0 && k >= last) || problems >= 8) return "0 " + std::to_string(swept) + "\n" + said;
        if (p.opened && object) return std::to_string(k + 1) + " " + std::to_string(swept) + "\n" + said;
        // A point that failed after the module's load leaves it loaded: the
        // object's making is swept again from its start as it now runs.
        if (object && !loaded_before && module_loaded()) {
          loaded_before = true;
          k = 0;
        }
      }
    });
    std::istringstream words(report);
    int64_t swept = 0;
    words >> n >> swept;
    points += swept;
    wrong += report.substr(std::min(report.size(), report.find('\n') + 1));
    if (swept == 0) {
      ADD_FAILURE() << report;
      break;
    }
  }
  EXPECT_EQ(wrong, "");
  EXPECT_GT(points, 0);
  RecordProperty("fault_points", std::to_string(points));
}

namespace {

// The store's first object is swept with a drawing of texts; the open after
// the module's load with a little-endian drawing whose TIFF raster the open
// turns into a picture (its rows coded by the Group 4 coder, whose tables are
// made at its first use in a process). (The open of a drawing without a
// raster after the first is swept by test_importer_memory.)
constexpr Drawing kTexts{"Texts", "--lines 2 --chars 20"};
constexpr Drawing kTiff{"LittleEndianTiffRaster", "--little --raster tiff"};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Drawings, FirstOpens,
                         ::testing::Values(Sweep{kTexts, Checkpoint::start_up, 0}, Sweep{kTiff, Checkpoint::module, 0},
                                           Sweep{kTiff, Checkpoint::module, 1}, Sweep{kTiff, Checkpoint::module, 2},
                                           Sweep{kTiff, Checkpoint::module, 3}, Sweep{kTiff, Checkpoint::module, 4},
                                           Sweep{kTiff, Checkpoint::module, 5}, Sweep{kTiff, Checkpoint::module, 6},
                                           Sweep{kTiff, Checkpoint::module, 7}),
                         [](const ::testing::TestParamInfo<Sweep>& p) {
                           const Sweep& s = p.param;
                           return std::string(s.drawing.name) +
                                  (s.from == Checkpoint::start_up ? "_TheStoresFirstObject"
                                                                  : "_AfterTheModulesLoad_Slice" +
                                                                        std::to_string(s.slice + 1));
                         });
