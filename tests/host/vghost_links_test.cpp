// vghost's outputs along names that hold links: the link rule applied to
// every part of an output's name (a link in the last part or in a folder
// part, in every kind of folder other users may write: one everyone may
// write with or without the sticky bit, a group's 2770 or 2775 folder, one
// an ACL lets another user write, a group-writable folder of the user's own
// group), the user's own links and links in private folders followed; and
// the output written, and an earlier output removed, in the folder the name
// reached when the output was opened, whatever becomes of the name's
// folders during the import.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "two_users.h"
#include "vgtest_env.h"

namespace {

const std::string kBin = VG_BIN_DIR;

// A drawing for the test importer (libvgtestimp.so, extension .VGT).
const char* const kScript = "part P\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
const char* const kWork = "the user's own work\n";

bool is_dump(const std::string& text) {
  return text.rfind("PART P\n", 0) == 0 && text.find("\nRESULT ") != std::string::npos;
}

// Gives `path` an access ACL that lets the user `uid` (not its owner) read,
// write and pass through it, the owner all of it, nobody else anything (as
// `setfacl -m u:UID:rwx,g::-,o::-` would): the xattr's own form, entries in
// the order of their tags. False (errno set) when it cannot be given.
bool let_user_write(const std::string& path, uid_t uid) {
  struct Entry {
    uint16_t tag, perm;
    uint32_t id;
  };
  constexpr uint32_t kVersion = 2, kNone = UINT32_MAX;
  const Entry entries[] = {{0x01, 7, kNone}, {0x02, 7, uint32_t(uid)}, {0x04, 0, kNone}, {0x10, 7, kNone},
                           {0x20, 0, kNone}};
  std::vector<uint8_t> value(sizeof kVersion + sizeof entries);
  std::memcpy(value.data(), &kVersion, sizeof kVersion);  // (little-endian, as the host)
  std::memcpy(value.data() + sizeof kVersion, entries, sizeof entries);
  return setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

class VgHostLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vgsupport::fresh_home("vghost-links");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    drawing_ = dir_ + "/d.VGT";
    std::ofstream(drawing_) << kScript;
  }

  std::string dir_, drawing_;
};

// The words that say which kind of shared folder a refusal names.
const std::string kSticky = "a folder everyone may write with the sticky bit set",
                  kOthers = "a folder other users may write";

// A folder other users may write: its name, the words for it, its owner
// (user and group) and mode, and whether an ACL lets the other user write.
struct SharedKind {
  const char* name;
  std::string kind;
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool acl;
};

void PrintTo(const SharedKind& s, std::ostream* os) { *os << s.name; }

// The user (vgsupport::kUser) with a home of its own, its folder `keep`
// holding its work `keep.log`, its folder `plain` that no other user may
// write, and the test importer registered; as root, which makes the files
// and links of either user.
class TwoUsersLinks : public VgHostLinks {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    VgHostLinks::SetUp();
    home_ = dir_ + "/home";
    keep_ = dir_ + "/keep";
    plain_ = dir_ + "/plain";
    precious_ = keep_ + "/keep.log";
    ASSERT_TRUE(vgsupport::make_dir(home_, vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(keep_, vgsupport::kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(plain_, vgsupport::kUser, 0755));
    ASSERT_TRUE(fresh_precious());
    const vgsupport::Ran r = run_as_user("", "register '" + kBin + "/libvgtestimp.so'");
    ASSERT_EQ(r.rc, 0) << r.out;
  }

  bool fresh_precious() {
    std::ofstream(precious_, std::ios::trunc) << kWork;
    return chown(precious_.c_str(), vgsupport::kUser, vgsupport::kUser) == 0;
  }

  // vghost run as the user from the folder `cwd` ("" the test's).
  vgsupport::Ran run_as_user(const std::string& cwd, const std::string& args) {
    return vgsupport::as_user(vgsupport::kUser, [&] {
      setenv("VG_HOME", home_.c_str(), 1);
      return vgsupport::run_shell((cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + kBin + "/vghost' " + args);
    });
  }

  // The shared folder `s` made in the test's folder: its name.
  std::string make_shared(const SharedKind& s) {
    const std::string path = dir_ + "/" + s.name;
    EXPECT_TRUE(vgsupport::make_dir(path, s.owner, s.mode) && chown(path.c_str(), s.owner, s.group) == 0 &&
                chmod(path.c_str(), s.mode) == 0)
        << path;
    if (s.acl) {
      EXPECT_TRUE(let_user_write(path, vgsupport::kOther)) << std::strerror(errno);
      struct stat st {};
      EXPECT_EQ(stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0770u);  // (the ACL's mask in the group bits)
    }
    return path;
  }

  struct Case {
    std::string cwd, output;            // run from cwd ("" the test's folder)
    std::string refused, folder, kind;  // the link named ("" when followed), its folder and what it is
  };

  // Each case run: a link followed writes the dump over keep.log; one
  // refused is said, and keep.log keeps the user's work. Either way nothing
  // else is made in `keep` or left in the folders `watched`.
  void expect(const std::vector<Case>& cases, const std::vector<std::string>& watched) {
    std::vector<std::vector<std::string>> before;
    for (const std::string& w : watched) before.push_back(vgsupport::names_in(w));
    const std::string other = "user " + std::to_string(vgsupport::kOther),
                      user = "user " + std::to_string(vgsupport::kUser);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.cwd + " " + c.output);
      ASSERT_TRUE(fresh_precious());
      const vgsupport::Ran r = run_as_user(c.cwd, "import '" + drawing_ + "' --dump '" + c.output + "'");
      if (c.refused.empty()) {
        EXPECT_EQ(r.rc, 0) << r.out;
        EXPECT_TRUE(is_dump(vgsupport::read_file(precious_))) << vgsupport::read_file(precious_);
      } else {
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.out.find("vghost: cannot write " + c.output + ": the link " + c.refused + " belongs to " +
                             other + ", not to " + user + ", in " + c.folder + ", " + c.kind +
                             ": such a link is followed only when it is the user's own or the folder owner's; "
                             "nothing was written"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(vgsupport::read_file(precious_), kWork);
      }
      EXPECT_EQ(vgsupport::names_in(keep_), std::vector<std::string>{"keep.log"});  // nothing made there
      for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(vgsupport::names_in(watched[i]), before[i]) << watched[i];  // no temporary left
    }
  }

  std::string home_, keep_, plain_, precious_;
};

class LinksInASharedFolder : public TwoUsersLinks, public ::testing::WithParamInterface<SharedKind> {};

// Another user's link in a folder other users may write is refused as the
// last part of the output's name and as a folder part, with the link, its
// owner and the folder named, and nothing is written anywhere (not the file
// or folder it names, no temporary); so in a group-writable folder of the
// user's own group, whose other members no group file lists, and in a
// folder an ACL lets another user write. The user's own link and the folder
// owner's are followed there.
TEST_P(LinksInASharedFolder, AnotherUsersLinkIsNotFollowedInAnyPartOfTheName) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const SharedKind& s = GetParam();
  const std::string f = make_shared(s);
  ASSERT_TRUE(vgsupport::make_link(f + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(f + "/sub", keep_, kOther));
  ASSERT_TRUE(vgsupport::make_link(f + "/own", keep_, kUser));
  std::vector<Case> cases = {
      {"", f + "/other.log", f + "/other.log", f, s.kind},
      {"", f + "/sub/keep.log", f + "/sub", f, s.kind},
      {"", f + "/own/keep.log", ""},
  };
  if (s.owner != kUser) {
    ASSERT_TRUE(vgsupport::make_link(f + "/owner", keep_, s.owner));
    cases.push_back({"", f + "/owner/keep.log", ""});
  }
  expect(cases, {f});
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinksInASharedFolder,
                         ::testing::Values(SharedKind{"Sticky", kSticky, 0, 0, 01777, false},
                                           SharedKind{"Everyone", kOthers, 0, 0, 0777, false},
                                           SharedKind{"Group2770", kOthers, 0, vgsupport::kUser, 02770, false},
                                           SharedKind{"Group2775", kOthers, 0, vgsupport::kUser, 02775, false},
                                           SharedKind{"OwnGroup", kOthers, vgsupport::kUser, vgsupport::kUser,
                                                      0770, false},
                                           SharedKind{"Acl", kOthers, vgsupport::kUser, vgsupport::kUser, 0700,
                                                      true}),
                         [](const ::testing::TestParamInfo<SharedKind>& info) { return info.param.name; });

// Each link is judged in the folder where it is met, by its own owner, all
// along the name: the user's own link and the folder owner's as the last
// part are followed; a dangling one of another user makes nothing where it
// points; the user's own link to another's has the second refused; the
// user's own link in a private folder to a shared one leads to another's
// link there, named as reached; names relative to the working folder are
// named as given. Another user's links in a folder no other user may write
// are followed, as the last part and as a folder part.
TEST_F(TwoUsersLinks, EachLinkIsJudgedWhereItIsMet) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const std::string tmp = make_shared({"tmp", kSticky, 0, 0, 01777, false});
  ASSERT_TRUE(vgsupport::make_link(tmp + "/sub", keep_, kOther));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/own.log", precious_, kUser));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/owner.log", precious_, 0));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/dangling.log", keep_ + "/made.log", kOther));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/hop.log", tmp + "/other.log", kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/to-tmp", tmp, kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/sub", keep_, kOther));
  expect(
      {
          {"", tmp + "/own.log", ""},
          {"", tmp + "/owner.log", ""},
          {"", tmp + "/dangling.log", tmp + "/dangling.log", tmp, kSticky},
          {"", tmp + "/hop.log", tmp + "/other.log", tmp, kSticky},
          {"", plain_ + "/to-tmp/sub/keep.log", tmp + "/sub", tmp, kSticky},
          {tmp, "./sub/keep.log", "sub", ".", kSticky},
          {plain_, "../tmp/sub/keep.log", "../tmp/sub", "../tmp", kSticky},
          {"", plain_ + "/other.log", ""},
          {"", plain_ + "/sub/keep.log", ""},
      },
      {tmp, plain_});
}

// vghost run in the background with `args`, its standard output and error
// in `log`: its process.
pid_t start_vghost(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>("vghost"));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string program = kBin + "/vghost";
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(out, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// The folder part of an output's name swapped during the import (the
// outputs made, the import held) for a link to the user's folder `keep`,
// standing for another user who renames the folder away and puts the link
// in its place: what vghost writes, and what it removes, stays in the
// folder the name reached when the outputs were opened. The dump lands
// there; a failed import's earlier SVG is removed there. The earlier dump
// and SVG in `keep`, vghost's own outputs, keep their bytes and inodes.
TEST_F(VgHostLinks, TheOutputIsWrittenInTheFolderItsNameReached) {
  const std::string keep = dir_ + "/keep", shared = dir_ + "/shared", sub = shared + "/sub",
                    moved = shared + "/moved", gate = dir_ + "/gate", log = dir_ + "/run.log";
  ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(vgsupport::run_shell("'" + kBin + "/vghost' register '" + kBin + "/libvgtestimp.so' >/dev/null"), 0);
  const std::string held = dir_ + "/held.VGT", failing = dir_ + "/failing.VGT";
  std::ofstream(held) << "part HELD\nwaitfile " << gate << "\nendpart\n";
  std::ofstream(failing) << "waitfile " << gate << "\nstatus 1\ntitle Failed\nmessage it failed\n";
  // A file's inode and bytes.
  auto identity = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_ino) + "\n" + vgsupport::read_file(path) : "";
  };
  struct Case {
    const char* what;
    std::string drawing, output, name;  // the switch and the output's name in the folder
  } cases[] = {
      {"the dump renamed in place", held, "--dump", "keep.log"},
      {"a failed run's earlier SVG removed", failing, "--svg", "d.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The user's earlier outputs in `keep`.
    ASSERT_EQ(vgsupport::run_shell("'" + kBin + "/vghost' import '" + drawing_ + "' --dump '" + keep +
                                   "/keep.log' --svg '" + keep + "/d.svg' >/dev/null"),
              0);
    const std::string earlier_dump = identity(keep + "/keep.log"), earlier_svg = identity(keep + "/d.svg");
    ASSERT_TRUE(is_dump(vgsupport::read_file(keep + "/keep.log")));
    ASSERT_NE(earlier_svg.find("</svg>"), std::string::npos);
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    if (c.output == "--svg") {  // an earlier run's, in the folder reached
      std::ofstream(sub + "/" + c.name) << vgsupport::read_file(keep + "/d.svg");
    }
    const pid_t pid = start_vghost({"import", c.drawing, c.output, sub + "/" + c.name}, log);
    ASSERT_GT(pid, 0);
    // Swapped once the output's temporary is there (made before the import,
    // which waits for the gate).
    const std::string prefix = "." + c.name + ".vghost-";
    auto made = [&] {
      for (const std::string& n : vgsupport::names_in(sub))
        if (n.rfind(prefix, 0) == 0) return true;
      return false;
    };
    int st = 0;
    for (int i = 0; i < 60000 && !made() && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(2000);
    const bool ready = made();
    EXPECT_TRUE(ready) << vgsupport::read_file(log);
    if (ready) {
      EXPECT_EQ(rename(sub.c_str(), moved.c_str()), 0);
      EXPECT_EQ(symlink(keep.c_str(), sub.c_str()), 0);
    }
    std::ofstream(gate).flush();
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    const std::string said = vgsupport::read_file(log);
    if (c.output == "--dump") {
      EXPECT_EQ(WEXITSTATUS(st), 0) << said;
      EXPECT_NE(vgsupport::read_file(moved + "/" + c.name).find("PART HELD\n"), std::string::npos) << said;
    } else {
      EXPECT_NE(WEXITSTATUS(st), 0) << said;
      EXPECT_NE(said.find("SVG: " + sub + "/" + c.name + " removed (left by an earlier run)"), std::string::npos)
          << said;
      EXPECT_EQ(vgsupport::names_in(moved), std::vector<std::string>{});
    }
    EXPECT_EQ(vgsupport::names_in(keep), (std::vector<std::string>{"d.svg", "keep.log"})) << said;
    EXPECT_EQ(identity(keep + "/keep.log"), earlier_dump);
    EXPECT_EQ(identity(keep + "/d.svg"), earlier_svg);
    // The next case's folder and gate.
    ASSERT_TRUE(vgsupport::remove_tree(sub));
    ASSERT_TRUE(vgsupport::remove_tree(moved));
    ASSERT_EQ(unlink(gate.c_str()), 0);
  }
}

}  // namespace
