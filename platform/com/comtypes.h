// Basic COM types of the in-process COM runtime: HRESULT and its standard
// values, GUIDs (class, interface and library identifiers), IUnknown and
// IClassFactory.
//
// Invariants:
//  1. Interfaces are plain abstract structs whose virtual functions are the
//     vtable slots in declaration order (slot 0 QueryInterface, 1 AddRef,
//     2 Release). No virtual destructors: an object is destroyed only by its
//     own Release.
//  2. Every 32-bit quantity of the original interfaces is int32_t/uint32_t
//     (the original "long" is 32-bit); wide text is char16_t.
//  3. HRESULT values are the standard ones, so that callers that compare
//     against them or print them see what they expect.
#pragma once
#include <cstdint>
#include <cstring>

#include "win/wintypes.h"

// LONG, ULONG, SHORT, USHORT, BYTE, UINT, BOOL, DWORD come from wintypes.h.
typedef int32_t HRESULT;
typedef float FLOAT;
typedef double DOUBLE;
typedef char16_t OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// ---- HRESULT values ---------------------------------------------------------
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define VG_HR(x) static_cast<HRESULT>(static_cast<uint32_t>(x))

#define S_OK VG_HR(0x00000000u)
#define S_FALSE VG_HR(0x00000001u)
#define E_NOTIMPL VG_HR(0x80004001u)
#define E_NOINTERFACE VG_HR(0x80004002u)
#define E_POINTER VG_HR(0x80004003u)
#define E_ABORT VG_HR(0x80004004u)
#define E_FAIL VG_HR(0x80004005u)
#define E_UNEXPECTED VG_HR(0x8000FFFFu)
#define E_ACCESSDENIED VG_HR(0x80070005u)
#define E_HANDLE VG_HR(0x80070006u)
#define E_OUTOFMEMORY VG_HR(0x8007000Eu)
#define E_INVALIDARG VG_HR(0x80070057u)
#define CLASS_E_NOAGGREGATION VG_HR(0x80040110u)
#define CLASS_E_CLASSNOTAVAILABLE VG_HR(0x80040111u)
#define REGDB_E_READREGDB VG_HR(0x80040150u)
#define REGDB_E_WRITEREGDB VG_HR(0x80040151u)
#define REGDB_E_CLASSNOTREG VG_HR(0x80040154u)
#define CO_E_NOTINITIALIZED VG_HR(0x800401F0u)
#define CO_E_CLASSSTRING VG_HR(0x800401F3u)
#define CO_E_DLLNOTFOUND VG_HR(0x800401F8u)
#define CO_E_ERRORINDLL VG_HR(0x800401F9u)
#define CO_E_OBJNOTREG VG_HR(0x800401FBu)
#define SELFREG_E_CLASS VG_HR(0x80040201u)
#define DISP_E_BADVARTYPE VG_HR(0x80020008u)
#define DISP_E_OVERFLOW VG_HR(0x8002000Au)
#define DISP_E_BADINDEX VG_HR(0x8002000Bu)
#define DISP_E_ARRAYISLOCKED VG_HR(0x8002000Du)

#define FACILITY_WIN32 7
// Win32 error code -> HRESULT (0 stays S_OK).
inline HRESULT HRESULT_FROM_WIN32(uint32_t err) {
  return err == 0 ? S_OK : VG_HR((err & 0xFFFFu) | (FACILITY_WIN32 << 16) | 0x80000000u);
}

// Whether an HRESULT says that memory ran out: E_OUTOFMEMORY, or either
// Win32 memory error carried as an HRESULT. Every caller that answers memory
// apart from other failures asks this, never E_OUTOFMEMORY alone.
inline bool vgcom_is_out_of_memory(HRESULT hr) {
  return hr == E_OUTOFMEMORY || hr == HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY) ||
         hr == HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY);
}

// The HRESULT of a Win32 error: memory that ran out is E_OUTOFMEMORY, the
// code callers know for it; any other error is HRESULT_FROM_WIN32 of it.
inline HRESULT vgcom_hresult_of_win32(uint32_t err) {
  return vgw_is_out_of_memory(err) ? E_OUTOFMEMORY : HRESULT_FROM_WIN32(err);
}

// ---- GUIDs ------------------------------------------------------------------
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }

extern "C" const IID IID_IUnknown;      // {00000000-0000-0000-C000-000000000046}
extern "C" const IID IID_IClassFactory; // {00000001-0000-0000-C000-000000000046}
extern "C" const IID IID_IMarshal;      // {00000003-0000-0000-C000-000000000046}
extern "C" const GUID GUID_NULL;

// ---- Interfaces -------------------------------------------------------------
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};

// Entry points an in-process server module exports (C linkage, by name).
typedef HRESULT (*LPFNGETCLASSOBJECT)(REFCLSID, REFIID, void**);
typedef HRESULT (*LPFNCANUNLOADNOW)();
typedef HRESULT (*LPFNREGISTERSERVER)();
