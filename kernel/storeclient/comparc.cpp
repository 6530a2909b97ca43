// The local client of the parts catalog: the C_com_par_c_* functions, each
// calling one method of IPkParC and converting the caller's parts_def_id
// and parts_def_inf records to and from the method's column arrays (three
// VT_ARRAY|VT_I4 columns and five two-dimensional VT_ARRAY|VT_UI1 columns
// of one row per entry). Fixed-width keys cross as BSTRs of their bytes.
//
// Keeps nothing but the cached interface pointer (comitf.cpp).
#include <cstddef>
#include <cstring>

#include "comclnt.h"
#include "pkitf.h"
#include "storeclient_int.h"
#include "vgsvstat.h"

namespace {

// Largest number of records C_com_par_c_gaddinf takes in one call; 11 are refused with VGSV_BADARG
// before the interface is even fetched.
constexpr uint32_t kBatch = 10;

// Gives null exactly when *st is nonzero or no pointer was delivered, and callers then return *st
// at once. The pointer is the cached one, so callers do not release it.
IPkParC* parc(int32_t* st) {
  IPkParC* itf = nullptr;
  *st = C_com_AllocParCItf(&itf);
  return *st ? nullptr : itf;
}

// A BSTR holding n bytes (zeros when src is null).
BSTR byte_bstr(const void* src, UINT n) { return SysAllocStringByteLen(static_cast<const char*>(src), n); }

// The eight answer columns of a search.
struct Columns {
  // The order is fixed: flag, subcnt, level, dwg_id, id, ext, desc, reserve. take_answer,
  // C_com_par_c_gaddinf and the method arguments all rely on the same indexes.
  VARIANT v[8];
  Columns() {
    // VariantClear in the destructor needs initialised variants, also when a function returns
    // before any column is filled.
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~Columns() {
    // Frees whatever arrays the columns hold on each way out of a function, so the callers need no
    // cleanup of their own for them.
    for (VARIANT& x : v) VariantClear(&x);
  }
};

// Returns a pointer straight into the array, valid while the variant lives, or null if the type is
// not exactly an array of VT_I4 or has fewer than n elements.
const int32_t* ints(const VARIANT& v, uint32_t n) {
  if (v.vt != (VT_ARRAY | VT_I4) || !v.parray || v.parray->rgsabound[0].cElements < n) return nullptr;
  return static_cast<const int32_t*>(v.parray->pvData);
}
const uint8_t* rows(const VARIANT& v, uint32_t n, uint32_t width) {
  if (v.vt != (VT_ARRAY | VT_UI1) || !v.parray) return nullptr;
  uint64_t elements = 1;
  // The elements of all dimensions are multiplied, so the shape does not matter: 3 rows of 40
  // bytes need 120 elements, whether as 3 by 40 or as one run of 120. The product is kept in 64
  // bits so that large bounds do not wrap.
  for (USHORT d = 0; d < v.parray->cDims; ++d) elements *= v.parray->rgsabound[d].cElements;
  return elements >= uint64_t(n) * width ? static_cast<const uint8_t*>(v.parray->pvData) : nullptr;
}

// Copies the answer of a search into the caller's records.
void take_answer(const Columns& c, int32_t count, parts_def_inf* out) {
  // The loop below runs to the count the method reported, so out must have room for that many
  // records.
  if (count <= 0 || !out) return;
  const uint32_t n = uint32_t(count);
  const int32_t *flag = ints(c.v[0], n), *subcnt = ints(c.v[1], n), *level = ints(c.v[2], n);
  const uint8_t *dwg = rows(c.v[3], n, 40), *id = rows(c.v[4], n, 16), *ext = rows(c.v[5], n, 4),
                *desc = rows(c.v[6], n, 256), *reserve = rows(c.v[7], n, 12);
  for (uint32_t i = 0; i < n; ++i) {
    parts_def_inf& e = out[i];
    // A column that came back missing, too short or of the wrong type is null here, and its field
    // keeps the value the caller had in it.
    if (flag) e.flag = flag[i];
    if (subcnt) e.subcnt = subcnt[i];
    if (level) e.level = level[i];
    // Rows lie one after another in the raw data, so row 2 of this column starts at byte 80.
    if (dwg) std::memcpy(e.dwg_id, dwg + 40 * i, 40);
    if (id) std::memcpy(e.id, id + 16 * i, 16);
    if (ext) std::memcpy(e.ext, ext + 4 * i, 4);
    if (desc) std::memcpy(e.desc, desc + 256 * i, 256);
    if (reserve) std::memcpy(e.reserve, reserve + 12 * i, 12);
  }
}

// A two-dimensional byte column of n rows of `width` bytes, from the field
// at `offset` of each record.
bool byte_column(VARIANT* v, const parts_def_inf* in, uint32_t n, size_t offset, ULONG width) {
  // One bound counts the records, the other the bytes of a row. The data is written directly to
  // pvData, row after row, as take_answer reads it; SafeArrayPutElement would order the bytes by
  // the array's own dimension rule instead.
  SAFEARRAYBOUND b[2] = {{n, 0}, {width, 0}};
  SAFEARRAY* a = SafeArrayCreate(VT_UI1, 2, b);
  // On failure the variant stays empty, so the destructor of Columns has nothing to release for
  // it.
  if (!a) return false;
  for (uint32_t i = 0; i < n; ++i)
    std::memcpy(static_cast<uint8_t*>(a->pvData) + size_t(i) * width,
                reinterpret_cast<const uint8_t*>(&in[i]) + offset, width);
  // From here the variant owns the array, and VariantClear will destroy it.
  v->vt = VT_ARRAY | VT_UI1;
  v->parray = a;
  return true;
}

// The member pointer picks the field, so one function serves flag, subcnt and level.
bool int_column(VARIANT* v, const parts_def_inf* in, uint32_t n, int32_t parts_def_inf::*field) {
  SAFEARRAY* a = SafeArrayCreateVector(VT_I4, 0, n);
  if (!a) return false;
  for (uint32_t i = 0; i < n; ++i) static_cast<int32_t*>(a->pvData)[i] = in[i].*field;
  v->vt = VT_ARRAY | VT_I4;
  v->parray = a;
  return true;
}

// The method's results array into the caller's n results; false when none
// came back.
bool take_results(VARIANT* r, uint32_t n, int32_t* out) {
  if (r->vt != (VT_ARRAY | VT_I4) || !r->parray) return false;
  const uint32_t have = r->parray->rgsabound[0].cElements;
  // Copies the smaller of n and the number returned: 5 asked and 3 returned sets out[0] to out[2]
  // and leaves the rest. A null out is allowed and still counts as success.
  for (uint32_t i = 0; i < n && i < have && out; ++i) out[i] = static_cast<const int32_t*>(r->parray->pvData)[i];
  return true;
}

}  // namespace

VGK_API int32_t C_com_par_c_gqrypcnt(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                     uint32_t* pdwCount) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0);
  uint32_t count = 0;
  int16_t status = 0;
  // A failed call returns before *pdwCount is written. Once the call went through, the count is
  // delivered even if the method's own status reports an error.
  if (const int32_t call = sc_call_status(itf->Gqrypcnt(host.bstr(), lib.bstr(), dir.bstr(), &count, &status)))
    return call;
  if (pdwCount) *pdwCount = count;
  return sc_server_status(status);
}

// Searches by the 16-byte id and 4-byte ext of pQryId. byFill and the range dwBgnNum to dwEndNum
// go to the method unchanged.
VGK_API int32_t C_com_par_c_gfndpid(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    uint32_t dwBgnNum, uint32_t dwEndNum, uint8_t byFill, const parts_def_id* pQryId,
                                    int32_t* plCount, parts_def_inf* pFindInf) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0);
  // The length is given in bytes, so a key with zero bytes inside crosses at its full 16 bytes
  // instead of ending at the first zero.
  BSTR id = byte_bstr(pQryId ? pQryId->id : nullptr, 16);
  BSTR ext = byte_bstr(pQryId ? pQryId->ext : nullptr, 4);
  Columns c;
  int32_t count = 0;
  int16_t status = 0;
  const HRESULT hr = itf->Gfndpid(host.bstr(), lib.bstr(), dir.bstr(), dwBgnNum, dwEndNum, byFill, id, ext, &count,
                                  &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4], &c.v[5], &c.v[6], &c.v[7], &status);
  // The keys are no longer needed once the call returns; freeing them before the result is tested
  // covers the failing path too.
  SysFreeString(id);
  SysFreeString(ext);
  if (FAILED(hr)) return sc_call_status(hr);
  // The count and records are passed on before the status is judged, so a caller may find data
  // together with a nonzero return.
  if (plCount) *plCount = count;
  take_answer(c, count, pFindInf);
  return sc_server_status(status);
}

VGK_API int32_t C_com_par_c_gfnddesc(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                     uint32_t dwBgnNum, uint32_t dwEndNum, uint32_t dwBgnCol, uint32_t dwColNum,
                                     int32_t lType, uint8_t byFill, const uint8_t* pbyQryDesc, int32_t* plCount,
                                     parts_def_inf* pFindInf) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0);
  // Exactly 256 bytes are read from pbyQryDesc unless it is null, so a shorter text must be padded
  // by the caller.
  BSTR desc = byte_bstr(pbyQryDesc, 256);
  if (!desc) return sc_out_of_memory();
  Columns c;
  int32_t count = 0;
  int16_t status = 0;
  const HRESULT hr = itf->Gfnddesc(host.bstr(), lib.bstr(), dir.bstr(), dwBgnNum, dwEndNum, dwBgnCol, dwColNum, lType,
                                   byFill, desc, &count, &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4], &c.v[5],
                                   &c.v[6], &c.v[7], &status);
  SysFreeString(desc);
  if (FAILED(hr)) return sc_call_status(hr);
  if (plCount) *plCount = count;
  take_answer(c, count, pFindInf);
  return sc_server_status(status);
}

VGK_API int32_t C_com_par_c_gaddinf(const char* pbyHostName, const char* pszLibName, const char* pszDir, int32_t lMode,
                                    uint32_t dwCount, const parts_def_inf* pAddInf, int32_t* plRslt) {
  // The count is checked before pAddInf is read; the array must hold dwCount records.
  if (dwCount < 1 || dwCount > kBatch) return VGSV_BADARG;
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0);
  Columns c;
  // The chain stops at the first column that cannot be allocated, and the columns already built
  // are freed by the destructor of c.
  const bool made = int_column(&c.v[0], pAddInf, dwCount, &parts_def_inf::flag) &&
                    int_column(&c.v[1], pAddInf, dwCount, &parts_def_inf::subcnt) &&
                    int_column(&c.v[2], pAddInf, dwCount, &parts_def_inf::level) &&
                    byte_column(&c.v[3], pAddInf, dwCount, offsetof(parts_def_inf, dwg_id), 40) &&
                    byte_column(&c.v[4], pAddInf, dwCount, offsetof(parts_def_inf, id), 16) &&
                    byte_column(&c.v[5], pAddInf, dwCount, offsetof(parts_def_inf, ext), 4) &&
                    byte_column(&c.v[6], pAddInf, dwCount, offsetof(parts_def_inf, desc), 256) &&
                    byte_column(&c.v[7], pAddInf, dwCount, offsetof(parts_def_inf, reserve), 12);
  if (!made) return sc_out_of_memory();
  VARIANT results;
  VariantInit(&results);
  int16_t status = 0;
  // The columns are passed by value but stay owned by c, which frees them when this function
  // returns.
  const HRESULT hr = itf->Gaddinf(host.bstr(), lib.bstr(), dir.bstr(), lMode, dwCount, c.v[0], c.v[1], c.v[2], c.v[3],
                                  c.v[4], c.v[5], c.v[6], c.v[7], &results, &status);
  if (FAILED(hr)) {
    VariantClear(&results);
    return sc_call_status(hr);
  }
  (void)take_results(&results, dwCount, plRslt);
  VariantClear(&results);
  // A missing results array is tolerated here and plRslt simply keeps its old content;
  // C_com_par_c_gdelpid treats the same case as a rejection.
  return sc_server_status(status);
}

VGK_API int32_t C_com_par_c_gdelpid(const char* pbyHostName, const char* pszLibName, const char* pszDir, int32_t lMode,
                                    uint32_t dwCount, const parts_def_id* pDelId, int32_t* plRslt) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0);
  VARIANT ids, exts, results;
  VariantInit(&ids);
  VariantInit(&exts);
  VariantInit(&results);
  // With a count of 0 both key variants stay empty and pDelId is not read, yet the method is still
  // called.
  if (dwCount > 0) {
    SAFEARRAY* ai = SafeArrayCreateVector(VT_BSTR, 0, dwCount);
    SAFEARRAY* ae = SafeArrayCreateVector(VT_BSTR, 0, dwCount);
    bool ok = ai && ae;
    // The loop ends at the first string that cannot be allocated; later elements remain null.
    for (uint32_t i = 0; ok && i < dwCount; ++i) {
      // The strings are stored directly in the arrays, which thereby own them. SafeArrayPutElement
      // would store copies and leave the originals to be freed separately.
      BSTR* pi = static_cast<BSTR*>(ai->pvData) + i;
      BSTR* pe = static_cast<BSTR*>(ae->pvData) + i;
      *pi = byte_bstr(pDelId[i].id, 16);
      *pe = byte_bstr(pDelId[i].ext, 4);
      ok = *pi && *pe;
    }
    if (!ok) {
      // Destroying an array of VT_BSTR also frees the strings already placed in it.
      SafeArrayDestroy(ai);
      SafeArrayDestroy(ae);
      return sc_out_of_memory();
    }
    // The variants take the arrays over once both are complete, so from here VariantClear is what
    // releases them.
    ids.vt = exts.vt = VT_ARRAY | VT_BSTR;
    ids.parray = ai;
    exts.parray = ae;
  }
  int16_t status = 0;
  const HRESULT hr =
      itf->Gdelpid(host.bstr(), lib.bstr(), dir.bstr(), lMode, dwCount, ids, exts, &results, &status);
  VariantClear(&ids);
  VariantClear(&exts);
  if (FAILED(hr)) {
    VariantClear(&results);
    return sc_call_status(hr);
  }
  // Even with dwCount 0 the method must return a results array, or the call counts as rejected.
  const bool have = take_results(&results, dwCount, plRslt);
  VariantClear(&results);
  // When results came back, the method's status is returned unchanged, without sc_server_status,
  // unlike the other functions here.
  return have ? int32_t(status) : int32_t(VGSV_REJECTED);
}

// Passes the old and the new drawing name to the method and hands back the count it reports.
VGK_API int32_t C_com_par_c_grepdwg(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    const char* pszPnfnOld, const char* pszPnfnNew, uint32_t* pdwCount) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0), oldn(pszPnfnOld, 0), newn(pszPnfnNew, 0);
  uint32_t count = 0;
  int16_t status = 0;
  // A nonzero value means the call itself failed; *pdwCount then keeps its old value.
  if (const int32_t call =
          sc_call_status(itf->Grepdwg(host.bstr(), lib.bstr(), dir.bstr(), oldn.bstr(), newn.bstr(), &count, &status)))
    return call;
  if (pdwCount) *pdwCount = count;
  return sc_server_status(status);
}

// Works like C_com_par_c_grepdwg, but with a single drawing name.
VGK_API int32_t C_com_par_c_gdeldwg(const char* pbyHostName, const char* pszLibName, const char* pszDir,
                                    const char* pszPnfn, uint32_t* pdwCount) {
  int32_t st;
  IPkParC* itf = parc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr lib(pszLibName, 0), dir(pszDir, 0), name(pszPnfn, 0);
  uint32_t count = 0;
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Gdeldwg(host.bstr(), lib.bstr(), dir.bstr(), name.bstr(), &count, &status)))
    return call;
  if (pdwCount) *pdwCount = count;
  return sc_server_status(status);
}
