// Small helpers of the plug-in for host interface pointers and texts.
#pragma once
#include <string>
#include <string_view>

#include "com/oleauto.h"

namespace vortagraph {

// Owns one reference of a COM interface pointer for a scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { reset(); }
  T** out() {
    reset();
    return &p_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// Replaces a field's pointer (the old one released); the field takes over
// the reference held by p.
template <class T>
void replace(T*& field, T* p) {
  if (field) field->Release();
  field = p;
}

template <class T>
void release(T*& field) {
  if (field) field->Release();
  field = nullptr;
}

// A BSTR owned for a scope. One that could not be made (memory ran out)
// is null, never the empty text: ok() tells, so that no name or text is
// handed over blank in its place.
class Bstr {
 public:
  explicit Bstr(std::u16string_view text)
      : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  ~Bstr() { SysFreeString(b_); }
  BSTR get() const { return b_; }
  bool ok() const { return b_ != nullptr; }

 private:
  BSTR b_;
};

// Adds an object to a host collection as a VARIANT of type VT_UNKNOWN
// (the variant holds its own reference for the call).
template <class C>
HRESULT add_unknown(C* collection, IUnknown* item) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_UNKNOWN;
  v.punkVal = item;
  if (item) item->AddRef();
  HRESULT hr = collection->Add(v);
  VariantClear(&v);
  return hr;
}

}  // namespace vortagraph
