// vgmdltst's private folders, in folders that others share: the save's
// beside the new file and the raster copy's in $TMPDIR. A run never reaches
// into a folder it did not make: a folder of the user's named like one
// that no living run holds (a killed run's, or a folder of the user's that
// another member of a group's folder renamed so: two users act that out)
// is left whole, whatever it holds, and named with what to do; a live
// save's folder (here: its marker held by another process, as a save on
// another machine of a shared file system holds it) is neither touched nor
// named; a private folder swapped for a link while the save runs has
// nothing written through the link (not even for a while). A folder that
// hands its set-group-ID bit down to the folders made in it changes none
// of that.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "savedir.h"
#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace {

constexpr char kPrefix[] = ".NEW.VGD.vgmdltst-";

// What vgmdltst says of a folder of the user's named as its private
// folders that no living run holds: it is left as it is.
std::string left_words(const std::string& dir) {
  return "vgmdltst: " + dir + ": a folder of yours named as vgmdltst names its private folders, which no running "
         "vgmdltst holds: a killed run may have left it, with the copies it made, or one who may rename entries of "
         "the folder it is in named a folder of yours so; vgmdltst leaves it as it is: look into it, then remove it "
         "or rename it\n";
}

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The names and contents of the files of a folder.
std::map<std::string, std::string> contents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& name : entries(dir)) out[name] = vgsupport::read_file(dir + "/" + name);
  return out;
}

// A process id that runs no process: a child's, once it has ended.
pid_t dead_pid() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  int status = 0;
  waitpid(pid, &status, 0);
  return pid;
}

class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("savedir-");
    ASSERT_FALSE(home_.empty());
    vgsupport::clear_drive_settings();
    ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
    out_ = home_ + "/out";
    ASSERT_EQ(mkdir(out_.c_str(), 0777), 0);
    ASSERT_EQ(chmod(out_.c_str(), 0777), 0);  // shared with others, no sticky bit
    target_ = out_ + "/NEW.VGD";
  }

  // The command of a repair of the sample drawing saved as the target.
  std::string command() const {
    return std::string(VG_BIN_DIR) + "/vgmdltst --repair --out '" + target_ + "' " + VG_SAMPLE_DRAWING + " >/dev/null 2>'" +
           home_ + "/err.txt'";
  }
  int save() const { return vgsupport::run_shell(command()); }
  std::string err() const { return vgsupport::read_file(home_ + "/err.txt"); }

  // A folder of the form of a private folder of a save of NEW.VGD (a
  // process that no longer runs here), holding `files`; its path.
  std::string planted(const std::map<std::string, std::string>& files) const {
    const std::string dir = out_ + "/" + kPrefix + std::to_string(dead_pid()) + "-aB3dE9";
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    for (const auto& [name, text] : files) write(dir + "/" + name, text);
    return dir;
  }

  // A save of NEW.VGD killed outright (SIGKILL: no handler runs) once the
  // copy is saved in its private folder, which it leaves there with its
  // marker; that folder's path ("" when none is left).
  std::string killed_save() const {
    const std::vector<std::string> before = entries(out_);
    const int rc = vgsupport::run_shell("VGMDLTST_FAULT=SIGKILL-importing:NEW.VGD " + VG_BIN_DIR +
                                        "/vgmdltst_faults --repair --out '" +
                                        target_ + "' " + VG_SAMPLE_DRAWING + " >/dev/null 2>&1");
    EXPECT_TRUE(rc == -1 || rc == 128 + SIGKILL) << rc;  // killed (the shell, or the shell says so)
    for (const std::string& name : entries(out_))
      if (std::find(before.begin(), before.end(), name) == before.end() && name.rfind(kPrefix, 0) == 0 &&
          entries(out_ + "/" + name) == std::vector<std::string>{"NEW.VGD", "saving.lck"})
        return out_ + "/" + name;
    return "";
  }

  // The words that name a folder left as it is.
  static std::string left_said(const std::string& dir) { return left_words(dir); }

  std::string home_, out_, target_;
};

// Folders named like a save's private folder that no living save holds
// are left whole, whatever they hold, and named with what to do: two a
// killed save left (one renamed since), a folder of the user's without a
// marker (as another member of the group may rename one there), and one
// holding a marker nobody holds, the names a save makes and a file of the
// user's. The save writes its file all the same.
TEST_F(SaveFolder, AFolderNoLivingSaveHoldsIsNamedAndLeftWhole) {
  const std::string first = killed_save();
  ASSERT_FALSE(first.empty()) << "the killed save left no folder";
  const std::string moved = out_ + "/" + kPrefix + "1-Renamd";
  ASSERT_EQ(rename(first.c_str(), moved.c_str()), 0);
  const std::string killed = killed_save();
  ASSERT_FALSE(killed.empty()) << "the killed save left no folder";
  const std::map<std::string, std::string> killed_holds = contents(killed);
  const std::map<std::string, std::string> unmarked{
      {"NEW.VGD", "a drawing"}, {"NEW.#m#", "work"}, {"plan.txt", "the user's plan"}};
  const std::string renamed = planted(unmarked);
  ASSERT_EQ(mkdir((renamed + "/sub").c_str(), 0700), 0);
  write(renamed + "/sub/deep.txt", "deep");
  const std::string marked_dir = out_ + "/" + kPrefix + std::to_string(dead_pid()) + "-Zz9Yy8";
  const std::map<std::string, std::string> marked{{"saving.lck", ""},
                                                  {"NEW.VGD", "a drawing"},
                                                  {"NEW.#m#", "half"},
                                                  {"NEW.#l#", ""},
                                                  {"plan.txt", "the user's plan"}};
  ASSERT_EQ(mkdir(marked_dir.c_str(), 0700), 0);
  for (const auto& [name, text] : marked) write(marked_dir + "/" + name, text);

  EXPECT_EQ(save(), 0) << err();
  EXPECT_FALSE(vgsupport::read_file(target_).empty());
  EXPECT_EQ(contents(killed), killed_holds);
  std::map<std::string, std::string> renamed_now = contents(renamed);
  renamed_now.erase("sub");
  EXPECT_EQ(renamed_now, unmarked);
  EXPECT_EQ(vgsupport::read_file(renamed + "/sub/deep.txt"), "deep");
  EXPECT_EQ(contents(marked_dir), marked);
  EXPECT_EQ(entries(moved), (std::vector<std::string>{"NEW.VGD", "saving.lck"}));
  for (const std::string& dir : {killed, moved, renamed, marked_dir})
    EXPECT_NE(err().find(left_said(dir)), std::string::npos) << dir << "\n" << err();
  // Nothing else is left of the saves.
  std::vector<std::string> expected{"NEW.VGD", killed.substr(out_.size() + 1), moved.substr(out_.size() + 1),
                                    renamed.substr(out_.size() + 1), marked_dir.substr(out_.size() + 1)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(out_), expected);
}

// In a set-group-ID folder (a group's 2777 folder) every folder made there
// inherits the bit: a killed save's folder, 2700, is named all the same.
TEST_F(SaveFolder, AKilledSavesFolderInASetGroupIdFolderIsNamed) {
  ASSERT_EQ(chmod(out_.c_str(), 02777), 0);
  const std::string killed = killed_save();
  ASSERT_FALSE(killed.empty()) << "the killed save left no folder";
  struct stat st {};
  ASSERT_EQ(stat(killed.c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 02700u);
  EXPECT_EQ(save(), 0) << err();
  EXPECT_EQ(entries(killed), (std::vector<std::string>{"NEW.VGD", "saving.lck"}));
  EXPECT_NE(err().find(left_said(killed)), std::string::npos) << err();
}

// A save whose marker another process holds runs, whatever its process id
// says here: its folder is neither touched nor named.
TEST_F(SaveFolder, ALiveSaveOfAnotherProcessIsNeverRemoved) {
  const std::map<std::string, std::string> live{{"saving.lck", ""}, {"NEW.#m#", "being written"}, {"NEW.#l#", ""}};
  const std::string dir = planted(live);
  const int marker = open((dir + "/saving.lck").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(marker, 0);
  ASSERT_EQ(flock(marker, LOCK_EX), 0);  // an open file description of its own, as another process's
  EXPECT_EQ(save(), 0) << err();
  EXPECT_EQ(contents(dir), live);
  EXPECT_EQ(err().find(dir), std::string::npos) << err();
  close(marker);
}

// Runs the shell command `command` (standard error to `err`; it runs
// `exec` on vgmdltst) as a child traced by this process, which runs
// `after_call` with the number of each system call of vgmdltst that
// succeeded while the child is stopped at its end. Its wait status; -1 when
// it cannot be traced.
int run_traced(const std::string& command, const std::string& err, const std::function<void(uint64_t)>& after_call) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (e < 0 || null < 0 || dup2(e, 2) < 0 || dup2(null, 1) < 0) _exit(126);
    // The leak checker stops the process's threads with ptrace, which a
    // traced process cannot.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(125);
    raise(SIGSTOP);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  if (!WIFSTOPPED(status) ||
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC) != 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  int deliver = 0;
  uint64_t call = 0;
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, deliver) != 0 || waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return status;
    deliver = 0;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      if (WSTOPSIG(status) != SIGTRAP) deliver = WSTOPSIG(status);  // SIGTRAP: the exec
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) call = info.entry.nr;
    else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !info.exit.is_error) after_call(call);
  }
}

// The command of vgmdltst with `args`, as run_traced runs it.
std::string vgmdltst(const std::string& args) { return "exec " + std::string(VG_BIN_DIR) + "/vgmdltst " + args; }

// The save's private folder is renamed and a link to another folder put in
// its place as soon as it is made: nothing is ever made in the link's
// folder, and a save that went on wrote the drawing.
TEST_F(SaveFolder, AFolderSwappedForALinkDuringTheSaveGetsNothing) {
  const std::string elsewhere = home_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0777), 0);
  // What the save makes there may be moved out again before the end: every
  // name made there counts.
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, elsewhere.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  int swapped = 0;
  const int status = run_traced(
      vgmdltst("--repair --out '" + target_ + "' " + VG_SAMPLE_DRAWING), home_ + "/err.txt", [&](uint64_t call) {
        if (call != SYS_mkdir && call != SYS_mkdirat) return;
        for (const std::string& name : entries(out_)) {
          const std::string path = out_ + "/" + name;
          if (swapped > 0 || name.rfind(kPrefix, 0) != 0) continue;
          if (rename(path.c_str(), (path + ".moved").c_str()) == 0 && symlink(elsewhere.c_str(), path.c_str()) == 0)
            ++swapped;
        }
      });
  if (status == -1) GTEST_SKIP() << "the save cannot be traced here";
  std::vector<std::string> made_elsewhere;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      at += ssize_t(sizeof *e + e->len);
      made_elsewhere.push_back(e->len ? e->name : "");
    }
  close(watch);
  ASSERT_EQ(swapped, 1) << err();
  EXPECT_EQ(made_elsewhere, std::vector<std::string>{});
  EXPECT_EQ(entries(elsewhere), std::vector<std::string>{});
  const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (rc == 0) {
    EXPECT_FALSE(vgsupport::read_file(target_).empty());
  } else {
    EXPECT_EQ(rc, 2) << err();
    EXPECT_NE(access(target_.c_str(), F_OK), 0);
  }
}

// Another run of the same user lists the folders where vgmdltst makes its
// private folders (the save's beside the new file, the raster copy's in
// $TMPDIR) at every moment of a run: after each of its system calls that
// succeeded, the run stopped there, the other run's listing names none of
// the run's folders as one no living run holds (a folder once had its
// kind's name before its marker was locked, and kept it after the marker
// was gone). The listing does see the run's folders on the way.
TEST_F(SaveFolder, ALivingRunsFoldersAreNeverNamedAsLeft) {
  const std::string tmp = home_ + "/tmp";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  const std::string fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  const vgmdltst::FolderKind save = vgmdltst::save_folder("NEW.VGD", "NEW");
  const vgmdltst::FolderKind copy = vgmdltst::copy_folder("RASTER", ".VGD");
  std::vector<std::string> named;
  int seen = 0;  // stops where a folder of the run's was there
  const int status = run_traced(
      "TMPDIR='" + tmp + "' " + vgmdltst("--repair --out '" + target_ + "' '" + fixture + "'"), home_ + "/err.txt",
      [&](uint64_t) {
        for (const auto& [dir, kind] : {std::pair{out_, save}, std::pair{tmp, copy}}) {
          const std::vector<std::string> there = entries(dir);
          seen += std::any_of(there.begin(), there.end(),
                              [&](const std::string& name) { return name.rfind(kind.prefix, 0) == 0; });
          for (const std::string& name : vgmdltst::left_folders(dir, kind)) named.push_back(dir + "/" + name);
        }
      });
  if (status == -1) GTEST_SKIP() << "the run cannot be traced here";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << err();
  EXPECT_FALSE(vgsupport::read_file(target_).empty());
  EXPECT_EQ(named, std::vector<std::string>{});
  EXPECT_GT(seen, 0);
  EXPECT_EQ(entries(out_), std::vector<std::string>{"NEW.VGD"});
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
}

// The user's own folder, renamed into the form of a private folder of
// vgmdltst by another member of a group's folder, is never reached into. In
// a group's folder G (2770, root's, of the user's group, which the other
// user is a member of, so may rename its entries), the user keeps G/keep
// (0700) holding the user's files, named as a run of vgmdltst names what
// it makes there: a marker nobody holds, the names a run makes, and a file
// of the user's. The other member renames G/keep into
// the form of the private folder of the user's next run: a save of
// G/NEW.VGD, or the raster copy's folder in a $TMPDIR that is G. That run
// moves and removes nothing of the user's: the folder and every file in it
// stay as they were, and the run names the folder with what to do.
struct RenamedFolder {
  const char* name;
  const char* renamed;  // the folder's new name in G
  std::string run;      // vgmdltst's switches and drawing, after the settings (G for the group's folder)
  const char* made;     // the name a run makes in such a folder besides the marker
};

void PrintTo(const RenamedFolder& c, std::ostream* os) { *os << c.name; }

class ARenamedFolderOfTheUsers : public ::testing::TestWithParam<RenamedFolder> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    base_ = vgsupport::make_temp_dir("renamed-");
    ASSERT_FALSE(base_.empty());
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    home_ = base_ + "/home";
    group_ = base_ + "/g";
    ASSERT_TRUE(vgsupport::make_dir(home_, vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(group_, 0, 02770));
    ASSERT_EQ(chown(group_.c_str(), 0, vgsupport::kUser), 0);
    ASSERT_EQ(chmod(group_.c_str(), 02770), 0);
    const vgsupport::Ran r = as_user("'" + VG_BIN_DIR + "/vghost' register '" + VG_BIN_DIR + "/libPkLIO.so' >/dev/null");
    ASSERT_EQ(r.rc, 0) << r.out;
  }
  void TearDown() override {
    if (!base_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(base_)) << base_;
    }
  }
  // Runs the shell command `command` as the user, its home VG_HOME.
  vgsupport::Ran as_user(const std::string& command) const {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      setenv("VG_HOME", home_.c_str(), 1);
      return vgsupport::run_shell(command);
    });
  }
  std::string base_, home_, group_;
};

TEST_P(ARenamedFolderOfTheUsers, IsNeverReachedInto) {
  const RenamedFolder& c = GetParam();
  const std::string keep = group_ + "/keep", renamed = group_ + "/" + c.renamed;
  const std::map<std::string, std::string> files{
      {"saving.lck", ""}, {c.made, "the user's drawing"}, {"plan.txt", "the user's plan"}};
  ASSERT_TRUE(vgsupport::make_dir(keep, vgsupport::kUser, 0700));
  for (const auto& [name, text] : files) {
    write(keep + "/" + name, text);
    ASSERT_EQ(chown((keep + "/" + name).c_str(), vgsupport::kUser, vgsupport::kUser), 0);
  }
  const vgsupport::Ran moved = vgsupport::as_user(
      vgsupport::kOther, [&] { return std::rename(keep.c_str(), renamed.c_str()) == 0 ? 0 : 1; },
      {vgsupport::kUser});
  ASSERT_EQ(moved.rc, 0) << "the other member cannot rename the folder: " << moved.out;

  std::string run = c.run;
  run.replace(run.find('G'), 1, group_);
  const vgsupport::Ran r = as_user("cd '" + base_ + "' && " + run + " >/dev/null");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(contents(renamed), files);
  struct stat st {};
  ASSERT_EQ(stat(renamed.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, vgsupport::kUser);
  EXPECT_NE(r.out.find(left_words(renamed)), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    TwoUsers, ARenamedFolderOfTheUsers,
    ::testing::Values(RenamedFolder{"IntoASavesFolder", ".NEW.VGD.vgmdltst-1-AAAAAA",
                                    "'" + VG_BIN_DIR + "/vgmdltst' --repair --out G/NEW.VGD " + VG_SAMPLE_DRAWING, "NEW.VGD"},
                      RenamedFolder{"IntoARasterCopysFolder", "vgmdltst-1-AAAAAA",
                                    "TMPDIR=G '" + VG_BIN_DIR + "/vgmdltst' " + VG_SAMPLE_DRAWING, "RASTER.VGD"}),
    [](const ::testing::TestParamInfo<RenamedFolder>& p) { return std::string(p.param.name); });

// A run killed (SIGKILL: no handler runs) while it reads the raster image
// from its copy of the drawing leaves the copy in $TMPDIR; the next run of
// vgmdltst, on any drawing, names it and leaves it, as nobody holds its
// folder's marker. So are the user's other folders of that form no living
// run holds: one without a marker, one of another mode, one whatever it
// holds. A live run's (its marker held), a link and another user's are
// neither touched nor named. $TMPDIR is the user's own (0700) or a group's
// (2770), whose set-group-ID bit every folder made in it inherits: the
// killed run's folder is then 2700.
class CopyFolder : public ::testing::TestWithParam<mode_t> {};

TEST_P(CopyFolder, AKilledRunsCopyIsNamedByTheNextRunAndLeft) {
  const std::string home = vgsupport::fresh_home("copydir-");
  ASSERT_FALSE(home.empty());
  vgsupport::clear_drive_settings();
  ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
  const std::string tmp = home + "/tmp", fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(chmod(tmp.c_str(), GetParam()), 0);
  const std::string env = "TMPDIR='" + tmp + "' ";
  const int killed = vgsupport::run_shell(env + "VGMDLTST_FAULT=SIGKILL " + VG_BIN_DIR + "/vgmdltst_faults --repair --out '" +
                                          home + "/R.VGD' '" + fixture + "' >/dev/null 2>&1");
  ASSERT_TRUE(killed == -1 || killed == 128 + SIGKILL) << killed;  // killed (the shell, or the shell says so)
  const std::vector<std::string> left = entries(tmp);
  ASSERT_EQ(left.size(), 1u);
  const std::string copy = tmp + "/" + left[0];
  ASSERT_EQ(entries(copy), (std::vector<std::string>{"RASTER.VGD", "saving.lck"}));
  EXPECT_EQ(vgsupport::read_file(copy + "/RASTER.VGD").size(), vgsupport::read_file(fixture).size());
  struct stat st {};
  ASSERT_EQ(stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, (GetParam() & S_ISGID) | 0700);

  // Folders of the same form that are not a killed run's.
  auto folder = [&](const std::string& name, mode_t mode, const std::map<std::string, std::string>& files) {
    const std::string dir = tmp + "/" + name;
    EXPECT_EQ(mkdir(dir.c_str(), 0700), 0);
    for (const auto& [file, text] : files) write(dir + "/" + file, text);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir;
  };
  const std::map<std::string, std::string> run_files{{"saving.lck", ""}, {"RASTER.VGD", "a drawing"}};
  const std::string live = folder("vgmdltst-1-aaaaaa", 0700, run_files);
  const int marker = open((live + "/saving.lck").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(marker, 0);
  ASSERT_EQ(flock(marker, LOCK_EX), 0);
  const std::string unmarked = folder("vgmdltst-2-bbbbbb", 0700, {{"RASTER.VGD", "a drawing"}});
  const std::string other_mode = folder("vgmdltst-3-cccccc", 0750, run_files);
  const std::map<std::string, std::string> unproven{
      {"saving.lck", ""}, {"RASTER.VGD", "a drawing"}, {"notes.txt", "mine"}};
  const std::string with_notes = folder("vgmdltst-4-dddddd", 0700, unproven);
  const std::string target = folder("elsewhere", 0700, run_files);
  ASSERT_EQ(symlink(target.c_str(), (tmp + "/vgmdltst-5-eeeeee").c_str()), 0);
  std::string others;  // another user's (only root can make one)
  if (geteuid() == 0) {
    others = folder("vgmdltst-6-ffffff", 0700, run_files);
    for (const std::string& path : {others, others + "/saving.lck", others + "/RASTER.VGD"})
      ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
  }

  ASSERT_EQ(vgsupport::run_shell(env + VG_BIN_DIR + "/vgmdltst " + VG_SAMPLE_DRAWING + " >/dev/null 2>'" + home +
                                 "/err.txt'"),
            0);
  EXPECT_EQ(entries(copy), (std::vector<std::string>{"RASTER.VGD", "saving.lck"}));
  for (const std::string& dir : {live, other_mode, target}) EXPECT_EQ(contents(dir), run_files) << dir;
  if (!others.empty()) {
    EXPECT_EQ(contents(others), run_files);
  }
  EXPECT_EQ(contents(unmarked), (std::map<std::string, std::string>{{"RASTER.VGD", "a drawing"}}));
  EXPECT_EQ(contents(with_notes), unproven);
  // Named in the order of their names.
  std::vector<std::string> named{copy, unmarked, other_mode, with_notes};
  std::sort(named.begin(), named.end());
  std::string said;
  for (const std::string& dir : named) said += left_words(dir);
  EXPECT_EQ(vgsupport::read_file(home + "/err.txt"), said);
  close(marker);
}

INSTANTIATE_TEST_SUITE_P(TempDir, CopyFolder, ::testing::Values(mode_t(0700), mode_t(02770)),
                         [](const ::testing::TestParamInfo<mode_t>& p) {
                           return p.param == 0700 ? std::string("Private") : std::string("SetGroupIdShared");
                         });

// Memory that runs out while a private folder is made (its names, the check
// that its descriptor reaches it) leaves nothing behind: the constructor
// throws, and no destructor runs for what it made. Each allocation of a
// making fails in turn, C allocations too.
TEST(PrivateFolderMemory, AFolderWhoseMakingRunsOutOfMemoryIsRemoved) {
  const std::string dir = vgsupport::make_temp_dir("savedir-memory.");
  ASSERT_FALSE(dir.empty());
  const vgmdltst::FolderKind kind = vgmdltst::save_folder("NEW.VGD", "NEW");
  const vgtest::HookAsStarted hook;
  vgtest::fault_c_allocations(true);
  const int64_t before = vgtest::allocation_count();
  { const vgmdltst::PrivateFolder sound(dir, kind); ASSERT_TRUE(sound.ok()); }
  const int64_t count = vgtest::allocation_count() - before;
  ASSERT_GT(count, 0);
  int64_t thrown = 0;
  for (int64_t nth = 1; nth <= count; ++nth) {
    vgtest::fail_allocation(nth);
    try {
      const vgmdltst::PrivateFolder folder(dir, kind);
    } catch (const std::bad_alloc&) {
      ++thrown;
    }
    vgtest::clear_allocation_fault();
    EXPECT_EQ(entries(dir), std::vector<std::string>{}) << "allocation " << nth << " of " << count;
  }
  vgtest::fault_c_allocations(false);
  EXPECT_GT(thrown, 0);
  vgsupport::remove_tree(dir);
}

}  // namespace
