/*
 * Runs a function in a forked child and follows it through pid_, which stays positive until the
 * child is reaped. wait() and ended() then set it to -1 and keep the result in status_, so later
 * calls answer from there and no signal reaches a pid that may have been reused.
 */
#include "forked.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "child.h"

namespace vgsupport {

Forked::Forked(const std::function<int()>& body) {
  // Output still buffered at the fork would otherwise be written twice, once by each process.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ != 0) return;
  int rc = kChildThrew;  // the child never goes back into the test
  try {
    rc = body();
  } catch (...) {
  }
  std::fflush(nullptr);
  _exit(rc);
}

Forked::~Forked() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  (void)wait();
}

namespace {

int status_of(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

}  // namespace

int Forked::wait() {
  if (pid_ <= 0) return status_;
  int st = 0;
  pid_t got;
  do got = waitpid(pid_, &st, 0);
  while (got < 0 && errno == EINTR);
  pid_ = -1;
  status_ = got > 0 ? status_of(st) : -1;
  return status_;
}

bool Forked::ended() {
  int st = 0;
  if (pid_ <= 0) return true;
  if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
  pid_ = -1;
  status_ = status_of(st);
  return true;
}

bool Forked::stop() {
  int st = 0;
  if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0) return false;
  pid_t got;
  do got = waitpid(pid_, &st, WUNTRACED);
  while (got < 0 && errno == EINTR);
  return got == pid_ && WIFSTOPPED(st);
}

bool Forked::resume() { return pid_ > 0 && kill(pid_, SIGCONT) == 0; }

}  // namespace vgsupport
