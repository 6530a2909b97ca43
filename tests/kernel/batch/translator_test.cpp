// The translator front end: the command line, requests and queue files,
// the file list in blocks, and whole runs of the test translator program
// with the test converter libraries beside it.
#include <gtest/gtest.h>
#include <iconv.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dmnbat.h"
#include "cfinfo.h"
#include "idmconn.h"
#include "idmrec.h"
#include "win/paths.h"
#include "kzbatch.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

class TranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("trans");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    vgsupport::make_drive_c(home_);
    in_ = home_ + "/in";
    out_ = home_ + "/out";
    temp_ = home_ + "/temp";
    for (const std::string& d : {in_, out_, temp_}) fs::create_directories(d);
    setenv("TEMP", temp_.c_str(), 1);
    setenv("VG_CODEPAGE", "1252", 1);
  }

  // Runs the test translator; its exit status.
  int run(std::vector<std::string> args) {
    const std::string program = std::string(VG_TRANSLATOR_DIR) + "/vgtrans";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open((home_ + "/stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) dup2(out, 1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The local store with its system volume on drive C (C:\VGRAPH) and the
  // directories C:\IN and C:\OUT; the host directory of drive C.
  std::string local_store() {
    const std::string c = home_ + "/drive_c";
    for (const char* d : {"/VGRAPH", "/IN", "/OUT"}) fs::create_directories(c + d);
    write_file(c + "/VGRAPH/VGFILE5.SYS", "DRWSYS = LOCALOS\r\n");
    EXPECT_EQ(vgsupport::register_module(VG_BIN_DIR + "/libPkLIO.so"), "");
    return c;
  }
  // Runs a command through the shell, its output added to shell.txt.
  int shell(const std::string& cmd) {
    const int rc = std::system((cmd + " >>'" + home_ + "/shell.txt' 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  std::string msg() { return read_file(home_ + "/run.log"); }
  std::string msg_arg() { return "MSG=" + home_ + "/run.log,F"; }

  std::string home_, in_, out_, temp_;
};

std::string entry_line(const std::string& name, const std::string& text) {
  char line[256];
  std::snprintf(line, sizeof line, "%17s%-24.24s  %s", "", name.c_str(), text.c_str());
  return line;
}

// ---- Whole runs --------------------------------------------------------------------------

TEST_F(TranslatorTest, WildcardRunConvertsFilesSkipsDirectoriesAndReports) {
  write_file(in_ + "/A.DXF", "A");
  write_file(in_ + "/b.dxf", "B");
  fs::create_directories(in_ + "/X.DXF");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=*.DXF", msg_arg()}), 1);
  EXPECT_EQ(read_file(out_ + "/A.DXF"), "DXF\n");
  EXPECT_EQ(read_file(out_ + "/b.DXF"), "DXF\n");
  EXPECT_TRUE(fs::is_empty(temp_));
  const std::string log = msg();
  EXPECT_NE(log.find(" FROM_DXF = " + in_ + "/\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(entry_line("A.DXF", " Converted") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(entry_line("b.dxf", " Converted") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\n 2 Drawing(s) converted\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("X.DXF"), std::string::npos);
}

// The log-on password leaves the command line as soon as the front end has
// taken it, in either spelling of the keyword, and shows in no message or
// file of the run; the user id stays.
TEST_F(TranslatorTest, LogOnPasswordLeavesTheCommandLineAndEveryFile) {
  for (const char* key : {"ID", "i"}) {
    SCOPED_TRACE(key);
    fs::remove_all(out_);
    fs::create_directories(out_);
    write_file(in_ + "/A.DXF", "CMDLINE");
    EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=A.DXF", std::string(key) + "=TESTER,Pw7x9Q", msg_arg()}), 1);
    const std::string cmdline = read_file(in_ + "/A.DXF.cmdline");
    ASSERT_NE(cmdline.find("=TESTER,"), std::string::npos) << cmdline;
    EXPECT_EQ(cmdline.find("Pw7x9Q"), std::string::npos) << cmdline;
    EXPECT_NE(msg().find("TESTER"), std::string::npos) << msg();
    for (const auto& e : fs::recursive_directory_iterator(home_)) {
      if (!e.is_regular_file() || e.path().extension() == ".db") continue;
      const std::string text = read_file(e.path().string());
      EXPECT_EQ(text.find("Pw7x9Q"), std::string::npos) << e.path();
      EXPECT_EQ(text.find("PW7X9Q"), std::string::npos) << e.path();
    }
  }
}

// The drafting road: the drawings of an operating-system directory of the
// local store (FROM_OS) read and saved into another (TO_OS) by the kernel's
// own converter entries; each saved drawing imports with vghost to exactly
// the original's records.
TEST_F(TranslatorTest, DraftingRoadSavesDrawingsThatImportAsTheOriginals) {
  const std::string c = local_store();
  fs::copy_file(VG_SAMPLE_DRAWING, c + "/IN/SAMPLE.VGD");
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(shell(bin + "/mkdrawing --notes '" + c + "/IN/NOTES.VGD'"), 0);
  ASSERT_EQ(shell(bin + "/mkdrawing --little --lines 300 --arcs 40 '" + c + "/IN/LINES.VGD'"), 0);

  EXPECT_EQ(run({"FROM_OS=VGLOCAL:C:\\IN", "TO_OS=VGLOCAL:C:\\OUT", "DWG=*", msg_arg()}), 1);
  const std::string log = msg();
  for (const char* name : {"LINES.VGD", "NOTES.VGD", "SAMPLE.VGD"})
    EXPECT_NE(log.find(entry_line(name, " Converted") + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\n 3 Drawing(s) converted\r\n"), std::string::npos) << log;
  EXPECT_TRUE(fs::is_empty(temp_));

  ASSERT_EQ(shell(bin + "/vghost register " + bin + "/libVortagraph.so"), 0);
  for (const char* name : {"LINES", "NOTES", "SAMPLE"}) {
    SCOPED_TRACE(name);
    std::string dumps[2];
    for (int k = 0; k < 2; ++k) {
      const std::string dump = home_ + "/" + name + (k ? ".out" : ".in");
      ASSERT_EQ(shell(bin + "/vghost import '" + c + (k ? "/OUT/" : "/IN/") + name + ".VGD' --dump '" + dump + "'"), 0)
          << read_file(home_ + "/shell.txt");
      dumps[k] = read_file(dump);
    }
    EXPECT_NE(dumps[0].find("\nSEG "), std::string::npos);
    EXPECT_TRUE(dumps[0] == dumps[1]) << "the saved drawing gives other records";
  }
}

// Overlay members through the conversion services: a converter that
// converts the members of a drawing's overlay table one by one (here the DXF
// export of the tests) has each member reported on its own line after the
// drawing's; a drawing without an overlay table gets its one line.
TEST_F(TranslatorTest, OverlayMembersAreReportedLineByLine) {
  const std::string c = local_store();
  const std::string bin = VG_BIN_DIR;
  ASSERT_EQ(shell(bin + "/mkroadfix '" + c + "/IN/ASSY.VGD' 1 3 0 ASSY PLATE BOLTFAIL"), 0);
  ASSERT_EQ(shell(bin + "/mkroadfix '" + c + "/IN/PLAIN.VGD' 1 3 0"), 0);
  EXPECT_EQ(run({"FROM_OS=VGLOCAL:C:\\IN", "TO_DXF=" + out_, "DWG=*", msg_arg()}), 2016 & 0xFF);
  auto member_line = [](const std::string& name, const std::string& text) {
    char line[256];
    std::snprintf(line, sizeof line, "%17s%-40.40s  %s", "", name.c_str(), text.c_str());
    return std::string(line) + "\r\n";
  };
  const std::string want = entry_line("ASSY.VGD", " Converted") + "\r\n" + member_line("ASSY", " Converted") +
                           member_line("PLATE", " Converted") + member_line("BOLTFAIL", " Can not be converted") +
                           entry_line("PLAIN.VGD", " Converted") + "\r\n";
  const std::string log = msg();
  EXPECT_NE(log.find(want), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\n 4 Drawing(s) converted\r\n"), std::string::npos) << log;
  EXPECT_EQ(read_file(out_ + "/ASSY.DXF"), "DXF\n");
}

TEST_F(TranslatorTest, JapaneseMessagesInCodePage932) {
  setenv("VG_CODEPAGE", "932", 1);
  write_file(in_ + "/A.DXF", "A");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=A.DXF", msg_arg()}), 1);
  // " 変換しました" and " 枚の図面を変換しました" in code page 932.
  const std::string converted = " \x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  const std::string total = " 1 \x96\x87\x82\xcc\x90\x7d\x96\xca\x82\xf0\x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd";
  const std::string log = msg();
  EXPECT_NE(log.find(entry_line("A.DXF", converted)), std::string::npos) << log;
  EXPECT_NE(log.find(total + "\r\n"), std::string::npos) << log;
}

// The console shows the messages in the terminal's character set (the one
// the locale names): UTF-8 on a UTF-8 terminal; where the locale names none
// (the C locale) they go out in the code page as they are. The message file
// keeps the code page.
TEST_F(TranslatorTest, ConsoleMessagesAreInTheTerminalsCharacterSet) {
  setenv("VG_CODEPAGE", "932", 1);
  const char* const kept = std::getenv("LC_ALL");
  const std::string saved = kept ? kept : "";
  // " パラメーターの入力が正しくありません" ("parameter input error").
  const std::string utf8 = "\n \u30D1\u30E9\u30E1\u30FC\u30BF\u30FC\u306E\u5165\u529B\u304C\u6B63\u3057\u304F"
                           "\u3042\u308A\u307E\u305B\u3093\n";
  const std::string cp932 =
      "\n \x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e\x81\x5b\x82\xcc\x93\xfc\x97\xcd\x82\xaa\x90\xb3\x82\xb5\x82\xad"
      "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
  for (const auto& [locale, want] : {std::pair<const char*, std::string>{"C.UTF-8", utf8}, {"C", cp932}}) {
    SCOPED_TRACE(locale);
    setenv("LC_ALL", locale, 1);
    EXPECT_EQ(run({"FD=" + in_, msg_arg()}), 104);  // the usage report, on the console
    const std::string shown = read_file(home_ + "/stdout.txt");
    EXPECT_NE(shown.find(want), std::string::npos) << shown;
  }
  // The message file keeps the code page (" 変換しました": converted).
  setenv("LC_ALL", "C.UTF-8", 1);
  write_file(in_ + "/A.DXF", "A");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=A.DXF", msg_arg()}), 1);
  EXPECT_NE(msg().find(entry_line("A.DXF", " \x95\xcf\x8a\xb7\x82\xb5\x82\xdc\x82\xb5\x82\xbd")), std::string::npos)
      << msg();
  if (kept)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

TEST_F(TranslatorTest, ExistingTargetIsKeptWithOverwriteForbidden) {
  write_file(in_ + "/A.DXF", "A");
  write_file(in_ + "/B.DXF", "B");
  write_file(out_ + "/A.DXF", "old A");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=*.DXF", "OPT=1", msg_arg()}), 2016 & 0xFF);
  EXPECT_EQ(read_file(out_ + "/A.DXF"), "old A");
  EXPECT_EQ(read_file(out_ + "/B.DXF"), "DXF\n");
  EXPECT_NE(msg().find(entry_line("A.DXF", " DXF File is Already exist")), std::string::npos) << msg();

  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=A.DXF", "OPT=2", msg_arg()}), 1);
  EXPECT_EQ(read_file(out_ + "/A.DXF"), "DXF\n");
}

TEST_F(TranslatorTest, SxfTargetMovesWithItsCompanion) {
  write_file(in_ + "/B.SFC", "B");
  EXPECT_EQ(run({"FS=" + in_, "TS=" + out_, "DWG=B.SFC", msg_arg()}), 1);
  EXPECT_EQ(read_file(out_ + "/B.SFC"), "SFC\n");
  EXPECT_EQ(read_file(out_ + "/B.TIF"), "TIF\n");
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(TranslatorTest, FailedCompanionMovePutsTheOldTargetBack) {
  write_file(in_ + "/B.SFC", "B");
  write_file(out_ + "/B.SFC", "old B");
  fs::create_directories(out_ + "/B.TIF");  // the companion cannot be replaced
  EXPECT_EQ(run({"FS=" + in_, "TS=" + out_, "DWG=B.SFC", "OPT=2", msg_arg()}), 104);
  EXPECT_EQ(read_file(out_ + "/B.SFC"), "old B");
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(TranslatorTest, TooLittleSpaceLeavesTheOldTarget) {
  const std::string d = home_ + "/drive_d";
  fs::create_directories(d);
  setenv("VG_DRIVE_D", d.c_str(), 1);
  setenv("VG_DRIVE_D_FREE", "0", 1);
  write_file(in_ + "/A.DXF", "A");
  write_file(d + "/A.DXF", "o");
  EXPECT_EQ(run({"FD=" + in_, "TD=D:\\", "DWG=A.DXF", "OPT=2", msg_arg()}), 104);
  EXPECT_EQ(read_file(d + "/A.DXF"), "o");
  EXPECT_NE(msg().find(entry_line("A.DXF", " Insufficient disk space")), std::string::npos) << msg();
  EXPECT_TRUE(fs::is_empty(temp_));
}

TEST_F(TranslatorTest, SourceChecksLibrariesAndDiskFull) {
  write_file(in_ + "/PLAN.txt", "P");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=PLAN.txt", msg_arg()}), 104);
  EXPECT_NE(msg().find(entry_line("PLAN.txt", " Invalid drawing type specified")), std::string::npos) << msg();

  write_file(in_ + "/A.IGS", "A");
  EXPECT_EQ(run({"FI=" + in_, "TD=" + out_, "DWG=A.IGS", msg_arg()}), 104);  // library without its entry
  EXPECT_NE(msg().find(entry_line("A.IGS", " DLL load error")), std::string::npos) << msg();
  write_file(in_ + "/A.CATDrawing", "A");
  EXPECT_EQ(run({"FC=" + in_, "TD=" + out_, "DWG=A.CATDrawing", msg_arg()}), 104);  // no library
  EXPECT_NE(msg().find(" DLL load error"), std::string::npos) << msg();

  write_file(in_ + "/AFULL.DXF", "A");
  write_file(in_ + "/B.DXF", "B");
  write_file(in_ + "/C.DXF", "FAIL");
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=*.DXF", msg_arg()}), 104);
  EXPECT_FALSE(fs::exists(out_ + "/B.DXF"));  // 1039 without a call
  const std::string log = msg();
  EXPECT_NE(log.find(entry_line("AFULL.DXF", " Insufficient disk space")), std::string::npos) << log;
  EXPECT_NE(log.find(entry_line("B.DXF", " Insufficient disk space")), std::string::npos) << log;
  EXPECT_NE(log.find(entry_line("C.DXF", " Can not be converted")), std::string::npos) << log;
}

TEST_F(TranslatorTest, BadCommandLineShowsTheUsageReport) {
  // The message file is not known yet: the report goes to the console.
  EXPECT_EQ(run({"FD=" + in_, msg_arg()}), 104);
  const std::string log = read_file(home_ + "/stdout.txt");
  EXPECT_NE(log.find("\n Parameter input error\n\n e.g. [ ]-Default,( )-Abbreviation\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nFROM_DXF(FD)=path\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n[DM=change character to space]\n"), std::string::npos) << log;  // the ninth row
  EXPECT_NE(log.find("\nTO_OS(TO)=host:path\n"), std::string::npos) << log;       // the eighth
  EXPECT_NE(log.find("\n[ID(I)=userid,password]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n[OPT(OP)=1/2]\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n[RPA=replace character all]\n"), std::string::npos) << log;
  size_t rows = 0;
  const size_t last = log.find("[RPA=");
  for (size_t at = log.find("e.g."); at < last && (at = log.find('\n', at + 1)) <= last;) ++rows;
  EXPECT_EQ(rows, 18u) << log;
}

TEST_F(TranslatorTest, NamesThatWouldLeaveTheTargetDirectoryAreRefused) {
  write_file(in_ + "/A.DXF", "A");
  fs::create_directories(in_ + "/sub");
  EXPECT_EQ(run({"FD=" + in_ + "/sub", "TD=" + out_, "DWG=..\\A.DXF", msg_arg()}), 104);
  EXPECT_NE(msg().find(" Invalid character in drawing name"), std::string::npos) << msg();
  const std::string long_temp = home_ + "/" + std::string(1025, 't');
  setenv("TEMP", long_temp.c_str(), 1);
  EXPECT_EQ(run({"FD=" + in_, "TD=" + out_, "DWG=A.DXF", msg_arg()}), 104);
  EXPECT_NE(msg().find(entry_line("A.DXF", " Impossible to create work file")), std::string::npos) << msg();
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_FALSE(fs::exists(home_ + "/X.DXF"));
  EXPECT_FALSE(fs::exists(home_ + "/A.DXF"));
}

// ---- The command line, in process ----------------------------------------------------------

int32_t setparm(std::vector<std::string> args) {
  KZ_Parm_Settbl();
  EXPECT_EQ(KZ_Parm_Init(), 1);
  KZ_Parm_Default();
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  return KZ_Parm_Setparm(int32_t(argv.size()), argv.data());
}

std::string slot(int32_t row, int32_t n = 1) {
  const char* s = nullptr;
  char buf[1025] = "";
  if (DMN_dmnbat1_parms_getparm(row, n, buf)) s = buf;
  return s ? s : "<none>";
}

using CommandLineTest = TranslatorTest;

TEST_F(CommandLineTest, Rules) {
  const std::string parm = home_ + "/x.p", nested = home_ + "/nested.p";
  write_file(parm, "OPT=2\n");
  write_file(nested, "OPT=2\nPARM=" + parm + "\n");
  struct {
    std::vector<std::string> args;
    int32_t result;
  } cases[] = {
      {{"FD=C:\\IN", "TO_VG=VOL1:GRP1,USR1", "DWG=A.DXF"}, 1},
      {{"FROM_OS=SRV1:/usr/in", "TO_DXF=C:\\OUT", "DWG=A"}, 1},
      {{"FD=C:\\IN", "FW=C:\\IN2", "TD=C:\\OUT", "DWG=A"}, 0},
      {{"FD=C:\\IN", "QUE=Q.TXT", "TD=C:\\OUT"}, 0},
      {{"FROM_VG=VOL1:GRP1", "BY=G", "DWG=A", "TD=C:\\OUT"}, 0},
      {{"FROM_VG=VOL1:GRP1", "BY=G", "TD=C:\\OUT"}, 1},
      {{"FROM_VG=VOL1:GRP1", "TD=C:\\OUT"}, 0},  // BY D needs DWG
      {{"FD=C:\\IN", "BY=G", "TD=C:\\OUT", "DWG=A"}, 0},
      {{"FO=S:/in", "TD=C:\\OUT", "DWG=A*", "NAME=NEW"}, 0},
      {{"FD=C:\\IN", "TW=C:\\OUT", "DWG=A", "NAME=NEW"}, 0},
      {{"FO=S:/in", "TD=C:\\OUT", "DWG=A", "NAME=NEW"}, 1},
      {{"FO=S:/in", "TD=C:\\OUT", "DWG=A", "NAME=NEW", "RPA=_"}, 0},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "PARM=" + parm, "MSG=" + parm}, 2001},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "PARM=" + nested}, 2011},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "DM=*"}, 2013},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "DM=/"}, 2007},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "C=X.SYS"}, 1},
      {{"FD=C:\\" + std::string(127, 'p'), "TD=C:\\OUT", "DWG=A"}, 0},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "MSG=M,X"}, 2009},
      {{"FD=C:\\IN", "TD=C:\\OUT", "DWG=A", "PARM=/no/such/file"}, 1042},
      {{}, 0},
  };
  for (auto& c : cases) {
    std::string text;
    for (const std::string& a : c.args) text += a + " ";
    EXPECT_EQ(setparm(c.args), c.result) << text;
    KZ_Parm_Term();
  }
}

// Deliberate: a target name with path characters (or "..") is refused, so no
// target lands outside the target folder.
TEST_F(CommandLineTest, TargetNamesAreCheckedBeforeAnythingIsWritten) {
  struct {
    std::string name;
    const char* source;
    int32_t rcode;
    const char* target;
  } cases[] = {
      {"..\\X", "A.VGD", KZ_RC_BAD_NAME, ""},
      {"..", "A.VGD", KZ_RC_BAD_NAME, ""},
      {"C:X", "A.VGD", KZ_RC_BAD_NAME, ""},
      {"NEW", "A.VGD", KZ_RC_OK, "NEW"},
      {"", "A.B.VGD", KZ_RC_OK, "A.B"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"FO=S:/in", "TD=" + out_, "DWG=A"};
    if (!c.name.empty()) args.push_back("NAME=" + c.name);
    ASSERT_EQ(setparm(args), 1) << c.name;
    _kz_os src{};
    _kz_file tgt{};
    std::snprintf(src.dwg, sizeof src.dwg, "%s", c.source);
    _kz_convert_file f{};
    f.rcode = KZ_RC_OK;
    f.SourceFileType = KZ_TYPE_OS, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
    KZ_FileList_SetTargetDwgName(&f);
    EXPECT_EQ(f.rcode, c.rcode) << c.name;
    EXPECT_STREQ(tgt.dwg, c.target) << c.name;
    EXPECT_EQ(tgt.change_dwg_flag, c.name.empty() ? 0 : 1) << c.name;
    KZ_Parm_Term();
  }
  // A target name already set is kept; the flag still shows the change.
  ASSERT_EQ(setparm({"FO=S:/in", "TD=" + out_, "DWG=A", "NAME=NEW"}), 1);
  _kz_os src{};
  _kz_file tgt{};
  std::strcpy(src.dwg, "A.VGD");
  std::strcpy(tgt.dwg, "KEEP");
  _kz_convert_file f{};
  f.SourceFileType = KZ_TYPE_OS, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
  KZ_FileList_SetTargetDwgName(&f);
  EXPECT_STREQ(tgt.dwg, "KEEP");
  EXPECT_EQ(tgt.change_dwg_flag, 1);
  KZ_Parm_Term();
}

TEST_F(CommandLineTest, ControlFileNameLongerThanItsSlotIsRefused) {
  KZ_Parm_Settbl();
  ASSERT_EQ(KZ_Parm_Init(), 1);
  std::string value(129, 'c');
  EXPECT_EQ(KZ_Parm_ckparm_ctl(value.data(), &DMN_PARM[KZ_P_CTL].Parmdata), KZ_RC_CTL_LONG);
  std::string longer(2000, 'c');
  EXPECT_EQ(KZ_Parm_SetCtlFilePath(longer.c_str()), 1);  // bounded by its slot
  EXPECT_EQ(slot(KZ_P_CTL).size(), 128u);
  KZ_Parm_Term();
}

TEST_F(CommandLineTest, PathsAndDefaults) {
  ASSERT_EQ(setparm({"fd=c:\\in", "TO_VG=VOL1:GRP1,USR1", "DWG=a.dxf"}), 1);
  EXPECT_EQ(slot(KZ_P_FROM_DXF), "C:\\IN\\");
  EXPECT_EQ(slot(KZ_P_BY), "D");
  EXPECT_EQ(slot(KZ_P_OPT), "1");
  EXPECT_EQ(DMN_dmnbat1_parms_used(KZ_P_ID), 0);
  KZ_Parm_Term();
  ASSERT_EQ(setparm({"FROM_OS=SRV1:/usr/in", "TO_DXF=C:\\OUT", "DWG=A"}), 1);
  EXPECT_EQ(slot(KZ_P_FROM_OS, 2), "/usr/in");
  EXPECT_EQ(slot(KZ_P_TO_DXF), "C:\\OUT\\");
  EXPECT_EQ(slot(KZ_P_ID).size(), 1u);  // the placeholder privilege
  EXPECT_EQ(slot(KZ_P_ID), slot(KZ_P_ID, 2));
  KZ_Parm_Term();
}

TEST_F(CommandLineTest, Requests) {
  ASSERT_EQ(setparm({"FROM_VG=VOL1:GRP1", "BY=G", "TD=C:\\OUT"}), 1);
  EXPECT_EQ(KZ_Parm_GetNum(), 1);
  _kz_vg src{};
  _kz_file tgt{};
  _kz_convert_file f{};
  f.SourceFileType = KZ_TYPE_VG, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
  ASSERT_EQ(KZ_Parm_GetFileData(0, &f), 1);
  EXPECT_STREQ(src.group, "GRP1");
  EXPECT_STREQ(src.user, "*");
  EXPECT_STREQ(src.dwg, "*");
  KZ_Parm_Term();

  ASSERT_EQ(setparm({"FD=C:\\IN", "TD=C:\\OUT", "DWG=A_B", "DWG=C", "DWG=D", "DM=_"}), 1);
  EXPECT_EQ(KZ_Parm_GetNum(), 3);
  _kz_file s2{}, t2{};
  f.SourceFileType = KZ_TYPE_DXF, f.SourceFile = &s2, f.TargetFile = &t2;
  ASSERT_EQ(KZ_Parm_GetFileData(0, &f), 1);
  EXPECT_STREQ(s2.dwg, "A B");
  EXPECT_STREQ(s2.path, "C:\\IN\\");
  EXPECT_EQ(s2.overfile, 1);
  EXPECT_EQ(KZ_Parm_GetFileData(3, &f), 0);
  KZ_Parm_Term();
}

TEST_F(CommandLineTest, QueueEntriesOfTheFirstKindComeAloneAndRestart) {
  const std::string q = home_ + "/q.txt";
  write_file(q, "VG_MODEL (V1:G,U/FIRST)\nVG_FILE (C:\\D\\F1.VGD)\nVG_MODEL (V1:G,U/SECOND)\n"
                "VG_FILE (C:\\D\\F2.VGD)\nVG_MODEL (V1:G,U/THIRD)\n");
  ASSERT_EQ(setparm({"QUE=" + q, "TD=C:\\OUT"}), 1);
  ASSERT_EQ(KZ_Parm_OpenQueueFile(), 1);
  EXPECT_EQ(KZ_Parm_GetSourceFileType(0), KZ_TYPE_VG);
  _kz_vg src{};
  _kz_file tgt{};
  _kz_convert_file f{};
  f.SourceFileType = KZ_TYPE_VG, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
  const char* expected[] = {"FIRST", "SECOND", "THIRD"};
  for (int32_t n = 0; n < 3; ++n) {
    src = {};
    ASSERT_EQ(KZ_Parm_GetFileData(n, &f), 1) << n;
    EXPECT_EQ(std::string(src.dwg).substr(0, std::strlen(expected[n])), expected[n]);
  }
  EXPECT_EQ(KZ_Parm_GetFileData(3, &f), 0);
  src = {};
  ASSERT_EQ(KZ_Parm_GetFileData(0, &f), 1);  // restarts at the top
  EXPECT_EQ(std::string(src.dwg).substr(0, 5), "FIRST");
  KZ_Parm_CloseQueueFile();
  KZ_Parm_Term();
}

TEST_F(CommandLineTest, UnreadableQueueStaysUnreadable) {
  ASSERT_EQ(setparm({"QUE=" + home_ + "/missing.txt", "TD=C:\\OUT"}), 1);
  EXPECT_EQ(KZ_Parm_OpenQueueFile(), KZ_RC_QUE_OPEN);
  EXPECT_EQ(KZ_Parm_OpenQueueFile(), KZ_RC_QUE_OPEN);
  _kz_vg src{};
  _kz_file tgt{};
  _kz_convert_file f{};
  f.SourceFileType = KZ_TYPE_VG, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
  EXPECT_EQ(KZ_Parm_GetFileData(0, &f), KZ_RC_QUE_OPEN);
  KZ_Parm_Term();
}

// ---- File list blocks ----------------------------------------------------------------------------

TEST_F(CommandLineTest, FileListComesInBlocksOfAHundred) {
  for (int i = 0; i < 150; ++i) write_file(in_ + "/A" + std::to_string(1000 + i) + ".DXF", "x");
  std::vector<std::string> args{"FD=" + in_, "TD=" + out_, "DWG=A*.DXF"};
  for (int i = 0; i < 100; ++i) args.push_back("DWG=P" + std::to_string(i) + ".DXF");
  ASSERT_EQ(setparm(args), 1);
  _kz_convert convert{};
  int32_t cursor = 0;
  std::vector<int32_t> blocks;
  std::string first_of_second;
  while (KZ_FileList_GetData(&cursor, &convert) == 1) {
    blocks.push_back(convert.nFile);
    if (blocks.size() == 2)
      first_of_second = static_cast<const _kz_file*>(convert.FileList[0].SourceFile)->dwg;
  }
  EXPECT_EQ(blocks, (std::vector<int32_t>{100, 100, 50}));  // 150 matches, then 100 names
  EXPECT_EQ(first_of_second, "A1100.DXF");  // the wildcard goes on first
  EXPECT_EQ(convert.nFile, 0);
  KZ_FileList_DeleteList(&convert);
  KZ_Parm_Term();
}

}  // namespace

// ---- Store wildcards ------------------------------------------------------------------------------

// Doubles of the data manager's store lists (the program's definitions take
// the place of the kernel library's; the local store does not offer store
// groups and users): the store volume asked for holds, in this order, groups
// G4 (user W1 with 95 drawings), G1 (users U1 with drawings D1 to D3, U0
// with none, U2 with F1 and F2), G2 (user U3 with drawings E000 to E149) and
// G3 (users V1, V2 and V3 with 100, 3 and 2 drawings).
namespace {

struct FakeStore {
  std::vector<std::string> drawings(const std::string& group, const std::string& user) const {
    std::vector<std::string> out;
    if (group == "G1" && user == "U1") out = {"D1", "D2", "D3"};
    if (group == "G1" && user == "U2") out = {"F1", "F2"};
    auto numbered = [&out](const char* prefix, int n) {
      for (int k = 0; k < n; ++k) out.push_back(prefix + std::string(k < 10 ? "00" : k < 100 ? "0" : "") + std::to_string(k));
    };
    if (group == "G2" && user == "U3") numbered("E", 150);
    if (group == "G3" && user == "V1") numbered("H", 100);
    if (group == "G3" && user == "V2") numbered("J", 3);
    if (group == "G3" && user == "V3") numbered("K", 2);
    if (group == "G4" && user == "W1") numbered("L", 95);
    return out;
  }
  std::vector<std::string> search;  // the drawings of the open search
} g_store;

int32_t fill(_idm_modellist* list, const std::vector<std::string>& names) {
  if (names.empty()) return 1;
  if (IDM_idm_idmmem_allocate(list, uint32_t(names.size())) != 1) return 0;
  auto* r = static_cast<_idm_models*>(list->modellist);
  for (size_t k = 0; k < names.size(); ++k) std::snprintf(r[k].modelname, sizeof r[k].modelname, "%s", names[k].c_str());
  list->num_used = uint32_t(names.size());
  return 1;
}

}  // namespace

extern "C" int32_t IDM_idm_group_list(const _idm_models*, int32_t, _idm_modellist* List) {
  return fill(List, {"G4", "G1", "G2", "G3"});
}
extern "C" int32_t IDM_idm_user_list(const _idm_models* Request, int32_t, _idm_modellist* List) {
  const std::string g = Request->group;
  return fill(List, g == "G1"   ? std::vector<std::string>{"U1", "U0", "U2"}
                    : g == "G3" ? std::vector<std::string>{"V1", "V2", "V3"}
                    : g == "G4" ? std::vector<std::string>{"W1"}
                                : std::vector<std::string>{"U3"});
}
extern "C" int32_t IDM_idm_model_listm(const _idm_models* Request, const _idm_search*, int32_t* count) {
  g_store.search = g_store.drawings(Request->group, Request->user);
  *count = int32_t(g_store.search.size());
  return 1;
}
extern "C" int32_t IDM_idm_model_listg(const _idm_models*, _idm_chunk* Chunk, _idm_modellist* List) {
  const size_t from = Chunk->last_position;
  size_t n = g_store.search.size() > from ? g_store.search.size() - from : 0;
  if (Chunk->num_requested != 0 && Chunk->num_requested < n) n = Chunk->num_requested;
  Chunk->last_position = uint32_t(from + n);
  return fill(List, std::vector<std::string>(g_store.search.begin() + long(from), g_store.search.begin() + long(from + n)));
}
extern "C" int32_t IDM_idm_model_listc(void) {
  g_store.search.clear();
  return 1;
}

namespace {

// Store wildcards: every drawing of a user, of every user of a group, in
// blocks of 100, each entry naming its group and user (the drawing name
// blank-filled to 20); a user without drawings is passed over, and a block
// that fills on the last drawing of a user or group goes on with the next.
TEST_F(CommandLineTest, StoreWildcardsWalkGroupsUsersAndDrawings) {
  // The data manager with the local store: drive C is store volume "C".
  local_store();
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\VGRAPH"));
  ASSERT_EQ(IDMINI_idm_initial(), 1);
  ASSERT_EQ(IDM_idm_system_vgsocket(1), 1);
  struct Case {
    std::vector<std::string> args;
    std::vector<int32_t> blocks;
    std::vector<std::string> first, last;  // group, user, drawing of the first and last entries
  } cases[] = {
      {{"FROM_VG=C:G1,U1", "DWG=*"}, {3}, {"G1", "U1", "D1"}, {"G1", "U1", "D3"}},
      {{"FROM_VG=C:G2,U3", "BY=U"}, {100, 50}, {"G2", "U3", "E000"}, {"G2", "U3", "E149"}},
      {{"FROM_VG=C:G1", "BY=G"}, {5}, {"G1", "U1", "D1"}, {"G1", "U2", "F2"}},
      {{"FROM_VG=C:G2", "BY=G"}, {100, 50}, {"G2", "U3", "E000"}, {"G2", "U3", "E149"}},
      {{"FROM_VG=C:G3", "BY=G"}, {100, 5}, {"G3", "V1", "H000"}, {"G3", "V3", "K001"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    std::vector<std::string> args = c.args;
    args.push_back("TD=" + out_);
    args.push_back("ID=TESTER,SECRET");
    ASSERT_EQ(setparm(args), 1);
    _kz_convert convert{};
    int32_t cursor = 0;
    std::vector<int32_t> blocks;
    std::vector<std::string> first, last;
    while (KZ_FileList_GetData(&cursor, &convert) == 1 && convert.nFile > 0) {
      blocks.push_back(convert.nFile);
      for (int32_t i = 0; i < convert.nFile; ++i) EXPECT_EQ(convert.FileList[i].rcode, 1000) << i;
      const auto* a = static_cast<const _kz_vg*>(convert.FileList[0].SourceFile);
      const auto* z = static_cast<const _kz_vg*>(convert.FileList[convert.nFile - 1].SourceFile);
      auto trimmed = [](const char* s) {
        std::string t = s;
        return t.erase(t.find_last_not_of(' ') + 1);
      };
      if (first.empty()) first = {a->group, a->user, trimmed(a->dwg)};
      last = {z->group, z->user, trimmed(z->dwg)};
      if (cursor < 0) break;
    }
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(last, c.last);
    KZ_FileList_DeleteList(&convert);
    KZ_Parm_Term();
  }
}

// Every group of the volume, block by block: the first block fills on the
// last drawing of group G1, and the walk goes on with G2 and G3.
TEST_F(CommandLineTest, StoreWildcardOfEveryGroupGoesOnPastAFullBlock) {
  local_store();
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\VGRAPH"));
  ASSERT_EQ(IDMINI_idm_initial(), 1);
  ASSERT_EQ(IDM_idm_system_vgsocket(1), 1);
  _kz_vg src{};
  std::strcpy(src.vol, "C"), std::strcpy(src.group, "*"), std::strcpy(src.user, "*"), std::strcpy(src.dwg, "*");
  std::strcpy(src.userid, "TESTER"), std::strcpy(src.userpaswd, "SECRET");
  _kz_file tgt{};
  std::snprintf(tgt.path, sizeof tgt.path, "%s", out_.c_str());
  _kz_convert_file f{};
  f.SourceFileType = KZ_TYPE_VG, f.SourceFile = &src, f.TargetFileType = KZ_TYPE_DXF, f.TargetFile = &tgt;
  int32_t wild = 0;
  ASSERT_EQ(KZ_FileList_FindFirst(&f, &wild), 1);
  ASSERT_EQ(wild, 1);
  std::vector<_kz_convert_file> block(KZ_BLOCK);
  std::vector<int32_t> blocks;
  std::vector<std::string> groups;
  for (int round = 0; round < 10; ++round) {
    int32_t n = KZ_BLOCK;
    ASSERT_EQ(KZ_FileList_FindNext(&n, block.data()), 1);
    if (n == 0) break;
    blocks.push_back(n);
    for (int32_t i = 0; i < n; ++i) {
      const std::string g = static_cast<const _kz_vg*>(block[size_t(i)].SourceFile)->group;
      if (groups.empty() || groups.back() != g) groups.push_back(g);
    }
    FreeConvertFileList(n, block.data());
  }
  KZ_FileList_FindClose();
  EXPECT_EQ(blocks, (std::vector<int32_t>{100, 100, 100, 55}));
  EXPECT_EQ(groups, (std::vector<std::string>{"G4", "G1", "G2", "G3"}));
}

// The trace line of one descriptor, by file type.
TEST(ResultTrace, DescriptorsAreTracedByType) {
  _kz_vg vg{};
  std::strcpy(vg.vol, "V1"), std::strcpy(vg.group, "G"), std::strcpy(vg.user, "U"), std::strcpy(vg.dwg, "PLAN");
  _kz_os os{};
  std::strcpy(os.host, "SRV"), std::strcpy(os.path, "C:\\IN"), std::strcpy(os.dwg, "PLAN.VGD");
  _kz_file file{};
  std::strcpy(file.path, "C:\\IN"), std::strcpy(file.dwg, "A.DXF");
  struct Case {
    int32_t type;
    const void* data;
    const char* want;
  } cases[] = {
      {KZ_TYPE_VG, &vg, "<VGMODEL> [V1]:[G],[U]/[PLAN]\n"},
      {KZ_TYPE_OS, &os, "<OSMODEL> [SRV]:[C:\\IN]/[PLAN.VGD]\n"},
      {KZ_TYPE_DXF, &file, "<DXF>     [C:\\IN]/[A.DXF]\n"},
      {KZ_TYPE_DWG, &file, "<DWG>     [C:\\IN]/[A.DXF]\n"},
      {KZ_TYPE_CAT, &file, "<CATIA>   [C:\\IN]/[A.DXF]\n"},
      {KZ_TYPE_SFC, &file, "<FILE>    [C:\\IN]/[A.DXF]\n"},
      {KZ_TYPE_DXF, nullptr, ""},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(KZ_Result_ConvertFile_test(c.type, c.data), 1);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want) << c.type;
  }
}

// ---- Overlay members -------------------------------------------------------------------------

struct MemberResult {
  const char* name;
  int32_t rcode;
};
std::vector<MemberResult> g_members;
MemberResult g_file{nullptr, 0};

}  // namespace

// Doubles of the conversion services' member results (the program's
// definitions take the place of the kernel library's): the member lines of
// a store drawing, which no run here can read (the whole road with the real
// services: TranslatorTest.OverlayMembersAreReportedLineByLine).
extern "C" int32_t KZ_OverlayUM_get_memberNum(void) { return int32_t(g_members.size()); }
extern "C" int32_t KZ_OverlayUM_GetResult(int32_t mode, int32_t index, _kz_convert_file* file) {
  const MemberResult& r = mode == 202 ? g_members[size_t(index)] : g_file;
  if (!r.name) return 1;
  std::snprintf(static_cast<_kz_vg*>(file->SourceFile)->dwg, 1025, "%s", r.name);
  file->rcode = r.rcode;
  return 1;
}

namespace {

TEST_F(CommandLineTest, OverlayMembersAreReportedOneByOne) {
  ASSERT_EQ(setparm({"FROM_VG=V1:G,U", "TD=" + out_, "DWG=PLAN", "MSG=" + home_ + "/ov.log,F"}), 1);
  ASSERT_EQ(KZ_Result_Init(), 1);
  g_file = {"PLAN", 1000};
  g_members = {{"MEMBER1", 1000}, {"MEMBER2", 1100}};
  _kz_vg src{};
  std::strcpy(src.vol, "V1"), std::strcpy(src.group, "G"), std::strcpy(src.user, "U"), std::strcpy(src.dwg, "ORIG");
  _kz_file tgt{};
  _kz_convert_file entry{};
  entry.rcode = 1022;  // the file's own word stands when the recorded result is a success
  entry.SourceFileType = KZ_TYPE_VG, entry.SourceFile = &src, entry.TargetFileType = KZ_TYPE_DXF, entry.TargetFile = &tgt;
  entry.status.modeltype = 201;
  _kz_convert convert{};
  convert.nFile = 1;
  convert.FileList = &entry;
  EXPECT_EQ(KZ_Result(0, 0, convert), 1);
  KZ_Result_Term();
  EXPECT_STREQ(src.dwg, "ORIG");  // the list's descriptor is not changed
  EXPECT_EQ(read_file(home_ + "/ov.log"),
            "V1   G    U      PLAN                   Already exist\r\n"
            "                 MEMBER1                Converted\r\n"
            "                 MEMBER2                Can not be converted\r\n");
  KZ_Parm_Term();
}

}  // namespace
