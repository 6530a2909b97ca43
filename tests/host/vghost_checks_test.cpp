// The checks of what an output may replace and where its links are
// followed, as two users the system lists (vgann, the user, and vgbob):
// a file judged by its owner, group, mode and access ACL, also where /proc
// is not there, and refused when that cannot be judged; a folder's ACL
// counted only where it lets another user or group write; a group shared
// with a user whose primary group it is; another user's entry at the name
// in a sticky folder refused at the open; the advice for a link that is a
// folder of the name naming the file in that folder, quoted where it holds
// a blank, and naming the file at the end of a chain of links. How an
// output takes its name in a group's folder: in one step, the name holding
// the earlier or the new file at every look, also when runs are killed at
// any moment, and never reaching into a folder there, whatever its name.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alloc_faults.h"
#include "forked.h"
#include "name_steps.h"
#include "output.h"
#include "two_users.h"
#include "vgtest_env.h"
#include "test_paths.h"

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

  // vghost run as the user (with the supplementary groups `groups`) from
  // the folder `cwd` ("" the test's).
  vgsupport::Ran run_as_user(const std::string& cwd, const std::string& args, const std::vector<gid_t>& groups = {}) {
    return as_listed_user(
        [&] {
          setenv("VG_HOME", home_.c_str(), 1);
          return vgsupport::run_shell((cwd.empty() ? "" : "cd '" + cwd + "' && ") + "'" + kBin + "/vghost' " + args);
        },
        false, groups);
  }

  // A file of `owner` holding `text`, of `mode`.
  static bool make_file(const std::string& path, uid_t owner, mode_t mode, const std::string& text) {
    std::ofstream(path) << text;
    return chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
  }

  // A group's folder g (root's, of the group proj of both users, 2770).
  std::string group_folder() {
    const std::string g = dir_ + "/g";
    EXPECT_TRUE(vgsupport::make_dir(g, 0, 02770) && chown(g.c_str(), 0, kProj) == 0 && chmod(g.c_str(), 02770) == 0);
    return g;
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
// blank, and through a link that leads to another link in that folder, at
// the end of both; typed as given, it writes that file. The user's own
// links in root's sticky folder `open`, each to a private folder of the
// user's.
TEST_F(OutputChecks, TheAdviceForALinkedFolderNamesTheFileInIt) {
  const std::string w = dir_ + "/w";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  ASSERT_TRUE(vgsupport::make_dir(w + "/open", 0, 01777));
  struct Case {
    const char* folder;  // beside `open`, the link's target
    bool chained;        // open/lnk leads to open/lnk2, which leads to the folder
    const char* advice;
  } cases[] = {
      {"priv", false, "priv/s.svg"},
      {"my priv", false, "'my priv/s.svg'"},
      {"deep", true, "deep/s.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    ASSERT_TRUE(vgsupport::make_dir(w + "/" + c.folder, kUser, 0700));
    const std::string to = std::string("../") + c.folder;
    ASSERT_TRUE(vgsupport::make_link(w + "/open/lnk", c.chained ? "lnk2" : to, kUser));
    if (c.chained) {
      ASSERT_TRUE(vgsupport::make_link(w + "/open/lnk2", to, kUser));
    }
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
    if (c.chained) {
      ASSERT_EQ(unlink((w + "/open/lnk2").c_str()), 0);
    }
  }
}

// Another member of a group's folder renames the user's own private
// folder (0700, holding the user's file under the output's name) to the name
// of a temporary of the output, and moves the user's earlier output aside:
// the user's next run never reaches into that folder. The folder keeps the
// user's file, its mode and its owner; the run names it with what to do,
// and writes the dump, or for an import that fails leaves no SVG (nor the
// user's file) under the output's name.
struct Renamed {
  const char* name;
  const char* out;
  bool fails;  // an import that fails, with --svg; else one that writes the dump
};

void PrintTo(const Renamed& c, std::ostream* os) { *os << c.name; }

class AFolderRenamedToATemporarysName : public OutputChecks, public ::testing::WithParamInterface<Renamed> {};

TEST_P(AFolderRenamedToATemporarysName, IsNeverReachedInto) {
  const Renamed& c = GetParam();
  const std::string g = group_folder(), out = g + "/" + c.out, keep = g + "/keep";
  const std::string renamed = g + "/." + c.out + ".vghost-AAAAAA";
  ASSERT_TRUE(vgsupport::make_dir(keep, kUser, 0700));
  ASSERT_TRUE(make_file(keep + "/" + c.out, kUser, 0600, kWork));
  ASSERT_TRUE(make_file(out, kUser, 0644, "the earlier output\n"));
  const vgsupport::Ran member = vgsupport::as_user(
      kOther,
      [&] {
        return rename(keep.c_str(), renamed.c_str()) == 0 && rename(out.c_str(), (g + "/aside").c_str()) == 0 ? 0
                                                                                                              : 1;
      },
      {kProj});
  ASSERT_EQ(member.rc, 0) << member.out;
  const std::string failing = dir_ + "/fails.VGT";
  std::ofstream(failing) << "status 1\ntitle Unable to open file\nmessage Unable to open file\n";
  const vgsupport::Ran r = run_as_user(
      "", "import '" + (c.fails ? failing : drawing_) + "' " + (c.fails ? "--svg" : "--dump") + " '" + out + "'",
      {kProj});
  EXPECT_EQ(r.rc, c.fails ? 1 : 0) << r.out;
  EXPECT_NE(r.out.find("vghost: " + renamed + " has the name of a temporary of " + out + ", but it is a folder " +
                       "(a run of an earlier version, killed, may have left a file in it: earlier, replaced, or " +
                       "one named as the output; or another user renamed a folder there): it is left as it " +
                       "is; look at it, then remove it or rename it\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(vgsupport::read_file(renamed + "/" + c.out), kWork);
  struct stat st {};
  ASSERT_EQ(stat(renamed.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, kUser);
  EXPECT_EQ(vgsupport::names_in(renamed), std::vector<std::string>{c.out});
  if (c.fails) {
    EXPECT_NE(access(out.c_str(), F_OK), 0) << vgsupport::read_file(out);
  } else {
    EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, AFolderRenamedToATemporarysName,
                         ::testing::Values(Renamed{"TheDump", "out.txt", false},
                                           Renamed{"TheSvgOfAFailedImport", "out.svg", true}),
                         [](const ::testing::TestParamInfo<Renamed>& p) { return p.param.name; });

// What earlier runs left under the temporaries' names of an output is
// removed only when it is a plain file the user may replace that no living
// run holds (its lock gone with a killed run); anything else stays as it
// is and is named with what to do, also when the output itself is then
// refused: root's 0644 file, a folder that holds a file (as a killed run of
// an earlier version left it), a link. A temporary a living run holds
// (locked) is left alone and not named.
TEST_F(OutputChecks, WhatEarlierRunsLeftIsRemovedOnlyWhereTheUserMayReplaceIt) {
  const std::string g = group_folder(), out = g + "/out.txt";
  const std::string left = g + "/.out.txt.vghost-";
  ASSERT_TRUE(make_file(left + "Kill01", kUser, 0600, "a killed run's\n"));
  ASSERT_TRUE(make_file(left + "Live01", kUser, 0600, "a living run's\n"));
  ASSERT_TRUE(make_file(left + "Root01", 0, 0644, "root's\n"));
  ASSERT_TRUE(vgsupport::make_dir(left + "Dir001", kUser, 0700));
  ASSERT_TRUE(make_file(left + "Dir001/earlier", kUser, 0600, "an earlier version's\n"));
  ASSERT_TRUE(vgsupport::make_link(left + "Link01", precious_, kUser));
  const int live = open((left + "Live01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const auto named = [&](const std::string& entry, const std::string& what) {
    return left + entry + " has the name of a temporary of " + out + ", but it is " + what +
           ": it is left as it is; look at it, then remove it or rename it";
  };
  // Refused: root's file under the output's name. What was left is said all
  // the same.
  ASSERT_TRUE(make_file(out, 0, 0644, "root's output\n"));
  vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' --dump '" + out + "'", {kProj});
  EXPECT_EQ(r.rc, 1) << r.out;
  for (const std::string& words :
       {named("Root01", "a file of user root (0), mode 0644, which " + kAnn + " may not replace"),
        named("Dir001",
              "a folder (a run of an earlier version, killed, may have left a file in it: earlier, replaced, or "
              "one named as the output; or another user renamed a folder there)"),
        named("Link01", "a link"), "\nvghost: cannot write " + out + ": " + out + " is a file of user root (0), "}) {
    EXPECT_NE(r.out.find(words), std::string::npos) << words << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("Live01"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("vghost: ", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // what was left, then the refusal
  // Written: the killed run's temporary is gone, the rest stays as it was.
  ASSERT_EQ(unlink(out.c_str()), 0);
  r = run_as_user("", "import '" + drawing_ + "' --dump '" + out + "'", {kProj});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
  EXPECT_EQ(vgsupport::names_in(g),
            (std::vector<std::string>{".out.txt.vghost-Dir001", ".out.txt.vghost-Link01", ".out.txt.vghost-Live01",
                                      ".out.txt.vghost-Root01", "out.txt"}));
  EXPECT_EQ(vgsupport::read_file(left + "Root01"), "root's\n");
  EXPECT_EQ(vgsupport::read_file(left + "Live01"), "a living run's\n");
  EXPECT_EQ(vgsupport::read_file(left + "Dir001/earlier"), "an earlier version's\n");
  EXPECT_EQ(vgsupport::read_file(precious_), kWork);
  close(live);
}

// While the user's runs replace an output in a group's folder, a look at
// its name (as another member's reader makes) finds a file every time: the
// earlier one or the new one, never none. The reader is a thread of the
// user's process: a thread of this one would be running while it forks.
TEST_F(OutputChecks, AnOutputsNameHoldsAFileAtEveryLookWhileItIsReplaced) {
  const std::string g = group_folder(), out = g + "/out.txt";
  ASSERT_TRUE(make_file(out, kUser, 0644, "round -1\n"));
  const vgsupport::Ran r = vgsupport::as_user(
      kUser,
      [&] {
        std::atomic<bool> done{false};
        std::atomic<long> looks{0}, misses{0};
        std::thread reader([&] {
          struct stat st {};
          while (!done.load()) {
            ++looks;
            if (stat(out.c_str(), &st) != 0) ++misses;
          }
        });
        int rc = 0;
        for (int round = 0; round < 400 && rc == 0; ++round) {
          vghost::PendingOutput output(out);
          std::FILE* f = output.open();
          if (!f) {
            rc = 1;
            break;
          }
          std::fprintf(f, "round %d\n", round);
          if (!output.commit()) rc = 2;
        }
        done.store(true);
        reader.join();
        std::printf("%ld of %ld looks found no file\n", misses.load(), looks.load());
        return rc != 0 ? rc : misses.load() != 0 ? 3 : 0;
      },
      {kProj});
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(vgsupport::read_file(out), "round 399\n");
  EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{"out.txt"});
}

// Runs of the user stopped (SIGKILL, as a crash or `kill -9` would) at each
// step of the replace that ends their output in a group's folder, in turn:
// just before its first rename, then just after each rename or removal of
// a name (name_steps.h). Each leaves under the output's name the earlier
// output or the new one, whole, and at most one temporary beside it, which
// the next run removes; every entry of the folder is a plain file. Root's
// 0644 file is never lost nor left elsewhere: it keeps its bytes and its one
// name in the folder, under the output's name, its own, or a temporary's
// when a run was killed between the exchange that took it off the output's
// name and the exchange back, where the next runs name it and leave it.
// Root's file is put under the output's name by the run itself once its
// output is opened (every step of the refusal then killed in turn), or
// exchanged with the output's name in a loop by another member meanwhile.
struct Killed {
  const char* name;
  enum Roots { kAside, kPutUnderTheName, kExchangedInALoop } roots;
  int sweeps;  // each kills every step once
};

void PrintTo(const Killed& c, std::ostream* os) { *os << c.name; }

class RunsKilledAtEachStepOfTheReplace : public OutputChecks, public ::testing::WithParamInterface<Killed> {};

TEST_P(RunsKilledAtEachStepOfTheReplace, LoseNothing) {
  const Killed& c = GetParam();
  const std::string g = group_folder(), out = g + "/out.txt", roots = g + "/root.txt", notice = home_ + "/notice";
  const std::string text(4096, 'x');  // each output: "round N\n" and these
  const auto output_of = [&](int round) { return "round " + std::to_string(round) + "\n" + text; };
  const auto whole = [&](const std::string& file) {
    const size_t line = file.find('\n');
    return file.rfind("round ", 0) == 0 && line != std::string::npos && file.substr(line + 1) == text;
  };
  ASSERT_TRUE(make_file(out, kUser, 0644, output_of(-1)));
  ASSERT_TRUE(make_file(roots, 0, 0644, "root's\n"));
  struct stat root_file {};
  ASSERT_EQ(stat(roots.c_str(), &root_file), 0);
  std::unique_ptr<vgsupport::Forked> exchanger;
  if (c.roots == Killed::kExchangedInALoop) {
    exchanger = std::make_unique<vgsupport::Forked>([&] {
      for (;;) renameat2(AT_FDCWD, out.c_str(), AT_FDCWD, roots.c_str(), RENAME_EXCHANGE);
      return 0;
    });
    ASSERT_GT(exchanger->pid(), 0);
  }
  // A run as the user: the output written and committed, with `put` root's
  // file put under the output's name first; the run killed once `kill_at`
  // steps of the commit are made (0: just before the first; -1: never);
  // what its open left beside the output said in `notice`. Its exit: 0
  // ended, 2 refused at the open, 128 + SIGKILL killed.
  const auto run = [&](int round, int kill_at, bool put) {
    vgsupport::Forked child([&] {
      if (setgroups(1, &kProj) != 0 || setresgid(kUser, kUser, kUser) != 0 || setresuid(kUser, kUser, kUser) != 0)
        return 90;
      vghost::PendingOutput output(out);
      std::FILE* f = output.open();
      std::ofstream(notice, std::ios::trunc) << output.notice();
      if (!f) return 2;
      std::fputs(output_of(round).c_str(), f);
      if (put && std::rename(roots.c_str(), out.c_str()) != 0) return 3;
      vgtest::on_name_steps([kill_at](const vgtest::NameStep& s) {
        if (s.made ? s.number == kill_at : s.number == 1 && kill_at == 0) raise(SIGKILL);
      });
      (void)output.commit();
      return 0;
    });
    return child.wait();
  };
  // Where root's file is in the folder, by its inode ("" nowhere), and the
  // temporaries there.
  const std::string prefix = ".out.txt.vghost-";
  const auto look = [&](std::string* root_name, size_t* temporaries) {
    root_name->clear();
    *temporaries = 0;
    for (const std::string& name : vgsupport::names_in(g)) {
      struct stat st {};
      ASSERT_EQ(lstat((g + "/" + name).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode) && (name == "out.txt" || name == "root.txt" ||
                                          (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6)))
          << name;
      if (name.rfind(prefix, 0) == 0) ++*temporaries;
      if (st.st_ino == root_file.st_ino) {
        EXPECT_EQ(*root_name, "") << "root's file has two names";
        EXPECT_EQ(st.st_nlink, 1u);
        *root_name = name;
      }
    }
    EXPECT_NE(*root_name, "") << "root's file is not in the folder";
    if (!root_name->empty()) {
      EXPECT_EQ(vgsupport::read_file(g + "/" + *root_name), "root's\n");
    }
  };
  const auto named = [&](const std::string& left) {
    return g + "/" + left + " has the name of a temporary of " + out + ", but it is a file of user root (0), mode " +
           "0644, which user " + std::to_string(kUser) + " may not replace: it is left as it is";
  };
  // What the folder holds once a run has ended: each entry a plain file,
  // the output's name holding a whole output or root's file, few
  // temporaries; root's file named by the run when it was left under a
  // temporary's name before it (`stranded`). Its name now in *root_name.
  const auto check = [&](const std::string& stranded, std::string* root_name) {
    size_t temporaries = 0;
    look(root_name, &temporaries);
    if (!stranded.empty()) {
      EXPECT_EQ(*root_name, stranded);
      EXPECT_NE(vgsupport::read_file(notice).find(named(stranded)), std::string::npos)
          << vgsupport::read_file(notice);
    }
    const std::string now = vgsupport::read_file(out);
    EXPECT_TRUE(whole(now) || now == "root's\n") << now.substr(0, 20) << " (" << now.size() << " bytes)";
    EXPECT_LE(temporaries, exchanger ? 2u : 1u) << ::testing::PrintToString(vgsupport::names_in(g));
  };
  int round = 0, killed = 0;
  std::string stranded, root_name;
  for (int sweep = 0; sweep < c.sweeps; ++sweep) {
    for (int kill_at = 0, refused = 0; kill_at < 20 && refused < 100;) {
      SCOPED_TRACE("sweep " + std::to_string(sweep) + ", killed at step " + std::to_string(kill_at));
      // Root's file left under a temporary's name is named by the next
      // run, a whole one where root's file would be put under the name.
      const bool put = c.roots == Killed::kPutUnderTheName && stranded.empty();
      const bool naming = c.roots == Killed::kPutUnderTheName && !stranded.empty();
      const int rc = run(round++, naming ? -1 : kill_at, put);
      if (exchanger) {
        ASSERT_TRUE(exchanger->stop());
      }
      check(stranded, &root_name);
      stranded = root_name.rfind(prefix, 0) == 0 ? root_name : "";
      // Root's file back under its own name, for the next run to put it
      // under the output's, once a run has named it where it was left.
      if (c.roots == Killed::kPutUnderTheName && (root_name == "out.txt" || naming)) {
        ASSERT_EQ(rename((g + "/" + root_name).c_str(), roots.c_str()), 0);
        stranded.clear();
      }
      if (exchanger) {
        ASSERT_TRUE(exchanger->resume());
      }
      if (HasFailure()) return;
      if (naming) continue;
      if (rc == 2) {
        ++refused;  // (root's file under the name at the open: again)
        continue;
      }
      ASSERT_TRUE(rc == 0 || rc == 128 + SIGKILL) << rc;
      if (rc == 0) break;  // no step left: each was killed once
      ++killed;
      ++kill_at;
    }
  }
  // A last run whole: what the killed ones left that the user may replace
  // goes; root's file stays where it is, named where it has a temporary's
  // name.
  if (exchanger) {
    ASSERT_TRUE(exchanger->stop());
  }
  const int rc = run(1000, -1, false);
  check(stranded, &root_name);
  EXPECT_TRUE(rc == 0 || (rc == 2 && root_name == "out.txt")) << rc;
  std::set<std::string> names = {"out.txt", root_name};
  if (exchanger) names.insert("root.txt");
  const std::vector<std::string> now = vgsupport::names_in(g);
  EXPECT_EQ(std::set<std::string>(now.begin(), now.end()), names);
  EXPECT_EQ(vgsupport::read_file(out), root_name == "out.txt" ? "root's\n" : output_of(1000));
  std::printf("%d runs killed\n", killed);
}

INSTANTIATE_TEST_SUITE_P(Runs, RunsKilledAtEachStepOfTheReplace,
                         ::testing::Values(Killed{"Alone", Killed::kAside, 1},
                                           Killed{"WithRootsFilePutUnderTheName", Killed::kPutUnderTheName, 1},
                                           Killed{"WithRootsFileExchangedWithTheName", Killed::kExchangedInALoop, 6}),
                         [](const ::testing::TestParamInfo<Killed>& p) { return p.param.name; });

// Root's 0644 file, put under the output's name while the output is
// written (by the run itself, as another member of a group's folder may),
// comes out of the name at the exchange and goes back before anything can
// fail: where the next allocation after the exchange fails, root's file is
// under the output's name all the same, and the temporary goes with the
// output; so too without /proc, for a colleague's 0666 file whose ACL lets
// the user only read it (judged by its ACL, which cannot be read there).
// Where another user takes it from the temporary's name just before the
// exchange back, the words say what each name holds, looked at: the
// temporary's name no longer holds it, the output's holds this run's
// output (never said as "nothing was written"), which is not then removed
// as an earlier one.
struct CameOut {
  const char* name;
  bool allocation_fails;  // else taken from the temporary's name
  bool no_proc;           // the colleague's file, judged without /proc; else root's
};

void PrintTo(const CameOut& c, std::ostream* os) { *os << c.name; }

class WhatCameOutOfTheName : public OutputChecks, public ::testing::WithParamInterface<CameOut> {};

TEST_P(WhatCameOutOfTheName, GoesBackBeforeAnythingCanFail) {
  const CameOut& c = GetParam();
  const std::string g = group_folder(), out = g + "/out.txt", put = g + "/put", away = g + "/away";
  ASSERT_TRUE(make_file(put, c.no_proc ? kOther : 0, c.no_proc ? 0666 : 0644, "root's\n"));
  if (c.no_proc) {
    ASSERT_TRUE(set_acl(put, {{kOwner, 6, kNone}, {kUserTag, 4, kUser}, {kOwningGroup, 6, kNone}, {kMask, 6, kNone},
                              {kOthers, 6, kNone}}))
        << std::strerror(errno);
  }
  struct stat roots {};
  ASSERT_EQ(stat(put.c_str(), &roots), 0);
  std::string temp;
  const vgsupport::Ran r = as_listed_user(
      [&] {
        vghost::PendingOutput output(out);
        std::FILE* f = output.open();
        if (!f) return 10;
        std::fputs("the user's output\n", f);
        if (std::rename(put.c_str(), out.c_str()) != 0) return 11;
        const std::string temporary = g + "/" + output.temporary();
        std::printf("temporary %s\n", temporary.c_str());
        // Just after the exchange, or just before the exchange back.
        bool acted = false;
        int exchanges = 0;
        vgtest::on_name_steps([&](const vgtest::NameStep& s) {
          if (acted || !(s.flags & RENAME_EXCHANGE)) return;
          if (c.allocation_fails && s.made && s.result == 0) {
            acted = true;
            vgtest::fail_allocation(1);
          } else if (!c.allocation_fails && !s.made && ++exchanges == 2) {
            acted = true;
            (void)std::rename(temporary.c_str(), away.c_str());
          }
        });
        bool committed = false, threw = false;
        try {
          committed = output.commit();
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        const int error = errno;
        vgtest::clear_allocation_fault();
        vgtest::on_name_steps(nullptr);
        if (!acted) return 12;
        if (committed) return 13;
        if (!threw) std::printf("%s\n", output.why_not_opened(error).c_str());
        bool removed = false;
        if (!output.remove_earlier(+[](int) { return true; }, &removed) || removed) return 14;
        return c.allocation_fails && !threw ? 15 : 0;
      },
      c.no_proc, {kProj});
  ASSERT_NE(r.rc, 92) << "/proc cannot be covered here";
  ASSERT_EQ(r.rc, 0) << r.out;
  struct stat st {};
  if (c.allocation_fails) {
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, roots.st_ino);
    EXPECT_EQ(vgsupport::read_file(out), "root's\n");
    EXPECT_EQ(vgsupport::names_in(g), std::vector<std::string>{"out.txt"});
  } else {
    const size_t at = r.out.find("temporary ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string temporary = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
    EXPECT_NE(r.out.find(out + " is a file of user root (0), mode 0644, which " + kAnn + " may not write: an output " +
                         "replaces only a file the user may write, as a shell redirect would; it could not go back " +
                         "under its name: " + temporary + " no longer holds it (another user moved or removed it " +
                         "meanwhile), and " + out + " holds this run's output\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("nothing was written"), std::string::npos) << r.out;
    EXPECT_EQ(vgsupport::read_file(out), "the user's output\n");
    ASSERT_EQ(stat(away.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, roots.st_ino);
    EXPECT_EQ(vgsupport::names_in(g), (std::vector<std::string>{"away", "out.txt"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, WhatCameOutOfTheName,
                         ::testing::Values(CameOut{"AnAllocationFails", true, false},
                                           CameOut{"AnAllocationFailsWithoutProc", true, true},
                                           CameOut{"AnotherUserTakesItFromTheTemporarysName", false, false}),
                         [](const ::testing::TestParamInfo<CameOut>& p) { return p.param.name; });

// A second run of the same output, opened while the first is at its rename
// (just before its first rename), leaves the temporary the first holds,
// also where the user may not read it: one written under umask 0444, of
// mode 0200 from the start, or one given the mode of the user's earlier
// output, 0200, just before its rename. Both runs then write the output,
// the second last, and nothing else is left.
struct Living {
  const char* name;
  mode_t umask;
  mode_t earlier;  // the earlier output's mode (0: none)
};

void PrintTo(const Living& c, std::ostream* os) { *os << c.name; }

class ATemporaryALivingRunHolds : public OutputChecks, public ::testing::WithParamInterface<Living> {};

TEST_P(ATemporaryALivingRunHolds, IsLeftByASecondRunAlsoWhereTheUserMayNotReadIt) {
  const Living& c = GetParam();
  const std::string w = dir_ + "/w", out = w + "/out.svg";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  if (c.earlier != 0) {
    ASSERT_TRUE(make_file(out, kUser, c.earlier, "the earlier output\n"));
  }
  const vgsupport::Ran r = vgsupport::as_user(kUser, [&] {
    umask(c.umask);
    vghost::PendingOutput first(out);
    std::FILE* f = first.open();
    if (!f) return 10;
    std::fputs("the first run's\n", f);
    std::unique_ptr<vghost::PendingOutput> second;
    std::FILE* second_file = nullptr;
    vgtest::on_name_steps([&](const vgtest::NameStep& s) {
      if (second || s.made) return;
      second = std::make_unique<vghost::PendingOutput>(out);
      second_file = second->open();
    });
    const bool first_written = first.commit();
    const int error = errno;
    vgtest::on_name_steps(nullptr);
    if (!first_written) std::printf("the first: %s\n", first.why_not_opened(error).c_str());
    if (!second_file) return 11;
    std::printf("%s", second->notice().c_str());
    std::fputs("the second run's\n", second_file);
    return first_written && second->commit() ? 0 : 1;
  });
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(vgsupport::read_file(out), "the second run's\n");
  EXPECT_EQ(vgsupport::names_in(w), std::vector<std::string>{"out.svg"});
}

INSTANTIATE_TEST_SUITE_P(Modes, ATemporaryALivingRunHolds,
                         ::testing::Values(Living{"WrittenUnderUmask0444", 0444, 0},
                                           Living{"GivenTheMode0200OfTheEarlierOutput", 022, 0200}),
                         [](const ::testing::TestParamInfo<Living>& p) { return p.param.name; });

// A temporary a killed run left, of mode 0200 (the user may write it but
// not read it), whose lock the next run cannot test for want of
// descriptors (the limit of open files raised one at a time) is left and
// named, as a living run may hold it; once its lock can be tested it goes.
TEST_F(OutputChecks, ATemporaryWhoseLockCannotBeTestedIsLeftAndNamed) {
  const std::string w = dir_ + "/w", out = w + "/out.txt", left = w + "/.out.txt.vghost-Kill01";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  ASSERT_TRUE(make_file(left, kUser, 0200, "a killed run's\n"));
  const vgsupport::Ran r = vgsupport::as_user(kUser, [&] {
    rlimit was {};
    if (getrlimit(RLIMIT_NOFILE, &was) != 0) return 10;
    bool named = false;
    for (rlim_t most = 4; most < 64 && access(left.c_str(), F_OK) == 0; ++most) {
      rlimit less = was;
      less.rlim_cur = most;
      if (setrlimit(RLIMIT_NOFILE, &less) != 0) return 11;
      std::string notice;
      {
        vghost::PendingOutput output(out);
        (void)output.open();
        notice = output.notice();
      }
      if (setrlimit(RLIMIT_NOFILE, &was) != 0) return 12;
      if (notice.empty()) continue;
      std::printf("%s\n", notice.c_str());
      named = true;
      if (access(left.c_str(), F_OK) != 0) return 13;  // named, yet removed
    }
    return !named ? 14 : access(left.c_str(), F_OK) == 0 ? 15 : 0;
  });
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find(left + " has the name of a temporary of " + out + ", but it is a file of user " +
                       std::to_string(kUser) + ", mode 0200, which user " + std::to_string(kUser) +
                       " cannot open to test its lock (Too many open files), so a run may still be writing " +
                       "it: it is left as it is; look at it, then remove it or rename it\n"),
            std::string::npos)
      << r.out;
}

// The list of users is read whole by each of several threads that judge a
// folder at once: the user's own group (0770), which the last user of a
// long list has for its primary group, is never taken for the user's alone.
TEST_F(OutputChecks, ThreadsJudgingFoldersAtOnceEachSeeTheWholeUserList) {
  std::string passwd = "root:x:0:0:root:/root:/bin/sh\nvgann:x:" + std::to_string(kUser) + ":" +
                       std::to_string(kUser) + "::/nonexistent:/bin/sh\n";
  for (int i = 0; i < 3000; ++i)
    passwd += "filler" + std::to_string(i) + ":x:" + std::to_string(60000 + i) + ":100::/nonexistent:/bin/sh\n";
  passwd += "vgbob:x:" + std::to_string(kOther) + ":" + std::to_string(kUser) + "::/nonexistent:/bin/sh\n";
  passwd_ = passwd;
  const std::string own = dir_ + "/own";
  ASSERT_TRUE(vgsupport::make_dir(own, kUser, 0770));
  const vgsupport::Ran r = as_listed_user([&] {
    const int folder = open(own.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::atomic<int> alone{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        for (int k = 0; k < 20; ++k) alone += !vghost::others_may_write(folder);
      });
    for (std::thread& t : threads) t.join();
    close(folder);
    return alone.load();
  });
  EXPECT_EQ(r.rc, 0) << r.out;
}

// The user's own read-only output whose name begins with "-" is told how to
// make it writable by a command that takes the name as a name, not a
// switch (./-x.txt); typed as given, it lets the next run replace the file.
TEST_F(OutputChecks, TheAdviceToMakeAFileWritableCanBeTypedAsGiven) {
  const std::string w = dir_ + "/w", out = w + "/-x.txt";
  ASSERT_TRUE(vgsupport::make_dir(w, kUser, 0755));
  ASSERT_TRUE(make_file(out, kUser, 0444, kWork));
  vgsupport::Ran r = run_as_user(w, "import '" + drawing_ + "' --dump -x.txt");
  EXPECT_EQ(r.rc, 1) << r.out;
  const std::string advice = "chmod u+w ./-x.txt";
  ASSERT_NE(r.out.find("make it writable first (" + advice + "), or name another file"), std::string::npos) << r.out;
  r = as_listed_user([&] { return vgsupport::run_shell("cd '" + w + "' && " + advice); });
  ASSERT_EQ(r.rc, 0) << r.out;
  r = run_as_user(w, "import '" + drawing_ + "' --dump -x.txt");
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_TRUE(is_dump(vgsupport::read_file(out)));
}

}  // namespace
