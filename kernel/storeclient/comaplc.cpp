// Local client of application data: the seven record calls of the
// application-data class PkAplC and, on top of them, record streams
// (open, read, write, seek, close) that hold one whole record, decoded, in
// a work medium (memory, or a mapped work file for records above 64 KiB).
// Calls that name the drawing being written in the kernel's write session
// are redirected to that session's temporary file.
//
// Globals: pIPkAplC (comitf.cpp); V4DWGF (read on every call; nApNumCnt and
// nErrSts written by the stream close); the stream handle list
// (C_io_AplHdlLinkInfo).
//
// Invariants:
//  1. Only the close of a stream writes to the drawing; a failed close inside
//     a write session abandons the session's temporary file (at once when
//     that stream wrote into it, else at the close of the next stream that
//     writes into it). A stream that read changes neither the session's
//     count of records written nor its temporary file.
//  2. A work medium never moves its position outside 0 .. its size.
//  3. Decoding is bounded by the stored length and the medium's size.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "comclnt.h"
#include "pkitf.h"
#include "aplarea.h"
#include "srvfile.h"
#include "srvstr.h"
#include "storeclient_int.h"
#include "sysfile.h"
#include "zct.h"

namespace {

constexpr int32_t kMemLimit = 65536;

struct AplMedium {
  int16_t medium;  // 0 none, 1 memory, 2 mapped work file
  uint8_t* ptr;
  int32_t curpos;
  int32_t maxsiz;
  int32_t fhdl;
  char tmpwork[513];
};

struct APL08_B {
  char dir[256];
  char fname[81];
  int32_t apid;
  int16_t ckind;
};

struct TAG_APL1TBL {
  int16_t ident;
  int32_t usetm;
  int16_t acmod;   // 1 read, 2 write, 3 append
  int16_t filtyp;  // 2
  int16_t ckind;
  int32_t apid;
  int32_t aplen;
  int32_t ex_aplen;
  char hname[32];
  APL08_B param;
  AplMedium in;
  AplMedium out;
};

struct TAG_APLIOHDL_LINK {
  int32_t lFileHandle;
  char szHostName[281];
  TAG_APL1TBL sInfo1;
};

IPkAplC* aplc(int32_t* st) {
  IPkAplC* itf = nullptr;
  *st = C_com_AllocAplCItf(&itf);
  return *st ? nullptr : itf;
}

bool session_open() { return V4DWGF.bgn_flg == 1 && V4DWGF.end_flg == 0; }

// Directory and name after the session redirect; true when redirected.
bool redirect(const char* host, const char*& dir, const char*& name) {
  if (session_open() && C_dwg_comp_opnprm_clr2(host, dir, name) == 1) {
    dir = V4DWGF.szWrkDir;
    name = V4DWGF.szWrkFName;
    return true;
  }
  return false;
}

AplMedium& medium_of(int which, TAG_APL1TBL* t) { return which == 1 ? t->in : t->out; }

void delete_session_file() {
  char path[1024];
  if (S_utl_str_makefpath(path, sizeof path, V4DWGF.szWrkDir, V4DWGF.szWrkFName) != 0) return;
  (void)C_com_gfl_delete(V4DWGF.szHostName, path);
}

}  // namespace

VGK_API int32_t C_dwg_aplwrk_clse(int which, void* aplctbl);

namespace {

// Releases both media of a stream's table; called on the way out of an open
// or a close, where a fault being unwound is the one to report.
void release_media(TAG_APL1TBL* t) noexcept {
  try {
    C_dwg_aplwrk_clse(1, t);
    C_dwg_aplwrk_clse(2, t);
  } catch (...) {
  }
}

}  // namespace

// ---- Work media ----------------------------------------------------------------------------
VGK_API int32_t C_dwg_getwrkfname(const char* pszDir, const char* pszReqfmt, char* pszWrkFname) {
  return S_utl_getwrkfname(pszDir, pszReqfmt, pszWrkFname);
}

VGK_API int32_t C_dwg_aplwrk_open(int which, int32_t, int32_t reqlen, void* aplctbl) {
  AplMedium& m = medium_of(which, static_cast<TAG_APL1TBL*>(aplctbl));
  std::memset(&m, 0, sizeof m);
  if (reqlen < 0) return VGSV_BADARG;
  if (reqlen <= kMemLimit) {
    m.ptr = static_cast<uint8_t*>(std::calloc(size_t(reqlen) + 1, 1));
    if (m.ptr) {
      m.medium = 1;
      m.maxsiz = reqlen;
      return 0;
    }
  }
  char dir[256], name[300];
  S_srv_get_tmpdir(dir);
  errno = 0;
  int32_t st = C_dwg_getwrkfname(dir, "vgsv????.cmp", name);
  if (st) {
    // Kept for the caller's words: no fault of the record it was to hold.
    // VGSV_NOTFOUND: every name in use (the last error, if any, a name taken meanwhile).
    const int e = errno;
    SYS_workfile_failed(dir, st == VGSV_NOTFOUND && (e == 0 || e == EEXIST) ? EEXIST : e != 0 ? e : EIO);
    return st;
  }
  // (The pattern's names fit: the folder and the name were joined once to make the file.)
  if (S_utl_str_makefpath(m.tmpwork, sizeof m.tmpwork, dir, name) != 0) return VGSV_BADNAME;
  void* start = nullptr;
  int32_t hdl = 0;
  errno = 0;
  if (S_srv_mapbgnbypath(0x2, reqlen, m.tmpwork, &start, &hdl) != 0 || start == nullptr) {
    const int e = errno;
    S_srv_remove(m.tmpwork);
    m.tmpwork[0] = 0;
    // A mapping that ran out of memory is no fault of the work file.
    if (e == ENOMEM) return sc_out_of_memory();
    SYS_workfile_failed(dir, e != 0 ? e : ENOSPC);
    return VGSV_NOMEM;
  }
  m.medium = 2;
  m.ptr = static_cast<uint8_t*>(start);
  m.fhdl = hdl;
  m.maxsiz = reqlen;
  return 0;
}

VGK_API int32_t C_dwg_aplwrk_read(int which, int32_t reqlen, void* aplctbl, void* rbuf, int32_t* rsltlen) {
  AplMedium& m = medium_of(which, static_cast<TAG_APL1TBL*>(aplctbl));
  int32_t n = m.maxsiz - m.curpos;
  if (reqlen < n) n = reqlen;
  if (n < 0 || m.ptr == nullptr) n = 0;
  if (n) std::memcpy(rbuf, m.ptr + m.curpos, size_t(n));
  m.curpos += n;
  if (rsltlen) *rsltlen = n;
  return 0;
}

VGK_API int32_t C_dwg_aplwrk_wrte(int which, int32_t reqlen, void* aplctbl, const void* wbuf, int32_t* rsltlen) {
  AplMedium& m = medium_of(which, static_cast<TAG_APL1TBL*>(aplctbl));
  int32_t n = m.maxsiz - m.curpos;
  if (reqlen < n) n = reqlen;
  if (n < 0 || m.ptr == nullptr) n = 0;
  if (n) std::memcpy(m.ptr + m.curpos, wbuf, size_t(n));
  m.curpos += n;
  if (rsltlen) *rsltlen = n;
  return 0;
}

VGK_API int32_t C_dwg_aplwrk_seek(int which, int32_t func, int32_t reqpos, void* aplctbl, int32_t* rsltpos) {
  AplMedium& m = medium_of(which, static_cast<TAG_APL1TBL*>(aplctbl));
  int64_t pos = func == 0 ? int64_t(reqpos) : int64_t(m.curpos) + reqpos;
  if (pos < 0) pos = 0;
  if (pos > m.maxsiz) pos = m.maxsiz;
  m.curpos = int32_t(pos);
  if (rsltpos) *rsltpos = m.curpos;
  return 0;
}

VGK_API int32_t C_dwg_aplwrk_clse(int which, void* aplctbl) {
  AplMedium& held = medium_of(which, static_cast<TAG_APL1TBL*>(aplctbl));
  // Forgotten before it is released: a release that throws (the work file's
  // path allocated) never leaves a medium to release twice.
  const AplMedium m = held;
  std::memset(&held, 0, sizeof held);
  if (m.medium == 1) {
    std::free(m.ptr);
  } else if (m.medium == 2) {
    S_srv_mapendbypath(m.ptr, m.maxsiz, m.fhdl);
    S_srv_remove(m.tmpwork);
  }
  return 0;
}

// ---- Record calls ----------------------------------------------------------------------------
VGK_API int32_t C_com_apl_c_getnum(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t* plApNum) {
  if (plApNum == nullptr) return VGSV_REJECTED;
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int32_t count = 0;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Getnum(host.bstr(), d.bstr(), n.bstr(), &count, &status))) return call;
  *plApNum = count;
  return sc_server_status(status);
}

VGK_API int32_t C_com_apl_c_getlen(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t* plApSize) {
  if (plApSize == nullptr) return VGSV_REJECTED;
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Getlen(host.bstr(), d.bstr(), n.bstr(), lApID, plApSize, &status)))
    return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_apl_c_getida(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t* plArrayApData) {
  if (plArrayApData == nullptr) return VGSV_REJECTED;
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t count = 0;
  vgsc::OwnedVariant owned;
  VARIANT& list = owned.v;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Getida(host.bstr(), d.bstr(), n.bstr(), &count, &list, &status)))
    return call;
  if (count > 16) count = 16;
  if (count > 0 && (list.vt & VT_ARRAY) && (list.vt & VT_TYPEMASK) == VT_I4 && list.parray)
    vgsc::copy_from_array(list.parray, plArrayApData, int32_t(count) * 8);
  return sc_server_status(status);
}

VGK_API int32_t C_com_apl_c_getadt(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lOffset, int32_t lReqLen, void* pBuf, int32_t* plRsltLen) {
  if (pBuf == nullptr || plRsltLen == nullptr || lReqLen < 0) return VGSV_REJECTED;
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  vgsc::OwnedVariant owned;
  VARIANT& buf = owned.v;
  int32_t got = 0;
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Getadt(host.bstr(), d.bstr(), n.bstr(), lApID, lOffset, lReqLen, &buf, &got, &status)))
    return call;
  if (status == 0) {
    SAFEARRAY* a = vgsc::variant_array(&buf);
    if (got > lReqLen) got = lReqLen;
    if (got < 0) got = 0;
    if (a == nullptr) status = VGSV_IOERR;
    else got = vgsc::copy_from_array(a, pBuf, got);
    *plRsltLen = got;
  } else {
    *plRsltLen = got;
  }
  return sc_server_status(status);
}

VGK_API int32_t C_com_apl_c_putadt(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lPutMode, const void* pBuf, int32_t lPutLen) {
  if (lPutLen < 0 || (pBuf == nullptr && lPutLen > 0)) return VGSV_REJECTED;
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t reserved = -1;
  if (session_open() && V4DWGF.nMaxApNum != -1) {
    if (lPutMode == 1) return VGSV_REJECTED;
    lPutMode = 10;
    reserved = V4DWGF.nMaxApNum;
  }
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  vgsc::OwnedVariant data;
  st = vgsc::make_byte_variant(&data.v, pBuf, lPutLen);
  if (st) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  HRESULT hr = itf->Putadt(host.bstr(), d.bstr(), n.bstr(), reserved, lApID, lPutMode, lPutLen, data.v, &status);
  return FAILED(hr) ? sc_call_status(hr) : int32_t(status);
}

VGK_API int32_t C_com_apl_c_deladt(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   int32_t lApID) {
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Deladt(host.bstr(), d.bstr(), n.bstr(), lApID, &status))) return call;
  return sc_server_status(status);
}

VGK_API int32_t C_com_apl_c_getcmi(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   TAG_VGSV_GETCMI* pCmprsInfo) {
  if (pCmprsInfo == nullptr) return VGSV_REJECTED;
  std::memset(pCmprsInfo, 0, sizeof *pCmprsInfo);
  redirect(pbyHostName, pszDir, pszDwgName);
  int32_t st;
  IPkAplC* itf = aplc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int32_t orgl = 0, cmpl = 0, ctyp = 0;
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Getcmi(host.bstr(), d.bstr(), n.bstr(), lApID, &orgl, &cmpl, &ctyp, &status)))
    return call;
  if (status == 0) {
    pCmprsInfo->orgl = orgl;
    pCmprsInfo->cmpl = cmpl;
    pCmprsInfo->ctyp = ctyp;
  }
  // Not memory: the store answers VGSV_NOMEM for a record that lies past
  // the end of the drawing or cannot be read whole (a drawing cut short).
  return status;
}

// ---- Streams -------------------------------------------------------------------------------
namespace {

// Loads the existing record into the input medium (reading or appending a
// compressed record, or reading a plain one).
int32_t load_record(const char* host, const char* dir, const char* name, int32_t apid, int32_t mode, int32_t kind,
                    const TAG_VGSV_GETCMI& cmi, TAG_APL1TBL* t) {
  if (kind != 0) {
    if (cmi.cmpl < 0) return VGSV_IOERR;
    uint8_t* stored = static_cast<uint8_t*>(std::malloc(size_t(cmi.cmpl) + 1));
    if (stored == nullptr) return sc_out_of_memory();
    int32_t got = 0;
    int32_t st = C_com_apl_c_getadt(host, dir, name, apid, 0, cmi.cmpl, stored, &got);
    if (st == 0 && got < cmi.cmpl) st = VGSV_IOERR;
    if (st) {
      std::free(stored);
      return st;
    }
    uint32_t made = 0;
    if (t->in.maxsiz > 0) made = S_srv_zct_decode(stored, uint32_t(cmi.cmpl), t->in.ptr, t->in.maxsiz);
    if (made > 0) {
      t->in.curpos = mode == 1 ? 0 : int32_t(made);
    } else {
      int32_t type = 0, len = 0;
      S_srv_zct_query_info(stored, uint32_t(cmi.cmpl), &type, &len);
      if (type != 0) {
        std::free(stored);
        return VGSV_IOERR;
      }
      int32_t n = cmi.orgl < cmi.cmpl ? cmi.orgl : cmi.cmpl;
      if (n > t->in.maxsiz) n = t->in.maxsiz;
      if (n > 0) std::memcpy(t->in.ptr, stored, size_t(n));
      t->in.curpos = mode == 1 ? 0 : n;
    }
    std::free(stored);
    return 0;
  }
  if (t->in.maxsiz <= 0) return 0;
  int32_t got = 0;
  int32_t st = C_com_apl_c_getadt(host, dir, name, apid, 0, t->in.maxsiz, t->in.ptr, &got);
  if (st) return st;
  return got < t->in.maxsiz ? VGSV_IOERR : 0;
}

}  // namespace

VGK_API int32_t C_com_apl_c_opnapd(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lApID,
                                   int32_t lMode, int32_t lCmprsKind, int32_t lApLen, int32_t* plhAp) {
  if (plhAp == nullptr) return VGSV_REJECTED;
  if (lMode < 1 || lMode > 3 || lApLen < 0) return VGSV_BADARG;
  *plhAp = 0;
  const char* dir = pszDir;
  const char* name = pszDwgName;
  bool redirected = redirect(pbyHostName, dir, name);
  if (redirected && V4DWGF.nMaxApNum != -1 && V4DWGF.nApNumCnt >= V4DWGF.nMaxApNum) return VGSV_NOCOMPRESS;

  TAG_APL1TBL* t = static_cast<TAG_APL1TBL*>(std::calloc(1, sizeof(TAG_APL1TBL)));
  if (t == nullptr) return sc_out_of_memory();
  // The table and its media are released on every way out, an exception's
  // too, but the one that hands the media to the stream's link.
  struct Opening {
    TAG_APL1TBL* t;
    bool linked = false;
    ~Opening() {
      if (!linked) release_media(t);
      std::free(t);
    }
  } opening{t};
  int32_t st = 0;
  TAG_VGSV_GETCMI cmi{};
  if (lMode == 1 || lMode == 3) {
    st = C_com_apl_c_getcmi(pbyHostName, dir, name, lApID, &cmi);
    if (st == 0 && lMode == 1) lCmprsKind = cmi.ctyp;
    if (st == VGSV_NOTINTABLE && lMode == 3) {
      lMode = 2;
      st = 0;
      cmi = TAG_VGSV_GETCMI{};
    }
  }
  int64_t in_size = 0, out_size = 0;
  if (st == 0) {
    if (lMode == 1) {
      in_size = cmi.orgl;
    } else if (lMode == 2) {
      in_size = lApLen;
      if (lCmprsKind != 0) out_size = S_srv_zct_query_encodedmaxlen(uint32_t(lApLen));
    } else if (lCmprsKind != 0) {
      in_size = int64_t(lApLen) + cmi.orgl;
      out_size = in_size > 0x7FFFFFFF ? 0 : S_srv_zct_query_encodedmaxlen(uint32_t(in_size));
    } else {
      in_size = lApLen;
    }
    if (in_size < 0 || in_size > 0x7FFFFFFF || out_size < 0 || out_size > 0x7FFFFFFF) st = VGSV_NOMEM;
  }
  if (st == 0 && in_size > 0) st = C_dwg_aplwrk_open(1, int32_t(lMode), int32_t(in_size), t);
  if (st == 0 && (lMode == 1 || (lMode == 3 && lCmprsKind != 0)))
    st = load_record(pbyHostName, dir, name, lApID, lMode, lCmprsKind, cmi, t);
  if (st == 0 && out_size > 0) st = C_dwg_aplwrk_open(2, int32_t(lMode), int32_t(out_size), t);
  if (st == 0) {
    t->acmod = int16_t(lMode);
    t->filtyp = 2;
    t->ckind = int16_t(lCmprsKind);
    t->apid = lApID;
    t->aplen = lApLen;
    t->ex_aplen = lMode == 3 ? cmi.orgl : 0;
    sc_copy_text(t->param.dir, dir, sizeof t->param.dir);
    sc_copy_text(t->param.fname, name, sizeof t->param.fname);
    t->param.apid = lApID;
    t->param.ckind = int16_t(lCmprsKind);
    TAG_APLIOHDL_LINK* link = static_cast<TAG_APLIOHDL_LINK*>(std::calloc(1, sizeof(TAG_APLIOHDL_LINK)));
    if (link == nullptr) {
      st = sc_out_of_memory();
    } else {
      link->sInfo1 = *t;
      int32_t key = 0;
      st = C_io_AplHdlLinkInfo(5, &key, link, int32_t(sizeof *link));
      std::free(link);
      if (st == 0) *plhAp = key;
      opening.linked = st == 0;
    }
  }
  if (st != 0) {
    *plhAp = 0;
    if (redirected && lMode == 2) {
      delete_session_file();
      if (st == VGSV_NOTFOUND && V4DWGF.nErrSts != 0) st = VGSV_IOERR;
    }
  }
  return st;
}

namespace {

int32_t get_stream(int32_t phdl, TAG_APLIOHDL_LINK* link) {
  return C_io_AplHdlLinkInfo(1, &phdl, link, int32_t(sizeof *link));
}

void put_stream(int32_t phdl, TAG_APLIOHDL_LINK* link) {
  (void)C_io_AplHdlLinkInfo(2, &phdl, link, int32_t(sizeof *link));
}

}  // namespace

VGK_API int32_t C_com_apl_c_redapd(int32_t phdl, void* buf, int32_t ilen, int32_t* olen) {
  if (olen == nullptr || (buf == nullptr && ilen > 0)) return VGSV_REJECTED;
  TAG_APLIOHDL_LINK link;
  int32_t st = get_stream(phdl, &link);
  if (st) return st;
  if (link.sInfo1.acmod != 1) return VGSV_BADARG;
  C_dwg_aplwrk_read(1, ilen, &link.sInfo1, buf, olen);
  put_stream(phdl, &link);
  return 0;
}

VGK_API int32_t C_com_apl_c_wrtapd(int32_t phdl, const void* buf, int32_t ilen) {
  if (buf == nullptr && ilen > 0) return VGSV_REJECTED;
  TAG_APLIOHDL_LINK link;
  int32_t st = get_stream(phdl, &link);
  if (st) return st;
  if (link.sInfo1.acmod == 1) return VGSV_BADARG;
  int32_t n = 0;
  C_dwg_aplwrk_wrte(1, ilen, &link.sInfo1, buf, &n);
  put_stream(phdl, &link);
  return 0;
}

VGK_API int32_t C_com_apl_c_sekapd(int32_t phdl, int32_t func, int32_t ipos, int32_t* opos) {
  if (opos == nullptr) return VGSV_REJECTED;
  *opos = 0;
  TAG_APLIOHDL_LINK link;
  int32_t st = get_stream(phdl, &link);
  if (st) return st;
  C_dwg_aplwrk_seek(1, func, ipos, &link.sInfo1, opos);
  put_stream(phdl, &link);
  return 0;
}

VGK_API int32_t C_com_apl_c_clsapd(int32_t phdl, int32_t* olen) {
  if (olen == nullptr) return VGSV_REJECTED;
  TAG_APLIOHDL_LINK link;
  int32_t st = get_stream(phdl, &link);
  if (st) return st;
  // The stream is forgotten in the step that closes it, and its media are
  // released on every way out (a write that throws too).
  (void)C_io_AplHdlLinkInfo(3, &phdl, nullptr, 0);
  struct Media {
    TAG_APL1TBL* t;
    ~Media() { release_media(t); }
  } media{&link.sInfo1};
  *olen = 0;
  TAG_APL1TBL& t = link.sInfo1;
  const char* host = "";
  if (t.acmod == 1) {
    st = 0;
  } else if (t.ckind == 0) {
    st = C_com_apl_c_putadt(host, t.param.dir, t.param.fname, t.apid, t.acmod == 2 ? 0 : 1, t.in.ptr, t.aplen);
    if (st == 0) *olen = t.aplen;
  } else {
    uint32_t enc = 0;
    if (t.out.ptr != nullptr && t.in.ptr != nullptr) enc = S_srv_zct_encode(t.in.ptr, t.out.ptr, uint32_t(t.in.maxsiz));
    if (enc == 0 || int64_t(enc) > t.out.maxsiz) {
      st = VGSV_IOERR;
    } else {
      st = C_com_apl_c_putadt(host, t.param.dir, t.param.fname, t.apid, 0, t.out.ptr, int32_t(enc));
      if (st == 0) *olen = int32_t(enc);
    }
  }
  if (session_open()) {
    // Only a stream that wrote (write or append) stored anything: a stream
    // that read a record of the session's own drawing back uses no slot of
    // it, and never abandons the drawing being written. The count is the
    // number of records written, the one the session's end compares with
    // the records announced at its start.
    const bool wrote = t.acmod != 1;
    const bool into_session = wrote && S_srv_stricmp(t.param.dir, V4DWGF.szWrkDir) == 0 &&
                              S_srv_stricmp(t.param.fname, V4DWGF.szWrkFName) == 0;
    if (st != 0) {
      V4DWGF.nErrSts = 3;
    } else if (wrote && V4DWGF.nMaxApNum != -1) {
      ++V4DWGF.nApNumCnt;
    }
    if (V4DWGF.nErrSts != 0 && into_session) {
      delete_session_file();
      V4DWGF.nErrSts = 0;
    }
  }
  return st;
}
