// OLE Automation types: BSTR allocation, VARIANT clear and copy, SAFEARRAY
// of one and two dimensions. See oleauto.h for the layouts.
//
// Invariants:
//  1. A BSTR block is [uint32 byte length][bytes][zero byte if odd][zero
//     code unit]; the BSTR points just after the length.
//  2. A SAFEARRAY block is [ArrayPrefix][SAFEARRAY with cDims bounds]; the
//     data is a separate zeroed allocation (null when the array is empty).
//  3. Every size computation is checked against MAX_ARRAY_BYTES.
#include "com/oleauto.h"
#include "win/machinefault.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t MAX_ARRAY_BYTES = 0x7FFFFFFFu;
// The largest block is 0x7FFFFFF0 + 4 + 2 = 0x7FFFFFF6 bytes, so the length word and terminator
// still fit below 2^31, and a code unit count of at most half this limit can be doubled in 32
// bits.
constexpr uint32_t MAX_BSTR_BYTES = 0x7FFFFFF0u;

// Memory that ran out for `what`: noted as the machine's fault (the callers
// see only a null), and null.
std::nullptr_t out_of_memory(const char* what) {
  char words[64];
  std::snprintf(words, sizeof words, "%s of the COM stand-in", what);
  vgw_note_machine_fault(VGW_MACHINE_MEMORY, words);
  // A nullptr_t converts to both BSTR and SAFEARRAY*, so either kind of allocator can return this
  // call directly.
  return nullptr;
}

// A null src gives a zero-filled string of nbytes; zero bytes still give a real, empty string, not
// null. A length over the limit gives null without noting a machine fault.
BSTR bstr_alloc_bytes(const void* src, uint32_t nbytes) {
  if (nbytes > MAX_BSTR_BYTES) return nullptr;
  // length word + bytes + pad to an even count + terminating code unit
  size_t total = sizeof(uint32_t) + nbytes + (nbytes & 1u) + sizeof(OLECHAR);
  auto* base = static_cast<uint8_t*>(std::malloc(total));
  if (!base) return out_of_memory("a string");
  std::memcpy(base, &nbytes, sizeof(uint32_t));
  uint8_t* data = base + sizeof(uint32_t);
  if (src)
    std::memcpy(data, src, nbytes);
  else
    std::memset(data, 0, nbytes);
  // Clears the pad byte, if there is one, and the terminator. For nbytes = 3 the total is 4 + 3 +
  // 1 + 2 = 10, so 10 - 4 - 3 = 3 bytes are cleared.
  std::memset(data + nbytes, 0, total - sizeof(uint32_t) - nbytes);
  return reinterpret_cast<BSTR>(data);
}

uint8_t* bstr_base(BSTR b) { return reinterpret_cast<uint8_t*>(b) - sizeof(uint32_t); }

size_t u16_len(const OLECHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// Prefix kept in front of every array descriptor.
struct alignas(16) ArrayPrefix {
  // The element type decides how elements are copied and freed. It is read back from here; the
  // fFeatures bits are set at creation but not consulted by the functions below.
  VARTYPE vt;
};

// Valid only for descriptors made by SafeArrayCreate, which places the prefix directly in front. A
// SAFEARRAY built by hand has no such bytes to read.
ArrayPrefix* array_prefix(SAFEARRAY* psa) {
  return reinterpret_cast<ArrayPrefix*>(reinterpret_cast<uint8_t*>(psa) - sizeof(ArrayPrefix));
}

// Element size of a supported array element type, 0 when not supported.
ULONG element_size(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_I2: return 2;
    case VT_BOOL: return 2;
    case VT_I4: return 4;
    case VT_R4: return 4;
    case VT_R8: return 8;
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

bool is_plain_variant_type(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8:
    case VT_BSTR: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_UI1:
      return true;
    default:
      return false;
  }
}

// A variant type VariantClear/VariantCopy handle.
bool is_supported_variant_type(VARTYPE vt) {
  // Any flag bit besides array and by-reference makes the type unsupported.
  if (vt & ~(VT_ARRAY | VT_BYREF | VT_TYPEMASK)) return false;
  VARTYPE base = vt & VT_TYPEMASK;
  // The array test comes first, so a type with both flags is judged by its element type alone.
  // Arrays of VT_VARIANT pass here, although a plain VT_VARIANT does not pass below.
  if (vt & VT_ARRAY) return element_size(base) != 0;
  if (vt & VT_BYREF) return base == VT_VARIANT || (is_plain_variant_type(base) && base != VT_EMPTY && base != VT_NULL);
  return is_plain_variant_type(base);
}

// One dimension with no elements makes the product 0, which matches the null data pointer of an
// empty array.
uint64_t element_count(const SAFEARRAY* psa) {
  uint64_t n = 1;
  for (USHORT d = 0; d < psa->cDims; ++d) n *= psa->rgsabound[d].cElements;
  return n;
}

// Bound of dimension dim (1-based) in the reverse-stored table.
const SAFEARRAYBOUND& dim_bound(const SAFEARRAY* psa, UINT dim) { return psa->rgsabound[psa->cDims - dim]; }

// Offset in elements of an index vector; false when out of bounds.
bool element_offset(const SAFEARRAY* psa, const LONG* idx, uint64_t* out) {
  // The first index varies fastest. With bounds of 3 and 4 elements, both starting at 1, indices
  // {3, 2} give 2 * 1 + 1 * 3 = 5.
  uint64_t off = 0, stride = 1;
  for (UINT d = 1; d <= psa->cDims; ++d) {
    const SAFEARRAYBOUND& b = dim_bound(psa, d);
    // Widened to 64 bits because the difference of two 32-bit values, such as a large index and a
    // negative lower bound, may not fit in 32.
    int64_t rel = static_cast<int64_t>(idx[d - 1]) - b.lLbound;
    if (rel < 0 || static_cast<uint64_t>(rel) >= b.cElements) return false;
    off += static_cast<uint64_t>(rel) * stride;
    stride *= b.cElements;
  }
  *out = off;
  return true;
}

// Releases what the slot owns and leaves it empty. Types that own nothing are left as they are.
void element_free(VARTYPE vt, void* elem) {
  switch (vt) {
    case VT_BSTR: {
      BSTR* p = static_cast<BSTR*>(elem);
      SysFreeString(*p);
      *p = nullptr;
      break;
    }
    case VT_UNKNOWN: {
      IUnknown** p = static_cast<IUnknown**>(elem);
      if (*p) (*p)->Release();
      *p = nullptr;
      break;
    }
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(elem));
      break;
    default:
      break;
  }
}

// Copies one element deeply from src to the zeroed or freed slot dst.
HRESULT element_copy(VARTYPE vt, ULONG size, void* dst, const void* src) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR c = nullptr;
      if (s) {
        // Copies by the stored byte length, not up to a zero code unit, so embedded zeros and odd
        // byte counts survive.
        c = SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s));
        if (!c) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(dst) = c;
      return S_OK;
    }
    case VT_UNKNOWN: {
      IUnknown* u = *static_cast<IUnknown* const*>(src);
      if (u) u->AddRef();
      *static_cast<IUnknown**>(dst) = u;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, so the slot must hold a valid empty variant;
      // stray bytes there could be taken for a string or object to release.
      VariantInit(static_cast<VARIANT*>(dst));
      return VariantCopy(static_cast<VARIANT*>(dst), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dst, src, size);
      return S_OK;
  }
}

USHORT features_of(VARTYPE vt) {
  USHORT f = FADF_HAVEVARTYPE;
  if (vt == VT_BSTR) f |= FADF_BSTR;
  if (vt == VT_UNKNOWN) f |= FADF_UNKNOWN;
  if (vt == VT_VARIANT) f |= FADF_VARIANT;
  return f;
}

}  // namespace

// ---- BSTR -------------------------------------------------------------------

BSTR SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  size_t n = u16_len(psz);
  if (n > MAX_BSTR_BYTES / 2) return nullptr;
  return bstr_alloc_bytes(psz, static_cast<uint32_t>(n * 2));
}

// Takes exactly cch code units, embedded zeros included. With a null pch the caller gets a zeroed
// string of that length to fill in.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  if (cch > MAX_BSTR_BYTES / 2) return nullptr;
  return bstr_alloc_bytes(pch, cch * 2u);
}

BSTR SysAllocStringByteLen(const char* psz, UINT len) { return bstr_alloc_bytes(psz, len); }

void SysFreeString(BSTR bstr) {
  if (bstr) std::free(bstr_base(bstr));
}

UINT SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  uint32_t n;
  std::memcpy(&n, bstr_base(bstr), sizeof n);
  return n;
}

// An odd byte length rounds down: 5 bytes count as 2 code units.
UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / 2; }

int SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  if (!pbstr) return 0;
  BSTR n = nullptr;
  if (psz) {
    // The new string is made before the old one is freed, so psz may point into the old string,
    // and a failed allocation leaves *pbstr unchanged.
    n = SysAllocString(psz);
    if (!n) return 0;
  }
  // With a null psz the old string is freed, *pbstr becomes null and the call still succeeds.
  SysFreeString(*pbstr);
  *pbstr = n;
  return 1;
}

// ---- VARIANT ----------------------------------------------------------------

void VariantInit(VARIANT* pvarg) {
  if (!pvarg) return;
  std::memset(pvarg, 0, sizeof *pvarg);
  pvarg->vt = VT_EMPTY;
}

// The variant must have been initialised, since its vt decides what is released. On an error it
// keeps its type and value.
HRESULT VariantClear(VARIANT* pvarg) {
  if (!pvarg) return E_INVALIDARG;
  VARTYPE vt = pvarg->vt;
  if (!is_supported_variant_type(vt)) return DISP_E_BADVARTYPE;
  // A by-reference variant does not own what it points to, so only the variant itself is reset.
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      // A locked array refuses to be destroyed; returning here keeps the variant as the array's
      // owner.
      HRESULT hr = SafeArrayDestroy(pvarg->parray);
      if (FAILED(hr)) return hr;
    } else if (vt == VT_BSTR) {
      SysFreeString(pvarg->bstrVal);
    } else if (vt == VT_UNKNOWN) {
      if (pvarg->punkVal) pvarg->punkVal->Release();
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
  if (!pvargDest || !pvargSrc) return E_INVALIDARG;
  if (pvargDest == pvargSrc) return S_OK;
  VARTYPE vt = pvargSrc->vt;
  if (!is_supported_variant_type(vt)) return DISP_E_BADVARTYPE;
  // From here on a failure leaves the destination empty, because the copy is built in tmp and
  // stored only once it is complete.
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  // A bitwise copy is enough for plain values and by-reference pointers; the branches below
  // replace or add a reference to what the source owns.
  VARIANT tmp = *pvargSrc;
  if (!(vt & VT_BYREF)) {
    if (vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (pvargSrc->parray) {
        hr = SafeArrayCopy(pvargSrc->parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (vt == VT_BSTR) {
      tmp.bstrVal = nullptr;
      if (pvargSrc->bstrVal) {
        tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                            SysStringByteLen(pvargSrc->bstrVal));
        if (!tmp.bstrVal) return E_OUTOFMEMORY;
      }
    } else if (vt == VT_UNKNOWN) {
      if (tmp.punkVal) tmp.punkVal->AddRef();
    }
  }
  *pvargDest = tmp;
  return S_OK;
}

// ---- SAFEARRAY --------------------------------------------------------------

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  ULONG esize = element_size(vt);
  if (esize == 0 || cDims < 1 || cDims > 2 || !rgsabound) return nullptr;
  uint64_t count = 1;
  for (UINT d = 0; d < cDims; ++d) {
    count *= rgsabound[d].cElements;
    // Checking after each dimension keeps the 64-bit product from wrapping: count * esize is at
    // most 0x7FFFFFFF before the next factor, which is below 2^32, so the result stays below 2^63.
    if (count * esize > MAX_ARRAY_BYTES) return nullptr;
  }
  size_t desc = offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<uint8_t*>(std::calloc(1, sizeof(ArrayPrefix) + desc));
  if (!block) return out_of_memory("an array");
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + sizeof(ArrayPrefix));
  reinterpret_cast<ArrayPrefix*>(block)->vt = vt;
  psa->cDims = static_cast<USHORT>(cDims);
  psa->fFeatures = features_of(vt);
  psa->cbElements = esize;
  // Bounds are stored in reverse: for two dimensions, the caller's first goes to slot 1 and the
  // second to slot 0. dim_bound undoes this.
  for (UINT d = 0; d < cDims; ++d) psa->rgsabound[cDims - 1 - d] = rgsabound[d];
  size_t bytes = static_cast<size_t>(count * esize);
  if (bytes) {
    // Zeroed memory is a valid start for every element type: null strings, null interfaces and
    // empty variants. Destroying a partly filled array relies on it.
    psa->pvData = std::calloc(1, bytes);
    if (!psa->pvData) {
      std::free(block);
      return out_of_memory("an array");
    }
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND b{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &b);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (!psa) return S_OK;
  // Checked before anything is freed, so a refused call leaves the array whole.
  if (psa->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  VARTYPE vt = array_prefix(psa)->vt;
  // Only these three types own something per element; for the others freeing the data block is
  // enough.
  if (psa->pvData && (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_VARIANT)) {
    uint64_t n = element_count(psa);
    auto* p = static_cast<uint8_t*>(psa->pvData);
    for (uint64_t i = 0; i < n; ++i) element_free(vt, p + i * psa->cbElements);
  }
  std::free(psa->pvData);
  std::free(array_prefix(psa));
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa ? psa->cDims : 0; }
UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (!psa || !pvt) return E_INVALIDARG;
  *pvt = array_prefix(psa)->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (!psa || !plLbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = dim_bound(psa, nDim).lLbound;
  return S_OK;
}

// The bound is inclusive, so an empty dimension answers one less than its lower bound: lower bound
// 0 with 0 elements gives -1.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (!psa || !plUbound) return E_INVALIDARG;
  if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND& b = dim_bound(psa, nDim);
  *plUbound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + static_cast<int64_t>(b.cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks >= 0xFFFFu) return E_UNEXPECTED;
  ++psa->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
  if (!psa) return E_INVALIDARG;
  if (psa->cLocks == 0) return E_UNEXPECTED;
  --psa->cLocks;
  return S_OK;
}

// Success takes a lock that SafeArrayUnaccessData must give back, or the array cannot be
// destroyed. An empty array succeeds with a null data pointer.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
  if (!psa || !ppvData) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(psa);
  if (FAILED(hr)) return hr;
  *ppvData = psa->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

// Takes no lock, and the pointer refers to the array's own element, not a copy. An empty array has
// a dimension with no valid index, so its null data pointer is never offset.
HRESULT SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData) {
  if (!psa || !rgIndices || !ppvData) return E_INVALIDARG;
  uint64_t off;
  if (!element_offset(psa, rgIndices, &off)) return DISP_E_BADINDEX;
  *ppvData = static_cast<uint8_t*>(psa->pvData) + off * psa->cbElements;
  return S_OK;
}

// The caller owns the result: a new string, an added reference or a copied variant. Whatever pv
// held before is overwritten without being released.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices || !pv) return E_INVALIDARG;
  void* elem;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
  if (FAILED(hr)) return hr;
  VARTYPE vt = array_prefix(psa)->vt;
  return element_copy(vt, psa->cbElements, pv, elem);
}

// For strings and interfaces pv is the BSTR or IUnknown pointer itself, and null is allowed; for
// other types it points to the value. SafeArrayGetElement differs: there pv always points to the
// receiving slot.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (!psa || !rgIndices) return E_INVALIDARG;
  VARTYPE vt = array_prefix(psa)->vt;
  if (!pv && vt != VT_BSTR && vt != VT_UNKNOWN) return E_INVALIDARG;
  void* elem;
  HRESULT hr = SafeArrayPtrOfIndex(psa, rgIndices, &elem);
  if (FAILED(hr)) return hr;
  switch (vt) {
    case VT_BSTR: {
      BSTR src = static_cast<BSTR>(pv);
      BSTR c = nullptr;
      if (src) {
        c = SysAllocStringByteLen(reinterpret_cast<const char*>(src), SysStringByteLen(src));
        if (!c) return E_OUTOFMEMORY;
      }
      // Freed only after the copy succeeded, so a failure keeps the old element, and pv may be the
      // very string stored in this slot.
      SysFreeString(*static_cast<BSTR*>(elem));
      *static_cast<BSTR*>(elem) = c;
      return S_OK;
    }
    case VT_UNKNOWN: {
      auto* u = static_cast<IUnknown*>(pv);
      // The new reference is taken before the old one is dropped; otherwise storing the same
      // object again could destroy it in between.
      if (u) u->AddRef();
      IUnknown** slot = static_cast<IUnknown**>(elem);
      if (*slot) (*slot)->Release();
      *slot = u;
      return S_OK;
    }
    case VT_VARIANT:
      return VariantCopy(static_cast<VARIANT*>(elem), static_cast<const VARIANT*>(pv));
    default:
      std::memcpy(elem, pv, psa->cbElements);
      return S_OK;
  }
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (!ppsaOut) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (!psa) return S_OK;
  VARTYPE vt = array_prefix(psa)->vt;
  SAFEARRAYBOUND b[2];
  // dim_bound gives the bounds back in the caller's order, as SafeArrayCreate expects, since it
  // reverses them itself. Two entries suffice because it makes no array of more dimensions.
  for (UINT d = 1; d <= psa->cDims; ++d) b[d - 1] = dim_bound(psa, d);
  SAFEARRAY* out = SafeArrayCreate(vt, psa->cDims, b);
  if (!out) return E_OUTOFMEMORY;
  uint64_t n = element_count(psa);
  auto* src = static_cast<const uint8_t*>(psa->pvData);
  auto* dst = static_cast<uint8_t*>(out->pvData);
  for (uint64_t i = 0; i < n; ++i) {
    HRESULT hr = element_copy(vt, psa->cbElements, dst + i * psa->cbElements, src + i * psa->cbElements);
    if (FAILED(hr)) {
      // Elements not yet copied are still zero, so destroying the partial copy releases just what
      // was copied. Its lock count starts at 0 whatever the source's is, so the destroy is not
      // refused.
      SafeArrayDestroy(out);
      return hr;
    }
  }
  *ppsaOut = out;
  return S_OK;
}
