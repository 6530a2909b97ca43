// A process a test forks to run beside it (an exchanger of names in a
// loop, a run to be killed at a chosen moment), owned by a guard that kills
// (SIGKILL) and reaps it when it goes: an assertion that fails in between
// leaves no process running after the test program has ended.
#pragma once
#include <sys/types.h>

#include <functional>

namespace vgsupport {

class Forked {
 public:
  // Forks a child that runs `body` and ends (_exit) with its result
  // (kChildThrew, child.h, when it throws); pid() is -1 when no child could
  // be made. It forks: no other thread of the caller may be running then
  // (a child can wait for ever on a lock a thread held at the fork).
  explicit Forked(const std::function<int()>& body);
  // Owns the child `pid` forked elsewhere (a program started by exec
  // straight after the fork, which may be started beside threads).
  explicit Forked(pid_t pid) : pid_(pid) {}
  ~Forked();
  Forked(const Forked&) = delete;
  Forked& operator=(const Forked&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for its end: its exit status, or 128 + the signal that ended it;
  // -1 when there is no child.
  int wait();
  // Whether it has ended (without waiting; wait() then says how).
  bool ended();
  // Stops it (SIGSTOP) and waits until it is stopped; lets it go on
  // (SIGCONT). False when it cannot.
  bool stop();
  bool resume();

 private:
  pid_t pid_ = -1;
  int status_ = -1;  // once reaped
};

}  // namespace vgsupport
