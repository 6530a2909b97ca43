// Outputs written under a temporary name and renamed (see output.h).
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>
#include <vector>

#include "win/sysinfo.h"

namespace vghost {

namespace {

// The temporaries the signal handlers remove (an empty name is a free slot).
constexpr int kSlots = 4;
char g_temporaries[kSlots][PATH_MAX];
volatile sig_atomic_t g_in_use[kSlots];

// What the handlers say: two buffers, the one in use named by g_message
// (the other is filled, then made the one in use).
constexpr size_t kMessageSize = 1024;
char g_messages[2][kMessageSize] = {"vghost: interrupted\n", ""};
std::atomic<int> g_message{0};  // (lock-free, as a handler needs)
std::atomic<int> g_line_fd{-1};
std::atomic<bool> g_interrupted{false};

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

// Signals blocked for the life of the object.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

using vgw::user_words;  // (who owns a file)

// The folder that holds `path` ("." for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether another user may write in the folder `dir` (its stat): its mode
// lets others write, or its group, unless it is the user's private folder
// (the user's own, of the user's own group, which lists no other member).
bool others_may_write(const struct stat& dir) {
  if (dir.st_mode & S_IWOTH) return true;
  if (!(dir.st_mode & S_IWGRP)) return false;
  if (dir.st_uid != geteuid() || dir.st_gid != getegid()) return true;
  struct passwd pw {}, *me = nullptr;
  struct group gr {}, *found = nullptr;
  char pw_buf[4096], gr_buf[16384];
  if (getgrgid_r(dir.st_gid, &gr, gr_buf, sizeof gr_buf, &found) != 0) return true;  // (not known: shared)
  if (!found) return false;  // a group without an entry has no members of its own
  const bool named = getpwuid_r(geteuid(), &pw, pw_buf, sizeof pw_buf, &me) == 0 && me;
  for (char** member = found->gr_mem; *member; ++member)
    if (!named || std::strcmp(*member, me->pw_name) != 0) return true;
  return false;
}

// Why this user may not follow the link at `path` (owned by `link_owner`),
// or "" when it may. The kernel's rule for links in shared folders
// (fs.protected_symlinks), which guards open() in folders everyone may
// write with the sticky bit set, and not a link read here and its target
// written by name, applied to every folder another user may write (a
// group's folder too): a link there is followed only when it is the user's
// own or the folder owner's. Another user's link there would make the user
// replace, or create, a file of that user's choosing.
std::string link_refusal(const std::string& path, uid_t link_owner) {
  const uid_t me = geteuid();
  if (link_owner == me) return "";
  const std::string folder = folder_of(path);
  struct stat dir {};
  if (stat(folder.c_str(), &dir) != 0) return "";  // (the kernel refuses what follows)
  if (!others_may_write(dir) || dir.st_uid == link_owner) return "";
  const bool sticky = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  return "the link " + path + " belongs to " + user_words(link_owner) + ", not to " + user_words(me) + ", in " +
         folder + ", a folder " + (sticky ? "everyone may write with the sticky bit set" : "other users may write") +
         ": such a link is followed only when it is the user's own or the folder owner's; nothing was written";
}

// The process whose descriptor folder (/proc/PID/fd, /proc/PID/task/TID/fd)
// holds `path`, when that is not this process: its number, else "". Such a
// name stands for another process's descriptor, which is no output of this
// one: followed as a link, it would replace the file that process has open.
std::string other_process_of(const std::string& path);

// The name of the file `path` stands for: the links followed one by one to
// the name the last one gives, which need not exist yet, or to a name of an
// open descriptor (whose link is no name: it stands for the descriptor's
// object, a pipe's as a file's). False (errno ELOOP) for a chain of links
// that does not end, and, when `refused` is given, (errno EACCES, *refused
// saying why) at a link link_refusal refuses.
bool follow_links(std::string* path, std::string* refused) {
  for (int hops = 0; hops < 40; ++hops) {
    if (descriptor_named(*path) >= 0) return true;
    if (refused) {
      if (const std::string pid = other_process_of(*path); !pid.empty()) {
        *refused = *path + " names a descriptor of process " + pid + ", not of this one: an output is " +
                   "written only through the process's own descriptors; nothing was written";
        errno = EACCES;
        return false;
      }
    }
    struct stat st {};
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (refused && !(*refused = link_refusal(*path, st.st_uid)).empty()) {
      errno = EACCES;
      return false;
    }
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

// Why an output written where it is was refused when what its name holds
// at the open is not the object checked: another user's link in a shared
// folder in the link rule's words, else what happened.
std::string swapped_refusal(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::string rule = link_refusal(path, st.st_uid);
    if (!rule.empty()) return rule;
  }
  return path + " was replaced after its check, by a link or another file: such an output is written only " +
         "while it is the object checked; nothing was written";
}

void (*g_before_in_place_open)(const std::string&) = nullptr;

// `path` made absolute, with "." and ".." taken away by their words alone
// (for a folder that does not exist, which realpath cannot resolve).
std::string lexically_normal(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    full = std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + full;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// The name a file that does not exist yet will have: its links followed,
// its folder resolved (or, when missing, its name normalised).
std::string name_to_be(std::string path) {
  (void)follow_links(&path, nullptr);
  const std::string folder = folder_of(path), base = path.substr(path.find_last_of('/') + 1);
  char real[PATH_MAX];
  if (realpath(folder.c_str(), real)) return std::string(real) + (std::strcmp(real, "/") ? "/" : "") + base;
  return lexically_normal(path);
}

// The temporaries of output `base` are named prefix + six characters of
// mkstemp's; the prefix holds at most the first 200 bytes of the name, so
// that a long name still leaves room (a name's bytes are cut only at the
// start of a UTF-8 character).
constexpr const char* kTag = ".vghost-";
constexpr size_t kUnique = 6;

std::string temporary_prefix(const std::string& base) {
  size_t n = std::min<size_t>(base.size(), 200);
  while (n > 0 && n < base.size() && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
  std::string prefix = ".";
  prefix.append(base, 0, n);
  prefix += kTag;
  return prefix;
}

bool is_temporary_of(const char* name, const std::string& prefix) {
  const size_t n = std::strlen(name);
  if (n != prefix.size() + kUnique || prefix.compare(0, prefix.size(), name, prefix.size()) != 0) return false;
  for (size_t i = prefix.size(); i < n; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

void write_text(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

extern "C" void on_signal(int sig) {
  g_interrupted.store(true);
  for (int i = 0; i < kSlots; ++i)
    if (g_in_use[i]) unlink(g_temporaries[i]);
  const int line = g_line_fd.load();
  if (line >= 0) write_text(line, "\r\033[K", 4);
  const char* message = g_messages[g_message.load() & 1];
  write_text(STDERR_FILENO, message, strnlen(message, kMessageSize));
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void remove_temporaries_on_signals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigfillset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

void set_interrupt_message(const std::string& line) {
  SignalsBlocked blocked;
  const int next = (g_message.load() & 1) ^ 1;
  std::string text = line.substr(0, kMessageSize - 2);
  text += '\n';
  std::memcpy(g_messages[next], text.c_str(), text.size() + 1);
  g_message.store(next);
}

void progress_line_on(int fd) { g_line_fd.store(fd); }

bool interrupted() { return g_interrupted.load(); }

int remove_stale_temporaries(const std::string& dir, const std::string& base) {
  const std::string prefix = temporary_prefix(base);
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  const int dfd = dirfd(d);
  int removed = 0;
  while (const dirent* e = readdir(d)) {
    if (!is_temporary_of(e->d_name, prefix)) continue;
    const int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    // Its process holds the lock while it lives: one that can be taken is
    // a dead process's. The name is removed only while it still names the
    // file locked here.
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dfd, e->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino && unlinkat(dfd, e->d_name, 0) == 0)
      ++removed;
    close(fd);
  }
  closedir(d);
  return removed;
}

namespace {

// The numbers of the descriptor folder of a process that holds `path`, by
// its name resolved as far as it can be (another user's process cannot be
// looked into): PID for /proc/PID/fd, PID and TID for /proc/PID/task/TID/fd;
// false for any other name, or one that names no descriptor by number.
bool descriptor_folder(const std::string& path, std::vector<std::string>* ids) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const std::string number = path.substr(slash + 1);
  if (number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) return false;
  char resolved[PATH_MAX];
  const std::string folder = realpath(folder_of(path).c_str(), resolved) ? resolved : lexically_normal(folder_of(path));
  std::vector<std::string> parts;
  for (const char* p = folder.c_str(); *p;) {
    const char* end = std::strchr(p + 1, '/');
    if (!end) end = p + std::strlen(p);
    parts.emplace_back(p + 1, end);
    p = end;
  }
  const bool task = parts.size() == 5 && parts[2] == "task";
  if ((parts.size() != 3 && !task) || parts.front() != "proc" || parts.back() != "fd") return false;
  ids->clear();
  for (size_t k = 1; k < parts.size() - 1; k += 2) {
    if (parts[k].empty() || parts[k].find_first_not_of("0123456789") != std::string::npos) return false;
    ids->push_back(parts[k]);
  }
  return true;
}

bool is_own_thread(const std::string& id) { return access(("/proc/self/task/" + id).c_str(), F_OK) == 0; }

std::string other_process_of(const std::string& path) {
  std::vector<std::string> ids;
  if (!descriptor_folder(path, &ids)) return "";
  for (const std::string& id : ids)
    if (!is_own_thread(id)) return id;
  return "";
}

}  // namespace

int descriptor_named(const std::string& path) {
  // The folder is a descriptor folder of this process, by whichever name:
  // its own (/proc/PID/fd) or one of its threads' (/proc/TID/fd,
  // /proc/PID/task/TID/fd, /proc/thread-self/fd), which share its
  // descriptors; each number in it one of this process's threads.
  std::vector<std::string> ids;
  if (!descriptor_folder(path, &ids)) return -1;
  for (const std::string& id : ids)
    if (!is_own_thread(id)) return -1;
  return std::stoi(path.substr(path.find_last_of('/') + 1));
}

void set_before_in_place_open(void (*hook)(const std::string& name)) { g_before_in_place_open = hook; }

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool a_exists = stat(a.c_str(), &sa) == 0, b_exists = stat(b.c_str(), &sb) == 0;
  if (a_exists != b_exists) return false;
  if (!a_exists) return name_to_be(a) == name_to_be(b);
  // A device, a pipe or a socket is written where it is, and may be
  // written twice (--dump /dev/null --svg /dev/null).
  const bool in_place = S_ISCHR(sa.st_mode) || S_ISBLK(sa.st_mode) || S_ISFIFO(sa.st_mode) || S_ISSOCK(sa.st_mode);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !in_place;
}

PendingOutput::PendingOutput(std::string path) : given_(path), path_(std::move(path)) {}

PendingOutput::~PendingOutput() { abandon(); }

bool PendingOutput::open_temporary(const std::string& dir, const std::string& base) {
  const std::string prefix = dir + temporary_prefix(base);
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string name = prefix + std::string(kUnique, 'X');
    int fd, saved;
    {
      // Signals blocked while the name is made and listed: a signal then finds it listed.
      SignalsBlocked blocked;
      fd = mkostemp(name.data(), O_CLOEXEC);
      saved = errno;
      if (fd >= 0) {
        temp_ = std::move(name);  // no copy that could throw with the file made and not yet named
        slot_ = take_slot(temp_);
      }
    }
    if (fd < 0) {
      errno = saved;
      return false;
    }
    // Locked, then checked to be still under its name: another run that
    // took the lock first (between the create and the lock) took it for a
    // dead process's and removed it.
    // (On a file system without locks the other runs cannot take it either.)
    (void)flock(fd, LOCK_EX);
    struct stat held {}, named {};
    if (fstat(fd, &held) == 0 && lstat(temp_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      lock_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      file_ = lock_fd_ >= 0 ? fdopen(fd, "w") : nullptr;
      if (file_) return true;
      saved = errno;
      close(fd);
      abandon();
      errno = saved;
      return false;
    }
    close(fd);
    free_slot(slot_);
    slot_ = -1;
    temp_.clear();
  }
  errno = EEXIST;
  return false;
}

// The output's stream on descriptor `fd`, which it then owns; `fd` is
// closed when no stream can be made.
std::FILE* PendingOutput::adopt(int fd) {
  file_ = fdopen(fd, "w");
  if (!file_) {
    const int e = errno;
    close(fd);
    errno = e;
  }
  return file_;
}

// A descriptor the process holds is written through as it is: its offset
// and its append mode stay the shell's (`>> log` adds to log).
std::FILE* PendingOutput::open_descriptor(int named) {
  const int flags = fcntl(named, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return nullptr;
  }
  const int fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  return adopt(fd);
}

// What was checked (`checked`, found at the name) is opened by the name
// without following a link and without making a file, and written only when
// the descriptor holds that very object: a link (ELOOP here) or a file
// swapped in after the check gets nothing.
std::FILE* PendingOutput::open_in_place(const struct stat& checked) {
  if (g_before_in_place_open) g_before_in_place_open(path_);
  const int fd = ::open(path_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  struct stat held {};
  const bool same = fd >= 0 && fstat(fd, &held) == 0 && held.st_dev == checked.st_dev &&
                    held.st_ino == checked.st_ino;
  if (!same) {
    const int e = errno;
    if (fd >= 0) close(fd);
    if (fd >= 0 || e == ELOOP) {
      refusal_ = swapped_refusal(path_);
      errno = EACCES;
    } else {
      errno = e;
    }
    return nullptr;
  }
  return adopt(fd);
}

std::FILE* PendingOutput::open() {
  // A link is followed: the file it names is replaced (or made), the link
  // stays; not another user's link in a shared folder.
  if (!follow_links(&path_, &refusal_)) return nullptr;
  const int named = descriptor_named(path_);
  if (named >= 0) return open_descriptor(named);
  struct stat st {};
  const bool exists = stat(path_.c_str(), &st) == 0;
  // Something that is not a plain file (a terminal, a pipe, /dev/null) is
  // written as it is: it cannot be replaced.
  if (exists && !S_ISREG(st.st_mode)) return open_in_place(st);
  const size_t slash = path_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  remove_stale_temporaries(dir, base);
  if (!open_temporary(dir, base)) return nullptr;
  // The permissions the file gets when renamed: those of the file it
  // replaces, or those a new file of the name would get. The temporary
  // stays the owner's alone (mkstemp's 0600) while it is written.
  if (exists) {
    mode_ = st.st_mode & 0777;
    gid_ = st.st_gid;
    keep_group_ = true;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
    keep_group_ = false;
  }
  return file_;
}

std::string PendingOutput::why_not_opened(int error) const {
  if (!refusal_.empty()) return refusal_;
  return error ? std::strerror(error) : "write error";
}

bool PendingOutput::writes_over(dev_t dev, ino_t ino) const {
  struct stat st {};
  const bool found = temp_.empty() ? file_ && fstat(fileno(file_), &st) == 0 : stat(path_.c_str(), &st) == 0;
  return found && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

int PendingOutput::open_replaced() const {
  // Written as it is: its file opened again through the descriptor, only
  // when it is a plain file (a pipe would get a reader).
  struct stat held {};
  const bool plain = file_ && fstat(fileno(file_), &held) == 0 && S_ISREG(held.st_mode);
  const std::string name = !temp_.empty() ? path_ : plain ? "/proc/self/fd/" + std::to_string(fileno(file_)) : "";
  if (name.empty()) return -1;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool PendingOutput::makes(const std::string& missing) const {
  if (temp_.empty()) return false;  // written where it is: no file is made
  const auto base = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
  const auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
  };
  struct stat member_folder {};
  if (stat(folder_of(missing).c_str(), &member_folder) != 0) return false;
  const auto same = [&](const std::string& name) {
    struct stat folder {};
    return stat(folder_of(name).c_str(), &folder) == 0 && folder.st_dev == member_folder.st_dev &&
           folder.st_ino == member_folder.st_ino && fold(base(name)) == fold(base(missing));
  };
  return same(given_) || same(path_);
}

bool PendingOutput::commit() {
  if (!file_) return false;
  if (!temp_.empty()) {
    mode_t mode = mode_;
    struct stat own {};
    if (keep_group_ && fstat(fileno(file_), &own) == 0 && own.st_gid != gid_ &&
        fchown(fileno(file_), uid_t(-1), gid_) != 0)
      mode &= ~mode_t(070);  // another group: it gets none of the replaced file's group access
    (void)fchmod(fileno(file_), mode);
  }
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
  // Renamed while still locked (lock_fd_): another run never takes it for a
  // dead process's.
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int e = errno;
    abandon();
    errno = e;
    return false;
  }
  free_slot(slot_);
  slot_ = -1;
  temp_.clear();
  close(lock_fd_);
  lock_fd_ = -1;
  return true;
}

void PendingOutput::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) unlink(temp_.c_str());
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  free_slot(slot_);
  slot_ = -1;
  temp_.clear();
}

}  // namespace vghost
