// The client's conversions against a scripted drawing class registered in
// the process in place of the local server: version-4 lists and their
// handles, sort keys and search requests passed field by field, failed
// calls, and answers that lack the array they owe.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "com/combase.h"
#include "pkitf.h"
#include "sc_env.h"
#include "storeclient.h"
#include "storeclient/comclnt.h"

namespace {

struct Seen {
  int32_t srchSb = 0;
  std::string wild, updUid;
  int32_t keyNum = -1;
  std::vector<int16_t> keyTypes;
  int32_t upd0 = 0;
  int32_t startRec = 0, reqRec = 0, detail = -1;
  std::string listPath, dir;
};
Seen g_seen;

std::string text(BSTR b) {
  std::string s;
  for (UINT i = 0; i < SysStringLen(b); ++i) s += char(b[i]);
  return s;
}

// The read into the caller's memory, answered only while `on`: it delivers
// `bytes` (or claims `claim` bytes when that is not negative), with status
// `status` and HRESULT `hr`, and notes what it was asked.
struct Direct {
  bool on = false;
  std::string bytes;
  int32_t claim = -1;
  int16_t status = 0;
  HRESULT hr = S_OK;
  int32_t handle = 0, len = 0, calls = 0;
};
Direct g_direct;

class FakeDirect final : public IPkDwgCDirect {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // static object
  HRESULT ReadInto(int32_t handle, int32_t len, void* buffer, int32_t* resultLen, int16_t* status) override {
    ++g_direct.calls;
    g_direct.handle = handle;
    g_direct.len = len;
    *resultLen = 0;
    const int32_t n = std::min<int32_t>(len, int32_t(g_direct.bytes.size()));
    std::memcpy(buffer, g_direct.bytes.data(), size_t(n));
    *resultLen = g_direct.claim >= 0 ? g_direct.claim : n;
    *status = g_direct.status;
    return g_direct.hr;
  }
};
FakeDirect g_fake_direct;

class FakeDwgC final : public IPkDwgC {
 public:
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPkDwgC)) {
      *ppv = this;
      AddRef();
      return S_OK;
    }
    if (g_direct.on && IsEqualIID(riid, IID_IPkDwgCDirect)) {
      *ppv = static_cast<IPkDwgCDirect*>(&g_fake_direct);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // static object
  HRESULT Delete(BSTR, BSTR, BSTR, int32_t, int16_t*) override { return E_FAIL; }
  HRESULT Rename(BSTR, BSTR, BSTR, BSTR, int32_t, BSTR, int16_t*) override { return E_NOTIMPL; }
  HRESULT Attr(BSTR, BSTR, BSTR, int32_t, BSTR, BSTR*, BSTR*, int16_t*) override { return E_NOTIMPL; }
  HRESULT OpenWrite(BSTR, BSTR, BSTR, BSTR, int32_t, int32_t, int32_t, int32_t*, BSTR*, int16_t*) override {
    return E_NOTIMPL;
  }
  HRESULT OpenRead(BSTR, BSTR, BSTR, int32_t, int32_t* handle, int16_t* status) override {
    *handle = 5;
    *status = 0;
    return S_OK;
  }
  // Reports 10 bytes read but hands back no array.
  HRESULT Read(int32_t, int32_t, VARIANT* buffer, int32_t* resultLen, int16_t* status) override {
    VariantInit(buffer);
    *resultLen = 10;
    *status = 0;
    return S_OK;
  }
  HRESULT Write(int32_t, int32_t, VARIANT, int32_t*, int16_t*) override { return E_NOTIMPL; }
  HRESULT Seek(int32_t, int32_t, int32_t, int32_t*, int16_t*) override { return E_NOTIMPL; }
  HRESULT Close(int32_t, int32_t, int16_t* status) override {
    *status = 0;
    return S_OK;
  }
  HRESULT Fchk(BSTR, BSTR, BSTR, int32_t, int16_t*) override { return E_NOTIMPL; }
  HRESULT List2(BSTR, BSTR, BSTR, int32_t, int32_t, int32_t, int32_t, VARIANT, VARIANT, VARIANT, VARIANT, uint32_t,
                uint32_t, uint32_t*, uint32_t*, uint32_t*, VARIANT*, int16_t*) override {
    return E_NOTIMPL;
  }
  // Success without the record it owes.
  HRESULT Shtxt2(BSTR, BSTR, BSTR, VARIANT* buffer, int16_t* status) override {
    VariantInit(buffer);
    *status = 0;
    return S_OK;
  }
  HRESULT Dwgcnt(BSTR, BSTR, BSTR, int32_t, int64_t*, int16_t*) override { return E_NOTIMPL; }
  HRESULT Drmacc(BSTR, BSTR, BSTR, int16_t, int16_t, VARIANT, VARIANT*, int16_t*) override { return E_NOTIMPL; }
  HRESULT Compress(BSTR, BSTR, BSTR, int32_t, int32_t, int32_t, int16_t*) override { return E_NOTIMPL; }
  HRESULT List4m(BSTR, BSTR, int32_t srchSb, int32_t, int32_t, int32_t, int32_t, int32_t, VARIANT updAf, VARIANT,
                 VARIANT, VARIANT, BSTR wild, BSTR, BSTR updUid, BSTR, int32_t sortKeyNum, VARIANT sortKeyType,
                 VARIANT, VARIANT, VARIANT, BSTR* listPath, int32_t* count, int16_t* status) override {
    g_seen.srchSb = srchSb;
    g_seen.wild = text(wild);
    g_seen.updUid = text(updUid);
    g_seen.keyNum = sortKeyNum;
    if (sortKeyType.vt == (VT_ARRAY | VT_I2)) {
      for (LONG i = 0; i < LONG(sortKeyType.parray->rgsabound[0].cElements); ++i) {
        int16_t v = 0;
        SafeArrayGetElement(sortKeyType.parray, &i, &v);
        g_seen.keyTypes.push_back(v);
      }
    }
    if (updAf.vt == (VT_ARRAY | VT_I4)) {
      LONG i = 0;
      SafeArrayGetElement(updAf.parray, &i, &g_seen.upd0);
    }
    *listPath = SysAllocString(u"C:\\LISTS\\L0001.LST");
    *count = 5;
    *status = 0;
    return S_OK;
  }
  // Five records; each record's bytes hold its number.
  HRESULT List4g(BSTR, int32_t detail, int32_t startRec, int32_t reqRec, BSTR listPath, BSTR dir, int32_t* count,
                 VARIANT* records, int16_t* status) override {
    g_seen.detail = detail;
    g_seen.startRec = startRec;
    g_seen.reqRec = reqRec;
    g_seen.listPath = text(listPath);
    g_seen.dir = text(dir);
    int32_t n = 5 - startRec + 1;
    if (n > reqRec) n = reqRec;
    if (n < 0) n = 0;
    SAFEARRAY* a = SafeArrayCreateVector(VT_UI1, 0, ULONG(reqRec * PKLST_REC4_SIZE));
    uint8_t* p = nullptr;
    SafeArrayAccessData(a, reinterpret_cast<void**>(&p));
    for (int32_t i = 0; i < n; ++i) std::memset(p + i * PKLST_REC4_SIZE, startRec + i, PKLST_REC4_SIZE);
    SafeArrayUnaccessData(a);
    records->vt = VT_ARRAY | VT_UI1;
    records->parray = a;
    *count = n;
    *status = int16_t(startRec + n > 5 ? 40 : 0);
    return S_OK;
  }
  HRESULT Apipack2(BSTR, BSTR, BSTR, int16_t, VARIANT*, int16_t*) override { return E_NOTIMPL; }
  HRESULT Lock(BSTR, BSTR, BSTR, int32_t, VARIANT, VARIANT*, int32_t*, int16_t*) override { return E_NOTIMPL; }
  HRESULT List5m(BSTR, BSTR, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, VARIANT, VARIANT, VARIANT, VARIANT,
                 BSTR, BSTR, BSTR, BSTR, VARIANT, BSTR, int32_t, VARIANT, VARIANT, VARIANT, VARIANT, BSTR*, int32_t*,
                 int16_t*) override {
    return E_NOTIMPL;
  }
  HRESULT List5g(BSTR, int32_t, int32_t, int32_t, BSTR, BSTR, int32_t*, VARIANT*, int16_t*) override {
    return E_NOTIMPL;
  }
};
FakeDwgC g_dwgc;

// A factory of one static object of the test (never freed).
template <class Object>
class StaticFactory final : public IClassFactory {
 public:
  explicit StaticFactory(Object& object) : object_(object) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown*, REFIID riid, void** ppv) override { return object_.QueryInterface(riid, ppv); }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  Object& object_;
};
StaticFactory<FakeDwgC> g_factory(g_dwgc);

// The drive list as scripted: the answer VARIANT holds what `vt` names (an
// array of the `names` for VT_ARRAY|VT_BSTR), and the count says `count`.
struct VolAnswer {
  VARTYPE vt = VT_EMPTY;
  int32_t count = 0;
  std::vector<std::u16string> names;
};
VolAnswer g_vol;

class FakeDwgM final : public IPkDwgM {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPkDwgM)) {
      *ppv = this;
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }  // static object
  HRESULT Vol(BSTR, int32_t, int32_t, int32_t* count, VARIANT* names, int16_t* status) override {
    VariantInit(names);
    *count = g_vol.count;
    *status = 0;
    if (g_vol.vt == (VT_ARRAY | VT_BSTR)) {
      SAFEARRAY* a = SafeArrayCreateVector(VT_BSTR, 0, ULONG(g_vol.names.size()));
      for (LONG i = 0; i < LONG(g_vol.names.size()); ++i) {
        BSTR b = SysAllocString(g_vol.names[size_t(i)].c_str());
        SafeArrayPutElement(a, &i, b);
        SysFreeString(b);
      }
      names->vt = VT_ARRAY | VT_BSTR;
      names->parray = a;
    } else if (g_vol.vt == (VT_ARRAY | VT_I4)) {
      names->vt = VT_ARRAY | VT_I4;
      names->parray = SafeArrayCreateVector(VT_I4, 0, 3);
    } else if (g_vol.vt == VT_BSTR) {
      names->vt = VT_BSTR;
      names->bstrVal = SysAllocString(u"C:");
    }
    return S_OK;
  }
  HRESULT Mkdir(BSTR, BSTR, BSTR, BSTR, int16_t, int16_t*) override { return E_NOTIMPL; }
  HRESULT Rmdir(BSTR, BSTR, BSTR, BSTR, int16_t, int16_t*) override { return E_NOTIMPL; }
  HRESULT Ckdir(BSTR, BSTR, BSTR, BSTR, int16_t, int16_t*) override { return E_NOTIMPL; }
  HRESULT Dspace(BSTR, BSTR, int32_t*, int16_t*) override { return E_NOTIMPL; }
};
FakeDwgM g_dwgm;

StaticFactory<FakeDwgM> g_dwgm_factory(g_dwgm);

class FakeServer : public ScEnv {
 protected:
  void SetUp() override {
    ScEnv::SetUp();
    ASSERT_EQ(C_dwg_socket(17), 0);
    ASSERT_EQ(CoRegisterClassObject(CLSID_PkDwgC, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    ASSERT_EQ(CoRegisterClassObject(CLSID_PkDwgM, &g_dwgm_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &dwgm_cookie_),
              S_OK);
  }
  void TearDown() override {
    g_seen = Seen{};
    g_direct = Direct{};
    g_vol = VolAnswer{};
    (void)C_com_ReleaseDwgCItf(nullptr);
    (void)C_com_ReleaseDwgMItf();
    CoRevokeClassObject(cookie_);
    CoRevokeClassObject(dwgm_cookie_);
    EXPECT_EQ(C_dwg_socket(18), 0);
    ScEnv::TearDown();
  }
  DWORD cookie_ = 0;
  DWORD dwgm_cookie_ = 0;
};

}  // namespace

TEST_F(FakeServer, VersionFourListHandlesAndPositions) {
  int32_t p1[10] = {(1 << 16) | 0, (4 << 16) | 1, 0};
  ASSERT_EQ(C_dwg_c_srtmod("VGLOCAL", "", p1, nullptr, nullptr), 0);
  TAG_VGSV_LIST4M req{};
  req.lSrchSb = PKLST_SB_WILD;
  req.lUpdAf[0] = 2024;
  std::strcpy(req.szWild, "A*");
  std::memcpy(req.szUpdUid, "USER1234", 8);  // eight characters, no terminator
  int32_t cnt = -1, hl = 0;
  ASSERT_EQ(C_dwg_c_list4m("VGLOCAL", "C:\\DWG", &req, &cnt, &hl), 0);
  EXPECT_EQ(cnt, 5);
  EXPECT_GT(hl, 0);
  EXPECT_EQ(g_seen.srchSb, PKLST_SB_WILD + 0x40000000);
  EXPECT_EQ(g_seen.wild, "A*");
  EXPECT_EQ(g_seen.updUid, "USER1234");
  EXPECT_EQ(g_seen.upd0, 2024);
  EXPECT_EQ(g_seen.keyNum, 2);
  EXPECT_EQ(g_seen.keyTypes, (std::vector<int16_t>{1, 4}));

  std::vector<uint8_t> recs(10 * PKLST_REC4_SIZE, 0xEE);
  int32_t got = -1;
  EXPECT_EQ(C_dwg_c_list4g(hl, 0, 2, &got, recs.data()), 0);  // 0 counts as 1
  EXPECT_EQ(g_seen.startRec, 1);
  EXPECT_EQ(g_seen.detail, 1);
  EXPECT_EQ(g_seen.listPath, "C:\\LISTS\\L0001.LST");
  EXPECT_EQ(g_seen.dir, "C:\\DWG");
  EXPECT_EQ(got, 2);
  EXPECT_EQ(recs[PKLST_REC4_SIZE], 2);
  EXPECT_EQ(recs[2 * PKLST_REC4_SIZE], 0xEE);  // nothing past the count
  EXPECT_EQ(C_dwg_c_list4g(hl, -1, 10, &got, recs.data()), 40);  // continues after the last one
  EXPECT_EQ(g_seen.startRec, 3);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(recs[0], 3);  // records of a fetch that reached the end are still copied
  EXPECT_EQ(recs[2 * PKLST_REC4_SIZE], 5);
  EXPECT_EQ(C_dwg_c_list4g(hl, 1, -4, &got, recs.data()), 0);
  EXPECT_EQ(g_seen.reqRec, 0);
  EXPECT_EQ(C_dwg_c_list4g(hl, 1, 2, nullptr, recs.data()), 99);
  // The close deletes the list file through the general-file class (not
  // registered here: 60) and drops the handle whatever that answered.
  EXPECT_EQ(C_dwg_c_list4c(hl), 60);
  EXPECT_EQ(C_dwg_c_list4g(hl, 1, 2, &got, recs.data()), 47);

  req.lSrchSb = 512;
  ASSERT_EQ(C_dwg_c_list4m("VGLOCAL", "C:\\DWG", &req, &cnt, &hl), 0);
  EXPECT_EQ(g_seen.srchSb, 512);
  EXPECT_EQ(C_dwg_c_list4g(hl, 1, 1, &got, recs.data()), 0);
  EXPECT_EQ(g_seen.detail, 0);
}

TEST_F(FakeServer, FailedCallsAndMissingArrays) {
  EXPECT_EQ(C_dwg_c_delete("VGLOCAL", "C:\\DWG", "A.VGD", 0), 60);  // any failing HRESULT
  EXPECT_EQ(C_dwg_c_rename("VGLOCAL", "C:\\DWG", "A.VGD", "B.VGD", 0, ""), 60);
  char sht[180];
  EXPECT_EQ(C_dwg_c_shtxt2("VGLOCAL", "C:\\DWG", "A.VGD", sht), 31);
  int32_t hd = 0, n = -1;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", "C:\\DWG", "A.VGD", 2, "", 0, 0, &hd), 0);
  uint8_t buf[16];
  std::memset(buf, 0x5A, sizeof buf);
  EXPECT_EQ(C_dwg_c_read(hd, buf, 16, &n), 31);  // a count without its bytes is a failed read
  EXPECT_EQ(n, 0);
  EXPECT_EQ(buf[0], 0x5A);
  EXPECT_EQ(C_dwg_c_close(hd), 0);
  // Lock and version-5 lists need a registered server of version 510.
  char out[256];
  int32_t st = 0;
  EXPECT_EQ(C_dwg_c_lock("VGLOCAL", "C:\\DWG", "A.LCK", 1, "x", out, &st), 95);
  int32_t cnt = 0, hl = 0;
  TAG_VGSV_LIST5M req5{};
  EXPECT_EQ(C_dwg_c_list5m("VGLOCAL", "C:\\DWG", &req5, &cnt, &hl), 95);
}

// A server that places the bytes straight into the caller's buffer is read
// that way (the scripted Read would give 31): its count, a short read as
// 100 + n, a count above the request cut to it, its status and a failed call.
TEST_F(FakeServer, AServerThatReadsIntoTheBufferIsReadThatWay) {
  g_direct.on = true;
  int32_t hd = 0;
  ASSERT_EQ(C_dwg_c_open("VGLOCAL", "C:\\DWG", "A.VGD", 2, "", 0, 0, &hd), 0);
  struct Case {
    std::string bytes;
    int32_t claim;
    int16_t status;
    HRESULT hr;
    int32_t want, want_n;
  } cases[] = {
      {"0123456789ABCDEF", -1, 0, S_OK, 0, 16},
      {"012345", -1, 0, S_OK, 106, 6},
      {"", -1, 0, S_OK, 100, 0},
      {"0123456789ABCDEF", 20, 0, S_OK, 0, 16},
      {"0123", -1, 31, S_OK, 31, -7},
      {"0123", -1, 0, E_FAIL, 60, -7},
  };
  for (const Case& c : cases) {
    g_direct.bytes = c.bytes;
    g_direct.claim = c.claim;
    g_direct.status = c.status;
    g_direct.hr = c.hr;
    uint8_t buf[16];
    std::memset(buf, 0x5A, sizeof buf);
    int32_t n = -7;
    EXPECT_EQ(C_dwg_c_read(hd, buf, 16, &n), c.want) << c.bytes;
    EXPECT_EQ(n, c.want_n) << c.bytes;
    EXPECT_EQ(g_direct.handle, 5);  // the server's handle
    EXPECT_EQ(g_direct.len, 16);
    if (c.want == 0 || c.want >= 100) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size_t(n)), c.bytes.substr(0, size_t(n)));
    }
  }
  EXPECT_EQ(g_direct.calls, 6);
  EXPECT_EQ(C_dwg_c_close(hd), 0);
}

// The drive list owes an array of names: any other answer is a failed call
// (31) that writes nothing past the buffer's first byte; an array shorter
// than the count it comes with gives only the names it holds.
TEST_F(FakeServer, ADriveListThatIsNoListOfNamesGives31) {
  struct Case {
    VARTYPE vt;
    int32_t count;
    int32_t want;
  } cases[] = {{VT_EMPTY, 2, 31}, {VT_ARRAY | VT_I4, 3, 31}, {VT_BSTR, 1, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vt);
    g_vol.vt = c.vt;
    g_vol.count = c.count;
    char buf[32];
    std::memset(buf, 0x5A, sizeof buf);
    int32_t cnt = -1;
    EXPECT_EQ(C_dwg_vol("VGLOCAL", 1, 26, &cnt, buf), c.want);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(std::count(buf + 1, buf + sizeof buf, 0x5A), long(sizeof buf - 1));
  }
  g_vol.vt = VT_ARRAY | VT_BSTR;
  g_vol.count = 5;
  g_vol.names = {u"C:", u"DRIVE"};
  char buf[32];
  std::memset(buf, 0x5A, sizeof buf);
  int32_t cnt = -1;
  ASSERT_EQ(C_dwg_vol("VGLOCAL", 1, 26, &cnt, buf), 0);
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(std::string(buf, 8), std::string("C:\0\0DRIV", 8));
  EXPECT_EQ(std::count(buf + 8, buf + sizeof buf, 0x5A), long(sizeof buf - 8));
}
