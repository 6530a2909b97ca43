/*
 * Starts a program in a child whose standard streams are a new pseudo-terminal, gathers from the
 * master side what it shows until no more comes, then collects its wait status.
 */
#include "terminal_run.h"

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vgsupport {

std::string read_terminal(int master, const std::function<void(const std::string&)>& seen) {
  std::string shown;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) shown.append(buf, size_t(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;  // EIO once the child has gone
    if (seen) seen(shown);
  }
  return shown;
}

std::string run_on_terminal(const std::vector<std::string>& argv, int* status, const std::string& dir) {
  *status = -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return "forkpty failed";
  if (pid == 0) {
    if (dir.empty() || chdir(dir.c_str()) == 0) execv(args[0], args.data());
    // Reached when chdir or execv fails; the caller sees an exit status of 127.
    _exit(127);
  }
  // Read to the end before waitpid: a child with more output than the terminal buffers would block
  // and never exit.
  const std::string shown = read_terminal(master);
  close(master);
  (void)waitpid(pid, status, 0);
  return shown;
}

}  // namespace vgsupport
