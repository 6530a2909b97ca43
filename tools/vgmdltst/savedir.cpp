// The private folders of vgmdltst (savedir.h): made, recorded, marked and
// locked; a finished file moved out of one by descriptors, last; files put
// into one listed before they are made; a folder a killed run left emptied
// of its kind's own names and the names it listed only when the run's
// record proves it the run's own, else left as it is and named.
#include "savedir.h"

#include "sigblock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace vgmdltst {

namespace {

constexpr char kMarker[] = "saving.lck";
constexpr char kAdded[] = "added.lst";  // the names put there besides the kind's own
constexpr size_t kAddedMost = 1 << 20;  // more than any run lists
constexpr char kRecords[] = "vgmdltst-runs";  // in the user's home: a record of each folder a run made
constexpr size_t kTokenLength = 16;           // the letters that name a folder's record
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether `name` has the form of a private folder of `kind`: the prefix, a
// number, '-' and six letters.
bool private_name(const std::string& name, const FolderKind& kind) {
  const std::string& prefix = kind.prefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  size_t at = prefix.size(), digits = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at, ++digits;
  return digits > 0 && at < name.size() && name[at] == '-' && name.size() - at - 1 == 6;
}

// The folder `fd` (permissions 0700), or the marker, made by this user
// (another user cannot make a file of ours, so one of ours in a shared
// folder is not planted). Only the permission bits count: a folder made in
// a set-group-ID folder (a group's 2770 TMPDIR) inherits that bit, which
// gives nobody access to it.
bool mine(int fd, bool folder) {
  struct stat st {};
  return fstat(fd, &st) == 0 && st.st_uid == geteuid() &&
         (folder ? S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 : S_ISREG(st.st_mode));
}

// Whether `name` may be a name the run put into its folder: one plain name
// that is not the marker or the list.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name != kMarker &&
         name != kAdded;
}

// Unlinks what a run makes in the folder `folder` (`files`, then its list
// of names put there, then the marker when `marker` says the run's marker
// is there), then the folder `name` of `parent` if it is still that
// folder; it is removed only if nothing else is in it. Only calls that are
// safe in a signal handler. Whether none of `files` is left.
bool clear(int parent, const char* name, int folder, const std::vector<std::string>& files, bool marker) {
  bool gone = true;
  for (const std::string& made : files)
    if (unlinkat(folder, made.c_str(), 0) != 0 && errno != ENOENT) gone = false;
  (void)unlinkat(folder, kAdded, 0);
  if (marker) (void)unlinkat(folder, kMarker, 0);
  struct stat was {}, now {};
  if (fstat(folder, &was) == 0 && fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == was.st_dev &&
      now.st_ino == was.st_ino)
    (void)unlinkat(parent, name, AT_REMOVEDIR);
  return gone;
}

// The names a killed run listed as put into its folder `folder` (its list,
// a file of this user's): each ended by a zero byte, plain names only.
std::vector<std::string> listed_names(int folder) {
  std::vector<std::string> names;
  const int list = openat(folder, kAdded, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (list < 0) return names;
  std::string text;
  if (mine(list, false)) {
    char buf[4096];
    for (ssize_t n; text.size() < kAddedMost && (n = read(list, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
  }
  close(list);
  for (size_t at = 0, end; (end = text.find('\0', at)) != std::string::npos; at = end + 1)
    if (std::string name = text.substr(at, end - at); plain_name(name)) names.push_back(std::move(name));
  return names;
}

std::string random_letters(size_t n) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<unsigned char> r(n);
  if (getrandom(r.data(), n, 0) != ssize_t(n))
    for (unsigned char& c : r) c = static_cast<unsigned char>(std::rand());
  std::string out;
  for (unsigned char c : r) out += kLetters[c % (sizeof kLetters - 1)];
  return out;
}

// Whether `token` has the form of a record's name: kTokenLength letters
// and digits.
bool token_form(const std::string& token) {
  return token.size() == kTokenLength &&
         std::all_of(token.begin(), token.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// The folder of the records of the private folders this user's runs made,
// in the user's home ($VG_HOME, else $HOME/.vortagraph), made there when
// missing: a folder of this user's that nobody else may write, no link.
// -1 when there is none: then no run keeps a record, and no folder a
// killed run left is ever proven its own.
int open_records() {
  std::string home;
  if (const char* set = std::getenv("VG_HOME"); set && *set) home = set;
  else if (const char* user = std::getenv("HOME"); user && *user) home = std::string(user) + "/.vortagraph";
  const int dir = home.empty() ? -1 : open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  (void)mkdirat(dir, kRecords, 0700);
  const int records = openat(dir, kRecords, kFolderFlags);
  close(dir);
  struct stat st {};
  if (records >= 0 && (fstat(records, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0)) {
    close(records);
    return -1;
  }
  return records;
}

// The folder `fd`, named `name`, as its record holds it: its device and
// inode numbers and its name.
std::string identity(int fd, const std::string& name) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "";
  return std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " + name + "\n";
}

// Whether the record `token` of `records` names the folder `folder` under
// the name `name`: a run of this user's made that very folder, and nobody
// renamed it since. Nobody else may write the records, nor change what
// folder a folder is, whatever its name or what it holds.
bool recorded(int records, const std::string& token, int folder, const std::string& name) {
  if (records < 0 || !token_form(token)) return false;
  const int record = openat(records, token.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (record < 0) return false;
  char text[512];
  const ssize_t n = mine(record, false) ? read(record, text, sizeof text) : -1;
  close(record);
  const std::string made = identity(folder, name);
  return n > 0 && !made.empty() && std::string(text, size_t(n)) == made;
}

// What a marker holds, as far as a record's name goes ("" when nothing:
// a marker still being made).
std::string marker_text(int marker) {
  char text[kTokenLength + 1];
  const ssize_t n = pread(marker, text, sizeof text, 0);
  return n > 0 ? std::string(text, size_t(n)) : "";
}

// Removes the private folder `name` of `parent` when it is a killed run's:
// a folder of this user's whose marker (of this user's) nobody holds and
// whose record in `records` names that very folder. Whether it is left in
// doubt: such a folder with a marker nobody holds that no record proves a
// run's own (a folder's name and what it holds prove nothing: another user
// who may rename entries of `parent` may have given a folder of the user's
// that name). A live run's folder, one of another user's or without a
// marker, is no run's left behind, and is not in doubt.
bool remove_if_killed(int parent, const std::string& name, const FolderKind& kind, int records) {
  const int folder = openat(parent, name.c_str(), kFolderFlags);
  if (folder < 0) return false;
  const int marker = openat(folder, kMarker, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  bool doubt = false;
  if (mine(folder, true) && marker >= 0 && mine(marker, false) && flock(marker, LOCK_EX | LOCK_NB) == 0) {
    const std::string token = marker_text(marker);
    if (recorded(records, token, folder, name)) {
      std::vector<std::string> files = kind.files;
      for (std::string& put : listed_names(folder)) files.push_back(std::move(put));
      clear(parent, name.c_str(), folder, files, true);
      (void)unlinkat(records, token.c_str(), 0);
    } else {
      doubt = !token.empty();  // (an empty marker: a run's folder still being made)
    }
  }
  if (marker >= 0) close(marker);
  close(folder);
  return doubt;
}

// Removes the folders of `kind` in `parent` that killed runs left, as their
// records in `records` prove; the names of those left in doubt.
std::vector<std::string> remove_killed_in(int parent, const FolderKind& kind, int records) {
  std::vector<std::string> found, doubted;
  const int listed = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // (parent may be O_PATH)
  DIR* d = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!d) {
    if (listed >= 0) close(listed);
    return doubted;
  }
  while (const dirent* e = readdir(d))
    if (private_name(e->d_name, kind)) found.push_back(e->d_name);
  closedir(d);
  for (const std::string& name : found)
    if (remove_if_killed(parent, name, kind, records)) doubted.push_back(name);
  return doubted;
}

std::string words(int e) { return e == ENOSPC ? "the disk is full" : std::strerror(e); }

}  // namespace

FolderKind save_folder(const std::string& base, const std::string& stem) {
  return {"." + base + ".vgmdltst-", {base, stem + ".#m#", stem + ".#l#"}};
}

FolderKind copy_folder(const std::string& stem, const std::string& ext) { return {"vgmdltst-", {stem + ext}}; }

std::string temp_dir() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

std::vector<std::string> remove_killed(const std::string& dir, const FolderKind& kind) {
  const int parent = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return {};
  const int records = open_records();
  std::vector<std::string> doubted = remove_killed_in(parent, kind, records);
  if (records >= 0) close(records);
  close(parent);
  return doubted;
}

std::string doubt_words(const std::string& path) {
  return path + ": a folder of yours named as vgmdltst names its private folders, which no record of a run of "
                "vgmdltst shows it made (one who may rename entries of the folder it is in may have named it so): "
                "it is left as it is; look into it, then rename it or remove it";
}

PrivateFolder::PrivateFolder(const std::string& dir, FolderKind kind) : kind_(std::move(kind)) {
  parent_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  make();
}

PrivateFolder::PrivateFolder(int parent, FolderKind kind) : kind_(std::move(kind)) {
  parent_ = fcntl(parent, F_DUPFD_CLOEXEC, 0);
  make();
}

void PrivateFolder::make() {
  if (parent_ < 0) {
    error_ = words(errno);
    return;
  }
  records_ = open_records();
  doubted_ = remove_killed_in(parent_, kind_, records_);
  const std::string prefix = kind_.prefix + std::to_string(getpid()) + "-";
  for (int attempt = 0; attempt < 100 && folder_ < 0; ++attempt) {
    name_ = prefix + random_letters(6);
    if (mkdirat(parent_, name_.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      error_ = words(errno);
      return;
    }
    // What was made, by its descriptor: a folder of ours that nobody else
    // may write (not a link or a folder put in its place meanwhile).
    const int fd = openat(parent_, name_.c_str(), kFolderFlags);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      if (fd >= 0) close(fd);
      continue;
    }
    // Its record, in the user's home, which proves it this run's own
    // should the run be killed (without one, a later run leaves it and
    // names it); the marker names the record and is locked. A run that
    // removed this folder as a killed one's (it found the marker before
    // the lock was taken) leaves the marker unlinked: then another folder
    // is made.
    const std::string token = random_letters(kTokenLength);
    const std::string made = identity(fd, name_);
    const int record = records_ < 0 || made.empty()
                           ? -1
                           : openat(records_, token.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool kept = record >= 0 && write(record, made.data(), made.size()) == ssize_t(made.size());
    if (record >= 0 && close(record) != 0) kept = false;
    if (record >= 0 && !kept) (void)unlinkat(records_, token.c_str(), 0);
    const auto forget = [&] {
      if (kept) (void)unlinkat(records_, token.c_str(), 0);
    };
    const int marker = openat(fd, kMarker, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const ssize_t marked = marker < 0 ? -1 : pwrite(marker, token.data(), token.size(), 0);
    if (marked != ssize_t(token.size())) {
      const int e = marked < 0 ? errno : EIO;
      clear(parent_, name_.c_str(), fd, kind_.files, marker >= 0);
      forget();
      if (marker >= 0) close(marker);
      close(fd);
      error_ = words(e);
      return;
    }
    int locked;
    while ((locked = flock(marker, LOCK_EX)) != 0 && errno == EINTR) {
    }
    const int e = errno;
    const bool removed = locked == 0 && (fstat(marker, &st) != 0 || st.st_nlink == 0);
    if (locked != 0 || removed) {
      clear(parent_, name_.c_str(), fd, kind_.files, true);
      forget();
      close(marker);
      close(fd);
      if (removed) continue;
      error_ = "the private folder's marker cannot be locked: " + words(e);
      return;
    }
    folder_ = fd;
    marker_ = marker;
    if (kept) token_ = token;
  }
  if (folder_ < 0) {
    if (error_.empty()) error_ = "no private folder could be made there";
    return;
  }
  // The program reaches the folder through its descriptor.
  struct stat by_fd {}, by_path {};
  if (fstat(folder_, &by_fd) != 0 || stat(folder().c_str(), &by_path) != 0 || by_fd.st_dev != by_path.st_dev ||
      by_fd.st_ino != by_path.st_ino) {
    error_ = "the private folder cannot be reached by its descriptor (is /proc mounted?)";
    remove_now();
    close(marker_);
    close(folder_);
    folder_ = marker_ = -1;
  }
}

PrivateFolder::~PrivateFolder() {
  if (folder_ >= 0) {
    remove_now();
    close(marker_);
    close(folder_);
  }
  if (added_ >= 0) close(added_);
  if (records_ >= 0) close(records_);
  if (parent_ >= 0) close(parent_);
}

bool PrivateFolder::remove_now() const noexcept {
  if (folder_ < 0) return true;
  const bool gone = clear(parent_, name_.c_str(), folder_, kind_.files, true);
  if (!token_.empty()) (void)unlinkat(records_, token_.c_str(), 0);  // (the marker is gone: nothing to prove)
  return gone;
}

std::string PrivateFolder::folder() const { return "/proc/self/fd/" + std::to_string(folder_) + "/"; }

int PrivateFolder::move_out(const std::string& name) const {
  if (renameat2(folder_, name.c_str(), parent_, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without that rename: a new link fails just the same on
  // an existing name.
  if (linkat(folder_, name.c_str(), parent_, name.c_str(), 0) != 0) return errno;
  (void)unlinkat(folder_, name.c_str(), 0);
  return 0;
}

// Lists `name` as put into the folder, in the run's list and for the
// signal handlers, before it is made: a kill then leaves no name unlisted.
int PrivateFolder::list_added(const std::string& name) {
  if (!plain_name(name)) return EINVAL;
  if (added_ < 0) {
    added_ = openat(folder_, kAdded, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (added_ < 0) return errno;
  }
  const std::string entry = name + '\0';
  errno = 0;
  if (write(added_, entry.data(), entry.size()) != ssize_t(entry.size())) return errno != 0 ? errno : EIO;
  vghost::SignalsBlocked held;
  kind_.files.push_back(name);
  return 0;
}

namespace {

// Reads the 32-bit word `k` of a drafting file's preamble `p` as the load
// reads it: the first word, the drawing's total, big-endian in either byte
// order, its high bit the mark of a little-endian file; the other words in
// the byte order that mark gives.
int64_t preamble_word(const unsigned char* p, int k) {
  const unsigned char* w = p + 4 * k;
  const uint32_t big = uint32_t(w[0]) << 24 | uint32_t(w[1]) << 16 | uint32_t(w[2]) << 8 | uint32_t(w[3]);
  if (k == 0) return int64_t(big & 0x7FFFFFFFu);
  const uint32_t little = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
  return int64_t(int32_t((p[0] & 0x80) ? little : big));
}

// How far into the drafting file `fd` any load of it reads: its preamble,
// the longest header record and the free-header word after it; for a
// header record length a load takes, also the drawing's total and the
// header, data and application-data areas its preamble's words give. No
// load reads a byte past it, whatever the file holds there.
int64_t read_extent(int fd) {
  constexpr int64_t kPreamble = 20, kFreeWord = 4, kHeaderRecordMost = 1000;
  const int64_t first = kPreamble + kHeaderRecordMost + kFreeWord;
  unsigned char p[kPreamble];
  if (pread(fd, p, sizeof p, 0) != ssize_t(sizeof p)) return first;
  const int64_t record = preamble_word(p, 1);
  if (record < 64 || record > kHeaderRecordMost) return first;
  // Sizes in words; the header area's first word is the free-header word.
  const auto words = [&](int k) { return std::max<int64_t>(preamble_word(p, k), 1) - 1; };
  const int64_t areas = kPreamble + record + kFreeWord + 4 * (words(2) + words(3)) +
                        std::max<int64_t>(preamble_word(p, 4), 0);
  return std::max({first, preamble_word(p, 0), areas});
}

// Copies into the file `to` as much of the file `from` (of `size` bytes) as
// a load of it reads, its holes kept, and gives the copy the same length:
// 0 or the error number. A file that is mostly holes, or mostly bytes no
// load reads, costs the folder no more than the bytes a load reads.
int copy_read_extent(int from, int to, off_t size) {
  std::vector<char> buf(1 << 16);
  const off_t end = off_t(std::min<int64_t>(size, read_extent(from)));
  for (off_t at = 0; at < end;) {
    off_t data = lseek(from, at, SEEK_DATA), hole = end;
    if (data < 0 && errno == ENXIO) break;  // holes to the end
    if (data < 0) data = at;                 // holes not told apart here: all of it is data
    else if ((hole = lseek(from, data, SEEK_HOLE)) < 0 || hole > end) hole = end;
    for (at = data; at < hole;) {
      const ssize_t n = pread(from, buf.data(), size_t(std::min<off_t>(off_t(buf.size()), hole - at)), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      if (n == 0) return ftruncate(to, size) == 0 ? 0 : errno;  // cut short meanwhile: what it held
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = pwrite(to, buf.data() + done, size_t(n - done), at + done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return w < 0 ? errno : EIO;
        done += w;
      }
      at += n;
    }
  }
  return ftruncate(to, size) == 0 ? 0 : errno;
}

}  // namespace

int PrivateFolder::put_file(const std::string& name, int fd) {
  if (const int e = list_added(name); e != 0) return e;
  // The very file open on `fd`, linked by its descriptor: not a file put
  // under its name since it was opened.
  if (fd >= 0 && linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), folder_, name.c_str(),
                        AT_SYMLINK_FOLLOW) == 0)
    return 0;
  if (fd >= 0 && errno == EEXIST) return EEXIST;
  const int to = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) return errno;
  struct stat st {};
  int e = fd < 0 ? 0 : fstat(fd, &st) != 0 ? errno : copy_read_extent(fd, to, st.st_size);
  if (close(to) != 0 && e == 0) e = errno;
  if (e != 0) (void)unlinkat(folder_, name.c_str(), 0);
  return e;
}

int PrivateFolder::put_link(const std::string& name, const std::string& target) {
  if (const int e = list_added(name); e != 0) return e;
  return symlinkat(target.c_str(), folder_, name.c_str()) == 0 ? 0 : errno;
}

}  // namespace vgmdltst
