// The in-process COM runtime (see combase.h): initialisation counts, class
// objects of the process, class lookup through the settings store, module
// loading and unloading, GUID text and task memory.
//
// State:
//  - per thread: the CoInitialize count;
//  - per process (under g_mu): the number of initialised threads, the loaded
//    server modules by path, and the class objects registered by the
//    process.
// Invariants:
//  1. A module enters g_modules once, holding one loader reference; it
//     leaves only through free_unused_modules when its DllCanUnloadNow says
//     S_OK.
//  2. g_mu is recursive because a module's DllGetClassObject and
//     DllCanUnloadNow may call back into the runtime.
#include "com/combase.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "win/loader.h"

extern "C" {
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IMarshal = {0x00000003, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
}

namespace {

// One loaded server module. Modules are matched by the exact path text from the settings store, so
// classes registered with the same text share one entry.
struct LoadedModule {
  std::string path;
  HMODULE handle;
  LPFNGETCLASSOBJECT get_class_object;
  // Null when the module does not export DllCanUnloadNow; free_unused_modules then leaves the
  // module loaded.
  LPFNCANUNLOADNOW can_unload_now;
};

// One CoRegisterClassObject call. The entry owns one reference on object, given back by
// CoRevokeClassObject or by the registering thread's last CoUninitialize.
struct ClassRegistration {
  DWORD cookie;
  CLSID clsid;
  IUnknown* object;
  DWORD context;
  DWORD flags;
  bool used;  // a single-use registration that has served its one request
  // Whose registration it is: used only to revoke on that thread's last CoUninitialize. Lookup and
  // CoRevokeClassObject do not compare it.
  std::thread::id thread;
};

std::recursive_mutex g_mu;
int g_initialised_threads = 0;
std::vector<LoadedModule> g_modules;
std::vector<ClassRegistration> g_registrations;
// The next cookie to hand out. It skips 0, so 0 can mean "not registered" to callers.
DWORD g_next_cookie = 1;

thread_local int t_init_count = 0;

void free_unused_modules() {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  for (size_t i = 0; i < g_modules.size();) {
    LoadedModule& m = g_modules[i];
    if (m.can_unload_now && m.can_unload_now() == S_OK) {
      FreeLibrary(m.handle);
      // The next module slides into position i, so i is advanced only when the module stays.
      g_modules.erase(g_modules.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// Takes the calling thread's entries out of the table under the lock and releases the objects
// afterwards. Release can run an object's own code; by then no lock is held and no loop is walking
// g_registrations, so that code may register or revoke without disturbing this one.
void revoke_thread_registrations() {
  std::vector<IUnknown*> released;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    std::thread::id self = std::this_thread::get_id();
    for (size_t i = 0; i < g_registrations.size();) {
      if (g_registrations[i].thread == self) {
        released.push_back(g_registrations[i].object);
        g_registrations.erase(g_registrations.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
  }
  for (IUnknown* u : released) u->Release();
}

// Registered class object for a class and context, with a reference added.
IUnknown* find_registered(REFCLSID clsid, DWORD context) {
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  for (ClassRegistration& r : g_registrations) {
    // Contexts match when they share a bit: a registration for CLSCTX_LOCAL_SERVER (0x4) is found
    // by a request for CLSCTX_SERVER (0x15), but not by one for CLSCTX_INPROC_SERVER (0x1).
    if (r.used || !IsEqualCLSID(r.clsid, clsid) || !(r.context & context)) continue;
    // A served single-use entry is only passed over from now on. It keeps its reference and its
    // cookie until it is revoked.
    if (r.flags == REGCLS_SINGLEUSE) r.used = true;
    // The reference is added while g_mu is held; otherwise a revoke on another thread could drop
    // the last one before the caller has its own.
    r.object->AddRef();
    return r.object;
  }
  return nullptr;
}

// Value of one hex digit of either case; *v is left unset when c is not one.
bool hex_value(int c, unsigned* v) {
  if (c >= '0' && c <= '9') *v = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f') *v = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F') *v = static_cast<unsigned>(c - 'A' + 10);
  else return false;
  return true;
}

// Parses the braced form from code units given by an accessor.
template <typename Ch>
bool parse_guid(const Ch* s, GUID* out) {
  // A null text simply does not parse, so the callers need no check of their own.
  if (!s) return false;
  static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  uint8_t bytes[16] = {};
  int nibble = 0;
  for (int i = 0; i < 38; ++i) {
    // Where Ch is a signed char, a byte above 0x7F becomes a very large value here and is refused
    // by the tests below.
    uint32_t c = static_cast<uint32_t>(s[i]);
    // Stops at the terminator of a short text, so nothing behind it is read.
    if (c == 0) return false;
    if (pattern[i] == 'X') {
      unsigned v;
      if (c > 0x7F || !hex_value(static_cast<int>(c), &v)) return false;
      // The first digit of a pair is the high half of its byte: for "{D1A5546B-..." the digits D
      // and 1 give 0xD0, then 0xD1, and the first four bytes make Data1 = 0xD1A5546B.
      bytes[nibble / 2] = static_cast<uint8_t>(bytes[nibble / 2] | (nibble % 2 == 0 ? v << 4 : v));
      ++nibble;
    } else if (c != static_cast<uint8_t>(pattern[i])) {
      return false;
    }
  }
  // Text after the closing brace is refused. *out is written only below this point, so a failed
  // parse leaves it as it was.
  if (s[38] != 0) return false;
  out->Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
  out->Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  out->Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) out->Data4[i] = bytes[8 + i];
  return true;
}

// Reads the default (or named) string value of HKCR\<path>. *no_memory
// (when given) says whether the store's read failed for memory, which is no
// answer that the value is not there.
bool read_string(HKEY root, const std::string& path, const char* name, std::string* out, bool* no_memory = nullptr) {
  HKEY key;
  const LONG opened = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (no_memory) *no_memory = vgw_is_out_of_memory(DWORD(opened));
  if (opened != ERROR_SUCCESS) return false;
  char buf[1024];
  // One byte is held back for the terminator written below, since a stored string need not end in
  // one.
  DWORD type = 0, len = sizeof(buf) - 1;
  LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &len);
  RegCloseKey(key);
  if (no_memory) *no_memory = vgw_is_out_of_memory(DWORD(rc));
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  buf[len < sizeof(buf) ? len : sizeof(buf) - 1] = 0;
  out->assign(buf);
  return true;
}

bool key_exists(HKEY root, const std::string& path) {
  HKEY key;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// For IID_IUnknown this would give "CLSID\{00000000-0000-0000-C000-000000000046}". The buffer
// takes 38 characters and the terminator.
std::string class_key(REFCLSID clsid) {
  char text[39];
  vgcom_guid_to_text(clsid, text);
  return std::string("CLSID\\") + text;
}

// The module serving a class, loaded on first use.
HRESULT module_for_class(REFCLSID clsid, LoadedModule** out) {
  // The caller holds g_mu. *out points into g_modules and is good only until that vector changes.
  // The path is read on each call, so a changed registration takes effect with the next request.
  std::string path;
  bool no_memory = false;
  if (!read_string(HKEY_CLASSES_ROOT, class_key(clsid) + "\\InprocServer32", nullptr, &path, &no_memory) ||
      path.empty())
    return no_memory ? E_OUTOFMEMORY : REGDB_E_CLASSNOTREG;
  for (LoadedModule& m : g_modules) {
    if (m.path == path) {
      *out = &m;
      return S_OK;
    }
  }
  HMODULE h = LoadLibraryA(path.c_str());
  if (!h) {
    DWORD err = GetLastError();
    // The loader's error is passed on as an HRESULT; CO_E_DLLNOTFOUND stands in when it left none,
    // since 0 would not read as a failure.
    return err ? vgcom_hresult_of_win32(err) : CO_E_DLLNOTFOUND;
  }
  auto gco = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(h, "DllGetClassObject"));
  if (!gco) {
    // The module is not entered in g_modules, so the loader reference is given back here and a
    // later request tries the load again.
    FreeLibrary(h);
    return CO_E_ERRORINDLL;
  }
  auto cun = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(h, "DllCanUnloadNow"));
  try {
    g_modules.push_back(LoadedModule{path, h, gco, cun});
  } catch (const std::bad_alloc&) {
    // Without an entry nobody would ever free the handle. The exception goes on to
    // CoGetClassObject, which answers E_OUTOFMEMORY.
    FreeLibrary(h);
    throw;
  }
  *out = &g_modules.back();
  return S_OK;
}

// Narrows a ProgID to plain printable ASCII. The backslash is refused because the text becomes
// part of a key path, where it would reach into a subkey. Empty text counts as ok; the caller
// tests for it.
std::string ascii_of(LPCOLESTR s, bool* ok) {
  std::string r;
  *ok = s != nullptr;
  if (!s) return r;
  for (; *s; ++s) {
    if (*s == 0 || *s > 0x7E || *s < 0x20 || *s == u'\\') {
      *ok = false;
      return r;
    }
    r.push_back(static_cast<char>(*s));
  }
  return r;
}

// Creates the key, or opens it when it exists, and sets one string value. A null name means the
// default value; a null value leaves just the key. The stored length includes the terminator: "0"
// is stored as 2 bytes.
LONG create_key_value(const std::string& path, const char* name, const char* value) {
  HKEY key;
  LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  if (value)
    rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
  return rc;
}

}  // namespace

// ---- Initialisation -----------------------------------------------------------

HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit) {
  if (pvReserved) return E_INVALIDARG;
  // Only the step from 0 to 1 counts the thread in g_initialised_threads; nested calls raise the
  // thread's own count alone. The model in dwCoInit makes no difference here.
  if (t_init_count++ > 0) return S_FALSE;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  ++g_initialised_threads;
  return S_OK;
}

HRESULT CoInitialize(void* pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // A call without a matching CoInitialize is ignored, so neither count can fall below zero.
  if (t_init_count == 0) return;
  // After two CoInitialize calls the first CoUninitialize goes from 2 to 1 and ends here; the
  // second reaches 0 and does the clean-up.
  if (--t_init_count > 0) return;
  // Registrations go before modules are freed, because a registered object may live in a module
  // and keep its DllCanUnloadNow at S_FALSE. The thread already counts as uninitialised, so a
  // Release that tries to create objects gets CO_E_NOTINITIALIZED.
  revoke_thread_registrations();
  bool last;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    last = --g_initialised_threads == 0;
  }
  if (last) free_unused_modules();
}

// ---- Creation -------------------------------------------------------------------

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (t_init_count == 0) return CO_E_NOTINITIALIZED;
  // A class object of the process wins over a registered module, whatever kind of context asked
  // for it. QueryInterface gives the caller its own reference, so the one from the lookup is
  // dropped afterwards.
  if (IUnknown* reg = find_registered(rclsid, dwClsContext)) {
    HRESULT hr = reg->QueryInterface(riid, ppv);
    reg->Release();
    return hr;
  }
  // Modules serve only in-process requests: CLSCTX_LOCAL_SERVER alone ends here, while CLSCTX_ALL
  // goes on to the module.
  if (!(dwClsContext & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  // Held until DllGetClassObject has returned, so that no other thread can unload the module
  // between finding it and calling it.
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  LoadedModule* m = nullptr;
  HRESULT hr;
  // The class's look-up (its key's text, the settings, the module's load)
  // answers memory that runs out as E_OUTOFMEMORY, as a COM call does.
  try {
    hr = module_for_class(rclsid, &m);
  } catch (const std::bad_alloc&) {
    hr = E_OUTOFMEMORY;
  }
  if (FAILED(hr)) return hr;
  LPFNGETCLASSOBJECT get_class_object = m->get_class_object;  // m may move if the module calls back
  hr = get_class_object(rclsid, riid, ppv);
  // Whatever a failing module left in *ppv is cleared, so that callers can rely on null after a
  // failure.
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  IClassFactory* factory = nullptr;
  // The initialisation check, the lookup and the module load all happen in this call; its failures
  // are returned unchanged.
  HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  // Covers a server that reports success but hands out no factory.
  if (!factory) return E_UNEXPECTED;
  // The factory is released whichever way CreateInstance ends, an exception's
  // (memory running out in the server) too.
  struct Releaser {
    IClassFactory* f;
    ~Releaser() { f->Release(); }
  } releaser{factory};
  hr = factory->CreateInstance(pUnkOuter, riid, ppv);
  if (FAILED(hr)) *ppv = nullptr;
  return hr;
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags, DWORD* lpdwRegister) {
  if (!pUnk || !lpdwRegister) return E_INVALIDARG;
  *lpdwRegister = 0;
  if (t_init_count == 0) return CO_E_NOTINITIALIZED;
  std::lock_guard<std::recursive_mutex> lock(g_mu);
  DWORD cookie = g_next_cookie++;
  // When the counter wraps, the cookie 0xFFFFFFFF is followed by 1, not 0.
  if (g_next_cookie == 0) g_next_cookie = 1;
  pUnk->AddRef();
  // The same class may be registered more than once. Each entry has its own cookie, and
  // find_registered takes the earliest one that fits.
  g_registrations.push_back(ClassRegistration{cookie, rclsid, pUnk, dwClsContext, flags, false, std::this_thread::get_id()});
  *lpdwRegister = cookie;
  return S_OK;
}

// Works from any thread that knows the cookie. The entry leaves the table under the lock, and the
// object is released after it, as in revoke_thread_registrations. A second revoke of the same
// cookie finds nothing.
HRESULT CoRevokeClassObject(DWORD dwRegister) {
  IUnknown* obj = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(g_mu);
    for (size_t i = 0; i < g_registrations.size(); ++i) {
      if (g_registrations[i].cookie == dwRegister) {
        obj = g_registrations[i].object;
        g_registrations.erase(g_registrations.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    }
  }
  if (!obj) return CO_E_OBJNOTREG;
  obj->Release();
  return S_OK;
}

void CoFreeUnusedLibraries() { free_unused_modules(); }

// ---- GUID text ----------------------------------------------------------------------

void vgcom_guid_to_text(REFGUID g, char out[39]) {
  // 32 digits, 4 hyphens and 2 braces make 38 characters, 39 with the terminator. The first two
  // bytes of Data4 form the fourth group, the other six the last.
  std::snprintf(out, 39, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

bool vgcom_guid_from_text(const char* text, GUID* out) {
  if (!out) return false;
  return parse_guid(text, out);
}

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  if (!lpsz || cchMax < 39) return 0;
  char text[39];
  vgcom_guid_to_text(rguid, text);
  // The text is plain ASCII, so each character widens unchanged; the 39th is the terminator.
  for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!pclsid) return E_INVALIDARG;
  // parse_guid does not touch its output on failure, so the null GUID has to be stored here.
  if (!parse_guid(lpsz, pclsid)) {
    *pclsid = GUID_NULL;
    return CO_E_CLASSSTRING;
  }
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* lpiid) { return CLSIDFromString(lpsz, lpiid); }

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
  if (!lpszProgID || !lpclsid) return E_INVALIDARG;
  *lpclsid = GUID_NULL;
  bool ok;
  std::string prog = ascii_of(lpszProgID, &ok);
  // Names that cannot be a key are refused before the settings store is asked.
  if (!ok || prog.empty()) return CO_E_CLASSSTRING;
  std::string text;
  bool no_memory = false;
  if (!read_string(HKEY_CLASSES_ROOT, prog + "\\CLSID", nullptr, &text, &no_memory))
    return no_memory ? E_OUTOFMEMORY : CO_E_CLASSSTRING;
  // A stored text that does not parse leaves the GUID_NULL set above.
  if (!parse_guid(text.c_str(), lpclsid)) return CO_E_CLASSSTRING;
  return S_OK;
}

// ---- Task memory -------------------------------------------------------------------

void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }
void* CoTaskMemRealloc(void* pv, size_t cb) { return std::realloc(pv, cb ? cb : 1); }
void CoTaskMemFree(void* pv) { std::free(pv); }

// ---- Self-registration ---------------------------------------------------------------

LONG vgcom_delete_key_tree(HKEY root, const char* subkey) {
  // An empty subkey would mean the root itself, and everything below it would be deleted.
  if (!subkey || !*subkey) return ERROR_INVALID_PARAMETER;
  HKEY key;
  LONG rc = RegOpenKeyExA(root, subkey, 0, KEY_ALL_ACCESS, &key);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    char name[257];
    // Set afresh in each round, because the enumeration overwrites it with the length of the name
    // found.
    DWORD len = sizeof(name);
    // Index 0 each time: the child found is deleted before the next round, so the next one moves
    // to the front. For "A" holding "A\B" and "A\B\C" the order is C, B, A.
    rc = RegEnumKeyExA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    std::string child = std::string(subkey) + "\\" + name;
    LONG crc = vgcom_delete_key_tree(root, child.c_str());
    // Must end the loop: a child that stays would be found at index 0 again and again.
    if (crc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return crc;
    }
  }
  RegCloseKey(key);
  // Only the end of the enumeration shows that the key is empty; after any other error it is kept.
  if (rc != ERROR_NO_MORE_ITEMS) return rc;
  rc = RegDeleteKeyA(root, subkey);
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

HRESULT vgcom_register_class(const VgComClassReg* reg, const char* module_path, bool replace_class_key) {
  if (!reg || !reg->clsid || !module_path) return E_INVALIDARG;
  char clsid[39];
  vgcom_guid_to_text(*reg->clsid, clsid);
  std::string ck = std::string("CLSID\\") + clsid;
  bool ok = true;
  // Must come before the writes, which it would otherwise wipe out. From here on a failed step
  // only clears ok and the remaining ones still run, so one bad key does not keep the others from
  // being written.
  if (replace_class_key) ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, ck.c_str()) == ERROR_SUCCESS;
  ok &= create_key_value(ck, nullptr, reg->friendly_name) == ERROR_SUCCESS;
  if (reg->app_id) {
    char appid[39];
    vgcom_guid_to_text(*reg->app_id, appid);
    // The AppID is a named value on the class key itself, whereas the module path, ProgIDs and
    // type library go into subkeys.
    ok &= create_key_value(ck, "AppID", appid) == ERROR_SUCCESS;
  }
  ok &= create_key_value(ck + "\\InprocServer32", nullptr, module_path) == ERROR_SUCCESS;
  if (reg->threading_model)
    ok &= create_key_value(ck + "\\InprocServer32", "ThreadingModel", reg->threading_model) == ERROR_SUCCESS;
  if (reg->prog_id) ok &= create_key_value(ck + "\\ProgID", nullptr, reg->prog_id) == ERROR_SUCCESS;
  if (reg->vi_prog_id)
    ok &= create_key_value(ck + "\\VersionIndependentProgID", nullptr, reg->vi_prog_id) == ERROR_SUCCESS;
  if (reg->type_lib) {
    char lib[39];
    vgcom_guid_to_text(*reg->type_lib, lib);
    ok &= create_key_value(ck + "\\TypeLib", nullptr, lib) == ERROR_SUCCESS;
  }
  // With "Lib.Class" and "Lib.Class.1", "Lib.Class\CurVer" names "Lib.Class.1", and both names
  // carry a CLSID subkey, which is what CLSIDFromProgID reads.
  if (reg->vi_prog_id) {
    std::string vk = reg->vi_prog_id;
    ok &= create_key_value(vk, nullptr, reg->friendly_name) == ERROR_SUCCESS;
    ok &= create_key_value(vk + "\\CLSID", nullptr, clsid) == ERROR_SUCCESS;
    if (reg->prog_id) ok &= create_key_value(vk + "\\CurVer", nullptr, reg->prog_id) == ERROR_SUCCESS;
  }
  if (reg->prog_id) {
    std::string pk = reg->prog_id;
    ok &= create_key_value(pk, nullptr, reg->friendly_name) == ERROR_SUCCESS;
    ok &= create_key_value(pk + "\\CLSID", nullptr, clsid) == ERROR_SUCCESS;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT vgcom_unregister_class(const VgComClassReg* reg) {
  if (!reg || !reg->clsid) return E_INVALIDARG;
  std::string ck = class_key(*reg->clsid);
  bool ok = true;
  // A local server is registered for the same class, so the class key and the ProgIDs that lead to
  // it must survive.
  if (key_exists(HKEY_CLASSES_ROOT, ck + "\\LocalServer32")) {
    ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, (ck + "\\InprocServer32").c_str()) == ERROR_SUCCESS;
  } else {
    ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, ck.c_str()) == ERROR_SUCCESS;
    if (reg->vi_prog_id) ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, reg->vi_prog_id) == ERROR_SUCCESS;
    if (reg->prog_id) ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, reg->prog_id) == ERROR_SUCCESS;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT vgcom_register_appid(REFGUID app_id, const char* name, const char* module_file_name) {
  char appid[39];
  vgcom_guid_to_text(app_id, appid);
  bool ok = create_key_value(std::string("AppID\\") + appid, nullptr, name) == ERROR_SUCCESS;
  // For a module file "Lib.dll" this makes the key "AppID\Lib.dll", through which the application
  // id can be found from the file name.
  if (module_file_name)
    ok &= create_key_value(std::string("AppID\\") + module_file_name, "AppID", appid) == ERROR_SUCCESS;
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT vgcom_unregister_appid(REFGUID app_id, const char* module_file_name) {
  char appid[39];
  vgcom_guid_to_text(app_id, appid);
  bool ok = vgcom_delete_key_tree(HKEY_CLASSES_ROOT, (std::string("AppID\\") + appid).c_str()) == ERROR_SUCCESS;
  if (module_file_name)
    ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, (std::string("AppID\\") + module_file_name).c_str()) ==
          ERROR_SUCCESS;
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT vgcom_register_typelib(REFGUID lib_id, const char* version, const char* name, const char* module_path) {
  if (!version || !module_path) return E_INVALIDARG;
  char lib[39];
  vgcom_guid_to_text(lib_id, lib);
  std::string vk = std::string("TypeLib\\") + lib + "\\" + version;
  std::string dir = module_path;
  // The directory is the path up to its last separator of either kind: "/opt/x/libA.so" gives
  // "/opt/x", and a bare file name gives an empty text.
  size_t slash = dir.find_last_of("/\\");
  dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
  bool ok = create_key_value(vk, nullptr, name) == ERROR_SUCCESS;
  ok &= create_key_value(vk + "\\0\\win32", nullptr, module_path) == ERROR_SUCCESS;
  ok &= create_key_value(vk + "\\FLAGS", nullptr, "0") == ERROR_SUCCESS;
  ok &= create_key_value(vk + "\\HELPDIR", nullptr, dir.c_str()) == ERROR_SUCCESS;
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT vgcom_unregister_typelib(REFGUID lib_id, const char* version) {
  if (!version) return E_INVALIDARG;
  char lib[39];
  vgcom_guid_to_text(lib_id, lib);
  std::string lk = std::string("TypeLib\\") + lib;
  bool ok = vgcom_delete_key_tree(HKEY_CLASSES_ROOT, (lk + "\\" + version).c_str()) == ERROR_SUCCESS;
  // The library key goes with its last version.
  HKEY key;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, lk.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[257];
    DWORD len = sizeof(name);
    // With versions 1.0 and 1.1 registered, removing 1.0 still finds 1.1 here and the library key
    // stays. A version whose deletion failed keeps it in the same way.
    bool empty = RegEnumKeyExA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(key);
    if (empty) ok &= vgcom_delete_key_tree(HKEY_CLASSES_ROOT, lk.c_str()) == ERROR_SUCCESS;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

// Reads the settings only: the module is not loaded and the thread need not be initialised. After
// a failure with a usable buffer, buf holds an empty string.
HRESULT vgcom_class_module_path(REFCLSID clsid, char* buf, size_t buf_len) {
  if (!buf || buf_len == 0) return E_INVALIDARG;
  buf[0] = 0;
  std::string path;
  if (!read_string(HKEY_CLASSES_ROOT, class_key(clsid) + "\\InprocServer32", nullptr, &path) || path.empty())
    return REGDB_E_CLASSNOTREG;
  // Equality is too small as well, since the terminator needs a place: a path of 10 characters
  // takes a buffer of 11.
  if (path.size() >= buf_len) return E_INVALIDARG;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return S_OK;
}
