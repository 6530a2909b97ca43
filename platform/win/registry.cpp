// Settings store (registry) on SQLite: $VG_HOME/registry.db.
//
// Layout:
//   keys(id, parent, name, fold)       one row per key; roots have parent 0:
//                                      id 1 HKEY_LOCAL_MACHINE, id 2 HKEY_CURRENT_USER
//   vals(id, key, name, fold, type, data)
// `fold` is the name upper-cased in its ASCII letters (double-byte characters
// kept whole); (parent, fold) and (key, fold) are unique, so names differing
// only in case are the same key or value.
//
// State: one connection per process (reopened after fork or when VG_HOME
// changes, closed when the process ends) and the table of open key handles,
// both behind one mutex.
// Invariants:
//  1. Every call is one transaction; writes begin IMMEDIATE so that two
//     writers never deadlock on a lock upgrade; a busy database is waited for.
//  2. Reading never writes: the connection is read-only until the process's
//     first write, so an existing store on read-only media can be read. A
//     write that cannot open the store for writing fails with
//     ERROR_ACCESS_DENIED (read-only store) or ERROR_BADDB.
//  2. A key handle holds the key's id; when another process deleted the key,
//     calls on the handle give ERROR_KEY_DELETED.
#include "registry.h"

#include "codepage.h"
#include "files.h"
#include "internal.h"
#include "machinefault.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <string>
#include <vector>

namespace {

constexpr int64_t kHKLM = 1;
constexpr int64_t kHKCU = 2;
constexpr uintptr_t kHandleBase = 0x10000;

struct KeyHandle {
  int64_t id = 0;
  REGSAM sam = 0;
  bool used = false;
};

// What this process last read of the store, in one transaction; see
// snapshot() below.
struct Snapshot {
  struct Key {
    int64_t parent;
    std::string name;
  };
  struct Val {
    int64_t id;
    std::string name, fold;
    DWORD type;
    std::string data;
  };
  std::string path;
  pid_t pid = 0;
  int fd = -1;              // the store file, for its change counter
  unsigned char stamp[4] = {};  // the change counter when read
  std::unordered_map<int64_t, Key> keys;
  std::map<std::pair<int64_t, std::string>, int64_t> children;  // (parent, fold) -> id, in fold order
  std::unordered_map<int64_t, std::vector<Val>> vals;           // per key, in id order
  bool loaded = false;
};

struct State {
  Snapshot snap;
  sqlite3* db = nullptr;
  std::string path;
  pid_t pid = 0;
  bool writable = false;  // opened read-write
  bool untried = false;   // opened for reading and not yet tried by a query (see db_get())
  std::vector<sqlite3*> inherited;  // a parent's connections, left alone after fork (kept, not lost)
  std::string may_write;  // the store this process found it may write (see store_writable())
  pid_t may_write_pid = 0;
  std::vector<KeyHandle> handles;
};

std::mutex g_mu;
std::atomic<uint64_t> g_write_transactions{0};  // begun by this process
State& st() {
  // Never destroyed: handles may outlive statics. Made in place, allocating
  // nothing (its members start empty), so that a call that ran out of
  // memory can still reach it to drop what it was reading.
  alignas(State) static unsigned char place[sizeof(State)];
  static State* const s = new (place) State();
  return *s;
}

int busy_wait(void*, int n) {
  usleep(n < 20 ? 1000 : 10000);
  return 1;  // always retry: a busy store is waited for
}

class Stmt {
 public:
  Stmt(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~Stmt() { sqlite3_finalize(s_); }
  bool ok() const { return rc_ == SQLITE_OK; }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& bind_blob(int i, const void* p, size_t n) {
    sqlite3_bind_blob(s_, i, n ? p : "", static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
  }
  int step() { return sqlite3_step(s_); }
  int64_t i64(int c) { return sqlite3_column_int64(s_, c); }
  std::string text(int c) {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, c));
    return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
  }
  std::string blob(int c) {
    auto p = static_cast<const char*>(sqlite3_column_blob(s_, c));
    return p ? std::string(p, sqlite3_column_bytes(s_, c)) : std::string();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Memory that ran out in the store is noted as the machine's fault and said
// as ERROR_NOT_ENOUGH_MEMORY, never as a key or value that is not there.
LSTATUS no_memory() {
  vgw_note_machine_fault(VGW_MACHINE_MEMORY, "the settings store");
  return ERROR_NOT_ENOUGH_MEMORY;
}

// The result of a query or a change of `db` that failed with `rc` (its
// step, its transaction's begin or commit; 0: the store's last error
// tells): memory, or a store that cannot be read or written.
LSTATUS query_failure(sqlite3* db, int rc) {
  return rc == SQLITE_NOMEM || (db && sqlite3_errcode(db) == SQLITE_NOMEM) ? no_memory() : LSTATUS(ERROR_BADDB);
}

// A read call's body, `read`: memory that runs out in it (a name's copy,
// the snapshot's tables) fails the call as memory, and drops a snapshot
// that was being read; no exception leaves a C entry.
template <class Read>
LSTATUS reading(Read&& read);

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES"
    " (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');";

// Percent-escapes a path for an SQLite URI.
std::string uri_of(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string u = "file:";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
      u += static_cast<char>(c);
    } else {
      u += '%';
      u += kHex[c >> 4];
      u += kHex[c & 15];
    }
  }
  return u;
}

// Closes the connection when the process ends, so that nothing of the
// store but its file stays behind.
void close_at_exit() {
  std::lock_guard<std::mutex> lk(g_mu);
  State& s = st();
  if (s.db && s.pid == vgw::current_pid()) sqlite3_close_v2(s.db);
  s.db = nullptr;
}

// A read-only connection; null when the store cannot be read (*err
// ERROR_BADDB, or ERROR_NOT_ENOUGH_MEMORY). A store on
// read-only media that an older version left in WAL mode has no shared
// memory file to open: it is read as immutable. With `untried` the plain
// connection is given as soon as it is open, without a query to try it:
// the caller's first transaction tries it (see tried()).
sqlite3* open_for_reading(const std::string& path, LSTATUS* err, bool untried = false) {
  *err = ERROR_BADDB;
  for (const bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    const std::string name = immutable ? uri_of(path) + "?immutable=1" : path;
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (immutable ? SQLITE_OPEN_URI : 0);
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_handler(db, busy_wait, nullptr);
      if ((untried && !immutable) || exec(db, "SELECT 1 FROM keys LIMIT 1;")) return db;
    }
    const LSTATUS why = query_failure(db, rc);
    sqlite3_close_v2(db);
    if (why == ERROR_NOT_ENOUGH_MEMORY) {  // no second try: it is no store's fault
      *err = why;
      return nullptr;
    }
  }
  return nullptr;
}

// A read-write connection with the tables made; null when the store cannot
// be written, with *err ERROR_ACCESS_DENIED for a read-only store or place,
// ERROR_NOT_ENOUGH_MEMORY where memory ran out, else ERROR_BADDB. A rollback journal, not WAL: readers then need no
// shared-memory file and a finished process leaves only the store file.
sqlite3* open_for_writing(const std::string& path, LSTATUS* err) {
  // Made here, not by SQLite, which makes it under the umask (and its
  // journal with its mode): its owner reads and writes it whatever the umask.
  if (const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644); fd >= 0) {
    const bool usable = vgw_keep_owner_access(fd) == 0;
    close(fd);
    if (!usable) (void)unlink(path.c_str());
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_handler(db, busy_wait, nullptr);
    if (exec(db, "PRAGMA journal_mode=DELETE;") && exec(db, "PRAGMA synchronous=NORMAL;") &&
        (g_write_transactions.fetch_add(1), exec(db, "BEGIN IMMEDIATE;")) && exec(db, kSchema) &&
        exec(db, "COMMIT;"))
      return db;
    rc = sqlite3_errcode(db);
  }
  *err = (rc == SQLITE_READONLY || rc == SQLITE_CANTOPEN || rc == SQLITE_PERM || rc == SQLITE_AUTH)
             ? ERROR_ACCESS_DENIED
             : query_failure(db, rc);
  sqlite3_close_v2(db);
  return nullptr;
}

// With g_mu held. The connection for a read or a write call; null when the
// store cannot be opened for it (*err says why). Reads open the store
// read-only and create nothing; the first write of a process reopens it
// read-write. A store that does not exist yet is made by the first call.
// A read-only connection opened without a query to try it (`untried_ok`,
// for a caller whose own first transaction tries it) is tried before it is
// given to any other caller, and replaced when the query fails.
sqlite3* db_get(bool write, LSTATUS* err, bool untried_ok = false) {
  State& s = st();
  *err = ERROR_BADDB;
  std::string path = vgw::home_dir() + "/registry.db";
  // A connection still in a transaction between calls is one whose rollback
  // or commit failed (memory ran out in it): it would refuse every later
  // transaction, so it is replaced, which ends that one.
  if (s.db && (s.pid != vgw::current_pid() || s.path != path || (write && !s.writable) ||
               (s.pid == vgw::current_pid() && !sqlite3_get_autocommit(s.db)) ||
               (s.untried && !untried_ok && !exec(s.db, "SELECT 1 FROM keys LIMIT 1;")))) {
    if (s.pid == vgw::current_pid()) sqlite3_close_v2(s.db);
    else s.inherited.push_back(s.db);  // after fork the parent's connection is left alone
    s.db = nullptr;
  }
  if (s.db) {
    if (!untried_ok) s.untried = false;
    return s.db;
  }
  static bool exit_hook = false;
  if (!exit_hook) exit_hook = std::atexit(close_at_exit) == 0;
  struct stat info;
  const bool exists = ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
  // A store of the user's that an earlier run made without its owner's read
  // bit (under a umask that took it) is mended; its write bit is left as it
  // is (a store may be read-only on purpose).
  if (exists && S_ISREG(info.st_mode) && info.st_uid == geteuid() && !(info.st_mode & S_IRUSR))
    (void)fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IRUSR, AT_SYMLINK_NOFOLLOW);
  sqlite3* db = (write || !exists) ? open_for_writing(path, err) : open_for_reading(path, err, untried_ok);
  if (!db) return nullptr;
  s.db = db;
  s.pid = vgw::current_pid();  // first: a connection of another process's is left alone, not closed
  s.writable = write || !exists;
  s.untried = untried_ok && !s.writable;
  s.path = std::move(path);
  return db;
}

// One transaction; rolled back unless committed.
class Txn {
 public:
  Txn(sqlite3* db, bool write) : db_(db) {
    if (write) g_write_transactions.fetch_add(1);
    ok_ = exec(db, write ? "BEGIN IMMEDIATE;" : "BEGIN;");
  }
  ~Txn() {
    if (ok_ && !done_) exec(db_, "ROLLBACK;");
  }
  bool ok() const { return ok_; }
  bool commit() {
    done_ = true;
    return exec(db_, "COMMIT;");
  }

 private:
  sqlite3* db_;
  bool ok_ = false;
  bool done_ = false;
};

// ---- what was read ------------------------------------------------------------------------
// Reads are answered from a snapshot of the whole store, read in one
// transaction, instead of one transaction per call. The snapshot holds
// while the store file's change counter (bytes 24..27 of its header, which
// every committed write transaction of a store in rollback-journal mode
// changes, whichever process made it) is what it was when the snapshot was
// read; every read call looks at the counter first (one read of the header),
// so a write another process committed is seen by the next call after it,
// as with a transaction per call. This process's writes drop the snapshot.
// A store in WAL mode (its commits do not reach the counter), or one whose
// header cannot be read, is read with one transaction per call.
//
// The descriptor of the store file stays open while the snapshot is used.
// It is closed only at the start of a call (no transaction of this process
// holds a lock then): closing a descriptor drops the process's locks on the
// file.

// The change counter; false when the store is not in rollback-journal mode
// or its header cannot be read.
bool read_stamp(int fd, unsigned char out[4]) {
  unsigned char hdr[28];
  if (fd < 0 || pread(fd, hdr, sizeof hdr, 0) != static_cast<ssize_t>(sizeof hdr)) return false;
  if (std::memcmp(hdr, "SQLite format 3", 16) != 0 || hdr[18] != 1 || hdr[19] != 1) return false;
  std::memcpy(out, hdr + 24, 4);
  return true;
}

void forget(Snapshot& sn) {
  sn.loaded = false;
  sn.keys.clear();
  sn.children.clear();
  sn.vals.clear();
}

// With g_mu held, at the start of a read call. The snapshot to answer from,
// read afresh when the store changed; null when the call is to query the
// store itself (it then also finds the error to give).
Snapshot* snapshot() {
  State& s = st();
  Snapshot& sn = s.snap;
  const std::string path = vgw::home_path() + "/registry.db";
  if (sn.fd >= 0 && (sn.pid != vgw::current_pid() || sn.path != path)) {
    close(sn.fd);  // after fork: the child's copy only
    sn.fd = -1;
    forget(sn);
  }
  unsigned char now[4];
  if (sn.loaded) {
    if (read_stamp(sn.fd, now) && std::memcmp(now, sn.stamp, 4) == 0) return &sn;
    forget(sn);
  }
  LSTATUS err;
  // The first read of a process tries the connection itself: only when its
  // queries fail is the connection tried as any other (and replaced).
  sqlite3* db = db_get(false, &err, true);
  if (!db) return nullptr;
  if (sn.fd < 0) {
    sn.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (sn.fd < 0) return nullptr;
    sn.path = path;
    sn.pid = vgw::current_pid();
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool read = false;
    {
      Txn txn(db, false);
      if (txn.ok()) {
        Stmt k(db, "SELECT id, parent, name, fold FROM keys");
        int krc;
        while ((krc = k.step()) == SQLITE_ROW) {
          const int64_t id = k.i64(0);
          sn.keys[id] = Snapshot::Key{k.i64(1), k.text(2)};
          sn.children[{k.i64(1), k.text(3)}] = id;
        }
        Stmt v(db, "SELECT id, key, name, fold, type, data FROM vals ORDER BY id");
        int vrc;
        while ((vrc = v.step()) == SQLITE_ROW)
          sn.vals[v.i64(1)].push_back(
              Snapshot::Val{v.i64(0), v.text(2), v.text(3), static_cast<DWORD>(v.i64(4)), v.blob(5)});
        read = krc == SQLITE_DONE && vrc == SQLITE_DONE;
        // Read while the transaction's shared lock keeps writers out.
        sn.loaded = read && read_stamp(sn.fd, sn.stamp) && txn.commit();
      }
    }
    if (read) s.untried = false;
    if (sn.loaded) return &sn;
    forget(sn);
    if (read || !s.untried) return nullptr;
    db = db_get(false, &err);  // tries the connection, and replaces it when it cannot be read
    if (!db) return nullptr;
  }
  return nullptr;
}

int64_t snap_child(const Snapshot& sn, int64_t parent, const std::string& name) {
  auto it = sn.children.find({parent, vgw::fold_name(name)});
  return it == sn.children.end() ? 0 : it->second;
}

const Snapshot::Val* snap_value(const Snapshot& sn, int64_t key, const char* name) {
  auto it = sn.vals.find(key);
  if (it == sn.vals.end()) return nullptr;
  const std::string fold = vgw::fold_name(name ? name : "");
  for (const Snapshot::Val& v : it->second)
    if (v.fold == fold) return &v;
  return nullptr;
}

// resolve() below, on the snapshot.
LSTATUS snap_resolve(const Snapshot& sn, HKEY h, int64_t* id, REGSAM* sam) {
  auto v = reinterpret_cast<uintptr_t>(h);
  *sam = KEY_ALL_ACCESS;
  if (h == HKEY_LOCAL_MACHINE || h == HKEY_CURRENT_USER) {
    *id = h == HKEY_LOCAL_MACHINE ? kHKLM : kHKCU;
    return ERROR_SUCCESS;
  }
  if (h == HKEY_CLASSES_ROOT) {
    int64_t cur = kHKLM;
    for (const char* part : {"Software", "Classes"}) {
      cur = snap_child(sn, cur, part);
      if (!cur) return ERROR_FILE_NOT_FOUND;
    }
    *id = cur;
    return ERROR_SUCCESS;
  }
  auto& hs = st().handles;
  if (v < kHandleBase || (v - kHandleBase) % 4 != 0) return ERROR_INVALID_HANDLE;
  size_t i = (v - kHandleBase) / 4;
  if (i >= hs.size() || !hs[i].used) return ERROR_INVALID_HANDLE;
  if (!sn.keys.count(hs[i].id)) return ERROR_KEY_DELETED;
  *id = hs[i].id;
  *sam = hs[i].sam;
  return ERROR_SUCCESS;
}

LSTATUS snap_resolve_for(const Snapshot& sn, HKEY h, REGSAM need, int64_t* id) {
  REGSAM sam;
  if (LSTATUS r = snap_resolve(sn, h, id, &sam); r != ERROR_SUCCESS) return r;
  return (sam & need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Copies a value's data out, as RegQueryValueExA and RegEnumValueA do.
LSTATUS copy_data(const std::string& data, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpcbData) return ERROR_SUCCESS;
  DWORD have = *lpcbData;
  *lpcbData = static_cast<DWORD>(data.size());
  if (!lpData) return ERROR_SUCCESS;
  if (have < data.size()) return ERROR_MORE_DATA;
  if (!data.empty()) std::memcpy(lpData, data.data(), data.size());
  return ERROR_SUCCESS;
}

std::vector<std::string> split_key_path(const char* p) {
  std::vector<std::string> parts;
  if (!p) return parts;
  std::string cur;
  const UINT cp = GetACP();  // once for the whole path, not at every byte
  for (size_t i = 0; p[i];) {
    auto c = static_cast<unsigned char>(p[i]);
    if (IsDBCSLeadByteEx(cp, c) && p[i + 1]) {
      cur += p[i];
      cur += p[i + 1];
      i += 2;
      continue;
    }
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += p[i];
    }
    ++i;
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool key_exists(sqlite3* db, int64_t id) {
  Stmt q(db, "SELECT 1 FROM keys WHERE id = ?");
  q.bind(1, id);
  return q.step() == SQLITE_ROW;
}

// Child key id, or 0: none (*err, when given, left as it is), or the query
// failed (*err says why: memory, or ERROR_BADDB).
int64_t child_of(sqlite3* db, int64_t parent, const std::string& name, LSTATUS* err = nullptr) {
  Stmt q(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  q.bind(1, parent).bind(2, vgw::fold_name(name));
  const int rc = q.step();
  if (rc == SQLITE_ROW) return q.i64(0);
  if (rc != SQLITE_DONE && err) *err = query_failure(db, rc);
  return 0;
}

int64_t add_child(sqlite3* db, int64_t parent, const std::string& name) {
  Stmt q(db, "INSERT INTO keys(parent, name, fold) VALUES(?, ?, ?)");
  q.bind(1, parent).bind(2, name).bind(3, vgw::fold_name(name));
  if (q.step() != SQLITE_DONE) return 0;
  return sqlite3_last_insert_rowid(db);
}

// Resolves a handle to its key id and access. HKEY_CLASSES_ROOT is
// HKLM\Software\Classes, made when `create` is set. With g_mu held.
LSTATUS resolve(sqlite3* db, HKEY h, bool create, int64_t* id, REGSAM* sam) {
  auto v = reinterpret_cast<uintptr_t>(h);
  *sam = KEY_ALL_ACCESS;
  if (h == HKEY_LOCAL_MACHINE) {
    *id = kHKLM;
    return ERROR_SUCCESS;
  }
  if (h == HKEY_CURRENT_USER) {
    *id = kHKCU;
    return ERROR_SUCCESS;
  }
  if (h == HKEY_CLASSES_ROOT) {
    int64_t cur = kHKLM;
    for (const char* part : {"Software", "Classes"}) {
      LSTATUS missing = ERROR_FILE_NOT_FOUND;
      int64_t next = child_of(db, cur, part, &missing);
      if (!next && create) next = add_child(db, cur, part);
      if (!next) return create ? query_failure(db, 0) : missing;
      cur = next;
    }
    *id = cur;
    return ERROR_SUCCESS;
  }
  auto& hs = st().handles;
  if (v < kHandleBase || (v - kHandleBase) % 4 != 0) return ERROR_INVALID_HANDLE;
  size_t i = (v - kHandleBase) / 4;
  if (i >= hs.size() || !hs[i].used) return ERROR_INVALID_HANDLE;
  if (!key_exists(db, hs[i].id)) return ERROR_KEY_DELETED;
  *id = hs[i].id;
  *sam = hs[i].sam;
  return ERROR_SUCCESS;
}

// resolve() for a call that needs the access right `need` on the handle:
// ERROR_ACCESS_DENIED when the handle was opened without it.
LSTATUS resolve_for(sqlite3* db, HKEY h, bool create, REGSAM need, int64_t* id) {
  REGSAM sam;
  if (LSTATUS r = resolve(db, h, create, id, &sam); r != ERROR_SUCCESS) return r;
  return (sam & need) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

HKEY new_handle(int64_t id, REGSAM sam) {
  auto& hs = st().handles;
  size_t i = 0;
  while (i < hs.size() && hs[i].used) ++i;
  if (i == hs.size()) hs.emplace_back();
  hs[i] = KeyHandle{id, sam ? sam : KEY_READ, true};
  return reinterpret_cast<HKEY>(kHandleBase + i * 4);
}

void delete_tree_rows(sqlite3* db, int64_t id, bool self) {
  Stmt kids(db, "SELECT id FROM keys WHERE parent = ?");
  kids.bind(1, id);
  std::vector<int64_t> children;
  while (kids.step() == SQLITE_ROW) children.push_back(kids.i64(0));
  for (int64_t c : children) delete_tree_rows(db, c, true);
  Stmt dv(db, "DELETE FROM vals WHERE key = ?");
  dv.bind(1, id).step();
  if (self) {
    Stmt dk(db, "DELETE FROM keys WHERE id = ?");
    dk.bind(1, id).step();
  }
}

template <class Read>
LSTATUS reading(Read&& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      forget(st().snap);
    }
    return no_memory();
  } catch (const std::exception&) {  // (a length the library refused)
    return ERROR_BADDB;
  }
}

#define REG_OPEN(write)                         \
  std::lock_guard<std::mutex> lk(g_mu);         \
  if (write) forget(st().snap);                 \
  LSTATUS open_err;                             \
  sqlite3* db = db_get(write, &open_err);       \
  if (!db) return open_err;                     \
  Txn txn(db, write);                           \
  if (!txn.ok()) return query_failure(db, SQLITE_ERROR);

}  // namespace

VGW_API LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                                const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  REG_OPEN(true);
  int64_t cur;
  REGSAM sam;
  if (LSTATUS r = resolve(db, hKey, true, &cur, &sam); r != ERROR_SUCCESS) return r;
  DWORD disp = REG_OPENED_EXISTING_KEY;
  for (const std::string& part : split_key_path(lpSubKey)) {
    int64_t next = child_of(db, cur, part);
    if (!next) {
      if (disp == REG_OPENED_EXISTING_KEY && cur != 0 && !(sam & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      next = add_child(db, cur, part);
      if (!next) return query_failure(db, 0);
      disp = REG_CREATED_NEW_KEY;
    }
    cur = next;
  }
  if (!txn.commit()) return query_failure(db, 0);
  *phkResult = new_handle(cur, samDesired);
  if (lpdwDisposition) *lpdwDisposition = disp;
  return ERROR_SUCCESS;
}

VGW_API LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return reading([&]() -> LSTATUS {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (const Snapshot* sn = snapshot()) {
        int64_t cur;
        REGSAM sam;
        if (LSTATUS r = snap_resolve(*sn, hKey, &cur, &sam); r != ERROR_SUCCESS) return r;
        for (const std::string& part : split_key_path(lpSubKey)) {
          cur = snap_child(*sn, cur, part);
          if (!cur) return ERROR_FILE_NOT_FOUND;
        }
        *phkResult = new_handle(cur, samDesired);
        return ERROR_SUCCESS;
      }
    }
    REG_OPEN(false);
    int64_t cur;
    REGSAM sam;
    if (LSTATUS r = resolve(db, hKey, false, &cur, &sam); r != ERROR_SUCCESS) return r;
    for (const std::string& part : split_key_path(lpSubKey)) {
      LSTATUS missing = ERROR_FILE_NOT_FOUND;
      cur = child_of(db, cur, part, &missing);
      if (!cur) return missing;
    }
    *phkResult = new_handle(cur, samDesired);
    return ERROR_SUCCESS;
  });
}

VGW_API LSTATUS RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lk(g_mu);
  auto v = reinterpret_cast<uintptr_t>(hKey);
  auto& hs = st().handles;
  if (v < kHandleBase || (v - kHandleBase) % 4 != 0) return ERROR_INVALID_HANDLE;
  size_t i = (v - kHandleBase) / 4;
  if (i >= hs.size() || !hs[i].used) return ERROR_INVALID_HANDLE;
  hs[i].used = false;
  return ERROR_SUCCESS;
}

namespace {

// With g_mu held. Whether this process may write the store the snapshot
// was read from: open for writing already, or a file it has write access
// to (asked once per process and store, as an open read-write connection
// is kept once made).
bool store_writable(const Snapshot& sn) {
  State& s = st();
  const pid_t pid = vgw::current_pid();
  if (s.db && s.writable && s.pid == pid && s.path == sn.path) return true;
  if (s.may_write_pid == pid && s.may_write == sn.path) return true;
  if (access(sn.path.c_str(), W_OK) != 0) return false;
  s.may_write = sn.path;
  s.may_write_pid = pid;
  return true;
}

}  // namespace

VGW_API LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                               DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  {
    // A value set to the type and data it holds, in a store this process
    // may write, is left as it is: no write transaction (as the importer
    // sets the same threading model at every import). A store it may not
    // write refuses the call as any other write.
    std::lock_guard<std::mutex> lk(g_mu);
    const Snapshot* sn = snapshot();
    int64_t id;
    if (sn && snap_resolve_for(*sn, hKey, KEY_SET_VALUE, &id) == ERROR_SUCCESS) {
      const Snapshot::Val* v = snap_value(*sn, id, lpValueName);
      if (v && v->type == dwType &&
          v->data == std::string(lpData ? reinterpret_cast<const char*>(lpData) : "", cbData) && store_writable(*sn))
        return ERROR_SUCCESS;
    }
  }
  REG_OPEN(true);
  int64_t id;
  if (LSTATUS r = resolve_for(db, hKey, true, KEY_SET_VALUE, &id); r != ERROR_SUCCESS) return r;
  std::string name = lpValueName ? lpValueName : "";
  Stmt q(db,
         "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
         " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  q.bind(1, id).bind(2, name).bind(3, vgw::fold_name(name)).bind(4, static_cast<int64_t>(dwType));
  q.bind_blob(5, lpData, cbData);
  if (q.step() != SQLITE_DONE || !txn.commit()) return query_failure(db, 0);
  return ERROR_SUCCESS;
}

VGW_API LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                                 LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  return reading([&]() -> LSTATUS {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (const Snapshot* sn = snapshot()) {
        int64_t id;
        if (LSTATUS r = snap_resolve_for(*sn, hKey, KEY_QUERY_VALUE, &id); r != ERROR_SUCCESS) return r;
        const Snapshot::Val* v = snap_value(*sn, id, lpValueName);
        if (!v) return ERROR_FILE_NOT_FOUND;
        if (lpType) *lpType = v->type;
        return copy_data(v->data, lpData, lpcbData);
      }
    }
    REG_OPEN(false);
    int64_t id;
    if (LSTATUS r = resolve_for(db, hKey, false, KEY_QUERY_VALUE, &id); r != ERROR_SUCCESS) return r;
    Stmt q(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
    q.bind(1, id).bind(2, vgw::fold_name(lpValueName ? lpValueName : ""));
    if (const int rc = q.step(); rc != SQLITE_ROW)
      return rc == SQLITE_DONE ? LSTATUS(ERROR_FILE_NOT_FOUND) : query_failure(db, rc);
    if (lpType) *lpType = static_cast<DWORD>(q.i64(0));
    return copy_data(q.blob(1), lpData, lpcbData);
  });
}

VGW_API LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  REG_OPEN(true);
  int64_t id;
  if (LSTATUS r = resolve_for(db, hKey, false, KEY_SET_VALUE, &id); r != ERROR_SUCCESS) return r;
  Stmt q(db, "DELETE FROM vals WHERE key = ? AND fold = ?");
  q.bind(1, id).bind(2, vgw::fold_name(lpValueName ? lpValueName : ""));
  if (q.step() != SQLITE_DONE) return query_failure(db, 0);
  if (sqlite3_changes(db) == 0) return ERROR_FILE_NOT_FOUND;
  return txn.commit() ? ERROR_SUCCESS : query_failure(db, 0);
}

static LSTATUS delete_key(HKEY hKey, LPCSTR lpSubKey, bool tree) {
  REG_OPEN(true);
  int64_t id;
  REGSAM sam;
  if (LSTATUS r = resolve(db, hKey, false, &id, &sam); r != ERROR_SUCCESS) return r;
  auto parts = split_key_path(lpSubKey);
  for (const std::string& part : parts) {
    id = child_of(db, id, part);
    if (!id) return ERROR_FILE_NOT_FOUND;
  }
  bool self = !parts.empty() || !tree;
  if (self && (id == kHKLM || id == kHKCU)) return ERROR_ACCESS_DENIED;
  if (!tree) {
    Stmt kids(db, "SELECT 1 FROM keys WHERE parent = ?");
    kids.bind(1, id);
    if (kids.step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  }
  delete_tree_rows(db, id, self);
  return txn.commit() ? ERROR_SUCCESS : query_failure(db, 0);
}

VGW_API LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  return delete_key(hKey, lpSubKey, false);
}

VGW_API LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) { return delete_key(hKey, lpSubKey, true); }

static LSTATUS copy_name(const std::string& name, LPSTR out, LPDWORD cch) {
  if (!out || !cch) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

VGW_API LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                              LPDWORD lpcchClass, FILETIME* lpftLastWriteTime) {
  auto rest = [&](const std::string& name) -> LSTATUS {
    if (LSTATUS r = copy_name(name, lpName, lpcchName); r != ERROR_SUCCESS) return r;
    if (lpClass && lpcchClass && *lpcchClass) {
      *lpClass = 0;
      *lpcchClass = 0;
    }
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  };
  return reading([&]() -> LSTATUS {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (const Snapshot* sn = snapshot()) {
        int64_t id;
        if (LSTATUS r = snap_resolve_for(*sn, hKey, KEY_ENUMERATE_SUB_KEYS, &id); r != ERROR_SUCCESS) return r;
        DWORD n = 0;
        for (auto it = sn->children.lower_bound({id, std::string()});
             it != sn->children.end() && it->first.first == id; ++it)
          if (n++ == dwIndex) return rest(sn->keys.at(it->second).name);
        return ERROR_NO_MORE_ITEMS;
      }
    }
    REG_OPEN(false);
    int64_t id;
    if (LSTATUS r = resolve_for(db, hKey, false, KEY_ENUMERATE_SUB_KEYS, &id); r != ERROR_SUCCESS) return r;
    Stmt q(db, "SELECT name FROM keys WHERE parent = ? ORDER BY fold LIMIT 1 OFFSET ?");
    q.bind(1, id).bind(2, static_cast<int64_t>(dwIndex));
    if (const int rc = q.step(); rc != SQLITE_ROW)
      return rc == SQLITE_DONE ? LSTATUS(ERROR_NO_MORE_ITEMS) : query_failure(db, rc);
    return rest(q.text(0));
  });
}

VGW_API LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                              LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (const Snapshot* sn = snapshot()) {
      int64_t id;
      if (LSTATUS r = snap_resolve_for(*sn, hKey, KEY_QUERY_VALUE, &id); r != ERROR_SUCCESS) return r;
      auto it = sn->vals.find(id);
      if (it == sn->vals.end() || dwIndex >= it->second.size()) return ERROR_NO_MORE_ITEMS;
      const Snapshot::Val& v = it->second[dwIndex];
      if (LSTATUS r = copy_name(v.name, lpValueName, lpcchValueName); r != ERROR_SUCCESS) return r;
      if (lpType) *lpType = v.type;
      return copy_data(v.data, lpData, lpcbData);
    }
  }
  REG_OPEN(false);
  int64_t id;
  if (LSTATUS r = resolve_for(db, hKey, false, KEY_QUERY_VALUE, &id); r != ERROR_SUCCESS) return r;
  Stmt q(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY id LIMIT 1 OFFSET ?");
  q.bind(1, id).bind(2, static_cast<int64_t>(dwIndex));
  if (q.step() != SQLITE_ROW) return ERROR_NO_MORE_ITEMS;
  if (LSTATUS r = copy_name(q.text(0), lpValueName, lpcchValueName); r != ERROR_SUCCESS) return r;
  if (lpType) *lpType = static_cast<DWORD>(q.i64(1));
  return copy_data(q.blob(2), lpData, lpcbData);
}

VGW_API LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                 LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                 LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                 FILETIME* lpftLastWriteTime) {
  auto rest = [&](int64_t subkeys, int64_t maxSubKey, int64_t values, int64_t maxValueName, int64_t maxValue) {
    if (lpClass && lpcchClass && *lpcchClass) *lpClass = 0;
    if (lpcchClass) *lpcchClass = 0;
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(subkeys);
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(maxSubKey);
    if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
    if (lpcValues) *lpcValues = static_cast<DWORD>(values);
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(maxValueName);
    if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(maxValue);
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
    return ERROR_SUCCESS;
  };
  return reading([&]() -> LSTATUS {
    {
      std::lock_guard<std::mutex> lk(g_mu);
      if (const Snapshot* sn = snapshot()) {
        int64_t id;
        REGSAM sam;
        if (LSTATUS r = snap_resolve(*sn, hKey, &id, &sam); r != ERROR_SUCCESS) return r;
        int64_t subkeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
        for (auto it = sn->children.lower_bound({id, std::string()}); it != sn->children.end() && it->first.first == id;
             ++it) {
          ++subkeys;
          maxSubKey = std::max<int64_t>(maxSubKey, sn->keys.at(it->second).name.size());
        }
        if (auto it = sn->vals.find(id); it != sn->vals.end())
          for (const Snapshot::Val& v : it->second) {
            ++values;
            maxValueName = std::max<int64_t>(maxValueName, v.name.size());
            maxValue = std::max<int64_t>(maxValue, v.data.size());
          }
        return rest(subkeys, maxSubKey, values, maxValueName, maxValue);
      }
    }
    REG_OPEN(false);
    int64_t id;
    REGSAM sam;
    if (LSTATUS r = resolve(db, hKey, false, &id, &sam); r != ERROR_SUCCESS) return r;
    Stmt k(db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?");
    k.bind(1, id);
    if (const int rc = k.step(); rc != SQLITE_ROW) return query_failure(db, rc);
    Stmt v(db,
           "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0)"
           " FROM vals WHERE key = ?");
    v.bind(1, id);
    if (const int rc = v.step(); rc != SQLITE_ROW) return query_failure(db, rc);
    return rest(k.i64(0), k.i64(1), v.i64(0), v.i64(1), v.i64(2));
  });
}

uint64_t vgw::registry_write_transactions() { return g_write_transactions.load(); }
