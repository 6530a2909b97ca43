// Programs run under the machine's limits (limited_run.h).
#include "limited_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "vgtest_env.h"

extern char** environ;

namespace vgsupport {

// Runs args[0] in a forked child with its output sent to two files named after `capture`, which
// are read back and removed at the end. A child that cannot be set up or cannot exec ends with
// 126.
Ended run_limited(const std::vector<std::string>& args, const std::string& cwd, const RunLimits& limits,
                  const std::vector<std::string>& env, const std::string& capture) {
  const std::string out = capture + ".out", err = capture + ".err";
  // Everything the child needs is made before the fork: it allocates
  // nothing before the exec.
  std::vector<std::string> settings;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
    bool replaced = false;
    // The "=" is part of the comparison, so a setting for PATH_X does not drop the inherited PATH.
    for (const std::string& s : env) replaced |= s.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) settings.emplace_back(*e);
  }
  settings.insert(settings.end(), env.begin(), env.end());
  std::vector<char*> argv, envp;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken only when settings is complete, since growing the vector could move the strings and
  // leave these pointers dangling.
  for (const std::string& s : settings) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  const rlimit as{rlim_t(limits.address_space_kib) * 1024, rlim_t(limits.address_space_kib) * 1024};
  const rlimit files{rlim_t(limits.open_files), rlim_t(limits.open_files)};

  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    // The descriptors opened above are closed here too, their copies at 0 to 2 remaining. The
    // directory changes only after the capture files are open, so a relative `capture` is resolved
    // in the caller's directory.
    if (close_range(3, ~0u, 0) != 0 || chdir(cwd.c_str()) != 0) _exit(126);
    if (limits.address_space_kib > 0 && setrlimit(RLIMIT_AS, &as) != 0) _exit(126);
    if (limits.open_files > 0 && setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(126);
    // No search of PATH is made, and a relative args[0] is resolved against cwd.
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }
  Ended ended;
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid) ended.exit = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  ended.out = read_file(out);
  ended.err = read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return ended;
}

// A loader ended by a signal is recognised only through in_loader, so ended_in_loader has to be
// called first for such a run.
bool loader_refused(const Ended& e) {
  // (Its own memory for the libraries' lists gone, it says no more than
  // "out of memory".)
  return e.in_loader || (e.exit == 127 && (e.err.find("error while loading shared libraries") != std::string::npos ||
                                           e.err == "out of memory\n"));
}

// Runs the program a second time with the loader's tracing on. The loader reports "transferring
// control" just before it enters the program, so a run that ends with 139 (128 + SIGSEGV, 11) and
// lacks that text died in the loader.
bool ended_in_loader(Ended* e, const std::vector<std::string>& args, const std::string& cwd,
                     const RunLimits& limits, const std::vector<std::string>& env, const std::string& capture) {
  if (e->exit < 128) return false;
  std::vector<std::string> traced = env;
  traced.push_back("LD_DEBUG=files");
  const Ended again = run_limited(args, cwd, limits, traced, capture);
  e->in_loader = again.exit >= 128 && again.err.find("transferring control") == std::string::npos;
  return e->in_loader;
}

}  // namespace vgsupport
