// The state files of the stand-ins of outside services: small SQLite
// databases under $VG_HOME, shared by every process of the user.
//
// Invariants:
//  1. The file (and its directory) is made owner-only before SQLite first
//     opens it; SQLite gives its journal the database's permissions.
//  2. Every change runs in one transaction begun IMMEDIATE, so two writers
//     never deadlock on a lock upgrade; a busy database is waited for.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace vgw {

// An open state database, closed with the object.
class StateDb {
 public:
  // Opens $VG_HOME/<dir>/<file>, making both when missing, and runs schema
  // (idempotent SQL) in a write transaction. ok() tells whether it worked.
  StateDb(const char* dir, const char* file, const char* schema);
  ~StateDb();
  StateDb(const StateDb&) = delete;
  StateDb& operator=(const StateDb&) = delete;
  bool ok() const { return db_ != nullptr; }
  sqlite3* get() const { return db_; }
  bool exec(const char* sql);
  std::string path() const { return path_; }

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

// One transaction; rolled back unless committed.
class StateTxn {
 public:
  StateTxn(StateDb& db, bool write);
  ~StateTxn();
  bool ok() const { return ok_; }
  bool commit();

 private:
  StateDb& db_;
  bool ok_ = false;
  bool done_ = false;
};

// A prepared statement with chained binds.
class StateStmt {
 public:
  StateStmt(StateDb& db, const char* sql);
  ~StateStmt();
  StateStmt(const StateStmt&) = delete;
  StateStmt& operator=(const StateStmt&) = delete;
  bool ok() const { return s_ != nullptr; }
  StateStmt& bind(int i, int64_t v);
  StateStmt& bind(int i, const std::string& v);
  int step();  // SQLITE_ROW, SQLITE_DONE or an error
  bool run() { return step() == SQLITE_DONE; }
  int64_t i64(int col);
  std::string text(int col);

 private:
  sqlite3_stmt* s_ = nullptr;
};

}  // namespace vgw
