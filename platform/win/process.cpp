// Processes: CreateProcessA over posix_spawn, exit codes, waits, and the
// run-time's spawn and cwait.
//
// State: process objects in the handle table. A process is reaped (waitpid)
// by the first wait or exit-code query that finds it ended; its code is kept.
#include "process.h"

#include "crt.h"
#include "internal.h"
#include "paths.h"
#include "sync.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// CreateProcessA turns a Windows command line, directory and environment block into the arrays
// posix_spawn takes, then hands out two handles that share one record of the child. Waits,
// exit-code queries, termination and vgcrt_cwait all go through reap(), which calls waitpid and
// fills in that record. The run-time's spawn calls are a layer on top: they join their arguments
// into a command line, which CreateProcessA splits again.
extern char** environ;

namespace {

struct ProcessObject : vgw::Object {
  ProcessObject() : vgw::Object(vgw::Kind::Process) {}
  struct Shared {
    pid_t pid = 0;
    // Guards done and code, and keeps two threads from collecting the same child: the second one
    // finds done set instead of getting an error from waitpid.
    std::mutex mu;
    // Once set, pid is not given to waitpid again; the system may reuse the number after the child
    // is collected.
    bool done = false;
    DWORD code = 0;
  };
  std::shared_ptr<Shared> s;
};

// Reaps the process when it has ended; true when it has.
bool reap(ProcessObject::Shared& s, bool block) {
  std::lock_guard<std::mutex> lk(s.mu);
  if (s.done) return true;
  int st = 0;
  pid_t r;
  do r = waitpid(s.pid, &st, block ? 0 : WNOHANG);
  while (r < 0 && errno == EINTR);
  // With WNOHANG, waitpid returns 0 while the child still runs; nothing is recorded, so a later
  // call tries again.
  if (r == 0) return false;
  s.done = true;
  if (r < 0) {
    s.code = 0xFFFFFFFFu;  // collected elsewhere: unknown
  } else {
    // Exit status 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137. WEXITSTATUS keeps eight
    // bits, so a child's own exit can't be mistaken for STILL_ACTIVE (259).
    s.code = WIFEXITED(st) ? static_cast<DWORD>(WEXITSTATUS(st)) : 128u + static_cast<DWORD>(WTERMSIG(st));
  }
  return true;
}

// Splits a command line as the Windows run-time does.
std::vector<std::string> split_command_line(const char* cmd) {
  std::vector<std::string> args;
  const char* p = cmd;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    // Trailing blanks end the line here; without this test they would add an empty last argument.
    if (!*p) break;
    std::string a;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          // Each pair of backslashes before a quote gives one. Three and a quote give one
          // backslash and a literal quote; two and a quote give one backslash, and the quote is
          // left for the next pass, where it switches quoting.
          a.append(n / 2, '\\');
          if (n % 2) {
            a += '"';
            ++p;
          }
        } else {
          // Backslashes not followed by a quote stay as they are, so C:\dir\file needs no
          // escaping.
          a.append(n, '\\');
        }
        continue;
      }
      if (*p == '"') {
        // For example, "a""b c" yields the argument a"b, because the blank after b is no longer
        // quoted, and then c.
        if (quoted && p[1] == '"') {  // a doubled quote inside quotes: one quote, quoting ends
          a += '"';
          p += 2;
          quoted = false;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      a += *p++;
    }
    // Pushed even when empty, so that "" passes an empty argument. A quote left open runs to the
    // end of the line.
    args.push_back(a);
  }
  return args;
}

bool is_exec_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Host path of the program, or "".
std::string find_program(const std::string& name) {
  // The full name is tried in every place before the shortened one: tool.exe anywhere wins over
  // tool. The length test keeps a bare ".exe" from becoming an empty name.
  std::vector<std::string> names{name};
  if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0)
    names.push_back(name.substr(0, name.size() - 4));
  bool has_dir = name.find_first_of("\\/:") != std::string::npos;
  for (const std::string& n : names) {
    if (has_dir) {
      vgw::Resolved r;
      if (vgw::resolve(n.c_str(), &r) == 0 && is_exec_file(r.host)) return r.host;
      continue;
    }
    std::vector<std::string> dirs{vgw::exe_dir()};
    vgw::Resolved cwd;
    if (vgw::resolve(".", &cwd) == 0) dirs.push_back(cwd.host);
    const char* path = std::getenv("PATH");
    std::string ps = path ? path : "/usr/bin:/bin";
    // Empty entries are skipped: "/bin::/usr/bin" adds two directories. The last entry sets a to
    // one past the size, which ends the loop.
    for (size_t a = 0; a <= ps.size();) {
      size_t b = ps.find(':', a);
      if (b == std::string::npos) b = ps.size();
      if (b > a) dirs.push_back(ps.substr(a, b - a));
      a = b + 1;
    }
    for (const std::string& d : dirs)
      if (is_exec_file(d + "/" + n)) return d + "/" + n;
  }
  return "";
}

}  // namespace

namespace vgw {
DWORD process_wait(const std::shared_ptr<Object>& obj, DWORD ms) {
  auto& s = *static_cast<ProcessObject*>(obj.get())->s;
  // Handled apart because INFINITE is the largest DWORD and would otherwise count as a timeout of
  // about 49 days.
  if (ms == INFINITE) {
    reap(s, true);
    return WAIT_OBJECT_0;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // waitpid has no timeout, so the child is polled. Testing it before the clock lets a wait of 0
    // ms still report a child that has ended.
    if (reap(s, false)) return WAIT_OBJECT_0;
    if (std::chrono::steady_clock::now() >= end) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}
}  // namespace vgw

VGW_API BOOL CreateProcessA(LPCSTR app, LPSTR cmdline, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                            DWORD flags, LPVOID env, LPCSTR curdir, LPSTARTUPINFOA, LPPROCESS_INFORMATION pi) {
  if ((!app && !cmdline) || !pi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // When both are given, app chooses the file to run and cmdline supplies the whole argument
  // vector, argv[0] included.
  std::vector<std::string> args = split_command_line(cmdline ? cmdline : app);
  if (args.empty() && !app) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string prog = find_program(app ? std::string(app) : args[0]);
  if (prog.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (args.empty()) args.push_back(app);

  // Working directory: the given one, else the current directory's host path.
  std::string cwd_win;
  // Left empty when the default directory can't be resolved; the child then starts in this
  // process's native directory and VG_CWD is not touched.
  std::string cwd_host;
  {
    vgw::Resolved r;
    if (DWORD e = vgw::resolve(curdir ? curdir : ".", &r)) {
      if (curdir) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
      }
      (void)e;
    } else {
      struct stat st;
      if (stat(r.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        cwd_host = r.host;
        cwd_win = r.win;
      } else if (curdir) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
      }
    }
  }

  std::vector<std::string> envs;
  if (env) {
    for (const char* e = static_cast<const char*>(env); *e; e += std::strlen(e) + 1) envs.emplace_back(e);
  } else {
    for (char** e = environ; e && *e; ++e) envs.emplace_back(*e);
  }
  if (!cwd_win.empty()) {
    // Old entries are removed first, since a lookup that stops at the first match would miss the
    // one appended below.
    for (auto it = envs.begin(); it != envs.end();)
      it = it->rfind("VG_CWD=", 0) == 0 ? envs.erase(it) : it + 1;
    envs.push_back("VG_CWD=" + cwd_win);
  }
  // These arrays point into the strings of args and envs, which must not change until posix_spawn
  // returns.
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawn_file_actions_t fa;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_init(&fa);
  if (flags & (DETACHED_PROCESS | CREATE_NO_WINDOW)) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // The directory changes in the child, so other threads of this process keep theirs.
  if (!cwd_host.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd_host.c_str());
  pid_t pid = 0;
  // The error comes back as the return value, not in errno.
  int rc = posix_spawn(&pid, prog.c_str(), &fa, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT : vgw::errno_to_win(rc));
    return FALSE;
  }
  auto shared = std::make_shared<ProcessObject::Shared>();
  shared->pid = pid;
  auto p = std::make_shared<ProcessObject>();
  p->s = shared;
  // A second object on the same record lets each handle be closed on its own, while a wait on
  // either sees the same end.
  auto t = std::make_shared<ProcessObject>();
  t->s = shared;
  pi->hProcess = vgw::handle_new(p);
  pi->hThread = vgw::handle_new(t);
  pi->dwProcessId = static_cast<DWORD>(pid);
  pi->dwThreadId = static_cast<DWORD>(pid);
  return TRUE;
}

static std::shared_ptr<ProcessObject> process_of(HANDLE h) {
  return vgw::handle_as<ProcessObject>(h, vgw::Kind::Process);
}

VGW_API BOOL GetExitCodeProcess(HANDLE h, LPDWORD code) {
  auto p = process_of(h);
  if (!p) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *code = reap(*p->s, false) ? p->s->code : STILL_ACTIVE;
  return TRUE;
}

VGW_API BOOL TerminateProcess(HANDLE h, UINT code) {
  auto p = process_of(h);
  if (!p) return FALSE;
  // A process already ended keeps its code, and its number, perhaps reused by now, gets no signal.
  if (reap(*p->s, false)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  kill(p->s->pid, SIGKILL);
  // The blocking reap stores 137 for the SIGKILL, so the caller's code has to be written after it.
  // It also takes the mutex itself, so the lock must come later.
  reap(*p->s, true);
  std::lock_guard<std::mutex> lk(p->s->mu);
  p->s->code = code;
  return TRUE;
}

VGW_API DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(vgw::current_pid()); }
VGW_API int vgcrt_getpid(void) { return static_cast<int>(vgw::current_pid()); }

VGW_API intptr_t vgcrt_spawnv(int mode, const char* path, const char* const* argv) {
  if (!path || !argv || !argv[0] || (mode != _P_WAIT && mode != _P_NOWAIT && mode != _P_DETACH)) {
    errno = EINVAL;
    return -1;
  }
  std::string cmd;
  // Nothing is quoted here: the arguments t and "a b" become t a b, which the child receives as
  // three.
  for (const char* const* a = argv; *a; ++a) (cmd += cmd.empty() ? "" : " ") += *a;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(path, cmd.data(), nullptr, nullptr, FALSE, mode == _P_DETACH ? DETACHED_PROCESS : 0, nullptr,
                      nullptr, &si, &pi)) {
    DWORD e = GetLastError();
    errno = e == ERROR_FILE_NOT_FOUND ? ENOENT : vgw::win_to_errno(e);
    return -1;
  }
  CloseHandle(pi.hThread);
  // The caller now owns the handle; vgcrt_cwait closes it.
  if (mode == _P_NOWAIT) return reinterpret_cast<intptr_t>(pi.hProcess);
  if (mode == _P_DETACH) {
    CloseHandle(pi.hProcess);
    return 0;
  }
  // Must come before the exit-code query, which doesn't block and would give STILL_ACTIVE for a
  // running child.
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  return static_cast<intptr_t>(code);
}

VGW_API intptr_t vgcrt_spawnvp(int mode, const char* file, const char* const* argv) {
  // No separate search is needed: find_program already looks through PATH for a name without a
  // directory.
  return vgcrt_spawnv(mode, file, argv);
}

VGW_API intptr_t vgcrt_cwait(int* termstat, intptr_t procHandle, int) {
  HANDLE h = reinterpret_cast<HANDLE>(procHandle);
  auto p = process_of(h);
  if (!p) {
    errno = ECHILD;
    return -1;
  }
  reap(*p->s, true);
  // Stores the plain exit code, not the packed status that waitpid reports.
  if (termstat) *termstat = static_cast<int>(p->s->code);
  CloseHandle(h);
  return procHandle;
}
