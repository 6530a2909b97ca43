// Set-up of a test's environment (see vgtest_env.h). Reads VG_TEST_TMP; sets
// VG_HOME and VG_DRIVE_C, clears VG_CWD and the VG_DRIVE_* settings, writes
// settings of HKEY_LOCAL_MACHINE.
#include "vgtest_env.h"

#include <dirent.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "com/combase.h"
#include "win/loader.h"
#include "win/registry.h"

namespace vgsupport {

std::string make_temp_dir(const std::string& prefix) {
  const char* base = std::getenv("VG_TEST_TMP");
  // An empty VG_TEST_TMP counts as unset.
  const std::string root = base && *base ? base : "/tmp";
  std::error_code ec;
  // The error is not looked at here: without the parent, mkdtemp fails and the result is empty.
  std::filesystem::create_directories(root, ec);
  std::string tmpl = root + "/" + prefix + "XXXXXX";
  // mkdtemp writes the chosen name over the six X's in place, so tmpl then holds the real path.
  if (mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

std::string fresh_home(const std::string& prefix) {
  std::string home = make_temp_dir(prefix);
  if (!home.empty()) setenv("VG_HOME", home.c_str(), 1);
  return home;
}

void clear_drive_settings() {
  unsetenv("VG_CWD");
  for (char l = 'A'; l <= 'Z'; ++l) {
    const std::string var = std::string("VG_DRIVE_") + l;
    // The empty suffix clears the drive's own setting, such as VG_DRIVE_C; the others clear its
    // attributes.
    for (const char* suffix : {"", "_TYPE", "_FS", "_FREE", "_READONLY", "_LABEL"})
      unsetenv((var + suffix).c_str());
  }
}

void add_drive(const std::string& home, char letter) {
  // This fails harmlessly when an earlier drive already made the folder.
  mkdir((home + "/drives").c_str(), 0777);
  mkdir((home + "/drives/" + letter).c_str(), 0777);
}

std::string make_drive_c(const std::string& home) {
  const std::string c = home + "/drive_c";
  mkdir(c.c_str(), 0700);
  setenv("VG_DRIVE_C", c.c_str(), 1);
  return c;
}

bool remove_tree(const std::string& dir) {
  std::error_code ec;
  // A directory that is already gone is no error, so the result is then true.
  std::filesystem::remove_all(dir, ec);
  return !ec;
}

int run_shell(const std::string& cmd) {
  const int rc = std::system(cmd.c_str());
  // An exit status of 3 comes back as the raw status 0x300 and is unpacked to 3; the -1 of a
  // failed system() does not count as a normal exit.
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

int run_shell_alone(const std::string& cmd) {
  // Pending output goes out first, so that it comes before what the command prints.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Done in the child, whose descriptor table is a copy, so the caller's files stay open. A
    // failure gives 127, as a failed execl does.
    if (close_range(3, ~0u, 0) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  // The test of pid comes first: after a failed fork, waitpid(-1) would wait for any other child.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(d);
  }
  // readdir gives names in no set order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

long put_setting(const char* key, const char* name, const char* value) {
  HKEY h = nullptr;
  LSTATUS rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // The size counts the terminating null: "abc" is stored as 4 bytes.
  rc = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
  RegCloseKey(h);
  return rc;
}

std::string register_module(const std::string& path, bool keep_loaded) {
  HMODULE m = LoadLibraryA(path.c_str());
  if (m == nullptr) return "cannot load " + path;
  auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(m, "DllRegisterServer"));
  std::string err;
  if (reg == nullptr)
    err = "no DllRegisterServer in " + path;
  else if (HRESULT hr = reg(); hr != S_OK)
    err = "DllRegisterServer of " + path + " failed: " + std::to_string(static_cast<long>(hr));
  // Freed only after the call, since reg points into the module's code.
  if (!keep_loaded) FreeLibrary(m);
  return err;
}

std::string obey_file_modes() {
  // Without root nothing is dropped, and this counts as success.
  if (geteuid() != 0) return "";
  const int caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_LINUX_IMMUTABLE};
  // Out of the bounding set, so that a program started by exec does not
  // get them back; then out of this process's own sets.
  for (int c : caps)
    if (prctl(PR_CAPBSET_DROP, c, 0, 0, 0) != 0) return "cannot drop capability " + std::to_string(c);
  __user_cap_header_struct hdr{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface passes two structures: capabilities 0 to 31 in the first, 32 and up
  // in the second.
  __user_cap_data_struct data[2] = {};
  // The present sets are read first, so that capset gives back the other capabilities unchanged.
  if (syscall(SYS_capget, &hdr, data) != 0) return "capget failed";
  // All four numbers are below 32, so only data[0] changes; CAP_LINUX_IMMUTABLE, number 9, clears
  // bit 0x200 in each of its three sets.
  for (int c : caps)
    for (__u32* set : {&data[0].effective, &data[0].permitted, &data[0].inheritable}) *set &= ~(1u << c);
  if (syscall(SYS_capset, &hdr, data) != 0) return "capset failed";
  return "";
}

}  // namespace vgsupport
