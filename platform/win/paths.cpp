// Drive table, path resolution, virtual current directory and drive queries.
//
// State: the virtual current directory (process-wide, behind a mutex).
// Invariants:
//  1. The current directory is kept in lexical Windows form ("C:\" or
//     "C:\A\B", drive letter upper-case) or as a native path.
//  2. resolve() (with its forms resolve_to_change() and resolve_name()) is
//     the one resolver of every path of the layer; nothing else turns a
//     Windows-form path into a host path.
//  3. Paths of the calls are in the ANSI code page, host paths in UTF-8:
//     resolve() converts on the way in, windows_form() on the way back, so
//     the file system sees names as they are.
#include "paths.h"

#include "codepage.h"
#include "internal.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

std::mutex g_cwd_mu;
std::string* g_cwd;  // never destroyed

bool is_sep(char c) { return c == '\\' || c == '/'; }

std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string env_str(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? v : "";
}

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the file name `n` holds a separator or a drive colon: the second
// byte of a double-byte character is part of it (0x5C ends many Shift-JIS
// kanji), but the host takes '/' for a separator in any place.
bool names_a_path(const std::string& n) {
  if (n.find('/') != std::string::npos) return true;
  for (size_t i = 0; i < n.size(); ++i) {
    if (vgw::is_lead_byte(static_cast<unsigned char>(n[i])) && i + 1 < n.size()) ++i;
    else if (n[i] == '\\' || n[i] == ':') return true;
  }
  return false;
}

// Splits on both separators, keeping double-byte characters whole (the
// code page asked once for the whole path, not at every byte).
std::vector<std::string> split_components(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  const UINT cp = GetACP();
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (IsDBCSLeadByteEx(cp, c) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (is_sep(s[i])) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  out.push_back(cur);
  return out;
}

// Applies ".", ".." and the dropping of trailing dots and blanks.
void push_component(std::vector<std::string>& parts, std::string c) {
  if (c.empty() || c == ".") return;
  if (c == "..") {
    if (!parts.empty()) parts.pop_back();
    return;
  }
  while (!c.empty() && (c.back() == '.' || c.back() == ' ')) c.pop_back();
  if (!c.empty()) parts.push_back(c);
}

std::string current_dir() {
  std::lock_guard<std::mutex> lk(g_cwd_mu);
  if (!g_cwd) {
    std::string init = env_str("VG_CWD");
    bool drive_form = init.size() >= 3 && std::isalpha(static_cast<unsigned char>(init[0])) && init[1] == ':' &&
                      is_sep(init[2]);
    if (!drive_form && (init.empty() || init[0] != '/')) init = "C:\\";  // only absolute forms are taken
    if (drive_form) init[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(init[0])));
    g_cwd = new std::string(init);
  }
  return *g_cwd;
}

// Listings of the folders whose entries were looked up without case: a name
// not there as given is answered from the folder's listing while the folder
// is the same one (device and inode) and unchanged since it was listed (the
// same modification time, to the nanosecond). A listing is kept only when
// the folder's last change lies well before the listing was taken: a change
// made within the same tick of the file system's clock could leave the time
// as it was, so a folder changed just before is listed afresh each time.
// Files others create or remove are always seen.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  bool trusted = false;  // kept: changed well before it was listed
  std::unordered_map<std::string, std::string> best;  // folded name -> host name
};
std::mutex g_listings_mu;
std::unordered_map<std::string, Listing>* g_listings;  // never destroyed
constexpr size_t kListingsMax = 64;
constexpr size_t kListingEntriesMax = 4096;
bool same_folder(const Listing& l, const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_dev == l.dev && st.st_ino == l.ino && st.st_mtim.tv_sec == l.mtime.tv_sec &&
         st.st_mtim.tv_nsec == l.mtime.tv_nsec;
}

// The host name in folder `host` that folds like `want` ("" when none): from
// the folder's listing when it still holds, else from a new listing.
// `folder` (optional) is the status of the folder the caller has just read;
// `from_listing` (optional) is set when the answer comes from a listing of the
// folder (so "" then says that no entry folds like `want`); `basis`
// (optional) then receives the folder's device, inode and time that listing
// was taken at, and whether that time moves with any later change (trusted).
std::string entry_without_case(const std::string& host, const std::string& want,
                               const struct stat* folder = nullptr, bool* from_listing = nullptr,
                               Listing* basis = nullptr) {
  if (from_listing) *from_listing = false;
  auto based_on = [basis](const Listing& l) {
    if (basis) basis->dev = l.dev, basis->ino = l.ino, basis->mtime = l.mtime, basis->trusted = l.trusted;
  };
  Listing held;  // what the held listing says of `want` (best holds at most that name)
  bool have = false;
  {
    std::lock_guard<std::mutex> lk(g_listings_mu);
    auto it = g_listings ? g_listings->find(host) : std::unordered_map<std::string, Listing>::iterator();
    if (g_listings && it != g_listings->end() && it->second.trusted) {
      const Listing& l = it->second;
      held.dev = l.dev, held.ino = l.ino, held.mtime = l.mtime;
      auto b = l.best.find(want);
      if (b != l.best.end()) held.best.emplace(*b);
      have = true;
    }
  }
  struct stat read_now;  // the folder's status read here, for the listing too
  if (have) {
    if (!folder && stat(host.c_str(), &read_now) == 0) folder = &read_now;
    if (folder && same_folder(held, *folder)) {
      if (from_listing) *from_listing = true;
      held.trusted = true;
      based_on(held);
      return held.best.empty() ? "" : held.best.begin()->second;
    }
  }
  struct timespec listed {};
  clock_gettime(CLOCK_REALTIME, &listed);
  // Read with getdents64 on a descriptor of our own: the folder's status
  // comes with it at no further cost. A folder the caller has just found
  // changed too lately for its listing to be kept is only listed.
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  if (folder && !vgw::changed_well_before(folder->st_mtim, listed)) {
    st = *folder;  // not kept: its time says so, and a later change only moves it on
  } else if (fstat(fd, &st) != 0) {
    close(fd);
    return "";
  }
  Listing l;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  l.trusted = vgw::changed_well_before(st.st_mtim, listed);
  std::vector<std::string> names;
  if (vgw::read_names(fd, &names) != 0) l.trusted = false;  // a part of the folder: answers this call only
  close(fd);
  const size_t n = names.size();
  for (std::string& name : names) {
    std::string ansi;
    if (!vgw::ansi_name_of(name, &ansi)) continue;
    std::string& b = l.best[vgw::fold_name(ansi)];
    if (b.empty() || name < b) b = std::move(name);
  }
  if (from_listing) *from_listing = true;
  based_on(l);
  auto it = l.best.find(want);
  std::string found = it == l.best.end() ? "" : it->second;
  if (l.trusted && n <= kListingEntriesMax) {
    std::lock_guard<std::mutex> lk(g_listings_mu);
    if (!g_listings) g_listings = new std::unordered_map<std::string, Listing>();
    if (g_listings->size() >= kListingsMax) g_listings->clear();
    (*g_listings)[host] = std::move(l);
  }
  return found;
}

// A folder in which a walk took an entry found by a listing (no entry was
// there as named): the walk takes the same entry there while the folder is
// the same one (device and inode) with the same modification time, when
// that time moves with any later change of the folder (`trusted`).
struct ListedIn {
  std::string host;
  Listing at;  // the folder when listed (its entries left out)
};

// What the walk found of one component: its host path, and its status when
// the walk read it (the entry there as named, no symbolic link), which is
// then what a stat of the path gave; for an entry found by a listing of its
// folder, that folder.
struct Step {
  std::string host;
  bool known = false;
  struct stat st {};
  bool listed = false;
  ListedIn in;
};

// Whether the folders a walk found entries in by their listings are as they
// were listed, so that the walk would take the same entries there again.
bool listings_hold(const std::vector<ListedIn>& listed) {
  for (const ListedIn& l : listed) {
    struct stat st;
    if (!l.at.trusted || stat(l.host.c_str(), &st) != 0 || !same_folder(l.at, st)) return false;
  }
  return true;
}

// Case-insensitive walk of components (code page) below an existing host
// directory; entries are compared in the code page. An exact name is taken
// first; else the smallest host name among the entries that fold alike.
// `found` (optional) receives each component that exists.
std::string walk_from(std::string host, const std::vector<std::string>& parts, size_t first,
                      std::vector<Step>* found, vgw::Resolved* last = nullptr) {
  bool exists = true;
  // The status of the folder `host` when the walk read it: a listing of it
  // needs to read it no more.
  bool folder_known = false;
  struct stat folder {};
  for (size_t i = first; i < parts.size(); ++i) {
    const std::string& c = parts[i];
    std::string exact = host + "/" + vgw::host_name_of(c);
    if (exists) {
      struct stat st;
      if (lstat(exact.c_str(), &st) == 0) {
        host = exact;
        folder_known = !S_ISLNK(st.st_mode);
        folder = st;
        if (found) found->push_back(Step{host, folder_known, st, false, {}});
        if (last && i + 1 == parts.size() && folder_known) {
          last->seen = true;
          last->st = st;
        }
        continue;
      }
      const bool no_entry = errno == ENOENT;
      bool listed = false;
      const bool dir_known = folder_known && S_ISDIR(folder.st_mode);
      Listing basis;
      const std::string best =
          entry_without_case(host, vgw::fold_name(c), dir_known ? &folder : nullptr, &listed, &basis);
      if (!best.empty()) {
        if (found) found->push_back(Step{host + "/" + best, false, {}, true, ListedIn{host, basis}});
        host += "/" + best;
        folder_known = false;
        continue;
      }
      if (last && no_entry && listed) (i + 1 == parts.size() ? last->absent : last->no_folder) = true;
      exists = false;
    }
    host = exact;
  }
  return host;
}

// Cache of the folders the walk found: a path's folder is walked once, and
// later paths in it start from the host folder found. Key: the drive's host
// directory and the components of the folder as given (not folded: the walk
// takes an entry there as named before one differing in case, so names
// differing in case may lead to different folders). An entry holds while
// every folder in which the walk took an entry found by its listing is as
// it was listed (the walk would take the same entries again), and while the
// last component is there in the host folder it names as given, or else
// while that host folder is still that folder (same device and inode); a
// folder that was removed, renamed or replaced is walked afresh. A folder
// whose walk used a listing that may miss a later change is not kept. Only
// the last component of a path is looked up on every call, so files
// created or removed by others are always seen.
struct FolderHit {
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<ListedIn> listed;
};

// The folders the first n steps of a walk found entries in by their
// listings; false when one of those listings may miss a later change.
bool listed_in(const std::vector<Step>& found, size_t n, std::vector<ListedIn>* listed) {
  for (size_t i = 0; i < n; ++i) {
    if (!found[i].listed) continue;
    if (!found[i].in.at.trusted) return false;
    listed->push_back(found[i].in);
  }
  return true;
}
std::mutex g_folders_mu;
std::unordered_map<std::string, FolderHit>* g_folders;  // never destroyed
constexpr size_t kFolderCacheMax = 256;

std::string folder_key(const std::string& root, const std::vector<std::string>& parts, size_t n) {
  std::string key = root;
  for (size_t i = 0; i < n; ++i) {
    key += '\0';
    key += parts[i];
  }
  return key;
}

// Keeps a folder that the whole path named in another case than its own (the
// walk found every component, the last one by the folder's listing).
void remember_folder(const std::string& root, const std::vector<std::string>& parts,
                     const std::vector<Step>& found) {
  if (parts.empty() || found.size() != parts.size()) return;
  const std::string& host = found.back().host;
  if (host.compare(host.rfind('/') + 1, std::string::npos, vgw::host_name_of(parts.back())) == 0) return;
  std::vector<ListedIn> listed;
  if (!listed_in(found, found.size(), &listed)) return;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::lock_guard<std::mutex> lk(g_folders_mu);
  if (!g_folders) g_folders = new std::unordered_map<std::string, FolderHit>();
  if (g_folders->size() >= kFolderCacheMax) g_folders->clear();
  (*g_folders)[folder_key(root, parts, parts.size())] = FolderHit{host, st.st_dev, st.st_ino, std::move(listed)};
}

// A folder named by the whole path, found before without its case: the
// folder found, while it is still that folder and no entry is there in the
// case given. Empty when there is none.
std::string folder_named(const std::string& root, const std::vector<std::string>& parts, vgw::Resolved* last) {
  FolderHit hit;
  {
    std::lock_guard<std::mutex> lk(g_folders_mu);
    if (!g_folders) return "";
    auto it = g_folders->find(folder_key(root, parts, parts.size()));
    if (it == g_folders->end()) return "";
    hit = it->second;
  }
  if (!listings_hold(hit.listed)) return "";
  const std::string exact = hit.host.substr(0, hit.host.rfind('/') + 1) + vgw::host_name_of(parts.back());
  struct stat st;
  if (exact == hit.host || lstat(exact.c_str(), &st) == 0) return "";
  if (lstat(hit.host.c_str(), &st) != 0) return "";
  const bool link = S_ISLNK(st.st_mode);
  if (link && stat(hit.host.c_str(), &st) != 0) return "";
  if (!S_ISDIR(st.st_mode) || st.st_dev != hit.dev || st.st_ino != hit.ino) return "";
  if (last && !link) {
    last->seen = true;
    last->st = st;
  }
  return hit.host;
}

// `last` (optional) receives the status of the entry when the walk read it.
std::string walk_host(const std::string& root, const std::vector<std::string>& parts,
                      vgw::Resolved* last = nullptr) {
  if (parts.empty()) return walk_from(root, parts, 0, nullptr, last);
  // A folder looked up by a name in another case than its own.
  if (std::string folder = folder_named(root, parts, last); !folder.empty()) return folder;
  if (parts.size() < 2) {
    std::vector<Step> found;
    const std::string host = walk_from(root, parts, 0, &found, last);
    remember_folder(root, parts, found);
    return host;
  }
  const size_t n = parts.size() - 1;  // components of the folder
  const std::string key = folder_key(root, parts, n);
  FolderHit hit;
  {
    std::lock_guard<std::mutex> lk(g_folders_mu);
    if (g_folders) {
      auto it = g_folders->find(key);
      if (it != g_folders->end()) hit = it->second;
    }
  }
  if (!hit.host.empty() && listings_hold(hit.listed)) {
    // An entry there in the case given: the folder's host path is still
    // there, and the walk of the whole path would give this one. Only a name
    // missing needs the folder itself looked at.
    const std::string exact = hit.host + "/" + vgw::host_name_of(parts[n]);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) {
      if (last && !S_ISLNK(st.st_mode)) {
        last->seen = true;
        last->st = st;
      }
      return exact;
    }
    const bool no_entry = errno == ENOENT;
    if (stat(hit.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == hit.dev && st.st_ino == hit.ino) {
      bool listed = false;
      const std::string best = entry_without_case(hit.host, vgw::fold_name(parts[n]), &st, &listed);
      if (!best.empty()) return hit.host + "/" + best;
      if (last && no_entry && listed) last->absent = true;
      return exact;
    }
  }
  if (!hit.host.empty()) {
    std::lock_guard<std::mutex> lk(g_folders_mu);
    g_folders->erase(key);
  }
  std::vector<Step> found;
  const std::string host = walk_from(root, parts, 0, &found, last);
  // The folder's status as the walk read it, else read now (it was found by
  // a listing, or is a link).
  struct stat st;
  std::vector<ListedIn> listed;
  if (found.size() >= n && listed_in(found, n, &listed) &&
      (found[n - 1].known ? (st = found[n - 1].st, true) : stat(found[n - 1].host.c_str(), &st) == 0) &&
      S_ISDIR(st.st_mode)) {
    std::lock_guard<std::mutex> lk(g_folders_mu);
    if (!g_folders) g_folders = new std::unordered_map<std::string, FolderHit>();
    if (g_folders->size() >= kFolderCacheMax) g_folders->clear();
    (*g_folders)[key] = FolderHit{found[n - 1].host, st.st_dev, st.st_ino, std::move(listed)};
  }
  remember_folder(root, parts, found);
  return host;
}

UINT parse_type(const std::string& t, UINT dflt) {
  std::string u = upper_ascii(t);
  if (u.empty()) return dflt;
  if (u == "REMOVABLE" || u == "2") return DRIVE_REMOVABLE;
  if (u == "FIXED" || u == "3") return DRIVE_FIXED;
  if (u == "REMOTE" || u == "4") return DRIVE_REMOTE;
  if (u == "CDROM" || u == "CD-ROM" || u == "5") return DRIVE_CDROM;
  if (u == "RAMDISK" || u == "6") return DRIVE_RAMDISK;
  if (u == "UNKNOWN" || u == "0") return DRIVE_UNKNOWN;
  return dflt;
}

// Drive C inside the home, made on demand. When it cannot be written (a
// home that is read-only), the drive is the home's private folder
// "drives/C" (vgw::open_private_dir) instead, so that the system files and
// work files the kernel keeps on drive C never need the home; kept in the
// home when a level of that folder fails its check.
//
// That drive C in the home can be written is known once per process and
// then kept: it is looked at again after a fork and after any call failed
// for want of access or a missing folder (drive_c_recheck), which is how a
// home that became read-only, or a drive C that was removed, shows itself.
// The other forms are looked at on every call.
std::mutex g_drive_c_mu;
std::string* g_drive_c_writable;  // never destroyed; meant only while g_drive_c_known
std::atomic<bool> g_drive_c_known{false};

// The home's drive folders are the system's own: one that an earlier run
// made without its owner's read or search bit (under a umask that took
// them) cannot be used at all, and gets them back. Its write bit is left as
// it is: a home may be read-only.
void mend_drive_folder(const std::string& dir) {
  struct stat st {};
  if (fstatat(AT_FDCWD, dir.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == geteuid() && (st.st_mode & (S_IRUSR | S_IXUSR)) != (S_IRUSR | S_IXUSR))
    (void)fchmodat(AT_FDCWD, dir.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IXUSR, AT_SYMLINK_NOFOLLOW);
}

std::string drive_c_root(const std::string& in_home, bool* is_dir_known) {
  if (g_drive_c_known.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lk(g_drive_c_mu);
    if (*g_drive_c_writable == in_home) {
      *is_dir_known = true;
      return in_home;
    }
  }
  mend_drive_folder(in_home.substr(0, in_home.rfind('/')));
  mend_drive_folder(in_home);
  // The usual case in one call: "<dir>/." is reached only through a
  // directory, so this says "a directory that can be written".
  auto writable = [&] {
    std::lock_guard<std::mutex> lk(g_drive_c_mu);
    if (!g_drive_c_writable) {
      g_drive_c_writable = new std::string();
      pthread_atfork(nullptr, nullptr, [] { g_drive_c_known.store(false); });
    }
    *g_drive_c_writable = in_home;
    g_drive_c_known.store(true, std::memory_order_release);
    return in_home;
  };
  *is_dir_known = access((in_home + "/.").c_str(), W_OK | X_OK) == 0;
  if (*is_dir_known) return writable();
  struct stat st {};
  *is_dir_known = stat(in_home.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!*is_dir_known) {
    (void)vgw::home_dir();  // the home itself is made for the user alone
    *is_dir_known = vgw::make_dirs(in_home) == 0;
  }
  if (access(in_home.c_str(), W_OK | X_OK) == 0) return *is_dir_known ? writable() : in_home;
  // The private folder is taken by the path of the folder the walk checked
  // by its descriptor only while that path leads to that very folder.
  std::string root;
  const int fd = vgw::open_private_dir("drives/C", &root);
  struct stat checked {}, named {};
  *is_dir_known = fd >= 0 && fstat(fd, &checked) == 0 && lstat(root.c_str(), &named) == 0 &&
                  named.st_dev == checked.st_dev && named.st_ino == checked.st_ino;
  if (fd >= 0) close(fd);
  return *is_dir_known ? root : in_home;
}

// The names in the home's drive folder `dir` (as list_names gives them),
// from the listing last taken while the folder is the same one unchanged and
// changed well before it was listed, as the listings of the case-blind
// lookup are kept; else from a new listing.
struct DriveFolder {
  std::string dir;
  dev_t dev = 0;
  ino_t ino = 0;
  struct timespec mtime {};
  std::vector<std::string> names;
};
std::mutex g_drive_folder_mu;
DriveFolder* g_drive_folder;  // never destroyed; the listing kept, if any

int drive_folder_names(const std::string& dir, std::vector<std::string>* names) {
  names->clear();
  bool have = false;
  Listing held;
  {
    std::lock_guard<std::mutex> lk(g_drive_folder_mu);
    if (g_drive_folder && g_drive_folder->dir == dir) {
      held.dev = g_drive_folder->dev, held.ino = g_drive_folder->ino, held.mtime = g_drive_folder->mtime;
      *names = g_drive_folder->names;
      have = true;
    }
  }
  struct stat st;
  if (have && stat(dir.c_str(), &st) == 0 && same_folder(held, st)) return 0;
  names->clear();
  struct timespec listed {};
  clock_gettime(CLOCK_REALTIME, &listed);
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const bool keep = fstat(fd, &st) == 0 && vgw::changed_well_before(st.st_mtim, listed);
  const int e = vgw::read_names(fd, names);
  close(fd);
  if (e != 0) return e;
  if (keep && names->size() <= kListingEntriesMax) {
    std::lock_guard<std::mutex> lk(g_drive_folder_mu);
    if (!g_drive_folder) g_drive_folder = new DriveFolder();
    *g_drive_folder = DriveFolder{dir, st.st_dev, st.st_ino, st.st_mtim, *names};
  }
  return 0;
}

// The letters that may name a drive, from one listing of the home's drive
// folder instead of a look-up per letter: drive C, the letters set in the
// environment, and those with an entry in the folder. All letters when the
// folder cannot be listed for another reason than its absence.
std::vector<char> drive_candidates() {
  bool seen[26] = {};
  seen['C' - 'A'] = true;
  for (char l = 'A'; l <= 'Z'; ++l) {
    const std::string key = std::string("VG_DRIVE_") + l;
    if (!env_str(key).empty() || !env_str(key + "_TYPE").empty()) seen[l - 'A'] = true;
  }
  std::vector<std::string> names;
  if (const int e = drive_folder_names(vgw::home_path() + "/drives", &names); e == 0) {
    for (const std::string& n : names)
      if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z') seen[n[0] - 'A'] = true;
  } else if (e != ENOENT && e != ENOTDIR) {
    for (bool& s : seen) s = true;
  }
  std::vector<char> out;
  for (char l = 'A'; l <= 'Z'; ++l)
    if (seen[l - 'A']) out.push_back(l);
  return out;
}

// The entries held for their names (vgw_hold_entry), by hold_key() of the
// host path a name resolves to: the host path, a descriptor (O_PATH) of the
// object held for it (-1 for an entry held missing), and whether the name
// was given in Windows form.
struct Hold {
  std::string host;
  int fd;
  bool windows;
};
std::mutex g_held_mu;
std::unordered_map<std::string, std::vector<Hold>>* g_held;  // never destroyed
std::atomic<bool> g_any_held{false};

// The key of a hold: the host folder of the entry and its name without
// ASCII case. Host names are UTF-8, whose characters beyond ASCII have no
// byte that is an ASCII letter.
std::string hold_key(const std::string& host) {
  std::string key = host;
  const size_t slash = key.rfind('/');
  for (size_t k = slash == std::string::npos ? 0 : slash + 1; k < key.size(); ++k)
    if (key[k] >= 'a' && key[k] <= 'z') key[k] = char(key[k] - 'a' + 'A');
  return key;
}

// The hold of `holds` (one key's) that the resolved path `r` names: the hold
// of its very host path; else, for a name in Windows form, a hold made in
// Windows form, as the walk matches such names without case (a name of
// another letter case is the same entry to it once an entry of that
// spelling is there: another user may make one beside a name held missing).
// A native name is matched exactly: another case names another file. Null
// when none.
const Hold* hold_of(const std::vector<Hold>& holds, const vgw::Resolved& r) {
  const Hold* folded = nullptr;
  for (const Hold& h : holds) {
    if (h.host == r.host) return &h;
    if (h.windows && r.drive != 0) folded = &h;
  }
  return folded;
}

// Whether the entry of a resolved path is held. With `reach`, a held entry
// is turned into the object held: its descriptor's name, which reaches that
// object whatever the entry's name holds by now, and its status; for an
// entry held missing, an entry the walk found absent, which every call
// answers without a look at the name.
bool held_entry(vgw::Resolved* r, bool reach) {
  if (!g_any_held.load(std::memory_order_acquire)) return false;
  const std::string key = hold_key(r->host);
  std::lock_guard<std::mutex> lk(g_held_mu);
  const auto it = g_held->find(key);
  const Hold* held = it == g_held->end() ? nullptr : hold_of(it->second, *r);
  if (held == nullptr) return false;
  if (!reach) return true;
  r->no_folder = false;
  if (held->fd < 0) {
    r->seen = false;
    r->absent = true;
    return true;
  }
  r->host = "/proc/self/fd/" + std::to_string(held->fd);
  r->absent = false;
  r->seen = fstat(held->fd, &r->st) == 0;
  return true;
}

}  // namespace

namespace vgw {

void drive_c_recheck() { g_drive_c_known.store(false, std::memory_order_release); }

DWORD copy_out(const std::string& s, char* buf, DWORD size) {
  if (!buf || size < s.size() + 1) return static_cast<DWORD>(s.size() + 1);
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

DriveInfo drive_info(char letter) {
  DriveInfo d;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return d;
  d.letter = letter;
  std::string key = std::string("VG_DRIVE_") + letter;
  std::string set = env_str(key);
  d.type = parse_type(env_str(key + "_TYPE"), DRIVE_FIXED);
  if (!set.empty()) {
    while (set.size() > 1 && set.back() == '/') set.pop_back();
    d.root = set;
  } else {
    d.root = home_path() + "/drives/" + letter;
  }
  bool is_dir_known = false;
  if (set.empty() && letter == 'C') d.root = drive_c_root(d.root, &is_dir_known);
  d.ready = is_dir_known || is_dir(d.root);
  bool media = d.type == DRIVE_REMOVABLE || d.type == DRIVE_CDROM;
  d.exists = d.ready || (media && (!set.empty() || !env_str(key + "_TYPE").empty()));
  if (!d.exists) {
    d.type = DRIVE_NO_ROOT_DIR;
    return d;
  }
  d.fs = env_str(key + "_FS");
  if (d.fs.empty()) d.fs = d.type == DRIVE_CDROM ? "CDFS" : "NTFS";
  d.label = env_str(key + "_LABEL");
  std::string ro = env_str(key + "_READONLY");
  d.readonly = (!ro.empty() && ro != "0") || d.type == DRIVE_CDROM;
  std::string fr = env_str(key + "_FREE");
  if (!fr.empty()) d.free_override = std::atoll(fr.c_str());
  return d;
}

DWORD resolve_name(const char* path, Resolved* out) {
  *out = Resolved{};
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  std::string p = path;
  if (p[0] == '/') {  // native path
    std::string n;
    for (const std::string& c : split_components(p))
      if (!c.empty()) n += "/" + c;
    if (n.empty()) n = "/";
    out->win = n;
    out->host = host_name_of(n);
    out->is_root = n == "/";
    return 0;
  }
  if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) return ERROR_BAD_NETPATH;

  std::string cwd = current_dir();
  char drive = 0;
  std::string rest;
  std::vector<std::string> parts;
  auto start_from_cwd = [&](bool only_drive_root) -> bool {
    if (cwd.size() >= 2 && cwd[1] == ':') {
      if (!drive) drive = cwd[0];
      if (!only_drive_root && drive == cwd[0])
        for (const std::string& c : split_components(cwd.substr(2))) push_component(parts, c);
      return true;
    }
    return false;  // native current directory
  };
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    drive = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    rest = p.substr(2);
    if (rest.empty() || !is_sep(rest[0])) start_from_cwd(false);
  } else {
    rest = p;
    bool rooted = is_sep(p[0]);
    if (!start_from_cwd(rooted)) {  // native current directory: join natively
      std::string base = rooted ? "" : cwd;
      Resolved r;
      DWORD e = resolve_name((base + "/" + p).c_str(), &r);
      *out = r;
      return e;
    }
  }
  for (const std::string& c : split_components(rest)) push_component(parts, c);

  out->drive = drive;
  out->win = std::string(1, drive) + ":";
  for (const std::string& c : parts) out->win += "\\" + c;
  if (parts.empty()) out->win += "\\";
  out->is_root = parts.empty();
  DriveInfo d = drive_info(drive);
  if (!d.exists) return ERROR_PATH_NOT_FOUND;
  if (!d.ready) return ERROR_NOT_READY;
  out->readonly = d.readonly;
  out->readonly_error = d.type == DRIVE_CDROM ? ERROR_ACCESS_DENIED : ERROR_WRITE_PROTECT;
  out->host = walk_host(d.root, parts, out);
  return 0;
}

DWORD resolve(const char* path, Resolved* out) {
  const DWORD e = resolve_name(path, out);
  if (e == 0) (void)held_entry(out, true);
  return e;
}

DWORD resolve_to_change(const char* path, Resolved* out) {
  const DWORD e = resolve_name(path, out);
  if (e == 0 && held_entry(out, false)) return ERROR_SHARING_VIOLATION;
  return e;
}

}  // namespace vgw

namespace {

// realpath() of an existing entry in three calls whatever its depth: the
// path the system keeps for a descriptor of it. realpath() itself (a call
// per component) when that path cannot be had; `fallback` when neither.
std::string canonical(const std::string& path, const std::string& fallback) {
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    char buf[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    close(fd);
    const std::string_view deleted = " (deleted)";
    if (n > 0 && n < static_cast<ssize_t>(sizeof buf - 1) && buf[0] == '/' &&
        !std::string_view(buf, static_cast<size_t>(n)).ends_with(deleted))
      return std::string(buf, static_cast<size_t>(n));
  }
  char real[PATH_MAX];
  return realpath(path.c_str(), real) ? std::string(real) : fallback;
}

}  // namespace

namespace vgw {

std::string windows_form(const std::string& host) {
  std::string h = canonical(host, host);
  std::string best_rel;
  char best = 0;
  size_t best_len = 0;
  for (char l : drive_candidates()) {
    DriveInfo d = drive_info(l);
    if (!d.ready) continue;
    std::string r = canonical(d.root, d.root);
    if (r.size() > 1 && r.back() == '/') r.pop_back();
    if (h.compare(0, r.size(), r) == 0 && (h.size() == r.size() || h[r.size()] == '/') && r.size() > best_len) {
      best = l;
      best_len = r.size();
      best_rel = h.substr(r.size());
    }
  }
  std::string ansi;
  if (!best) {
    (void)ansi_name_of(host, &ansi);
    return ansi;
  }
  (void)ansi_name_of(best_rel, &ansi);
  std::replace(ansi.begin(), ansi.end(), '/', '\\');
  return std::string(1, best) + ":" + (ansi.empty() ? "\\" : ansi);
}

}  // namespace vgw

using vgw::copy_out;

VGW_API DWORD GetCurrentDirectoryA(DWORD n, LPSTR buf) { return copy_out(current_dir(), buf, n); }

VGW_API BOOL SetCurrentDirectoryA(LPCSTR path) {
  vgw::Resolved r;
  if (DWORD e = vgw::resolve(path, &r)) {
    SetLastError(e == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : e);
    return FALSE;
  }
  struct stat st;
  if (stat(r.host.c_str(), &st) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : vgw::errno_to_win(errno));
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  current_dir();
  std::lock_guard<std::mutex> lk(g_cwd_mu);
  *g_cwd = r.win;
  return TRUE;
}

VGW_API DWORD GetFullPathNameA(LPCSTR name, DWORD n, LPSTR buf, LPSTR* filePart) {
  vgw::Resolved r;
  DWORD e = vgw::resolve(name, &r);
  if (e && r.win.empty()) {
    SetLastError(e);
    return 0;
  }
  DWORD len = copy_out(r.win, buf, n);
  if (filePart && buf && len < n) {
    char* last = nullptr;
    for (char* q = buf; *q; ++q) {
      if (vgw::is_lead_byte(static_cast<unsigned char>(*q)) && q[1]) {
        ++q;
        continue;
      }
      if (*q == '\\' || *q == '/') last = q;
    }
    *filePart = (last && last[1]) ? last + 1 : nullptr;
  }
  return len;
}

static std::string ensure_windows_subdir(const char* rel) {
  vgw::DriveInfo c = vgw::drive_info('C');
  vgw::Resolved r;
  std::string win = std::string("C:\\") + rel;
  if (vgw::resolve_to_change(win.c_str(), &r) == 0) vgw::make_dirs(r.host);
  return win;
}

VGW_API UINT GetWindowsDirectoryA(LPSTR buf, UINT size) { return copy_out(ensure_windows_subdir("WINDOWS"), buf, size); }

VGW_API UINT GetSystemDirectoryA(LPSTR buf, UINT size) {
  return copy_out(ensure_windows_subdir("WINDOWS\\system32"), buf, size);
}

VGW_API DWORD GetTempPathA(DWORD n, LPSTR buf) {
  std::string t = env_str("TMP");
  if (t.empty()) t = env_str("TEMP");
  if (t.empty()) t = ensure_windows_subdir("TEMP");
  if (t.back() != '\\' && t.back() != '/') t += t[0] == '/' ? "/" : "\\";
  return copy_out(t, buf, n);
}

VGW_API DWORD GetLogicalDrives(void) {
  DWORD mask = 0;
  for (char l : drive_candidates())
    if (vgw::drive_info(l).exists) mask |= 1u << (l - 'A');
  return mask;
}

VGW_API DWORD GetLogicalDriveStringsA(DWORD n, LPSTR buf) {
  std::string all;
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if (mask & (1u << i)) {
      all += static_cast<char>('A' + i);
      all += std::string(":\\") + '\0';
    }
  if (!buf || n < all.size() + 1) return static_cast<DWORD>(all.size() + 1);
  std::memcpy(buf, all.data(), all.size());
  buf[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}

// The drive named by a root or other path; 0 for a native path.
static char drive_of(LPCSTR root) {
  if (!root || !*root) {
    std::string c = current_dir();
    return c.size() >= 2 && c[1] == ':' ? c[0] : 0;
  }
  if (root[0] && root[1] == ':') return static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
  if (root[0] == '/') return 0;
  std::string c = current_dir();
  return c.size() >= 2 && c[1] == ':' ? c[0] : 0;
}

VGW_API UINT GetDriveTypeA(LPCSTR root) {
  if (root && is_sep(root[0]) && is_sep(root[1]) && root[0] == '\\') return DRIVE_NO_ROOT_DIR;  // no network
  char l = drive_of(root);
  if (!l) return root && root[0] == '/' && is_dir(root) ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
  return vgw::drive_info(l).type;
}

// Free, total and available bytes of the drive or native directory.
static bool space_of(LPCSTR path, unsigned long long* freeb, unsigned long long* total) {
  char l = drive_of(path);
  std::string host;
  long long over = -1;
  if (l) {
    vgw::DriveInfo d = vgw::drive_info(l);
    if (!d.exists) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    if (!d.ready) {
      SetLastError(ERROR_NOT_READY);
      return false;
    }
    host = d.root;
    over = d.free_override;
  } else {
    host = path;
  }
  struct statvfs sv;
  if (statvfs(host.c_str(), &sv) != 0) {
    SetLastError(vgw::errno_to_win(errno));
    return false;
  }
  *freeb = static_cast<unsigned long long>(sv.f_bavail) * sv.f_frsize;
  *total = static_cast<unsigned long long>(sv.f_blocks) * sv.f_frsize;
  if (over >= 0) {
    *freeb = static_cast<unsigned long long>(over);
    if (*total < *freeb) *total = *freeb;
  }
  return true;
}

VGW_API BOOL GetDiskFreeSpaceA(LPCSTR root, LPDWORD spc, LPDWORD bps, LPDWORD freec, LPDWORD totalc) {
  unsigned long long f, t;
  if (!space_of(root, &f, &t)) return FALSE;
  constexpr unsigned long long kCluster = 4096;
  auto cap = [](unsigned long long v) { return static_cast<DWORD>(std::min<unsigned long long>(v, 0xFFFFFFFFull)); };
  if (spc) *spc = 8;
  if (bps) *bps = 512;
  if (freec) *freec = cap(f / kCluster);
  if (totalc) *totalc = cap(t / kCluster);
  return TRUE;
}

VGW_API BOOL GetDiskFreeSpaceExA(LPCSTR dir, PULARGE_INTEGER avail, PULARGE_INTEGER total, PULARGE_INTEGER freeb) {
  unsigned long long f, t;
  if (!space_of(dir, &f, &t)) return FALSE;
  if (avail) avail->QuadPart = f;
  if (total) total->QuadPart = t;
  if (freeb) freeb->QuadPart = f;
  return TRUE;
}

VGW_API BOOL GetVolumeInformationA(LPCSTR root, LPSTR volName, DWORD volSize, LPDWORD serial, LPDWORD maxComp,
                                   LPDWORD fsFlags, LPSTR fsName, DWORD fsSize) {
  char l = drive_of(root);
  vgw::DriveInfo d = vgw::drive_info(l);
  if (!l || !d.exists) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (!d.ready) {
    SetLastError(ERROR_NOT_READY);
    return FALSE;
  }
  if ((volName && volSize < d.label.size() + 1) || (fsName && fsSize < d.fs.size() + 1)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  if (volName) std::memcpy(volName, d.label.c_str(), d.label.size() + 1);
  if (fsName) std::memcpy(fsName, d.fs.c_str(), d.fs.size() + 1);
  uint32_t h = 2166136261u;
  for (char c : d.root) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  if (serial) *serial = h;
  if (maxComp) *maxComp = 255;
  if (fsFlags)
    *fsFlags = FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | (d.fs == "NTFS" ? FILE_PERSISTENT_ACLS : 0u);
  return TRUE;
}

VGW_API DWORD vgw_host_path(LPCSTR path, LPSTR out, DWORD outSize) {
  vgw::Resolved r;
  if (DWORD e = vgw::resolve_name(path, &r)) {
    SetLastError(e);
    return e;
  }
  if (copy_out(r.host, out, outSize) >= outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  return 0;
}

VGW_API DWORD vgw_windows_path(LPCSTR hostPath, LPSTR out, DWORD outSize) {
  if (!hostPath) return ERROR_INVALID_PARAMETER;
  if (copy_out(vgw::windows_form(hostPath), out, outSize) >= outSize) return ERROR_INSUFFICIENT_BUFFER;
  return 0;
}

VGW_API DWORD vgw_process_directory(LPSTR out, DWORD outSize) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return vgw::errno_to_win(errno);
  std::string ansi;
  if (!vgw::ansi_name_of(buf, &ansi)) return ERROR_NO_UNICODE_TRANSLATION;
  if (copy_out(ansi, out, outSize) >= outSize) return ERROR_INSUFFICIENT_BUFFER;
  return 0;
}

namespace {

// The entry `name` of `folder` as vgw_folder_entry finds it, opened once:
// the object reached is judged by where its descriptor lies, not by its
// name, so an entry exchanged meanwhile for a link that leads out is never
// taken. 0 with an O_PATH descriptor of it in *fd and its own name in
// `own`; else the error, *fd -1.
DWORD open_folder_entry(LPCSTR folder, LPCSTR name, std::string* own, int* fd) {
  *fd = -1;
  if (!folder || !name) return ERROR_INVALID_PARAMETER;
  std::string n = name;
  if (n == "." || n == ".." || names_a_path(n)) return ERROR_INVALID_NAME;
  while (!n.empty() && (n.back() == '.' || n.back() == ' ')) n.pop_back();  // as every open drops them
  if (n.empty()) return ERROR_INVALID_NAME;
  vgw::Resolved r;
  if (DWORD e = vgw::resolve_name(folder, &r)) return e;
  const std::string entry = walk_host(r.host, {n});
  struct stat st;
  if (lstat(entry.c_str(), &st) != 0) return ERROR_FILE_NOT_FOUND;
  // O_PATH: nothing of the object is read, nor waited for (a pipe), before
  // it is judged.
  const int held = open(entry.c_str(), O_PATH | O_CLOEXEC);
  if (held < 0) return errno == ENOENT || errno == ENOTDIR ? ERROR_FILE_NOT_FOUND : vgw::errno_to_win(errno);
  // The real places of the object opened and of what it must stay inside.
  const std::string bound = r.drive ? vgw::drive_info(r.drive).root : r.host;
  char real_entry[PATH_MAX], real_bound[PATH_MAX];
  const ssize_t len = readlink(("/proc/self/fd/" + std::to_string(held)).c_str(), real_entry, sizeof real_entry - 1);
  const auto failed = [held](DWORD e) {
    close(held);
    return e;
  };
  // A descriptor's path is read through /proc: without it (a minimal
  // container, a chroot) where the object lies cannot be judged, which is
  // not its absence.
  if (len < 0 && (errno == ENOENT || errno == ENOTDIR)) return failed(ERROR_NOT_SUPPORTED);
  if (len <= 0 || len >= ssize_t(sizeof real_entry - 1) || real_entry[0] != '/') return failed(ERROR_FILE_NOT_FOUND);
  real_entry[len] = '\0';
  if (std::string_view(real_entry, size_t(len)).ends_with(" (deleted)")) return failed(ERROR_FILE_NOT_FOUND);
  if (!realpath(bound.c_str(), real_bound)) return failed(vgw::errno_to_win(errno));
  const std::string inside = std::string(real_bound) == "/" ? "/" : std::string(real_bound) + "/";
  if (std::strncmp(real_entry, inside.c_str(), inside.size()) != 0) return failed(ERROR_ACCESS_DENIED);
  if (!vgw::ansi_name_of(entry.substr(entry.rfind('/') + 1), own)) return failed(ERROR_NO_UNICODE_TRANSLATION);
  *fd = held;
  return 0;
}

}  // namespace

VGW_API DWORD vgw_open_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize, int* fd) {
  int held = -1;
  std::string own;
  DWORD e = open_folder_entry(folder, name, &own, &held);
  if (e == 0 && copy_out(own, out, outSize) >= outSize) e = ERROR_INSUFFICIENT_BUFFER;
  if (e != 0 && held >= 0) close(held);
  if (fd) *fd = e == 0 ? held : -1;
  else if (e == 0) close(held);
  if (e != 0) SetLastError(e);
  return e;
}

VGW_API DWORD vgw_folder_entry(LPCSTR folder, LPCSTR name, LPSTR out, DWORD outSize) {
  return vgw_open_folder_entry(folder, name, out, outSize, nullptr);
}

VGW_API DWORD vgw_hold_entry(LPCSTR path, int fd) {
  DWORD e = 0;
  int held = -1;  // the duplicate, until the hold keeps it
  try {
    vgw::Resolved r;
    e = vgw::resolve_name(path, &r);
    if (e == 0 && fd >= 0 && (held = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) e = vgw::errno_to_win(errno);
    if (e == 0) {
      const std::string key = hold_key(r.host);
      const bool windows = r.drive != 0;
      std::lock_guard<std::mutex> lk(g_held_mu);
      if (!g_held) g_held = new std::unordered_map<std::string, std::vector<Hold>>();
      std::vector<Hold>& holds = (*g_held)[key];
      // A hold of the same name replaces the one it had: the same host path,
      // or in Windows form any case of it.
      auto same = std::find_if(holds.begin(), holds.end(), [&](const Hold& h) {
        return h.windows == windows && (windows || h.host == r.host);
      });
      if (same == holds.end()) same = holds.insert(holds.end(), Hold{r.host, -1, windows});
      else same->host = r.host;
      if (same->fd >= 0) close(same->fd);
      same->fd = std::exchange(held, -1);
      g_any_held.store(true, std::memory_order_release);
    }
  } catch (const std::bad_alloc&) {
    e = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    if (held >= 0) close(held);
    throw;
  }
  if (held >= 0) close(held);
  if (e != 0) SetLastError(e);
  return e;
}

VGW_API void vgw_release_held_entries(void) {
  if (!g_any_held.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lk(g_held_mu);
  for (const auto& [key, holds] : *g_held)
    for (const Hold& h : holds)
      if (h.fd >= 0) close(h.fd);
  g_held->clear();
  g_any_held.store(false, std::memory_order_release);
}
