// Child processes of the kernel's system services: starting with an
// argument vector or a command line, the table of recorded processes
// (PID, nPID) and waiting for them.
//
// Reads and writes PID, nPID and fileError (globals.cpp).
// Invariants:
//   1. Slots 0 .. nPID-1 are the slots in use; a slot of a collected
//      process holds -1; slots from nPID on hold -1.
//   2. At most SYS_PROC_MAX processes are recorded; a start that would
//      record one more is refused with fileError -5.
//   3. These are exported services: nothing read from a drawing file is
//      ever passed to them by the kernel.
#include "subcore.h"
#include "sysenv.h"
#include "sysfile.h"
#include "win/crt.h"
#include "win/process.h"
#include "win/sync.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kMaxArgs = 99;
constexpr int32_t kNoStatus = -999;
constexpr int32_t kPauseMs = 100;

intptr_t fail_code(int32_t code) {
  SYS_file4_setErrCode(code);
  return -1;
}

// An argument as the platform's command line carries it: enclosed in double
// quotes when it holds a blank, every double quote written as three.
std::string proc_quote(const char* arg) {
  std::string out;
  for (const char* p = arg; *p; ++p) {
    if (*p == '"')
      out += "\"\"\"";
    else
      out += *p;
  }
  if (std::strchr(arg, ' ')) out = "\"" + out + "\"";
  return out;
}

intptr_t proc_spawn(const char* path, char* const* argv) {
  if (!path || !argv || !argv[0]) return fail_code(SYS_FERR_BADARG);
  int32_t count = 0;
  while (argv[count]) {
    if (++count > kMaxArgs) return fail_code(SYS_FERR_BADARG);
  }
  const char** args = static_cast<const char**>(C_subcore_malloc(int32_t(sizeof(char*)) * (count + 1)));
  if (!args) return fail_code(SYS_FERR_NOMEM);
  args[0] = argv[0];
  int32_t made = 1;
  bool ok = true;
  for (; made < count; ++made) {
    const std::string quoted = proc_quote(argv[made]);
    char* copy = static_cast<char*>(C_subcore_malloc(int32_t(quoted.size() + 1)));
    if (!copy) {
      ok = false;
      break;
    }
    std::memcpy(copy, quoted.c_str(), quoted.size() + 1);
    args[made] = copy;
  }
  args[made] = nullptr;
  intptr_t handle = -1;
  if (ok)
    handle = vgcrt_spawnv(_P_NOWAIT, path, args);
  else
    SYS_file4_setErrCode(SYS_FERR_NOMEM);
  for (int32_t i = 1; i < made; ++i) C_subcore_free(const_cast<char*>(args[i]));
  C_subcore_free(args);
  return handle;
}

intptr_t proc_start(const char* cmdline, DWORD flags, bool hidden, PROCESS_INFORMATION* pi) {
  if (!cmdline) return fail_code(SYS_FERR_BADARG);
  std::string line = cmdline;  // CreateProcessA may write into the command line
  STARTUPINFOA si{};
  si.cb = sizeof si;
  if (hidden) {
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
  }
  *pi = PROCESS_INFORMATION{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, pi)) return -1;
  return reinterpret_cast<intptr_t>(pi->hProcess);
}

bool table_full() { return nPID >= SYS_PROC_MAX; }

void table_record(intptr_t handle) { PID[nPID++] = handle; }

void table_empty() {
  for (intptr_t& slot : PID) slot = -1;
  nPID = 0;
}

// Exit status of an ended process, collecting it; false when it cannot be
// read or collected.
enum class Poll { Running, Ended, Error };
Poll proc_poll(intptr_t handle, int32_t* status) {
  DWORD code = 0;
  if (!GetExitCodeProcess(reinterpret_cast<HANDLE>(handle), &code)) return Poll::Error;
  if (code == DWORD(STILL_ACTIVE)) return Poll::Running;
  int term = int(code);
  errno = 0;
  if (vgcrt_cwait(&term, handle, _WAIT_CHILD) == -1 && errno != ECHILD) return Poll::Error;
  if (term == -1) return Poll::Error;
  *status = term;
  return Poll::Ended;
}

}  // namespace

intptr_t SYS_proc_invoke(const char* path, char* const* argv) {
  fileError = 0;
  if (table_full()) return fail_code(SYS_FERR_BADARG);
  const intptr_t handle = proc_spawn(path, argv);
  if (handle != -1) table_record(handle);
  return handle;
}

intptr_t SYS_proc_invoke2(const char* path, char* const* argv) {
  fileError = 0;
  return proc_spawn(path, argv);
}

intptr_t SYS_proc_system(const char* cmdline) {
  fileError = 0;
  if (table_full()) return fail_code(SYS_FERR_BADARG);
  PROCESS_INFORMATION pi;
  const intptr_t handle = proc_start(cmdline, DETACHED_PROCESS, false, &pi);
  if (handle == -1) return -1;
  CloseHandle(pi.hThread);
  table_record(handle);
  return handle;
}

intptr_t SYS_proc_system2(const char* cmdline) {
  fileError = 0;
  PROCESS_INFORMATION pi;
  const intptr_t handle = proc_start(cmdline, DETACHED_PROCESS, false, &pi);
  if (handle != -1) CloseHandle(pi.hThread);
  return handle;
}

int32_t SYS_proc_system_wait(const char* cmdline) {
  fileError = 0;
  if (table_full()) return int32_t(fail_code(SYS_FERR_BADARG));
  PROCESS_INFORMATION pi;
  if (proc_start(cmdline, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, true, &pi) == -1) return -1;
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = DWORD(-1);
  if (!GetExitCodeProcess(pi.hProcess, &code)) code = DWORD(-1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int32_t(code);
}

int32_t SYS_proc_wait(void) {
  fileError = 0;
  int32_t last = kNoStatus;
  for (;;) {
    int32_t running = 0;
    for (int32_t i = 0; i < nPID; ++i) {
      if (PID[i] == -1) continue;
      int32_t status = 0;
      switch (proc_poll(PID[i], &status)) {
        case Poll::Running: ++running; break;
        case Poll::Ended:
          last = status;
          PID[i] = -1;
          break;
        case Poll::Error: table_empty(); return kNoStatus;
      }
    }
    if (running == 0 && nPID > 0) {
      table_empty();
      return last;
    }
    Sleep(kPauseMs);
    if (running == 0) {
      table_empty();
      return last;
    }
  }
}

int32_t SYS_proc_1wait(intptr_t* pid) {
  fileError = 0;
  for (;;) {
    int32_t running = 0;
    for (int32_t i = 0; i < nPID; ++i) {
      if (PID[i] == -1) continue;
      int32_t status = 0;
      switch (proc_poll(PID[i], &status)) {
        case Poll::Running: ++running; break;
        case Poll::Ended:
          if (pid) *pid = PID[i];
          std::memmove(&PID[i], &PID[i + 1], sizeof(PID[0]) * size_t(nPID - 1 - i));
          PID[nPID - 1] = -1;
          --nPID;
          return status;
        case Poll::Error: table_empty(); return kNoStatus;
      }
    }
    if (running == 0) {
      if (nPID == 0) Sleep(kPauseMs);
      table_empty();
      return kNoStatus;
    }
    Sleep(kPauseMs);
  }
}
