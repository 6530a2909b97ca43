/*
 * Exercises a descriptor write that can read its data back and compare it, and a second routine
 * that puts a whole buffer into a named file. Both are driven through success and forced failure,
 * with return value and status checked together. The verify switch sticks once read, so the tests
 * that expect it off and on need separate processes.
 */
#include "srvcrc.h"
#include "srvfile.h"
#include "vgsvstat.h"
#include "storeutil_env.h"
#include "v3fixture.h"
#include <csignal>
#include <sys/resource.h>
#include <vector>

using VerifiedWrites = StoreEnv;

TEST_F(VerifiedWrites, WithoutVerifyEveryFullWriteReports50) {
  EXPECT_EQ(S_utl_IsWriteVerify(), 0);
  int32_t fd = S_srv_open(path("f").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  int16_t st = -1;
  EXPECT_EQ(S_utl_WriteAndVerify(fd, "abc", 3, &st), 3);
  EXPECT_EQ(st, VGSV_NOCOMPRESS);
  S_srv_close(fd);
  int32_t ro = S_srv_open(path("f").c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  EXPECT_EQ(S_utl_WriteAndVerify(ro, "abc", 3, &st), -1);
  EXPECT_EQ(st, VGSV_IOERR);
  S_srv_close(ro);
}

TEST_F(VerifiedWrites, VerifyReadsBackAndComparesChecksums) {
  setenv("DEV_VERIFY", "yes", 1);
  EXPECT_EQ(S_utl_IsWriteVerify(), 1);
  unsetenv("DEV_VERIFY");
  EXPECT_EQ(S_utl_IsWriteVerify(), 1);  // read once per process
  int32_t fd = S_srv_open(path("f").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  int16_t st = -1;
  // Status 0 marks a write that was read back and matched; the same full write without
  // verification gives VGSV_NOCOMPRESS instead.
  EXPECT_EQ(S_utl_WriteAndVerify(fd, "abcdef", 6, &st), 6);
  EXPECT_EQ(st, 0);
  S_srv_close(fd);
  // A text-mode file reads back fewer bytes than it wrote (CR LF): a failure.
  int32_t text = S_srv_open(path("t").c_str(), VGSV_O_RDWR | VGSV_O_CREAT | VGSV_O_TEXT, 0600);
  EXPECT_EQ(S_utl_WriteAndVerify(text, "a\nbc", 4, &st), -1);
  EXPECT_EQ(st, VGSV_IOERR);
  S_srv_close(text);
  // Write-only: the read-back fails.
  int32_t wo = S_srv_open(path("w").c_str(), VGSV_O_WRONLY | VGSV_O_CREAT | VGSV_O_BINARY, 0600);
  EXPECT_EQ(S_utl_WriteAndVerify(wo, "abc", 3, &st), -1);
  EXPECT_EQ(st, VGSV_IOERR);
  S_srv_close(wo);
}

TEST_F(VerifiedWrites, MemoryToFile) {
  std::vector<uint8_t> data(40000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
  EXPECT_EQ(S_utl_mem2file(data.data(), 40000, path("m").c_str()), 0);
  EXPECT_EQ(v3fix::read_file(path("m")), data);
  EXPECT_EQ(S_utl_mem2file(data.data(), 10, path("nodir/m").c_str()), VGSV_NOTFOUND);
  // Going past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. Ignored, it lets
  // the write come up short, here at 20000 of 40000 bytes, and the routine has to report that as
  // VGSV_IOERR.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit was {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
  struct rlimit lim = {20000, was.rlim_max};  // the hard limit stays, so the limit can be put back
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
  EXPECT_EQ(S_utl_mem2file(data.data(), 40000, path("short").c_str()), VGSV_IOERR);
  // Restored at once, because the limit holds for the whole process.
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &was), 0);
}
