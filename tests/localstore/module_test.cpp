// The PkLIO module: self-registration keys, class objects, creation of the
// five classes through COM, aggregation of PkGfl -> PkDwgC -> PkAplC,
// refused interfaces and unloading.
#include "com/modversion.h"
#include "pklio_env.h"
#include "test_paths.h"

using namespace pktest;

namespace {

std::string reg_value(const std::string& key, const char* name = nullptr) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
  char buf[1024] = {0};
  DWORD len = sizeof buf, type = 0;
  LSTATUS r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &len);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? std::string(buf) : "<none>";
}

// Tells whether the key itself can be opened, which reg_value cannot: there a key without a
// default value looks the same as no key.
bool key_exists(const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The braced form takes 38 characters, and the 39th byte holds the final zero.
std::string clsid_text(REFCLSID c) {
  char t[39];
  vgcom_guid_to_text(c, t);
  return t;
}

// Loads the library directly to reach its exports, while the tests create objects through COM.
// DllCanUnloadNow then shows whether the objects and locks a test took still hold the module.
class PkModule : public PkEnv {
 protected:
  // The base environment is set up before the library is loaded. A failed ASSERT here keeps the
  // test body from running, so the bodies use the three function pointers unchecked.
  void SetUp() override {
    PkEnv::SetUp();
    mod_ = LoadLibraryA((std::string(VG_BIN_DIR) + "/libPkLIO.so").c_str());
    ASSERT_NE(mod_, nullptr);
    get_ = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(mod_, "DllGetClassObject"));
    unload_ = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(mod_, "DllCanUnloadNow"));
    unreg_ = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(mod_, "DllUnregisterServer"));
    ASSERT_TRUE(get_ && unload_ && unreg_);
  }
  // Undoes SetUp in reverse order. The export pointers are dead after FreeLibrary, so a test must
  // have released its objects by then.
  void TearDown() override {
    FreeLibrary(mod_);
    PkEnv::TearDown();
  }
  HMODULE mod_ = nullptr;
  LPFNGETCLASSOBJECT get_ = nullptr;
  LPFNCANUNLOADNOW unload_ = nullptr;
  LPFNREGISTERSERVER unreg_ = nullptr;
};

// The test makes no registration call of its own: the keys have to be in place once SetUp has
// finished. Each row is followed in both directions, from the class key to its program names and
// from both program names back to the class.
TEST_F(PkModule, RegistrationWritesClassAndProgIdKeys) {
  struct Row {
    const CLSID* clsid;
    const char* prog;
    const char* vi;
    const char* name;
  } rows[] = {{&CLSID_PkGfl, "PkLIO.Gfl.1", "PkLIO.Gfl", "Pirok Local I/O, Gfl"},
              {&CLSID_PkDwgC, "PkLIO.DwgC.1", "PkLIO.DwgC", "Pirok Local I/O, DwgC"},
              {&CLSID_PkAplC, "PkLIO.AplC.1", "PkLIO.AplC", "Pirok Local I/O, AplC"},
              {&CLSID_PkParC, "PkLIO.ParC.1", "PkLIO.ParC", "Pirok Local I/O, ParC"},
              {&CLSID_PkDwgM, "PkLIO.DwgM.1", "PkLIO.DwgM", "Pirok Local I/O, DwgM"}};
  for (const Row& r : rows) {
    std::string key = "CLSID\\" + clsid_text(*r.clsid);
    EXPECT_EQ(reg_value(key), r.name);
    // Searched for rather than compared, because the stored path also contains the directory of
    // the library.
    EXPECT_NE(reg_value(key + "\\InprocServer32").find("libPkLIO.so"), std::string::npos);
    EXPECT_EQ(reg_value(key + "\\InprocServer32", "ThreadingModel"), "<none>");
    EXPECT_EQ(reg_value(key + "\\ProgID"), r.prog);
    EXPECT_EQ(reg_value(key + "\\VersionIndependentProgID"), r.vi);
    EXPECT_EQ(reg_value(std::string(r.vi) + "\\CurVer"), r.prog);
    EXPECT_EQ(reg_value(std::string(r.vi) + "\\CLSID"), clsid_text(*r.clsid));
    EXPECT_EQ(reg_value(std::string(r.prog) + "\\CLSID"), clsid_text(*r.clsid));
  }
  // Pins the text form against a literal. In the loop both sides pass through clsid_text, so a
  // wrong format could cancel out there.
  EXPECT_EQ(clsid_text(CLSID_PkGfl), "{A4326ED5-A6DC-11D2-8AEA-0004ACFD060D}");
  EXPECT_EQ(unreg_(), S_OK);
  EXPECT_FALSE(key_exists("CLSID\\" + clsid_text(CLSID_PkGfl)));
  EXPECT_FALSE(key_exists("PkLIO.Gfl"));
  EXPECT_FALSE(key_exists("PkLIO.Gfl.1"));
  EXPECT_EQ(unreg_(), S_OK);  // twice is no error
}

// An additional LocalServer32 subkey stands for a second server of the same class. Unregistering
// then has to remove InprocServer32 alone and leave the class key, while PkGfl, which has no such
// subkey, loses its whole key.
TEST_F(PkModule, UnregistrationKeepsAClassWithALocalServer) {
  std::string key = "CLSID\\" + clsid_text(CLSID_PkDwgM);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (key + "\\LocalServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(unreg_(), S_OK);
  EXPECT_TRUE(key_exists(key));
  EXPECT_FALSE(key_exists(key + "\\InprocServer32"));
  EXPECT_FALSE(key_exists("CLSID\\" + clsid_text(CLSID_PkGfl)));
}

TEST_F(PkModule, ClassObjectsAndTheirRefusals) {
  // Starts as a non-null value so that the null check proves the failing call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(get_(CLSID_PkGfl, IID_IPkGfl, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  // An interface id serves here as a class id that the module does not offer.
  EXPECT_EQ(get_(IID_IPkGfl, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  IClassFactory* f = nullptr;
  ASSERT_EQ(get_(CLSID_PkDwgC, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  EXPECT_EQ(unload_(), S_FALSE);
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  f->Release();
  // By now the lock is undone and the class object released, so nothing this test took holds the
  // module.
  EXPECT_EQ(unload_(), S_OK);
}

TEST_F(PkModule, AllFiveClassesAreCreatedThroughCom) {
  // Each object is asked for its own interface but kept as IUnknown, the base of every COM
  // interface, so one loop can release them all.
  IUnknown* objs[5] = {create_com<IUnknown>(CLSID_PkGfl, IID_IPkGfl), create_com<IUnknown>(CLSID_PkDwgC, IID_IPkDwgC),
                       create_com<IUnknown>(CLSID_PkAplC, IID_IPkAplC), create_com<IUnknown>(CLSID_PkParC, IID_IPkParC),
                       create_com<IUnknown>(CLSID_PkDwgM, IID_IPkDwgM)};
  for (IUnknown* o : objs) ASSERT_NE(o, nullptr);
  EXPECT_EQ(unload_(), S_FALSE);
  // The parts-catalog object answers: a library without an index file is 2.
  uint32_t count = 9;
  int16_t st = 0;
  // The cast is valid because this entry was created with IID_IPkParC. The count starts at 9, so
  // the zero checked below must have been written by the call.
  static_cast<IPkParC*>(objs[3])->Gqrypcnt(Bstr("H"), Bstr("LIB"), Bstr(dir()), &count, &st);
  EXPECT_EQ(st, VGSV_NOTFOUND);
  EXPECT_EQ(count, 0u);
  for (IUnknown* o : objs) o->Release();
  EXPECT_EQ(unload_(), S_OK);
}

// Asks the outer object for both inner interfaces, checks that all three share one identity, uses
// the inner ones for real work and then counts the references down.
TEST_F(PkModule, GflAggregatesDrawingAndApplicationDataOverOneIdentity) {
  IPkGfl* gfl = create_com<IPkGfl>(CLSID_PkGfl, IID_IPkGfl);
  ASSERT_NE(gfl, nullptr);
  IPkDwgC* dwg = nullptr;
  IPkAplC* apl = nullptr;
  IUnknown *u1 = nullptr, *u2 = nullptr, *u3 = nullptr;
  void* marshal = reinterpret_cast<void*>(1);
  ASSERT_EQ(gfl->QueryInterface(IID_IPkDwgC, reinterpret_cast<void**>(&dwg)), S_OK);
  ASSERT_EQ(gfl->QueryInterface(IID_IPkAplC, reinterpret_cast<void**>(&apl)), S_OK);
  EXPECT_EQ(gfl->QueryInterface(IID_IMarshal, &marshal), E_NOINTERFACE);
  EXPECT_EQ(marshal, nullptr);
  ASSERT_EQ(gfl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  ASSERT_EQ(dwg->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  ASSERT_EQ(apl->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u3)), S_OK);
  // COM compares objects by their IUnknown pointer, so the inner interfaces must hand out that of
  // the outer object and not their own.
  EXPECT_EQ(u1, u2);
  EXPECT_EQ(u1, u3);
  IPkGfl* back = nullptr;
  // The way back from the application data to the outer object must work too, and give the very
  // pointer the test began with.
  ASSERT_EQ(apl->QueryInterface(IID_IPkGfl, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, gfl);
  // The aggregated drawing interface works.
  host_write("AG.VGD", drawing(1));
  int32_t h = -1;
  int16_t st = -1;
  dwg->OpenRead(Bstr("H"), Bstr(dir()), Bstr("AG.VGD"), 2, &h, &st);
  EXPECT_EQ(st, 0);
  dwg->Close(h, 0, &st);
  EXPECT_EQ(st, 0);
  int32_t n = -1;
  // A second call through an aggregated interface, on the file just closed; n starts at -1 so that
  // the zero is seen to be written.
  apl->Getnum(Bstr("H"), Bstr(dir()), Bstr("AG.VGD"), &n, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(n, 0);
  // Gives back the six references from QueryInterface. The one from create_com remains, so the
  // module is still busy, and the last Release returns 0 only if the inner interfaces count on the
  // outer object.
  for (IUnknown* u : {static_cast<IUnknown*>(dwg), static_cast<IUnknown*>(apl), u1, u2, u3,
                      static_cast<IUnknown*>(back)})
    u->Release();
  EXPECT_EQ(unload_(), S_FALSE);
  EXPECT_EQ(gfl->Release(), 0u);
  EXPECT_EQ(unload_(), S_OK);
}

// Under COM, an outer object may ask only for IID_IUnknown at creation. The first call keeps to
// that and is refused all the same; the second asks for IID_IPkDwgC and is refused too.
TEST_F(PkModule, AggregationRules) {
  IPkGfl* gfl = create_com<IPkGfl>(CLSID_PkGfl, IID_IPkGfl);
  ASSERT_NE(gfl, nullptr);
  IUnknown* out = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_PkGfl, gfl, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&out)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_PkDwgC, gfl, CLSCTX_INPROC_SERVER, IID_IPkDwgC, reinterpret_cast<void**>(&out)),
            CLASS_E_NOAGGREGATION);
  gfl->Release();
  EXPECT_EQ(unload_(), S_OK);
}

TEST_F(PkModule, TheModuleDeclaresVersion510OrLater) {
  VgModuleVersion v{};
  ASSERT_EQ(vgcom_class_module_version(CLSID_PkDwgC, &v), S_OK);
  // Folds three parts into one number: 5, 1, 0 gives 500 + 10 + 0 = 510. The order holds as long
  // as the last two parts stay below 10.
  EXPECT_GE(v.version[0] * 100 + v.version[1] * 10 + v.version[2], PKLIO_VERSION_LOCK);
}

}  // namespace
