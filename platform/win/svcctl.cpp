// The service control manager stand-in (see svcctl.h).
//
// State: the services table of $VG_HOME/services/services.db and this
// process's table of SC_HANDLEs, behind one mutex.
// Invariants:
//  1. An SC_HANDLE is kScBase + 4 * slot; a free slot is reused by the next
//     open, so a closed handle is invalid until then.
//  2. A handle's `granted` holds specific rights only (generic ones mapped
//     at open), so a right is tested with one mask.
//  3. Every call records exactly one line in the call log, with the error
//     number it leaves in GetLastError (0 on success).
#include "svcctl.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "secret.h"
#include "standin.h"
#include "statedb.h"

namespace {

// Imitates the Windows service API over a database table, changing only rows and handles and
// starting no program. A call consults the failure setting, checks its handle and the rights on
// it, opens its own database connection and works inside a transaction. Exits of the Windows-style
// calls go through finish, which logs the outcome and sets the last error. Handles live in this
// process only, while the rows are shared between processes, so a service can vanish while a
// handle to it is still open. Callers open a manager handle first, then create or open a service
// through it.
constexpr uintptr_t kScBase = 0x5C0000;
constexpr const char* kFailSetting = "VG_SCM_FAIL";
constexpr size_t kMaxNameLength = 256;

struct ScHandle {
  bool used = false;
  bool manager = false;
  DWORD granted = 0;
  std::string name;  // service name as opened
};

// Guards the handle table only. Rows are protected by the database's own locking, so this mutex is
// not held during database work.
std::mutex g_mu;
std::vector<ScHandle>& handles() {
  static auto* h = new std::vector<ScHandle>();  // never destroyed: handles may outlive statics
  return *h;
}

// Run on every open, hence IF NOT EXISTS; a column added here would not reach a table that already
// exists. The UNIQUE folded columns back up the clash check in CreateServiceA.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS services(name TEXT NOT NULL, fold TEXT NOT NULL UNIQUE,"
    " display TEXT NOT NULL, display_fold TEXT NOT NULL UNIQUE, path TEXT NOT NULL,"
    " type INTEGER NOT NULL, start INTEGER NOT NULL, error_control INTEGER NOT NULL,"
    " account TEXT NOT NULL, password_hash TEXT NOT NULL, running INTEGER NOT NULL);";

// StateDb cannot be copied; returning the fresh object directly builds it in the caller's
// variable. Each call gets its own connection, which suits the NOMUTEX mode: no connection is
// shared between threads.
vgw::StateDb open_db() { return vgw::StateDb("services", "services.db", kSchema); }

// The first mask drops the generic bits and unknown ones, then each generic right adds its
// specific set. GENERIC_READ alone gives 0x20000 | 0x04 | 0x10, plus the connect bit 0x01:
// 0x20015.
DWORD map_manager_rights(DWORD access) {
  DWORD r = access & (STANDARD_RIGHTS_REQUIRED | SC_MANAGER_ALL_ACCESS);
  if (access & GENERIC_READ) r |= STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (access & GENERIC_WRITE) r |= STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
  if (access & GENERIC_EXECUTE) r |= STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
  if (access & GENERIC_ALL) r |= SC_MANAGER_ALL_ACCESS;
  return r | SC_MANAGER_CONNECT;  // every manager handle may connect
}

// Same scheme as for the manager, but nothing is added unasked: an access of 0 gives a handle
// without rights. GENERIC_EXECUTE becomes 0x20170, enough to start and stop a service but not to
// delete it.
DWORD map_service_rights(DWORD access) {
  DWORD r = access & (STANDARD_RIGHTS_REQUIRED | SERVICE_ALL_ACCESS);
  if (access & GENERIC_READ)
    r |= STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
         SERVICE_ENUMERATE_DEPENDENTS;
  if (access & GENERIC_WRITE) r |= STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG;
  if (access & GENERIC_EXECUTE)
    r |= STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
         SERVICE_USER_DEFINED_CONTROL;
  if (access & GENERIC_ALL) r |= SERVICE_ALL_ACCESS;
  return r;
}

// Takes the lowest free slot and grows the table only when all are in use. With slots 0 and 1
// taken, the new handle is 0x5C0000 + 4 * 2 = 0x5C0008.
SC_HANDLE handle_new(bool manager, DWORD granted, const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mu);
  auto& hs = handles();
  size_t slot = 0;
  while (slot < hs.size() && hs[slot].used) ++slot;
  if (slot == hs.size()) hs.emplace_back();
  hs[slot] = ScHandle{true, manager, granted, name};
  return reinterpret_cast<SC_HANDLE>(kScBase + 4 * slot);
}

// A copy of the live handle's record; false when h is no handle of ours.
bool handle_get(SC_HANDLE h, ScHandle* out) {
  auto v = reinterpret_cast<uintptr_t>(h);
  // Rejects null and other values below the base, and values between slots: 0x5C0006 is 6 past the
  // base, not a multiple of 4. The subtraction cannot wrap, because the lower bound is tested
  // first.
  if (v < kScBase || (v - kScBase) % 4 != 0) return false;
  size_t slot = (v - kScBase) / 4;
  std::lock_guard<std::mutex> lock(g_mu);
  auto& hs = handles();
  if (slot >= hs.size() || !hs[slot].used) return false;
  *out = hs[slot];
  return true;
}

// Length is counted in bytes: 256 pass, 257 do not. Null and empty names fail before strlen is
// reached.
bool valid_name(const char* s) {
  if (!s || !*s) return false;
  size_t n = std::strlen(s);
  return n <= kMaxNameLength && !std::strchr(s, '\\') && !std::strchr(s, '/');
}

// The interactive flag is masked off only for the win32 test, so 0x110 passes as 0x10, while a
// driver type carrying the flag (0x101) fails. Combined types such as 0x30 match nothing and fail
// too.
bool valid_type(DWORD type) {
  DWORD base = type & ~DWORD(SERVICE_INTERACTIVE_PROCESS);
  bool win32 = base == SERVICE_WIN32_OWN_PROCESS || base == SERVICE_WIN32_SHARE_PROCESS;
  bool driver = type == SERVICE_KERNEL_DRIVER || type == SERVICE_FILE_SYSTEM_DRIVER;
  return win32 || driver;
}

// Records the call and leaves its error number as the last error; the
// value the caller returns.
template <class T>
T finish(T result, DWORD err, const char* call, const char* name, DWORD access, const std::string& detail = "") {
  char num[16];
  std::snprintf(num, sizeof num, "%u", static_cast<unsigned>(err));
  vgw_standin_log(call, name, access, num, detail.c_str());
  // Comes after the log call, so nothing done while logging can replace the error number the
  // caller will read.
  SetLastError(err);
  return result;
}

// The failure the setting asks for, else 0.
DWORD injected(const char* call, const char* name) {
  return vgw_standin_fails(kFailSetting, call, name) ? DWORD(ERROR_GEN_FAILURE) : 0;
}

// Looks up a service handle's record: 0, ERROR_INVALID_HANDLE (no service
// handle), ERROR_ACCESS_DENIED (right missing), ERROR_SERVICE_MARKED_FOR_DELETE.
DWORD service_of(SC_HANDLE h, DWORD right, ScHandle* hd) {
  // The manager test must come before the rights test, because the bit values overlap: 0x0020 is
  // SC_MANAGER_MODIFY_BOOT_CONFIG on a manager handle but SERVICE_STOP on a service handle.
  if (!handle_get(h, hd) || hd->manager) return ERROR_INVALID_HANDLE;
  if ((hd->granted & right) != right) return ERROR_ACCESS_DENIED;
  return 0;
}

// Running state of a service: 1, 0, or -1 when it is gone; -2 when the store
// cannot be read.
int running_state(vgw::StateDb& db, const std::string& name) {
  vgw::StateStmt q(db, "SELECT running FROM services WHERE fold = ?");
  if (!q.ok()) return -2;
  q.bind(1, vgw::fold_name(name));
  int rc = q.step();
  if (rc == SQLITE_ROW) return q.i64(0) ? 1 : 0;
  // Keeps a missing row apart from a failed read, since callers report them differently:
  // OpenServiceA turns -1 into "does not exist", ControlService into "marked for delete".
  return rc == SQLITE_DONE ? -1 : -2;
}

void fill_status(LPSERVICE_STATUS st, bool running) {
  if (!st) return;
  std::memset(st, 0, sizeof *st);
  st->dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st->dwCurrentState = running ? SERVICE_RUNNING : SERVICE_STOPPED;
  st->dwControlsAccepted = running ? SERVICE_ACCEPT_STOP : 0;
}

}  // namespace

VGW_API SC_HANDLE OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess) {
  const char* call = "OpenSCManagerA";
  if (DWORD e = injected(call, "")) return finish<SC_HANDLE>(nullptr, e, call, "", dwDesiredAccess);
  if (lpMachineName && *lpMachineName)
    return finish<SC_HANDLE>(nullptr, ERROR_INVALID_NAME, call, "", dwDesiredAccess);
  // Null selects the active database, but an empty string is refused. The literal is in capitals
  // because it is compared with a folded name.
  if (lpDatabaseName && vgw::fold_name(lpDatabaseName) != "SERVICESACTIVE")
    return finish<SC_HANDLE>(nullptr, ERROR_DATABASE_DOES_NOT_EXIST, call, "", dwDesiredAccess);
  // A trial open that is closed again at once: it creates the database if needed and reports an
  // unusable store here, before a handle is given out.
  if (!open_db().ok()) return finish<SC_HANDLE>(nullptr, ERROR_BADDB, call, "", dwDesiredAccess);
  return finish(handle_new(true, map_manager_rights(dwDesiredAccess), ""), 0, call, "", dwDesiredAccess);
}

VGW_API SC_HANDLE CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                 DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                 DWORD dwErrorControl, LPCSTR lpBinaryPathName, LPCSTR lpLoadOrderGroup,
                                 LPDWORD lpdwTagId, LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                 LPCSTR lpPassword) {
  const char* call = "CreateServiceA";
  const char* name = lpServiceName ? lpServiceName : "";
  std::string account = lpServiceStartName ? lpServiceStartName : "";
  // The local system account is stored as an empty string, so a null account and "LocalSystem" in
  // any ASCII case give the same row.
  if (vgw::fold_name(account) == "LOCALSYSTEM") account.clear();
  // The longest text is 49 characters (8 hex digits, two numbers of 10 digits and 24 fixed
  // characters), so 96 bytes cannot truncate it.
  char settings[96];
  std::snprintf(settings, sizeof settings, "type=0x%X start=%u error=%u", static_cast<unsigned>(dwServiceType),
                static_cast<unsigned>(dwStartType), static_cast<unsigned>(dwErrorControl));
  // Built before the checks so that a refused creation is logged with its settings as well. A null
  // and an empty password both show as "none".
  std::string detail = std::string("display=") + (lpDisplayName ? lpDisplayName : name) +
                       " path=" + (lpBinaryPathName ? lpBinaryPathName : "(none)") + " " + settings +
                       " account=" + account + " password=" + (lpPassword && *lpPassword ? "given" : "none");
  auto fail = [&](DWORD e) { return finish<SC_HANDLE>(nullptr, e, call, name, dwDesiredAccess, detail); };

  if (DWORD e = injected(call, name)) return fail(e);
  ScHandle mgr;
  if (!handle_get(hSCManager, &mgr) || !mgr.manager) return fail(ERROR_INVALID_HANDLE);
  if (!(mgr.granted & SC_MANAGER_CREATE_SERVICE)) return fail(ERROR_ACCESS_DENIED);
  const char* display = lpDisplayName ? lpDisplayName : name;
  if (!valid_name(lpServiceName) || !*display || std::strlen(display) > kMaxNameLength)
    return fail(ERROR_INVALID_NAME);
  bool driver = dwServiceType == SERVICE_KERNEL_DRIVER || dwServiceType == SERVICE_FILE_SYSTEM_DRIVER;
  // Start types 0 and 1 (boot and system) are accepted for drivers only. A non-null tag pointer is
  // refused even without a load-order group.
  if (!lpBinaryPathName || !*lpBinaryPathName || !valid_type(dwServiceType) || dwStartType > SERVICE_DISABLED ||
      (dwStartType < SERVICE_AUTO_START && !driver) || dwErrorControl > SERVICE_ERROR_CRITICAL ||
      (lpLoadOrderGroup && *lpLoadOrderGroup) || lpdwTagId || (lpDependencies && *lpDependencies))
    return fail(ERROR_INVALID_PARAMETER);

  // Hashed before the transaction begins, so other processes do not wait on the write lock
  // meanwhile. An empty result counts as failure and is not stored.
  std::string hash = vgw_secret_hash(lpPassword);
  if (hash.empty()) return fail(ERROR_GEN_FAILURE);
  vgw::StateDb db = open_db();
  // Taking the write lock before the clash query keeps another process from inserting the same
  // name between the check and the insert.
  vgw::StateTxn txn(db, true);
  if (!txn.ok()) return fail(ERROR_BADDB);
  // A row named as the new name, or whose name or display name is the new
  // display name, clashes; an equal name sorts first.
  vgw::StateStmt clash(db, "SELECT fold = ?1 FROM services WHERE fold IN (?1, ?2) OR display_fold IN (?1, ?2)"
                           " ORDER BY 1 DESC LIMIT 1");
  std::string fold = vgw::fold_name(name), display_fold = vgw::fold_name(display);
  clash.bind(1, fold).bind(2, display_fold);
  int rc = clash.step();
  // With a service "A" displayed as "Alpha", creating "a" selects 1 and gives
  // ERROR_SERVICE_EXISTS; creating "alpha" matches only the display name, selects 0 and gives
  // ERROR_DUPLICATE_SERVICE_NAME.
  if (rc == SQLITE_ROW) return fail(clash.i64(0) ? ERROR_SERVICE_EXISTS : ERROR_DUPLICATE_SERVICE_NAME);
  if (rc != SQLITE_DONE) return fail(ERROR_BADDB);
  vgw::StateStmt ins(db,
                     "INSERT INTO services(name, fold, display, display_fold, path, type, start, error_control,"
                     " account, password_hash, running) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
  ins.bind(1, std::string(name)).bind(2, fold).bind(3, std::string(display)).bind(4, display_fold);
  ins.bind(5, std::string(lpBinaryPathName)).bind(6, int64_t(dwServiceType)).bind(7, int64_t(dwStartType));
  ins.bind(8, int64_t(dwErrorControl)).bind(9, account).bind(10, hash);
  if (!ins.run() || !txn.commit()) return fail(ERROR_BADDB);
  // The handle is made only after the commit, so a failed creation leaves no slot in use.
  return finish(handle_new(false, map_service_rights(dwDesiredAccess), name), 0, call, name, dwDesiredAccess,
                detail);
}

VGW_API SC_HANDLE OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess) {
  const char* call = "OpenServiceA";
  const char* name = lpServiceName ? lpServiceName : "";
  auto fail = [&](DWORD e) { return finish<SC_HANDLE>(nullptr, e, call, name, dwDesiredAccess); };
  if (DWORD e = injected(call, name)) return fail(e);
  ScHandle mgr;
  if (!handle_get(hSCManager, &mgr) || !mgr.manager) return fail(ERROR_INVALID_HANDLE);
  if (!valid_name(lpServiceName)) return fail(ERROR_INVALID_NAME);
  vgw::StateDb db = open_db();
  vgw::StateTxn txn(db, false);
  if (!txn.ok()) return fail(ERROR_BADDB);
  int state = running_state(db, name);
  if (state == -2) return fail(ERROR_BADDB);
  if (state == -1) return fail(ERROR_SERVICE_DOES_NOT_EXIST);
  // The handle keeps the name as the caller spelled it, not a row, so later calls fold it and look
  // the service up again.
  return finish(handle_new(false, map_service_rights(dwDesiredAccess), name), 0, call, name, dwDesiredAccess);
}

VGW_API BOOL StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors) {
  const char* call = "StartServiceA";
  ScHandle hd;
  // This first lookup only supplies the name for the log and the failure setting; service_of below
  // makes the real check. An unknown handle is logged with an empty name.
  bool known = handle_get(hService, &hd);
  const char* name = known ? hd.name.c_str() : "";
  auto done = [&](DWORD e) { return finish<BOOL>(e ? FALSE : TRUE, e, call, name, 0); };
  if (DWORD e = injected(call, name)) return done(e);
  if (DWORD e = service_of(hService, SERVICE_START, &hd)) return done(e);
  vgw::StateDb db = open_db();
  // A write transaction from the start, so of two processes starting one service, the second reads
  // running = 1 and gets ERROR_SERVICE_ALREADY_RUNNING.
  vgw::StateTxn txn(db, true);
  if (!txn.ok()) return done(ERROR_BADDB);
  vgw::StateStmt q(db, "SELECT running, start FROM services WHERE fold = ?");
  q.bind(1, vgw::fold_name(hd.name));
  int rc = q.step();
  if (rc == SQLITE_DONE) return done(ERROR_SERVICE_MARKED_FOR_DELETE);
  if (rc != SQLITE_ROW) return done(ERROR_BADDB);
  if (q.i64(0)) return done(ERROR_SERVICE_ALREADY_RUNNING);
  if (q.i64(1) == SERVICE_DISABLED) return done(ERROR_SERVICE_DISABLED);
  vgw::StateStmt up(db, "UPDATE services SET running = 1 WHERE fold = ?");
  up.bind(1, vgw::fold_name(hd.name));
  if (!up.run() || !txn.commit()) return done(ERROR_BADDB);
  return done(0);
}

VGW_API BOOL ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus) {
  const char* call = "ControlService";
  ScHandle hd;
  bool known = handle_get(hService, &hd);
  const char* name = known ? hd.name.c_str() : "";
  std::string detail = "control=" + std::to_string(dwControl);
  auto done = [&](DWORD e) { return finish<BOOL>(e ? FALSE : TRUE, e, call, name, 0, detail); };
  if (DWORD e = injected(call, name)) return done(e);
  // An unsupported control is refused without testing any right, but a bad handle or a manager
  // handle is still reported first.
  if (dwControl != SERVICE_CONTROL_STOP) {
    if (!known || hd.manager) return done(ERROR_INVALID_HANDLE);
    return done(ERROR_INVALID_SERVICE_CONTROL);
  }
  if (DWORD e = service_of(hService, SERVICE_STOP, &hd)) return done(e);
  vgw::StateDb db = open_db();
  vgw::StateTxn txn(db, true);
  if (!txn.ok()) return done(ERROR_BADDB);
  int state = running_state(db, hd.name);
  if (state == -2) return done(ERROR_BADDB);
  if (state == -1) return done(ERROR_SERVICE_MARKED_FOR_DELETE);
  // Filled before the state test, so a caller that gets ERROR_SERVICE_NOT_ACTIVE still receives a
  // status saying stopped.
  fill_status(lpServiceStatus, false);
  if (state == 0) return done(ERROR_SERVICE_NOT_ACTIVE);
  vgw::StateStmt up(db, "UPDATE services SET running = 0 WHERE fold = ?");
  up.bind(1, vgw::fold_name(hd.name));
  if (!up.run() || !txn.commit()) {
    // The change did not go through, so the status written above is turned back to running.
    fill_status(lpServiceStatus, true);
    return done(ERROR_BADDB);
  }
  return done(0);
}

VGW_API BOOL DeleteService(SC_HANDLE hService) {
  const char* call = "DeleteService";
  ScHandle hd;
  bool known = handle_get(hService, &hd);
  const char* name = known ? hd.name.c_str() : "";
  auto done = [&](DWORD e) { return finish<BOOL>(e ? FALSE : TRUE, e, call, name, 0); };
  if (DWORD e = injected(call, name)) return done(e);
  if (DWORD e = service_of(hService, DELETE, &hd)) return done(e);
  vgw::StateDb db = open_db();
  vgw::StateTxn txn(db, true);
  if (!txn.ok()) return done(ERROR_BADDB);
  vgw::StateStmt del(db, "DELETE FROM services WHERE fold = ?");
  del.bind(1, vgw::fold_name(hd.name));
  if (!del.run()) return done(ERROR_BADDB);
  // The delete succeeds even when no row matches; a count of zero means the service was already
  // gone. Returning here leaves the transaction to be rolled back.
  if (sqlite3_changes(db.get()) == 0) return done(ERROR_SERVICE_MARKED_FOR_DELETE);
  return done(txn.commit() ? 0 : DWORD(ERROR_BADDB));
}

VGW_API BOOL CloseServiceHandle(SC_HANDLE hSCObject) {
  const char* call = "CloseServiceHandle";
  ScHandle hd;
  if (!handle_get(hSCObject, &hd)) return finish<BOOL>(FALSE, ERROR_INVALID_HANDLE, call, "", 0);
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // The index needs no check of its own because handle_get accepted the value and the table
    // never shrinks. The name for the log comes from the copy in hd, as this clears the slot.
    handles()[(reinterpret_cast<uintptr_t>(hSCObject) - kScBase) / 4] = ScHandle{};
  }
  return finish<BOOL>(TRUE, 0, call, hd.name.c_str(), 0);
}

// Writes no log line and needs no handle. FALSE covers a missing service and an unreadable store
// as well as a wrong password.
VGW_API BOOL vgw_service_password_matches(LPCSTR lpServiceName, LPCSTR lpPassword) {
  if (!lpServiceName) return FALSE;
  vgw::StateDb db = open_db();
  vgw::StateStmt q(db, "SELECT password_hash FROM services WHERE fold = ?");
  if (!q.ok()) return FALSE;
  q.bind(1, vgw::fold_name(lpServiceName));
  if (q.step() != SQLITE_ROW) return FALSE;
  return vgw_secret_matches(q.text(0).c_str(), lpPassword);
}

namespace vgw {

// On false, which also covers a store that cannot be read, *out is left untouched. The column
// order in the query must follow the member order of ServiceRecord, which is filled by position.
bool service_record(const std::string& name, ServiceRecord* out) {
  StateDb db = open_db();
  StateStmt q(db, "SELECT name, display, path, account, type, start, error_control, running"
                  " FROM services WHERE fold = ?");
  if (!q.ok()) return false;
  q.bind(1, fold_name(name));
  if (q.step() != SQLITE_ROW) return false;
  *out = ServiceRecord{q.text(0), q.text(1), q.text(2), q.text(3), DWORD(q.i64(4)), DWORD(q.i64(5)),
                       DWORD(q.i64(6)), q.i64(7) != 0};
  return true;
}

}  // namespace vgw
