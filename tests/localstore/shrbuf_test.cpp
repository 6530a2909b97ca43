// Shared buffers through IPkGfl: the buffer file and its lock record,
// create/occupy/read/write/liberate/destroy, the table limit, argument
// checks, waits under the fake clock, and a buffer held by another process.
#include <spawn.h>
#include <sys/wait.h>

#include "pklio_env.h"
#include "test_paths.h"

// Drives the shared-buffer calls of IPkGfl through an object created inside this program, so that
// the fake clock and sleep decide how long a wait lasts. The fixture's helpers preset the status
// to -1, so a call that leaves it alone can't pass as success. Tests compare that status with the
// buffer's file in the work directory, which ends in TMP while the buffer is free and LCK while it
// is occupied. A handle names a row of a table that outlives the object, which is why the fixture
// empties the table first. The last test runs a separate holder program and keeps step with it
// through two marker files.
extern char** environ;

using namespace pktest;

namespace {

class PkShrBuf : public PkEnv {
 protected:
  void SetUp() override {
    PkEnv::SetUp();
    gfl_ = create_local<IPkGfl>(pk_create_gfl, IID_IPkGfl);
    ASSERT_NE(gfl_, nullptr);
    // Needs gfl_, because the table can be reached only through an object's calls.
    drop_every_buffer();
  }
  // The buffer table is the process's: rows that earlier tests left (their
  // folders are gone, so nothing is held) are let go and taken out, so that
  // each test starts with every row free.
  void drop_every_buffer() {
    // Liberate goes first because an occupied buffer refuses to be destroyed. A free row refuses
    // both calls, so the statuses are dropped.
    for (int16_t h = 0; h < 32; ++h) {
      (void)liberate(h);
      (void)destroy(h, 1);
    }
  }
  void TearDown() override {
    // The object goes before the base class calls CoUninitialize. It is null when SetUp stopped
    // early.
    if (gfl_) gfl_->Release();
    PkEnv::TearDown();
  }
  int16_t create(const std::string& name, int32_t size, int16_t option, int16_t* h, int16_t* result,
                 IPkGfl* g = nullptr) {
    // The owner text is fixed to CLIENT1, so a test that needs a second owner has to call
    // SharebufCreate itself.
    int16_t st = -1;
    (g ? g : gfl_)->SharebufCreate(Bstr("CLIENT1"), Bstr(dir()), Bstr(name), size, option, h, result, &st);
    return st;
  }
  struct Occ {
    // The tests expect mdl 1 for a holder in this process and 0 for one in another process, and
    // mac 1 for a holder on this machine.
    int16_t st = -1, mac = -1, mdl = -1;
    std::vector<int16_t> time;
    uint32_t addr = 0;
    std::string host;
  };
  Occ occupy(int16_t h, int16_t option, int16_t act, int16_t wait, IPkGfl* g = nullptr) {
    Occ o;
    Var t;
    BSTR host = nullptr;
    (g ? g : gfl_)->SharebufOccupy(h, option, act, wait, &o.mac, &o.mdl, &t, &o.addr, &host, &o.st);
    o.time = t.shorts();
    o.host = text_of(host);
    // The string is the caller's to free, and only after its text has been copied.
    SysFreeString(host);
    return o;
  }
  int16_t liberate(int16_t h) {
    int16_t st = -1;
    gfl_->SharebufLiberate(h, &st);
    return st;
  }
  int16_t destroy(int16_t h, int16_t opt) {
    int16_t st = -1;
    gfl_->SharebufDestroy(h, opt, &st);
    return st;
  }
  IPkGfl* gfl_ = nullptr;
};

// The file name is the buffer name in hex: A is 41 and B is 42, giving 4142. Its size is a 56-byte
// lock record plus the 10 bytes asked for, 66 in all.
TEST_F(PkShrBuf, CreateMakesTheFreeFileWithItsLockRecord) {
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("AB", 10, 0, &h, &result), 0);
  EXPECT_EQ(result, 0);
  std::vector<uint8_t> f = host_read("4142.TMP");
  ASSERT_EQ(f.size(), 66u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "LK01");
  // The record stores its own length with the high byte first.
  EXPECT_EQ(f[4] << 24 | f[5] << 16 | f[6] << 8 | f[7], 56);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[40])), "CLIENT1");
  for (size_t i = 56; i < f.size(); ++i) EXPECT_EQ(f[i], 0);
  int16_t h2 = -1;
  EXPECT_EQ(create("AB", 10, 0, &h2, &result), 0);
  // A result of 1 tells that the buffer was already there. The same owner and name get the same
  // row back.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(create("", 10, 0, &h2, &result), VGSV_BADARG);
  EXPECT_EQ(create("ZERO", 0, 0, &h2, &result), VGSV_NOMEM);
  EXPECT_FALSE(host_exists("5A45524F.LCK"));
  EXPECT_FALSE(host_exists("5A45524F.TMP"));
}

TEST_F(PkShrBuf, OccupyReadWriteLiberateDestroy) {
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("AB", 10, 0, &h, &result), 0);
  Var small;
  int32_t got = -1;
  int16_t st = -1;
  gfl_->SharebufRead(h, 0, 4, &small, &got, &st);
  EXPECT_EQ(st, VGSV_NOCOMPRESS);  // not occupied
  Occ o = occupy(h, 0, 1, 0);
  ASSERT_EQ(o.st, 0);
  EXPECT_EQ(o.mdl, 1);
  EXPECT_EQ(o.mac, 1);
  ASSERT_EQ(o.time.size(), 6u);
  EXPECT_TRUE(host_exists("4142.LCK"));
  EXPECT_FALSE(host_exists("4142.TMP"));
  EXPECT_EQ(occupy(h, 0, 1, 0).st, VGSV_REJECTED);  // already ours
  Var all;
  gfl_->SharebufRead(h, 0, 20, &all, &got, &st);
  EXPECT_EQ(st, 0);
  // 20 bytes were asked for, but the count is cut to the 10 the buffer holds.
  EXPECT_EQ(got, 10);
  Var data;
  make_bytes(data, "XYZ", 3);
  int32_t put = -1;
  // Writing 3 bytes at offset 8 ends at 11, so the 10-byte buffer grows by one. The read at 8 then
  // gets 11 - 8 = 3 bytes, and a read at 11 finds nothing.
  gfl_->SharebufWrite(h, 8, 3, data.v, &put, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(put, 3);
  Var tail;
  gfl_->SharebufRead(h, 8, 5, &tail, &got, &st);
  EXPECT_EQ(got, 3);
  std::vector<uint8_t> tb = tail.bytes();
  EXPECT_EQ(std::string(tb.begin(), tb.begin() + 3), "XYZ");
  Var past;
  gfl_->SharebufRead(h, 11, 5, &past, &got, &st);
  EXPECT_EQ(st, VGSV_NOTHING);
  EXPECT_EQ(past.v.vt, VT_EMPTY);
  gfl_->SharebufWrite(h, 0, 4, data.v, &put, &st);
  EXPECT_EQ(st, VGSV_BADARG);  // more bytes than the array holds
  EXPECT_EQ(destroy(h, 0), VGSV_REJECTED);  // still occupied
  EXPECT_EQ(liberate(h), 0);
  EXPECT_TRUE(host_exists("4142.TMP"));
  EXPECT_EQ(liberate(h), VGSV_NOCOMPRESS);
  // Option 1 gives up the row but keeps the file; option 0, used below, deletes the file too.
  EXPECT_EQ(destroy(h, 1), 0);
  EXPECT_TRUE(host_exists("4142.TMP"));
  ASSERT_EQ(create("AB", 10, 0, &h, &result), 0);
  EXPECT_EQ(destroy(h, 0), 0);
  EXPECT_FALSE(host_exists("4142.TMP"));
  EXPECT_EQ(destroy(h, 0), VGSV_REJECTED);
}

TEST_F(PkShrBuf, ArgumentChecksAndTheTableLimit) {
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("AB", 4, 0, &h, &result), 0);
  EXPECT_EQ(occupy(h, 0, 2, 0).st, VGSV_BADARG);
  EXPECT_EQ(occupy(h, 0, 2, 601).st, VGSV_BADARG);
  EXPECT_EQ(occupy(h, 2, 1, 0).st, VGSV_BADARG);
  // Row 31 is inside the table but unused, so it is rejected as a row and not as a bad argument.
  EXPECT_EQ(occupy(31, 0, 1, 0).st, VGSV_REJECTED);
  EXPECT_EQ(destroy(h, 2), VGSV_BADARG);
  // AB holds one row, and these 31 fill the other rows of 32.
  for (int i = 1; i < 32; ++i) ASSERT_EQ(create("B" + std::to_string(i), 1, 0, &h, &result), 0) << i;
  EXPECT_EQ(create("B33", 1, 0, &h, &result), VGSV_REJECTED);
}

TEST_F(PkShrBuf, AHolderInThisProcessIsWaitedForAndCanBeTakenOver) {
  IPkGfl* other = create_local<IPkGfl>(pk_create_gfl, IID_IPkGfl);
  ASSERT_NE(other, nullptr);
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("AB", 4, 0, &h, &result), 0);
  ASSERT_EQ(occupy(h, 0, 1, 0).st, 0);
  // A second table row for the same buffer (another owner text).
  int16_t h2 = -1, st = -1;
  other->SharebufCreate(Bstr("CLIENT2"), Bstr(dir()), Bstr("AB"), 4, 0, &h2, &result, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(h2, h);
  Occ once = occupy(h2, 0, 1, 0);
  EXPECT_EQ(once.st, VGSV_BUSY);
  EXPECT_EQ(once.mdl, 1);
  EXPECT_EQ(g_slept, 0);
  Occ waited = occupy(h2, 0, 2, 3);
  EXPECT_EQ(waited.st, VGSV_BUSY);
  // Only the second attempt slept: act 1 tries once, while act 2 used up its 3 seconds.
  EXPECT_EQ(g_slept, 3);
  // Option 1 obtains the buffer although the first row never liberated it.
  Occ taken = occupy(h2, 1, 2, 2);
  EXPECT_EQ(taken.st, 0);
  other->Release();
}

TEST_F(PkShrBuf, ExpiredRowsAreDroppedAfterTwelveHours) {
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("OLD", 4, 0, &h, &result), 0);
  ASSERT_EQ(occupy(h, 0, 1, 0).st, 0);
  // Twelve hours are 43200 seconds, so this is one second past the limit.
  g_now += 43201;
  int16_t h2 = -1;
  ASSERT_EQ(create("NEW", 4, 0, &h2, &result), 0);  // a registration drops expired rows
  EXPECT_FALSE(host_exists("4F4C44.LCK"));
  EXPECT_FALSE(host_exists("4F4C44.TMP"));  // liberated, then destroyed with its file
  EXPECT_EQ(h2, h);  // the dropped row is free again
  EXPECT_EQ(liberate(h2), VGSV_NOCOMPRESS);
}

TEST_F(PkShrBuf, ABufferHeldByAnotherProcessIsSeenAsHeld) {
  std::string held = home_ + "/held", release = home_ + "/release";
  std::string exe = std::string(VG_BIN_DIR) + "/pklio_shrholder";
  std::string d = dir();
  const char* argv[] = {exe.c_str(), d.c_str(), "AB", held.c_str(), release.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  struct stat sb;
  // Real time, not the fake clock: at most 3000 pauses of 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && stat(held.c_str(), &sb) != 0; ++i) usleep(10000);
  ASSERT_EQ(stat(held.c_str(), &sb), 0) << "holder did not start";
  int16_t h = -1, result = -1;
  ASSERT_EQ(create("AB", 10, 0, &h, &result), 0);
  EXPECT_EQ(result, 1);
  Occ o = occupy(h, 0, 1, 0);
  EXPECT_EQ(o.st, VGSV_BUSY);
  EXPECT_EQ(o.mdl, 0);  // another process
  EXPECT_EQ(o.mac, 1);  // on this machine
  char name[16];
  uint32_t addr = 0;
  pk_local_host(name, &addr);
  EXPECT_EQ(o.host, name);
  EXPECT_EQ(o.time.size(), 6u);
  // The file's existence is the signal. It must come before waitpid, or the holder would sit out
  // its own 30-second loop.
  FILE* f = std::fopen(release.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // The holder exits with 0 only if its liberate succeeded.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(occupy(h, 0, 1, 0).st, 0);
  EXPECT_EQ(liberate(h), 0);
}

}  // namespace
