// LMSUtil's operations on the service control manager: create, start, stop
// and remove the importer services.
#include <cstring>
#include <string>

#include "lmsutil.h"
#include "win/svcctl.h"

namespace {

// The manager handle for one operation; closed with the object.
class Manager {
 public:
  // Null machine and database names select the local machine's active service database. A failed
  // open is recorded here, so callers only test get() and return. Pass this object by reference: a
  // copy would close the same handle twice.
  Manager(LmsRun& run, DWORD access) : h_(OpenSCManagerA(nullptr, nullptr, access)) {
    if (!h_) run.fail_win("OpenSCManagerA", "", GetLastError());
  }
  ~Manager() {
    if (h_) CloseServiceHandle(h_);
  }
  SC_HANDLE get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// Opens a service; an absent one is reported only when `absent_fails`, with
// the verb that creates it.
SC_HANDLE open_service(LmsRun& run, SC_HANDLE manager, const char* name, DWORD access, bool absent_fails) {
  // The caller owns the returned handle and must close it. Null covers both an absent service and
  // a failed open.
  SC_HANDLE h = OpenServiceA(manager, name, access);
  if (!h) {
    const DWORD err = GetLastError();
    if (err != ERROR_SERVICE_DOES_NOT_EXIST) {
      run.fail_win("OpenServiceA", name, err);
    } else if (absent_fails) {
      // Any name other than LMS_BROKER_SERVICE gets the engine's create verb, so a third service
      // would need its own case here.
      const char* create = std::strcmp(name, LMS_BROKER_SERVICE) == 0 ? LMS_BROKER_CREATE : LMS_ENGINE_CREATE;
      run.fail_win("OpenServiceA", name, err,
                   (std::string("the service does not exist: create it with \"LMSUtil ") + create + "\"").c_str());
    }
  }
  return h;
}

// Asks a running service to stop; a stopped one is no failure.
void stop(LmsRun& run, SC_HANDLE service, const char* name) {
  SERVICE_STATUS status;
  if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
    // Read before any other call, since a later Windows call may overwrite the thread's last
    // error.
    DWORD err = GetLastError();
    if (err != ERROR_SERVICE_NOT_ACTIVE)
      run.fail_win("ControlService", name, err);
    else
      run.found(std::string("\"") + name + "\" was not running");
    return;
  }
  run.did(std::string("stopped \"") + name + "\"");
}

}  // namespace

void createImporterService(LmsRun& run, const char* name, const char* path, const LmsAccount& account) {
  {
    // The inner block ends the step and closes the manager handle before the pause below.
    LmsStep step(run, std::string("create \"") + name + "\"");
    Manager manager(run, SC_MANAGER_CREATE_SERVICE);
    if (!manager.get()) return;
    // The name serves as both service name and display name. A null account means LocalSystem.
    // Auto start takes effect at system boot; creating the service does not start it, which is
    // left to startImporterService.
    SC_HANDLE service = CreateServiceA(manager.get(), name, name,
                                       STANDARD_RIGHTS_REQUIRED | SERVICE_CHANGE_CONFIG | SERVICE_START,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE, path,
                                       nullptr, nullptr, nullptr, account.given ? account.text.c_str() : nullptr,
                                       account.given ? account.password.c_str() : "");
    if (service) {
      CloseServiceHandle(service);
      run.did(std::string("created \"") + name + "\" for " + path +
              (account.given ? " under " + account.text : std::string(" under the system account")));
    } else {
      const DWORD err = GetLastError();
      // The manager's word for a missing program is a parameter not valid.
      run.fail_win("CreateServiceA", name, err,
                   path == nullptr && err == ERROR_INVALID_PARAMETER ? "no program path was given" : nullptr);
    }
  }
  // Also reached when CreateServiceA failed, but not when the manager could not be opened, as that
  // returns from the whole function.
  Sleep(1500);  // lets the service manager settle before the next command
}

void startImporterService(LmsRun& run, const char* name) {
  LmsStep step(run, std::string("start \"") + name + "\"");
  Manager manager(run, GENERIC_EXECUTE);
  if (!manager.get()) return;
  // Starting needs an existing service, so absence is a failure here, while stopping and removing
  // pass false and report it as found.
  SC_HANDLE service = open_service(run, manager.get(), name, SERVICE_START, true);
  if (!service) return;
  if (!StartServiceA(service, 0, nullptr)) {
    DWORD err = GetLastError();
    if (err != ERROR_SERVICE_ALREADY_RUNNING)
      run.fail_win("StartServiceA", name, err);
    else
      run.found(std::string("\"") + name + "\" was running already");
  } else {
    run.did(std::string("started \"") + name + "\"");
  }
  CloseServiceHandle(service);
}

void stopImporterServices(LmsRun& run) {
  LmsStep all(run, "stop the services");
  Manager manager(run, GENERIC_EXECUTE);
  if (!manager.get()) return;
  for (const char* name : {LMS_ENGINE_SERVICE, LMS_BROKER_SERVICE}) {
    LmsStep step(run, std::string("stop \"") + name + "\"");
    const bool failed = run.failed;
    SC_HANDLE service = open_service(run, manager.get(), name, SERVICE_STOP, false);
    if (!service) {
      if (run.failed == failed) run.found(std::string("\"") + name + "\" does not exist");
      // A missing engine service must not keep the broker from being stopped, so the loop goes on,
      // without the pause.
      continue;
    }
    stop(run, service, name);
    CloseServiceHandle(service);
    Sleep(1000);
  }
}

void removeImporterService(LmsRun& run, const char* name) {
  LmsStep step(run, std::string("remove \"") + name + "\"");
  Manager manager(run, GENERIC_EXECUTE);
  if (!manager.get()) return;
  const bool failed = run.failed;
  SC_HANDLE service = open_service(run, manager.get(), name, DELETE | SERVICE_STOP, false);
  if (!service) {
    if (run.failed == failed) run.found(std::string("\"") + name + "\" does not exist");
    return;
  }
  // The outcome is not tested: a service that was not running, or could not be stopped, still goes
  // on to DeleteService.
  stop(run, service, name);
  // DeleteService only marks the service for deletion. The entry goes once the service has stopped
  // and every open handle to it is closed, so the handle is closed before the pause.
  if (!DeleteService(service))
    run.fail_win("DeleteService", name, GetLastError());
  else
    run.did(std::string("removed \"") + name + "\"");
  CloseServiceHandle(service);
  Sleep(1000);
}
