// The run's own folder beside an output, which holds the file the run moves
// out of the output's name while it judges it (PendingOutput's removal of
// an earlier output, and its rename in a folder others may write). A run
// killed while it holds a file there leaves it to the next run: found in a
// group's set-group-ID folder too, where the run's folder inherits the bit,
// and put back only under the name it was moved out of, also where two
// outputs' names are alike in their first 200 bytes (and so their
// temporaries' names). Another member of a group's folder may rename the
// run's folder while the run holds a file in it: the file is then said
// where it is, and a folder emptied after its rename is removed.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "output.h"
#include "two_users.h"
#include "vgtest_env.h"

namespace {

// What a run does while it holds the earlier output in its own folder: the
// removal looks at the file under the output's name, then again once it is
// moved into the run's folder. The first look takes it for an earlier
// output; the second is the run's window, and does what `g_holding` says
// (its result: whether the file is taken for an earlier output there too).
std::function<bool()> g_holding;
int g_looks = 0;
bool earlier_output(int) { return ++g_looks == 1 || g_holding(); }

// The earlier output under `out` removed by a run that has `holding` done in
// its window; what it then says ("removed", "kept", or why it failed).
std::string remove_earlier(const std::string& out, std::function<bool()> holding) {
  vghost::PendingOutput output(out);
  if (!output.open()) return "not opened: " + output.why_not_opened(errno);
  g_looks = 0;
  g_holding = std::move(holding);
  bool removed = false;
  if (!output.remove_earlier(earlier_output, &removed)) return output.why_not_removed(errno);
  return removed ? "removed" : "kept";
}

// Dies in the window, as a run killed there (kill -9).
bool killed() { _exit(77); }

// The next run of the output `out`: opened, its temporary abandoned; what
// it said of what a killed run left.
std::string next_run(const std::string& out) {
  vghost::PendingOutput output(out);
  if (!output.open()) return "not opened: " + output.why_not_opened(errno);
  return output.notice();
}

// A piece of the test run in a child process while the test goes on, as
// `uid` with its group and no other (as it is when that is the process's
// own): its process, and what it says on standard output and error.
struct Running {
  pid_t pid = -1;
  int said = -1;
};

Running start(uid_t uid, const std::function<int()>& fn) {
  Running r;
  int p[2];
  if (pipe(p) != 0) return r;
  std::fflush(nullptr);
  r.pid = fork();
  if (r.pid == 0) {
    close(p[0]);
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[1]);
    if (uid != geteuid() &&
        (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0))
      _exit(90);
    umask(022);
    const int rc = fn();
    std::fflush(nullptr);
    _exit(rc);
  }
  close(p[1]);
  r.said = p[0];
  return r;
}

// Its exit code (128 + the signal that ended it) and what it said.
vgsupport::Ran finish(Running r) {
  vgsupport::Ran ran;
  char buf[4096];
  for (ssize_t n; r.said >= 0 && (n = read(r.said, buf, sizeof buf)) > 0;) ran.out.append(buf, size_t(n));
  if (r.said >= 0) close(r.said);
  int status = 0;
  if (r.pid > 0 && waitpid(r.pid, &status, 0) == r.pid)
    ran.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return ran;
}

vgsupport::Ran run(uid_t uid, const std::function<int()>& fn) { return finish(start(uid, fn)); }

// Runs `fn` printing what it gives.
std::function<int()> saying(const std::function<std::string()>& fn) {
  return [fn] {
    std::printf("%s", fn().c_str());
    return 0;
  };
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::trunc) << text; }

// The names of the folder `dir` that begin with `prefix`.
std::vector<std::string> named(const std::string& dir, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& n : vgsupport::names_in(dir))
    if (n.rfind(prefix, 0) == 0) found.push_back(n);
  return found;
}

// The run's folder in `dir` beside the output `base`: the one folder of the
// temporaries' names there, "" when there is none or more than one.
std::string run_folder(const std::string& dir, const std::string& base) {
  std::string found;
  for (const std::string& n : named(dir, "." + base.substr(0, 200) + ".vghost-")) {
    struct stat st {};
    if (stat((dir + "/" + n).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (!found.empty()) return "";
    found = n;
  }
  return found;
}

const char kEarlier[] = "the earlier output\n";

class RunFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghost-runfolder");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (!dir_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(dir_)) << dir_;
    }
  }

  // A group's folder (root's, of the user's group, 2770) in the test's
  // folder, which the user and another member may write; as root.
  std::string group_folder() {
    const std::string g = dir_ + "/g";
    EXPECT_TRUE(vgsupport::make_dir(g, 0, 02770) && chown(g.c_str(), 0, vgsupport::kUser) == 0 &&
                chmod(g.c_str(), 02770) == 0);
    return g;
  }

  // The user's earlier output `out`.
  static bool earlier_of_the_user(const std::string& out) {
    write_file(out, kEarlier);
    return chown(out.c_str(), vgsupport::kUser, vgsupport::kUser) == 0;
  }

  std::string dir_;
};

// A run killed while it holds the earlier output in its folder, beside an
// output in a group's folder (2770): the run's folder, made there by the
// run, has the set-group-ID bit of its folder (2700). The next run of the
// output finds it all the same, puts the file back under the output's name,
// says nothing, and leaves nothing else there.
TEST_F(RunFolder, AKilledRunsFolderInAGroupsFolderIsFound) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as the user in a group's folder";
  const std::string g = group_folder(), out = g + "/out.txt";
  ASSERT_TRUE(earlier_of_the_user(out));
  vgsupport::Ran r = run(vgsupport::kUser, saying([&] { return remove_earlier(out, killed); }));
  ASSERT_EQ(r.rc, 77) << r.out;
  const std::string left = run_folder(g, "out.txt");
  ASSERT_FALSE(left.empty()) << ::testing::PrintToString(vgsupport::names_in(g));
  struct stat st {};
  ASSERT_EQ(stat((g + "/" + left).c_str(), &st), 0);
  ASSERT_EQ(st.st_mode & 07777, 02700u);  // as the run made it: the group folder's bit inherited

  r = run(vgsupport::kUser, saying([&] { return next_run(out); }));
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(vgsupport::read_file(out), kEarlier);
}

// Two outputs whose names are alike in their first 200 bytes, A and B (206
// bytes each), share their temporaries' name pattern. A run of A killed
// while it holds A's earlier output in its folder, then a run of B: the file
// goes back under A's name, not B's, and B's output is written beside it;
// where A's name holds another file by then, it stays in the run's folder,
// and B's run says so with A's name and where the file is. A's earlier
// output is never lost.
TEST_F(RunFolder, AKilledRunsFileGoesBackOnlyUnderTheNameItWasMovedOutOf) {
  const std::string stem = std::string(200, 'a');
  const std::string a = dir_ + "/" + stem + "-A.svg", b = dir_ + "/" + stem + "-B.svg";
  const struct Case {
    const char* what;
    bool a_taken;  // another file under A's name when B's run comes
  } cases[] = {{"A's name free", false}, {"A's name taken", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(a, kEarlier);
    const vgsupport::Ran killed_run = run(geteuid(), saying([&] { return remove_earlier(a, killed); }));
    ASSERT_EQ(killed_run.rc, 77) << killed_run.out;
    const std::string left = run_folder(dir_, stem);
    ASSERT_FALSE(left.empty()) << ::testing::PrintToString(vgsupport::names_in(dir_));
    if (c.a_taken) write_file(a, "another file\n");

    vghost::PendingOutput output(b);
    std::FILE* f = output.open();
    ASSERT_NE(f, nullptr) << output.why_not_opened(errno);
    std::fputs("B's output\n", f);
    ASSERT_TRUE(output.commit()) << output.why_not_opened(errno);
    EXPECT_EQ(vgsupport::read_file(b), "B's output\n");
    if (!c.a_taken) {
      EXPECT_EQ(output.notice(), "");
      EXPECT_EQ(vgsupport::read_file(a), kEarlier);
      EXPECT_EQ(vgsupport::names_in(dir_), (std::vector<std::string>{stem + "-A.svg", stem + "-B.svg"}));
    } else {
      const std::string kept = dir_ + "/" + left + "/" + stem + "-A.svg";
      EXPECT_EQ(output.notice(), "a killed run left a file it had moved out of " + a + " as " + kept +
                                     ", and the name holds another file now: it stays there; look at it, then "
                                     "remove it or put it back");
      EXPECT_EQ(vgsupport::read_file(kept), kEarlier);
      EXPECT_EQ(vgsupport::read_file(a), "another file\n");
    }
    ASSERT_TRUE(vgsupport::remove_tree(dir_) && mkdir(dir_.c_str(), 0755) == 0);
  }
}

// Another member of a group's folder (2770) acts while the user's run holds
// the earlier output in its folder: renames that folder within the group's
// folder (putting a file of its own under the output's name), or onto the
// output's name itself; or root moves it to another folder. The file, no
// earlier output after all, cannot go back: the run says where it is kept,
// found by the folder's descriptor, and it is there. Where the file is
// removed, the renamed folder goes with it.
struct Moved {
  const char* name;
  const char* to;  // the folder's new name in the group's folder ("" another folder, by root)
  bool taken;      // the member puts a file of its own under the output's name
  bool earlier;    // the file is taken for an earlier output (and removed)
};

void PrintTo(const Moved& m, std::ostream* os) { *os << m.name; }

class RenamedRunFolder : public RunFolder, public ::testing::WithParamInterface<Moved> {};

TEST_P(RenamedRunFolder, TheKeptFileIsNamedWhereItIs) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  const Moved& m = GetParam();
  const std::string g = group_folder(), out = g + "/out.txt", away = dir_ + "/away";
  ASSERT_TRUE(earlier_of_the_user(out));
  int held[2], go[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(go), 0);
  const Running user = start(vgsupport::kUser, saying([&] {
    close(held[0]);
    close(go[1]);
    return remove_earlier(out, [&] {
      char c = 'h';
      return write(held[1], &c, 1) == 1 && read(go[0], &c, 1) == 1 && c == '1';
    });
  }));
  close(held[1]);
  close(go[0]);
  char c = 0;
  const bool in_window = read(held[0], &c, 1) == 1;
  close(held[0]);
  const std::string made = in_window ? run_folder(g, "out.txt") : "";
  std::string now;  // where the folder is then
  if (!made.empty() && *m.to) {
    now = g + "/" + m.to;
    const vgsupport::Ran member = vgsupport::as_user(
        vgsupport::kOther,
        [&] {
          if (rename((g + "/" + made).c_str(), now.c_str()) != 0) return 1;
          if (!m.taken) return 0;
          const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          return fd >= 0 && close(fd) == 0 ? 0 : 2;
        },
        {vgsupport::kUser});
    EXPECT_EQ(member.rc, 0) << member.out;
  } else if (!made.empty()) {
    EXPECT_EQ(mkdir(away.c_str(), 0755), 0);
    now = away + "/" + made;
    EXPECT_EQ(rename((g + "/" + made).c_str(), now.c_str()), 0);
    write_file(out, "root's file\n");
  }
  c = m.earlier ? '1' : '0';
  EXPECT_EQ(write(go[1], &c, 1), 1);
  close(go[1]);
  const vgsupport::Ran r = finish(user);
  ASSERT_TRUE(in_window) << r.out;
  ASSERT_FALSE(made.empty()) << ::testing::PrintToString(vgsupport::names_in(g));
  EXPECT_EQ(r.rc, 0) << r.out;
  if (m.earlier) {
    EXPECT_EQ(r.out, "removed");
    EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{});  // no empty folder left
    return;
  }
  char real[PATH_MAX];
  ASSERT_NE(realpath(now.c_str(), real), nullptr);
  const std::string kept = (*m.to ? now : std::string(real)) + "/out.txt";
  const std::string by = *m.to ? " (another user renamed the folder " : " (another user moved the folder ";
  EXPECT_EQ(r.out, "what " + out + " held was no earlier output the user may write, and its name was taken " +
                       "meanwhile; it was kept as " + kept + by + g + "/" + made + ")");
  EXPECT_EQ(vgsupport::read_file(kept), kEarlier);
}

const Moved kMoved[] = {
    {"RenamedWithinTheGroupsFolder", "moved", true, false},
    {"RenamedOntoTheOutputsName", "out.txt", false, false},
    {"MovedToAnotherFolderByRoot", "", true, false},
    {"RenamedAndThenEmptied", "moved", false, true},
};

INSTANTIATE_TEST_SUITE_P(Moves, RenamedRunFolder, ::testing::ValuesIn(kMoved),
                         [](const ::testing::TestParamInfo<Moved>& p) { return p.param.name; });

}  // namespace
