// Local client of drawing files: the C_com_dwg_c_* functions, each calling
// one method of the drawing class PkDwgC (or answering for the local store),
// with the client handles of open drawings and of version-4 and version-5
// lists.
//
// Globals: pIPkDwgC (comitf.cpp); V4DWGF (read by open and close, filled by
// an open for writing inside a write session); the client handle list
// (C_io_HdlLinkInfo).
//
// Invariants:
//  1. A client handle names one server handle; it is removed at its close,
//     except the first close of the drawing written inside a write session
//     (the session's own drawing), which the session's end closes again
//     and commits. Handles of other drawings never outlive their close.
//  2. A read or write that moves n bytes where more were asked returns
//     100 + n (100 when nothing moved).
#include <cstring>
#include <string>
#include <type_traits>

#include "comclnt.h"
#include "pkitf.h"
#include "srvenv.h"
#include "storeclient_int.h"

namespace {

// A BSTR the server handed out, freed whichever way the caller ends (the
// conversions after the call can run out of memory).
struct OutBstr {
  // Stays null until a call fills it, so a path that leaves before or without an answer has
  // nothing to free.
  BSTR b = nullptr;
  // SysFreeString ignores a null pointer, so no test is needed here. Holding the string in this
  // type also means the early returns of the caller need no free of their own.
  ~OutBstr() { SysFreeString(b); }
};

// Hands back the interface, or null with the reason in *st, so a caller tests the pointer and
// returns st as it stands. The functions below use the pointer without releasing it.
IPkDwgC* dwgc(int32_t* st) {
  IPkDwgC* itf = nullptr;
  *st = C_com_AllocDwgCItf(&itf);
  return *st ? nullptr : itf;
}

// The four sort-key arrays of a host record (empty VARIANTs without keys).
struct SortKeys {
  // Goes to the server beside the arrays even when it is 0; the four VARIANTs are then still empty
  // and the count says that there are no keys.
  int32_t num = 0;
  VARIANT type, dir, bgn, end;
  // The VARIANTs must be initialised before anything else, because make can stop after the first
  // or second array and the destructor clears the four of them regardless.
  SortKeys() {
    VariantInit(&type);
    VariantInit(&dir);
    VariantInit(&bgn);
    VariantInit(&end);
  }
  ~SortKeys() {
    VariantClear(&type);
    VariantClear(&dir);
    VariantClear(&bgn);
    VariantClear(&end);
  }
  // An array that cannot be made or filled is no memory (56).
  static int32_t fill(VARIANT* v, const int16_t* src, int32_t n) {
    return vgsc::make_vector_variant(v, VT_I2, src, n) ? sc_out_of_memory() : 0;
  }
  // Brings the record's key count into 0 to 10 and builds four arrays of that same length. A count
  // of 12 gives 10 keys, and -3 gives none and returns 0 with the arrays left empty. The first
  // array that fails ends the chain, and its status is the result.
  int32_t make(const CLNTKEEPTBL_2& rec) {
    num = rec.nSortKeyNum < 0 ? 0 : (rec.nSortKeyNum > 10 ? 10 : rec.nSortKeyNum);
    if (num < 1) return 0;
    int32_t st = fill(&type, rec.nSortKeyType, num);
    if (!st) st = fill(&dir, rec.nSortKeyDir, num);
    if (!st) st = fill(&bgn, rec.nSortBgnPos, num);
    if (!st) st = fill(&end, rec.nSortEndPos, num);
    return st;
  }
};

// Without a kept record the version bits in rec are not used; 0x7FFF, with the low fifteen bits
// set, goes to the server instead.
int32_t ver_bits(const CLNTKEEPTBL_2& rec, bool kept) { return kept ? rec.nDwgVerBits : 0x7FFF; }

// The kept record of a host: 0 and whether one is kept, or the look-up status.
int32_t kept_record(const char* host, CLNTKEEPTBL_2* rec, bool* kept) {
  // Filled by the host look-up and then used as the key of the keep-table query, so the two calls
  // must stay in this order.
  int32_t num = 0;
  int32_t st = sc_host_record(host, rec, &num);
  if (st) return st;
  // Only the result of the query counts: the probe's contents are dropped, and the caller works
  // with the record that sc_host_record filled. A host that is not kept is no error; it sets *kept
  // to false and still returns 0.
  CLNTKEEPTBL_2 probe;
  *kept = C_io_ClntKeepInfo(1, num, &probe, int32_t(sizeof probe)) == 0;
  return 0;
}

// One optional field of the access record: the bit of op that selects it, its offset in the
// caller's structure and its length in bytes. Its place in the packet is off less
// PKDRMACC_WIRE_OFFSET, so one row serves both directions.
struct DrmField {
  uint16_t bit;
  uint16_t off;
  uint16_t len;
};
// Walked once to pack the request and once to unpack the answer. The lengths are the byte counts
// copied by memcpy, so a row must match both the structure member and the packet's layout.
constexpr DrmField kDrmFields[] = {
    {PKDRMACC_MTEXT, offsetof(TAG_VGSV_DRMACC, mtext), 100}, {PKDRMACC_STS1, offsetof(TAG_VGSV_DRMACC, sts1), 4},
    {PKDRMACC_STS2, offsetof(TAG_VGSV_DRMACC, sts2), 8},     {PKDRMACC_STS3, offsetof(TAG_VGSV_DRMACC, sts3), 16},
    {PKDRMACC_CDATE, offsetof(TAG_VGSV_DRMACC, cdate), 8},   {PKDRMACC_CTIME, offsetof(TAG_VGSV_DRMACC, ctime), 4},
    {PKDRMACC_CURID, offsetof(TAG_VGSV_DRMACC, curid), 8},   {PKDRMACC_UDATE, offsetof(TAG_VGSV_DRMACC, udate), 8},
    {PKDRMACC_UTIME, offsetof(TAG_VGSV_DRMACC, utime), 4},   {PKDRMACC_UURID, offsetof(TAG_VGSV_DRMACC, uurid), 8},
    {PKDRMACC_PASWD, offsetof(TAG_VGSV_DRMACC, paswd), 8},
};

// An array that cannot be made or filled is no memory (56).
int32_t make_i4_variant(VARIANT* v, const int32_t* src, int32_t n) {
  return vgsc::make_vector_variant(v, VT_I4, src, n) ? sc_out_of_memory() : 0;
}

// The four date arrays of a list request, held together so that an early return clears those
// already made. Their order is fixed by list_start: updated after, updated before, created after,
// created before, and the list calls pass v[0] to v[3] in that order.
struct Dates {
  VARIANT v[4];
  Dates() {
    for (VARIANT& x : v) VariantInit(&x);
  }
  ~Dates() {
    for (VARIANT& x : v) VariantClear(&x);
  }
  // Reads five integers from each pointer, so each source must have at least five elements. It
  // stops at the first array that cannot be made.
  int32_t make(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d) {
    int32_t st = make_i4_variant(&v[0], a, 5);
    if (!st) st = make_i4_variant(&v[1], b, 5);
    if (!st) st = make_i4_variant(&v[2], c, 5);
    if (!st) st = make_i4_variant(&v[3], d, 5);
    return st;
  }
};

// Text of a fixed-width field (at most n bytes, zero-terminated here).
std::string field_text(const char* f, size_t n) { return std::string(f, strnlen(f, n)); }

}  // namespace

// Shows the pattern of the simple calls here: get the interface, convert the texts, make the call,
// then judge two results in turn. The HRESULT says whether the call went through; the 16-bit
// status is the server's own answer and is looked at only after that.
VGK_API int32_t C_com_dwg_c_delete(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lOp) {
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  // A nonzero call status ends the function here, because the server's status has no meaning when
  // the call itself failed.
  if (const int32_t call = sc_call_status(itf->Delete(host.bstr(), d.bstr(), n.bstr(), lOp, &status))) return call;
  return sc_server_status(status);
}

// Reads or sets a drawing's attributes according to lOp. pPasswd serves both as input and, for lOp
// 1, as output; both pPasswd and pStatus may be null.
VGK_API int32_t C_com_dwg_c_attr(const char* pbyHostName, const char* pszDir, const char* pszDwgName, int32_t lOp,
                                 char* pPasswd, char* pStatus) {
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  // The password field need not be zero-terminated: at most eight bytes are read, and a null
  // pointer becomes an empty string.
  std::string pw = pPasswd ? field_text(pPasswd, 8) : std::string();
  CBaseStr p(pw.c_str(), 0);
  OutBstr pw_out, sts_out;
  int16_t status = 0;
  HRESULT hr = itf->Attr(host.bstr(), d.bstr(), n.bstr(), lOp, p.bstr(), &pw_out.b, &sts_out.b, &status);
  if (FAILED(hr)) return sc_call_status(hr);
  // The protected and password statuses still bring a status text, so the caller gets it along
  // with the nonzero result. With other statuses the caller's buffers stay as they were.
  if (status == 0 || status == VGSV_PROTECTED || status == VGSV_PASSWORD) {
    // The password is handed back only for lOp 1 with a clean status. The buffer must then have
    // room for nine bytes, one more than were read from it above.
    if (lOp == 1 && status == 0 && pPasswd) vgsc::bstr_to_text(pw_out.b, pPasswd, 9);
    if (pStatus) {
      // The text goes through a local buffer because pStatus receives exactly two bytes and no
      // terminator after them. An empty text sets both bytes to zero.
      char text[8] = {};
      vgsc::bstr_to_text(sts_out.b, text, sizeof text);
      pStatus[0] = text[0];
      pStatus[1] = text[0] ? text[1] : 0;
    }
  }
  return sc_server_status(status);
}

// Renames within one directory: pszDir applies to the old name and the new one alike. The password
// is passed as a whole zero-terminated string, not as the eight-byte field that the attribute call
// reads.
VGK_API int32_t C_com_dwg_c_rename(const char* pbyHostName, const char* pszDir, const char* pszOldDwgName,
                                   const char* pszNewDwgName, int32_t lOp, const char* pszPassWord) {
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), o(pszOldDwgName, 0), n(pszNewDwgName, 0), p(pszPassWord, 0);
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Rename(host.bstr(), d.bstr(), o.bstr(), n.bstr(), lOp, p.bstr(), &status)))
    return call;
  return sc_server_status(status);
}

// Opens a drawing on the server and returns a handle of this process for it. Three steps must
// succeed in order: the server's open, the entry in the handle list, and, for a write inside a
// session, the note in the session table. The caller's handle is 0 unless the first two succeeded.
VGK_API int32_t C_com_dwg_c_open(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                 int32_t lAccMode, const char* pStatus, int32_t lDupAction, int32_t lModelSize,
                                 int32_t* plProcHdl) {
  if (plProcHdl == nullptr) return VGSV_REJECTED;
  *plProcHdl = 0;
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  // A local copy of the session table: function code 1 reads it and code 2 further down stores it.
  // Changes made to this copy count only once it is stored.
  TAG_V4DWGF_2 session;
  C_ctl_io_dwg41f_tbl(1, &session);
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int32_t server = 0;
  int16_t status = 0;
  BSTR tmp_name = nullptr;
  HRESULT hr;
  // Mode 1 alone opens for writing; any other mode goes on to OpenRead unchanged, for the server
  // to judge. Only the write call can return a temporary name, so tmp_name stays null for a read.
  if (lAccMode == 1) {
    std::string sts = pStatus ? field_text(pStatus, 10) : std::string();
    CBaseStr s(sts.c_str(), 0);
    // The session's begin flag goes along with the request, so the server is told whether this
    // write belongs to a session.
    hr = itf->OpenWrite(host.bstr(), d.bstr(), n.bstr(), s.bstr(), session.bgn_flg, lDupAction, lModelSize, &server,
                        &tmp_name, &status);
  } else {
    hr = itf->OpenRead(host.bstr(), d.bstr(), n.bstr(), lAccMode, &server, &status);
  }
  if (FAILED(hr)) return sc_call_status(hr);
  if (status != 0) {
    SysFreeString(tmp_name);
    // A refused open for writing returns the server's status as it came, whereas one for reading
    // goes through sc_server_status. C_com_dwg_c_write also returns its status unchanged.
    return lAccMode == 1 ? status : sc_server_status(status);
  }
  // Ties the server's handle to its host. The caller never sees the server's handle, only the key
  // that the handle list gives to this entry.
  TAG_DWGIOHDL_LINK link{};
  link.lFileHandle = server;
  vgsc::host_text(pbyHostName, link.szHostName);
  int32_t key = 0;
  // The first argument selects the list operation. In this code 5 adds an entry and returns its
  // key, 1 reads an entry, 2 stores it back and 3 removes it.
  st = C_io_HdlLinkInfo(5, &key, &link, int32_t(sizeof link));
  if (st) {
    // No handle of this process names the store's: it is closed (a drawing
    // opened for writing left as it was), or it would stay open for good.
    int16_t closed = 0;
    (void)itf->Close(server, PK_CLOSE_CANCEL, &closed);
    SysFreeString(tmp_name);
    return st;
  }
  *plProcHdl = key;
  // Inside a write session the drawing is also noted in the session table. C_com_dwg_c_close later
  // compares nProcType 4 and lProcHdl with its own handle to recognise this drawing, so both must
  // be stored here together with the names.
  if (lAccMode == 1 && session.bgn_flg == 1) {
    sc_copy_text(session.szHostName, link.szHostName, sizeof session.szHostName);
    sc_copy_text(session.OpenParam.OS.dir, pszDir, sizeof session.OpenParam.OS.dir);
    sc_copy_text(session.OpenParam.OS.name, pszDwgName, sizeof session.OpenParam.OS.name);
    session.lProcHdl = key;
    sc_copy_text(session.szWrkDir, pszDir, sizeof session.szWrkDir);
    session.nProcType = 4;
    // The working name is the one the server chose for this write, so it must be copied before
    // tmp_name is freed below.
    vgsc::bstr_to_text(tmp_name, session.szWrkFName, sizeof session.szWrkFName);
    C_ctl_io_dwg41f_tbl(2, &session);
  }
  SysFreeString(tmp_name);
  return 0;
}

// The store's handle and interface behind a drawing handle of this process:
// 0, or the status.
static int32_t linked_drawing(int32_t lProcHdl, TAG_DWGIOHDL_LINK* link, IPkDwgC** itf) {
  // An unknown handle ends here with the list's status, before an interface is asked for. On
  // success both link and itf are filled; after a failure the caller must use neither.
  int32_t st = C_io_HdlLinkInfo(1, &lProcHdl, link, int32_t(sizeof *link));
  if (st) return st;
  *itf = dwgc(&st);
  return *itf ? 0 : st;
}

// Reads up to lReqLen bytes, by one of two routes that end in the same result. A full read returns
// 0. If 512 bytes are asked and 200 arrive, *plRsltLen is 200 and the result is 300. A request for
// 0 bytes that brings none is a full read.
VGK_API int32_t C_com_dwg_c_read(int32_t lProcHdl, void* pbyReadBuf, int32_t lReqLen, int32_t* plRsltLen) {
  if (pbyReadBuf == nullptr || plRsltLen == nullptr || lReqLen < 0) return VGSV_REJECTED;
  TAG_DWGIOHDL_LINK link;
  IPkDwgC* itf = nullptr;
  if (const int32_t st = linked_drawing(lProcHdl, &link, &itf)) return st;
  int32_t n = 0;
  int16_t status = 0;
  // A server that can place the bytes straight into the caller's buffer
  // saves the array and its copy; any other is read through Read.
  IPkDwgCDirect* direct = nullptr;
  // A server without the direct interface is no error; the code simply falls through to Read.
  // QueryInterface adds a reference, which is released straight after the one call, before its
  // results are judged, so that no return path keeps it.
  if (SUCCEEDED(itf->QueryInterface(IID_IPkDwgCDirect, reinterpret_cast<void**>(&direct))) && direct != nullptr) {
    const HRESULT hr = direct->ReadInto(link.lFileHandle, lReqLen, pbyReadBuf, &n, &status);
    direct->Release();
    if (FAILED(hr)) return sc_call_status(hr);
    if (status != 0) return sc_server_status(status);
    // The reported count is held between 0 and the request, so the caller is never told of more
    // bytes than it asked for: with 512 asked, -1 becomes 0 and 600 becomes 512.
    n = n < 0 ? 0 : (n > lReqLen ? lReqLen : n);
    *plRsltLen = n;
    return n < lReqLen ? vgsv_make_count(n) : 0;
  }
  // Must be initialised before the call, since it is cleared afterwards even when the server put
  // nothing in it.
  VARIANT data;
  VariantInit(&data);
  if (const int32_t call = sc_call_status(itf->Read(link.lFileHandle, lReqLen, &data, &n, &status))) return call;
  if (status != 0) {
    VariantClear(&data);
    return sc_server_status(status);
  }
  // Cut to the request before the copy, because the caller's buffer is only known to hold lReqLen
  // bytes.
  if (n > lReqLen) n = lReqLen;
  if (n > 0) {
    // A count without the bytes it counts is a failed read, never a short one.
    SAFEARRAY* a = vgsc::variant_array(&data);
    if (a == nullptr) {
      VariantClear(&data);
      *plRsltLen = 0;
      return VGSV_IOERR;
    }
    // From here on the count is what the copy reports, not what the server claimed, so the
    // short-read result below follows the bytes really moved.
    n = vgsc::copy_from_array(a, pbyReadBuf, n);
  }
  // A negative count, from the server or from the copy, is treated as nothing read.
  if (n < 0) n = 0;
  VariantClear(&data);
  *plRsltLen = n;
  return n < lReqLen ? vgsv_make_count(n) : 0;
}

// Sends the bytes as an array made from the caller's buffer. A short write is reported like a
// short read: 300 bytes taken out of 512 give 400.
VGK_API int32_t C_com_dwg_c_write(int32_t lProcHdl, const void* pWriteBuf, int32_t lReqLen, int32_t* plRsltLen) {
  if (pWriteBuf == nullptr || plRsltLen == nullptr || lReqLen < 0) return VGSV_REJECTED;
  TAG_DWGIOHDL_LINK link;
  IPkDwgC* itf = nullptr;
  if (const int32_t st = linked_drawing(lProcHdl, &link, &itf)) return st;
  VARIANT data;
  if (const int32_t st = vgsc::make_byte_variant(&data, pWriteBuf, lReqLen)) return st;
  int32_t n = 0;
  int16_t status = 0;
  HRESULT hr = itf->Write(link.lFileHandle, lReqLen, data, &n, &status);
  // The array belongs to this side whatever the server answers, so it is cleared before either
  // result is tested.
  VariantClear(&data);
  if (FAILED(hr)) return sc_call_status(hr);
  if (status != 0) return status;
  *plRsltLen = n;
  return n < lReqLen ? vgsv_make_count(n < 0 ? 0 : n) : 0;
}

// Moves the position of the server's open file. lOrgin and lOffset pass through unchanged, and the
// server's answer is placed directly in *plNewPos.
VGK_API int32_t C_com_dwg_c_seek(int32_t lProcHdl, int32_t lOrgin, int32_t lOffset, int32_t* plNewPos) {
  if (plNewPos == nullptr) return VGSV_REJECTED;
  TAG_DWGIOHDL_LINK link;
  IPkDwgC* itf = nullptr;
  if (const int32_t st = linked_drawing(lProcHdl, &link, &itf)) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Seek(link.lFileHandle, lOrgin, lOffset, plNewPos, &status))) return call;
  return sc_server_status(status);
}

// Closes the drawing with PK_CLOSE_CANCEL, whatever the session table says. If the call itself
// fails the handle stays in the list and can be used again; once the server has answered, the
// handle is removed even when its status is nonzero.
VGK_API int32_t C_com_dwg_c_cancel(int32_t lProcHdl) {
  TAG_DWGIOHDL_LINK link;
  IPkDwgC* itf = nullptr;
  if (const int32_t st = linked_drawing(lProcHdl, &link, &itf)) return st;
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Close(link.lFileHandle, PK_CLOSE_CANCEL, &status))) return call;
  (void)C_io_HdlLinkInfo(3, &lProcHdl, nullptr, 0);
  return sc_server_status(status);
}

// Closes the drawing in the mode held by the session's end flag, so the same function serves an
// ordinary close, the first close of the session's drawing and the one at the session's end.
VGK_API int32_t C_com_dwg_c_close(int32_t lProcHdl) {
  TAG_DWGIOHDL_LINK link;
  IPkDwgC* itf = nullptr;
  if (const int32_t st = linked_drawing(lProcHdl, &link, &itf)) return st;
  TAG_V4DWGF_2 session;
  C_ctl_io_dwg41f_tbl(1, &session);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Close(link.lFileHandle, session.end_flg, &status))) return call;
  // Only the drawing of an open write session keeps its handle for the
  // session's end; every other handle goes with its close.
  bool session_drawing = session.bgn_flg == 1 && session.end_flg == 0 && session.nProcType == 4 &&
                         session.lProcHdl == lProcHdl;
  // For the session's drawing, begin flag 1 with end flag 0 keeps the handle. Once the end flag is
  // set the same test is false, and the second close removes it. A failed call has returned before
  // this point and leaves the handle in place.
  if (!session_drawing) (void)C_io_HdlLinkInfo(3, &lProcHdl, nullptr, 0);
  return sc_server_status(status);
}

// Checks a wildcard against a directory on the server. The host's record is needed first, because
// its version bits are part of the question.
VGK_API int32_t C_com_dwg_c_fchk(const char* pbyHostName, const char* pszDir, const char* pszWild) {
  CLNTKEEPTBL_2 rec;
  bool kept = false;
  int32_t st = kept_record(pbyHostName, &rec, &kept);
  if (st) return st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), w(pszWild, 0);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Fchk(host.bstr(), d.bstr(), w.bstr(), ver_bits(rec, kept), &status)))
    return call;
  return sc_server_status(status);
}

// Lists drawings into the caller's buffer in records of PKLST_REC2_SIZE bytes. The begin and end
// lines are both input and output: they carry the range asked for and come back as the range the
// server reports.
VGK_API int32_t C_com_dwg_c_list2(const char* pbyHostName, const char* pszDir, const char* pszWild, int32_t lOption1,
                                  int32_t lOption2, uint32_t* pdwBgnLine, uint32_t* pdwEndLine, int32_t* pdwGetCnt,
                                  char* pLstBuf) {
  if (!pdwBgnLine || !pdwEndLine || !pdwGetCnt || !pLstBuf) return VGSV_REJECTED;
  CLNTKEEPTBL_2 rec;
  bool kept = false;
  int32_t st = kept_record(pbyHostName, &rec, &kept);
  if (st) return st;
  // Must live until List2 has returned, because the arrays are passed from it directly; its
  // destructor then clears them on every path.
  SortKeys keys;
  st = keys.make(rec);
  if (st) return st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), w(pszWild, 0);
  uint32_t bgn = 0, end = 0, count = 0;
  VARIANT records;
  VariantInit(&records);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(
          itf->List2(host.bstr(), d.bstr(), w.bstr(), lOption1, lOption2, ver_bits(rec, kept), keys.num, keys.type,
                     keys.dir, keys.bgn, keys.end, *pdwBgnLine, *pdwEndLine, &bgn, &end, &count, &records, &status))) {
    *pdwGetCnt = 0;
    // After a failed call the count is zero, but the begin and end lines keep the caller's values,
    // so the same range can be asked for again.
    return call;
  }
  *pdwBgnLine = bgn;
  *pdwEndLine = end;
  *pdwGetCnt = int32_t(count);
  // The end of the list is a status of its own and may still bring records, so it is handled like
  // success here and then reported to the caller.
  if (status == 0 || status == VGSV_ENDLIST) {
    if (count > 0) {
      SAFEARRAY* a = vgsc::variant_array(&records);
      // Records that are counted but not delivered make the call an I/O error. With a count of 0
      // no array is expected, and the status stays as it is.
      if (a == nullptr) status = VGSV_IOERR;
      else vgsc::copy_from_array(a, pLstBuf, int32_t(count) * PKLST_REC2_SIZE);
    }
  }
  VariantClear(&records);
  return sc_server_status(status);
}

// Fetches one drawing's TAG_VGSV_SHTXT structure; pShtBuf must have room for the whole of it. It
// is written only when the server answers 0 and sends an array.
VGK_API int32_t C_com_dwg_c_shtxt2(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   char* pShtBuf) {
  if (pShtBuf == nullptr) return VGSV_REJECTED;
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  VARIANT buf;
  VariantInit(&buf);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Shtxt2(host.bstr(), d.bstr(), n.bstr(), &buf, &status))) return call;
  if (status == 0) {
    SAFEARRAY* a = vgsc::variant_array(&buf);
    if (a == nullptr) status = VGSV_IOERR;
    else vgsc::copy_from_array(a, pShtBuf, int32_t(sizeof(TAG_VGSV_SHTXT)));
  }
  VariantClear(&buf);
  return sc_server_status(status);
}

VGK_API int32_t C_com_dwg_c_dwgcnt(const char* pbyHostName, const char* pszDir, const char* pszWild,
                                   int32_t* plDwgNum) {
  if (plDwgNum == nullptr) return VGSV_REJECTED;
  CLNTKEEPTBL_2 rec;
  bool kept = false;
  int32_t st = kept_record(pbyHostName, &rec, &kept);
  if (st) return st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), w(pszWild, 0);
  int64_t count = 0;
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Dwgcnt(host.bstr(), d.bstr(), w.bstr(), ver_bits(rec, kept), &count, &status)))
    return call;
  // Written only on success; with any other status the caller's variable keeps its old value.
  if (status == 0) *plDwgNum = int32_t(count);
  return sc_server_status(status);
}

// Passes on to the control function of the same purpose. The one reserved text fills three of its
// text arguments.
VGK_API int32_t C_com_dwg_c_srtmod(const char* pbyHostName, const char* pszResv, int32_t* lArrayPrm1,
                                   int32_t* lArrayPrm2, int32_t* lArrayPrm3) {
  return C_com_ctl_srtmod(pbyHostName, pszResv, pszResv, pszResv, lArrayPrm1, lArrayPrm2, lArrayPrm3);
}

// The three list3 functions answer without asking a server: their arguments are not looked at and
// the caller's buffers are not touched.
VGK_API int32_t C_com_dwg_c_list3m(const char*, const char*, TAG_VGSV_LIST3M*, int32_t*, int32_t*) {
  return VGSV_NOTOFFERED;
}
VGK_API int32_t C_com_dwg_c_list3g(int32_t, int32_t, int32_t, int32_t*, char*) { return VGSV_NOTOFFERED; }
VGK_API int32_t C_com_dwg_c_list3c(int32_t) { return VGSV_NOTOFFERED; }

// Reads or writes the fields of the access record that op selects. The request goes out as a
// fixed-size packet in both directions; only a read, rwmod 1, copies the answer back into the
// caller's structure.
VGK_API int32_t C_com_dwg_c_drmacc(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                   TAG_VGSV_DRMACC* psDrmAccPrms) {
  if (psDrmAccPrms == nullptr) return VGSV_REJECTED;
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  // Zeroed first, so a field that op does not select travels as zeros and not as leftover memory.
  uint8_t wire[PKDRMACC_WIRE_SIZE] = {};
  const auto* rec = reinterpret_cast<const uint8_t*>(psDrmAccPrms);
  // Packs the selected fields. The packet leaves out the start of the structure, so each offset is
  // reduced by PKDRMACC_WIRE_OFFSET: a field at exactly that offset lands on byte 0.
  for (const DrmField& f : kDrmFields)
    if (psDrmAccPrms->op & f.bit) std::memcpy(wire + f.off - PKDRMACC_WIRE_OFFSET, rec + f.off, f.len);
  VARIANT in, out;
  st = vgsc::make_byte_variant(&in, wire, PKDRMACC_WIRE_SIZE);
  if (st) return st;
  VariantInit(&out);
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  HRESULT hr = itf->Drmacc(host.bstr(), d.bstr(), n.bstr(), psDrmAccPrms->rwmod, psDrmAccPrms->op, in, &out, &status);
  VariantClear(&in);
  if (FAILED(hr)) return sc_call_status(hr);
  if (status == 0 && psDrmAccPrms->rwmod == 1) {
    SAFEARRAY* a = vgsc::variant_array(&out);
    if (a == nullptr) {
      status = VGSV_IOERR;
    } else {
      // Also zeroed, so if the server's array is shorter than the packet, the rest reads as zeros.
      uint8_t got[PKDRMACC_WIRE_SIZE] = {};
      vgsc::copy_from_array(a, got, PKDRMACC_WIRE_SIZE);
      auto* dst = reinterpret_cast<uint8_t*>(psDrmAccPrms);
      // Copies back only the fields that were asked for; the others in the caller's structure keep
      // their values.
      for (const DrmField& f : kDrmFields)
        if (psDrmAccPrms->op & f.bit) std::memcpy(dst + f.off, got + f.off - PKDRMACC_WIRE_OFFSET, f.len);
    }
  }
  VariantClear(&out);
  return sc_server_status(status);
}

VGK_API int32_t C_com_dwg_c_compress(const char* pbyHostName, const char* pszDir, const char* pszDwgName,
                                     int32_t lCmpOp, int32_t lCmpKind, int32_t lCmpOp2) {
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszDwgName, 0);
  int16_t status = 0;
  if (const int32_t call =
          sc_call_status(itf->Compress(host.bstr(), d.bstr(), n.bstr(), lCmpOp, lCmpKind, lCmpOp2, &status)))
    return call;
  return sc_server_status(status);
}

namespace {

// Start of a version-4 (v5 false) or version-5 list.
template <class REQ>
int32_t list_start(bool v5, const char* pbyHostName, const char* pszDir, REQ* req, int32_t* plGetCnt,
                   int32_t* phList) {
  // Starts a search whose result stays in a list file on the host. The caller gets the number of
  // hits and a handle, and list_fetch then reads the records by that handle until list_close
  // deletes the file. On a failure past this check the count is 0 and the handle -1.
  if (req == nullptr || plGetCnt == nullptr || phList == nullptr) return VGSV_REJECTED;
  *plGetCnt = 0;
  *phList = -1;
  CLNTKEEPTBL_2 rec;
  bool kept = false;
  int32_t st = kept_record(pbyHostName, &rec, &kept);
  if (st) return st;
  SortKeys keys;
  st = keys.make(rec);
  if (st) return st;
  Dates dates;
  st = dates.make(req->lUpdAf, req->lUpdBf, req->lCrtAf, req->lCrtBf);
  if (st) return st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  // A search code of 512 goes out alone; any other has 0x40000000 added. Code 3, for example, is
  // sent as 0x40000003.
  int32_t srch = req->lSrchSb == 512 ? 512 : req->lSrchSb + 0x40000000;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0);
  // The request's text fields may fill their whole width with no terminator, so each is read
  // through field_text with its own size as the limit.
  CBaseStr wild(field_text(req->szWild, sizeof req->szWild).c_str(), 0);
  CBaseStr text(field_text(req->szText, sizeof req->szText).c_str(), 0);
  CBaseStr upd(field_text(req->szUpdUid, 8).c_str(), 0);
  CBaseStr crt(field_text(req->szCrtUid, 8).c_str(), 0);
  BSTR list_path = nullptr;
  int32_t count = 0;
  int16_t status = 0;
  HRESULT hr;
  // Decided at compile time, because only the version-5 request has byImpData and szFileAttr; the
  // version-4 instantiation must not compile code that names them.
  if constexpr (std::is_same_v<REQ, TAG_VGSV_LIST5M>) {
    (void)v5;
    VARIANT imp;
    VariantInit(&imp);
    // Without this bit the VARIANT stays empty, though it is still passed, since List5m takes the
    // argument in every case.
    if (req->lSrchSb & PKLST_SB_IMPDATA) {
      const uint8_t* b = req->byImpData;
      // The data ends at its first pair of zero bytes, both included. For the bytes A, B, 0, C, 0,
      // 0 the single zero at index 2 does not count, the pair is found at i = 4 and len is 6. An
      // empty first byte, or no pair at all, leaves the length at 1.
      int32_t len = 1;
      if (b[0] != 0) {
        for (int32_t i = 0; i + 1 < int32_t(sizeof req->byImpData); ++i) {
          if (b[i] == 0 && b[i + 1] == 0) {
            len = i + 2;
            break;
          }
        }
      }
      uint8_t tmp[256] = {};
      std::memcpy(tmp, b, size_t(len));
      // Matters when no pair was found: the one byte sent would otherwise be the first data byte,
      // and this makes it a zero. After a found pair the byte is zero already.
      tmp[len - 1] = 0;
      st = vgsc::make_byte_variant(&imp, tmp, len);
      if (st) return st;
    }
    CBaseStr attr(field_text(req->szFileAttr, sizeof req->szFileAttr).c_str(), 0);
    hr = itf->List5m(host.bstr(), d.bstr(), srch, req->lDwgTyp, req->lDwgAtt1, req->lDwgAtt2, req->lCmpTyp,
                     req->lApTyp, dates.v[0], dates.v[1], dates.v[2], dates.v[3], wild.bstr(), text.bstr(),
                     upd.bstr(), crt.bstr(), imp, attr.bstr(), keys.num, keys.type, keys.dir, keys.bgn, keys.end,
                     &list_path, &count, &status);
    VariantClear(&imp);
  } else {
    (void)v5;
    hr = itf->List4m(host.bstr(), d.bstr(), srch, req->lDwgTyp, req->lDwgAtt1, req->lDwgAtt2, req->lCmpTyp,
                     req->lApTyp, dates.v[0], dates.v[1], dates.v[2], dates.v[3], wild.bstr(), text.bstr(),
                     upd.bstr(), crt.bstr(), keys.num, keys.type, keys.dir, keys.bgn, keys.end, &list_path, &count,
                     &status);
  }
  // A server without the method is told apart from a call that failed. A missing version-5 list
  // means not offered, while a missing version-4 list is reported as no server.
  if (hr == E_NOTIMPL || hr == E_NOINTERFACE) return v5 ? VGSV_NOTOFFERED : VGSV_NOSERVER;
  if (FAILED(hr)) return sc_call_status(hr);
  if (status != 0) {
    SysFreeString(list_path);
    return sc_server_status(status);
  }
  // Holds what later calls need to find the list again without the caller's help: host, drawing
  // directory, list file and the next record to read.
  TAG_LST4HDL_LINK link{};
  // Remembers which kind of search made the list, 0 for code 512 and 1 for the others; list_fetch
  // passes it to the server with each request.
  link.nDetail = req->lSrchSb == 512 ? 0 : 1;
  link.lCurRec = 0;
  sc_copy_text(link.szDwgDir, pszDir, sizeof link.szDwgDir);
  vgsc::bstr_to_text(list_path, link.szLstFilePath, sizeof link.szLstFilePath);
  vgsc::host_text(pbyHostName, link.szHostName);
  SysFreeString(list_path);
  int32_t key = 0;
  st = C_io_HdlLinkInfo(5, &key, &link, int32_t(sizeof link));
  if (st) {
    (void)C_com_gfl_delete(link.szHostName, link.szLstFilePath);  // no handle names the list: it goes
    return st;
  }
  *phList = key;
  *plGetCnt = count;
  return 0;
}

// Reads up to lReqRec records from the list file. Start 0 means record 1, and start -1 continues
// where the last fetch ended. After a fetch of 50 records from record 1, the stored position is
// 51, and a call with -1 begins there.
int32_t list_fetch(bool v5, int32_t hList, int32_t lStartRec, int32_t lReqRec, int32_t* plGetCnt, void* recs) {
  if (plGetCnt == nullptr || recs == nullptr) return VGSV_REJECTED;
  *plGetCnt = 0;
  if (lStartRec == 0) lStartRec = 1;
  TAG_LST4HDL_LINK link;
  int32_t st = C_io_HdlLinkInfo(1, &hList, &link, int32_t(sizeof link));
  if (st) return st;
  if (lStartRec == -1) lStartRec = link.lCurRec;
  if (lReqRec < 0) lReqRec = 0;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(link.szHostName);
  CBaseStr path(link.szLstFilePath, 0), dir(link.szDwgDir, 0);
  VARIANT records;
  VariantInit(&records);
  int32_t count = 0;
  int16_t status = 0;
  HRESULT hr = v5 ? itf->List5g(host.bstr(), link.nDetail, lStartRec, lReqRec, path.bstr(), dir.bstr(), &count,
                                &records, &status)
                  : itf->List4g(host.bstr(), link.nDetail, lStartRec, lReqRec, path.bstr(), dir.bstr(), &count,
                                &records, &status);
  if (v5 && (hr == E_NOTIMPL || hr == E_NOINTERFACE)) return VGSV_NOTOFFERED;
  if (FAILED(hr)) return sc_call_status(hr);
  // recs has room only for the records asked for, so the server's count is held to that number,
  // and to no less than 0, before it sizes the copy.
  if (count > lReqRec) count = lReqRec;
  if (count < 0) count = 0;
  *plGetCnt = count;
  // The last records can arrive together with the end-of-list status, so both statuses copy data
  // and move the position. Any other status leaves the stored position alone, and the same records
  // can be fetched again with -1.
  if (status == 0 || status == VGSV_ENDLIST) {
    if (count > 0) {
      SAFEARRAY* a = vgsc::variant_array(&records);
      // The two versions differ in record size, so v5 must match the version that started the
      // list, or the copy length would not fit the records.
      if (a == nullptr) status = VGSV_IOERR;
      else vgsc::copy_from_array(a, recs, count * (v5 ? PKLST_REC5_SIZE : PKLST_REC4_SIZE));
    }
    link.lCurRec = lStartRec + count;
    (void)C_io_HdlLinkInfo(2, &hList, &link, int32_t(sizeof link));
  }
  VariantClear(&records);
  return sc_server_status(status);
}

// Deletes the list file on the host and then drops the handle. The names come from the entry, so
// it must be read before it is removed. The handle goes even if the deletion fails, and the caller
// gets the deletion's status.
int32_t list_close(int32_t hList) {
  TAG_LST4HDL_LINK link;
  int32_t st = C_io_HdlLinkInfo(1, &hList, &link, int32_t(sizeof link));
  if (st) return st;
  st = C_com_gfl_delete(link.szHostName, link.szLstFilePath);
  (void)C_io_HdlLinkInfo(3, &hList, nullptr, 0);
  return st;
}


}  // namespace

// The version-4 functions go straight to the shared helpers; unlike the version-5 ones they do not
// ask sc_lock_calls_status first.
VGK_API int32_t C_com_dwg_c_list4m(const char* pbyHostName, const char* pszDir, TAG_VGSV_LIST4M* pSrchParam,
                                   int32_t* plGetCnt, int32_t* phList4) {
  return list_start(false, pbyHostName, pszDir, pSrchParam, plGetCnt, phList4);
}
VGK_API int32_t C_com_dwg_c_list4g(int32_t hList4, int32_t lStartRec, int32_t lReqRec, int32_t* plGetCnt,
                                   void* psLst4Rec) {
  return list_fetch(false, hList4, lStartRec, lReqRec, plGetCnt, psLst4Rec);
}
VGK_API int32_t C_com_dwg_c_list4c(int32_t hList4) { return list_close(hList4); }

VGK_API int32_t C_com_dwg_c_list5m(const char* pbyHostName, const char* pszDir, TAG_VGSV_LIST5M* pSrchParam,
                                   int32_t* plGetCnt, int32_t* phList5) {
  // Asked before list_start, so when it refuses, the count and the handle are not even reset and
  // keep the caller's values.
  if (const int32_t st = sc_lock_calls_status()) return st;
  return list_start(true, pbyHostName, pszDir, pSrchParam, plGetCnt, phList5);
}
VGK_API int32_t C_com_dwg_c_list5g(int32_t hList5, int32_t lStartRec, int32_t lReqRec, int32_t* plGetCnt,
                                   void* psLst5Rec) {
  if (const int32_t st = sc_lock_calls_status()) return st;
  return list_fetch(true, hList5, lStartRec, lReqRec, plGetCnt, psLst5Rec);
}
VGK_API int32_t C_com_dwg_c_list5c(int32_t hList5) {
  // When this refuses, neither the list file nor the handle is touched, and the list is still
  // open.
  if (const int32_t st = sc_lock_calls_status()) return st;
  return list_close(hList5);
}

// The packet call with operation 1, so pbyBuf must be non-null and have room for a whole
// TAG_VGSV_APIPACK2.
VGK_API int32_t C_com_dwg_c_shtxt4(const char* pbyHostName, const char* pszDir, const char* pszFileName,
                                   uint8_t* pbyBuf) {
  return C_com_dwg_c_apipack2(pbyHostName, pszDir, pszFileName, 1, pbyBuf);
}

// Only operation 1 delivers the packet. For other operations pbyPac2Buf may be null, and the
// result is the status alone.
VGK_API int32_t C_com_dwg_c_apipack2(const char* pbyHostName, const char* pszDir, const char* pszFileName,
                                     int16_t nGetOp, uint8_t* pbyPac2Buf) {
  if (nGetOp == 1 && pbyPac2Buf == nullptr) return VGSV_REJECTED;
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  CHostNameStr host(pbyHostName);
  CBaseStr d(pszDir, 0), n(pszFileName, 0);
  VARIANT buf;
  VariantInit(&buf);
  int16_t status = 0;
  if (const int32_t call = sc_call_status(itf->Apipack2(host.bstr(), d.bstr(), n.bstr(), nGetOp, &buf, &status)))
    return call;
  if (status == 0) {
    // The server answers its packet in an array it makes: one it could not
    // make is memory that ran out, not a file the store cannot read.
    SAFEARRAY* a = vgsc::variant_array(&buf);
    // Tested for every operation: even when the packet is not wanted, an answer of 0 without an
    // array becomes a failure.
    if (a == nullptr) status = int16_t(sc_out_of_memory());
    else if (nGetOp == 1) vgsc::copy_from_array(a, pbyPac2Buf, int32_t(sizeof(TAG_VGSV_APIPACK2)));
  }
  VariantClear(&buf);
  return sc_server_status(status);
}

// Sends a lock request with a fixed-size input area and returns the state and an output area.
// pbyInBuf may be null; pbyOutBuf and plSts may not, and the output must have room for
// PKLOCK_AREA_SIZE bytes.
VGK_API int32_t C_com_dwg_c_lock(const char* pszHostName, const char* pszDir, const char* pszFileName,
                                 int32_t lOption, const char* pbyInBuf, char* pbyOutBuf, int32_t* plSts) {
  if (const int32_t st = sc_lock_calls_status()) return st;
  if (plSts == nullptr || pbyOutBuf == nullptr) return VGSV_REJECTED;
  int32_t st;
  IPkDwgC* itf = dwgc(&st);
  if (!itf) return st;
  // The input is a text of any length, but the server gets exactly PKLOCK_INBUF_SIZE bytes. At
  // most one byte less than that is copied over the zeros, so the text is always terminated; a
  // null input is sent as all zeros.
  uint8_t inbuf[PKLOCK_INBUF_SIZE] = {};
  if (pbyInBuf) {
    size_t n = strnlen(pbyInBuf, PKLOCK_INBUF_SIZE - 1);
    std::memcpy(inbuf, pbyInBuf, n);
  }
  VARIANT in, out;
  st = vgsc::make_byte_variant(&in, inbuf, PKLOCK_INBUF_SIZE);
  if (st) return st;
  VariantInit(&out);
  CHostNameStr host(pszHostName);
  CBaseStr d(pszDir, 0), n(pszFileName, 0);
  int32_t state = 0;
  int16_t status = 0;
  HRESULT hr = itf->Lock(host.bstr(), d.bstr(), n.bstr(), lOption, in, &out, &state, &status);
  // Cleared before the results are tested, so that none of the returns below has to free the
  // request.
  VariantClear(&in);
  if (hr == E_NOTIMPL || hr == E_NOINTERFACE) return VGSV_NOTOFFERED;
  if (FAILED(hr)) return sc_call_status(hr);
  *plSts = state;
  // The lock state has been handed over by now for any completed call, even one with a nonzero
  // status; the output area is filled only when the status is 0.
  if (status == 0) {
    SAFEARRAY* a = vgsc::variant_array(&out);
    if (a == nullptr) status = VGSV_IOERR;
    else vgsc::copy_from_array(a, pbyOutBuf, PKLOCK_AREA_SIZE);
  }
  VariantClear(&out);
  return sc_server_status(status);
}
