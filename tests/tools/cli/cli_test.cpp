// The tools' command lines, run as processes: --help answers on standard
// output with exit 0, and a wrong word is named on standard error with the
// usage and exit 2.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "terminal_run.h"
#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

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
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  }
  void TearDown() override {
    if (!home_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(home_)) << home_;
    }
  }
  // What a terminal shows while `tool` runs on it with `args`.
  std::string on_terminal(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{std::string(VG_BIN_DIR) + "/" + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    int status = 0;
    return vgsupport::run_on_terminal(argv, &status, home_);
  }
  Outcome run(const std::string& tool, const std::string& args) {
    const std::string cmd = "cd '" + home_ + "' && " + std::string(VG_BIN_DIR) + "/" +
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
      {"mkdrawing", "--kanji x.VGD", "mkdrawing: --kanji needs --chars N"},
      {"mkdrawing", "--lines 10 --kanji x.VGD", "mkdrawing: --kanji needs --chars N"},
      {"mkdrawing", "--lines -3 x.VGD", "mkdrawing: --lines: '-3' is not a count of 0 to 50000000"},
      {"mkdrawing", "--name ABCDEFGHIJKLMNOPQRSTU x.VGD",
       "mkdrawing: --name: 'ABCDEFGHIJKLMNOPQRSTU' is longer than 20 bytes in code page 932"},
      {"mkdrawing", "--raster jpeg x.VGD",
       "mkdrawing: unknown --raster kind 'jpeg' (one of scanner, tiff, other, missing)"},
      {"mkdrawing", "--bogus x.VGD", "mkdrawing: unknown switch '--bogus'"},
      {"mkdrawing", "-x.VGD", "mkdrawing: unknown switch '-x.VGD' (an OUT that begins with '-' goes after --)"},
      {"mkdrawing", "-- a.VGD -b.VGD", "mkdrawing: more than one output file ('a.VGD', '-b.VGD')"},
      {"mkdrawing", "--dims", "mkdrawing: --dims needs a value"},
      {"mkdrawing", "", "mkdrawing: no output file given"},
      {"mkdrawing", "a.VGD b.VGD", "mkdrawing: more than one output file ('a.VGD', 'b.VGD')"},
      {"mkdrawing", "--overlay 0 x.VGD", "mkdrawing: --overlay: '0' is not a member number of 1 to 9"},
      {"mkdrawing", "--overlay 10 x.VGD", "mkdrawing: --overlay: '10' is not a member number of 1 to 9"},
      {"mkdrawing", "--missing 1 x.VGD", "mkdrawing: --missing needs --overlay N"},
      {"mkdrawing", "--overlay 2 --missing 3 x.VGD", "mkdrawing: --missing: member 3 is beyond the 2 of --overlay"},
      {"vgmdltst", "--level 9 x.VGD", "vgmdltst: --level: '9' is not a level of 0 to 6"},
      {"vgmdltst", "--errlev x x.VGD", "vgmdltst: --errlev: 'x' is not an error level of 0 or 1"},
      {"vgmdltst", "--bogus x.VGD", "vgmdltst: unknown switch '--bogus'"},
      {"vgmdltst", "-x.VGD", "vgmdltst: unknown switch '-x.VGD' (a DRAWING that begins with '-' goes after --)"},
      {"vgmdltst", "-- -x.VGD -h", "vgmdltst: more than one drawing ('-x.VGD', '-h')"},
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

// "--" ends the switches: a file after it may begin with '-' (before, "--"
// was an unknown switch).
TEST_F(ToolCli, DoubleDashEndsTheSwitches) {
  Outcome r = run("mkdrawing", "--lines 3 -- -m.VGD");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(access((home_ + "/-m.VGD").c_str(), F_OK), 0);
  ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
  r = run("vgmdltst", "--level 1 -- -m.VGD");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "TEST LEVEL 1\nTEST COMPLETE -- MODEL OK\n");
  EXPECT_EQ(r.err, "vgmdltst: only level 1 of the test was run; to run the whole test, leave out --level\n");
}

// The names in a folder, sorted, one a line.
std::string listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::string r;
  for (const std::string& n : names) r += n + "\n";
  return r;
}

// --overlay writes the parent and its members beside it, one of them left
// out with --missing; nothing else is left in the folder.
TEST_F(ToolCli, MkdrawingWritesOverlayMembers) {
  ASSERT_EQ(mkdir((home_ + "/dwg").c_str(), 0700), 0);
  Outcome r = run("mkdrawing", "--overlay 3 --missing 2 dwg/ASSY.VGD");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(listing(home_ + "/dwg"), "ASSY-1.VGD\nASSY-3.VGD\nASSY.VGD\n");
  EXPECT_EQ(r.out, "mkdrawing: wrote dwg/ASSY.VGD and its overlay members dwg/ASSY-1.VGD, dwg/ASSY-3.VGD\n");
  // Eighteen bytes leave a member's name the 20 an overlay entry holds.
  r = run("mkdrawing", "--overlay 9 --lines 2 dwg/A_PARENT_NAME_OF18.vgd");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(listing(home_ + "/dwg").find("A_PARENT_NAME_OF18-9.vgd\n"), std::string::npos) << listing(home_ + "/dwg");
}

// Members are named by the parent's whole base name, so parents that share
// a long start of their names keep their own members; one whose members'
// names would be longer than an overlay entry holds is refused. A file under
// a member's name is replaced only when it is that member as an earlier run
// wrote it for the same parent: another drawing, another parent's member or
// any other file is left as it is, and nothing is written.
TEST_F(ToolCli, MkdrawingMembersReplaceOnlyTheirOwnParentsMembers) {
  ASSERT_EQ(mkdir((home_ + "/dwg").c_str(), 0700), 0);
  const auto title = [&](const std::string& file) { return read(home_ + "/dwg/" + file).substr(104, 32); };
  // (The header record's title, at byte 104, says whose member a file is.)
  Outcome r = run("mkdrawing", "--overlay 2 dwg/SiteplanBuild7-A.VGD");
  ASSERT_EQ(r.rc, 0) << r.err;
  ASSERT_EQ(run("mkdrawing", "--overlay 2 dwg/SiteplanBuild7-B.VGD").rc, 0);
  EXPECT_EQ(title("SiteplanBuild7-A-2.VGD"), "OVERLAY MEMBER 2 OF SiteplanBuil");
  EXPECT_EQ(read(home_ + "/dwg/SiteplanBuild7-A-2.VGD").substr(136, 6), "d7-A  ");
  EXPECT_EQ(read(home_ + "/dwg/SiteplanBuild7-B-2.VGD").substr(136, 6), "d7-B  ");
  // An earlier run's own members are replaced.
  r = run("mkdrawing", "--overlay 2 --little dwg/SiteplanBuild7-A.VGD");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "mkdrawing: wrote dwg/SiteplanBuild7-A.VGD and its overlay members dwg/SiteplanBuild7-A-1.VGD, "
                   "dwg/SiteplanBuild7-A-2.VGD\n");
  EXPECT_EQ(read(home_ + "/dwg/SiteplanBuild7-A-1.VGD")[0] & 0x80, 0x80) << "not rewritten";

  r = run("mkdrawing", "--overlay 2 dwg/SiteplanBuilding7-A.VGD");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "mkdrawing: dwg/SiteplanBuilding7-A.VGD: its overlay members would be named after it "
            "(SiteplanBuilding7-A-1), 21 bytes in code page 932, and the overlay table holds a member's name in 20 "
            "bytes; name it with at most 18 bytes before its extension");

  struct Case {
    const char* name;    // what is under member 1's name of dwg/P.VGD
    const char* make;    // the shell command that puts it there (in dwg)
    const char* reason;  // why it is not replaced (the start of the words)
  } cases[] = {
      {"another drawing", "mkdrawing --notes P-1.VGD", "it is not"},
      {"another parent's member", "mkdrawing --overlay 1 Q.VGD && mv Q-1.VGD P-1.VGD && rm Q.VGD", "it is not"},
      {"a text file", "echo notes >P-1.VGD", "it is not"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("rm -rf '" + home_ + "/dwg' && mkdir '" + home_ + "/dwg' && cd '" + home_ +
                           "/dwg' && PATH='" + VG_BIN_DIR + "':$PATH && (" + c.make + ") >/dev/null")
                              .c_str()),
              0);
    const std::string before = listing(home_ + "/dwg"), member = read(home_ + "/dwg/P-1.VGD");
    r = run("mkdrawing", "--overlay 2 dwg/P.VGD");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "mkdrawing: cannot write dwg/P-1.VGD: " + std::string(c.reason) +
                         " overlay member 1 as mkdrawing wrote it for dwg/P.VGD, and a member replaces no other file; "
                         "nothing was written\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(listing(home_ + "/dwg"), before);
    EXPECT_EQ(read(home_ + "/dwg/P-1.VGD"), member);
  }
}

// An output in a folder the user may not write, or below one it may not
// pass through, is said with that folder, its owner and mode, and what to
// do, in the same words by every tool; so is vgmdltst's new file in a
// missing folder, in vghost's words. Nothing is made.
TEST_F(ToolCli, AnOutputWhereTheUserMayNotWriteIsSaidWithItsFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string u = home_ + "/u";
  ASSERT_EQ(chmod(home_.c_str(), 0755), 0);
  ASSERT_TRUE(vgsupport::make_dir(u, vgsupport::kUser, 0700));
  ASSERT_EQ(mkdir((home_ + "/ro").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home_ + "/sealed").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home_ + "/sealed/inner").c_str(), 0755), 0);
  const auto as_user = [&](const std::string& command) {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      setenv("VG_HOME", u.c_str(), 1);
      return vgsupport::run_shell("cd '" + home_ + "' && " + command);
    });
  };
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(as_user("'" + bin + "/vghost' register '" + bin + "/libVortagraph.so' >/dev/null && '" + bin +
                    "/mkdrawing' u/A.VGD")
                .rc,
            0);
  const std::string user = "user " + std::to_string(vgsupport::kUser);
  const std::string make = ": Permission denied: " + user + " may not make a file in the folder ",
                    made = " (of user root (0), mode 0755); name a file in a folder the user may write";
  const std::string pass = ": Permission denied: " + user + " may not pass through the folder ",
                    passed = " (of user root (0), mode 0700); name a file in a folder the user may reach and write";
  struct Case {
    const char* tool;
    std::string args, said;  // the line on standard error
  } cases[] = {
      {"vghost", "import u/A.VGD --dump ro/out.txt", "vghost: cannot write ro/out.txt" + make + "ro" + made},
      {"vghost", "import u/A.VGD --svg sealed/inner/out.svg",
       "vghost: cannot write sealed/inner/out.svg" + pass + "sealed" + passed},
      {"mkdrawing", "ro/B.VGD", "mkdrawing: cannot create ro/B.VGD" + make + "ro" + made},
      {"mkdrawing", "sealed/inner/B.VGD",
       "mkdrawing: cannot create sealed/inner/B.VGD" + pass + "sealed" + passed},
      {"vgmdltst", "--repair --out ro/B.VGD u/A.VGD",
       "vgmdltst: " + home_ + "/ro/B.VGD" + make + home_ + "/ro" + made + "; nothing saved"},
      {"vgmdltst", "--repair --out sealed/inner/B.VGD u/A.VGD",
       "vgmdltst: " + home_ + "/sealed/inner/B.VGD" + pass + home_ + "/sealed" + passed + "; nothing saved"},
      {"vgmdltst", "--repair --out missing/B.VGD u/A.VGD",
       "vgmdltst: " + home_ + "/missing/B.VGD: No such file or directory: the folder " + home_ +
           "/missing is not there; make it, or name a file in a folder that is; nothing saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const vgsupport::Ran r = as_user("'" + bin + "/" + c.tool + "' " + c.args);
    EXPECT_NE(r.rc, 0);
    EXPECT_EQ(r.out, c.said + "\n");
  }
  EXPECT_EQ(vgsupport::names_in(home_ + "/ro"), std::vector<std::string>{});
  EXPECT_EQ(vgsupport::names_in(home_ + "/sealed/inner"), std::vector<std::string>{});
}

// In a folder shared with another user (everyone may write it, the sticky
// bit set), a colleague's file under a member's name is never replaced: one
// the user cannot read (nothing shows that it is a member), and a member
// the colleague wrote for a parent of the same name, which the user may not
// write.
TEST_F(ToolCli, MkdrawingMembersReplaceNoColleaguesFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string shared = home_ + "/shared";
  ASSERT_EQ(chmod(home_.c_str(), 0755), 0);
  ASSERT_TRUE(vgsupport::make_dir(shared, 0, 01777));
  const auto as_user = [&](uid_t uid, const std::string& args) {
    return vgsupport::as_user(uid, [&] {
      return vgsupport::run_shell("cd '" + shared + "' && umask 022 && '" + VG_BIN_DIR + "/mkdrawing' " + args);
    });
  };
  ASSERT_EQ(as_user(vgsupport::kOther, "--overlay 2 P.VGD && rm P.VGD").rc, 0);
  ASSERT_EQ(as_user(vgsupport::kOther, "--notes Q-1.VGD && chmod 600 Q-1.VGD").rc, 0);
  const std::string p1 = read(shared + "/P-1.VGD");
  struct stat q1 {};
  ASSERT_EQ(stat((shared + "/Q-1.VGD").c_str(), &q1), 0);
  vgsupport::Ran r = as_user(vgsupport::kUser, "--overlay 2 P.VGD");
  EXPECT_EQ(r.rc, 1);
  const std::string users = " is a file of user " + std::to_string(vgsupport::kOther) + ", mode ";
  const std::string may_not = ", which user " + std::to_string(vgsupport::kUser) +
                              " may not write: an output replaces only a file the user may write, as a shell "
                              "redirect would; nothing was written\n";
  EXPECT_EQ(r.out, "mkdrawing: cannot create P-1.VGD: P-1.VGD" + users + "0644" + may_not);
  r = as_user(vgsupport::kUser, "--overlay 2 Q.VGD");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "mkdrawing: cannot create Q-1.VGD: Q-1.VGD" + users + "0600" + may_not);
  EXPECT_EQ(read(shared + "/P-1.VGD"), p1);
  struct stat now {};
  ASSERT_EQ(stat((shared + "/Q-1.VGD").c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, q1.st_ino);
  EXPECT_EQ(now.st_uid, vgsupport::kOther);
}

// Every name mkdrawing puts into a drawing is in the drawing's code page:
// an overlay parent named in kanji (932), with an umlaut (1252), or with a
// base of nine kanji, whose members' names fill the 20 bytes of an overlay
// entry, imports whole, each member found by its name; the drawing's name and
// title are kept in the code page's bytes.
TEST_F(ToolCli, MkdrawingWritesNamesInTheCodePage) {
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(run("vghost", "register " + bin + "/libPkLIO.so").rc, 0);
  ASSERT_EQ(run("vghost", "register " + bin + "/libVortagraph.so").rc, 0);
  struct Case {
    const char* code_page;
    const char* parent;
    const char* listing;
  } cases[] = {
      {"932", "表", "表-1.VGD\n表-2.VGD\n表.VGD\n"},
      {"1252", "Grün", "Grün-1.VGD\nGrün-2.VGD\nGrün.VGD\n"},
      {"932", "表表表表表表表表表", "表表表表表表表表表-1.VGD\n表表表表表表表表表-2.VGD\n表表表表表表表表表.VGD\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.parent) + " under " + c.code_page);
    setenv("VG_CODEPAGE", c.code_page, 1);
    const std::string dir = "dwg" + std::to_string(++n), parent = dir + "/" + c.parent + ".VGD";
    ASSERT_EQ(mkdir((home_ + "/" + dir).c_str(), 0700), 0);
    Outcome r = run("mkdrawing", "--overlay 2 '" + parent + "'");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(listing(home_ + "/" + dir), c.listing);
    r = run("vghost", "import '" + parent + "'");
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nparts: 2;"), std::string::npos) << r.out;
  }
  setenv("VG_CODEPAGE", "932", 1);
  ASSERT_EQ(run("mkdrawing", "--name 表 --title 表 N.VGD").rc, 0);
  const std::string f = read(home_ + "/N.VGD");
  ASSERT_GT(f.size(), 200u);
  EXPECT_EQ(f.substr(40, 3), "\x95\x5C ");   // the header record's name, Shift-JIS
  EXPECT_EQ(f.substr(104, 3), "\x95\x5C ");  // its title
}

// A name the import could not open is refused before anything is written,
// with why and what to do: a character the code page cannot hold (or holds
// only as another: under 932 the yen sign would be a backslash, the
// overline '~'; under 1361 the won sign a backslash), named; a letter and
// a combining mark that 1258 reads back as one letter (a decomposed form);
// a code page the conversion does not take; a blank at the end of the name
// (the drawing store drops it), no ".VGD" extension (vghost finds the
// importer by it), a backslash (a folder separator to the import), members
// whose names the import refuses; and a drawing name the code page cannot
// hold or its 20 bytes do not. A name the code page cannot hold gets a code
// page that holds every character of it. The file is still to be written:
// the words say to choose another name (they once said to rename the file),
// and a name they advise is given as a shell takes it (quoted where it
// holds a blank).
TEST_F(ToolCli, MkdrawingRefusesANameTheImportCannotOpen) {
  const auto choose = [](const char* page) {
    return ". Choose a code page that holds every character of the name with the setting VG_CODEPAGE, for example " +
           std::string(page) + ", or choose another name.";
  };
  struct Case {
    const char* code_page;
    const char* args;
    std::string message;
  } cases[] = {
      {"932", "Grün.VGD",
       "mkdrawing: The file name \"Grün.VGD\" has a character that code page 932 cannot hold: \"ü\" (U+00FC)" +
           choose("1252")},
      {"932", "--notes 'a\xC2\xA5" "b.VGD'",
       "mkdrawing: The file name \"a\xC2\xA5" "b.VGD\" has a character that code page 932 cannot hold: \"\xC2\xA5\" "
       "(U+00A5), which the import would read as \"\\\" (U+005C)" + choose("1252")},
      {"932", "'x\xE2\x80\xBE" "y.VGD'",
       "mkdrawing: The file name \"x\xE2\x80\xBE" "y.VGD\" has a character that code page 932 cannot hold: "
       "\"\xE2\x80\xBE\" (U+203E), which the import would read as \"~\" (U+007E)" + choose("65001")},
      {"1361", "'a\xE2\x82\xA9" "b.VGD'",
       "mkdrawing: The file name \"a\xE2\x82\xA9" "b.VGD\" has a character that code page 1361 cannot hold: "
       "\"\xE2\x82\xA9\" (U+20A9), which the import would read as \"\\\" (U+005C)" + choose("65001")},
      {"1258", "'A\xCC\x80.VGD'",
       "mkdrawing: The file name \"A\xCC\x80.VGD\" is in a decomposed form, which code page 1258 cannot hold: "
       "\"A\" (U+0041) followed by the combining mark \"\xCC\x80\" (U+0300), which the import would read as "
       "\"\xC3\x80\" (U+00C0). Name it with each letter and its mark composed as one character."},
      {"500", "x.VGD",
       "mkdrawing: The setting VG_CODEPAGE \"500\" names no code page: it takes the number of one alone, for "
       "example 932, 1252 or 65001, and is 932 when it is not set."},
      {"1252 ", "--name A x.VGD",
       "mkdrawing: --name: The setting VG_CODEPAGE \"1252 \" names no code page: it takes the number of one alone, "
       "for example 932, 1252 or 65001, and is 932 when it is not set."},
      {"932", "'cd .VGD'",
       "mkdrawing: cd .VGD: the name ends in a blank before its extension, and the drawing store drops blanks at the "
       "end of a name, so the import would not find the drawing; name it without the blank (cd.VGD)"},
      {"932", "x",
       "mkdrawing: x: the import opens only files named *.VGD (vghost finds its importer by the extension); name it "
       "x.VGD"},
      {"932", "'my ro'",
       "mkdrawing: my ro: the import opens only files named *.VGD (vghost finds its importer by the extension); name "
       "it 'my ro.VGD'"},
      {"932", "\"it's .VGD\"",
       "mkdrawing: it's .VGD: the name ends in a blank before its extension, and the drawing store drops blanks at "
       "the end of a name, so the import would not find the drawing; name it without the blank ('it'\\''s.VGD')"},
      {"932", "dwg/x.txt",
       "mkdrawing: dwg/x.txt: the import opens only files named *.VGD (vghost finds its importer by the extension, "
       "not .txt); name it dwg/x.VGD"},
      {"932", "'a\\b.VGD'",
       "mkdrawing: a\\b.VGD: the name holds a backslash, which the import takes for a folder separator; name it "
       "without a backslash"},
      {"932", "--overlay 1 a:b.VGD",
       "mkdrawing: a:b.VGD: its overlay members would be named after it (a:b-1), and the import refuses a member "
       "name with ':' or '..'; name it without them"},
      {"932", "--name Grün x.VGD",
       "mkdrawing: --name: 'Grün' has characters that code page 932 cannot hold. Choose a code page that holds "
       "every character of 'Grün' with the setting VG_CODEPAGE, for example 1252."},
      {"932", "--name 'a\xC2\xA5" "b' x.VGD",
       "mkdrawing: --name: 'a\xC2\xA5" "b' has characters that code page 932 cannot hold. Choose a code page that "
       "holds every character of 'a\xC2\xA5" "b' with the setting VG_CODEPAGE, for example 1252."},
      {"932", "--name 表表表表表表表表表表表 x.VGD",
       "mkdrawing: --name: '表表表表表表表表表表表' is longer than 20 bytes in code page 932"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    setenv("VG_CODEPAGE", c.code_page, 1);
    const Outcome r = run("mkdrawing", c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.message);
    EXPECT_EQ(listing(home_), "err.txt\nout.txt\n");
  }
  unsetenv("VG_CODEPAGE");
  // A backslash in a folder of the name: the import would open another
  // file, said as the whole name it gets.
  ASSERT_EQ(mkdir((home_ + "/d\\e").c_str(), 0700), 0);
  char real[PATH_MAX];
  ASSERT_NE(realpath(home_.c_str(), real), nullptr);
  const Outcome r = run("mkdrawing", "'d\\e/y.VGD'");
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "mkdrawing: the name \"" + std::string(real) + "/d\\e/y.VGD\" holds a backslash, which separates "
            "folders to the import: it would open " + real + "/d/e/y.VGD in its place. Choose a name without a "
            "backslash.");
  EXPECT_EQ(listing(home_ + "/d\\e"), "");
  // Ten kanji are the 20 bytes a name holds.
  EXPECT_EQ(run("mkdrawing", "--name 表表表表表表表表表表 x.VGD").rc, 0);
}

// A name without a file name of its own (a folder's, or one that is all
// extension) is advised a file name, never ".VGD" alone.
TEST_F(ToolCli, MkdrawingAdvisesAFileNameWhereTheNameHasNone) {
  struct Case {
    const char* args;
    std::string message;
  } const cases[] = {
      {"/", "mkdrawing: /: names a folder, not a file; name a file in it, for example /drawing.VGD"},
      {"dwg/", "mkdrawing: dwg/: names a folder, not a file; name a file in it, for example dwg/drawing.VGD"},
      {"dwg/..", "mkdrawing: dwg/..: names a folder, not a file; name a file in it, for example dwg/../drawing.VGD"},
      {"dwg/.hidden",
       "mkdrawing: dwg/.hidden: the import opens only files named *.VGD (vghost finds its importer by the extension, "
       "not .hidden); name it dwg/.hidden.VGD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = run("mkdrawing", c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.err, c.message + "\n");
    EXPECT_EQ(listing(home_), "err.txt\nout.txt\n");
  }
}

// The usage follows only a bad command line (a switch's value of the wrong
// form or size); a refusal of a sound one says its cause alone: an OUT or
// member name the import could not open, a setting that names no code
// page, an output folder that is not there. (The usage once followed the
// names and the setting.)
TEST_F(ToolCli, MkdrawingPrintsItsUsageOnlyForABadCommandLine) {
  struct Case {
    const char* code_page;
    const char* args;
    int exit;
    bool usage;
  } cases[] = {
      {"932", "--texts 9 x.VGD", 2, true},
      {"932", "--name 表表表表表表表表表表表 x.VGD", 2, true},
      {"932", "x.txt", 2, false},
      {"932", "--overlay 1 a:b.VGD", 2, false},
      {"932", "--overlay 2 SiteplanBuilding7-A.VGD", 2, false},
      {"500", "--name A x.VGD", 2, false},
      {"500", "x.VGD", 2, false},
      {"932", "no/such/x.VGD", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + " under " + c.code_page);
    setenv("VG_CODEPAGE", c.code_page, 1);
    const Outcome r = run("mkdrawing", c.args);
    EXPECT_EQ(r.rc, c.exit);
    EXPECT_EQ(r.err.find("usage: ") != std::string::npos, c.usage) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n') == 1, !c.usage) << r.err;
    EXPECT_EQ(listing(home_), "err.txt\nout.txt\n");
  }
  unsetenv("VG_CODEPAGE");
}

// Names from the command line reach standard error with their control
// characters as '?', and on a terminal the C1 controls too, never as escapes.
TEST_F(ToolCli, MkdrawingPrintsNamesWithoutControls) {
  Outcome r = run("mkdrawing", "'no/\x1b[2Jx.VGD'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "mkdrawing: cannot create no/?[2Jx.VGD: No such file or directory: the folder no is not there; "
                   "make it, or name a file in a folder that is\n");
  r = run("mkdrawing", "'--\x1b[2J' x.VGD");
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "mkdrawing: unknown switch '--?[2J'");
  const std::string shown = on_terminal("mkdrawing", {"no/\xC2\x9B\x1b[2Jx.VGD"});
  EXPECT_NE(shown.find("mkdrawing: The file name \"no/??[2Jx.VGD\" has a character"), std::string::npos) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
}

// A pipe at a member's name (the user's own, there or where the user's own
// link under the name leads) is refused before anything opens it: a write
// would wait for the pipe's reader, for good where none comes. The test
// holds the pipe's reading end, so that an open for writing does not wait,
// and then asks whether a writer opened the pipe (POLLHUP: one came and
// went).
TEST_F(ToolCli, MkdrawingOpensNoPipeAtAMembersName) {
  struct Case {
    const char* name;
    const char* make;  // run in the folder dwg
  } cases[] = {
      {"a pipe", "mkfifo F-1.VGD"},
      {"the user's own link to a pipe", "mkfifo ../pipe && ln -s ../pipe F-1.VGD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("cd '" + home_ + "' && rm -rf dwg pipe && mkdir dwg && cd dwg && " + c.make).c_str()), 0);
    const int reader = open((home_ + "/dwg/F-1.VGD").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0) << std::strerror(errno);
    const Outcome r = run("mkdrawing", "--overlay 1 dwg/F.VGD");
    pollfd opened{reader, POLLIN, 0};
    EXPECT_EQ(poll(&opened, 1, 0), 0) << "mkdrawing opened the pipe";
    close(reader);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "mkdrawing: cannot write dwg/F-1.VGD: it is no plain file, and an overlay member is written only "
                     "as a file of its own; nothing was written\n");
    EXPECT_EQ(listing(home_ + "/dwg"), "F-1.VGD\n");
  }
}

// A folder that is missing or cannot be written is named with its cause
// (a missing one with what to do) before anything is built, and nothing is
// left behind.
TEST_F(ToolCli, MkdrawingNamesWhyItCannotWrite) {
  Outcome r = run("mkdrawing", "no/such/x.VGD");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "mkdrawing: cannot create no/such/x.VGD: No such file or directory: the folder no/such is not "
                   "there; make it, or name a file in a folder that is\n");
  ASSERT_EQ(mkdir((home_ + "/dwg").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home_ + "/dwg/ASSY.VGD").c_str(), 0700), 0);
  r = run("mkdrawing", "--overlay 2 dwg/ASSY.VGD");  // a folder of the output's name
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "mkdrawing: cannot create dwg/ASSY.VGD: Is a directory: dwg/ASSY.VGD is a folder, and an output is "
                   "written only as a file; name a file, in that folder or another\n");
  EXPECT_EQ(listing(home_ + "/dwg"), "ASSY.VGD\n");  // no member, no temporary
}

// SIGINT and SIGTERM while a drawing is built or written remove its
// temporaries: the process ends by the signal, says so, and leaves nothing.
TEST_F(ToolCli, MkdrawingKilledLeavesNoTemporary) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const std::string dir = home_ + "/sig" + std::to_string(sig);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string bin = std::string(VG_BIN_DIR) + "/mkdrawing", out = dir + "/BIG.VGD", err = dir + ".err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const char* argv[] = {bin.c_str(), "--lines", "2000000", "--overlay", "2", out.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The temporaries are made before the drawings are built: the signal
    // comes once all three are there.
    for (std::string names; std::count(names.begin(), names.end(), '\n') < 3; names = listing(dir)) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "mkdrawing ended early: " << read(err);
      usleep(1000);
    }
    ASSERT_EQ(kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(listing(dir), "");
    EXPECT_EQ(read(err), "mkdrawing: interrupted; " + out + " not written\n");
  }
}

// mkdrawing writes through vghost's outputs and gives their reasons: another
// user's link (here in a folder everyone may write with the sticky bit set)
// is refused in the link rule's words, as vghost refuses it, not as a
// missing permission; the file it names is left as it was.
TEST_F(ToolCli, MkdrawingGivesTheLinkRulesReason) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string shared = home_ + "/tmp", precious = home_ + "/precious.VGD", link = shared + "/X.VGD";
  ASSERT_TRUE(vgsupport::make_dir(shared, 0, 01777));
  std::ofstream(precious) << "the user's own\n";
  ASSERT_TRUE(vgsupport::make_link(link, precious, vgsupport::kOther));
  const Outcome r = run("mkdrawing", "'" + link + "'");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "mkdrawing: cannot create " + link + ": the link " + link + " belongs to user " +
                       std::to_string(vgsupport::kOther) + ", not to user root (0): such a link is followed only " +
                       "when it is the user's own or root's; to write the file it leads to (" + precious +
                       "), name that file itself; nothing was written\n");
  EXPECT_EQ(read(precious), "the user's own\n");
}

}  // namespace
