// An import that meets another import holding the import mutex past the
// whole wait: it neither goes on without the mutex nor stays silent, but
// fails with an exit status of its own and names the holder. One that meets
// it for a while says so as the wait starts, and goes on once it is free.
#include "road_env.h"
#include "roadfix.h"

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <string>

#include "kzinit.h"
#include "qdimport.h"
#include "win/sync.h"
#include "test_paths.h"

namespace {

// Another import of the home in a child process: it holds the import mutex
// from start() until release().
class MutexHolder {
 public:
  bool start() {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return false;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready_[0]);
      close(go_[1]);
      HANDLE m = CreateMutexA(nullptr, TRUE, "VGIMPORT_VGRAPH");
      if (!m) _exit(91);
      (void)!write(ready_[1], "x", 1);
      char c;
      (void)!::read(go_[0], &c, 1);
      _exit(0);
    }
    close(ready_[1]);
    close(go_[0]);
    char c;
    return pid_ > 0 && ::read(ready_[0], &c, 1) == 1;
  }
  // Lets the mutex go (the child ends); true when the child ended well.
  bool release() {
    (void)!write(go_[1], "x", 1);
    int status = 0;
    const bool ended = waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    close(ready_[0]);
    close(go_[1]);
    return ended;
  }
  pid_t pid() const { return pid_; }

 private:
  int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// This process's user as the holder of a mutex is named: by name, with its
// number.
std::string this_user() {
  const passwd* pw = getpwuid(geteuid());
  return "user " + std::string(pw != nullptr ? pw->pw_name : "?") + " (" + std::to_string(geteuid()) + ")";
}

// Reads what `fd` gives into *text until `done` holds for it or the writer
// has gone; false in the second case.
bool read_until(int fd, std::string* text, const std::function<bool(const std::string&)>& done) {
  char buf[4096];
  while (!done(*text)) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) text->append(buf, size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else return false;  // EOF, or EIO once the child has gone
  }
  return true;
}

TEST_F(RoadHome, AnImportMutexHeldPastTheWaitNamesItsHolderAndExits10) {
  register_store();
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  roadfix::Drawing d;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  std::fflush(nullptr);
  const pid_t holder = fork();
  if (holder == 0) {  // another import of the home, holding the mutex
    close(ready[0]);
    close(go[1]);
    HANDLE m = CreateMutexA(nullptr, TRUE, "VGIMPORT_VGRAPH");
    if (!m) _exit(91);
    (void)!write(ready[1], "x", 1);
    char c;
    (void)!::read(go[0], &c, 1);
    _exit(0);
  }
  close(ready[1]);
  close(go[0]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  // The wait runs out however long it is: a short one spares the minute.
  setenv("VG_IMPORT_MUTEX_WAIT_MS", "100", 1);
  const int rc = vghost("import '" + file("PLAN.VGD") + "' --dump '" + dir_ + "/dump.txt'");
  unsetenv("VG_IMPORT_MUTEX_WAIT_MS");
  (void)!write(go[1], "x", 1);
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  close(ready[0]);
  close(go[1]);
  EXPECT_EQ(rc, 10) << out_;
  const std::string held = dir_ + "/home/run/objects/VGIMPORT_VGRAPH is held by process " + std::to_string(holder) +
                           " of " + this_user();
  EXPECT_NE(out_.find("QDIMPORT: the import mutex cannot be taken: " + held + "\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("another import holds the import mutex: " + held +
                      "; wait for that import to end and run again"),
            std::string::npos)
      << out_;
  // Nothing of the import was made on drive C: the shared files are the holder's to keep.
  EXPECT_EQ(access((dir_ + "/home/drives/C/vgraph").c_str(), F_OK), -1);
  // Once the holder is gone, the import goes through.
  EXPECT_EQ(vghost("import '" + file("PLAN.VGD") + "' --dump '" + dir_ + "/dump.txt'"), 0) << out_;
}

// Another import holds the import mutex for a while: vghost says at once
// on standard error who holds it and how long the import waits at most,
// also when standard error is not a terminal; on a terminal the progress
// line shows the wait. Once the holder lets go the import goes on. The
// holder lets go only after the words were seen, however long they took.
TEST_F(RoadHome, AnImportThatWaitsForAnotherSaysSoAtOnce) {
  register_store();
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  roadfix::Drawing d;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  const std::string import = "exec '" + std::string(VG_BIN_DIR) + "/vghost' import '" + file("PLAN.VGD") +
                             "' --dump '" + dir_ + "/dump.txt' >'" + dir_ + "/out.txt'";
  auto held_by = [&](pid_t holder) {
    return dir_ + "/home/run/objects/VGIMPORT_VGRAPH is held by process " + std::to_string(holder) + " of " +
           this_user();
  };
  auto notice = [&](pid_t holder) {
    return "vghost: waiting for another import: " + held_by(holder) + "; the import waits at most 60 s for it";
  };

  // Standard error a pipe.
  {
    MutexHolder holder;
    ASSERT_TRUE(holder.start());
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      close(err[0]);
      dup2(err[1], 2);
      execl("/bin/sh", "sh", "-c", import.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(err[1]);
    std::string said;
    const bool seen = read_until(err[0], &said, [&](const std::string& t) { return t.find('\n') != t.npos; });
    EXPECT_TRUE(holder.release());
    read_until(err[0], &said, [](const std::string&) { return false; });
    close(err[0]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(seen) << said;
    EXPECT_EQ(said, notice(holder.pid()) + "\n");
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0) << read(dir_ + "/out.txt");
    EXPECT_NE(read(dir_ + "/dump.txt").find("\nRESULT - |\n"), std::string::npos);
  }

  // Standard error a terminal: the words, then the progress line while the
  // wait lasts (its seconds as many as have gone).
  {
    MutexHolder holder;
    ASSERT_TRUE(holder.start());
    const std::string waiting =
        "\rWaiting for another import: process " + std::to_string(holder.pid()) + " of " + this_user() + " - ";
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", import.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string shown;
    const bool seen =
        read_until(master, &shown, [&](const std::string& t) { return t.find(waiting) != std::string::npos; });
    EXPECT_TRUE(holder.release());
    read_until(master, &shown, [](const std::string&) { return false; });
    close(master);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_TRUE(seen) << shown;
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0) << shown;
    const size_t words = shown.find(notice(holder.pid()) + "\r\n");  // (the terminal's line end)
    const size_t line = shown.find(waiting);
    EXPECT_NE(words, std::string::npos) << shown;
    EXPECT_TRUE(line != std::string::npos && words < line) << shown;
    if (line != std::string::npos) {
      size_t end = line + waiting.size();
      while (end < shown.size() && std::isdigit(static_cast<unsigned char>(shown[end]))) ++end;
      const std::string rest = " s of at most 60 s\033[K";
      EXPECT_EQ(shown.compare(end, rest.size(), rest), 0) << shown.substr(line);
    }
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << shown;  // cleared at the end
  }
}

// A file that shows a fault of its own (missing, a directory, empty, a
// text file renamed .VGD, long or short) is said at once while another
// import holds the import mutex, with the file's own exit status and words,
// as it is said alone, not after the wait as a busy mutex: nothing is made
// on drive C and no wait is said. (The wait is shortened, so that a file
// that waits fails quickly.)
TEST_F(RoadHome, AFilesOwnFaultIsSaidWithoutWaitingForAnotherImport) {
  register_store();
  ASSERT_EQ(vghost("register " + std::string(VG_BIN_DIR) + "/libVortagraph.so"), 0) << out_;
  ASSERT_EQ(std::system(("mkdir '" + file("DIR.VGD") + "' && touch '" + file("EMPTY.VGD") + "'").c_str()), 0);
  std::string text;
  for (int line = 0; line < 40; ++line) text += "a line of a text file, not of a drawing\n";
  std::ofstream(file("TEXT.VGD")) << text;
  std::ofstream(file("NOTE.VGD")) << "a short note\n";
  struct Case {
    const char* name;
    int exit;
    const char* cause;
  } cases[] = {{"NONE.VGD", 3, "no such file"},
               {"DIR.VGD", 4, "a directory"},
               {"EMPTY.VGD", 6, "an empty file"},
               {"TEXT.VGD", 7, "not a drafting file (load status 1018)"},
               {"NOTE.VGD", 7, "not a drafting file (the drawing store finds no drawing attributes in it) (load "
                               "status 1020)"}};
  for (const Case& c : cases) {  // alone
    EXPECT_EQ(vghost("import '" + file(c.name) + "'"), c.exit) << out_;
    EXPECT_NE(out_.find(std::string("FAILED (exit ") + std::to_string(c.exit) + "): " + c.cause), std::string::npos)
        << out_;
  }
  MutexHolder holder;
  ASSERT_TRUE(holder.start());
  setenv("VG_IMPORT_MUTEX_WAIT_MS", "100", 1);
  for (const Case& c : cases) {
    EXPECT_EQ(vghost("import '" + file(c.name) + "'"), c.exit) << out_;
    EXPECT_NE(out_.find(std::string("FAILED (exit ") + std::to_string(c.exit) + "): " + c.cause), std::string::npos)
        << out_;
    EXPECT_EQ(out_.find("waiting for another import"), std::string::npos) << out_;
  }
  unsetenv("VG_IMPORT_MUTEX_WAIT_MS");
  EXPECT_TRUE(holder.release());
  EXPECT_EQ(access((dir_ + "/home/drives/C/vgraph").c_str(), F_OK), -1);
}

// In a process that imports one file after another, an open that stops at
// its file's own fault says no failure of the import mutex or of the work
// files, neither an earlier open's (the work files on a read-only drive C
// here) nor one of its own, and its close does not wait for the import
// that holds the mutex.
TEST_F(RoadHome, AnOpenStoppedAtItsFileKeepsNoOtherFailure) {
  roadfix::Drawing d;
  ASSERT_TRUE(roadfix::write(file("PLAN.VGD"), d));
  int32_t mno = 0, count = 0;
  drawinginfo info{};
  setenv("VG_DRIVE_C_READONLY", "1", 1);
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("PLAN.VGD").c_str(), &mno, &count, &info), 0);
  (void)QDIMPORT_CloseDraftFile(0);
  ASSERT_EQ(QDIMPORT_GetWorkFileFailure(nullptr, 0, nullptr), 1);
  unsetenv("VG_DRIVE_C_READONLY");
  MutexHolder holder;
  ASSERT_TRUE(holder.start());
  EXPECT_EQ(QDIMPORT_OpenDraftFile(file("NONE.VGD").c_str(), &mno, &count, &info), 0);
  EXPECT_EQ(QDIMPORT_GetWorkFileFailure(nullptr, 0, nullptr), 0);
  EXPECT_EQ(QDIMPORT_GetMutexFailure(nullptr, 0), 0);
  (void)QDIMPORT_CloseDraftFile(0);
  EXPECT_EQ(QDIMPORT_GetMutexFailure(nullptr, 0), 0);
  EXPECT_TRUE(holder.release());
}

}  // namespace
