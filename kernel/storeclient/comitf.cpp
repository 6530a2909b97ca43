// Conventions of the local road: text conversions between the ANSI code
// page and BSTRs, byte arrays in VARIANTs, the answer to memory that ran
// out, the cached interface pointers of the five server classes and the two
// client handle lists.
//
// Globals: pIPkDwgC, pIPkAplC, pIPkGfl, pIPkDwgM, pIPkParC (null until first
// use; the cache holds the only reference); the drawing/list handle list
// and the stream handle list (file-local).
//
// Invariants:
//  1. A handle key handed out is never the key of an entry still in the
//     list (first free number from the count of entries plus one).
//  2. Records kept in the lists are private copies; get and put copy at most
//     the length the entry was made with.
#include <cstdlib>
#include <cstring>

#include "com/combase.h"
#include "win/machinefault.h"
#include "comclnt.h"
#include "pkitf.h"
#include "srvenv.h"
#include "storeclient_int.h"
#include "subcore.h"

// ---- Text ---------------------------------------------------------------------------
namespace vgsc {

void host_text(const char* host, char* dst) {
  sc_copy_text(dst, host, 281);
  for (char* p = dst; *p; ++p) {
    if (*p == ' ' || *p == ',') {
      *p = 0;
      break;
    }
  }
}

void bstr_to_text(BSTR b, char* dst, size_t n) {
  if (dst == nullptr || n == 0) return;
  CBaseStr s(b, 1);
  sc_copy_text(dst, s.Ptr(), n);
}

int32_t make_vector_variant(VARIANT* v, VARTYPE vt, const void* src, int32_t n) {
  VariantInit(v);
  if (n < 0) n = 0;
  SAFEARRAY* a = SafeArrayCreateVector(vt, 0, ULONG(n));
  if (a == nullptr) return sc_out_of_memory();
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(a, &data))) {
    SafeArrayDestroy(a);
    return VGSV_IOERR;
  }
  if (n > 0 && src) std::memcpy(data, src, size_t(n) * SafeArrayGetElemsize(a));
  SafeArrayUnaccessData(a);
  v->vt = VARTYPE(VT_ARRAY | vt);
  v->parray = a;
  return 0;
}

int32_t make_byte_variant(VARIANT* v, const void* src, int32_t n) { return make_vector_variant(v, VT_UI1, src, n); }

SAFEARRAY* variant_array(VARIANT* v) {
  if (v == nullptr || !(v->vt & VT_ARRAY) || !(v->vt & 0x11)) return nullptr;
  if (v->vt & VT_BYREF) return v->pparray ? *v->pparray : nullptr;
  return v->parray;
}

int32_t copy_from_array(SAFEARRAY* a, void* dst, int32_t n) {
  if (a == nullptr || dst == nullptr || n <= 0) return 0;
  LONG lo = 0, hi = -1;
  if (FAILED(SafeArrayGetLBound(a, 1, &lo)) || FAILED(SafeArrayGetUBound(a, 1, &hi))) return 0;
  int64_t bytes = (int64_t(hi) - lo + 1) * int64_t(SafeArrayGetElemsize(a));
  if (SafeArrayGetDim(a) == 2) {
    LONG lo2 = 0, hi2 = -1;
    SafeArrayGetLBound(a, 2, &lo2);
    SafeArrayGetUBound(a, 2, &hi2);
    bytes *= (int64_t(hi2) - lo2 + 1);
  }
  if (bytes < n) n = int32_t(bytes < 0 ? 0 : bytes);
  void* data = nullptr;
  if (n <= 0 || FAILED(SafeArrayAccessData(a, &data))) return 0;
  std::memcpy(dst, data, size_t(n));
  SafeArrayUnaccessData(a);
  return n;
}

}  // namespace vgsc

int32_t sc_out_of_memory() {
  (void)C_subcore_msgflg(4);
  vgw_note_machine_fault(VGW_MACHINE_MEMORY, "the drawing store's client");
  return VGSV_NOMEM;
}

int32_t sc_server_status(int32_t status) { return status == VGSV_NOMEM ? sc_out_of_memory() : status; }

int32_t sc_call_status(HRESULT hr) {
  if (SUCCEEDED(hr)) return 0;
  return vgcom_is_out_of_memory(hr) ? sc_out_of_memory() : int32_t(VGSV_NOSERVER);
}

int32_t sc_lock_calls_status() {
  const int32_t v = S_utl_GetPklioVer();
  if (v == 0) return sc_out_of_memory();
  return v >= PKLIO_VERSION_LOCK ? 0 : int32_t(VGSV_NOTOFFERED);
}

// ---- Interface caches -------------------------------------------------------------------
IPkDwgC* pIPkDwgC = nullptr;
IPkAplC* pIPkAplC = nullptr;
IPkGfl* pIPkGfl = nullptr;
IPkDwgM* pIPkDwgM = nullptr;
IPkParC* pIPkParC = nullptr;

namespace {

template <class I>
int32_t alloc_itf(I** cache, REFCLSID clsid, REFIID iid, I** pp) {
  if (*cache == nullptr) {
    void* p = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, &p);
    if (FAILED(hr) || p == nullptr) {
      *cache = nullptr;
      // Memory that ran out while the server's module was loaded or the
      // object made is said as memory, not as a server that is not there.
      return FAILED(hr) ? sc_call_status(hr) : int32_t(VGSV_NOSERVER);
    }
    *cache = static_cast<I*>(p);
  }
  if (pp) *pp = *cache;
  return 0;
}

template <class I>
int32_t release_itf(I** cache) {
  if (*cache) {
    (*cache)->Release();
    *cache = nullptr;
  }
  return 0;
}

}  // namespace

VGK_API int32_t C_com_AllocDwgCItf(IPkDwgC** pp) { return alloc_itf(&pIPkDwgC, CLSID_PkDwgC, IID_IPkDwgC, pp); }
VGK_API int32_t C_com_AllocAplCItf(IPkAplC** pp) { return alloc_itf(&pIPkAplC, CLSID_PkAplC, IID_IPkAplC, pp); }
VGK_API int32_t C_com_AllocGflItf(IPkGfl** pp) { return alloc_itf(&pIPkGfl, CLSID_PkGfl, IID_IPkGfl, pp); }
VGK_API int32_t C_com_AllocDwgMItf(IPkDwgM** pp) { return alloc_itf(&pIPkDwgM, CLSID_PkDwgM, IID_IPkDwgM, pp); }
VGK_API int32_t C_com_AllocParCItf(IPkParC** pp) { return alloc_itf(&pIPkParC, CLSID_PkParC, IID_IPkParC, pp); }
VGK_API int32_t C_com_ReleaseDwgCItf(const char*) { return release_itf(&pIPkDwgC); }
VGK_API int32_t C_com_ReleaseAplCItf(const char*) { return release_itf(&pIPkAplC); }
VGK_API int32_t C_com_ReleaseGflItf(const char*) { return release_itf(&pIPkGfl); }
VGK_API int32_t C_com_ReleaseDwgMItf(void) { return release_itf(&pIPkDwgM); }
VGK_API int32_t C_com_ReleaseParCItf(const char*) { return release_itf(&pIPkParC); }
VGK_API int32_t C_com_ReleaseAplMItf(void) { return 0; }

// ---- Client handle lists ----------------------------------------------------------------
namespace {

struct HdlNode {
  int32_t key;
  int32_t len;
  HdlNode* next;
  unsigned char data[1];
};

struct HdlList {
  HdlNode* head;
};

HdlList g_dwg_handles = {nullptr};
HdlList g_apl_handles = {nullptr};

HdlNode* find(HdlList* l, int32_t key) {
  for (HdlNode* n = l->head; n; n = n->next)
    if (n->key == key) return n;
  return nullptr;
}

int16_t hdl_link(HdlList* l, int16_t nOp, int32_t* plProcHdl, void* pInfo, int32_t lInfoLen) {
  if (plProcHdl == nullptr || (nOp != 1 && nOp != 2 && nOp != 3 && nOp != 5)) return VGSV_BADARG;
  if ((nOp == 1 || nOp == 2 || nOp == 5) && (pInfo == nullptr || lInfoLen < 1)) return VGSV_BADARG;
  switch (nOp) {
    case 1: {
      HdlNode* n = find(l, *plProcHdl);
      if (n == nullptr) return VGSV_NOTINTABLE;
      int32_t m = lInfoLen < n->len ? lInfoLen : n->len;
      std::memcpy(pInfo, n->data, size_t(m));
      if (m < lInfoLen) std::memset(static_cast<char*>(pInfo) + m, 0, size_t(lInfoLen - m));
      return 0;
    }
    case 2: {
      HdlNode* n = find(l, *plProcHdl);
      if (n == nullptr) return VGSV_REJECTED;
      int32_t m = lInfoLen < n->len ? lInfoLen : n->len;
      std::memcpy(n->data, pInfo, size_t(m));
      return 0;
    }
    case 3: {
      for (HdlNode** pp = &l->head; *pp; pp = &(*pp)->next) {
        if ((*pp)->key == *plProcHdl) {
          HdlNode* dead = *pp;
          *pp = dead->next;
          std::free(dead);
          return 0;
        }
      }
      return VGSV_NOTINTABLE;
    }
    default: {  // 5: add
      int32_t count = 0;
      for (HdlNode* n = l->head; n; n = n->next) ++count;
      int32_t key = count + 1;
      while (find(l, key) != nullptr) ++key;
      HdlNode* n = static_cast<HdlNode*>(std::malloc(offsetof(HdlNode, data) + size_t(lInfoLen)));
      if (n == nullptr) return int16_t(sc_out_of_memory());
      n->key = key;
      n->len = lInfoLen;
      std::memcpy(n->data, pInfo, size_t(lInfoLen));
      n->next = l->head;
      l->head = n;
      *plProcHdl = key;
      return 0;
    }
  }
}

}  // namespace

VGK_API int16_t C_io_HdlLinkInfo(int16_t nOp, int32_t* plProcHdl, void* pInfo, int32_t lInfoLen) {
  return hdl_link(&g_dwg_handles, nOp, plProcHdl, pInfo, lInfoLen);
}

VGK_API int16_t C_io_AplHdlLinkInfo(int16_t nOp, int32_t* plProcHdl, void* pInfo, int32_t lInfoLen) {
  return hdl_link(&g_apl_handles, nOp, plProcHdl, pInfo, lInfoLen);
}
