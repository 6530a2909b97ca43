// OLE Automation types: BSTR, VARIANT and SAFEARRAY.
//
// BSTR: a char16_t pointer to the first code unit of a length-prefixed
// string. The 32-bit byte length sits in the four bytes before the pointer,
// the text is followed by a zero code unit (and, for an odd byte length, by a
// zero byte first). A null BSTR is the empty string everywhere.
//
// SAFEARRAY: one allocation holds the descriptor and its bounds; the element
// type is kept in front of the descriptor. rgsabound is stored in reverse
// dimension order (rgsabound[cDims-1] describes dimension 1), the order in
// which the data is laid out: index arrays passed to the element functions
// give dimension 1 first, and dimension 1 varies fastest in memory.
//
// Invariants:
//  1. Reference counts are exact: copying a VT_UNKNOWN adds a reference,
//     clearing or destroying one releases it; BSTRs and arrays are copied
//     deeply and freed by their owner.
//  2. An array whose data is accessed (locked) cannot be destroyed
//     (DISP_E_ARRAYISLOCKED); its owner keeps it.
//  3. Element counts and sizes are checked for overflow before allocating.
#pragma once
#include "com/comtypes.h"

typedef OLECHAR* BSTR;
typedef int16_t VARIANT_BOOL;
typedef uint16_t VARTYPE;
#define VARIANT_TRUE static_cast<VARIANT_BOOL>(-1)
#define VARIANT_FALSE static_cast<VARIANT_BOOL>(0)

extern "C" BSTR SysAllocString(const OLECHAR* psz);
extern "C" BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);   // pch may be null: cch zeroed units
extern "C" BSTR SysAllocStringByteLen(const char* psz, UINT len);  // len bytes copied (null: zeroed)
extern "C" void SysFreeString(BSTR bstr);
extern "C" UINT SysStringLen(BSTR bstr);      // code units, 0 for null
extern "C" UINT SysStringByteLen(BSTR bstr);  // bytes, 0 for null
// Replaces *pbstr with a copy of psz (freeing the old one); FALSE on no memory.
extern "C" int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAY;

struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int32_t lVal;        // VT_I4
    uint8_t bVal;        // VT_UI1
    int16_t iVal;        // VT_I2
    float fltVal;        // VT_R4
    double dblVal;       // VT_R8
    VARIANT_BOOL boolVal;  // VT_BOOL
    HRESULT scode;       // VT_ERROR
    BSTR bstrVal;        // VT_BSTR
    IUnknown* punkVal;   // VT_UNKNOWN
    SAFEARRAY* parray;   // VT_ARRAY | t
    uint8_t* pbVal;      // VT_BYREF | VT_UI1
    int16_t* piVal;      // VT_BYREF | VT_I2
    int32_t* plVal;      // VT_BYREF | VT_I4
    BSTR* pbstrVal;      // VT_BYREF | VT_BSTR
    IUnknown** ppunkVal;  // VT_BYREF | VT_UNKNOWN
    SAFEARRAY** pparray;  // VT_BYREF | VT_ARRAY | t
    VARIANT* pvarVal;    // VT_BYREF | VT_VARIANT
    void* byref;
  };
};
typedef VARIANT VARIANTARG;

extern "C" void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (BSTR, reference, array) and leaves VT_EMPTY.
// By-reference variants own nothing. Errors: E_INVALIDARG (null),
// DISP_E_BADVARTYPE (type not supported), DISP_E_ARRAYISLOCKED (the array
// stays with the variant).
extern "C" HRESULT VariantClear(VARIANT* pvarg);
// Clears the destination, then copies the source deeply (BSTR and array
// copied, VT_UNKNOWN given a reference; by-reference variants copy the
// pointer). On failure the destination is VT_EMPTY.
extern "C" HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
};

#define FADF_HAVEVARTYPE 0x0080u
#define FADF_BSTR 0x0100u
#define FADF_UNKNOWN 0x0200u
#define FADF_VARIANT 0x0800u

// Element types: VT_UI1, VT_I2, VT_I4, VT_R4, VT_R8, VT_BOOL, VT_BSTR,
// VT_UNKNOWN, VT_VARIANT. One or two dimensions (more are refused).
// Returns null for a bad type, a dimension count other than 1 or 2, an
// overflowing size or no memory. Data is zeroed.
extern "C" SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
extern "C" SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
extern "C" HRESULT SafeArrayDestroy(SAFEARRAY* psa);   // null: S_OK
extern "C" UINT SafeArrayGetDim(SAFEARRAY* psa);
extern "C" UINT SafeArrayGetElemsize(SAFEARRAY* psa);
extern "C" HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// nDim counts from 1 (dimension 1 = first bound given at creation).
// DISP_E_BADINDEX for a dimension out of range.
extern "C" HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
extern "C" HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
extern "C" HRESULT SafeArrayLock(SAFEARRAY* psa);
extern "C" HRESULT SafeArrayUnlock(SAFEARRAY* psa);    // E_UNEXPECTED when not locked
extern "C" HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
extern "C" HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// rgIndices[d] is the index in dimension d+1. DISP_E_BADINDEX when out of
// bounds. Get copies deeply (BSTR, VARIANT) or adds a reference (IUnknown)
// into pv; Put copies deeply from pv (for VT_BSTR pv is the BSTR itself,
// for VT_UNKNOWN the IUnknown pointer itself, else a pointer to the value),
// freeing the element it replaces.
extern "C" HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
extern "C" HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
extern "C" HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
// Deep copy; *ppsaOut null on failure.
extern "C" HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
