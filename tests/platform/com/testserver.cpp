// Test-only in-process server (see testserver.h): class factories,
// aggregation, self-registration, DllCanUnloadNow and a version resource.
#include "testserver.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "com/combase.h"
#include "com/comobject.h"
#include "com/modversion.h"
#include "win/loader.h"

// Serves two COM classes from one module to exercise aggregation and module lifetime.
// DllGetClassObject picks a Factory by class ID, and the Factory builds an Outer or an Inner. An
// Outer then calls CoCreateInstance with itself as the controlling unknown, so a second Factory
// call makes the Inner it owns. Constructors, destructors and LockServer move two shared counters,
// which DllCanUnloadNow reads. The register and unregister entry points walk one class table.
VG_MODULE_VERSION(5, 1, 0, 12);

namespace {
// Runs during static initialisation, so each load adds one: unset becomes "1", then "2". The count
// lives in the process environment because a static would start afresh after an unload and reload.
const bool g_counted = [] {
  const char* was = std::getenv(TEST_SERVER_LOADS_VARIABLE);
  setenv(TEST_SERVER_LOADS_VARIABLE, std::to_string((was ? std::atoi(was) : 0) + 1).c_str(), 1);
  return true;
}();
}  // namespace

namespace {

std::atomic<int32_t> g_objects{0};
std::atomic<int32_t> g_locks{0};

// The ITestInner methods forward identity and lifetime to outer_, which is the aggregating object
// or, standing alone, the object's own nd_.
class Inner final : public ITestInner {
 public:
  // The outer pointer is kept without AddRef: the outer already owns this object, and a counted
  // pointer back would form a cycle that never frees either.
  explicit Inner(IUnknown* outer) : nd_(this), outer_(outer ? outer : &nd_) { ++g_objects; }
  ~Inner() { --g_objects; }
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return outer_->QueryInterface(riid, ppv); }
  ULONG AddRef() override { return outer_->AddRef(); }
  ULONG Release() override { return outer_->Release(); }
  HRESULT Add(int32_t a, int32_t b, int32_t* out) override {
    if (!out) return E_POINTER;
    *out = a + b;
    return S_OK;
  }
  IUnknown* non_delegating() { return &nd_; }

 private:
  // Holds the real reference count and interface lookup. Only the creator or owner uses this
  // unknown; forwarding it to outer_ as well would recurse without end in an aggregate.
  struct NonDelegating final : IUnknown {
    explicit NonDelegating(Inner* s) : self(s) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (!ppv) return E_POINTER;
      *ppv = nullptr;
      if (IsEqualIID(riid, IID_IUnknown)) {
        *ppv = this;
      } else if (IsEqualIID(riid, IID_ITestInner)) {
        *ppv = static_cast<ITestInner*>(self);
      } else {
        return E_NOINTERFACE;
      }
      // AddRef goes through the pointer handed out: IUnknown raises refs here, while ITestInner
      // raises the outer's count when aggregated.
      static_cast<IUnknown*>(*ppv)->AddRef();
      return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override {
      ULONG n = --refs;
      // Deleting self also destroys this nested object, so the result must already be in n.
      if (n == 0) delete self;
      return n;
    }
    Inner* self;
    ULONG refs = 1;
  } nd_;
  IUnknown* outer_;
};

class Outer final : public ITestOuter {
 public:
  Outer() { ++g_objects; }
  ~Outer() {
    // Drops the one reference Init obtained. Clients' ITestInner pointers count on this Outer, so
    // none is outstanding by now.
    if (inner_) inner_->Release();
    --g_objects;
  }
  HRESULT Init() {
    // Must ask for IID_IUnknown: the factory refuses any other interface when an outer is given.
    return CoCreateInstance(CLSID_TestInner, this, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&inner_));
  }
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITestOuter)) {
      *ppv = static_cast<ITestOuter*>(this);
      AddRef();
      return S_OK;
    }
    // No AddRef here, since the inner's lookup already raises this object's count.
    if (IsEqualIID(riid, IID_ITestInner) && inner_) return inner_->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetValue(int32_t* out) override {
    if (!out) return E_POINTER;
    *out = 42;
    return S_OK;
  }

 private:
  ULONG refs_ = 1;
  IUnknown* inner_ = nullptr;
};

class Factory final : public VgComObject<Factory, IClassFactory, IID_IClassFactory> {
 public:
  explicit Factory(bool outer_class) : outer_class_(outer_class) {}
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && !IsEqualIID(riid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    if (outer_class_) {
      if (outer) return CLASS_E_NOAGGREGATION;
      auto* o = new (std::nothrow) Outer;
      if (!o) return E_OUTOFMEMORY;
      HRESULT hr = o->Init();
      if (SUCCEEDED(hr)) hr = o->QueryInterface(riid, ppv);
      // Construction starts at 1, a successful query makes 2, and this leaves the caller's 1.
      // After a failure it goes from 1 to 0 and frees the object.
      o->Release();
      return hr;
    }
    auto* in = new (std::nothrow) Inner(outer);
    if (!in) return E_OUTOFMEMORY;
    IUnknown* nd = in->non_delegating();
    HRESULT hr = nd->QueryInterface(riid, ppv);
    nd->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    g_locks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  bool outer_class_;
};

// A class added here also needs a branch in DllGetClassObject, which does not consult this table.
const VgComClassReg CLASSES[] = {
    {&CLSID_TestOuter, "Vortagraph test outer", "VgTest.Outer.1", "VgTest.Outer", "Apartment", nullptr, nullptr},
    {&CLSID_TestInner, "Vortagraph test inner", "VgTest.Inner.1", "VgTest.Inner", nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
  bool outer;
  if (IsEqualCLSID(clsid, CLSID_TestOuter))
    outer = true;
  else if (IsEqualCLSID(clsid, CLSID_TestInner))
    outer = false;
  else
    return CLASS_E_CLASSNOTAVAILABLE;
  auto* f = new (std::nothrow) Factory(outer);
  if (!f) return E_OUTOFMEMORY;
  *ppv = static_cast<IClassFactory*>(f);
  return S_OK;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // S_FALSE is a success code too, so callers must compare with S_OK.
  return g_objects == 0 && g_locks <= 0 ? S_OK : S_FALSE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  HMODULE self = nullptr;
  // An address inside this module identifies it, and the unchanged reference count means no
  // matching FreeLibrary is due.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&DllCanUnloadNow), &self))
    return E_FAIL;
  char path[1024];
  if (GetModuleFileNameA(self, path, sizeof path) == 0) return E_FAIL;
  HRESULT hr = S_OK;
  // A failure does not stop the loop; the remaining classes are still tried.
  for (const VgComClassReg& c : CLASSES)
    if (FAILED(vgcom_register_class(&c, path, false))) hr = SELFREG_E_CLASS;
  return hr;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  HRESULT hr = S_OK;
  for (const VgComClassReg& c : CLASSES)
    if (FAILED(vgcom_unregister_class(&c))) hr = SELFREG_E_CLASS;
  return hr;
}

// One live TestOuter reads as 2, because its aggregated Inner is counted as well.
extern "C" __attribute__((visibility("default"))) int32_t TestServer_LiveObjects() { return g_objects; }
