// vghost's outputs where another user can reach them: the link rule applied
// to every part of an output's name (another user's link refused as the
// last part or as a folder part, in every kind of folder other users may
// write: one everyone may write with or without the sticky bit, a group's
// 2770 or 2775 folder, one an ACL lets another user write, a group-writable
// folder of the user's own group, a folder of that user's own, a private
// folder; the user's own links and root's followed only where no other user
// could have put them or moved a folder on the way to them, with users and
// groups the system lists too; the refusal naming the file a link leads to
// by a name that works), the output written, and an earlier output removed,
// in the folder the name reached when the output was opened, whatever
// becomes of the name's folders during the import; a file the user cannot
// read, or may not write, never replaced, also when put under the name
// during the import; what a killed run left beside an output put back or
// said; another user's file giving the output no wider access; another
// user's pipe or device never written, the user's own pipe written as a
// shell redirect writes it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "forked.h"
#include "output.h"
#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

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
  void TearDown() override {
    if (!dir_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(dir_)) << dir_;
    }
  }

  std::string dir_, drawing_;
};

// A folder other users may write: its name, its owner (user and group) and
// mode, and whether an ACL lets the other user write.
struct SharedKind {
  const char* name;
  uid_t owner;
  gid_t group;
  mode_t mode;
  bool acl;
};

void PrintTo(const SharedKind& s, std::ostream* os) { *os << s.name; }

// The link rule's words for the other user's link `link`, leading to
// `leads`, met by the user.
std::string refusal(const std::string& link, const std::string& leads) {
  return "the link " + link + " belongs to user " + std::to_string(vgsupport::kOther) + ", not to user " +
         std::to_string(vgsupport::kUser) + ": such a link is followed only when it is the user's own or root's; to " +
         "write the file it leads to (" + leads + "), name that file itself; nothing was written";
}

// The link rule's words for the user's own (or root's) link `link` standing
// in `folder`, which another user may write (or, with `below`, below that
// folder, which another user may write), leading to `leads`.
std::string standing(const std::string& link, const std::string& folder, const std::string& leads,
                     const std::string& below = "") {
  return "the link " + link + " stands in " + folder +
         (below.empty() ? ", where another user may have put or moved it"
                        : ", below " + below + ", where another user may have moved a folder on the way to it") +
         ": a link is followed only where no other user may write its folder, nor a folder above it but a sticky "
         "one of the user's or root's; to write the file it leads to (" +
         leads + "), name that file itself; nothing was written";
}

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
  // With lists (list_users): the system lists the users and groups given,
  // and the user has the supplementary groups given.
  vgsupport::Ran run_as_user(const std::string& cwd, const std::string& args) {
    const auto run = [&] {
      return vgsupport::as_user(
          vgsupport::kUser,
          [&] {
            setenv("VG_HOME", home_.c_str(), 1);
            return vgsupport::run_shell((cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + kBin + "/vghost' " +
                                        args);
          },
          groups_);
    };
    if (passwd_.empty()) return run();
    return vgsupport::with_user_lists(passwd_, group_, [&] {
      const vgsupport::Ran r = run();
      std::printf("%s", r.out.c_str());
      return r.rc;
    });
  }

  // The users the system lists from now on: root, vgann (the user, whose
  // entry has `gecos`) and vgbob (the other user), each with a group of its
  // own (the user's named `own_group`, listing `own_members`), and the
  // groups `more` ("name:x:gid:members" lines); the user is given `groups`
  // at log-in. False when the lists cannot be changed here (no mount
  // namespace, or a name service that does not read the files).
  bool list_users(const std::string& gecos, const std::string& own_group, const std::string& own_members,
                  const std::string& more, const std::vector<gid_t>& groups) {
    const std::string u = std::to_string(vgsupport::kUser), o = std::to_string(vgsupport::kOther);
    passwd_ = "root:x:0:0:root:/root:/bin/sh\nvgann:x:" + u + ":" + u + ":" + gecos +
              ":/nonexistent:/bin/sh\nvgbob:x:" + o + ":" + o + "::/nonexistent:/bin/sh\n";
    group_ = "root:x:0:\n" + own_group + ":x:" + u + ":" + own_members + "\nvgbob:x:" + o + ":\n" + more;
    groups_ = groups;
    return vgsupport::with_user_lists(passwd_, group_, [] {
             const passwd* listed = getpwuid(vgsupport::kUser);
             return listed && std::strcmp(listed->pw_name, "vgann") == 0 ? 0 : 1;
           }).rc == 0;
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
    std::string cwd, output;     // run from cwd ("" the test's folder)
    std::string refused, leads;  // the link named ("" when followed) and what it leads to
    std::string stands_in = "";  // refused for where it stands (in this folder), not for its owner
    std::string below = "";      // ... for a folder above it that another user may write
  };

  // Each case run: a link followed writes the dump over keep.log; one
  // refused is said, and keep.log keeps the user's work. Either way nothing
  // else is made in `keep` or left in the folders `watched`.
  void expect(const std::vector<Case>& cases, const std::vector<std::string>& watched) {
    std::vector<std::vector<std::string>> before;
    for (const std::string& w : watched) before.push_back(vgsupport::names_in(w));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.cwd + " " + c.output);
      ASSERT_TRUE(fresh_precious());
      const vgsupport::Ran r = run_as_user(c.cwd, "import '" + drawing_ + "' --dump '" + c.output + "'");
      if (c.refused.empty()) {
        EXPECT_EQ(r.rc, 0) << r.out;
        EXPECT_TRUE(is_dump(vgsupport::read_file(precious_))) << vgsupport::read_file(precious_);
      } else {
        EXPECT_EQ(r.rc, 1) << r.out;
        const std::string words =
            c.stands_in.empty() ? refusal(c.refused, c.leads) : standing(c.refused, c.stands_in, c.leads, c.below);
        EXPECT_NE(r.out.find("vghost: cannot write " + c.output + ": " + words), std::string::npos) << r.out;
        EXPECT_EQ(vgsupport::read_file(precious_), kWork);
      }
      EXPECT_EQ(vgsupport::names_in(keep_), std::vector<std::string>{"keep.log"});  // nothing made there
      for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(vgsupport::names_in(watched[i]), before[i]) << watched[i];  // no temporary left
    }
  }

  std::string home_, keep_, plain_, precious_;
  std::string passwd_, group_;  // the lists the system shows the runs ("": its own)
  std::vector<gid_t> groups_;   // the user's supplementary groups
};

class LinksInASharedFolder : public TwoUsersLinks, public ::testing::WithParamInterface<SharedKind> {};

// Another user's link in a folder other users may write is refused as the
// last part of the output's name and as a folder part, with the link, its
// owner and what it leads to named, and nothing is written anywhere (not the
// file or folder it names, no temporary). So are the user's own link and
// root's, with where they stand said: in a folder any member or anyone may
// write without the sticky bit (a group's 2770 or 2775, a group-writable
// folder of the user's own group, one an ACL lets another user write, one
// everyone may write) any of them may have renamed the user's own link (to
// a private file, or to a private folder) into the name, and into a sticky
// folder, root's or another user's, any of them may have moved it.
TEST_P(LinksInASharedFolder, OnlyALinkNoOtherUserCouldHavePlacedIsFollowed) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const SharedKind& s = GetParam();
  const std::string f = make_shared(s);
  ASSERT_TRUE(vgsupport::make_link(f + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(f + "/sub", keep_, kOther));
  // The user's own links, as another member leaves them after renaming them
  // over the names the user writes (mv -f g/cfg g/out.txt).
  ASSERT_TRUE(vgsupport::make_link(f + "/own", keep_, kUser));
  ASSERT_TRUE(vgsupport::make_link(f + "/own.log", precious_, kUser));
  std::vector<Case> cases = {
      {"", f + "/other.log", f + "/other.log", precious_},
      {"", f + "/sub/keep.log", f + "/sub", precious_},
      {"", f + "/own/keep.log", f + "/own", precious_, f},
      {"", f + "/own.log", f + "/own.log", precious_, f},
  };
  if (s.owner != kUser) {
    ASSERT_TRUE(vgsupport::make_link(f + "/owner", keep_, s.owner));
    cases.push_back({"", f + "/owner/keep.log", f + "/owner", precious_, s.owner == 0 ? f : ""});
  }
  expect(cases, {f});
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinksInASharedFolder,
                         ::testing::Values(SharedKind{"Sticky", 0, 0, 01777, false},
                                           SharedKind{"AnotherUsersSticky", vgsupport::kOther, vgsupport::kOther,
                                                      01777, false},
                                           SharedKind{"Everyone", 0, 0, 0777, false},
                                           SharedKind{"Group2770", 0, vgsupport::kUser, 02770, false},
                                           SharedKind{"Group2775", 0, vgsupport::kUser, 02775, false},
                                           SharedKind{"OwnGroup", vgsupport::kUser, vgsupport::kUser, 0770, false},
                                           SharedKind{"Acl", vgsupport::kUser, vgsupport::kUser, 0700, true}),
                         [](const ::testing::TestParamInfo<SharedKind>& info) { return info.param.name; });

// Each link is judged where it is met, by its own owner, all along the
// name: the user's own link and root's as the last part, in a folder no
// other user may write, are followed; a dangling one of another user makes
// nothing where it points; the user's own link to another's has the second
// refused; the user's own link in a private folder to a shared one leads to
// another's link there, named as reached; names relative to the working
// folder are named as given.
// Another user's links are refused in a folder no other user may write
// too, as the last part and as a folder part.
TEST_F(TwoUsersLinks, EachLinkIsJudgedWhereItIsMet) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
  ASSERT_TRUE(vgsupport::make_link(tmp + "/sub", keep_, kOther));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/own.log", precious_, kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/owner.log", precious_, 0));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/dangling.log", keep_ + "/made.log", kOther));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/hop.log", tmp + "/other.log", kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/to-tmp", tmp, kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/sub", keep_, kOther));
  expect(
      {
          {"", plain_ + "/own.log", ""},
          {"", plain_ + "/owner.log", ""},
          {"", tmp + "/dangling.log", tmp + "/dangling.log", keep_ + "/made.log"},
          {"", plain_ + "/hop.log", tmp + "/other.log", precious_},
          {"", plain_ + "/to-tmp/sub/keep.log", tmp + "/sub", precious_},
          {tmp, "./sub/keep.log", "sub", precious_},
          {plain_, "../tmp/sub/keep.log", "../tmp/sub", precious_},
          {"", plain_ + "/other.log", plain_ + "/other.log", precious_},
          {"", plain_ + "/sub/keep.log", plain_ + "/sub", precious_},
      },
      {tmp, plain_});
}

// A link is followed only where no other user could have moved anything on
// the way to it, from the root (so also above the working folder). In a
// group's folder (2770) the user keeps its own folders cur and old (0700),
// each with a link: another member renames them in place of each other (a
// rename in the group's folder needs no right on the folders themselves),
// so that g/cur/log is the link to the user's private file that old/log
// was; refused by any name, from inside the renamed folder too, and when
// another link's target leads there. The user's own link moved into root's
// sticky folder by another user (which the sticky bit does not stop), and a
// hard link of it made there (as fs.protected_hardlinks 0 lets anyone), are
// refused too. A folder of the user's own in root's sticky folder holds
// links it follows (no other user may move a folder it may not write into
// the sticky folder), but not below a second sticky folder. So with users
// the system does not list (the group's folder of a group it cannot list),
// and with users and a group it lists, whose member renames the folders.
enum class Listed { No, Yes };

// Groups the tests list: one of two users' (proj), one named as the user.
constexpr gid_t kProj = 54330, kNamedAsTheUser = 54331;

void PrintTo(Listed l, std::ostream* os) { *os << (l == Listed::Yes ? "Listed" : "NotListed"); }

class TheWayToALink : public TwoUsersLinks, public ::testing::WithParamInterface<Listed> {};

TEST_P(TheWayToALink, IsJudgedWholeFromTheRoot) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const bool listed = GetParam() == Listed::Yes;
  if (listed && !list_users("", "vgann", "", "proj:x:" + std::to_string(kProj) + ":vgann,vgbob\n", {kProj}))
    GTEST_SKIP() << "the lists of users and groups cannot be changed here";
  const std::string g = make_shared({"g", 0, listed ? kProj : kUser, 02770, false});
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
  ASSERT_TRUE(vgsupport::make_dir(g + "/cur", kUser, 0700));
  ASSERT_TRUE(vgsupport::make_dir(g + "/old", kUser, 0700));
  ASSERT_TRUE(vgsupport::make_link(g + "/cur/log", keep_ + "/cur.log", kUser));
  ASSERT_TRUE(vgsupport::make_link(g + "/old/log", precious_, kUser));
  const std::string swap = "mv '" + g + "/cur' '" + g + "/x' && mv '" + g + "/old' '" + g + "/cur' && mv '" + g +
                           "/x' '" + g + "/old'";
  const vgsupport::Ran renamed =
      listed ? vgsupport::as_user(kOther, [&] { return vgsupport::run_shell(swap); }, {kProj})
             : vgsupport::Ran{vgsupport::run_shell(swap), ""};
  ASSERT_EQ(renamed.rc, 0) << renamed.out;
  ASSERT_TRUE(vgsupport::make_link(tmp + "/out.txt", precious_, kUser));
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/cfg", precious_, kUser));
  ASSERT_EQ(linkat(AT_FDCWD, (plain_ + "/cfg").c_str(), AT_FDCWD, (tmp + "/hard.txt").c_str(), 0), 0);
  ASSERT_TRUE(vgsupport::make_link(plain_ + "/to-g", g + "/cur/log", kUser));
  ASSERT_TRUE(vgsupport::make_dir(tmp + "/mine", kUser, 0700));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/mine/log", precious_, kUser));
  ASSERT_TRUE(vgsupport::make_dir(tmp + "/tmp2", 0, 01777));
  ASSERT_TRUE(vgsupport::make_dir(tmp + "/tmp2/mine", kUser, 0700));
  ASSERT_TRUE(vgsupport::make_link(tmp + "/tmp2/mine/log", precious_, kUser));
  expect(
      {
          {"", g + "/cur/log", g + "/cur/log", precious_, g + "/cur", g},
          {dir_, "g/cur/log", "g/cur/log", precious_, "g/cur", g},
          {g + "/cur", "log", "log", precious_, ".", g},
          {"", plain_ + "/to-g", g + "/cur/log", precious_, g + "/cur", g},
          {"", tmp + "/out.txt", tmp + "/out.txt", precious_, tmp},
          {"", tmp + "/hard.txt", tmp + "/hard.txt", precious_, tmp},
          {"", tmp + "/mine/log", ""},
          {"", tmp + "/tmp2/mine/log", tmp + "/tmp2/mine/log", precious_, tmp + "/tmp2/mine", tmp},
      },
      {g, g + "/cur", tmp, plain_});
}

INSTANTIATE_TEST_SUITE_P(Users, TheWayToALink, ::testing::Values(Listed::No, Listed::Yes),
                         [](const ::testing::TestParamInfo<Listed>& p) {
                           return p.param == Listed::Yes ? "Listed" : "NotListed";
                         });

// The refusal of a link names the file it leads to by a name that reaches
// that file from where the user runs the tool, not by the link's text: the
// user's own link open/out.txt -> ../priv/t2.txt, in a group's folder, leads
// to priv/t2.txt beside `open`, while ../priv/t2.txt from the working folder
// is another file of the user's. In each tool, the name the advice gives,
// typed as given, writes the file the link leads to, and no other.
TEST_F(TwoUsersLinks, TheAdviceNamesTheFileTheLinkLeadsTo) {
  using vgsupport::kUser;
  const std::string w = dir_ + "/w", elsewhere = dir_ + "/priv";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  ASSERT_TRUE(vgsupport::make_dir(w + "/priv", kUser, 0700));
  ASSERT_TRUE(vgsupport::make_dir(elsewhere, kUser, 0700));
  ASSERT_TRUE(vgsupport::make_dir(w + "/open", 0, 02770) && chown((w + "/open").c_str(), 0, kUser) == 0);
  std::ofstream(elsewhere + "/t2.txt") << kWork;
  ASSERT_EQ(chown((elsewhere + "/t2.txt").c_str(), kUser, kUser), 0);
  const vgsupport::Ran registered = run_as_user("", "register '" + kBin + "/libPkLIO.so'");
  ASSERT_EQ(registered.rc, 0) << registered.out;
  struct Case {
    const char* tool;
    std::string args;  // '@' the output
    const char* link;  // in open, leading to ../priv/<file>
    const char* file;
    int refused_rc;
    std::string at;  // where the advice names the file from ("": the working folder; vgmdltst names it in full)
  } cases[] = {
      {"vghost", "import '" + drawing_ + "' --dump @", "out.txt", "t2.txt", 1, ""},
      {"mkdrawing", "@", "out.VGD", "t2.VGD", 1, ""},
      {"vgmdltst", "--repair --out @ priv/t2.VGD", "new.VGD", "n.VGD", 2, w + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ASSERT_TRUE(vgsupport::make_link(w + "/open/" + c.link, std::string("../priv/") + c.file, kUser));
    const auto run = [&](const std::string& output) {
      std::string args = c.args;
      args.replace(args.find('@'), 1, "'" + output + "'");
      return vgsupport::as_user(kUser, [&] {
        setenv("VG_HOME", home_.c_str(), 1);
        return vgsupport::run_shell("cd '" + w + "' && '" + kBin + "/" + c.tool + "' " + args);
      });
    };
    const vgsupport::Ran refused = run(std::string("open/") + c.link);
    EXPECT_EQ(refused.rc, c.refused_rc) << refused.out;
    const std::string before = "to write the file it leads to (", after = "), name that file itself";
    const size_t from = refused.out.find(before), to = refused.out.find(after);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << refused.out;
    const std::string advice = refused.out.substr(from + before.size(), to - from - before.size());
    EXPECT_EQ(advice, c.at + "priv/" + c.file);
    const vgsupport::Ran followed = run(advice);
    EXPECT_EQ(followed.rc, 0) << followed.out;
    EXPECT_EQ(access((w + "/priv/" + c.file).c_str(), F_OK), 0) << followed.out;
  }
  EXPECT_TRUE(is_dump(vgsupport::read_file(w + "/priv/t2.txt")));
  EXPECT_EQ(vgsupport::names_in(elsewhere), std::vector<std::string>{"t2.txt"});
  EXPECT_EQ(vgsupport::read_file(elsewhere + "/t2.txt"), kWork);
}

// Users and groups as the system lists them: the user vgann (kUser) and
// another, vgbob (kOther), each with a group of its own, and a group proj.
struct Lists {
  const char* name;
  gid_t folder_group;        // the group of the folder 2770 that holds the user's link
  std::string ann_gecos;     // (a long one makes an entry of more than 4 KiB)
  const char* ann_members;   // the members the group vgann lists
  const char* ann_group;     // the name of the user's own group (its primary group)
  const char* proj_members;  // the members proj lists
  bool at_log_in;            // both users given proj at log-in, whatever the list says
  bool followed;
};

void PrintTo(const Lists& l, std::ostream* os) { *os << l.name; }

// A group-writable folder counts as no other user's only where nothing
// depends on the lists of users and groups being whole: the folder's group
// must be the user's own (its primary group, named as the user, listing no
// other member). Then the user's link in it is followed, also with a user
// entry longer than 4 KiB. Else it is refused: a group listing another
// member; a group listing the user alone, or no member, which another user
// may have all the same (given at log-in: the other user then renames the
// user's link over the output's name itself); the user's primary group
// named otherwise; a group named as the user that is not its primary group.
class GroupsTheSystemLists : public TwoUsersLinks, public ::testing::WithParamInterface<Lists> {};

TEST_P(GroupsTheSystemLists, OnlyTheUsersOwnGroupIsTheUsersAlone) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const Lists& c = GetParam();
  const std::string more = "proj:x:" + std::to_string(kProj) + ":" + c.proj_members + "\n" +
                           (c.folder_group == kNamedAsTheUser ? "vgann:x:" + std::to_string(kNamedAsTheUser) + ":\n"
                                                               : "");
  // The user has the folder's group (as its own, or as a log-in gives it).
  if (!list_users(c.ann_gecos, c.ann_group, c.ann_members, more,
                  c.folder_group == kUser ? std::vector<gid_t>{} : std::vector<gid_t>{c.folder_group}))
    GTEST_SKIP() << "the lists of users and groups cannot be changed here";
  const std::string g = make_shared({"g", 0, c.folder_group, 02770, false});
  ASSERT_TRUE(vgsupport::make_link(g + "/cfg", precious_, kUser));
  // The other member renames the user's link over the output's name (root
  // does, as such a member would, where the lists show no other member).
  if (c.at_log_in) {
    const vgsupport::Ran mv = vgsupport::as_user(
        kOther, [&] { return vgsupport::run_shell("mv -f '" + g + "/cfg' '" + g + "/out.txt'"); }, {kProj});
    ASSERT_EQ(mv.rc, 0) << mv.out;
  } else {
    ASSERT_EQ(rename((g + "/cfg").c_str(), (g + "/out.txt").c_str()), 0);
  }
  expect({{"", g + "/out.txt", c.followed ? "" : g + "/out.txt", precious_, g}}, {g});
}

const std::string kLongGecos(6000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Groups, GroupsTheSystemLists,
    ::testing::Values(Lists{"TheUsersOwnGroup", vgsupport::kUser, "", "", "vgann", "", false, true},
                      Lists{"TheUsersOwnGroupALongEntry", vgsupport::kUser, kLongGecos, "", "vgann", "", false, true},
                      Lists{"TheUsersOwnGroupListingAnother", vgsupport::kUser, "", "vgbob", "vgann", "", false, false},
                      Lists{"AGroupListingTheUserAlone", kProj, "", "", "vgann", "vgann", false, false},
                      Lists{"AGroupGivenAtLogIn", kProj, "", "", "vgann", "", true, false},
                      Lists{"ThePrimaryGroupNamedOtherwise", vgsupport::kUser, "", "", "staff", "", false, false},
                      Lists{"AGroupNamedAsTheUserNotItsPrimary", kNamedAsTheUser, "", "", "ann", "", false, false}),
    [](const ::testing::TestParamInfo<Lists>& p) { return p.param.name; });

// Another user's folder as a part of the output's name, holding that user's
// link to the user's private file: in the sticky /tmp, a folder of that
// user's everyone may write (`squat`, 0777); in a group's folder without the
// sticky bit, a folder that another member put in place of the user's own
// (renamed away), a folder of that member's no one else may write. The
// link is refused: the link rule does not ask who owns the folder. (The
// walk reads every link itself, whatever fs.protected_symlinks says.)
enum class Squat { InTheStickyTmp, InPlaceOfTheUsersFolder };

void PrintTo(Squat s, std::ostream* os) { *os << (s == Squat::InTheStickyTmp ? "InTheStickyTmp" : "InPlaceOfTheUsersFolder"); }

class AnotherUsersFolder : public TwoUsersLinks, public ::testing::WithParamInterface<Squat> {};

TEST_P(AnotherUsersFolder, LeadsTheOutputNowhereThroughItsLink) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  std::string shared, folder;
  if (GetParam() == Squat::InTheStickyTmp) {
    shared = make_shared({"tmp", 0, 0, 01777, false});
    folder = shared + "/squat";
    ASSERT_TRUE(vgsupport::make_dir(folder, kOther, 0777));
  } else {
    shared = make_shared({"g", 0, kUser, 02770, false});
    folder = shared + "/vsub";
    ASSERT_TRUE(vgsupport::make_dir(folder, kUser, 0700));
    ASSERT_EQ(rename(folder.c_str(), (shared + "/vsub.old").c_str()), 0);
    ASSERT_TRUE(vgsupport::make_dir(folder, kOther, 0755));
  }
  ASSERT_TRUE(vgsupport::make_link(folder + "/p.log", precious_, kOther));
  expect({{"", folder + "/p.log", folder + "/p.log", precious_}}, {shared, folder});
}

INSTANTIATE_TEST_SUITE_P(Squats, AnotherUsersFolder,
                         ::testing::Values(Squat::InTheStickyTmp, Squat::InPlaceOfTheUsersFolder),
                         [](const ::testing::TestParamInfo<Squat>& info) {
                           return info.param == Squat::InTheStickyTmp ? "InTheStickyTmp" : "InPlaceOfTheUsersFolder";
                         });

// Another user's file under the output's name in that user's folder, which
// everyone may write, is replaced, but gives the output no wider access
// than a new file of the user's gets: its owner made it 0666 to read (and
// write) what the user writes there. The user, of umask 077, gets a file of
// its own, 0600.
TEST_F(TwoUsersLinks, AnotherUsersFileGivesTheOutputNoWiderAccess) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false}), squat = tmp + "/squat",
                    out = squat + "/out.txt";
  ASSERT_TRUE(vgsupport::make_dir(squat, kOther, 0777));
  std::ofstream(out) << "left for the user\n";
  ASSERT_EQ(chown(out.c_str(), kOther, kOther), 0);
  ASSERT_EQ(chmod(out.c_str(), 0666), 0);
  const vgsupport::Ran r = vgsupport::as_user(kUser, [&] {
    setenv("VG_HOME", home_.c_str(), 1);
    umask(077);
    return vgsupport::run_shell("'" + kBin + "/vghost' import '" + drawing_ + "' --dump '" + out + "'");
  });
  EXPECT_EQ(r.rc, 0) << r.out;
  struct stat st {};
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A file under the output's name that the user may write but cannot read
// is never replaced: nothing shows it is not a drawing (the rename needs no
// right to the file, only to its folder). By its drafting name it is said
// as a drafting file, else as a file that cannot be read; the user's own
// file made write-only, a colleague's file in a group's folder (2770) that
// anyone may write but only its owner read, and the file the user's own
// link leads to. Refused once the import has run and before anything is
// written (exit 2): the file keeps its bytes, mode and inode, and no
// temporary stays. A file refused as unreadable says what to do: the
// user's own, to make it readable or name another output; a colleague's,
// to name another output.
struct Unreadable {
  const char* name;
  bool group_folder;  // in a group's folder, else the user's own
  std::string file;
  uid_t owner;
  mode_t mode;
  std::string link;  // the user's own link to the file, named as the output ("" the file itself)
  std::string output, said;  // the switch; the refusal after the output's name
};

const std::string kNever = ": vghost never writes an output over a drawing; nothing was written";
const Unreadable kUnreadable[] = {
    {"TheUsersWriteOnlyDrawing", false, "precious.VGD", vgsupport::kUser, 0200, "", "--dump",
     " is a drafting file" + kNever},
    {"TheUsersFileOfAnotherName", false, "other.dat", vgsupport::kUser, 0200, "", "--svg",
     " cannot be read (Permission denied): nothing shows that it is no drafting file" + kNever +
         ". Make it readable, or name another output."},
    {"AColleaguesDrawing", true, "col.VGD", vgsupport::kOther, 0602, "", "--dump", " is a drafting file" + kNever},
    {"AColleaguesFile", true, "col.dat", vgsupport::kOther, 0602, "", "--svg",
     " cannot be read (Permission denied): nothing shows that it is no drafting file" + kNever +
         ". Name another output."},
    {"ThroughTheUsersLink", false, "notes.dat", vgsupport::kUser, 0200, "to-notes", "--dump",
     " (@/notes.dat) cannot be read (Permission denied): nothing shows that it is no drafting file" + kNever +
         ". Make it readable, or name another output."},
};

void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class AFileTheUserCannotRead : public TwoUsersLinks, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(AFileTheUserCannotRead, IsNotReplaced) {
  const Unreadable& c = GetParam();
  const std::string folder = c.group_folder ? make_shared({"g", 0, vgsupport::kUser, 02770, false}) : plain_;
  const std::string file = folder + "/" + c.file;
  const std::string bytes = vgsupport::read_file(std::string(VG_TEST_FIXTURES) + "/damaged/bitflip-notes-chain.VGD");
  ASSERT_FALSE(bytes.empty());
  std::ofstream(file, std::ios::binary) << bytes;
  ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  const std::string output = c.link.empty() ? file : folder + "/" + c.link;
  if (!c.link.empty()) {
    ASSERT_TRUE(vgsupport::make_link(output, c.file, vgsupport::kUser));
  }
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  const std::vector<std::string> names = vgsupport::names_in(folder);
  const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' " + c.output + " '" + output + "'");
  std::string said = c.said;
  if (const size_t at = said.find('@'); at != std::string::npos) said.replace(at, 1, folder);
  EXPECT_EQ(r.rc, 2) << r.out;
  EXPECT_EQ(r.out, "vghost: " + c.output + " " + output + said + "\n");
  struct stat now {};
  ASSERT_EQ(stat(file.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(now.st_mode, before.st_mode);
  EXPECT_TRUE(vgsupport::read_file(file) == bytes);
  EXPECT_EQ(vgsupport::names_in(folder), names);
}

INSTANTIATE_TEST_SUITE_P(Files, AFileTheUserCannotRead, ::testing::ValuesIn(kUnreadable),
                         [](const ::testing::TestParamInfo<Unreadable>& p) { return p.param.name; });

// A file the user may not write is never replaced, as a shell redirect or
// mv would not write it, although the rename that replaces it needs only
// the right to write its folder: a colleague's 0644 file in a group's
// folder (2770), the user's own 0444 file, and the user's own 0444 file its
// own link leads to. Refused before the import (exit 1), with the file, its
// owner and its mode said; the file keeps its bytes, mode and inode, and no
// temporary stays.
struct Unwritable {
  const char* name;
  bool group_folder;
  uid_t owner;
  mode_t mode;
  bool through_link;
};

void PrintTo(const Unwritable& c, std::ostream* os) { *os << c.name; }

class AFileTheUserMayNotWrite : public TwoUsersLinks, public ::testing::WithParamInterface<Unwritable> {};

TEST_P(AFileTheUserMayNotWrite, IsNotReplaced) {
  const Unwritable& c = GetParam();
  const std::string folder = c.group_folder ? make_shared({"g", 0, vgsupport::kUser, 02770, false}) : plain_;
  const std::string file = folder + "/col.txt", output = c.through_link ? folder + "/to-col" : file;
  std::ofstream(file) << kWork;
  ASSERT_EQ(chown(file.c_str(), c.owner, c.owner), 0);
  ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
  if (c.through_link) {
    ASSERT_TRUE(vgsupport::make_link(output, "col.txt", vgsupport::kUser));
  }
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  const std::vector<std::string> names = vgsupport::names_in(folder);
  for (const char* sw : {"--dump", "--svg"}) {
    SCOPED_TRACE(sw);
    const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' " + sw + " '" + output + "'");
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(c.mode));
    EXPECT_EQ(r.rc, 1) << r.out;
    // The user's own file is told how to replace it, if that is meant.
    const std::string what_to_do =
        c.owner == vgsupport::kUser ? "; to replace it, make it writable first (chmod u+w " + file + "), or name another file"
                                    : "";
    EXPECT_EQ(r.out, "vghost: cannot write " + output + ": " + file + " is a file of user " +
                         std::to_string(c.owner) + ", mode " + mode + ", which user " +
                         std::to_string(vgsupport::kUser) +
                         " may not write: an output replaces only a file the user may write, as a shell redirect "
                         "would" + what_to_do + "; nothing was written\n");
    struct stat now {};
    ASSERT_EQ(stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(vgsupport::read_file(file), kWork);
    EXPECT_EQ(vgsupport::names_in(folder), names);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, AFileTheUserMayNotWrite,
                         ::testing::Values(Unwritable{"AColleaguesFile", true, vgsupport::kOther, 0644, false},
                                           Unwritable{"TheUsersReadOnlyFile", false, vgsupport::kUser, 0444, false},
                                           Unwritable{"ThroughTheUsersLink", false, vgsupport::kUser, 0444, true}),
                         [](const ::testing::TestParamInfo<Unwritable>& p) { return p.param.name; });

// What the rename at the end replaces is judged then, on that one file: a
// file put under the output's name while the import runs (as another
// member of a group's folder may; here the import, run by the user, renames
// it there) is replaced only when it is a plain file the user may write.
// Root's 0644 file (an earlier dump of root's, which the failed run does
// not remove as its earlier output either) and the user's own link to its
// private file are refused with what they are said (exit 1), and stay under
// the name with their inode and bytes; a colleague's 0666 file is replaced.
// So in a group's folder (2770) and in the user's own folder; nothing else
// is left there.
struct PutUnderTheName {
  const char* name;
  bool group_folder;
  bool link;  // the user's link to its private file, else a file of `owner` and `mode`
  uid_t owner;
  mode_t mode;
  std::string said;  // after "vghost: cannot write OUT: OUT"; "" when replaced
};

const std::string kMayNotReplace = ", which user " + std::to_string(vgsupport::kUser) +
                                   " may not write: an output replaces only a file the user may write, as a shell "
                                   "redirect would; nothing was written";
const PutUnderTheName kPutUnderTheName[] = {
    {"RootsFileInAGroupsFolder", true, false, 0, 0644, " is a file of user root (0), mode 0644" + kMayNotReplace},
    {"RootsFileInTheUsersFolder", false, false, 0, 0644, " is a file of user root (0), mode 0644" + kMayNotReplace},
    {"TheUsersLink", true, true, vgsupport::kUser, 0, " holds a link put there after the output was opened: an "
                                                      "output replaces only a plain file the user may write; "
                                                      "nothing was written"},
    {"AColleaguesFileTheUserMayWrite", true, false, vgsupport::kOther, 0666, ""},
};

void PrintTo(const PutUnderTheName& c, std::ostream* os) { *os << c.name; }

class AFilePutUnderTheName : public TwoUsersLinks, public ::testing::WithParamInterface<PutUnderTheName> {};

TEST_P(AFilePutUnderTheName, IsJudgedAtTheRename) {
  const PutUnderTheName& c = GetParam();
  const std::string folder = c.group_folder ? make_shared({"g", 0, vgsupport::kUser, 02770, false}) : plain_;
  const std::string put = folder + "/put", out = folder + "/out.txt";
  if (c.link) {
    ASSERT_TRUE(vgsupport::make_link(put, precious_, c.owner));
  } else {
    ASSERT_EQ(run_as_user("", "import '" + drawing_ + "' --dump '" + put + "'").rc, 0);
    ASSERT_EQ(chown(put.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(put.c_str(), c.mode), 0);
  }
  struct stat before {};
  ASSERT_EQ(lstat(put.c_str(), &before), 0);
  const std::string bytes = vgsupport::read_file(put);
  const std::string swap = dir_ + "/swap.VGT";
  std::ofstream(swap) << "part P\nrename " << put << " " << out << "\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
  const vgsupport::Ran r = run_as_user("", "import '" + swap + "' --dump '" + out + "'");
  struct stat now {};
  ASSERT_EQ(lstat(out.c_str(), &now), 0) << r.out;
  if (c.said.empty()) {
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(now.st_uid, vgsupport::kUser);
    EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
  } else {
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_NE(r.out.find("vghost: cannot write " + out + ": " + out + c.said + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(vgsupport::read_file(out), bytes);
  }
  EXPECT_EQ(vgsupport::read_file(precious_), kWork);
  EXPECT_EQ(vgsupport::names_in(folder), std::vector<std::string>{"out.txt"});
}

INSTANTIATE_TEST_SUITE_P(Files, AFilePutUnderTheName, ::testing::ValuesIn(kPutUnderTheName),
                         [](const ::testing::TestParamInfo<PutUnderTheName>& p) { return p.param.name; });

// Two files exchanged under the output's name in a loop, as another member
// of a group's folder may: a colleague's 0666 file and root's 0644 file take
// turns under it while the user writes the output there, round after round.
// Root's file is never replaced (it keeps its bytes, under one of the two
// names), and every refusal names the owner, mode and right of one file:
// root's. Nothing else is left in the folder.
TEST_F(TwoUsersLinks, FilesExchangedUnderTheOutputNeverLetItReplaceOneTheUserMayNotWrite) {
  const std::string g = make_shared({"g", 0, vgsupport::kUser, 02770, false});
  const std::string out = g + "/out.txt", roots = g + "/root.txt";
  std::ofstream(out) << "the colleague's\n";
  std::ofstream(roots) << "root's\n";
  ASSERT_EQ(chown(out.c_str(), vgsupport::kOther, vgsupport::kOther), 0);
  ASSERT_EQ(chmod(out.c_str(), 0666), 0);
  ASSERT_EQ(chmod(roots.c_str(), 0644), 0);
  const int root_file = open(roots.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(root_file, 0);
  auto exchanger = std::make_unique<vgsupport::Forked>([&] {
    for (;;) renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, roots.c_str(), RENAME_EXCHANGE);
    return 0;
  });
  ASSERT_GT(exchanger->pid(), 0);
  const vgsupport::Ran r = vgsupport::as_user(vgsupport::kUser, [&] {
    for (int round = 0; round < 300; ++round) {
      vghost::PendingOutput output(out);
      std::FILE* f = output.open();
      if (f) {
        std::fputs("the user's output\n", f);
        if (output.commit()) continue;
      }
      std::printf("%s\n", output.why_not_opened(errno).c_str());
    }
    return 0;
  });
  exchanger.reset();
  EXPECT_EQ(r.rc, 0) << r.out;
  struct stat st {};
  ASSERT_EQ(fstat(root_file, &st), 0);
  char bytes[64] = {};
  EXPECT_EQ(pread(root_file, bytes, sizeof bytes - 1, 0), 7);
  close(root_file);
  EXPECT_EQ(st.st_nlink, 1u);
  EXPECT_STREQ(bytes, "root's\n");
  const std::string words = " is a file of user root (0), mode 0644" + kMayNotReplace;
  for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = r.out.substr(at, end - at);
    EXPECT_TRUE(line == out + words) << line;
  }
  EXPECT_EQ(vgsupport::names_in(g), (std::vector<std::string>{"out.txt", "root.txt"}));
}

// A reader of the pipe `path` in a thread of its own: it opens the pipe as
// `cat < path` does (waiting for a writer) and reads it while it is written.
class PipeReader {
 public:
  explicit PipeReader(std::string path) : path_(std::move(path)), thread_([this] { read_all(); }) {}
  ~PipeReader() { finish(); }
  // What it read, once no process writes the pipe any more (a reader still
  // waiting for a writer is let go).
  std::string finish() {
    while (!done_.load()) {
      const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
      usleep(1000);
    }
    if (thread_.joinable()) thread_.join();
    return got_;
  }

 private:
  void read_all() {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;) got_.append(buf, size_t(n));
    if (fd >= 0) close(fd);
    done_.store(true);
  }
  std::string path_, got_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// vghost run as the user `uid` with `args` and the home `home`, in the
// background, its standard output and error in `log`: its process (owned
// by a vgsupport::Forked, which ends it if the test ends first).
pid_t start_vghost_as(uid_t uid, const std::string& home, const std::vector<std::string>& args,
                      const std::string& log) {
  std::vector<std::string> words = {"vghost"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::string vg_home = "VG_HOME=" + home;
  char* envp[] = {vg_home.data(), nullptr};
  const std::string program = kBin + "/vghost";
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || setgroups(0, nullptr) != 0 ||
        setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0)
      _exit(90);
    execve(program.c_str(), argv.data(), envp);
    _exit(127);
  }
  return pid;
}

// Whether the process `pid` waits in the open of a pipe for its reader.
bool waits_for_a_reader(pid_t pid) {
  std::string wchan = vgsupport::read_file("/proc/" + std::to_string(pid) + "/wchan");
  return wchan == "wait_for_partner";
}

// What is written where it is (a pipe, a device) is written only when it is
// the user's own or root's: another user's pipe in the sticky /tmp (0622)
// or device gets nothing, and is said with its owner (exit 1). The user's
// own pipe, and root's /dev/null, are written. The user's own pipe is opened
// as a shell redirect opens it: vghost waits for its reader, which may be
// there first or start only once vghost waits, and the dump, far longer
// than a pipe holds, is read while vghost writes it.
struct InPlace {
  const char* name;
  char kind;  // 'p' a pipe made in /tmp, 'c' a null device made there, 'n' /dev/null
  uid_t owner;
  enum Reader { kNone, kFirst, kOnceVghostWaits } reader;
  int rc;
  std::string said;  // on standard error after "vghost: cannot write OUT: "; "" none
};

const std::string kOthersWords = " of user " + std::to_string(vgsupport::kOther) + ", not of user " +
                                 std::to_string(vgsupport::kUser) +
                                 ": a pipe, a socket or a device is written only when it is the user's own or "
                                 "root's; nothing was written";
const InPlace kInPlace[] = {
    {"AnotherUsersPipe", 'p', vgsupport::kOther, InPlace::kFirst, 1, "@ is a pipe" + kOthersWords},
    {"AnotherUsersDevice", 'c', vgsupport::kOther, InPlace::kNone, 1, "@ is a device" + kOthersWords},
    {"TheUsersOwnPipe", 'p', vgsupport::kUser, InPlace::kFirst, 0, ""},
    {"TheUsersOwnPipeItsReaderStartingLater", 'p', vgsupport::kUser, InPlace::kOnceVghostWaits, 0, ""},
    {"RootsNullDevice", 'n', 0, InPlace::kNone, 0, ""},
};

void PrintTo(const InPlace& c, std::ostream* os) { *os << c.name; }

class WrittenWhereItIs : public TwoUsersLinks, public ::testing::WithParamInterface<InPlace> {};

TEST_P(WrittenWhereItIs, OnlyWhenTheUsersOwnOrRoots) {
  const InPlace& c = GetParam();
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
  const std::string out = c.kind == 'n' ? "/dev/null" : tmp + "/out.txt", log = dir_ + "/run.log";
  const std::string big = dir_ + "/big.VGT";  // a dump of some 500 KiB
  std::ofstream(big) << "part P\nview V\nsegs 20000\nendview\nendpart\n";
  if (c.kind == 'c' && mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
  if (c.kind == 'p') {
    ASSERT_EQ(mkfifo(out.c_str(), 0622), 0);
  }
  if (c.kind != 'n') {
    ASSERT_EQ(lchown(out.c_str(), c.owner, c.owner), 0);
  }
  std::unique_ptr<PipeReader> reader;
  if (c.reader == InPlace::kFirst) reader = std::make_unique<PipeReader>(out);
  vgsupport::Forked vghost(start_vghost_as(vgsupport::kUser, home_, {"import", big, "--dump", out}, log));
  ASSERT_GT(vghost.pid(), 0);
  if (c.reader == InPlace::kOnceVghostWaits) {
    // A kernel that names the wait otherwise is not waited on past a bound
    // of polls: the reader then starts late all the same.
    for (int polls = 0; polls < 20000 && !vghost.ended() && !waits_for_a_reader(vghost.pid()); ++polls) usleep(1000);
    reader = std::make_unique<PipeReader>(out);
  }
  const int rc = vghost.wait();
  const std::string got = reader ? reader->finish() : "";
  const std::string said = vgsupport::read_file(log);
  EXPECT_EQ(rc, c.rc) << said;
  if (c.rc == 0) {
    if (c.reader != InPlace::kNone) {
      EXPECT_TRUE(is_dump(got)) << got.size();
      EXPECT_GT(got.size(), 65536u);
    }
  } else {
    std::string words = c.said;
    words.replace(words.find('@'), 1, out);
    EXPECT_EQ(said, "vghost: cannot write " + out + ": " + words + "\n");
    EXPECT_EQ(got, "");
  }
  EXPECT_EQ(vgsupport::names_in(tmp), (c.kind == 'n' ? std::vector<std::string>{} : std::vector<std::string>{"out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Objects, WrittenWhereItIs, ::testing::ValuesIn(kInPlace),
                         [](const ::testing::TestParamInfo<InPlace>& p) { return p.param.name; });

// Another user's link, pipe or folder put at the output's name in a sticky
// folder (root's 1777 `tmp`) while the import runs is refused at the rename
// (exit 1, nothing written), and the words say what is there, whose it is,
// and that the sticky folder keeps it: never the folder a link leads to,
// nor the folder the output is in as one the user may not write. What was
// put there stays as it was, and no temporary is left.
struct Squatted {
  const char* name;
  char kind;  // 'l' a link to /etc, 'p' a pipe, 'd' a folder
  const char* said;
};

void PrintTo(const Squatted& c, std::ostream* os) { *os << c.name; }

class AnotherUsersEntryPutInAStickyFolder : public TwoUsersLinks, public ::testing::WithParamInterface<Squatted> {};

TEST_P(AnotherUsersEntryPutInAStickyFolder, IsSaidAsWhatItIs) {
  const Squatted& c = GetParam();
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
  const std::string out = tmp + "/out.txt", gate = dir_ + "/gate", log = dir_ + "/run.log";
  const std::string held = dir_ + "/held.VGT";
  std::ofstream(held) << "part P\nwaitfile " << gate << "\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
  vgsupport::Forked vghost(start_vghost_as(vgsupport::kUser, home_, {"import", held, "--dump", out}, log));
  ASSERT_GT(vghost.pid(), 0);
  // Put there once the output's temporary is made (before the import,
  // which waits for the gate).
  const auto made = [&] {
    for (const std::string& n : vgsupport::names_in(tmp))
      if (n.rfind(".out.txt.vghost-", 0) == 0) return true;
    return false;
  };
  for (int i = 0; i < 60000 && !made() && !vghost.ended(); ++i) usleep(2000);
  ASSERT_TRUE(made()) << vgsupport::read_file(log);
  const bool put = c.kind == 'l' ? symlink("/etc", out.c_str()) == 0
                   : c.kind == 'p' ? mkfifo(out.c_str(), 0622) == 0
                                   : mkdir(out.c_str(), 0755) == 0;
  ASSERT_TRUE(put) << std::strerror(errno);
  ASSERT_EQ(lchown(out.c_str(), vgsupport::kOther, vgsupport::kOther), 0);
  struct stat before {};
  ASSERT_EQ(lstat(out.c_str(), &before), 0);
  std::ofstream(gate).flush();
  const int rc = vghost.wait();
  const std::string said = vgsupport::read_file(log);
  EXPECT_EQ(rc, 1) << said;
  EXPECT_NE(said.find("vghost: cannot write " + out + ": " + out + " is " + c.said + " of user " +
                      std::to_string(vgsupport::kOther) + ", put there after the output was opened, in the sticky " +
                      "folder " + tmp + " (of user root (0), mode 1777), where only the " + (c.said + 2) +
                      "'s owner, the folder's owner or root may replace it; name another file; nothing was written\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("/etc"), std::string::npos) << said;
  struct stat now {};
  ASSERT_EQ(lstat(out.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(now.st_mode, before.st_mode);
  EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{"out.txt"});
  if (c.kind == 'd') {
    EXPECT_EQ(vgsupport::names_in(out), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, AnotherUsersEntryPutInAStickyFolder,
                         ::testing::Values(Squatted{"ALink", 'l', "a link"}, Squatted{"APipe", 'p', "a pipe"},
                                           Squatted{"AFolder", 'd', "a folder"}),
                         [](const ::testing::TestParamInfo<Squatted>& p) { return p.param.name; });

// vghost run in the background with `args`, its standard output and error
// in `log`: its process (owned by a vgsupport::Forked).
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
    vgsupport::Forked vghost(start_vghost({"import", c.drawing, c.output, sub + "/" + c.name}, log));
    ASSERT_GT(vghost.pid(), 0);
    // Swapped once the output's temporary is there (made before the import,
    // which waits for the gate).
    const std::string prefix = "." + c.name + ".vghost-";
    auto made = [&] {
      for (const std::string& n : vgsupport::names_in(sub))
        if (n.rfind(prefix, 0) == 0) return true;
      return false;
    };
    for (int i = 0; i < 60000 && !made() && !vghost.ended(); ++i) usleep(2000);
    const bool ready = made();
    EXPECT_TRUE(ready) << vgsupport::read_file(log);
    if (ready) {
      EXPECT_EQ(rename(sub.c_str(), moved.c_str()), 0);
      EXPECT_EQ(symlink(keep.c_str(), sub.c_str()), 0);
    }
    std::ofstream(gate).flush();
    const int rc = vghost.wait();
    const std::string said = vgsupport::read_file(log);
    ASSERT_TRUE(rc >= 0 && rc < 128) << rc << ": " << said;
    if (c.output == "--dump") {
      EXPECT_EQ(rc, 0) << said;
      EXPECT_NE(vgsupport::read_file(moved + "/" + c.name).find("PART HELD\n"), std::string::npos) << said;
    } else {
      EXPECT_NE(rc, 0) << said;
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
