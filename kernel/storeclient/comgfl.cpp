// Local client of general files: one C_com_gfl_* function per general-file
// entry, each calling the matching method of the general-file class PkGfl
// and turning the answer back into the caller's buffers and a store status.
//
// Globals: pIPkGfl (comitf.cpp).
//
// Order of every function: required pointers (99), the interface (60), the
// call (sc_call_status of a failed HRESULT: 60, or 56 for memory), then the
// method's status; out-arguments
// are written only on status 0 unless a function says otherwise.
#include <cstring>

#include "comclnt.h"
#include "pkitf.h"
#include "srvenv.h"
#include "storeclient_int.h"

namespace {

// Borrows the general-file interface from the cache behind C_com_AllocGflItf, which creates the
// object on first use. Callers must not Release the pointer, because the cache holds the only
// reference. On failure the result is null and *st says why; on success *st is 0.
IPkGfl* gfl(int32_t* st) {
  IPkGfl* itf = nullptr;
  *st = C_com_AllocGflItf(&itf);
  return *st ? nullptr : itf;
}

// The names of an answer written one after another, each with a zero byte.
int32_t pack_names(VARIANT* names, int32_t count, char* out) {
  // Accepts only an array of BSTRs. The VT_BYREF bit lies outside both tests, so a direct array
  // and one passed by reference both get through.
  if (!(names->vt & VT_ARRAY) || (names->vt & VT_TYPEMASK) != VT_BSTR) return VGSV_IOERR;
  // With VT_BYREF the variant holds the address of an array pointer, so it takes one more step to
  // reach the array, and that address may itself be null.
  SAFEARRAY* a = (names->vt & VT_BYREF) ? (names->pparray ? *names->pparray : nullptr) : names->parray;
  if (a == nullptr) return VGSV_IOERR;
  // These starting bounds describe an empty array, so if the bound calls write nothing the loop
  // runs zero times.
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(a, 1, &lo);
  SafeArrayGetUBound(a, 1, &hi);
  char* p = out;
  // Stops at count or at the end of the array, whichever comes first: bounds 0 to 2 with a count
  // of 5 pack three names. Indexing starts at lo because a SAFEARRAY need not begin at 0.
  for (int32_t i = 0; i < count && lo + i <= hi; ++i) {
    LONG idx = lo + i;
    BSTR b = nullptr;
    if (FAILED(SafeArrayGetElement(a, &idx, &b))) return VGSV_IOERR;
    CBaseStr s(b, 0);
    // SafeArrayGetElement returns a copy of the string that the caller owns, so each pass frees
    // its own.
    SysFreeString(b);
    const char* t = s.Ptr();
    // A null text becomes an empty name that still takes its one zero byte, so later names keep
    // their place in the sequence.
    size_t n = t ? std::strlen(t) : 0;
    if (n) std::memcpy(p, t, n);
    p[n] = 0;
    // "AB" and "C" are laid out as A, B, 0, C, 0: p moves on by 3 and then by 2. No extra zero
    // byte marks the end of the list, so a reader needs the count to know where to stop.
    p += n + 1;
  }
  return 0;
}

// Calls a method that takes the host and one or two texts and answers
// only its status: sc_call_status of a failed call, else that status.
using GflText1 = HRESULT (IPkGfl::*)(BSTR, BSTR, int16_t*);
using GflText2 = HRESULT (IPkGfl::*)(BSTR, BSTR, BSTR, int16_t*);

// The type of the member pointer picks the overload: a method with one text after the host lands
// here, one with two lands in the next. Neither checks its text pointers, so the exported
// functions do that first.
int32_t status_call(GflText1 method, const char* pbyHostName, const char* a) {
  int32_t st;
  // Left unset on purpose, as gfl assigns it on success and on failure.
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  // The wrappers are named locals so that the BSTRs they lend out stay valid until the method has
  // returned.
  CHostNameStr host(pbyHostName);
  CBaseStr t(a, 0);
  int16_t status = 0;
  // The HRESULT must be judged before status. After a failed call status may still hold its
  // initial 0, which would read as success.
  if (const int32_t call = sc_call_status((itf->*method)(host.bstr(), t.bstr(), &status))) return call;
  // sc_server_status passes a status through unchanged except VGSV_NOMEM, for which it also raises
  // the out-of-memory message and notes the machine fault.
  return sc_server_status(status);
}

// The texts go to the method in the order given, which for the two rename functions is old name
// first, then new.
int32_t status_call(GflText2 method, const char* pbyHostName, const char* a, const char* b) {
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr t(a, 0), u(b, 0);
  int16_t status = 0;
  if (const int32_t call = sc_call_status((itf->*method)(host.bstr(), t.bstr(), u.bstr(), &status))) return call;
  return sc_server_status(status);
}

void copy_bstr_whole(BSTR b, char* dst) {
  CBaseStr s(b, 1);
  const char* t = s.Ptr();
  // strcpy needs a real source, so a null text is copied as an empty string.
  std::strcpy(dst, t ? t : "");
}

}  // namespace

VGK_API int32_t C_com_gfl_open(const char* pbyHostName, const char* pszFilePath, int32_t lAccMode, int32_t* plIoHdl) {
  if (!pbyHostName || !pszFilePath || !plIoHdl) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr path(pszFilePath, 0);
  int32_t h = -1;
  int16_t status = 0;
  // The mode is narrowed to the 16 bits the method takes, so bits above the low 16 do not reach
  // it.
  if (const int32_t call = sc_call_status(itf->Open(host.bstr(), path.bstr(), int16_t(lAccMode), &h, &status)))
    return call;
  // The handle goes through a local, so after a failure the caller's variable keeps its former
  // value instead of the -1 set above.
  if (status == 0) *plIoHdl = h;
  return sc_server_status(status);
}

// The bytes arrive in a VARIANT and are copied out. A full read returns 0 and a short one returns
// vgsv_make_count of the bytes delivered: 40 bytes for a request of 100 set *plRsltLen to 40 and
// return vgsv_make_count(40). A nonzero result is therefore not necessarily an error.
VGK_API int32_t C_com_gfl_read(int32_t lIoHdl, void* pbyReadBuf, int32_t lReqLen, int32_t* plRsltLen) {
  if (!pbyReadBuf || !plRsltLen) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  VARIANT data;
  // An initialised variant can be cleared even if the method never fills it.
  VariantInit(&data);
  int32_t got = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Read(lIoHdl, lReqLen, &data, &got, &status))) return call;
  // On a server status the buffer and *plRsltLen are left as they were; only the variant has to be
  // released.
  if (status != 0) {
    VariantClear(&data);
    return sc_server_status(status);
  }
  if (got < 0) got = 0;
  // The caller asked for lReqLen bytes, so the count may not exceed that: an answer of 120 to a
  // request of 100 is cut to 100 before the copy.
  if (got > lReqLen) got = lReqLen;
  SAFEARRAY* a = vgsc::variant_array(&data);
  // A count of 0 without an array is accepted as an empty read, since copy_from_array returns 0
  // for a null array. Only a positive count makes the array compulsory.
  if (got > 0 && a == nullptr) {  // a count without the bytes it counts
    VariantClear(&data);
    *plRsltLen = 0;
    return VGSV_IOERR;
  }
  *plRsltLen = got = vgsc::copy_from_array(a, pbyReadBuf, got);
  VariantClear(&data);
  // got is now what copy_from_array really copied, which is less than the server's count when the
  // array is shorter: a count of 50 with 30 bytes in the array is reported as 30.
  return got < lReqLen ? vgsv_make_count(got) : 0;
}

VGK_API int32_t C_com_gfl_write(int32_t lIoHdl, const void* pbyWrteBuf, int32_t lReqLen, int32_t* plRsltLen) {
  if (!pbyWrteBuf || !plRsltLen) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  VARIANT data;
  // Copies the caller's bytes into a new byte array owned by data. If that fails, data has been
  // initialised but holds no array, so the early return has nothing to clear.
  st = vgsc::make_byte_variant(&data, pbyWrteBuf, lReqLen);
  if (st) return st;
  int32_t put = 0;
  int16_t status = 0;
  // The HRESULT is kept in a variable so that the array is released once, before any of the
  // returns below.
  HRESULT hr = itf->Write(lIoHdl, lReqLen, data, &put, &status);
  VariantClear(&data);
  if (FAILED(hr)) return sc_call_status(hr);
  if (status != 0) return status;
  *plRsltLen = put;
  if (put < 0) return VGSV_REJECTED;
  // Follows the convention of C_com_gfl_read: 30 bytes written of 100 return vgsv_make_count(30),
  // and a complete write returns 0.
  return put < lReqLen ? vgsv_make_count(put) : 0;
}

// plNewPos is handed straight to the method, without a local between, so whatever the method
// stores there reaches the caller even when the status is not 0.
VGK_API int32_t C_com_gfl_seek(int32_t lIoHdl, int32_t lOrgin, int32_t lOffset, int32_t* plNewPos) {
  if (!plNewPos) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Seek(lIoHdl, lOrgin, lOffset, plNewPos, &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_close(int32_t lIoHdl) {
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Close(lIoHdl, &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_rename(const char* pbyHostName, const char* pszOldFilePath, const char* pszNewFilePath) {
  if (!pbyHostName || !pszOldFilePath || !pszNewFilePath) return VGSV_REJECTED;
  return status_call(&IPkGfl::Rename, pbyHostName, pszOldFilePath, pszNewFilePath);
}

VGK_API int32_t C_com_gfl_delete(const char* pbyHostName, const char* pszFilePath) {
  if (!pbyHostName || !pszFilePath) return VGSV_REJECTED;
  return status_call(&IPkGfl::Delete, pbyHostName, pszFilePath);
}

// plArrayTime is input or output depending on lOp: with 2 its six values are sent to the server,
// with 1 they are filled from the answer. For other values of lOp the array is neither read nor
// written.
VGK_API int32_t C_com_gfl_time(const char* pbyHostName, const char* pszFilePath, int32_t lOp, int32_t* plArrayTime) {
  if (!pbyHostName || !pszFilePath || !plArrayTime) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr p(pszFilePath, 0);
  VARIANT in, out;
  // in stays VT_EMPTY unless lOp is 2. Both variants need this start because both are passed to
  // VariantClear later, whether or not they were filled.
  VariantInit(&in);
  VariantInit(&out);
  if (lOp == 2) {
    int16_t t[6];
    // The values travel as a VT_I2 array, so the caller's 32-bit numbers are reduced to 16 bits
    // before it is built.
    for (int i = 0; i < 6; ++i) t[i] = lo16(plArrayTime[i]);
    if (const int32_t made = vgsc::make_vector_variant(&in, VT_I2, t, 6)) return made;
  }
  int16_t status = 0;
  HRESULT hr = itf->Time(host.bstr(), p.bstr(), int16_t(lOp), in, &out, &status);
  // in is released before the HRESULT is examined, so the failure return does not leak the array.
  VariantClear(&in);
  if (FAILED(hr)) return sc_call_status(hr);
  if (lOp == 1 && status == 0 && out.vt == (VT_ARRAY | VT_I2) && out.parray) {
    LONG lo = 0, hi = -1;
    SafeArrayGetLBound(out.parray, 1, &lo);
    SafeArrayGetUBound(out.parray, 1, &hi);
    // Reads from the array's own lower bound and takes six values at most: bounds 1 to 6 fill
    // plArrayTime[0] to [5]. A shorter array leaves the remaining entries unchanged.
    for (LONG i = 0; i < 6 && lo + i <= hi; ++i) {
      LONG idx = lo + i;
      int16_t v = 0;
      SafeArrayGetElement(out.parray, &idx, &v);
      plArrayTime[i] = v;
    }
  }
  VariantClear(&out);
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_gtname(const char* pbyHostName, const char* pszDir, const char* pszTemplate,
                                 char* pszFileName) {
  if (!pbyHostName || !pszDir || !pszTemplate || !pszFileName) return VGSV_REJECTED;
  // Emptied before the interface is fetched, so any failure from here on leaves an empty string
  // rather than old text.
  pszFileName[0] = 0;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), t(pszTemplate, 0);
  BSTR name = nullptr;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Gtname(host.bstr(), d.bstr(), t.bstr(), &name, &status))) return call;
  if (status == 0) copy_bstr_whole(name, pszFileName);
  // The returned BSTR belongs to the caller. SysFreeString accepts null, so this line needs no
  // test for a method that returned no name.
  SysFreeString(name);
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_ckdir(const char* pbyHostName, const char* pszDir) {
  if (!pbyHostName || !pszDir) return VGSV_REJECTED;
  return status_call(&IPkGfl::Ckdir, pbyHostName, pszDir);
}

// Lists names into pszBuf in the layout of pack_names, one after another with a zero byte behind
// each. The caller walks the buffer with *plGetCnt, which is set to 0 first so that a failed call
// reports no names.
VGK_API int32_t C_com_gfl_sbdir(const char* pbyHostName, const char* pszDir, int32_t lDirNameMaxLen,
                                uint32_t dwBgnLine, uint32_t dwEndLine, int32_t* plGetCnt, char* pszBuf) {
  if (!pbyHostName || !pszDir || !plGetCnt || !pszBuf) return VGSV_REJECTED;
  *plGetCnt = 0;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0);
  VARIANT names;
  VariantInit(&names);
  int32_t count = 0;
  int16_t status = 0;
  // The unsigned line numbers are passed as signed with the same bits, so 0xFFFFFFFF reaches the
  // method as -1.
  if (const int32_t call = sc_call_status(itf->Sbdir(host.bstr(), d.bstr(), lDirNameMaxLen, int32_t(dwBgnLine),
                                                     int32_t(dwEndLine), &count, &names, &status)))
    return call;
  if (status == 0) {
    *plGetCnt = count;
    // A count of 0 skips the packing, so an empty answer needs no array and pszBuf stays
    // untouched. If the answer is not an array of strings, pack_names replaces the status with
    // VGSV_IOERR.
    if (count > 0) status = int16_t(pack_names(&names, count, pszBuf));
  }
  VariantClear(&names);
  return sc_server_status(status);
}

// Unlike C_com_gfl_gtname, this does not empty the output first: pszGetName keeps its old content
// unless the status is 0.
VGK_API int32_t C_com_gfl_namefind(const char* pbyHostName, const char* pszDir, const char* pszWild, int32_t lPos,
                                   char* pszGetName) {
  if (!pbyHostName || !pszDir || !pszWild || !pszGetName) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), w(pszWild, 0);
  BSTR name = nullptr;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Namefind(host.bstr(), d.bstr(), w.bstr(), lPos, &name, &status)))
    return call;
  if (status == 0) copy_bstr_whole(name, pszGetName);
  SysFreeString(name);
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_getsize(const char* pbyHostName, const char* pszFilePath, int32_t* plSize) {
  if (!pbyHostName || !pszFilePath || !plSize) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr p(pszFilePath, 0);
  int32_t size = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Getsize(host.bstr(), p.bstr(), &size, &status))) return call;
  if (status == 0) *plSize = size;
  return sc_server_status(status);
}

// The operation and the three values to set are passed on unchecked. The three results are
// collected in locals and stored together, so the caller never sees a partly updated set.
VGK_API int32_t C_com_gfl_filemode(const char* pbyHostName, const char* pszFilePath, int32_t lOp, int32_t lSetOwnID,
                                   int32_t lSetGrpID, int32_t lSetFileMode, int32_t* plGetOwnID, int32_t* plGetGrpID,
                                   int32_t* plGetFileMode) {
  if (!pbyHostName || !pszFilePath || !plGetOwnID || !plGetGrpID || !plGetFileMode) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr p(pszFilePath, 0);
  int32_t o = 0, g = 0, m = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(
          itf->Filemode(host.bstr(), p.bstr(), lOp, lSetOwnID, lSetGrpID, lSetFileMode, &o, &g, &m, &status)))
    return call;
  if (status == 0) {
    *plGetOwnID = o;
    *plGetGrpID = g;
    *plGetFileMode = m;
  }
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_devcheck(const char* pbyHostName, TAG_VGSV_DEVCHK* pDevChk) {
  if (!pbyHostName || !pDevChk) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  // pDevChk serves both ways: drvpath names what to check and must be filled in by the caller,
  // while the four result fields are written only on status 0.
  CBaseStr p(pDevChk->drvpath, 0);
  int32_t t = 0, s = 0, f = 0, fr = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Devcheck(host.bstr(), p.bstr(), &t, &s, &f, &fr, &status))) return call;
  if (status == 0) {
    pDevChk->devtyp = t;
    pDevChk->devsts = s;
    pDevChk->fmttyp = f;
    pDevChk->frespc = fr;
  }
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_access(const char* pbyHostName, const char* pszFilePath, int32_t lAccFlags) {
  if (!pbyHostName || !pszFilePath) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr p(pszFilePath, 0);
  int16_t status = 0;
  // Only the low 16 bits of the flags are sent: 0x10001 arrives as 1.
  if (const int32_t call = sc_call_status(itf->Access(host.bstr(), p.bstr(), int16_t(lAccFlags), &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_gettmpdir(const char* pbyHostName, int32_t lDirLen, char* pszTmpDir, int32_t* plFreeBytes) {
  if (!pbyHostName || !pszTmpDir || !plFreeBytes) return VGSV_REJECTED;
  // Both outputs are reset before the first step that can fail, so a failure after the pointer
  // check leaves an empty directory and 0 free bytes.
  pszTmpDir[0] = 0;
  *plFreeBytes = 0;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  BSTR dir = nullptr;
  int32_t free_bytes = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Gettmpdir(host.bstr(), lDirLen, &dir, &free_bytes, &status)))
    return call;
  if (status == 0) {
    copy_bstr_whole(dir, pszTmpDir);
    *plFreeBytes = free_bytes;
  }
  SysFreeString(dir);
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_mkdir(const char* pbyHostName, const char* pszDir) {
  if (!pbyHostName || !pszDir) return VGSV_REJECTED;
  return status_call(&IPkGfl::Mkdir, pbyHostName, pszDir);
}

// Works as C_com_gfl_sbdir does, with a name pattern as an additional argument to the method; the
// buffer layout, the count and the cast of the line numbers are the same.
VGK_API int32_t C_com_gfl_sbdirw(const char* pbyHostName, const char* pszDir, const char* pszWild,
                                 int32_t lDirNameMaxLen, uint32_t lBgnLine, uint32_t lEndLine, int32_t* plGetCnt,
                                 char* pbyBuf) {
  if (!pbyHostName || !pszDir || !pszWild || !plGetCnt || !pbyBuf) return VGSV_REJECTED;
  *plGetCnt = 0;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), w(pszWild, 0);
  VARIANT names;
  VariantInit(&names);
  int32_t count = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Sbdirw(host.bstr(), d.bstr(), w.bstr(), lDirNameMaxLen,
                                                      int32_t(lBgnLine), int32_t(lEndLine), &count, &names, &status)))
    return call;
  if (status == 0) {
    *plGetCnt = count;
    // As in C_com_gfl_sbdir, the packing result takes the place of the status, so a malformed list
    // is reported although the server answered 0.
    if (count > 0) status = int16_t(pack_names(&names, count, pbyBuf));
  }
  VariantClear(&names);
  return sc_server_status(status);
}

// *plFreeBytes becomes 0 when the server answers with a nonzero status. If the interface or the
// call itself fails, the function returns earlier and the value stays as it was.
VGK_API int32_t C_com_gfl_dspace(const char* pbyHostName, const char* pszDir, int32_t* plFreeBytes) {
  if (!pbyHostName || !pszDir || !plFreeBytes) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0);
  int32_t free_bytes = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Dspace(host.bstr(), d.bstr(), &free_bytes, &status))) return call;
  *plFreeBytes = status == 0 ? free_bytes : 0;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_sharebuf_create(const char* pbyHostName, const char* pszDir, const char* pszShrName,
                                          int32_t lIniSize, int16_t nOption, int16_t* pnShrHdl, int16_t* pnRslt) {
  if (!pbyHostName || !pszDir || !pszShrName || !pnShrHdl || !pnRslt) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszShrName, 0);
  int16_t status = 0;
  // A negative initial size is sent as 1, so -5 becomes 1, while 0 goes through as 0. The handle
  // and the result code are written by the method directly into the caller's variables, whatever
  // the status.
  if (const int32_t call = sc_call_status(itf->SharebufCreate(
          host.bstr(), d.bstr(), n.bstr(), lIniSize < 0 ? 1 : lIniSize, nOption, pnShrHdl, pnRslt, &status)))
    return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_sharebuf_occupy(int16_t nShrHdl, int16_t nOption, int16_t nLockAct, int16_t nWaitSec,
                                          TAG_VGSV_SLCKI* psLckInfo) {
  if (!psLckInfo) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  int16_t same_mac = 0, same_mdl = 0;
  VARIANT when;
  VariantInit(&when);
  uint32_t ip = 0;
  BSTR holder = nullptr;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->SharebufOccupy(nShrHdl, nOption, nLockAct, nWaitSec, &same_mac,
                                                              &same_mdl, &when, &ip, &holder, &status)))
    return call;
  // VGSV_BUSY also fills the lock information, so a caller that did not get the lock can still
  // read the details the server returned. With other nonzero statuses psLckInfo is not touched.
  if (status == 0 || status == VGSV_BUSY) {
    psLckInfo->nIsLckSameMac = same_mac;
    psLckInfo->nIsLckSameMdl = same_mdl;
    // Cleared first because the time array may be absent or have fewer than six entries; entries
    // not supplied then read as 0.
    std::memset(psLckInfo->nLckTime, 0, sizeof psLckInfo->nLckTime);
    if ((when.vt & VT_ARRAY) && (when.vt & VT_TYPEMASK) == VT_I2 && when.parray) {
      LONG lo = 0, hi = -1;
      SafeArrayGetLBound(when.parray, 1, &lo);
      SafeArrayGetUBound(when.parray, 1, &hi);
      for (LONG i = 0; i < 6 && lo + i <= hi; ++i) {
        LONG idx = lo + i;
        // The element is written straight into nLckTime[i], which works only while that field has
        // the 16-bit size of a VT_I2.
        SafeArrayGetElement(when.parray, &idx, &psLckInfo->nLckTime[i]);
      }
    }
    psLckInfo->dwLckIpAddr = ip;
    // The copy is limited to the size of the field, so an overlong host name cannot run past it.
    vgsc::bstr_to_text(holder, psLckInfo->szLckHostName, sizeof psLckInfo->szLckHostName);
  }
  // Reached for every status once the call itself succeeded, so the time array and the host name
  // are released even when neither was used.
  VariantClear(&when);
  SysFreeString(holder);
  return sc_server_status(status);
}

// Unlike C_com_gfl_read, a short read returns 0 here, so the caller must compare *plGetBytes with
// lReqBytes. The method writes its count directly to *plGetBytes, which on success is replaced by
// the number of bytes really copied.
VGK_API int32_t C_com_gfl_sharebuf_read(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, void* pReadBuf,
                                        int32_t* plGetBytes) {
  if (!pReadBuf || !plGetBytes) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  VARIANT data;
  VariantInit(&data);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->SharebufRead(nShrHdl, lStartPos, lReqBytes, &data, plGetBytes, &status)))
    return call;
  if (status == 0) {
    SAFEARRAY* a = vgsc::variant_array(&data);
    // An array is required even when the count is 0, which is stricter than C_com_gfl_read.
    if (a == nullptr) {
      status = VGSV_IOERR;
    } else {
      // Holds the server's count to what was asked for: with lReqBytes at 100, an answer of 130
      // becomes 100 and -1 becomes 0.
      int32_t want = *plGetBytes < 0 ? 0 : (*plGetBytes > lReqBytes ? lReqBytes : *plGetBytes);
      *plGetBytes = vgsc::copy_from_array(a, pReadBuf, want);
    }
  }
  VariantClear(&data);
  return sc_server_status(status);
}

// A short write is not turned into a count status as in C_com_gfl_write: the return is 0, and
// *plPutBytes alone shows how much was taken.
VGK_API int32_t C_com_gfl_sharebuf_write(int16_t nShrHdl, int32_t lStartPos, int32_t lReqBytes, const void* pWriteBuf,
                                         int32_t* plPutBytes) {
  if (!pWriteBuf || !plPutBytes) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  VARIANT data;
  st = vgsc::make_byte_variant(&data, pWriteBuf, lReqBytes);
  if (st) return st;
  int32_t put = 0;
  int16_t status = 0;
  HRESULT hr = itf->SharebufWrite(nShrHdl, lStartPos, lReqBytes, data, &put, &status);
  // Must come before the HRESULT test, or a failed call would leak the byte array.
  VariantClear(&data);
  if (FAILED(hr)) return sc_call_status(hr);
  if (status == 0) *plPutBytes = put;
  return sc_server_status(status);
}

// The share handle alone selects the buffer, so there is no host text to convert and no pointer to
// check.
VGK_API int32_t C_com_gfl_sharebuf_liberate(int16_t nShrHdl) {
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->SharebufLiberate(nShrHdl, &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_sharebuf_destroy(int16_t nShrHdl, int16_t nDelOp) {
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->SharebufDestroy(nShrHdl, nDelOp, &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_gfl_rmdir(const char* pbyHostName, const char* pszDir) {
  if (!pbyHostName || !pszDir) return VGSV_REJECTED;
  return status_call(&IPkGfl::Rmdir, pbyHostName, pszDir);
}

VGK_API int32_t C_com_gfl_dirrename(const char* pbyHostName, const char* pszOldDir, const char* pszNewDir) {
  if (!pbyHostName || !pszOldDir || !pszNewDir) return VGSV_REJECTED;
  return status_call(&IPkGfl::Dirrename, pbyHostName, pszOldDir, pszNewDir);
}

VGK_API int32_t C_com_gfl_fileattr(const char* pszHostName, const char* pszDir, const char* pszFName, int32_t nOption,
                                   int32_t lMask, int32_t lSetAttr, int32_t* plGetAttr) {
  // Asked before the arguments are checked, so a server version below PKLIO_VERSION_LOCK yields
  // VGSV_NOTOFFERED even for null pointers. A version of 0 is treated as memory that ran out.
  if (const int32_t st = sc_lock_calls_status()) return st;
  if (!pszHostName || !pszDir || !pszFName || !plGetAttr) return VGSV_REJECTED;
  // Values other than 1 and 2 are refused here, which also means the cast to 16 bits below cannot
  // change the option.
  if (nOption != 1 && nOption != 2) return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pszHostName);
  CBaseStr d(pszDir, 0), f(pszFName, 0);
  int32_t attr = 0;
  int16_t status = 0;
  HRESULT hr = itf->Fileattr(host.bstr(), d.bstr(), f.bstr(), int16_t(nOption), lMask, lSetAttr, &attr, &status);
  // These two codes must be caught before sc_call_status, which would report them as
  // VGSV_NOSERVER. A server that lacks the method is thus told apart from one that cannot be
  // reached.
  if (hr == E_NOTIMPL || hr == E_NOINTERFACE) return VGSV_NOTOFFERED;
  if (FAILED(hr)) return sc_call_status(hr);
  if (status == 0) *plGetAttr = attr;
  return sc_server_status(status);
}

// The version check comes first, as in C_com_gfl_fileattr. The six outputs go directly to the
// method, so the caller should use them only when the return is 0.
VGK_API int32_t C_com_gfl_dspace2(const char* pbyHostName, const char* pszDir, uint32_t* pdwLoAvail,
                                  uint32_t* pdwHiAvail, uint32_t* pdwLoTotal, uint32_t* pdwHiTotal,
                                  uint32_t* pdwLoTFree, uint32_t* pdwHiTFree) {
  if (const int32_t st = sc_lock_calls_status()) return st;
  if (!pbyHostName || !pszDir || !pdwLoAvail || !pdwHiAvail || !pdwLoTotal || !pdwHiTotal || !pdwLoTFree ||
      !pdwHiTFree)
    return VGSV_REJECTED;
  int32_t st;
  IPkGfl* itf = gfl(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Dspace2(host.bstr(), d.bstr(), pdwLoAvail, pdwHiAvail, pdwLoTotal,
                                                       pdwHiTotal, pdwLoTFree, pdwHiTFree, &status)))
    return call;
  return sc_server_status(status);
}
