// Overlay members read where another user may change what their names
// hold: the import, and vgmdltst's placement of members beside its copy,
// read the very file their look-up judged, never a link put under the
// member's name after it; and a member vgmdltst cannot link beside its copy
// costs the copy's folder no more than the bytes a load reads of it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

namespace {

const std::string kBin = VG_BIN_DIR;

// The record lines (SEG and PLY) of a dump.
std::set<std::string> records_of(const std::string& dump) {
  std::set<std::string> records;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("SEG ", 0) == 0 || line.rfind("PLY ", 0) == 0) records.insert(line);
  return records;
}

// A process of the other user (vgsupport::kOther), a member of the user's
// group, that exchanges the names `a` and `b` of the group's folder in a
// loop until it is ended. It tells it is that user before it begins.
class Exchanger {
 public:
  Exchanger(const std::string& a, const std::string& b) {
    int ready[2];
    if (pipe(ready) != 0) return;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const gid_t group = vgsupport::kUser;
      if (setgroups(1, &group) != 0 || setgid(vgsupport::kOther) != 0 || setuid(vgsupport::kOther) != 0) _exit(90);
      if (write(ready[1], "r", 1) != 1) _exit(91);
      close(ready[1]);
      for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
    close(ready[1]);
    char c = 0;
    if (pid_ > 0 && read(ready[0], &c, 1) != 1) stop();  // it could not become the other user
    close(ready[0]);
  }
  ~Exchanger() { stop(); }
  bool started() const { return pid_ > 0; }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The user (vgsupport::kUser) with a home of its own, where its private
// drawing priv/secret.VGD (0600, in a 0700 folder) lies and the local store
// and the importer are registered; and a group's folder g (2770, of the
// other user, the user's group) holding the other user's overlay parent
// P.VGD with its member P-1.VGD (0644) and beside them the other user's
// link P-1.alt to the user's private drawing. As root, which makes the
// files of either user.
class MembersTwoUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    base_ = vgsupport::fresh_home("members-");
    ASSERT_FALSE(base_.empty());
    ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
    home_ = base_ + "/user";
    group_ = base_ + "/g";
    secret_ = home_ + "/priv/secret.VGD";
    ASSERT_TRUE(vgsupport::make_dir(home_, vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(home_ + "/priv", vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(group_, vgsupport::kOther, 02770));
    ASSERT_EQ(chown(group_.c_str(), vgsupport::kOther, vgsupport::kUser), 0);
    ASSERT_EQ(chmod(group_.c_str(), 02770), 0);
    ASSERT_TRUE(mkdrawing("--lines 40", secret_));
    ASSERT_EQ(chown(secret_.c_str(), vgsupport::kUser, vgsupport::kUser), 0);
    ASSERT_EQ(chmod(secret_.c_str(), 0600), 0);
    ASSERT_TRUE(mkdrawing("--overlay 1", group_ + "/P.VGD"));
    for (const char* name : {"/P.VGD", "/P-1.VGD"}) {
      ASSERT_EQ(chown((group_ + name).c_str(), vgsupport::kOther, vgsupport::kUser), 0);
      ASSERT_EQ(chmod((group_ + name).c_str(), 0644), 0);
    }
    ASSERT_TRUE(vgsupport::make_link(group_ + "/P-1.alt", secret_, vgsupport::kOther));
    const vgsupport::Ran r = as_user("'" + kBin + "/vghost' register '" + kBin + "/libPkLIO.so' && '" + kBin +
                                     "/vghost' register '" + kBin + "/libVortagraph.so'");
    ASSERT_EQ(r.rc, 0) << r.out;
  }
  void TearDown() override {
    if (!base_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(base_)) << base_;
    }
  }

  static bool mkdrawing(const std::string& args, const std::string& out) {
    return vgsupport::run_shell("ASAN_OPTIONS=detect_leaks=0 '" + kBin + "/mkdrawing' " + args + " '" + out +
                                "' >/dev/null") == 0;
  }
  // Runs the shell command `command` as the user, its home VG_HOME.
  vgsupport::Ran as_user(const std::string& command) {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      setenv("VG_HOME", home_.c_str(), 1);
      return vgsupport::run_shell(command);
    });
  }
  // The dump of the user's import of `drawing` into `dump`: its exit
  // status and text.
  std::pair<int, std::string> import_as_user(const std::string& drawing, const std::string& dump) {
    const vgsupport::Ran r =
        as_user("'" + kBin + "/vghost' import '" + drawing + "' --dump '" + dump + "' >/dev/null 2>&1");
    return {r.rc, vgsupport::read_file(dump)};
  }

  std::string base_, home_, group_, secret_;
};

// The member exchanged with the link to the user's private drawing in a
// loop while the user imports the parent, round after round: each import
// either hands over the member itself (exit 0, the dump the parent gives
// untouched) or refuses the link (exit 5); no dump, written in the group's
// folder where the other user reads it, ever holds a record of the private
// drawing.
TEST_F(MembersTwoUsers, AMemberExchangedWithALinkOutIsNeverReadThroughIt) {
  const auto [sound_rc, sound] = import_as_user(group_ + "/P.VGD", group_ + "/d.txt");
  ASSERT_EQ(sound_rc, 0) << sound;
  const auto [secret_rc, secret_dump] = import_as_user(secret_, home_ + "/secret.txt");
  ASSERT_EQ(secret_rc, 0) << secret_dump;
  std::set<std::string> private_records = records_of(secret_dump);
  for (const std::string& line : records_of(sound)) private_records.erase(line);
  ASSERT_FALSE(private_records.empty());

  Exchanger exchanger(group_ + "/P-1.VGD", group_ + "/P-1.alt");
  ASSERT_TRUE(exchanger.started());
  int handed = 0, refused = 0;
  for (int round = 0; round < 10; ++round) {
    const auto [rc, dump] = import_as_user(group_ + "/P.VGD", group_ + "/d.txt");
    for (const std::string& line : records_of(dump)) {
      ASSERT_EQ(private_records.count(line), 0u) << "round " << round << ": the private drawing's " << line;
    }
    if (rc == 0) {
      ++handed;
      EXPECT_EQ(dump, sound) << "round " << round;
    } else {
      ++refused;
      EXPECT_EQ(rc, 5) << "round " << round << ": " << dump;
    }
  }
  exchanger.stop();
  std::printf("%d rounds handed the member over, %d refused its link\n", handed, refused);
  struct stat st {};
  ASSERT_EQ(stat(secret_.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// The same exchange while the user tests and repairs the parent with
// vgmdltst, which imports it and its copy, the copy with the members put
// beside it in its private folder: the user's private drawing, cut short
// here, which every load calls damaged, is never loaded as the member,
// neither by the imports nor put beside the copy. Each import of a run
// either hands the member over (the copy the same model) or refuses the
// link.
TEST_F(MembersTwoUsers, VgmdltstNeverPutsOrLoadsTheFileALinkOutLeadsTo) {
  ASSERT_EQ(truncate(secret_.c_str(), 600), 0);
  const std::string damaged = "shorter than its header says", same = "nothing repaired, the same model",
                    refused = "refused: a link that leads out of the drawing's folder";
  Exchanger exchanger(group_ + "/P-1.VGD", group_ + "/P-1.alt");
  ASSERT_TRUE(exchanger.started());
  int refusals = 0;
  for (int round = 0; round < 8; ++round) {
    const std::string copy = "NEW" + std::to_string(round) + ".VGD";
    const vgsupport::Ran r =
        as_user("cd '" + group_ + "' && '" + kBin + "/vgmdltst' --repair --out " + copy + " P.VGD >/dev/null");
    ASSERT_EQ(r.out.find(damaged), std::string::npos) << "round " << round << ": " << r.out;
    EXPECT_TRUE(r.out.find(same) != std::string::npos || r.out.find(refused) != std::string::npos)
        << "round " << round << ": " << r.out;
    refusals += r.out.find(refused) != std::string::npos;
  }
  exchanger.stop();
  std::printf("%d of 8 rounds refused the link in an import\n", refusals);
  struct stat st {};
  ASSERT_EQ(stat(secret_.c_str(), &st), 0);
  EXPECT_EQ(st.st_nlink, 1u);
}

// The member exchanged in a loop with a pipe (FIFO) of the other user's
// beside it while the user repairs the parent with vgmdltst, round after
// round: no run ever opens the pipe for reading, where it would wait for a
// writer (a writer opened on the pipe, by a name of its own, while the runs
// last finds no reader; or it had found one, and let it go on); each run
// ends, the member loaded or refused.
TEST_F(MembersTwoUsers, AMemberExchangedWithAPipeIsNeverWaitedFor) {
  const std::string fifo = group_ + "/P-1.fifo", probe = base_ + "/probe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(chown(fifo.c_str(), vgsupport::kOther, vgsupport::kUser), 0);
  ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
  ASSERT_EQ(link(fifo.c_str(), probe.c_str()), 0);  // the pipe, whatever the exchange makes of its name
  Exchanger exchanger(group_ + "/P-1.VGD", fifo);
  ASSERT_TRUE(exchanger.started());
  // A writer in a process of its own (the runs below fork: no thread may
  // be running here then): a byte on `opened` for each open of the pipe's
  // writing end, which succeeds only while a reader has it open.
  int opened[2];
  ASSERT_EQ(pipe2(opened, O_CLOEXEC), 0);
  std::fflush(nullptr);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (;;) {
      const int fd = open(probe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0 && write(opened[1], "o", 1) != 1) _exit(1);
      if (fd >= 0) close(fd);
      usleep(1000);
    }
  }
  close(opened[1]);
  for (int round = 0; round < 8; ++round) {
    const std::string copy = "NEW" + std::to_string(round) + ".VGD";
    const vgsupport::Ran r =
        as_user("cd '" + group_ + "' && '" + kBin + "/vgmdltst' --repair --out " + copy + " P.VGD >/dev/null");
    EXPECT_LT(r.rc, 6) << "round " << round << ": " << r.out;
  }
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  exchanger.stop();
  char byte;
  int readers = 0;
  while (read(opened[0], &byte, 1) == 1) ++readers;
  close(opened[0]);
  EXPECT_EQ(readers, 0) << "a run opened the pipe to read it";
}

// A folder everyone may write (sticky), a small file system of its own
// mounted there, holding the user's overlay parent P.VGD and the other
// user's member P-1.VGD (0644), which the user may not hard-link (hard links
// protected, the usual setting): vgmdltst copies it beside its copy. The
// drawings are written in either byte order (`drawing`: mkdrawing's
// switches). The member is then made longer than its drawing by `grow` (a
// shell command run there as root): bytes no load reads, or a hole.
struct GrownMember {
  const char* name;
  const char* drawing;
  const char* grow;
};

void PrintTo(const GrownMember& g, std::ostream* os) { *os << g.name; }

class AGrownMember : public MembersTwoUsers, public ::testing::WithParamInterface<GrownMember> {
 protected:
  void SetUp() override {
    MembersTwoUsers::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    team_ = base_ + "/team";
    ASSERT_TRUE(vgsupport::make_dir(team_, 0, 01777));
    if (mount("tmpfs", team_.c_str(), "tmpfs", 0, "size=8m,mode=1777") != 0)
      GTEST_SKIP() << "no file system can be mounted";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(team_.c_str(), MNT_DETACH);
    MembersTwoUsers::TearDown();
  }
  std::string team_;
  bool mounted_ = false;
};

// The copy is judged with the member as its import will find it (the same
// model, exit 0), and the member's copy in the private folder takes no
// more room than the bytes a load reads of it: it fits where a copy of the
// whole file would not (1 GiB of hole; 4 MiB of bytes behind the drawing,
// half the file system, the rest nearly full). Nothing is left behind.
TEST_P(AGrownMember, CostsTheCopysFolderOnlyWhatALoadReads) {
  ASSERT_TRUE(mkdrawing(GetParam().drawing, team_ + "/P.VGD"));
  ASSERT_EQ(chown((team_ + "/P.VGD").c_str(), vgsupport::kUser, vgsupport::kUser), 0);
  const std::string member = team_ + "/P-1.VGD";
  ASSERT_EQ(chown(member.c_str(), vgsupport::kOther, vgsupport::kOther), 0);
  ASSERT_EQ(chmod(member.c_str(), 0644), 0);
  ASSERT_EQ(vgsupport::run_shell("cd '" + team_ + "' && " + GetParam().grow), 0);
  const vgsupport::Ran r = as_user("cd '" + team_ + "' && '" + kBin + "/vgmdltst' --repair --out NEW.VGD P.VGD >/dev/null");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out, "vgmdltst: saved NEW.VGD: nothing repaired, the same model; no finding left\n");
  std::vector<std::string> left = vgsupport::names_in(team_);
  std::erase(left, "fill");
  EXPECT_EQ(left, (std::vector<std::string>{"NEW.VGD", "P-1.VGD", "P.VGD"}));
}

constexpr const char* kHole = "truncate -s 1G P-1.VGD";
constexpr const char* kBytes =
    "head -c 4194304 /dev/urandom >>P-1.VGD && (cat /dev/zero >fill 2>/dev/null; truncate -s -1M fill; true)";

INSTANTIATE_TEST_SUITE_P(
    Members, AGrownMember,
    ::testing::Values(GrownMember{"AHoleOfOneGibibyte", "--overlay 1", kHole},
                      GrownMember{"BytesNoLoadReads", "--overlay 1", kBytes},
                      GrownMember{"AHoleOfOneGibibyteLittleEndian", "--little --overlay 1", kHole},
                      GrownMember{"BytesNoLoadReadsLittleEndian", "--little --overlay 1", kBytes}),
    [](const ::testing::TestParamInfo<GrownMember>& p) { return p.param.name; });

}  // namespace
