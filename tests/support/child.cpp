#include "child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "leak_check.h"

#ifdef VGTEST_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vgsupport {

int in_child(const std::function<int()>& body, bool check_leaks) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int rc = kChildThrew;  // the child must never go back into the test
    try {
      rc = body();
    } catch (...) {
    }
#ifdef VGTEST_LEAK_CHECK
    // _exit skips the check the leak checker makes at a normal exit.
    if (rc == 0 && check_leaks && __lsan_do_recoverable_leak_check() != 0) rc = kChildLeaked;
#else
    (void)check_leaks;
#endif
    _exit(rc);
  }
  int st = 0;
  if (waitpid(pid, &st, 0) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

}  // namespace vgsupport
