// The service utility LMSUtil: administers the host's importer services
// (two services of the service control manager) and their applications in
// the component catalog. Shared declarations of its sources.
//
// Every failed call is reported on standard error, one line each (verb,
// call, object name, Windows error number or HRESULT and its meaning, with
// the verb that creates a service found missing; never a password), and
// makes the exit code 1; the step it belonged to is then said undone.
// Not failures: stopping an absent or stopped service, removing an absent
// one, starting a running one.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "com/comtypes.h"
#include "win/wintypes.h"

// Service names (also their display names).
#define LMS_ENGINE_SERVICE "Importer Engine Service"
#define LMS_BROKER_SERVICE "Importer Broker Service"
// The verbs that create them, with the word they need, as the usage says.
#define LMS_ENGINE_CREATE "create <ImporterEngineService EXE>"
#define LMS_BROKER_CREATE "createBroker <ImporterBroker EXE>"

// The account a service or application runs under; absent: the service
// manager's local system account, the catalog's interactive user.
struct LmsAccount {
  bool given = false;
  std::string text;      // "domain\user" or "user"
  std::string password;  // wiped by the destructor
  ~LmsAccount();
};

// One thing a run did, or found already so or not there (nothing to do
// about it), for the closing lines.
struct LmsNote {
  std::string what;
  bool did;
};

// The outcome of one run: which verb runs and whether anything failed.
struct LmsRun {
  const char* verb = "";
  bool failed = false;
  std::vector<LmsNote> notes;       // what the verb did and found, in order
  std::string step;                 // the step under way (LmsStep), undone when a call in it fails
  std::vector<std::string> undone;  // the steps a failure left undone, in order
  // Records one thing done.
  void did(const std::string& what) { notes.push_back({what, true}); }
  // Records one thing found already so, or not there.
  void found(const std::string& what) { notes.push_back({what, false}); }
  // One line on standard error: a call that failed with a Windows error,
  // its number and its meaning (or `meaning`, where the caller knows it
  // better).
  void fail_win(const char* call, const std::string& name, DWORD err, const char* meaning = nullptr);
  // One line on standard error: a catalog call that failed with an HRESULT.
  void fail_hr(const char* call, const std::string& name, HRESULT hr);
  // One line on standard error with the text.
  void fail_text(const std::string& text);
  // Counts the step under way as undone (once).
  void step_failed();
};

// The step a verb is about ("start \"Importer Engine Service\""), for as
// long as the object lives; the step before it comes back afterwards.
class LmsStep {
 public:
  LmsStep(LmsRun& run, std::string what) : run_(run), outer_(std::move(run.step)) { run.step = std::move(what); }
  ~LmsStep() { run_.step = std::move(outer_); }
  LmsStep(const LmsStep&) = delete;
  LmsStep& operator=(const LmsStep&) = delete;

 private:
  LmsRun& run_;
  std::string outer_;
};

// Service operations (services.cpp).
void createImporterService(LmsRun& run, const char* name, const char* path, const LmsAccount& account);
void startImporterService(LmsRun& run, const char* name);
void removeImporterService(LmsRun& run, const char* name);
// Stops the engine service, then the broker service.
void stopImporterServices(LmsRun& run);

// Catalog operations (catalog.cpp). Each returns false when a call failed
// (reported) and the rest of the step was skipped.
bool shutdownApplications(LmsRun& run);
bool addEventSubscription(LmsRun& run);
bool setApplicationsUser(LmsRun& run, const LmsAccount& account);
