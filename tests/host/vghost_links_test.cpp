// vghost's outputs where another user can reach them: the link rule applied
// to every part of an output's name (another user's link refused as the
// last part or as a folder part, in every kind of folder other users may
// write: one everyone may write with or without the sticky bit, a group's
// 2770 or 2775 folder, one an ACL lets another user write, a group-writable
// folder of the user's own group, a folder of that user's own, a private
// folder), the user's own links and root's followed; the output written,
// and an earlier output removed, in the folder the name reached when the
// output was opened, whatever becomes of the name's folders during the
// import; a file the user cannot read never replaced; another user's file
// giving the output no wider access; another user's pipe or device never
// written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    std::string cwd, output;     // run from cwd ("" the test's folder)
    std::string refused, leads;  // the link named ("" when followed) and what it leads to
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
        EXPECT_NE(r.out.find("vghost: cannot write " + c.output + ": " + refusal(c.refused, c.leads)),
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
// owner and what it leads to named, and nothing is written anywhere (not the
// file or folder it names, no temporary); so in a group-writable folder of
// the user's own group, and in a folder an ACL lets another user write. The
// user's own link and root's (here the folder owner's) are followed there.
TEST_P(LinksInASharedFolder, AnotherUsersLinkIsNotFollowedInAnyPartOfTheName) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const SharedKind& s = GetParam();
  const std::string f = make_shared(s);
  ASSERT_TRUE(vgsupport::make_link(f + "/other.log", precious_, kOther));
  ASSERT_TRUE(vgsupport::make_link(f + "/sub", keep_, kOther));
  ASSERT_TRUE(vgsupport::make_link(f + "/own", keep_, kUser));
  std::vector<Case> cases = {
      {"", f + "/other.log", f + "/other.log", precious_},
      {"", f + "/sub/keep.log", f + "/sub", keep_},
      {"", f + "/own/keep.log", ""},
  };
  if (s.owner != kUser) {
    ASSERT_TRUE(vgsupport::make_link(f + "/owner", keep_, s.owner));
    cases.push_back({"", f + "/owner/keep.log", ""});
  }
  expect(cases, {f});
}

INSTANTIATE_TEST_SUITE_P(Kinds, LinksInASharedFolder,
                         ::testing::Values(SharedKind{"Sticky", 0, 0, 01777, false},
                                           SharedKind{"Everyone", 0, 0, 0777, false},
                                           SharedKind{"Group2770", 0, vgsupport::kUser, 02770, false},
                                           SharedKind{"Group2775", 0, vgsupport::kUser, 02775, false},
                                           SharedKind{"OwnGroup", vgsupport::kUser, vgsupport::kUser, 0770, false},
                                           SharedKind{"Acl", vgsupport::kUser, vgsupport::kUser, 0700, true}),
                         [](const ::testing::TestParamInfo<SharedKind>& info) { return info.param.name; });

// Each link is judged where it is met, by its own owner, all along the
// name: the user's own link and root's as the last part are followed; a
// dangling one of another user makes nothing where it points; the user's
// own link to another's has the second refused; the user's own link in a
// private folder to a shared one leads to another's link there, named as
// reached; names relative to the working folder are named as given.
// Another user's links are refused in a folder no other user may write
// too, as the last part and as a folder part.
TEST_F(TwoUsersLinks, EachLinkIsJudgedWhereItIsMet) {
  using vgsupport::kOther;
  using vgsupport::kUser;
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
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
          {"", tmp + "/dangling.log", tmp + "/dangling.log", keep_ + "/made.log"},
          {"", tmp + "/hop.log", tmp + "/other.log", precious_},
          {"", plain_ + "/to-tmp/sub/keep.log", tmp + "/sub", keep_},
          {tmp, "./sub/keep.log", "sub", keep_},
          {plain_, "../tmp/sub/keep.log", "../tmp/sub", keep_},
          {"", plain_ + "/other.log", plain_ + "/other.log", precious_},
          {"", plain_ + "/sub/keep.log", plain_ + "/sub", keep_},
      },
      {tmp, plain_});
}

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

// A file under the output's name that the user cannot read is never
// replaced: nothing shows it is not a drawing (the rename needs no right to
// the file, only to its folder). By its drafting name it is said as a
// drafting file, else as a file that cannot be read; the user's own file
// made write-only, a colleague's private file in a group's folder (2770),
// and the file the user's own link leads to. Refused once the import has
// run and before anything is written (exit 2): the file keeps its bytes,
// mode and inode, and no temporary stays. A file refused as unreadable says
// what to do: the user's own, to make it readable or name another output;
// a colleague's, to name another output.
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
    {"TheUsersFileOfAnotherName", false, "other.dat", vgsupport::kUser, 0000, "", "--svg",
     " cannot be read (Permission denied): nothing shows that it is no drafting file" + kNever +
         ". Make it readable, or name another output."},
    {"AColleaguesDrawing", true, "col.VGD", vgsupport::kOther, 0600, "", "--dump", " is a drafting file" + kNever},
    {"AColleaguesFile", true, "col.dat", vgsupport::kOther, 0600, "", "--svg",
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

// What is written where it is (a pipe, a device) is written only when it is
// the user's own or root's: another user's pipe in the sticky /tmp (0622,
// its reader waiting) or device gets nothing, and is said with its owner
// (exit 1). The user's own pipe, and root's /dev/null, are written; a pipe
// that no process reads is said at once, not waited for.
struct InPlace {
  const char* name;
  char kind;  // 'p' a pipe made in /tmp, 'c' a null device made there, 'n' /dev/null
  uid_t owner;
  bool reader;
  int rc;
  std::string said;  // on standard error after "vghost: cannot write OUT: "; "" none
};

const std::string kOthersWords = " of user " + std::to_string(vgsupport::kOther) + ", not of user " +
                                 std::to_string(vgsupport::kUser) +
                                 ": a pipe, a socket or a device is written only when it is the user's own or "
                                 "root's; nothing was written";
const InPlace kInPlace[] = {
    {"AnotherUsersPipe", 'p', vgsupport::kOther, true, 1, "@ is a pipe" + kOthersWords},
    {"AnotherUsersDevice", 'c', vgsupport::kOther, false, 1, "@ is a device" + kOthersWords},
    {"TheUsersOwnPipe", 'p', vgsupport::kUser, true, 0, ""},
    {"RootsNullDevice", 'n', 0, false, 0, ""},
    {"APipeNoProcessReads", 'p', vgsupport::kUser, false, 1,
     "no process reads the pipe @: a pipe is written only while its reader runs (start it first); nothing was "
     "written"},
};

void PrintTo(const InPlace& c, std::ostream* os) { *os << c.name; }

class WrittenWhereItIs : public TwoUsersLinks, public ::testing::WithParamInterface<InPlace> {};

TEST_P(WrittenWhereItIs, OnlyWhenTheUsersOwnOrRoots) {
  const InPlace& c = GetParam();
  const std::string tmp = make_shared({"tmp", 0, 0, 01777, false});
  const std::string out = c.kind == 'n' ? "/dev/null" : tmp + "/out.txt";
  if (c.kind == 'c' && mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
  if (c.kind == 'p') {
    ASSERT_EQ(mkfifo(out.c_str(), 0622), 0);
  }
  if (c.kind != 'n') {
    ASSERT_EQ(lchown(out.c_str(), c.owner, c.owner), 0);
  }
  const int reader = c.reader ? open(out.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  ASSERT_EQ(reader >= 0, c.reader);
  const vgsupport::Ran r = run_as_user("", "import '" + drawing_ + "' --dump '" + out + "'");
  std::string got;
  char buf[4096];
  for (ssize_t n; reader >= 0 && (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
  if (reader >= 0) close(reader);
  EXPECT_EQ(r.rc, c.rc) << r.out;
  if (c.rc == 0) {
    EXPECT_EQ(is_dump(got), c.reader) << got;
  } else {
    std::string said = c.said;
    said.replace(said.find('@'), 1, out);
    EXPECT_EQ(r.out, "vghost: cannot write " + out + ": " + said + "\n");
    EXPECT_EQ(got, "");
  }
  EXPECT_EQ(vgsupport::names_in(tmp), (c.kind == 'n' ? std::vector<std::string>{} : std::vector<std::string>{"out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Objects, WrittenWhereItIs, ::testing::ValuesIn(kInPlace),
                         [](const ::testing::TestParamInfo<InPlace>& p) { return p.param.name; });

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
