// Environment questions, dynamic libraries, the shared area and child
// processes of the kernel's system services.
#include "fixture.h"
#include "prodinit.h"
#include "sysenv.h"
#include "sysfile.h"
#include "sysmem.h"
#include "test_paths.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

using SysEnv = SysFixture;

TEST_F(SysEnv, ClockDateHostAndVersion) {
  int32_t date[6], yday[6];
  SYS_env_date(0, date);
  const int32_t ms = SYS_env_time();
  SYS_env_date(1, yday);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 24 * 3600 * 1000);
  EXPECT_GE(date[0], 2000);
  EXPECT_GE(date[1], 1);
  EXPECT_LE(date[1], 12);
  EXPECT_GE(yday[1], date[2]);  // day of the year, not the month
  EXPECT_LE(yday[1], 366);
  EXPECT_EQ(yday[2], date[2]);
  if (date[3] == yday[3]) {
    EXPECT_EQ(ms / 3600000, date[3]);
  }

  setenv("COMPUTERNAME", "PC01", 1);
  char host[64];
  std::memset(host, '#', sizeof host);
  EXPECT_EQ(SYS_env_gethost(host), 0);
  EXPECT_STREQ(host, "PC01");
  setenv("COMPUTERNAME", "AVERYLONGCOMPUTERNAME", 1);
  EXPECT_EQ(SYS_env_gethost(host), 0);
  EXPECT_LE(std::strlen(host), 15u);
  unsetenv("COMPUTERNAME");

  int32_t ver = -1, rev = -1;
  const int32_t r = SYS_env_oslevel(&ver, &rev);
  EXPECT_EQ(ver, 0x0105);  // major 5 in the low byte, minor 1 in the high byte
  EXPECT_EQ(r, rev);
  EXPECT_EQ(SYS_env_buttonpd(), 3);
  EXPECT_EQ(SYS_env_isrlog(0), 0);
  EXPECT_EQ(SYS_env_hasfpu(), 1);
  EXPECT_EQ(CFU_init_remote(), 0);
}

TEST_F(SysEnv, DynamicLibraries) {
  HMODULE dll = SYS_mem_load((VG_BIN_DIR + "/libvgplatform.so").c_str());
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(SYS_mem_error(), 0);
  EXPECT_NE(SYS_mem_symfind(dll, "GetACP"), nullptr);
  EXPECT_EQ(SYS_mem_error(), 0);
  EXPECT_EQ(SYS_mem_symfind(dll, "NoSuchEntry"), nullptr);
  EXPECT_EQ(SYS_mem_error(), -2);
  EXPECT_NE(SYS_mem_unload(dll), 0);

  EXPECT_EQ(SYS_mem_load("C:\\missing\\nothing.dll"), nullptr);
  EXPECT_EQ(SYS_mem_error(), -1);
  EXPECT_EQ(SYS_mem_load(nullptr), nullptr);
  EXPECT_EQ(SYS_mem_error(), -1);
  EXPECT_EQ(SYS_mem_symfind(nullptr, "GetACP"), nullptr);
  EXPECT_EQ(SYS_mem_error(), -2);
}

// The steps of SharedAreaAndInstanceMark, from a process that has not made
// the shared area yet.
static void shared_area_steps() {
  SMEM* probe = reinterpret_cast<SMEM*>(1);
  int32_t iret = -1;
  // No instance runs: option 2 and other options map nothing.
  EXPECT_EQ(SYS_mem_openSMem(&probe, 2, 64, &iret), nullptr);
  EXPECT_EQ(probe, nullptr);
  EXPECT_EQ(iret, 0);
  EXPECT_EQ(SYS_mem_openSMem(&probe, 0, 64, &iret), nullptr);
  EXPECT_EQ(iret, 0);

  // Option 1 starts an instance and creates the area, mutex held.
  SMEM* first = nullptr;
  char* area = static_cast<char*>(SYS_mem_openSMem(&first, 1, 64, &iret));
  ASSERT_NE(area, nullptr);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(iret, 2);
  EXPECT_EQ(first->option, 1);
  EXPECT_NE(first->hSemExec, nullptr);
  std::strcpy(area, "hello");
  EXPECT_EQ(SYS_mem_releaseSMem(first), 0);

  // Now an instance runs: option 2 says so, option 0 opens the same area.
  EXPECT_EQ(SYS_mem_openSMem(&probe, 2, 64, &iret), nullptr);
  EXPECT_EQ(iret, 1);
  SMEM* second = nullptr;
  char* again = static_cast<char*>(SYS_mem_openSMem(&second, 0, 64, &iret));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(iret, 1);
  EXPECT_EQ(second->hSemExec, nullptr);
  EXPECT_STREQ(again, "hello");
  EXPECT_EQ(SYS_mem_releaseSMem(second), 0);
  EXPECT_EQ(SYS_mem_waitSMem(second), 0);
  EXPECT_EQ(SYS_mem_closeSMem(second), 0);

  // Closing the starting handle ends the instance.
  EXPECT_EQ(SYS_mem_closeSMem(first), 0);
  EXPECT_EQ(SYS_mem_openSMem(&probe, 2, 64, &iret), nullptr);
  EXPECT_EQ(iret, 0);

  EXPECT_EQ(SYS_mem_waitSMem(nullptr), 1);
  EXPECT_EQ(SYS_mem_releaseSMem(nullptr), 1);
  EXPECT_EQ(SYS_mem_closeSMem(nullptr), 1);
}

// The area stays mapped until the process ends, so the steps run in a child
// of their own, which starts without it (also when the test runs again in
// one process); the child's failures are printed by the child.
TEST_F(SysEnv, SharedAreaAndInstanceMark) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    shared_area_steps();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the steps failed in the child (above)";
}

TEST_F(SysEnv, InvokeQuotesArgumentsForTheCommandLine) {
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"),
                  const_cast<char*>("printf '%s|' \"$@\" > args.txt; exit 3"), const_cast<char*>("sh"),
                  const_cast<char*>("a b"), const_cast<char*>("x\"y"), const_cast<char*>("plain"), nullptr};
  const intptr_t h = SYS_proc_invoke("/bin/sh", argv);
  ASSERT_NE(h, -1);
  EXPECT_EQ(nPID, 1);
  EXPECT_EQ(PID[0], h);
  EXPECT_EQ(SYS_proc_wait(), 3);
  EXPECT_EQ(nPID, 0);
  EXPECT_EQ(PID[0], -1);
  EXPECT_EQ(read_bytes("C:\\args.txt"), "a b|x\"y|plain|");

  // A program that cannot be started: -1 with fileError left 0.
  char* none[] = {const_cast<char*>("none"), nullptr};
  EXPECT_EQ(SYS_proc_invoke("C:\\no\\such\\program.exe", none), -1);
  EXPECT_EQ(SYS_file_error(), 0);
  EXPECT_EQ(nPID, 0);
  EXPECT_EQ(SYS_proc_invoke2("/bin/sh", nullptr), -1);
  EXPECT_EQ(SYS_file_error(), -5);
}

TEST_F(SysEnv, ProcessTableFillsAndWaitsEmptyIt) {
  EXPECT_EQ(SYS_proc_wait(), -999);  // empty table
  for (int32_t i = 0; i < SYS_PROC_MAX; ++i) ASSERT_NE(SYS_proc_system("sh -c \"exit 5\""), -1) << i;
  EXPECT_EQ(nPID, 30);
  EXPECT_EQ(SYS_proc_system("sh -c \"exit 5\""), -1);
  EXPECT_EQ(SYS_file_error(), -5);
  char* argv[] = {const_cast<char*>("sh"), nullptr};
  EXPECT_EQ(SYS_proc_invoke("/bin/sh", argv), -1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_proc_system_wait("sh -c \"exit 9\""), -1);
  EXPECT_EQ(SYS_file_error(), -5);
  EXPECT_EQ(SYS_proc_wait(), 5);
  EXPECT_EQ(nPID, 0);
  for (intptr_t slot : PID) EXPECT_EQ(slot, -1);

  // Unrecorded starts do not count.
  const intptr_t free_running = SYS_proc_system2("sh -c \"exit 0\"");
  EXPECT_NE(free_running, -1);
  EXPECT_EQ(nPID, 0);
  EXPECT_EQ(SYS_proc_system_wait("sh -c \"exit 9\""), 9);
  EXPECT_EQ(SYS_proc_system_wait("C:\\no\\such.exe"), -1);
}

TEST_F(SysEnv, OneWaitTakesProcessesOneByOne) {
  const intptr_t slow = SYS_proc_system("sh -c \"sleep 0.5; exit 4\"");
  const intptr_t fast = SYS_proc_system("sh -c \"exit 2\"");
  ASSERT_NE(slow, -1);
  ASSERT_NE(fast, -1);
  intptr_t pid = 0;
  EXPECT_EQ(SYS_proc_1wait(&pid), 2);
  EXPECT_EQ(pid, fast);
  EXPECT_EQ(nPID, 1);
  EXPECT_EQ(PID[0], slow);
  EXPECT_EQ(PID[1], -1);
  EXPECT_EQ(SYS_proc_1wait(&pid), 4);
  EXPECT_EQ(pid, slow);
  EXPECT_EQ(nPID, 0);
  EXPECT_EQ(SYS_proc_1wait(&pid), -999);
}
