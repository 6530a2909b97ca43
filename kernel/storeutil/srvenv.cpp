// Settings access and the version of the registered local store server
// (see srvenv.h).
//
// Globals: STOREUTIL_STATE.pklio_version (0 until the first
// S_utl_GetPklioVer that got an answer, then kept for the process; a look-up
// that ran out of memory is not an answer, keeps nothing and gives 0).
// The registry look-up follows the kernel's registry layer: an environment
// variable "DEV_<name>" wins; otherwise the value is searched under
// HKEY_LOCAL_MACHINE "Software\<suite>\<section>\V5R2M1\TEST", then the same
// key without "TEST", then the section key, then the suite key. These
// routines carry their own copy of that walk because the local store server,
// which links them too, has no kernel foundation.
#include "srvenv.h"
#include "srvstr.h"
#include "storeutil_int.h"
#include "vgsvstat.h"
#include "com/combase.h"
#include "com/modversion.h"
#include "win/codepage.h"
#include "win/env.h"
#include "win/machinefault.h"
#include "win/registry.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSuite = "ZorlanSystems\\VORTAGRAPH";
constexpr const char* kVersionKey = "V5R2M1";  // product version 5, release 2, modification 1
// Same scale as srvenv_version_number: version 4, release 3, modification 0.
constexpr int16_t kPklioFallback = 430;

const char* section_of(const char* name) { return S_utl_GetSubkeyType(name) == 1 ? "COMMON" : "VGSERVER"; }

// Asks for the size first, then the data. A value that exists but is empty still counts as found
// and ends the walk in regist_get.
bool read_value(const std::string& key, const char* name, std::string* out) {
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  DWORD type = 0, size = 0;
  bool ok = false;
  if (RegQueryValueExA(h, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    // One spare byte, because registry strings need not be stored with a terminator. The text is
    // cut at its first null.
    std::vector<char> buf(size_t(size) + 1, 0);
    DWORD got = size;
    if (RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) == ERROR_SUCCESS) {
      buf[got < buf.size() ? got : buf.size() - 1] = 0;
      *out = std::string(buf.data());
      ok = true;
    }
  }
  RegCloseKey(h);
  return ok;
}

// The value of a setting of a section, or false when no level holds it.
bool regist_get(const char* section, const char* name, std::string* out) {
  // An empty DEV_ variable looks the same as an unset one, so it cannot be used to blank out a
  // registry value.
  std::string env = srvenv_get_process_variable((std::string("DEV_") + name).c_str());
  if (!env.empty()) {
    if (env.size() > 1024) env.resize(1024);
    *out = env;
    return true;
  }
  std::string key = std::string("Software\\") + kSuite + "\\" + section + "\\" + kVersionKey + "\\TEST";
  // Each round drops the last key part: TEST, then the version, then the section, leaving the
  // suite key for the fourth and last look.
  for (int i = 0; i < 4; ++i) {
    if (read_value(key, name, out)) return true;
    key.erase(key.rfind('\\'));
  }
  return false;
}

// Stores (value non-null, length > 0) or removes a setting; 0 or 1.
int regist_set(const char* section, const char* name, const char* value, int32_t length) {
  if (section == nullptr || section[0] == 0) return 1;
  // Writes go to the version key, without TEST. A value under TEST or in a DEV_ variable therefore
  // still wins on the next read, even after a successful store.
  std::string key = std::string("Software\\") + kSuite + "\\" + section + "\\" + kVersionKey;
  HKEY h = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &h, nullptr) != ERROR_SUCCESS)
    return 1;
  LSTATUS r;
  if (value != nullptr && length > 0) {
    // Stops at the terminator, at length or at 1023 characters, whichever comes first, so value
    // need not be terminated within length.
    size_t n = strnlen(value, size_t(length > 1023 ? 1023 : length));
    std::string text(value, n);
    r = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(n + 1));
  } else {
    r = RegDeleteValueA(h, name);
    // Removing a value that is not there counts as success, which makes deletion repeatable.
    if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;
  }
  RegCloseKey(h);
  return r == ERROR_SUCCESS ? 0 : 1;
}

// The buffer needs length + 1 bytes, as the terminator goes after the copied text. "ABCDE" with
// length 3 stores "ABC" and returns 3; a negative length stores only the terminator.
int32_t copy_cut(const std::string& value, char* buffer, int16_t length) {
  if (buffer == nullptr) return 0;
  int32_t n = length < 0 ? 0 : int32_t(value.size()) < length ? int32_t(value.size()) : length;
  std::memcpy(buffer, value.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

int32_t registry_error(LSTATUS r) {
  if (vgw_is_out_of_memory(DWORD(r))) return VGSV_NOMEM;
  return r == ERROR_FILE_NOT_FOUND ? VGSV_NOTFOUND : r == ERROR_ACCESS_DENIED ? VGSV_DENIED : VGSV_IOERR;
}

// The classes matter to S_utl_GetPklioVer: VGSV_NOTFOUND makes it note a machine fault, VGSV_NOMEM
// keeps it from storing an answer, and the others lead to the fallback version.
int32_t map_version_error(DWORD e) {
  switch (e) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return VGSV_NOMEM;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return VGSV_NOTFOUND;
    case ERROR_ACCESS_DENIED:
      return VGSV_DENIED;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case 1812:  // resource data not found
    case 1813:  // resource type not found
    case 1814:  // resource name not found
      return VGSV_NOTINTABLE;
    default:
      return VGSV_IOERR;
  }
}

}  // namespace

std::string srvenv_get_process_variable(const char* name) {
  std::vector<char> buf(256);
  for (;;) {
    // When the buffer is too small the call returns the size needed with the terminator, otherwise
    // the length without it. Looping rather than retrying once covers a variable that grows
    // between calls. Unset and empty both give an empty string.
    DWORD n = GetEnvironmentVariableA(name, buf.data(), DWORD(buf.size()));
    if (n == 0) return std::string();
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(n);
  }
}

// Release and modification must be single digits to keep their decimal places; others count as 0,
// and a version below 4 is raised to 4. So 5, 2, 1 gives 521 and 3, 12, 4 gives 404.
int16_t srvenv_version_number(int16_t ver, int16_t rev, int16_t minor) {
  int major = ver < 4 ? 4 : ver;
  int r = (rev < 0 || rev > 9) ? 0 : rev;
  int m = (minor < 0 || minor > 9) ? 0 : minor;
  return int16_t(major * 100 + r * 10 + m);
}

// 2 sends a name to the process environment, which is done for PATH alone; 1, also given for null,
// sends it to the registry walk.
VGK_API int32_t S_utl_SetProcSw(const char* name) { return (name && S_srv_stricmp(name, "PATH") == 0) ? 2 : 1; }

VGK_API int32_t S_utl_GetSubkeyType(const char* name) {
  if (name && (S_srv_stricmp(name, "VGSTANDALONE") == 0 || S_srv_stricmp(name, "VGVOL") == 0)) return 1;
  return 2;
}

// A missing setting and an empty one both give an empty buffer and 0.
VGK_API int32_t S_srv_Get_EnvOfRegIni(const char* name, char* buffer, int16_t length) {
  std::string value;
  if (name == nullptr || !regist_get(section_of(name), name, &value)) value.clear();
  return copy_cut(value, buffer, length);
}

VGK_API int32_t S_srv_get_environment(const char* name, char* buffer, int16_t length) {
  if (S_utl_SetProcSw(name) == 2) return copy_cut(srvenv_get_process_variable("PATH"), buffer, length);
  return S_srv_Get_EnvOfRegIni(name, buffer, length);
}

// A PATH change lasts only for this process, while other names are stored in the registry. For
// those, a null value or a length of 0 or less removes the setting instead of storing an empty
// one.
VGK_API int32_t S_srv_put_environment(const char* name, const char* value, int32_t length) {
  if (name == nullptr) return VGSV_IOERR;
  if (S_utl_SetProcSw(name) == 2) {
    std::string v = value ? std::string(value, strnlen(value, size_t(length < 0 ? 0 : length))) : std::string();
    return SetEnvironmentVariableA("PATH", v.c_str()) ? 0 : VGSV_IOERR;
  }
  return regist_set(section_of(name), name, value, length) == 0 ? 0 : VGSV_IOERR;
}

VGK_API int32_t S_srv_del_environment(const char* name) {
  if (name == nullptr) return VGSV_IOERR;
  if (S_utl_SetProcSw(name) == 2) return SetEnvironmentVariableA("PATH", nullptr) ? 0 : VGSV_IOERR;
  return regist_set(section_of(name), name, nullptr, 0) == 0 ? 0 : VGSV_IOERR;
}

// Goes from program id to class id, then to the default value of the class's InprocServer32 key.
// The path buffer must hold 512 bytes: up to 511 characters and the terminator.
VGK_API int32_t S_utl_GetComponentPath(const char* progid, char* path) {
  if (progid == nullptr || path == nullptr) return VGSV_BADARG;
  path[0] = 0;
  OLECHAR wide[256];
  // The -1 converts the terminator too, so a program id over 255 characters does not fit and fails
  // here.
  if (MultiByteToWideChar(CP_ACP, 0, progid, -1, wide, 256) == 0) return VGSV_IOERR;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(wide, &clsid);
  if (FAILED(hr)) {
    // A program id that is not registered gives VGSV_NOTINTABLE, kept apart from VGSV_NOTFOUND so
    // that the caller does not report a missing file for it.
    if (hr == E_NOTIMPL || hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) return VGSV_NOTINTABLE;
    return vgcom_is_out_of_memory(hr) ? VGSV_NOMEM : VGSV_IOERR;
  }
  char text[39] = {0};
  vgcom_guid_to_text(clsid, text);
  if (text[0] == 0) return VGSV_NOMEM;
  std::string key = std::string("SOFTWARE\\Classes\\CLSID\\") + (text[0] == '{' ? std::string(text) : std::string("{") + text + "}") +
                    "\\InprocServer32";
  HKEY h = nullptr;
  LSTATUS r = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h);
  if (r != ERROR_SUCCESS)
    return registry_error(r);
  char buf[512] = {0};
  DWORD size = 511, type = 0;
  r = RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS)
    return registry_error(r);
  buf[size < 511 ? size : 511] = 0;
  std::strcpy(path, buf);
  return 0;
}

// Any output pointer may be null. The others are zeroed first, so an error or a version string
// with fewer than four parts leaves zeros, not old values.
VGK_API int32_t S_utl_GetFileVersion(const char* path, int16_t* pnVer, int16_t* pnRev, int16_t* pnMinor,
                                     int16_t* pnElapsedDays) {
  int16_t* outs[4] = {pnVer, pnRev, pnMinor, pnElapsedDays};
  for (int16_t* o : outs)
    if (o) *o = 0;
  if (path == nullptr) return VGSV_BADARG;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return map_version_error(GetLastError());
  std::vector<uint8_t> info;
  try {
    info.resize(size);
  } catch (...) {
    return VGSV_NOMEM;
  }
  if (!GetFileVersionInfoA(path, handle, size, info.data())) return map_version_error(GetLastError());
  void* p = nullptr;
  UINT len = 0;
  const char* text = nullptr;
  char sub[128];
  if (VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &p, &len) && p != nullptr) {
    const uint16_t* pairs = static_cast<const uint16_t*>(p);
    // The translation block is a list of 4-byte entries, a language and a code page of 16 bits
    // each; i counts bytes, hence i / 2. Language 0x0409 with code page 0x04B0 looks under
    // "040904B0". The first entry that has a ProductVersion wins.
    for (UINT i = 0; i + 4 <= len && text == nullptr; i += 4) {
      uint32_t langcp = uint32_t(pairs[i / 2]) << 16 | pairs[i / 2 + 1];
      std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%08X\\ProductVersion", langcp);
      void* v = nullptr;
      UINT vlen = 0;
      if (VerQueryValueA(info.data(), sub, &v, &vlen) && v != nullptr) text = static_cast<const char*>(v);
    }
    // Translations without a ProductVersion count as success with all zeros, which
    // S_utl_GetPklioVer turns into 400 rather than the fallback 430.
    if (text == nullptr) return 0;
  } else {
    // With no translation block, US English in Unicode is the one key tried.
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04X04B0\\ProductVersion", 0x0409u);
    void* v = nullptr;
    UINT vlen = 0;
    if (!VerQueryValueA(info.data(), sub, &v, &vlen) || v == nullptr) return VGSV_NOTINTABLE;
    text = static_cast<const char*>(v);
  }
  // The tokenizer takes a writable string, so it works on a copy and not on the version block.
  // Parts are split at commas and atoi skips leading blanks: "5, 2, 1, 7" fills all four, but
  // "5.2.1" is a single part and sets only the version, to 5.
  std::string copy(text);
  char* cont = copy.data();
  for (int i = 0; i < 4; ++i) {
    char* item = S_utl_strtok(cont, ",", &cont);
    if (item == nullptr) break;
    if (outs[i]) *outs[i] = int16_t(std::atoi(item));
  }
  return 0;
}

VGK_API int16_t S_utl_GetPklioVer(void) {
  // 0 stands for not known yet, so it is never kept as an answer.
  if (STOREUTIL_STATE.pklio_version != 0) return STOREUTIL_STATE.pklio_version;
  int16_t result = kPklioFallback;
  char path[512];
  int16_t ver = 0, rev = 0, minor = 0, days = 0;
  int32_t st = S_utl_GetComponentPath("PkLIO.DwgC", path);
  if (st == 0) st = S_utl_GetFileVersion(path, &ver, &rev, &minor, &days);
  // The registered module's file is gone (removed, or moved since it was
  // registered): a module that cannot be loaded, which no import gets past.
  if (st == VGSV_NOTFOUND) {
    char words[600];
    std::snprintf(words, sizeof words, "%s: no such file (the drawing store's module as registered)", path);
    vgw_note_machine_fault(VGW_MACHINE_LIBRARY, words);
  }
  // Memory that ran out says nothing of the version: 0, and the next call
  // asks again.
  if (st == VGSV_NOMEM) return 0;
  if (st == 0) result = srvenv_version_number(ver, rev, minor);
  // The fallback is kept too: after any failure but lost memory, a module registered or repaired
  // later is not noticed until the process restarts.
  STOREUTIL_STATE.pklio_version = result;
  return result;
}
