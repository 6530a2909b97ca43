// The service utility LMSUtil, run as a process on fresh stand-in state:
// usage, creation with and without an account, shutdown, start, removal,
// the applications' account, the event subscription, the reporting of
// failures, and that no password is ever shown, logged or stored.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalog_tool.h"
#include "com/combase.h"
#include "terminal_run.h"
#include "vgtest_env.h"
#include "win/loader.h"
#include "win/svcctl.h"
#include "test_paths.h"

extern char** environ;

namespace {

using vgsupport::CatalogTool;

const char* kEngine = "Importer Engine Service";
const char* kBroker = "Importer Broker Service";
// The two identifiers that addEventSubscription must store with its subscription. They are
// compared as text, so the braces and the upper-case digits count.
const char* kInterfaceId = "{E06C4E8D-2069-34F1-9DE7-1628C775C1B3}";
const char* kEventClassId = "{69443F8E-1B84-3AC4-9CE1-1B2D6DE08D69}";

// The exact usage text, with the empty line that ends it. A wrong verb must print this and nothing
// more on standard output, while help prints it first and goes on with further text, so tests
// compare it whole in one case and as a prefix in the other.
const char* kUsage =
    "Usage: LMSUtil <verb> [params]\n"
    "createBroker <ImporterBroker EXE> <username> <password> <domain>\n"
    "create <ImporterEngineService EXE> <username> <password> <domain>\n"
    "shutdown\n"
    "addEventSubscription\n"
    "SetServersUser <username> <password> <domain>\n"
    "start\n"
    "deleteImporterEngine\n"
    "deleteImporterBroker\n"
    "\n";

// Reads a file whole, in binary so that no byte is changed. A file that cannot be opened gives an
// empty string and no error; calls() depends on this, as a log that was cleared and not written
// again then reads as no calls.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// What a run left: rc stays -1 until wait_for fills it in, and the two streams are kept apart
// because results belong on one and failures on the other.
struct Result {
  int rc = -1;
  std::string out, err;
};

// One call of the stand-ins' log.
struct Call {
  // The five fields in the order of a log line, all kept as the text that was logged. Access masks
  // are therefore compared as strings such as "0x00000002", and a result as "0".
  std::string call, name, access, result, detail;
};

class LmsUtil : public ::testing::Test {
 protected:
  // The two failure variables are removed from this process because every child inherits its
  // environment: one left set would make calls fail in tests that expect success. COM is started
  // here since the catalog helpers run in the test's own process, and S_OK rather than S_FALSE
  // shows that this thread had not started it already.
  void SetUp() override {
    home = vgsupport::fresh_home("lms-");
    ASSERT_FALSE(home.empty());
    unsetenv("VG_SCM_FAIL");
    unsetenv("VG_CATALOG_FAIL");
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  }
  void TearDown() override { CoUninitialize(); }

  // Starts LMSUtil with the arguments and extra environment entries.
  pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::string prog = std::string(VG_BIN_DIR) + "/LMSUtil";
    std::vector<char*> argv{prog.data()};
    // posix_spawn wants pointers to writable characters, so the words are copied. The copy is not
    // changed after the pointers are taken, which keeps them valid until the child is started.
    std::vector<std::string> a = args;
    for (std::string& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    // The child gets the whole environment of the test, with the extra entries after it. A lookup
    // that stops at the first match would find an inherited entry before an added one of the same
    // name, so a variable passed this way should not also be set in the test's process.
    for (char** p = environ; *p; ++p) envp.push_back(*p);
    for (std::string& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both streams go to files in the home, truncated at each start, so a second run in the same
    // test replaces the output of the first. Read the Result of one run before starting the next.
    posix_spawn_file_actions_addopen(&fa, 1, (home + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (home + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // A non-fatal check, because gtest's ASSERT macros can only be used in functions that return
    // void.
    EXPECT_EQ(posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  // Waits for the child to end before reading its output, so the files are complete. A child ended
  // by a signal gives 128 plus the signal number, for example 139 for signal 11, which cannot be
  // mistaken for the 0, 1 or 2 the tests expect.
  Result wait_for(pid_t pid) {
    Result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(home + "/out.txt");
    r.err = read_file(home + "/err.txt");
    return r;
  }

  Result run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    return wait_for(spawn(args, env));
  }

  std::string log_path() const { return home + "/standin-calls.log"; }
  // Removes the log alone; the services and applications already prepared stay as they are. It
  // does not matter if there is no log yet.
  void clear_log() { unlink(log_path().c_str()); }

  // The logged calls, handle closings left out.
  std::vector<Call> calls() {
    // Splits each line at its first four tabs; the detail takes the rest of the line, further tabs
    // included. A short line leaves its last fields empty. Since closings are dropped, positions
    // such as calls()[1] and the size of the result count only the other calls.
    std::vector<Call> out;
    std::istringstream in(read_file(log_path()));
    std::string line;
    while (std::getline(in, line)) {
      Call c;
      std::istringstream f(line);
      std::getline(f, c.call, '\t');
      std::getline(f, c.name, '\t');
      std::getline(f, c.access, '\t');
      std::getline(f, c.result, '\t');
      std::getline(f, c.detail);
      if (c.call != "CloseServiceHandle") out.push_back(c);
    }
    return out;
  }

  // "call name" of the calls whose name is one of the importer's objects.
  std::vector<std::string> sequence(const std::vector<std::string>& call_names) {
    // Selects by the call's own name, matched exactly, whatever object it was made on, and keeps
    // the order of the log. Asking for several call names at once therefore also shows their order
    // among each other, as the shutdown test needs.
    std::vector<std::string> out;
    for (const Call& c : calls())
      for (const std::string& n : call_names)
        if (c.call == n) out.push_back(c.call + " " + c.name);
    return out;
  }

  // A service made directly with the stand-in (no waits), running or not.
  void make_service(const char* name, bool running) {
    // The name serves as display name too, and the service gets a placeholder path and no account.
    // The ASSERT checks below leave only this helper when they fail: the test that called it goes
    // on, already marked as failed.
    SC_HANDLE m = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE s = CreateServiceA(m, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                 SERVICE_ERROR_IGNORE, "/opt/x", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    if (running) { ASSERT_TRUE(StartServiceA(s, 0, nullptr)); }
    CloseServiceHandle(s);
    CloseServiceHandle(m);
  }

  // False for a stopped service and for one that does not exist; use exists() where the difference
  // matters.
  bool running(const char* name) {
    vgw::ServiceRecord r;
    return vgw::service_record(name, &r) && r.running;
  }
  bool exists(const char* name) {
    vgw::ServiceRecord r;
    return vgw::service_record(name, &r);
  }

  // The importer's applications in the catalog, with an old account.
  void make_catalog(bool with_events = true) {
    // register_catalog answers with an empty string when it worked, otherwise with text, which the
    // failed comparison then shows.
    ASSERT_EQ(vgsupport::register_catalog(VG_BIN_DIR), "");
    CatalogTool tool;
    ASSERT_EQ(tool.status(), S_OK);
    // "Other" is there as a control: it is not one of the importer's applications, so its account
    // must come through every verb unchanged. The old account and password let a test tell "set
    // again" from "left alone".
    for (const char* app : {"Other", "LMIMporterEngine", "AsyncPublisher"})
      ASSERT_NE(tool.add({}, {{"Name", app}, {"Identity", "old\\user"}, {"Password", "old-pw"}}), "");
    // Leaving out the events application gives the case in which addEventSubscription has nothing
    // to add to.
    if (!with_events) return;
    // The application has to exist before its components, which are added under its name. The
    // component that must stay without a subscription is added before the sink, so taking simply
    // the first one would be noticed.
    ASSERT_NE(tool.add({}, {{"Name", "LMStorageEvents"}}), "");
    ASSERT_NE(tool.add({"LMStorageEvents"}, {{"Name", "OtherComponent"}}), "");
    ASSERT_NE(tool.add({"LMStorageEvents"}, {{"Name", "MyAsyncPublisherSinkX"}}), "");
  }

  // Asks the module that implements the catalog class whether the password matches, through a
  // function it exports, so the stored password itself is never handed out. The answer is also
  // false when the module's path or the function is not found, so a false alone does not prove
  // that another password is set; the tests here rely on true.
  bool app_password_matches(const char* app, const char* pw) {
    char path[4096];
    if (vgcom_class_module_path(CLSID_COMAdminCatalog, path, sizeof path) != S_OK) return false;
    HMODULE m = LoadLibraryA(path);
    auto f = reinterpret_cast<bool (*)(const char*, const char*)>(GetProcAddress(m, "vgcatalog_password_matches"));
    bool ok = f && f(app, pw);
    FreeLibrary(m);
    return ok;
  }

  // Every byte LMSUtil and the stand-ins wrote: outputs, log, state files.
  std::string everything_written() {
    // Joins the regular files directly in the home and in its services and catalog folders; deeper
    // folders are not entered. The captured output files and the log lie in the home itself and so
    // are included.
    std::string all;
    for (const char* dir : {"", "/services", "/catalog"}) {
      std::string d = home + dir;
      DIR* dp = opendir(d.c_str());
      // A folder that was not made in this test is passed over, so the result can be shorter than
      // expected without any error. A search that expects to find nothing should be paired with
      // one that must find something.
      if (!dp) continue;
      while (dirent* e = readdir(dp))
        if (e->d_type == DT_REG) all += read_file(d + "/" + e->d_name);
      closedir(dp);
    }
    return all;
  }

  // The folder of this test alone; two runs in one test share it, which is how a later run sees
  // the state an earlier one left.
  std::string home;
};

// The word is refused before its arguments are looked at, as "createbroker" with a path shows.
// Usage goes to standard output and the reason to standard error, with status 2, which sets a
// wrong verb apart from a verb that failed (1). A word that differs only in case, or is close in
// meaning, gets a hint at the right verb.
TEST_F(LmsUtil, UsageForNoVerbOrAnUnknownOneNamesTheWord) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, ""},
      {{"frobnicate"}, "LMSUtil: \"frobnicate\" is not a verb\n"},
      {{"Start"}, "LMSUtil: \"Start\" is not a verb (verbs are case-sensitive: \"start\")\n"},
      {{"createbroker", "/p"}, "LMSUtil: \"createbroker\" is not a verb (verbs are case-sensitive: \"createBroker\")\n"},
      {{"stop"}, "LMSUtil: \"stop\" is not a verb (\"shutdown\" stops both services, after shutting down their "
                 "applications)\n"},
      {{"Remove"}, "LMSUtil: \"Remove\" is not a verb (\"deleteImporterEngine\" and \"deleteImporterBroker\" stop "
                   "and remove a service)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Result r = run(c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, kUsage);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(calls().empty());
  }
}

// Help in place of the verb, or where the verb takes no word (its count
// takes none, or the verb takes none at all).
TEST_F(LmsUtil, HelpWhereNoWordIsTakenShowsTheUsageAndDoesNothing) {
  make_catalog(false);
  make_service(kEngine, false);
  clear_log();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
        std::vector<std::string>{"deleteImporterEngine", "--help"}, std::vector<std::string>{"start", "/?"},
        std::vector<std::string>{"create", "/e", "-h"}, std::vector<std::string>{"SetServersUser", "/?"},
        std::vector<std::string>{"create", "/e", "u", "p", "d", "--help"},
        std::vector<std::string>{"nonsense", "--help"}}) {
    SCOPED_TRACE(args.back() + " after " + args[0]);
    Result r = run(args);
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(r.out.compare(0, std::strlen(kUsage), kUsage), 0) << r.out;
    // The search starts behind the usage text, because the verbs occur in that as well and would
    // be found there even if the longer help were missing.
    for (const char* word : {"createBroker", "SetServersUser", "deleteImporterBroker", "VG_HOME", "Exit status"})
      EXPECT_NE(r.out.find(word, std::strlen(kUsage)), std::string::npos) << word;
    EXPECT_TRUE(calls().empty());
  }
  // Among the runs were a deletion and a start with a help word. The service being still there,
  // and still stopped, shows that neither was carried out.
  vgw::ServiceRecord s;
  EXPECT_TRUE(vgw::service_record(kEngine, &s));
  EXPECT_FALSE(s.running);
}

// A help word where the verb takes a word is that word: a password "/?"
// is set like any other, and the run says what it did. (Each word in a
// test of its own: every run that makes or restarts a service waits for
// the service manager.)
class HelpWordsWhereAWordIsTakenAreThatWord : public LmsUtil, public ::testing::WithParamInterface<const char*> {};

// Account and password are given without a domain, so the account must be stored as the bare "u".
// The absence of "Usage:" together with the line of what was created shows that the word was not
// taken as a request for help.
TEST_P(HelpWordsWhereAWordIsTakenAreThatWord, AsThePasswordOfCreate) {
  const char* word = GetParam();
  Result r = run({"create", "/opt/engine", "u", word});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("LMSUtil create: created \"Importer Engine Service\""), std::string::npos) << r.out;
  vgw::ServiceRecord s;
  ASSERT_TRUE(vgw::service_record(kEngine, &s));
  EXPECT_EQ(s.account, "u");
  EXPECT_TRUE(vgw_service_password_matches(kEngine, word));
}

// The broker begins stopped and the engine running, so the run has a service to stop as well as
// two to start. The password is checked on one of the two applications that get the account.
TEST_P(HelpWordsWhereAWordIsTakenAreThatWord, AsThePasswordOfSetServersUser) {
  const char* word = GetParam();
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, false);
  Result r = run({"SetServersUser", "u", word, "d"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("Usage:"), std::string::npos) << r.out;
  CatalogTool tool;
  EXPECT_EQ(tool.value({}, "AsyncPublisher", "Identity"), "d\\u");
  EXPECT_TRUE(app_password_matches("AsyncPublisher", word));
}

INSTANTIATE_TEST_SUITE_P(LmsUtil, HelpWordsWhereAWordIsTakenAreThatWord, ::testing::Values("/?", "-h", "--help"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // gtest takes only letters, digits and underscores in a test's name, so
                           // the words need substitutes. The second character tells the last two
                           // apart: it is 'h' in "-h", giving "H", and '-' in "--help", giving
                           // "Help".
                           return std::string(p.param) == "/?" ? "Slash" : p.param[1] == 'h' ? "H" : "Help";
                         });

// Where the program path belongs.
TEST_F(LmsUtil, HelpWordWhereTheProgramPathBelongsIsThePath) {
  // A single word after the creating verb is the program path, whatever it looks like; the service
  // is made with "-h" as its path.
  Result r = run({"createBroker", "-h"});
  EXPECT_EQ(r.rc, 0) << r.err;
  vgw::ServiceRecord s;
  ASSERT_TRUE(vgw::service_record(kBroker, &s));
  EXPECT_EQ(s.path, "-h");
}

// Where the domain belongs.
TEST_F(LmsUtil, HelpWordWhereTheDomainBelongsIsTheDomain) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, false);
  Result r = run({"SetServersUser", "u", "pw", "/?"});
  EXPECT_EQ(r.rc, 0) << r.err;
  CatalogTool tool;
  EXPECT_EQ(tool.value({}, "LMIMporterEngine", "Identity"), "/?\\u");
  EXPECT_TRUE(running(kEngine));
  // The broker was stopped before the run: SetServersUser starts both services, not only those it
  // stopped itself.
  EXPECT_TRUE(running(kBroker));
}

TEST_F(LmsUtil, CreateWithAPathOnlyMakesTheEngineServiceUnderTheSystemAccount) {
  Result r = run({"create", "/opt/engine"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "LMSUtil create: created \"Importer Engine Service\" for /opt/engine under the system account\n");
  vgw::ServiceRecord s;
  ASSERT_TRUE(vgw::service_record(kEngine, &s));
  EXPECT_EQ(s.name, kEngine);
  EXPECT_EQ(s.display, kEngine);
  EXPECT_EQ(s.path, "/opt/engine");
  EXPECT_EQ(s.type, DWORD(SERVICE_WIN32_OWN_PROCESS));
  EXPECT_EQ(s.start, DWORD(SERVICE_AUTO_START));
  EXPECT_EQ(s.error_control, DWORD(SERVICE_ERROR_IGNORE));
  EXPECT_EQ(s.account, "");
  EXPECT_FALSE(s.running);
  EXPECT_TRUE(vgw_service_password_matches(kEngine, ""));
  // Creation must take exactly two calls, opening the manager and creating the service, besides
  // the closings that calls() leaves out. An extra call, such as a start, would fail the count.
  auto c = calls();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].call, "OpenSCManagerA");
  EXPECT_EQ(c[0].access, "0x00000002");  // SC_MANAGER_CREATE_SERVICE
  EXPECT_EQ(c[1].call, "CreateServiceA");
  EXPECT_EQ(c[1].name, kEngine);
  // The mask is the sum of the three rights: 0x000F0000 + 0x0002 + 0x0010 = 0x000F0012. Like the
  // manager's right above, it is the least that the creation asks for, not full access.
  EXPECT_EQ(c[1].access, "0x000F0012");  // STANDARD_RIGHTS_REQUIRED | SERVICE_CHANGE_CONFIG | SERVICE_START
  EXPECT_EQ(c[1].result, "0");
}

// The words of a creation are taken by their count. (Each case in a test of
// its own: every creation waits for the service manager.)
struct CreationCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> args;
  // The service the verb is about: "create" is for the engine and "createBroker" for the broker.
  const char* service;
  const char* account;  // null: no service made, and err is said
  const char* err;
};

const CreationCase kCreationCases[] = {
    {"CreateAlone", {"create"}, kEngine, nullptr,
     "LMSUtil create: no program given: the creation is tried without a program path\n"
     "LMSUtil create: CreateServiceA \"Importer Engine Service\" failed: error 87: no program path was given\n"
     "LMSUtil create: not done: create \"Importer Engine Service\"\n"},
    {"BrokerWithThreeWords", {"createBroker", "/b", "u"}, kBroker, nullptr,  // four words take none: no path
     "LMSUtil createBroker: no password given: none of the words is taken, the creation is tried without a "
     "program path\n"
     "LMSUtil createBroker: CreateServiceA \"Importer Broker Service\" failed: error 87: no program path was "
     "given\n"
     "LMSUtil createBroker: not done: create \"Importer Broker Service\"\n"},
    {"CreateWithADomain", {"create", "/e", "u", "p1", "d"}, kEngine, "d\\u", ""},
    {"BrokerWithAPassword", {"createBroker", "/b", "u", "p1"}, kBroker, "u", ""},
};

// gtest finds this overload through the type's namespace, so it has to stay next to the type.
// Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class CreationWordsAreTakenByTheirCount : public LmsUtil, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(CreationWordsAreTakenByTheirCount, Case) {
  const CreationCase& c = GetParam();
  Result r = run(c.args);
  EXPECT_EQ(r.err, c.err);
  vgw::ServiceRecord s;
  // Without a usable path the creation is still tried, once, and the refusal comes from that call.
  // The log must therefore show the attempt while no service exists afterwards.
  if (!c.account) {
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(sequence({"CreateServiceA"}), std::vector<std::string>{std::string("CreateServiceA ") + c.service});
    EXPECT_FALSE(vgw::service_record(c.service, &s));
    return;
  }
  EXPECT_EQ(r.rc, 0) << r.err;
  ASSERT_TRUE(vgw::service_record(c.service, &s));
  EXPECT_EQ(s.account, c.account);
  // In the cases that succeed the first argument after the verb is the path, and the password is
  // "p1" in both of them; a new case has to keep to that or bring its own expectation.
  EXPECT_EQ(s.path, c.args[1]);
  EXPECT_TRUE(vgw_service_password_matches(c.service, "p1"));
  EXPECT_FALSE(vgw_service_password_matches(c.service, ""));
}

INSTANTIATE_TEST_SUITE_P(LmsUtil, CreationWordsAreTakenByTheirCount, ::testing::ValuesIn(kCreationCases),
                         [](const ::testing::TestParamInfo<CreationCase>& p) { return p.param.name; });

// An existing service is not made twice.
TEST_F(LmsUtil, CreateOfAnExistingServiceFails) {
  make_service(kEngine, false);
  // The path differs from that of the existing service, so it is the name alone that makes the
  // creation fail with error 1073.
  Result again = run({"create", "/other"});
  EXPECT_EQ(again.rc, 1);
  EXPECT_EQ(again.err,
            "LMSUtil create: CreateServiceA \"Importer Engine Service\" failed: error 1073: the service exists already\n"
            "LMSUtil create: not done: create \"Importer Engine Service\"\n");
}

TEST_F(LmsUtil, ShutdownEndsTheApplicationsThenStopsEngineAndBroker) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  clear_log();
  Result r = run({"shutdown"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "LMSUtil shutdown: shut down the applications \"LMIMporterEngine\" and \"AsyncPublisher\"; "
            "stopped \"Importer Engine Service\"; stopped \"Importer Broker Service\"\n");
  // Both kinds of call are asked for together to prove the order between them: the applications
  // end before any service is stopped. The engine goes before the broker, the reverse of the order
  // in which they are started.
  EXPECT_EQ(sequence({"ShutdownApplication", "ControlService"}),
            (std::vector<std::string>{"ShutdownApplication LMIMporterEngine", "ShutdownApplication AsyncPublisher",
                                      "ControlService Importer Engine Service",
                                      "ControlService Importer Broker Service"}));
  EXPECT_FALSE(running(kEngine));
  EXPECT_FALSE(running(kBroker));
  // Stopped or absent services are no failure.
  ASSERT_TRUE(DeleteService(OpenServiceA(OpenSCManagerA(nullptr, nullptr, 0), kBroker, DELETE)));
  // One run covers both harmless states: the engine is stopped already and the broker is gone.
  Result again = run({"shutdown"});
  EXPECT_EQ(again.rc, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// The closing line lists what the verb did and what it found already so;
// it says "nothing to do" only when nothing was done. (Each case in a test
// of its own: every service stopped or started waits for the manager.)
struct VerbCase {
  const char* name;
  std::vector<std::string> args;
  // The applications in the catalog before the run, which need not be the importer's own: "Other"
  // stands for a catalog that has applications but none of those the verb looks for.
  std::vector<std::string> apps;
  bool services;  // both services there and running
  const char* out;
};

// The lines follow the order of the work. For SetServersUser this is: applications shut down,
// engine and broker stopped, account set, broker and engine started. Things found already so are
// mixed in at their place, and "nothing to do" stands only in the two cases where every part of
// the verb was in that state.
const VerbCase kVerbCases[] = {
    {"ShutdownWithoutTheApplications", {"shutdown"}, {"Other"}, true,
     "LMSUtil shutdown: no application \"LMIMporterEngine\" or \"AsyncPublisher\" in the catalog; "
     "stopped \"Importer Engine Service\"; stopped \"Importer Broker Service\"\n"},
    {"ShutdownWithOneApplication", {"shutdown"}, {"AsyncPublisher"}, true,
     "LMSUtil shutdown: shut down the application \"AsyncPublisher\"; stopped \"Importer Engine Service\"; "
     "stopped \"Importer Broker Service\"\n"},
    {"ShutdownOfNothing", {"shutdown"}, {}, false,
     "LMSUtil shutdown: nothing to do: no application \"LMIMporterEngine\" or \"AsyncPublisher\" in the "
     "catalog; \"Importer Engine Service\" does not exist; \"Importer Broker Service\" does not exist\n"},
    {"SetServersUserWithoutTheApplications", {"SetServersUser"}, {"Other"}, true,
     "LMSUtil SetServersUser: no application \"LMIMporterEngine\" or \"AsyncPublisher\" in the catalog; "
     "stopped \"Importer Engine Service\"; stopped \"Importer Broker Service\"; started \"Importer Broker "
     "Service\"; started \"Importer Engine Service\"\n"},
    {"SetServersUserWithOneApplication", {"SetServersUser", "u", "pw"}, {"AsyncPublisher"}, true,
     "LMSUtil SetServersUser: shut down the application \"AsyncPublisher\"; stopped \"Importer Engine Service\"; "
     "stopped \"Importer Broker Service\"; set the account of the application \"AsyncPublisher\" to u; started "
     "\"Importer Broker Service\"; started \"Importer Engine Service\"\n"},
    {"StartOfRunningServices", {"start"}, {}, true,
     "LMSUtil start: nothing to do: \"Importer Broker Service\" was running already; \"Importer Engine "
     "Service\" was running already\n"},
};

void PrintTo(const VerbCase& c, std::ostream* os) { *os << c.name; }

class VerbsSayOnlyWhatTheyDid : public LmsUtil, public ::testing::WithParamInterface<VerbCase> {};

TEST_P(VerbsSayOnlyWhatTheyDid, Case) {
  const VerbCase& c = GetParam();
  // The catalog is registered without applications of its own, so it holds just those the case
  // lists.
  ASSERT_EQ(vgsupport::register_catalog(VG_BIN_DIR), "");
  CatalogTool tool;
  ASSERT_EQ(tool.status(), S_OK);
  for (const std::string& app : c.apps) ASSERT_NE(tool.add({}, {{"Name", app}}), "");
  if (c.services) {
    make_service(kEngine, true);
    make_service(kBroker, true);
  }
  Result r = run(c.args);
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(LmsUtil, VerbsSayOnlyWhatTheyDid, ::testing::ValuesIn(kVerbCases),
                         [](const ::testing::TestParamInfo<VerbCase>& p) { return p.param.name; });

TEST_F(LmsUtil, APasswordOverItsLimitIsRefusedBeforeAnything) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  clear_log();
  // One byte over the longest password that is taken.
  std::string long_pw(512, 'p');
  for (const std::vector<std::string>& args : {std::vector<std::string>{"createBroker", "/b", "u", long_pw},
                                               std::vector<std::string>{"SetServersUser", "u", long_pw}}) {
    SCOPED_TRACE(args[0]);
    Result r = run(args);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err, "LMSUtil " + args[0] + ": the password is 512 bytes long; at most 511 bytes are taken, nothing was done\n");
    // Not even the service manager or the catalog was opened: the length is checked before the
    // first call. The running services below confirm it, as SetServersUser would otherwise have
    // stopped them.
    EXPECT_TRUE(calls().empty());
  }
  EXPECT_TRUE(running(kEngine));
  EXPECT_TRUE(running(kBroker));
  // 511 bytes are the longest taken.
  ASSERT_TRUE(DeleteService(OpenServiceA(OpenSCManagerA(nullptr, nullptr, 0), kBroker, DELETE)));
  // The broker had to be deleted first, because creating a service whose name exists fails for
  // that reason and would say nothing about the password.
  Result r = run({"createBroker", "/b", "u", std::string(511, 'p')});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(vgw_service_password_matches(kBroker, std::string(511, 'p').c_str()));
}

// A catalog that fails stops the shutdown of the applications, not that of
// the services. (Each failure in a test of its own: every service stopped
// waits for the manager.)
struct CatalogFailure {
  const char* name;
  // The value given to VG_CATALOG_FAIL: the name of the call that is to fail, and after a colon,
  // where given, the object it must fail on.
  const char* fail;
  // The shutdown calls that must be in the log, attempts that failed among them.
  std::vector<std::string> shutdowns;
  const char* err;
};

// When the catalog cannot be made, no application is tried. When the first application refuses,
// the log holds that one attempt and "AsyncPublisher" is not tried any more. Either way the
// applications count as one step left undone.
const CatalogFailure kCatalogFailures[] = {
    {"CatalogNotMade", "CoCreateInstance", {},
     "LMSUtil shutdown: CoCreateInstance \"COMAdminCatalog\" failed: error 0x80004005: unspecified failure\n"
     "LMSUtil shutdown: not done: shut down the applications\n"},
    {"ShutdownRefused", "ShutdownApplication:LMIMporterEngine", {"ShutdownApplication LMIMporterEngine"},
     "LMSUtil shutdown: ShutdownApplication \"LMIMporterEngine\" failed: error 0x80004005: unspecified failure\n"
     "LMSUtil shutdown: not done: shut down the applications\n"},
};

void PrintTo(const CatalogFailure& c, std::ostream* os) { *os << c.fail; }

class ShutdownStopsTheServicesWhenTheCatalogFails : public LmsUtil,
                                                    public ::testing::WithParamInterface<CatalogFailure> {};

TEST_P(ShutdownStopsTheServicesWhenTheCatalogFails, Case) {
  const CatalogFailure& c = GetParam();
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  clear_log();
  // The failure is set for the child alone; the test's own process prepared the catalog through
  // the same kind of calls and must not be hit by it.
  Result r = run({"shutdown"}, {std::string("VG_CATALOG_FAIL=") + c.fail});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "LMSUtil shutdown: done: stopped \"Importer Engine Service\"; stopped \"Importer Broker Service\"\n");
  EXPECT_EQ(sequence({"ShutdownApplication"}), c.shutdowns);
  EXPECT_FALSE(running(kEngine));
  EXPECT_FALSE(running(kBroker));
}

INSTANTIATE_TEST_SUITE_P(LmsUtil, ShutdownStopsTheServicesWhenTheCatalogFails, ::testing::ValuesIn(kCatalogFailures),
                         [](const ::testing::TestParamInfo<CatalogFailure>& p) { return p.param.name; });

TEST_F(LmsUtil, StartStartsBrokerThenEngineAndDeleteRemovesOnce) {
  make_service(kEngine, false);
  make_service(kBroker, true);  // a running one is no failure
  clear_log();
  Result r = run({"start"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The broker was running, yet its start is in the log: the utility calls StartServiceA without a
  // check beforehand and takes "running already" as success.
  EXPECT_EQ(sequence({"StartServiceA"}), (std::vector<std::string>{"StartServiceA Importer Broker Service",
                                                                   "StartServiceA Importer Engine Service"}));
  EXPECT_TRUE(running(kEngine));

  clear_log();
  r = run({"deleteImporterEngine"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(sequence({"OpenServiceA", "ControlService", "DeleteService"}),
            (std::vector<std::string>{"OpenServiceA Importer Engine Service",
                                      "ControlService Importer Engine Service",
                                      "DeleteService Importer Engine Service"}));
  // Entry 0 is the opening of the manager and entry 1 that of the service. The mask is 0x00010000
  // + 0x0020 = 0x00010020: the rights to delete and to stop, and no others.
  EXPECT_EQ(calls()[1].access, "0x00010020");  // DELETE | SERVICE_STOP
  EXPECT_FALSE(exists(kEngine));
  EXPECT_TRUE(exists(kBroker));
  r = run({"deleteImporterEngine"});
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "LMSUtil deleteImporterEngine: nothing to do: \"Importer Engine Service\" does not exist\n");

  // Starting an absent service is a failure; the broker is started all the same.
  r = run({"start"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "LMSUtil start: OpenServiceA \"Importer Engine Service\" failed: error 1060: the service does not "
                   "exist: create it with \"LMSUtil create <ImporterEngineService EXE>\"\n"
                   "LMSUtil start: not done: start \"Importer Engine Service\"\n");
  EXPECT_EQ(r.out, "LMSUtil start: found: \"Importer Broker Service\" was running already\n");
}

// The example of docs/lmsutil.md, in its order, from a fresh home with the catalog
// stand-in registered: the broker service is created before start needs it.
TEST_F(LmsUtil, TheReadmeExampleWorksFromAFreshHome) {
  ASSERT_EQ(vgsupport::register_catalog(VG_BIN_DIR), "");
  const std::vector<std::vector<std::string>> steps = {
      {"createBroker", "/opt/importer/broker.exe"},
      {"create", "/opt/importer/engine.exe", "importer", "pa55word", "CORP"},
      {"start"},
      {"SetServersUser", "importer", "pa55word", "CORP"},
  };
  // The steps share one home, so each needs what the ones before it left: start finds both
  // services only because they were created. The catalog has no applications here, so the last
  // step only restarts the services, and that must count as success too.
  for (const auto& step : steps) {
    const Result r = run(step);
    EXPECT_EQ(r.rc, 0) << step[0] << ": " << r.err;
    EXPECT_EQ(r.err, "") << step[0];
  }
  EXPECT_TRUE(running(kEngine));
  EXPECT_TRUE(running(kBroker));
}

TEST_F(LmsUtil, SetServersUserWithoutWordsResetsTheApplicationsAndRestartsTheServices) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  clear_log();
  Result r = run({"SetServersUser", "lonely-user"});  // three words take none
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "LMSUtil SetServersUser: no password given: the applications get the interactive user\n");
  CatalogTool tool;
  for (const char* app : {"LMIMporterEngine", "AsyncPublisher"}) {
    EXPECT_EQ(tool.value({}, app, "Identity"), "Interactive User");
    // Only the identity is reset; the stored password stays as it was.
    EXPECT_TRUE(app_password_matches(app, "old-pw"));
  }
  EXPECT_EQ(tool.value({}, "Other", "Identity"), "old\\user");
  // The account is changed while both services are stopped, and a single SaveChanges covers both
  // applications. Starting a service before the save, or saving once for each application, would
  // break this sequence.
  EXPECT_EQ(sequence({"ShutdownApplication", "ControlService", "SaveChanges", "StartServiceA"}),
            (std::vector<std::string>{"ShutdownApplication LMIMporterEngine", "ShutdownApplication AsyncPublisher",
                                      "ControlService Importer Engine Service",
                                      "ControlService Importer Broker Service", "SaveChanges Applications",
                                      "StartServiceA Importer Broker Service",
                                      "StartServiceA Importer Engine Service"}));
  EXPECT_TRUE(running(kEngine));
  EXPECT_TRUE(running(kBroker));
}

TEST_F(LmsUtil, SetServersUserWithAnAccountSetsIdentityAndPassword) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  Result r = run({"SetServersUser", "u", "new-pw", "d"});
  EXPECT_EQ(r.rc, 0) << r.err;
  CatalogTool tool;
  for (const char* app : {"LMIMporterEngine", "AsyncPublisher"}) {
    EXPECT_EQ(tool.value({}, app, "Identity"), "d\\u");
    EXPECT_TRUE(app_password_matches(app, "new-pw"));
  }
  // The application that is not the importer's keeps its password.
  EXPECT_TRUE(app_password_matches("Other", "old-pw"));
  EXPECT_TRUE(running(kEngine));
  EXPECT_TRUE(running(kBroker));
}

// Command-line words are UTF-8: an account and a password that are not
// ASCII reach the catalog as they were typed, whatever the code page.
TEST_F(LmsUtil, AccountWordsThatAreNotAsciiReachTheCatalogAsTyped) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  struct Case {
    const char* page;
    const char *user, *password, *domain, *identity;
  };
  // In each case the user name has characters that the named code page does not contain, so a
  // conversion through that page on the way to the catalog would change the name and fail the
  // comparison.
  for (const Case& c : {Case{"932", "m\xC3\xBCller", "pw-\xC3\xBC\xE5\x9B\xB3", "d\xC3\xB6", "d\xC3\xB6\\m\xC3\xBCller"},
                        Case{"1252", "\xE5\x9B\xB3", "\xC3\xA9t\xC3\xA9", "\xEF\xBD\xB1", "\xEF\xBD\xB1\\\xE5\x9B\xB3"}}) {
    SCOPED_TRACE(c.page);
    // Set in the test's process, from which the child inherits it, so the check below reads the
    // catalog under the same code page. The second case replaces the value of the first.
    setenv("VG_CODEPAGE", c.page, 1);
    Result r = run({"SetServersUser", c.user, c.password, c.domain});
    EXPECT_EQ(r.rc, 0) << r.err;
    CatalogTool tool;
    EXPECT_EQ(tool.value({}, "LMIMporterEngine", "Identity"), c.identity);
    EXPECT_TRUE(app_password_matches("LMIMporterEngine", c.password));
  }
}

// A run that fails says what it did all the same ("done:"), what it found
// already so or not there, which it did not do ("found:"), and the steps
// its failures left undone ("not done:"), whether it did anything or not; a
// service it needs and does not find is said with the verb that creates
// it. After the services were deleted, SetServersUser still sets the
// applications' account, and only their start fails.
struct FailedRunCase {
  const char* name;
  std::vector<std::string> args;
  // With these and no services the case decides what can be done: the importer's applications let
  // the account be set, others leave only things found.
  std::vector<std::string> apps;  // the catalog's applications
  const char* out;
};

// What a run of `verb` says on standard error when neither service is
// there to start.
std::string no_services_to_start(const std::string& verb) {
  // Both starts are tried, broker first, and a failure of the first does not keep the second from
  // being tried. Each gives a line of its own, while the undone steps share one line at the end.
  const std::string lead = "LMSUtil " + verb + ": ";
  return lead +
         "OpenServiceA \"Importer Broker Service\" failed: error 1060: the service does not exist: create it with "
         "\"LMSUtil createBroker <ImporterBroker EXE>\"\n" +
         lead +
         "OpenServiceA \"Importer Engine Service\" failed: error 1060: the service does not exist: create it with "
         "\"LMSUtil create <ImporterEngineService EXE>\"\n" +
         lead + "not done: start \"Importer Broker Service\"; start \"Importer Engine Service\"\n";
}

// None of these cases has a service. Plain "start" then has neither done nor found anything, so
// standard output stays empty; the other two print "done:" or "found:" lines only where there is
// something to list.
const FailedRunCase kFailedRunCases[] = {
    {"StartWithoutServices", {"start"}, {}, ""},
    {"SetServersUserAfterTheServicesWereDeleted", {"SetServersUser", "u", "new-pw", "d"},
     {"LMIMporterEngine", "AsyncPublisher"},
     "LMSUtil SetServersUser: done: shut down the applications \"LMIMporterEngine\" and \"AsyncPublisher\"; set "
     "the account of the applications \"LMIMporterEngine\" and \"AsyncPublisher\" to d\\u\n"
     "LMSUtil SetServersUser: found: \"Importer Engine Service\" does not exist; \"Importer Broker Service\" does "
     "not exist\n"},
    {"SetServersUserWithNothingThere", {"SetServersUser", "u", "new-pw", "d"}, {"Other"},
     "LMSUtil SetServersUser: found: no application \"LMIMporterEngine\" or \"AsyncPublisher\" in the catalog; "
     "\"Importer Engine Service\" does not exist; \"Importer Broker Service\" does not exist\n"},
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class FailedRunsSayWhatTheyDidFoundAndLeftUndone : public LmsUtil,
                                                   public ::testing::WithParamInterface<FailedRunCase> {};

TEST_P(FailedRunsSayWhatTheyDidFoundAndLeftUndone, Case) {
  const FailedRunCase& c = GetParam();
  ASSERT_EQ(vgsupport::register_catalog(VG_BIN_DIR), "");
  CatalogTool tool;
  ASSERT_EQ(tool.status(), S_OK);
  for (const std::string& app : c.apps) ASSERT_NE(tool.add({}, {{"Name", app}, {"Identity", "old\\user"}}), "");
  Result r = run(c.args);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, no_services_to_start(c.args[0]));
  // The account is checked only where the importer's applications exist. The test looks at the
  // first entry of the list, so a new case with these applications has to name "LMIMporterEngine"
  // first.
  if (!c.apps.empty() && c.apps[0] == "LMIMporterEngine") {
    EXPECT_EQ(tool.value({}, "AsyncPublisher", "Identity"), "d\\u");
    EXPECT_TRUE(app_password_matches("LMIMporterEngine", "new-pw"));
  }
}

INSTANTIATE_TEST_SUITE_P(LmsUtil, FailedRunsSayWhatTheyDidFoundAndLeftUndone, ::testing::ValuesIn(kFailedRunCases),
                         [](const ::testing::TestParamInfo<FailedRunCase>& p) { return p.param.name; });

TEST_F(LmsUtil, SetServersUserRestartsTheServicesWhenTheCatalogFails) {
  make_catalog(false);
  make_service(kEngine, true);
  make_service(kBroker, true);
  Result r = run({"SetServersUser", "u", "new-pw"}, {"VG_CATALOG_FAIL=put_Value:AsyncPublisher"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err,
            "LMSUtil SetServersUser: put_Value \"AsyncPublisher Identity\" failed: error 0x80004005: unspecified failure\n"
            "LMSUtil SetServersUser: not done: set the applications' account\n");
  EXPECT_TRUE(running(kEngine));
  EXPECT_TRUE(running(kBroker));
  CatalogTool tool;  // nothing saved
  // The failure was set on "AsyncPublisher", but the other application keeps its old account as
  // well: changes take effect with the common save, which is not reached when one of them fails.
  // The services are started again all the same.
  EXPECT_EQ(tool.value({}, "LMIMporterEngine", "Identity"), "old\\user");
  EXPECT_TRUE(app_password_matches("LMIMporterEngine", "old-pw"));
}

TEST_F(LmsUtil, AddEventSubscriptionAddsOneSubscriptionToTheSink) {
  make_catalog();
  Result r = run({"addEventSubscription"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "LMSUtil addEventSubscription: added the subscription \"LME10P\" to \"LMStorageEvents\"\n");
  CatalogTool tool;
  // The subscription belongs to the sink component inside the application, so the path has two
  // parts. Its name and both identifiers are read back, as the output line shows only the name.
  auto subs = tool.list({"LMStorageEvents", "MyAsyncPublisherSinkX"}, {"Name", "InterfaceID", "EventCLSID"});
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].values["Name"], "LME10P");
  EXPECT_EQ(subs[0].values["InterfaceID"], kInterfaceId);
  EXPECT_EQ(subs[0].values["EventCLSID"], kEventClassId);
  EXPECT_TRUE(tool.list({"LMStorageEvents", "OtherComponent"}, {}).empty());
  // A second run finds it and adds none.
  r = run({"addEventSubscription"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "LMSUtil addEventSubscription: nothing to do: the subscription \"LME10P\" exists already\n");
  // Counts the entries again, since the message alone would not show that a second one had been
  // added.
  EXPECT_EQ(tool.list({"LMStorageEvents", "MyAsyncPublisherSinkX"}, {}).size(), 1u);
}

TEST_F(LmsUtil, AddEventSubscriptionWithoutTheEventsApplicationAddsNothing) {
  make_catalog(false);
  clear_log();
  Result r = run({"addEventSubscription"});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "LMSUtil addEventSubscription: no application \"LMStorageEvents\" in the catalog\n"
                   "LMSUtil addEventSubscription: not done: add the subscription \"LME10P\"\n");
  // Neither an addition nor a save may be tried when the application is missing. The log was
  // cleared before the run so that the preparation of the catalog cannot be counted here.
  EXPECT_TRUE(sequence({"Add", "SaveChanges"}).empty());
}

TEST_F(LmsUtil, NoPasswordIsShownLoggedStoredOrLeftInTheCommandLine) {
  make_catalog(false);
  const std::string pw = "Zq7-very-secret-word";
  // Started without waiting, because the command line has to be read while the process is still
  // alive.
  pid_t pid = spawn({"create", "/opt/engine", "svcuser", pw, "dom"});
  // The creation is followed by a pause: read the command line then.
  std::string cmdline;
  // Polls the log until the creation appears, which shows that the password has been used by then.
  // The limit is 500 rounds of 5 ms, about 2.5 seconds plus the reading, so a run that never
  // creates the service ends the loop instead of hanging the test.
  for (int i = 0; i < 500 && cmdline.empty(); ++i) {
    for (const Call& c : calls())
      if (c.call == "CreateServiceA") cmdline = read_file("/proc/" + std::to_string(pid) + "/cmdline");
    if (cmdline.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Result r = wait_for(pid);
  EXPECT_EQ(r.rc, 0) << r.err;
  // An empty text would let the searches for the password below succeed without proving anything.
  // Finding the account name next serves the same end: the words are still there and only the
  // password is gone.
  ASSERT_FALSE(cmdline.empty());
  EXPECT_NE(cmdline.find("svcuser"), std::string::npos);
  EXPECT_EQ(cmdline.find(pw), std::string::npos);
  // A part of the password is searched for too, so that one which was only partly overwritten is
  // noticed.
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);
  EXPECT_TRUE(vgw_service_password_matches(kEngine, pw.c_str()));

  // The services cannot be opened in this run, so it fails and writes its messages, yet the
  // account is still set in the catalog. That makes it a run which both handles the password and
  // reports failures.
  r = run({"SetServersUser", "u", pw, "d"}, {"VG_SCM_FAIL=OpenServiceA"});  // failures are reported too
  EXPECT_EQ(r.rc, 1);
  EXPECT_FALSE(r.err.empty());
  EXPECT_TRUE(app_password_matches("AsyncPublisher", pw.c_str()));
  std::string all = everything_written();
  // These two marks are written in place of a password. Finding them shows that the files were
  // really read and that the password's use was recorded, which gives the last check its meaning.
  EXPECT_NE(all.find("password=given"), std::string::npos);
  EXPECT_NE(all.find("Password=(given)"), std::string::npos);
  EXPECT_EQ(all.find("secret"), std::string::npos);
}

TEST_F(LmsUtil, AnAccountTextOverItsLimitIsRefusedBeforeAnything) {
  make_catalog(false);
  make_service(kEngine, true);
  clear_log();
  // The limit is on the whole account text: 300 characters of domain, the backslash and "u" make
  // 302, over the 255 that are taken, though the user name is short.
  std::string domain(300, 'D');
  for (const std::vector<std::string>& args : {std::vector<std::string>{"create", "/e2", "u", "p", domain},
                                               std::vector<std::string>{"SetServersUser", "u", "p", domain}}) {
    SCOPED_TRACE(args[0]);
    Result r = run(args);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("longer than 255 characters"), std::string::npos) << r.err;
    EXPECT_TRUE(calls().empty());
  }
  // Exactly 255 characters are accepted.
  Result r = run({"createBroker", "/b", "u", "p", std::string(253, 'D')});
  EXPECT_EQ(r.rc, 0) << r.err;
  vgw::ServiceRecord s;
  ASSERT_TRUE(vgw::service_record(kBroker, &s));
  // 253 characters of domain + 1 backslash + 1 for "u" = 255, the longest text accepted.
  EXPECT_EQ(s.account.size(), 255u);
  // The refused SetServersUser did not stop the engine.
  EXPECT_TRUE(running(kEngine));
}

// Words from the command line reach standard output and standard error with
// their control characters as '?', and on a terminal the C1 controls too.
TEST_F(LmsUtil, WordsFromOutsideArePrintedWithoutControls) {
  Result r = run({"\x1b[2Jx"});
  EXPECT_EQ(r.rc, 2);
  // Only the escape character is replaced, one '?' for one character. The printable rest, "[2Jx",
  // stays, and without the escape it has no effect on a terminal.
  EXPECT_EQ(r.err, "LMSUtil: \"?[2Jx\" is not a verb\n");
  r = run({"create", "/opt/\x1b]0;t\a"});
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "LMSUtil create: created \"Importer Engine Service\" for /opt/?]0;t? under the system account\n");
  r = run({"SetServersUser", "u", "pw", "\x1b[2J" + std::string(300, 'D')});
  EXPECT_EQ(r.rc, 1);
  // The text is also cut for display: '?', '[', '2' and 'J' with 36 of the D's make 40 characters,
  // followed by "...".
  EXPECT_EQ(r.err, "LMSUtil SetServersUser: the account \"?[2J" + std::string(36, 'D') +
                       "...\" is longer than 255 characters\n");

  int status = 0;
  const std::string shown =
      vgsupport::run_on_terminal({std::string(VG_BIN_DIR) + "/LMSUtil", "\xC2\x9B\x1b[2Jx"}, &status);
  // The first '?' stands for the two bytes of one C1 control in UTF-8, the second for the escape
  // character. The terminal turns the newline into "\r\n" and receives both streams, usage
  // included, so the message is searched for and not compared as a whole.
  EXPECT_NE(shown.find("LMSUtil: \"??[2Jx\" is not a verb\r\n"), std::string::npos) << shown;
}

}  // namespace
