// The application-data class PkAplC of the local store server: the
// application-data records at the end of a version-3 drawing file (count,
// lengths, identifier list, partial reads, writes, deletes, compression
// information) behind IPkAplC, and the parts-catalog class PkParC, whose
// index files this server does not keep yet (every method answers 95).
//
// Globals: none; every call opens the drawing by its path.
// Invariants:
//  1. A version-2 drawing has no application-data area (47).
//  2. Writes go through the copying writers of the record area, which
//     replace the drawing only when the copy is complete.
#include <cstring>
#include <new>

#include "aplarea.h"
#include "pklio_int.h"

namespace {

int16_t errnum() { return int16_t(S_srv_GetLastErrNum()); }

HRESULT done(int16_t* status, int32_t st) {
  if (status) *status = int16_t(st);
  return S_OK;
}

// The opening check of every method but Putadt: the drawing opens and
// holds a version-3 header record.
int16_t open_check(const std::string& dir, const std::string& path) {
  int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) {
    if (errnum() == VGSV_NOTFOUND) return S_srv_access(dir.c_str(), 0) != 0 ? int32_t(VGSV_NODIR) : int32_t(VGSV_NOTFOUND);
    return errnum();
  }
  int16_t type = 0;
  TAG_CLU_DRMCM hdr;
  int16_t st = int16_t(S_clu_get_drmcm2(fd, &type, &hdr));
  S_srv_close(fd);
  if (st != 0) return st;
  if (type == 2) return VGSV_NOTINTABLE;
  return 0;
}

int16_t read_table(const std::string& path, int16_t* apnum, TAG_APINFO* pairs) {
  int32_t fd = S_srv_open(path.c_str(), VGSV_O_RDONLY | VGSV_O_BINARY, 0);
  if (fd < 0) return errnum();
  int32_t a, b, c, d, e;
  int16_t st = S_dwg_getval(fd, &a, &b, &c, &d, &e, apnum, pairs);
  S_srv_close(fd);
  return st;
}

struct Names {
  std::string dir, name, path;
  // 0, or the status of names that cannot be read or joined.
  int16_t read(BSTR d, BSTR n) {
    if (!pk_text(d, &dir) || !pk_text(n, &name)) return VGSV_NOMEM;
    path = pk_join(dir, name);
    return path.empty() ? int16_t(VGSV_BADNAME) : int16_t(0);
  }
};

// The opening check and then the record table of the drawing: 0 with the
// table, or the status of the first failure.
int16_t checked_table(const Names& a, int16_t* apnum, TAG_APINFO* pairs) {
  int16_t st = open_check(a.dir, a.path);
  if (st != 0) return st;
  return read_table(a.path, apnum, pairs);
}

class PkAplC final : public IPkAplC, public PkObject {
 public:
  explicit PkAplC(IUnknown* outer) : PkObject(outer) {}
  PK_DELEGATING_UNKNOWN

  HRESULT NdQueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IPkAplC)) *ppv = static_cast<IPkAplC*>(this);
    else if (IsEqualIID(riid, IID_IUnknown)) *ppv = nd();
    else return E_NOINTERFACE;
    static_cast<IUnknown*>(*ppv)->AddRef();
    return S_OK;
  }

  HRESULT Getnum(BSTR, BSTR d, BSTR n, int32_t* count, int16_t* status) override {
    if (count) *count = 0;
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    int16_t apnum = 0;
    TAG_APINFO pairs[16];
    int16_t st = checked_table(a, &apnum, pairs);
    if (st != 0) return done(status, st);
    if (count) *count = apnum;
    return done(status, 0);
  }

  HRESULT Getlen(BSTR, BSTR d, BSTR n, int32_t id, int32_t* length, int16_t* status) override {
    if (length) *length = 0;
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    int16_t apnum = 0;
    TAG_APINFO pairs[16];
    int16_t st = checked_table(a, &apnum, pairs);
    if (st != 0) return done(status, st);
    for (int i = 0; i < apnum && i < 16; ++i)
      if (pairs[i].id == id) {
        if (length) *length = pairs[i].len;
        return done(status, 0);
      }
    return done(status, VGSV_NOTINTABLE);
  }

  HRESULT Getida(BSTR, BSTR d, BSTR n, int16_t* count, VARIANT* list, int16_t* status) override {
    if (count) *count = 0;
    if (list) VariantInit(list);
    if (list == nullptr) return done(status, VGSV_BADARG);
    SAFEARRAY* sa = SafeArrayCreateVector(VT_I4, 0, 32);
    if (sa == nullptr) return done(status, VGSV_NOMEM);
    list->vt = VT_ARRAY | VT_I4;
    list->parray = sa;
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    int16_t apnum = 0;
    TAG_APINFO pairs[16];
    int16_t st = checked_table(a, &apnum, pairs);
    if (st != 0) return done(status, st);
    if (apnum <= 0) return done(status, VGSV_NOTINTABLE);
    if (apnum > 16) apnum = 16;
    auto* v = static_cast<int32_t*>(sa->pvData);
    for (int i = 0; i < apnum; ++i) {
      v[2 * i] = pairs[i].id;
      v[2 * i + 1] = pairs[i].len;
    }
    if (count) *count = apnum;
    return done(status, 0);
  }

  HRESULT Getadt(BSTR, BSTR d, BSTR n, int32_t id, int32_t offset, int32_t length, VARIANT* buffer,
                 int32_t* resultLen, int16_t* status) override {
    if (buffer) VariantInit(buffer);
    if (resultLen) *resultLen = 0;
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    if (buffer == nullptr || resultLen == nullptr || length < 0 || offset < 0) return done(status, VGSV_BADARG);
    int16_t st = open_check(a.dir, a.path);
    if (st != 0) return done(status, st);
    uint8_t* p = nullptr;
    if (!pk_new_bytes(buffer, length, &p) || (length > 0 && p == nullptr)) return done(status, VGSV_NOMEM);
    int32_t got = 0;
    st = S_dwg_apdatget(a.path.c_str(), id, offset, length, p, &got);
    *resultLen = got;
    return done(status, st);
  }

  HRESULT Putadt(BSTR, BSTR d, BSTR n, int32_t reserved, int32_t id, int32_t mode, int32_t length, VARIANT buffer,
                 int16_t* status) override {
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    if (!pk_is_byte_variant(buffer) || length < 0) return done(status, VGSV_BADARG);
    const uint8_t* p = nullptr;
    if (!pk_in_bytes(buffer, length, &p)) return done(status, VGSV_BADARG);
    int16_t st = pk_chk_dir_read(a.dir.c_str());
    if (st != 0) return done(status, st);
    if (mode == 10) return done(status, S_dwg_apnewadd_fast(a.path.c_str(), reserved, id, length, p));
    int16_t type = 0;
    TAG_CLU_DRMCM hdr;
    st = int16_t(S_clu_get_drmcm(a.dir.c_str(), a.name.c_str(), &type, &hdr));
    if (st != 0) return done(status, st);
    if (type == 2) return done(status, VGSV_NOTINTABLE);
    return done(status, S_dwg_apappend(a.path.c_str(), id, length, p, mode));
  }

  HRESULT Deladt(BSTR, BSTR d, BSTR n, int32_t id, int16_t* status) override {
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    int16_t st = open_check(a.dir, a.path);
    if (st != 0) return done(status, st);
    int32_t cuti = 0, cutd = 0;
    st = S_dwg_apdelete(a.path.c_str(), id, &cuti, &cutd);
    if (st != 0) return done(status, st);
    return done(status, (cuti == 0 && cutd == 0) ? int32_t(VGSV_NOTINTABLE) : 0);
  }

  HRESULT Getcmi(BSTR, BSTR d, BSTR n, int32_t id, int32_t* orgl, int32_t* cmpl, int32_t* ctyp,
                 int16_t* status) override {
    if (orgl) *orgl = 0;
    if (cmpl) *cmpl = 0;
    if (ctyp) *ctyp = 0;
    Names a;
    if (int16_t st = a.read(d, n)) return done(status, st);
    int16_t st = open_check(a.dir, a.path);
    if (st != 0) return done(status, st);
    TAG_VGSV_GETCMI info;
    std::memset(&info, 0, sizeof info);
    st = S_apl_get_cinfo(a.path.c_str(), id, &info);
    if (st != 0) return done(status, st);
    if (orgl) *orgl = info.orgl;
    if (cmpl) *cmpl = info.cmpl;
    if (ctyp) *ctyp = info.ctyp;
    return done(status, 0);
  }
};

}  // namespace

HRESULT pk_create_aplc(IUnknown* outer, PkObject** out) {
  auto* obj = new (std::nothrow) PkAplC(outer);
  *out = obj;
  return obj ? S_OK : E_OUTOFMEMORY;
}
