// Environment variables with names compared without ASCII case.
//
// State: the process environment itself (environ); one mutex serialises the
// changes made through this layer.
#include "env.h"

#include "internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// Lookups and changes first turn the caller's spelling of a name into the one already stored, so
// Path and PATH reach the same variable, and then call the host's getenv, setenv or unsetenv under
// one lock.
extern char** environ;

namespace {

std::mutex g_mu;

bool valid_name(const char* n) { return n && *n && !std::strchr(n, '='); }

// The variable's exact name in the environment, or "".
std::string actual_name(const char* name) {
  size_t n = std::strlen(name);
  // An exact spelling wins over the scan, which matters when names differing only in case coexist.
  if (std::getenv(name)) return name;
  // Requiring '=' right after the n matched characters keeps PATH from matching PATHEXT=.
  for (char** e = environ; e && *e; ++e)
    if (strncasecmp(*e, name, n) == 0 && (*e)[n] == '=') return std::string(*e, n);
  return "";
}

bool set_var(const char* name, const char* value) {
  std::lock_guard<std::mutex> lk(g_mu);
  std::string actual = actual_name(name);
  // Removing a variable that is not set counts as success.
  if (!value) return actual.empty() || unsetenv(actual.c_str()) == 0;
  // Writing under the stored spelling avoids a second entry: setting Path overwrites an existing
  // PATH.
  return setenv(actual.empty() ? name : actual.c_str(), value, 1) == 0;
}

}  // namespace

VGW_API char* vgcrt_getenv(const char* name) {
  if (!valid_name(name)) return nullptr;
  std::lock_guard<std::mutex> lk(g_mu);
  std::string actual = actual_name(name);
  return actual.empty() ? nullptr : std::getenv(actual.c_str());
}

VGW_API DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buf, DWORD size) {
  const char* v = vgcrt_getenv(name);
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return vgw::copy_out(v, buf, size);
}

VGW_API BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!valid_name(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!set_var(name, value)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

VGW_API int vgcrt_putenv(const char* assignment) {
  const char* eq = assignment ? std::strchr(assignment, '=') : nullptr;
  if (!eq || eq == assignment) {
    errno = EINVAL;
    return -1;
  }
  std::string name(assignment, static_cast<size_t>(eq - assignment));
  // The first '=' splits, so A=b=c stores b=c, while A= passes null and removes A.
  if (!set_var(name.c_str(), eq[1] ? eq + 1 : nullptr)) {
    errno = ENOMEM;
    return -1;
  }
  return 0;
}
