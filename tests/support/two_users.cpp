// Pieces of a test run as another local user (see two_users.h).
#include "two_users.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace vgsupport {

Ran as_user(uid_t uid, const std::function<int()>& fn) {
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
    if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(90);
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

bool make_dir(const std::string& path, uid_t owner, mode_t mode) {
  return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0;
}

bool make_link(const std::string& path, const std::string& to, uid_t owner) {
  return symlink(to.c_str(), path.c_str()) == 0 && lchown(path.c_str(), owner, owner) == 0;
}

}  // namespace vgsupport
