// Outputs written under a temporary name and renamed (see output.h).
#include "output.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "outcome.h"
#include "report.h"
#include "sigblock.h"
#include "win/machinefault.h"
#include "win/sysinfo.h"

namespace vghost {

namespace {

// The temporaries the signal handlers remove: each a name in the folder
// open on its descriptor, and a descriptor of the file written, which the
// name must still hold (another user may have renamed another file there).
constexpr int kSlots = 4;
char g_temporaries[kSlots][NAME_MAX + 1];
int g_folders[kSlots];
volatile int g_files[kSlots];
volatile sig_atomic_t g_in_use[kSlots];

// What the handlers say: two buffers, the one in use named by g_message
// (the other is filled, then made the one in use).
constexpr size_t kMessageSize = 1024;
char g_messages[2][kMessageSize] = {"vghost: interrupted\n", ""};
std::atomic<int> g_message{0};  // (lock-free, as a handler needs)
std::atomic<int> g_line_fd{-1};
std::atomic<bool> g_interrupted{false};

int take_slot(int folder, const std::string& name, int file) {
  if (name.size() > NAME_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_in_use[i]) continue;
    std::memcpy(g_temporaries[i], name.c_str(), name.size() + 1);
    g_folders[i] = folder;
    g_files[i] = file;
    g_in_use[i] = 1;
    return i;
  }
  return -1;
}

void free_slot(int slot) {
  if (slot >= 0) g_in_use[slot] = 0;
}

using vgw::user_words;  // (who owns a file)

// The folder that holds `path` ("." for a bare name).
std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the object open on `fd` is still what `name` in the folder open on
// `dir` holds.
bool still_named(int dir, const char* name, int fd) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Calls `get` (getpwuid_r, getgrgid_r) with a buffer grown until the entry
// fits: the entry, or null when there is none or it cannot be read.
template <typename Entry, typename Get>
Entry* entry_of(Get get, Entry* entry, std::vector<char>* buf) {
  Entry* found = nullptr;
  int e;
  while ((e = get(entry, buf->data(), buf->size(), &found)) == ERANGE && buf->size() < (size_t(1) << 24))
    buf->resize(buf->size() * 2);
  return e == 0 ? found : nullptr;
}

// The primary groups of the users in the user list other than this one and
// root, read once in the process (the list is walked by process-wide state,
// which two threads walking it at once would share, each seeing a part);
// *whole false when the list could not be read to its end.
const std::vector<gid_t>& others_primary_groups(bool* whole) {
  static std::mutex lock;
  static bool read = false, read_whole = false;
  static std::vector<gid_t> groups;
  const std::lock_guard<std::mutex> held(lock);
  if (!read) {
    const uid_t me = geteuid();
    struct passwd entry {};
    std::vector<char> buf(4096);
    int e = 0;
    setpwent();
    for (passwd* found = nullptr;;) {
      e = getpwent_r(&entry, buf.data(), buf.size(), &found);
      if (e == ERANGE && buf.size() < (size_t(1) << 24)) {
        buf.resize(buf.size() * 2);  // (the same entry comes again)
        continue;
      }
      if (e != 0 || !found) break;
      if (found->pw_uid != me && found->pw_uid != 0) groups.push_back(found->pw_gid);
    }
    endpwent();
    read = true;
    read_whole = e == 0 || e == ENOENT;  // (its end is ENOENT)
  }
  *whole = read_whole;
  return groups;
}

// Whether the group `gid` may have a member other than this user (root
// aside). Nothing the system lists of users and groups is sure to be whole
// (a group given at log-in, a directory service that does not list its
// users), so only the user's own group counts as the user's alone: the
// primary group of the user's entry, named as the user, listing no member
// but the user, and the primary group of no other user in the user list.
// A list that cannot be read counts as showing another member.
bool group_has_others(gid_t gid) {
  const uid_t my_uid = geteuid();
  struct passwd pw {};
  std::vector<char> pw_buf(4096);
  const passwd* me = entry_of(
      [my_uid](passwd* e, char* b, size_t n, passwd** f) { return getpwuid_r(my_uid, e, b, n, f); }, &pw, &pw_buf);
  if (!me || me->pw_gid != gid) return true;
  struct group gr {};
  std::vector<char> gr_buf(16384);
  const group* own = entry_of([gid](group* e, char* b, size_t n, group** f) { return getgrgid_r(gid, e, b, n, f); },
                              &gr, &gr_buf);
  if (!own || std::strcmp(own->gr_name, me->pw_name) != 0) return true;
  for (char** m = own->gr_mem; m && *m; ++m)
    if (std::strcmp(*m, me->pw_name) != 0) return true;
  // Another user whose primary group it is (usermod -g).
  bool whole = false;
  const std::vector<gid_t>& others = others_primary_groups(&whole);
  return !whole || std::find(others.begin(), others.end(), gid) != others.end();
}

// The words for what `st` is, when it is no plain file.
const char* in_place_kind(const struct stat& st) {
  return S_ISFIFO(st.st_mode)  ? "a pipe"
         : S_ISSOCK(st.st_mode) ? "a socket"
         : S_ISDIR(st.st_mode)  ? "a folder"
         : S_ISLNK(st.st_mode)  ? "a link"
                                : "a device";
}

// Why the object of `st` at the output's name `path`, written where it is
// (a pipe, a socket, a device), may not be written, or "" when it may: it
// is written only when it is the user's own or root's (the terminal,
// /dev/null). Another user's pipe in /tmp would hand that user the output.
// Another user's folder is no output at all (the user's own fails to open
// as a folder, as a redirect's does).
std::string in_place_refusal(const struct stat& st, const std::string& path) {
  const uid_t me = geteuid();
  if (st.st_uid == me || st.st_uid == 0) return "";
  if (S_ISDIR(st.st_mode))
    return path + " is a folder of " + user_words(st.st_uid) + ": an output is written only as a file; nothing was " +
           "written";
  return path + " is " + in_place_kind(st) + " of " + user_words(st.st_uid) + ", not of " + user_words(me) +
         ": a pipe, a socket or a device is written only when it is the user's own or root's; nothing was "
         "written";
}

// The numbers of a process's descriptor folder named `folder` in full
// (/proc/PID/fd: PID; /proc/PID/task/TID/fd: PID and TID) in *ids; false
// for any other folder.
bool descriptor_folder_ids(const std::string& folder, std::vector<std::string>* ids) {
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

// Whether `name` can be a descriptor's number in a descriptor folder.
bool is_descriptor_number(const std::string& name) {
  return !name.empty() && name.size() <= 9 && name.find_first_not_of("0123456789") == std::string::npos;
}

bool is_own_thread(const std::string& id) { return access(("/proc/self/task/" + id).c_str(), F_OK) == 0; }

// The name the kernel gives the folder open on `folder` ("" when it gives
// none).
std::string folder_name(int folder) {
  char name[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(folder)).c_str(), name, sizeof name);
  return n > 0 && size_t(n) < sizeof name ? std::string(name, size_t(n)) : "";
}

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// An access ACL as the file system keeps it (system.posix_acl_access): a
// version (2), then entries of a tag, the rights and a user's or group's
// number, all little-endian.
struct AclEntry {
  uint16_t tag, rights;
  uint32_t id;
};
constexpr uint16_t kAclOwner = 0x01, kAclUser = 0x02, kAclOwningGroup = 0x04, kAclGroup = 0x08, kAclMask = 0x10,
                   kAclOthers = 0x20;
constexpr uint16_t kAclWrite = 2;
constexpr uint32_t kAclVersion = 2;
constexpr size_t kAclMaxBytes = 65536;  // an attribute's largest size

// An access ACL read into storage made with it, of an attribute's largest
// size, so that reading one allocates nothing (a judgement between the
// exchange of an output's names and the exchange back must not fail).
class Acl {
 public:
  Acl() : bytes_(new uint8_t[kAclMaxBytes]) {}
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  AclEntry operator[](size_t k) const {
    const size_t at = 4 + 8 * k;
    return {uint16_t(word(at, 2)), uint16_t(word(at + 2, 2)), word(at + 4, 4)};
  }
  uint8_t* bytes() { return bytes_.get(); }
  const uint8_t* bytes() const { return bytes_.get(); }
  // The attribute's `n` bytes taken as the ACL: false when they are in no
  // form known here.
  bool take(size_t n) {
    size_ = 0;
    if (n < 4 || (n - 4) % 8 != 0 || word(0, 4) != kAclVersion) return false;
    size_ = (n - 4) / 8;
    return true;
  }
  void clear() { size_ = 0; }
  size_t byte_count() const { return size_ == 0 ? 0 : 4 + 8 * size_; }

 private:
  uint32_t word(size_t at, int bytes) const {
    uint32_t v = 0;
    for (int b = bytes; b-- > 0;) v = (v << 8) | bytes_[at + size_t(b)];
    return v;
  }
  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
};

// Why an access ACL could not be read, kept without words (made later).
struct AclTrouble {
  enum Kind { kNone, kNoReader, kNotOpened, kChanged, kFailed, kForm } kind = kNone;
  int error = 0;  // kNotOpened, kFailed
};

std::string trouble_words(const AclTrouble& t) {
  switch (t.kind) {
    case AclTrouble::kNoReader: return "no descriptor that reads it can be had without /proc";
    case AclTrouble::kNotOpened: return std::string("it cannot be opened for reading: ") + std::strerror(t.error);
    case AclTrouble::kChanged: return "it changed while it was looked at";
    case AclTrouble::kFailed: return std::strerror(t.error);
    case AclTrouble::kForm: return "it is in no form known here";
    default: return "";
  }
}

// The access ACLs of the files read last, each with the file's status
// change time, which any change of its owner, mode or ACL moves: a file
// judged at an output's open by a descriptor that reads it is judged alike
// at the rename while unchanged, where only an O_PATH descriptor of it is
// at hand (and without /proc none that reads it).
struct SeenAcl {
  dev_t dev;
  ino_t ino;
  timespec changed;
  std::vector<uint8_t> bytes;  // the attribute's ("" none)
};
std::mutex g_seen_lock;
std::vector<SeenAcl> g_seen;  // (the last few)

bool same_change(const SeenAcl& seen, const struct stat& st) {
  return seen.dev == st.st_dev && seen.ino == st.st_ino && seen.changed.tv_sec == st.st_ctim.tv_sec &&
         seen.changed.tv_nsec == st.st_ctim.tv_nsec;
}

void remember_acl(const struct stat& st, const Acl& acl) {
  const std::lock_guard<std::mutex> lock(g_seen_lock);
  g_seen.erase(std::remove_if(g_seen.begin(), g_seen.end(),
                              [&](const SeenAcl& s) { return s.dev == st.st_dev && s.ino == st.st_ino; }),
               g_seen.end());
  if (g_seen.size() >= 8) g_seen.erase(g_seen.begin());
  g_seen.push_back({st.st_dev, st.st_ino, st.st_ctim, {acl.bytes(), acl.bytes() + acl.byte_count()}});
}

// (Copies into the ACL's own storage: allocates nothing.)
bool seen_acl(const struct stat& st, Acl* acl) {
  const std::lock_guard<std::mutex> lock(g_seen_lock);
  for (const SeenAcl& seen : g_seen)
    if (same_change(seen, st)) {
      if (seen.bytes.empty()) return true;  // (it has none: *acl is empty)
      std::memcpy(acl->bytes(), seen.bytes.data(), seen.bytes.size());
      if (!acl->take(seen.bytes.size())) acl->clear();
      return true;
    }
  return false;
}

// The access ACL of the object open on `fd` (of `st`) in *acl, empty when
// it has none (or its file system keeps none); false with *trouble saying
// what stops it when it cannot be read. An O_PATH descriptor reads no
// attribute: the ACL is then read by the descriptor's name in /proc, and
// where /proc is not there through a descriptor open for reading on the
// folder (which must still be the object of `st`), or for a file, as read
// before when the file has not changed since. A file's ACL read is
// remembered for that when `remember` (which allocates); else nothing here
// allocates.
bool read_access_acl(int fd, const struct stat& st, Acl* acl, AclTrouble* trouble, bool remember) {
  static const char kName[] = "system.posix_acl_access";
  acl->clear();
  ssize_t n = fgetxattr(fd, kName, acl->bytes(), kAclMaxBytes);
  if (n < 0 && errno == EBADF) {
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    n = getxattr(self, kName, acl->bytes(), kAclMaxBytes);
  }
  if (n < 0 && errno == ENOENT) {  // (no /proc)
    if (!S_ISDIR(st.st_mode)) {
      if (seen_acl(st, acl)) return true;
      *trouble = {AclTrouble::kNoReader, 0};
      return false;
    }
    const Descriptor reopened(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat held {};
    if (reopened.get() < 0) {
      *trouble = {AclTrouble::kNotOpened, errno};
      return false;
    }
    if (fstat(reopened.get(), &held) != 0 || held.st_dev != st.st_dev || held.st_ino != st.st_ino) {
      *trouble = {AclTrouble::kChanged, 0};
      return false;
    }
    n = fgetxattr(reopened.get(), kName, acl->bytes(), kAclMaxBytes);
  }
  if (n < 0 && (errno == ENODATA || errno == ENOTSUP)) {
    if (remember && S_ISREG(st.st_mode)) remember_acl(st, *acl);
    return true;
  }
  if (n < 0) {
    *trouble = {AclTrouble::kFailed, errno};
    return false;
  }
  if (!acl->take(size_t(n))) {
    *trouble = {AclTrouble::kForm, 0};
    return false;
  }
  if (remember && S_ISREG(st.st_mode)) remember_acl(st, *acl);
  return true;
}

// The rights that the ACL `acl` gives the users its entry `e` stands for:
// but the owner's and the others', within its mask.
uint16_t acl_rights(const Acl& acl, const AclEntry& e) {
  if (e.tag == kAclOwner || e.tag == kAclOthers) return e.rights;
  for (size_t k = 0; k < acl.size(); ++k)
    if (acl[k].tag == kAclMask) return e.rights & acl[k].rights;
  return e.rights;
}

// This user's groups (its effective group and its supplementary groups),
// read when made, so that asking allocates nothing.
class Groups {
 public:
  Groups() {
    const int n = getgroups(0, nullptr);
    list_.resize(size_t(std::max(n, 0)));
    if (n <= 0 || getgroups(n, list_.data()) != n) list_.clear();
    list_.push_back(getegid());
  }
  bool has(gid_t gid) const { return std::find(list_.begin(), list_.end(), gid) != list_.end(); }

 private:
  std::vector<gid_t> list_;
};

// Whether the ACL `acl` of another user's object of `st` lets this user
// (of the groups `groups`) write it, as the kernel judges it: the user's
// own entry decides, else the entries of the user's groups (the owning
// group's and named ones: one that grants it is enough, and where some
// match and none grants, none), else the others' entry.
bool acl_lets_write(const Acl& acl, const struct stat& st, const Groups& groups) {
  const uid_t me = geteuid();
  for (size_t k = 0; k < acl.size(); ++k)
    if (acl[k].tag == kAclUser && acl[k].id == me) return acl_rights(acl, acl[k]) & kAclWrite;
  bool member = false;
  for (size_t k = 0; k < acl.size(); ++k) {
    const AclEntry e = acl[k];
    if ((e.tag == kAclOwningGroup && groups.has(st.st_gid)) || (e.tag == kAclGroup && groups.has(gid_t(e.id)))) {
      member = true;
      if (acl_rights(acl, e) & kAclWrite) return true;
    }
  }
  if (member) return false;
  for (size_t k = 0; k < acl.size(); ++k)
    if (acl[k].tag == kAclOthers) return acl[k].rights & kAclWrite;
  return false;
}

// Who may add, rename or remove entries of a folder besides this user and
// root: no one, some other user, or it cannot be judged.
enum class Writers { kNoOther, kOthers, kUnjudged };

// Who may write the folder open on `folder`: another user when its owner is
// another, or its mode lets others write it, or a group that may have
// another member (group_has_others), or its access ACL gives write to
// another user, such a group or everyone. An ACL that gives others only
// other rights (`setfacl -m u:www-data:x ~`) lets no one else write. When
// it cannot be judged, *why says what stops it.
Writers folder_writers(int folder, std::string* why) {
  struct stat st {};
  if (fstat(folder, &st) != 0) {
    *why = std::string("it cannot be looked at: ") + std::strerror(errno);
    return Writers::kUnjudged;
  }
  const uid_t me = geteuid();
  if (st.st_uid != me && st.st_uid != 0) return Writers::kOthers;  // its owner may, or may allow it
  if (st.st_mode & S_IWOTH) return Writers::kOthers;
  // The group's bits are the ACL's mask when it has one: no entry but the
  // owner's and the others' writes beyond them.
  if (!(st.st_mode & S_IWGRP)) return Writers::kNoOther;
  Acl acl;
  AclTrouble trouble;
  if (!read_access_acl(folder, st, &acl, &trouble, false)) {
    *why = "its access ACL cannot be read (" + trouble_words(trouble) + ")";
    return Writers::kUnjudged;
  }
  if (acl.empty()) return group_has_others(st.st_gid) ? Writers::kOthers : Writers::kNoOther;
  for (size_t k = 0; k < acl.size(); ++k) {
    const AclEntry e = acl[k];
    if (!(acl_rights(acl, e) & kAclWrite)) continue;
    if ((e.tag == kAclUser && e.id != me && e.id != 0) || e.tag == kAclOthers ||
        (e.tag == kAclOwningGroup && group_has_others(st.st_gid)) ||
        (e.tag == kAclGroup && group_has_others(gid_t(e.id))))
      return Writers::kOthers;
  }
  return Writers::kNoOther;
}

// The parts of `name` pushed on `todo`, the last deepest (todo.back() is
// the next part): empty parts are dropped, but a name that ends in a slash
// ends in an empty part (it names a folder).
void push_parts(const std::string& name, std::vector<std::string>* todo) {
  size_t end = name.size();
  for (bool last = true;; last = false) {
    const size_t slash = end == 0 ? std::string::npos : name.rfind('/', end - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start || (last && slash != std::string::npos)) todo->push_back(name.substr(start, end - start));
    if (slash == std::string::npos) return;
    end = slash;
  }
}

// `part` named in the folder named `at` ("" the working folder).
std::string joined(const std::string& at, const std::string& part) {
  return at.empty() ? part : at.back() == '/' ? at + part : at + "/" + part;
}

// The folder above the one named `at`, by its name.
std::string parent_of(const std::string& at) {
  const size_t slash = at.rfind('/');
  const std::string last = slash == std::string::npos ? at : at.substr(slash + 1);
  if (at.empty() || last == "..") return joined(at, "..");
  if (at == "/") return at;
  return slash == std::string::npos ? "" : slash == 0 ? "/" : at.substr(0, slash);
}

// A sticky folder of the user's or root's: only an entry's owner, the
// folder's and root may rename or remove an entry in it.
bool sticky_of_trusted(const struct stat& st) {
  return (st.st_mode & S_ISVTX) && (st.st_uid == geteuid() || st.st_uid == 0);
}

// Whether another user may have put or moved something on the way from the
// root to the folder open on `folder` (that folder included), so that what
// is found there need not be what the user put there: false when no one
// may; else true, with *above the folder above it where another may ("" the
// folder itself). Each folder on the way, by what its ".." holds (so also
// above the working folder), must be one no other user may write, or a
// sticky folder of the user's or root's between two such folders: another
// user may move an entry into a sticky folder, but a folder only when that
// user may write the folder itself. A folder of which that cannot be judged
// counts as one another may write, *unjudged saying why ("" else).
bool others_on_the_way(int folder, std::string* above, std::string* unjudged) {
  above->clear();
  unjudged->clear();
  std::string why;
  const Writers here = folder_writers(folder, &why);
  if (here != Writers::kNoOther) {
    if (here == Writers::kUnjudged) *unjudged = why;
    return true;
  }
  struct stat root {}, st {};
  Descriptor at(fcntl(folder, F_DUPFD_CLOEXEC, 0));
  bool below_private = true;  // the folder below is one no other user may write
  while (stat("/", &root) == 0 && at.get() >= 0 && fstat(at.get(), &st) == 0) {
    if (st.st_dev == root.st_dev && st.st_ino == root.st_ino) return false;
    Descriptor up(openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat up_st {};
    if (up.get() < 0 || fstat(up.get(), &up_st) != 0) break;
    if (up_st.st_dev == st.st_dev && up_st.st_ino == st.st_ino) return false;  // the top of its tree
    const Writers writers = folder_writers(up.get(), &why);
    const bool shared = writers != Writers::kNoOther;
    if (shared && !(below_private && sticky_of_trusted(up_st))) {
      *above = folder_name(up.get());
      if (above->empty()) *above = "a folder above it";  // (no name without /proc)
      if (writers == Writers::kUnjudged) *unjudged = why;
      break;
    }
    below_private = !shared;
    at.reset(up.release());
  }
  if (above->empty()) *above = "a folder above it that cannot be looked at";
  return true;
}

// The name that reaches `target`, the text of a link met in the folder
// named `at` ("" the working folder), from where the walk started: the text
// itself when absolute, else joined to `at`, the ".." it begins with taken
// against `at` (the walk names folders that are no links, so taking one
// away leads where ".." does).
std::string reached_by(std::string at, const std::string& target) {
  if (!target.empty() && target[0] == '/') return target;
  size_t start = 0;
  while (start < target.size()) {
    size_t end = target.find('/', start);
    if (end == std::string::npos) end = target.size();
    const std::string part = target.substr(start, end - start);
    if (part == "..")
      at = parent_of(at);
    else if (!part.empty() && part != ".")
      break;
    start = end + 1;
  }
  const std::string rest = start < target.size() ? target.substr(start) : "";
  const std::string name = joined(at, rest);
  return name.empty() ? "." : name;
}

// Why this user may not follow the link `link` met in the folder open on
// `folder` (named `where`), owned by `link_owner` and leading to `target`
// (by a name that reaches it from where the user is), or "" when it may.
// Who owns a link does not tell who put it where it is: in a folder other
// users may write, any of them may have renamed the user's own link into
// the output's name, or moved it into a sticky folder; in one above it,
// renamed the folders on the way. So a link is followed only where no
// other user could have placed or moved it or a folder on the way to it,
// and only when it is the user's own or root's; naming the file it leads
// to works as ever.
std::string file_at_end(const std::string& target);

std::string link_refusal(int folder, const std::string& where, const std::string& link, uid_t link_owner,
                         const std::string& target) {
  const uid_t me = geteuid();
  const std::string name_it = "; to write the file it leads to (" + shell_word(file_at_end(target)) +
                              "), name that file itself; nothing was written";
  if (link_owner != me && link_owner != 0)
    return "the link " + link + " belongs to " + user_words(link_owner) + ", not to " + user_words(me) +
           ": such a link is followed only when it is the user's own or root's" + name_it;
  std::string above, unjudged;
  if (!others_on_the_way(folder, &above, &unjudged)) return "";
  const std::string may =
      unjudged.empty() ? "where another user may" : "where it cannot be judged whether another user may";
  const std::string as = unjudged.empty() ? "" : ", as " + unjudged;
  return "the link " + link + " stands in " + where +
         (above.empty() ? ", " + may + " have put or moved it" + as
                        : ", below " + above + ", " + may + " have moved a folder on the way to it" + as) +
         ": a link is followed only where no other user may write its folder, nor a folder above it but a sticky "
         "one of the user's or root's" +
         name_it;
}

// Where an output's name leads, walked one part at a time from the root or
// the working folder by descriptor: each folder is opened without following
// a link, and a link met (in any part) is read by its own descriptor and
// its target walked in its place; with the link rule, a link link_refusal
// refuses ends the walk. What is reached: the folder that holds the last
// part (`folder`, an O_PATH descriptor) and that part's name (`base`), or
// the process's descriptor the name stands for (/proc/PID/fd/N of this
// process, by any name: `descriptor`).
class Walk {
 public:
  Walk(const std::string& name, bool link_rule) : rule_(link_rule) {
    push_parts(name, &todo_);
    at_ = !name.empty() && name[0] == '/' ? "/" : "";
  }

  // Walks the name; false (errno set) when it leads nowhere: a part missing
  // (but the last, which need not exist), not a folder, a chain of more
  // than 40 links (ELOOP), a name that ends in a folder (EISDIR), and
  // (errno EACCES, *refused saying why) a link the rule refuses or another
  // process's descriptor.
  bool run(std::string* refused);

  Descriptor folder;
  std::string base;
  int descriptor = -1;
  bool exists = false;   // base is there (not followed when a link: it is none)
  struct stat found {};  // its stat, when it exists
  int links = 0;         // the links followed
  // The name reached, by its parts: the folder's and the base's once
  // walked, else where the walk stopped and the parts left.
  std::string name() const;
  // The folder reached (or where the walk stopped), by its name.
  std::string folder_said() const { return at_.empty() ? "." : at_; }
  // The folder that holds the last part of the name as given, and whether
  // that part is a link.
  struct stat given_folder {};
  bool given_is_link = false;

 private:
  bool enter(const std::string& part, int fd);
  bool rule_;
  std::vector<std::string> todo_;
  std::string at_;  // the folder's name (as walked)
  bool given_seen_ = false;
};

std::string Walk::name() const {
  std::string name = at_;
  for (size_t i = todo_.size(); i-- > 0;) name = joined(name, todo_[i]);
  return todo_.empty() && !base.empty() ? joined(at_, base) : name;
}

bool Walk::run(std::string* refused) {
  folder.reset(open(at_.empty() ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return false;
  // (Each step ends the walk or leaves a part: a link's target has one.)
  while (!todo_.empty()) {
    const std::string part = todo_.back();
    const bool last = todo_.size() == 1;
    if (part.empty() || part == "." || part == "..") {
      if (last) {
        errno = EISDIR;
        return false;
      }
      if (part == ".." && !enter("..", openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC))) return false;
      todo_.pop_back();
      continue;
    }
    // The last part in a process's descriptor folder is a descriptor: this
    // process's is written through, another's refused (never followed: its
    // link is no name but the object the other process has open).
    std::vector<std::string> ids;
    if (last && is_descriptor_number(part) && descriptor_folder_ids(folder_name(folder.get()), &ids)) {
      const auto other = std::find_if_not(ids.begin(), ids.end(), is_own_thread);
      if (other == ids.end()) {
        descriptor = std::stoi(part);
        todo_.pop_back();
        base = part;
        return true;
      }
      if (rule_) {
        *refused = joined(at_, part) + " names a descriptor of process " + *other +
                   ", not of this one: an output is written only through the process's own descriptors; " +
                   "nothing was written";
        errno = EACCES;
        return false;
      }
    }
    Descriptor object(openat(folder.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (object.get() < 0 && (!last || errno != ENOENT)) return false;
    struct stat st {};
    if (object.get() >= 0 && fstat(object.get(), &st) != 0) return false;
    const bool link = object.get() >= 0 && S_ISLNK(st.st_mode);
    if (last && !given_seen_) {
      given_seen_ = true;
      given_is_link = link;
      if (fstat(folder.get(), &given_folder) != 0) return false;
    }
    if (link) {
      if (++links > 40) {
        errno = ELOOP;
        return false;
      }
      char target[PATH_MAX];
      const ssize_t n = readlinkat(object.get(), "", target, sizeof target);
      if (n < 0) return false;
      if (n == 0 || size_t(n) >= sizeof target) {
        errno = n == 0 ? ENOENT : ENAMETOOLONG;
        return false;
      }
      const std::string leads_to(target, size_t(n));
      const std::string where = at_.empty() ? "." : at_;
      if (rule_) {
        // A link that is a folder of the name leads to the file the rest of
        // the name names in that folder.
        std::string leads = reached_by(at_, leads_to);
        for (size_t i = todo_.size() - 1; i-- > 0;) leads = joined(leads, todo_[i]);
        *refused = link_refusal(folder.get(), where, joined(at_, part), st.st_uid, leads);
        if (!refused->empty()) {
          errno = EACCES;
          return false;
        }
      }
      todo_.pop_back();
      if (target[0] == '/') {
        folder.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0) return false;
        at_ = "/";
      }
      push_parts(leads_to, &todo_);
      continue;
    }
    if (last) {
      todo_.pop_back();
      base = part;
      exists = object.get() >= 0;
      found = st;
      return true;
    }
    if (!S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return false;
    }
    if (!enter(part, object.release())) return false;
    todo_.pop_back();
  }
  errno = ENOENT;  // (an empty name)
  return false;
}

// The folder `part` of the current one, open on `fd`, made the current one.
bool Walk::enter(const std::string& part, int fd) {
  if (fd < 0) return false;
  folder.reset(fd);
  at_ = part == ".." ? parent_of(at_) : joined(at_, part);
  return true;
}

// Why an output written where it is was refused when what its name holds
// at the open is not the object checked: another user's link in the link
// rule's words, else what happened.
std::string swapped_refusal(int folder, const std::string& base, const std::string& path) {
  struct stat st {};
  char target[PATH_MAX];
  const ssize_t n = readlinkat(folder, base.c_str(), target, sizeof target);
  if (n > 0 && size_t(n) < sizeof target && fstatat(folder, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    // (Its target named from the folder's whole name, which holds no link.)
    const std::string at = folder_name(folder);
    std::string rule = link_refusal(folder, folder_of(path), path, st.st_uid,
                                    at.empty() ? std::string(target, size_t(n))
                                               : reached_by(at, std::string(target, size_t(n))));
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

// The file that `target` names at the end of its links, by a name that
// holds none (a link leading to another link is advised as the file the
// last one leads to); `target` itself where the links lead nowhere.
std::string file_at_end(const std::string& target) {
  Walk walk(target, false);
  return walk.run(nullptr) && walk.descriptor < 0 && walk.links > 0 ? walk.name() : target;
}

// The name a file that does not exist yet will have: its links followed,
// its folder resolved (or, when missing, its name normalised).
std::string name_to_be(const std::string& path) {
  Walk walk(path, false);
  if (walk.run(nullptr)) {
    const std::string folder = folder_name(walk.folder.get());
    if (!folder.empty()) return joined(folder, walk.base);
  }
  return lexically_normal(walk.name());
}

// The temporaries of output `base` are named prefix + six letters or
// digits drawn at random; the prefix holds at most the first 200 bytes of
// the name, so that a long name still leaves room (a name's bytes are cut
// only at the start of a UTF-8 character). Two outputs may so share a
// prefix: a run's own folder (PrivateFolder) holds the file it moved out of
// the output's name under that whole name.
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

// A name for a temporary: `prefix` and kUnique letters or digits drawn at
// random (from a counter, the process and the clock where the kernel gives
// no random bytes).
std::string unique_name(const std::string& prefix) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint8_t random[kUnique];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != ssize_t(sizeof random)) {
    static std::atomic<uint64_t> counter{0};
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = (uint64_t(getpid()) << 40) ^ uint64_t(now.tv_nsec) ^ (++counter * 0x9E3779B97F4A7C15u);
    for (uint8_t& byte : random) {
      mix = (mix ^ (mix >> 31)) * 0xBF58476D1CE4E5B9u;
      byte = uint8_t(mix >> 56);
    }
  }
  std::string name = prefix;
  for (const uint8_t byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
  return name;
}

void write_text(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= size_t(w);
  }
}

// Renames `from` in the folder open on `from_dir` to `to` in `to_dir`,
// never over a file there (false, errno EEXIST).
bool move_no_replace(int from_dir, const char* from, int to_dir, const char* to) {
  if (renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // A file system without the flag: checked first.
  struct stat st {};
  if (fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return renameat(from_dir, from, to_dir, to) == 0;
}

extern "C" void on_signal(int sig) {
  g_interrupted.store(true);
  remove_pending_temporaries();
  const int line = g_line_fd.load();
  if (line >= 0) write_text(line, "\r\033[K", 4);
  // A reader that left the pipe (`| head`) ended the run by its choice:
  // nothing to say, as any filter says nothing.
  if (sig != SIGPIPE) {
    const char* message = g_messages[g_message.load() & 1];
    write_text(STDERR_FILENO, message, strnlen(message, kMessageSize));
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void remove_pending_temporaries() {
  for (int i = 0; i < kSlots; ++i)
    if (g_in_use[i] && still_named(g_folders[i], g_temporaries[i], g_files[i]))
      unlinkat(g_folders[i], g_temporaries[i], 0);
}

void remove_temporaries_on_signals() {
  // A file larger than the file size limit (ulimit -f) would end the
  // process by SIGXFSZ, its temporaries left; ignored, the write fails
  // (EFBIG), which the run says with what to do.
  signal(SIGXFSZ, SIG_IGN);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    // A pipe's end ignored by whoever started vghost stays ignored: a write
    // to it then fails, and its output with it.
    struct sigaction was {};
    if (sig == SIGPIPE && sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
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

bool others_may_write(int folder) {
  std::string why;
  return folder_writers(folder, &why) != Writers::kNoOther;
}

bool link_may_be_followed(int folder, uid_t link_owner) {
  const uid_t me = geteuid();
  std::string above, unjudged;
  return (link_owner == me || link_owner == 0) && !others_on_the_way(folder, &above, &unjudged);
}

// What a judgement needs made before it: the user's groups and room for an
// ACL, so that the judgement itself allocates nothing (it runs between the
// exchange of an output's names and the exchange back, where nothing may
// fail).
struct JudgeRoom {
  Acl acl;
  Groups groups;
};

namespace {

// Whether this user may replace a file, judged without words: a plain file
// it may write (kMay), one it may not (kMayNot), one of which that cannot
// be judged (kUnjudged: its ACL unread, `trouble` says why), something
// other than a plain file (kNotPlain), or nothing that can be looked at
// (kUnseen, `error` says why). Its status in `st`.
struct Verdict {
  enum Kind { kMay, kMayNot, kUnjudged, kNotPlain, kUnseen } kind = kMay;
  struct stat st {};
  AclTrouble trouble;
  int error = 0;
};

// Whether this user may replace the plain file open on `file` (of `st`):
// owner, mode and right all of that one file. Judged as the user, as
// open(2) judges a shell redirect (root may write any): asked of the kernel
// by the descriptor's name where /proc gives one, else by the file's owner,
// group and mode and its access ACL, read through a descriptor, against the
// user's ids and groups. A file of which that cannot be judged (its ACL
// unread) is refused. Allocates nothing but what `remember` asks
// (read_access_acl).
Verdict judge_file(int file, const struct stat& st, JudgeRoom* room, bool remember) {
  Verdict v;
  v.st = st;
  const uid_t me = geteuid();
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", file);
  const bool asked = faccessat(AT_FDCWD, self, W_OK, AT_EACCESS) == 0;
  const bool answered = asked || errno == EACCES || errno == EPERM;
  bool may = asked || (!answered && (me == 0 || (st.st_uid == me && (st.st_mode & S_IWUSR))));
  // Another user's file: its group's or the others' bits, which its ACL,
  // if any, gives or takes for this user.
  if (!answered && !may && st.st_uid != me && (st.st_mode & (S_IWGRP | S_IWOTH))) {
    if (!read_access_acl(file, st, &room->acl, &v.trouble, remember)) {
      v.kind = Verdict::kUnjudged;
      return v;
    }
    may = room->acl.empty() ? (st.st_mode & (room->groups.has(st.st_gid) ? S_IWGRP : S_IWOTH)) != 0
                            : acl_lets_write(room->acl, st, room->groups);
  }
  v.kind = may ? Verdict::kMay : Verdict::kMayNot;
  return v;
}

// Whether the object open on `object` (O_PATH), which the rename of an
// output is to replace, may be replaced: only a plain file the user may
// write. Anything else was put under the name after the output was opened
// (a link, a pipe, a folder): the output replaces it no more than it would
// have at the open. Allocates nothing.
Verdict judge_replaced(int object, JudgeRoom* room) {
  Verdict v;
  if (fstat(object, &v.st) != 0) {
    v.kind = Verdict::kUnseen;
    v.error = errno;
    return v;
  }
  if (!S_ISREG(v.st.st_mode)) {
    v.kind = Verdict::kNotPlain;
    return v;
  }
  return judge_file(object, v.st, room, false);
}

// Why the verdict `v` on the file said as `said` refuses it (the file's
// owner, mode and the right judged, what could not be judged, or what
// stands there instead), with what to do; "" for kMay. The words end with
// `tail` ("" for "nothing was written").
std::string verdict_words(const Verdict& v, const std::string& said, const std::string& tail = "") {
  const uid_t me = geteuid();
  const struct stat& st = v.st;
  const std::string nothing = "; " + (tail.empty() ? std::string("nothing was written") : tail);
  switch (v.kind) {
    case Verdict::kMay: return "";
    case Verdict::kUnseen: return said + " cannot be looked at (" + std::strerror(v.error) + ")" + nothing;
    case Verdict::kNotPlain:
      return said + " holds " + in_place_kind(st) + " put there after the output was opened: an output replaces " +
             "only a plain file the user may write" + nothing;
    default: break;
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
  const std::string of = said + " is a file of " + user_words(st.st_uid) + ", mode " + mode;
  const std::string rule = "an output replaces only a file the user may write, as a shell redirect would";
  if (v.kind == Verdict::kUnjudged)
    return of + ", whose access ACL, if any, cannot be read (" + trouble_words(v.trouble) + "): whether " +
           user_words(me) + " may write it cannot be judged, and " + rule + nothing;
  // The user's own file: the user may make it writable, if that is meant.
  if (st.st_uid == me)
    return of + ", which " + user_words(me) + " may not write: " + rule + "; to replace it, make it writable first " +
           "(chmod u+w " + shell_word(said) + "), or name another file" + nothing;
  return of + ", which " + user_words(me) + " may not write: " + rule + nothing;
}

// Why this user may not replace the plain file open on `file` (of `st`),
// said as `said`, or "" when it may (judge_file, in words).
std::string file_refusal(int file, const struct stat& st, const std::string& said) {
  JudgeRoom room;
  return verdict_words(judge_file(file, st, &room, true), said);
}

}  // namespace

namespace {

// Why another user's entry of `st` (said as `said`) in the folder open on
// `folder` may not be replaced by this user, or "" when it may: in a
// sticky folder only the entry's owner, the folder's and root may rename
// another entry over it or remove it. Its words say what it is (one other
// than a plain file was put there after the output was opened, which
// refuses all else), whose, and where.
std::string sticky_refusal(int folder, const struct stat& st, const std::string& said) {
  struct stat dir {};
  const uid_t me = geteuid();
  if (fstat(folder, &dir) != 0 || !(dir.st_mode & S_ISVTX) || me == 0 || st.st_uid == me || dir.st_uid == me)
    return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", unsigned(dir.st_mode & 07777));
  const bool plain = S_ISREG(st.st_mode);
  const std::string kind = plain ? "a file" : in_place_kind(st);
  return said + " is " + kind + " of " + user_words(st.st_uid) +
         (plain ? "" : ", put there after the output was opened,") + " in the sticky folder " + folder_of(said) +
         " (of " + user_words(dir.st_uid) + ", mode " + mode + "), where only the " + kind.substr(2) +
         "'s owner, the folder's owner or root may replace it; name another file; nothing was written";
}

// Why this user may not replace, nor remove, the plain file open on `file`
// (of `st`) in the folder open on `folder`, said as `said`, or "" when it
// may: file_refusal's judgement, and sticky_refusal's.
std::string removal_refusal(int folder, int file, const struct stat& st, const std::string& said) {
  const std::string refusal = file_refusal(file, st, said);
  return refusal.empty() ? sticky_refusal(folder, st, said) : refusal;
}

// A descriptor that reads the plain file `name` in the folder open on
// `folder`, when it is still the object of `st` (-1 else).
int open_for_reading(int folder, const char* name, const struct stat& st) {
  const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat held {};
  if (fd >= 0 && fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// A descriptor that reads the plain file `name` in the folder open on
// `folder` or, where the user may not read it, one that writes it (for its
// lock: nothing is written), when it is still the object of `st`; -1 else,
// *error the errno of the open that failed (0: the name holds another
// object now).
int open_for_locking(int folder, const char* name, const struct stat& st, int* error) {
  int fd = -1;
  for (const int access : {O_RDONLY, O_WRONLY}) {
    fd = openat(folder, name, access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    *error = errno;
    if (fd >= 0 || (errno != EACCES && errno != EPERM)) break;
  }
  struct stat held {};
  if (fd >= 0 && fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino) return fd;
  if (fd >= 0) {
    close(fd);
    *error = 0;  // (another object under the name now)
  }
  return -1;
}

}  // namespace

std::string replace_refusal(int folder, const std::string& name, const std::string& said) {
  Descriptor object(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (object.get() < 0 && errno == ENOENT) return "";
  if (object.get() < 0 || fstat(object.get(), &st) != 0)
    return said + " cannot be looked at (" + std::strerror(errno) + "); nothing was written";
  if (!S_ISREG(st.st_mode)) return sticky_refusal(folder, st, said);
  // Its ACL read through a descriptor open for reading, where the user may
  // read it (else through the O_PATH one, as file_refusal can).
  const Descriptor readable(open_for_reading(folder, name.c_str(), st));
  return removal_refusal(folder, readable.get() >= 0 ? readable.get() : object.get(), st, said);
}

StaleLeft remove_stale_temporaries(int folder, const std::string& base, const std::string& said) {
  StaleLeft left;
  const std::string prefix = temporary_prefix(base);
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
  if (!d) {
    if (listing >= 0) close(listing);
    return left;
  }
  const int dfd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    if (!is_temporary_of(e->d_name, prefix)) continue;
    const std::string name = joined(said, e->d_name);
    const Descriptor object(openat(dfd, e->d_name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (object.get() < 0 || fstat(object.get(), &st) != 0) continue;  // (gone meanwhile)
    std::string what;
    if (S_ISREG(st.st_mode)) {
      // A living run holds the lock of its temporary; a file that can be
      // locked is no living run's, and goes when the user may replace it.
      // The lock is tested through a descriptor that reads the file, or
      // one that writes it where the user may not read it (a temporary of
      // mode 0200, as umask 0444 makes it): the user may write every file
      // it may replace. One whose lock cannot be tested so is left.
      int error = 0;
      const Descriptor file(open_for_locking(dfd, e->d_name, st, &error));
      // (Held by a living run; or gone, or another object, meanwhile.)
      if (file.get() >= 0 ? flock(file.get(), LOCK_EX | LOCK_NB) != 0 : error == 0 || error == ENOENT) continue;
      const std::string refusal = removal_refusal(dfd, file.get() >= 0 ? file.get() : object.get(), st, name);
      if (refusal.empty() && file.get() >= 0 && still_named(dfd, e->d_name, object.get()) &&
          unlinkat(dfd, e->d_name, 0) == 0) {
        ++left.removed;
        continue;
      }
      if (refusal.empty() && file.get() >= 0) continue;  // (gone, or renamed, meanwhile)
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
      what = "it is a file of " + user_words(st.st_uid) + ", mode " + mode + ", which " + user_words(geteuid()) +
             (refusal.empty() ? " cannot open to test its lock (" + std::string(std::strerror(error)) +
                                    "), so a run may still be writing it"
                              : " may not replace");
    } else if (S_ISDIR(st.st_mode)) {
      what = std::string("it is a folder (a run of an earlier version, killed, may have left a file in it: ") +
             "earlier, replaced, or one named as the output; or another user renamed a folder there)";
    } else {
      what = std::string("it is ") + in_place_kind(st);
    }
    left.left.push_back(name + " has the name of a temporary of " + joined(said, base) + ", but " + what +
                        ": it is left as it is; look at it, then remove it or rename it");
  }
  closedir(d);
  return left;
}

std::string no_room_words(const std::string& where, int error, const std::string& elsewhere) {
  const std::string said = std::strerror(error);
  if (error == ENOSPC)
    return said + ": the disk that holds " + where + " is full; free space on that disk, or " + elsewhere +
           ", and run again";
  if (error == EDQUOT)
    return said + ": the user's quota on the disk that holds " + where + " is used up; free space of the user's " +
           "on that disk, or " + elsewhere + ", and run again";
  if (error == EFBIG) {
    // The process's own limit when it has one (the file system's largest
    // file is far beyond it), else the file system's.
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      return said + ": the file would be larger than the process may make one, " +
             std::to_string(uint64_t(limit.rlim_cur)) + " bytes (its file size limit, ulimit -f); raise that " +
             "limit (ulimit -f unlimited), and run again";
    return said + ": the file would be larger than the file system that holds " + where + " takes; " + elsewhere +
           ", and run again";
  }
  return "";
}

std::string no_file_words(const std::string& name, int error) {
  const std::string said = error ? std::strerror(error) : "write error";
  // No room for the file: the disk, not the name; or the device it is
  // written to where it is (/dev/full) takes no more.
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
    const bool through = descriptor_named(name) >= 0;
    struct stat st {};
    if (!through && stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
      return said + ": " + name + " is " + in_place_kind(st) + " that takes no more; name an output on a disk with " +
             "room, and run again";
    return no_room_words(through ? "the file written through " + name : "the folder " + folder_of(name), error,
                         "name an output on another disk");
  }
  if (error == EISDIR)
    return said + ": " + name + " is a folder, and an output is written only as a file; name a file, in that " +
           "folder or another";
  // No file to be had for the process: nothing the name holds or lacks.
  if (error == EMFILE || error == ENFILE) return descriptors_words(error);
  if (error == ENAMETOOLONG) {
    // A part of the name longer than a file system takes.
    std::vector<std::string> parts;
    push_parts(name, &parts);
    const auto longest = std::max_element(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
      return a.size() < b.size();
    });
    if (longest != parts.end() && longest->size() > NAME_MAX)
      return said + ": a part of the name is " + std::to_string(longest->size()) + " bytes long, and a file " +
             "system takes at most " + std::to_string(NAME_MAX) + " bytes for one; shorten that part of the name";
  }
  if (error == ENOENT) {
    // The output itself need not be there: its folder is not, said as the
    // name gives it (not when a link of the name leads to a missing one).
    const std::string folder = folder_of(name);
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 && errno == ENOENT)
      return said + ": the folder " + folder + " is not there; make it, or name a file in a folder that is";
  }
  if (error == EACCES || error == EPERM) {
    // The folder the name leads to, in which no file can be made, or the one
    // on the way that cannot be passed (where the walk stops).
    Walk walk(name, false);
    (void)walk.run(nullptr);
    struct stat st {};
    if (walk.folder.get() >= 0 && fstat(walk.folder.get(), &st) == 0) {
      const std::string self = "/proc/self/fd/" + std::to_string(walk.folder.get());
      const bool passes = faccessat(AT_FDCWD, self.c_str(), X_OK, AT_EACCESS) == 0;
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
      return said + ": " + user_words(geteuid()) + " may not " + (passes ? "make a file in" : "pass through") +
             " the folder " + walk.folder_said() + " (of " + user_words(st.st_uid) + ", mode " + mode +
             "); name a file in a folder the user may " + (passes ? "write" : "reach and write");
    }
  }
  return said;
}

std::string same_files_refusal(const std::vector<NamedFile>& named, const std::string& opened,
                               const std::string& nothing_done) {
  // Two outputs through one descriptor.
  for (size_t a = 1; a < named.size(); ++a) {
    const int stream = descriptor_named(named[a].name);
    for (size_t b = a + 1; stream >= 0 && b < named.size(); ++b)
      if (descriptor_named(named[b].name) == stream)
        return named[a].what + " " + named[a].name + " and " + named[b].what + " " + named[b].name +
               " both write " + (stream == STDOUT_FILENO ? "standard output" : "descriptor " + std::to_string(stream)) +
               ": one stream holding two outputs reads as neither; name a file for one of them; " + nothing_done;
  }
  for (size_t a = 0; a < named.size(); ++a)
    for (size_t b = a + 1; b < named.size(); ++b) {
      const bool same = same_file(named[a].name, named[b].name);
      const bool opens = !same && a == 0 && !opened.empty() && same_file(opened, named[b].name);
      if (same || opens)
        return named[b].what + " " + named[b].name + " is the same file as " + named[a].what + " " + named[a].name +
               (opens ? " (the import opens " + opened + ")" : "") + ": " + nothing_done;
    }
  return "";
}

bool drawing_name(const std::string& name) {
  const size_t n = std::strlen(kDrawingExtension);
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, kDrawingExtension) == 0;
}

std::string drawing_refusal(const std::vector<NamedFile>& outputs, int32_t (*marks)(const uint8_t*, int32_t),
                            bool (*own)(int fd), const std::string& program) {
  for (const NamedFile& named : outputs) {
    const PendingOutput* out = named.output;
    int error = 0;
    const int fd = out ? out->open_replaced(&error) : -1;
    if (fd < 0 && error == 0) continue;  // nothing replaced or written into
    const std::string said = named.what + " " + out->path();
    const std::string as_named = out->target() == out->path() ? "" : " (" + out->target() + ")";
    const std::string never = ": " + program + " never writes an output over a drawing; nothing was written";
    bool by_name = drawing_name(out->path()) || drawing_name(out->target());
    uint8_t head[420];
    ssize_t n = -1;
    if (fd >= 0) {
      do n = pread(fd, head, sizeof head, 0);
      while (n < 0 && errno == EINTR);
      if (n < 0) error = errno;
      by_name = by_name || drawing_name(folder_name(fd));
    }
    const bool drawing =
        !error && (by_name || (marks && n > 0 && marks(head, int32_t(n)) == 1)) && !(own && own(fd));
    if (fd >= 0) close(fd);
    if (error && !by_name) {
      // What the user can do: make the user's own file readable; any file
      // may be left alone by naming another output.
      struct stat st {};
      const bool users = stat(out->target().c_str(), &st) == 0 && st.st_uid == geteuid();
      return said + as_named + " cannot be read (" + std::strerror(error) +
             "): nothing shows that it is no drafting file" + never +
             (users ? ". Make it readable, or name another output." : ". Name another output.");
    }
    if (error || drawing) return said + " is a drafting file" + as_named + never;
  }
  return "";
}

std::string input_refusal(const std::vector<NamedFile>& outputs,
                          bool (*member)(void* context, int32_t i, std::string* name, dev_t* dev, ino_t* ino),
                          void* context) {
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  for (int32_t i = 0; member(context, i, &name, &dev, &ino); ++i)
    for (const NamedFile& out : outputs)
      if (out.output && (((dev != 0 || ino != 0) && out.output->writes_over(dev, ino)) || out.output->makes(name)))
        return out.what + " " + out.output->path() + " is the same file as the overlay member " + name;
  return "";
}

int descriptor_named(const std::string& path) {
  if (path == kStandardOutput) return STDOUT_FILENO;
  // The name walked as an output's is, its links followed: it ends in a
  // descriptor folder of this process by whichever name (its own
  // /proc/PID/fd, a thread's, /dev/fd, /dev/stdout's link), which the walk
  // knows by the name the kernel gives the folder reached.
  Walk walk(path, false);
  return walk.run(nullptr) ? walk.descriptor : -1;
}

void set_before_in_place_open(void (*hook)(const std::string& name)) { g_before_in_place_open = hook; }

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const auto found = [](const std::string& name, struct stat* st) {
    return (name == kStandardOutput ? fstat(STDOUT_FILENO, st) : stat(name.c_str(), st)) == 0;
  };
  const bool a_exists = found(a, &sa), b_exists = found(b, &sb);
  if (a_exists != b_exists) return false;
  if (!a_exists) return name_to_be(a) == name_to_be(b);
  // A device, a pipe or a socket is written where it is, and may be
  // written twice (--dump /dev/null --svg /dev/null).
  const bool in_place = S_ISCHR(sa.st_mode) || S_ISBLK(sa.st_mode) || S_ISFIFO(sa.st_mode) || S_ISSOCK(sa.st_mode);
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !in_place;
}

PendingOutput::PendingOutput(std::string path, bool files_only)
    : given_(path), path_(std::move(path)), files_only_(files_only) {}

PendingOutput::~PendingOutput() {
  abandon();
  if (folder_ >= 0) close(folder_);
}

bool PendingOutput::open_temporary() {
  const std::string prefix = temporary_prefix(base_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = unique_name(prefix);
    int fd, saved;
    {
      // Signals blocked while the name is made and listed: a signal then finds it listed.
      SignalsBlocked blocked;
      fd = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      saved = errno;
      if (fd >= 0) {
        temp_ = std::move(name);  // no copy that could throw with the file made and not yet named
        slot_ = take_slot(folder_, temp_, fd);
      }
    }
    if (fd < 0 && saved == EEXIST) continue;  // (another's name drawn)
    if (fd < 0) {
      errno = saved;
      return false;
    }
    // Locked, then checked to be still under its name: another run that
    // took the lock first (between the create and the lock) took it for a
    // dead process's and removed it.
    // (On a file system without locks the other runs cannot take it either.)
    (void)flock(fd, LOCK_EX);
    if (still_named(folder_, temp_.c_str(), fd)) {
      lock_fd_ = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (slot_ >= 0 && lock_fd_ >= 0) g_files[slot_] = lock_fd_;  // (the one that outlives the stream)
      file_ = lock_fd_ >= 0 ? fdopen(fd, "w") : nullptr;
      struct stat made {};
      if (file_ && fstat(fd, &made) == 0) {
        written_dev_ = made.st_dev;
        written_ino_ = made.st_ino;
      }
      if (file_) return true;
      // (No descriptor for the lock, or no stream: the temporary goes by
      // the one it was made with, which abandon() may not have.)
      saved = errno;
      {
        SignalsBlocked blocked;
        if (still_named(folder_, temp_.c_str(), fd)) unlinkat(folder_, temp_.c_str(), 0);
        free_slot(slot_);
        slot_ = -1;
      }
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

// What was checked (`checked`, found at the name by its own descriptor) is
// opened by the name without following a link and without making a file,
// and written only when the descriptor holds that very object and it is
// the user's own or root's: a link (ELOOP here) or a file swapped in after
// the check gets nothing, and another user's object is not even opened (a
// pipe's reader would see the open, a device may act on it). A pipe is
// opened as a shell redirect opens it, waiting for its reader (which may
// start after this process); a device without waiting.
std::FILE* PendingOutput::open_in_place(const struct stat& checked) {
  if (!(refusal_ = in_place_refusal(checked, path_)).empty()) {
    errno = EACCES;
    return nullptr;
  }
  if (g_before_in_place_open) g_before_in_place_open(path_);
  const int wait = S_ISFIFO(checked.st_mode) ? 0 : O_NONBLOCK;
  int fd;
  do fd = openat(folder_, base_.c_str(), O_WRONLY | wait | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  struct stat held {};
  const bool same = fd >= 0 && fstat(fd, &held) == 0 && held.st_dev == checked.st_dev &&
                    held.st_ino == checked.st_ino;
  if (!same) {
    const int e = errno;
    if (fd >= 0) close(fd);
    if (fd >= 0 || e == ELOOP) {
      refusal_ = swapped_refusal(folder_, base_, path_);
      errno = EACCES;
    } else {
      errno = e;
    }
    return nullptr;
  }
  // Judged again on what the descriptor holds; then its writes wait for a
  // full pipe's reader, as any writer's do.
  int flags = -1;
  if (!(refusal_ = in_place_refusal(held, path_)).empty() || (flags = fcntl(fd, F_GETFL)) < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int e = refusal_.empty() ? errno : EACCES;
    close(fd);
    errno = e;
    return nullptr;
  }
  return adopt(fd);
}

std::FILE* PendingOutput::open() {
  if (!room_) room_ = std::make_unique<JudgeRoom>();  // (before anything is made: it may throw)
  std::FILE* f = open_output();
  if (!f) {
    const int e = errno;
    vgw_note_errno_fault(e, ("open " + given_).c_str());  // (open files, memory, disk space)
    errno = e;
  }
  return f;
}

std::FILE* PendingOutput::open_output() {
  if (given_ == kStandardOutput) {
    through_ = STDOUT_FILENO;
    return open_descriptor(through_);
  }
  // A link is followed: the file it names is replaced (or made), the link
  // stays; not another user's link.
  Walk walk(given_, true);
  if (!walk.run(&refusal_)) return nullptr;
  if (files_only_ && (walk.descriptor >= 0 || (walk.exists && !S_ISREG(walk.found.st_mode)))) {
    no_file_ = true;
    refusal_ = given_ + " is no plain file: this output is written only as a file of its own; nothing was written";
    errno = EACCES;
    return nullptr;
  }
  if (walk.descriptor >= 0) {
    through_ = walk.descriptor;
    return open_descriptor(through_);
  }
  path_ = walk.links > 0 ? walk.name() : given_;
  if (folder_ >= 0) close(folder_);
  folder_ = walk.folder.release();
  base_ = walk.base;
  given_dev_ = walk.given_folder.st_dev;
  given_ino_ = walk.given_folder.st_ino;
  given_is_link_ = walk.given_is_link;
  const struct stat& st = walk.found;
  // Something that is not a plain file (a terminal, a pipe, /dev/null) is
  // written as it is: it cannot be replaced.
  if (walk.exists && !S_ISREG(st.st_mode)) return open_in_place(st);
  // What a killed run left beside the output: its temporaries go, and
  // anything else of their names is said.
  const size_t slash = path_.find_last_of('/');
  const std::string said = slash == std::string::npos ? "" : slash == 0 ? "/" : path_.substr(0, slash);
  for (const std::string& left : remove_stale_temporaries(folder_, base_, said).left)
    notice_ += (notice_.empty() ? "" : "; ") + left;
  if (walk.exists && !(refusal_ = replace_refusal(folder_, base_, path_)).empty()) {
    errno = EACCES;
    return nullptr;
  }
  if (!open_temporary()) return nullptr;
  // The permissions the file gets when renamed: those of the user's own
  // file it replaces, or those a new file of the name would get. Another
  // user's file gives no more than that (its bits within a new file's, no
  // group of its choosing): its owner, who put it under the name in a
  // folder both may write, would otherwise choose who reads the output.
  // The temporary stays the owner's alone (0600) while it is written.
  const mode_t mask = umask(0);
  umask(mask);
  mode_ = 0666 & ~mask;
  keep_group_ = walk.exists && st.st_uid == geteuid();
  if (keep_group_) {
    mode_ = st.st_mode & 0777;
    gid_ = st.st_gid;
  } else if (walk.exists) {
    mode_ &= st.st_mode;
  }
  return file_;
}

std::string PendingOutput::why_not_opened(int error) const {
  return refusal_.empty() ? no_file_words(given_, error) : refusal_;
}

bool PendingOutput::writes_over(dev_t dev, ino_t ino) const {
  struct stat st {};
  const bool found = temp_.empty() ? file_ && fstat(fileno(file_), &st) == 0
                                    : fstatat(folder_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  return found && S_ISREG(st.st_mode) && st.st_dev == dev && st.st_ino == ino;
}

int PendingOutput::open_replaced(int* error) const {
  // Written as it is: its file opened again through the descriptor, only
  // when it is a plain file (a pipe would get a reader). Else the file under
  // its name in the folder reached, not followed (the rename would replace
  // a link, not what it names).
  *error = 0;
  struct stat held {};
  const bool plain = temp_.empty() && file_ && fstat(fileno(file_), &held) == 0 && S_ISREG(held.st_mode);
  constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = !temp_.empty() ? openat(folder_, base_.c_str(), kRead | O_NOFOLLOW)
                 : plain        ? ::open(("/proc/self/fd/" + std::to_string(fileno(file_))).c_str(), kRead)
                                : -1;
  const int e = errno;
  struct stat st {};
  if (fd >= 0) {
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    close(fd);
    return -1;
  }
  // Not opened: a plain file that is there all the same cannot be read.
  if (plain || (!temp_.empty() && fstatat(folder_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode)))
    *error = e ? e : EIO;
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
  // The name as given in the folder of its last part, and the name reached
  // in the folder reached.
  struct stat member_folder {}, reached {};
  if (stat(folder_of(missing).c_str(), &member_folder) != 0 || fstat(folder_, &reached) != 0) return false;
  const auto same = [&](dev_t dev, ino_t ino, const std::string& name) {
    return dev == member_folder.st_dev && ino == member_folder.st_ino && fold(name) == fold(base(missing));
  };
  return same(given_dev_, given_ino_, base(given_)) || same(reached.st_dev, reached.st_ino, base_);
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
    vgw_note_errno_fault(e, ("write " + given_).c_str());  // (disk space, memory)
    errno = e;
    return false;
  }
  if (temp_.empty()) return true;  // written as it is
  // Renamed while still locked (lock_fd_): another run never takes it for a
  // dead process's.
  if (!replace()) {
    const int e = errno;
    abandon();
    vgw_note_errno_fault(e, ("rename " + given_).c_str());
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

// Whether the object open on `fd` is the temporary written (its lock's
// descriptor holds it).
bool PendingOutput::holds_temporary(int fd) const {
  struct stat ours {}, st {};
  return lock_fd_ >= 0 && fstat(lock_fd_, &ours) == 0 && fstat(fd, &st) == 0 && ours.st_dev == st.st_dev &&
         ours.st_ino == st.st_ino;
}

// Renames the temporary to the output's name after judging what the name
// holds by its own descriptor: where only the user (or root) may change what
// the name holds, that is what the rename replaces. False (errno set; EACCES
// with refusal_ saying why when that may not be replaced).
bool PendingOutput::replace_after_check() {
  const Descriptor object(openat(folder_, base_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (object.get() < 0 && errno != ENOENT) return false;
  if (!room_) room_ = std::make_unique<JudgeRoom>();
  JudgeRoom& room = *room_;
  if (object.get() >= 0 && !(refusal_ = verdict_words(judge_replaced(object.get(), &room), path_)).empty()) {
    errno = EACCES;
    return false;
  }
  return renameat(folder_, temp_.c_str(), folder_, base_.c_str()) == 0;
}

// Why what came out of the output's name (open on `was`, -1 when it could
// not be opened) did not go back under it (the exchange back failed with
// `error`), in words that say what each name holds, looked at now.
std::string PendingOutput::not_back_words(int was, int error) const {
  struct stat came_out {}, ours {}, st {};
  const bool known = was >= 0 && fstat(was, &came_out) == 0;
  const bool written = lock_fd_ >= 0 && fstat(lock_fd_, &ours) == 0;
  const auto same = [](const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  };
  const std::string temp = joined(folder_of(path_), temp_);
  std::string words = "it could not go back under its name";
  if (fstatat(folder_, temp_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    words += ": " + temp + " no longer holds it (another user moved or removed it meanwhile)";
  else if (known && same(st, came_out))
    words += std::string(" (") + std::strerror(error) + "): it stays as " + temp + "; rename it back to " + path_ +
             " to keep it there";
  else
    words += ": " + temp + " holds another file now (another user moved it meanwhile)";
  if (fstatat(folder_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    words += ", and nothing is under " + path_ + " now";
  else if (written && same(st, ours))
    words += ", and " + path_ + " holds this run's output";
  else
    words += ", and " + path_ + " holds another file now";
  return words;
}

// Puts the temporary under the output's name in one step, replacing only
// what may be replaced (judge_replaced). Where another user may put
// another file under the name at any moment (two files exchanged under it
// in a loop), the temporary and the name are exchanged, so that the name
// holds a whole file at every instant; what came out of the name, now
// under the temporary's name, is judged by its own descriptor, and removed,
// or exchanged back and refused. From the exchange to the exchange back
// nothing allocates, throws or takes a signal (the judgement's storage is
// made before, its words after), so that only a kill leaves a file the
// user may not replace off its name. A file system without the exchange
// (some network ones) is replaced after the check. False (errno set;
// EACCES with refusal_ saying why).
bool PendingOutput::replace() {
  if (!others_may_write(folder_)) return replace_after_check();
  if (!room_) room_ = std::make_unique<JudgeRoom>();
  JudgeRoom& room = *room_;
  SignalsBlocked blocked;
  const char* temp = temp_.c_str();
  const char* name = base_.c_str();
  struct stat gone {};
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (renameat2(folder_, temp, folder_, name, RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST && renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) == 0) {
      const Descriptor was(openat(folder_, temp, O_PATH | O_NOFOLLOW | O_CLOEXEC));
      Verdict verdict;
      if (was.get() < 0 && errno == ENOENT) return true;  // (removed meanwhile)
      if (was.get() < 0) {
        verdict.kind = Verdict::kUnseen;
        verdict.error = errno;
      } else if (holds_temporary(was.get())) {
        continue;  // (exchanged back meanwhile: again)
      } else {
        verdict = judge_replaced(was.get(), &room);
      }
      if (verdict.kind == Verdict::kMay) {
        // (Its other hard links keep it.)
        if (still_named(folder_, temp, was.get())) (void)unlinkat(folder_, temp, 0);
        return true;
      }
      // Put back in one step; the temporary's name then holds the new file
      // again, which abandon() removes. The words only then.
      const bool back = renameat2(folder_, temp, folder_, name, RENAME_EXCHANGE) == 0 ||
                        (errno == ENOENT && move_no_replace(folder_, temp, folder_, name));
      const int error = errno;
      refusal_ = verdict_words(verdict, path_, back ? "" : not_back_words(was.get(), error));
      errno = EACCES;
      return false;
    }
    if (errno == EINVAL) return replace_after_check();  // (no exchange on this file system)
    if (errno == ENOENT && fstatat(folder_, temp, &gone, AT_SYMLINK_NOFOLLOW) != 0) {
      refusal_ = "the temporary " + joined(folder_of(path_), temp_) + " of " + path_ + " was taken away by " +
                 "another user before it took the name; nothing was written";
      errno = ENOENT;
      return false;
    }
    if (errno == EPERM || errno == EACCES) {
      // A sticky folder: another user's entry under the name meanwhile,
      // said as what it is (else it changed meanwhile: again).
      const int e = errno;
      refusal_ = replace_refusal(folder_, base_, path_);
      if (refusal_.empty() && attempt < 2) continue;
      errno = refusal_.empty() ? e : EACCES;
      return false;
    }
    if (errno != ENOENT && errno != EEXIST) return false;  // (else the name changed meanwhile: again)
  }
  refusal_ = path_ + " was changed by another user again and again while the output took its name; nothing was " +
             "written";
  errno = EAGAIN;
  return false;
}

void PendingOutput::abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  // Removed while its name holds it: another user may have put another
  // file under that name.
  if (!temp_.empty() && lock_fd_ >= 0 && still_named(folder_, temp_.c_str(), lock_fd_) &&
      unlinkat(folder_, temp_.c_str(), 0) == 0) {
    // Gone: a file made later may have its inode number.
    written_dev_ = 0;
    written_ino_ = 0;
  }
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  free_slot(slot_);
  slot_ = -1;
  temp_.clear();
}

bool PendingOutput::remove_earlier(bool (*earlier)(int fd), bool* removed) {
  *removed = false;
  if (folder_ < 0 || given_is_link_) return true;
  // Whether the file open on `fd` is one to remove.
  const auto judged = [&](int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Never this run's own output (under the name after a refusal whose
    // file could not go back).
    if (written_ino_ != 0 && st.st_dev == written_dev_ && st.st_ino == written_ino_) return false;
    return earlier(fd) && file_refusal(fd, st, path_).empty();
  };
  // First a look by the name, so that nothing is moved in the common case of
  // a file that is no earlier output.
  {
    const Descriptor fd(openat(folder_, base_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || !judged(fd.get())) return true;
  }
  // Another user who may write the folder may put another file under the
  // name by the time it is removed (names exchanged in a loop). So what the
  // name holds is first renamed aside in one step, to a temporary's name in
  // the same folder, judged there and removed from there; a file that is
  // no earlier output goes back under its name. Signals wait meanwhile.
  SignalsBlocked blocked;
  const std::string aside = unique_name(temporary_prefix(base_));
  if (!move_no_replace(folder_, base_.c_str(), folder_, aside.c_str())) return errno == ENOENT;  // (gone meanwhile)
  const Descriptor fd(openat(folder_, aside.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() >= 0 && judged(fd.get()) && still_named(folder_, aside.c_str(), fd.get())) {
    if (unlinkat(folder_, aside.c_str(), 0) != 0) return false;
    *removed = true;
    return true;
  }
  if (move_no_replace(folder_, aside.c_str(), folder_, base_.c_str())) return true;
  const int e = errno;
  refusal_ = "what " + path_ + " held was no earlier output the user may write, and its name was taken meanwhile: " +
             "it stays as " + joined(folder_of(path_), aside) + "; rename it to keep it (a later write of " + path_ +
             " removes a file the user may write under that name)";
  errno = e;
  return false;
}

std::string PendingOutput::why_not_removed(int error) const {
  if (!refusal_.empty()) return refusal_;
  return std::strerror(error);
}

}  // namespace vghost

namespace vghost {

bool reach_output_folder(const std::string& name, int* folder, std::string* base, bool* taken,
                         std::string* refusal) {
  *folder = -1;
  Walk walk(name, true);
  if (!walk.run(refusal)) return false;
  *taken = walk.descriptor >= 0 || walk.exists || walk.given_is_link;
  if (walk.descriptor < 0) {
    *folder = walk.folder.release();
    *base = walk.base;
  }
  return true;
}

}  // namespace vghost
