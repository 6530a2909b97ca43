// A host call that answers that memory ran out is said as memory, the
// machine's cause, with what to do: in the dump's last line and on standard
// error, naming the call, whichever code the host gave for it (E_OUTOFMEMORY
// or the Win32 memory error as an HRESULT); the summary names the call with
// "(out of memory)". A call that failed otherwise is named alone.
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
  const std::string memory =
      "out of memory (in the host call ImportProgress.GetCurrentDocument): free memory, or raise the process's "
      "address-space limit (ulimit -v)";
  struct Case {
    const char* hr;
    const char* named;
    const char* meaning;  // the summary's words for ImportFile's result
    bool out_of_memory;   // said as the machine's memory, with what to do
  } cases[] = {
      {"0x8007000E", "ImportProgress.GetCurrentDocument (out of memory)", "E_OUTOFMEMORY: out of memory", true},
      {"0x80070008", "ImportProgress.GetCurrentDocument (out of memory)", "ERROR_NOT_ENOUGH_MEMORY: out of memory",
       true},
      {"0x80070005", "ImportProgress.GetCurrentDocument", "E_ACCESSDENIED: access denied", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hr);
    EXPECT_EQ(vghost(std::string("import R.VGD --dump d.txt --fail ImportProgress.GetCurrentDocument=") + c.hr), 1)
        << said_;
    const std::string said = std::string("ImportFile returned ") + c.hr + "; failed host call " + c.named;
    EXPECT_EQ(vgsupport::read_file(dir_ + "/d.txt"), "RESULT - |\nFAILED 1 " + (c.out_of_memory ? memory : said) + "\n");
    EXPECT_NE(said_.find("failed host call: " + std::string(c.named) + "\n"), std::string::npos) << said_;
    EXPECT_NE(said_.find("was not imported by VORTAGRAPH: " + (c.out_of_memory ? memory + " (" + said + ")" : said) +
                         "\n"),
              std::string::npos)
        << said_;
    EXPECT_NE(said_.find(std::string("ImportFile returned ") + c.hr + " (" + c.meaning + ")\n"), std::string::npos)
        << said_;
  }
}
