// Outputs written under a temporary name and renamed (see output.h).
#include "output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace vghost {

namespace {

// The temporaries the signal handlers remove (an empty name is a free slot).
constexpr int kSlots = 4;
char g_temporaries[kSlots][PATH_MAX];
volatile sig_atomic_t g_in_use[kSlots];

int take_slot(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i]) continue;
    std::memcpy(g_temporaries[i], name.c_str(), name.size() + 1);
    g_in_use[i] = 1;
    return i;
  }
  return -1;
}

void free_slot(int slot) {
  if (slot >= 0) g_in_use[slot] = 0;
}

// The name of the file `path` stands for: the links followed one by one to
// the name the last one gives, which need not exist yet. False (errno
// ELOOP) for a chain of links that does not end.
bool follow_links(std::string* path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    const ssize_t n = readlink(path->c_str(), target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target) return true;  // left to the open to refuse
    std::string next(target, size_t(n));
    const size_t slash = path->find_last_of('/');
    if (next[0] != '/' && slash != std::string::npos) next = path->substr(0, slash + 1) + next;
    *path = std::move(next);
  }
  errno = ELOOP;
  return false;
}

extern "C" void on_signal(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (g_in_use[i]) unlink(g_temporaries[i]);
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void remove_temporaries_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

PendingOutput::PendingOutput(std::string path) : path_(std::move(path)) {}

PendingOutput::~PendingOutput() { abandon(); }

std::FILE* PendingOutput::open() {
  // A link is followed: the file it names is replaced (or made), the link stays.
  if (!follow_links(&path_)) return nullptr;
  struct stat st {};
  // Something that is not a plain file (a terminal, a pipe, /dev/null) is
  // written as it is: it cannot be replaced.
  if (stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    file_ = std::fopen(path_.c_str(), "w");
    return file_;
  }
  const size_t slash = path_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string name = dir + "." + base + ".XXXXXX";
  // Blocked signals while the name is made and listed: a signal then finds it listed.
  sigset_t all, old;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &old);
  const int fd = mkstemp(name.data());
  const int saved = errno;
  if (fd >= 0) {
    temp_ = name;
    slot_ = take_slot(temp_);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (fd < 0) {
    errno = saved;
    return nullptr;
  }
  // The permissions a new file of the name would get (mkstemp makes it 0600).
  const mode_t mask = umask(0);
  umask(mask);
  (void)fchmod(fd, 0666 & ~mask);
  file_ = fdopen(fd, "w");
  if (!file_) {
    const int e = errno;
    close(fd);
    abandon();
    errno = e;
  }
  return file_;
}

bool PendingOutput::commit() {
  if (!file_) return false;
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!written || !closed) {
    const int e = errno ? errno : EIO;
    abandon();
    errno = e;
    return false;
  }
  if (temp_.empty()) return true;  // written as it is
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    abandon();
    errno = e;
    return false;
  }
  free_slot(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void PendingOutput::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) unlink(temp_.c_str());
  free_slot(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace vghost
