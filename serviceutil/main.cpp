// LMSUtil: the service utility of the importer's host.
//
//   LMSUtil <verb> [words]
//
// Verbs (compared exactly, in this order): createBroker, create, shutdown,
// addEventSubscription, SetServersUser, start, deleteImporterEngine,
// deleteImporterBroker. The words a verb takes depend on how many there are
// (see take_words); when the count makes a verb take none of its words,
// standard error says what was taken instead. Exit code: 0 done (one line
// on standard output says what was done, or "nothing to do" and what was
// found already so), 1 something failed (reported on standard error, with
// the Windows error's meaning; then standard output says what the verb did,
// "done: ...", and what it found already so or not there, "found: ...", and
// standard error the steps left undone, "not done: ..."), 2 usage shown (a
// word that is no verb is named on standard error, with the verb it may have
// meant). --help, -h or /? in place of
// the verb, or where the verb takes no word, shows the usage and what the
// verbs do, does nothing else and exits with 0. A word the verb takes
// (program path, user, password, domain) is that value, whatever it reads:
// "/?" is a password like any other.
//
// A password word is copied and overwritten in the argument vector before
// anything else happens, so that a process listing no longer shows it; the
// copy is wiped when the program ends. No password is ever printed.
#include <cstdio>
#include <strings.h>

#include <cstring>
#include <string>

#include "com/combase.h"
#include "lmsutil.h"
#include "printable.h"
#include "win/svcctl.h"
#include "win/secret.h"

namespace {

constexpr size_t kMaxAccountText = 255;

const char* const kUsage[] = {
    "Usage: LMSUtil <verb> [params]",
    LMS_BROKER_CREATE " <username> <password> <domain>",
    LMS_ENGINE_CREATE " <username> <password> <domain>",
    "shutdown",
    "addEventSubscription",
    "SetServersUser <username> <password> <domain>",
    "start",
    "deleteImporterEngine",
    "deleteImporterBroker",
};

enum class Verb { None, CreateBroker, Create, Shutdown, AddEventSubscription, SetServersUser, Start, DeleteEngine,
                  DeleteBroker };

struct VerbRow {
  const char* word;
  Verb verb;
};
const VerbRow kVerbs[] = {
    {"createBroker", Verb::CreateBroker},
    {"create", Verb::Create},
    {"shutdown", Verb::Shutdown},
    {"addEventSubscription", Verb::AddEventSubscription},
    {"SetServersUser", Verb::SetServersUser},
    {"start", Verb::Start},
    {"deleteImporterEngine", Verb::DeleteEngine},
    {"deleteImporterBroker", Verb::DeleteBroker},
};

Verb verb_of(int argc, char** argv) {
  if (argc < 2) return Verb::None;
  for (const VerbRow& row : kVerbs)
    if (std::strcmp(argv[1], row.word) == 0) return row.verb;
  return Verb::None;
}

// Words that are no verb but say what a verb does, and the words that lead
// to it.
struct NearWord {
  const char* word;
  const char* hint;
};
const NearWord kNearWords[] = {
    {"stop", "\"shutdown\" stops both services, after shutting down their applications"},
    {"delete", "\"deleteImporterEngine\" and \"deleteImporterBroker\" stop and remove a service"},
    {"remove", "\"deleteImporterEngine\" and \"deleteImporterBroker\" stop and remove a service"},
};

// What leads from a word that is no verb to the verb it may mean (the verb
// it names but for its case, or one that does what it says), or "".
std::string verb_hint(const char* word) {
  for (const VerbRow& row : kVerbs)
    if (strcasecmp(word, row.word) == 0) return std::string(" (verbs are case-sensitive: \"") + row.word + "\")";
  for (const NearWord& near : kNearWords)
    if (strcasecmp(word, near.word) == 0) return std::string(" (") + near.hint + ")";
  return "";
}

// How many words after the verb the verb takes, by the number of
// arguments (see take_words).
int words_taken(Verb verb, int argc) {
  if (verb == Verb::CreateBroker || verb == Verb::Create) return argc == 3 || argc == 5 || argc == 6 ? argc - 2 : 0;
  if (verb == Verb::SetServersUser) return argc == 4 || argc == 5 ? argc - 2 : 0;
  return 0;
}

// Whether the line asks for help: a help word in place of the verb, or
// where the verb takes none of its words. One that the verb takes (program
// path, user, password, domain) is that word, so that a script passing it
// is never told that all went well when nothing was done.
bool asks_for_help(Verb verb, int argc, char** argv) {
  const int last_taken = 1 + words_taken(verb, argc);
  for (int i = 1; i < argc; ++i) {
    if (i >= 2 && i <= last_taken) continue;
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")) return true;
  }
  return false;
}

// The argument holding the password for this verb, or 0.
int password_index(Verb verb, int argc) {
  int i = verb == Verb::CreateBroker || verb == Verb::Create ? 4 : verb == Verb::SetServersUser ? 3 : 0;
  return i && i < argc ? i : 0;
}

// The words a verb takes, by the number of arguments (program and verb
// included): creation 3 = path; 5 = path, user, password; 6 = ... domain;
// SetServersUser 4 = user, password; 5 = ... domain. Any other count takes
// nothing.
struct Words {
  const char* path = nullptr;
  const char* user = nullptr;
  const char* domain = nullptr;
};

Words take_words(Verb verb, int argc, char** argv) {
  Words w;
  if (verb == Verb::CreateBroker || verb == Verb::Create) {
    if (argc == 3 || argc == 5 || argc == 6) w.path = argv[2];
    if (argc == 5 || argc == 6) w.user = argv[3];
    if (argc == 6) w.domain = argv[5];
  } else if (verb == Verb::SetServersUser) {
    if (argc == 4 || argc == 5) w.user = argv[2];
    if (argc == 5) w.domain = argv[4];
  }
  return w;
}

// What the verb makes of a word count that takes none of its words, said on
// standard error so that a forgotten password or path is seen; null when
// the count is one the verb takes.
const char* words_not_taken(Verb verb, int argc) {
  int words = argc - 2;
  switch (verb) {
    case Verb::CreateBroker:
    case Verb::Create:
      if (words == 0) return "no program given: the creation is tried without a program path";
      if (words == 2) return "no password given: none of the words is taken, the creation is tried without a program path";
      if (words > 4) return "more than four words given: none is taken, the creation is tried without a program path";
      return nullptr;
    case Verb::SetServersUser:
      if (words == 1) return "no password given: the applications get the interactive user";
      if (words > 3) return "more than three words given: none is taken, the applications get the interactive user";
      return nullptr;
    case Verb::None:
      return nullptr;
    default:
      return words ? "the verb takes no words: the words after it are ignored" : nullptr;
  }
}

int usage() {
  for (const char* line : kUsage) std::printf("%s\n", line);
  std::printf("\n");
  return 2;
}

constexpr const char* kHelp =
    "LMSUtil administers the importer's services \"" LMS_ENGINE_SERVICE "\" and\n"
    "\"" LMS_BROKER_SERVICE "\" and their component applications.\n"
    "\n"
    "  createBroker, create  create the broker or engine service for the program\n"
    "                        EXE, under the account domain\\username (or username,\n"
    "                        or the system account when only EXE is given)\n"
    "  shutdown              shut down the applications \"LMIMporterEngine\" and\n"
    "                        \"AsyncPublisher\", then stop the engine and the broker\n"
    "  addEventSubscription  subscribe the storage events sink of \"LMStorageEvents\"\n"
    "  SetServersUser        shut down, set the applications' account, start again\n"
    "  start                 start the broker, then the engine service\n"
    "  deleteImporterEngine, deleteImporterBroker\n"
    "                        stop and remove the engine or broker service\n"
    "\n"
    "Passwords are removed from the command line at start and never shown.\n"
    "A word the verb takes is that word: \"create EXE USER /?\" sets the\n"
    "password \"/?\"; --help, -h and /? ask for this text only in place of\n"
    "the verb or where the verb takes no word.\n"
    "Settings: VG_HOME (the settings store and the stand-ins' state, default\n"
    "~/.vortagraph). Every call is logged to $VG_HOME/standin-calls.log.\n"
    "Passwords of at most 511 bytes are taken.\n"
    "Exit status: 0 done (a line says what was done); 1 a call failed (each\n"
    "failure on standard error, then \"done:\" what was done, \"found:\" what\n"
    "was so already or not there, \"not done:\" the steps left undone); 2 usage\n"
    "shown.\n";

// The meaning of the Windows errors the service manager and the files give.
const char* win_error_text(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND: return "the file does not exist";
    case ERROR_PATH_NOT_FOUND: return "the path does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_INVALID_HANDLE: return "the handle is not valid";
    case ERROR_NOT_ENOUGH_MEMORY: return "not enough memory";
    case ERROR_GEN_FAILURE: return "the device does not work";
    case ERROR_INVALID_PARAMETER: return "a parameter is not valid";
    case ERROR_INVALID_NAME: return "the name is not valid";
    case ERROR_INVALID_SERVICE_CONTROL: return "the service cannot accept this request";
    case ERROR_SERVICE_ALREADY_RUNNING: return "the service is running already";
    case ERROR_SERVICE_DISABLED: return "the service is disabled";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "the service does not exist";
    case ERROR_SERVICE_NOT_ACTIVE: return "the service is not running";
    case ERROR_DATABASE_DOES_NOT_EXIST: return "the service database does not exist";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "the service is marked for removal";
    case ERROR_SERVICE_EXISTS: return "the service exists already";
    case ERROR_DUPLICATE_SERVICE_NAME: return "the name is in use as a service or display name";
    default: return "unknown error";
  }
}

// The meaning of the HRESULTs the component catalog gives.
const char* hresult_text(HRESULT hr) {
  switch (static_cast<uint32_t>(hr)) {
    case 0x80004001u: return "not implemented";
    case 0x80004002u: return "the interface is not supported";
    case 0x80004005u: return "unspecified failure";
    case 0x80040154u: return "the class is not registered";
    case 0x80070005u: return "access is denied";
    case 0x8007000Eu: return "out of memory";
    case 0x80070057u: return "an argument is not valid";
    default: return "unknown error";
  }
}

void shutdown(LmsRun& run) {
  shutdownApplications(run);  // a failure skips only the rest of the catalog step
  stopImporterServices(run);
}

void run_verb(LmsRun& run, Verb verb, const Words& words, const LmsAccount& account) {
  switch (verb) {
    case Verb::CreateBroker:
      createImporterService(run, LMS_BROKER_SERVICE, words.path, account);
      break;
    case Verb::Create:
      createImporterService(run, LMS_ENGINE_SERVICE, words.path, account);
      break;
    case Verb::Shutdown:
      shutdown(run);
      break;
    case Verb::AddEventSubscription:
      addEventSubscription(run);
      break;
    case Verb::SetServersUser:
      shutdown(run);
      setApplicationsUser(run, account);
      // The services are started again whatever the catalog gave, so that a
      // failed change never leaves the importer stopped.
      startImporterService(run, LMS_BROKER_SERVICE);
      startImporterService(run, LMS_ENGINE_SERVICE);
      break;
    case Verb::Start:
      startImporterService(run, LMS_BROKER_SERVICE);
      startImporterService(run, LMS_ENGINE_SERVICE);
      break;
    case Verb::DeleteEngine:
      removeImporterService(run, LMS_ENGINE_SERVICE);
      break;
    case Verb::DeleteBroker:
      removeImporterService(run, LMS_BROKER_SERVICE);
      break;
    case Verb::None:
      break;
  }
}

}  // namespace

LmsAccount::~LmsAccount() {
  explicit_bzero(password.data(), password.size());
  explicit_bzero(text.data(), text.size());
}

void LmsRun::fail_win(const char* call, const std::string& name, DWORD err, const char* meaning) {
  vghost::put_line(stderr, std::string("LMSUtil ") + verb + ": " + call + " \"" + name + "\" failed: error " +
                               std::to_string(err) + ": " + (meaning ? meaning : win_error_text(err)));
  step_failed();
}

void LmsRun::fail_hr(const char* call, const std::string& name, HRESULT hr) {
  char number[11];
  std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(hr));
  vghost::put_line(stderr, std::string("LMSUtil ") + verb + ": " + call + " \"" + name + "\" failed: error " +
                               number + ": " + hresult_text(hr));
  step_failed();
}

void LmsRun::fail_text(const std::string& text) {
  vghost::put_line(stderr, std::string("LMSUtil ") + verb + ": " + text);
  step_failed();
}

void LmsRun::step_failed() {
  failed = true;
  if (!step.empty() && (undone.empty() || undone.back() != step)) undone.push_back(step);
}

int main(int argc, char** argv) {
  Verb verb = verb_of(argc, argv);
  bool help = asks_for_help(verb, argc, argv);
  LmsAccount account;
  if (int i = password_index(verb, argc)) {
    account.password = argv[i];
    vgw_secret_wipe(argv[i]);
  }
  if (help) {
    usage();
    std::fputs(kHelp, stdout);
    return 0;
  }

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int rc;
  if (verb == Verb::None) {
    if (argc >= 2) {
      vghost::put_line(stderr, std::string("LMSUtil: \"") + argv[1] + "\" is not a verb" + verb_hint(argv[1]));
    }
    rc = usage();
  } else {
    LmsRun run;
    run.verb = argv[1];
    if (const char* note = words_not_taken(verb, argc)) std::fprintf(stderr, "LMSUtil %s: %s\n", argv[1], note);
    Words words = take_words(verb, argc, argv);
    account.given = words.user != nullptr;
    if (account.given) account.text = words.domain ? std::string(words.domain) + "\\" + words.user : words.user;
    if (account.text.size() > kMaxAccountText)
      run.fail_text("the account \"" + account.text.substr(0, 40) + "...\" is longer than 255 characters");
    else if (account.given && account.password.size() > kVgwSecretMaxBytes)
      run.fail_text("the password is " + std::to_string(account.password.size()) + " bytes long; at most " +
                    std::to_string(kVgwSecretMaxBytes) + " bytes are taken, nothing was done");
    else
      run_verb(run, verb, words, account);
    rc = run.failed ? 1 : 0;
    auto joined = [](const std::vector<std::string>& items) {
      std::string line;
      for (const std::string& what : items) line += (line.empty() ? "" : "; ") + what;
      return line;
    };
    std::vector<std::string> all, done, found;
    for (const LmsNote& note : run.notes) {
      all.push_back(note.what);
      (note.did ? done : found).push_back(note.what);
    }
    const std::string lead = std::string("LMSUtil ") + argv[1] + ": ";
    if (!run.failed) {
      std::string line = joined(all);
      // "nothing to do" only when the verb found everything already so.
      if (done.empty()) line = line.empty() ? "nothing to do" : "nothing to do: " + line;
      vghost::put_line(stdout, lead + line);
    } else {
      // A run that failed says what it did all the same, so that it is not
      // taken for one that changed nothing; what it found already so or not
      // there, which it did not do; and what the failures left undone.
      if (!done.empty()) vghost::put_line(stdout, lead + "done: " + joined(done));
      if (!found.empty()) vghost::put_line(stdout, lead + "found: " + joined(found));
      if (!run.undone.empty()) vghost::put_line(stderr, lead + "not done: " + joined(run.undone));
    }
  }
  CoUninitialize();
  return rc;
}
