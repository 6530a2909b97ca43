// The whole import road: vghost, with the plug-in and the local store
// server registered, imports drafting files written for the test: a file
// without overlay table, an overlay file with its members beside it, a
// member that cannot be loaded, and missing and corrupt files.
#include "road_env.h"
#include "roadfix.h"
#include "test_paths.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

}  // namespace

class RoadImport : public RoadHome {
 protected:
  // The import's install directory "\vgraph" on drive C exists only between
  // open and close.
  bool install_directory_exists() const {
    struct stat st {};
    return ::stat((dir_ + "/home/drives/C/vgraph").c_str(), &st) == 0;
  }
  void SetUp() override {
    RoadHome::SetUp();
    register_store();
    ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  }
  // vghost import of a file of the test; the exit status, the dump in dump_.
  int import(const std::string& name, const std::string& extra = "") {
    const int rc = vghost("import '" + file(name) + "' --dump '" + dir_ + "/dump.txt' " + extra);
    dump_ = read(dir_ + "/dump.txt");
    return rc;
  }
  std::string dump_;
};

TEST_F(RoadImport, FileWithoutOverlayTable) {
  roadfix::Drawing d;
  d.views = 2;
  d.lines = 3;
  d.circles = 1;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  ASSERT_EQ(import("PLAN.VGD"), 0) << out_ << dump_;
  const std::vector<std::string> l = lines_of(dump_);
  ASSERT_GE(l.size(), 6u) << dump_;
  EXPECT_EQ(l[0], "PROGRESS Importing ");
  EXPECT_EQ(l[1], "FRACTION 0");
  EXPECT_EQ(l[2], "FRACTION 1");
  EXPECT_EQ(l[3], "PART PLAN");
  EXPECT_EQ(l[4], "SHEET PLAN");
  EXPECT_EQ(count_prefix(l, "PART "), 1u);
  EXPECT_EQ(count_prefix(l, "VIEW View"), 2u);
  EXPECT_EQ(count_prefix(l, "SEG "), 6u);
  EXPECT_EQ(count_prefix(l, "PLY "), 2u);
  EXPECT_EQ(l.back(), "RESULT - |");  // status, title and message not set
  EXPECT_EQ(out_.find("PLOVE"), std::string::npos) << out_;  // the privilege is never traced
  EXPECT_FALSE(install_directory_exists());  // the file was closed
  // Line 1 of view 1 (y = 1 from x = 1 to 11), in the line type of style 0.
  EXPECT_NE(dump_.find(" 0 1 1 11 1\n"), std::string::npos) << dump_;
}

TEST_F(RoadImport, OverlayMembersBesideTheFile) {
  roadfix::Drawing assy;
  assy.overlay_table = true;
  for (const char* name : {"ASSY", "M1", "M2"}) {
    roadfix::Member m;
    m.name = name;
    assy.members.push_back(m);
  }
  ASSERT_TRUE(roadfix::write(file("ASSY.VGD"), assy));
  roadfix::Drawing member;
  member.lines = 1;
  ASSERT_TRUE(roadfix::write(file("M1.VGD"), member));
  member.lines = 2;
  ASSERT_TRUE(roadfix::write(file("M2.VGD"), member));
  ASSERT_EQ(import("ASSY.VGD"), 0) << out_ << dump_;
  const std::vector<std::string> l = lines_of(dump_);
  ASSERT_GE(l.size(), 4u) << dump_;
  EXPECT_EQ(l[0], "PROGRESS Importing ASSY");
  EXPECT_EQ(l[1], "FRACTION 0");
  EXPECT_EQ(l[2], "FRACTION 0.333333343");
  EXPECT_EQ(count_prefix(l, "FRACTION 0.666666687"), 1u);
  EXPECT_EQ(count_prefix(l, "PART ASSY"), 2u);
  EXPECT_EQ(count_prefix(l, "SEG "), 3u);  // one line of M1, two of M2
  EXPECT_EQ(l.back(), "RESULT - |");

  // Without M2 the import ends after the drawing of M1.
  std::remove(file("M2.VGD").c_str());
  ASSERT_EQ(import("ASSY.VGD"), 0) << out_ << dump_;
  const std::vector<std::string> l2 = lines_of(dump_);
  EXPECT_EQ(count_prefix(l2, "PART ASSY"), 1u) << dump_;
  EXPECT_EQ(count_prefix(l2, "SEG "), 1u);
  EXPECT_EQ(l2.back(), "RESULT - |");
}

TEST_F(RoadImport, MissingAndCorruptFilesCannotBeOpened) {
  std::vector<uint8_t> b = roadfix::bytes(roadfix::Drawing{});
  ASSERT_GT(b.size(), 100u);
  b.resize(b.size() / 2);  // truncated
  std::ofstream(file("CUT.VGD"), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  std::ofstream(file("TEXT.VGD")) << "not a drawing\n";
  std::ofstream(file("EMPTY.VGD")).flush();
  ASSERT_EQ(mkdir(file("DIR.VGD").c_str(), 0755), 0);
  // Every one keeps the importer's result; vghost names the cause it sees
  // and exits with the cause's status.
  struct Case {
    const char* name;
    int exit;
    const char* cause;
  } cases[] = {
      {"NONE.VGD", 3, "no such file"},
      {"DIR.VGD", 4, "a directory, not a file"},
      {"EMPTY.VGD", 6, "an empty file"},
      {"TEXT.VGD", 7, "not a drafting file"},
      {"CUT.VGD", 8, "a damaged drawing: shorter than its header says"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(import(c.name), c.exit) << c.name << out_;
    EXPECT_EQ(dump_.substr(0, dump_.find('\n') + 1), "RESULT 1 Unable to open file|Unable to open file\n") << c.name;
    EXPECT_EQ(dump_.substr(dump_.find('\n') + 1).rfind("FAILED " + std::to_string(c.exit) + " " + c.cause, 0), 0u)
        << dump_;
    EXPECT_NE(out_.find("was not imported by VORTAGRAPH: " + std::string(c.cause)), std::string::npos) << out_;
    EXPECT_NE(out_.find("ImportFile returned 0x00000000"), std::string::npos) << out_;
    EXPECT_FALSE(install_directory_exists()) << c.name;  // closed after the failed open
  }
  // A file without read permission, imported by a process that obeys the
  // access bits (also as root).
  std::ofstream(file("LOCKED.VGD")) << "x";
  ASSERT_EQ(chmod(file("LOCKED.VGD").c_str(), 0), 0);
  fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!vgsupport::obey_file_modes().empty()) _exit(99);
    const std::string cmd = std::string(VG_BIN_DIR) + "/vghost import '" + file("LOCKED.VGD") + "' >'" + dir_ +
                            "/locked.txt' 2>&1";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  const std::string locked = read(dir_ + "/locked.txt");
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 5) << locked;
  EXPECT_NE(locked.find("was not imported by VORTAGRAPH: no permission to read it"), std::string::npos) << locked;
}

// A drawing of marks whose ditto has the scale 1e11: the copy of its break
// line has two sides of some 8e12 units, whose spacing counts ask for 28
// million points each. Each side is drawn with 10,000; everything else of
// the view is drawn as at scale 1, point counts included.
TEST_F(RoadImport, AHugeDittoScaleDrawsABoundedBreakLine) {
  std::filesystem::copy_file(std::string(VG_TEST_FIXTURES) + "/damaged/ditto-scale-1e11.VGD", file("DITTO.VGD"));
  ASSERT_EQ(import("DITTO.VGD"), 0) << out_;
  size_t polylines = 0, largest = 0, points = 0;
  for (const std::string& l : lines_of(dump_)) {
    if (l.rfind("PLY ", 0) != 0) continue;
    std::istringstream in(l.substr(4));
    int attr = 0;
    size_t n = 0;
    in >> attr >> attr >> attr >> attr >> n;
    ++polylines;
    largest = std::max(largest, n);
    points += n;
  }
  EXPECT_EQ(polylines, 91u);
  EXPECT_EQ(largest, 2u * 10000 + 1);
  EXPECT_LT(points, largest + 90 * 200);
}

TEST_F(RoadImport, FailingHostCallsAndOldHosts) {
  roadfix::Drawing d;
  d.views = 2;
  d.circles = 1;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  for (const char* call : {"GeometryList.AddSegment#2", "GeometryList.AddPolyline", "PartBuilder.AddPart"}) {
    EXPECT_EQ(import("PLAN.VGD", std::string("--fail ") + call + "=0x80070057"), 1) << call;
    EXPECT_NE(out_.find("ImportFile returned 0x80070057"), std::string::npos) << call << "\n" << out_;
    EXPECT_EQ(dump_.find("PART"), std::string::npos) << call;
    EXPECT_FALSE(install_directory_exists()) << call;  // the file was closed
  }
  EXPECT_EQ(import("PLAN.VGD", "--old-host"), 1) << out_;
  EXPECT_EQ(dump_.substr(0, dump_.find('\n') + 1),
            "RESULT 1 Upgrade of Client required|The Client needs to support the QPX technology. Please upgrade to "
            "Lumetra Professional 2004 V2\n");
}

namespace {

// The names in the home folder.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Drawings under folders with blanks and with non-ASCII names import: the
// name reaches the file system as it is. A name the code page cannot hold
// gets a message that says so. A run leaves no journal files of the
// settings store.
TEST_F(RoadImport, NonAsciiAndSpacedPathsImport) {
  ASSERT_EQ(mkdir((dir_ + "/my files").c_str(), 0777), 0);
  roadfix::Drawing d;
  d.lines = 2;
  struct Case {
    const char* codepage;
    const char* name;  // UTF-8
    int rc;
    const char* part;
  } cases[] = {
      {"932", "\xE5\x9B\xB3\xE9\x9D\xA2.VGD", 0, "PART \xE5\x9B\xB3\xE9\x9D\xA2\n"},  // 図面
      {"1252", "\xC3\xBC" "ber.VGD", 0, "PART \xC3\xBC" "ber\n"},                     // über
      {"932", "\xC3\xBC" "ber.VGD", 1, nullptr},                                      // no ü in Shift-JIS
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codepage) + " " + c.name);
    setenv("VG_CODEPAGE", c.codepage, 1);
    const std::string path = dir_ + "/my files/" + c.name;
    ASSERT_TRUE(roadfix::write(path, d));
    EXPECT_EQ(vghost("import '" + path + "' --dump '" + dir_ + "/dump.txt'"), c.rc) << out_;
    dump_ = read(dir_ + "/dump.txt");
    if (c.part) {
      EXPECT_NE(dump_.find(c.part), std::string::npos) << dump_;
      EXPECT_NE(dump_.find("SEG "), std::string::npos) << dump_;
    } else {
      EXPECT_NE(out_.find("has a character that code page 932 cannot hold: \"\xC3\xBC\" (U+00FC)"), std::string::npos)
          << out_;
      EXPECT_NE(out_.find("VG_CODEPAGE"), std::string::npos) << out_;
    }
  }
  unsetenv("VG_CODEPAGE");
  for (const std::string& n : names_in(dir_ + "/home")) EXPECT_TRUE(n == "registry.db" || n == "drives" || n == "run") << n;
}

// A drawing whose name and folder the drawing store holds imports; one
// whose name or folder is longer is refused before anything is done, with
// its length and the limit, and is never called no drafting file (which a
// user may take as leave to delete it). Before, a name of 41 characters
// with ".VGD" was "not a drafting file (load status 1018)" and one of 42
// "too long (at most 41 characters)"; a folder of 255 bytes or more met
// "the drawing store failed" or "not a drafting file (the drawing store
// finds no drawing attributes in it) (load status 1020)".
struct StoreLength {
  const char* label;
  size_t stem;    // characters of the name before ".VGD"
  size_t folder;  // bytes of the folder's path; 0: the test's own
  bool imports;
};

void PrintTo(const StoreLength& c, std::ostream* os) { *os << c.label; }

class RoadStoreLength : public RoadImport, public ::testing::WithParamInterface<StoreLength> {};

TEST_P(RoadStoreLength, ImportsWhereTheStoreHoldsTheNameElseSaysItsLength) {
  const StoreLength& c = GetParam();
  std::string folder = dir_ + "/files";
  ASSERT_LT(folder.size() + 2, 253u);  // room for the parts
  while (folder.size() < c.folder) {  // parts of at most 200 bytes
    const size_t rest = c.folder - folder.size();
    folder += "/" + std::string(rest - 1 <= 200 ? rest - 1 : rest - 201 >= 2 ? 200 : 100, 'f');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  }
  const std::string name = std::string(c.stem, 'N') + ".VGD", path = folder + "/" + name;
  roadfix::Drawing d;
  d.lines = 2;
  ASSERT_TRUE(roadfix::write(path, d));
  const int rc = vghost("import '" + path + "' --dump '" + dir_ + "/dump.txt'");
  dump_ = read(dir_ + "/dump.txt");
  if (c.imports) {
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_NE(dump_.find("PART " + std::string(c.stem, 'N') + "\n"), std::string::npos) << dump_;
    return;
  }
  const std::string words =
      c.folder == 0 ? "the file name \"" + name + "\" is " + std::to_string(name.size()) +
                          " characters long with its extension, more than the 40 the drawing store holds. Rename the "
                          "file."
                    : "the folder \"" + folder + "\" is " + std::to_string(folder.size()) +
                          " characters long, more than the 254 the drawing store holds. Move the file to a folder "
                          "with a shorter path.";
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(out_, "vghost: " + path + " was not imported: " + words + " Nothing was written.\n");
  EXPECT_EQ(dump_, "");  // nothing was written
}

INSTANTIATE_TEST_SUITE_P(
    Limits, RoadStoreLength,
    ::testing::Values(StoreLength{"Name40", 36, 0, true}, StoreLength{"Name41", 37, 0, false},
                      StoreLength{"Name42", 38, 0, false}, StoreLength{"Folder253", 8, 253, true},
                      StoreLength{"Folder254", 8, 254, true}, StoreLength{"Folder255", 8, 255, false},
                      StoreLength{"Folder256", 8, 256, false}, StoreLength{"Folder600", 8, 600, false}),
    [](const ::testing::TestParamInfo<StoreLength>& info) { return std::string(info.param.label); });

// A home that is already set up but read-only (for example on read-only
// media) still imports; registering there fails and says why.
TEST_F(RoadImport, ReadOnlyHomeThatIsSetUpImports) {
  const std::string drive_c = dir_ + "/drive c";
  ASSERT_EQ(mkdir(drive_c.c_str(), 0777), 0);
  setenv("VG_DRIVE_C", drive_c.c_str(), 1);
  roadfix::Drawing d;
  d.lines = 2;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  ASSERT_EQ(import("PLAN.VGD"), 0) << out_;  // sets up the named objects too
  ASSERT_EQ(std::system(("chmod -R a-w '" + dir_ + "/home'").c_str()), 0);
  const std::vector<std::string> before = names_in(dir_ + "/home");
  // vghost in a child that obeys the access bits even as root.
  auto vghost_read_only = [&](const std::string& args) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (!vgsupport::obey_file_modes().empty()) _exit(99);
      const std::string cmd = std::string(VG_BIN_DIR) + "/vghost " + args + " >'" + dir_ + "/ro.txt' 2>&1";
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    out_ = read(dir_ + "/ro.txt");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  EXPECT_EQ(vghost_read_only("import '" + file("PLAN.VGD") + "' --dump '" + dir_ + "/ro.dump'"), 0) << out_;
  EXPECT_NE(read(dir_ + "/ro.dump").find("SEG "), std::string::npos);
  EXPECT_EQ(vghost_read_only("register " + std::string(VG_BIN_DIR) + "/libPkLIO.so"), 1) << out_;
  EXPECT_EQ(out_.find("vghost: registered"), std::string::npos) << out_;
  EXPECT_NE(out_.find("is not registered"), std::string::npos) << out_;
  EXPECT_NE(out_.find("registry.db"), std::string::npos) << out_;
  EXPECT_EQ(names_in(dir_ + "/home"), before);
  ASSERT_EQ(std::system(("chmod -R u+w '" + dir_ + "/home'").c_str()), 0);
  unsetenv("VG_DRIVE_C");
}

// A home set up with drive C inside it (the default) and then made
// read-only: drive C, with the import's system files and work files, is
// then the home's private folder of the temporary directory, and the import
// changes nothing in the home.
class ReadOnlyHome : public RoadImport {
 protected:
  void SetUp() override {
    RoadImport::SetUp();
    tmp_ = dir_ + "/tmp";
    ASSERT_EQ(mkdir(tmp_.c_str(), 0700), 0);
    setenv("TMPDIR", tmp_.c_str(), 1);
    roadfix::Drawing d;
    d.lines = 2;
    ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
    ASSERT_EQ(import("PLAN.VGD"), 0) << out_ << dump_;  // sets up drive C and the named objects
    before_ = tree(dir_ + "/home");
  }
  void TearDown() override {
    (void)std::system(("chmod -R u+w '" + dir_ + "/home'").c_str());
    unsetenv("TMPDIR");
    RoadImport::TearDown();
  }

  // Every path under dir with its size (files) or "/" (folders).
  static std::vector<std::string> tree(const std::string& dir, const std::string& rel = "") {
    std::vector<std::string> out;
    for (const std::string& n : names_in(dir + rel)) {
      const std::string path = rel + "/" + n;
      struct stat st {};
      if (::lstat((dir + path).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        out.push_back(path + "/");
        for (const std::string& s : tree(dir, path)) out.push_back(s);
      } else {
        out.push_back(path + " " + std::to_string(st.st_size));
      }
    }
    return out;
  }

  // vghost import of PLAN.VGD in a child that first runs `enter` (which
  // exits with 77 when the child cannot make the home read-only): the exit
  // status; the output in out_, the dump in dump_.
  int import_read_only(const std::function<void()>& enter) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      enter();
      const std::string cmd = std::string(VG_BIN_DIR) + "/vghost import '" + file("PLAN.VGD") + "' --dump '" +
                              dir_ + "/ro.dump' >'" + dir_ + "/ro.txt' 2>&1";
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      _exit(98);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    out_ = read(dir_ + "/ro.txt");
    dump_ = read(dir_ + "/ro.dump");
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }

  void expect_imported_from_tmp(int rc) {
    EXPECT_EQ(rc, 0) << out_;
    EXPECT_NE(dump_.find("SEG "), std::string::npos) << dump_;
    EXPECT_EQ(dump_.find("Unable to open file"), std::string::npos) << dump_;
    EXPECT_EQ(tree(dir_ + "/home"), before_);
    const std::string mine = "/vortagraph-" + std::to_string(getuid()) + "/";
    bool drive_c = false;
    for (const std::string& p : tree(tmp_)) {
      EXPECT_EQ(p.rfind(mine, 0), 0u) << p;
      drive_c = drive_c || p.find("/drives/C/vgimport_temp/") != std::string::npos;
    }
    EXPECT_TRUE(drive_c);
  }

  std::string tmp_;
  std::vector<std::string> before_;
};

TEST_F(ReadOnlyHome, MountedReadOnlyImports) {
  if (geteuid() != 0) GTEST_SKIP() << "a read-only bind mount needs root";
  const std::string home = dir_ + "/home";
  const int rc = import_read_only([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(home.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, home.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      _exit(77);
  });
  if (rc == 77) GTEST_SKIP() << "mounting is not permitted here";
  expect_imported_from_tmp(rc);
}

TEST_F(ReadOnlyHome, FoldersMadeReadOnlyImport) {
  ASSERT_EQ(std::system(("chmod -R a-w '" + dir_ + "/home'").c_str()), 0);
  before_ = tree(dir_ + "/home");
  const int rc = import_read_only([] {
    if (!vgsupport::obey_file_modes().empty()) _exit(99);  // as root, the access bits count too
  });
  expect_imported_from_tmp(rc);
}
