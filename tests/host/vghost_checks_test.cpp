// The checks of what an output may replace and where its links are
// followed, as two users the system lists (vgann, the user, and vgbob):
// a file judged by its owner, group, mode and access ACL, also where /proc
// is not there, and refused when that cannot be judged; a folder's ACL
// counted only where it lets another user or group write; a group shared
// with a user whose primary group it is; another user's entry at the name
// in a sticky folder refused at the open; the advice for a link that is a
// folder of the name naming the file in that folder, quoted where it holds
// a blank.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "output.h"
#include "two_users.h"
#include "vgtest_env.h"

namespace {

using vgsupport::kOther;
using vgsupport::kUser;

const std::string kBin = VG_BIN_DIR;
const char* const kScript = "part P\nview V\nseg 1 0 0 1 0 0 1 1\nendview\nendpart\n";
const char* const kWork = "the user's own work\n";
constexpr gid_t kProj = 54330;  // a group of both users

const std::string kAnn = "user vgann (" + std::to_string(kUser) + ")";
const std::string kBob = "user vgbob (" + std::to_string(kOther) + ")";

bool is_dump(const std::string& text) {
  return text.rfind("PART P\n", 0) == 0 && text.find("\nRESULT ") != std::string::npos;
}

// An access ACL entry (tag, rights, id), as the xattr keeps it.
struct Entry {
  uint16_t tag, rights;
  uint32_t id;
};
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint16_t kOwner = 0x01, kUserTag = 0x02, kOwningGroup = 0x04, kGroupTag = 0x08, kMask = 0x10,
                   kOthers = 0x20;

// Gives `path` the access ACL `entries`, as setfacl would, written in the
// xattr's own form: version 2, then each entry's tag, rights and id,
// little-endian, in the order of their tags and ids.
bool set_acl(const std::string& path, std::vector<Entry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
  std::vector<uint8_t> value;
  const auto put = [&](uint32_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) value.push_back(uint8_t(v >> (8 * b)));
  };
  put(2, 4);
  for (const Entry& e : entries) {
    put(e.tag, 2);
    put(e.rights, 2);
    put(e.id, 4);
  }
  return setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// The user's home, its private folder `keep` holding `keep.log`, the test
// importer registered; the users and groups the system lists: root, vgann
// (kUser, its own group vgann), vgbob (kOther, primary group `bob_group`)
// and proj (both); as root, which makes the files of either user.
class OutputChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    dir_ = vgsupport::fresh_home("vghost-checks");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    drawing_ = dir_ + "/d.VGT";
    std::ofstream(drawing_) << kScript;
    home_ = dir_ + "/vghome";
    keep_ = dir_ + "/keep";
    precious_ = keep_ + "/keep.log";
    ASSERT_TRUE(vgsupport::make_dir(home_, kUser, 0700));
    ASSERT_TRUE(vgsupport::make_dir(keep_, kUser, 0700));
    std::ofstream(precious_) << kWork;
    ASSERT_EQ(chown(precious_.c_str(), kUser, kUser), 0);
    list_users(kOther);
    if (vgsupport::with_user_lists(passwd_, group_, [] { return 0; }).rc != 0)
      GTEST_SKIP() << "the lists of users and groups cannot be changed here";
    const vgsupport::Ran r = run_as_user("", "register '" + kBin + "/libvgtestimp.so'");
    ASSERT_EQ(r.rc, 0) << r.out;
  }
  void TearDown() override {
    if (!dir_.empty()) {
      EXPECT_TRUE(vgsupport::remove_tree(dir_)) << dir_;
    }
  }

  void list_users(gid_t bob_group) {
    const std::string u = std::to_string(kUser), o = std::to_string(kOther);
    passwd_ = "root:x:0:0:root:/root:/bin/sh\nvgann:x:" + u + ":" + u + "::/nonexistent:/bin/sh\nvgbob:x:" + o + ":" +
              std::to_string(bob_group) + "::/nonexistent:/bin/sh\n";
    group_ = "root:x:0:\nvgann:x:" + u + ":\nvgbob:x:" + o + ":\nproj:x:" + std::to_string(kProj) + ":vgann,vgbob\n";
  }

  // fn run as the user (with the supplementary groups `groups`) where the
  // system lists the test's users and groups; with `no_proc`, /proc is
  // covered by an empty folder first (a mount namespace of the run's own).
  vgsupport::Ran as_listed_user(const std::function<int()>& fn, bool no_proc = false,
                                const std::vector<gid_t>& groups = {}) {
    return vgsupport::with_user_lists(passwd_, group_, [&] {
      if (no_proc && mount("none", "/proc", "tmpfs", 0, "size=16k") != 0) return 92;
      const vgsupport::Ran r = vgsupport::as_user(kUser, fn, groups);
      std::printf("%s", r.out.c_str());
      return r.rc;
    });
  }

  // vghost run as the user from the folder `cwd` ("" the test's).
  vgsupport::Ran run_as_user(const std::string& cwd, const std::string& args) {
    return as_listed_user([&] {
      setenv("VG_HOME", home_.c_str(), 1);
      return vgsupport::run_shell((cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + kBin + "/vghost' " + args);
    });
  }

  // A file of `owner` holding `text`, of `mode`.
  static bool make_file(const std::string& path, uid_t owner, mode_t mode, const std::string& text) {
    std::ofstream(path) << text;
    return chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
  }

  std::string dir_, drawing_, home_, keep_, precious_, passwd_, group_;
};

// Where /proc is not there (a minimal container, a chroot), the file under
// the output's name is judged all the same, by its owner, group and mode
// and its access ACL read through a descriptor open on it, against the
// user's ids and groups: in a folder root:vgann 2770, root's 0644 file and a
// colleague's 0666 file whose ACL lets the user only read are refused at
// the open, and root's 0644 file renamed under the name while the output is
// written is refused at the rename; a colleague's 0666 file is replaced. A
// colleague's 0622 file, whose ACL cannot be read without /proc (the user
// may not open it for reading), is refused with what could not be judged.
// A refused file keeps its bytes; nothing else is left in the folder.
TEST_F(OutputChecks, WithoutProcAFileIsJudgedByItsOwnerModeAndAcl) {
  const std::string g = dir_ + "/g2", out = g + "/out.txt", put = g + "/put";
  ASSERT_TRUE(vgsupport::make_dir(g, 0, 02770) && chown(g.c_str(), 0, kUser) == 0);
  const std::string rule =
      "an output replaces only a file the user may write, as a shell redirect would; nothing was written";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    std::vector<Entry> acl;
    bool put_while_written;  // renamed from `put` to the name once the output is opened
    int rc;                  // 0 replaced, 1 refused at the open, 2 at the rename
    std::string said;        // after OUT
  };
  const Case cases[] = {
      {"RootsFile", 0, 0644, {}, false, 1, " is a file of user root (0), mode 0644, which " + kAnn + " may not write"},
      {"AColleaguesFileItsAclLetsTheUserOnlyRead",
       kOther,
       0666,
       {{kOwner, 6, kNone}, {kUserTag, 4, kUser}, {kOwningGroup, 6, kNone}, {kMask, 6, kNone}, {kOthers, 6, kNone}},
       false,
       1,
       " is a file of " + kBob + ", mode 0666, which " + kAnn + " may not write"},
      {"AColleaguesFileTheUserMayWrite", kOther, 0666, {}, false, 0, ""},
      {"AColleaguesFileTheUserCannotRead", kOther, 0622, {}, false, 1,
       " is a file of " + kBob + ", mode 0622, whose access ACL, if any, cannot be read (no descriptor that reads it " +
           "can be had without /proc): whether " + kAnn + " may write it cannot be judged, and"},
      {"RootsFileRenamedThereWhileWritten", 0, 0644, {}, true, 2,
       " is a file of user root (0), mode 0644, which " + kAnn + " may not write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.put_while_written ? put : out, bytes = std::string(c.name) + "\n";
    ASSERT_TRUE(make_file(file, c.owner, c.mode, bytes));
    if (!c.acl.empty()) {
      ASSERT_TRUE(set_acl(file, c.acl)) << std::strerror(errno);
    }
    const vgsupport::Ran r = as_listed_user(
        [&] {
          vghost::PendingOutput output(out);
          std::FILE* f = output.open();
          if (!f) {
            std::printf("%s\n", output.why_not_opened(errno).c_str());
            return 1;
          }
          std::fputs("the user's output\n", f);
          if (c.put_while_written && std::rename(put.c_str(), out.c_str()) != 0) return 3;
          if (!output.commit()) {
            std::printf("%s\n", output.why_not_opened(errno).c_str());
            return 2;
          }
          return 0;
        },
        true);
    ASSERT_NE(r.rc, 92) << "/proc cannot be covered here";
    EXPECT_EQ(r.rc, c.rc) << r.out;
    if (c.rc == 0) {
      EXPECT_EQ(vgsupport::read_file(out), "the user's output\n");
    } else {
      EXPECT_NE(r.out.find(out + c.said), std::string::npos) << r.out;
      EXPECT_NE(r.out.find(rule), std::string::npos) << r.out;
      EXPECT_EQ(vgsupport::read_file(out), bytes);
    }
    EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{"out.txt"});
    ASSERT_EQ(unlink(out.c_str()), 0);
  }
}

// Where /proc is not there, a folder above a link whose ACL cannot be read
// (a drop folder root:vgann 2730, which the user may write but not read)
// may let another user write it: the user's own link below it is refused,
// and the words say what could not be judged.
TEST_F(OutputChecks, WithoutProcAFolderWhoseAclCannotBeReadIsNotTrusted) {
  const std::string drop = dir_ + "/drop", pub = drop + "/pub", link = pub + "/own.log";
  ASSERT_TRUE(vgsupport::make_dir(drop, 0, 02730) && chown(drop.c_str(), 0, kUser) == 0);
  ASSERT_TRUE(vgsupport::make_dir(pub, kUser, 0755));
  ASSERT_TRUE(vgsupport::make_link(link, precious_, kUser));
  const vgsupport::Ran r = as_listed_user(
      [&] {
        vghost::PendingOutput output(link);
        if (output.open()) return 0;
        std::printf("%s\n", output.why_not_opened(errno).c_str());
        return 1;
      },
      true);
  ASSERT_NE(r.rc, 92) << "/proc cannot be covered here";
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("the link " + link + " stands in " + pub + ", below a folder above it, where it cannot be " +
                       "judged whether another user may have moved a folder on the way to it, as its access ACL " +
                       "cannot be read (it cannot be opened for reading: Permission denied): "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(vgsupport::read_file(precious_), kWork);
  EXPECT_EQ(vgsupport::names_in(pub), std::vector<std::string>{"own.log"});
}

// An access ACL on a folder counts as letting others write it only where
// an entry for another user or a group that may have another member, or
// the owning group's within the mask, gives write. The user's home (0700)
// given such an ACL holds the folder `pub` with the user's own link to its
// private file: the link is followed below a home that gives another user
// search only (setfacl -m u:vgbob:x, as a home's public folder is served),
// gives write to the user itself or to its own group, or to another user
// but the mask takes it; it is refused below one whose ACL lets another
// user, or a group of two users, write.
TEST_F(OutputChecks, AFoldersAclCountsOnlyWhereItLetsAnotherWrite) {
  const std::string h = dir_ + "/ann", pub = h + "/pub", link = pub + "/own.log";
  ASSERT_TRUE(vgsupport::make_dir(h, kUser, 0700));
  ASSERT_TRUE(vgsupport::make_dir(pub, kUser, 0755));
  ASSERT_TRUE(vgsupport::make_link(link, precious_, kUser));
  struct Case {
    const char* name;
    Entry given;     // beside the owner's rwx and no right for the group or others
    uint16_t mask;
    bool followed;
  } cases[] = {
      {"SearchOnlyForAnotherUser", {kUserTag, 1, kOther}, 1, true},
      {"WriteForTheUserItself", {kUserTag, 7, kUser}, 7, true},
      {"WriteForTheUsersOwnGroup", {kGroupTag, 7, kUser}, 7, true},
      {"WriteForAnotherUserTakenByTheMask", {kUserTag, 7, kOther}, 5, true},
      {"WriteForAnotherUser", {kUserTag, 7, kOther}, 7, false},
      {"WriteForAGroupOfTwoUsers", {kGroupTag, 7, kProj}, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(set_acl(h, {{kOwner, 7, kNone}, c.given, {kOwningGroup, 0, kNone}, {kMask, c.mask, kNone},
                            {kOthers, 0, kNone}}))
        << std::strerror(errno);
    std::ofstream(precious_, std::ios::trunc) << kWork;
    const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' --dump '" + link + "'");
    if (c.followed) {
      EXPECT_EQ(r.rc, 0) << r.out;
      EXPECT_TRUE(is_dump(vgsupport::read_file(precious_)));
    } else {
      EXPECT_EQ(r.rc, 1) << r.out;
      EXPECT_NE(r.out.find("vghost: cannot write " + link + ": the link " + link + " stands in " + pub + ", below " +
                           h + ", where another user may have moved a folder on the way to it: "),
                std::string::npos)
          << r.out;
      EXPECT_EQ(vgsupport::read_file(precious_), kWork);
    }
    EXPECT_EQ(vgsupport::names_in(pub), std::vector<std::string>{"own.log"});
  }
}

// A user whose primary group in the user list is the user's own group
// (usermod -g vgann vgbob; the group list names no one) shares it: the
// user's link g/cfg to its private file, in a 2770 folder of that group,
// moved by that user onto g/out.txt, is refused, and the file keeps the
// user's work.
TEST_F(OutputChecks, AGroupIsSharedWithAUserWhosePrimaryGroupItIs) {
  list_users(kUser);
  const std::string g = dir_ + "/g";
  ASSERT_TRUE(vgsupport::make_dir(g, 0, 02770) && chown(g.c_str(), 0, kUser) == 0);
  ASSERT_TRUE(vgsupport::make_link(g + "/cfg", precious_, kUser));
  const vgsupport::Ran mv = vgsupport::as_user(
      kOther, [&] { return vgsupport::run_shell("mv -f '" + g + "/cfg' '" + g + "/out.txt'"); }, {kUser});
  ASSERT_EQ(mv.rc, 0) << mv.out;
  const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' --dump '" + g + "/out.txt'");
  EXPECT_EQ(r.rc, 1) << r.out;
  EXPECT_NE(r.out.find("vghost: cannot write " + g + "/out.txt: the link " + g + "/out.txt stands in " + g +
                       ", where another user may have put or moved it: "),
            std::string::npos)
      << r.out;
  EXPECT_EQ(vgsupport::read_file(precious_), kWork);
  EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{"out.txt"});
}

// Another user's entry at the output's name in a sticky folder is judged
// at the open, before the import: vgbob's 0666 file in root's 1777 folder,
// which the user may write but not rename another file over, is refused
// with why; vgbob's folder there is said as a folder. In a sticky folder
// of the user's own, vgbob's file is replaced. A refused entry stays as it
// was, and nothing else is left in the folder.
TEST_F(OutputChecks, AnotherUsersEntryInAStickyFolderIsJudgedAtTheOpen) {
  struct Case {
    const char* name;
    uid_t folder_owner;
    bool folder;  // vgbob makes a folder at the name, else a 0666 file
    std::string said;  // after "vghost: cannot write OUT: OUT"; "" when replaced
  } cases[] = {
      {"AFileInRootsStickyFolder", 0, false,
       " is a file of " + kBob + " in the sticky folder @ (of user root (0), mode 1777), where only the file's " +
           "owner, the folder's owner or root may replace it; name another file; nothing was written"},
      {"AFolderInRootsStickyFolder", 0, true,
       " is a folder of " + kBob + ": an output is written only as a file; nothing was written"},
      {"AFileInTheUsersStickyFolder", kUser, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tmp = dir_ + "/" + c.name, out = tmp + "/out.txt";
    ASSERT_TRUE(vgsupport::make_dir(tmp, c.folder_owner, 01777));
    const vgsupport::Ran made = vgsupport::as_user(kOther, [&] {
      return vgsupport::run_shell(c.folder ? "mkdir -m 777 '" + out + "'"
                                           : "echo bob > '" + out + "' && chmod 666 '" + out + "'");
    });
    ASSERT_EQ(made.rc, 0) << made.out;
    const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' --dump '" + out + "'");
    struct stat st {};
    ASSERT_EQ(lstat(out.c_str(), &st), 0);
    if (c.said.empty()) {
      EXPECT_EQ(r.rc, 0) << r.out;
      EXPECT_EQ(st.st_uid, kUser);
      EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
    } else {
      std::string said = c.said;
      if (const size_t at = said.find('@'); at != std::string::npos) said.replace(at, 1, tmp);
      EXPECT_EQ(r.rc, 1) << r.out;
      EXPECT_EQ(r.out, "vghost: cannot write " + out + ": " + out + said + "\n");
      EXPECT_EQ(st.st_uid, kOther);
      if (!c.folder) {
        EXPECT_EQ(vgsupport::read_file(out), "bob\n");
      }
    }
    EXPECT_EQ(vgsupport::names_in(tmp), std::vector<std::string>{"out.txt"});
  }
}

// A link that is a folder of the output's name is refused with advice
// that names the file the output would be in the folder it leads to, by a
// name that reaches it from the working folder, quoted where it holds a
// blank; typed as given, it writes that file. The user's own links in
// root's sticky folder `open`, each to a private folder of the user's.
TEST_F(OutputChecks, TheAdviceForALinkedFolderNamesTheFileInIt) {
  const std::string w = dir_ + "/w";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  ASSERT_TRUE(vgsupport::make_dir(w + "/open", 0, 01777));
  struct Case {
    const char* folder;  // beside `open`, the link's target
    const char* advice;
  } cases[] = {
      {"priv", "priv/s.svg"},
      {"my priv", "'my priv/s.svg'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(vgsupport::make_dir(w + "/" + c.folder, kUser, 0700));
    ASSERT_TRUE(vgsupport::make_link(w + "/open/lnk", std::string("../") + c.folder, kUser));
    const vgsupport::Ran refused = run_as_user(w, "import '" + drawing_ + "' --svg open/lnk/s.svg");
    EXPECT_EQ(refused.rc, 1) << refused.out;
    EXPECT_NE(refused.out.find("vghost: cannot write open/lnk/s.svg: the link open/lnk stands in open, where "
                               "another user may have put or moved it: "),
              std::string::npos)
        << refused.out;
    EXPECT_NE(refused.out.find(std::string("; to write the file it leads to (") + c.advice + "), name that file " +
                               "itself; nothing was written\n"),
              std::string::npos)
        << refused.out;
    const vgsupport::Ran typed = run_as_user(w, "import '" + drawing_ + "' --svg " + c.advice);
    EXPECT_EQ(typed.rc, 0) << typed.out;
    EXPECT_NE(vgsupport::read_file(w + "/" + c.folder + "/s.svg").find("</svg>"), std::string::npos);
    ASSERT_EQ(unlink((w + "/open/lnk").c_str()), 0);
  }
}

}  // namespace
