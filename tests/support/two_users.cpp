// Pieces of a test run as another local user (see two_users.h).
#include "two_users.h"

#include <grp.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vgsupport {

namespace {

// Runs fn in a child process after `become` (false: exit `refused`), its
// standard output and error read into the result.
Ran in_child(const std::function<bool()>& become, int refused, const std::function<int()>& fn) {
  Ran r;
  int p[2];
  if (pipe(p) != 0) return r;
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[1]);
    if (!become()) _exit(refused);
    const int rc = fn();
    fflush(nullptr);
    _exit(rc);
  }
  close(p[1]);
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
  close(p[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid) r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Binds a file of `text` over `target` (in the process's own mount
// namespace); the file is removed once bound.
bool bind_text(const std::string& text, const char* target) {
  char name[] = "/tmp/vg-lists-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size()) && fchmod(fd, 0644) == 0;
  close(fd);
  const bool bound = written && mount(name, target, nullptr, MS_BIND, nullptr) == 0;
  unlink(name);
  return bound;
}

}  // namespace

Ran as_user(uid_t uid, const std::function<int()>& fn, const std::vector<gid_t>& groups) {
  return in_child(
      [&] {
        return setgroups(groups.size(), groups.data()) == 0 && setresgid(uid, uid, uid) == 0 &&
               setresuid(uid, uid, uid) == 0;
      },
      90, fn);
}

Ran with_user_lists(const std::string& passwd, const std::string& group, const std::function<int()>& fn) {
  return in_child(
      [&] {
        return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               bind_text(passwd, "/etc/passwd") && bind_text(group, "/etc/group");
      },
      91, fn);
}

bool make_dir(const std::string& path, uid_t owner, mode_t mode) {
  return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
}

bool make_link(const std::string& path, const std::string& to, uid_t owner) {
  return symlink(to.c_str(), path.c_str()) == 0 && lchown(path.c_str(), owner, owner) == 0;
}

}  // namespace vgsupport
