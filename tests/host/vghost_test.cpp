// vghost driven end to end with the test importer module (testimporter.cpp):
// registration through the host's registrar, the recorded dump of an
// import, the old-host and failing-call switches, the SVG; and the
// registrar's refusals of names that would reach other keys.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "com/combase.h"
#include "host/lmhost.h"
#include "child.h"
#include "host_part.h"
#include "leak_check.h"
#include "registrar.h"
#include "outcome.h"
#include "output.h"
#include "progress.h"
#include "printable.h"
#include "report.h"
#include "two_users.h"
#include "terminal_run.h"
#include "vgtest_env.h"
#include "win/registry.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;
// What every tool says to do when memory runs out.
const std::string kMemoryToDo = "free memory, or raise the process's address-space limit (ulimit -v)";

class VgHost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghost");
    ASSERT_FALSE(dir_.empty());
  }

  // Runs vghost with the arguments in the test folder; returns its exit
  // code, stdout+stderr in *out.
  int vghost(const std::string& args, std::string* out = nullptr) {
    std::string log = dir_ + "/out.txt";
    std::string cmd = "cd '" + dir_ + "' && '" + kBin + "/vghost' " + args + " >'" + log + "' 2>&1";
    int st = std::system(cmd.c_str());
    if (out) *out = slurp(log);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  // Runs vghost with its standard output and standard error apart.
  int vghost(const std::string& args, std::string* out, std::string* err) {
    std::string cmd =
        "cd '" + dir_ + "' && '" + kBin + "/vghost' " + args + " >'" + dir_ + "/o.txt' 2>'" + dir_ + "/e.txt'";
    int st = std::system(cmd.c_str());
    *out = slurp(dir_ + "/o.txt");
    *err = slurp(dir_ + "/e.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  static bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  // The store and the importer registered, and in a new folder `dwg` the
  // overlay A.VGD of `members` members written by mkdrawing, then the shell
  // command `then` run there.
  void overlay_in(const std::string& dwg, int members, const std::string& then) {
    std::string out;
    ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
    ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
    ASSERT_EQ(mkdir(dwg.c_str(), 0700), 0);
    ASSERT_EQ(vgsupport::run_shell("cd '" + dwg + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin +
                                   "/mkdrawing' --overlay " + std::to_string(members) + " A.VGD && " + then),
              0);
  }


  // The names of the test folder that start with a dot (the outputs'
  // temporaries), one a line.
  std::string temporaries() const {
    std::string r;
    if (DIR* d = opendir(dir_.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] == '.' && std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          r += std::string(e->d_name) + "\n";
      closedir(d);
    }
    return r;
  }

  static std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << text;
    return p;
  }

  void register_importer() {
    std::string out;
    ASSERT_EQ(vghost("register '" + kBin + "/libvgtestimp.so'", &out), 0) << out;
  }

  std::string dir_;
};

// Runs `body` in a child process of user and group 65534 (with no other
// groups); its result, false when the child did not end normally.
template <class Body>
bool as_another_user(Body body) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
      _exit(2);
    _exit(body() ? 0 : 1);
  }
  int st = 0;
  return waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// A folder every user may write in, inside a folder of the test's own that
// others may pass through but not list; removed with what it holds.
struct SharedFolder {
  std::string own, path;
  SharedFolder() {
    own = vgsupport::make_temp_dir("vghost-shared.");
    const std::string shared = own + "/shared";
    if (!own.empty() && chmod(own.c_str(), 0711) == 0 && mkdir(shared.c_str(), 0700) == 0 &&
        chmod(shared.c_str(), 0777) == 0)
      path = shared;
  }
  ~SharedFolder() {
    if (!own.empty()) vgsupport::remove_tree(own);
  }
};

const char* const kScript =
    "progress Importing DRAW1\n"
    "fraction 0\n"
    "part DRAW1\n"
    "view View\n"
    "seg 1 0 0.501960814 1 0 0 10 5.5\n"
    "seg 0 0 0 0 -1e-3 2 3 4\n"
    "ply 0 0.5 1 3 3 0 0 1.25 0.1 2 0\n"
    "endview\n"
    "view Hidden\n"  // made but never attached to the sheet
    "seg 1 1 1 0 0 0 1 1\n"
    "view View\n"
    "endview\n"
    "fraction 0.5\n"
    "endpart\n"
    "part DRAW2\n"
    "endpart\n"
    "fraction 1\n";

const char* const kDump =
    "PROGRESS Importing DRAW1\n"
    "FRACTION 0\n"
    "FRACTION 0.5\n"
    "PART DRAW1\n"
    "SHEET DRAW1\n"
    "VIEW View\n"
    "SEG 1 0 0.501960814 1 0 0 10 5.5\n"
    "SEG 0 0 0 0 -0.00100000005 2 3 4\n"
    "PLY 0 0.5 1 3 3 0 0 1.25 0.10000000000000001 2 0\n"
    "VIEW View\n"
    "PART DRAW2\n"
    "SHEET DRAW2\n"
    "FRACTION 1\n"
    "RESULT - |\n";

TEST_F(VgHost, HelpAndUsage) {
  std::string out, err;
  for (const char* h : {"--help", "-h"}) {
    EXPECT_EQ(vghost(h, &out, &err), 0) << h;
    for (const char* item : {"register MODULE", "import FILE", "--dump", "--svg", "VG_HOME", "VG_DRIVE_",
                             "VG_CODEPAGE", "before the first import"})
      EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
  }
  // Without arguments the same text is the usage error.
  EXPECT_EQ(vghost("", &out, &err), 2);
  EXPECT_NE(err.find("VG_CODEPAGE"), std::string::npos) << err;
  // A wrong or extra word is named.
  struct Extra {
    const char* args;
    const char* said;
  } extras[] = {
      {"import a.VGD b.VGD", "vghost: import takes one FILE: unexpected 'b.VGD'"},
      {"import a.VGD --quiet b.VGD", "vghost: import takes one FILE: unexpected 'b.VGD'"},
      {"register a.so b.so", "vghost: register takes one MODULE: unexpected 'b.so'"},
      {"register", "vghost: register needs MODULE"},
      {"import", "vghost: import needs FILE"},
  };
  for (const Extra& e : extras) {
    EXPECT_EQ(vghost(e.args, &out, &err), 2) << e.args;
    EXPECT_NE(err.find(e.said), std::string::npos) << e.args << "\n" << err;
    EXPECT_NE(err.find("usage: vghost register MODULE"), std::string::npos) << err;
  }
  // A request for help as the command or where a switch may stand is
  // answered, and nothing is done: no module loaded, no file imported.
  for (const char* args : {"-h import a.VGD", "import a.VGD --quiet --help", "register x.so -h",
                           "import a.VGD --svg-width 5 --help", "import a.VGD --dump d.txt -h", "bogus --help",
                           "import --help", "register -h", "import --quiet --help a.VGD", "import --dump d.txt -h"}) {
    EXPECT_EQ(vghost(args, &out, &err), 0) << args;
    EXPECT_EQ(out.rfind("usage: vghost register MODULE", 0), 0u) << args << "\n" << out;
    EXPECT_EQ(err, "") << args;
  }
  EXPECT_EQ(vghost("bogus x.VGD", &out, &err), 2);
  EXPECT_NE(err.find("vghost: unknown command 'bogus'"), std::string::npos) << err;
  EXPECT_EQ(vghost("import a.VGD --bogus", &out, &err), 2);
  EXPECT_NE(err.find("vghost: unknown switch '--bogus'"), std::string::npos) << err;
  for (const char* sw : {"--dump", "--svg", "--svg-width", "--fail"}) {
    EXPECT_EQ(vghost(std::string("import a.VGD ") + sw, &out, &err), 2) << sw;
    EXPECT_NE(err.find(std::string("vghost: switch '") + sw + "' needs a value"), std::string::npos) << err;
  }
  for (const char* w : {"0", "199", "20001", "wide", ""}) {
    EXPECT_EQ(vghost(std::string("import a.VGD --svg-width '") + w + "'", &out, &err), 2) << w;
    EXPECT_NE(err.find(std::string("bad --svg-width '") + w + "'"), std::string::npos) << err;
  }
  // The help lists every exit status.
  EXPECT_EQ(vghost("--help", &out, &err), 0);
  for (const char* item : {"--quiet", "--svg-width", "3  no such file", "4  a directory", "5  no permission",
                           "6  an empty file", "7  not a drafting file", "8  a damaged drawing", "9  the import's work",
                           "130  interrupted (Ctrl-C)"})
    EXPECT_NE(out.find(item), std::string::npos) << item << "\n" << out;
  // Exits 1 and 9 name every cause the table of docs/exit-statuses.md gives them, those
  // added since the help was first written too.
  const auto entry = [&out](const char* from, const char* to) {
    const size_t at = out.find(from), end = out.find(to, at);
    std::string words;  // its lines joined, one blank between words
    for (size_t k = at; at != std::string::npos && k < end && k < out.size(); ++k)
      if (!std::isspace(static_cast<unsigned char>(out[k])) || (!words.empty() && words.back() != ' '))
        words += std::isspace(static_cast<unsigned char>(out[k])) ? ' ' : out[k];
    return words;
  };
  const std::string one = entry("\n  1  ", "\n  2  "), nine = entry("\n  9  ", "\n  10 ");
  for (const char* cause : {"registration failed", "failing host call", "host too old", "memory failing",
                            "module or library that cannot be loaded", "a file of the system's own",
                            "name refused", "code page cannot hold", "longer than the drawing store holds",
                            "would open another file", "backslash", "blank before its extension",
                            "output that cannot be written", "a file the user may not write", "a link refused"})
    EXPECT_NE(one.find(cause), std::string::npos) << cause << "\n" << one;
  for (const char* cause : {"work files could not be written", "full disk", "quota", "ulimit -f", "read-only drive C",
                            "too many open files", "work file of the drawing's raster image", "1,000",
                            "module or library that cannot be loaded for too many open files"})
    EXPECT_NE(nine.find(cause), std::string::npos) << cause << "\n" << nine;
}

// A help word where a value belongs is that value: the run does what it
// says (or fails as it would for that value) and never answers with the
// usage and success.
TEST_F(VgHost, HelpWordsWhereAValueBelongsAreThatValue) {
  register_importer();
  const std::string file = write("d.VGT", kScript);
  std::string out, err;
  EXPECT_EQ(vghost("import '" + file + "' --dump -h --svg --help", &out, &err), 0) << err;  // (in the test folder)
  EXPECT_EQ(out.find("usage:"), std::string::npos) << out;
  EXPECT_NE(out.find("parts: 2;"), std::string::npos) << out;
  EXPECT_EQ(slurp(dir_ + "/-h"), kDump);
  EXPECT_NE(slurp(dir_ + "/--help").find("</svg>"), std::string::npos);
  struct Case {
    const char* args;
    int exit;
    std::string said;
  } cases[] = {
      {"import d.VGT --svg-width --help", 2, "vghost: bad --svg-width '--help'"},
      {"import d.VGT --fail -h", 2, "vghost: bad --fail -h"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vghost(c.args, &out, &err), c.exit) << c.args;
    EXPECT_EQ(out.find("usage: vghost register"), std::string::npos) << c.args << "\n" << out;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.args << "\n" << err;
  }
}

// Switches stand before or after FILE, and "--" ends them: the word after it
// is FILE (or MODULE) even when it begins with '-', and a word after that is
// a second FILE, never a switch nor a request for help. Before it, a word
// that begins with '-' is a switch.
TEST_F(VgHost, SwitchesStandBeforeOrAfterTheFileUntilADoubleDash) {
  register_importer();
  write("x.VGT", kScript);
  write("-x.VGT", kScript);
  struct Case {
    const char* args;
    int exit;
    std::string said;  // on standard error ("" nothing)
    bool dumped;       // d.txt is written
  } cases[] = {
      {"import --quiet x.VGT", 0, "", false},
      {"import --dump d.txt --quiet x.VGT", 0, "", true},
      {"import --svg-width 900 x.VGT --dump d.txt", 0, "", true},
      {"import -- -x.VGT", 0, "", false},
      {"import --dump d.txt -- -x.VGT", 0, "", true},
      {"import ./-x.VGT --dump d.txt --", 0, "", true},
      {"import -x.VGT", 2, "vghost: unknown switch '-x.VGT' (a FILE that begins with '-' goes after --)", false},
      {"import -- -h", 2, "vghost: no importer handles files without an extension", false},
      {"import -- -x.VGT -h", 2, "vghost: import takes one FILE: unexpected '-h'", false},
      {"import -- -x.VGT --dump d.txt", 2, "vghost: import takes one FILE: unexpected '--dump'", false},
      {"import ./-x.VGT --quiet -- --dump d.txt", 2, "vghost: import takes one FILE: unexpected '--dump'", false},
      {"import --quiet", 2, "vghost: import needs FILE", false},
      {"register -- -m.so", 1, "vghost: cannot load " + dir_ + "/-m.so: no such file", false},
      {"register -- -m.so -h", 2, "vghost: register takes one MODULE: unexpected '-h'", false},
      {"register --quiet m.so", 2, "vghost: unknown switch '--quiet'\n", false},
      {"register -m.so", 2, "vghost: unknown switch '-m.so' (a MODULE that begins with '-' goes after --)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::remove((dir_ + "/d.txt").c_str());
    std::string out, err;
    EXPECT_EQ(vghost(c.args, &out, &err), c.exit) << err;
    EXPECT_EQ(out.find("usage:"), std::string::npos) << out;
    if (c.said.empty()) {
      EXPECT_EQ(err, "");
      EXPECT_NE(out.find("parts: 2;"), std::string::npos) << out;
    } else {
      EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
    }
    EXPECT_EQ(exists(dir_ + "/d.txt"), c.dumped);
  }
}

TEST_F(VgHost, NoImporterForTheExtension) {
  std::string out, err;
  // Nothing registered: says so and how to register the modules.
  EXPECT_EQ(vghost("import '" + dir_ + "/x.VGD'", &out, &err), 2);
  EXPECT_NE(err.find("no importer handles \".VGD\": nothing is registered"), std::string::npos) << err;
  EXPECT_NE(err.find("/vghost register " + kBin + "/libPkLIO.so"), std::string::npos) << err;
  EXPECT_NE(err.find("/vghost register " + kBin + "/libVortagraph.so"), std::string::npos) << err;
  // Only the drawing store registered: the importer is named as missing.
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out, &err), 0) << err;
  EXPECT_EQ(vghost("import '" + dir_ + "/x.VGD'", &out, &err), 2);
  EXPECT_NE(err.find("no importer handles \".VGD\": no importer is registered in the settings store " + dir_ +
                     "/registry.db (only the local drawing store is); register the importer: " + kBin +
                     "/vghost register " + kBin + "/libVortagraph.so\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("nothing is registered"), std::string::npos) << err;
  register_importer();
  EXPECT_EQ(vghost("import '" + dir_ + "/x.VGD'", &out, &err), 2);  // registered for .VGT only
  EXPECT_NE(err.find("no importer handles \".VGD\""), std::string::npos) << err;
  EXPECT_EQ(err.find("nothing is registered"), std::string::npos) << err;
  EXPECT_EQ(vghost("import x", &out), 2);
  EXPECT_NE(out.find("no importer handles files without an extension (looked for \"\")"), std::string::npos) << out;
}

// White strokes (the drafting system's colour for a dark screen) are drawn
// black on the SVG's white page, and colours the page would hide (yellow,
// cyan) darker with their hue; the dump keeps the colour handed over.
TEST_F(VgHost, WhiteStrokesAreDrawnBlackOnTheWhitePage) {
  register_importer();
  std::string file = write("white.VGT",
                           "part W\nview View\nseg 1 1 1 0 0 0 10 0\nseg 1 0 0 0 0 1 10 1\n"
                           "seg 1 1 0 0 0 2 10 2\nseg 0 1 1 0 0 3 10 3\nendview\nendpart\n");
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/w.txt' --svg '" + dir_ + "/w.svg'", &out), 0) << out;
  const std::string svg = slurp(dir_ + "/w.svg");
  EXPECT_NE(svg.find("stroke=\"rgb(0,0,0)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"rgb(255,0,0)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"rgb(154,154,0)\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke=\"rgb(0,166,166)\""), std::string::npos) << svg;
  for (const char* hidden : {"rgb(255,255,255)", "rgb(255,255,0)", "rgb(0,255,255)"})
    EXPECT_EQ(svg.find(hidden), std::string::npos) << hidden << "\n" << svg;
  const std::string dump = slurp(dir_ + "/w.txt");
  EXPECT_NE(dump.find("SEG 1 1 1 0 0 0 10 0"), std::string::npos);
  EXPECT_NE(dump.find("SEG 1 1 0 0 0 2 10 2"), std::string::npos) << dump;
}

TEST_F(VgHost, DumpListsExactlyWhatWasHandedOver) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/d.txt' --svg '" + dir_ + "/d.svg'", &out), 0) << out;
  EXPECT_EQ(slurp(dir_ + "/d.txt"), kDump);
  EXPECT_NE(out.find("part 1 \"DRAW1\": 1 sheet(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("view \"View\": 2 segment(s), 1 polyline(s)"), std::string::npos) << out;
  EXPECT_NE(out.find("ImportFile returned 0x00000000"), std::string::npos) << out;
  std::string svg = slurp(dir_ + "/d.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"rgb(255,0,128)\""), std::string::npos);
  // Views are numbered in their captions; strokes and dashes are given in
  // the panel's drawing units (one pixel is 1/scale), not left to
  // "non-scaling" strokes that common viewers ignore.
  EXPECT_NE(svg.find("sheet &quot;DRAW1&quot; / view 1 &quot;View&quot;"), std::string::npos) << svg;
  EXPECT_NE(svg.find("sheet &quot;DRAW1&quot; / view 2 &quot;View&quot;"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("vector-effect"), std::string::npos);
  const size_t m = svg.find("matrix(");
  ASSERT_NE(m, std::string::npos);
  const double scale = std::strtod(svg.c_str() + m + 7, nullptr);
  ASSERT_GT(scale, 1.0);
  auto units = [&](double px) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", px / scale);
    return std::string(b);
  };
  EXPECT_NE(svg.find("stroke-width=\"" + units(1) + "\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("stroke-dasharray=\"" + units(8) + " " + units(4) + "\""), std::string::npos) << svg;  // type 1
  EXPECT_NE(svg.find("<polyline points=\"0,0 1.25,0.1 2,0\""), std::string::npos);
  EXPECT_EQ(svg.find("Hidden"), std::string::npos);
  // The extension is found without regard to case.
  std::string lower = write("draw2.vgt", "part P\nendpart\n");
  EXPECT_EQ(vghost("import '" + lower + "'", &out), 0) << out;
}

TEST_F(VgHost, FailingHostCallReturnsItsHresultToTheImporter) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  struct Case {
    const char* fail;
    const char* returned;
    const char* dump;  // nothing was added before the failure: no part
  } cases[] = {
      // (Memory is the machine's cause: said with what to do.)
      {"GeometryList.AddSegment#2=0x8007000E", "0x8007000E",
       "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"
       "FAILED 1 out of memory (in the host call GeometryList.AddSegment): free memory, or raise the process's "
       "address-space limit (ulimit -v)\n"},
      {"Document.CreateView=0x80004005", "0x80004005",
       "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"
       "FAILED 1 ImportFile returned 0x80004005; failed host call Document.CreateView\n"},
      {"ViewCollection.Add#2=0x80070057", "0x80070057",
       "PROGRESS Importing DRAW1\nFRACTION 0\nRESULT - |\n"
       "FAILED 1 ImportFile returned 0x80070057; failed host call ViewCollection.Add\n"},
      {"PartBuilder.AddPart=0x80004001", "0x80004001",
       "PROGRESS Importing DRAW1\nFRACTION 0\nFRACTION 0.5\nRESULT - |\n"
       "FAILED 1 ImportFile returned 0x80004001; failed host call PartBuilder.AddPart\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/f.txt' --fail " + c.fail, &out), 1) << c.fail;
    EXPECT_NE(out.find(std::string("ImportFile returned ") + c.returned), std::string::npos) << out;
    EXPECT_NE(out.find("failed host call: "), std::string::npos) << out;
    EXPECT_EQ(slurp(dir_ + "/f.txt"), c.dump) << c.fail;
  }
  // A reserved slot answers E_NOTIMPL.
  std::string res = write("res.VGT", "reserved\n");
  EXPECT_EQ(vghost("import '" + res + "'", &out), 1);
  EXPECT_NE(out.find("ImportFile returned 0x80004001"), std::string::npos) << out;
  EXPECT_NE(out.find("failed host call: Document.Reserved20"), std::string::npos) << out;
  // Bad switches are refused before anything runs.
  EXPECT_EQ(vghost("import '" + file + "' --fail Nothing.Here=1", &out), 2);
  EXPECT_EQ(vghost("import '" + file + "' --fail Part.SetName#0=0x80004005", &out), 2);
  EXPECT_EQ(vghost("import '" + file + "' --fail Part.SetName=zz", &out), 2);
}

TEST_F(VgHost, OldHostAndReportedFailures) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  std::string out;
  EXPECT_EQ(vghost("import '" + file + "' --old-host --dump '" + dir_ + "/o.txt'", &out), 1) << out;
  const std::string upgrade =
      "title \"Upgrade of Client required\", message \"The Client needs to support the QPX technology. Please "
      "upgrade to Lumetra Professional 2004 V2\", status 1";
  EXPECT_EQ(slurp(dir_ + "/o.txt"),
            "RESULT 1 Upgrade of Client required|The Client needs to support the QPX technology. Please upgrade "
            "to Lumetra Professional 2004 V2\nFAILED 1 " + upgrade + "\n");
  // The summary does not end on the call's result as if it had succeeded:
  // it says what the result means, the dump written, and that the run failed.
  EXPECT_NE(out.find("ImportFile returned 0x00000000 (S_OK: the call ran to its end; the importer reported the "
                     "failure above)\ndump: " + dir_ + "/o.txt\nFAILED (exit 1): " + upgrade + "\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(vghost("import '" + dir_ + "/missing.VGT' --dump '" + dir_ + "/m.txt'", &out), 3) << out;
  EXPECT_EQ(slurp(dir_ + "/m.txt"), "RESULT 1 Unable to open file|Unable to open file\nFAILED 3 no such file\n");
  EXPECT_NE(out.find("FAILED (exit 3): no such file\n"), std::string::npos) << out;
}

// A failed import says why on standard error in one line, claims no
// success and writes no SVG; the dump still records what the host got.
TEST_F(VgHost, FailedImportSaysWhyAndWritesNoSvg) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  struct Case {
    std::string args, why;
    int exit;
  } cases[] = {
      {"'" + dir_ + "/missing.VGT'",
       "no such file (title \"Unable to open file\", message \"Unable to open file\", status 1)", 3},
      {"'" + file + "' --fail GeometryList.AddSegment=0x8007000E",
       "out of memory (in the host call GeometryList.AddSegment): free memory, or raise the process's address-space "
       "limit (ulimit -v) (ImportFile returned 0x8007000E; failed host call GeometryList.AddSegment (out of memory))",
       1},
  };
  for (const Case& c : cases) {
    std::remove((dir_ + "/f.svg").c_str());
    std::string out, err;
    EXPECT_EQ(vghost("import " + c.args + " --svg '" + dir_ + "/f.svg' --dump '" + dir_ + "/f.txt'", &out, &err),
              c.exit);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("was not imported by VGTEST: " + c.why), std::string::npos) << err;
    EXPECT_EQ(out.find("imported by"), std::string::npos) << out;
    EXPECT_FALSE(exists(dir_ + "/f.svg")) << c.args;
    EXPECT_TRUE(exists(dir_ + "/f.txt")) << c.args;
  }
}

// A failed run removes the picture an earlier run of the drawing left, so
// that it is not taken for this run's; its dump and summary say it failed.
TEST_F(VgHost, FailedImportRemovesTheSvgOfAnEarlierRun) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  const std::string svg = dir_ + "/draw.svg", dump = dir_ + "/draw.txt";
  std::string out, err;
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + svg + "' --dump '" + dump + "'", &out, &err), 0) << err;
  ASSERT_TRUE(exists(svg));
  // The same drawing, now failing: the importer reports it.
  write("draw.VGT", "status 1\ntitle Unable to open file\nmessage Unable to open file\n");
  EXPECT_EQ(vghost("import '" + file + "' --svg '" + svg + "' --dump '" + dump + "'", &out, &err), 1) << err;
  EXPECT_FALSE(exists(svg));
  EXPECT_NE(out.find("SVG: " + svg + " removed (left by an earlier run)"), std::string::npos) << out;
  EXPECT_EQ(slurp(dump),
            "RESULT 1 Unable to open file|Unable to open file\n"
            "FAILED 1 title \"Unable to open file\", message \"Unable to open file\", status 1\n");
  // The file exists and can be read, and the test importer says no more:
  // no cause is made up.
  EXPECT_NE(err.find("was not imported by VGTEST: title \"Unable to open file\""), std::string::npos) << err;
  // A host call that fails removes it too.
  write("draw.VGT", kScript);
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + svg + "'", &out, &err), 0) << err;
  EXPECT_EQ(vghost("import '" + file + "' --svg '" + svg + "' --fail Part.CreateSheet=0x80004005", &out, &err), 1);
  EXPECT_FALSE(exists(svg));
  EXPECT_NE(out.find("FAILED (exit 1): ImportFile returned 0x80004005; failed host call Part.CreateSheet"),
            std::string::npos)
      << out;
}

// Outputs are written under a temporary name and renamed: the file that had
// the output's name is replaced, never written into (a second link to it
// keeps its old text), and no temporary is left.
TEST_F(VgHost, OutputsReplaceTheirFileWhole) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  const std::string dump = write("d.txt", "old dump\n"), svg = write("d.svg", "old svg\n");
  ASSERT_EQ(link(dump.c_str(), (dir_ + "/d.txt.link").c_str()), 0);
  ASSERT_EQ(link(svg.c_str(), (dir_ + "/d.svg.link").c_str()), 0);
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dump + "' --svg '" + svg + "'", &out), 0) << out;
  EXPECT_EQ(slurp(dump), kDump);
  EXPECT_NE(slurp(svg).find("</svg>"), std::string::npos);
  EXPECT_EQ(slurp(dir_ + "/d.txt.link"), "old dump\n");
  EXPECT_EQ(slurp(dir_ + "/d.svg.link"), "old svg\n");
  struct stat st {};
  ASSERT_EQ(stat(dump.c_str(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // as a file made by the name
  EXPECT_EQ(temporaries(), "");
  // A link stays a link, and the file it names is replaced; what is not a
  // plain file is written as it is.
  ASSERT_EQ(symlink((dir_ + "/d.txt").c_str(), (dir_ + "/to_d.txt").c_str()), 0);
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/to_d.txt' --svg /dev/null", &out), 0) << out;
  struct stat lst {};
  ASSERT_EQ(lstat((dir_ + "/to_d.txt").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(slurp(dump), kDump);
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(temporaries(), "");
  // A link to a file not there yet makes that file (through a link to a
  // link too); one into a missing folder fails as that folder would. The
  // links stay.
  ASSERT_EQ(symlink("new.txt", (dir_ + "/to_new.txt").c_str()), 0);
  ASSERT_EQ(symlink("to_new.txt", (dir_ + "/to_to_new.txt").c_str()), 0);
  ASSERT_EQ(symlink((dir_ + "/none/x.txt").c_str(), (dir_ + "/to_none.txt").c_str()), 0);
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/to_to_new.txt'", &out), 0) << out;
  EXPECT_EQ(slurp(dir_ + "/new.txt"), kDump);
  std::string err;
  EXPECT_EQ(vghost("import '" + file + "' --dump '" + dir_ + "/to_none.txt'", &out, &err), 1) << out;
  EXPECT_NE(err.find("cannot write " + dir_ + "/to_none.txt: No such file or directory"), std::string::npos) << err;
  for (const char* link : {"/to_new.txt", "/to_to_new.txt", "/to_none.txt"}) {
    ASSERT_EQ(lstat((dir_ + link).c_str(), &lst), 0) << link;
    EXPECT_TRUE(S_ISLNK(lst.st_mode)) << link;
  }
  EXPECT_EQ(temporaries(), "");
}

// Interrupted while writing a large dump: nothing is left under the dump's
// name (or the whole dump), and no temporary.
TEST_F(VgHost, InterruptedOutputsLeaveNoCutFile) {
  register_importer();
  std::string file = write("big.VGT", "part P\nview V\nsegs 400000\nendview\nendpart\n");
  const std::string dump = dir_ + "/big.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl((kBin + "/vghost").c_str(), "vghost", "import", file.c_str(), "--dump", dump.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Interrupt as soon as the dump appears, or its temporary (made before
  // the import) holds something.
  auto writing = [&] {
    if (DIR* d = opendir(dir_.c_str())) {
      bool any = false;
      while (dirent* e = readdir(d)) {
        struct stat st {};
        if (std::strncmp(e->d_name, ".big.txt.", 9) == 0 && stat((dir_ + "/" + e->d_name).c_str(), &st) == 0)
          any = any || st.st_size > 0;
      }
      closedir(d);
      return any;
    }
    return false;
  };
  bool seen = false;
  for (int i = 0; i < 60000 && !seen; ++i) {
    seen = exists(dump) || writing();
    if (!seen) usleep(500);
    int st = 0;
    if (!seen && waitpid(pid, &st, WNOHANG) == pid) FAIL() << "vghost ended before writing: " << st;
  }
  ASSERT_TRUE(seen);
  kill(pid, SIGINT);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  if (WIFSIGNALED(st)) {
    EXPECT_EQ(WTERMSIG(st), SIGINT);
    // Interrupted: no dump, or a whole one.
    if (exists(dump)) {
      const std::string d = slurp(dump);
      EXPECT_TRUE(d.size() >= 11 && d.compare(d.size() - 11, 11, "RESULT - |\n") == 0) << d.size();
    }
  } else {
    EXPECT_EQ(WEXITSTATUS(st), 0);  // done before the signal
    EXPECT_NE(slurp(dump).find("RESULT - |\n"), std::string::npos);
  }
  EXPECT_EQ(temporaries(), "");
}

// A reader of standard output that leaves before the dump is written
// (`vghost ... --dump - --svg s.svg | head -c1`) ends vghost as the pipe's
// signal ends any writer, saying nothing; the SVG's temporary goes with it.
TEST_F(VgHost, AReaderThatLeavesThePipeLeavesNoTemporary) {
  register_importer();
  const std::string file = write("big.VGT", "part P\nview V\nsegs 40000\nendview\nendpart\n");
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string svg = dir_ + "/s.svg";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    signal(SIGPIPE, SIG_DFL);
    execl((kBin + "/vghost").c_str(), "vghost", "import", file.c_str(), "--dump", "-", "--svg", svg.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  char first = 0;
  EXPECT_EQ(read(out[0], &first, 1), 1);
  close(out[0]);  // the reader leaves
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(err[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGPIPE) << st << " " << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(temporaries(), "");
  EXPECT_FALSE(exists(svg));
}

// Memory that runs out in vghost's own work fails the run, never aborts
// it: before the import (its arguments, the settings store, the importer's
// load) and after it (the outputs, the summary), the run says "out of
// memory" and ends with 1; each output is an earlier run's, left as it
// was, or this run's whole, and no temporary is left; once an output is
// written, the words say which outputs are this run's. (vghost_alloc_faults
// is vghost with the allocation fault hook; the test importer tells the
// allocations made up to the import's first and last script lines.) Each
// stretch is a test of its own, a bounded number of runs in each.
enum class OwnWork { BeforeTheImport, AfterTheImport };

class OutOfMemoryInItsOwnWorkFailsTheRun : public VgHost, public ::testing::WithParamInterface<OwnWork> {};

TEST_P(OutOfMemoryInItsOwnWorkFailsTheRun, Stretch) {
  register_importer();
  write("X.VGT", "allocations " + dir_ + "/before\npart P\nview V\nsegs 3\nendview\nendpart\nallocations " +
                     dir_ + "/after\n");
  // Runs the import, allocation `nth` of the process made to throw (0:
  // none), over outputs an earlier run left; its exit code, what it said
  // (standard output and error) in *said.
  auto run = [&](int64_t nth, std::string* said) {
    write("d.txt", "earlier dump\n");
    write("s.svg", "earlier svg\n");
    const std::string cmd = "cd '" + dir_ + "' && VGTEST_FAIL_ALLOCATION=" + std::to_string(nth) +
                            " VGTEST_ALLOCATIONS='" + dir_ + "/total' '" + kBin +
                            "/vghost_alloc_faults' import X.VGT --dump d.txt --svg s.svg >'" + dir_ + "/said.txt' 2>&1";
    const int st = std::system(cmd.c_str());
    *said = slurp(dir_ + "/said.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  };
  std::string said;
  ASSERT_EQ(run(0, &said), 0) << said;
  const std::string dump = slurp(dir_ + "/d.txt"), svg = slurp(dir_ + "/s.svg");
  const int64_t before = std::atoll(slurp(dir_ + "/before").c_str()), after = std::atoll(slurp(dir_ + "/after").c_str()),
                total = std::atoll(slurp(dir_ + "/total").c_str());
  ASSERT_TRUE(0 < before && before < after && after < total) << before << " " << after << " " << total;

  // Points spread over the stretch, its first and last allocation among them.
  const auto [from, to] = GetParam() == OwnWork::BeforeTheImport ? std::pair{int64_t(1), before}
                                                                 : std::pair{after + 1, total};
  std::vector<int64_t> points;
  for (int64_t n = from; n < to; n += std::max<int64_t>(1, (to - from) / 15)) points.push_back(n);
  points.push_back(to);
  int dump_alone = 0;  // the points where the dump was written and the SVG not
  for (const int64_t n : points) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    // (A read of the settings store answers memory as a status: where the
    // read is one the run can do without, the run goes on and ends whole.)
    const int rc = run(n, &said);
    if (rc == 0 && GetParam() == OwnWork::BeforeTheImport) {
      EXPECT_EQ(slurp(dir_ + "/d.txt"), dump);
      EXPECT_EQ(slurp(dir_ + "/s.svg"), svg);
      continue;
    }
    EXPECT_EQ(rc, 1) << said;
    EXPECT_NE(said.find("out of memory"), std::string::npos) << said;
    EXPECT_NE(said.find(kMemoryToDo), std::string::npos) << "what to do is not said: " << said;
    const std::string d = slurp(dir_ + "/d.txt"), v = slurp(dir_ + "/s.svg");
    // (A fault in a host call the importer makes before its script's first
    // line fails the import, whose dump is written whole with its FAILED
    // line.)
    const bool failed_import = d.rfind("RESULT - |\nFAILED 1 ImportFile returned 0x8007000E; failed host call ", 0) == 0 &&
                               d.find('\n', 11) == d.size() - 1;
    EXPECT_TRUE(d == "earlier dump\n" || d == dump || failed_import) << d;
    EXPECT_TRUE(v == "earlier svg\n" || v == svg) << v;
    EXPECT_EQ(temporaries(), "");
    // Once an output is written, the words say which are this run's.
    if (d == dump && v != svg) {
      ++dump_alone;
      EXPECT_NE(said.find("vghost: out of memory: " + kMemoryToDo +
                          "; the dump d.txt was written, the earlier s.svg left as it was\n"),
                std::string::npos)
          << said;
    } else if (d == dump && v == svg) {
      EXPECT_NE(said.find("vghost: out of memory: " + kMemoryToDo + "; the dump d.txt and the SVG s.svg were written"),
                std::string::npos)
          << said;
    }
  }
  if (GetParam() == OwnWork::AfterTheImport) {
    EXPECT_GT(dump_alone, 0) << "no point fell after the dump was written";
  }
}

INSTANTIATE_TEST_SUITE_P(VgHost, OutOfMemoryInItsOwnWorkFailsTheRun,
                         ::testing::Values(OwnWork::BeforeTheImport, OwnWork::AfterTheImport),
                         [](const ::testing::TestParamInfo<OwnWork>& p) {
                           return p.param == OwnWork::BeforeTheImport ? "BeforeTheImport" : "AfterTheImport";
                         });

// On a terminal, memory that runs out while the progress line is made ends
// the line, not the run: the import goes on (exit 0), or, when the fault
// falls in vghost's own work instead, says out of memory (exit 1); never an
// abort. (The faults are put where the line's thread makes it while the
// importer sleeps.)
TEST_F(VgHost, OutOfMemoryInTheProgressLineEndsOnlyTheLine) {
  register_importer();
  // A progress text too long to be kept without an allocation.
  write("S.VGT", "progress Importing a drawing of a long name\nallocations " + dir_ +
                     "/before\nsleep 300\npart P\nview V\nsegs 3\nendview\nendpart\n");
  // vghost with the fault at allocation `nth` (0: none) on a terminal; its
  // exit code, what the terminal showed in *shown.
  auto on_terminal = [&](int64_t nth, std::string* shown) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      const std::string cmd = "cd '" + dir_ + "' && VGTEST_FAIL_ALLOCATION=" + std::to_string(nth) + " exec '" +
                              kBin + "/vghost_alloc_faults' import S.VGT";
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    *shown = vgsupport::read_terminal(master);
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  };
  std::string shown;
  ASSERT_EQ(on_terminal(0, &shown), 0) << shown;
  const int64_t before = std::atoll(slurp(dir_ + "/before").c_str());
  ASSERT_GT(before, 0);
  for (int64_t n = before + 4; n <= before + 16; n += 2) {
    SCOPED_TRACE("allocation " + std::to_string(n));
    const int rc = on_terminal(n, &shown);
    EXPECT_TRUE(rc == 0 || (rc == 1 && shown.find("out of memory") != std::string::npos)) << rc << " " << shown;
  }
}

// On a terminal, standard error shows the progress the importer gives and,
// once the import takes more than a second, the views and records so far,
// on one line rewritten in place and cleared at the end; nothing with
// --quiet or when standard error is not a terminal.
TEST_F(VgHost, ProgressLineOnATerminalOnly) {
  register_importer();
  std::string file = write("slow.VGT",
                           "progress Importing SLOW\nfraction 0\npart P\nview V\nseg 1 0 0 0 0 0 1 1\n"
                           "ply 0 0 0 0 2 0 0 1 1\nwaitfile " + dir_ + "/gate\nendview\nendpart\nfraction 1\n");
  // The line after the first second (its seconds as many as have gone).
  const std::string counts = "\rImporting SLOW 0% - 1 view, 2 records handed over, ";
  auto shows_counts = [&](const std::string& shown) {
    for (size_t at = shown.find(counts); at != std::string::npos; at = shown.find(counts, at + 1)) {
      size_t end = at + counts.size();
      while (end < shown.size() && std::isdigit(static_cast<unsigned char>(shown[end]))) ++end;
      const std::string seconds = " s\033[K";
      if (end > at + counts.size() && shown.compare(end, seconds.size(), seconds) == 0) return true;
    }
    return false;
  };
  // vghost with its standard error on a terminal (a pty), standard output
  // in a file; what the terminal showed. The import goes on (the gate is
  // opened) once the terminal shows the counts, however long that takes.
  auto on_terminal = [&](const std::string& extra, int* rc) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      const int out = open((dir_ + "/pty_out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      const std::string cmd = "exec '" + kBin + "/vghost' import '" + file + "' " + extra;
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const std::string shown = vgsupport::read_terminal(master, [&](const std::string& so_far) {
      if (!exists(dir_ + "/gate") && shows_counts(so_far)) write("gate", "");
    });
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    *rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return shown;
  };
  int rc = -1;
  const std::string shown = on_terminal("", &rc);
  EXPECT_EQ(rc, 0) << shown;
  EXPECT_NE(shown.find("\rImporting SLOW 0%\033[K"), std::string::npos) << shown;
  EXPECT_TRUE(shows_counts(shown)) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;  // cleared at the end
  EXPECT_NE(slurp(dir_ + "/pty_out.txt").find("parts: 1;"), std::string::npos);  // the summary is apart

  ASSERT_TRUE(exists(dir_ + "/gate"));  // (open for the runs below)
  EXPECT_EQ(on_terminal("--quiet", &rc), "");
  EXPECT_EQ(rc, 0);
  std::string out, err;
  EXPECT_EQ(vghost("import '" + file + "'", &out, &err), 0);
  EXPECT_EQ(err, "");  // not a terminal

  // The line as it is made: nothing before anything arrives or a second has
  // gone, the fraction as a whole percentage.
  vghost::Recorder::Progress p;
  EXPECT_EQ(vghost::ProgressLine::line_of(p, std::chrono::milliseconds(900)), "");
  EXPECT_EQ(vghost::ProgressLine::line_of(p, std::chrono::milliseconds(2400)),
            "Importing - 0 views, 0 records handed over, 2 s");
  p.has_text = true;
  p.text = "Importing ";
  p.has_fraction = true;
  p.fraction = 0.333f;
  p.views = 12;
  p.records = 3456789;
  EXPECT_EQ(vghost::ProgressLine::line_of(p, std::chrono::milliseconds(10)), "Importing 33%");
  EXPECT_EQ(vghost::ProgressLine::line_of(p, std::chrono::milliseconds(10800)),
            "Importing 33% - 12 views, 3456789 records handed over, 11 s");
  // Cut to one row of the terminal, one column short, never inside a
  // character (a drawing's name in kanji: three bytes a character).
  const std::string name = "Importing \xe5\x9b\xb3\xe9\x9d\xa2";
  struct Cut {
    size_t columns;
    std::string shown;
  } cuts[] = {{0, name}, {1, name}, {17, name}, {16, "Importing \xe5\x9b\xb3"}, {14, "Importing \xe5\x9b\xb3"},
              {13, "Importing "}, {11, "Importing "}, {10, "Importing"}};
  for (const Cut& c : cuts) EXPECT_EQ(vghost::ProgressLine::fitted(name, c.columns), c.shown) << c.columns;
  // While the outputs are written: which one, and the share of the records.
  EXPECT_EQ(vghost::ProgressLine::writing_line_of("the SVG d.svg", 1, 3), "Writing the SVG d.svg 33%");
  EXPECT_EQ(vghost::ProgressLine::writing_line_of("the dump d\n.txt", 5, 4), "Writing the dump d?.txt 100%");
  EXPECT_EQ(vghost::ProgressLine::writing_line_of("the dump d.txt", 0, 0), "Writing the dump d.txt");
}

// With standard output on the terminal of the progress line too, a line
// the importer writes there meanwhile (here the test importer's, printed at
// once: vghost holds only the kernel's and the stand-ins' own lines) starts
// on a fresh row: the progress line is cleared before it, never written
// onto.
TEST_F(VgHost, WhatTheImportWritesOnTheTerminalStartsOnAFreshRow) {
  register_importer();
  const std::string said = "QDIMPORT: the import mutex cannot be taken: C:\\VGIMPORT_VGRAPH is held by process 1";
  const std::string file = write("slow.VGT", "progress Importing SLOW\nwaitfile " + dir_ + "/gate\nsay " + said +
                                                 "\npart P\nendpart\n");
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);  // standard output and error on it
  if (pid == 0) {
    const std::string cmd = "exec '" + kBin + "/vghost' import '" + file + "'";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // The import goes on once the terminal shows the progress line.
  const std::string line = "\rImporting SLOW\033[K";
  const std::string shown = vgsupport::read_terminal(master, [&](const std::string& so_far) {
    if (!exists(dir_ + "/gate") && so_far.find(line) != std::string::npos) write("gate", "");
  });
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << shown;
  const size_t first = shown.find(line), at = shown.find(said + "\r\n");
  ASSERT_NE(at, std::string::npos) << shown;
  ASSERT_LT(first, at) << shown;
  EXPECT_EQ(shown.substr(first, at - first), line + "\r\033[K") << shown;
  EXPECT_NE(shown.find("parts: 1;", at), std::string::npos) << shown;  // the summary after it
}

// The picture: every stroke inside its frame with a margin, an empty view a
// small frame saying so, captions with the view's number and scale, and a
// page that grows for a wide view of small details (or as wide as asked).
TEST_F(VgHost, SvgPanelsFitTheirStrokesWithAMargin) {
  register_importer();
  std::string file = write("pic.VGT",
                           "part P\nview Empty\nendview\nview V\nseg 1 0 0 0 0 0 100 50\nendview\n"
                           "view Wide\nseg 1 0 0 0 0 0 1000 1\nendview\nendpart\n");
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + dir_ + "/p.svg'", &out), 0) << out;
  const std::string svg = slurp(dir_ + "/p.svg");
  // The wide view at 3 pixels a unit: 3000 + 2 * (10 + 12) pixels.
  EXPECT_NE(svg.find("width=\"3044\""), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find("view 1 &quot;Empty&quot;</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">(empty)</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<rect x=\"10\" y=\"30.0\" width=\"120\" height=\"36.0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("view 2 &quot;V&quot;, scale 30 px per drawing unit</text>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("view 3 &quot;Wide&quot;, scale 3 px per drawing unit</text>"), std::string::npos) << svg;
  // View 2: its frame at x 10, y 96 (below the empty panel and its own
  // caption), 3024 wide, 50 * 30 + 2 * 12 high; its strokes 12 pixels inside.
  EXPECT_NE(svg.find("<rect x=\"10\" y=\"96.0\" width=\"3024\" height=\"1524.0\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("matrix(30 0 0 -30 22 1608)"), std::string::npos) << svg;
  // As wide as asked.
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + dir_ + "/p.svg' --svg-width 600", &out), 0) << out;
  EXPECT_NE(slurp(dir_ + "/p.svg").find("width=\"600\""), std::string::npos);
  // A view whose extent is beyond the largest double is still fitted (the
  // page as wide as it gets, the frame as tall as wide): no "inf" anywhere.
  file = write("far.VGT", "part P\nview V\nply 0 0 0 0 2 -1.5e308 -1.5e308 1.5e308 1.5e308\nendview\nendpart\n");
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + dir_ + "/p.svg'", &out), 0) << out;
  const std::string far = slurp(dir_ + "/p.svg");
  EXPECT_EQ(far.find("inf"), std::string::npos) << far;
  EXPECT_NE(far.find("<rect x=\"10\" y=\"30.0\" width=\"7980\" height=\"7980.0\""), std::string::npos) << far;
}

// A tall view is drawn at the readable scale (3 pixels per drawing unit),
// not squeezed into the page's height; a view still drawn below 1 pixel per
// drawing unit is named on standard error with the page width that makes it
// readable, which draws it so.
TEST_F(VgHost, TallViewsAreReadableAndUnreadableViewsAreNamed) {
  register_importer();
  struct Case {
    const char* view;   // a segment from (0, 0) to the view's far corner
    const char* width;  // --svg-width, "" for the default
    const char* scale;  // the caption's scale
    const char* said;   // standard error ("" nothing)
  } cases[] = {
      {"100 6000", "", "3", ""},
      {"15000 1", "", "0.53",
       "vghost: the SVG draws part 1 \"P\" / sheet \"P\" / view 1 \"V\" (15000 x 1 drawing units) at 0.53 px per "
       "drawing unit, too small to read; --svg-width 15044 draws it at 1\n"},
      {"15000 1", "15044", "1", ""},
      {"100 200000", "", "0.12",
       "vghost: the SVG draws part 1 \"P\" / sheet \"P\" / view 1 \"V\" (100 x 200000 drawing units) at 0.12 px "
       "per drawing unit, too small to read; --svg-width 20000 draws it at 3\n"},
      {"100 200000", "20000", "3", ""},
      {"1e6 1", "", "0.00796",
       "vghost: the SVG draws part 1 \"P\" / sheet \"P\" / view 1 \"V\" (1e+06 x 1 drawing units) at 0.00796 px per "
       "drawing unit, too small to read; no page width makes it readable (--svg-width 20000 draws it at 0.02)\n"},
  };
  for (const Case& c : cases) {
    const std::string file =
        write("v.VGT", std::string("part P\nview V\nseg 0 0 0 0 0 0 ") + c.view + "\nendview\nendpart\n");
    std::string out, err;
    ASSERT_EQ(vghost("import '" + file + "' --svg '" + dir_ + "/v.svg'" + (*c.width ? " --svg-width " : "") + c.width,
                     &out, &err),
              0)
        << c.view << " " << c.width << "\n" << err;
    const std::string svg = slurp(dir_ + "/v.svg");
    EXPECT_NE(svg.find(std::string(", scale ") + c.scale + " px per drawing unit</text>"), std::string::npos)
        << c.view << " " << c.width << "\n" << svg.substr(0, 600);
    EXPECT_EQ(err, c.said) << c.view << " " << c.width;
  }
  // The tall view's frame: 6000 units at 3 pixels, and 12 pixels of margin.
  const std::string file = write("v.VGT", "part P\nview V\nseg 0 0 0 0 0 0 100 6000\nendview\nendpart\n");
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --svg '" + dir_ + "/v.svg'", &out), 0) << out;
  EXPECT_NE(slurp(dir_ + "/v.svg").find("<rect x=\"10\" y=\"30.0\" width=\"780\" height=\"18024.0\""),
            std::string::npos);
}

// A rewritten output keeps the permissions and group of the user's own file
// it replaces (a dump made private stays private); another user's file (here
// root's, 0666 of a group the user is not in) gives no more than a new file
// of the user's gets: its bits within the umask's, the group a new file gets,
// never the replaced file's group's access handed to the user's own group.
TEST_F(VgHost, RewrittenOutputsKeepTheModeAndGroupOfTheFilesTheyReplace) {
  register_importer();
  const std::string file = write("draw.VGT", kScript);
  const std::string dump = write("d.txt", "private\n"), svg = write("d.svg", "shared\n");
  ASSERT_EQ(chmod(dump.c_str(), 0600), 0);
  ASSERT_EQ(chmod(svg.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(dump.c_str(), uid_t(-1), 12345), 0);
    ASSERT_EQ(chown(svg.c_str(), uid_t(-1), 23456), 0);
  }
  std::string out;
  ASSERT_EQ(vghost("import '" + file + "' --dump '" + dump + "' --svg '" + svg + "'", &out), 0) << out;
  struct stat st {};
  ASSERT_EQ(stat(dump.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  if (root) {
    EXPECT_EQ(st.st_gid, 12345u);
  }
  EXPECT_EQ(slurp(dump), kDump);
  ASSERT_EQ(stat(svg.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_gid, 23456u);
  }
  EXPECT_NE(slurp(svg).find("</svg>"), std::string::npos);
  EXPECT_EQ(temporaries(), "");
  if (!root) return;  // (the rest needs a second user)
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const std::string earlier = shared.path + "/out.txt";
  std::ofstream(earlier) << "earlier\n";
  ASSERT_EQ(chown(earlier.c_str(), 0, 12345), 0);
  ASSERT_EQ(chmod(earlier.c_str(), 0666), 0);
  EXPECT_TRUE(as_another_user([&] {
    vghost::PendingOutput output(earlier);
    std::FILE* f = output.open();
    return f && std::fputs("new\n", f) >= 0 && output.commit();
  }));
  ASSERT_EQ(stat(earlier.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(slurp(earlier), "new\n");
}

// A killed run leaves its outputs' temporaries; the next write of the same
// output removes them. A temporary still held by a running process, the
// temporaries of other outputs and files that only look like temporaries
// stay.
TEST_F(VgHost, TemporariesOfAKilledRunAreRemovedAtTheNextWrite) {
  register_importer();
  const std::string gate = dir_ + "/gate";
  const std::string file = write("held.VGT", "part P\nview V\nsegs 10\nendview\nendpart\nwaitfile " + gate + "\n");
  const std::string dump = dir_ + "/d.txt", svg = dir_ + "/d.svg";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl((kBin + "/vghost").c_str(), "vghost", "import", file.c_str(), "--dump", dump.c_str(), "--svg", svg.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Killed once both temporaries are there (made before the import, which
  // waits for the gate).
  auto both = [&] {
    const std::string t = temporaries();
    return t.find(".d.txt.") != std::string::npos && t.find(".d.svg.") != std::string::npos;
  };
  int st = 0;
  for (int i = 0; i < 60000 && !both() && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(2000);
  kill(pid, SIGKILL);
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(st)) << "vghost ended before it was killed: " << st;
  ASSERT_TRUE(both()) << temporaries();
  // Beside them: a running process's temporary (locked by this test), other
  // names.
  const std::string live = write(".d.txt.vghost-Live01", "running\n");
  const int held = open(live.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const std::vector<std::string> stay = {".d.txt.backup", ".d.txt.vghost-AB", ".d.txt.vghost-Live01",
                                         ".e.txt.vghost-AbC123"};
  for (const std::string& name : stay)
    if (name != ".d.txt.vghost-Live01") write(name, "kept\n");
  write("gate", "");
  std::string out;
  EXPECT_EQ(vghost("import '" + file + "' --dump '" + dump + "' --svg '" + svg + "'", &out), 0) << out;
  close(held);
  std::vector<std::string> left;
  std::istringstream names(temporaries());
  for (std::string name; std::getline(names, name);) left.push_back(name);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, stay);
  EXPECT_NE(slurp(dump).find("RESULT - |\n"), std::string::npos);
}

// Ctrl-C while the outputs are written: the progress line (which shows the
// writing) is cleared, one line says the run was interrupted and what
// became of the outputs (an earlier file under an output's name is left
// as it was, and said only where there is one), no summary is printed (it
// comes only once the outputs are written), no temporary stays, and the
// process ends by the signal (the shell shows 130). The output being
// written is a pipe that nobody reads: its writing stops when the pipe is
// full.
struct Interrupt {
  const char* name;
  bool svg_to_pipe;    // else the dump goes to the pipe
  bool earlier_svg;    // a file stands under the SVG's name (the dump's pipe then)
  const char* said;    // the last words, after "vghost: interrupted; " ({dump} and {svg}: the outputs' names)
};

const Interrupt kInterrupts[] = {
    {"InTheDumpWithAnEarlierSvg", false, true, "earlier outputs left as they were"},
    {"InTheDumpWithNoEarlierOutput", false, false, "nothing was written"},
    {"InTheSvgWithNoEarlierSvg", true, false, "the dump {dump} was written, the SVG {svg} not"},
};

void PrintTo(const Interrupt& c, std::ostream* os) { *os << c.name; }

class InterruptedWhileWriting : public VgHost, public ::testing::WithParamInterface<Interrupt> {};

TEST_P(InterruptedWhileWriting, SaysSoAndPrintsNoSummary) {
  const Interrupt& c = GetParam();
  register_importer();
  const std::string file =
      write("big.VGT", "progress Importing BIG\nfraction 0\npart P\nview V\nsegs 20000\nendview\nendpart\n");
  const std::string fifo = dir_ + "/out.fifo", summary = dir_ + "/summary.txt";
  const std::string dump = c.svg_to_pipe ? dir_ + "/d.txt" : fifo;
  const std::string svg = c.svg_to_pipe ? fifo : dir_ + "/d.svg";
  if (c.earlier_svg) write("d.svg", "earlier svg\n");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open(summary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    execl((kBin + "/vghost").c_str(), "vghost", "import", file.c_str(), "--dump", dump.c_str(), "--svg", svg.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Interrupted once the line shows the pipe's writing (or once a summary
  // came before the outputs).
  const std::string writing = (c.svg_to_pipe ? "Writing the SVG " : "Writing the dump ") + fifo;
  std::string shown;
  bool sent = false;
  char buf[4096];
  for (;;) {
    if (!sent && (shown.find(writing) != std::string::npos || !slurp(summary).empty())) {
      kill(pid, SIGINT);
      sent = true;
    }
    struct pollfd p {master, POLLIN, 0};
    if (poll(&p, 1, sent ? -1 : 50) <= 0) continue;
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) shown.append(buf, size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the child has gone
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(master);
  close(reader);
  ASSERT_TRUE(WIFSIGNALED(st)) << st << "\n" << shown;
  EXPECT_EQ(WTERMSIG(st), SIGINT);
  EXPECT_NE(shown.find(writing), std::string::npos) << shown;
  std::string said = c.said;
  for (const auto& [name, path] : {std::pair{"{dump}", dump}, std::pair{"{svg}", svg}})
    if (const size_t at = said.find(name); at != std::string::npos) said.replace(at, std::strlen(name), path);
  const std::string end = "\r\033[Kvghost: interrupted; " + said + "\r\n";
  EXPECT_TRUE(shown.size() >= end.size() && shown.compare(shown.size() - end.size(), end.size(), end) == 0) << shown;
  EXPECT_EQ(slurp(summary), "");
  if (c.earlier_svg) {
    EXPECT_EQ(slurp(svg), "earlier svg\n");
  } else if (!c.svg_to_pipe) {
    EXPECT_FALSE(exists(svg));
  }
  if (c.svg_to_pipe) {
    EXPECT_NE(slurp(dump).find("\nRESULT "), std::string::npos) << "the dump was written whole";
  }
  EXPECT_EQ(temporaries(), "");
}

INSTANTIATE_TEST_SUITE_P(VgHost, InterruptedWhileWriting, ::testing::ValuesIn(kInterrupts),
                         [](const ::testing::TestParamInfo<Interrupt>& i) { return std::string(i.param.name); });

// The names in a folder, the runs' logs left out, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names = vgsupport::names_in(dir);
  std::erase_if(names, [](const std::string& n) { return n == "o.txt" || n == "e.txt" || n == "out.txt"; });
  return names;
}

// An output that is the drawing or the other output, by any name or link
// (for names not there yet: one that comes to the same name), is refused
// before anything is done, with the two names said: the drawing and the
// folder stay as they were.
TEST_F(VgHost, AnOutputThatIsTheDrawingOrTheOtherOutputIsRefused) {
  register_importer();
  const std::string file = write("d.VGT", kScript);
  write("old.txt", "earlier\n");
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("d.VGT", (dir_ + "/link.VGT").c_str()), 0);
  ASSERT_EQ(link(file.c_str(), (dir_ + "/hard.VGT").c_str()), 0);
  ASSERT_EQ(symlink("sub/new.txt", (dir_ + "/dangling").c_str()), 0);
  const std::vector<std::string> before = names_in(dir_), sub_before = names_in(dir_ + "/sub");
  struct Case {
    std::string args, said;
  } cases[] = {
      {"--dump d.VGT", "--dump d.VGT is the same file as the drawing d.VGT"},
      {"--svg sub/../d.VGT", "--svg sub/../d.VGT is the same file as the drawing d.VGT"},
      {"--dump x.txt --svg link.VGT", "--svg link.VGT is the same file as the drawing d.VGT"},
      {"--dump hard.VGT", "--dump hard.VGT is the same file as the drawing d.VGT"},
      {"--dump old.txt --svg '" + dir_ + "/old.txt'", "--svg " + dir_ + "/old.txt is the same file as --dump old.txt"},
      {"--dump new.txt --svg ./new.txt", "--svg ./new.txt is the same file as --dump new.txt"},
      {"--dump dangling --svg sub/./new.txt", "--svg sub/./new.txt is the same file as --dump dangling"},
      {"--dump none/new.txt --svg none/../none/new.txt",
       "--svg none/../none/new.txt is the same file as --dump none/new.txt"},
  };
  std::string out, err;
  for (const Case& c : cases) {
    EXPECT_EQ(vghost("import d.VGT " + c.args, &out, &err), 2) << c.args << "\n" << err;
    EXPECT_EQ(err, "vghost: " + c.said + ": nothing was imported or written\n") << c.args;
    EXPECT_EQ(out, "") << c.args;
    EXPECT_EQ(slurp(file), kScript) << c.args;
    EXPECT_EQ(slurp(dir_ + "/old.txt"), "earlier\n") << c.args;
    EXPECT_EQ(names_in(dir_), before) << c.args;
    EXPECT_EQ(names_in(dir_ + "/sub"), sub_before) << c.args;
  }
  // Different files, and a device written twice where it is, are outputs.
  EXPECT_EQ(vghost("import d.VGT --dump sub/new.txt --svg new.txt", &out, &err), 0) << err;
  EXPECT_EQ(slurp(dir_ + "/sub/new.txt"), kDump);
  EXPECT_EQ(vghost("import d.VGT --dump /dev/null --svg /dev/null", &out, &err), 0) << err;
}

// A name in another process's descriptor folder (/proc/PID/fd/N, also
// through a link, or as a thread's /proc/PID/task/TID/fd/N) stands for that
// process's descriptor, not one vghost holds: it is refused, and the file
// the other process has open (here the test's own) keeps its bytes and
// inode.
TEST_F(VgHost, AnOutputNamingAnotherProcesssDescriptorIsRefused) {
  register_importer();
  write("draw.VGT", kScript);
  const std::string keep = write("keep.log", "the other process's log\n");
  struct stat before {};
  ASSERT_EQ(stat(keep.c_str(), &before), 0);
  const int held = open(keep.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string pid = std::to_string(getpid()), fd = std::to_string(held);
  const std::string named = "/proc/" + pid + "/fd/" + fd;
  ASSERT_EQ(symlink(named.c_str(), (dir_ + "/to-other").c_str()), 0);
  struct Case {
    std::string output, refused;
  } cases[] = {
      {named, named},
      {"to-other", named},
      {"/proc/" + pid + "/task/" + pid + "/fd/" + fd, "/proc/" + pid + "/task/" + pid + "/fd/" + fd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::string out, err;
    EXPECT_EQ(vghost("import draw.VGT --dump " + c.output, &out, &err), 1) << err;
    EXPECT_EQ(err, "vghost: cannot write " + c.output + ": " + c.refused + " names a descriptor of process " + pid +
                       ", not of this one: an output is written only through the process's own descriptors; "
                       "nothing was written\n");
    struct stat now {};
    ASSERT_EQ(stat(keep.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(slurp(keep), "the other process's log\n");
    EXPECT_EQ(temporaries(), "");
  }
  close(held);
}

// Every output is checked before the import: one that cannot be written
// (its folder is missing, which is said with what to do) fails the run
// before anything is imported or written, and the other output's earlier
// file is left as it was.
TEST_F(VgHost, OutputsAreCheckedBeforeTheImport) {
  register_importer();
  std::string file = write("draw.VGT", kScript);
  for (const char* sw : {"--svg", "--dump"}) {
    const std::string other = write("other.out", "earlier\n");
    const char* other_sw = std::string(sw) == "--svg" ? "--dump" : "--svg";
    std::string out, err;
    EXPECT_EQ(vghost("import '" + file + "' " + other_sw + " '" + other + "' " + sw + " '" + dir_ + "/none/x.out'",
                     &out, &err),
              1)
        << sw;
    EXPECT_EQ(err, "vghost: cannot write " + dir_ + "/none/x.out: No such file or directory: the folder " + dir_ +
                       "/none is not there; make it, or name a file in a folder that is\n")
        << sw;
    EXPECT_EQ(out, "") << sw;  // nothing imported: no summary
    EXPECT_EQ(slurp(other), "earlier\n") << sw;
    EXPECT_EQ(temporaries(), "");
  }
}

// A drawing of two parts and several views (an empty one, one made but never
// attached, every line type, white strokes, polylines with and without
// points, far-off and tall extents) gives the summary, dump and SVG it
// always gave, byte for byte, whichever outputs are asked for.
TEST_F(VgHost, ManyViewDrawingGivesItsExpectedOutputs) {
  register_importer();
  const std::string fixtures = std::string(VG_TEST_FIXTURES) + "/host/";
  const std::string file = write("multiview.VGT", slurp(fixtures + "multiview.VGT"));
  const std::string dump = slurp(fixtures + "multiview.dump.txt"), svg = slurp(fixtures + "multiview.svg");
  const std::string summary = slurp(fixtures + "multiview.summary.txt");
  ASSERT_FALSE(dump.empty() || svg.empty() || summary.empty());
  struct Case {
    bool dump, svg;
  } cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    std::remove((dir_ + "/m.txt").c_str());
    std::remove((dir_ + "/m.svg").c_str());
    std::string args = "import '" + file + "'";
    if (c.dump) args += " --dump '" + dir_ + "/m.txt'";
    if (c.svg) args += " --svg '" + dir_ + "/m.svg'";
    std::string out, err;
    ASSERT_EQ(vghost(args, &out, &err), 0) << args << "\n" << err;
    EXPECT_NE(out.find("\n" + summary + "ImportFile returned 0x00000000\n"), std::string::npos) << args << "\n" << out;
    EXPECT_EQ(exists(dir_ + "/m.txt"), c.dump);
    EXPECT_EQ(exists(dir_ + "/m.svg"), c.svg);
    if (c.dump) {
      EXPECT_TRUE(slurp(dir_ + "/m.txt") == dump) << args;
    }
    if (c.svg) {
      EXPECT_TRUE(slurp(dir_ + "/m.svg") == svg) << args;
    }
    EXPECT_EQ(temporaries(), "");
  }
}

// An output that cannot be written is one clear line on standard error and
// exit status 1; nothing is left under its name or as a temporary, and the
// summary does not claim it.
TEST_F(VgHost, OutputsThatCannotBeWrittenFailClearly) {
  register_importer();
  const std::string file = write("draw.VGT", kScript);
  write("plain", "a file, not a folder\n");
  struct Case {
    std::string path, why;
  } cases[] = {
      {"/dev/full", "No space left on device: /dev/full is a device that takes no more; name an output on a disk "
                    "with room, and run again"},
      {dir_ + "/plain/x.out", "Not a directory"},
  };
  for (const Case& c : cases)
    for (const char* sw : {"--dump", "--svg"}) {
      std::string out, err;
      EXPECT_EQ(vghost("import '" + file + "' " + sw + " '" + c.path + "'", &out, &err), 1) << sw << " " << c.path;
      EXPECT_EQ(err, "vghost: cannot write " + c.path + ": " + c.why + "\n") << sw;
      EXPECT_EQ(out.find("SVG: "), std::string::npos) << out;
      EXPECT_EQ(temporaries(), "");
    }
}

// Runs vghost with the arguments in a child whose files may grow to at
// most `file_limit` bytes (0: no limit); its exit status, and its peak
// resident size in KiB in *peak_kib.
int run_measured(const std::vector<std::string>& args, rlim_t file_limit, long* peak_kib, std::string* err) {
  const std::string err_file = err ? *err : "/dev/null";
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const int e = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null, 1);
    dup2(e >= 0 ? e : null, 2);
    if (file_limit) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl {file_limit, file_limit};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    std::vector<char*> argv;
    std::string bin = kBin + "/vghost";
    argv.push_back(bin.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  int st = 0;
  struct rusage ru {};
  if (wait4(pid, &st, 0, &ru) != pid) return -1;
  if (peak_kib) *peak_kib = ru.ru_maxrss;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// vghost's memory does not grow with the records it receives: 400,000
// segments (16 MB and more when held) peak within a few megabytes of 2,000,
// with the dump and the SVG written and without outputs. (A child's peak
// counts the test's own memory, copied at the fork: the test keeps it small
// and the same for both.)
TEST_F(VgHost, MemoryDoesNotGrowWithTheRecords) {
  register_importer();
  const std::string small = write("small.VGT", "part P\nview V\nsegs 2000\nendview\nendpart\n");
  const std::string large = write("large.VGT", "part P\nview V\nsegs 400000\nendview\nendpart\n");
  for (bool outputs : {true, false}) {
    long peak[2] = {0, 0};
    int i = 0;
    for (const std::string& f : {small, large}) {
      std::vector<std::string> args = {"import", f};
      if (outputs) args.insert(args.end(), {"--dump", dir_ + "/d.txt", "--svg", dir_ + "/d.svg"});
      ASSERT_EQ(run_measured(args, 0, &peak[i++], nullptr), 0) << f;
    }
    EXPECT_LT(peak[1] - peak[0], 8 * 1024) << (outputs ? "with" : "without") << " outputs: " << peak[0] << " KiB for "
                                           << "2,000 segments, " << peak[1] << " KiB for 400,000";
    if (outputs) {  // its end only: the test's own memory is part of every child's peak
      std::ifstream in(dir_ + "/d.txt");
      in.seekg(-41, std::ios::end);
      std::string end(41, '\0');
      in.read(end.data(), 41);
      EXPECT_EQ(end, "SEG 0 0 0 0 399999 0 400000 1\nRESULT - |\n");
    }
  }
}

// When the records received cannot be kept (the disk, here the file size
// limit, is full), the import fails on the host call that brought them and
// says why and where; the records kept before are all in the dump (those of
// the part attached before were partly written when the file stopped
// growing) and no SVG of the failed run is left: the earlier one is
// removed, which standard error says too, as for an output that cannot be
// written.
TEST_F(VgHost, RecordsThatCannotBeKeptFailTheImport) {
  register_importer();
  const std::string file = write("large.VGT",
                                 "part A\nview V\nsegs 3000\nendview\nendpart\n"
                                 "part B\nview V\nsegs 100000\nendview\nendpart\n");
  write("small.VGT", "part A\nview V\nsegs 1\nendview\nendpart\n");
  ASSERT_EQ(vghost("import small.VGT --svg d.svg"), 0);  // an earlier run's
  std::string err = dir_ + "/err.txt";
  EXPECT_EQ(run_measured({"import", file, "--dump", dir_ + "/d.txt", "--svg", dir_ + "/d.svg"}, 90000, nullptr, &err),
            1);
  err = slurp(err);
  const std::string said = "ImportFile returned 0x80004005; failed host call GeometryList.AddSegment";
  const std::string cause = "the records received could not be kept in a temporary file in " + dir_ +
                            ": File too large: the file would be larger than the process may make one, 90000 bytes "
                            "(its file size limit, ulimit -f); raise that limit (ulimit -f unlimited), and run again";
  EXPECT_EQ(err, "vghost: " + dir_ + "/large.VGT was not imported by VGTEST: " + cause + " (" + said +
                     ")\nvghost: the SVG " + dir_ + "/d.svg was not written, as the records could " +
                     "not be kept; the earlier " + dir_ + "/d.svg was removed (not this run's)\n");
  std::string dump = "PART A\nSHEET A\nVIEW V\n";
  for (int i = 0; i < 3000; ++i) dump += "SEG 0 0 0 0 " + std::to_string(i) + " 0 " + std::to_string(i + 1) + " 1\n";
  dump += "RESULT - |\nFAILED 1 " + cause + "\n";
  EXPECT_TRUE(slurp(dir_ + "/d.txt") == dump);
  EXPECT_FALSE(exists(dir_ + "/d.svg"));
  EXPECT_EQ(temporaries(), "");
}

// An output that cannot be written (here the file size limit stands for a
// full folder) is treated as the SVG of a failed run: the file an earlier
// run left under its name is removed, so that it is not taken for this
// run's, and standard error says so. The dump failing fails the run, so
// its SVG is not written either, and standard error says that its earlier
// file was removed too. A file there that is no output of vghost's (a
// user's notes) is no earlier run's: it stays as it was.
TEST_F(VgHost, OutputsThatCannotBeWrittenRemoveTheirEarlierFiles) {
  register_importer();
  // Records of 3,000 segments fit the limit, and so does their dump, but
  // not their SVG.
  const std::string segments = write("segs.VGT", "part P\nview V\nsegs 3000\nendview\nendpart\n");
  // A polyline of 4,000 points: its records and SVG fit, its dump (17
  // digits a coordinate) does not.
  std::string ply = "part P\nview V\nply 0 0 0 0 4000";
  for (int k = 0; k < 4000; ++k) ply += " " + std::to_string(k) + ".123456789 " + std::to_string(k) + ".987654321";
  const std::string points = write("ply.VGT", ply + "\nendview\nendpart\n");
  const std::string dump = dir_ + "/d.txt", svg = dir_ + "/d.svg";
  // What an earlier run left.
  write("draw.VGT", kScript);
  std::string out, err;
  ASSERT_EQ(vghost("import draw.VGT --dump d.txt --svg d.svg", &out, &err), 0) << err;
  const std::string earlier_dump = slurp(dump), earlier_svg = slurp(svg);
  const std::string notes = "PART of the user's notes\n", picture = "<svg>the user's picture</svg>\n";
  const std::string too_large = ": File too large: the file would be larger than the process may make one, 120000 "
                                "bytes (its file size limit, ulimit -f); raise that limit (ulimit -f unlimited), and "
                                "run again";
  struct Case {
    std::string file;
    bool dump_written, earlier;  // earlier: the files there are an earlier run's
    std::string said;
  } cases[] = {
      {segments, true, true,
       "vghost: cannot write " + svg + too_large + "; the earlier " + svg + " was removed (not this run's)\n"},
      {points, false, true,
       "vghost: cannot write " + dump + too_large + "; the earlier " + dump + " was removed (not this run's)\n" +
           "vghost: the SVG " + svg + " was not written, as the dump could not be; the earlier " + svg +
           " was removed (not this run's)\n"},
      {points, false, false, "vghost: cannot write " + dump + too_large + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.earlier ? ", an earlier run's files" : ", the user's files"));
    write("d.txt", c.earlier ? earlier_dump : notes);
    write("d.svg", c.earlier ? earlier_svg : picture);
    std::string said = dir_ + "/err.txt";
    EXPECT_EQ(run_measured({"import", c.file, "--dump", dump, "--svg", svg}, 120000, nullptr, &said), 1);
    EXPECT_EQ(slurp(said), c.said);
    if (c.dump_written) {
      EXPECT_NE(slurp(dump).find("RESULT - |\n"), std::string::npos);
    } else {
      EXPECT_EQ(exists(dump), !c.earlier);
    }
    EXPECT_EQ(exists(svg), !c.earlier);
    if (!c.earlier) {
      EXPECT_EQ(slurp(dump), notes);
      EXPECT_EQ(slurp(svg), picture);
    }
    EXPECT_EQ(temporaries(), "");
  }
}

// A failed run removes the file an earlier run left under the SVG's name
// only when it is an output of vghost's, an SVG or a dump as vghost writes
// them (of a run that succeeded or failed), and says so; any other file
// there (the user's notes, even in a dump's first and last words, an output
// the user edited, another program's picture, an output cut short) is no
// earlier run's: it stays as it was, and nothing says it was removed.
TEST_F(VgHost, AFailedRunRemovesOnlyAnOutputOfItsOwn) {
  register_importer();
  write("draw.VGT", kScript);
  std::string out, err;
  ASSERT_EQ(vghost("import draw.VGT --dump d.txt --svg d.svg", &out, &err), 0) << err;
  const std::string dump = slurp(dir_ + "/d.txt"), svg = slurp(dir_ + "/d.svg");
  ASSERT_EQ(vghost("import missing.VGT --dump f.txt", &out, &err), 3) << err;
  const std::string failed = slurp(dir_ + "/f.txt");
  const std::string other_svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
      "height=\"10\">\n<circle r=\"4\"/>\n</svg>\n";
  struct Case {
    const char* what;
    std::string earlier;
    bool removed;
  } cases[] = {
      {"an SVG of vghost's", svg, true},
      {"a dump of vghost's", dump, true},
      {"a failed run's dump", failed, true},
      {"the user's notes", "PART of the notes\nRESULT of the week: good\nto do\n", false},
      {"the user's minutes", "PART 1 of the minutes\nwe agreed\nRESULT pending\n", false},
      {"a dump the user added a note to", dump.substr(0, dump.find('\n') + 1) + "checked\n" +
                                              dump.substr(dump.find('\n') + 1), false},
      {"an SVG the user added a comment to", svg.substr(0, svg.rfind("</svg>")) + "<!-- checked -->\n</svg>\n",
       false},
      {"another program's SVG", other_svg, false},
      {"an SVG cut short", svg.substr(0, svg.size() - 7), false},
      {"a dump without its last line", dump.substr(0, dump.rfind("RESULT")), false},
      {"a FAILED line alone", "FAILED 3 no such file\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("e.svg", c.earlier);
    EXPECT_EQ(vghost("import missing.VGT --svg e.svg", &out, &err), 3) << err;
    EXPECT_EQ(exists(dir_ + "/e.svg"), !c.removed);
    EXPECT_EQ(out.find("SVG: e.svg removed (left by an earlier run)") != std::string::npos, c.removed) << out;
    if (!c.removed) {
      EXPECT_TRUE(slurp(dir_ + "/e.svg") == c.earlier);
    }
  }
}

// A module that cannot be registered is said in words: no such file, a
// folder, a file that is not a module.
TEST_F(VgHost, RegisterSaysWhyAModuleCannotBeLoaded) {
  const std::string text = write("notes.so", "not a module\n");
  mkdir((dir_ + "/folder.so").c_str(), 0755);
  struct Case {
    std::string module, said;
  } cases[] = {
      {dir_ + "/missing.so", "vghost: cannot load " + dir_ + "/missing.so: no such file\n"},
      {dir_ + "/folder.so", "vghost: cannot load " + dir_ + "/folder.so: a directory, not a module\n"},
      {text, "vghost: cannot load " + text + ": not a module this system can load, or a library it needs is missing"},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(vghost("register '" + c.module + "'", &out, &err), 1) << c.module;
    EXPECT_EQ(err.rfind(c.said, 0), 0u) << err;
    EXPECT_EQ(err.find("error 126"), std::string::npos) << err;
  }
}

// Why the import's work files could not be written: a full disk, drive C
// set read-only, or a folder of their path this user cannot write.
// Text from a drawing printed as it is would break the dump's lines or
// reach a terminal as escapes: control bytes are '?', and on a terminal so
// are bytes that are not UTF-8 and the C1 controls.
TEST(HostPrintable, ControlBytesAndOnATerminalBadUtf8AreReplaced) {
  struct Case {
    std::string text, in_a_file, on_a_terminal;
  } cases[] = {
      {"plain \xe5\x9b\xb3\xe9\x9d\xa2 text", "plain \xe5\x9b\xb3\xe9\x9d\xa2 text",
       "plain \xe5\x9b\xb3\xe9\x9d\xa2 text"},
      {"a\nb\rc\x1b[2Jd\x7f" "e\t", "a?b?c?[2Jd?e?", "a?b?c?[2Jd?e?"},
      {std::string("nul\0end", 7), "nul?end", "nul?end"},
      {"csi \xc2\x9b" "31m \xc2\xa0", "csi \xc2\x9b" "31m \xc2\xa0", "csi ?31m \xc2\xa0"},  // U+009B, U+00A0
      {"raw \x9b" "31m", "raw \x9b" "31m", "raw ?31m"},
      {"sjis \x90\x7d", "sjis \x90\x7d", "sjis ?}"},
      {"cut \xe5\x9b", "cut \xe5\x9b", "cut ??"},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80 big \xf4\x90\x80\x80",
       "overlong \xc0\xaf surrogate \xed\xa0\x80 big \xf4\x90\x80\x80", "overlong ?? surrogate ??? big ????"},
      {"emoji \xf0\x9f\x98\x80", "emoji \xf0\x9f\x98\x80", "emoji \xf0\x9f\x98\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vghost::printable(c.text), c.in_a_file) << c.text;
    EXPECT_EQ(vghost::printable(c.text, true), c.on_a_terminal) << c.text;
  }
}

// Where /proc is not mounted (a minimal container, a chroot), where the
// file under an overlay member's name lies cannot be judged: the import
// does not load the member, and says that and why, never that the member
// is missing (exit 1, not 3). The run sees an empty folder in place of
// /proc, in a mount namespace of its own. (The address sanitizer, which
// reads its settings and the process's threads through /proc, ends such a
// run with a fatal error of its own: only the words are weighed there.)
TEST_F(VgHost, WithoutProcAMemberThatIsThereIsSaidAsNotJudgedNotAsMissing) {
  const std::string dwg = dir_ + "/dwg";
  ASSERT_NO_FATAL_FAILURE(overlay_in(dwg, 1, "true"));
  const int rc = vgsupport::in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)
      return 92;
    const int st = std::system(("cd '" + dir_ + "' && '" + kBin + "/vghost' import dwg/A.VGD --dump d.txt >'" +
                                dir_ + "/o.txt' 2>'" + dir_ + "/e.txt'")
                                   .c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : 91;
  });
  if (rc == 92) GTEST_SKIP() << "/proc cannot be covered here";
  const std::string err = slurp(dir_ + "/e.txt");
  EXPECT_NE(err.find("its overlay member A-1.VGD cannot be judged here, so it was not loaded: whether the file "
                     "under a member's name lies inside the drawing's folder is told through /proc, which is not "
                     "mounted here; import the drawing where /proc is mounted"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("missing"), std::string::npos) << err;
#if !defined(VGTEST_LEAK_CHECK)
  EXPECT_EQ(rc, 1) << err;
#endif
}

// An overlay member's name comes from the drawing; one holding a line feed,
// a carriage return and an escape forges no line in the dump, and reaches
// neither the summary nor standard error as it is, whether the open fails
// on it or the import stops early at it.
TEST_F(VgHost, AnOverlayMemberNameCannotForgeLinesOrEscapes) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  // mkroadfix OUT VIEWS LINES CIRCLES MEMBER...: run without a shell, so
  // that the name reaches it as it is.
  auto make_drawing = [&](const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      const std::string prog = kBin + "/mkroadfix";
      argv.push_back(const_cast<char*>(prog.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(prog.c_str(), argv.data());
      _exit(127);
    }
    int st = 0;
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  };
  ASSERT_TRUE(make_drawing({dir_ + "/PLATE.VGD", "1", "2", "0"}));
  const std::string evil = "E\x1b[2J\r\nSEG 1 1 9";
  const std::string shown = "its overlay member E?[2J??SEG 1 1 9";
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the open fails on it" : "the import stops at it");
    const std::vector<std::string> members =
        first ? std::vector<std::string>{"ASSY", evil, "PLATE"} : std::vector<std::string>{"ASSY", "PLATE", evil};
    std::vector<std::string> args{dir_ + "/ASSY.VGD", "1", "3", "0"};
    args.insert(args.end(), members.begin(), members.end());
    ASSERT_TRUE(make_drawing(args));
    const int rc = vghost("import ASSY.VGD --dump dump.txt", &out, &err);
    EXPECT_EQ(rc, first ? 3 : 0) << out << err;
    const std::string dump = slurp(dir_ + "/dump.txt");
    for (const std::string& text : {dump, out, err})
      for (const char bad : {'\x1b', '\r'}) EXPECT_EQ(text.find(bad), std::string::npos) << text;
    // Every line of the dump is one of its items; only PLATE's own strokes.
    std::istringstream lines(dump);
    size_t segs = 0;
    for (std::string line; std::getline(lines, line);) {
      const std::string item = line.substr(0, line.find(' '));
      EXPECT_TRUE(item == "PROGRESS" || item == "FRACTION" || item == "PART" || item == "SHEET" || item == "VIEW" ||
                  item == "SEG" || item == "PLY" || item == "PARTIAL" || item == "RESULT" || item == "FAILED")
          << line;
      if (item == "SEG") ++segs;
      EXPECT_FALSE(item == "SEG" && line.find("VGD") != std::string::npos) << line;
    }
    if (first) {
      EXPECT_EQ(segs, 0u) << dump;
    }
    if (first) {
      EXPECT_NE(dump.find("\nFAILED 3 " + shown), std::string::npos) << dump;
      EXPECT_NE(out.find("\nFAILED (exit 3): " + shown), std::string::npos) << out;
    }
    EXPECT_NE(err.find(shown), std::string::npos) << err;
    EXPECT_EQ(err.find("\nSEG"), std::string::npos) << err;
    EXPECT_EQ(out.find("\nSEG"), std::string::npos) << out;
  }
}

// A process that may open no more files imports nothing, exit 9, and says
// why in one line under vghost's name: once the platform said each folder
// it tried for named objects first, without the program's name ("private
// folder .../vortagraph-0 not opened, no fault of the folder: ..."), and a
// second vghost line named the folder of the work files, which is no part
// of the want. Run with a limit of 9 to 20 open files, vghost either
// imports the drawing or says so; a run that the sanitizers could not
// check, for want of a descriptor of their own, is not judged.
TEST_F(VgHost, AWantOfDescriptorsIsSaidInOneLine) {
  std::string out;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing' S.VGD"), 0);
  const std::string tmp = dir_ + "/tmp";  // the private folders' base, were they made
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  int wanting = 0;
  for (const int most : {9, 10, 11, 12, 14, 16, 18, 20}) {
    SCOPED_TRACE(most);
    // (The shell's redirections are made before the limit, which they
    // would not fit.)
    const int rc = vgsupport::run_shell_alone("cd '" + dir_ + "' && export TMPDIR='" + tmp +
                                              "' && exec >o.txt 2>e.txt && ulimit -n " + std::to_string(most) +
                                              " && exec '" + kBin + "/vghost' import S.VGD --dump d.txt");
    const std::string err = slurp(dir_ + "/e.txt");
    if (err.find("<memory cannot be printed>") != std::string::npos) continue;  // the sanitizers' own want
    if (rc == 0) continue;
    ++wanting;
    EXPECT_EQ(rc, 9) << err;
    EXPECT_EQ(err.find("vghost: "), 0u) << err;
    EXPECT_NE(err.find("Too many open files"), std::string::npos) << err;
    EXPECT_NE(err.find("(ulimit -n)"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
  EXPECT_GT(wanting, 0);
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{});
}

TEST(HostOutcome, WorkFilesCauseNamesAFullDiskOrAReadOnlyFolder) {
  EXPECT_EQ(vghost::work_files_cause("/nowhere/vgimport_temp/p7", ENOSPC),
            "No space left on device (an import needs about 1.5 MB free there)");
  // Too many files open is no fault of the folder, nor a want of space.
  EXPECT_EQ(vghost::work_files_cause("/nowhere/vgraph", EMFILE),
            "Too many open files: the process holds as many files as its limit lets it open; raise the limit of "
            "open files (ulimit -n), and run again");
  EXPECT_EQ(vghost::work_files_cause("/nowhere/vgraph", ENFILE),
            "Too many open files in system: the system holds as many open files as it may; close other programs");
  EXPECT_EQ(vghost::work_files_cause("/nowhere/vgraph", EEXIST),
            "all 1,000 names of its numbered work files are taken (VGWK0000.RST to VGWK0999.RST, vgsv0000.cmp to "
            "vgsv0999.cmp): remove those of /nowhere/vgraph that no running import holds");
  setenv("VG_DRIVE_C_READONLY", "1", 1);
  EXPECT_EQ(vghost::work_files_cause("/nowhere/vgimport_temp/p7", EACCES),
            "drive C is read-only (VG_DRIVE_C_READONLY=1)");
  unsetenv("VG_DRIVE_C_READONLY");
  if (geteuid() != 0) return;  // (the rest needs a second user)
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const std::string c = shared.path + "/C";
  ASSERT_EQ(mkdir(c.c_str(), 0555), 0);
  EXPECT_TRUE(as_another_user([&] {
    return vghost::work_files_cause(c + "/vgimport_temp/p7", EACCES) ==
               c + " is read-only for this user: Permission denied" &&
           vghost::work_files_cause(c + "/vgimport_temp/p7", ENOENT) ==
               c + " is read-only for this user: Permission denied";
  }));
}

TEST_F(VgHost, RegistrarRefusesNamesThatLeaveItsKeys) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(vghost::registrar_register(&cookie), S_OK);
  ILM_ImporterRegistry* reg = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ILM_ImporterRegistry, nullptr, CLSCTX_ALL, IID_ILM_ImporterRegistry,
                             reinterpret_cast<void**>(&reg)),
            S_OK);
  struct Case {
    const char16_t* name;
    const char16_t* second;  // class id text or extension
    bool is_extension;
    HRESULT expected;
  } cases[] = {
      {u"VORTAGRAPH", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, S_OK},
      {u"VORTAGRAPH", u".VGD", true, S_OK},
      {u"..\\..\\Classes", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, E_INVALIDARG},
      {u"", u"{7C63489F-A406-4D55-A0A8-A48171E434B9}", false, E_INVALIDARG},
      {u"X", u"7C63489F", false, E_INVALIDARG},
      {u"X", u"VGD", true, E_INVALIDARG},
      {u"X", u".V\\G", true, E_INVALIDARG},
      {u"X", u".", true, E_INVALIDARG},
  };
  for (const Case& c : cases) {
    BSTR a = SysAllocString(c.name);
    BSTR b = SysAllocString(c.second);
    VARIANT_BOOL ok = 7;
    HRESULT hr = c.is_extension ? reg->RegisterExtension(a, b, &ok) : reg->RegisterImporter(a, b, &ok);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(ok, c.expected == S_OK ? VARIANT_TRUE : VARIANT_FALSE);
    SysFreeString(a);
    SysFreeString(b);
  }
  std::string name;
  CLSID clsid;
  ASSERT_EQ(vghost::registrar_find(".vgd", &name, &clsid), S_OK);
  EXPECT_EQ(name, "VORTAGRAPH");
  char text[39];
  vgcom_guid_to_text(clsid, text);
  EXPECT_STREQ(text, "{7C63489F-A406-4D55-A0A8-A48171E434B9}");
  EXPECT_EQ(vghost::registrar_find(".VGT", &name, &clsid), REGDB_E_CLASSNOTREG);
  reg->Release();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  CoUninitialize();
}

using vgsupport::HostPart;
using vgsupport::take_file;

TEST(HostModel, DumpKeepsOneItemALineAndRefusesForeignObjects) {
  vghost::Recorder rec;
  IUnknown* app = vghost::create_application(&rec, false);
  ILM_PartBuilder* builder = nullptr;
  ASSERT_EQ(app->QueryInterface(IID_ILM_PartBuilder, reinterpret_cast<void**>(&builder)), S_OK);
  ILM_Part* part = nullptr;
  ASSERT_EQ(builder->CreatePart(&part), S_OK);
  BSTR name = SysAllocString(u"a\nb\u56f3");
  EXPECT_EQ(part->SetName(name), S_OK);
  SysFreeString(name);
  // A sheet collection takes only the host's own sheets.
  ILM_SheetCollection* sheets = nullptr;
  ASSERT_EQ(part->GetSheetCollection(&sheets), S_OK);
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = part;  // a part is not a sheet
  EXPECT_EQ(sheets->Add(v), E_INVALIDARG);
  v.vt = VT_I4;
  EXPECT_EQ(sheets->Add(v), E_INVALIDARG);
  sheets->Release();
  EXPECT_TRUE(rec.any_call_failed());
  EXPECT_EQ(builder->AddPart(part), S_OK);
  part->Release();
  builder->Release();
  app->Release();
  rec.status = 0;
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  vghost::write_dump(rec, f);
  std::rewind(f);
  char buf[256] = {};
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, n), "PART a?b\xe5\x9b\xb3\nRESULT 0 |\n");
}


// A list keeps every item, in the order received, across many flushes of
// the record spool's write buffer: long runs of segments, polylines between
// them, one polyline longer than the buffer, one without points.
TEST(HostModel, GeometryListKeepsLongRunsInOrder) {
  HostPart host;
  ASSERT_TRUE(host.make());
  auto& [rec, app, builder, progress, doc, part, sheet, sheets, views] = host;
  ILM_View* view = nullptr;
  ILM_GeometryCollection* lists = nullptr;
  ILM_GeometryList* list = nullptr;
  ASSERT_EQ(doc->CreateView(&view), S_OK);
  ASSERT_EQ(view->GetGeometryCollection(&lists), S_OK);
  ASSERT_EQ(doc->CreateGeometryList(&list), S_OK);
  const auto add = [](auto* collection, IUnknown* item) { return HostPart::add(collection, item); };
  ASSERT_EQ(add(lists, list), S_OK);

  std::string expected = "PART \nSHEET \nVIEW \n";
  char line[160];
  std::vector<double> points;
  auto polyline = [&](int n, double base) {
    points.assign(3 * static_cast<size_t>(n), 0.0);
    snprintf(line, sizeof line, "PLY 0 0.5 1 2 %d", n);
    expected += line;
    for (int k = 0; k < n; ++k) {
      points[3 * k] = base + k;
      points[3 * k + 1] = -0.25 * k;
      snprintf(line, sizeof line, " %.17g %.17g", points[3 * k], points[3 * k + 1]);
      expected += line;
    }
    expected += '\n';
    return list->AddPolyline(0.0f, 0.5f, 1.0f, 0, 2, points.data(), n);
  };
  constexpr int kSegments = 120000;  // about 4 MB of records: many buffers' worth
  for (int i = 0; i < kSegments; ++i) {
    const float c = static_cast<float>(i % 5) / 4.0f;
    ASSERT_EQ(list->AddSegment(c, 1.0f - c, 0.0f, i % 3, i % 7, static_cast<float>(i), -1.5f, 0.25f,
                               static_cast<float>(i) * 2),
              S_OK);
    snprintf(line, sizeof line, "SEG %.9g %.9g 0 %d %.9g -1.5 0.25 %.9g\n", c, 1.0f - c, i % 7,
             static_cast<float>(i), static_cast<float>(i) * 2);
    expected += line;
    if (i % 25000 == 0) {
      ASSERT_EQ(polyline(3 + i / 25000, i), S_OK);
    }
  }
  ASSERT_EQ(polyline(0, 0), S_OK);
  ASSERT_EQ(polyline(150000, 7), S_OK);  // more points than the buffer holds
  expected += "RESULT - |\n";

  ASSERT_EQ(add(views, view), S_OK);
  ASSERT_TRUE(host.finish());
  for (IUnknown* u : std::initializer_list<IUnknown*>{list, lists, view}) u->Release();

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  vghost::write_summary(rec, f);
  vghost::write_dump(rec, f);
  const std::string got = take_file(f);
  const std::string summary = "part 1 \"\": 1 sheet(s)\n  sheet \"\": 1 view(s)\n    view \"\": 120000 segment(s), 7 polyline(s)\n";
  ASSERT_EQ(got.compare(0, summary.size(), summary), 0) << got.substr(0, 200);
  const size_t dump = got.find("PART ");
  ASSERT_NE(dump, std::string::npos);
  EXPECT_TRUE(got.compare(dump, std::string::npos, expected) == 0);  // (too long to print)
  EXPECT_FALSE(rec.any_call_failed());
}


// Two lists filled by turns (each record of one lies between records of the
// other, and the first is filled again after the second is attached) still
// give each list's records, and only its own, in the order received.
TEST(HostModel, ListsFilledByTurnsKeepTheirOwnRecords) {
  HostPart host;
  ASSERT_TRUE(host.make());
  auto& [rec, app, builder, progress, doc, part, sheet, sheets, views] = host;
  const auto add = [](auto* collection, IUnknown* item) { return HostPart::add(collection, item); };
  ILM_View* view[2] = {};
  ILM_GeometryList* list[2] = {};
  for (int k = 0; k < 2; ++k) {
    ILM_GeometryCollection* lists = nullptr;
    ASSERT_EQ(doc->CreateView(&view[k]), S_OK);
    ASSERT_EQ(view[k]->GetGeometryCollection(&lists), S_OK);
    ASSERT_EQ(doc->CreateGeometryList(&list[k]), S_OK);
    ASSERT_EQ(add(lists, list[k]), S_OK);
    lists->Release();
  }
  std::string expected[2];
  char line[200];
  auto record = [&](int k, int i) {
    if (i % 100 == 99) {  // now and then a polyline of many points
      std::vector<double> xyz(3 * 700);
      std::string text = "PLY 0 1 0 0 700";
      for (int p = 0; p < 700; ++p) {
        xyz[3 * p] = k * 1000 + i + p / 7.0;
        xyz[3 * p + 1] = -p;
        snprintf(line, sizeof line, " %.17g %.17g", xyz[3 * p], xyz[3 * p + 1]);
        text += line;
      }
      expected[k] += text + "\n";
      return list[k]->AddPolyline(0.0f, 1.0f, 0.0f, 0, 0, xyz.data(), 700);
    }
    snprintf(line, sizeof line, "SEG %d 0 0 %d %d 1 %d 2\n", k, i % 7, i, k);
    expected[k] += line;
    return list[k]->AddSegment(static_cast<float>(k), 0.0f, 0.0f, 0, i % 7, static_cast<float>(i), 1.0f,
                               static_cast<float>(k), 2.0f);
  };
  for (int i = 0; i < 3000; ++i)
    for (int k = 0; k < 2; ++k) ASSERT_EQ(record(k, i), S_OK);
  ASSERT_EQ(add(views, view[1]), S_OK);
  for (int i = 3000; i < 3200; ++i) ASSERT_EQ(record(0, i), S_OK);
  ASSERT_EQ(add(views, view[0]), S_OK);
  ASSERT_TRUE(host.finish());
  for (IUnknown* u : std::initializer_list<IUnknown*>{list[0], list[1], view[0], view[1]}) u->Release();

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(vghost::write_dump(rec, f));
  const std::string got = take_file(f);
  EXPECT_TRUE(got == "PART \nSHEET \nVIEW \n" + expected[1] + "VIEW \n" + expected[0] + "RESULT - |\n")
      << got.substr(0, 300);
  EXPECT_FALSE(rec.any_call_failed());
}

// ---- outputs that are inputs, swapped objects, descriptors ----------------

// The overlay members the import read are inputs as the drawing is: an
// output that is one of them, by any name, link or descriptor, is refused
// once the import has run and before anything is written (exit 2, the two
// files said). The members keep their bytes and inodes (a failed import does
// not remove one as an earlier run's SVG either), nothing else is left in
// the folder, and the next import reads the drawing whole. (Each output in
// a test of its own, the last one that is no member.)
struct MemberOutput {
  const char* name;
  std::string args, output, member;  // member "": no member, written
};
const MemberOutput kMemberOutputs[] = {
    {"DumpOnAMember", "--dump dwg/A-1.VGD", "--dump dwg/A-1.VGD", "A-1.VGD"},
    {"SvgOnAMember", "--svg dwg/A-2.VGD", "--svg dwg/A-2.VGD", "A-2.VGD"},
    {"LinkToAMember", "--dump dwg/d.txt --svg dwg/to-member", "--svg dwg/to-member", "A-1.VGD"},
    {"HardLinkToAMember", "--dump dwg/hard-member", "--dump dwg/hard-member", "A-2.VGD"},
    {"DescriptorOnAMember", "--dump /dev/fd/3 3>>dwg/A-1.VGD", "--dump /dev/fd/3", "A-1.VGD"},
    {"FailedImport", "--svg dwg/A-1.VGD --fail GeometryList.AddSegment=0x80004005", "--svg dwg/A-1.VGD", "A-1.VGD"},
    {"NoMember", "--dump dwg/d.txt --svg dwg/A-3.VGD", "", ""},
};

void PrintTo(const MemberOutput& c, std::ostream* os) { *os << c.args; }

class AnOutputThatIsAnOverlayMemberIsRefused : public VgHost, public ::testing::WithParamInterface<MemberOutput> {};

TEST_P(AnOutputThatIsAnOverlayMemberIsRefused, Case) {
  std::string out, err;
  const std::string dwg = dir_ + "/dwg";
  ASSERT_NO_FATAL_FAILURE(overlay_in(dwg, 2, "true"));
  ASSERT_EQ(symlink("A-1.VGD", (dwg + "/to-member").c_str()), 0);
  ASSERT_EQ(link((dwg + "/A-2.VGD").c_str(), (dwg + "/hard-member").c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dwg.c_str(), real), nullptr);
  const std::string at = real;
  const std::string members[] = {"A-1.VGD", "A-2.VGD"};
  std::string bytes[2];
  ino_t inodes[2] = {};
  for (int k = 0; k < 2; ++k) {
    struct stat st {};
    ASSERT_EQ(stat((dwg + "/" + members[k]).c_str(), &st), 0);
    inodes[k] = st.st_ino;
    bytes[k] = slurp(dwg + "/" + members[k]);
    ASSERT_FALSE(bytes[k].empty());
  }
  const std::vector<std::string> before = names_in(dwg);
  const MemberOutput& c = GetParam();
  if (!c.member.empty()) {
    EXPECT_EQ(vghost("import dwg/A.VGD " + c.args, &out, &err), 2) << err;
    EXPECT_EQ(err, "vghost: " + c.output + " is the same file as the overlay member " + at + "/" + c.member +
                       " of the drawing " + at + "/A.VGD: nothing was written\n");
    EXPECT_EQ(out, "");
    for (int k = 0; k < 2; ++k) {
      struct stat st {};
      ASSERT_EQ(stat((dwg + "/" + members[k]).c_str(), &st), 0) << members[k];
      EXPECT_EQ(st.st_ino, inodes[k]) << members[k];
      EXPECT_TRUE(slurp(dwg + "/" + members[k]) == bytes[k]) << members[k];
    }
    EXPECT_EQ(names_in(dwg), before);
    return;
  }
  // An output that is no member is written, and the drawing's two members
  // are read whole.
  EXPECT_EQ(vghost("import dwg/A.VGD " + c.args, &out, &err), 0) << err;
  EXPECT_NE(out.find("parts: 2;"), std::string::npos) << out;
  EXPECT_NE(out.find("view \"View\": 20 segment(s), 2 polyline(s)"), std::string::npos) << out;
  EXPECT_NE(slurp(dwg + "/d.txt").find("RESULT - |\n"), std::string::npos);
  EXPECT_NE(slurp(dwg + "/A-3.VGD").find("</svg>"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(VgHost, AnOutputThatIsAnOverlayMemberIsRefused, ::testing::ValuesIn(kMemberOutputs),
                         [](const ::testing::TestParamInfo<MemberOutput>& p) { return p.param.name; });

// An output named by a descriptor of the process (/dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, a link to one) is written through that
// descriptor as it is: into a pipe, and into a file opened for appending,
// whose earlier lines stay and whose inode is kept. A descriptor that is not
// open, or open only for reading, cannot be written.
TEST_F(VgHost, AnOutputNamingADescriptorIsWrittenThroughIt) {
  register_importer();
  write("draw.VGT", kScript);
  ASSERT_EQ(symlink("/dev/stdout", (dir_ + "/to-stdout").c_str()), 0);
  const std::string bin = "'" + kBin + "/vghost' import draw.VGT --dump ";
  // Descriptor n made `target` ("|": the pipe), the others kept apart from it.
  auto redirect = [](int n, const std::string& target) {
    std::string r = " " + std::to_string(n) + (target == "|" ? ">&1" : ">>" + target);
    if (n != 1) r += " >o.txt";
    if (n != 2) r += " 2>e.txt";
    return r;
  };
  struct Case {
    std::string name;
    int fd;
  } cases[] = {{"/dev/stdout", 1}, {"/dev/fd/1", 1}, {"/proc/self/fd/1", 1},
               {"to-stdout", 1},   {"/dev/stderr", 2}, {"/dev/fd/3", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Into a pipe.
    ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && { " + bin + c.name + redirect(c.fd, "|") +
                                   "; echo $? >rc.txt; } | cat >piped.txt"),
              0);
    EXPECT_EQ(slurp(dir_ + "/rc.txt"), "0\n") << slurp(dir_ + "/e.txt");
    EXPECT_EQ(slurp(dir_ + "/piped.txt").substr(0, std::strlen(kDump)), kDump);
    // Into a file opened for appending.
    write("log.txt", "earlier\n");
    struct stat st {};
    ASSERT_EQ(stat((dir_ + "/log.txt").c_str(), &st), 0);
    EXPECT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && " + bin + c.name + redirect(c.fd, "log.txt")), 0)
        << slurp(dir_ + "/e.txt");
    EXPECT_EQ(slurp(dir_ + "/log.txt").substr(0, 8 + std::strlen(kDump)), "earlier\n" + std::string(kDump));
    struct stat now {};
    ASSERT_EQ(stat((dir_ + "/log.txt").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino);
    EXPECT_EQ(temporaries(), "");
  }
  struct Unwritable {
    std::string name, redirect;
  } unwritable[] = {{"/dev/fd/97", ""}, {"/dev/fd/5", " 5</dev/null"}};
  for (const Unwritable& u : unwritable) {
    std::string out, err;
    EXPECT_EQ(vghost("import draw.VGT --dump " + u.name + u.redirect, &out, &err), 1) << u.name;
    EXPECT_EQ(err, "vghost: cannot write " + u.name + ": Bad file descriptor\n");
  }
}

// "-" as an output is standard output, as Unix tools take it: the dump or
// the SVG is all that standard output holds (the summary goes to standard
// error), and no file named "-" is made. Both outputs to standard output, by
// "-" or another name of it, would make one stream that reads as neither:
// refused before anything is done (exit 2). (Each case a test of its own.)
struct StandardOutputCase {
  const char* name;
  std::string args;
  int rc;
  std::string out;  // what standard output holds ("<svg>": an SVG)
  std::string err;  // a line standard error holds
};

const std::string kBothRefused = " both write standard output: one stream holding two outputs reads as neither; "
                                 "name a file for one of them; nothing was imported or written\n";
const StandardOutputCase kStandardOutputCases[] = {
    {"Dump", "--dump -", 0, kDump, "\nparts: 2; progress texts: 1; fractions: 3 (last 1)\n"},
    {"Svg", "--svg -", 0, "<svg>", "\nSVG: -\n"},
    {"BothRefused", "--dump - --svg -", 2, "", "vghost: --dump - and --svg -" + kBothRefused},
    {"BothByTwoNamesRefused", "--svg /dev/stdout --dump -", 2, "", "vghost: --dump - and --svg /dev/stdout" + kBothRefused},
};

void PrintTo(const StandardOutputCase& c, std::ostream* os) { *os << c.args; }

class StandardOutput : public VgHost, public ::testing::WithParamInterface<StandardOutputCase> {};

TEST_P(StandardOutput, IsTheOutputDash) {
  const StandardOutputCase& c = GetParam();
  register_importer();
  write("draw.VGT", kScript);
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && { '" + kBin + "/vghost' import draw.VGT " + c.args +
                                 " 2>e.txt; echo $? >rc.txt; } | cat >piped.txt"),
            0);
  const std::string out = slurp(dir_ + "/piped.txt"), err = slurp(dir_ + "/e.txt");
  EXPECT_EQ(slurp(dir_ + "/rc.txt"), std::to_string(c.rc) + "\n") << err;
  if (c.out == "<svg>") {
    EXPECT_EQ(out.rfind("<?xml ", 0), 0u) << out.substr(0, 200);
    EXPECT_TRUE(out.size() > 7 && out.compare(out.size() - 7, 7, "</svg>\n") == 0) << out.substr(0, 200);
  } else {
    EXPECT_EQ(out, c.out);
  }
  EXPECT_NE(("\n" + err).find(c.err), std::string::npos) << err;
  EXPECT_FALSE(exists(dir_ + "/-"));
  EXPECT_EQ(temporaries(), "");
}

INSTANTIATE_TEST_SUITE_P(VgHost, StandardOutput, ::testing::ValuesIn(kStandardOutputCases),
                         [](const ::testing::TestParamInfo<StandardOutputCase>& p) { return p.param.name; });

// The SVG of a drawing the import finds damaged says so, in its title and in
// lines drawn above its views, in the words vghost says for the damage: a
// picture passed on alone is not taken for the whole drawing (68 of 700
// records and an empty view here). It is still known as vghost's own: a
// failed run removes it as an earlier run's.
TEST_F(VgHost, TheSvgOfADamagedDrawingSaysSo) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  write("chain.VGD", slurp(std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-chain.VGD"));
  EXPECT_EQ(vghost("import chain.VGD --svg c.svg", &out, &err), 8) << out << err;
  // The damage's words, as the summary says them.
  const size_t from = out.find("a damaged drawing: "), to = out.find("; test it with vgmdltst\n");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << out;
  const std::string words = out.substr(from, to - from);
  const std::string svg = slurp(dir_ + "/c.svg");
  EXPECT_NE(svg.find("\n<title>" + words + "</title>\n"), std::string::npos) << svg.substr(0, 1000);
  // Drawn in lines of the page's width above the first view.
  const std::string red = "fill=\"#c00\">";
  std::string drawn;
  for (size_t at = svg.find(red); at != std::string::npos; at = svg.find(red, at)) {
    at += red.size();
    const std::string line = svg.substr(at, svg.find("</text>", at) - at);
    EXPECT_LE(line.size(), 97u) << line;
    drawn += (drawn.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(drawn, words);
  EXPECT_LT(svg.find(red), svg.find(">part 1 "));
  EXPECT_EQ(vghost("import missing.VGD --svg c.svg", &out, &err), 3) << out << err;
  EXPECT_NE(out.find("SVG: c.svg removed (left by an earlier run)\n"), std::string::npos) << out << err;
  EXPECT_FALSE(exists(dir_ + "/c.svg"));
}

// The summary names each output written, the dump as the SVG, and a failed
// run's summary still ends with its FAILED line. An SVG under a name of
// another kind (out.png) is written, with a note that says what it holds; a
// name in .svg (any letter case) or without an extension gets none.
TEST_F(VgHost, TheSummaryNamesEachOutputAndNotesAnSvgNamedAsAnotherKind) {
  register_importer();
  write("draw.VGT", kScript);
  std::string out, err;
  struct Case {
    const char* svg;
    bool noted;
  } cases[] = {{"out.png", true}, {"OUT.SVG", false}, {"picture", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.svg);
    EXPECT_EQ(vghost(std::string("import draw.VGT --dump d.txt --svg ") + c.svg, &out, &err), 0) << err;
    EXPECT_NE(out.find(std::string("\ndump: d.txt\nSVG: ") + c.svg + "\n"), std::string::npos) << out;
    EXPECT_NE(slurp(dir_ + "/" + c.svg).find("</svg>\n"), std::string::npos);
    EXPECT_EQ(err.find("vghost: note: ") != std::string::npos, c.noted) << err;
  }
  EXPECT_EQ(vghost("import draw.VGT --svg out.png", &out, &err), 0) << err;
  EXPECT_NE(err.find("vghost: note: the SVG is written to out.png, whose name ends in .png, not .svg: a program that "
                     "goes by the name will not show it; name it with .svg (rsvg-convert turns an SVG into a PNG)\n"),
            std::string::npos)
      << err;
  // A failed run's dump is written and named; its FAILED line comes last.
  EXPECT_EQ(vghost("import draw.VGT --dump d.txt --fail Part.CreateSheet=0x80004005", &out, &err), 1) << err;
  const std::string failed = "\ndump: d.txt\nFAILED (exit 1): ImportFile returned 0x80004005; failed host call "
                             "Part.CreateSheet\n";
  EXPECT_EQ(out.size() >= failed.size() ? out.substr(out.size() - failed.size()) : out, failed) << out;
}

// A damaged drawing that neither vghost nor vgmdltst can load (an area
// whose size word is 1 without its application-data record) ends with what
// is left to do, as vgmdltst's words end: go back to an earlier copy.
TEST_F(VgHost, ADamagedDrawingNoToolCanLoadSaysWhatIsLeftToDo) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  write("size1.VGD", slurp(std::string(VG_TEST_FIXTURES) + "/damaged/area-size-one.VGD"));
  EXPECT_EQ(vghost("import size1.VGD", &out, &err), 8) << out << err;
  EXPECT_NE(err.find("/size1.VGD: no tool can load it, so it cannot be tested or repaired: go back to an earlier "
                     "copy of the drawing, made before the damage\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("test it with"), std::string::npos) << err;
}

// A file that holds no drafting file (load status 1018 or 1020: zeros, or a
// drawing cut in its first blocks) once was said "not a drafting file"
// with nothing to do, where a drawing cut later is told to go back to an
// earlier copy: it now says what to do, whether it held a drawing or not.
// Neither is a damaged drawing (exit 7).
TEST_F(VgHost, AFileThatHoldsNoDrawingSaysWhatToDo) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing' S.VGD"), 0);
  const std::string drawing = slurp(dir_ + "/S.VGD");
  ASSERT_GT(drawing.size(), 1000u);
  const struct {
    const char* name;
    std::string bytes;
    const char* status;
  } cases[] = {
      {"zeros.VGD", std::string(4000, '\0'), "(load status 1018)"},
      {"cut400.VGD", drawing.substr(0, 400), "(load status 1020)"},
      {"cut100.VGD", drawing.substr(0, 100), "(load status 1020)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.name, c.bytes);
    EXPECT_EQ(vghost(std::string("import ") + c.name, &out, &err), 7) << out << err;
    EXPECT_NE(err.find(std::string(": not a drafting file")), std::string::npos) << err;
    EXPECT_NE(err.find(c.status), std::string::npos) << err;
    EXPECT_NE(err.find(std::string("/") + c.name + ": no tool reads it as a drawing: if it held one, go back to an "
                       "earlier copy of the drawing, made before the damage; if not, name a drafting file instead\n"),
              std::string::npos)
        << err;
  }
}

// What the hook of the in-place open renames over the output's name ("":
// nothing), standing for another user who swaps an object in between the
// check and the open.
std::string g_swap_in;

void swap_in(const std::string& name) {
  if (!g_swap_in.empty()) {
    ASSERT_EQ(std::rename(g_swap_in.c_str(), name.c_str()), 0) << g_swap_in;
  }
}

// A folder of the test's own, with the output `out` a pipe that has a
// reader, and a file of the user's `precious`; the swap hook installed.
struct SwapFolder {
  std::string dir, out, precious;
  int reader = -1;
  SwapFolder() {
    dir = vgsupport::make_temp_dir("vghost-swap.");
    out = dir + "/out";
    precious = dir + "/precious.txt";
    std::ofstream(precious) << "the user's own work\n";
    if (mkfifo(out.c_str(), 0600) == 0) reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
    vghost::set_before_in_place_open(swap_in);
  }
  ~SwapFolder() {
    vghost::set_before_in_place_open(nullptr);
    g_swap_in.clear();
    if (reader >= 0) close(reader);
    if (!dir.empty()) vgsupport::remove_tree(dir);
  }
};

// An output written where it is (a pipe here) is opened by its name without
// following a link and without making a file, and written only while it is
// the object checked: a link, a file or another pipe swapped in between the
// check and the open (by the hook, at that very point) gets nothing, and the
// refusal says so. Unswapped, the pipe is written.
TEST(HostOutput, AnObjectSwappedInAfterTheCheckGetsNothing) {
  SwapFolder f;
  ASSERT_GE(f.reader, 0);
  const std::string made = f.dir + "/made.txt", other = f.dir + "/other.txt", swapped = f.dir + "/swapped";
  int other_reader = -1;
  struct Case {
    const char* what;
    std::function<bool()> make;  // makes `swapped`
  } cases[] = {
      {"a link to the user's file", [&] { return symlink(f.precious.c_str(), swapped.c_str()) == 0; }},
      {"a dangling link", [&] { return symlink(made.c_str(), swapped.c_str()) == 0; }},
      {"a plain file", [&] { return std::rename(other.c_str(), swapped.c_str()) == 0; }},
      {"another pipe",
       [&] {
         if (mkfifo(swapped.c_str(), 0600) != 0) return false;
         other_reader = open(swapped.c_str(), O_RDONLY | O_NONBLOCK);
         return other_reader >= 0;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(other) << "another file\n";
    ASSERT_TRUE(c.make());
    g_swap_in = swapped;
    vghost::PendingOutput output(f.out);
    errno = 0;
    EXPECT_EQ(output.open(), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(output.why_not_opened(errno),
              f.out + " was replaced after its check, by a link or another file: such an output is written only "
                      "while it is the object checked; nothing was written");
    EXPECT_EQ(vgsupport::read_file(f.precious), "the user's own work\n");
    EXPECT_NE(access(made.c_str(), F_OK), 0);
    if (access(other.c_str(), F_OK) != 0) {
      EXPECT_EQ(vgsupport::read_file(f.out), "another file\n");
    }
    // The pipe back in its place for the next case.
    ASSERT_EQ(unlink(f.out.c_str()), 0);
    ASSERT_EQ(mkfifo(f.out.c_str(), 0600), 0);
    close(f.reader);
    f.reader = open(f.out.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(f.reader, 0);
  }
  if (other_reader >= 0) close(other_reader);
  g_swap_in.clear();
  vghost::PendingOutput output(f.out);
  std::FILE* w = output.open();
  ASSERT_NE(w, nullptr) << output.why_not_opened(errno);
  std::fputs("through the pipe\n", w);
  ASSERT_TRUE(output.commit());
  char got[64] = {};
  EXPECT_EQ(read(f.reader, got, sizeof got - 1), 17);
  EXPECT_STREQ(got, "through the pipe\n");
}

// Whether the file open on `fd` is an earlier output, as the test has it.
bool holds_earlier(int fd) {
  char head[8] = {};
  return pread(fd, head, 7, 0) == 7 && std::strcmp(head, "EARLIER") == 0;
}

// The file an earlier run left under an output's name is removed only when
// it is the file judged: with the output's name and another file's
// exchanged in a loop meanwhile (as another member of a group's folder
// may), the other file is never removed, whatever the moment the names
// change, and nothing else is left in the folder. Unexchanged, the earlier
// output is removed.
TEST(HostOutput, AnEarlierOutputIsRemovedOnlyWhileItIsTheFileJudged) {
  const std::string dir = vgsupport::make_temp_dir("vghost-exchange.");
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/d.svg", other = dir + "/notes.txt";
  std::ofstream(out) << "EARLIER\n";
  std::ofstream(other) << "PRECIOUS\n";
  vghost::PendingOutput output(out);
  ASSERT_NE(output.open(), nullptr) << output.why_not_opened(errno);
  output.abandon();
  std::atomic<bool> done{false};
  std::thread exchanger([&] {
    while (!done.load()) renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  });
  int removals = 0;
  for (int round = 0; round < 2000; ++round) {
    bool removed = false;
    EXPECT_TRUE(output.remove_earlier(holds_earlier, &removed)) << output.why_not_removed(errno);
    if (!removed) continue;
    ++removals;
    // An earlier output again under the name now missing (no exchange
    // happens while one is).
    for (const std::string& name : {out, other}) {
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) continue;
      EXPECT_EQ(write(fd, "EARLIER\n", 8), 8);
      close(fd);
    }
  }
  done.store(true);
  exchanger.join();
  const int precious =
      int(vgsupport::read_file(out) == "PRECIOUS\n") + int(vgsupport::read_file(other) == "PRECIOUS\n");
  EXPECT_EQ(precious, 1) << removals << " removals";
  EXPECT_EQ(vgsupport::names_in(dir), (std::vector<std::string>{"d.svg", "notes.txt"}));
  // Unexchanged, the earlier output goes, the other file stays.
  if (vgsupport::read_file(out) != "EARLIER\n") {
    ASSERT_EQ(renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
  }
  bool removed = false;
  EXPECT_TRUE(output.remove_earlier(holds_earlier, &removed));
  EXPECT_TRUE(removed);
  EXPECT_EQ(vgsupport::names_in(dir), std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(vgsupport::read_file(other), "PRECIOUS\n");
  vgsupport::remove_tree(dir);
}

// A temporary removed when its output is abandoned leaves its inode number
// free: an earlier output made later under that number is still removed
// (the file system hands a freed number out again, often at once).
TEST(HostOutput, AnEarlierOutputWithTheNumberOfAnAbandonedTemporaryIsRemoved) {
  const std::string dir = vgsupport::make_temp_dir("vghost-reuse.");
  ASSERT_FALSE(dir.empty());
  const std::string out = dir + "/d.svg";
  int reused = 0;
  for (int round = 0; round < 50 && reused < 3; ++round) {
    vghost::PendingOutput output(out);
    ASSERT_NE(output.open(), nullptr) << output.why_not_opened(errno);
    struct stat temp {};
    ASSERT_EQ(stat((dir + "/" + output.temporary()).c_str(), &temp), 0);
    output.abandon();
    std::ofstream(out) << "EARLIER\n";
    struct stat made {};
    ASSERT_EQ(stat(out.c_str(), &made), 0);
    bool removed = false;
    EXPECT_TRUE(output.remove_earlier(holds_earlier, &removed)) << output.why_not_removed(errno);
    EXPECT_TRUE(removed) << "round " << round << (made.st_ino == temp.st_ino ? ", the temporary's number" : "");
    reused += made.st_ino == temp.st_ino;
    std::remove(out.c_str());
  }
  vgsupport::remove_tree(dir);
  if (reused == 0) GTEST_SKIP() << "this file system never handed the number out again";
}

// Another user's link swapped in for the pipe in a folder everyone may write
// with the sticky bit set is refused in the link rule's own words.
TEST(HostOutput, AnotherUsersLinkSwappedInIsRefusedByTheLinkRule) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  SwapFolder f;
  ASSERT_GE(f.reader, 0);
  ASSERT_EQ(chmod(f.dir.c_str(), 01777), 0);
  const std::string swapped = f.dir + "/swapped";
  ASSERT_TRUE(vgsupport::make_link(swapped, f.precious, vgsupport::kOther));
  g_swap_in = swapped;
  vghost::PendingOutput output(f.out);
  EXPECT_EQ(output.open(), nullptr);
  EXPECT_EQ(output.refusal(), "the link " + f.out + " belongs to user " + std::to_string(vgsupport::kOther) +
                                  ", not to user root (0): such a link is followed only when it is the user's own "
                                  "or root's; to write the file it leads to (" + f.precious + "), name that file "
                                  "itself; nothing was written");
  EXPECT_EQ(vgsupport::read_file(f.precious), "the user's own work\n");
}

// Every member file the drawing's overlay table names is an input, whether
// the import reaches it or not: an output that is member 3 of a drawing
// whose member 1 is missing or damaged (the import fails, and would remove
// an SVG of that name as an earlier run's), or whose member 2 is missing
// (the import is partial), is refused before anything is written or removed
// (exit 2). Member 3 keeps its bytes and inode, and nothing is added. So is
// an output that would make the missing member 1 (the next import would
// read it as the member): by its name in any letter case, also through
// another name of the drawing's folder, a link to that name, or the name
// when it is a link to nothing.
TEST_F(VgHost, AnOutputThatIsAnOverlayMemberTheImportDidNotReachIsRefused) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  struct Case {
    std::string make, args, output, member = "A-3.VGD";
  } cases[] = {
      {"--overlay 3 A.VGD && rm A-1.VGD", "--dump dwg/d.txt --svg dwg/A-3.VGD", "--svg dwg/A-3.VGD"},
      {"--overlay 3 A.VGD && echo not a drawing >A-1.VGD", "--svg dwg/A-3.VGD", "--svg dwg/A-3.VGD"},
      {"--overlay 3 --missing 2 A.VGD", "--dump dwg/A-3.VGD --svg dwg/s.svg", "--dump dwg/A-3.VGD"},
      {"--overlay 3 A.VGD && rm A-1.VGD", "--dump dwg/A-1.VGD", "--dump dwg/A-1.VGD", "A-1.VGD"},
      {"--overlay 3 A.VGD && rm A-1.VGD", "--dump dwg/d.txt --svg dwg/a-1.vgd", "--svg dwg/a-1.vgd", "A-1.VGD"},
      {"--overlay 3 A.VGD && rm A-1.VGD && ln -s . here", "--dump dwg/here/A-1.vgd", "--dump dwg/here/A-1.vgd",
       "A-1.VGD"},
      {"--overlay 3 A.VGD && rm A-1.VGD && ln -s a-1.vgd out.vgd", "--dump dwg/out.vgd", "--dump dwg/out.vgd",
       "A-1.VGD"},
      {"--overlay 3 A.VGD && rm A-1.VGD && ln -s x.bin A-1.VGD", "--svg dwg/A-1.VGD", "--svg dwg/A-1.VGD",
       "A-1.VGD"},
      // A new file under a member's name in another letter case.
      {"--overlay 3 A.VGD", "--svg dwg/a-3.vgd", "--svg dwg/a-3.vgd"},
  };
  const std::string dwg = dir_ + "/dwg";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    vgsupport::remove_tree(dwg);
    ASSERT_EQ(mkdir(dwg.c_str(), 0700), 0);
    ASSERT_EQ(vgsupport::run_shell("cd '" + dwg + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing' " +
                                   c.make),
              0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dwg.c_str(), real), nullptr);
    const std::string at = real, member = dwg + "/" + c.member;
    struct stat before {};
    const bool there = stat(member.c_str(), &before) == 0;
    const std::string bytes = there ? slurp(member) : "";
    const std::vector<std::string> names = names_in(dwg);
    EXPECT_EQ(vghost("import dwg/A.VGD " + c.args, &out, &err), 2) << out << err;
    EXPECT_EQ(err, "vghost: " + c.output + " is the same file as the overlay member " + at + "/" + c.member +
                       " of the drawing " + at + "/A.VGD: nothing was written\n");
    EXPECT_EQ(out, "");
    if (there) {
      struct stat now {};
      ASSERT_EQ(stat(member.c_str(), &now), 0);
      EXPECT_EQ(now.st_ino, before.st_ino);
      EXPECT_TRUE(slurp(member) == bytes);
    }
    EXPECT_EQ(names_in(dwg), names);
  }
}

// The shell command that flips bit 4 of a drafting file's drawing type
// ("3" becomes "#"), in the file that follows it (of=FILE).
const std::string kFlipDrawingType = "printf '#' | dd bs=1 seek=80 conv=notrunc status=none";

// An output never replaces, or writes into, a drafting file, whatever its
// name, a member of the drawing or not: refused once the import has run and
// before anything is written or removed (exit 2, the output named). Even
// where the import fails before it reads the overlay table (the drawing cut
// short or missing), so that it knows no member, the members keep their
// bytes and inodes: no failed dump replaces one, and no member is removed
// as an earlier run's SVG. (Each case a test of its own.)
struct DrawingOutput {
  const char* name;
  std::string make, args, said;  // said: the refusal after "vghost: "
};
const DrawingOutput kDrawingOutputs[] = {
    {"ParentCutShort", "truncate -s 200 A.VGD", "--svg dwg/A-2.VGD --dump dwg/A-3.VGD",
     "--dump dwg/A-3.VGD is a drafting file"},
    {"ParentMissing", "rm A.VGD", "--svg dwg/A-2.VGD", "--svg dwg/A-2.VGD is a drafting file"},
    {"LinkToADrawing", "rm A.VGD && ln -s A-1.VGD to-drawing", "--dump dwg/to-drawing",
     "--dump dwg/to-drawing is a drafting file (dwg/A-1.VGD)"},
    {"ADrawingOfAnotherName", "cp A-3.VGD keep.dat", "--svg dwg/keep.dat", "--svg dwg/keep.dat is a drafting file"},
    {"DescriptorOnADrawing", "cp A-3.VGD keep.dat", "--dump /dev/fd/3 3>>dwg/keep.dat",
     "--dump /dev/fd/3 is a drafting file"},
    // A member damaged in the head the store checks (bit 4 of its drawing
    // type flipped), or cut short, where the import knows no member.
    {"MemberWithADamagedHead", "truncate -s 200 A.VGD && " + kFlipDrawingType + " of=A-3.VGD", "--dump dwg/A-3.VGD",
     "--dump dwg/A-3.VGD is a drafting file"},
    {"MemberCutShort", "truncate -s 200 A.VGD && truncate -s 300 A-2.VGD", "--dump dwg/A-2.VGD",
     "--dump dwg/A-2.VGD is a drafting file"},
    // Such a drawing's start under another name, known by its marks.
    {"ADamagedHeadOfAnotherName", "head -c 100 A-3.VGD >keep.dat && " + kFlipDrawingType + " of=keep.dat",
     "--svg dwg/keep.dat", "--svg dwg/keep.dat is a drafting file"},
    // Any file under a drafting file's name, in any letter case, also as
    // the file a link names.
    {"TextUnderADrawingsName", "echo my notes >notes.vgd && ln -s notes.vgd notes.txt", "--dump dwg/notes.txt",
     "--dump dwg/notes.txt is a drafting file (dwg/notes.vgd)"},
};

void PrintTo(const DrawingOutput& c, std::ostream* os) { *os << c.make << " / " << c.args; }

class AnOutputOverADrawingIsRefused : public VgHost, public ::testing::WithParamInterface<DrawingOutput> {};

TEST_P(AnOutputOverADrawingIsRefused, Case) {
  const DrawingOutput& c = GetParam();
  std::string out, err;
  const std::string dwg = dir_ + "/dwg";
  ASSERT_NO_FATAL_FAILURE(overlay_in(dwg, 3, c.make));
  const std::vector<std::string> names = names_in(dwg);
  std::vector<std::pair<std::string, ino_t>> files;  // every file's bytes and inode
  for (const std::string& n : names) {
    struct stat st {};
    ASSERT_EQ(lstat((dwg + "/" + n).c_str(), &st), 0) << n;
    files.emplace_back(S_ISREG(st.st_mode) ? slurp(dwg + "/" + n) : "", st.st_ino);
  }
  EXPECT_EQ(vghost("import dwg/A.VGD " + c.args, &out, &err), 2) << out << err;
  EXPECT_EQ(err, "vghost: " + c.said + ": vghost never writes an output over a drawing; nothing was written\n");
  EXPECT_EQ(out, "");
  ASSERT_EQ(names_in(dwg), names);
  for (size_t k = 0; k < names.size(); ++k) {
    struct stat st {};
    ASSERT_EQ(lstat((dwg + "/" + names[k]).c_str(), &st), 0) << names[k];
    EXPECT_EQ(st.st_ino, files[k].second) << names[k];
    if (S_ISREG(st.st_mode)) {
      EXPECT_TRUE(slurp(dwg + "/" + names[k]) == files[k].first) << names[k];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(VgHost, AnOutputOverADrawingIsRefused, ::testing::ValuesIn(kDrawingOutputs),
                         [](const ::testing::TestParamInfo<DrawingOutput>& p) { return p.param.name; });

// Every name of a descriptor folder of the process is one: its threads'
// (/proc/thread-self/fd, /proc/PID/task/TID/fd, /proc/TID/fd), which share
// its descriptors, as its own, from any thread; another process's folder,
// or another folder of a thread, is not.
TEST(HostOutput, EveryNameOfTheProcessDescriptorFolderNamesADescriptor) {
  const std::string pid = std::to_string(getpid());
  auto own_names = [&](const std::string& tid) {
    EXPECT_EQ(vghost::descriptor_named("/proc/thread-self/fd/1"), 1) << tid;
    EXPECT_EQ(vghost::descriptor_named("/proc/self/task/" + tid + "/fd/2"), 2) << tid;
    EXPECT_EQ(vghost::descriptor_named("/proc/" + pid + "/task/" + pid + "/fd/3"), 3) << tid;
    EXPECT_EQ(vghost::descriptor_named("/proc/" + tid + "/fd/4"), 4) << tid;
  };
  own_names(std::to_string(gettid()));
  std::thread other([&] { own_names(std::to_string(gettid())); });
  other.join();
  EXPECT_EQ(vghost::descriptor_named("/proc/" + std::to_string(getppid()) + "/fd/1"), -1);
  EXPECT_EQ(vghost::descriptor_named("/proc/thread-self/fdinfo/1"), -1);
  EXPECT_EQ(vghost::descriptor_named("/proc/thread-self/fd"), -1);
}

// An output named by a thread's descriptor folder is written through the
// descriptor: a file opened with >> keeps its earlier line and its inode.
TEST_F(VgHost, AnOutputNamingAThreadsDescriptorAddsToTheFile) {
  register_importer();
  write("draw.VGT", kScript);
  write("log.txt", "earlier\n");
  struct stat before {};
  ASSERT_EQ(stat((dir_ + "/log.txt").c_str(), &before), 0);
  std::string out, err;
  EXPECT_EQ(vghost("import draw.VGT --dump /proc/thread-self/fd/3 3>>log.txt", &out, &err), 0) << err;
  EXPECT_EQ(slurp(dir_ + "/log.txt").substr(0, 8 + std::strlen(kDump)), "earlier\n" + std::string(kDump));
  struct stat now {};
  ASSERT_EQ(stat((dir_ + "/log.txt").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(temporaries(), "");
}

// A drawing whose name ends in a blank before its extension (a copy of
// another named "cd .VGD") is there, but the drawing store drops the blank
// and finds no such drawing: vghost says so and what to do, with the exit
// status of a name the store cannot read, not "no such file"; a drawing of
// the name without the blank is never imported in its place (nor offered as
// the new name). Such a name that is missing is still no such file.
TEST_F(VgHost, ADrawingNameEndingInABlankIsSaidWithWhatToDo) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && ASAN_OPTIONS=detect_leaks=0 '" + kBin +
                                 "/mkdrawing' --lines 2 S.VGD && cp S.VGD 'cd .VGD'"),
            0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  const std::string said = " (title \"Unable to open file\", message \"Unable to open file\", status 1)\n";
  const std::string cause = "vghost: " + std::string(real) + "/cd .VGD was not imported by VORTAGRAPH: its name "
                            "\"cd \" ends in a blank, which the drawing store drops, so it finds no such drawing "
                            "(load status 1015, reader status 2); rename the file without the blank at the end of "
                            "its name";
  EXPECT_EQ(vghost("import 'cd .VGD'", &out, &err), 1) << out;
  EXPECT_EQ(err, cause + " (for example to \"cd.VGD\")" + said);
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && cp S.VGD cd.VGD"), 0);
  EXPECT_EQ(vghost("import 'cd .VGD' --dump d.txt", &out, &err), 1) << out;
  EXPECT_EQ(err, cause + said);
  EXPECT_EQ(slurp(dir_ + "/d.txt").find("SEG"), std::string::npos);
  EXPECT_EQ(vghost("import 'no .VGD'", &out, &err), 3) << out;
  EXPECT_EQ(err, "vghost: " + std::string(real) + "/no .VGD was not imported by VORTAGRAPH: no such file" + said);
}

// A name whose characters the code page holds only as others would reach
// another file: under 932 the import took "a¥b.VGD" for a\b.VGD, which it
// splits at the backslash into a/b.VGD, and "a‾b.VGD" for a~b.VGD; under
// 1361 "a₩b.VGD" for a\b.VGD too. Such a name is refused with the words
// for a name the code page cannot hold, naming the character and what the
// import would read in its place, before anything is read, written or
// removed; under 1252, which holds the yen sign, it imports its own drawing. A name that holds a backslash, a
// folder separator to the import, is refused too: "a\b.VGD" would import
// a/b.VGD, and an output a/b.VGD would replace the drawing read.
TEST_F(VgHost, ANameTheCodePageHoldsOnlyAsAnotherReachesNoOtherFile) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  // The drawing under each name: the notes drawing (698 segments); a/b.VGD
  // and a~b.VGD hold 3.
  const std::string mkdrawing = "ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing'";
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && mkdir a && " + mkdrawing + " --notes N.VGD && " + mkdrawing +
                                 " --lines 3 a/b.VGD && cp a/b.VGD a~b.VGD && cp N.VGD 'a\xC2\xA5" "b.VGD' && "
                                 "cp N.VGD 'a\xE2\x80\xBE" "b.VGD' && cp N.VGD 'a\xE2\x82\xA9" "b.VGD' && "
                                 "cp N.VGD 'a\\b.VGD'"),
            0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  const std::string other_bytes[] = {slurp(dir_ + "/a/b.VGD"), slurp(dir_ + "/a~b.VGD")};
  struct Case {
    const char* code_page;
    std::string name, other;  // the file the import reached under the name
    std::string character;    // as the words name it
    const char* holding;      // a code page that holds every character of the name
  } const cases[] = {
      {"932", "a\xC2\xA5" "b.VGD", "a/b.VGD", "\"\xC2\xA5\" (U+00A5), which the import would read as \"\\\" (U+005C)",
       "1252"},
      {"932", "a\xE2\x80\xBE" "b.VGD", "a~b.VGD",
       "\"\xE2\x80\xBE\" (U+203E), which the import would read as \"~\" (U+007E)", "65001"},
      {"1361", "a\xE2\x82\xA9" "b.VGD", "a/b.VGD",
       "\"\xE2\x82\xA9\" (U+20A9), which the import would read as \"\\\" (U+005C)", "65001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("VG_CODEPAGE", c.code_page, 1);
    EXPECT_EQ(vghost("import '" + c.name + "' --dump d.txt --svg " + c.other, &out, &err), 1) << out;
    const std::string path = std::string(real) + "/" + c.name;
    EXPECT_EQ(err, "vghost: " + path + " was not imported: The file name \"" + path +
                       "\" has a character that code page " + c.code_page + " cannot hold: " + c.character +
                       ". Choose a code page that holds every character of the name with the setting VG_CODEPAGE, "
                       "for example " + c.holding + ", or rename the file. Nothing was written.\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(exists(dir_ + "/d.txt"));
    EXPECT_TRUE(slurp(dir_ + "/a/b.VGD") == other_bytes[0]);
    EXPECT_TRUE(slurp(dir_ + "/a~b.VGD") == other_bytes[1]);
  }
  const auto count = [](const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
  };
  setenv("VG_CODEPAGE", "1252", 1);
  EXPECT_EQ(vghost("import '" + cases[0].name + "' --dump d.txt", &out, &err), 0) << err;
  EXPECT_EQ(count(slurp(dir_ + "/d.txt"), "\nSEG "), 698u);  // the notes drawing's, not a/b.VGD's 3
  unsetenv("VG_CODEPAGE");
  for (const std::string output : {"--svg", "--dump"}) {
    EXPECT_EQ(vghost("import 'a\\b.VGD' " + output + " a/b.VGD", &out, &err), 1) << out;
    const std::string path = std::string(real) + "/a\\b.VGD";
    EXPECT_EQ(err, "vghost: " + path + " was not imported: the name \"" + path +
                       "\" holds a backslash, which separates folders to the import: it would open " + real +
                       "/a/b.VGD in its place. Rename the file. Nothing was written.\n");
    EXPECT_TRUE(slurp(dir_ + "/a/b.VGD") == other_bytes[0]) << output;
  }
}

// A drawing that is not there is said as missing (exit 3), whatever its
// name holds: a Windows path, whose backslashes the import would take for
// folders, once was told "Rename the file", as were a name the code page
// cannot hold and one longer than the drawing store holds. Nothing is
// written; a name that is there keeps its refusal.
TEST_F(VgHost, AMissingDrawingIsSaidMissingWhateverItsNameHolds) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.c_str(), real), nullptr);
  const std::string missing[] = {"C:\\drawings\\x.VGD", "Gr\xC3\xBCn.VGD", std::string(41, 'L') + ".VGD"};
  std::string out, err;  // (under code page 932, which holds no "\xC3\xBC")
  for (const std::string& name : missing) {
    SCOPED_TRACE(name);
    EXPECT_EQ(vghost("import '" + name + "' --dump d.txt", &out, &err), 3) << out;
    EXPECT_EQ(err, "vghost: " + std::string(real) + "/" + name + " was not imported: no such file. Nothing was "
                   "written.\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(exists(dir_ + "/d.txt"));
  }
  write(missing[0], "a file of that name\n");
  EXPECT_EQ(vghost("import '" + missing[0] + "'", &out, &err), 1) << out;
  EXPECT_NE(err.find("holds a backslash, which separates folders to the import"), std::string::npos) << err;
}

// A double-byte character whose second byte is 0x5C is one character under
// every code page that has one, to the kernel as to the conversion: under
// 1361 the import once split "a겦../b.VGD" (0x89 0x5C) into a\x89/../b.VGD
// and imported b.VGD beside the folder (its 3 segments, exit 0). Each
// imports the drawing named (its 7 segments).
TEST_F(VgHost, ADoubleByteCharacterEndingInByte5CImportsTheDrawingNamed) {
  std::string out, err;
  ASSERT_EQ(vghost("register '" + kBin + "/libPkLIO.so'", &out), 0) << out;
  ASSERT_EQ(vghost("register '" + kBin + "/libVortagraph.so'", &out), 0) << out;
  const std::string mkdrawing = "ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing'";
  ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && " + mkdrawing + " --lines 7 N.VGD && " + mkdrawing +
                                 " --lines 3 b.VGD"),
            0);
  for (const vgsupport::CharacterEndingIn5C& w : vgsupport::kCharactersEndingIn5C) {
    SCOPED_TRACE(w.code_page);
    const std::string folder = std::string("a") + w.character + "..";
    ASSERT_EQ(mkdir((dir_ + "/" + folder).c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ + "/a" + w.lead).c_str(), 0700), 0);
    ASSERT_EQ(vgsupport::run_shell("cd '" + dir_ + "' && cp N.VGD '" + folder + "/b.VGD'"), 0);
    setenv("VG_CODEPAGE", w.code_page, 1);
    EXPECT_EQ(vghost("import '" + folder + "/b.VGD' --dump d.txt", &out, &err), 0) << err;
    const std::string dump = slurp(dir_ + "/d.txt");
    size_t segments = 0;
    for (size_t at = dump.find("\nSEG "); at != std::string::npos; at = dump.find("\nSEG ", at + 1)) ++segments;
    EXPECT_EQ(segments, 7u);
  }
  unsetenv("VG_CODEPAGE");
}

// Only a "no such drawing" of a name ending in a blank before its
// extension is that name's cause; any other cause, or name, stays.
TEST(HostOutcome, OnlyANameEndingInABlankExplainsNoSuchDrawing) {
  const vghost::Cause none{vghost::kExitNoFile, "the drawing store found no such drawing (load status 1015, "
                                                "reader status 2)"};
  const vghost::Cause other{vghost::kExitNotDrafting, "not a drafting file (load status 1018)"};
  struct Case {
    std::string path;
    vghost::Cause load;
    bool explained;
  } cases[] = {{"/d/cd .VGD", none, true},       {"/d/a b  .VGD", none, true}, {"/d/c d.VGD", none, false},
               {"/d/cd.VGD ", none, false},      {"/d x/cd.VGD", none, false}, {"/d/cd .VGD", other, false}};
  for (const Case& c : cases) {
    const vghost::Cause got = vghost::name_end_cause(c.path, c.load);
    EXPECT_EQ(got.exit, c.explained ? vghost::kExitFailed : c.load.exit) << c.path;
    EXPECT_EQ(got.words.find("ends in a blank") != std::string::npos, c.explained) << c.path << ": " << got.words;
  }
}

}  // namespace

// A name in a suggested command reads back, through a shell, as the name
// itself: quoted where a shell would split, expand or take it apart, and as
// ./name where a program would take it for a switch.
TEST(HostReport, NamesInCommandsAreQuotedAsAShellNeedsThem) {
  struct Case {
    const char* name;
    const char* word;
  } cases[] = {
      {"/d/PLAN.VGD", "/d/PLAN.VGD"},
      {"/my dir/bit flip.VGD", "'/my dir/bit flip.VGD'"},
      {"/d/it's.VGD", "'/d/it'\\''s.VGD'"},
      {"/d/$HOME`x`*.VGD", "'/d/$HOME`x`*.VGD'"},
      {"-r.VGD", "./-r.VGD"},
      {"-my file.VGD", "'./-my file.VGD'"},
      {"/d/a\nb.VGD", "'/d/a'$'\\x0A''b.VGD'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    const std::string word = vghost::shell_word(c.name);
    EXPECT_EQ(word, c.word) << c.name;
    // What a shell makes of it (bash: $'...' is not in every /bin/sh).
    const std::string back = [&] {
      std::string out;
      if (FILE* p = popen(("bash -c " + vghost::shell_word("printf %s " + word)).c_str(), "r")) {
        char buf[256];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
      }
      return out;
    }();
    EXPECT_EQ(back, c.name[0] == '-' ? std::string("./") + c.name : std::string(c.name)) << word;
  }
}
