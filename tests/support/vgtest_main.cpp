// The main function of every test program: GoogleTest with one listener
// that puts the process back to where it started before each test and
// after it, so that a program passes run whole, in any order and repeated,
// as it does with every test in a process of its own.
//
// Before each test (and again after it) the listener restores
//   - the environment as it was at the start (variables a test set or
//     removed; the user's VG_* settings are dropped once at the start, so a
//     test sees only what it sets up itself, as under ctest),
//   - the working directory, the file-creation mask, the resource limits
//     (a test that lowered a hard limit can have it back only as root), and
//     signals a test set to be ignored or left at their default (handlers a
//     library installed stay),
//   - a fresh folder of the test's own under VG_TEST_TMP (or /tmp), named
//     as VG_TEST_TMP while the test runs and removed after it with all the
//     test made there: the folders the test makes for itself
//     (make_temp_dir) and a fresh, empty VG_HOME, where the stand-ins' files
//     (settings store, service and catalog state, call log, drive C) live,
//   - the drafting kernel's process-wide state (vgtest_reset_kernel, in
//     kernel_reset.cpp; nothing in a program without the kernel).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>


extern char** environ;

namespace vgsupport {
// kernel_reset.cpp: notes the kernel's blocks as they are at the start;
// releases what the kernel holds and puts the blocks back.
void note_kernel_start();
void reset_kernel();
}

namespace {

using Environment = std::map<std::string, std::string>;

Environment current_environment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq != nullptr) env.emplace(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
  }
  return env;
}

// Makes the environment equal to `want`.
void restore_environment(const Environment& want) {
  for (const auto& [name, value] : current_environment())
    if (want.find(name) == want.end()) unsetenv(name.c_str());
  for (const auto& [name, value] : want) {
    const char* now = std::getenv(name.c_str());
    if (now == nullptr || value != now) setenv(name.c_str(), value.c_str(), 1);
  }
}

// Drops the user's own VG_* settings (VG_TEST_TMP, where the tests' files
// go, stays), so that a program run by hand sees what ctest gives it.
void drop_user_settings() {
  for (const auto& [name, value] : current_environment())
    if (name.rfind("VG_", 0) == 0 && name != "VG_TEST_TMP") unsetenv(name.c_str());
}

// A fresh directory <VG_TEST_TMP or /tmp>/test.XXXXXX, open to every user
// to pass (tests act as other users in folders they make there), named as
// VG_TEST_TMP; "" when it cannot be made.
std::string fresh_scratch() {
  const char* base = std::getenv("VG_TEST_TMP");
  const std::string root = base && *base ? base : "/tmp";
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::string dir = root + "/test.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr || chmod(dir.c_str(), 0755) != 0) return {};
  setenv("VG_TEST_TMP", dir.c_str(), 1);
  return dir;
}

// A fresh directory <VG_TEST_TMP>/home.XXXXXX named as VG_HOME; "" when it
// cannot be made.
std::string fresh_home() {
  std::string dir = std::string(std::getenv("VG_TEST_TMP")) + "/home.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return {};
  setenv("VG_HOME", dir.c_str(), 1);
  return dir;
}

// Removes the tree at `dir`, also where a test left a folder it may not
// write or pass (mode 0, 0500): such folders are opened up first.
void remove_scratch(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(dir, ec);
  if (!ec) return;
  (void)chmod(dir.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) (void)chmod(it->path().c_str(), 0700);
  fs::remove_all(dir, ec);
}

class FreshProcessState : public testing::EmptyTestEventListener {
 public:
  FreshProcessState() {
    drop_user_settings();
    env_ = current_environment();
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) cwd_ = buf;
    mask_ = umask(0);
    umask(mask_);
    for (int r = 0; r < RLIM_NLIMITS; ++r) getrlimit(r, &limits_[r]);
    for (int s = 1; s < NSIG; ++s) sigaction(s, nullptr, &signals_[s]);
    vgsupport::note_kernel_start();
  }

  // The kernel is reset inside the test's home, so that what it deletes
  // there (the import's work files) is the test's own.
  void OnTestStart(const testing::TestInfo&) override {
    put_back_process();
    scratch_ = fresh_scratch();
    home_ = scratch_.empty() ? "" : fresh_home();
    if (home_.empty()) ADD_FAILURE() << "cannot make a fresh VG_HOME for the test";
    vgsupport::reset_kernel();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    vgsupport::reset_kernel();
    put_back_process();
    if (!scratch_.empty()) remove_scratch(scratch_);
    scratch_.clear();
    home_.clear();
  }

 private:
  void put_back_process() {
    restore_environment(env_);
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << cwd_;
    umask(mask_);
    for (int r = 0; r < RLIM_NLIMITS; ++r) {
      rlimit now{};
      if (getrlimit(r, &now) == 0 && (now.rlim_cur != limits_[r].rlim_cur || now.rlim_max != limits_[r].rlim_max))
        (void)setrlimit(r, &limits_[r]);
    }
    for (int s = 1; s < NSIG; ++s) {
      struct sigaction now {};
      const bool plain = sigaction(s, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
                         (now.sa_handler == SIG_IGN || now.sa_handler == SIG_DFL);
      if (plain && now.sa_handler != signals_[s].sa_handler) sigaction(s, &signals_[s], nullptr);
    }
  }

  Environment env_;
  rlimit limits_[RLIM_NLIMITS] = {};
  struct sigaction signals_[NSIG] = {};
  std::string cwd_;
  mode_t mask_ = 022;
  std::string scratch_;  // the test's own folder, which holds its home
  std::string home_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
  return RUN_ALL_TESTS();
}
