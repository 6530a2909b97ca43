// Entries of a folder opened once and judged by what was opened
// (vgw_open_folder_entry), and held for their names (vgw_hold_entry): every
// open and status read of the layer of a held name reaches the object held,
// or finds no file for an entry held missing, whatever the name holds by
// then, until the holds are released.
#include "paths.h"

#include "crt.h"
#include "files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "testenv.h"

namespace {

class HeldEntries : public ::testing::Test {
 protected:
  // Drive C's folder DWG holds M.VGD ("inside") and ALT, a link to a file
  // outside the drive ("secret").
  void SetUp() override {
    home_ = vgtest::fresh_home();
    ASSERT_TRUE(CreateDirectoryA("C:\\DWG", nullptr));
    dwg_ = home_ + "/drives/C/DWG";
    vgtest::write_file(dwg_ + "/M.VGD", "inside");
    const std::string outside = vgtest::make_temp_dir("outside");
    vgtest::write_file(outside + "/secret.VGD", "secret");
    ASSERT_EQ(symlink((outside + "/secret.VGD").c_str(), (dwg_ + "/ALT").c_str()), 0);
  }
  void TearDown() override { vgw_release_held_entries(); }

  // Exchanges the names M.VGD and ALT: the member's name now holds the link.
  void exchange() const {
    ASSERT_EQ(renameat2(AT_FDCWD, (dwg_ + "/M.VGD").c_str(), AT_FDCWD, (dwg_ + "/ALT").c_str(), RENAME_EXCHANGE), 0);
  }

  std::string home_, dwg_;
};

// What the layer reads of `path`: through CreateFileA, the run-time's
// open and its status read ("<error>" when it cannot be opened).
std::string read_through(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "<" + std::to_string(GetLastError()) + ">";
  char buf[64];
  DWORD got = 0;
  const BOOL ok = ReadFile(h, buf, sizeof buf, &got, nullptr);
  CloseHandle(h);
  std::string text = ok ? std::string(buf, got) : "<read>";
  const int fd = vgcrt_open(path.c_str(), _O_RDONLY | _O_BINARY, 0);
  const int n = fd >= 0 ? vgcrt_read(fd, buf, sizeof buf) : -1;
  if (fd >= 0) vgcrt_close(fd);
  vgcrt_stat_t st{};
  if (n < 0 || std::string(buf, size_t(n)) != text || vgcrt_stat(path.c_str(), &st) != 0 ||
      st.st_size != int64_t(text.size()))
    return "<the layer's calls differ>";
  return text;
}

// An entry held for its name is what every name of it reaches, Windows form
// in any letter case or native, after the name was exchanged for a link
// that leads out; the name is still given as the name. Released, the name
// is followed again.
TEST_F(HeldEntries, AHeldEntryIsReachedWhateverItsNameHolds) {
  char own[64] = "";
  int fd = -1;
  ASSERT_EQ(vgw_open_folder_entry("C:\\dwg", "m.vgd", own, sizeof own, &fd), 0u);
  EXPECT_STREQ(own, "M.VGD");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(vgw_hold_entry("C:\\DWG\\M.VGD", fd), 0u);
  close(fd);  // the hold keeps its own
  exchange();
  for (const std::string& name : {std::string("C:\\DWG\\M.VGD"), std::string("c:\\dwg\\m.vgd"), dwg_ + "/M.VGD"})
    EXPECT_EQ(read_through(name), "inside") << name;
  char host[1024] = "";
  ASSERT_EQ(vgw_host_path("C:\\DWG\\M.VGD", host, sizeof host), 0u);
  EXPECT_EQ(std::string(host), dwg_ + "/M.VGD");
  EXPECT_EQ(read_through("C:\\DWG\\ALT"), "inside");  // the other name holds the file now
  vgw_release_held_entries();
  EXPECT_EQ(read_through("C:\\DWG\\M.VGD"), "secret");
}

// An entry held missing stays missing for the layer while held, though a
// link is put under its name, or under its name in another letter case
// (which the walk then takes for it); released, the name is followed again.
TEST_F(HeldEntries, AnEntryHeldMissingIsNoFileWhateverItsNameHolds) {
  for (const char* put : {"GONE.VGD", "gone.vgd"}) {
    SCOPED_TRACE(put);
    char own[64] = "";
    int fd = 7;
    EXPECT_EQ(vgw_open_folder_entry("C:\\DWG", "GONE.VGD", own, sizeof own, &fd), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(fd, -1);
    ASSERT_EQ(vgw_hold_entry("C:\\DWG\\GONE.VGD", -1), 0u);
    ASSERT_EQ(rename((dwg_ + "/ALT").c_str(), (dwg_ + "/" + put).c_str()), 0);
    for (const char* name : {"C:\\DWG\\GONE.VGD", "c:\\dwg\\Gone.vgd"}) {
      EXPECT_EQ(read_through(name), "<" + std::to_string(ERROR_FILE_NOT_FOUND) + ">") << name;
      EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES) << name;
      EXPECT_EQ(vgcrt_access(name, 0), -1) << name;
    }
    vgw_release_held_entries();
    EXPECT_EQ(read_through("C:\\DWG\\GONE.VGD"), "secret");
    ASSERT_EQ(rename((dwg_ + "/" + put).c_str(), (dwg_ + "/ALT").c_str()), 0);
  }
}

// A native name is held as it is spelt: where the host's names differ in
// letter case, another case names another file, which is read, written and
// found as it is (a name in Windows form folds case, as its walk does).
TEST_F(HeldEntries, ANativeNameIsHeldAsItIsSpelt) {
  vgtest::write_file(dwg_ + "/P.VGD", "held");
  vgtest::write_file(dwg_ + "/p.vgd", "other p");
  vgtest::write_file(dwg_ + "/q.vgd", "other q");
  const int fd = open((dwg_ + "/P.VGD").c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(vgw_hold_entry((dwg_ + "/P.VGD").c_str(), fd), 0u);
  close(fd);
  ASSERT_EQ(vgw_hold_entry((dwg_ + "/Q.VGD").c_str(), -1), 0u);
  const std::string missing = "<" + std::to_string(ERROR_FILE_NOT_FOUND) + ">";
  const struct {
    std::string name, reads;
    bool held;
  } rows[] = {
      {dwg_ + "/P.VGD", "held", true},      {dwg_ + "/p.vgd", "other p", false},
      {dwg_ + "/Q.VGD", missing, true},     {dwg_ + "/q.vgd", "other q", false},
      {"C:\\DWG\\P.VGD", "held", true},   {"C:\\DWG\\q.vgd", "other q", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(read_through(row.name), row.reads);
    HANDLE h = CreateFileA(row.name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    EXPECT_EQ(e, row.held ? DWORD(ERROR_SHARING_VIOLATION) : 0u);
  }
}

// A call that would write, make, delete or rename what a held name holds
// ends with ERROR_SHARING_VIOLATION (errno EACCES through the run-time)
// and changes nothing, neither the object held nor the file under the
// name, also for an entry held missing; an open for reading still reaches
// the object held. Released, the same calls work on the name.
TEST_F(HeldEntries, AHeldNameIsNeverWrittenDeletedOrRenamed) {
  vgtest::write_file(dwg_ + "/OTHER.VGD", "other");
  char own[64] = "";
  int fd = -1;
  ASSERT_EQ(vgw_open_folder_entry("C:\\DWG", "M.VGD", own, sizeof own, &fd), 0u);
  ASSERT_EQ(vgw_hold_entry("C:\\DWG\\M.VGD", fd), 0u);
  close(fd);
  ASSERT_EQ(vgw_hold_entry("C:\\DWG\\GONE.VGD", -1), 0u);
  exchange();  // the name M.VGD holds the link out now; the object held is "inside"
  const DWORD refused = ERROR_SHARING_VIOLATION;
  auto create = [](const char* name, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileA(name, access, 0, nullptr, disposition, 0, nullptr);
    const DWORD e = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return e;
  };
  for (const char* name : {"C:\\DWG\\M.VGD", "c:\\dwg\\m.vgd", "C:\\DWG\\GONE.VGD"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create(name, GENERIC_WRITE, CREATE_ALWAYS), refused);
    EXPECT_EQ(create(name, GENERIC_READ, CREATE_NEW), refused);
    EXPECT_EQ(create(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING), refused);
    EXPECT_EQ(create(name, GENERIC_READ, OPEN_ALWAYS), refused);
    EXPECT_FALSE(DeleteFileA(name));
    EXPECT_EQ(GetLastError(), refused);
    EXPECT_FALSE(MoveFileExA(name, "C:\\DWG\\MOVED.VGD", 0));
    EXPECT_EQ(GetLastError(), refused);
    EXPECT_FALSE(MoveFileExA("C:\\DWG\\OTHER.VGD", name, MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), refused);
    EXPECT_FALSE(SetFileAttributesA(name, FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetLastError(), refused);
    errno = 0;
    EXPECT_EQ(vgcrt_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE), -1);
    EXPECT_EQ(errno, EACCES);
  }
  EXPECT_EQ(read_through("C:\\DWG\\M.VGD"), "inside");
  EXPECT_EQ(vgtest::read_file(dwg_ + "/ALT"), "inside");
  EXPECT_EQ(vgtest::read_file(dwg_ + "/OTHER.VGD"), "other");
  struct stat st {};
  EXPECT_EQ(lstat((dwg_ + "/M.VGD").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(access((dwg_ + "/GONE.VGD").c_str(), F_OK), 0);
  EXPECT_NE(access((dwg_ + "/MOVED.VGD").c_str(), F_OK), 0);
  vgw_release_held_entries();
  EXPECT_TRUE(DeleteFileA("C:\\DWG\\M.VGD"));  // the link, not what it leads to
  EXPECT_TRUE(MoveFileExA("C:\\DWG\\OTHER.VGD", "C:\\DWG\\M.VGD", 0));
  EXPECT_EQ(create("C:\\DWG\\GONE.VGD", GENERIC_WRITE, CREATE_NEW), 0u);
  EXPECT_EQ(read_through("C:\\DWG\\M.VGD"), "other");
}

// The look-up judges the object it opened: with the entry exchanged with
// the link out in a loop, every look-up either refuses it or hands over a
// descriptor of the file inside, never of the file the link leads to.
TEST_F(HeldEntries, TheLookUpJudgesTheObjectItOpened) {
  std::atomic<bool> done{false};
  const std::string a = dwg_ + "/M.VGD", b = dwg_ + "/ALT";
  std::thread exchanger([&] {
    while (!done.load()) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  int found = 0, refused = 0;
  for (int round = 0; round < 2000; ++round) {
    char own[64] = "";
    int fd = -1;
    const DWORD e = vgw_open_folder_entry("C:\\DWG", "M.VGD", own, sizeof own, &fd);
    if (e != 0) {
      EXPECT_EQ(e, DWORD(ERROR_ACCESS_DENIED)) << round;
      EXPECT_EQ(fd, -1);
      ++refused;
      continue;
    }
    ++found;
    const int in = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    char buf[16] = {};
    const ssize_t n = in >= 0 ? pread(in, buf, sizeof buf, 0) : -1;
    if (in >= 0) close(in);
    close(fd);
    ASSERT_EQ(std::string(buf, n > 0 ? size_t(n) : 0), "inside") << round;
  }
  done.store(true);
  exchanger.join();
  EXPECT_GT(found + refused, 0);
}

}  // namespace
