// vghost and vgmdltst under an address-space limit (ulimit -v), as batch
// systems and users set one: there malloc and mmap fail too, the dynamic
// loader's mappings and a thread's stack among them. At every limit a run
// ends with its whole output, or says out of memory with the exit status of
// out of memory (vghost 1, vgmdltst 2); never a damaged drawing, a file that
// is not a drafting file or cannot be read, a bare system error, or an
// abort. Below the least limit at which a run is whole, limits close to it
// (where the import's own work runs out) and far below it (where the
// modules' loads and the start-up run out) are tried.
//
// The address sanitizer's shadow memory takes far more address space than
// any limit here: under it the tests skip.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "leak_check.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;

// How a run under a limit ended.
struct Ended {
  int exit = -1;  // 128 + the signal that ended it
  std::string out, err;
};

class AddressSpaceLimit : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(VGTEST_LEAK_CHECK)
    GTEST_SKIP() << "the address sanitizer's shadow memory does not fit under an address-space limit";
#endif
    dir_ = vgsupport::fresh_home("aslimit.");
    ASSERT_FALSE(dir_.empty());
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vgsupport::run_shell(kBin + "/vghost register " + kBin + "/" + module + " >/dev/null 2>&1"), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) vgsupport::remove_tree(dir_);
  }

  // Runs program `args` (in the test folder) with an address space of
  // `kb` KiB at most (0: no limit).
  Ended run(const std::vector<std::string>& args, int64_t kb) {
    const std::string out = dir_ + "/out.txt", err = dir_ + "/err.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || chdir(dir_.c_str()) != 0) _exit(126);
      const rlimit limit{rlim_t(kb) * 1024, rlim_t(kb) * 1024};
      if (kb > 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(126);
    }
    Ended ended;
    int st = 0;
    if (pid > 0 && waitpid(pid, &st, 0) == pid)
      ended.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    ended.out = vgsupport::read_file(out);
    ended.err = vgsupport::read_file(err);
    return ended;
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
      if (whole(e)) continue;
      if (const std::string why = judge(e); !why.empty())
        wrong += std::to_string(kb) + " KiB: exit " + std::to_string(e.exit) + ", " + why + ": " + e.err + e.out + "\n";
    }
    RecordProperty("whole_from_kib", std::to_string(hi));
    return wrong;
  }

  std::string dir_;
};

bool holds(const std::string& text, const char* words) { return text.find(words) != std::string::npos; }

// The dynamic loader itself could not map a library the program needs: it
// ends the program before it runs (exit 127), which no program can mend.
bool loader_refused(const Ended& e) { return e.exit == 127 && holds(e.err, "error while loading shared libraries"); }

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
                    if (loader_refused(e)) return "";
                    if (e.exit != 1) return "not the exit status of out of memory";
                    if (!holds(e.err, "out of memory")) return "does not say out of memory";
                    for (const std::string& name : vgsupport::names_in(dir_))
                      if (name.rfind(".d.txt.vghost-", 0) == 0) return "leaves the temporary " + name;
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

TEST_F(AddressSpaceLimit, VgmdltstRepairEndsWholeOrSaysOutOfMemory) {
  ASSERT_EQ(vgsupport::run_shell(kBin + "/mkdrawing '" + dir_ + "/S.VGD' >/dev/null 2>&1"), 0);
  const std::vector<std::string> args = {kBin + "/vgmdltst", "--repair", "--out", "R.VGD", "S.VGD"};
  const std::string saved = dir_ + "/R.VGD";
  const auto whole = [&](const Ended& e) {
    const bool made = e.exit == 0 && holds(e.err, "saved R.VGD") && access(saved.c_str(), F_OK) == 0;
    std::remove(saved.c_str());  // the next run makes it anew
    return made;
  };
  EXPECT_EQ(sweep(args, whole,
                  [&](const Ended& e) -> std::string {
                    if (loader_refused(e)) return "";
                    if (e.exit != 2) return "not the exit status of out of memory";
                    if (!holds(e.err, "out of memory")) return "does not say out of memory";
                    return blamed(e.err + e.out);
                  }),
            "");
}

}  // namespace
