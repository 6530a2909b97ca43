/*
 * Runs the store's file calls against real files in the fresh home that StoreEnv builds for each
 * test. Most calls here answer -1 and leave the reason in a shared last error, which the tests
 * read before the next call can change it; the lock-file, work-file-name and C_win calls return
 * the status itself. Waiting goes through a replaceable sleep, so count_sleep can count long waits
 * without spending the time. Paths on drive C lead to the drive_c folder under the home, so a file
 * planted by its host path is found through the drive.
 */
#include "srvfile.h"
#include "srvtime.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include "win/files.h"
#include <csignal>
#include <algorithm>
#include <cstring>
#include <sys/resource.h>
#include <vector>

using FileServices = StoreEnv;

TEST_F(FileServices, OpenSetsAndClearsTheLastError) {
  EXPECT_EQ(S_srv_open(path("missing").c_str(), VGSV_O_RDONLY, 0), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
  // A successful open resets the last error to 0, so the VGSV_NOTFOUND left by the failed open
  // above must be gone afterwards.
  int32_t fd = S_srv_open(path("new").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(S_srv_GetLastErrNum(), 0);
  EXPECT_EQ(S_srv_write(fd, "hello", 5), 5);
  // Reading from offset 1 of the five bytes leaves 4, although 8 are asked for. The zero-filled
  // buffer supplies the terminator for the comparison.
  EXPECT_EQ(S_srv_lseek(fd, 1, 0), 1);
  char b[8] = {0};
  EXPECT_EQ(S_srv_read(fd, b, 8), 4);
  EXPECT_STREQ(b, "ello");
  EXPECT_EQ(S_srv_close(fd), 0);
  // Descriptor 0 is refused like a negative one, which is why opens in these tests are checked
  // with "greater than 0" and not "at least 0".
  EXPECT_EQ(S_srv_close(0), -1);
  EXPECT_EQ(S_srv_close(-3), -1);
  EXPECT_EQ(S_srv_open(path("nodir/x").c_str(), VGSV_O_RDONLY, 0), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
}

TEST_F(FileServices, LargeWritesGoOutInPieces) {
  std::vector<uint8_t> data(1200000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  int32_t fd = S_srv_open(path("big").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(S_srv_write(fd, data.data(), int32_t(data.size())), 1200000);
  S_srv_close(fd);
  EXPECT_EQ(v3fix::read_file(path("big")), data);

  // A file-size limit of 600000 bytes makes the second piece short: the
  // result counts only what was written and the third piece is not tried.
  signal(SIGXFSZ, SIG_IGN);
  // The limit holds for the whole process, so the old value is kept to be restored at the end.
  // With SIGXFSZ ignored, a write past the limit fails with an error; by default the signal would
  // end the process.
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit lim = {600000, was.rlim_max};  // the hard limit stays, so the limit can be put back
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  fd = S_srv_open(path("short").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  ASSERT_GT(fd, 0);
  EXPECT_EQ(S_srv_write(fd, data.data(), int32_t(data.size())), 600000);
  S_srv_close(fd);
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
}

// Two descriptors of one file in the same process must exclude each other. Descriptor b stays at
// offset 0 while a locks from offset 10, and b still sees the lock.
TEST_F(FileServices, ByteRangeLocks) {
  std::string p = path("locked");
  v3fix::write_file(p, std::vector<uint8_t>(100, 1));
  int32_t a = S_srv_open(p.c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
  int32_t b = S_srv_open(p.c_str(), VGSV_O_RDWR | VGSV_O_BINARY, 0);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // The starting value -9 is neither "free" (0) nor "locked" (1), so a check that forgot to store
  // its answer would show. The return value tells only whether the check itself worked.
  int32_t result = -9;
  EXPECT_EQ(S_srv_chklock(b, &result), 0);
  EXPECT_EQ(result, 0);  // free, and left unlocked
  EXPECT_EQ(S_srv_lseek(a, 10, 0), 10);
  EXPECT_EQ(S_srv_setlock(a), 0);
  EXPECT_EQ(S_srv_lseek(a, 0, 1), 10);  // position kept
  EXPECT_EQ(S_srv_chklock(b, &result), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(S_srv_chklock(b, &result), 0);
  EXPECT_EQ(result, 1);  // the holder's lock stays in place
  // A lock that is already held is refused at once with -1; the call does not wait for the holder.
  EXPECT_EQ(S_srv_setlock(b), -1);
  // Growing the file does not stop the holder from releasing its range.
  S_srv_lseek(a, 0, 2);
  // The append moves a from offset 100 to 104, so the unlock below has to work from a position
  // other than the 10 at which the lock was taken.
  EXPECT_EQ(S_srv_write(a, "more", 4), 4);
  EXPECT_EQ(S_srv_unlock(a), 0);
  EXPECT_EQ(S_srv_setlock(b), 0);
  S_srv_close(b);  // closing releases the whole-file lock
  EXPECT_EQ(S_srv_chklock(a, &result), 0);
  EXPECT_EQ(result, 0);
  S_srv_close(a);
}

namespace {
int g_sleeps = 0;
// Takes the place of the real sleep: it returns at once, counts the call and checks that each wait
// is 0.2 seconds.
void count_sleep(uint32_t us) {
  EXPECT_EQ(us, 200000u);
  ++g_sleeps;
}
}  // namespace

TEST_F(FileServices, StaleLockFileIsRemovedAtTheEleventhAttempt) {
  std::string lk = path("drawing.lck");
  v3fix::write_file(lk, {});
  g_sleeps = 0;
  // Both times are set 70 seconds back, which is old enough for the lock file to count as
  // abandoned.
  TAG_VGSV_UTIMBUF old = {storeutil_now() - 70, storeutil_now() - 70};
  ASSERT_EQ(S_srv_utime(lk.c_str(), &old), 0);
  storeutil_set_sleep(count_sleep);
  EXPECT_EQ(S_srv_file_lock(lk.c_str()), 0);
  // Ten waits lie between eleven attempts: 10 x 0.2 s = 2 s.
  EXPECT_EQ(g_sleeps, 10);  // about 2 seconds into the wait
  // The lock is the existence of the file: after locking it is there again, and unlocking deletes
  // it.
  EXPECT_EQ(S_srv_access(lk.c_str(), 0), 0);
  EXPECT_EQ(S_srv_file_unlock(lk.c_str()), 0);
  EXPECT_EQ(S_srv_access(lk.c_str(), 0), -1);
  storeutil_set_sleep(nullptr);
}

TEST_F(FileServices, LockFileWaitThatGivesUpReportsBusy) {
  std::string lk = path("held.lck");
  v3fix::write_file(lk, {});  // fresh: not stale
  g_sleeps = 0;
  storeutil_set_sleep(count_sleep);
  EXPECT_EQ(S_srv_file_lock(lk.c_str()), VGSV_BUSY);
  // 599 waits of 0.2 s are 119.8 s, so with a real sleep this test would take about two minutes.
  EXPECT_EQ(g_sleeps, 599);
  EXPECT_EQ(S_srv_file_lock(path("nodir/x.lck").c_str()), VGSV_NODIR);  // no wait for other failures
  EXPECT_EQ(g_sleeps, 599);
  storeutil_set_sleep(nullptr);
}

TEST_F(FileServices, AtMostFiveMappings) {
  std::string p = path("mapped");
  v3fix::write_file(p, {'a', 'b', 'c'});
  void* views[5];
  // The loop variable is a reference to the array's own element, so each address is kept for the
  // unmapping below.
  for (void*& v : views) {
    v = S_srv_mapopen(nullptr, 3, 0, p.c_str(), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::memcmp(v, "abc", 3), 0);
  }
  // With five views held, a sixth gets a null pointer and VGSV_IOERR, although the file itself is
  // fine.
  EXPECT_EQ(S_srv_mapopen(nullptr, 3, 0, p.c_str(), 0), nullptr);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_IOERR);
  EXPECT_EQ(S_srv_munmap(views[2], 3), 0);
  // A view can be given back once; the same address is unknown the second time.
  EXPECT_EQ(S_srv_munmap(views[2], 3), -1);
  for (int i : {0, 1, 3, 4}) EXPECT_EQ(S_srv_munmap(views[i], 3), 0);
  void* rw = nullptr;
  // The 7 shows that the call stores a handle of its own. The value it stores is 0, and that is
  // what the closing call is given.
  int32_t h = 7;
  ASSERT_EQ(S_srv_mapbgnbypath(0x2, 3, p.c_str(), &rw, &h), 0);
  EXPECT_EQ(h, 0);
  // The byte is changed only through the view, so finding it in the file afterwards shows that the
  // mapping is written back.
  static_cast<char*>(rw)[0] = 'X';
  EXPECT_EQ(S_srv_mapendbypath(rw, 3, 0), 0);
  EXPECT_EQ(v3fix::read_file(p), (std::vector<uint8_t>{'X', 'b', 'c'}));
}

TEST_F(FileServices, WorkFileNamesTakeTheFirstFreeNumber) {
  ASSERT_EQ(S_srv_mkdir("C:\\WORK", 0), 0);
  std::string host = home_ + "/drive_c/WORK/";
  // Numbers 0000 and 0001 are taken beforehand through the host path, which leaves 0002 as the
  // first free one.
  v3fix::write_file(host + "vgsv0000.cmp", {});
  v3fix::write_file(host + "VGSV0001.CMP", {});  // names under a drive meet without regard to case
  char name[300];
  ASSERT_EQ(S_utl_getwrkfname("C:\\WORK", "vgsv????.cmp", name), 0);
  EXPECT_STREQ(name, "vgsv0002.cmp");
  // The call also creates the file, empty. Since read_file gives an empty result for a missing
  // file too, it is the access check below that shows the file exists.
  EXPECT_EQ(v3fix::read_file(host + "vgsv0002.cmp").size(), 0u);
  EXPECT_EQ(S_srv_access("C:\\WORK\\VGSV0002.CMP", 0), 0);
  // A pattern without question marks gets the four digits appended.
  ASSERT_EQ(S_utl_getwrkfname(dir_.c_str(), "plain", name), 0);
  EXPECT_STREQ(name, "plain0000");
  EXPECT_EQ(S_utl_getwrkfname(path("nodir").c_str(), "x????", name), VGSV_NODIR);
  char full[600];
  // Two question marks still become four digits, so the result can be longer than the pattern.
  ASSERT_EQ(S_utl_getwrkfpath("tmp??.wrk", full, sizeof full), 0);
  EXPECT_NE(std::strstr(full, "tmp0000.wrk"), nullptr);
}

// The name goes into the caller's buffer up to its zero byte and no
// further: a 16-byte buffer is enough for "vgsv0000.cmp".
TEST_F(FileServices, AWorkFileNameIsWrittenOnlyWithinTheName) {
  // The two char arrays lie next to each other without padding, so a write past name lands in
  // after, where it can be seen.
  struct {
    char name[16];
    char after[300];
  } buf;
  std::memset(&buf, 0x5A, sizeof buf);
  ASSERT_EQ(S_utl_getwrkfname(dir_.c_str(), "vgsv????.cmp", buf.name), 0);
  EXPECT_STREQ(buf.name, "vgsv0000.cmp");
  // The name has 12 characters and its terminator is byte 12, so bytes 13 to 15 must still hold
  // the fill value.
  EXPECT_EQ(std::count(buf.name + 13, buf.name + 16, 0x5A), 3);
  EXPECT_EQ(std::count(buf.after, buf.after + sizeof buf.after, 0x5A), long(sizeof buf.after));
}

TEST_F(FileServices, FreeSpaceIsCappedAt2GiB) {
  setenv("VG_DRIVE_C_FREE", "10000000000", 1);
  // The result is a signed 32-bit number, so 10000000000 bytes are reported as its largest value
  // and do not wrap.
  EXPECT_EQ(S_srv_get_ffreespc("C:\\"), 2147483647);
  uint32_t al = 0, ah = 0, tl = 0, th = 0, fl = 0, fh = 0;
  ASSERT_EQ(S_srv_get_diskfreespace("C:\\", &al, &ah, &tl, &th, &fl, &fh), 0);
  // The full amount comes in two halves: 2 x 4294967296 + 1410065408 = 10000000000.
  EXPECT_EQ((uint64_t(ah) << 32) | al, 10000000000ull);
  setenv("VG_DRIVE_C_FREE", "1048576", 1);
  EXPECT_EQ(S_srv_get_ffreespc("C:\\ANY\\PATH"), 1048576);
  TAG_VGSV_STATFS fs;
  ASSERT_EQ(S_srv_statfs("C:\\", &fs), 0);
  // The block count is widened before multiplying so that the product is formed in 64 bits.
  EXPECT_EQ(int64_t(fs.f_bfree) * fs.f_bsize, 1048576);
}

// A native folder is asked as it is written ("/" ends it, never "\"), with
// or without its own trailing slash; a drive folder by its drive's root.
// A folder that is not there has no free space to tell.
TEST_F(FileServices, FreeSpaceOfNativeAndDriveFolders) {
  setenv("VG_DRIVE_C_FREE", "1048576", 1);
  struct Case {
    std::string path;
    bool known;
  };
  // Nothing here creates C:\WORK, yet its free space is known, because the answer comes from the
  // root of the drive.
  const Case cases[] = {{dir_, true},           {dir_ + "/", true},           {"C:\\WORK", true},
                        {"C:\\WORK\\", true},    {dir_ + "/missing", false},   {dir_ + "/missing/", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int32_t free_bytes = S_srv_get_ffreespc(c.path.c_str());
    if (!c.known) {
      EXPECT_EQ(free_bytes, -1);
    } else if (c.path[0] == 'C') {
      EXPECT_EQ(free_bytes, 1048576);
    } else {
      // The amount on the host's own disk varies, so only a non-negative answer can be expected.
      EXPECT_GE(free_bytes, 0);
    }
  }
}

TEST_F(FileServices, StatModesAndTimes) {
  std::string d = path("rodir");
  ASSERT_EQ(S_srv_mkdir(d.c_str(), 0), 0);
  ASSERT_TRUE(SetFileAttributesA(d.c_str(), FILE_ATTRIBUTE_READONLY));
  TAG_VGSV_STAT st;
  ASSERT_EQ(S_srv_stat(d.c_str(), &st), 0);
  // The mode is made up of the directory bit, search permission and read permission for all; the
  // read-only attribute takes away the write bits (0222).
  EXPECT_EQ(st.st_mode, 0x4000u + 0111u + 0444u);
  std::string f = path("file");
  v3fix::write_file(f, std::vector<uint8_t>(123, 0));
  // The access time comes first and the modification time second. The attribute change that
  // follows must leave both as they are.
  TAG_VGSV_UTIMBUF t = {1000000000, 1100000000};
  ASSERT_EQ(S_srv_utime(f.c_str(), &t), 0);
  ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_EQ(S_srv_stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, 0x8000u + 0666u);
  EXPECT_EQ(st.st_size, 123);
  EXPECT_EQ(st.stmtime, 1100000000);
  EXPECT_EQ(st.statime, 1000000000);
  EXPECT_EQ(S_srv_stat(path("none").c_str(), &st), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
  int32_t fd = S_srv_open(f.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  ASSERT_EQ(S_srv_fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 123);
  S_srv_close(fd);
}

// A missing folder gives VGSV_NODIR for mkdir and rmdir, while a missing file gives VGSV_NOTFOUND
// for rename, remove and chmod.
TEST_F(FileServices, DirectoryAndNameStatuses) {
  std::string d = path("d");
  EXPECT_EQ(S_srv_mkdir(path("no/d").c_str(), 0), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NODIR);
  EXPECT_EQ(S_srv_mkdir(d.c_str(), 0), 0);
  EXPECT_EQ(S_srv_mkdir(d.c_str(), 0), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_EXISTS);
  v3fix::write_file(d + "/f", {1});
  EXPECT_EQ(S_srv_rmdir(d.c_str()), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_EXISTS);  // not empty
  EXPECT_EQ(S_srv_rmdir(path("gone").c_str()), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NODIR);
  EXPECT_EQ(S_srv_rename(path("gone").c_str(), path("x").c_str()), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
  EXPECT_EQ(S_srv_rename((d + "/f").c_str(), path("g").c_str()), 0);
  // 77 is planted as a marker: unlike a successful open, a successful remove must not reset it.
  S_srv_SetErrNum(77);
  EXPECT_EQ(S_srv_remove(path("g").c_str()), 0);
  EXPECT_EQ(S_srv_GetLastErrNum(), 77);  // success leaves the last error
  EXPECT_EQ(S_srv_remove(path("g").c_str()), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
  EXPECT_EQ(S_srv_chmod(path("g").c_str(), 0600), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_NOTFOUND);
  // Changing the owner succeeds for arbitrary ids, and the user and group queries below are
  // expected to give fixed numbers.
  EXPECT_EQ(S_srv_chown(d.c_str(), 5, 5), 0);
  EXPECT_EQ(S_srv_getuid(), 1);
  EXPECT_EQ(S_srv_getpgrp(), 12345);
}

// A path that starts with two backslashes needs both a server and a share name, each not empty. A
// drive path is not a network path and so is not malformed.
TEST(FileServicesUnc, MalformedNetworkPaths) {
  struct Case {
    const char* p;
    int32_t bad;
  } cases[] = {{"\\\\server\\share", 0}, {"\\\\", 1},          {"\\\\server", 1}, {"\\\\server\\", 1},
               {"\\\\server\\\\share", 1}, {"C:\\a\\b", 0}, {"\\\\s\\x\\y", 0}};
  for (const Case& c : cases) EXPECT_EQ(IsBadUNC(c.p), c.bad) << c.p;
  EXPECT_EQ(S_srv_access("\\\\server", 0), -1);
  EXPECT_EQ(S_srv_GetLastErrNum(), VGSV_IOERR);
}

TEST_F(FileServices, PlatformHandleIo) {
  std::string p = path("h.bin");
  void* h = nullptr;
  // A missing folder and a missing file in an existing folder are told apart by the status.
  EXPECT_EQ(C_winopen(path("none/x").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0, 0, 0, &h), VGSV_NODIR);
  EXPECT_EQ(C_winopen(path("none").c_str(), GENERIC_READ, 0, OPEN_EXISTING, 0, 0, 0, &h), VGSV_NOTFOUND);
  ASSERT_EQ(C_winopen(p.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_ALWAYS, 0, 0,
                      0, &h),
            0);
  std::vector<uint8_t> data(600000, 3);
  uint32_t n = 0;
  EXPECT_EQ(C_winwrite(h, data.data(), uint32_t(data.size()), &n), 0);
  EXPECT_EQ(n, 600000u);
  uint32_t pos = 9;
  EXPECT_EQ(C_winseek(h, 10, FILE_BEGIN, &pos), 0);
  EXPECT_EQ(pos, 10u);
  uint8_t b[4];
  EXPECT_EQ(C_winread(h, b, 4, &n), 0);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(C_winclose(h, 0), 0);
  // With the lock switch the whole file is locked: a second locking open is busy.
  void* a = nullptr;
  void* c = nullptr;
  ASSERT_EQ(C_winopen(p.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0, 1, &a), 0);
  EXPECT_EQ(C_winopen(p.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0, 1, &c), VGSV_BUSY);
  EXPECT_EQ(c, nullptr);
  // The close is given the same lock switch as the open that took the lock.
  EXPECT_EQ(C_winclose(a, 1), 0);
  EXPECT_EQ(C_winclose(nullptr, 0), VGSV_BADARG);
}

TEST_F(FileServices, TemporaryDirectoryFollowsTheSystemVolume) {
  // The folder is fixed when it is first asked for, so the variable has to be set before that.
  setenv("DEV_VGVOL", "D", 1);
  char dir[256];
  S_srv_get_tmpdir(dir);
  EXPECT_STREQ(dir, "D:\\VGRAPH");
  unsetenv("DEV_VGVOL");
  S_srv_get_tmpdir(dir);
  EXPECT_STREQ(dir, "D:\\VGRAPH");  // fixed for the process
}
