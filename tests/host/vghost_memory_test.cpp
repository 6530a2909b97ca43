// A host call that answers that memory ran out is said as memory: the
// failed call is named with "(out of memory)" in the dump's last line, the
// summary and standard error, whichever code the host gave for it
// (E_OUTOFMEMORY or the Win32 memory error as an HRESULT); a call that
// failed otherwise is named alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "vgtest_env.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;

class VgHostMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghostmem");
    ASSERT_FALSE(dir_.empty());
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vghost("register '" + kBin + "/" + module + "'"), 0) << said_;
    ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin +
                                   "/mkdrawing' --raster scanner R.VGD >/dev/null 2>&1"),
              0);
  }

  // Runs vghost in the test folder; its exit code, standard output and
  // error in said_.
  int vghost(const std::string& args) {
    const std::string cmd = "cd '" + dir_ + "' && '" + kBin + "/vghost' " + args + " >'" + dir_ + "/said.txt' 2>&1";
    const int st = std::system(cmd.c_str());
    said_ = vgsupport::read_file(dir_ + "/said.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  std::string dir_, said_;
};

}  // namespace

TEST_F(VgHostMemory, AHostCallThatRanOutOfMemoryIsSaidAsMemory) {
  struct Case {
    const char* hr;
    const char* named;
    const char* meaning;  // the summary's words for ImportFile's result
  } cases[] = {
      {"0x8007000E", "ImportProgress.GetCurrentDocument (out of memory)", "E_OUTOFMEMORY: out of memory"},
      {"0x80070008", "ImportProgress.GetCurrentDocument (out of memory)", "ERROR_NOT_ENOUGH_MEMORY: out of memory"},
      {"0x80070005", "ImportProgress.GetCurrentDocument", "E_ACCESSDENIED: access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hr);
    EXPECT_EQ(vghost(std::string("import R.VGD --dump d.txt --fail ImportProgress.GetCurrentDocument=") + c.hr), 1)
        << said_;
    const std::string line = std::string("ImportFile returned ") + c.hr + "; failed host call " + c.named + "\n";
    EXPECT_EQ(vgsupport::read_file(dir_ + "/d.txt"), "RESULT - |\nFAILED 1 " + line);
    EXPECT_NE(said_.find("failed host call: " + std::string(c.named) + "\n"), std::string::npos) << said_;
    EXPECT_NE(said_.find("was not imported by VORTAGRAPH: " + line), std::string::npos) << said_;
    EXPECT_NE(said_.find(std::string("ImportFile returned ") + c.hr + " (" + c.meaning + ")\n"), std::string::npos)
        << said_;
  }
}
