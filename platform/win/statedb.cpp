// State databases of the stand-ins of outside services (see statedb.h).
#include "statedb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "internal.h"

namespace vgw {

namespace {

// Keeps state in a small SQLite file that several processes may open at once. StateDb prepares the
// file and applies the schema, a StateTxn then groups the work, and StateStmt objects run single
// statements on the same connection. Declare them in that order: destruction runs backwards, so
// statements are finalized before the rollback, and the rollback comes before the close.
int busy_wait(void*, int n) {
  usleep(n < 20 ? 1000 : 10000);
  return 1;  // always retry: a busy store is waited for
}

}  // namespace

StateDb::StateDb(const char* dir, const char* file, const char* schema) {
  std::string folder = home_dir() + "/" + dir;
  if (make_dirs(folder, 0700) != 0) return;
  path_ = folder + "/" + file;
  // Created here rather than by SQLite so the mode is 0600 from the start; the fchmod also
  // corrects a file that already existed with another mode.
  int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  fchmod(fd, 0600);
  close(fd);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  sqlite3_busy_handler(db, busy_wait, nullptr);
  db_ = db;
  StateTxn txn(*this, true);
  if (!txn.ok() || !exec(schema) || !txn.commit()) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

StateDb::~StateDb() { sqlite3_close_v2(db_); }

bool StateDb::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

StateTxn::StateTxn(StateDb& db, bool write) : db_(db) {
  ok_ = db.ok() && db.exec(write ? "BEGIN IMMEDIATE;" : "BEGIN;");
}

StateTxn::~StateTxn() {
  if (ok_ && !done_) db_.exec("ROLLBACK;");
}

bool StateTxn::commit() {
  // Set before COMMIT runs, so the destructor sends no ROLLBACK after a commit attempt, even a
  // failed one.
  done_ = true;
  return ok_ && db_.exec("COMMIT;");
}

StateStmt::StateStmt(StateDb& db, const char* sql) {
  if (db.ok() && sqlite3_prepare_v2(db.get(), sql, -1, &s_, nullptr) != SQLITE_OK) s_ = nullptr;
}

StateStmt::~StateStmt() { sqlite3_finalize(s_); }

StateStmt& StateStmt::bind(int i, int64_t v) {
  sqlite3_bind_int64(s_, i, v);
  return *this;
}

StateStmt& StateStmt::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may pass temporaries.
  sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  return *this;
}

int StateStmt::step() { return s_ ? sqlite3_step(s_) : SQLITE_MISUSE; }

int64_t StateStmt::i64(int col) { return sqlite3_column_int64(s_, col); }

std::string StateStmt::text(int col) {
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
  return p ? std::string(p, sqlite3_column_bytes(s_, col)) : std::string();
}

}  // namespace vgw
