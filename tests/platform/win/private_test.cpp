// The home's private folders (drive C and the named objects of a home that
// cannot be written) against another local user: folders planted before the
// user makes them, levels others may write, links at each level and in place
// of an object file are refused with a message naming the level, and nothing
// is written through them; an object another user holds there never makes
// the user wait. The objects folder of a home others may write (set up for
// several users) is held to the same rules. The user is a child process
// that drops to another uid (the tests run as root).
#include "paths.h"

#include "files.h"
#include "sync.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "testenv.h"
#include "two_users.h"

namespace {

using vgsupport::as_user;
using vgsupport::kOther;
using vgsupport::kUser;  // the user whose private folders they are
using vgsupport::make_dir;
using vgsupport::make_link;
using vgsupport::Ran;
constexpr char kObject[] = "VGIMPORT_VGRAPH";

std::string host(const char* p) {
  char buf[1024];
  DWORD e = vgw_host_path(p, buf, sizeof buf);
  return e ? "<" + std::to_string(e) + ">" : std::string(buf);
}

// The names in a folder, "." and ".." left out, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// What the user's named object and drive C come to (run as the user): 0
// when each road that is to be refused is refused and each other one works.
int roads(const std::string& priv, bool objects_refused, bool drive_refused) {
  HANDLE m = CreateMutexA(nullptr, FALSE, kObject);
  if ((m != nullptr) == objects_refused) return 10;
  if (m) CloseHandle(m);
  const std::string c = host("C:\\");
  if ((c.rfind(priv + "/", 0) == 0) == drive_refused) return 11;
  HANDLE f = CreateFileA("C:\\x.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if ((f != INVALID_HANDLE_VALUE) == drive_refused) return 12;
  if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
  return 0;
}

// A user whose home cannot be written (so drive C and the named objects go
// to the private folder), a temporary directory shared with others, and a
// folder and a file of the user's own that links may point at.
class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    t = vgtest::make_temp_dir("priv");
    ASSERT_EQ(chmod(t.c_str(), 0755), 0);
    tmp = t + "/tmp";
    home = t + "/home";
    mine = t + "/mine";
    ASSERT_TRUE(make_dir(tmp, 0, 01777));
    ASSERT_TRUE(make_dir(home, 0, 0755));
    precious = mine + "/precious.txt";
    fresh_mine();
    vgsupport::clear_drive_settings();
    setenv("VG_HOME", home.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    top = tmp + "/vortagraph-" + std::to_string(kUser);
    // The private folder as the user makes it, for its name.
    const Ran r = as_user(kUser, [] {
      std::printf("%s", host("C:\\").c_str());
      return 0;
    });
    ASSERT_EQ(r.rc, 0) << r.out;
    const std::string tail = "/drives/C";
    ASSERT_EQ(r.out.rfind(top + "/", 0), 0u) << r.out;
    ASSERT_GT(r.out.size(), tail.size());
    ASSERT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    priv = r.out.substr(0, r.out.size() - tail.size());
    ASSERT_TRUE(vgsupport::remove_tree(top));
  }

  // The user's own folder with the user's file in it, afresh.
  void fresh_mine() {
    ASSERT_TRUE(vgsupport::remove_tree(mine));
    ASSERT_TRUE(make_dir(mine, kUser, 0700));
    vgtest::write_file(precious, kWork);
    ASSERT_EQ(chown(precious.c_str(), kUser, kUser), 0);
  }

  // Makes the private folder down to `levels` below the temporary
  // directory ("" for none), as the user would.
  void make_levels(std::initializer_list<std::string> levels) {
    std::string at = tmp;
    for (const std::string& l : levels) {
      at += "/" + l;
      ASSERT_TRUE(make_dir(at, kUser, 0700)) << at;
    }
  }

  // The user's folder holds nothing new and the file is unchanged.
  void expect_untouched() {
    EXPECT_EQ(entries(mine), std::vector<std::string>{"precious.txt"});
    EXPECT_EQ(vgtest::read_file(precious), kWork);
  }

  static constexpr char kWork[] = "the user's own work";
  std::string t, tmp, home, mine, precious, top, priv;
};

// Each planted or unsafe level is refused with a message naming it and what
// is wrong; the roads through it are refused and nothing is written through
// it; roads that do not pass it work.
TEST_F(PrivateFolders, PlantedOrUnsafeLevelsAreRefused) {
  const std::string hash = priv.substr(top.size() + 1);
  const std::string user = std::to_string(kUser), other = std::to_string(kOther);
  const std::string not_mine = "it belongs to user " + other + ", not to user " + user;
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string level;  // named by the message
    std::string why;
    bool objects_refused, drive_refused;
  } cases[] = {
      {"top of another owner", [&] { ASSERT_TRUE(make_dir(top, kOther, 0700)); }, top, not_mine, true, true},
      {"home level of another owner",
       [&] {
         make_levels({top.substr(tmp.size() + 1)});
         ASSERT_TRUE(make_dir(priv, kOther, 0755));
       },
       priv, not_mine, true, true},
      {"top others may write", [&] { ASSERT_TRUE(make_dir(top, kUser, 0777)); }, top,
       "group or others may write it (mode 0777)", true, true},
      {"drives others may write",
       [&] {
         make_levels({top.substr(tmp.size() + 1), hash});
         ASSERT_TRUE(make_dir(priv + "/drives", kUser, 0777));
       },
       priv + "/drives", "group or others may write it (mode 0777)", false, true},
      {"top a link", [&] { ASSERT_TRUE(make_link(top, mine, kOther)); }, top, "it is a symbolic link", true, true},
      {"home level a link",
       [&] {
         make_levels({top.substr(tmp.size() + 1)});
         ASSERT_TRUE(make_link(priv, mine, kOther));
       },
       priv, "it is a symbolic link", true, true},
      {"objects a link",
       [&] {
         make_levels({top.substr(tmp.size() + 1), hash});
         ASSERT_TRUE(make_link(priv + "/objects", mine, kOther));
       },
       priv + "/objects", "it is a symbolic link", true, false},
      {"drives a link",
       [&] {
         make_levels({top.substr(tmp.size() + 1), hash});
         ASSERT_TRUE(make_link(priv + "/drives", mine, kOther));
       },
       priv + "/drives", "it is a symbolic link", false, true},
      {"drive C a link",
       [&] {
         make_levels({top.substr(tmp.size() + 1), hash, "drives"});
         ASSERT_TRUE(make_link(priv + "/drives/C", mine, kOther));
       },
       priv + "/drives/C", "it is a symbolic link", false, true},
      {"temporary folder others may write without the sticky bit",
       [&] { ASSERT_EQ(chmod(tmp.c_str(), 0777), 0); }, tmp,
       "others may write it and it has no sticky bit (mode 0777)", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vgsupport::remove_tree(top));
    ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
    fresh_mine();
    c.plant();
    if (HasFatalFailure()) return;
    const Ran r = as_user(kUser, [&] { return roads(priv, c.objects_refused, c.drive_refused); });
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("private folder " + c.level + " refused: " + c.why + "\n"), std::string::npos) << r.out;
    expect_untouched();
  }
  ASSERT_EQ(chmod(tmp.c_str(), 01777), 0);
}

// A link in place of an object file, or of the objects' guard, in the
// user's own private folder: the object is refused and the file the link
// leads to is neither truncated nor written.
TEST_F(PrivateFolders, LinksInPlaceOfObjectFilesAreRefused) {
  const std::string hash = priv.substr(top.size() + 1);
  for (const char* file : {kObject, ".guard"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(vgsupport::remove_tree(top));
    fresh_mine();
    make_levels({top.substr(tmp.size() + 1), hash, "objects"});
    ASSERT_TRUE(make_link(priv + "/objects/" + file, precious, kUser));
    const Ran r = as_user(kUser, [&] { return roads(priv, true, false); });
    EXPECT_EQ(r.rc, 0) << r.out;
    EXPECT_NE(r.out.find("named object " + priv + "/objects/" + file + " refused: it is a symbolic link\n"),
              std::string::npos)
        << r.out;
    expect_untouched();
  }
}

// An object another user holds in a folder planted under the user's name
// is refused at once instead of being waited for, and left as it was.
TEST_F(PrivateFolders, AnObjectAnotherUserHoldsIsRefusedNotWaitedFor) {
  const std::string other_home = t + "/other";
  ASSERT_TRUE(make_dir(other_home, kOther, 0700));
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  fflush(nullptr);
  const pid_t holder = fork();
  if (holder == 0) {  // the other user takes the object in a home of its own and holds it
    close(ready[0]);
    close(go[1]);
    setenv("VG_HOME", other_home.c_str(), 1);
    if (setgroups(0, nullptr) != 0 || setresgid(kOther, kOther, kOther) != 0 ||
        setresuid(kOther, kOther, kOther) != 0)
      _exit(90);
    HANDLE m = CreateMutexA(nullptr, TRUE, kObject);
    if (!m) _exit(91);
    (void)!write(ready[1], "x", 1);
    char c;
    (void)!read(go[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // Moved, with the locks it holds, into objects planted under the user's name.
  ASSERT_TRUE(make_dir(top, kOther, 0755));
  ASSERT_TRUE(make_dir(priv, kOther, 0755));
  ASSERT_TRUE(make_dir(priv + "/objects", kOther, 0755));
  const std::string object = priv + "/objects/" + kObject;
  ASSERT_EQ(rename((other_home + "/run/objects/" + kObject).c_str(), object.c_str()), 0);
  const std::string held = vgtest::read_file(object);
  ASSERT_FALSE(held.empty());
  const Ran r = as_user(kUser, [] {
    HANDLE m = CreateMutexA(nullptr, FALSE, kObject);
    return m == nullptr && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 10;
  });
  EXPECT_EQ(r.rc, 0) << r.out;
  EXPECT_NE(r.out.find("private folder " + top + " refused: it belongs to user " + std::to_string(kOther)),
            std::string::npos)
      << r.out;
  EXPECT_EQ(vgtest::read_file(object), held);
  (void)!write(go[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(ready[0]);
  close(go[1]);
}

// A home set up by an administrator for several users: the home and "run"
// the system's, the objects folder as each case makes it. What fails the
// rules of a shared folder (another owner than the user or the system,
// others may write it without the sticky bit, a link), and an object file
// or guard that is not the user's own, is refused at once with a message
// naming it, and left as it was; a sound folder serves.
TEST_F(PrivateFolders, TheObjectsFolderOfASharedHomeIsHeldToTheRules) {
  const std::string run = home + "/run", objects = run + "/objects", object = objects + "/" + kObject;
  const std::string other_dir = t + "/other";
  const std::string user = std::to_string(kUser), other = std::to_string(kOther);
  const std::string not_mine = "it belongs to user " + other + ", not to user " + user;
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string refused;  // "" when the object is made
  } cases[] = {
      {"sticky and the system's", [&] { ASSERT_TRUE(make_dir(objects, 0, 01777)); }, ""},
      {"the user's own", [&] { ASSERT_TRUE(make_dir(objects, kUser, 0700)); }, ""},
      {"others may write it without the sticky bit", [&] { ASSERT_TRUE(make_dir(objects, 0, 0777)); },
       "named objects folder " + objects + " refused: others may write it and it has no sticky bit (mode 0777)"},
      {"another user's", [&] { ASSERT_TRUE(make_dir(objects, kOther, 01777)); },
       "named objects folder " + objects + " refused: it belongs to user " + other + ", neither to user " + user +
           " nor to the system"},
      {"a link", [&] { ASSERT_TRUE(make_link(objects, other_dir, kOther)); },
       "named objects folder " + objects + " refused: it is a symbolic link"},
      {"another user's object any user may write",
       [&] {
         ASSERT_TRUE(make_dir(objects, 0, 01777));
         vgtest::write_file(object, "planted");
         ASSERT_EQ(chown(object.c_str(), kOther, kOther), 0);
         ASSERT_EQ(chmod(object.c_str(), 0666), 0);
       },
       "named object " + object + " refused: " + not_mine},
      {"another user's object others may only read",
       [&] {
         ASSERT_TRUE(make_dir(objects, 0, 01777));
         vgtest::write_file(object, "planted");
         ASSERT_EQ(chown(object.c_str(), kOther, kOther), 0);
         ASSERT_EQ(chmod(object.c_str(), 0644), 0);
       },
       "named object " + object + " refused: " + not_mine},
      {"another user's guard",
       [&] {
         ASSERT_TRUE(make_dir(objects, 0, 01777));
         vgtest::write_file(objects + "/.guard", "planted");
         ASSERT_EQ(chown((objects + "/.guard").c_str(), kOther, kOther), 0);
         ASSERT_EQ(chmod((objects + "/.guard").c_str(), 0666), 0);
       },
       "named object " + objects + "/.guard refused: " + not_mine},
  };
  ASSERT_TRUE(make_dir(other_dir, kOther, 0777));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(vgsupport::remove_tree(run));
    ASSERT_TRUE(make_dir(run, 0, 0755));
    c.plant();
    if (HasFatalFailure()) return;
    const std::string planted = vgtest::read_file(object);
    const Ran r = as_user(kUser, [&] {
      HANDLE m = CreateMutexA(nullptr, FALSE, kObject);
      if (!c.refused.empty()) return m == nullptr && GetLastError() == ERROR_ACCESS_DENIED ? 0 : 10;
      if (!m) return 11;
      struct stat st {};
      const bool own = stat(object.c_str(), &st) == 0 && st.st_uid == kUser;
      CloseHandle(m);
      return own ? 0 : 12;
    });
    EXPECT_EQ(r.rc, 0) << r.out;
    if (c.refused.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.refused + "\n"), std::string::npos) << r.out;
      EXPECT_EQ(vgtest::read_file(object), planted);
    }
    EXPECT_EQ(entries(other_dir), std::vector<std::string>{});
  }
}

// The user's own runtime folder is preferred when it is the user's alone;
// one that is not is passed over for the temporary directory.
TEST_F(PrivateFolders, TheRuntimeFolderIsPreferredWhenItIsTheUsersAlone) {
  const std::string hash = priv.substr(top.size() + 1);
  struct Case {
    uid_t owner;
    mode_t mode;
    bool taken;
  } cases[] = {{kUser, 0700, true}, {kUser, 0755, false}, {kOther, 0700, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    const std::string run = t + "/run" + std::to_string(n++);
    ASSERT_TRUE(make_dir(run, c.owner, c.mode));
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    const std::string base = c.taken ? run : tmp;
    const std::string objects = base + "/vortagraph-" + std::to_string(kUser) + "/" + hash + "/objects";
    const Ran r = as_user(kUser, [&] {
      HANDLE m = CreateMutexA(nullptr, FALSE, kObject);
      if (!m) return 10;
      const bool there = vgtest::exists(objects + "/" + kObject);
      CloseHandle(m);
      if (!there) return 11;
      return host("C:\\") == base + "/vortagraph-" + std::to_string(kUser) + "/" + hash + "/drives/C" ? 0 : 12;
    });
    EXPECT_EQ(r.rc, 0) << r.out;
  }
  unsetenv("XDG_RUNTIME_DIR");
}


// A process that holds as many open files as it may gets no named object,
// with the error of that want of descriptors, and the platform says
// nothing: nothing is wrong with the home's folder nor with a private
// folder, and no other folder mends the want, which the program says as
// its cause, once, under its name. Once each folder tried was said, without
// the program's name, before the program's own line. (A child of its own
// holds the descriptors, and its environment.)
TEST(PrivateFolderWords, AWantOfDescriptorsIsNoFaultOfTheFolder) {
  const std::string t = vgtest::make_temp_dir("privfd"), said = t + "/said.txt";
  ASSERT_EQ(mkdir((t + "/tmp").c_str(), 0700), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VG_HOME", (t + "/home").c_str(), 1);
    setenv("TMPDIR", (t + "/tmp").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const rlimit few{64, 64};
    if (err < 0 || dup2(err, STDERR_FILENO) < 0 || setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
    // An object made and closed first: the checks of the sanitizer build
    // that need descriptors of their own are made then.
    HANDLE before = CreateMutexA(nullptr, FALSE, "VGTEST_BEFORE");
    if (before == nullptr) _exit(5);
    CloseHandle(before);
    while (dup(STDIN_FILENO) >= 0) {
    }
    if (errno != EMFILE) _exit(3);
    if (CreateMutexA(nullptr, FALSE, kObject) != nullptr) _exit(4);
    _exit(GetLastError() == DWORD(ERROR_TOO_MANY_OPEN_FILES) ? 0 : 6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(vgtest::read_file(said), "");
  vgsupport::remove_tree(t);
}

}  // namespace
