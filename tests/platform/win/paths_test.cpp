// Drive table, path forms, case-insensitive lookup, the virtual current
// directory, drive kinds and space, and Shift-JIS names.
#include "paths.h"

#include "codepage.h"
#include "files.h"
#include "registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <utility>

#include "listing_faults.h"
#include "testenv.h"
#include "test_paths.h"

// The test program's getenv stands in front of the C library's (for the
// platform library too) and counts the look-ups of the code page setting.
namespace {
std::atomic<int> g_code_page_reads{0};
}  // namespace

extern "C" char* getenv(const char* name) noexcept {
  using Fn = char* (*)(const char*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getenv"));
  if (std::strcmp(name, "VG_CODEPAGE") == 0) ++g_code_page_reads;
  return real(name);
}

namespace {

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { home = vgtest::fresh_home(); }
  std::string home;
};

std::string full(const char* p) {
  char buf[512];
  DWORD n = GetFullPathNameA(p, sizeof buf, buf, nullptr);
  return n ? std::string(buf, n) : "<" + std::to_string(GetLastError()) + ">";
}

std::string host(const char* p) {
  char buf[1024];
  DWORD e = vgw_host_path(p, buf, sizeof buf);
  return e ? "<" + std::to_string(e) + ">" : std::string(buf);
}

// Another process makes `path` (a folder when `dir`, else an empty file).
// With `times`, its folder then gets those times back: as when the change
// fell within one tick of its file system's clock.
::testing::AssertionResult made_by_another(const std::string& path, bool dir, const struct stat* times = nullptr) {
  const pid_t child = fork();
  if (child < 0) return ::testing::AssertionFailure() << "fork";
  if (child == 0) {
    if (dir) _exit(mkdir(path.c_str(), 0777) == 0 ? 0 : 1);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    _exit(fd >= 0 && close(fd) == 0 ? 0 : 1);
  }
  int status = -1;
  if (waitpid(child, &status, 0) != child || status != 0) return ::testing::AssertionFailure() << "not made: " << path;
  if (times) {
    const struct timespec same[2] = {times->st_atim, times->st_mtim};
    if (utimensat(AT_FDCWD, path.substr(0, path.rfind('/')).c_str(), same, 0) != 0)
      return ::testing::AssertionFailure() << "times of the folder of " << path;
  }
  return ::testing::AssertionSuccess();
}

// Sets the times of `path` `seconds` from now (with a fraction, as a file
// system with a fine clock keeps them). A time ahead of the clock stands for
// a change within the tick of the clock at which the folder is then listed,
// whatever the load: no listing can be taken well after it.
::testing::AssertionResult set_times(const std::string& path, time_t seconds) {
  const struct timespec at[2] = {{time(nullptr) + seconds, 500'000'000}, {time(nullptr) + seconds, 500'000'000}};
  if (utimensat(AT_FDCWD, path.c_str(), at, 0) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "times of " << path;
}

// A path or key of a long name is split with the code page asked for once
// per name, not at every byte (each asking reads the environment: a tenth
// of a one-line import's instructions went there).
TEST_F(Paths, SplittingALongNameAsksForTheCodePageOnceNotAtEveryByte) {
  const std::string name(120, 'a');
  g_code_page_reads = 0;
  EXPECT_EQ(GetFileAttributesA(("C:\\" + name + "\\" + name).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_LT(g_code_page_reads.load(), 40) << "a path of 244 characters";
  HKEY k = nullptr;
  g_code_page_reads = 0;
  EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + name + "\\" + name).c_str(), 0, KEY_READ, &k),
            ERROR_SUCCESS);
  EXPECT_LT(g_code_page_reads.load(), 40) << "a key of 250 characters";
}

TEST_F(Paths, DriveCIsUnderHomeAndMadeOnDemand) {
  EXPECT_EQ(host("C:\\"), home + "/drives/C");
  EXPECT_TRUE(vgtest::exists(home + "/drives/C"));
  EXPECT_EQ(GetLogicalDrives(), 1u << 2);
  std::string d = vgtest::make_temp_dir("drvD");
  setenv("VG_DRIVE_D", d.c_str(), 1);
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3));
  EXPECT_EQ(host("d:\\x\\y.txt"), d + "/x/y.txt");
  char list[64];
  DWORD n = GetLogicalDriveStringsA(sizeof list, list);
  EXPECT_EQ(n, 8u);
  EXPECT_EQ(0, memcmp(list, "C:\\\0D:\\\0", 9));
  EXPECT_EQ(host("Q:\\x"), "<3>");  // no such drive
  // Drive folders others make in the home: a folder or a link to one is a
  // drive, a file is not.
  unsetenv("VG_DRIVE_D");
  ASSERT_EQ(mkdir((home + "/drives/F").c_str(), 0700), 0);
  ASSERT_EQ(symlink(d.c_str(), (home + "/drives/H").c_str()), 0);
  vgtest::write_file(home + "/drives/G", "x");
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 5) | (1u << 7));
  char win[64];
  ASSERT_EQ(vgw_windows_path((home + "/drives/F/a.txt").c_str(), win, sizeof win), 0u);
  EXPECT_STREQ(win, "F:\\a.txt");
  // Existing files reached through links: the drive of where they are.
  vgtest::write_file(d + "/x.txt", "x");
  ASSERT_EQ(vgw_windows_path((d + "/x.txt").c_str(), win, sizeof win), 0u);
  EXPECT_STREQ(win, "H:\\x.txt");
  vgtest::write_file(home + "/drives/F/b.txt", "b");
  const std::string via = vgtest::make_temp_dir("via") + "/f";
  ASSERT_EQ(symlink((home + "/drives/F").c_str(), via.c_str()), 0);
  ASSERT_EQ(vgw_windows_path((via + "/b.txt").c_str(), win, sizeof win), 0u);
  EXPECT_STREQ(win, "F:\\b.txt");
}

// Drive folders made in the home by another process are seen by the next
// call, also when the home's drive folder changed within one tick of the
// clock (its time left as it was); another home's drive folder is its own.
TEST_F(Paths, DriveFoldersMadeByOthersAreSeen) {
  const std::string drives = home + "/drives";
  ASSERT_EQ(host("C:\\"), drives + "/C");
  for (const bool changed_long_ago : {true, false}) {
    const char letter = changed_long_ago ? 'E' : 'F';
    ASSERT_TRUE(set_times(drives, changed_long_ago ? -3600 : 3600));
    struct stat before {};
    ASSERT_EQ(stat(drives.c_str(), &before), 0);
    const DWORD mask = GetLogicalDrives();
    EXPECT_FALSE(mask & (1u << (letter - 'A')));
    EXPECT_EQ(GetLogicalDrives(), mask);
    // Changed lately: the folder's time as it was before the drive was made.
    ASSERT_TRUE(made_by_another(drives + "/" + letter, true, changed_long_ago ? nullptr : &before));
    EXPECT_EQ(GetLogicalDrives(), mask | (1u << (letter - 'A'))) << letter;
  }
  const std::string other = vgtest::fresh_home();
  ASSERT_EQ(mkdir((other + "/drives").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((other + "/drives/K").c_str(), 0777), 0);
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 10));
}

// Drive C of a home that cannot be written is the home's private folder of
// the temporary directory, where writes to drive C go; a private folder
// that someone else could write is not used.
TEST_F(Paths, DriveCOfAHomeThatCannotBeWrittenIsItsPrivateFolder) {
  const std::string tmp = vgtest::make_temp_dir("tmp");
  setenv("TMPDIR", tmp.c_str(), 1);
  ASSERT_EQ(host("C:\\"), home + "/drives/C");
  ASSERT_EQ(chmod((home + "/drives/C").c_str(), 0555), 0);
  const std::string mine = tmp + "/vortagraph-" + std::to_string(getuid());
  const int rc = vgtest::run_child([&] {
    if (!vgsupport::obey_file_modes().empty()) return 2;  // as root, the access bits count too
    const std::string c = host("C:\\x.txt");
    const std::string tail = "/drives/C/x.txt";
    if (c.rfind(mine + "/", 0) != 0 || c.size() < tail.size() || c.compare(c.size() - tail.size(), tail.size(), tail) != 0)
      return 3;
    HANDLE h = CreateFileA("C:\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 4;
    CloseHandle(h);
    if (!vgtest::exists(c) || vgtest::exists(home + "/drives/C/x.txt")) return 5;
    if (chmod(mine.c_str(), 0777) != 0) return 6;
    if (host("C:\\") != home + "/drives/C") return 7;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  chmod((home + "/drives/C").c_str(), 0755);
  unsetenv("TMPDIR");
}

// Drive C that was found writable is not asked again on every path, yet a
// drive C made read-only or removed while the process runs is still seen:
// the first create it refuses moves drive C to the private folder or makes
// it again.
TEST_F(Paths, DriveCOfAHomeThatBecomesReadOnlyOrGoneWhileInUse) {
  const std::string tmp = vgtest::make_temp_dir("tmp");
  setenv("TMPDIR", tmp.c_str(), 1);
  const std::string mine = tmp + "/vortagraph-" + std::to_string(getuid());
  const int rc = vgtest::run_child([&] {
    if (!vgsupport::obey_file_modes().empty()) return 2;
    if (host("C:\\a.txt") != home + "/drives/C/a.txt") return 3;
    // Removed: the create that finds it gone is refused, the next one makes
    // it again.
    if (std::system(("rm -rf '" + home + "/drives/C'").c_str()) != 0) return 4;
    HANDLE h = CreateFileA("C:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_PATH_NOT_FOUND) return 11;
    h = CreateFileA("C:\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 5;
    CloseHandle(h);
    if (!vgtest::exists(home + "/drives/C/a.txt")) return 6;
    // Made read-only: a refused write, and then the private folder.
    if (chmod((home + "/drives/C").c_str(), 0555) != 0) return 7;
    h = CreateFileA("C:\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_ACCESS_DENIED) return 12;
    if (host("C:\\b.txt").rfind(mine + "/", 0) != 0) return 8;
    h = CreateFileA("C:\\b.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 9;
    CloseHandle(h);
    if (vgtest::exists(home + "/drives/C/b.txt")) return 10;
    return 0;
  });
  EXPECT_EQ(rc, 0);
  chmod((home + "/drives/C").c_str(), 0755);
  unsetenv("TMPDIR");
}

TEST_F(Paths, PathFormsAgainstTheVirtualCurrentDirectory) {
  ASSERT_TRUE(CreateDirectoryA("C:\\A", nullptr));
  ASSERT_TRUE(CreateDirectoryA("C:\\A\\B", nullptr));
  char real_before[1024], real_after[1024];
  ASSERT_NE(getcwd(real_before, sizeof real_before), nullptr);
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\a\\b"));
  ASSERT_NE(getcwd(real_after, sizeof real_after), nullptr);
  EXPECT_STREQ(real_before, real_after);  // the process's own directory is untouched
  char cwd[64];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof cwd, cwd), 6u);
  EXPECT_STREQ(cwd, "C:\\a\\b");
  EXPECT_EQ(GetCurrentDirectoryA(4, cwd), 7u);  // size needed with the terminator

  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"x.txt", "C:\\a\\b\\x.txt"},      {"\\x.txt", "C:\\x.txt"},          {"C:x.txt", "C:\\a\\b\\x.txt"},
      {"D:x.txt", "D:\\x.txt"},          {"..\\..\\..\\x", "C:\\x"},        {"a/b\\c", "C:\\a\\b\\a\\b\\c"},
      {".\\y.\\z. .", "C:\\a\\b\\y\\z"}, {"C:\\VGRAPH\\", "C:\\VGRAPH"},     {"c:/p//q", "C:\\p\\q"},
      {"/tmp/x\\y", "/tmp/x/y"},
  };
  for (const Case& c : cases) EXPECT_EQ(full(c.in), c.want) << c.in;
  EXPECT_EQ(host("x.txt"), home + "/drives/C/A/B/x.txt");  // existing "A", "B" found without case

  EXPECT_FALSE(SetCurrentDirectoryA("C:\\nothing"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  vgtest::write_file(home + "/drives/C/f", "x");
  EXPECT_FALSE(SetCurrentDirectoryA("C:\\F"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
}

TEST_F(Paths, InitialCurrentDirectoryFromTheStartingProcess) {
  // Only an absolute Windows form or a native path is taken.
  for (auto [given, want] : {std::pair<const char*, const char*>{"d:\\work", "D:\\work"},
                             {"/srv/data", "/srv/data"},
                             {"relative\\dir", "C:\\"},
                             {"C:", "C:\\"}}) {
    std::string cmd = "VG_CWD='" + std::string(given) + "' " + VG_BIN_DIR + "/vgw_testprog wincwd";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[256] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, p);
    int rc = pclose(p);
    EXPECT_EQ(std::string(buf, n), want);
    EXPECT_EQ(rc, 0) << given;
  }
}

TEST_F(Paths, ExistingEntryDifferingOnlyInCaseIsThatEntryAndNewNamesKeepCase) {
  ASSERT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);  // makes drive C's directory
  ASSERT_EQ(mkdir((home + "/drives/C/Data").c_str(), 0777), 0);
  HANDLE h = CreateFileA("C:\\DATA\\New File.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(vgtest::exists(home + "/drives/C/Data/New File.TXT"));
  EXPECT_EQ(host("c:\\data\\NEW FILE.txt"), home + "/drives/C/Data/New File.TXT");
  EXPECT_NE(GetFileAttributesA("C:\\dAtA\\new file.txt"), INVALID_FILE_ATTRIBUTES);
}

// An entry of a folder: its own name found without case through a native
// folder and a drive alike; links followed must stay inside the folder (a
// native one) or the drive; names that are not one plain component, missing
// entries and dangling links are refused.
TEST_F(Paths, FolderEntriesAreFoundWithoutCaseAndStayInsideTheirFolder) {
  const std::string c = home + "/drives/C";
  ASSERT_TRUE(CreateDirectoryA("C:\\DWG", nullptr));
  ASSERT_TRUE(CreateDirectoryA("C:\\OTHER", nullptr));
  for (const char* f : {"/DWG/m1.vgd", "/OTHER/x.vgd"}) std::ofstream(c + f) << "x";
  const std::string outside = vgtest::make_temp_dir("outside");
  std::ofstream(outside + "/SECRET.VGD") << "x";
  ASSERT_EQ(symlink((outside + "/SECRET.VGD").c_str(), (c + "/DWG/OUT.VGD").c_str()), 0);
  ASSERT_EQ(symlink("../OTHER/x.vgd", (c + "/DWG/SIDE.VGD").c_str()), 0);
  ASSERT_EQ(symlink("gone.vgd", (c + "/DWG/DANGLING.VGD").c_str()), 0);
  struct Case {
    std::string folder, name, result;
  } cases[] = {
      {c + "/DWG", "M1.VGD", "m1.vgd"},    {"C:\\dwg", "M1.VGD", "m1.vgd"},
      {c + "/DWG", "OUT.VGD", "<5>"},      {"C:\\DWG", "OUT.VGD", "<5>"},
      {c + "/DWG", "SIDE.VGD", "<5>"},     {"C:\\DWG", "side.vgd", "SIDE.VGD"},
      {c + "/DWG", "DANGLING.VGD", "<2>"}, {c + "/DWG", "NONE.VGD", "<2>"},
      {c + "/DWG", "..", "<123>"},         {c + "/DWG", "A/B", "<123>"},
      {c + "/DWG", "A\\B", "<123>"},     {c + "/DWG", "C:X", "<123>"},
      {c + "/DWG", "", "<123>"},           {c + "/DWG", "out.vgd.", "<5>"},
      {c + "/DWG", "M1.VGD. ", "m1.vgd"},
  };
  for (const Case& k : cases) {
    char out[64] = "";
    const DWORD e = vgw_folder_entry(k.folder.c_str(), k.name.c_str(), out, sizeof out);
    EXPECT_EQ(e ? "<" + std::to_string(e) + ">" : std::string(out), k.result) << k.folder << " " << k.name;
  }
}

// A folder found once is not walked again, yet what others change is seen:
// a file made in it later (in another case), and the folder itself removed,
// renamed or replaced by one named in another case.
TEST_F(Paths, FoldersFoundBeforeFollowChangesMadeByOthers) {
  ASSERT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  const std::string c = home + "/drives/C";
  ASSERT_EQ(mkdir((c + "/Work").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((c + "/Work/Sub").c_str(), 0777), 0);
  EXPECT_EQ(host("c:\\work\\sub\\a.txt"), c + "/Work/Sub/a.txt");
  vgtest::write_file(c + "/Work/Sub/A.TXT", "x");
  EXPECT_EQ(host("c:\\work\\sub\\a.txt"), c + "/Work/Sub/A.TXT");
  // The folder replaced by one of another case, the old one kept aside.
  ASSERT_EQ(rename((c + "/Work").c_str(), (c + "/Old").c_str()), 0);
  ASSERT_EQ(mkdir((c + "/wORK").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((c + "/wORK/sUB").c_str(), 0777), 0);
  EXPECT_EQ(host("c:\\work\\sub\\a.txt"), c + "/wORK/sUB/a.txt");
  // The same name again, but another folder (removed and made anew).
  ASSERT_EQ(rmdir((c + "/wORK/sUB").c_str()), 0);
  ASSERT_EQ(rename((c + "/Old/Sub").c_str(), (c + "/wORK/Sub2").c_str()), 0);
  ASSERT_EQ(mkdir((c + "/wORK/SUB").c_str(), 0777), 0);
  EXPECT_EQ(host("c:\\work\\sub\\a.txt"), c + "/wORK/SUB/a.txt");
  // Gone altogether: the path keeps the given case from there on.
  ASSERT_EQ(rmdir((c + "/wORK/SUB").c_str()), 0);
  EXPECT_EQ(host("c:\\work\\sub\\a.txt"), c + "/wORK/sub/a.txt");
  // A file there as named, in a folder that others then move aside and make
  // again in another case with the same file.
  ASSERT_EQ(mkdir((c + "/wORK/sub").c_str(), 0777), 0);
  vgtest::write_file(c + "/wORK/sub/b.txt", "x");
  EXPECT_EQ(host("c:\\work\\sub\\b.txt"), c + "/wORK/sub/b.txt");
  ASSERT_EQ(rename((c + "/wORK").c_str(), (c + "/Old2").c_str()), 0);
  ASSERT_EQ(mkdir((c + "/Work").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((c + "/Work/SUB").c_str(), 0777), 0);
  vgtest::write_file(c + "/Work/SUB/b.txt", "y");
  EXPECT_EQ(host("c:\\work\\sub\\b.txt"), c + "/Work/SUB/b.txt");
}

// A name missing from a folder is answered from the folder's listing while
// the folder stays unchanged, yet a file another process makes there later
// is found, also when the folder's time was left as it was by a change
// within one tick of the clock (a folder changed just before it was listed).
// A folder named as a whole in another case than its own is found again
// while it is that folder, yet an entry others make in the case given wins,
// and a folder gone or replaced is looked up afresh.
TEST_F(Paths, FolderNamedInAnotherCaseFollowsChangesMadeByOthers) {
  const std::string c = home + "/drives/C";
  ASSERT_EQ(host("C:\\"), c);
  ASSERT_EQ(mkdir((c + "/Work").c_str(), 0777), 0);
  EXPECT_EQ(host("c:\\WORK"), c + "/Work");
  EXPECT_EQ(host("c:\\work"), c + "/Work");
  vgtest::write_file(c + "/WORK", "x");  // a file in the case given
  EXPECT_EQ(host("c:\\WORK"), c + "/WORK");
  ASSERT_EQ(unlink((c + "/WORK").c_str()), 0);
  EXPECT_EQ(host("c:\\WORK"), c + "/Work");
  ASSERT_EQ(rename((c + "/Work").c_str(), (c + "/Old").c_str()), 0);
  ASSERT_EQ(mkdir((c + "/wORK").c_str(), 0777), 0);
  EXPECT_EQ(host("c:\\WORK"), c + "/wORK");
  ASSERT_EQ(rmdir((c + "/wORK").c_str()), 0);
  EXPECT_EQ(host("c:\\WORK"), c + "/WORK");
}

// What a file of the path holds, read through the layer ("<error>" when it
// cannot be opened).
std::string read_through(const std::string& win) {
  HANDLE h = CreateFileA(win.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<" + std::to_string(GetLastError()) + ">";
  char buf[64];
  DWORD got = 0;
  const BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
  CloseHandle(h);
  return ok ? std::string(buf, got) : "<read>";
}

// Host folders whose names differ only in case: a name leads to the folder
// of that very name, else to the one a walk of a fresh process takes (the
// smallest host name), whatever the process looked up before, for opens,
// creates and the folder itself, in every order.
TEST_F(Paths, FoldersDifferingOnlyInCaseLeadWhereAFreshWalkLeads) {
  const char* const names[] = {"Data", "data", "DATA", "dAtA"};  // the last is no folder's own name
  auto folder_of = [](const std::string& n) { return n == "dAtA" ? std::string("DATA") : n; };
  enum Op { kOpen, kCreate, kFolder };
  for (const Op op : {kOpen, kCreate, kFolder})
    for (const char* first : names)
      for (const char* second : names) {
        if (first == second) continue;
        SCOPED_TRACE(std::to_string(op) + ": " + first + " then " + second);
        const std::string d = vgtest::make_temp_dir("drvD");  // a drive of its own: nothing kept of it yet
        for (const char* f : {"Data", "data", "DATA"}) {
          ASSERT_EQ(mkdir((d + "/" + f).c_str(), 0777), 0);
          vgtest::write_file(d + "/" + f + "/x.txt", f);
        }
        ASSERT_TRUE(set_times(d, -3600));  // changed long ago: its listing is kept too
        setenv("VG_DRIVE_D", d.c_str(), 1);
        for (const std::string n : {first, second}) {
          const std::string win = "D:\\" + n, own = d + "/" + folder_of(n);
          if (op == kOpen) {
            EXPECT_EQ(read_through(win + "\\x.txt"), folder_of(n)) << n;
          } else if (op == kCreate) {
            const std::string file = n == first ? "new1.txt" : "new2.txt";
            HANDLE h = CreateFileA((win + "\\" + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            EXPECT_NE(h, INVALID_HANDLE_VALUE) << n;
            CloseHandle(h);
            EXPECT_TRUE(vgtest::exists(own + "/" + file)) << n;
          } else {
            EXPECT_EQ(host(win.c_str()), own) << n;
          }
        }
      }
  unsetenv("VG_DRIVE_D");
}

// A folder found by a listing (none there of the name as given) is left
// when another process makes one of that very name: the name leads there
// from then on, as it does in a fresh process.
TEST_F(Paths, FolderOfTheNameGivenMadeLaterByOthersIsTaken) {
  const std::string d = vgtest::make_temp_dir("drvD");
  ASSERT_EQ(mkdir((d + "/Data").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((d + "/Data/Sub").c_str(), 0777), 0);
  vgtest::write_file(d + "/Data/Sub/x.txt", "Data");
  ASSERT_TRUE(set_times(d, -3600));  // listed long after its last change: the listing is kept
  ASSERT_TRUE(set_times(d + "/Data", -3600));
  setenv("VG_DRIVE_D", d.c_str(), 1);
  EXPECT_EQ(read_through("D:\\data\\sub\\x.txt"), "Data");
  EXPECT_EQ(host("D:\\data\\sub"), d + "/Data/Sub");
  EXPECT_EQ(read_through("D:\\data\\sub\\x.txt"), "Data");  // from what was kept
  ASSERT_TRUE(made_by_another(d + "/data", true));
  ASSERT_EQ(mkdir((d + "/data/sub").c_str(), 0777), 0);
  vgtest::write_file(d + "/data/sub/x.txt", "data");
  EXPECT_EQ(read_through("D:\\data\\sub\\x.txt"), "data");
  EXPECT_EQ(host("D:\\data\\sub"), d + "/data/sub");
  EXPECT_EQ(host("D:\\data"), d + "/data");
  unsetenv("VG_DRIVE_D");
}

TEST_F(Paths, NamesMissingFromAFolderFollowFilesMadeByOthers) {
  const std::string c = home + "/drives/C";
  ASSERT_EQ(host("C:\\"), c);  // made on demand
  for (const bool changed_long_ago : {true, false}) {
    const std::string dir = c + (changed_long_ago ? "/Old" : "/New");
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    ASSERT_TRUE(set_times(dir, changed_long_ago ? -3600 : 3600));
    struct stat before {};
    ASSERT_EQ(stat(dir.c_str(), &before), 0);
    const std::string win = changed_long_ago ? "c:\\old\\" : "c:\\new\\";
    EXPECT_EQ(host((win + "a.txt").c_str()), dir + "/a.txt");
    EXPECT_EQ(host((win + "b.txt").c_str()), dir + "/b.txt");
    // Changed lately: the folder's time as it was before the file was made.
    ASSERT_TRUE(made_by_another(dir + "/A.TXT", false, changed_long_ago ? nullptr : &before));
    EXPECT_EQ(host((win + "a.txt").c_str()), dir + "/A.TXT") << dir;
    EXPECT_EQ(host((win + "b.txt").c_str()), dir + "/b.txt") << dir;
  }
}

// A folder read that fails part way answers the call at hand from what was
// read; it is neither kept for later calls nor handed out as the folder.
TEST_F(Paths, ListingsReadPartWayAreNeitherKeptNorHandedOut) {
  const std::string c = home + "/drives/C";
  ASSERT_EQ(host("C:\\"), c);  // made on demand
  const std::string dir = c + "/old";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_TRUE(made_by_another(dir + "/A.TXT", false));
  struct timespec back[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), back, 0), 0);
  struct stat before {};
  ASSERT_EQ(stat(dir.c_str(), &before), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));  // every folder above changed well before
  ASSERT_EQ(host("c:\\old"), dir);

  vgsupport::fail_listing_after(dir, 1);  // the folder's first read goes through, the next one fails
  EXPECT_EQ(host("c:\\old\\a.txt"), dir + "/A.TXT");  // from what was read
  // Another file made within the same tick: found, for nothing was kept.
  ASSERT_TRUE(made_by_another(dir + "/B.TXT", false, &before));
  EXPECT_EQ(host("c:\\old\\b.txt"), dir + "/B.TXT");

  WIN32_FIND_DATAA fd;
  vgsupport::fail_listing_after(dir, 1);
  EXPECT_EQ(FindFirstFileA("c:\\old\\*", &fd), INVALID_HANDLE_VALUE);
  EXPECT_NE(GetLastError(), DWORD(ERROR_SUCCESS));
  vgsupport::fail_listings_never();
  HANDLE h = FindFirstFileA("c:\\old\\*", &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
}

// A file system that keeps whole seconds leaves a folder's time as it was
// for every change within the same second: a folder whose time has no
// fraction is listed afresh until that time lies two seconds back.
TEST_F(Paths, NamesMissingFromAFolderOfWholeSecondTimesFollowFilesMadeByOthers) {
  ASSERT_EQ(host("C:\\"), home + "/drives/C");
  // The folder's time a whole second that lies more than a tick back, and
  // less than two seconds before the folder is listed: a folder whose
  // listing a slow machine took later is made again, as the test cannot
  // show anything with it.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 100) << "never listed within two seconds of a whole second";
    const std::string name = "Sec" + std::to_string(attempt);
    const std::string dir = home + "/drives/C/" + name;
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t sec = now.tv_nsec >= 100'000'000 ? now.tv_sec : now.tv_sec - 1;
    const struct timespec second[2] = {{sec, 0}, {sec, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), second, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(dir.c_str(), &before), 0);
    const std::string win = "c:\\" + name + "\\a.txt";
    EXPECT_EQ(host(win.c_str()), dir + "/a.txt");
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec >= sec + 2) continue;
    ASSERT_TRUE(made_by_another(dir + "/A.TXT", false, &before));
    EXPECT_EQ(host(win.c_str()), dir + "/A.TXT");
    break;
  }
}

TEST_F(Paths, ShiftJisNamesAreNeverSplitOrFoldedInTheirSecondByte) {
  // 0x83 0x5C is one katakana whose second byte is a backslash; 0x83 0x41
  // and 0x83 0x61 are two katakana whose second bytes are 'A' and 'a'.
  ASSERT_TRUE(CreateDirectoryA("C:\\\x83\x5C", nullptr));
  EXPECT_TRUE(vgtest::exists(home + "/drives/C/\xE3\x82\xBD"));  // the katakana in UTF-8
  HANDLE h = CreateFileA("C:\\\x83\x5C\\\x83\x41.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(GetFileAttributesA("C:\\\x83\x5C\\\x83\x61.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_NE(GetFileAttributesA("C:\\\x83\x5C\\\x83\x41.TXT"), INVALID_FILE_ATTRIBUTES);
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA("C:\\\x83\x5C\\*.txt", &fd);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(fd.cFileName, "\x83\x41.txt");
  FindClose(f);
  // Under a code page without double-byte characters the same bytes split.
  setenv("VG_CODEPAGE", "1252", 1);
  EXPECT_EQ(full("C:\\\x83\x5C"), "C:\\\x83");
}

// Names of the code page reach the file system as the names they are (UTF-8)
// and come back in the code page: native paths with a blank and non-ASCII
// characters, drive paths, directory listings and Windows forms. A
// character the code page cannot hold, or holds only as another (the yen
// sign as 0x5C, a folder separator, under 932), comes back as '?'. A name
// reaches its file whole under a code page whose converter holds a letter
// back until it knows what follows (1258).
TEST_F(Paths, NamesCrossToTheFileSystemInUtf8) {
  const std::string dir = vgtest::make_temp_dir("names") + "/a b";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  std::ofstream(dir + "/\xE5\x9B\xB3\xE9\x9D\xA2.VGD") << "x";  // 図面.VGD
  std::ofstream(dir + "/\xC3\xBC" "ber.VGD") << "y";                 // über.VGD
  std::ofstream(dir + "/a\xC2\xA5" "b.VGD") << "z";                  // a¥b.VGD
  const std::string zumen = "\x90\x7D\x96\xCA";                      // 図面 in Shift-JIS
  struct Case {
    const char* codepage;
    std::string name;     // as the caller gives it
    std::string listing;  // the directory listing, sorted
  } cases[] = {
      {"932", zumen + ".VGD", "?ber.VGD|a?b.VGD|" + zumen + ".VGD|"},
      {"1252", "\xFC" "ber.VGD", "??.VGD|a\xA5" "b.VGD|\xFC" "ber.VGD|"},
      {"1258", "\xFC" "ber.VGD", "??.VGD|a\xA5" "b.VGD|\xFC" "ber.VGD|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codepage);
    setenv("VG_CODEPAGE", c.codepage, 1);
    const std::string path = dir + "/" + c.name;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    CloseHandle(h);
    WIN32_FIND_DATAA fd;
    HANDLE f = FindFirstFileA((dir + "/*.VGD").c_str(), &fd);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string listing;
    do listing += std::string(fd.cFileName) + "|";
    while (FindNextFileA(f, &fd));
    FindClose(f);
    EXPECT_EQ(listing, c.listing);
  }
  // Drive paths: made in UTF-8, found again without case, handed back in
  // the code page.
  setenv("VG_CODEPAGE", "932", 1);
  ASSERT_TRUE(CreateDirectoryA(("C:\\" + zumen).c_str(), nullptr));
  EXPECT_TRUE(vgtest::exists(home + "/drives/C/\xE5\x9B\xB3\xE9\x9D\xA2"));
  std::ofstream(home + "/drives/C/\xE5\x9B\xB3\xE9\x9D\xA2/Plan.vgd") << "z";
  EXPECT_EQ(host(("C:\\" + zumen + "\\PLAN.VGD").c_str()),
            home + "/drives/C/\xE5\x9B\xB3\xE9\x9D\xA2/Plan.vgd");
  char win[256];
  ASSERT_EQ(vgw_windows_path((home + "/drives/C/\xE5\x9B\xB3\xE9\x9D\xA2").c_str(), win, sizeof win), 0u);
  EXPECT_EQ(std::string(win), "C:\\" + zumen);
}

TEST_F(Paths, DriveKindsFileSystemsAndSpace) {
  std::string dir = vgtest::make_temp_dir("kinds");
  struct Case {
    const char* type;
    UINT want;
  } cases[] = {{"removable", DRIVE_REMOVABLE}, {"fixed", DRIVE_FIXED},     {"remote", DRIVE_REMOTE},
               {"cdrom", DRIVE_CDROM},         {"ramdisk", DRIVE_RAMDISK}, {"unknown", DRIVE_UNKNOWN}};
  setenv("VG_DRIVE_E", dir.c_str(), 1);
  for (const Case& c : cases) {
    setenv("VG_DRIVE_E_TYPE", c.type, 1);
    EXPECT_EQ(GetDriveTypeA("E:\\"), c.want) << c.type;
  }
  unsetenv("VG_DRIVE_E_TYPE");
  EXPECT_EQ(GetDriveTypeA("F:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA("\\\\server\\share\\"), DRIVE_NO_ROOT_DIR);  // no network drives
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_FIXED);  // the current drive C

  char fs[32], label[32];
  DWORD serial = 0, maxlen = 0, flags = 0;
  ASSERT_TRUE(GetVolumeInformationA("C:\\", label, sizeof label, &serial, &maxlen, &flags, fs, sizeof fs));
  EXPECT_STREQ(fs, "NTFS");
  EXPECT_EQ(maxlen, 255u);
  setenv("VG_DRIVE_E_FS", "FAT32", 1);
  setenv("VG_DRIVE_E_LABEL", "DATA", 1);
  ASSERT_TRUE(GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr, fs, sizeof fs));
  EXPECT_STREQ(fs, "FAT32");
  EXPECT_STREQ(label, "DATA");

  // A removable drive without its medium: present, not ready.
  setenv("VG_DRIVE_A", (dir + "/no-medium").c_str(), 1);
  setenv("VG_DRIVE_A_TYPE", "removable", 1);
  EXPECT_EQ(GetDriveTypeA("A:\\"), DRIVE_REMOVABLE);
  EXPECT_TRUE(GetLogicalDrives() & 1u);
  EXPECT_FALSE(GetVolumeInformationA("A:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));
  EXPECT_EQ(CreateFileA("A:\\vgchkfp.tmp", GENERIC_READ | GENERIC_WRITE, 3, nullptr, OPEN_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_READY));

  // Free space: the host's, or the drive's setting (beyond 2 GiB here).
  DWORD spc, bps, freec, totalc;
  ASSERT_TRUE(GetDiskFreeSpaceA("C:\\", &spc, &bps, &freec, &totalc));
  EXPECT_GT(double(spc) * bps * freec, 0.0);
  setenv("VG_DRIVE_E_FREE", "5000000000", 1);
  ASSERT_TRUE(GetDiskFreeSpaceA("E:\\", &spc, &bps, &freec, &totalc));
  EXPECT_EQ(uint64_t(spc) * bps * freec, 5000000000ull / 4096 * 4096);
  ULARGE_INTEGER avail, total, freeb;
  ASSERT_TRUE(GetDiskFreeSpaceExA("E:\\sub", &avail, &total, &freeb));
  EXPECT_EQ(avail.QuadPart, 5000000000ull);
  EXPECT_EQ(avail.HighPart, 1u);  // 5e9 = 0x1_2A05_F200
  EXPECT_EQ(avail.u.LowPart, 0x2A05F200u);
  EXPECT_FALSE(GetDiskFreeSpaceA("G:\\", &spc, &bps, &freec, &totalc));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(Paths, WriteProtectedDriveRefusesWrites) {
  std::string dir = vgtest::make_temp_dir("ro");
  vgtest::write_file(dir + "/old.txt", "keep");
  setenv("VG_DRIVE_R", dir.c_str(), 1);
  setenv("VG_DRIVE_R_READONLY", "1", 1);
  EXPECT_EQ(CreateFileA("R:\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_PROTECT));
  EXPECT_FALSE(DeleteFileA("R:\\old.txt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_PROTECT));
  HANDLE h = CreateFileA("R:\\OLD.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(Paths, WindowsAndTemporaryDirectories) {
  char buf[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(buf, sizeof buf), 10u);
  EXPECT_STREQ(buf, "C:\\WINDOWS");
  EXPECT_TRUE(vgtest::exists(home + "/drives/C/WINDOWS"));
  EXPECT_GT(GetSystemDirectoryA(buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "C:\\WINDOWS\\system32");
  unsetenv("TMP");
  unsetenv("TEMP");
  EXPECT_GT(GetTempPathA(sizeof buf, buf), 0u);
  EXPECT_STREQ(buf, "C:\\TEMP\\");
  char win[MAX_PATH];
  ASSERT_EQ(vgw_windows_path((home + "/drives/C/WINDOWS").c_str(), win, sizeof win), 0u);
  EXPECT_STREQ(win, "C:\\WINDOWS");
  ASSERT_EQ(vgw_windows_path("/usr/lib", win, sizeof win), 0u);
  EXPECT_STREQ(win, "/usr/lib");
}

}  // namespace
