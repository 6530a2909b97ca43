// The stand-in host's importer registrar and extension look-up (see
// registrar.h).
#include "registrar.h"

#include <new>

#include "com/comobject.h"
#include "com/oleauto.h"
#include "host/lmhost.h"
#include "hostmodel.h"
#include "outcome.h"
#include "win/registry.h"

namespace vghost {

namespace {

// Both prefixes end in a backslash, so a checked name or extension is appended as it stands and
// names a key exactly one level below.
const char* const IMPORTERS_KEY = "Software\\Lumetra\\Importers\\";
const char* const EXTENSIONS_KEY = "Software\\Lumetra\\Extensions\\";

// Bytes are compared as unsigned, so those from 0x80 up, such as UTF-8 sequences, are refused
// whether or not char is signed. An empty string passes, so the callers check the length
// themselves.
bool printable_ascii(const std::string& s, const char* forbidden) {
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return false;
    for (const char* f = forbidden; *f; ++f)
      if (c == *f) return false;
  }
  return true;
}

// An empty name would make the key path end at the Importers key itself, hence the lower bound.
bool valid_importer_name(const std::string& s) { return !s.empty() && s.size() <= 64 && printable_ascii(s, "\\"); }

// The leading dot is cut off before the character check because a dot is itself forbidden there:
// ".abc" passes, while "." fails on its length and ".a.b" on its second dot.
bool valid_extension(const std::string& s) {
  return s.size() >= 2 && s.size() <= 16 && s[0] == '.' && printable_ascii(s.substr(1), "\\/.");
}

// Creating a key that exists just opens it, so registering again replaces the old value. A null
// name writes the key's default value.
HRESULT write_value(const std::string& key_path, const char* name, const std::string& value) {
  HKEY key;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr);
  if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<uint32_t>(rc));
  // The size given includes the terminating NUL, as REG_SZ data expects.
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<uint32_t>(rc));
}

// A string value of HKLM\<key_path>: ERROR_SUCCESS with it in *out, or the
// store's error (ERROR_NOT_ENOUGH_MEMORY is no answer that it is not there).
LONG read_value(const std::string& key_path, const char* name, std::string* out) {
  HKEY key;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  char buf[512];
  // One byte is held back because stored string data need not end in a NUL; at most 511 bytes are
  // read, and the terminator still fits at index 511.
  DWORD type = 0, len = sizeof(buf) - 1;
  rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &len);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_SZ) return ERROR_FILE_NOT_FOUND;
  buf[len < sizeof(buf) ? len : sizeof(buf) - 1] = 0;
  out->assign(buf);
  return ERROR_SUCCESS;
}

// What a failed read of the registrar's keys answers: memory, or none
// registered.
HRESULT not_found(LONG rc) {
  return vgw_is_out_of_memory(DWORD(rc)) ? E_OUTOFMEMORY : REGDB_E_CLASSNOTREG;
}

class ImporterRegistry final
    : public VgComObject<ImporterRegistry, ILM_ImporterRegistry, IID_ILM_ImporterRegistry> {
 public:
#define NOTIMPL(n) \
  HRESULT Reserved##n() override { return E_NOTIMPL; }
  NOTIMPL(3) NOTIMPL(4) NOTIMPL(5) NOTIMPL(6) NOTIMPL(7) NOTIMPL(8) NOTIMPL(9) NOTIMPL(10) NOTIMPL(11)
  NOTIMPL(12) NOTIMPL(13) NOTIMPL(14) NOTIMPL(15) NOTIMPL(16) NOTIMPL(18)
#undef NOTIMPL

  HRESULT RegisterImporter(BSTR importer_name, BSTR clsid_text, VARIANT_BOOL* result) override {
    // Set before any check, so that each early return leaves the caller with VARIANT_FALSE; the
    // pointer may be null.
    if (result) *result = VARIANT_FALSE;
    std::string name = utf8_of_bstr(importer_name);
    std::string text = utf8_of_bstr(clsid_text);
    CLSID clsid;
    if (!valid_importer_name(name) || !vgcom_guid_from_text(text.c_str(), &clsid)) return E_INVALIDARG;
    // Holds the 38 characters of a braced GUID and its NUL. The parsed id is written back as text,
    // so the store gets one spelling whatever form the caller passed.
    char canonical[39];
    vgcom_guid_to_text(clsid, canonical);
    HRESULT hr = write_value(IMPORTERS_KEY + name, "CLSID", canonical);
    if (SUCCEEDED(hr) && result) *result = VARIANT_TRUE;
    return hr;
  }

  // Does not check that the importer is registered, so the two registrations may come in either
  // order; until both are there, registrar_find answers REGDB_E_CLASSNOTREG.
  HRESULT RegisterExtension(BSTR importer_name, BSTR extension, VARIANT_BOOL* result) override {
    if (result) *result = VARIANT_FALSE;
    std::string name = utf8_of_bstr(importer_name);
    std::string ext = utf8_of_bstr(extension);
    if (!valid_importer_name(name) || !valid_extension(ext)) return E_INVALIDARG;
    HRESULT hr = write_value(EXTENSIONS_KEY + ext, nullptr, name);
    if (SUCCEEDED(hr) && result) *result = VARIANT_TRUE;
    return hr;
  }
};

using RegistryFactory = VgComFactory<ImporterRegistry>;

}  // namespace

HRESULT registrar_register(DWORD* cookie) {
  auto* f = new (std::nothrow) RegistryFactory;
  if (!f) return E_OUTOFMEMORY;
  HRESULT hr = CoRegisterClassObject(CLSID_ILM_ImporterRegistry, f, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, cookie);
  // Drops this function's own reference: after a success the COM class table keeps its own, and
  // after a failure this frees the factory.
  f->Release();
  return hr;
}

// Looks up in two steps, extension to importer name, then name to class id. The name is handed out
// only once both have succeeded.
HRESULT registrar_find(const std::string& extension, std::string* importer_name, CLSID* clsid) {
  if (!valid_extension(extension)) return REGDB_E_CLASSNOTREG;
  std::string name, text;
  if (const LONG rc = read_value(EXTENSIONS_KEY + extension, nullptr, &name); rc != ERROR_SUCCESS)
    return not_found(rc);
  // The stored name is checked again before it becomes part of a key path, since the store may
  // hold a value that RegisterExtension did not write.
  if (!valid_importer_name(name)) return REGDB_E_CLASSNOTREG;
  if (const LONG rc = read_value(IMPORTERS_KEY + name, "CLSID", &text); rc != ERROR_SUCCESS) return not_found(rc);
  if (!vgcom_guid_from_text(text.c_str(), clsid)) return REGDB_E_CLASSNOTREG;
  *importer_name = name;
  return S_OK;
}

// Counts subkeys without reading their CLSID values, so true does not promise that registrar_find
// will succeed. A store error gives false.
bool registrar_has_importers() {
  HKEY key;
  if (settings_result(RegOpenKeyExA(HKEY_LOCAL_MACHINE, IMPORTERS_KEY, 0, KEY_READ, &key)) != ERROR_SUCCESS)
    return false;
  DWORD subkeys = 0;
  const LONG rc = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
  RegCloseKey(key);
  (void)settings_result(rc);
  return rc == ERROR_SUCCESS && subkeys > 0;
}

}  // namespace vghost
