// The module of the local drawing-store server PkLIO: its class table, the
// class factories, the four exported entry points (DllGetClassObject,
// DllCanUnloadNow, DllRegisterServer, DllUnregisterServer) and the module
// version 5.2.1.0: the release of the kernel it serves, so that clients offer
// the lock and version-5 calls and the data manager accepts the connection.
//
// Globals: PK_CLASSES (read only), g_pk_objects and g_pk_locks (pkcom.cpp).
// Invariants:
//  1. The factories, the class-object look-up and the registration work
//     from the class table alone.
//  2. The module may be unloaded when no object lives, the lock count is
//     not above zero and no drawing handle is open.
#include <new>

#include "com/modversion.h"
#include "pklio_int.h"
#include "win/loader.h"

VG_MODULE_VERSION(5, 2, 1, 0);

#define PK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

typedef HRESULT (*PkCreateFn)(IUnknown* outer, PkObject** out);

struct PkClassRow {
  const CLSID* clsid;
  PkCreateFn create;
  const char* friendly;
  const char* prog_id;
  const char* vi_prog_id;
};

const PkClassRow PK_CLASSES[] = {
    {&CLSID_PkGfl, pk_create_gfl, "Pirok Local I/O, Gfl", "PkLIO.Gfl.1", "PkLIO.Gfl"},
    {&CLSID_PkDwgC, pk_create_dwgc, "Pirok Local I/O, DwgC", "PkLIO.DwgC.1", "PkLIO.DwgC"},
    {&CLSID_PkAplC, pk_create_aplc, "Pirok Local I/O, AplC", "PkLIO.AplC.1", "PkLIO.AplC"},
    {&CLSID_PkParC, pk_create_parc, "Pirok Local I/O, ParC", "PkLIO.ParC.1", "PkLIO.ParC"},
    {&CLSID_PkDwgM, pk_create_dwgm, "Pirok Local I/O, DwgM", "PkLIO.DwgM.1", "PkLIO.DwgM"},
};
constexpr int PK_CLASS_COUNT = 5;
static_assert(sizeof(PK_CLASSES) / sizeof(PK_CLASSES[0]) == PK_CLASS_COUNT);

class PkFactory final : public IClassFactory {
 public:
  explicit PkFactory(const PkClassRow* row) : row_(row) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ULONG(++refs_); }
  ULONG Release() override {
    int32_t n = --refs_;
    if (n == 0) delete this;
    return ULONG(n);
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    PkObject* obj = nullptr;
    HRESULT hr = row_->create(outer, &obj);
    if (FAILED(hr)) return hr;
    // The creation's reference is given back whichever way this ends, also
    // when Init throws (memory running out in the aggregated object's
    // creation): the query holds the caller's own.
    struct Releaser {
      IUnknown* nd;
      ~Releaser() { nd->Release(); }
    } releaser{obj->nd()};
    hr = obj->Init();
    if (FAILED(hr)) return hr;
    return obj->nd()->QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      ++g_pk_locks;
    else
      --g_pk_locks;
    return S_OK;
  }

 private:
  const PkClassRow* row_;
  std::atomic<int32_t> refs_{1};
};

bool module_path(char* out, DWORD size) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&PK_CLASSES), &self))
    return false;
  DWORD n = GetModuleFileNameA(self, out, size);
  return n > 0 && n < size;
}

VgComClassReg reg_of(const PkClassRow& row) {
  return VgComClassReg{row.clsid, row.friendly, row.prog_id, row.vi_prog_id, nullptr, nullptr, nullptr};
}

}  // namespace

PK_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  for (const PkClassRow& row : PK_CLASSES) {
    if (!IsEqualCLSID(clsid, *row.clsid)) continue;
    auto* f = new (std::nothrow) PkFactory(&row);
    if (f == nullptr) return E_OUTOFMEMORY;
    *ppv = static_cast<IClassFactory*>(f);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

PK_EXPORT HRESULT DllCanUnloadNow() {
  return (g_pk_objects == 0 && g_pk_locks <= 0 && !pk_dwg_handles_open()) ? S_OK : S_FALSE;
}

// Each class is registered even when an earlier one failed, and the first
// failure is returned: a class whose keys could not be written cannot be
// created, so its registration is never reported as done.
PK_EXPORT HRESULT DllRegisterServer() {
  char path[1024];
  if (!module_path(path, sizeof path)) return SELFREG_E_CLASS;
  HRESULT result = S_OK;
  for (const PkClassRow& row : PK_CLASSES) {
    VgComClassReg reg = reg_of(row);
    const HRESULT hr = vgcom_register_class(&reg, path, false);
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  return result;
}

PK_EXPORT HRESULT DllUnregisterServer() {
  for (const PkClassRow& row : PK_CLASSES) {
    VgComClassReg reg = reg_of(row);
    (void)vgcom_unregister_class(&reg);
  }
  return S_OK;
}
