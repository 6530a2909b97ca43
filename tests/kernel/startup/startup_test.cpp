// The import's preparation of every open, the one-time start-up of the
// process and the undo at close: system files and their marks, the
// environment switch, the work files, the start-up's results and traces,
// and two processes starting at once.
#include "leak_check.h"
#include "listing_faults.h"
#include "cfgblocks.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

#include "env.h"
#include "kzinit.h"
#include "startup_road.h"
#include "strk_builtin.h"
#include "win/env.h"
#include "win/files.h"
#include "win/machinefault.h"
#include "win/paths.h"
#include "win/process.h"
#include "win/sync.h"
#include "child.h"
#include "test_paths.h"
#include "vgtest_env.h"

namespace {

class Startup : public StartupEnv {
 protected:
  void SetUp() override {
    StartupEnv::SetUp();
    std::string why;
    if (!startup_road::register_pklio(&why)) GTEST_FAIL() << why;
  }
  static std::string env_switch() {
    char v[32] = {};
    return GetEnvironmentVariableA("NOUSEVGSERVER", v, sizeof v) == 0 ? std::string("<unset>") : std::string(v);
  }
  std::string work() const { return c("vgimport_temp/p" + std::to_string(getpid())); }
  std::vector<std::string> entries(const std::string& dir) const {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  }
};

TEST_F(Startup, FirstOpenStartsTheKernelAndCloseUndoesThePreparation) {
  ASSERT_EQ(startup_road::open_steps(true), 0);
  // Without a WRKDRV key the work files go to the system volume.
  EXPECT_NE(VGFILE.wrkdrv, 0);
  EXPECT_EQ(VGFILE.wrkdrv, DRVCM.sysdrv);
  EXPECT_EQ(slurp(c("vgraph/vgraph5.sys")), "##\r\n");
  EXPECT_EQ(slurp(c("vgraph/vgfile5.sys")), "DRWSYS = LOCALOS\r\n");
  EXPECT_EQ(env_switch(), "YES");
  EXPECT_EQ(startup_road::incomplete(), "");
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  ASSERT_EQ(count, 11);
  for (int32_t i = 0; i < count; ++i)
    EXPECT_EQ(slurp(work() + "/" + files[i].name),
              std::string(reinterpret_cast<const char*>(files[i].data), files[i].size))
        << files[i].name;

  EXPECT_EQ(QDIMPORT_delete_vgraph(), 0);
  EXPECT_FALSE(exists(c("vgraph")));
  EXPECT_EQ(env_switch(), "<unset>");
  EXPECT_EQ(QDIMPORT_delete_stroktab(), 0);
  // The stroke reader holds the table in memory: only the folder's marker
  // stays.
  std::vector<std::string> left = entries(work());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"owner.lck"}));
  EXPECT_FALSE(exists(c("vgimport_temp/vgraph.own")));
  EXPECT_FALSE(exists(c("vgimport_temp/vgraph.act")));
}

// The close deletes the work files found in the folder, also one whose name
// differs in case, and nothing else: not a folder named like a work file,
// not other files.
TEST_F(Startup, CloseDeletesTheWorkFilesThereWhateverTheirCase) {
  ASSERT_EQ(startup_road::open_steps(true), 0);
  const std::string w = work();
  ASSERT_EQ(unlink((w + "/vgchar12.wrk").c_str()), 0);
  ASSERT_EQ(rename((w + "/vgchar1.wrk").c_str(), (w + "/VGCHAR1.WRK").c_str()), 0);
  ASSERT_EQ(unlink((w + "/vgchar11.wrk").c_str()), 0);
  ASSERT_EQ(mkdir((w + "/vgchar11.wrk").c_str(), 0700), 0);
  spit(w + "/other.wrk", "x");
  spit(w + "/keep.txt", "x");
  const char* names[] = {"vgchar1.wrk", "vgchar11.wrk", "vgchar12.wrk", "OTHER.WRK", "keep.txt", "stroktab.wrk"};
  int32_t present[6] = {};
  const std::string folder = vgk_workdir();
  EXPECT_EQ(vgk_workfiles_present(folder.c_str(), names, 6, present), 1);
  EXPECT_EQ(std::vector<int32_t>(present, present + 6), (std::vector<int32_t>{1, 0, 0, 1, 0, 1}));
  const std::string none = folder + "\\none";
  EXPECT_EQ(vgk_workfiles_present(none.c_str(), names, 6, present), 1);  // an absent folder holds none
  EXPECT_EQ(std::vector<int32_t>(present, present + 6), (std::vector<int32_t>(6, 0)));
  // Links: to a folder, no work file; to a file or to nothing, one.
  ASSERT_EQ(symlink((w + "/vgchar11.wrk").c_str(), (w + "/dirlink.wrk").c_str()), 0);
  ASSERT_EQ(symlink((w + "/keep.txt").c_str(), (w + "/filelink.wrk").c_str()), 0);
  ASSERT_EQ(symlink((w + "/gone").c_str(), (w + "/dangling.wrk").c_str()), 0);
  const char* links[] = {"DIRLINK.WRK", "filelink.wrk", "dangling.wrk"};
  EXPECT_EQ(vgk_workfiles_present(folder.c_str(), links, 3, present), 1);
  EXPECT_EQ(std::vector<int32_t>(present, present + 3), (std::vector<int32_t>{0, 1, 1}));
  for (const char* l : {"/dirlink.wrk", "/filelink.wrk", "/dangling.wrk"}) ASSERT_EQ(unlink((w + l).c_str()), 0);
  // A listing that fails part way tells nothing of the names it did not
  // reach: every one is taken as there.
  vgsupport::fail_listing_after(w, 1);
  EXPECT_EQ(vgk_workfiles_present(folder.c_str(), names, 6, present), 0);
  EXPECT_EQ(std::vector<int32_t>(present, present + 6), (std::vector<int32_t>(6, 1)));
  vgsupport::fail_listings_never();

  startup_road::close_steps();
  std::vector<std::string> left = entries(w);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep.txt", "other.wrk", "owner.lck", "vgchar11.wrk"}));
}

// While another import holds an activity slot, below or above this one's,
// the close leaves the system files the imports made; the last import to
// close removes them.
TEST_F(Startup, CloseLeavesTheSystemFilesWhileAnotherImportIsActive) {
  for (const DWORD other_slot : {0u, 50u}) {
    SCOPED_TRACE(other_slot);
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {  // holds one slot of the activity file until told
      (void)CreateDirectoryA("c:\\vgimport_temp", nullptr);
      HANDLE h = CreateFileA("c:\\vgimport_temp\\vgraph.act", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      const char ok = h != INVALID_HANDLE_VALUE && LockFile(h, other_slot, 0, 1, 0) ? 'y' : 'n';
      (void)!write(go[1], &ok, 1);
      char c;
      (void)!read(done[0], &c, 1);
      _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(go[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    ASSERT_EQ(startup_road::open_steps(true), 0);
    startup_road::close_steps();
    EXPECT_TRUE(exists(c("vgraph/vgraph5.sys")));
    EXPECT_TRUE(exists(c("vgraph/vgfile5.sys")));
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
    ASSERT_EQ(startup_road::open_steps(true), 0);
    startup_road::close_steps();
    EXPECT_FALSE(exists(c("vgraph")));
  }
}

TEST_F(Startup, LaterOpenConnectsTheStoreAgainWithoutAStartUp) {
  ASSERT_EQ(startup_road::open_steps(true), 0);
  startup_road::close_steps();
  const int32_t volumes = vUse;
  ASSERT_EQ(startup_road::open_steps(false), 0);  // work files rewritten under the open stroke table
  EXPECT_EQ(startup_road::incomplete(), "");
  EXPECT_EQ(vUse, volumes);
  EXPECT_TRUE(exists(c("vgraph/vgfile5.sys")));
  startup_road::close_steps();
  EXPECT_FALSE(exists(c("vgraph")));
}

TEST_F(Startup, PreExistingSystemFilesAreNeitherRewrittenNorRemoved) {
  ASSERT_EQ(mkdir(c("VGRAPH").c_str(), 0700), 0);
  spit(c("VGRAPH/VGRAPH5.SYS"), "COMPRS = YES\r\n");
  ASSERT_EQ(startup_road::open_steps(true), 0);
  EXPECT_EQ(slurp(c("VGRAPH/VGRAPH5.SYS")), "COMPRS = YES\r\n");
  EXPECT_TRUE(exists(c("VGRAPH/vgfile5.sys")));
  EXPECT_EQ(QDIMPORT_delete_vgraph(), -1);  // the directory is not empty
  EXPECT_EQ(slurp(c("VGRAPH/VGRAPH5.SYS")), "COMPRS = YES\r\n");
  EXPECT_FALSE(exists(c("VGRAPH/vgfile5.sys")));
}

TEST_F(Startup, PreExistingMarkIsDecidedPerImport) {
  ASSERT_EQ(mkdir(c("vgraph").c_str(), 0700), 0);
  spit(c("vgraph/vgraph5.sys"), "##\r\n");
  ASSERT_EQ(startup_road::open_steps(true), 0);
  startup_road::close_steps();
  ASSERT_TRUE(exists(c("vgraph/vgraph5.sys")));
  ASSERT_EQ(unlink(c("vgraph/vgraph5.sys").c_str()), 0);
  // The next import creates the file itself and so removes it again.
  ASSERT_EQ(startup_road::open_steps(false), 0);
  EXPECT_TRUE(exists(c("vgraph/vgraph5.sys")));
  EXPECT_EQ(QDIMPORT_delete_vgraph(), 0);
  EXPECT_FALSE(exists(c("vgraph")));
}

// An import killed while it makes its system files (here by the file-size
// limit, as soon as it writes more than 32 bytes to one file: the two
// system files are smaller, the list of created files is not) leaves
// nothing that the next import takes as pre-existing: after the next
// import drive C is as it was.
TEST_F(Startup, ImportKilledWhileMakingItsSystemFilesLeavesNothingBehind) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit limit{32, 32};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    (void)QDIMPORT_creat_vgraph();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  ASSERT_EQ(startup_road::open_steps(true), 0);
  EXPECT_TRUE(exists(c("vgraph/vgfile5.sys")));
  EXPECT_EQ(QDIMPORT_delete_vgraph(), 0);
  EXPECT_FALSE(exists(c("vgraph")));
  EXPECT_FALSE(exists(c("vgimport_temp/vgraph.own")));
}

// Runs the creation of the system files in a child that file modes hold
// (the tests run as root), the machine's fault cleared before it: `check`
// judges what it printed (0 as expected, else the number of what is not).
constexpr int kFileModesNotHeld = 90;
int creat_vgraph_in_child(const std::function<int(const std::string&)>& check) {
  return vgsupport::in_child([&] {
    if (!vgsupport::obey_file_modes().empty()) return kFileModesNotHeld;
    vgw_clear_machine_fault();
    testing::internal::CaptureStdout();
    (void)QDIMPORT_creat_vgraph();
    return check(testing::internal::GetCapturedStdout());
  });
}

// A system file that the list of created system files cannot take (the
// list read-only) is not made: made unlisted, it would look pre-existing to
// every import after and stay for good. The list's failure is traced, and
// is no fault of the machine's. Run in a child that file modes hold (the
// tests run as root).
TEST_F(Startup, ASystemFileTheListCannotTakeIsNotMade) {
  ASSERT_EQ(mkdir(c("vgimport_temp").c_str(), 0700), 0);
  const std::string list = c("vgimport_temp/vgraph.own");
  spit(list, "");
  ASSERT_EQ(chmod(list.c_str(), 0400), 0);
  const int rc = creat_vgraph_in_child([&](const std::string& out) {
    if (out.find("QDIMPORT: the list of created system files cannot be written\n") == std::string::npos) return 2;
    if (exists(c("vgraph/vgraph5.sys")) || exists(c("vgraph/vgfile5.sys"))) return 3;
    if (vgw_machine_fault(nullptr, 0) != VGW_MACHINE_NONE) return 4;
    (void)QDIMPORT_delete_vgraph();
    return exists(c("vgraph")) ? 5 : 0;
  });
  if (rc == kFileModesNotHeld) GTEST_SKIP() << "a child cannot be made to hold file modes";
  EXPECT_EQ(rc, 0);
}

// Where the process may open no more files, the list cannot be read or
// written: that is noted as the machine's fault (open files), for the tool
// to say rather than the load's failure for want of the system files, and
// no system file is made.
TEST_F(Startup, AListThatCannotBeWrittenForWantOfOpenFilesIsTheMachinesFault) {
#if defined(VGTEST_LEAK_CHECK)
  GTEST_SKIP() << "the undefined-behaviour sanitizer reads an object through a pipe of its own, which a limit of "
                  "open files denies: it reports an invalid object (run in the Release build)";
#endif
  vgw_clear_machine_fault();
  const int lowest_free = dup(STDIN_FILENO);
  ASSERT_GE(lowest_free, 0);
  close(lowest_free);
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  const rlimit none{rlim_t(lowest_free), was.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  (void)QDIMPORT_creat_vgraph();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &was), 0);
  char words[512] = "";
  EXPECT_EQ(vgw_machine_fault(words, sizeof words), VGW_MACHINE_DESCRIPTORS) << words;
  EXPECT_NE(std::string(words).find("vgraph.own: Too many open files"), std::string::npos) << words;
  EXPECT_FALSE(exists(c("vgraph/vgraph5.sys")));
  (void)QDIMPORT_delete_vgraph();
  EXPECT_FALSE(exists(c("vgraph")));
  vgw_clear_machine_fault();
}

// A list of created system files that cannot be read (its owner's read bit
// taken) is neither written over nor removed: the file it lists, left by an
// import that ended without closing, stays listed for an import that can
// read the list, which removes it. Meanwhile no file is made that could not
// be listed, and the access lost is noted as the machine's fault. Run in a
// child that file modes hold (the tests run as root).
TEST_F(Startup, AListThatCannotBeReadIsNeitherWrittenOverNorRemoved) {
  ASSERT_EQ(mkdir(c("vgimport_temp").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(c("vgraph").c_str(), 0700), 0);
  spit(c("vgraph/left.sys"), "##\r\n");
  const std::string list = c("vgimport_temp/vgraph.own"), listed = "C:\\VGRAPH\\LEFT.SYS\r\n";
  spit(list, listed);
  ASSERT_EQ(chmod(list.c_str(), 0200), 0);
  const int rc = creat_vgraph_in_child([&](const std::string& out) {
    if (out.find("QDIMPORT: the list of created system files cannot be read\n") == std::string::npos) return 2;
    if (exists(c("vgraph/vgraph5.sys")) || exists(c("vgraph/vgfile5.sys"))) return 3;
    char words[512] = "";
    if (vgw_machine_fault(words, sizeof words) != VGW_MACHINE_PERMISSION ||
        std::string(words) != "read the list of created system files " + list + ": Permission denied")
      return 4;
    (void)QDIMPORT_delete_vgraph();
    return 0;
  });
  if (rc == kFileModesNotHeld) GTEST_SKIP() << "a child cannot be made to hold file modes";
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(chmod(list.c_str(), 0600), 0);
  EXPECT_EQ(slurp(list), listed);
  EXPECT_TRUE(exists(c("vgraph/left.sys")));
  ASSERT_EQ(startup_road::open_steps(true), 0);
  startup_road::close_steps();
  EXPECT_FALSE(exists(c("vgraph")));
  EXPECT_FALSE(exists(list));
}

TEST_F(Startup, RequestsOfOtherFileTypesDoNothing) {
  _kz_convert request{};
  request.ImportType = 105;
  request.ExportType = 106;
  request.rcode = 7;
  EXPECT_EQ(KZ_Init_SysFile(&request), 1);
  EXPECT_EQ(KZ_Init_StartVGServer(&request), 1);
  EXPECT_EQ(request.rcode, 7);
  EXPECT_EQ(IDM_idm_vvtbl_vvnext(0), 0);
  EXPECT_EQ(STRK.Font[0].InitialFlag, 0);
  EXPECT_EQ(KZ_Init_SysFile(nullptr), 1);
}

TEST_F(Startup, StoreConnectionRefusedGivesStatus1013) {
  // Without the import's switch the store client takes the server road,
  // and no network library is configured.
  _kz_convert request{};
  request.ExportType = KZ_FILETYPE_VGSTORE;
  EXPECT_EQ(KZ_Init_StartVGServer(&request), 0);
  EXPECT_EQ(request.rcode, KZ_RCODE_NOSTORE);
  ASSERT_TRUE(SetEnvironmentVariableA("NOUSEVGSERVER", "YES"));
  EXPECT_EQ(KZ_Init_StartVGServer(&request), 1);
  EXPECT_EQ(request.rcode, KZ_RCODE_OK);
}

TEST_F(Startup, SystemVolumeWithoutInstallDirectoryIsTracedAndKept) {
  ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
  _kz_convert request{};
  request.ImportType = KZ_FILETYPE_VGSTORE;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KZ_Init_SysFile(&request), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(request.rcode, KZ_RCODE_OK);
  EXPECT_NE(out.find("KZ_Init_SysFile: the system volume has no \\VGRAPH directory"), std::string::npos) << out;
  EXPECT_NE(out.find("KZ_Init_SysFile: VGRAPH5.SYS cannot be read"), std::string::npos) << out;
  _idm_error err{};
  IDM_idm_idmerr_get_error(&err);
  EXPECT_EQ(err.error_id, 191u);
  EXPECT_EQ(IDM_idm_vvtbl_vvnext(0), 0);
  EXPECT_EQ(STRK.Font[0].InitialFlag, 0);  // the font start-up was skipped
  EXPECT_NEAR(TXTDF.dcwdt, 2.500001, 1e-9);  // the presets ran before it
}

TEST_F(Startup, UnreadableSystemFilesAreTracedAndKeptAsAnError) {
  ASSERT_EQ(mkdir(c("VGRAPH").c_str(), 0700), 0);
  ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
  _kz_convert request{};
  request.ImportType = KZ_FILETYPE_VGSTORE;
  testing::internal::CaptureStdout();
  EXPECT_EQ(KZ_Init_SysFile(&request), 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("KZ_Init_SysFile: VGRAPH5.SYS cannot be read"), std::string::npos) << out;
  EXPECT_NE(out.find("KZ_Init_SysFile: VGFILE5.SYS cannot be read"), std::string::npos) << out;
  _idm_error err{};
  IDM_idm_idmerr_get_error(&err);
  EXPECT_EQ(err.error_id, static_cast<uint32_t>(IDM_SYSFILE_OPEN_ERROR));
  EXPECT_GT(IDM_idm_vvtbl_vvfind("C"), 0);  // the drives still make volumes
  EXPECT_EQ(STRK.Font[0].InitialFlag, 1);
}

// A work file of the fonts that the machine keeps the start-up from reading
// (its owner's read bit taken, as a umask that takes it left a file): the
// start-up runs to its end without the fonts, traces the file and its
// error, and notes a permission fault of the system's own files, so that
// the import is not called whole; the next run starts afresh and, the file
// readable again, completes with nothing noted. Run in a child that file
// modes hold (the tests run as root).
TEST_F(Startup, AFontFileTheMachineKeepsFromTheStartUpIsNotedAndTheNextRunStartsAfresh) {
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string table = work() + "/" + VGK_WRK_STROKTAB;  // (the child's own work folder)
    if (!vgsupport::obey_file_modes().empty()) _exit(90);
    (void)QDIMPORT_creat_vgraph();
    if (QDIMPORT_make_stroktab() != 1 || chmod(table.c_str(), 0200) != 0) _exit(2);
    vgw_clear_machine_fault();
    _kz_convert request{};
    request.ImportType = KZ_FILETYPE_VGSTORE;
    testing::internal::CaptureStdout();
    if (vgk_startup_run(&request) != 1) _exit(3);
    const std::string out = testing::internal::GetCapturedStdout();
    if (out.find("KZ_Init_SysFile: the fonts and character tables could not be loaded (-1) (" + table +
                 ": Permission denied)\n") == std::string::npos)
      _exit(4);
    char words[512] = "";
    if (vgw_machine_fault(words, sizeof words) != VGW_MACHINE_PERMISSION ||
        std::string(words) != "the fonts and character tables could not be loaded (-1): " + table +
                                  ": Permission denied")
      _exit(5);
    if (vgk_startup_machine_fault() != 1 || STRK.Font[0].InitialFlag != 0) _exit(6);
    if (chmod(table.c_str(), 0600) != 0) _exit(7);
    vgw_clear_machine_fault();
    if (vgk_startup_run(&request) != 1) _exit(8);
    if (vgk_startup_machine_fault() != 0 || vgw_machine_fault(nullptr, 0) != VGW_MACHINE_NONE) _exit(9);
    _exit(startup_road::incomplete().empty() ? 0 : 10);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Startup, WorksFromAnyWorkingDirectory) {
  ASSERT_EQ(chdir("/"), 0);
  ASSERT_EQ(mkdir(c("WORK").c_str(), 0700), 0);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\WORK"));
  ASSERT_EQ(startup_road::open_steps(true), 0);
  EXPECT_EQ(startup_road::incomplete(), "");
  EXPECT_TRUE(exists(c("vgraph/vgfile5.sys")));
  char cwd[260] = {};
  GetCurrentDirectoryA(sizeof cwd, cwd);
  EXPECT_STREQ(cwd, "C:\\WORK");
  startup_road::close_steps();
  EXPECT_FALSE(exists(c("vgraph")));
}

TEST_F(Startup, WorkDirectoryThatCannotBeMadeFailsTheOpen) {
  spit(c("vgimport_temp"), "a file in the way");
  testing::internal::CaptureStdout();
  EXPECT_EQ(QDIMPORT_make_stroktab(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot be created"), std::string::npos);
  EXPECT_EQ(startup_road::open_steps(true), 3);
}

// Work files already in the folder: one named in another case is rewritten
// (not joined by a second file), and an entry that cannot be replaced fails
// the make with the folder and the reason.
TEST_F(Startup, WorkFilesMadeOverWhatTheFolderHolds) {
  int32_t count = 0;
  const VGK_BUILTIN_FILE* files = vgk_builtin_files(&count);
  const std::string w = work();
  ASSERT_EQ(mkdir(c("vgimport_temp").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(w.c_str(), 0700), 0);
  spit(w + "/VGCHAR1.WRK", "stale");
  ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
  std::vector<std::string> names = entries(w);
  EXPECT_EQ(std::count(names.begin(), names.end(), "VGCHAR1.WRK"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "vgchar1.wrk"), 0);
  EXPECT_EQ(names.size(), size_t(count) + 1);  // and the folder's marker
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = std::string(files[i].name) == "vgchar1.wrk" ? "VGCHAR1.WRK" : files[i].name;
    EXPECT_EQ(slurp(w + "/" + name), std::string(reinterpret_cast<const char*>(files[i].data), files[i].size))
        << name;
  }

  for (const std::string& n : names) {
    if (n == "owner.lck") continue;
    ASSERT_EQ(unlink((w + "/" + n).c_str()), 0) << n;
  }
  ASSERT_EQ(mkdir((w + "/vgchar13.wrk").c_str(), 0700), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(QDIMPORT_make_stroktab(), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("vgchar13.wrk cannot be created"), std::string::npos);
  char folder[512] = "";
  int32_t error = 0;
  EXPECT_EQ(QDIMPORT_GetWorkFileFailure(folder, sizeof folder, &error), 1);
  EXPECT_EQ(std::string(folder), w);
  EXPECT_NE(error, 0);
}

// The reason kept for a work file that cannot be made is that of the file's
// own failure, not what writing the message about it left behind (here a
// standard output whose reader is gone).
TEST_F(Startup, WorkFileFailureKeepsItsOwnReason) {
  const std::string w = work();
  ASSERT_EQ(mkdir(c("vgimport_temp").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(w.c_str(), 0700), 0);
  spit(w + "/VGCHAR1.WRK", "stale");  // the file layer makes them
  ASSERT_EQ(mkdir((w + "/vgchar13.wrk").c_str(), 0700), 0);
  std::fflush(stdout);
  const int saved = dup(1);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  close(pipe_fds[0]);
  ASSERT_EQ(dup2(pipe_fds[1], 1), 1);
  close(pipe_fds[1]);
  const auto old_pipe = signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IONBF, 0);  // each message written as it is made: it fails
  const int32_t made = QDIMPORT_make_stroktab();
  dup2(saved, 1);
  close(saved);
  signal(SIGPIPE, old_pipe);
  EXPECT_EQ(made, 0);
  char folder[512] = "";
  int32_t error = 0;
  EXPECT_EQ(QDIMPORT_GetWorkFileFailure(folder, sizeof folder, &error), 1);
  EXPECT_EQ(std::string(folder), w);
  EXPECT_EQ(error, EACCES) << std::strerror(error);  // a folder opened as a file
}

// Starts startup_child; the process handle, or null.
HANDLE start_child(const std::string& go, int pause_ms, int hold_ms) {
  const std::string exe = std::string(VG_BIN_DIR) + "/startup_child";
  std::string cmd = "\"" + exe + "\" \"" + go + "\" " + std::to_string(pause_ms) + " " + std::to_string(hold_ms);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD finish(HANDLE h) {
  if (h == nullptr) return 999;
  if (WaitForSingleObject(h, 120000) != WAIT_OBJECT_0) return 998;
  DWORD code = 997;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return code;
}

TEST_F(Startup, TwoProcessesStartingAtOnceBothStartUpCompletely) {
  // The second child pauses after preparing its system files, so the first
  // one closes its import while the second is still starting up.
  for (const auto& pauses : {std::pair<int, int>{0, 400}, std::pair<int, int>{300, 0}}) {
    const std::string go = home_ + "/go" + std::to_string(pauses.first);
    HANDLE a = start_child(go, pauses.first, 20);
    HANDLE b = start_child(go, pauses.second, 20);
    spit(go, "go");
    EXPECT_EQ(finish(a), 0u);
    EXPECT_EQ(finish(b), 0u);
    EXPECT_FALSE(exists(c("vgraph"))) << "the last import removes what the imports created";
  }
  // The children's work folders go with the next preparation.
  ASSERT_EQ(QDIMPORT_make_stroktab(), 1);
  std::vector<std::string> left = entries(c("vgimport_temp"));
  EXPECT_EQ(left, (std::vector<std::string>{"p" + std::to_string(getpid())}));
}

// A work file's path is the folder and the name, or nothing at all when it
// does not fit: a cut path would name another file.
TEST(WorkFilePath, NameThatDoesNotFitGivesNoPath) {
  char out[QDVGRAPH_WORK_PATH];
  vgk_workfile_path("stroktab.wrk", out);
  EXPECT_EQ(std::string(out), std::string(vgk_workdir()) + "\\stroktab.wrk");
  const std::string fits(QDVGRAPH_WORK_PATH - 2 - std::strlen(vgk_workdir()), 'n');
  vgk_workfile_path(fits.c_str(), out);
  EXPECT_EQ(std::string(out), std::string(vgk_workdir()) + "\\" + fits);
  vgk_workfile_path((fits + "n").c_str(), out);
  EXPECT_STREQ(out, "");
}

}  // namespace
