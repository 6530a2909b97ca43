// The order of what a tool says and what the kernel and the stand-ins say
// of their own ("QDIMPORT: ...", "named objects folder ... refused: ..."),
// with standard output and standard error on one terminal or one pipe: a
// failure's first line is the tool's, naming the cause, and the kernel's
// lines follow it; a run that ends whole says them at its end. Neither
// leaves a system file of the import's behind.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_run.h"
#include "test_paths.h"
#include "vgtest_env.h"

namespace {

enum class Channel { terminal, pipe };

// What a run showed, its lines in order (a terminal's "\r\n" as "\n").
struct Shown {
  int exit = -1;
  std::vector<std::string> lines;
  std::string text;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Runs `argv` in `dir` with standard output and standard error on one
// terminal or one pipe, subject to the files' access bits even as root
// when `obey_modes`: what it showed, its exit status in *exit.
Shown run(Channel channel, const std::vector<std::string>& argv, const std::string& dir, bool obey_modes) {
  Shown s;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int p[2] = {-1, -1}, master = -1;
  if (channel == Channel::pipe && pipe(p) != 0) return s;
  std::fflush(nullptr);
  const pid_t pid = channel == Channel::terminal ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
  if (pid == 0) {
    if (channel == Channel::pipe) {
      dup2(p[1], STDOUT_FILENO);
      dup2(p[1], STDERR_FILENO);
      close(p[0]);
      close(p[1]);
    }
    if ((!obey_modes || vgsupport::obey_file_modes().empty()) && chdir(dir.c_str()) == 0) execv(args[0], args.data());
    _exit(127);
  }
  if (pid < 0) return s;
  if (channel == Channel::pipe) {
    close(p[1]);
    master = p[0];
  }
  s.text = vgsupport::read_terminal(master);  // (any descriptor, read to its end)
  close(master);
  int status = -1;
  (void)waitpid(pid, &status, 0);
  for (size_t at; (at = s.text.find("\r\n")) != std::string::npos;) s.text.erase(at, 1);
  s.lines = lines_of(s.text);
  s.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return s;
}

bool starts(const std::string& line, const std::string& with) { return line.rfind(with, 0) == 0; }

// A line of the kernel's or the stand-ins' own.
bool kernel_line(const std::string& line) {
  for (const char* of : {"QDIMPORT: ", "KZ_Init_SysFile: ", "named objects folder ", "KERNEL: "})
    if (starts(line, of)) return true;
  return false;
}

enum class Fault {
  drive_c_read_only,  // VG_DRIVE_C_READONLY=1: the import's files cannot be made
  objects_refused,    // the home's folder of named objects is a link: no import mutex
  list_unreadable,    // the list of created system files has lost its owner's read bit
  kernel_fails,       // mkdrawing_kernel_line's kernel says a line and fails
};

struct Case {
  const char* name;
  Fault fault;
  std::vector<std::string> argv;  // the program in the build's bin folder, then its words
  int exit;
  std::string first;  // the start of the first line ($D the run's folder)
  std::string then;   // the start of a line of the tool's that follows the kernel's ("" none)
};

const Case kCases[] = {
    {"VghostWorkFiles", Fault::drive_c_read_only, {"vghost", "import", "S.VGD", "--quiet"}, 9,
     "vghost: $D/S.VGD was not imported by VORTAGRAPH: the import's work files could not be written: drive C is "
     "read-only",
     "parts: 0;"},
    {"VgmdltstWorkFiles", Fault::drive_c_read_only, {"vgmdltst", "--level", "5", "S.VGD"}, 2,
     "vgmdltst: cannot load S.VGD: the import's work files could not be written", ""},
    {"MkdrawingKernelFails", Fault::kernel_fails, {"mkdrawing_kernel_line", "X.VGD"}, 1,
     "mkdrawing: the model is not open", ""},
    {"VghostWhole", Fault::objects_refused, {"vghost", "import", "S.VGD", "--quiet"}, 0,
     "vghost: $D/S.VGD imported by VORTAGRAPH", ""},
    {"VgmdltstWhole", Fault::objects_refused, {"vgmdltst", "--level", "5", "S.VGD"}, 0, "TEST LEVEL 5", ""},
    // The import goes on without its system files, which it could not list:
    // vghost says the machine's cause and what to do; the integrity test,
    // which does not need them, is whole.
    {"VghostListUnreadable", Fault::list_unreadable, {"vghost", "import", "S.VGD", "--quiet"}, 1,
     "vghost: $D/S.VGD was not imported by VORTAGRAPH: a file of the system's own cannot be reached (read the list "
     "of created system files $D/drives/C/vgimport_temp/vgraph.own: Permission denied): give the user back its "
     "access",
     "parts: 1;"},
    {"VgmdltstListUnreadable", Fault::list_unreadable, {"vgmdltst", "--level", "5", "S.VGD"}, 0, "TEST LEVEL 5", ""},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class KernelLines : public ::testing::TestWithParam<std::tuple<Case, Channel>> {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("klines-");
    ASSERT_FALSE(dir_.empty());
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (const char* module : {"libPkLIO.so", "libVortagraph.so"})
      ASSERT_EQ(vgsupport::run_shell(bin("vghost") + " register " + bin(module) + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && " + bin("mkdrawing") + " S.VGD"), 0);
  }
  static std::string bin(const std::string& name) { return std::string(VG_BIN_DIR) + "/" + name; }
  std::string dir_;
};

TEST_P(KernelLines, FollowTheToolsFirstLine) {
  const auto& [c, channel] = GetParam();
  if (c.fault == Fault::drive_c_read_only) setenv("VG_DRIVE_C_READONLY", "1", 1);
  if (c.fault == Fault::objects_refused) {
    ASSERT_EQ(vgsupport::run_shell("mkdir '" + dir_ + "/elsewhere' && ln -s elsewhere '" + dir_ + "/run'"), 0);
  }
  const std::string list = dir_ + "/drives/C/vgimport_temp/vgraph.own";
  const std::string listed = "C:\\VGRAPH\\LEFT.SYS\r\n";  // a file an import that was killed made
  if (c.fault == Fault::list_unreadable) {
    ASSERT_EQ(vgsupport::run_shell("mkdir -p '" + dir_ + "/drives/C/vgimport_temp'"), 0);
    std::ofstream(list, std::ios::binary) << listed;
    ASSERT_EQ(chmod(list.c_str(), 0200), 0);
  }
  std::vector<std::string> argv = c.argv;
  argv[0] = bin(argv[0]);
  const Shown s = run(channel, argv, dir_, c.fault == Fault::list_unreadable);
  EXPECT_EQ(s.exit, c.exit) << s.text;
  std::string first = c.first;
  for (size_t at; (at = first.find("$D")) != std::string::npos;) first.replace(at, 2, dir_);
  ASSERT_FALSE(s.lines.empty()) << s.text;
  EXPECT_TRUE(starts(s.lines[0], first)) << s.text;
  size_t k = 0;
  while (k < s.lines.size() && !kernel_line(s.lines[k])) ++k;
  ASSERT_LT(k, s.lines.size()) << "no line of the kernel's own:\n" << s.text;
  if (!c.then.empty()) {
    size_t t = k;
    while (t < s.lines.size() && !starts(s.lines[t], c.then)) ++t;
    EXPECT_LT(t, s.lines.size()) << "no \"" << c.then << "\" after the kernel's lines:\n" << s.text;
  }
  // A run that ends whole says them at its end.
  if (c.exit == 0) {
    for (size_t i = k; i < s.lines.size(); ++i) EXPECT_TRUE(kernel_line(s.lines[i])) << s.lines[i] << "\n" << s.text;
  }
  // Nothing is left behind: no system file of the import's.
  struct stat st {};
  EXPECT_NE(stat((dir_ + "/drives/C/vgraph/vgraph5.sys").c_str(), &st), 0) << s.text;
  if (c.fault == Fault::list_unreadable) {
    ASSERT_EQ(chmod(list.c_str(), 0600), 0);
    EXPECT_EQ(vgsupport::read_file(list), listed);  // as it was
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachTool, KernelLines,
    ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(Channel::terminal, Channel::pipe)),
    [](const ::testing::TestParamInfo<std::tuple<Case, Channel>>& p) {
      return std::string(std::get<0>(p.param).name) +
             (std::get<1>(p.param) == Channel::terminal ? "OnATerminal" : "OnAPipe");
    });

}  // namespace
