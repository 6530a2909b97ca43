// The tools run by a user who is not root under a umask that takes the
// owner's bits (read, write, search) or every bit, in a fresh home and
// temporary folder: the folders and files the system makes for itself get
// the modes it needs, so that every run ends whole (the import hands over
// the whole drawing, texts and all), the run after it under the usual umask
// in the same home too, and nothing of the system's is left unusable. A
// state that an earlier version left (its folders without the owner's
// bits) is mended; a file of the system's own that cannot be read is said
// with what to do, and the import that went on without it is not called
// whole. The user is a child process that drops to another uid (the tests
// run as root, which file modes do not stop).
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "test_paths.h"
#include "two_users.h"
#include "vgtest_env.h"

namespace {

using vgsupport::kUser;
const std::string kBin = VG_BIN_DIR;

std::string mode_text(mode_t m) {
  char t[8];
  std::snprintf(t, sizeof t, "0%03o", unsigned(m & 0777));
  return t;
}

// The entries of the user's below a folder (not itself) whose mode lacks an
// owner's bit the system needs (read and write, and search for a folder) or
// gives the group or others a bit the umask took, each "path mode".
std::vector<std::string> g_faults;
mode_t g_mask;
int check_entry(const char* path, const struct stat* st, int, struct FTW* at) {
  if (at->level == 0 || st->st_uid != kUser || S_ISLNK(st->st_mode)) return 0;
  const mode_t owner = S_ISDIR(st->st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR;
  if ((st->st_mode & owner) != owner || (st->st_mode & 077 & g_mask) != 0)
    g_faults.push_back(std::string(path) + " " + mode_text(st->st_mode));
  return 0;
}
std::vector<std::string> faults_below(const std::string& dir, mode_t mask) {
  g_faults.clear();
  g_mask = mask;
  nftw(dir.c_str(), check_entry, 16, FTW_PHYS);
  return g_faults;
}

// The user's folder `path` of `mode`, made when missing.
bool user_folder(const std::string& path, mode_t mode) {
  return (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) && chown(path.c_str(), kUser, kUser) == 0 &&
         chmod(path.c_str(), mode) == 0;
}

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A folder of the user's holding the sample drawing S.VGD, a home and a
// temporary folder of the user's, fresh; the dump of the sample drawing as
// a run without a mask's faults writes it.
class UmaskRuns : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    const std::string d = vgsupport::make_temp_dir("vgumaskref");
    const std::string cmd = "cd '" + d + "' && export VG_HOME='" + d + "/home' && '" + kBin +
                            "/vghost' register '" + kBin + "/libPkLIO.so' >/dev/null && '" + kBin +
                            "/vghost' register '" + kBin + "/libVortagraph.so' >/dev/null && cp '" +
                            VG_SAMPLE_DRAWING + "' S.VGD && '" + kBin + "/vghost' import S.VGD --dump d.txt >/dev/null";
    if (vgsupport::run_shell(cmd) == 0) reference_ = vgsupport::read_file(d + "/d.txt");
    vgsupport::remove_tree(d);
  }

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    ASSERT_NE(reference_, "") << "no dump of the sample drawing";
    dir_ = vgsupport::make_temp_dir("vgumask");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir_.c_str(), kUser, kUser), 0);
    home_ = dir_ + "/home";
    tmp_ = dir_ + "/tmp";
    ASSERT_TRUE(vgsupport::make_dir(home_, kUser, 0755));
    ASSERT_TRUE(vgsupport::make_dir(tmp_, kUser, 0700));
    ASSERT_EQ(vgsupport::run_shell("cp '" + std::string(VG_SAMPLE_DRAWING) + "' '" + dir_ + "/S.VGD' && chown " +
                                   std::to_string(kUser) + " '" + dir_ + "/S.VGD' && chmod 644 '" + dir_ + "/S.VGD'"),
              0);
  }
  void TearDown() override {
    if (!dir_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(dir_)) << dir_;
    }
  }

  // Steps of a run: a name, a program of the build and its arguments.
  struct Step {
    std::string name, program, args;
  };
  // Runs the steps in the folder as the user under `mask`, each step's
  // output to <name>.out and <name>.err: "name status" a line each.
  std::string run(mode_t mask, const std::vector<Step>& steps) {
    std::string script = "cd '" + dir_ + "' || exit 1\n";
    for (const Step& s : steps)
      script += "'" + kBin + "/" + s.program + "' " + s.args + " >" + s.name + ".out 2>" + s.name + ".err; echo \"" +
                s.name + " $?\"\n";
    const vgsupport::Ran r = vgsupport::as_user(kUser, [&] {
      umask(mask);
      setenv("VG_HOME", home_.c_str(), 1);
      setenv("TMPDIR", tmp_.c_str(), 1);
      unsetenv("XDG_RUNTIME_DIR");
      unsetenv("VG_DRIVE_C");
      return vgsupport::run_shell(script);
    });
    return r.rc == 0 ? r.out : "as the user: " + std::to_string(r.rc) + " " + r.out;
  }
  // The modules registered as the user under the usual umask.
  void register_modules() {
    ASSERT_EQ(run(022, {{"reg1", "vghost", "register '" + kBin + "/libPkLIO.so'"},
                        {"reg2", "vghost", "register '" + kBin + "/libVortagraph.so'"}}),
              "reg1 0\nreg2 0\n");
  }
  // What a step wrote to standard error.
  std::string err(const std::string& name) const { return vgsupport::read_file(dir_ + "/" + name + ".err"); }

  static inline std::string reference_;
  std::string dir_, home_, tmp_;
};

struct Mask {
  mode_t mask;
  bool writable_home;  // else a home of the user's that it cannot write: drive C and the objects are private
};

class UmaskTools : public UmaskRuns, public ::testing::WithParamInterface<Mask> {};

// vghost (register and import), mkdrawing and vgmdltst (a test and a saved
// repair) under the umask, then an import under the usual umask in the same
// home: each ends whole, the imports hand over the whole drawing, and what
// the system made for itself is its user's to use, with no bit for others
// that the umask took.
TEST_P(UmaskTools, EveryRunEndsWholeAndTheNextRunToo) {
  const Mask m = GetParam();
  std::vector<Step> steps = {{"mk", "mkdrawing", "M.VGD"},
                             {"imp", "vghost", "import S.VGD --dump d.txt"},
                             {"lvl", "vgmdltst", "--level 5 S.VGD"},
                             {"rep", "vgmdltst", "--repair --out R.VGD S.VGD"}};
  if (m.writable_home) {
    steps.insert(steps.begin(), {{"reg1", "vghost", "register '" + kBin + "/libPkLIO.so'"},
                                 {"reg2", "vghost", "register '" + kBin + "/libVortagraph.so'"}});
  } else {
    register_modules();
    ASSERT_EQ(chmod(home_.c_str(), 0555), 0);
  }
  std::string whole;
  for (const Step& step : steps) whole += step.name + " 0\n";
  EXPECT_EQ(run(m.mask, steps), whole) << err("imp") << err("rep");
  EXPECT_EQ(vgsupport::read_file(dir_ + "/d.txt"), reference_) << err("imp");
  EXPECT_EQ(err("imp"), "");
  const std::string repair = vgsupport::read_file(dir_ + "/rep.out") + err("rep");
  EXPECT_NE(repair.find("vgmdltst: saved R.VGD: nothing repaired"), std::string::npos) << repair;
  // (A home the user cannot write was made under the usual umask.)
  EXPECT_EQ(faults_below(m.writable_home ? home_ : tmp_, m.mask), std::vector<std::string>{});

  EXPECT_EQ(run(022, {{"again", "vghost", "import S.VGD --dump d2.txt"}}), "again 0\n") << err("again");
  EXPECT_EQ(vgsupport::read_file(dir_ + "/d2.txt"), reference_) << err("again");
  EXPECT_EQ(err("again"), "");
  EXPECT_EQ(faults_below(home_, m.mask & 022), std::vector<std::string>{});  // (what the usual umask lets others have)
  EXPECT_EQ(faults_below(tmp_, m.mask & 022), std::vector<std::string>{});
  EXPECT_EQ(chmod(home_.c_str(), 0755), 0);
}

INSTANTIATE_TEST_SUITE_P(Masks, UmaskTools,
                         ::testing::Values(Mask{0444, true}, Mask{0222, true}, Mask{0111, true}, Mask{0777, true},
                                           Mask{0444, false}),
                         [](const ::testing::TestParamInfo<Mask>& info) {
                           return "Umask" + mode_text(info.param.mask) +
                                  (info.param.writable_home ? "" : "HomeNotWritable");
                         });

// What an import of an earlier version left under umask 0444 (the settings
// store 0200, the named objects' folder 0300, the drive folders and the
// work folders 0333, a work folder of a process long gone with its files
// 0222) is mended by the next import, which imports the drawing whole and
// clears the old work folder.
TEST_F(UmaskRuns, AnEarlierVersionsFoldersAreMended) {
  register_modules();
  const std::string c = home_ + "/drives/C", work = c + "/vgimport_temp", gone = work + "/p99999999";
  for (const auto& [path, mode] : std::vector<std::pair<std::string, mode_t>>{
           {home_ + "/run", 0300}, {home_ + "/drives", 0333}, {c, 0333}, {work, 0333}, {gone, 0333}})
    ASSERT_TRUE(user_folder(path, mode)) << path;
  ASSERT_EQ(chmod((home_ + "/registry.db").c_str(), 0200), 0);
  for (const char* name : {"owner.lck", "stroktab.wrk"}) {
    const std::string file = gone + "/" + name;
    ASSERT_EQ(vgsupport::run_shell("echo x >'" + file + "' && chown " + std::to_string(kUser) + " '" + file +
                                   "' && chmod 222 '" + file + "'"),
              0);
  }
  EXPECT_EQ(run(022, {{"imp", "vghost", "import S.VGD --dump d.txt"}}), "imp 0\n") << err("imp");
  EXPECT_EQ(vgsupport::read_file(dir_ + "/d.txt"), reference_) << err("imp");
  EXPECT_EQ(err("imp"), "");
  EXPECT_EQ(mode_of(gone), 0u) << "the old work folder is left";
  EXPECT_EQ(mode_of(home_ + "/registry.db"), 0600u);
  EXPECT_EQ(mode_of(home_ + "/run"), 0700u);
  EXPECT_EQ(mode_of(c), 0733u);
  EXPECT_EQ(mode_of(work), 0733u);
  EXPECT_EQ(faults_below(home_, 0), std::vector<std::string>{});
}

// System files that are there already but cannot be read (an import killed
// under umask 0444 left them, with its list of the files it made, which the
// next import could not read either: so they are taken as the install's
// own, never removed): the import goes on without them, is not called
// whole, and its first word on standard error names the file, the cause
// and what to do; the dump ends with the failure.
TEST_F(UmaskRuns, ASystemFileThatCannotBeReadIsSaidAndTheImportIsNotCalledWhole) {
  register_modules();
  const std::string vgraph = home_ + "/drives/C/vgraph";
  for (const std::string& folder : {home_ + "/drives", home_ + "/drives/C", vgraph})
    ASSERT_TRUE(user_folder(folder, 0755)) << folder;
  for (const char* name : {"VGRAPH5.SYS", "VGFILE5.SYS"}) {
    const std::string file = vgraph + "/" + name;
    ASSERT_EQ(vgsupport::run_shell("printf '##\\r\\n' >'" + file + "' && chown " + std::to_string(kUser) + " '" +
                                   file + "' && chmod 222 '" + file + "'"),
              0);
  }
  EXPECT_EQ(run(022, {{"imp", "vghost", "import S.VGD --dump d.txt"}}), "imp 1\n");
  const std::string said = err("imp");
  const std::string cause = "a file of the system's own cannot be reached (VGRAPH5.SYS cannot be read: " + vgraph +
                            "/VGRAPH5.SYS: Permission denied): give the user back its access (a umask or a mode "
                            "changed), and run again";
  EXPECT_EQ(said.substr(0, said.find('\n')),
            "vghost: " + dir_ + "/S.VGD was not imported by VORTAGRAPH: " + cause + " (the import went on without it)");
  const std::string dump = vgsupport::read_file(dir_ + "/d.txt");
  EXPECT_NE(dump.find("\nFAILED 1 " + cause + "\n"), std::string::npos) << dump;
}

}  // namespace
