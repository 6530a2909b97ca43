// Our helpers for small heap objects of a module or a host: the IUnknown
// of an object that answers one interface, and a class factory of such an
// object. Objects are used by the thread that holds them (no marshalling),
// so the reference count is a plain counter.
//
// Invariants:
//  1. An object starts with one reference (its creator's) and deletes itself,
//     as its most derived class D, when the last one is released.
//  2. QueryInterface answers IUnknown and Iid with the same pointer, else
//     E_NOINTERFACE with *ppv null; a null ppv is E_POINTER.
#pragma once
#include <new>

#include "com/comtypes.h"

template <class D, class Itf, const IID& Iid>
class VgComObject : public Itf {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, Iid)) return E_NOINTERFACE;
    *ppv = static_cast<Itf*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<D*>(this);
    return n;
  }

 private:
  ULONG refs_ = 1;
};

// The class factory of T (made with new T, starting with one reference):
// no aggregation (CLASS_E_NOAGGREGATION), E_OUTOFMEMORY when T cannot be
// made, otherwise T's answer to riid. LockServer keeps nothing.
template <class T>
class VgComFactory final : public VgComObject<VgComFactory<T>, IClassFactory, IID_IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* t = new (std::nothrow) T;
    if (!t) return E_OUTOFMEMORY;
    HRESULT hr = t->QueryInterface(riid, ppv);
    t->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};
