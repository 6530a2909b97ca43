// vgmdltst, run as a process on drafting files loaded through the local
// store: sound drawings test clean, damaged ones give a report and an end
// (and, repaired, can be saved as a new file), bad command lines and
// unloadable files exit 2.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "terminal_run.h"
#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace {

const char* kClean =
    "TEST LEVEL 1\nTEST LEVEL 2\nTEST LEVEL 3\nTEST LEVEL 4\nTEST LEVEL 5\nTEST LEVEL 6\n"
    "TEST COMPLETE -- MODEL OK\n";

// The last line after a repair's try that failed (exit 3, 4 or 5), of the
// drawing `file`: what the import hands over of `best` (the drawing, or the
// copy where that gives no less; "" nothing) is in vghost's dump and SVG,
// the rest only in an earlier copy of the drawing.
std::string left_to_do(const std::string& file, const std::string& best) {
  const std::string back = "go back to an earlier copy of the drawing, made before the damage\n";
  if (best.empty()) return "vgmdltst: " + file + " is kept as it was, and the import hands over nothing of it: " + back;
  return "vgmdltst: " + file + " is kept as it was" +
         (best == file ? "" : ", and so is the copy " + best + ", of which the import hands over no less") +
         ": what the import hands over of " + (best == file ? "it" : best) + " is in the dump and the SVG that " +
         VG_BIN_DIR + "/vghost import " + best + " --dump OUT.txt --svg OUT.svg writes; for the rest, " + back;
}

class Vgmdltst : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("mdltst-");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
  }

  // Runs vgmdltst (program_, with the settings env_); `file_size_limit`
  // is set in its process alone.
  int run(const std::string& args, rlim_t file_size_limit = RLIM_INFINITY) {
    const std::string cmd = env_ + std::string(VG_BIN_DIR) + "/" + program_ + " " + args + " >'" + home_ +
                            "/out.txt' 2>'" + home_ + "/err.txt'";
    const int rc = file_size_limit == RLIM_INFINITY ? std::system(cmd.c_str()) : limited(cmd, file_size_limit);
    out_ = read(home_ + "/out.txt");
    err_ = read(home_ + "/err.txt");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
  }
  // std::system with the file size limit lowered between fork and exec.
  static int limited(const std::string& cmd, rlim_t file_size_limit) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      rlimit limit{};
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      limit.rlim_cur = file_size_limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid ? status : -1;
  }
  static std::string read(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Writes a drawing with mkdrawing; its path.
  std::string drawing(const std::string& args, const std::string& name) {
    const std::string path = home_ + "/" + name;
    const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 " + std::string(VG_BIN_DIR) + "/mkdrawing " + args + " '" +
                            path + "' >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
  }

  // What vghost hands the host for `file`, but for the part and sheet
  // names (the file's name).
  std::string import_dump(const std::string& file) {
    const std::string vghost = std::string(VG_BIN_DIR) + "/vghost", to = home_ + "/dump.txt";
    std::remove(to.c_str());
    const std::string cmd = "cd '" + home_ + "' && VG_HOME='" + home_ + "' " + vghost + " register " + VG_BIN_DIR +
                            "/libVortagraph.so >/dev/null && VG_HOME='" + home_ + "' " + vghost + " import '" + file +
                            "' --dump '" + to + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << file << " does not import";
    std::istringstream in(read(to));
    std::string out, line;
    while (std::getline(in, line))
      if (line.rfind("PART ", 0) != 0 && line.rfind("SHEET ", 0) != 0) out += line + "\n";
    return out;
  }

  // vghost's exit status on `file` (its modules registered in home_), and
  // the views and records its dump holds (its VIEW, SEG and PLY lines).
  std::pair<int, std::string> vghost_records(const std::string& file) {
    const std::string vghost = std::string(VG_BIN_DIR) + "/vghost", dump = home_ + "/dump.txt";
    std::remove(dump.c_str());
    const int st = std::system(("VG_HOME='" + home_ + "' " + vghost + " register " + VG_BIN_DIR +
                                "/libVortagraph.so >/dev/null && VG_HOME='" + home_ + "' " + vghost + " import '" +
                                file + "' --dump '" + dump + "' >/dev/null 2>&1")
                                   .c_str());
    std::string records;
    std::istringstream in(read(dump));
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VIEW ", 0) == 0 || line.rfind("SEG ", 0) == 0 || line.rfind("PLY ", 0) == 0) records += line + "\n";
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, records};
  }

  // Repairs `file` into R.VGD with bits of the saved copy flipped before
  // it is read back (vgmdltst_faults, `flips` as VGMDLTST_FAULT takes
  // them), as a failing disk might, and expects a worse copy: exit 5, the
  // save line `said` (F standing for the file), then `left`.
  void expect_worse_copy(const std::string& file, const std::string& flips, std::string said,
                         const std::string& left) {
    SCOPED_TRACE(file);
    const std::string repaired = home_ + "/R.VGD";
    std::remove(repaired.c_str());
    program_ = "vgmdltst_faults";
    env_ = "VGMDLTST_FAULT=flip-saved:" + flips + " ";
    EXPECT_EQ(run("--repair --out '" + repaired + "' '" + file + "'"), 5) << err_;
    for (size_t at = 0; (at = said.find(" F", at)) != std::string::npos; at += file.size() + 1)
      said.replace(at, 2, " " + file);
    EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": " + said + "\n" + left);
  }

  // The save line of a copy that is the drawing's model.
  static std::string same_model_line(const std::string& copy, const std::string& left) {
    return "vgmdltst: saved " + copy + ": nothing repaired, the same model; " + left + "\n";
  }

  // Saves the copy `first` (vgmdltst --repair --out, itself saved so) again
  // under its name in another folder: the same model, and the first copy's
  // bytes but for the last-change time and date, which a save stamps (the
  // drawing header record's offtim and offyer, file bytes 232 to 243).
  void expect_second_save_the_same(const std::string& first, const std::string& left) {
    const std::string folder = home_ + "/again", second = folder + "/" + first.substr(first.rfind('/') + 1);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const int rc = run("--repair --out '" + second + "' '" + first + "'");
    EXPECT_EQ(rc, left == "no finding left" ? 0 : 1) << err_;
    EXPECT_EQ(err_, same_model_line(second, left));
    auto unstamped = [](std::string bytes) {
      if (bytes.size() >= 244) bytes.replace(232, 12, 12, '\0');
      return bytes;
    };
    const std::string a = read(first), b = read(second);
    EXPECT_GT(a.size(), 400u);
    EXPECT_EQ(a.size(), b.size()) << "the second save is not the first's size";
    EXPECT_TRUE(unstamped(a) == unstamped(b)) << "the second save writes other bytes than the first";
  }

  std::string home_, out_, err_;
  std::string env_;                   // settings for vgmdltst alone ("VG_CODEPAGE=1252 ")
  std::string program_ = "vgmdltst";  // or vgmdltst_faults
};

TEST_F(Vgmdltst, SoundDrawingsTestClean) {
  EXPECT_EQ(run(VG_SAMPLE_DRAWING), 0) << err_;
  EXPECT_EQ(out_, kClean);
  for (const char* args : {"--lines 3000 --arcs 400", "--little --lines 50 --arcs 50"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run("'" + drawing(args, "bulk.VGD") + "'"), 0) << err_;
    EXPECT_EQ(out_, kClean);
  }
  EXPECT_EQ(run("--level 4 " + VG_SAMPLE_DRAWING), 0);
  EXPECT_EQ(out_, "TEST LEVEL 4\nTEST COMPLETE -- MODEL OK\n");
  // The drawings of the road tests: views, lines and circles.
  for (const char* args : {"", "1 0 0", "3 5 2", "2 40 10"}) {
    SCOPED_TRACE(args);
    const std::string path = home_ + "/road.VGD";
    ASSERT_EQ(std::system(("ASAN_OPTIONS=detect_leaks=0 " + VG_BIN_DIR + "/mkroadfix '" + path + "' " + args).c_str()), 0);
    EXPECT_EQ(run("'" + path + "'"), 0) << err_;
    EXPECT_EQ(out_, kClean);
  }
}

// The codes of the report lines, in order ("1030 1038").
std::string codes(const std::string& report) {
  std::string out;
  for (size_t at = report.find("ERR("); at != std::string::npos; at = report.find("ERR(", at + 4))
    out += (out.empty() ? "" : " ") + report.substr(at + 4, 4);
  return out;
}

// Every drawing mkdrawing writes, in both byte orders, one case each: the
// whole test finds nothing, and a repair changes nothing (no repair line,
// the repaired model saved under the same name imports with the same dump).
// The drawings that still carry findings are listed with the codes of the
// level that stops the test: the damage written on purpose (the short
// text asked for with --short-text, the parametric damages).
struct WrittenDrawing {
  const char* args;
  const char* findings;  // codes of the first level that finds something; "" for none
  bool little;           // written in the other byte order
};

void PrintTo(const WrittenDrawing& d, std::ostream* os) { *os << (d.little ? "--little " : "") << d.args; }

class WrittenDrawings : public Vgmdltst, public ::testing::WithParamInterface<WrittenDrawing> {};

TEST_P(WrittenDrawings, TestCleanAndRepairChangesNothing) {
  const WrittenDrawing& kind = GetParam();
  const std::string vghost = std::string(VG_BIN_DIR) + "/vghost";
  ASSERT_EQ(std::system(("VG_HOME='" + home_ + "' " + vghost + " register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null")
                            .c_str()),
            0);
  auto dump = [&](const std::string& file, const std::string& to) {
    const std::string cmd = "cd '" + home_ + "' && VG_HOME='" + home_ + "' " + vghost + " import '" + file +
                            "' --dump '" + to + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << file;
    // The part and sheet take the file's name: the rest must match.
    std::istringstream in(read(to));
    std::string out, line;
    while (std::getline(in, line))
      if (line.rfind("PART ", 0) != 0 && line.rfind("SHEET ", 0) != 0) out += line + "\n";
    return out;
  };
  const std::string path = drawing(std::string(kind.little ? "--little " : "") + kind.args, "K.VGD");
  const int rc = run("'" + path + "'");
  if (kind.findings[0] != '\0') {
    EXPECT_EQ(rc, 1) << err_;
    EXPECT_EQ(codes(out_), kind.findings) << out_;
    return;
  }
  EXPECT_EQ(rc, 0) << err_;
  EXPECT_EQ(out_, kClean);
  const std::string repaired = home_ + "/R.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 0) << err_;
  EXPECT_EQ(out_, std::string(kClean) + "REPAIR\nTEST AFTER REPAIR\n" + kClean + "TEST OF SAVED FILE\n" + kClean);
  EXPECT_EQ(err_, same_model_line(repaired, "no finding left"));
  const std::string before = dump(path, home_ + "/before.txt");
  EXPECT_GT(before.size(), 100u);
  EXPECT_EQ(dump(repaired, home_ + "/after.txt"), before);
  // The copy loads as it was saved, and so saves to the same bytes again.
  expect_second_save_the_same(repaired, "no finding left");
}

std::vector<WrittenDrawing> written_drawings() {
  const WrittenDrawing kinds[] = {
      {"", ""},
      {"--notes", ""},
      {"--marks", ""},
      {"--parts", ""},
      {"--lines 200 --arcs 100", ""},
      {"--lines 10 --arcs 10 --chars 50", ""},
      {"--lines 10 --arcs 10 --chars 50 --kanji", ""},
      {"--dims all", ""},
      {"--dims edits", ""},
      {"--dims 3015", ""},
      {"--dims 3019", ""},
      {"--dims 3021", ""},
      {"--dims 3020", ""},
      {"--dims 3016", ""},
      {"--dims short", ""},
      {"--dims radius", ""},
      {"--parametric formula", ""},
      {"--parametric plain", ""},
      {"--parametric table-line", "1016 1019 1021"},  // damaged on purpose
      {"--parametric nan", ""},
      {"--parametric loop", "1016"},                  // damaged on purpose
      {"--parametric setdata", ""},
      {"--parametric parens", ""},
      {"--raster scanner", ""},
      {"--raster tiff", ""},
      {"--raster other", ""},  // the raster the load keeps goes back into the saved file
      {"--texts 1", ""},
      {"--texts 2", ""},
      {"--texts 3", ""},
      {"--texts 4", ""},
      {"--texts 5", ""},
      {"--texts 1 --short-text", "1037"},  // the short text written on purpose
  };
  std::vector<WrittenDrawing> all;
  for (const WrittenDrawing& k : kinds)
    for (bool little : {false, true}) all.push_back({k.args, k.findings, little});
  return all;
}

// A case name from the switches: "dims_3015_little", "plain_big".
std::string case_name(const ::testing::TestParamInfo<WrittenDrawing>& info) {
  std::string name;
  for (const char* c = info.param.args; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c)))
      name += *c;
    else if (!name.empty() && name.back() != '_')
      name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return (name.empty() ? std::string("plain") : name) + (info.param.little ? "_little" : "_big");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, WrittenDrawings, ::testing::ValuesIn(written_drawings()), case_name);

// The fixtures the import takes as sound (most named by more than the 20
// bytes a drawing header record names a drawing in), repaired into a copy
// and the copy again: the second copy is the first's model and bytes. A
// drawing with two rasters in its raster list once grew by a picture at
// every load, each copy called the same model; a copy kept the tail of the
// name the drawing was loaded under.
struct SoundFixture {
  const char* file;
  const char* left;  // the findings the copies still show
};

void PrintTo(const SoundFixture& f, std::ostream* os) { *os << f.file; }

class SoundFixtures : public Vgmdltst, public ::testing::WithParamInterface<SoundFixture> {};

TEST_P(SoundFixtures, SaveToTheSameBytesAgain) {
  const SoundFixture& f = GetParam();
  const std::string first = home_ + "/R.VGD";
  const int rc = run("--repair --out '" + first + "' '" + std::string(VG_TEST_FIXTURES) + "/" + f.file + "'");
  EXPECT_EQ(rc, std::string(f.left) == "no finding left" ? 0 : 1) << err_;
  expect_second_save_the_same(first, f.left);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, SoundFixtures,
    ::testing::Values(SoundFixture{"damaged/save-grows-two-rasters.VGD", "no finding left"},
                      SoundFixture{"damaged/vtgroup-member-pointer.VGD", "1 finding left"},
                      SoundFixture{"corrupt/spline_angles_long.VGD", "no finding left"},
                      SoundFixture{"damaged/ditto-scale-1e11.VGD", "2 findings left"},
                      SoundFixture{"damaged/detail-text1010-skipped-le.VGD", "3 findings left"},
                      SoundFixture{"damaged/detail-blank-text-le.VGD", "3 findings left"},
                      SoundFixture{"damaged/unknown-kinds-second-save-BE.VGD", "3 findings left"}),
    [](const ::testing::TestParamInfo<SoundFixture>& info) {
      std::string name;
      for (const char* c = std::strchr(info.param.file, '/') + 1; *c && *c != '.'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

// A copy the import loads as another model than the one saved (here a
// bit of an element's style and colour word flipped on disk before it is
// read back, which neither the test nor the records see) is never called
// the same model.
TEST_F(Vgmdltst, ACopyThatLoadsAsAnotherModelIsNotTheSameModel) {
  const std::string path = drawing("--lines 10", "K.VGD"), repaired = home_ + "/R.VGD";
  program_ = "vgmdltst_faults";
  env_ = "VGMDLTST_FAULT=flip-saved:1011.0 ";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired +
                      ": nothing repaired; the import loads the copy as another model than the one saved; no finding "
                      "left\n");
}

TEST_F(Vgmdltst, DamagedDrawingGivesAReportAndExit1) {
  // The first line's data block claims a header it does not belong to: the
  // data-to-header test of level 3 finds it.
  const std::string path = drawing("--lines 10", "damaged.VGD");
  std::string bytes = read(path);
  // Header area at 424; data area after (munint - 1) words. Word 2 of the
  // preamble holds munint (big-endian).
  auto be32 = [&](size_t at) {
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
  };
  const uint32_t munint = be32(8), mdatao = be32(12);
  const size_t data = 424 + size_t(munint - 1) * 4;
  ASSERT_GT(mdatao, 200u);
  // The back-pointer of the last block of the file: set to header 1.
  size_t at = data, last = data;
  while (at < data + size_t(mdatao - 1) * 4) {
    const uint32_t len = be32(at);
    if (len == 0) break;
    last = at;
    at += size_t(len) * 4;
  }
  bytes[last + 4] = bytes[last + 5] = bytes[last + 6] = 0;
  bytes[last + 7] = 1;
  std::ofstream(path, std::ios::binary) << bytes;
  const int rc = run("'" + path + "'");
  EXPECT_EQ(rc, 1) << err_;
  EXPECT_NE(out_.find("ERR("), std::string::npos) << out_;
  EXPECT_NE(out_.find("TEST TERMINATED -- "), std::string::npos) << out_;

  // The rebuild frees the element and kills the block: the second test is
  // clean, and the file is left as it was.
  EXPECT_EQ(run("--repair '" + path + "'"), 0) << out_;
  const size_t second = out_.find("TEST AFTER REPAIR\n");
  ASSERT_NE(second, std::string::npos) << out_;
  EXPECT_NE(out_.find("TEST TERMINATED -- "), std::string::npos);
  EXPECT_EQ(out_.substr(second), std::string("TEST AFTER REPAIR\n") + kClean);
  EXPECT_EQ(read(path), bytes);

  // --out saves the repaired model as a new file that loads and tests
  // clean; the input stays as it was. The import drew the line whose block
  // names another header, and does not draw it from the copy: that is said,
  // with an exit status of its own.
  const std::string repaired = home_ + "/REPAIRED.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 5) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": removed 1 element (1 line), no finding left; but the import "
                  "hands over less of it than of " + path + ": 9 of its 10 records\n" + left_to_do(path, path));
  EXPECT_EQ(read(path), bytes);
  const std::string saved = read(repaired);
  ASSERT_GT(saved.size(), 424u);
  EXPECT_EQ(run("'" + repaired + "'"), 0) << out_;
  EXPECT_EQ(out_, kClean);

  // No file is written over: neither an existing new file nor the input,
  // nor one in a missing folder (said as vghost says it). Each is refused
  // before the test runs (no report).
  for (const std::string& target : {repaired, path, home_ + "/missing/NEW.VGD"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(run("--repair --out '" + target + "' '" + path + "'"), 2);
    EXPECT_NE(err_.find("; nothing saved"), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
  }
  EXPECT_NE(err_.find("the folder " + home_ + "/missing is not there; make it, or name a file in a folder that is; "
                      "nothing saved"),
            std::string::npos)
      << err_;
  EXPECT_EQ(read(repaired), saved);
  EXPECT_EQ(read(path), bytes);
  // A name the store cannot give back: refused before the test, nothing
  // left behind; a name too long for the drawing's header record with its
  // length and the limit.
  struct Unfit {
    const char* name;
    std::string words;
  } const unfit[] = {
      {"/REPAIRED.TXT", "needs a name of 1 to 20 characters"},
      {"/AN_OVERLONG_DRAWING_NAME.VGD", "the new file's name \"AN_OVERLONG_DRAWING_NAME\" is 24 characters long before "
                                        ".VGD, more than the 20 bytes the drawing's header record holds of its name; "
                                        "give it a shorter name; nothing saved\n"},
      {"/.VGD", "needs a name of 1 to 20 characters"},
      // Only the letter case is wrong: the name it takes is said, as a
      // shell takes it.
      {"/R.vgd", "the new file's name ends in .vgd, and the drawing store writes a drawing as .VGD in these letters; "
                 "name it R.VGD; nothing saved\n"},
      {"/my r.vgd", "the new file's name ends in .vgd, and the drawing store writes a drawing as .VGD in these "
                    "letters; name it 'my r.VGD'; nothing saved\n"},
      // Too long for the drawing store too: said as a name still to be chosen.
      {"/A_NEW_FILE_NAME_OF_37_CHARACTERS_LONG.VGD",
       "the new file's name \"A_NEW_FILE_NAME_OF_37_CHARACTERS_LONG\" is 37 characters long before .VGD, more than "
       "the 20 bytes the drawing's header record holds of its name; give it a shorter name; nothing saved\n"},
  };
  for (const Unfit& u : unfit) {
    SCOPED_TRACE(u.name);
    EXPECT_EQ(run("--repair --out '" + home_ + u.name + "' '" + path + "'"), 2);
    EXPECT_NE(err_.find(u.words), std::string::npos) << err_;
    EXPECT_EQ(out_, "");
    EXPECT_NE(access((home_ + u.name).c_str(), F_OK), 0);
  }
}

// Word at byte `at` of a drawing written in the little-endian order, and
// setting it.
uint32_t le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(bytes[at + size_t(k)]);
  return v;
}
void put_le32(std::string& bytes, size_t at, uint32_t v) {
  for (size_t k = 0; k < 4; ++k) bytes[at + k] = char(v >> (8 * k));
}

// The byte position of the length word of the set block of the n-th (from
// 1) element of type `type` that has a set block, in a little-endian
// drawing (preamble: record length, munint and mdatao at bytes 4, 8 and 12;
// the header area behind the record, then the data area); 0 when there is
// none.
size_t set_block_of(const std::string& bytes, int32_t type, int nth) {
  if (bytes.size() < 24) return 0;
  const size_t headers = 24 + le32(bytes, 4);
  const uint32_t munint = le32(bytes, 8);
  const size_t data = headers + size_t(munint - 1) * 4;
  for (uint32_t hp = 1; hp + 11 < munint; hp += 12) {
    const size_t h = headers + size_t(hp - 1) * 4;
    if (h + 48 > bytes.size()) return 0;
    const uint32_t set = le32(bytes, h + 4 * 8);
    if (le32(bytes, h + 4 * 7) == 0 || set == 0 || int32_t(le32(bytes, h) >> 16) != type || --nth > 0) continue;
    const size_t at = data + size_t(set - 1) * 4;
    return at + 4 <= bytes.size() ? at : 0;
  }
  return 0;
}

// The number in "TEST TERMINATED -- n ERRORS FOUND" of the last test of a
// report; 0 when it ends "MODEL OK".
int errors(const std::string& report) {
  const size_t at = report.rfind("TEST TERMINATED -- ");
  return at == std::string::npos ? 0 : std::atoi(report.c_str() + at + 19);
}

// The last level a report reached ("TEST LEVEL n" lines).
int reached(const std::string& report) {
  const size_t at = report.rfind("TEST LEVEL ");
  return at == std::string::npos ? 0 : std::atoi(report.c_str() + at + 11);
}

// Damaged drawings that import: a repair saved as a new file still imports,
// with the same dump, and the test after the repair stops at no earlier
// level and finds no more there than the test before it. Two damages leave
// a block length that leads the walk of the data area off the block starts:
// the view list of a texts drawing one word short (the drawing imports with
// no view), and in a parts drawing a block 128 words too long, with an
// element's back link one lower. In a marks drawing the detail list's type
// reads as a detail, whose use count would lie past its short block; in a
// parts drawing an element's attribute pointer names a word inside a view's
// block, whose count the attribute repair would rewrite. In another marks
// drawing a section line's block names the next header: the rebuild would
// free the section line and leave its members naming a free header, so it
// is taken back. In a dimensions drawing and a raster drawing a set block's
// length word grows (4 words become 256, or 6), so that the block takes in
// the blocks behind it: the set repairs would clear or move those blocks'
// words, and the repaired drawing would no longer load.
struct Damage {
  const char* name;
  const char* args;
  std::vector<std::pair<size_t, std::pair<uint8_t, uint8_t>>> bytes;  // offset: was, becomes
  int level, findings;
  // Or: the set block of the n-th element of a type that has one gets
  // this length.
  int32_t set_owner_type = 0, nth = 0, set_length = 0;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.args; }

class DamagedDrawings : public Vgmdltst, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDrawings, RepairNeverMakesTheDrawingWorse) {
  const Damage& d = GetParam();
  const std::string vghost = std::string(VG_BIN_DIR) + "/vghost";
  ASSERT_EQ(std::system(("VG_HOME='" + home_ + "' " + vghost + " register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null")
                            .c_str()),
            0);
  auto dump = [&](const std::string& file) {
    const std::string to = home_ + "/dump.txt";
    std::remove(to.c_str());
    const std::string cmd = "cd '" + home_ + "' && VG_HOME='" + home_ + "' " + vghost + " import '" + file +
                            "' --dump '" + to + "' >/dev/null 2>&1";
    // 8: a drawing vghost finds damaged; what it handed over is written all the same.
    const int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && (WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 8)) << file << " does not import";
    std::istringstream in(read(to));
    std::string out, line;
    // What is drawn is compared: a repair may remove an element the import
    // never draws (a damaged marked part), which only the NOTDRAWN line shows,
    // or mend what the DAMAGED and DAMAGEDWALK lines (and the FAILED line
    // after them) say.
    while (std::getline(in, line))
      if (line.rfind("PART ", 0) != 0 && line.rfind("SHEET ", 0) != 0 && line.rfind("NOTDRAWN ", 0) != 0 &&
          line.rfind("DAMAGED", 0) != 0 && line.rfind("FAILED ", 0) != 0)
        out += line + "\n";
    return out;
  };
  const std::string path = drawing(d.args, "D.VGD");
  std::string bytes = read(path);
  for (const auto& [at, change] : d.bytes) {
    ASSERT_LT(at, bytes.size());
    ASSERT_EQ(uint8_t(bytes[at]), change.first) << "byte " << at;
    bytes[at] = char(change.second);
  }
  if (d.set_owner_type != 0) {
    const size_t at = set_block_of(bytes, d.set_owner_type, d.nth);
    ASSERT_NE(at, 0u) << "no such set block";
    ASSERT_EQ(le32(bytes, at), 4u);
    for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(uint32_t(d.set_length) >> (8 * k));
  }
  std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EQ(run("'" + path + "'"), 1) << err_;
  EXPECT_EQ(reached(out_), d.level) << out_;
  EXPECT_EQ(errors(out_), d.findings) << out_;
  const std::string before = dump(path);
  const std::string repaired = home_ + "/R.VGD";
  run("--repair --out '" + repaired + "' '" + path + "'");
  const size_t second = out_.find("TEST AFTER REPAIR\n");
  ASSERT_NE(second, std::string::npos) << out_ << err_;
  const std::string after = out_.substr(second);
  run("'" + repaired + "'");
  for (const std::string& report : {after, out_}) {
    EXPECT_GE(reached(report), d.level) << report;
    if (reached(report) == d.level) {
      EXPECT_LE(errors(report), d.findings) << report;
    }
  }
  EXPECT_EQ(dump(repaired), before);
}

INSTANTIATE_TEST_SUITE_P(
    EachDamage, DamagedDrawings,
    ::testing::Values(Damage{"texts_view_list_short", "--little --texts 1 --short-text", {{1964, {0x04, 0x03}}}, 2, 25},
                      Damage{"parts_block_too_long", "--little --parts", {{1520, {0xB5, 0xB4}}, {4240, {0x04, 0x84}}}, 2, 4},
                      Damage{"marks_detail_list_type", "--little --marks", {{522, {0xBB, 0xBF}}}, 4, 26},
                      Damage{"parts_attribute_in_a_view", "--little --parts", {{2092, {0x00, 0x40}}}, 3, 2},
                      Damage{"marks_section_line_block", "--little --marks", {{5824, {0xBD, 0xBF}}}, 3, 2},
                      Damage{"dims_set_block_256", "--little --dims edits", {}, 2, 2, 3009, 2, 256},
                      Damage{"raster_set_block_6", "--little --raster tiff", {}, 2, 2, 1000, 1, 6}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Word `at` of a big-endian drawing, and setting it.
uint32_t be32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | uint8_t(bytes[at + size_t(k)]);
  return v;
}
void put_be32(std::string& bytes, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = char(v >> (8 * (3 - k)));
}

// The headers of the big-endian drawing `b` whose data pointer is 0, in the
// order of its free list when the list holds exactly those, each once, and
// ends with the end of the headers; else {999}.
std::vector<uint32_t> free_list(const std::string& b) {
  EXPECT_GE(b.size(), 424u);
  if (b.size() < 424) return {999};
  EXPECT_EQ(uint8_t(b[0]) & 0x80, 0) << "written big-endian";
  const uint32_t w1 = be32_at(b, 4), munint = be32_at(b, 8);
  const size_t headers = 24 + w1;
  auto word = [&](uint32_t hp, uint32_t w) { return be32_at(b, headers + 4 * size_t(hp - 1 + w)); };
  std::vector<uint32_t> free;
  for (uint32_t hp = 1; hp < munint; hp += 12)
    if (word(hp, 7) == 0) free.push_back(hp);
  std::vector<uint32_t> listed;
  for (uint32_t hp = be32_at(b, 20 + w1); hp != munint; hp = word(hp, 0)) {
    if (hp < 1 || hp > munint || (hp - 1) % 12 != 0 || listed.size() == free.size()) return {999};
    listed.push_back(hp);
  }
  std::vector<uint32_t> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  return sorted == free ? listed : std::vector<uint32_t>{999};
}

// Drawings whose areas the import refuses, or whose free-header word it
// reads as the empty list, are tested as the file holds them: the report
// names the damage as the test's levels see it, standard error says that
// the import refuses the drawing and why. Each is a big-endian lines
// drawing with one word changed (the header of its last line, the length
// word of that line's block, the free-header word or the area sizes).
TEST_F(Vgmdltst, DrawingsTheImportRefusesAreTestedAsRead) {
  const std::string path = drawing("--lines 10", "refused.VGD");
  const std::string sound = read(path);
  const size_t headers = 24 + be32_at(sound, 4);
  const uint32_t munint = be32_at(sound, 8), mdatao = be32_at(sound, 12);
  const size_t data = headers + size_t(munint - 1) * 4;
  // The last header: a line, with its data block the last of the area.
  const size_t last = headers + size_t(munint - 13) * 4;
  ASSERT_EQ(be32_at(sound, last) & 0xFFFF, 2u);
  const uint32_t block = be32_at(sound, last + 4 * 7);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    const char* why;    // the import's refusal in words; nullptr: the import loads it
    const char* codes;  // the codes of the first level that finds something
  };
  const Case cases[] = {
      {"data pointer past the area", last + 4 * 7, mdatao + 100, "a header points outside the header or data area",
       "1046 1011 1022"},
      {"set pointer past the area", last + 4 * 8, mdatao + 100, "a header points outside the header or data area",
       "1014 1024 1042"},
      {"block past the area", data + size_t(block - 1) * 4, mdatao - block + 20,
       "a data block a header names ends past the data area", "1017"},
      {"header area not whole headers", 8, munint + 1, "its header area is not whole headers", "1004"},
      {"free-header word past the headers", headers - 4, munint + 12, nullptr, "1003"},
      {"free-header word 5", headers - 4, 5, nullptr, "1005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = sound;
    put_be32(bytes, c.at, c.value);
    if (c.at == 8) put_be32(bytes, 12, mdatao - 1);  // the areas as long as before
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_EQ(run("'" + path + "'"), 1) << err_;
    const size_t level = out_.rfind("TEST LEVEL ");
    ASSERT_NE(level, std::string::npos) << out_;
    EXPECT_EQ(codes(out_.substr(level)), c.codes) << out_;
    if (c.why) {
      EXPECT_NE(err_.find("vgmdltst: the import refuses " + path + ": " + c.why +
                          "; it is tested as the file holds it\n"),
                std::string::npos)
          << err_;
    } else {
      EXPECT_NE(err_.find("as the empty list"), std::string::npos) << err_;
    }
  }
  // Cut short, it still cannot be loaded: the message says what is wrong.
  std::string cut = sound;
  put_be32(cut, last + 4 * 7, mdatao + 100);
  cut.resize(cut.size() - 8);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << cut;
  EXPECT_EQ(run("'" + path + "'"), 2);
  EXPECT_NE(err_.find("vgmdltst: cannot load " + path + ": a damaged drawing: "), std::string::npos) << err_;
}

// A repaired model is saved only when the import's reader takes the saved
// file, in the byte order it was written. The little-endian notes drawing
// whose view list points into another block: the import takes it as it is
// (little-endian), the model as loaded already fails the reader's check and
// the repair mends nothing the reader looks at, so nothing is saved (exit
// 3), and the message says so, not that the repair broke it. A sound
// drawing's copy is the same model, and is said to be; a drawing the repair
// mends is saved with its count.
TEST_F(Vgmdltst, ARepairIsSavedOnlyWhenTheReaderTakesIt) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-le.VGD";
  const std::string repaired = home_ + "/R.VGD";
  // Its big-endian twin (the same damage in a big-endian notes drawing) is
  // judged alike: both load, and the load's own steps, which follow the
  // pointer into the view's block, leave a model the reader refuses.
  std::string twin = read(drawing("--notes", "twin.VGD"));
  const size_t view_list = 24 + be32_at(twin, 4) + 12 * 4 + 4 * 7;
  ASSERT_EQ(be32_at(twin, view_list), 359u);
  put_be32(twin, view_list, 355);
  std::ofstream(home_ + "/twin.VGD", std::ios::binary | std::ios::trunc) << twin;
  for (const std::string& damaged : {fixture, home_ + "/twin.VGD"}) {
    SCOPED_TRACE(damaged);
    EXPECT_EQ(run("'" + damaged + "'"), 1) << err_;
    EXPECT_EQ(err_, "");
    EXPECT_EQ(run("--repair --out '" + repaired + "' '" + damaged + "'"), 3) << err_;
    EXPECT_NE(err_.find("vgmdltst: " + repaired +
                        ": nothing saved: the model as loaded already fails the reader's check (a data block a "
                        "header names ends past the data area), and the repair did not mend it; " +
                        damaged + " is untouched\n" + left_to_do(damaged, damaged)),
              std::string::npos)
        << err_;
    EXPECT_EQ(err_.find("would not load"), std::string::npos) << err_;
    EXPECT_NE(access(repaired.c_str(), F_OK), 0) << "a file the import refuses was left";
  }
  // Nothing of the save is left in the folder either.
  if (DIR* d = opendir(home_.c_str())) {
    while (const dirent* e = readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".R.VGD."), std::string::npos);
    closedir(d);
  }

  EXPECT_EQ(run("--repair --out '" + repaired + "' " + VG_SAMPLE_DRAWING), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": nothing repaired, the same model; no finding left\n");
  // A name a file has is refused before the test, with what to do (once
  // it said only that nothing was saved); the file is left as it was.
  const std::string saved = read(repaired);
  EXPECT_EQ(run("--repair --out '" + repaired + "' " + VG_SAMPLE_DRAWING), 2);
  EXPECT_EQ(err_, "vgmdltst: " + repaired + ": exists; nothing saved: a repair is saved only as a new file; run again "
                  "with --out naming one that does not exist\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(read(repaired), saved);
  ASSERT_EQ(std::remove(repaired.c_str()), 0);
  // A folder's name is said to be a folder (it once "exists"), as with a
  // '/' at its end.
  for (const std::string& folder : {home_, home_ + "/"}) {
    EXPECT_EQ(run("--repair --out '" + folder + "' " + VG_SAMPLE_DRAWING), 2);
    EXPECT_EQ(err_, "vgmdltst: " + folder + ": " + std::strerror(EISDIR) + ": " + folder +
                        " is a folder, and an output is written only as a file; name a file, in that folder or "
                        "another; nothing saved\n");
    EXPECT_EQ(out_, "");
  }

  // A line whose data pointer lies past the area: the rebuild frees it.
  const std::string path = drawing("--lines 10", "mended.VGD");
  std::string bytes = read(path);
  const size_t headers = 24 + be32_at(bytes, 4);
  const uint32_t munint = be32_at(bytes, 8), mdatao = be32_at(bytes, 12);
  put_be32(bytes, headers + size_t(munint - 13) * 4 + 4 * 7, mdatao + 100);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 0) << err_;
  EXPECT_NE(err_.find("vgmdltst: saved " + repaired + ": removed 1 element (1 line), no finding left\n"),
            std::string::npos)
      << err_;
  EXPECT_EQ(run("'" + repaired + "'"), 0) << err_;
  EXPECT_EQ(out_, kClean);
  EXPECT_EQ(err_, "");
}

// The variable-text group whose first-member word is negative: level 3's
// entry list of the group reports the word (1010 at its position); level 5
// alone does not look at it, and its "MODEL OK" is followed by a line that
// says only that level was run and how to run the whole test.
TEST_F(Vgmdltst, AGroupMemberOutsideTheHeadersIsReported) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/vtgroup-member-pointer.VGD";
  EXPECT_EQ(run("--level 3 '" + fixture + "'"), 1) << err_;
  EXPECT_EQ(codes(out_), "1010") << out_;
  EXPECT_NE(out_.find("ERR(1010) INVALID DATA VALUE    ELMPTR =       313  ADDRESS=       635\n"), std::string::npos)
      << out_;
  EXPECT_NE(out_.find("VALUE  =-1962934019\n"), std::string::npos) << out_;
  EXPECT_EQ(run("'" + fixture + "'"), 1) << err_;
  EXPECT_NE(out_.find("ELMPTR =       313  ADDRESS=       635\n"), std::string::npos) << out_;
  EXPECT_EQ(run("--level 5 '" + fixture + "'"), 0) << err_;
  EXPECT_EQ(out_, "TEST LEVEL 5\nTEST COMPLETE -- MODEL OK\n");
  EXPECT_EQ(err_, "vgmdltst: only level 5 of the test was run; to run the whole test, leave out --level\n");
}

// The private folders of saves of NEW.VGD left in `dir`.
std::vector<std::string> save_folders_in(const std::string& dir) {
  std::vector<std::string> found;
  for (const std::string& name : vgsupport::names_in(dir))
    if (name.rfind(".NEW.VGD.vgmdltst-", 0) == 0) found.push_back(name);
  return found;
}

// A file that would pass the file size limit (ulimit -f) fails its write,
// which ends the process no more (SIGXFSZ, which left the work files and a
// save's private folder behind): the load's work files, past a limit of
// 16 KiB, and a save, past 2 MiB, each say the limit with what to do (exit
// 2), and nothing is left under the new name, beside it or in $TMPDIR; the
// save without the limit goes through.
TEST_F(Vgmdltst, AFileSizeLimitIsSaidWithWhatToDo) {
  const std::string tmp = home_ + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  env_ = "TMPDIR='" + tmp + "' ";
  EXPECT_EQ(run(VG_SAMPLE_DRAWING, 16u << 10), 2) << err_;
  EXPECT_EQ(err_.find("vgmdltst: cannot load " + VG_SAMPLE_DRAWING + ": the import's work files could not be written "
                      "in "),
            0u)
      << err_;
  EXPECT_NE(err_.find(": File too large: the file would be larger than the process may make one, 16384 bytes (its "
                      "file size limit, ulimit -f); raise that limit (ulimit -f unlimited), and run again\n"),
            std::string::npos)
      << err_;

  // Larger than the limit; the work files of the load stay well below it.
  const std::string path = drawing("--lines 40000", "big.VGD");
  ASSERT_GT(read(path).size(), 3u << 20);
  const std::string target = home_ + "/out/NEW.VGD";
  ASSERT_EQ(mkdir((home_ + "/out").c_str(), 0700), 0);
  EXPECT_EQ(run("--repair --out '" + target + "' '" + path + "'", 2u << 20), 2) << err_;
  EXPECT_NE(out_.find(std::string("TEST AFTER REPAIR\n") + kClean), std::string::npos) << "ended before the save";
  EXPECT_EQ(err_, "vgmdltst: " + target + ": the model cannot be saved; the process may make no file larger than " +
                      std::to_string(2u << 20) + " bytes (its file size limit, ulimit -f): where the new file may be "
                      "larger, raise that limit (ulimit -f unlimited), and run again\n");
  EXPECT_EQ(vgsupport::names_in(home_ + "/out"), std::vector<std::string>{});
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{});
  EXPECT_EQ(run("--repair --out '" + target + "' '" + path + "'"), 0) << err_;
  EXPECT_EQ(read(target).size(), read(path).size());
}

TEST_F(Vgmdltst, BadCommandLinesAndMissingFilesExit2) {
  for (const char* args :
       {"", "--level 7 x.VGD", "--level", "--errlev 9 x.VGD", "--errlev -3 x.VGD", "--errlev 1x x.VGD", "--bogus x.VGD",
        "a.VGD b.VGD", "--out n.VGD x.VGD", "--repair x.VGD --out"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(run(args), 2);
    EXPECT_NE(err_.find("usage: vgmdltst"), std::string::npos);
    EXPECT_EQ(out_, "");
  }
  EXPECT_EQ(run("--errlev -3 x.VGD"), 2);
  EXPECT_EQ(err_.find("vgmdltst: --errlev: '-3' is not an error level of 0 or 1\n"), 0u) << err_;
  EXPECT_EQ(run("--errlev 1 " + VG_SAMPLE_DRAWING), 0) << err_;
  // A drawing that cannot be loaded: the cause is named.
  std::ofstream(home_ + "/empty.VGD").flush();
  std::ofstream(home_ + "/text.VGD") << "not a drawing\n";
  struct Case {
    const char* name;
    const char* why;
  } cases[] = {
      {"/missing.VGD", "no such file"},
      {"/empty.VGD", "an empty file"},
      {"/text.VGD", "not a drafting file"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("'" + home_ + c.name + "'"), 2);
    EXPECT_NE(err_.find("vgmdltst: cannot load " + home_ + c.name + ": " + c.why), std::string::npos) << err_;
  }
}

// A file that holds no drafting file (zeros, or a drawing cut in its first
// blocks: load status 1018 or 1020) once was said "not a drafting file"
// with nothing to do, where a drawing cut later is told to go back to an
// earlier copy: it now says what to do, whether it held a drawing or not.
TEST_F(Vgmdltst, AFileThatHoldsNoDrawingSaysWhatToDo) {
  const std::string drawing = read(VG_SAMPLE_DRAWING);
  ASSERT_GT(drawing.size(), 1000u);
  const std::string advice = "; no tool reads it as a drawing: if it held one, go back to an earlier copy of the "
                             "drawing, made before the damage; if not, name a drafting file instead\n";
  const struct {
    const char* name;
    std::string bytes;
    const char* cause;
  } cases[] = {
      {"zeros.VGD", std::string(4000, '\0'), "not a drafting file (load status 1018)"},
      {"cut400.VGD", drawing.substr(0, 400),
       "not a drafting file (the drawing store finds no drawing attributes in it) (load status 1020)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = home_ + "/" + c.name;
    std::ofstream(path, std::ios::binary) << c.bytes;
    EXPECT_EQ(run("'" + path + "'"), 2);
    EXPECT_EQ(err_, "vgmdltst: cannot load " + path + ": " + c.cause + advice);
  }
}

// A full disk, made as a small file system of its own filled to the last
// block (the test needs the right to mount one and is skipped without it).
// The work files of the load and the new file of a save each fail there,
// and each failure says so on standard error.
TEST_F(Vgmdltst, AFullDiskIsSaidOnStandardError) {
  const std::string disk = home_ + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no file system can be mounted";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  if (std::FILE* f = std::fopen((disk + "/fill").c_str(), "wb")) {
    static const char block[4096] = {};
    while (std::fwrite(block, 1, sizeof block, f) == sizeof block && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }

  EXPECT_EQ(run("--repair --out '" + disk + "/NEW.VGD' " + VG_SAMPLE_DRAWING), 2);
  EXPECT_NE(err_.find("NEW.VGD: the model cannot be saved: No space left on device: the disk that holds the folder " +
                      disk + " is full; free space on that disk, or name the new file (--out) in a folder on another "
                      "disk, and run again\n"),
            std::string::npos)
      << err_;

  // The drafting system's drive C (and any other place for work files) on the full disk.
  setenv("VG_DRIVE_C", disk.c_str(), 1);
  setenv("TMPDIR", disk.c_str(), 1);
  EXPECT_EQ(run(VG_SAMPLE_DRAWING), 2);
  EXPECT_EQ(err_.find("vgmdltst: cannot load " + VG_SAMPLE_DRAWING + ": the import's work files could not be written in " +
                      disk + "/"),
            0u)
      << err_;
  EXPECT_NE(err_.find(std::strerror(ENOSPC)), std::string::npos) << err_;
  const std::string vghost = std::string(VG_BIN_DIR) + "/vghost";
  ASSERT_EQ(std::system((vghost + " register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null 2>&1").c_str()), 0);
  const int rc = std::system((vghost + " import " + VG_SAMPLE_DRAWING + " >'" + home_ + "/out.txt' 2>'" + home_ +
                              "/err.txt'").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 9);  // the work files could not be written
  const std::string err = read(home_ + "/err.txt");
  EXPECT_NE(err.find("title \"Unable to open file\", message \"Unable to open file\""), std::string::npos) << err;
  EXPECT_NE(err.find("vghost: the import's work files could not be written in " + disk + "/"), std::string::npos)
      << err;
  unsetenv("VG_DRIVE_C");
  unsetenv("TMPDIR");
}

// A process that may open no more files cannot load the drawing, and says
// that first, on its one line, as vghost does: the first line once blamed
// the drawing ("the import front end could not open it"), and only a second
// one named the want, with a folder that is no part of it. Run with a limit
// of 9 to 20 open files, vgmdltst either tests the drawing whole or says
// so; a run that the sanitizers could not check, for want of a descriptor
// of their own, is not judged.
TEST_F(Vgmdltst, AWantOfDescriptorsIsSaidFirst) {
  int wanting = 0;
  for (const int most : {9, 10, 12, 14, 16, 18, 20}) {
    SCOPED_TRACE(most);
    // (The shell's redirections are made before the limit, which they
    // would not fit.)
    const int rc = vgsupport::run_shell_alone("exec >'" + home_ + "/out.txt' 2>'" + home_ + "/err.txt' && ulimit -n " +
                                              std::to_string(most) + " && exec " + VG_BIN_DIR + "/vgmdltst " +
                                              VG_SAMPLE_DRAWING);
    out_ = read(home_ + "/out.txt");
    err_ = read(home_ + "/err.txt");
    if (err_.find("<memory cannot be printed>") != std::string::npos) continue;  // the sanitizers' own want
    if (rc == 0) {
      EXPECT_EQ(out_, kClean);
      continue;
    }
    ++wanting;
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(err_.find("vgmdltst: cannot load " + VG_SAMPLE_DRAWING + ": "), 0u) << err_;
    EXPECT_NE(err_.find("Too many open files"), std::string::npos) << err_;
    EXPECT_NE(err_.find("(ulimit -n)"), std::string::npos) << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
  }
  EXPECT_GT(wanting, 0);
}

// The issue's own example, over a range of limits: a repair saved as a new
// file, run with a limit of 14 to 24 open files, either ends whole (the
// copy saved as the drawing's model) or says on its one line that no more
// files may be opened, with what to do (exit 2), and leaves nothing beside
// the new file's name: the check of the saved copy once called the copy
// and the drawing refused "for what no repair mends" (exit 4).
TEST_F(Vgmdltst, AWantOfDescriptorsInARepairIsSaidFirst) {
  const std::string out = home_ + "/out", repaired = out + "/R.VGD";
  ASSERT_EQ(mkdir(out.c_str(), 0700), 0);
  int wanting = 0;
  for (int most = 14; most <= 24; ++most) {
    SCOPED_TRACE(most);
    const int rc = vgsupport::run_shell_alone("exec >'" + home_ + "/out.txt' 2>'" + home_ + "/err.txt' && ulimit -n " +
                                              std::to_string(most) + " && exec " + VG_BIN_DIR +
                                              "/vgmdltst --repair --out '" + repaired + "' " + VG_SAMPLE_DRAWING);
    err_ = read(home_ + "/err.txt");
    if (err_.find("<memory cannot be printed>") != std::string::npos) continue;  // the sanitizers' own want
    if (rc == 0) {
      EXPECT_EQ(err_, same_model_line(repaired, "no finding left"));
      EXPECT_EQ(std::remove(repaired.c_str()), 0);
      continue;
    }
    ++wanting;
    EXPECT_EQ(rc, 2);
    EXPECT_EQ(err_.find("vgmdltst: cannot "), 0u) << err_;
    EXPECT_NE(err_.find("Too many open files"), std::string::npos) << err_;
    EXPECT_NE(err_.find("(ulimit -n)"), std::string::npos) << err_;
    EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
    EXPECT_EQ(vgsupport::names_in(out), std::vector<std::string>{}) << "left beside the new file's name";
  }
  EXPECT_GT(wanting, 0);
}

// The tests a repair runs on the side, whose reports go nowhere, need no
// file made at the time: where none can be made (no temporary file for the
// process), the repair ends as it does where one can, never with a copy the
// test is said to find worse off than the drawing.
TEST_F(Vgmdltst, TestsRunOnTheSideNeedNoFileMadeMeanwhile) {
  const std::string repaired = home_ + "/R.VGD";
  program_ = "vgmdltst_faults";
  env_ += "VGMDLTST_FAULT=no-temporary-files ";
  EXPECT_EQ(run("--repair --out '" + repaired + "' " + VG_SAMPLE_DRAWING), 0) << err_;
  EXPECT_EQ(err_, same_model_line(repaired, "no finding left"));
}

// A fault of the machine met where the repaired copy is checked (here: no
// more files may be opened, made for that step alone) is said as the
// machine's cause, on the line that ends the run, with what to do (exit
// 2): never a verdict on the copy or the drawing ("would not load",
// "refuses it", "kept as it was"), and nothing is left beside the new
// file's name or in $TMPDIR. Each step of the check (the copy read back by
// the reader, its import, the drawing's import it is compared with) on
// each kind of drawing: a sound one in either byte order, an overlay
// parent, raster drawings and one the import refuses, tested as read.
struct CheckedDrawing {
  const char* name;
  const char* kind;  // mkdrawing's switches, or the fixture under damaged/
  bool fixture;
};

struct CheckStep {
  const char* name;
  const char* fault;  // VGMDLTST_FAULT, of R.VGD (the copy) or D.VGD (the drawing)
};

void PrintTo(const CheckStep& c, std::ostream* os) { *os << c.name; }
void PrintTo(const CheckedDrawing& c, std::ostream* os) { *os << c.name; }

class ACheckOfTheCopy : public Vgmdltst,
                        public ::testing::WithParamInterface<std::tuple<CheckStep, CheckedDrawing>> {};

TEST_P(ACheckOfTheCopy, SaysTheMachinesCauseAsTheLoadDoes) {
  const auto& [step, kind] = GetParam();
  std::string path = home_ + "/D.VGD";
  if (kind.fixture)
    std::ofstream(path, std::ios::binary) << read(std::string(VG_TEST_FIXTURES) + "/damaged/" + kind.kind);
  else
    path = drawing(kind.kind, "D.VGD");
  // Saved beside the drawing (and an overlay parent's members).
  const std::string tmp = home_ + "/tmp", repaired = home_ + "/R.VGD";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  env_ = "TMPDIR='" + tmp + "' ";
  // What a run says before its save line, which the run with the fault
  // says too.
  const int sound = run("--repair --out '" + repaired + "' '" + path + "'");
  ASSERT_TRUE(sound == 0 || sound == 1) << err_;
  const std::string before = err_.substr(0, err_.find("vgmdltst: saved "));
  ASSERT_EQ(std::remove(repaired.c_str()), 0);
  const std::vector<std::string> names = vgsupport::names_in(home_);

  program_ = "vgmdltst_faults";
  env_ += std::string("VGMDLTST_FAULT=") + step.fault + " ";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 2) << err_;
  ASSERT_EQ(err_.compare(0, before.size(), before), 0) << err_;
  const std::string line = err_.substr(before.size());
  const std::string start = "vgmdltst: cannot check the repaired copy for " + repaired + ": ";
  EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
  EXPECT_NE(line.find("Too many open files"), std::string::npos) << line;
  EXPECT_NE(line.find("(ulimit -n)"), std::string::npos) << line;
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
  EXPECT_EQ(line.substr(line.size() - std::min<size_t>(line.size(), 16)), "; nothing saved\n") << line;
  EXPECT_EQ(vgsupport::names_in(home_), names) << "left beside the new file's name";
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{}) << "left in $TMPDIR";
}

INSTANTIATE_TEST_SUITE_P(
    NoDescriptors, ACheckOfTheCopy,
    ::testing::Combine(::testing::Values(CheckStep{"ReadBack", "no-descriptors-reading:R.VGD"},
                                         CheckStep{"ImportOfTheCopy", "no-descriptors-importing:R.VGD"},
                                         CheckStep{"ImportOfTheDrawing", "no-descriptors-reimporting:D.VGD"}),
                       ::testing::Values(CheckedDrawing{"Sample", "", false},
                                         CheckedDrawing{"LittleEndianTexts", "--little --texts 3", false},
                                         CheckedDrawing{"OverlayParent", "--overlay 2", false},
                                         CheckedDrawing{"ScannerRaster", "--raster scanner", false},
                                         CheckedDrawing{"TiffRaster", "--little --raster tiff", false},
                                         CheckedDrawing{"RefusedRaster", "raster-asread-short-total.VGD", true})),
    [](const ::testing::TestParamInfo<std::tuple<CheckStep, CheckedDrawing>>& p) {
      return std::string(std::get<0>(p.param).name) + "Of" + std::get<1>(p.param).name;
    });

// The repair options take the file's words whole: an attribute block whose
// length word is the smallest 32-bit value (in a drawing the import refuses,
// tested as the file holds it) is reported by level 6 in check mode, and the
// repair runs to its end (the sanitizer build stopped at the sum before).
TEST_F(Vgmdltst, ALengthWordOfTheSmallestValueIsTestedAndRepaired) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/attrib-len-intmin.VGD";
  const std::string attributes = "ERR(1085) INVALID ATTR LIST         ELMPTR =        49\n";
  EXPECT_EQ(run("--level 6 '" + fixture + "'"), 1) << err_;
  EXPECT_EQ(codes(out_), "1050 1085") << out_;
  EXPECT_EQ(run("--repair '" + fixture + "'"), 1) << err_;
  const size_t repair = out_.find("REPAIR\n"), after = out_.find("TEST AFTER REPAIR\n");
  ASSERT_NE(after, std::string::npos) << out_;
  const size_t found = out_.find(attributes, repair);
  EXPECT_TRUE(found != std::string::npos && found < after) << out_;
  EXPECT_NE(out_.find("TEST TERMINATED -- ", after), std::string::npos) << out_;
}

// A drawing with a raster image that the import refuses (its preamble's
// total short of the file) is tested as the file holds it, and its repaired
// model is saved with the raster read from the file's own record, as the
// import reads it: the saved file imports as the file with its total mended
// does. A raster whose record the file lacks cannot be read: nothing is
// saved, and the message says why.
TEST_F(Vgmdltst, ARefusedRasterDrawingIsSavedWithItsRaster) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  std::string mended = read(fixture);
  ASSERT_EQ(mended.size(), 29210u);
  put_be32(mended, 0, uint32_t(mended.size()) | 0x80000000u);  // the little-endian mark kept
  std::ofstream(home_ + "/MENDED.VGD", std::ios::binary) << mended;
  const std::string repaired = home_ + "/R.VGD";
  // The model as read keeps its recorded size (1006, the second test's
  // finding), which the save writes anew: the status and the report's last
  // lines are the saved file's, which tests clean.
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 0) << err_;
  const size_t second = out_.find("TEST AFTER REPAIR\n");
  ASSERT_NE(second, std::string::npos) << out_;
  EXPECT_NE(out_.find("TEST TERMINATED -- 1 ERRORS FOUND\nTEST OF SAVED FILE\n", second), std::string::npos) << out_;
  EXPECT_EQ(out_.substr(out_.find("TEST OF SAVED FILE\n")), std::string("TEST OF SAVED FILE\n") + kClean);
  EXPECT_NE(err_.find("vgmdltst: the import refuses " + fixture +
                      ": its areas run past the length its preamble gives; it is tested as the file holds it\n"),
            std::string::npos)
      << err_;
  // The save line says what the save itself changed, and the findings the
  // new file shows (the recorded size the save wrote anew is none of them).
  EXPECT_NE(err_.find("vgmdltst: saved " + repaired + ": nothing repaired; the save mended the preamble's total and "
                      "read its raster image from " + fixture + "; no finding left\n"),
            std::string::npos)
      << err_;
  const std::string dump = import_dump(home_ + "/MENDED.VGD");
  EXPECT_NE(dump.find("NOTDRAWN 1 0 0 1 0\n"), std::string::npos) << "the raster image is in it";
  EXPECT_EQ(import_dump(repaired), dump);
  EXPECT_EQ(run("'" + repaired + "'"), 0) << out_;

  const std::string path = drawing("--raster missing", "MISSING.VGD");
  std::string bytes = read(path);
  put_be32(bytes, 0, be32_at(bytes, 0) - 4);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  const std::string none = home_ + "/NONE.VGD";
  EXPECT_EQ(run("--repair --out '" + none + "' '" + path + "'"), 2) << err_;
  EXPECT_NE(err_.find("vgmdltst: " + none + ": the model cannot be saved: its raster image cannot be read from " +
                      path + "\n"),
            std::string::npos)
      << err_;
  EXPECT_NE(access(none.c_str(), F_OK), 0);
}

// Cuts the preamble's total of the drawing `path` to 4 bytes short of the
// end of its areas (the little-endian mark kept): the import refuses it,
// and vgmdltst tests it as the file holds it.
void refuse_for_its_total(const std::string& path) {
  std::string bytes = vgsupport::read_file(path);
  ASSERT_GT(bytes.size(), 24u);
  const bool little = (uint8_t(bytes[0]) & 0x80) != 0;
  auto word = [&](size_t k) { return little ? le32(bytes, 4 * k) : be32_at(bytes, 4 * k); };
  const uint32_t areas_end = 24 + word(1) + (word(2) - 1) * 4 + (word(3) - 1) * 4;
  put_be32(bytes, 0, (areas_end - 4) | (little ? 0x80000000u : 0));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The raster image of a drawing the import refuses is read after the load,
// from the very file the load read as the file holds it: whatever is put
// under the drawing's name by then (as another user of a shared folder may
// exchange it) is never read. The copy saved is the one a run that met
// nothing there saves, not one with the raster of another drawing put
// there; a pipe (FIFO) put there is never read, which would wait for a
// writer (a writer opened on it while the run lasts lets a read that
// waits go on, with nothing). Each raster kind mkdrawing makes, in its
// byte order.
struct PutUnderTheName {
  const char* name;
  const char* kind;   // mkdrawing's switches of the drawing
  const char* fault;  // what is put there once the load has read it (VGMDLTST_FAULT)
};

void PrintTo(const PutUnderTheName& c, std::ostream* os) { *os << c.name; }

class RastersOfRefusedDrawings : public Vgmdltst, public ::testing::WithParamInterface<PutUnderTheName> {};

TEST_P(RastersOfRefusedDrawings, AreReadFromTheFileTheLoadRead) {
  const PutUnderTheName& c = GetParam();
  const std::string path = drawing(c.kind, "D.VGD");
  const std::string other = drawing(std::string(c.kind) + " --raster-size 32 20", "O.VGD");
  refuse_for_its_total(path);
  refuse_for_its_total(other);
  const std::string alone = home_ + "/alone", repaired = home_ + "/R.VGD";
  ASSERT_EQ(mkdir(alone.c_str(), 0700), 0);
  ASSERT_EQ(run("--repair --out '" + alone + "/R.VGD' '" + path + "'"), 0) << err_;
  ASSERT_NE(err_.find("; the save mended the preamble's total and read its raster image from " + path + "; "),
            std::string::npos)
      << err_;

  program_ = "vgmdltst_faults";
  env_ = std::string("VGMDLTST_FAULT=") + c.fault + ":D.VGD VGMDLTST_OTHER='" + other + "' ";
  std::atomic<bool> ended{false};
  int rc = -1;
  std::thread run_it([&] {
    rc = run("--repair --out '" + repaired + "' '" + path + "'");
    ended.store(true);
  });
  while (!ended.load()) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    usleep(1000);
  }
  run_it.join();
  EXPECT_EQ(access((path + ".was").c_str(), F_OK), 0) << "nothing was put under the drawing's name";
  EXPECT_EQ(rc, 0) << err_;
  EXPECT_NE(err_.find("vgmdltst: saved " + repaired + ": nothing repaired; the save mended the preamble's total and "
                      "read its raster image from " + path + "; no finding left\n"),
            std::string::npos)
      << err_;
  // The same file but for the time of the save, which it stamps (the
  // drawing header record's offtim and offyer, file bytes 232 to 243).
  auto unstamped = [](std::string bytes) {
    if (bytes.size() >= 244) bytes.replace(232, 12, 12, '\0');
    return bytes;
  };
  const std::string saved = read(repaired), expected = read(alone + "/R.VGD");
  EXPECT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(unstamped(saved) == unstamped(expected)) << "the copy holds another raster than the drawing's";
}

INSTANTIATE_TEST_SUITE_P(
    EachRasterKind, RastersOfRefusedDrawings,
    ::testing::Values(PutUnderTheName{"ScannerAndAPipe", "--raster scanner", "pipe-after-reading"},
                      PutUnderTheName{"ScannerAndAnotherDrawing", "--raster scanner", "replaced-after-reading"},
                      PutUnderTheName{"TiffAndAPipe", "--little --raster tiff", "pipe-after-reading"},
                      PutUnderTheName{"TiffAndAnotherDrawing", "--little --raster tiff", "replaced-after-reading"}),
    [](const ::testing::TestParamInfo<PutUnderTheName>& p) { return std::string(p.param.name); });

// The raster image of a drawing the import refuses is read from a copy in a
// private folder of $TMPDIR: a $TMPDIR that is no folder, or none, is said
// as such, with what to do, never as the drawing's raster that cannot be
// read (exit 2, nothing saved).
TEST_F(Vgmdltst, ARasterCopyThatTmpdirCannotHoldIsSaidAsTmpdirs) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  const std::string repaired = home_ + "/R.VGD", file = home_ + "/file";
  std::ofstream(file) << "a file\n";
  for (const auto& [tmp, error] : {std::pair{home_ + "/none", ENOENT}, std::pair{file, ENOTDIR}}) {
    SCOPED_TRACE(tmp);
    env_ = "TMPDIR='" + tmp + "' ";
    EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 2) << err_;
    EXPECT_NE(err_.find("vgmdltst: " + repaired + ": the model cannot be saved: its raster image is read from a copy "
                        "of " + fixture + " in a private folder of " + tmp + ", which cannot be made there: " +
                        std::strerror(error) + "; set TMPDIR to a folder that takes new files\n"),
              std::string::npos)
        << err_;
    EXPECT_EQ(err_.find("cannot be read from"), std::string::npos) << err_;
    EXPECT_NE(access(repaired.c_str(), F_OK), 0);
  }
}

// A raster image whose read fails for the machine (the TIFF library that
// cannot be loaded, as its loader notes it) is said so, with what to do,
// never as the drawing's raster that cannot be read (exit 2, nothing
// saved).
TEST_F(Vgmdltst, ARasterReadThatTheMachineFailsIsSaidAsTheMachines) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  const std::string repaired = home_ + "/R.VGD";
  program_ = "vgmdltst_faults";
  env_ = "VGMDLTST_FAULT=library-reading-raster ";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 2) << err_;
  EXPECT_NE(err_.find("vgmdltst: " + repaired + ": the model cannot be saved: a module or library cannot be loaded "
                      "(libtiff.so.6: cannot open shared object file): install it again"),
            std::string::npos)
      << err_;
  EXPECT_EQ(err_.find("cannot be read from"), std::string::npos) << err_;
  EXPECT_NE(access(repaired.c_str(), F_OK), 0);
}

// An overlay parent: its own drawing is tested, not the first member the
// import loads in its place. A member the import cannot load is named as
// vghost names it, and the parent is tested all the same, repaired and
// saved.
TEST_F(Vgmdltst, AnOverlayParentIsTestedItself) {
  struct Case {
    const char* args;
    int rc;
    const char* codes;  // of the parent's own drawing
    bool missing;       // member 1 is missing
  } cases[] = {
      {"--overlay 2 --missing 1", 0, "", true},
      {"--texts 1 --short-text --overlay 2", 1, "1037", false},
      {"--texts 1 --short-text --overlay 2 --missing 1", 1, "1037", true},
  };
  std::string path;
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.args);
    const std::string name = "P" + std::to_string(k);
    path = drawing(c.args, name + ".VGD");
    EXPECT_EQ(run("'" + path + "'"), c.rc) << err_;
    EXPECT_EQ(codes(out_), c.codes) << out_;
    EXPECT_EQ(err_, c.missing ? "vgmdltst: the import refuses " + path + ": its overlay member " + name +
                                    "-1.VGD is missing: no such file in " + home_ + "; the drawing itself is tested\n"
                              : "");
  }
  // Saved, the copy is imported as the import does it: still refused for
  // its member, which is missing beside it too (exit 4).
  const std::string repaired = home_ + "/R.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 4) << err_;
  EXPECT_NE(err_.find("vgmdltst: saved " + repaired + ": 1 repair and removed 1 element (1 text), no finding left; "
                      "the import refuses it: its "
                      "overlay member P2-1.VGD is missing: no such file in " + home_ + "\n"),
            std::string::npos)
      << err_;
  EXPECT_EQ(run("--level 4 '" + repaired + "'"), 0) << err_;
  EXPECT_EQ(out_, "TEST LEVEL 4\nTEST COMPLETE -- MODEL OK\n");
  // A parent whose members are all there: its copy, imported before it
  // goes to its name, finds them as it will there.
  const std::string whole = drawing("--overlay 2", "W.VGD"), copy = home_ + "/WR.VGD";
  EXPECT_EQ(run("--repair --out '" + copy + "' '" + whole + "'"), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + copy + ": nothing repaired, the same model; no finding left\n");
}

// A copy of an overlay parent is judged, before it goes to its name, with
// its members as the import of it there finds them: the folder's own link
// to a member file inside the folder is followed (the copy is the drawing's
// model, as vghost imports it); a link that leads out of the folder is
// refused, as the import refuses it for the drawing; a copy saved into
// another folder than its members lacks them there and is told to be saved
// beside them. Nothing is left of the copy's private folder.
TEST_F(Vgmdltst, ACopyIsJudgedByTheMembersItsImportFinds) {
  struct Case {
    const char* name;
    const char* make;  // run in the folder d, which holds P.VGD and its members
    const char* copy;  // the copy's name in home_
    int rc;
    const char* said;  // the end of the save line; @ stands for home_
    const char* last;  // the last line ("" none after the save line)
  } cases[] = {
      {"a link to a member inside the folder", "mkdir store && mv P-1.VGD store/ && ln -s store/P-1.VGD P-1.VGD",
       "d/NEW.VGD", 0, "nothing repaired, the same model; no finding left", ""},
      {"a link out of the folder", "mkdir ../else && mv P-1.VGD ../else/ && ln -s ../else/P-1.VGD P-1.VGD",
       "d/NEW.VGD", 4,
       "nothing repaired, the same model; no finding left; the import refuses it: its overlay member P-1.VGD was "
       "refused: a link that leads out of the drawing's folder @/d",
       "@/d/P.VGD is kept as it was, and the import refuses it for what no repair mends: its overlay "
       "member P-1.VGD was refused: a link that leads out of the drawing's folder @/d"},
      {"another folder than the members", "true", "out/NEW.VGD", 5,
       "nothing repaired, no finding left; but the import hands over less of it than of @/d/P.VGD: 0 of its 33 "
       "records and 0 of its 2 views; the import refuses it: its overlay member P-1.VGD is missing: no such file in "
       "@/out; P-1.VGD and P-2.VGD lie beside @/d/P.VGD: save the copy in that folder, beside its members",
       "@/d/P.VGD is kept as it was, and the import takes it as sound: keep it rather than the copy, or save the "
       "copy beside its members"},
  };
  const auto at_home = [this](std::string text) {
    for (size_t at = 0; (at = text.find('@', at)) != std::string::npos; at += home_.size()) text.replace(at, 1, home_);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::system(("cd '" + home_ + "' && rm -rf d else out && mkdir d out").c_str()), 0);
    const std::string parent = drawing("--overlay 2", "d/P.VGD"), copy = home_ + "/" + c.copy;
    ASSERT_EQ(std::system(("cd '" + home_ + "/d' && " + c.make).c_str()), 0);
    EXPECT_EQ(run("--repair --out '" + copy + "' '" + parent + "'"), c.rc) << err_;
    // The save line, then the last line (the words after a failed try).
    const std::string said = "vgmdltst: saved " + copy + ": " + at_home(c.said) + "\n" +
                             (*c.last ? "vgmdltst: " + at_home(c.last) + "\n" : "");
    EXPECT_TRUE(err_.size() >= said.size() && err_.compare(err_.size() - said.size(), said.size(), said) == 0)
        << err_;
    if (c.rc == 0) {
      EXPECT_EQ(vghost_records(copy), vghost_records(parent));
    }
    for (const char* folder : {"/d", "/out"}) EXPECT_EQ(save_folders_in(home_ + folder), std::vector<std::string>{});
  }
}

// The user (vgsupport::kUser) with a home of its own, the local store and
// the importer registered there, and the folder `team_`, which everyone may
// write (the sticky bit set), holding the user's overlay parent P.VGD with
// its member P-2.VGD and another user's member P-1.VGD (mode 0644); as
// root, which makes the files of either user.
class VgmdltstTwoUsers : public Vgmdltst {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    Vgmdltst::SetUp();
    ASSERT_EQ(chmod(home_.c_str(), 0755), 0);
    team_ = home_ + "/team";
    user_home_ = home_ + "/user";
    ASSERT_TRUE(vgsupport::make_dir(user_home_, vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(team_, 0, 01777));
    ASSERT_EQ(as_user(bin_ + "/vghost register " + bin_ + "/libPkLIO.so >/dev/null && " + bin_ + "/vghost register " +
                      bin_ + "/libVortagraph.so >/dev/null")
                  .rc,
              0);
  }
  // Makes the drawings in team_ (`mounted`: in a file system of `size`
  // bytes mounted there first): whether it could.
  bool make_team(bool mounted = false, const std::string& size = "") {
    if (mounted && mount("tmpfs", team_.c_str(), "tmpfs", 0, ("size=" + size + ",mode=1777").c_str()) != 0)
      return false;
    unmount_ = mounted;
    drawing("--overlay 2", "team/P.VGD");
    for (const char* mine : {"/P.VGD", "/P-2.VGD"})
      if (chown((team_ + mine).c_str(), vgsupport::kUser, vgsupport::kUser) != 0) return false;
    return chown(member().c_str(), vgsupport::kOther, vgsupport::kOther) == 0 && chmod(member().c_str(), 0644) == 0;
  }
  void TearDown() override {
    if (unmount_) umount2(team_.c_str(), MNT_DETACH);
  }
  // Runs the shell command `command` as the user in team_.
  vgsupport::Ran as_user(const std::string& command) {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      setenv("VG_HOME", user_home_.c_str(), 1);
      return vgsupport::run_shell("cd '" + team_ + "' && " + command);
    });
  }
  std::string member() const { return team_ + "/P-1.VGD"; }

  const std::string bin_ = VG_BIN_DIR;
  std::string team_, user_home_;
  bool unmount_ = false;
};

// Another user's member, which the user may not hard-link where hard links
// are protected (the usual setting): the copy is judged with it all the
// same, the drawing's model, as vghost imports the copy after. A member the
// user cannot read is refused by the import of the copy as by the import
// of the drawing, and not called missing. Neither member is left linked
// anywhere.
TEST_F(VgmdltstTwoUsers, AnotherUsersMemberIsFoundAsTheImportFindsIt) {
  ASSERT_TRUE(make_team());
  vgsupport::Ran r = as_user(bin_ + "/vgmdltst --repair --out NEW.VGD P.VGD >/dev/null");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out, same_model_line("NEW.VGD", "no finding left"));
  r = as_user(bin_ + "/vghost import NEW.VGD --dump '" + user_home_ + "/dump.txt' >/dev/null");
  EXPECT_EQ(r.rc, 0) << r.out;

  ASSERT_EQ(chmod(member().c_str(), 0600), 0);
  r = as_user(bin_ + "/vgmdltst --repair --out NEW2.VGD P.VGD >/dev/null");
  EXPECT_EQ(r.rc, 4) << r.out;
  EXPECT_NE(r.out.find("vgmdltst: saved NEW2.VGD: nothing repaired, the same model; no finding left; the import "
                       "refuses it: its overlay member P-1.VGD could not be loaded: no permission to read it\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(vgsupport::names_in(team_),
            (std::vector<std::string>{"NEW.VGD", "NEW2.VGD", "P-1.VGD", "P-2.VGD", "P.VGD"}));
  struct stat st {};
  ASSERT_EQ(stat(member().c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// Another user's member that the disk has no room to copy beside the copy
// (a large drawing in its place): the copy cannot be judged as its import
// will find it, which is said, and nothing is saved or left behind.
TEST_F(VgmdltstTwoUsers, AMemberThatCannotBeCopiedIsSaid) {
  if (!make_team(true, "4m")) GTEST_SKIP() << "no file system can be mounted";
  const std::string big = drawing("--lines 20000", "BIG.VGD");
  ASSERT_EQ(std::system(("cat '" + big + "' >'" + member() + "'").c_str()), 0);
  const size_t member_size = read(member()).size();
  ASSERT_GT(member_size, 1u << 20);
  // The disk filled, then half the member's size given back: room for the
  // copy and its work files, not for the member.
  const std::string fill = team_ + "/fill";
  ASSERT_EQ(std::system(("cat /dev/zero >'" + fill + "' 2>/dev/null; truncate -s -" +
                         std::to_string(member_size / 2) + " '" + fill + "'")
                            .c_str()),
            0);
  const vgsupport::Ran r = as_user(bin_ + "/vgmdltst --repair --out NEW.VGD P.VGD >/dev/null");
  EXPECT_EQ(r.rc, 2) << r.out;
  EXPECT_EQ(r.out, "vgmdltst: " + team_ + "/NEW.VGD: its overlay member P-1.VGD cannot be put beside the copy in its "
                   "private folder, where the copy is imported as it will be under its name: No space left on "
                   "device: the disk that holds the folder " + team_ + " is full; free space on that disk, or name "
                   "the new file (--out) in a folder on another disk, and run again; nothing saved\n");
  EXPECT_EQ(vgsupport::names_in(team_), (std::vector<std::string>{"P-1.VGD", "P-2.VGD", "P.VGD", "fill"}));
}

// A run killed outright (SIGKILL) while its copy is imported with the
// overlay members put beside it in its private folder leaves that folder,
// members and all; the next save of the same name names it and leaves it
// as it is, members and all.
TEST_F(Vgmdltst, AKilledRunsMembersStayInItsFolderWhichTheNextSaveNames) {
  const std::string parent = drawing("--overlay 2", "P.VGD"), copy = home_ + "/NEW.VGD";
  program_ = "vgmdltst_faults";
  env_ = "VGMDLTST_FAULT=SIGKILL-reimporting:NEW.VGD ";
  EXPECT_EQ(run("--repair --out '" + copy + "' '" + parent + "'"), 128 + SIGKILL) << err_;
  const std::vector<std::string> left = save_folders_in(home_);
  ASSERT_EQ(left.size(), 1u);
  const std::vector<std::string> held = vgsupport::names_in(home_ + "/" + left[0]);
  EXPECT_TRUE(std::find(held.begin(), held.end(), "P-1.VGD") != held.end()) << "killed before the members were put";
  program_ = "vgmdltst";
  env_ = "";
  EXPECT_EQ(run("--repair --out '" + copy + "' '" + parent + "'"), 0) << err_;
  EXPECT_EQ(save_folders_in(home_), left);
  EXPECT_EQ(vgsupport::names_in(home_ + "/" + left[0]), held);
  EXPECT_NE(err_.find("vgmdltst: " + home_ + "/" + left[0] + ": a folder of yours named as vgmdltst names its "
                      "private folders, which no running vgmdltst holds: "),
            std::string::npos)
      << err_;
}

// vgmdltst's own placement of an overlay member beside its copy (the copy
// saved beside the drawing and its members) failed by the machine: the
// member's look-up, or its open and placement once found, while the
// process may open no more files. The run says the machine's cause with
// what to do, on its one line (exit 2): never the bare error, nor the
// member taken for missing or empty; and nothing is left under the new
// name, beside it or in $TMPDIR.
class AMemberThatCannotBePutBesideTheCopy : public Vgmdltst, public ::testing::WithParamInterface<const char*> {};

TEST_P(AMemberThatCannotBePutBesideTheCopy, SaysTheMachinesCauseWithWhatToDo) {
  const std::string parent = drawing("--overlay 2", "P.VGD"), copy = home_ + "/NEW.VGD", tmp = home_ + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  program_ = "vgmdltst_faults";
  env_ = "TMPDIR='" + tmp + "' VGMDLTST_FAULT=" + GetParam() + ":P-1.VGD ";
  EXPECT_EQ(run("--repair --out '" + copy + "' '" + parent + "'"), 2) << err_;
  EXPECT_EQ(err_.rfind("vgmdltst: " + copy + ": its overlay member P-1.VGD cannot be put beside the copy in its "
                       "private folder, where the copy is imported as it will be under its name: Too many open "
                       "files",
                       0),
            0u)
      << err_;
  EXPECT_NE(err_.find("raise the limit of open files (ulimit -n)"), std::string::npos) << err_;
  EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "saved";
  EXPECT_EQ(save_folders_in(home_), std::vector<std::string>{});
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(NoDescriptors, AMemberThatCannotBePutBesideTheCopy,
                         ::testing::Values("no-descriptors-finding", "no-descriptors-putting"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "no-descriptors-finding" ? "ItsLookUp" : "ItsPlacement";
                         });

// Drawings the import refuses that cannot be tested even as the file holds
// them (exit 2) are named by the reader's damage: a header-area size word
// of 1 without its application-data record is a damaged drawing, not a
// failing store; headers that are not whole, in a drawing cut short, say
// both. Neither can be tested or repaired: the words say what is left.
TEST_F(Vgmdltst, DrawingsTheReaderCannotReadAtAllNameTheirDamage) {
  const std::string size_one = std::string(VG_TEST_FIXTURES) + "/damaged/area-size-one.VGD";
  // Headers that are not whole in a drawing cut short behind its header record.
  const std::string cut = drawing("--lines 10", "cut.VGD");
  std::string bytes = read(cut);
  put_be32(bytes, 8, 150);
  std::ofstream(cut, std::ios::binary | std::ios::trunc) << bytes.substr(0, 600);
  struct Case {
    std::string file, said;
  } cases[] = {
      {size_one,
       "a damaged drawing: an area's size word is 1 (the area kept as an application-data record), but the "
       "drawing has no such record"},
      {cut, "a damaged drawing: its header area is not whole headers, and it is shorter than its header says"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("'" + c.file + "'"), 2) << err_;
    EXPECT_EQ(err_, "vgmdltst: cannot load " + c.file + ": " + c.said +
                        "; it cannot be tested or repaired: go back to an earlier copy of the drawing, made before the "
                        "damage\n");
    EXPECT_EQ(out_, "");
  }
}

// The import's words for a file name the code page cannot hold, naming the
// character (as the words give it: "ü" (U+00FC)) and a code page that holds
// every character of the name.
// (`new_file`: said of the new file's name, which no file has yet.)
std::string cannot_hold(const std::string& name, const char* codepage, const std::string& character,
                        const char* holding, bool new_file = false) {
  return "The file name \"" + name + "\" has a character that code page " + codepage + " cannot hold: " + character +
         ". Choose a code page that holds every character of the name with the setting VG_CODEPAGE, for example " +
         holding + (new_file ? ", or choose another name." : ", or rename the file.");
}

// File names that are not ASCII reach the kernel and the store in the
// drawing code page, as the import converts them: such a drawing is tested,
// repaired and saved under such a name (in a folder of such a name too),
// and the new file tests clean.
struct NonAsciiName {
  const char *label, *codepage, *name, *saved;
};
void PrintTo(const NonAsciiName& c, std::ostream* os) { *os << c.label; }

class VgmdltstNames : public Vgmdltst, public testing::WithParamInterface<NonAsciiName> {};

TEST_P(VgmdltstNames, AreTestedRepairedAndSaved) {
  const NonAsciiName& c = GetParam();
  ASSERT_EQ(mkdir((home_ + "/データ").c_str(), 0700), 0);
  env_ = std::string("VG_CODEPAGE=") + c.codepage + " ";
  const std::string path = home_ + "/" + c.name, saved = home_ + "/" + c.saved;
  std::ofstream(path, std::ios::binary) << read(VG_SAMPLE_DRAWING);
  EXPECT_EQ(run("'" + path + "'"), 0) << err_;
  EXPECT_EQ(out_, kClean);
  EXPECT_EQ(run("--repair --out '" + saved + "' '" + path + "'"), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + saved + ": nothing repaired, the same model; no finding left\n");
  EXPECT_EQ(run("'" + saved + "'"), 0) << err_;
  EXPECT_EQ(out_, kClean);
}

INSTANTIATE_TEST_SUITE_P(NotAscii, VgmdltstNames,
                         testing::Values(NonAsciiName{"Kanji", "932", "図面.VGD", "修理.VGD"},
                                         NonAsciiName{"Hiragana", "932", "あ.VGD", "ア.VGD"},
                                         NonAsciiName{"HalfWidth", "932", "ｱ.VGD", "ｲ.VGD"},  // one byte each
                                         NonAsciiName{"InAFolder", "932", "データ/s.VGD", "データ/新しい図面.VGD"},
                                         NonAsciiName{"Latin", "1252", "Zeichnung-ü.VGD", "Größe.VGD"}),
                         [](const testing::TestParamInfo<NonAsciiName>& i) { return std::string(i.param.label); });

// A name the code page cannot hold is refused with the import's words,
// before anything is saved, a new file's told to choose another name (it
// was told to rename a file that is not there yet); so is a new name
// longer than the drawing record's 20 bytes of the code page.
TEST_F(Vgmdltst, NamesTheCodePageCannotHoldAreRefused) {
  const std::string sample = read(VG_SAMPLE_DRAWING);
  for (const char* name : {"/図面.VGD", "/Zeichnung-ü.VGD"}) std::ofstream(home_ + name, std::ios::binary) << sample;
  env_ = "VG_CODEPAGE=1252 ";
  EXPECT_EQ(run("'" + home_ + "/図面.VGD'"), 2);
  EXPECT_EQ(err_, "vgmdltst: cannot load " + home_ + "/図面.VGD: " +
                      cannot_hold(home_ + "/図面.VGD", "1252", "\"図\" (U+56F3)", "932") + "\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(run("--repair --out '" + home_ + "/新.VGD' '" + home_ + "/Zeichnung-ü.VGD'"), 2);
  EXPECT_EQ(err_, "vgmdltst: " + home_ + "/新.VGD: " +
                      cannot_hold(home_ + "/新.VGD", "1252", "\"新\" (U+65B0)", "932", true) + " Nothing saved.\n");
  env_ = "";
  EXPECT_EQ(run("--repair --out '" + home_ + "/ＡＢＣＤＥＦＧＨＩＪＫ.VGD' '" + home_ + "/図面.VGD'"), 2);
  EXPECT_NE(err_.find("the new file's name \"ＡＢＣＤＥＦＧＨＩＪＫ\" is 22 bytes long in code page 932 before .VGD, more "
                      "than the 20 bytes the drawing's header record holds of its name"),
            std::string::npos)
      << err_;
  for (const char* name : {"/新.VGD", "/ＡＢＣＤＥＦＧＨＩＪＫ.VGD"}) EXPECT_NE(access((home_ + name).c_str(), F_OK), 0);
}

// A name whose characters the code page holds only as others would reach
// another file: under 932 the kernel took "a¥b.VGD" for a\b.VGD, which it
// splits into a/b.VGD, and under 1361 "a₩b.VGD" the same way. Such a name
// is refused with the import's words for a name the code page cannot hold,
// naming the character, as the drawing and as the new file, and nothing is
// saved; under 1252, which holds the yen sign, the drawing of that very
// name is tested.
TEST_F(Vgmdltst, ANameTheCodePageHoldsOnlyAsAnotherIsRefused) {
  ASSERT_EQ(mkdir((home_ + "/a").c_str(), 0700), 0);
  const std::string said_as_backslash = ", which the import would read as \"\\\" (U+005C)";
  struct Another {
    const char* code_page;
    std::string drawing, new_file, character;
    const char* holding;  // a code page that holds the name
  } const others[] = {
      {"932", home_ + "/a\xC2\xA5" "b.VGD", home_ + "/a\xC2\xA5" "c.VGD", "\"\xC2\xA5\" (U+00A5)", "1252"},
      {"1361", home_ + "/a\xE2\x82\xA9" "b.VGD", home_ + "/a\xE2\x82\xA9" "c.VGD", "\"\xE2\x82\xA9\" (U+20A9)",
       "65001"},
  };
  std::ofstream(home_ + "/a/b.VGD") << "not a drawing\n";
  const std::string small = read(drawing("--lines 2", "small.VGD"));
  for (const Another& o : others) {
    SCOPED_TRACE(o.drawing);
    env_ = "VG_CODEPAGE=" + std::string(o.code_page) + " ";
    std::ofstream(o.drawing, std::ios::binary) << small;
    EXPECT_EQ(run("'" + o.drawing + "'"), 2);
    EXPECT_EQ(err_, "vgmdltst: cannot load " + o.drawing + ": " +
                        cannot_hold(o.drawing, o.code_page, o.character + said_as_backslash, o.holding) + "\n");
    EXPECT_EQ(out_, "");
    EXPECT_EQ(run("--repair --out '" + o.new_file + "' " + VG_SAMPLE_DRAWING), 2);
    EXPECT_EQ(err_, "vgmdltst: " + o.new_file + ": " +
                        cannot_hold(o.new_file, o.code_page, o.character + said_as_backslash, o.holding, true) +
                        " Nothing saved.\n");
    EXPECT_NE(access((home_ + "/a/c.VGD").c_str(), F_OK), 0);
    EXPECT_NE(access(o.new_file.c_str(), F_OK), 0);
  }
  env_ = "VG_CODEPAGE=1252 ";
  EXPECT_EQ(run("'" + others[0].drawing + "'"), 0) << err_;
  EXPECT_EQ(out_, kClean);
  env_ = "";
  // A backslash in a name is a folder separator to the import, under every
  // code page: "a\b.VGD" would test a/b.VGD, and a copy saved as "a\c.VGD"
  // would be written as a/c.VGD.
  const std::string backslash = home_ + "/a\\b.VGD", new_backslash = home_ + "/a\\c.VGD";
  std::ofstream(backslash, std::ios::binary) << read(VG_SAMPLE_DRAWING);
  EXPECT_EQ(run("'" + backslash + "'"), 2);
  EXPECT_EQ(err_, "vgmdltst: cannot load " + backslash + ": the name \"" + backslash +
                      "\" holds a backslash, which separates folders to the import: it would open " + home_ +
                      "/a/b.VGD in its place. Rename the file.\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(run("--repair --out '" + new_backslash + "' " + VG_SAMPLE_DRAWING), 2);
  EXPECT_EQ(err_, "vgmdltst: " + new_backslash + ": the name \"" + new_backslash +
                      "\" holds a backslash, which separates folders to the import: it would open " + home_ +
                      "/a/c.VGD in its place. Choose a name without a backslash. Nothing saved.\n");
  EXPECT_NE(access((home_ + "/a/c.VGD").c_str(), F_OK), 0);
  // A drawing that is not there is missing, whatever its name holds (a
  // Windows path was told to be renamed).
  EXPECT_EQ(run("'C:\\drawings\\x.VGD'"), 2);
  EXPECT_EQ(err_, "vgmdltst: cannot load C:\\drawings\\x.VGD: no such file\n");
}

// A double-byte character whose second byte is 0x5C is one character under
// every code page that has one, to the kernel as to the conversion: under
// 1361 the kernel once split "a겦../b.VGD" (0x89 0x5C) into a\x89/../b.VGD
// and tested b.VGD beside the folder. The drawing named is tested, in a
// folder whose name ends in such a character and "..", and under 1361 a
// copy is saved there too, not beside it.
TEST_F(Vgmdltst, ADoubleByteCharacterEndingInByte5CIsOneCharacter) {
  const std::string small = read(drawing("--lines 2", "small.VGD"));
  std::ofstream(home_ + "/b.VGD") << "not a drawing\n";
  for (const vgsupport::CharacterEndingIn5C& w : vgsupport::kCharactersEndingIn5C) {
    SCOPED_TRACE(w.code_page);
    const std::string folder = home_ + "/a" + w.character + "..", named = folder + "/b.VGD";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((home_ + "/a" + w.lead).c_str(), 0700), 0);
    std::ofstream(named, std::ios::binary) << small;
    env_ = "VG_CODEPAGE=" + std::string(w.code_page) + " ";
    EXPECT_EQ(run("'" + named + "'"), 0) << err_;
    EXPECT_EQ(out_, kClean);
  }
  EXPECT_EQ(run("--repair --out '" + home_ + "/a\uACA6../c.VGD' '" + home_ + "/a\uACA6../b.VGD'"), 0) << err_;
  EXPECT_EQ(access((home_ + "/a\uACA6../c.VGD").c_str(), F_OK), 0);
  EXPECT_NE(access((home_ + "/c.VGD").c_str(), F_OK), 0);
}

// A saved copy that the import would still call damaged is said to be so,
// with the import's own words, and exits 4, not as if it were mended: the
// dimension drawing that hands over no view of its elements, whose repair
// mends nothing of that. The import agrees (vghost exits 8 on the copy).
// A damaged free-header list is mended by the repair, and a saved copy holds
// every header whose data pointer is 0 on its free list, each once, its
// word 0 the link as one 32-bit value, the list ending with the end of the
// headers. The sample whose free-header word names the view list (a live
// element): mended, and the copy takes the drawing's place (it said
// "nothing repaired, the same model; 2 findings left", exit 4). A drawing
// whose free-header word was lost (0, read as the empty list) with a free
// header off the list, and one its load frees: both on the copy's list
// (header 337 was off it, its word 0 written as two half-words). That
// drawing has other damage the repair leaves, so only its copy's list is
// looked at here.
TEST_F(Vgmdltst, ARepairedCopyHoldsEveryFreeHeaderOnItsFreeList) {
  const std::string repaired = home_ + "/R.VGD";
  const std::string live = std::string(VG_TEST_FIXTURES) + "/damaged/freeword-names-live-LE.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + live + "'"), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": 1 repair, no finding left\nvgmdltst: the import hands over of " +
                      repaired + " all it hands over of " + live + ", each record in the same view: use " + repaired +
                      " in place of the drawing\n");
  EXPECT_EQ(free_list(read(repaired)), std::vector<uint32_t>{});
  EXPECT_EQ(vghost_records(repaired), vghost_records(live));

  const std::string off = std::string(VG_TEST_FIXTURES) + "/damaged/repair-free-off-list-LE.VGD";
  std::remove(repaired.c_str());
  run("--repair --out '" + repaired + "' '" + off + "'");
  EXPECT_EQ(free_list(read(repaired)), (std::vector<uint32_t>{301, 337})) << err_;
}

// A damaged free-header list changes nothing the repair does to the other
// elements. The drawings hold a circle whose start angle lies past its end
// (header 277), whose removal the repair tries and takes back (the rebuild
// is refused); repaired with the list damaged, each reports, repairs and
// saves what it does with its list whole, and its copy imports as the
// drawing does. The list used to be mended only after the repair was
// weighed, against a test that the damaged list stops at level 2: the
// circle's removal was kept half done (ERR(1022) in the copy), and the
// import called the copy damaged (exit 5). The little-endian drawings'
// load erases a circle (header 301) and pushes it on the list; the
// big-endian one is their copy as the repair saves it (301 free).
struct FreeListDamage {
  const char* name;
  const char* fixture;  // a drawing whose free-header list is damaged
  bool big;             // its byte order
  // Words set in it, each {header, value}, header 0 naming the free-header
  // word and any other header its free link: those that make its list
  // whole, and those that damage it otherwise (none: the fixture as it is).
  std::vector<std::pair<uint32_t, uint32_t>> whole, damage;
};

void PrintTo(const FreeListDamage& c, std::ostream* os) { *os << c.name; }

class FreeListDamaged : public Vgmdltst, public ::testing::WithParamInterface<FreeListDamage> {};

TEST_P(FreeListDamaged, ChangesNothingTheRepairDoesToOtherElements) {
  const FreeListDamage& c = GetParam();
  const std::string fixture = read(std::string(VG_TEST_FIXTURES) + "/damaged/" + c.fixture);
  ASSERT_GT(fixture.size(), 424u);
  // Writes the fixture with `words` set to `path`.
  auto write = [&](const std::string& path, const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    std::string bytes = fixture;
    auto at = [&](size_t k) {
      uint32_t v = 0;
      for (int b = 0; b < 4; ++b) v = (v << 8) | uint8_t(bytes[k + size_t(c.big ? b : 3 - b)]);
      return v;
    };
    const size_t w1 = at(4);
    for (const auto& [hp, value] : words) {
      const size_t k = hp == 0 ? 20 + w1 : 24 + w1 + 4 * size_t(hp - 1);
      ASSERT_LE(k + 4, bytes.size());
      for (int b = 0; b < 4; ++b) bytes[k + size_t(c.big ? 3 - b : b)] = char(value >> (8 * b));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  };
  const std::string whole = home_ + "/whole.VGD", damaged = home_ + "/damaged.VGD";
  write(whole, c.whole);
  write(damaged, c.damage);

  // What vgmdltst says of `file` from its repair on, its exit status, and
  // what the import hands over of the copy.
  auto repaired = [&](const std::string& file) {
    const std::string copy = home_ + "/R.VGD";
    std::remove(copy.c_str());
    const int st = run("--repair --out '" + copy + "' '" + file + "'");
    const size_t from = out_.find("REPAIR\n");
    return std::tuple{st, from == std::string::npos ? out_ : out_.substr(from), vghost_records(copy)};
  };
  const auto [whole_status, whole_report, whole_copy] = repaired(whole);
  ASSERT_EQ(whole_status, 1) << err_;
  ASSERT_EQ(whole_copy.first, 0);
  const auto [status, report, copy] = repaired(damaged);
  EXPECT_EQ(status, 1) << err_;
  EXPECT_EQ(report, whole_report);
  EXPECT_NE(err_.find(": use " + home_ + "/R.VGD in place of the drawing\n"), std::string::npos) << err_;
  EXPECT_EQ(copy, whole_copy);
  EXPECT_EQ(copy, vghost_records(damaged));
}

INSTANTIATE_TEST_SUITE_P(
    , FreeListDamaged,
    ::testing::Values(
        FreeListDamage{"link0_LE", "repair-free-link0-LE.VGD", false, {{457, 469}}, {}},
        FreeListDamage{"link0_BE", "repair-free-link0-BE.VGD", true, {{457, 469}}, {}},
        FreeListDamage{"link_to_live_LE", "repair-free-link0-LE.VGD", false, {{457, 469}}, {{457, 277}}},
        FreeListDamage{"link_to_live_BE", "repair-free-link0-BE.VGD", true, {{457, 469}}, {{457, 277}}},
        FreeListDamage{"loop_LE", "repair-free-link0-LE.VGD", false, {{457, 469}}, {{457, 469}, {481, 457}}},
        FreeListDamage{"loop_BE", "repair-free-link0-BE.VGD", true, {{457, 469}}, {{457, 469}, {481, 457}}},
        FreeListDamage{"free_word_0_LE", "repair-free-off-list-LE.VGD", false, {{0, 337}}, {}},
        FreeListDamage{"free_word_0_BE", "repair-free-link0-BE.VGD", true, {{457, 469}}, {{457, 469}, {0, 0}}}),
    [](const ::testing::TestParamInfo<FreeListDamage>& info) { return std::string(info.param.name); });

// Elements of types the system draws nothing of: the save drops those of
// the types that live only in memory (991, 992, 993, 999, 1999, 2999,
// 3999), whatever their blocks hold, and keeps the others. vgmdltst says
// which it dropped and why, the copy holds their headers on its free list
// and the others as they were, and the copy saves to the same bytes again
// (a copy whose dropped headers were written otherwise than a second save
// writes them free once differed in their work words). The drawings are
// the three lines of `mkdrawing --lines 3` (headers 121, 133 and 145,
// blocks of 12 words) retyped, each block cut to `length` words with the
// rest left as a block of no element, in both byte orders (the fixture
// that showed it, unknown-kinds-second-save-BE.VGD, is one of the
// SoundFixtures).
struct Retyped {
  uint16_t type;
  uint32_t length;
};
struct UnknownKinds {
  const char* name;
  Retyped elements[3];  // headers 121, 133 and 145
  const char* dropped;  // the save line's words after "the save "; "" none
  const char* left;
};

void PrintTo(const UnknownKinds& k, std::ostream* os) { *os << k.name; }

class UnknownKindsSaved : public Vgmdltst, public ::testing::WithParamInterface<std::tuple<UnknownKinds, bool>> {};

TEST_P(UnknownKindsSaved, DropOnlyWhatLivesInMemoryAndSaveTheSameAgain) {
  const auto& [kinds, little] = GetParam();
  const std::string path = drawing(std::string(little ? "--little " : "") + "--lines 3", "K.VGD");
  std::string bytes = read(path);
  ASSERT_GT(bytes.size(), 424u);
  ASSERT_EQ((uint8_t(bytes[0]) & 0x80) != 0, little);
  auto word_at = [&](size_t at) {
    const uint32_t be = be32_at(bytes, at);
    return little ? __builtin_bswap32(be) : be;
  };
  auto put_word = [&](size_t at, uint32_t v) { put_be32(bytes, at, little ? __builtin_bswap32(v) : v); };
  const size_t headers = 24 + word_at(4), data = headers + 4 * size_t(word_at(8) - 1);
  const uint32_t hps[3] = {121, 133, 145};
  for (int k = 0; k < 3; ++k) {
    const size_t header = headers + 4 * size_t(hps[k] - 1), block = data + 4 * size_t(word_at(header + 28) - 1);
    ASSERT_EQ(word_at(block), 12u) << "header " << hps[k] << " is no line";
    const uint16_t type = kinds.elements[k].type;
    bytes[header + (little ? 3 : 2)] = char(type >> 8);  // the type half-word, in the file's order
    bytes[header + (little ? 2 : 3)] = char(type & 0xFF);
    const uint32_t length = kinds.elements[k].length;
    put_word(block, length);
    for (uint32_t w = length; w < 12; ++w) put_word(block + 4 * w, w == length ? 12 - length : 0);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  const std::string repaired = home_ + "/R.VGD", left = kinds.left;
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), left == "no finding left" ? 0 : 1) << out_;
  if (kinds.dropped[0] == '\0')
    EXPECT_EQ(err_, same_model_line(repaired, left));
  else
    EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": nothing repaired; the save " + kinds.dropped + "; " + left +
                        "\nvgmdltst: the import hands over of " + repaired + " all it hands over of " + path +
                        ", each record in the same view: use " + repaired + " in place of the drawing\n");
  // The copy, big-endian: each element dropped is free and on the free
  // list, each other one keeps its type and its block.
  const std::string copy = read(repaired);
  const std::vector<uint32_t> free = free_list(copy);
  const size_t copy_headers = 24 + be32_at(copy, 4), copy_data = copy_headers + 4 * size_t(be32_at(copy, 8) - 1);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("header " + std::to_string(hps[k]));
    const size_t header = copy_headers + 4 * size_t(hps[k] - 1);
    const uint16_t type = kinds.elements[k].type;
    const bool temporary = type == 991 || type == 992 || type == 993 || type == 999 || type == 1999 ||
                           type == 2999 || type == 3999;
    if (temporary) {
      EXPECT_EQ(be32_at(copy, header + 28), 0u) << "kept";
      EXPECT_NE(std::find(free.begin(), free.end(), hps[k]), free.end()) << "not on the free list";
    } else {
      EXPECT_EQ(be32_at(copy, header) & 0xFFFF, type);
      const uint32_t block = be32_at(copy, header + 28);
      ASSERT_NE(block, 0u) << "dropped";
      EXPECT_EQ(be32_at(copy, copy_data + 4 * size_t(block - 1)), kinds.elements[k].length);
    }
  }
  expect_second_save_the_same(repaired, left);
}

const UnknownKinds kUnknownKinds[] = {
    {"in_memory_first_and_last",
     {{999, 2}, {4321, 2}, {1999, 12}},
     "dropped 2 elements (121 and 145; types 999 and 1999), types of element that live only in memory and that no "
     "save keeps",
     "1 finding left"},
    {"in_memory_between",
     {{77, 5}, {991, 5}, {60000, 8}},
     "dropped element 133 (type 991), a type of element that lives only in memory and that no save keeps",
     "2 findings left"},
    {"all_in_memory",
     {{3999, 12}, {2999, 3}, {992, 2}},
     "dropped 3 elements (121, 133 and 145; types 992, 2999 and 3999), types of element that live only in memory "
     "and that no save keeps",
     "no finding left"},
    {"one_beside_its_neighbours",
     {{993, 8}, {998, 12}, {4000, 2}},
     "dropped element 121 (type 993), a type of element that lives only in memory and that no save keeps",
     "2 findings left"},
    {"none_in_memory", {{990, 2}, {994, 12}, {3998, 5}}, "", "3 findings left"},
};

INSTANTIATE_TEST_SUITE_P(
    BlockLengths, UnknownKindsSaved,
    ::testing::Combine(::testing::ValuesIn(kUnknownKinds), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<UnknownKinds, bool>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_little" : "_big");
    });

TEST_F(Vgmdltst, ACopyTheImportStillFindsDamagedIsSaidSo) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/dims-payload-noview.VGD";
  const std::string repaired = home_ + "/R.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 4) << err_;
  const std::string still =
      "; the import still calls it damaged: it hands over no view of its 9 elements\n" + left_to_do(fixture, "");
  EXPECT_EQ(err_.rfind("vgmdltst: saved " + repaired + ": nothing repaired, the same model; "), 0u) << err_;
  EXPECT_TRUE(err_.size() > still.size() && err_.compare(err_.size() - still.size(), still.size(), still) == 0)
      << err_;
  const std::string vghost = std::string(VG_BIN_DIR) + "/vghost";
  ASSERT_EQ(std::system((vghost + " register " + VG_BIN_DIR + "/libVortagraph.so >/dev/null").c_str()), 0);
  const int rc = std::system((vghost + " import '" + repaired + "' >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 8);
}

// A copy that lost what the import read of its drawing is never said to be
// the same or "still" damaged: the drawing is imported too, and the save
// line says what the copy lost, with a status of its own. Drawings with one
// bit flipped, each imported whole with exit 0, one case each: in the notes
// drawing (700 records) a text whose header names an additional-data block
// that does not name it back, which the rebuild frees (the copy hands over
// 632 records). And the other way round, a copy that gives what its drawing
// gave is said to be the same (exit 1: the findings left): in the notes
// drawing a view whose class slot word no longer names its axis (the
// rebuild freed the axis, and the import called the copy damaged; the
// slot's other word still names it, so it is kept); in the marks drawing
// (129 records) a line's block made 16 words longer, over the blocks behind
// it, which the repair leaves as it is (its save once moved the blocks
// behind, and the import drew one of the copy's views otherwise).
struct Loss {
  const char* name;
  const char* fixture;
  int records;               // what the import hands over of the drawing
  int status;                // vgmdltst's exit status
  const char* said;          // the save line after "saved R.VGD: ", the drawing named F
  std::pair<int, int> copy;  // vghost's exit status on the copy, and its records
};

void PrintTo(const Loss& l, std::ostream* os) { *os << l.fixture; }

class CopiesThatLose : public Vgmdltst, public ::testing::WithParamInterface<Loss> {};

TEST_P(CopiesThatLose, AreSaidToHaveLostIt) {
  const Loss& c = GetParam();
  // vghost's exit status on `file`, and the records it hands over.
  auto imported = [&](const std::string& file) {
    const auto [st, lines] = vghost_records(file);
    int records = 0;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) records += line.rfind("VIEW ", 0) != 0;
    return std::pair{st, records};
  };
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/" + c.fixture, repaired = home_ + "/R.VGD";
  EXPECT_EQ(imported(fixture), std::pair(0, c.records));
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), c.status) << err_;
  std::string said = c.said;
  if (const size_t f = said.find(" F"); f != std::string::npos) said.replace(f, 2, " " + fixture);
  const std::string left =
      c.status == 5 ? "vgmdltst: " + fixture + " is kept as it was, and the import takes it as sound: keep it rather "
                                               "than the copy\n"
                    : "";
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": " + said + "\n" + left);
  EXPECT_EQ(imported(repaired), c.copy);
}

INSTANTIATE_TEST_SUITE_P(
    OneBitFlipped, CopiesThatLose,
    ::testing::Values(Loss{"records", "bitflip-notes-repair-loses.VGD", 700, 5,
                           "removed 1 element (1 text), no finding left; but the import hands over less of it than of "
                           "F: 632 of its 700 records",
                           {0, 632}},
                      Loss{"axis_kept", "bitflip-notes-repair-damages.VGD", 700, 1,
                           "nothing repaired, the same model; 3 findings left",
                           {0, 700}},
                      Loss{"same_records", "bitflip-marks-save-moves.VGD", 129, 1,
                           "nothing repaired, the same model; 2 findings left",
                           {0, 129}}),
    [](const ::testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

// A saved file that its own test finds worse off than the drawing (it
// stops at an earlier level, or at the same level with more findings) is
// never called the same model, nor "still" damaged: the line says how far
// the test gets on each, exit 5. Made so here by a bit flipped in the
// saved file before it is read back (vgmdltst_faults), as a failing disk
// might: a reserve word of the sound notes drawing's copy, and a chain
// pointer of the repaired copy of the notes drawing whose view's class
// slot is damaged (the down link of the first element of another chain).
TEST_F(Vgmdltst, ACopyTheTestFindsWorseIsSaidToBeWorse) {
  const std::string notes = drawing("--notes", "N.VGD"),
                    slot = std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-repair-damages.VGD";
  struct Case {
    std::string drawing, flip, said;  // the save line after "saved R.VGD: ", the drawing named F
    std::string left;                 // what is left to do
  } const cases[] = {
      {notes, "1005.6",
       "nothing repaired, 1 finding left; but the test finds it worse off than F: it stops at level 4 with 1 finding, "
       "where F passes every level",
       "vgmdltst: " + notes + " is kept as it was, and the import takes it as sound: keep it rather than the copy\n"},
      {slot, "1815.2",
       "nothing repaired, 6 findings left; but the test finds it worse off than F: it stops at level 2 with 6 "
       "findings, where F stops at level 2 with 3 findings; the import hands over less of it than of F: 0 of its 700 "
       "records; the import calls it damaged: the walk of 1 view meets damage (part 1, view 2) and cannot reach 19 "
       "elements",
       "vgmdltst: " + slot + " is kept as it was, and the import takes it as sound: keep it rather than the copy\n"},
  };
  for (const Case& c : cases) expect_worse_copy(c.drawing, c.flip, c.said, c.left);
}

// A repair that frees elements no view reaches says that it removed them,
// how many and of which kinds, in the report's REPAIR section and in the
// save line, rather than counting them as repairs: the notes drawing with
// its second note cut out of its chain (the first names the third as the
// next, the third the first as the one before), so that nothing names it.
// The import cannot reach it and calls the drawing damaged; the copy
// without it is sound and hands over what the drawing did. The last line
// says what the copy lacks, and what to do.
TEST_F(Vgmdltst, ARepairThatRemovesElementsSaysSo) {
  const std::string path = drawing("--little --notes", "N.VGD"), repaired = home_ + "/R.VGD";
  std::string bytes = read(path);
  // Headers 157, 169 and 181: the first three notes; their down and up
  // links (header words 11 and 10) at 424 + 4 * (header + word - 1).
  ASSERT_EQ(le32(bytes, 1092), 169u);
  ASSERT_EQ(le32(bytes, 1184), 169u);
  put_le32(bytes, 1092, 181);
  put_le32(bytes, 1184, 157);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 0) << err_;
  const size_t repair = out_.find("REPAIR\n"), after = out_.find("TEST AFTER REPAIR\n");
  ASSERT_TRUE(repair != std::string::npos && after != std::string::npos) << out_;
  EXPECT_EQ(out_.substr(repair, after - repair), "REPAIR\n                         REPAIR REMOVED 1 ELEMENT: 1 TEXT\n");
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": removed 1 element (1 text), no finding left\nvgmdltst: " +
                      repaired + " lacks what the repair removed of " + path +
                      ", 1 element (1 text): use it in place of the drawing where that does not matter, else go back "
                      "to an earlier copy of the drawing, made before the damage\n");
  const auto [drawing_status, drawing_records] = vghost_records(path);
  EXPECT_EQ(drawing_status, 8);
  EXPECT_EQ(vghost_records(repaired), std::pair(0, drawing_records));
}

// A repaired copy never draws in one view what the drawing drew in
// another. The sample with bit 0 of byte 27004 flipped (view 10's class-7
// tail word) and with bit 4 of byte 27804 (view 11's class-3 tail word):
// the damaged word cut a chain off the test's walk while the slot's first
// word still named it. The rebuild freed it, the import stored the
// elements it expands in those headers, and the copy drew them where the
// slot named them: view 10 drew 20 segments of view 6, view 11 5
// polylines of view 6. Now nothing is freed: the copy is the drawing's
// model. The notes drawing with a chain broken: the texts behind the
// break, which the walk of the view cannot reach either, are removed. The
// import still calls each copy damaged (exit 4), and it hands over the
// drawing's records.
struct Kept {
  const char* name;
  const char* fixture;
  const char* said;  // the save line after "saved R.VGD: "
};

void PrintTo(const Kept& k, std::ostream* os) { *os << k.fixture; }

class CopiesOfCutChains : public Vgmdltst, public ::testing::WithParamInterface<Kept> {};

TEST_P(CopiesOfCutChains, NeverDrawInAViewWhatTheDrawingDrewInAnother) {
  const Kept& c = GetParam();
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/" + c.fixture, repaired = home_ + "/R.VGD";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 4) << err_;
  EXPECT_EQ(err_, "vgmdltst: saved " + repaired + ": " + c.said + "\n" + left_to_do(fixture, repaired));
  const auto [status, records] = vghost_records(fixture);
  EXPECT_EQ(status, 8);
  EXPECT_EQ(vghost_records(repaired), std::pair(8, records));
}

INSTANTIATE_TEST_SUITE_P(
    OneWordDamaged, CopiesOfCutChains,
    ::testing::Values(Kept{"view10_tail", "bitflip-sample-repair-draws-view6.VGD",
                           "nothing repaired, the same model; 4 findings left; the import still calls it damaged: the "
                           "walk of 1 view meets damage (part 1, view 10), but every element was reached"},
                      Kept{"view11_tail", "bitflip-sample-view11.VGD",
                           "nothing repaired, the same model; 3 findings left; the import still calls it damaged: the "
                           "walk of 1 view meets damage (part 1, view 11) and cannot reach 4 elements"},
                      Kept{"notes_chain", "bitflip-notes-chain.VGD",
                           "removed 15 elements (15 texts), 3 findings left; the import still calls it damaged: the "
                           "walk of 1 view meets damage (part 1, view 2) and cannot reach 1 element"}),
    [](const ::testing::TestParamInfo<Kept>& info) { return std::string(info.param.name); });

// A copy that draws in a view what the same view of the drawing does not
// is worse, never "still" damaged (exit 5), and the line says which view
// gained what. Made so by bits flipped in the saved copy before it is read
// back (vgmdltst_faults), as a failing disk might: in the copy of the
// sample whose view 10's class slot is damaged, view 11's first class-3
// word made to name the first element of view 6's class-2 chain (1441 for
// 2545: four bits of data word 4253, stored last word first), so that view
// 11 draws that chain, and the same in the copy of the sample whose view
// 11's class slot is damaged, which loses nothing else: a view that gains
// another view's records is worse on its own; in the copy of the notes drawing whose chain is
// broken, a bit of the position of the one note its walk reaches, so that
// every segment of it is drawn elsewhere: the copy lost the drawing's 68
// records (the new ones alone would make no copy worse).
TEST_F(Vgmdltst, ACopyThatDrawsInAViewWhatTheDrawingDidNotIsWorse) {
  const std::string fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  struct Case {
    std::string drawing, flips, said;  // the save line after "saved R.VGD: ", the drawing named F
  } const cases[] = {
      {fixtures + "bitflip-sample-repair-draws-view6.VGD", "11739.4+11739.6+11738.2+11738.3",
       "nothing repaired, 6 findings left; but the test finds it worse off than F: it stops at level 2 with 6 "
       "findings, where F stops at level 2 with 4 findings; the import hands over less of it than of F: 392 of its "
       "464 records; and views of it draw what those of F do not: view 11 gains 1 segment of view 1 and 21 segments "
       "of view 6; the import calls it damaged: the walks of 2 views meet damage (part 1, views 10 and 11) and cannot "
       "reach 5 elements"},
      {fixtures + "bitflip-sample-view11.VGD", "11739.4+11739.6+11738.2+11738.3",
       "nothing repaired, 3 findings left; but views of it draw what those of F do not: view 11 gains 1 segment of "
       "view 1 and 21 segments of view 6; the import calls it damaged: the walk of 1 view meets damage (part 1, "
       "view 11) and cannot reach 5 elements"},
      {fixtures + "bitflip-notes-chain.VGD", "3686.0",
       "removed 15 elements (15 texts), 3 findings left; but the import hands over less of it than of F: 0 of its 68 "
       "records; and views of it draw what those of F do not: view 2 gains 68 new segments; the import calls it "
       "damaged: the walk of 1 view meets damage (part 1, view 2) and cannot reach 1 element"},
  };
  for (const Case& c : cases) expect_worse_copy(c.drawing, c.flips, c.said, left_to_do(c.drawing, c.drawing));
}

// Views are matched by which view they are, not by their place: the sound
// sample's copy with its view list's third view word set to 0 (bits of
// data word 4276 + 7), so that the import skips that view of the copy,
// lost that view and its records, and no later view is said to draw what
// the next view of the drawing draws.
TEST_F(Vgmdltst, ViewsAreComparedByWhichViewTheyAre) {
  const std::string sample = VG_SAMPLE_DRAWING;
  expect_worse_copy(sample, "11618.0+11618.1+11619.0+11619.4+11619.5",
                    "nothing repaired, 13 findings left; but the test finds it worse off than F: it stops at level 2 "
                    "with 13 findings, where F passes every level; the import hands over less of it than of F: 452 of "
                    "its 464 records and 10 of its 11 views; the import calls it damaged: its import cannot reach 8 "
                    "elements",
                    "vgmdltst: " + sample + " is kept as it was, and the import takes it as sound: keep it rather "
                                            "than the copy\n");
}

// `text` with {F}, {R} and {V} replaced by the drawing, the copy and vghost.
std::string named(std::string text, const std::string& drawing, const std::string& copy) {
  for (const auto& [mark, name] : {std::pair<std::string, std::string>{"{F}", drawing}, {"{R}", copy},
                                   {"{V}", VG_BIN_DIR + "/vghost"}})
    for (size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += name.size())
      text.replace(at, mark.size(), name);
  return text;
}

// Repaired copies the import takes as sound (exit 0) that are not the
// drawing's model: the save line says what the repair did and what the
// copy draws that the drawing does not, and the last line what the copy
// lacks and what to do. The same geometry in another line style is no
// gain (the restyled texts, whose copy's dump is the drawing's line for
// line); records only the copy draws make no copy worse, and never ask
// to keep the drawing (the texts whose status word hid 37 records from
// the import, and the sample whose pattern table hid 4: each copy hands
// over the sound drawing's records exactly); a drawing the import refuses
// (`mkdrawing --notes` with bit 7 of byte 1506 flipped) gives a copy that
// lacks a text the repair removed, and what else the damage took cannot
// be known.
struct Taken {
  const char* name;
  const char* fixture;  // in tests/fixtures/damaged; "" for `sound` with `flip` made
  const char* sound;    // mkdrawing's switches for the sound drawing; nullptr where there is none
  size_t byte;
  int bit;
  std::pair<int, int> drawing;  // vghost's exit status on the drawing, and its records
  const char* said;             // the save line after "saved {R}: "
  const char* last;             // the last line after "vgmdltst: "
  int copy_records;             // vghost's records of the copy (exit 0)
};

void PrintTo(const Taken& t, std::ostream* os) { *os << t.name; }

class CopiesTaken : public Vgmdltst, public ::testing::WithParamInterface<Taken> {};

TEST_P(CopiesTaken, SayWhatTheyLackAndWhatToDo) {
  const Taken& c = GetParam();
  std::string path = std::string(VG_TEST_FIXTURES) + "/damaged/" + c.fixture;
  if (c.fixture[0] == '\0') {
    path = drawing(c.sound, "D.VGD");
    std::string bytes = read(path);
    ASSERT_LT(c.byte, bytes.size());
    bytes[c.byte] = char(bytes[c.byte] ^ (1 << c.bit));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  const std::string repaired = home_ + "/R.VGD";
  const auto [drawing_status, drawing_records] = vghost_records(path);
  auto count = [](const std::string& lines) {
    int records = 0;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) records += line.rfind("VIEW ", 0) != 0;
    return records;
  };
  EXPECT_EQ(std::pair(drawing_status, count(drawing_records)), c.drawing);
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + path + "'"), 0) << err_;
  EXPECT_EQ(err_, named(std::string(c.fixture[0] ? "" : "vgmdltst: the import refuses {F}: a header points outside "
                                                        "the header or data area; it is tested as the file holds it\n") +
                            "vgmdltst: saved {R}: " + c.said + "\nvgmdltst: " + c.last + "\n",
                        path, repaired));
  const auto [copy_status, copy_records] = vghost_records(repaired);
  EXPECT_EQ(std::pair(copy_status, count(copy_records)), std::pair(0, c.copy_records));
  if (c.fixture[0] && c.sound) {
    EXPECT_EQ(copy_records, vghost_records(drawing(c.sound, "S.VGD")).second) << "not the sound drawing's records";
  } else if (c.fixture[0]) {
    EXPECT_EQ(copy_records, drawing_records) << "not the drawing's records";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, CopiesTaken,
    ::testing::Values(
        Taken{"restyled", "repair-restyled-same-dump-BE.VGD", nullptr, 0, 0, {0, 298}, "2 repairs, no finding left",
              "the import hands over of {R} all it hands over of {F}, each record in the same view: use {R} in place "
              "of the drawing",
              298},
        Taken{"status_word_hid_records", "repair-gives-back-called-worse-LE.VGD", "--little --texts 5", 0, 0,
              {0, 336},
              "1 repair, no finding left; the import hands over more of it than of {F}: view 1 gains 37 new segments "
              "(records the damage hid from the import of {F}, or records the repair made: compare the two SVGs)",
              "the import hands over of {R} all it hands over of {F}, each record in the same view, and more: compare "
              "the SVGs that {V} import {F} --svg OLD.svg and {V} import {R} --svg NEW.svg write, then use {R} in "
              "place of the drawing",
              373},
        Taken{"pattern_table_hid_records", "bitflip-sample-patterntable-4lost.VGD", "--little", 0, 0, {8, 460},
              "1 repair, no finding left; the import hands over more of it than of {F}: view 5 gains 4 new segments "
              "(records the damage hid from the import of {F}, or records the repair made: compare the two SVGs)",
              "the import hands over of {R} all it hands over of {F}, each record in the same view, and more: compare "
              "the SVGs that {V} import {F} --svg OLD.svg and {V} import {R} --svg NEW.svg write, then use {R} in "
              "place of the drawing",
              464},
        Taken{"refused_lacks_a_note", "", "--notes", 1506, 7, {8, 0},
              "11 repairs and removed 1 element (1 text), no finding left",
              "{R} lacks what the repair removed of {F}, 1 element (1 text), and the import refuses {F}, so what the "
              "damage took of it cannot be known from the file: use {R} where that does not matter; only an earlier "
              "copy of the drawing, made before the damage, is whole",
              638}),
    [](const ::testing::TestParamInfo<Taken>& info) { return std::string(info.param.name); });

// Ctrl-C after the copy is saved and before what it hands over is compared
// with the drawing (the step that says whether it is worse): the run
// removes the copy it made, says so and ends by the signal, so that a run
// again saves it; the signal is sent where the copy is read back, and
// where its import opens it. The copy stays in the run's private folder
// until it is compared and said: a file another user puts under the copy's
// name meanwhile (or exchanges with it) is never removed, judged or
// replaced; with no signal the run then says that the name exists.
TEST_F(Vgmdltst, ASignalBeforeTheCopyIsComparedRemovesIt) {
  const std::string sample = VG_SAMPLE_DRAWING, repaired = home_ + "/R.VGD";
  std::signal(SIGINT, SIG_DFL);  // (a shell's background run ignores it; the fixture puts it back)
  const std::string removed =
      "vgmdltst: interrupted: " + repaired + " was saved but not yet compared with " + sample + ", so it is removed\n";
  const struct {
    const char* fault;
    const char* saw;  // the report's last line that the run reached
    int rc;
    std::string said;
    bool other;  // another file was put under the copy's name
  } cases[] = {
      {"SIGINT-reading", "TEST AFTER REPAIR", 128 + SIGINT, removed, false},
      {"SIGINT-importing", "TEST OF SAVED FILE", 128 + SIGINT, removed, false},
      {"SIGINT-reading-replaced", "TEST AFTER REPAIR", 128 + SIGINT, removed, true},
      {"replaced-reading", "TEST OF SAVED FILE", 2,
       "vgmdltst: " + repaired + ": exists; nothing saved: a repair is saved only as a new file; run again with --out "
       "naming one that does not exist\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::remove(repaired.c_str());
    program_ = "vgmdltst_faults";
    env_ = std::string("VGMDLTST_FAULT=") + c.fault + ":/R.VGD ";
    EXPECT_EQ(run("--repair --out '" + repaired + "' '" + sample + "'"), c.rc) << err_;
    EXPECT_NE(out_.find(std::string(c.saw) + "\n"), std::string::npos) << out_;
    EXPECT_EQ(err_, c.said);
    std::vector<std::string> left;
    if (DIR* d = opendir(home_.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::string(e->d_name).find("R.VGD") != std::string::npos) left.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(left, c.other ? std::vector<std::string>{"R.VGD"} : std::vector<std::string>{});
    if (c.other) {
      EXPECT_EQ(read(repaired), "another file\n");
    }
  }
  std::remove(repaired.c_str());
  program_ = "vgmdltst";
  env_ = "";
  EXPECT_EQ(run("--repair --out '" + repaired + "' '" + sample + "'"), 0) << err_;
}

// The new file's folder is reached as vghost reaches an output's: another
// user's link in the name (here in a folder everyone may write, with the
// sticky bit) is refused in the link rule's words before the drawing is
// loaded, and nothing is made where it leads, not even the save's private
// folder.
TEST_F(Vgmdltst, AnotherUsersLinkInTheNewFilesNameIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const std::string shared = home_ + "/sticky", priv = home_ + "/priv", link = shared + "/d";
  ASSERT_TRUE(vgsupport::make_dir(shared, 0, 01777));
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  ASSERT_TRUE(vgsupport::make_link(link, priv, vgsupport::kOther));
  EXPECT_EQ(run("--repair --out '" + link + "/copy.VGD' " + VG_SAMPLE_DRAWING), 2) << err_;
  EXPECT_EQ(err_, "vgmdltst: " + link + "/copy.VGD: the link " + link + " belongs to user " +
                      std::to_string(vgsupport::kOther) + ", not to user root (0): such a link is followed only when " +
                      "it is the user's own or root's; to write the file it leads to (" + priv +
                      "/copy.VGD), name that file itself; nothing saved\n");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + priv + "')\"").c_str()), 0) << "something was made in " << priv;
  // The user's own link is followed, as vghost follows it.
  ASSERT_EQ(symlink(priv.c_str(), (home_ + "/mine").c_str()), 0);
  EXPECT_EQ(run("--repair --out '" + home_ + "/mine/copy.VGD' " + VG_SAMPLE_DRAWING), 0) << err_;
  EXPECT_EQ(access((priv + "/copy.VGD").c_str(), F_OK), 0);
}

// An overlay member that the import refuses as damaged at the open: the
// parent's lines say how to test and repair the member, as vghost says it,
// and that the overlay reads the repaired copy only under the member's name. The member repaired so,
// and renamed, lets the overlay import.
TEST_F(Vgmdltst, ARefusedMemberIsRepairedUnderItsOwnName) {
  const std::string parent = drawing("--overlay 2", "P.VGD"), member = home_ + "/P-1.VGD";
  std::string bytes = read(member);
  put_be32(bytes, 0, be32_at(bytes, 0) - 4);  // its total short of its areas
  std::ofstream(member, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(run("'" + parent + "'"), 0) << err_;
  EXPECT_EQ(err_, "vgmdltst: the import refuses " + parent +
                      ": its overlay member P-1.VGD could not be loaded: a damaged drawing: its areas run past the "
                      "length its preamble gives (load status 1015, reader status 31); the drawing itself is tested\n"
                      "vgmdltst: " + parent + ": test it with " + VG_BIN_DIR + "/vgmdltst " + member +
                      " (a repair may give back part of it: " + VG_BIN_DIR + "/vgmdltst --repair --out NEW.VGD " + member +
                      " tries one, and saves a copy only where the reader takes the repaired model; a try often saves "
                      "nothing and seldom gives back the whole drawing; the overlay uses the copy only under the "
                      "member's name, P-1.VGD)\n");
  const std::string fixed = home_ + "/FIXED.VGD";
  run("--repair --out '" + fixed + "' '" + member + "'");
  EXPECT_NE(err_.find("vgmdltst: saved " + fixed + ": nothing repaired; the save mended the preamble's total; no "
                      "finding left\n"),
            std::string::npos)
      << err_;
  ASSERT_EQ(std::rename(fixed.c_str(), member.c_str()), 0);
  EXPECT_GT(import_dump(parent).size(), 100u);
}

// An overlay parent whose members the import finds damaged (member 1's
// walk meets damage, member 2 hands over no view) or refuses (member 3,
// where the import stops): each is named as vghost names it, with the
// command for its own file, and the parent's own drawing is tested (clean:
// exit 0). The parent's test said MODEL OK without a word of them.
TEST_F(Vgmdltst, DamagedMembersOfAnOverlayParentAreNamed) {
  const std::string parent = drawing("--overlay 3", "P.VGD"), fixtures = std::string(VG_TEST_FIXTURES) + "/damaged/";
  ASSERT_EQ(std::system(("cd '" + home_ + "' && cp '" + fixtures + "bitflip-notes-chain.VGD' P-1.VGD && cp '" +
                         fixtures + "dims-payload-noview.VGD' P-2.VGD && cp '" + fixtures +
                         "attrib-len-intmin.VGD' P-3.VGD")
                            .c_str()),
            0);
  EXPECT_EQ(run("'" + parent + "'"), 0) << err_;
  EXPECT_EQ(out_, kClean);
  const std::string tool = VG_BIN_DIR + "/vgmdltst ";
  EXPECT_EQ(err_, "vgmdltst: " + parent + ": its overlay member P-1.VGD is a damaged drawing: the walk of 1 view "
                      "meets damage (part 1, view 2) and cannot reach 16 elements; test it with " + tool + home_ +
                      "/P-1.VGD (a repair may give back part of it: " + tool + "--repair --out NEW.VGD " + home_ +
                      "/P-1.VGD tries one, and saves a copy only where the reader takes the repaired model; a try "
                      "often saves nothing and seldom gives back the whole drawing; the overlay uses the copy only "
                      "under the member's name, P-1.VGD)\n"
                      "vgmdltst: " + parent + ": its overlay member P-2.VGD is a damaged drawing: it hands over no "
                      "view of its 9 elements; test it with " + tool + home_ + "/P-2.VGD\n"
                      "vgmdltst: the import of " + parent + " stops early: its overlay member P-3.VGD could not be "
                      "loaded: a damaged drawing: a data block a header names ends past the data area (load status "
                      "1015, reader status 31); the drawing itself is tested\n"
                      "vgmdltst: " + parent + ": test it with " + tool + home_ + "/P-3.VGD (a repair may give back "
                      "part of it: " + tool + "--repair --out NEW.VGD " + home_ + "/P-3.VGD tries one, and saves a "
                      "copy only where the reader takes the repaired model; a try often saves nothing and seldom "
                      "gives back the whole drawing; the overlay uses the copy only under the member's name, "
                      "P-3.VGD)\n");
}

// A home where the local drawing store is not registered: the line names
// the command that registers it, as vghost does.
TEST_F(Vgmdltst, AnUnregisteredStoreIsNamedWithItsCommand) {
  home_ = vgsupport::fresh_home("mdltst-bare-");
  ASSERT_FALSE(home_.empty());
  EXPECT_EQ(run(VG_SAMPLE_DRAWING), 2);
  EXPECT_EQ(err_, "vgmdltst: cannot load " + VG_SAMPLE_DRAWING + ": the local drawing store is not registered, so its "
                  "volume cannot be reached (load status 1014); register it first: " + VG_BIN_DIR +
                  "/vghost register " + VG_BIN_DIR + "/libPkLIO.so\n");
}

// A drawing whose name ends in a blank before its extension is there, but
// the drawing store drops the blank and finds no such drawing: vgmdltst
// says so in vghost's words, with what to do, not that there is no such
// drawing. A new file's name that ends so is refused before the test.
TEST_F(Vgmdltst, ANameEndingInABlankIsSaidAsVghostSaysIt) {
  const std::string path = home_ + "/cd .VGD";
  std::ofstream(path, std::ios::binary) << read(VG_SAMPLE_DRAWING);
  EXPECT_EQ(run("'" + path + "'"), 2);
  EXPECT_EQ(err_.rfind("vgmdltst: cannot load " + path + ": its name \"cd \" ends in a blank, which the drawing store "
                       "drops, so it finds no such drawing (load status ", 0),
            0u)
      << err_;
  EXPECT_NE(err_.find("; rename the file without the blank at the end of its name (for example to \"cd.VGD\")\n"),
            std::string::npos)
      << err_;
  EXPECT_EQ(out_, "");
  // Nor is a new file given such a name: the store would write it under
  // another, and the save's private folder, a copy in it, was left behind.
  const std::string saved = home_ + "/new .VGD";
  EXPECT_EQ(run("--repair --out '" + saved + "' " + VG_SAMPLE_DRAWING), 2);
  EXPECT_EQ(err_, "vgmdltst: " + saved + ": the new file's name ends in a blank before its extension, and the drawing "
                  "store drops blanks at the end of a name; name it without the blank; nothing saved\n");
  EXPECT_EQ(out_, "");
  if (DIR* d = opendir(home_.c_str())) {
    while (const dirent* e = readdir(d)) EXPECT_EQ(std::string(e->d_name).rfind(".new", 0), std::string::npos) << e->d_name;
    closedir(d);
  }
  EXPECT_NE(access((home_ + "/new.VGD").c_str(), F_OK), 0);
}

// Names are printed through vghost's filter: no control byte reaches
// standard error, and on a terminal no C1 control or byte that is not UTF-8
// either (the name with a raw 0x9B is also one the code page cannot hold).
TEST_F(Vgmdltst, NamesReachNoTerminalRaw) {
  const std::string escape = home_ + "/E\x1b[2J.VGD", c1 = home_ + "/C\xc2\x9b.VGD", raw = home_ + "/R\x9b.VGD";
  for (const std::string& there : {c1, raw}) std::ofstream(there) << "a file of that name\n";  // (refused by name)
  EXPECT_EQ(run("'" + escape + "'"), 2);
  EXPECT_EQ(err_, "vgmdltst: cannot load " + home_ + "/E?[2J.VGD: no such file\n");
  auto on_terminal = [&](const std::string& file) {
    int st = 0;
    const std::string shown = vgsupport::run_on_terminal({VG_BIN_DIR + "/vgmdltst", file}, &st);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 2) << st;
    return shown;
  };
  EXPECT_EQ(on_terminal(c1), "vgmdltst: cannot load " + home_ + "/C?.VGD: " +
                                cannot_hold(home_ + "/C?.VGD", "932", "\"?\" (U+009B)", "28591") + "\r\n");
  EXPECT_EQ(on_terminal(raw), "vgmdltst: cannot load " + home_ + "/R?.VGD: The file name \"" + home_ +
                                 "/R?.VGD\" is not UTF-8 text, which the import needs to convert it to code page "
                                 "932. Rename the file.\r\n");
}

// Memory running out while the file's own drawing is loaded again (an
// overlay parent's) fails the load with the words "out of memory", and the
// process ends with the exit status of a drawing that cannot be loaded, not
// on the exception.
TEST_F(Vgmdltst, MemoryRunningOutInTheLoadIsSaid) {
  const std::string parent = drawing("--overlay 2", "P.VGD");
  program_ = "vgmdltst_faults";
  env_ = "VGMDLTST_FAULT=load-own-oom ";
  EXPECT_EQ(run("'" + parent + "'"), 2) << err_;
  EXPECT_EQ(err_, "vgmdltst: cannot load " + parent +
                      ": out of memory (in vgk_qdimport_load_own): free memory, or raise the process's address-space "
                      "limit (ulimit -v)\n");
  EXPECT_EQ(out_, "");
}

// Ctrl-C or a kill while the raster image is read from its copy of the
// drawing (a whole copy of a possibly private drawing) removes the copy and
// its folder; the process ends by the signal, and nothing is saved. A
// second signal of another kind while the first's handler removes the copy
// neither says "interrupted" again nor ends the process in its place.
TEST_F(Vgmdltst, ASignalRemovesTheRasterCopy) {
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  const std::string tmp = home_ + "/tmp", repaired = home_ + "/R.VGD";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  program_ = "vgmdltst_faults";
  // A run started in the background of a shell inherits SIGINT ignored, and
  // vgmdltst leaves an ignored signal ignored: the children get the default
  // (the fixture puts the dispositions back after the test).
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  for (const auto& [sig, name] :
       {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGTERM, "SIGTERM+SIGINT"}}) {
    SCOPED_TRACE(name);
    env_ = std::string("VGMDLTST_FAULT=") + name + " TMPDIR='" + tmp + "' ";
    std::remove(repaired.c_str());  // (what a failed case saved)
    EXPECT_EQ(run("--repair --out '" + repaired + "' '" + fixture + "'"), 128 + sig) << err_;
    EXPECT_NE(out_.find("TEST AFTER REPAIR\n"), std::string::npos) << "ended before the save";
    const size_t said = err_.find("\nvgmdltst: interrupted\n");
    EXPECT_NE(said, std::string::npos) << err_;
    EXPECT_EQ(err_.find("interrupted", said + 12), std::string::npos) << err_;
    std::vector<std::string> left;
    if (DIR* d = opendir(tmp.c_str())) {
      while (const dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") left.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_NE(access(repaired.c_str(), F_OK), 0);
  }
}

}  // namespace
