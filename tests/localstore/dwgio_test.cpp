// Drawing file access through IPkDwgC: reading a fixture drawing in pieces,
// positioning, the open refusals, writing through the temporary file and
// the commit (size check, replacement, write sessions), and the waits for a
// foreign temporary file under the fake clock.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>

#include "pklio_env.h"
#include "two_users.h"
#include "win/files.h"

using namespace pktest;

namespace {

// The flushes the program asks of the file system while a test watches: the
// path of each flushed descriptor at the time of the flush, and whether the
// watched temporary file still existed then.
struct Flush {
  std::string path;
  bool temp_there;
};
std::vector<Flush>* g_flushes = nullptr;
std::string g_watched;

}  // namespace

// Stands in for the C library's fsync (this program's definition is the one
// every library of the process calls), recording, then flushing.
extern "C" int fsync(int fd) {
  if (g_flushes) {
    char buf[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf - 1);
    g_flushes->push_back({n > 0 ? std::string(buf, size_t(n)) : "", access(g_watched.c_str(), F_OK) == 0});
  }
  return int(syscall(SYS_fsync, fd));
}

namespace {

// Folders under this host path have no free space that can be read.
std::string g_no_space;

}  // namespace

// Stands in for the C library's statvfs (as fsync above): a folder under
// g_no_space fails, every other goes to the library.
extern "C" int statvfs(const char* path, struct statvfs* buf) noexcept {
  if (!g_no_space.empty() && std::strncmp(path, g_no_space.c_str(), g_no_space.size()) == 0) {
    errno = EIO;
    return -1;
  }
  using Fn = int (*)(const char*, struct statvfs*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "statvfs"));
  return real ? real(path, buf) : -1;
}

namespace {

class PkDwgIo : public PkDwgEnv {
 protected:
  int16_t open_read(const std::string& name, int32_t* h, int32_t mode = 2, IPkDwgC* d = nullptr) {
    int16_t st = -1;
    EXPECT_EQ((d ? d : dwg_)->OpenRead(Bstr("HOST"), Bstr(dir()), Bstr(name), mode, h, &st), S_OK);
    return st;
  }
  int16_t open_write(const std::string& name, int32_t* h, int32_t defer = 0, int32_t dup = 1,
                     std::string* tmp = nullptr, IPkDwgC* d = nullptr) {
    int16_t st = -1;
    BSTR t = nullptr;
    EXPECT_EQ((d ? d : dwg_)->OpenWrite(Bstr("HOST"), Bstr(dir()), Bstr(name), Bstr("1234567890"), defer, dup, 0, h,
                                        &t, &st),
              S_OK);
    if (tmp) *tmp = text_of(t);
    SysFreeString(t);
    return st;
  }
  int16_t write(int32_t h, const std::vector<uint8_t>& bytes) {
    Var buf;
    make_bytes(buf, bytes.data(), bytes.size());
    int32_t n = -1;
    int16_t st = -1;
    EXPECT_EQ(dwg_->Write(h, int32_t(bytes.size()), buf.v, &n, &st), S_OK);
    if (st == 0) {
      EXPECT_EQ(n, int32_t(bytes.size()));
    }
    return st;
  }
  int16_t close(int32_t h, int32_t end = 0) {
    int16_t st = -1;
    EXPECT_EQ(dwg_->Close(h, end, &st), S_OK);
    return st;
  }
};

TEST_F(PkDwgIo, ReadDeliversTheFixtureBytesThenAnEmptyArray) {
  std::vector<uint8_t> file = drawing(40);
  ASSERT_GT(file.size(), 2500u);
  host_write("A1234.VGD", file);
  int32_t h = -1;
  ASSERT_EQ(open_read("A1234.VGD", &h), 0);
  std::vector<uint8_t> got;
  for (;;) {
    Var buf;
    int32_t n = -1;
    int16_t st = -1;
    ASSERT_EQ(dwg_->Read(h, 1000, &buf, &n, &st), S_OK);
    ASSERT_EQ(st, 0);
    std::vector<uint8_t> piece = buf.bytes();
    ASSERT_EQ(int32_t(piece.size()), n);
    if (n == 0) break;
    got.insert(got.end(), piece.begin(), piece.end());
    ASSERT_LE(got.size(), file.size());
  }
  EXPECT_EQ(got, file);
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(close(h), VGSV_BADARG);  // already closed
}

// Each read takes its bytes from the file when it is asked for (no copy made
// at the open), and reads end at the size the file had when it was opened.
TEST_F(PkDwgIo, ReadsTakeTheFileAsItIsWhenAsked) {
  std::vector<uint8_t> file = drawing(40);
  ASSERT_GT(file.size(), 2500u);
  host_write("L.VGD", file);
  int32_t h = -1;
  ASSERT_EQ(open_read("L.VGD", &h), 0);
  std::vector<uint8_t> changed = file;
  for (size_t k = 1000; k < changed.size(); ++k) changed[k] ^= 0x5A;
  changed.resize(changed.size() + 500, 0x11);  // longer than at the open
  host_write("L.VGD", changed);
  std::vector<uint8_t> got;
  for (;;) {
    Var buf;
    int32_t n = -1;
    int16_t st = -1;
    ASSERT_EQ(dwg_->Read(h, 700, &buf, &n, &st), S_OK);
    ASSERT_EQ(st, 0);
    const std::vector<uint8_t> piece = buf.bytes();
    ASSERT_EQ(int32_t(piece.size()), n);
    if (n == 0) break;
    got.insert(got.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(got, std::vector<uint8_t>(changed.begin(), changed.begin() + file.size()));
  EXPECT_EQ(close(h), 0);
}

// The read into the caller's memory is the same read: one position with
// Read, the file's bytes in pieces, the end at the size of the open, and
// nothing written past the length asked for.
TEST_F(PkDwgIo, ReadIntoSharesTheReadOfReadAndWritesNoMoreThanAsked) {
  std::vector<uint8_t> file = drawing(40);
  ASSERT_GT(file.size(), 2500u);
  host_write("R.VGD", file);
  IPkDwgCDirect* direct = nullptr;
  ASSERT_EQ(dwg_->QueryInterface(IID_IPkDwgCDirect, reinterpret_cast<void**>(&direct)), S_OK);
  ASSERT_NE(direct, nullptr);
  int32_t h = -1;
  ASSERT_EQ(open_read("R.VGD", &h), 0);
  std::vector<uint8_t> got;
  for (int32_t k = 0;; ++k) {
    int32_t n = -1;
    int16_t st = -1;
    if (k % 2 == 0) {
      std::vector<uint8_t> piece(700 + 16, 0xC3);  // 16 guard bytes after the 700 asked for
      ASSERT_EQ(direct->ReadInto(h, 700, piece.data(), &n, &st), S_OK);
      ASSERT_EQ(st, 0);
      ASSERT_GE(n, 0);
      ASSERT_LE(n, 700);
      for (size_t g = size_t(n); g < piece.size(); ++g) ASSERT_EQ(piece[g], 0xC3) << g;
      got.insert(got.end(), piece.begin(), piece.begin() + n);
    } else {
      Var buf;
      ASSERT_EQ(dwg_->Read(h, 500, &buf, &n, &st), S_OK);
      ASSERT_EQ(st, 0);
      const std::vector<uint8_t> piece = buf.bytes();
      ASSERT_EQ(int32_t(piece.size()), n);
      got.insert(got.end(), piece.begin(), piece.end());
    }
    if (n == 0) break;
    ASSERT_LE(got.size(), file.size());
  }
  EXPECT_EQ(got, file);

  // Refusals: an unknown handle, no buffer, no count.
  uint8_t b[8] = {};
  int32_t n = -1;
  int16_t st = -1;
  EXPECT_EQ(direct->ReadInto(h + 1000, 8, b, &n, &st), S_OK);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(direct->ReadInto(h, 8, nullptr, &n, &st), S_OK);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(direct->ReadInto(h, 8, b, nullptr, &st), S_OK);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(direct->ReadInto(h, -1, b, &n, &st), S_OK);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(close(h), 0);
  // A write handle reads its temporary file back, as Read does.
  int32_t wh = -1;
  ASSERT_EQ(open_write("W.VGD", &wh), 0);
  ASSERT_EQ(write(wh, {1, 2, 3}), 0);
  int32_t pos = -1;
  ASSERT_EQ(dwg_->Seek(wh, 0, 0, &pos, &st), S_OK);
  n = -1;
  EXPECT_EQ(direct->ReadInto(wh, 8, b, &n, &st), S_OK);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(close(wh, PK_CLOSE_CANCEL), 0);
  direct->Release();
}

// A read that fails midway (here the descriptor turns into one of a folder)
// gives 31 on both roads and leaves the position where it was.
TEST_F(PkDwgIo, AFailedReadGives31AndKeepsThePosition) {
  std::vector<uint8_t> file = drawing(40);
  host_write("E.VGD", file);
  IPkDwgCDirect* direct = nullptr;
  ASSERT_EQ(dwg_->QueryInterface(IID_IPkDwgCDirect, reinterpret_cast<void**>(&direct)), S_OK);
  int32_t h = -1;
  ASSERT_EQ(open_read("E.VGD", &h), 0);
  std::vector<uint8_t> first(100);
  int32_t n = -1;
  int16_t st = -1;
  ASSERT_EQ(direct->ReadInto(h, 100, first.data(), &n, &st), S_OK);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(n, 100);
  // The descriptor the server reads from, found by the file it names.
  int fd = -1;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) == std::filesystem::path(host("E.VGD"))) {
      fd = std::stoi(e.path().filename().string());
    }
  }
  ASSERT_GE(fd, 0);
  const int saved = dup(fd);
  const int folder = open(host().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(saved, 0);
  ASSERT_GE(folder, 0);
  ASSERT_EQ(dup2(folder, fd), fd);
  uint8_t b[64];
  n = -1;
  EXPECT_EQ(direct->ReadInto(h, 64, b, &n, &st), S_OK);
  EXPECT_EQ(st, VGSV_IOERR);
  EXPECT_EQ(n, 0);
  Var buf;
  EXPECT_EQ(dwg_->Read(h, 64, &buf, &n, &st), S_OK);
  EXPECT_EQ(st, VGSV_IOERR);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf.v.vt, VT_EMPTY);
  // The file back under the descriptor: the read goes on where it was.
  ASSERT_EQ(dup2(saved, fd), fd);
  ASSERT_EQ(lseek(fd, 100, SEEK_SET), 100);
  ::close(saved);
  ::close(folder);
  ASSERT_EQ(direct->ReadInto(h, 64, b, &n, &st), S_OK);
  EXPECT_EQ(st, 0);
  ASSERT_EQ(n, 64);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 64), std::vector<uint8_t>(file.begin() + 100, file.begin() + 164));
  EXPECT_EQ(close(h), 0);
  direct->Release();
}

TEST_F(PkDwgIo, SeekOnAReadHandleIsClampedToTheFile) {
  std::vector<uint8_t> file = drawing(2);
  host_write("S.VGD", file);
  int32_t h = -1;
  ASSERT_EQ(open_read("S.VGD", &h), 0);
  struct Case {
    int32_t origin, offset, want;
  } cases[] = {{0, -5, 0}, {2, 10, int32_t(file.size())}, {0, 8, 8}, {1, 4, 12}, {7, 3, 3}};
  for (const Case& c : cases) {
    int32_t pos = -1;
    int16_t st = -1;
    ASSERT_EQ(dwg_->Seek(h, c.origin, c.offset, &pos, &st), S_OK);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(pos, c.want) << c.origin << "/" << c.offset;
  }
  Var buf;
  int32_t n = 0;
  int16_t st = -1;
  dwg_->Read(h, 4, &buf, &n, &st);
  EXPECT_EQ(buf.bytes(), std::vector<uint8_t>(file.begin() + 3, file.begin() + 7));
  EXPECT_EQ(close(h), 0);
}

TEST_F(PkDwgIo, OpenReadRefusals) {
  host_write("D.VGD", drawing(1));
  host_write("NOTADWG.VGD", std::vector<uint8_t>(600, 'x'));
  host_write("HID.VGD", drawing(1));
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\HID.VGD", FILE_ATTRIBUTE_HIDDEN));
  struct Case {
    const char* name;
    int32_t mode;
    int16_t want;
  } cases[] = {{"MISSING.VGD", 2, VGSV_NOTFOUND}, {"D.VGD", 3, VGSV_NOTOFFERED}, {"D.VGD", 1, VGSV_BADARG},
               {"NOTADWG.VGD", 2, VGSV_NOTV3},    {"HID.VGD", 2, VGSV_DENIED}};
  for (const Case& c : cases) {
    int32_t h = 77;
    EXPECT_EQ(open_read(c.name, &h, c.mode), c.want) << c.name;
  }
  int16_t st = -1;
  int32_t h = 0;
  EXPECT_EQ(dwg_->OpenRead(Bstr("H"), nullptr, Bstr("D.VGD"), 2, &h, &st), S_OK);
  EXPECT_EQ(st, VGSV_NOMEM);  // a null text
}

TEST_F(PkDwgIo, WriteGoesThroughTheTemporaryFileAndCloseCommits) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), new_file = drawing(30, "NEW");
  host_write("A1234.VGD", old_file);
  int32_t h = -1;
  std::string tmp;
  ASSERT_EQ(open_write("A1234.VGD", &h, 0, 1, &tmp), 0);
  EXPECT_EQ(tmp, "A1234.#m#");
  size_t half = new_file.size() / 2;
  ASSERT_EQ(write(h, std::vector<uint8_t>(new_file.begin(), new_file.begin() + long(half))), 0);
  ASSERT_EQ(write(h, std::vector<uint8_t>(new_file.begin() + long(half), new_file.end())), 0);
  EXPECT_TRUE(host_exists("A1234.#m#"));
  EXPECT_EQ(host_read("A1234.VGD"), old_file);  // never written in place
  EXPECT_EQ(close(h), 0);
  EXPECT_EQ(host_read("A1234.VGD"), new_file);
  EXPECT_FALSE(host_exists("A1234.#m#"));
}

// A save is on the disk before it is reported: the written temporary file is
// flushed while it still has its own name (before the rename), and the
// folder after the rename.
// A folder given as a native path takes a save as a drive folder does, with
// or without its trailing slash, and the drawing reads back from there.
TEST_F(PkDwgIo, ANativeFolderTakesASaveAndGivesItBack) {
  const std::vector<uint8_t> bytes = drawing(2, "NATIVE");
  for (const std::string& folder : {host(), host() + "/"}) {
    SCOPED_TRACE(folder);
    int32_t h = -1;
    int16_t st = -1;
    BSTR t = nullptr;
    ASSERT_EQ(dwg_->OpenWrite(Bstr("HOST"), Bstr(folder), Bstr("NAT.VGD"), Bstr("1234567890"), 0, 1, 1000, &h, &t,
                              &st),
              S_OK);
    SysFreeString(t);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(write(h, bytes), 0);
    EXPECT_EQ(close(h), 0);
    EXPECT_EQ(host_read("NAT.VGD"), bytes);
    int32_t rh = -1;
    ASSERT_EQ(dwg_->OpenRead(Bstr("HOST"), Bstr(folder), Bstr("NAT.VGD"), 2, &rh, &st), S_OK);
    ASSERT_EQ(st, 0);
    Var buf;
    int32_t n = -1;
    dwg_->Read(rh, int32_t(bytes.size()) + 10, &buf, &n, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(buf.bytes(), bytes);
    EXPECT_EQ(close(rh), 0);
    std::remove(host("NAT.VGD").c_str());
  }
}

TEST_F(PkDwgIo, ASaveFlushesTheFileBeforeItsRenameAndTheFolderAfter) {
  std::vector<uint8_t> new_file = drawing(30, "NEW");
  host_write("A1234.VGD", drawing(1, "OLD"));
  for (int32_t defer : {0, 1}) {
    SCOPED_TRACE(defer);
    int32_t h = -1;
    ASSERT_EQ(open_write("A1234.VGD", &h, defer), 0);
    ASSERT_EQ(write(h, new_file), 0);
    std::vector<Flush> flushes;
    g_watched = host("A1234.#m#");
    g_flushes = &flushes;
    EXPECT_EQ(close(h, 0), 0);
    if (defer) {
      EXPECT_EQ(close(h, 1), 0);
    }
    g_flushes = nullptr;
    EXPECT_EQ(host_read("A1234.VGD"), new_file);
    const std::string folder = std::filesystem::canonical(host()).string();
    std::vector<Flush> ours;
    for (const Flush& f : flushes)
      if (f.path.rfind(folder, 0) == 0) ours.push_back(f);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].path, folder + "/A1234.#m#");
    EXPECT_TRUE(ours[0].temp_there);
    EXPECT_EQ(ours[1].path, folder);
    EXPECT_FALSE(ours[1].temp_there);
  }
}

TEST_F(PkDwgIo, AWrongSizeWordIsNotCommittedAndTheOldDrawingStays) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), new_file = drawing(5, "NEW");
  host_write("A1234.VGD", old_file);
  new_file.insert(new_file.end(), {1, 2, 3, 4});  // the size word now says 4 bytes less
  int32_t h = -1;
  ASSERT_EQ(open_write("A1234.VGD", &h), 0);
  ASSERT_EQ(write(h, new_file), 0);
  EXPECT_EQ(close(h), VGSV_IOERR);
  EXPECT_EQ(host_read("A1234.VGD"), old_file);
  EXPECT_FALSE(host_exists("A1234.#m#"));
}

TEST_F(PkDwgIo, CommitRefusesVersion2AndExistingTargetsWithoutReplace) {
  int32_t h = -1;
  ASSERT_EQ(open_write("V2.VGD", &h), 0);
  ASSERT_EQ(write(h, v2_drawing()), 0);
  EXPECT_EQ(close(h), VGSV_NOTOFFERED);
  EXPECT_FALSE(host_exists("V2.VGD"));

  host_write("KEEP.VGD", drawing(1));
  EXPECT_EQ(open_write("KEEP.VGD", &h, 0, 0), VGSV_EXISTS);
  EXPECT_FALSE(host_exists("KEEP.#m#"));

  host_write("HIDW.VGD", drawing(1));
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\HIDW.VGD", FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(open_write("HIDW.VGD", &h), VGSV_DENIED);
  EXPECT_FALSE(host_exists("HIDW.#m#"));
  EXPECT_EQ(open_write("X.VGD", &h, 0, 1, nullptr), 0);
  int16_t st = -1;
  int32_t h2 = -1;
  BSTR t = nullptr;
  dwg_->OpenWrite(Bstr("HOST"), Bstr("C:\\NODIR"), Bstr("Y.VGD"), Bstr("1234567890"), 0, 1, 0, &h2, &t, &st);
  EXPECT_EQ(st, VGSV_NODIR);
  EXPECT_EQ(t, nullptr);
  close(h);
}

TEST_F(PkDwgIo, AFailedRenameKeepsTheWrittenTemporaryFile) {
  std::vector<uint8_t> file = drawing(3);
  int32_t h = -1;
  ASSERT_EQ(open_write("T.VGD", &h), 0);
  ASSERT_EQ(write(h, file), 0);
  // A directory appears under the target name before the commit.
  ASSERT_EQ(mkdir(host("T.VGD").c_str(), 0700), 0);
  int16_t st = close(h);
  EXPECT_NE(st, 0);
  EXPECT_EQ(host_read("T.#m#"), file);
}

TEST_F(PkDwgIo, AWriteSessionCommitsAtTheSecondClose) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), new_file = drawing(4, "NEW");
  host_write("SES.VGD", old_file);
  int32_t h = -1;
  ASSERT_EQ(open_write("SES.VGD", &h, 1), 0);
  ASSERT_EQ(write(h, new_file), 0);
  EXPECT_EQ(close(h, 0), 0);
  EXPECT_TRUE(host_exists("SES.#m#"));
  EXPECT_EQ(host_read("SES.VGD"), old_file);
  EXPECT_EQ(write(h, {1}), VGSV_BADARG);  // the data file is closed
  EXPECT_EQ(close(h, 1), 0);
  EXPECT_EQ(host_read("SES.VGD"), new_file);
  EXPECT_FALSE(host_exists("SES.#m#"));
  EXPECT_EQ(close(h, 1), VGSV_BADARG);
}

// The session's drawing keeps its handle after its first close, while its
// descriptor is free again: drawings opened, read, written and closed
// before the session's end get other handles and leave its record alone.
TEST_F(PkDwgIo, ASessionDrawingOutlivesOpensAndClosesAfterItsFirstClose) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), new_file = drawing(4, "NEW"), other = drawing(2, "OTH");
  host_write("SES.VGD", old_file);
  host_write("R.VGD", other);
  int32_t h = -1;
  ASSERT_EQ(open_write("SES.VGD", &h, 1), 0);
  ASSERT_EQ(write(h, new_file), 0);
  ASSERT_EQ(close(h, 0), 0);
  int32_t rh = -1;
  ASSERT_EQ(open_read("R.VGD", &rh), 0);
  EXPECT_NE(rh, h);
  Var buf;
  int32_t n = -1;
  int16_t st = -1;
  ASSERT_EQ(dwg_->Read(rh, 100000, &buf, &n, &st), S_OK);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(buf.bytes(), other);
  EXPECT_EQ(close(rh, 0), 0);
  int32_t wh = -1;
  ASSERT_EQ(open_write("W.VGD", &wh), 0);
  EXPECT_NE(wh, h);
  ASSERT_EQ(write(wh, other), 0);
  EXPECT_EQ(close(wh, 0), 0);
  EXPECT_EQ(host_read("W.VGD"), other);
  EXPECT_EQ(host_read("SES.VGD"), old_file);
  EXPECT_EQ(close(h, 1), 0);
  EXPECT_EQ(host_read("SES.VGD"), new_file);
  EXPECT_FALSE(host_exists("SES.#m#"));
}

// OpenWrite's refusals come before anything is made: a creation mask of
// exactly owner-read, free space that cannot be read or lies below the
// announced size, a hidden or system target. Free space equal to the size
// is enough.
TEST_F(PkDwgIo, OpenWriteRefusalsMakeNothing) {
  host_write("HID.VGD", drawing(1));
  host_write("SYS.VGD", drawing(1));
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\HID.VGD", FILE_ATTRIBUTE_HIDDEN));
  ASSERT_TRUE(SetFileAttributesA("C:\\WORK\\SYS.VGD", FILE_ATTRIBUTE_SYSTEM));
  struct Case {
    const char* name;
    const char* base;
    int32_t size;
    int32_t mask;      // creation mask for the call, -1 as it is
    const char* free;  // free bytes the drive reports, or none
    bool no_space;     // the free space cannot be read
    int16_t want;
  } cases[] = {
      {"M.VGD", "M", 0, 0x100, nullptr, false, VGSV_DENIED},
      {"F.VGD", "F", 0, -1, nullptr, true, VGSV_IOERR},
      {"S.VGD", "S", 8193, -1, "8192", false, VGSV_NOMEM},
      {"HID.VGD", "HID", 0, -1, nullptr, false, VGSV_DENIED},
      {"SYS.VGD", "SYS", 0, -1, nullptr, false, VGSV_DENIED},
      {"E.VGD", "E", 8192, -1, "8192", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t old_mask = c.mask >= 0 ? S_srv_umask(c.mask) : -1;
    if (c.free) setenv("VG_DRIVE_C_FREE", c.free, 1);
    if (c.no_space) g_no_space = drive_c_;
    int32_t h = 7;
    int16_t st = -1;
    BSTR t = nullptr;
    EXPECT_EQ(dwg_->OpenWrite(Bstr("HOST"), Bstr(dir()), Bstr(c.name), Bstr("1234567890"), 0, 1, c.size, &h, &t, &st),
              S_OK);
    g_no_space.clear();
    unsetenv("VG_DRIVE_C_FREE");
    if (old_mask >= 0) S_srv_umask(old_mask);
    EXPECT_EQ(st, c.want);
    if (c.want == 0) {
      EXPECT_EQ(close(h, PK_CLOSE_CANCEL), 0);
    } else {
      EXPECT_EQ(h, -1);
      EXPECT_EQ(t, nullptr);
    }
    SysFreeString(t);
    EXPECT_FALSE(host_exists(std::string(c.base) + ".#m#"));
    EXPECT_FALSE(host_exists(std::string(c.base) + ".#l#"));
  }
}

// Read on a live write handle reads its temporary file back from the
// descriptor's position, and later writes go on from where the read ended.
// A handle that is not there, and a session's handle after its first close
// (whose descriptor is closed), give 55 and an empty answer; so does a Seek
// on the latter.
TEST_F(PkDwgIo, ReadOnAWriteHandleReadsItsTemporaryFileBack) {
  const std::vector<uint8_t> bytes = drawing(1);
  int32_t wh = -1;
  ASSERT_EQ(open_write("W.VGD", &wh, 1), 0);
  ASSERT_EQ(write(wh, bytes), 0);
  auto read = [&](int32_t h, int32_t len, int16_t* st) {
    Var buf;
    int32_t n = -1;
    EXPECT_EQ(dwg_->Read(h, len, &buf, &n, st), S_OK);
    std::vector<uint8_t> got = buf.bytes();
    EXPECT_EQ(n, int32_t(got.size()));
    if (*st != 0) {
      EXPECT_EQ(buf.v.vt, VT_EMPTY);
    }
    return got;
  };
  int16_t st = -1;
  EXPECT_TRUE(read(wh, 10, &st).empty());  // at the end of what was written
  EXPECT_EQ(st, 0);
  int32_t pos = -1;
  ASSERT_EQ(dwg_->Seek(wh, 0, 0, &pos, &st), S_OK);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(read(wh, 10, &st), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  EXPECT_EQ(st, 0);
  EXPECT_EQ(read(wh, int32_t(bytes.size()), &st), std::vector<uint8_t>(bytes.begin() + 10, bytes.end()));
  EXPECT_EQ(st, 0);
  ASSERT_EQ(write(wh, {0, 0, 0, 0}), 0);  // goes on at the end: the size word no longer holds
  ASSERT_EQ(dwg_->Seek(wh, 0, 0, &pos, &st), S_OK);
  EXPECT_EQ(read(wh, int32_t(bytes.size()) + 100, &st).size(), bytes.size() + 4);
  ASSERT_EQ(close(wh, 0), 0);
  for (int32_t h : {wh, wh + 1000}) {
    SCOPED_TRACE(h);
    EXPECT_TRUE(read(h, 10, &st).empty());
    EXPECT_EQ(st, VGSV_BADARG);
  }
  EXPECT_EQ(dwg_->Seek(wh, 0, 0, &pos, &st), S_OK);
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(close(wh, 1), VGSV_IOERR);  // four bytes more than the size word says
  EXPECT_FALSE(host_exists("W.VGD"));
}

TEST_F(PkDwgIo, WriteChecksTheHandleAndTheArray) {
  host_write("R.VGD", drawing(1));
  int32_t rh = -1, wh = -1;
  ASSERT_EQ(open_read("R.VGD", &rh), 0);
  EXPECT_EQ(write(rh, {1, 2, 3}), VGSV_BADARG);
  ASSERT_EQ(open_write("W.VGD", &wh), 0);
  int32_t n = 0;
  int16_t st = -1;
  Var ints;
  ints.v.vt = VT_ARRAY | VT_I4;
  ints.v.parray = SafeArrayCreateVector(VT_I4, 0, 4);
  dwg_->Write(wh, 4, ints.v, &n, &st);
  EXPECT_EQ(st, VGSV_BADARG);
  Var small;
  make_bytes(small, "abc", 3);
  dwg_->Write(wh, 10, small.v, &n, &st);  // more bytes than the array holds
  EXPECT_EQ(st, VGSV_BADARG);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(close(rh), 0);
  EXPECT_EQ(close(wh), VGSV_IOERR);  // nothing valid written
}

// A temporary file that no writer claims is a dead writer's: it goes at
// once, however young, and the save goes ahead without a wait.
TEST_F(PkDwgIo, AnUnlockedTemporaryFileIsStaleAtOnce) {
  for (int age : {0, 20}) {
    SCOPED_TRACE(age);
    IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
    ASSERT_NE(local, nullptr);
    g_slept = 0;
    host_write("ST.#m#", {1, 2, 3});
    struct utimbuf ub{time_t(g_now - age), time_t(g_now - age)};
    ASSERT_EQ(utime(host("ST.#m#").c_str(), &ub), 0);
    int32_t h = -1;
    EXPECT_EQ(open_write("ST.VGD", &h, 0, 1, nullptr, local), 0);
    EXPECT_EQ(g_slept, 0);
    int16_t st = -1;
    local->Close(h, PK_CLOSE_CANCEL, &st);
    local->Release();
  }
}

// Between the two closes of a write session its temporary file is unlocked
// but still the session's: another writer of the name in the same process is
// kept waiting, and the session commits its own bytes.
TEST_F(PkDwgIo, ASessionKeepsItsTemporaryFileBetweenItsCloses) {
  std::vector<uint8_t> new_file = drawing(4, "NEW");
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  int32_t h = -1;
  ASSERT_EQ(open_write("SES.VGD", &h, 1, 1, nullptr, local), 0);
  Var buf;
  make_bytes(buf, new_file.data(), new_file.size());
  int32_t n = -1;
  int16_t st = -1;
  ASSERT_EQ(local->Write(h, int32_t(new_file.size()), buf.v, &n, &st), S_OK);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(local->Close(h, 0, &st), S_OK);
  ASSERT_EQ(st, 0);
  int32_t h2 = -1;
  EXPECT_EQ(open_write("SES.VGD", &h2, 0, 1, nullptr, local), VGSV_BUSY);
  EXPECT_TRUE(host_exists("SES.#m#"));
  ASSERT_EQ(local->Close(h, 1, &st), S_OK);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(host_read("SES.VGD"), new_file);
  local->Release();
}

// A second process that holds a write session of a drawing between its two
// closes until it is told to end it (a byte, or the end of the pipe). Its
// exit code is the status of its second close; 90 and up: a step before it
// failed. The destructor tells it to end and waits for it, so no test leaves
// it behind.
class SessionChild {
 public:
  SessionChild(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      _exit(run(dir, name, bytes, ready[1], go[0]));
    }
    ::close(ready[1]);
    ::close(go[0]);
    ready_ = ready[0];
    go_ = go[1];
  }
  ~SessionChild() {
    end();
    if (ready_ >= 0) ::close(ready_);
  }
  // True once the child has made its first close.
  bool wait_ready() {
    char c = 0;
    return pid_ > 0 && read(ready_, &c, 1) == 1;
  }
  // Kills the child, which is then told nothing more: a write to the pipe
  // of a child that has gone would end this process with SIGPIPE. (Once
  // SIGKILL is pending the child runs none of its code again, so the pipe's
  // end cannot let it commit.)
  void kill_it() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    if (go_ >= 0) {
      ::close(go_);
      go_ = -1;
    }
  }
  // Tells the child to commit; its exit code (128 + signal when killed).
  int end() {
    if (go_ >= 0) {
      (void)!::write(go_, "g", 1);
      ::close(go_);
      go_ = -1;
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return code_;
  }

 private:
  static int run(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes, int ready,
                 int go) {
    PkObject* obj = nullptr;
    if (pk_create_dwgc(nullptr, &obj) != S_OK || obj->Init() != S_OK) return 90;
    IPkDwgC* d = nullptr;
    if (obj->nd()->QueryInterface(IID_IPkDwgC, reinterpret_cast<void**>(&d)) != S_OK) return 90;
    obj->nd()->Release();
    int32_t h = -1;
    int16_t st = -1;
    BSTR t = nullptr;
    d->OpenWrite(Bstr("HOST"), Bstr(dir), Bstr(name), Bstr("1234567890"), 1, 1, 0, &h, &t, &st);
    SysFreeString(t);
    if (st != 0) return 91;
    Var buf;
    uint8_t* p = nullptr;
    if (!pk_new_bytes(&buf.v, int32_t(bytes.size()), &p)) return 92;
    std::memcpy(p, bytes.data(), bytes.size());
    int32_t n = 0;
    d->Write(h, int32_t(bytes.size()), buf.v, &n, &st);
    if (st != 0) return 92;
    d->Close(h, 0, &st);
    if (st != 0) return 93;
    if (::write(ready, "r", 1) != 1) return 94;
    char c = 0;
    (void)!read(go, &c, 1);
    d->Close(h, 1, &st);
    d->Release();
    return st;
  }

  pid_t pid_ = -1;
  int ready_ = -1;
  int go_ = -1;
  int code_ = -1;
};

// Another process's session keeps its claim between its two closes: a
// writer of the same drawing here is kept waiting (32) and touches nothing,
// and the session's own commit then succeeds.
TEST_F(PkDwgIo, AnotherProcessSessionKeepsItsTemporaryFileBetweenItsCloses) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), new_file = drawing(4, "NEW");
  host_write("SES.VGD", old_file);
  SessionChild child(dir(), "SES.VGD", new_file);
  ASSERT_TRUE(child.wait_ready());
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  int32_t h = -1;
  EXPECT_EQ(open_write("SES.VGD", &h, 0, 1, nullptr, local), VGSV_BUSY);
  EXPECT_EQ(g_slept, 3);
  EXPECT_EQ(host_read("SES.#m#"), new_file);
  EXPECT_EQ(host_read("SES.VGD"), old_file);
  local->Release();
  EXPECT_EQ(child.end(), 0);
  EXPECT_EQ(host_read("SES.VGD"), new_file);
  EXPECT_FALSE(host_exists("SES.#m#"));
  EXPECT_FALSE(host_exists("SES.#l#"));  // the claim goes with the writer
}

// A session whose process died between its closes left a temporary file
// that nobody claims: the next writer removes it at once and saves.
TEST_F(PkDwgIo, AKilledSessionLeavesATemporaryFileThatIsStaleAtOnce) {
  std::vector<uint8_t> old_file = drawing(1, "OLD"), mine = drawing(2, "MINE");
  host_write("SES.VGD", old_file);
  SessionChild child(dir(), "SES.VGD", drawing(4, "DEAD"));
  ASSERT_TRUE(child.wait_ready());
  child.kill_it();
  EXPECT_EQ(child.end(), 128 + SIGKILL);
  ASSERT_TRUE(host_exists("SES.#m#"));
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  int32_t h = -1;
  ASSERT_EQ(open_write("SES.VGD", &h, 0, 1, nullptr, local), 0);
  EXPECT_EQ(g_slept, 0);
  EXPECT_TRUE(host_read("SES.#m#").empty());  // our own, new temporary file
  Var buf;
  make_bytes(buf, mine.data(), mine.size());
  int32_t n = -1;
  int16_t st = -1;
  local->Write(h, int32_t(mine.size()), buf.v, &n, &st);
  EXPECT_EQ(st, 0);
  local->Close(h, 0, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(host_read("SES.VGD"), mine);
  EXPECT_FALSE(host_exists("SES.#l#"));
  local->Release();
}

// Whatever stands at a save's lock file name that is not a plain file (a
// link planted there, a folder) is never followed or used: the save answers
// 31 and says on standard error what is in its way, and it is left as it is.
TEST_F(PkDwgIo, ALinkOrFolderAtTheLockFileNameIsNamedAndLeftAlone) {
  ASSERT_EQ(symlink(host("ELSEWHERE").c_str(), host("LNK.#l#").c_str()), 0);
  ASSERT_EQ(mkdir(host("DIR.#l#").c_str(), 0700), 0);
  struct Case {
    const char* name;
    const char* lock;
    const char* what;
  } cases[] = {{"LNK.VGD", "LNK.#l#", "is a symbolic link"}, {"DIR.VGD", "DIR.#l#", "is a folder"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    int32_t h = -1;
    const int16_t st = open_write(c.name, &h);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(st, VGSV_IOERR);
    EXPECT_NE(said.find(std::string("C:\\WORK\\") + c.lock), std::string::npos) << said;
    EXPECT_NE(said.find(c.what), std::string::npos) << said;
    EXPECT_FALSE(host_exists(std::string(c.name).substr(0, 3) + ".#m#"));
  }
  struct stat st;
  EXPECT_EQ(lstat(host("LNK.#l#").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(host_exists("ELSEWHERE"));
  EXPECT_TRUE(host_exists("DIR.#l#"));
}

// A lock file at a save's companion name held locked by another writer
// keeps the save waiting (32). When it is another user's file, the save
// says on standard error which file it is and whose; a writer of one's own
// is just waited for.
TEST_F(PkDwgIo, AnotherUsersLockFileHeldLockedIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  struct Case {
    const char* name;
    const char* lock;
    uid_t owner;
    const char* said;
  } cases[] = {{"OTH.VGD", "OTH.#l#", vgsupport::kOther,
                "save refused: the lock file C:\\WORK\\OTH.#l# (of user 54322) is locked by another process\n"},
               {"OWN.VGD", "OWN.#l#", geteuid(), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(host(c.lock).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, c.owner, c.owner), 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    g_slept = 0;
    testing::internal::CaptureStderr();
    int32_t h = -1;
    const int16_t st = open_write(c.name, &h, 0, 1, nullptr, local);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said);
    EXPECT_EQ(st, VGSV_BUSY);
    EXPECT_EQ(g_slept, 3);
    EXPECT_FALSE(host_exists(std::string(c.name).substr(0, 3) + ".#m#"));
    struct stat sb;
    EXPECT_EQ(lstat(host(c.lock).c_str(), &sb), 0);
    EXPECT_EQ(sb.st_uid, c.owner);
    close(fd);
  }
  local->Release();
}

// Several processes save one drawing over and over, each save a write
// session with short random pauses between its steps. Each writer, once its
// open has succeeded, finds the drawing as the last commit left it (a count
// of commits kept beside it, changed only by a writer between its open and
// its commit, names the bytes it must hold), and every later step of its
// save succeeds. An open that finds the drawing claimed answers 32 and is
// tried again.
TEST_F(PkDwgIo, WritersOfOneDrawingInSeveralProcessesNeverLoseACommit) {
  constexpr int kWriters = 4, kSaves = 75;
  auto bytes_of = [this](int commit) { return drawing(1 + commit % 3, "SAVE " + std::to_string(commit)); };
  const std::string count_path = host("COUNT");
  auto write_count = [&](int n) { return v3fix::write_file(count_path, std::vector<uint8_t>(size_t(n), 'x')); };
  ASSERT_TRUE(write_count(0));
  host_write("RACE.VGD", bytes_of(0));
  // One writer: 0 when all its saves went through, else the step that failed.
  auto writer = [&](unsigned seed) -> int {
    PkObject* obj = nullptr;
    if (pk_create_dwgc(nullptr, &obj) != S_OK || obj->Init() != S_OK) return 2;
    IPkDwgC* d = nullptr;
    if (obj->nd()->QueryInterface(IID_IPkDwgC, reinterpret_cast<void**>(&d)) != S_OK) return 2;
    obj->nd()->Release();
    auto pause = [&seed] { usleep(rand_r(&seed) % 400); };
    for (int saved = 0; saved < kSaves;) {
      int32_t h = -1;
      int16_t st = -1;
      BSTR t = nullptr;
      d->OpenWrite(Bstr("HOST"), Bstr(dir()), Bstr("RACE.VGD"), Bstr("1234567890"), 1, 1, 0, &h, &t, &st);
      SysFreeString(t);
      if (st == VGSV_BUSY) {
        pause();
        continue;
      }
      if (st != 0) return 3;
      const int commits = int(v3fix::read_file(count_path).size());
      if (host_read("RACE.VGD") != bytes_of(commits)) return 4;
      pause();
      const std::vector<uint8_t> mine = bytes_of(commits + 1);
      Var buf;
      uint8_t* p = nullptr;
      if (!pk_new_bytes(&buf.v, int32_t(mine.size()), &p)) return 5;
      std::memcpy(p, mine.data(), mine.size());
      int32_t n = 0;
      d->Write(h, int32_t(mine.size()), buf.v, &n, &st);
      if (st != 0 || n != int32_t(mine.size())) return 5;
      d->Close(h, 0, &st);
      if (st != 0) return 6;
      if (!write_count(commits + 1)) return 7;
      pause();
      d->Close(h, 1, &st);
      if (st != 0) return 8;
      ++saved;
      pause();
    }
    d->Release();
    return 0;
  };
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(writer(unsigned(getpid())));
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a writer failed at step " << WEXITSTATUS(status);
  }
  const int commits = int(v3fix::read_file(count_path).size());
  EXPECT_EQ(commits, kWriters * kSaves);
  EXPECT_EQ(host_read("RACE.VGD"), bytes_of(commits));
  EXPECT_FALSE(host_exists("RACE.#m#"));
  EXPECT_FALSE(host_exists("RACE.#l#"));
}

TEST_F(PkDwgIo, ATemporaryFileInUseGives32AfterThreeAttempts) {
  int32_t h = -1;
  ASSERT_EQ(open_write("BUSY.VGD", &h), 0);  // holds the temporary file's lock
  IPkDwgC* local = create_local<IPkDwgC>(pk_create_dwgc, IID_IPkDwgC);
  ASSERT_NE(local, nullptr);
  int32_t h2 = -1;
  EXPECT_EQ(open_write("BUSY.VGD", &h2, 0, 1, nullptr, local), VGSV_BUSY);
  EXPECT_EQ(g_slept, 3);
  EXPECT_TRUE(host_exists("BUSY.#m#"));
  local->Release();
  ASSERT_EQ(write(h, drawing(1)), 0);
  EXPECT_EQ(close(h), 0);
}

}  // namespace
