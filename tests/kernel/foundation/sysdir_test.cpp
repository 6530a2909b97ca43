// Directory scans, directory creation and removal, path tests, file dates,
// current, system and search directories, and drive probes against the
// platform's drive table.
#include "fixture.h"
#include "sysfile.h"
#include "foundation/sysinternal.h"
#include "win/files.h"
#include "win/sysinfo.h"
#include <cstring>
#include <string>
#include <vector>

using SysDir = SysFixture;

namespace {
// Collects the names in the order the scan gives them. A directory that can't be opened yields an
// empty list, which differs from an empty directory: that one still yields "." and "..".
std::vector<std::string> scan(const char* dir) {
  std::vector<std::string> names;
  SDIR* d = SYS_file_opendir(dir, 0);
  if (!d) return names;
  char name[MAX_PATH];
  while (SYS_file_readdir(d, name) == 0) names.push_back(name);
  SYS_file_closedir(d);
  return names;
}
}  // namespace

TEST_F(SysDir, ScansCreationAndRemoval) {
  ASSERT_EQ(SYS_file_mkdir("C:\\empty", 0), 0);
  EXPECT_EQ(scan("C:\\empty"), (std::vector<std::string>{".", ".."}));
  EXPECT_EQ(scan("C:\\empty\\"), (std::vector<std::string>{".", ".."}));
  ASSERT_EQ(SYS_file_mkdir("C:\\full", 0), 0);
  write_bytes("C:\\full\\b.txt", "b");
  write_bytes("C:\\full\\a.txt", "a");
  // b.txt is written first but comes second, so the scan is in name order and not in order of
  // creation. The path is found whatever its case.
  EXPECT_EQ(scan("c:\\FULL"), (std::vector<std::string>{".", "..", "a.txt", "b.txt"}));

  // The end of a scan is 1; a null handle -5.
  SDIR* d = SYS_file_opendir("C:\\empty", 0);
  ASSERT_NE(d, nullptr);
  char name[MAX_PATH];
  EXPECT_EQ(SYS_file_readdir(d, name), 0);
  EXPECT_EQ(SYS_file_readdir(d, name), 0);
  // The two reads before took "." and "..", the whole content of an empty directory.
  EXPECT_EQ(SYS_file_readdir(d, name), 1);
  EXPECT_NE(SYS_file_error(), 0);
  SYS_file_closedir(d);
  SYS_file_closedir(nullptr);
  // A null handle returns 1 just as the end of a scan does, so a loop like the one in scan stops
  // on either; the error code has to be asked for the reason.
  EXPECT_EQ(SYS_file_readdir(nullptr, name), 1);
  EXPECT_EQ(SYS_file_error(), -5);

  // -102 is a path that does not exist, -107 one that exists but is of the wrong kind.
  const struct {
    const char* path;
    int32_t error;
  } refused[] = {{"C:\\missing", -102}, {"C:\\full\\a.txt", -107}};
  for (const auto& r : refused) {
    EXPECT_EQ(SYS_file_opendir(r.path, 0), nullptr) << r.path;
    EXPECT_EQ(SYS_file_error(), r.error) << r.path;
  }

  // -108 is a name already taken. A missing parent gives -102 instead, since one call creates one
  // level and not the whole path.
  EXPECT_EQ(SYS_file_mkdir("C:\\full", 0), 1);
  EXPECT_EQ(SYS_file_error(), -108);
  EXPECT_EQ(SYS_file_mkdir("C:\\no\\such", 0), 1);
  EXPECT_EQ(SYS_file_error(), -102);
  // The directory still holds a.txt and b.txt, and removal does not empty it first.
  EXPECT_EQ(SYS_file_rmdir("C:\\full", 0), 1);
  EXPECT_EQ(SYS_file_rmdir("C:\\missing", 0), 1);
  EXPECT_EQ(SYS_file_error(), -102);
  EXPECT_EQ(SYS_file_rmdir("C:\\EMPTY", 0), 0);
  EXPECT_EQ(SYS_file_chkdir("C:\\empty", 0), 1);
}

TEST_F(SysDir, PathTests) {
  ASSERT_EQ(SYS_file_mkdir("C:\\dir", 0), 0);
  write_bytes("C:\\dir\\file.txt", "x");
  // path, stat, chkdir (result, error), chkfile (result, error), chkfile2 (result, error)
  const struct {
    const char* path;
    int32_t stat, dir, dir_err, file, file_err, file2, file2_err;
  } cases[] = {
      {"C:\\dir\\file.txt", 1, 1, -107, 0, 0, 0, 0},
      {"c:\\DIR\\FILE.TXT", 1, 1, -107, 0, 0, 0, 0},
      {"C:\\dir", 2, 0, 0, 1, -107, 2, -107},
      {"C:\\dir\\none", 0, 1, -102, 1, -102, 1, -102},
      {"C:\\none\\none", 0, 1, -102, 1, -102, 1, -102},
  };
  for (const auto& c : cases) {
    int32_t attr[4] = {-1, -1, -1, -1};
    EXPECT_EQ(SYS_file_stat(c.path, 0, attr), c.stat) << c.path;
    EXPECT_EQ(SYS_file_chkdir(c.path, 0), c.dir) << c.path;
    // There is one error code for all calls, so it has to be read before the next one. Success
    // resets it: in the first row -107 from the directory check becomes 0 after the file check.
    EXPECT_EQ(SYS_file_error(), c.dir_err) << c.path;
    EXPECT_EQ(SYS_file_chkfile(c.path, 0), c.file) << c.path;
    EXPECT_EQ(SYS_file_error(), c.file_err) << c.path;
    EXPECT_EQ(SYS_file_chkfile2(c.path, 0), c.file2) << c.path;
    EXPECT_EQ(SYS_file_error(), c.file2_err) << c.path;
  }

  int32_t attr[4];
  ASSERT_EQ(SYS_file_stat("C:\\dir\\file.txt", 0, attr), 1);
  EXPECT_EQ(attr[0], 1);
  EXPECT_EQ(attr[1], 1);
  EXPECT_EQ(attr[3], 0);
  // Read-only and hidden are set together, which turns attr[1] from 1 to 0 and attr[3] from 0 to
  // 1, while attr[0] stays.
  ASSERT_TRUE(SetFileAttributesA("C:\\dir\\file.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  ASSERT_EQ(SYS_file_stat("C:\\dir\\file.txt", 0, attr), 1);
  EXPECT_EQ(attr[0], 1);
  EXPECT_EQ(attr[1], 0);
  EXPECT_EQ(attr[3], 1);
  ASSERT_TRUE(SetFileAttributesA("C:\\dir\\file.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(SYS_file_mask(0, 0), 0);
  EXPECT_EQ(SYS_file_error(), 0);
}

TEST_F(SysDir, FileDateFromDosDateAndTime) {
  write_bytes("C:\\dated.txt", "x");
  SYSTEMTIME st{};
  st.wYear = 2024;
  st.wMonth = 3;
  st.wDay = 1;
  st.wHour = 10;
  st.wMinute = 31;
  // DOS times count in steps of two seconds, so 17 comes back as 16.
  st.wSecond = 17;
  FILETIME local{}, utc{};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &local));
  // File times are kept in UTC. Converting from local time first makes the expected hour hold in
  // whatever time zone the test runs.
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
  HANDLE h = CreateFileA("C:\\dated.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &utc));
  CloseHandle(h);

  // Option 1 puts the day of the year where the month stands and keeps the day of the month: 31 +
  // 29 + 1 = 61 for March 1, 2024.
  const struct {
    int32_t opt;
    int32_t date[6];
  } cases[] = {{0, {2024, 3, 1, 10, 31, 16}}, {1, {2024, 61, 1, 10, 31, 16}}, {2, {2024, 3, 1, 10, 31, 16}}};
  for (const auto& c : cases) {
    int32_t date[6] = {};
    SYS_file_cdate("C:\\dated.txt", 0, c.opt, date);
    EXPECT_EQ(std::vector<int32_t>(date, date + 6), std::vector<int32_t>(c.date, c.date + 6)) << c.opt;
  }
  int32_t date[6] = {9, 9, 9, 9, 9, 9};
  SYS_file_cdate("C:\\nodate.txt", 0, 0, date);
  // SYS_file_cdate is called for no result here, so a year of 0 is the sign of failure in the
  // array itself.
  EXPECT_EQ(date[0], 0);
  EXPECT_EQ(SYS_file_error(), -102);

  // 1900 is divisible by 100 but not by 400 and has no leap day, so March 1 is 31 + 28 + 1 = 60;
  // 2000 has one and gives 61.
  const struct {
    int32_t year, month, day, yday;
  } days[] = {{2024, 3, 1, 61}, {2023, 3, 1, 60}, {1900, 3, 1, 60}, {2000, 3, 1, 61},
              {2024, 12, 31, 366}, {2023, 12, 31, 365}, {2024, 1, 1, 1}, {2024, 2, 29, 60}};
  for (const auto& d : days) EXPECT_EQ(sys_day_of_year(d.year, d.month, d.day), d.yday) << d.year << "-" << d.month;
}

TEST_F(SysDir, CurrentSystemAndSearchDirectories) {
  ASSERT_EQ(SYS_file_mkdir("C:\\Work", 0), 0);
  ASSERT_TRUE(SetCurrentDirectoryA("c:\\Work"));
  char path[MAX_PATH];
  // The drive letter comes back in upper case although the directory was set with a small one.
  EXPECT_EQ(SYS_file_getcwd(path, 0), 0);
  EXPECT_STREQ(path, "C:\\Work");
  EXPECT_EQ(SYS_file_getsyswd(path, 0), 0);
  const size_t n = std::strlen(path);
  ASSERT_GT(n, 3u);
  EXPECT_EQ(path[n - 1], '\\');
  EXPECT_TRUE(path[0] >= 'A' && path[0] <= 'Z' && path[1] == ':') << path;

  ASSERT_EQ(SYS_file_mkdir("C:\\bin1", 0), 0);
  ASSERT_EQ(SYS_file_mkdir("C:\\bin2", 0), 0);
  write_bytes("C:\\bin2\\tool.exe", "t");
  write_bytes("C:\\Work\\here.txt", "h");
  write_bytes("C:\\bin1\\here.txt", "h");
  // The list holds a missing directory, an empty entry and one with a trailing backslash. The
  // search must pass over the first two and return the third as it is written, backslash included.
  setenv("PATH", "C:\\none;;C:\\bin1;C:\\bin2\\", 1);
  const struct {
    const char* name;
    int32_t result;
    // here.txt is in both the current directory and bin1, and the current directory wins.
    const char* dir;
  } cases[] = {{"here.txt", 0, "C:\\Work"}, {"tool.exe", 0, "C:\\bin2\\"}, {"TOOL.EXE", 0, "C:\\bin2\\"},
               {"nothing", 1, nullptr}};
  for (const auto& c : cases) {
    std::strcpy(path, "#");
    EXPECT_EQ(SYS_file_getpath(c.name, path, 0), c.result) << c.name;
    if (c.dir) {
      EXPECT_STREQ(path, c.dir) << c.name;
    } else {
      EXPECT_EQ(SYS_file_error(), -102);
    }
  }
  // With no PATH at all the search ends as for a name not found, with -102.
  unsetenv("PATH");
  EXPECT_EQ(SYS_file_getpath("tool.exe", path, 0), 1);
  EXPECT_EQ(SYS_file_error(), -102);
}

TEST_F(SysDir, DriveProbesFollowTheDriveTable) {
  // The file system number is 1 for the remote drive and 2 for the removable and CD-ROM ones. For
  // fixed drives the name counts by its beginning: FATX gives 3 like FAT32, HPFS386 gives 5 like
  // HPFS. A RAM disk exists, yet answers -1 to the removable question, as the absent drive Z does.
  const struct {
    char letter;
    const char* type;  // null: default (fixed)
    const char* fs;
    bool present;
    int32_t rmvbl, remote, nrdy, exist, fstype;
  } drives[] = {
      {'C', nullptr, nullptr, true, 0, 0, 0, 1, 4},
      {'D', "removable", nullptr, true, 1, 0, 1, 1, 2},
      {'E', "remote", nullptr, true, 0, 1, 0, 1, 1},
      {'F', "fixed", "FAT32", true, 0, 0, 0, 1, 3},
      {'G', "fixed", "HPFS", true, 0, 0, 0, 1, 5},
      {'H', "cdrom", nullptr, true, 1, 0, 1, 1, 2},
      {'I', "ramdisk", nullptr, true, -1, 0, 1, 1, 0},
      {'J', "fixed", "HPFS386", true, 0, 0, 0, 1, 5},
      {'K', "fixed", "FATX", true, 0, 0, 0, 1, 3},
      {'Z', nullptr, nullptr, false, -1, 0, 1, 0, 0},
  };
  for (const auto& d : drives) {
    const std::string var = std::string("VG_DRIVE_") + d.letter;
    // C already has its directory, and Z must get none or it would no longer be absent.
    if (d.letter != 'C' && d.present) {
      const std::string dir = home_ + "/drive" + d.letter;
      mkdir(dir.c_str(), 0777);
      setenv(var.c_str(), dir.c_str(), 1);
    }
    if (d.type) setenv((var + "_TYPE").c_str(), d.type, 1);
    if (d.fs) setenv((var + "_FS").c_str(), d.fs, 1);
  }
  for (const auto& d : drives) {
    // Each probe must answer alike for a capital and a small letter.
    for (int32_t letter : {int32_t(d.letter), int32_t(d.letter - 'A' + 'a')}) {
      EXPECT_EQ(SYS_file_isrmvbl(letter), d.rmvbl) << d.letter;
      EXPECT_EQ(SYS_file_isremote(letter), d.remote) << d.letter;
      EXPECT_EQ(SYS_file_isnrdy(letter), d.nrdy) << d.letter;
      EXPECT_EQ(SYS_file_isexist(letter), d.exist) << d.letter;
      EXPECT_EQ(SYS_file_fstype(letter), d.fstype) << d.letter;
    }
  }
}

TEST_F(SysDir, FloppyProbeAndFreeSpace) {
  const std::string dir_l = home_ + "/driveL";
  mkdir(dir_l.c_str(), 0777);
  setenv("VG_DRIVE_L", dir_l.c_str(), 1);
  setenv("VG_DRIVE_L_READONLY", "1", 1);
  setenv("VG_DRIVE_L_FREE", "10485760", 1);

  // The probe creates a file on the drive to see whether it can be written to, and the check two
  // lines on shows that the file is gone afterwards. On the read-only drive L it gives 2 and -103.
  EXPECT_EQ(SYS_file_chkfloppy('C'), 0);
  EXPECT_EQ(SYS_file_error(), 0);
  EXPECT_EQ(SYS_file_chkfile("C:\\vgchkfp.tmp", 0), 1);  // deleted on close
  EXPECT_EQ(SYS_file_chkfloppy('l'), 2);
  EXPECT_EQ(SYS_file_error(), -103);
  const int32_t missing = SYS_file_chkfloppy('Y');
  EXPECT_TRUE(missing == 1 || missing == 2) << missing;
  EXPECT_EQ(SYS_file_error(), -102);

  // The answer is in units of 1024 bytes: 10485760 / 1024 = 10240. The path below the drive need
  // not exist, and 64 units of difference are allowed.
  EXPECT_NEAR(SYS_file_dspace("L:\\any\\path", 0), 10240.0, 64.0);
  EXPECT_NEAR(SYS_file_dspace("l:", 0), 10240.0, 64.0);
  EXPECT_GT(SYS_file_dspace("C:\\", 0), 0.0);
  // Failure is -1 and not 0, so it can't be mistaken for a full drive.
  EXPECT_EQ(SYS_file_dspace("Y:\\", 0), -1.0);
  EXPECT_NE(SYS_file_error(), 0);
  EXPECT_EQ(SYS_file_dspace("", 0), -1.0);
}
