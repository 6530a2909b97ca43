// The private folders of vgmdltst (savedir.h): made, marked and locked; a
// finished file moved out of one by descriptors, last; files put into one
// noted before they are made; a folder no living run holds left as it is
// and named.
#include "savedir.h"

#include "sigblock.h"
#include "win/files.h"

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

// Whether `name` may be a name the run puts into its folder: one plain
// name that is not the marker.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name != kMarker;
}

// Whether `name` of `parent` is the folder open on `folder` (not a link).
bool is_at(int parent, const char* name, int folder) {
  struct stat was {}, now {};
  return fstat(folder, &was) == 0 && fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
         now.st_dev == was.st_dev && now.st_ino == was.st_ino;
}

// Renames the folder open on `folder` from `from` to `to` in `parent`,
// never over anything there: whether it is then `to`. Something put under
// `from` in its place meanwhile (another who may rename entries of
// `parent`) is given its name back. Only calls that are safe in a signal
// handler.
bool rename_folder(int parent, const char* from, const char* to, int folder) {
  if (!is_at(parent, from, folder)) return false;
  int moved = renameat2(parent, from, parent, to, RENAME_NOREPLACE);
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without that rename: only where nothing has the name.
    struct stat st {};
    if (fstatat(parent, to, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
      moved = renameat(parent, from, parent, to);
  }
  if (moved != 0) return false;
  if (is_at(parent, to, folder)) return true;
  (void)renameat2(parent, to, parent, from, RENAME_NOREPLACE);
  return false;
}

// Unlinks what a run makes in the folder `folder` (`files`, then the marker
// when `marker` says the run's marker is there), then removes the folder,
// if nothing else is in it. A folder `listed` in `parent` (named as its
// kind's private folders) first takes its `unlisted` name, before the
// marker goes, so that nobody listing `parent` meanwhile finds it unmarked;
// one not listed yet is `unlisted`. A folder is removed only under the
// name that was found to be it. Only calls that are safe in a signal
// handler. Whether none of `files` is left.
bool clear(int parent, const char* listed, const char* unlisted, int folder, const std::vector<std::string>& files,
           bool marker) {
  bool gone = true;
  for (const std::string& made : files)
    if (unlinkat(folder, made.c_str(), 0) != 0 && errno != ENOENT) gone = false;
  const char* at = listed == nullptr || rename_folder(parent, listed, unlisted, folder) ? unlisted : listed;
  if (marker) (void)unlinkat(folder, kMarker, 0);
  if (is_at(parent, at, folder)) (void)unlinkat(parent, at, AT_REMOVEDIR);
  return gone;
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

// Whether the folder `name` of `parent` is a folder of this user's (no
// link) that no living run holds: its marker missing, or one nobody holds.
bool no_run_holds(int parent, const std::string& name) {
  const int folder = openat(parent, name.c_str(), kFolderFlags);
  if (folder < 0) return false;
  struct stat st {};
  bool left = fstat(folder, &st) == 0 && st.st_uid == geteuid();
  const int marker = left ? openat(folder, kMarker, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (marker >= 0) {
    left = flock(marker, LOCK_EX | LOCK_NB) == 0;  // (closed: let go at once)
    close(marker);
  }
  close(folder);
  return left;
}

// The folders of `kind` in `parent` of this user's that no living run
// holds, by their names.
std::vector<std::string> left_in(int parent, const FolderKind& kind) {
  std::vector<std::string> found, left;
  const int listed = openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // (parent may be O_PATH)
  DIR* d = listed >= 0 ? fdopendir(listed) : nullptr;
  if (!d) {
    if (listed >= 0) close(listed);
    return left;
  }
  while (const dirent* e = readdir(d))
    if (private_name(e->d_name, kind)) found.push_back(e->d_name);
  closedir(d);
  std::sort(found.begin(), found.end());
  for (const std::string& name : found)
    if (no_run_holds(parent, name)) left.push_back(name);
  return left;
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

std::vector<std::string> left_folders(const std::string& dir, const FolderKind& kind) {
  const int parent = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return {};
  std::vector<std::string> left = left_in(parent, kind);
  close(parent);
  return left;
}

std::string left_words(const std::string& path) {
  return path + ": a folder of yours named as vgmdltst names its private folders, which no running vgmdltst "
                "holds: a killed run may have left it, with the copies it made, or one who may rename entries of "
                "the folder it is in named a folder of yours so; vgmdltst leaves it as it is: look into it, then "
                "remove it or rename it";
}

PrivateFolder::PrivateFolder(const std::string& dir, FolderKind kind) : kind_(std::move(kind)) {
  parent_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  make_or_undo();
}

PrivateFolder::PrivateFolder(int parent, FolderKind kind) : kind_(std::move(kind)) {
  parent_ = fcntl(parent, F_DUPFD_CLOEXEC, 0);
  make_or_undo();
}

// A constructor that throws (memory ran out once the folder was made) runs
// no destructor: what was made goes here.
void PrivateFolder::make_or_undo() {
  try {
    make();
  } catch (...) {
    release();
    throw;
  }
}

void PrivateFolder::failed(int error, const std::string& words) {
  error_number_ = error;
  error_ = words;
}

void PrivateFolder::make() {
  if (parent_ < 0) return failed(errno, words(errno));
  left_ = left_in(parent_, kind_);
  const std::string pid = std::to_string(getpid());
  for (int attempt = 0; attempt < 100 && folder_ < 0; ++attempt) {
    // Made under a name outside its kind's pattern, and given the
    // pattern's name only once its marker is locked: nobody listing the
    // folder it is in finds a living run's folder unmarked (the removal
    // takes the name back before the marker goes).
    const std::string letters = random_letters(6);
    name_ = kind_.prefix + pid + "-" + letters;
    unlisted_ = kind_.prefix + "unlisted-" + pid + "-" + letters;
    if (vgw_make_own_dir(parent_, unlisted_.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return failed(errno, words(errno));
    }
    // What was made, by its descriptor: a folder of ours that nobody else
    // may write (not a link or a folder put in its place meanwhile).
    const int fd = openat(parent_, unlisted_.c_str(), kFolderFlags);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
      if (fd >= 0) close(fd);
      continue;
    }
    // The marker, locked for the folder's life.
    const int marker = openat(fd, kMarker, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker >= 0) (void)vgw_keep_owner_access(marker);  // other runs open it to see it held
    int locked = -1;
    if (marker >= 0)
      while ((locked = flock(marker, LOCK_EX)) != 0 && errno == EINTR) {
      }
    const int e = errno;
    if (locked == 0 && rename_folder(parent_, unlisted_.c_str(), name_.c_str(), fd)) {
      folder_ = fd;
      marker_ = marker;
      break;
    }
    clear(parent_, nullptr, unlisted_.c_str(), fd, {}, marker >= 0);
    if (marker >= 0) close(marker);
    close(fd);
    if (locked != 0)
      return failed(e, marker < 0 ? words(e) : "the private folder's marker cannot be locked: " + words(e));
  }
  if (folder_ < 0) {
    if (error_.empty()) failed(0, "no private folder could be made there");
    return;
  }
  // The program reaches the folder through its descriptor.
  struct stat by_fd {}, by_path {};
  if (fstat(folder_, &by_fd) != 0 || stat(folder().c_str(), &by_path) != 0 || by_fd.st_dev != by_path.st_dev ||
      by_fd.st_ino != by_path.st_ino) {
    failed(0, "the private folder cannot be reached by its descriptor (is /proc mounted?)");
    remove_now();
    close(marker_);
    close(folder_);
    folder_ = marker_ = -1;
  }
}

PrivateFolder::~PrivateFolder() { release(); }

void PrivateFolder::release() noexcept {
  if (folder_ >= 0) {
    remove_now();
    close(marker_);
    close(folder_);
  }
  if (parent_ >= 0) close(parent_);
  folder_ = marker_ = parent_ = -1;
}

bool PrivateFolder::remove_now() const noexcept {
  return folder_ < 0 || clear(parent_, name_.c_str(), unlisted_.c_str(), folder_, kind_.files, true);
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

// Notes `name` as put into the folder, for its removal and the signal
// handlers', before it is made: a signal then leaves no name unremoved.
int PrivateFolder::add_name(const std::string& name) {
  if (!plain_name(name)) return EINVAL;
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
  if (const int e = add_name(name); e != 0) return e;
  // The very file open on `fd`, linked by its descriptor: not a file put
  // under its name since it was opened.
  if (fd >= 0 && linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd)).c_str(), folder_, name.c_str(),
                        AT_SYMLINK_FOLLOW) == 0)
    return 0;
  if (fd >= 0 && errno == EEXIST) return EEXIST;
  const int to = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (to < 0) return errno;
  struct stat st {};
  int e = vgw_keep_owner_access(to) != 0 ? errno  // read back whatever the umask
          : fd < 0                      ? 0
          : fstat(fd, &st) != 0         ? errno
                                        : copy_read_extent(fd, to, st.st_size);
  if (close(to) != 0 && e == 0) e = errno;
  if (e != 0) (void)unlinkat(folder_, name.c_str(), 0);
  return e;
}

int PrivateFolder::put_link(const std::string& name, const std::string& target) {
  if (const int e = add_name(name); e != 0) return e;
  return symlinkat(target.c_str(), folder_, name.c_str()) == 0 ? 0 : errno;
}

}  // namespace vgmdltst
