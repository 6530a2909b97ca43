// vgmdltst's private folders, in folders that others share: the save's
// beside the new file and the raster copy's in $TMPDIR. A folder named
// like a killed save's but not one is left whole, a live save's folder
// (here: its marker held by another process, as a save on another machine
// of a shared file system holds it) is never removed, a private folder
// swapped for a link while the save runs has nothing written through the
// link (not even for a while), and the copy of a drawing a killed run left
// in $TMPDIR is removed by the next run, and nothing else. A folder that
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
#include <string>
#include <vector>

#include "vgtest_env.h"

namespace {

constexpr char kPrefix[] = ".NEW.VGD.vgmdltst-";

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
    return std::string(VG_BIN_DIR) + "/vgmdltst --repair --out '" + target_ + "' " VG_SAMPLE_DRAWING " >/dev/null 2>'" +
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

  std::string home_, out_, target_;
};

// Folders named like a killed save's: only what a killed save itself left
// (its marker, nobody holding it, and the names the save makes) is removed;
// a folder without the marker is another's (the user's own folder renamed
// by another member of the group) and is left whole, and so is a name the
// save does not make.
TEST_F(SaveFolder, OnlyAKilledSavesOwnFilesAreRemoved) {
  const std::map<std::string, std::string> foreign{
      {"NEW.VGD", "a drawing"}, {"NEW.#m#", "work"}, {"plan.txt", "the user's plan"}};
  const std::string renamed = planted(foreign);
  ASSERT_EQ(mkdir((renamed + "/sub").c_str(), 0700), 0);
  write(renamed + "/sub/deep.txt", "deep");
  const std::string killed = planted({{"saving.lck", ""}, {"NEW.#m#", "half"}, {"NEW.#l#", ""}});
  const std::string killed_and_more = planted({{"saving.lck", ""}, {"NEW.VGD", "whole"}, {"notes.txt", "mine"}});

  EXPECT_EQ(save(), 0) << err();
  EXPECT_FALSE(vgsupport::read_file(target_).empty());
  std::map<std::string, std::string> renamed_now = contents(renamed);
  renamed_now.erase("sub");
  EXPECT_EQ(renamed_now, foreign);
  EXPECT_EQ(vgsupport::read_file(renamed + "/sub/deep.txt"), "deep");
  EXPECT_NE(access(killed.c_str(), F_OK), 0) << "a killed save's folder is left";
  EXPECT_EQ(contents(killed_and_more), (std::map<std::string, std::string>{{"notes.txt", "mine"}}));
  // Nothing else is left of the save.
  std::vector<std::string> expected{"NEW.VGD", renamed.substr(out_.size() + 1),
                                    killed_and_more.substr(out_.size() + 1)};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries(out_), expected);
}

// What a killed save listed as put into its folder (the overlay members
// beside its copy) goes with the folder; a name in the list that is no
// plain name of the folder (one that climbs out of it, a folder in it) is
// never followed or removed, and the folder that still holds it stays.
TEST_F(SaveFolder, WhatAKilledSaveListedIsRemovedAndNothingElse) {
  using namespace std::string_literals;
  write(out_ + "/victim.VGD", "the user's");
  const std::string killed = planted(
      {{"saving.lck", ""}, {"added.lst", "P-1.VGD\0P-2.VGD\0"s}, {"P-1.VGD", "a member"}, {"P-2.VGD", "a member"}});
  const std::string odd =
      planted({{"saving.lck", ""}, {"added.lst", "P-1.VGD\0../victim.VGD\0sub\0"s}, {"P-1.VGD", "a member"}});
  ASSERT_EQ(mkdir((odd + "/sub").c_str(), 0700), 0);
  write(odd + "/sub/deep.txt", "deep");
  EXPECT_EQ(save(), 0) << err();
  EXPECT_NE(access(killed.c_str(), F_OK), 0) << "a killed save's folder is left";
  EXPECT_EQ(entries(odd), std::vector<std::string>{"sub"});
  EXPECT_EQ(vgsupport::read_file(odd + "/sub/deep.txt"), "deep");
  EXPECT_EQ(vgsupport::read_file(out_ + "/victim.VGD"), "the user's");
}

// In a set-group-ID folder (a group's 2775 folder) every folder made there
// inherits the bit: a killed save's folder, 2700, is removed all the same.
TEST_F(SaveFolder, AKilledSavesFolderInASetGroupIdFolderIsRemoved) {
  ASSERT_EQ(chmod(out_.c_str(), 02777), 0);
  const std::string killed = planted({{"saving.lck", ""}, {"NEW.#m#", "half"}});
  struct stat st {};
  ASSERT_EQ(stat(killed.c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 02700u);
  EXPECT_EQ(save(), 0) << err();
  EXPECT_NE(access(killed.c_str(), F_OK), 0) << "a killed save's folder is left";
  EXPECT_EQ(entries(out_), std::vector<std::string>{"NEW.VGD"});
}

// A save whose marker another process holds runs, whatever its process id
// says here: its folder is never touched.
TEST_F(SaveFolder, ALiveSaveOfAnotherProcessIsNeverRemoved) {
  const std::map<std::string, std::string> live{{"saving.lck", ""}, {"NEW.#m#", "being written"}, {"NEW.#l#", ""}};
  const std::string dir = planted(live);
  const int marker = open((dir + "/saving.lck").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(marker, 0);
  ASSERT_EQ(flock(marker, LOCK_EX), 0);  // an open file description of its own, as another process's
  EXPECT_EQ(save(), 0) << err();
  EXPECT_EQ(contents(dir), live);
  close(marker);
}

// Runs vgmdltst with `args` (standard error to `err`) as a child traced by
// this process, which runs `at_mkdir` while the child is stopped at the
// end of each folder it makes. Its wait status; -1 when it cannot be
// traced.
int run_stopping_at_mkdir(const std::string& args, const std::string& err, const std::function<void()>& at_mkdir) {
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
    const std::string cmd = "exec " + std::string(VG_BIN_DIR) + "/vgmdltst " + args;
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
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
    else if (info.op == PTRACE_SYSCALL_INFO_EXIT && (call == SYS_mkdir || call == SYS_mkdirat) && !info.exit.is_error)
      at_mkdir();
  }
}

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
  const int status = run_stopping_at_mkdir(
      "--repair --out '" + target_ + "' " VG_SAMPLE_DRAWING, home_ + "/err.txt", [&] {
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

// A run killed (SIGKILL: no handler runs) while it reads the raster image
// from its copy of the drawing leaves the copy in $TMPDIR; the next run of
// vgmdltst, on any drawing, removes it, because nobody holds its folder's
// marker. Folders of that form that are not a killed run's are left as
// they are: a live run's (its marker held), one without a marker, one of
// another mode, a link, and another user's; of a killed run's folder that
// holds a file of the user's own, only what the run made goes. $TMPDIR is
// the user's own (0700) or a group's (2770), whose set-group-ID bit every
// folder made in it inherits: the killed run's folder is then 2700.
class CopyFolder : public ::testing::TestWithParam<mode_t> {};

TEST_P(CopyFolder, AKilledRunsCopyIsRemovedByTheNextRunAndNothingElse) {
  const std::string home = vgsupport::fresh_home("copydir-");
  ASSERT_FALSE(home.empty());
  vgsupport::clear_drive_settings();
  ASSERT_EQ(vgsupport::register_module(std::string(VG_BIN_DIR) + "/libPkLIO.so"), "");
  const std::string tmp = home + "/tmp", fixture = std::string(VG_TEST_FIXTURES) + "/damaged/raster-asread-short-total.VGD";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  ASSERT_EQ(chmod(tmp.c_str(), GetParam()), 0);
  const std::string env = "TMPDIR='" + tmp + "' ";
  const int killed = vgsupport::run_shell(env + "VGMDLTST_FAULT=SIGKILL " VG_BIN_DIR "/vgmdltst_faults --repair --out '" +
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
  const std::string with_notes =
      folder("vgmdltst-4-dddddd", 0700, {{"saving.lck", ""}, {"RASTER.VGD", "a drawing"}, {"notes.txt", "mine"}});
  const std::string target = folder("elsewhere", 0700, run_files);
  ASSERT_EQ(symlink(target.c_str(), (tmp + "/vgmdltst-5-eeeeee").c_str()), 0);
  std::string others;  // another user's (only root can make one)
  if (geteuid() == 0) {
    others = folder("vgmdltst-6-ffffff", 0700, run_files);
    for (const std::string& path : {others, others + "/saving.lck", others + "/RASTER.VGD"})
      ASSERT_EQ(lchown(path.c_str(), 65534, 65534), 0);
  }

  ASSERT_EQ(vgsupport::run_shell(env + VG_BIN_DIR "/vgmdltst " VG_SAMPLE_DRAWING " >/dev/null 2>&1"), 0);
  EXPECT_NE(access(copy.c_str(), F_OK), 0) << "the killed run's copy is left";
  for (const std::string& dir : {live, other_mode, target}) EXPECT_EQ(contents(dir), run_files) << dir;
  if (!others.empty()) {
    EXPECT_EQ(contents(others), run_files);
  }
  EXPECT_EQ(contents(unmarked), (std::map<std::string, std::string>{{"RASTER.VGD", "a drawing"}}));
  EXPECT_EQ(contents(with_notes), (std::map<std::string, std::string>{{"notes.txt", "mine"}}));
  close(marker);
}

INSTANTIATE_TEST_SUITE_P(TempDir, CopyFolder, ::testing::Values(mode_t(0700), mode_t(02770)),
                         [](const ::testing::TestParamInfo<mode_t>& p) {
                           return p.param == 0700 ? std::string("Private") : std::string("SetGroupIdShared");
                         });

}  // namespace
