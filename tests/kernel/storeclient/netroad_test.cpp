// The connect switch, the loading of the network library from VGSVPATH only,
// and the argument conversions of the network road (against the stand-in
// library built beside these tests).
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "storeclient/comclnt.h"
#include "sc_env.h"
#include "storeclient.h"
#include "vgsvstat.h"
#include "win/loader.h"
#include "test_paths.h"

namespace {

struct FakeState {
  int32_t commstartup_calls;
  int32_t prodinit_calls;
  int32_t last_op;
  int32_t last_handle;
  int32_t calls;
};
// The state is looked up by name in the module that TCPHMD holds, so it can be reached only after
// a load. Without the entry the result is null, which the first test checks before it reads any
// field.
FakeState* fake() {
  auto fn = reinterpret_cast<FakeState* (*)()>(GetProcAddress(static_cast<HMODULE>(TCPHMD), "fake_state"));
  return fn ? fn() : nullptr;
}

// The fixture builds on ScEnv, not on the ScLocalEnv of the local tests: here each test chooses
// its road itself through C_dwg_socket.
class NetRoad : public ScEnv {};

}  // namespace

TEST_F(NetRoad, ServerConnectWithoutLibraryGives2AndTriesAgain) {
  // A failed load leaves both flags at 0. The next request therefore tries again and succeeds once
  // the library can be found, with no restart of the process.
  EXPECT_EQ(C_dwg_socket(1), 2);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 0);
  EXPECT_EQ(SOCKETINIT_FLAG, 0);
  use_fake_network();
  EXPECT_EQ(C_dwg_socket(1), 0);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 1);
  EXPECT_EQ(SOCKETINIT_FLAG, 1);
  EXPECT_EQ(lConnectType, 1);
  ASSERT_NE(fake(), nullptr);
  EXPECT_EQ(fake()->commstartup_calls, 1);
  EXPECT_EQ(fake()->prodinit_calls, 1);
  // Once started, a second server connect changes nothing.
  EXPECT_EQ(C_dwg_socket(1), 0);
  EXPECT_EQ(fake()->commstartup_calls, 1);
}

TEST_F(NetRoad, RefusedStartupGives60AndIsRetried) {
  use_fake_network();
  setenv("FAKE_VGTCP_REFUSE", "3", 1);
  EXPECT_EQ(C_dwg_socket(1), 60);
  EXPECT_EQ(SOCKETINIT_FLAG, 0);
  unsetenv("FAKE_VGTCP_REFUSE");
  EXPECT_EQ(C_dwg_socket(1), 0);
  EXPECT_EQ(SOCKETINIT_FLAG, 1);
  // The refused start-up counts as well: one refused and one accepted call make 2.
  EXPECT_EQ(fake()->commstartup_calls, 2);
}

TEST_F(NetRoad, NoUseVgServerTurnsServerRequestsIntoLocalOnes) {
  use_fake_network();
  // Any text turns the server off, not just "YES"; the next test shows that an empty value does
  // not.
  setenv("NOUSEVGSERVER", "YES-AND-A-LONG-VALUE", 1);
  EXPECT_EQ(C_dwg_socket(1), 0);
  // Request 1 is carried out as 17, the local store, and still reports success.
  EXPECT_EQ(lConnectType, 17);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 0);
  // Local store calls never load the library, even when it is present.
  EXPECT_EQ(C_rpr_ckprv("VGLOCAL", "C", "U", "P", 1, "CAD", "TRAIN"), 0);
  EXPECT_EQ(C_dwg_delete("VGLOCAL", "C", "G", "U", "D", 1), 95);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 0);
  EXPECT_EQ(C_dwg_socket(2), 0);  // served as 18: stays local
  EXPECT_EQ(lConnectType, 17);
}

TEST_F(NetRoad, EmptyNoUseVgServerStillStartsTheServer) {
  use_fake_network();
  // Set but empty counts as not set: the server is started and the connect type is 1.
  setenv("NOUSEVGSERVER", "", 1);
  EXPECT_EQ(C_dwg_socket(1), 0);
  EXPECT_EQ(SOCKETINIT_FLAG, 1);
  EXPECT_EQ(lConnectType, 1);
}

TEST_F(NetRoad, UnknownRequestChangesNothing) {
  EXPECT_EQ(C_dwg_socket(5), 0);
  // An unknown request answers 0, so the return value alone does not show that nothing was done;
  // the type and both flags do.
  EXPECT_EQ(lConnectType, 1);
  EXPECT_EQ(SOCKETINIT_FLAG, 0);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 0);
}

TEST_F(NetRoad, LibraryDirectoryForms) {
  struct Case {
    std::string setting;
    bool loads;
  } cases[] = {
      {std::string(VG_TESTNET_DIR), true},
      {std::string(VG_TESTNET_DIR) + "/", true},
      {std::string(VG_TESTNET_DIR) + "\\", true},
      {"testnet", false},          // relative: never looked for in the current directory
      {"", false},
  };
  for (const Case& c : cases) {
    // Each case in a child so the load state starts fresh.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child must leave through _exit: a return would carry it on into the rest of the loop and
    // the remaining tests, as a second copy of the test program.
    if (pid == 0) {
      // The empty case removes the variable, so it tests a missing setting, not an empty one.
      if (c.setting.empty()) unsetenv("DEV_VGSVPATH");
      else setenv("DEV_VGSVPATH", c.setting.c_str(), 1);
      int16_t r = C_dwg_load_clntdll();
      // The child's status tells whether the result was the expected one, not whether the library
      // loaded: a refused load with loads false also ends with 0.
      _exit((r == 0) == c.loads ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WIFEXITED is checked first, so a child ended by a signal counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "VGSVPATH '" << c.setting << "'";
  }
}

TEST_F(NetRoad, RelativeSettingIgnoresALibraryInTheCurrentDirectory) {
  std::string cwd = home_ + "/cwd";
  mkdir(cwd.c_str(), 0700);
  // A loadable copy lies in the current directory, so the 2 expected below can only mean that it
  // was not looked for there, neither with "." nor with no setting at all.
  std::string copy = "cp '" + std::string(VG_TESTNET_DIR) + "/libvgtcp.so' '" + cwd + "/'";
  ASSERT_EQ(std::system(copy.c_str()), 0);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  setenv("DEV_VGSVPATH", ".", 1);
  EXPECT_EQ(C_dwg_socket(1), 2);
  unsetenv("DEV_VGSVPATH");
  EXPECT_EQ(C_dwg_socket(1), 2);
  EXPECT_EQ(TCPDLLLOAD_FLAG, 0);
}

TEST_F(NetRoad, LibraryNameFollowsTheSetting) {
  char name[256];
  C_dwg_get_clntdllname(name);
  // Without a setting the name stands alone. Otherwise a separator is added only where it is
  // missing: "D:\NET" gets a backslash, while "/opt/net/" keeps its own slash and gets no second
  // one.
  EXPECT_STREQ(name, "vgtcp.dll");
  setenv("DEV_VGSVPATH", "D:\\NET", 1);
  C_dwg_get_clntdllname(name);
  EXPECT_STREQ(name, "D:\\NET\\vgtcp.dll");
  setenv("DEV_VGSVPATH", "/opt/net/", 1);
  C_dwg_get_clntdllname(name);
  EXPECT_STREQ(name, "/opt/net/vgtcp.dll");
}

TEST_F(NetRoad, MissingLibraryAnswers) {
  int32_t hd = 0, rln = 0, n = 0;
  char buf[16];
  EXPECT_EQ(C_dwg_c_open("H", "D", "F", 2, "", 0, 0, &hd), 99);
  EXPECT_EQ(C_dwg_c_read(1, buf, 4, &rln), 99);
  EXPECT_EQ(C_gfl_mkdir("H", "D"), 99);
  EXPECT_EQ(C_apl_c_getnum("H", "D", "F", &n), 99);
  char uid[16], psw[16], cls[2];
  // The privilege entries report a missing library as -2, the file and drawing entries above as
  // 99.
  EXPECT_EQ(C_rpr_gtuid("H", "V", 0, uid, psw, cls), -2);
  EXPECT_EQ(C_rpr_ckgrp("H", "V", "U", "P", "G", nullptr, buf), 99);  // guard before anything
  EXPECT_EQ(C_dwg_getsvtp2("H", nullptr, nullptr, &n), 99);
  int32_t cnt = 0, hl = 0;
  EXPECT_EQ(C_dwg_list5m("H", "V", "G", "U", nullptr, &cnt, &hl), 99);
  // With the local store selected the version-5 list of the older addressing
  // still has no local road.
  EXPECT_EQ(C_dwg_socket(17), 0);
  EXPECT_EQ(C_dwg_list5m("H", "V", "G", "U", nullptr, &cnt, &hl), 99);
  EXPECT_EQ(C_dwg_socket(18), 0);
}

TEST_F(NetRoad, ForwardsWithoutLibrary) {
  char host[8];
  // The filling shows that a failed call clears the whole buffer, all 8 bytes, and leaves no old
  // text in it.
  std::memset(host, 'x', sizeof host);
  EXPECT_EQ(S_srv_gethostname(host, 8), -1);
  for (char c : host) EXPECT_EQ(c, 0);
  EXPECT_EQ(S_srv_get_pipehandle(4), nullptr);
  EXPECT_EQ(S_srv_input_check(1, 1), -1);
  EXPECT_EQ(C_dwg_sstart("H"), 99);
  // The capture has to start before the call, since the message is written to standard output
  // during it.
  testing::internal::CaptureStdout();
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(S_thr_malloc(42, 64, &p), 777);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "##########################\n# THR_DLL05 is LoadErr ! #\n##########################\n");
}

TEST_F(NetRoad, SixteenBitConversions) {
  use_fake_network();
  int32_t kid = 0;
  EXPECT_EQ(C_dwg_fchk("H", "V", "G", "U", &kid), 0);
  EXPECT_EQ(kid, -1);  // sign-extended, not 65535
  EXPECT_EQ(C_dwg_delete("H", "V", "G", "U", "D", 0x10005), 5);  // low 16 bits
  int32_t t[6] = {1999, 2, 12, 18, 30, 40};
  // Only the low 16 bits of the operation reach the library: 0x20001 arrives as 1.
  EXPECT_EQ(C_dwg_time("H", "V", "G", "U", "D", 0x20001, t), 7);
  EXPECT_EQ(fake()->last_op, 1);
  EXPECT_EQ(t[0], -2000);
  EXPECT_EQ(t[5], -41);
  int32_t got = 0;
  char buf[64];
  EXPECT_EQ(C_dwg_c_read(3, buf, 40, &got), 120);  // 32-bit result unchanged
  EXPECT_EQ(got, 20);
  int32_t olen = 5;
  // The handle is cut like the other numbers: 0x30007 reaches the library as 7.
  EXPECT_EQ(C_apl_c_redapd(0x30007, buf, 4, &olen), 0);  // network handle: the older entry
  EXPECT_EQ(fake()->last_handle, 7);
  EXPECT_EQ(C_rpr_ckprv("H", "V", "U", "P", 1, "G", "U"), -5);
  // An entry the library lacks answers 99 (-2 for privileges); others work.
  EXPECT_EQ(C_dwg_shtxt("H", "V", "G", "U", "D", buf), 99);
  EXPECT_EQ(C_rpr_fnusr("H", "V", "U", "P", "G", "U"), -2);
  int32_t cnt = 0, hl = 0;
  EXPECT_EQ(C_dwg_list5m("H", "V", "G", "U", nullptr, &cnt, &hl), 0);
  EXPECT_EQ(hl, 9);
}

TEST_F(NetRoad, CleanupDiscardsCachedAddresses) {
  use_fake_network();
  EXPECT_EQ(C_dwg_delete("H", "V", "G", "U", "D", 3), 3);
  C_dwg_func_clean();
  // With this flag set, the next call must look its entry up again after the cleanup, and it
  // resets the flag itself.
  REINIT_DWG_FLAG = 1;
  EXPECT_EQ(C_dwg_delete("H", "V", "G", "U", "D", 4), 4);
  EXPECT_EQ(REINIT_DWG_FLAG, 0);
  EXPECT_EQ(fake()->calls, 2);
}

TEST_F(NetRoad, MultipleDrawingLimits) {
  use_fake_network();
  // One slot more than the limit of 100, so that the refused call with 101 names still has buffers
  // of the full size.
  int32_t rc[101];
  char names[101 * 40] = {};
  EXPECT_EQ(C_dwg_mdelete("H", "V", "G", "U", 101, names, 0, rc), 48);
  EXPECT_EQ(C_dwg_mdelete("H", "V", "G", "U", 100, names, 0, rc), 0);
  // Result i comes back as -(i + 1), so -1 in the first slot and -100 in the last show that the
  // list was converted to its end.
  EXPECT_EQ(rc[0], -1);
  EXPECT_EQ(rc[99], -100);
  // 100 names are within the limit, so the 99 comes from the null result array.
  EXPECT_EQ(C_dwg_mdelete("H", "V", "G", "U", 100, names, 0, nullptr), 99);
  EXPECT_EQ(C_dwg_tran(0, 0, "", "", "", "", "", "", "", "", 101, names, rc), 48);
  EXPECT_EQ(C_dwg_socket(17), 0);
  // The limit is checked before the road matters: 101 names give 48 here as well, and only a
  // permitted number gets the local answer 95.
  EXPECT_EQ(C_dwg_mdelete("H", "V", "G", "U", 101, names, 0, rc), 48);
  EXPECT_EQ(C_dwg_mdelete("H", "V", "G", "U", 100, names, 0, rc), 95);
  EXPECT_EQ(C_dwg_socket(18), 0);
}

TEST_F(NetRoad, GuardsThatHoldOnBothRoads) {
  // fb starts at 77 so that the 0 checked below must have been written by the failing call.
  int32_t attr = 0, fb = 77;
  char dir[64];
  EXPECT_EQ(C_gfl_fileattr("H", "D", "F", 3, 3, 0, &attr), 99);
  EXPECT_EQ(C_gfl_fileattr("H", "D", "F", 1, 3, 0, nullptr), 99);
  EXPECT_EQ(C_dwg_c_flattr("H", "D", "F", 5, &attr), 99);
  EXPECT_EQ(C_gfl_gettmpdir("H", 64, dir, &fb), 99);
  EXPECT_EQ(fb, 0);  // cleared before anything else
  EXPECT_EQ(C_dwg_socket(17), 0);
  // Without a library the network road answers 99 too, so the same bad arguments are tried again
  // with the local store selected, where no library is needed.
  EXPECT_EQ(C_gfl_fileattr("H", "D", "F", 3, 3, 0, &attr), 99);
  EXPECT_EQ(C_dwg_c_flattr("H", "D", "F", 5, &attr), 99);
  EXPECT_EQ(C_dwg_socket(18), 0);
}
