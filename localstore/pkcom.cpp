// Object base of the five classes of the local store server (reference
// count, non-delegating unknown, aggregation of an inner object) and the
// conversions of BSTRs and SAFEARRAYs shared by every method.
//
// Globals: g_pk_objects (live objects, up in the base constructor, down in
// its destructor), g_pk_locks (IClassFactory::LockServer, module.cpp).
// Invariants:
//  1. An object's count starts at 1; when its non-delegating Release brings
//     it to 0, FinalRelease runs and then the object is deleted.
//  2. Only the counts are atomic; everything else assumes one caller.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "pklio_int.h"
#include "win/codepage.h"

std::atomic<int32_t> g_pk_objects{0};
std::atomic<int32_t> g_pk_locks{0};

PkObject::PkObject(IUnknown* outer) : nd_(this), outer_(outer ? outer : &nd_) { ++g_pk_objects; }

PkObject::~PkObject() { --g_pk_objects; }

HRESULT PkObject::NonDelegating::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  return self->NdQueryInterface(riid, ppv);
}

ULONG PkObject::NonDelegating::AddRef() { return ULONG(++self->refs_); }

ULONG PkObject::NonDelegating::Release() {
  int32_t n = --self->refs_;
  if (n == 0) {
    self->FinalRelease();
    delete self;
    return 0;
  }
  return ULONG(n);
}

HRESULT pk_aggregate(IUnknown* outer, REFCLSID inner_clsid, IUnknown** inner, IPkAplC** aplc) {
  *inner = nullptr;
  *aplc = nullptr;
  const HRESULT hr =
      CoCreateInstance(inner_clsid, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(inner));
  if (FAILED(hr) || *inner == nullptr) {
    *inner = nullptr;
    // Memory that ran out is said as such, as the class factory says it.
    return vgcom_is_out_of_memory(hr) ? E_OUTOFMEMORY : E_FAIL;
  }
  if (FAILED((*inner)->QueryInterface(IID_IPkAplC, reinterpret_cast<void**>(aplc))) || *aplc == nullptr) {
    *aplc = nullptr;
    (*inner)->Release();
    *inner = nullptr;
    return E_FAIL;
  }
  // The query counted a reference on the outer object (the inner object's
  // interfaces delegate to it): give it back so the outer object can die.
  outer->Release();
  return S_OK;
}

void pk_release_aggregate(IUnknown* outer, IUnknown** inner, IPkAplC** aplc) {
  if (*aplc) {
    outer->AddRef();  // undoes the Release of pk_aggregate
    (*aplc)->Release();
    *aplc = nullptr;
  }
  if (*inner) {
    (*inner)->Release();
    *inner = nullptr;
  }
}

// ---- conversions ----------------------------------------------------------------

bool pk_text(BSTR in, std::string* out) {
  out->clear();
  if (in == nullptr) return false;
  int units = int(SysStringLen(in));
  if (units == 0) return true;
  int need = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(in), units, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return false;
  std::string s(size_t(need), '\0');
  if (WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(in), units, s.data(), need, nullptr, nullptr) != need)
    return false;
  // Text ends at its first zero byte, as the client's C strings do.
  size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  *out = std::move(s);
  return true;
}

BSTR pk_bstr(const char* text, int len) {
  if (text == nullptr) text = "";
  if (len < 0) len = int(std::strlen(text));
  if (len == 0) return SysAllocStringLen(nullptr, 0);
  int units = MultiByteToWideChar(CP_ACP, 0, text, len, nullptr, 0);
  if (units <= 0) return nullptr;
  // Owned until handed out: the conversion can throw (memory running out).
  std::unique_ptr<OLECHAR, decltype(&SysFreeString)> b(SysAllocStringLen(nullptr, UINT(units)), SysFreeString);
  if (b == nullptr) return nullptr;
  if (MultiByteToWideChar(CP_ACP, 0, text, len, reinterpret_cast<LPWSTR>(b.get()), units) != units) return nullptr;
  return b.release();
}

SAFEARRAY* pk_array_of(const VARIANT& v) {
  if (!(v.vt & VT_ARRAY)) return nullptr;
  if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
  return v.parray;
}

bool pk_is_byte_variant(const VARIANT& v) { return (v.vt & VT_ARRAY) && (v.vt & 0x11); }

bool pk_in_bytes(const VARIANT& v, int32_t need, const uint8_t** data) {
  *data = nullptr;
  if (!pk_is_byte_variant(v)) return false;
  SAFEARRAY* sa = pk_array_of(v);
  if (sa == nullptr || SafeArrayGetDim(sa) != 1 || SafeArrayGetElemsize(sa) != 1) return false;
  VARTYPE vt = 0;
  if (SUCCEEDED(SafeArrayGetVartype(sa, &vt)) && vt != VT_UI1) return false;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(sa, 1, &lo)) || FAILED(SafeArrayGetUBound(sa, 1, &hi))) return false;
  int64_t count = int64_t(hi) - int64_t(lo) + 1;
  if (need < 0 || count < need) return false;
  *data = static_cast<const uint8_t*>(sa->pvData);
  return sa->pvData != nullptr || count == 0;
}

bool pk_new_bytes(VARIANT* out, int32_t n, uint8_t** data) {
  VariantInit(out);
  if (data) *data = nullptr;
  if (n < 0) return false;
  SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, ULONG(n));
  if (sa == nullptr) return false;
  out->vt = VT_ARRAY | VT_UI1;
  out->parray = sa;
  if (data) *data = static_cast<uint8_t*>(sa->pvData);
  return true;
}

bool pk_new_shorts(VARIANT* out, const int16_t* values, int32_t n) {
  VariantInit(out);
  SAFEARRAY* sa = SafeArrayCreateVector(VT_I2, 0, ULONG(n));
  if (sa == nullptr) return false;
  if (n > 0) std::memcpy(sa->pvData, values, size_t(n) * sizeof(int16_t));
  out->vt = VT_ARRAY | VT_I2;
  out->parray = sa;
  return true;
}
