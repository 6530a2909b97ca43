// vghost and vgmdltst under an address-space limit (ulimit -v), as batch
// systems and users set one: there malloc and mmap fail too, the dynamic
// loader's mappings and a thread's stack among them. At every limit a run
// ends with its whole output, or says out of memory with the exit status of
// out of memory (vghost 1, vgmdltst 2); never a damaged drawing, a file that
// is not a drafting file or cannot be read, a bare system error, or an
// abort. Below the least limit at which a run is whole, limits close to it
// (where the import's own work runs out) and far below it (where the
// modules' loads and the start-up run out) are tried. Whole or not, a run
// leaves no temporary beside its outputs and nothing in its $TMPDIR (a
// folder of its own): neither vghost's nor vgmdltst's private folders.
//
// The address sanitizer's shadow memory takes far more address space than
// any limit here: under it the tests skip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "leak_check.h"
#include "limited_run.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;

using vgsupport::Ended;

class AddressSpaceLimit : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(VGTEST_LEAK_CHECK)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    dir_ = vgsupport::fresh_home("aslimit.");
    ASSERT_FALSE(dir_.empty());
    tmp_ = dir_ + "/tmp";
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/" + module + " >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs program `args` (in the test folder) with an address space of
  // `kb` KiB at most (0: no limit) and a $TMPDIR of its own, empty before.
  Ended run(const std::vector<std::string>& args, int64_t kb) {
    vgsupport::remove_tree(tmp_);
    mkdir(tmp_.c_str(), 0700);
    return vgsupport::run_limited(args, dir_, {kb, 0}, {"TMPDIR=" + tmp_}, dir_ + "/said");
  }

  // What a run left behind that no run may leave: a temporary beside the
  // outputs (vghost's ".NAME.vghost-*", the private folder of vgmdltst's
  // save ".NAME.vgmdltst-*") or anything in its $TMPDIR (vghost's records,
  // vgmdltst's private folder of a raster's copy "vgmdltst-*"); "" none.
  std::string left_behind() const {
    for (const std::string& name : vgsupport::names_in(dir_))
      if (name.find(".vghost-") != std::string::npos || name.find(".vgmdltst-") != std::string::npos)
        return "leaves the temporary " + name;
    for (const std::string& name : vgsupport::names_in(tmp_)) return "leaves " + name + " in $TMPDIR";
    return "";
  }

  // Runs `args` under limits below the least at which `whole` says a run
  // is whole (found by halving between 4 and 128 MiB): every 40 KiB over the
  // 640 KiB below it, then every 500 KiB over 8,000 KiB; `judge` says
  // what is wrong with each end ("" nothing). The limits and what was wrong.
  std::string sweep(const std::vector<std::string>& args, const std::function<bool(const Ended&)>& whole,
                    const std::function<std::string(const Ended&)>& judge) {
    int64_t lo = 4096, hi = 128 * 1024;  // not whole at lo; whole at hi
    if (!whole(run(args, hi))) return "not whole at " + std::to_string(hi) + " KiB";
    while (hi - lo > 20) {
      const int64_t mid = (lo + hi) / 2;
      (whole(run(args, mid)) ? hi : lo) = mid;
    }
    std::string wrong;
    std::vector<int64_t> limits;
    for (int64_t below = 40; below <= 640; below += 40) limits.push_back(hi - below);
    for (int64_t below = 1000; below <= 8000 && hi - below > 4096; below += 500) limits.push_back(hi - below);
    for (const int64_t kb : limits) {
      const Ended e = run(args, kb);
      std::string why = left_behind();
      if (why.empty() && !whole(e)) why = judge(e);
      if (!why.empty())
        wrong += std::to_string(kb) + " KiB: exit " + std::to_string(e.exit) + ", " + why + ": " + e.err + e.out + "\n";
    }
    RecordProperty("whole_from_kib", std::to_string(hi));
    return wrong;
  }

  std::string dir_, tmp_;
};

bool holds(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// What is wrong with a failed run's words besides its exit status: a cause
// said that is not memory.
std::string blamed(const std::string& said) {
  for (const char* wrong : {"damaged", "not a drafting file", "cannot be read", "load status", "terminate called",
                            "Resource temporarily unavailable"})
    if (holds(said, wrong)) return std::string("says \"") + wrong + "\"";
  return "";
}

// The import of a drawing, its dump written, each drawing a test of its own.
class VghostImport : public AddressSpaceLimit, public ::testing::WithParamInterface<const char*> {};

TEST_P(VghostImport, EndsWholeOrSaysOutOfMemory) {
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + GetParam() + " '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  const std::vector<std::string> args = {kBin + "/vghost", "import", "S.VGD", "--dump", "d.txt"};
  const Ended sound = run(args, 0);
  ASSERT_EQ(sound.exit, 0) << sound.err;
  const std::string dump = vgsupport::read_file(dir_ + "/d.txt");
  const auto whole = [&](const Ended& e) { return e.exit == 0 && vgsupport::read_file(dir_ + "/d.txt") == dump; };
  EXPECT_EQ(sweep(args, whole,
                  [&](const Ended& e) -> std::string {
                    if (vgsupport::loader_refused(e)) return "";
                    if (e.exit != 1) return "not the exit status of out of memory";
                    if (!holds(e.err, "out of memory")) return "does not say out of memory";
                    return blamed(e.err + e.out);
                  }),
            "");
}

// (The raster drawings load the TIFF library and the libraries it needs at
// the raster's load: where their mappings run out, the run is memory too.)
INSTANTIATE_TEST_SUITE_P(Drawings, VghostImport,
                         ::testing::Values("", "--texts 5", "--little --raster tiff", "--raster scanner"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           const std::string kind = p.param;
                           return kind.empty()                  ? std::string("Sample")
                                  : kind == "--texts 5"         ? std::string("SampleWithTexts")
                                  : kind == "--raster scanner" ? std::string("ScannerRaster")
                                                                : std::string("LittleTiffRaster");
                         });

// The registration of a module in a settings store made anew (a home of
// its own for each run), each module a test of its own: registered, or
// out of memory said, never a store that cannot be opened or is damaged.
class VghostRegister : public AddressSpaceLimit, public ::testing::WithParamInterface<const char*> {};

TEST_P(VghostRegister, EndsRegisteredOrSaysOutOfMemory) {
  const std::string home = dir_ + "/fresh-home";
  const std::vector<std::string> args = {"/usr/bin/env", "VG_HOME=" + home, kBin + "/vghost", "register",
                                         kBin + "/" + GetParam()};
  const auto whole = [&](const Ended& e) {
    const bool registered = e.exit == 0 && holds(e.out, "vghost: registered ");
    vgsupport::remove_tree(home);  // the next run makes it anew
    return registered;
  };
  EXPECT_EQ(sweep(args, whole,
                  [&](const Ended& e) -> std::string {
                    if (vgsupport::loader_refused(e)) return "";
                    if (e.exit != 1) return "not the exit status of out of memory";
                    if (!holds(e.err, "out of memory")) return "does not say out of memory";
                    for (const char* wrong : {"damaged", "cannot be opened", "could not be written"})
                      if (holds(e.err, wrong)) return std::string("says \"") + wrong + "\"";
                    return blamed(e.err + e.out);
                  }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Modules, VghostRegister, ::testing::Values("libPkLIO.so", "libVortagraph.so"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "libPkLIO.so" ? "TheDrawingStore" : "TheImporter";
                         });

// The repair of a drawing and its save, each drawing a test of its own: a
// raster drawing's image is read from a copy in a private folder of
// $TMPDIR.
class VgmdltstRepair : public AddressSpaceLimit, public ::testing::WithParamInterface<const char*> {};

TEST_P(VgmdltstRepair, EndsWholeOrSaysOutOfMemory) {
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing " + GetParam() + " '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  const std::vector<std::string> args = {kBin + "/vgmdltst", "--repair", "--out", "R.VGD", "S.VGD"};
  const std::string saved = dir_ + "/R.VGD";
  const auto whole = [&](const Ended& e) {
    const bool made = e.exit == 0 && holds(e.err, "saved R.VGD") && access(saved.c_str(), F_OK) == 0;
    std::remove(saved.c_str());  // the next run makes it anew
    return made;
  };
  EXPECT_EQ(sweep(args, whole,
                  [&](const Ended& e) -> std::string {
                    if (vgsupport::loader_refused(e)) return "";
                    if (e.exit != 2) return "not the exit status of out of memory";
                    if (!holds(e.err, "out of memory")) return "does not say out of memory";
                    return blamed(e.err + e.out);
                  }),
            "");
}

INSTANTIATE_TEST_SUITE_P(Drawings, VgmdltstRepair, ::testing::Values("", "--little --raster tiff"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param).empty() ? "Sample" : "TiffRaster";
                         });

}  // namespace
