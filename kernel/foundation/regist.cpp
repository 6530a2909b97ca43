// Settings in the settings store (registry) under HKEY_LOCAL_MACHINE
// "Software", with the "DEV_" environment override and the fall-back along
// the key path; the older company/product/version family and the numbered
// product settings.
//
// Reads and writes szEnvSuite, szEnvModuleQM, szEnvCompany, szEnvProduct
// and szEnvVersion (config_globals.cpp); reads the product version record.
// Invariants:
//   1. Every key opened here is closed before the function returns.
//   2. A returned text is terminated within its static buffer: an
//      environment value is cut to it, a stored value too long for it is not
//      found (as the store answers a buffer too small).
//   3. At most 1,023 characters are written, and never more than the text
//      holds.
#include "regset.h"
#include "prodinit.h"
#include "win/env.h"
#include "win/registry.h"
#include "win/sysinfo.h"
#include "win/tracelines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Fixed suite for C_regist_getsysvol, whose answer therefore does not depend on szEnvSuite. The
// backslash makes it two key levels, which counts when a lookup climbs level by level.
constexpr const char* kSuiteVortagraph = "ZorlanSystems\\VORTAGRAPH";

// N is deduced from the field itself, so a longer text is cut to N - 1 bytes and the field is
// always terminated. An empty text clears it.
template <size_t N>
void set_field(char (&field)[N], const char* text) {
  const size_t n = strnlen(text, N - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Forms the version level of a key path: 5, 2, 1 gives V5R2M1. Three signed 32-bit numbers need at
// most 37 bytes with letters and terminator, so the buffer holds them all.
std::string version_key(int32_t v, int32_t r, int32_t m) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "V%dR%dM%d", int(v), int(r), int(m));
  return buf;
}

// The record is read on every call, so a version stored through CFU_init_ProductInit mode 1 moves
// later lookups and writes to another key.
std::string product_version_key() {
  prodinit rec{};
  CFU_init_ProductInit(0, &rec);
  return version_key(rec.version, rec.release, rec.modification);
}

// "DEV_" + name when set and not empty, cut to the buffer.
bool env_override(const char* name, char (&out)[REGIST_TEXT_SIZE]) {
  const std::string var = std::string("DEV_") + name;
  // Without a buffer the call returns the size including the terminator: 0 means not set, 1 means
  // empty. Both leave the answer to the registry.
  const DWORD need = GetEnvironmentVariableA(var.c_str(), nullptr, 0);
  if (need <= 1) return false;
  std::string value(need, '\0');
  const DWORD n = GetEnvironmentVariableA(var.c_str(), value.data(), need);
  // On success the count excludes the terminator and so is below need. A count of need or more
  // means the variable grew between the two calls; it then counts as not set.
  if (n == 0 || n >= need) return false;
  const size_t keep = n < sizeof out - 1 ? n : sizeof out - 1;
  std::memcpy(out, value.data(), keep);
  out[keep] = '\0';
  return true;
}

// Reads value name of key path under HKEY_LOCAL_MACHINE: 1 found, 0 the key
// opened but no value, -1 the key cannot be opened.
int32_t read_value(const std::string& path, const char* name, char (&out)[REGIST_TEXT_SIZE]) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD type = 0;
  DWORD size = sizeof out;
  const LSTATUS st = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(out), &size);
  RegCloseKey(key);
  // A value larger than out ends here too, because the query fails with ERROR_MORE_DATA.
  if (st != ERROR_SUCCESS) return 0;
  // Stored text may lack its terminator, so one is added while there is room for it.
  if (size < sizeof out) {
    out[size] = '\0';
  } else if (out[sizeof out - 1] != '\0') {
    return 0;  // 1,024 bytes without a terminator: too long for the buffer
  }
  return 1;
}

// Cuts the path back to its parent key. False means a single level is left and path is unchanged,
// which ends the climb.
bool drop_last(std::string& path) {
  const size_t slash = path.rfind('\\');
  if (slash == std::string::npos) return false;
  path.resize(slash);
  return true;
}

// Looks name up along path and at most tries - 1 parents.
const char* look_up(std::string path, const char* name, int32_t tries, char (&out)[REGIST_TEXT_SIZE]) {
  if (path.size() > REGIST_TEXT_SIZE - 1) return nullptr;
  for (int32_t t = 0; t < tries; ++t) {
    // A key that cannot be opened and a key without the value are treated alike: the search goes
    // on with the parent. C_regist_UTGetEnv differs and stops at an unopened key.
    if (read_value(path, name, out) == 1) return out;
    if (!drop_last(path)) break;
  }
  return nullptr;
}

// With suite S, module M and version V5R2M1 this gives Software\S\M\V5R2M1, plus \TEST when
// test_level is set. Lookups start at the TEST level, while C_regist_SetModuleKey writes one level
// above it.
std::string module_path(const char* suite, const char* module, const std::string& version, bool test_level) {
  std::string path = std::string("Software\\") + suite;
  path += std::string("\\") + module + "\\" + version;
  if (test_level) path += "\\TEST";
  return path;
}

std::string triple_path() {
  std::string path = std::string("Software\\") + szEnvCompany + "\\" + szEnvProduct;
  if (szEnvVersion[0] != '\0') path += std::string("\\") + szEnvVersion;
  return path;
}

// Number of levels below Software in triple_path: version, product and company, or the last two
// when no version is set. The climb so ends at the company key.
int32_t triple_tries() { return szEnvVersion[0] != '\0' ? 3 : 2; }

const char* setting_name(int32_t number) {
  switch (number) {
    case REGIST_VGVOL: return "VGVOL";
    case REGIST_VGAPPLRESPATH: return "VGAPPLRESPATH";
    case REGIST_VGLANG: return "VGLANG";
    case REGIST_VGSTANDALONE: return "VGSTANDALONE";
    case REGIST_VGSVPATH: return "VGSVPATH";
    case REGIST_VGSVTMP: return "VGSVTMP";
    case REGIST_VGSVCTTM: return "VGSVCTTM";
    case REGIST_VGSVLMAX: return "VGSVLMAX";
    case REGIST_VGSVMODE: return "VGSVMODE";
    case REGIST_VGACCESSONLY: return "VGACCESSONLY";
    default: return nullptr;
  }
}

// The empty version is not null, so it clears szEnvVersion and the numbered settings use only the
// product and company keys. This replaces any triple set earlier by C_regist_UTSetupEnv.
void product_triple() { C_regist_UTSetupEnv("ZorlanSystems", "VORTAGRAPH", ""); }

}  // namespace

// Null only queries the current suite; null comes back while none is set.
const char* C_regist_SetupSuite(const char* suite) {
  if (suite) set_field(szEnvSuite, suite);
  return szEnvSuite[0] ? szEnvSuite : nullptr;
}

const char* C_regist_SetSuite(const char* suite) { return C_regist_SetupSuite(suite); }

const char* C_regist_SetupModule(const char* module) {
  if (module) set_field(szEnvModuleQM, module);
  return szEnvModuleQM;
}

const char* C_regist_GetModule(void) { return szEnvModuleQM; }

// The result lies in this function's own static buffer and is overwritten by its next call.
const char* C_regist_GetModuleKey(const char* module, const char* name) {
  static char out[REGIST_TEXT_SIZE];
  if (!name) return nullptr;
  if (env_override(name, out)) return out;
  const bool has_module = module && module[0] != '\0';
  // Without a module only the suite key and its parent are searched.
  if (!has_module) return look_up(std::string("Software\\") + szEnvSuite, name, 2, out);
  // Four tries cover TEST, version, module and suite, so the most specific value wins.
  return look_up(module_path(szEnvSuite, module, product_version_key(), true), name, 4, out);
}

const char* C_regist_GetKey(const char* name) {
  static char out[REGIST_TEXT_SIZE];
  if (!name) return nullptr;
  if (env_override(name, out)) return out;
  return look_up(module_path(szEnvSuite, szEnvModuleQM, product_version_key(), true), name, 4, out);
}

int32_t C_regist_SetModuleKey(const char* module, const char* name, const char* text, int32_t length) {
  if (!module || module[0] == '\0' || !name) return 1;
  const std::string path = module_path(szEnvSuite, module, product_version_key(), false);
  if (path.size() > REGIST_TEXT_SIZE - 1) return 1;
  HKEY key = nullptr;
  LSTATUS st = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key);
  // Only a missing key is created; any other open failure, such as denied access, is returned as
  // 1.
  if (st == ERROR_FILE_NOT_FOUND)
    st = RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, &key, nullptr);
  if (st != ERROR_SUCCESS) return 1;
  int32_t result = 0;
  if (text && length > 0) {
    // The length is an upper limit, as the text also ends at its first NUL: a length of 5000 is
    // cut to 1023, and "AB" with length 10 stores two characters and the terminator.
    const size_t most = size_t(length) < size_t(REGIST_TEXT_SIZE - 1) ? size_t(length) : REGIST_TEXT_SIZE - 1;
    const std::string value(text, strnlen(text, most));
    st = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    result = st == ERROR_SUCCESS ? 0 : 1;
  } else {
    st = RegDeleteValueA(key, name);
    // Deleting a value that does not exist counts as success, so clearing a setting can be
    // repeated.
    result = (st == ERROR_SUCCESS || st == ERROR_FILE_NOT_FOUND) ? 0 : 1;
  }
  RegCloseKey(key);
  return result;
}

// Takes the version from the caller instead of the stored record, and is not subject to the DEV_
// override.
const char* C_regist_getsysvol(int32_t version, int32_t release, int32_t modification) {
  static char out[REGIST_TEXT_SIZE];
  return look_up(module_path(kSuiteVortagraph, "COMMON", version_key(version, release, modification), true),
                 "VGVOL", 4, out);
}

void C_regist_UTSetupEnv(const char* company, const char* product, const char* version) {
  if (company) set_field(szEnvCompany, company);
  if (product) set_field(szEnvProduct, product);
  if (version) set_field(szEnvVersion, version);
}

const char* C_regist_UTGetEnv(const char* name) {
  static char out[REGIST_TEXT_SIZE];
  if (!name) return nullptr;
  if (env_override(name, out)) return out;
  if (szEnvCompany[0] == '\0' && szEnvProduct[0] == '\0') {
    // A library never ends its host process: the caller's mistake is traced
    // and answered as a missing value.
    vgw_trace_line(VGW_TRACE_STDOUT, "UTGetEnv: UTSetupEnv has not been called to define szCompany and szProduct.");
    return nullptr;
  }
  std::string path = triple_path();
  for (int32_t t = 0; t < triple_tries(); ++t) {
    const int32_t r = read_value(path, name, out);
    // An unopened key ends the search even if a parent holds the value; only an opened key without
    // the value leads on to the parent.
    if (r == -1) return nullptr;
    if (r == 1) return out;
    if (!drop_last(path)) break;
  }
  return nullptr;
}

// Stores the text at the first level that accepts it. The parent is tried only when the write
// fails; a key that cannot be opened ends the call with its error code, and no key is created.
int32_t C_regist_UTSetEnv(const char* name, const char* text) {
  if (!name) return ERROR_INVALID_PARAMETER;
  const char* value = text ? text : "";
  const size_t n = std::strlen(value);
  if (n > REGIST_TEXT_SIZE - 1) return ERROR_INVALID_PARAMETER;
  std::string path = triple_path();
  LSTATUS last = ERROR_FILE_NOT_FOUND;
  for (int32_t t = 0; t < triple_tries(); ++t) {
    HKEY key = nullptr;
    const LSTATUS open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_WRITE, &key);
    if (open != ERROR_SUCCESS) return int32_t(open);
    last = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(n + 1));
    RegCloseKey(key);
    if (last == ERROR_SUCCESS) return 0;
    if (!drop_last(path)) break;
  }
  return int32_t(last);
}

// Removes only the nearest value found. A value of the same name at a parent key stays and is what
// C_regist_UTGetEnv then returns.
int32_t C_regist_UTDelEnv(const char* name) {
  if (!name) return ERROR_INVALID_PARAMETER;
  std::string path = triple_path();
  LSTATUS last = ERROR_FILE_NOT_FOUND;
  for (int32_t t = 0; t < triple_tries(); ++t) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return -1;
    last = RegDeleteValueA(key, name);
    RegCloseKey(key);
    if (last == ERROR_SUCCESS) return 0;
    if (!drop_last(path)) break;
  }
  return int32_t(last);
}

const char* C_regist_VGGetEnv(int32_t number) {
  const char* name = setting_name(number);
  if (!name) return nullptr;
  product_triple();
  return C_regist_UTGetEnv(name);
}

int32_t C_regist_VGSetEnv(int32_t number, const char* text) {
  const char* name = setting_name(number);
  // Unknown numbers and REGIST_VGACCESSONLY, which can only be read, are handed back unchanged
  // before the shared triple is touched.
  if (!name || number == REGIST_VGACCESSONLY) return number;
  product_triple();
  return C_regist_UTSetEnv(name, text);
}

int32_t C_regist_VGDelEnv(int32_t number) {
  const char* name = setting_name(number);
  if (!name || number == REGIST_VGACCESSONLY) return number;
  product_triple();
  return C_regist_UTDelEnv(name);
}
