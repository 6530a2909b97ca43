// The tools' command lines, run as processes: --help answers on standard
// output with exit 0, and a wrong word is named on standard error with the
// usage and exit 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vgtest_env.h"

namespace {

struct Outcome {
  int rc = -1;
  std::string out, err;
};

std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class ToolCli : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("cli-");
    ASSERT_FALSE(home_.empty());
  }
  Outcome run(const std::string& tool, const std::string& args) {
    const std::string cmd = "cd '" + home_ + "' && ASAN_OPTIONS=detect_leaks=0 " + std::string(VG_BIN_DIR) + "/" +
                            tool + " " + args + " >out.txt 2>err.txt";
    const int rc = std::system(cmd.c_str());
    Outcome r;
    r.rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    r.out = read(home_ + "/out.txt");
    r.err = read(home_ + "/err.txt");
    return r;
  }
  std::string home_;
};

TEST_F(ToolCli, HelpAnswersOnStandardOutput) {
  struct Case {
    const char* tool;
    const char* words[3];  // words the help must hold
  } cases[] = {
      {"mkdrawing", {"usage: mkdrawing", "--short-text", "Exit status"}},
      {"vgmdltst", {"usage: vgmdltst", "--repair", "Exit status"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const Outcome r = run(c.tool, "--help");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    for (const char* word : c.words) EXPECT_NE(r.out.find(word), std::string::npos) << word;
  }
}

TEST_F(ToolCli, AWrongWordIsNamed) {
  struct Case {
    const char* tool;
    const char* args;
    const char* message;  // the first line on standard error
  } cases[] = {
      {"mkdrawing", "--dims bogus x.VGD",
       "mkdrawing: unknown --dims kind 'bogus' (one of 3015, 3019, 3021, 3020, 3016, short, radius, all, edits)"},
      {"mkdrawing", "--texts 9 x.VGD", "mkdrawing: --texts: '9' is not a language of 1 to 5"},
      {"mkdrawing", "--short-text x.VGD", "mkdrawing: --short-text needs --texts L"},
      {"mkdrawing", "--lines -3 x.VGD", "mkdrawing: --lines: '-3' is not a count of 0 to 50000000"},
      {"mkdrawing", "--name ABCDEFGHIJKLMNOPQRSTU x.VGD",
       "mkdrawing: --name: 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 characters"},
      {"mkdrawing", "--raster jpeg x.VGD",
       "mkdrawing: unknown --raster kind 'jpeg' (one of scanner, tiff, other, missing)"},
      {"mkdrawing", "--bogus x.VGD", "mkdrawing: unknown switch '--bogus'"},
      {"mkdrawing", "--dims", "mkdrawing: --dims needs a value"},
      {"mkdrawing", "", "mkdrawing: no output file given"},
      {"mkdrawing", "a.VGD b.VGD", "mkdrawing: more than one output file ('a.VGD', 'b.VGD')"},
      {"vgmdltst", "--level 9 x.VGD", "vgmdltst: --level: '9' is not a level of 0 to 6"},
      {"vgmdltst", "--errlev x x.VGD", "vgmdltst: --errlev: 'x' is not a whole number"},
      {"vgmdltst", "--bogus x.VGD", "vgmdltst: unknown switch '--bogus'"},
      {"vgmdltst", "--out n.VGD x.VGD", "vgmdltst: --out needs --repair"},
      {"vgmdltst", "--repair x.VGD --out", "vgmdltst: --out needs a value"},
      {"vgmdltst", "", "vgmdltst: no drawing given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    const Outcome r = run(c.tool, c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_NE(r.err.find("usage: "), std::string::npos);
  }
}

}  // namespace
