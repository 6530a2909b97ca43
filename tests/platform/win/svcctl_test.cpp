// The service control manager stand-in: access rights of handles, the
// Windows errors of each call, state shared between processes, the failure
// setting, and that a service account's password is kept only as a hash.
#include "vgwin.h"

#include <vector>

#include "testenv.h"

namespace {

// Exercises the service calls through handles and then checks three views of the outcome: the
// return value with GetLastError, the stored vgw::ServiceRecord, and files under the home
// directory. The ServiceManager fixture gives a test a new home, and its helpers gather the
// handles they open so that TearDown can close them. The last error belongs to the latest call, so
// it is read straight after the call under test. Services outlive the handle and the process that
// made them, which lets forked children and the parent work on the same ones.
const char* kSvc = "Test Service";

class ServiceManager : public ::testing::Test {
 protected:
  // The environment belongs to the whole process, so a VG_SCM_FAIL left by a test that stopped at
  // an ASSERT before its own unsetenv would otherwise make calls fail here.
  void SetUp() override {
    home = vgtest::fresh_home();
    unsetenv("VG_SCM_FAIL");
  }
  // Runs after a failed ASSERT too, so handles given to keep() need no closing in the test. A
  // handle the test closes itself must stay out of the list, since a second close is an error.
  void TearDown() override {
    for (SC_HANDLE h : open) CloseServiceHandle(h);
  }
  // Passes the handle through unchanged. A null is not stored, and no service call is made here,
  // so the error of a failed open can still be read by the caller.
  SC_HANDLE keep(SC_HANDLE h) {
    if (h) open.push_back(h);
    return h;
  }
  SC_HANDLE manager(DWORD access = SC_MANAGER_ALL_ACCESS) { return keep(OpenSCManagerA(nullptr, nullptr, access)); }
  // Opens a manager handle with full access for the call, so `access` limits just the service
  // handle that comes back. Both handles end up in `open`.
  SC_HANDLE create(const char* name = kSvc, const char* display = nullptr, const char* path = "/opt/svc",
                   const char* account = nullptr, const char* password = nullptr,
                   DWORD access = SERVICE_ALL_ACCESS) {
    return keep(CreateServiceA(manager(), name, display, access, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                               SERVICE_ERROR_NORMAL, path, nullptr, nullptr, nullptr, account, password));
  }
  SC_HANDLE open_svc(DWORD access, const char* name = kSvc) { return keep(OpenServiceA(manager(), name, access)); }
  std::string home;
  std::vector<SC_HANDLE> open;
};

// Evaluates the call once and reads the error before anything can replace it. The do/while form
// makes it one statement, so it can stand under an `if` without braces.
#define EXPECT_FAILS_WITH(call, err)         \
  do {                                       \
    EXPECT_FALSE(call);                      \
    EXPECT_EQ(GetLastError(), DWORD(err));   \
  } while (0)

TEST_F(ServiceManager, CreatedServiceKeepsItsSettingsAndStartsStopped) {
  ASSERT_NE(create(kSvc, "Shown Name", "C:\\Prog\\svc.exe", "dom\\user", "pw"), nullptr);
  vgw::ServiceRecord r;
  ASSERT_TRUE(vgw::service_record("test SERVICE", &r));  // names without case
  EXPECT_EQ(r.name, kSvc);
  EXPECT_EQ(r.display, "Shown Name");
  EXPECT_EQ(r.path, "C:\\Prog\\svc.exe");
  EXPECT_EQ(r.account, "dom\\user");
  EXPECT_EQ(r.type, DWORD(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(r.start, DWORD(SERVICE_DEMAND_START));
  EXPECT_EQ(r.error_control, DWORD(SERVICE_ERROR_NORMAL));
  EXPECT_FALSE(r.running);
  // LocalSystem and no account are the same account.
  ASSERT_NE(create("Other", nullptr, "/x", "LocalSystem", nullptr), nullptr);
  ASSERT_TRUE(vgw::service_record("Other", &r));
  // The account name LocalSystem is stored as an empty string, the same as when no account is
  // given.
  EXPECT_EQ(r.account, "");
  // A null display name falls back to the service name, which the duplicate display name case in
  // the next test relies on.
  EXPECT_EQ(r.display, "Other");
  EXPECT_TRUE(vgw_service_password_matches("Other", ""));
}

TEST_F(ServiceManager, CreationIsRefusedForBadArguments) {
  // The service the last two rows collide with: "TEST service" meets its name, and "test service"
  // meets the display name it took from that name. Both differ from it in case alone.
  ASSERT_NE(create(), nullptr);
  SC_HANDLE m = manager();
  struct Case {
    const char* name;
    const char* display;
    const char* path;
    DWORD type, start;
    DWORD err;
  } cases[] = {
      {"NoPath", nullptr, nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_INVALID_PARAMETER},
      {"EmptyPath", nullptr, "", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_INVALID_PARAMETER},
      {"BadType", nullptr, "/p", 0x40, SERVICE_AUTO_START, ERROR_INVALID_PARAMETER},
      {"BootStart", nullptr, "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START, ERROR_INVALID_PARAMETER},
      {"a\\b", nullptr, "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_INVALID_NAME},
      {"", nullptr, "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_INVALID_NAME},
      {nullptr, nullptr, "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_INVALID_NAME},
      {"TEST service", nullptr, "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_SERVICE_EXISTS},
      {"Fresh", "test service", "/p", SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, ERROR_DUPLICATE_SERVICE_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    EXPECT_EQ(CreateServiceA(m, c.name, c.display, SERVICE_ALL_ACCESS, c.type, c.start, SERVICE_ERROR_NORMAL,
                             c.path, nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), c.err);
  }
  // A refused creation must leave no record behind, whether it failed on its arguments (NoPath) or
  // on a clash with an existing service (Fresh).
  vgw::ServiceRecord r;
  EXPECT_FALSE(vgw::service_record("NoPath", &r));
  EXPECT_FALSE(vgw::service_record("Fresh", &r));
}

TEST_F(ServiceManager, EachCallNeedsItsRightOnTheHandle) {
  // The manager: creation needs SC_MANAGER_CREATE_SERVICE; GENERIC_WRITE maps to it.
  SC_HANDLE connect_only = manager(SC_MANAGER_CONNECT);
  EXPECT_EQ(CreateServiceA(connect_only, kSvc, nullptr, 0, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, 0, "/p",
                           nullptr, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  SC_HANDLE writer = manager(GENERIC_WRITE);
  SC_HANDLE created = keep(CreateServiceA(writer, kSvc, nullptr, SERVICE_START, SERVICE_WIN32_OWN_PROCESS,
                                          SERVICE_AUTO_START, 0, "/p", nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_NE(created, nullptr);
  // The created handle has only what it asked for.
  SERVICE_STATUS st;
  EXPECT_FAILS_WITH(ControlService(created, SERVICE_CONTROL_STOP, &st), ERROR_ACCESS_DENIED);
  // Leaves the service running, the state in which the loop below expects to find it for its first
  // row.
  EXPECT_TRUE(StartServiceA(created, 0, nullptr));

  // What a handle opened with `access` may do. The GENERIC_ rows check the mapping to service
  // rights: GENERIC_EXECUTE gives start and stop but not delete, GENERIC_READ none of the three.
  struct Case {
    DWORD access;
    bool start, stop, remove;
  } cases[] = {
      {SERVICE_START, true, false, false},
      {SERVICE_STOP, false, true, false},
      {DELETE, false, false, true},
      {GENERIC_EXECUTE, true, true, false},
      {GENERIC_READ, false, false, false},
      {SERVICE_ALL_ACCESS, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.access);
    SC_HANDLE h = open_svc(c.access);
    ASSERT_NE(h, nullptr);
    // Tested on a running service: start answers "already running" when allowed.
    StartServiceA(h, 0, nullptr);
    // The start fails in either case, so the error alone tells whether the right was there. For
    // SERVICE_STOP it is access denied, although the stop that follows succeeds.
    EXPECT_EQ(GetLastError(), c.start ? DWORD(ERROR_SERVICE_ALREADY_RUNNING) : DWORD(ERROR_ACCESS_DENIED));
    if (c.stop) {
      EXPECT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
      EXPECT_EQ(st.dwCurrentState, DWORD(SERVICE_STOPPED));
      // Restarted through `created`, which has the start right; `h` may lack it, as in the
      // SERVICE_STOP row. Without this the next row would find a stopped service.
      ASSERT_TRUE(StartServiceA(created, 0, nullptr));
    } else {
      EXPECT_FAILS_WITH(ControlService(h, SERVICE_CONTROL_STOP, &st), ERROR_ACCESS_DENIED);
    }
    // Just the refusal is tried: a successful delete in the DELETE row would take the service away
    // from the rows after it.
    if (!c.remove) EXPECT_FAILS_WITH(DeleteService(h), ERROR_ACCESS_DENIED);
  }
  // A manager handle is no service handle and the other way round.
  EXPECT_FAILS_WITH(StartServiceA(writer, 0, nullptr), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenServiceA(created, kSvc, SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(ServiceManager, StateChangesAndTheirErrors) {
  SC_HANDLE h = create();
  ASSERT_NE(h, nullptr);
  SERVICE_STATUS st;
  EXPECT_FAILS_WITH(ControlService(h, SERVICE_CONTROL_STOP, &st), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_TRUE(StartServiceA(h, 0, nullptr));
  vgw::ServiceRecord r;
  ASSERT_TRUE(vgw::service_record(kSvc, &r));
  EXPECT_TRUE(r.running);
  EXPECT_FAILS_WITH(StartServiceA(h, 0, nullptr), ERROR_SERVICE_ALREADY_RUNNING);
  // The refused pause leaves the service running, so the stop after it still succeeds.
  EXPECT_FAILS_WITH(ControlService(h, SERVICE_CONTROL_PAUSE, &st), ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_TRUE(ControlService(h, SERVICE_CONTROL_STOP, &st));
  ASSERT_TRUE(vgw::service_record(kSvc, &r));
  EXPECT_FALSE(r.running);

  // Opened before the deletion, to show that a handle other than the deleting one is affected as
  // well.
  SC_HANDLE other = open_svc(SERVICE_ALL_ACCESS);
  EXPECT_TRUE(DeleteService(h));
  EXPECT_FALSE(vgw::service_record(kSvc, &r));
  EXPECT_EQ(OpenServiceA(manager(), kSvc, SERVICE_START), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
  // Both handles are still open, so the error is that the service is marked for deletion, not that
  // the handle is invalid, even though the record is already gone.
  for (SC_HANDLE x : {h, other}) {
    EXPECT_FAILS_WITH(StartServiceA(x, 0, nullptr), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_FAILS_WITH(DeleteService(x), ERROR_SERVICE_MARKED_FOR_DELETE);
  }
  // The name is free again.
  EXPECT_NE(create(), nullptr);
  // Closed handles are invalid.
  SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_TRUE(CloseServiceHandle(m));
  EXPECT_FAILS_WITH(CloseServiceHandle(m), ERROR_INVALID_HANDLE);
  EXPECT_FAILS_WITH(CloseServiceHandle(nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceManager, OnlyTheLocalActiveDatabaseIsOffered) {
  EXPECT_EQ(OpenSCManagerA("\\\\other", nullptr, SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_NAME));
  EXPECT_EQ(OpenSCManagerA(nullptr, "ServicesFailed", SC_MANAGER_CONNECT), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_DATABASE_DOES_NOT_EXIST));
  // An empty machine name counts as the local one, and the database name is compared without case.
  EXPECT_NE(keep(OpenSCManagerA("", "servicesactive", SC_MANAGER_CONNECT)), nullptr);
}

TEST_F(ServiceManager, ProcessesShareTheServicesAndRaceForANameSafely) {
  constexpr int kChildren = 4;
  std::vector<pid_t> kids;
  // Empties the stdio buffers before the fork, so that the children do not inherit copies of
  // pending output.
  fflush(nullptr);
  for (int i = 0; i < kChildren; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
      SC_HANDLE s = CreateServiceA(m, "Raced", nullptr, SERVICE_START, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                   0, "/p", nullptr, nullptr, nullptr, nullptr, nullptr);
      // The exit code carries the result to the parent: 0 made it, 1 found the name taken, 2
      // failed otherwise. _exit keeps the child from running the test program's own exit handlers.
      _exit(s ? 0 : GetLastError() == ERROR_SERVICE_EXISTS ? 1 : 2);
    }
    kids.push_back(pid);
  }
  int made = 0, refused = 0;
  for (pid_t pid : kids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // With four children the counts must come to 1 and 3. A child that exits with 2 adds to
    // neither, so an unexpected error shows up as a missing refusal or creation.
    made += WEXITSTATUS(status) == 0;
    refused += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(made, 1);
  EXPECT_EQ(refused, kChildren - 1);
  // A further process opens and starts the service that one of the children made, with a manager
  // handle that asked for no rights. The parent then reads the running state from the record.
  EXPECT_EQ(vgtest::run_child([] {
              SC_HANDLE s = OpenServiceA(OpenSCManagerA(nullptr, nullptr, 0), "Raced", SERVICE_START);
              return s && StartServiceA(s, 0, nullptr) ? 0 : 1;
            }),
            0);
  vgw::ServiceRecord r;
  ASSERT_TRUE(vgw::service_record("Raced", &r));
  EXPECT_TRUE(r.running);
}

TEST_F(ServiceManager, FailureSettingFailsTheNamedCallAndTheLogRecordsEveryCall) {
  ASSERT_NE(create("A"), nullptr);
  ASSERT_NE(create("B"), nullptr);
  // Entries are separated by semicolons. A bare call name fails that call whatever the service, as
  // DeleteService does on A; a name after the colon limits it to one service, matched without
  // case, so B fails to start and A does not.
  setenv("VG_SCM_FAIL", "DeleteService;StartServiceA:b", 1);
  SC_HANDLE a = open_svc(SERVICE_ALL_ACCESS, "A");
  SC_HANDLE b = open_svc(SERVICE_ALL_ACCESS, "B");
  EXPECT_TRUE(StartServiceA(a, 0, nullptr));
  EXPECT_FAILS_WITH(StartServiceA(b, 0, nullptr), ERROR_GEN_FAILURE);
  EXPECT_FAILS_WITH(DeleteService(a), ERROR_GEN_FAILURE);
  unsetenv("VG_SCM_FAIL");
  std::string log = vgtest::read_file(home + "/standin-calls.log");
  // Log fields are separated by tabs: call, service, access asked for, resulting error, and a last
  // field that is empty here. Calls made to fail are logged too, with 31, the value of
  // ERROR_GEN_FAILURE.
  EXPECT_NE(log.find("OpenServiceA\tB\t0x000F01FF\t0\t\n"), std::string::npos) << log;
  EXPECT_NE(log.find("StartServiceA\tA\t0x00000000\t0\t\n"), std::string::npos);
  EXPECT_NE(log.find("StartServiceA\tB\t0x00000000\t31\t\n"), std::string::npos);
  EXPECT_NE(log.find("DeleteService\tA\t0x00000000\t31\t\n"), std::string::npos);
}

TEST_F(ServiceManager, PasswordIsKeptOnlyAsASaltedHash) {
  const char* pw = "Pa55-word!";
  ASSERT_NE(create("A", nullptr, "/p", "u", pw), nullptr);
  ASSERT_NE(create("B", nullptr, "/p", "u", pw), nullptr);
  EXPECT_TRUE(vgw_service_password_matches("A", pw));
  // The same password without its last character, so a match on a prefix would be caught.
  EXPECT_FALSE(vgw_service_password_matches("A", "Pa55-word"));
  EXPECT_FALSE(vgw_service_password_matches("A", ""));
  EXPECT_FALSE(vgw_service_password_matches("Nobody", pw));
  std::string db = vgtest::read_file(home + "/services/services.db");
  std::string log = vgtest::read_file(home + "/standin-calls.log");
  EXPECT_EQ(db.find(pw), std::string::npos);
  EXPECT_EQ(log.find(pw), std::string::npos);
  // The log notes that a password was passed, but not its text.
  EXPECT_NE(log.find("password=given"), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((home + "/services/services.db").c_str(), &st), 0);
  // The mask 077 picks out the permission bits of group and others: mode 0600 gives 0, while 0640
  // would give 040 and fail.
  EXPECT_EQ(st.st_mode & 077, 0u);
  ASSERT_EQ(stat((home + "/standin-calls.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
}

}  // namespace
