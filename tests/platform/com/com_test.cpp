// COM runtime: initialisation per thread, creation failures, a registered
// in-process server created by ProgID and class id with aggregation,
// unloading through DllCanUnloadNow, class objects of the process, GUID text,
// self-registration keys and module versions.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "com/combase.h"
#include "com/modversion.h"
#include "testserver.h"
#include "vgtest_env.h"
#include "win/loader.h"
#include "win/registry.h"
#include "test_paths.h"

namespace {

// Runs the COM runtime and the module version calls against a small server module and damaged
// copies of it. Each fixture test has its own home folder; those that create the server's objects
// register the module first and then initialise COM, while registry and version reads work without
// initialisation. Whether the module is loaded is asked of the dynamic loader, which shows when a
// call loaded it and when it was let go. Damaged copies are made by cutting or editing the
// module's ELF bytes and writing them to the home folder, and each must give a set error or still
// yield its version.
const std::string kServer = std::string(VG_BIN_DIR) + "/libvgtestsrv.so";
// No test registers this class, so creating it fails for lack of a registration once COM is
// initialised.
const CLSID CLSID_Nowhere = {0x0DDBA11, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class Com : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = vgsupport::fresh_home("com");
    ASSERT_FALSE(home_.empty());
  }
  std::string home_;
};

// Absence comes back as a marker text and not as a test failure, so a test can expect a key to be
// gone.
std::string read_default(const std::string& key) {
  HKEY k;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<missing>";
  char buf[512];
  DWORD type = 0, len = sizeof buf;
  LONG rc = RegQueryValueExA(k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buf), &len);
  RegCloseKey(k);
  if (rc != ERROR_SUCCESS) return "<no value>";
  return std::string(buf);
}

void write_inproc_path(REFCLSID clsid, const std::string& path) {
  // 38 characters of GUID text and the terminating zero.
  char text[39];
  vgcom_guid_to_text(clsid, text);
  HKEY k;
  std::string key = std::string("CLSID\\") + text + "\\InprocServer32";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The length of a REG_SZ value counts its terminating zero, hence the 1 added.
  ASSERT_EQ(RegSetValueExA(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                           static_cast<DWORD>(path.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

void register_server() {
  ASSERT_EQ(vgsupport::register_module(kServer), "");
}

// A module cut short inside the file part of its last loadable segment, as
// an interrupted copy leaves it: what the loader would map reaches past the
// file's end. Cut there, not at a share of the file's size, which debug
// information after the segments can make as large as it likes. "" when
// the module has no loadable segment to cut.
std::string cut_inside_segments(const std::string& module) {
  ElfW(Ehdr) eh;
  if (module.size() < sizeof eh) return "";
  std::memcpy(&eh, module.data(), sizeof eh);
  size_t end = 0, cut = 0;
  // The condition holds only while the whole program header i lies inside the file, so the copy
  // below can't read past its end.
  for (size_t i = 0; i < eh.e_phnum && eh.e_phoff + (i + 1) * sizeof(ElfW(Phdr)) <= module.size(); ++i) {
    ElfW(Phdr) ph;
    std::memcpy(&ph, module.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    // Keeps the loadable segment that ends furthest into the file, whatever the order of the
    // headers. A segment of fewer than 2 bytes can't be cut in the middle.
    if (ph.p_type != PT_LOAD || ph.p_filesz < 2 || ph.p_offset + ph.p_filesz <= end) continue;
    end = ph.p_offset + ph.p_filesz;
    // For a segment at offset 0x2000 with 0x600 bytes in the file, end is 0x2600 and the cut falls
    // at 0x2300.
    cut = ph.p_offset + ph.p_filesz / 2;
  }
  const size_t headers = eh.e_phoff + size_t(eh.e_phnum) * sizeof(ElfW(Phdr));
  // The program headers must survive the cut, so that a refusal is due to the segment that runs
  // past the end and not to unreadable headers.
  if (cut <= headers || end > module.size()) return "";
  return module.substr(0, cut);
}

bool server_loaded() {
  // RTLD_NOLOAD gives a handle only if the module is already loaded. That handle counts as a use,
  // so without the dlclose the check itself would keep the module in memory.
  void* h = dlopen(kServer.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

TEST_F(Com, InitialisationIsCountedPerThread) {
  // Starts non-null, so that the check for null proves the failed call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE means the thread was already initialised. The call still counts and needs its own
  // CoUninitialize.
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  HRESULT other = S_OK;
  // A new thread starts uninitialised although this one is not. The join comes before the result
  // is read.
  std::thread([&] {
    void* q = nullptr;
    other = CoGetClassObject(CLSID_Nowhere, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, &q);
  }).join();
  EXPECT_EQ(other, CO_E_NOTINITIALIZED);
  CoUninitialize();
  // One of the two initialisations is left, so the failure is still about the class and not about
  // the thread.
  EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  CoUninitialize();
  EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_NOTINITIALIZED);
  CoUninitialize();  // one too many: no effect
  // S_OK and not S_FALSE: the extra CoUninitialize left the count at zero, not below it.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(Com, CreationFailures) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const CLSID missing = {0x0DDBA12, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  const CLSID no_entry = {0x0DDBA13, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  write_inproc_path(missing, "/nonexistent/dir/PkNothing.dll");
  const CLSID cut = {0x0DDBA14, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // A real module without DllGetClassObject: the platform library itself.
  write_inproc_path(no_entry, std::string(VG_BIN_DIR) + "/libvgplatform.so");
  // A server module cut short (an interrupted copy) is refused, not mapped.
  const std::string cut_bytes = cut_inside_segments(vgsupport::read_file(kServer));
  ASSERT_FALSE(cut_bytes.empty());
  const std::string cut_path = home_ + "/cut.dll";
  std::FILE* out = std::fopen(cut_path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(cut_bytes.data(), 1, cut_bytes.size(), out), cut_bytes.size());
  // Closing writes out the buffered bytes, so the file is complete before COM looks at it.
  std::fclose(out);
  write_inproc_path(cut, cut_path);
  struct Case {
    const CLSID* clsid;
    DWORD ctx;
    HRESULT expected;
  } cases[] = {
      {&CLSID_Nowhere, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {&missing, CLSCTX_INPROC_SERVER, HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {&missing, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {&no_entry, CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
      {&cut, CLSCTX_INPROC_SERVER, HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
  };
  // The missing module appears twice: its path is found when an in-process server is asked for,
  // but no local server is registered, so that request ends as an unknown class. The platform
  // library does load, and fails later for want of the entry point.
  for (const Case& c : cases) {
    IUnknown* p = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(*c.clsid, nullptr, c.ctx, IID_IUnknown, reinterpret_cast<void**>(&p)), c.expected);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(CoCreateInstance(CLSID_Nowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr), E_POINTER);
  CoUninitialize();
}

TEST_F(Com, RegisteredServerIsCreatedAggregatedAndUnloaded) {
  register_server();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);

  CLSID by_prog;
  ASSERT_EQ(CLSIDFromProgID(u"VgTest.Outer", &by_prog), S_OK);
  EXPECT_TRUE(IsEqualCLSID(by_prog, CLSID_TestOuter));
  ASSERT_EQ(CLSIDFromProgID(u"vgtest.inner.1", &by_prog), S_OK);  // names compare without case
  EXPECT_TRUE(IsEqualCLSID(by_prog, CLSID_TestInner));
  EXPECT_EQ(CLSIDFromProgID(u"VgTest.Nothing", &by_prog), CO_E_CLASSSTRING);
  // A backslash would lead from the ProgID into another registry key, so such a name is refused.
  EXPECT_EQ(CLSIDFromProgID(u"CLSID\\VgTest", &by_prog), CO_E_CLASSSTRING);

  ITestOuter* outer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestOuter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestOuter,
                             reinterpret_cast<void**>(&outer)),
            S_OK);
  ASSERT_TRUE(server_loaded());
  // This handle is only for reaching the exported counter. It is closed right after, or the module
  // could not be unloaded at the end of the test.
  void* probe = dlopen(kServer.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(probe, nullptr);
  auto live = reinterpret_cast<TestServerLiveObjectsFn>(dlsym(probe, "TestServer_LiveObjects"));
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live(), 2);  // the outer object and the inner one it aggregates
  dlclose(probe);

  // One identity: the inner interface answers the outer one and the same IUnknown.
  ITestInner* inner = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_ITestInner, reinterpret_cast<void**>(&inner)), S_OK);
  int32_t v = 0;
  EXPECT_EQ(inner->Add(40, 2, &v), S_OK);
  EXPECT_EQ(v, 42);
  IUnknown *u1 = nullptr, *u2 = nullptr;
  ASSERT_EQ(outer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1)), S_OK);
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2)), S_OK);
  // COM's identity rule: asking any interface of one object for IUnknown gives the same pointer,
  // also across aggregation.
  EXPECT_EQ(u1, u2);
  ITestOuter* back = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_ITestOuter, reinterpret_cast<void**>(&back)), S_OK);
  EXPECT_EQ(back, outer);
  void* marshal = reinterpret_cast<void*>(1);
  EXPECT_EQ(outer->QueryInterface(IID_IMarshal, &marshal), E_NOINTERFACE);
  EXPECT_EQ(marshal, nullptr);
  back->Release();
  u1->Release();
  u2->Release();
  // After these four releases the inner interface holds the only reference left.
  outer->Release();

  // Still held through the inner interface: not unloadable.
  CoFreeUnusedLibraries();
  EXPECT_TRUE(server_loaded());
  EXPECT_EQ(inner->Add(1, 1, &v), S_OK);
  inner->Release();  // the last reference: both objects go

  // Aggregation rules of the factories.
  IUnknown* p = nullptr;
  // The address of v serves merely as a non-null outer pointer. The outer class refuses
  // aggregation altogether; the inner one allows it, but an aggregated object must first be asked
  // for IUnknown and not for ITestInner.
  EXPECT_EQ(CoCreateInstance(CLSID_TestOuter, reinterpret_cast<IUnknown*>(&v), CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&p)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoCreateInstance(CLSID_TestInner, reinterpret_cast<IUnknown*>(&v), CLSCTX_INPROC_SERVER, IID_ITestInner,
                             reinterpret_cast<void**>(&p)),
            CLASS_E_NOAGGREGATION);

  CoFreeUnusedLibraries();
  EXPECT_FALSE(server_loaded());
  CoUninitialize();
}

TEST_F(Com, LockServerKeepsTheModuleUntilUnlocked) {
  register_server();
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  IClassFactory* f = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_TestInner, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&f)),
            S_OK);
  // Once the factory is released, this lock is the only thing that keeps the module from being
  // freed.
  EXPECT_EQ(f->LockServer(TRUE), S_OK);
  f->Release();
  CoFreeUnusedLibraries();
  ASSERT_TRUE(server_loaded());
  // The module is still the same one: a second lookup reaches the same lock count.
  ASSERT_EQ(CoGetClassObject(CLSID_TestInner, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&f)),
            S_OK);
  // Brings the lock count back to zero; a lock left over would keep the module loaded past
  // CoUninitialize.
  EXPECT_EQ(f->LockServer(FALSE), S_OK);
  f->Release();
  CoUninitialize();  // the last one of the process frees what may go
  EXPECT_FALSE(server_loaded());
}

TEST_F(Com, SelfRegistrationKeysAndRemoval) {
  register_server();
  char clsid[39];
  vgcom_guid_to_text(CLSID_TestOuter, clsid);
  const std::string ck = std::string("CLSID\\") + clsid;
  EXPECT_EQ(read_default(ck), "Vortagraph test outer");
  EXPECT_EQ(read_default(ck + "\\ProgID"), "VgTest.Outer.1");
  EXPECT_EQ(read_default(ck + "\\VersionIndependentProgID"), "VgTest.Outer");
  EXPECT_EQ(read_default("VgTest.Outer\\CurVer"), "VgTest.Outer.1");
  EXPECT_EQ(read_default("VgTest.Outer\\CLSID"), clsid);
  EXPECT_EQ(read_default("VgTest.Outer.1\\CLSID"), clsid);
  char path[1024];
  ASSERT_EQ(vgcom_class_module_path(CLSID_TestOuter, path, sizeof path), S_OK);
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (ck + "\\InprocServer32").c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  char tm[32];
  DWORD len = sizeof tm, type = 0;
  ASSERT_EQ(RegQueryValueExA(k, "ThreadingModel", nullptr, &type, reinterpret_cast<BYTE*>(tm), &len), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_STREQ(tm, "Apartment");

  // An out-of-process server registered for the same class keeps the class key.
  VgComClassReg inner{&CLSID_TestInner, "x", "VgTest.Inner.1", "VgTest.Inner", nullptr, nullptr, nullptr};
  char iclsid[39];
  vgcom_guid_to_text(CLSID_TestInner, iclsid);
  const std::string ik = std::string("CLSID\\") + iclsid;
  // This subkey stands for the other server. With it present, unregistering takes away
  // InprocServer32 but leaves the class key and the ProgID.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (ik + "\\LocalServer32").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(vgcom_unregister_class(&inner), S_OK);
  EXPECT_EQ(read_default(ik), "Vortagraph test inner");
  EXPECT_EQ(read_default(ik + "\\InprocServer32"), "<missing>");
  EXPECT_EQ(read_default("VgTest.Inner\\CLSID"), iclsid);

  HMODULE h = LoadLibraryA(kServer.c_str());
  ASSERT_NE(h, nullptr);
  // The module's own export removes what its registration wrote, so the module has to stay loaded
  // until the second call is done.
  auto unreg = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(h, "DllUnregisterServer"));
  ASSERT_NE(unreg, nullptr);
  EXPECT_EQ(unreg(), S_OK);
  EXPECT_EQ(unreg(), S_OK);  // twice is no error
  FreeLibrary(h);
  EXPECT_EQ(read_default(ck), "<missing>");
  EXPECT_EQ(read_default("VgTest.Outer"), "<missing>");
  EXPECT_EQ(read_default("VgTest.Outer.1"), "<missing>");
  EXPECT_EQ(vgcom_class_module_path(CLSID_TestOuter, path, sizeof path), REGDB_E_CLASSNOTREG);
}

TEST_F(Com, AppIdAndTypeLibKeys) {
  const GUID app = {0x5EC22ADE, 0xF9A4, 0x4FA0, {0xBC, 0xA6, 0x00, 0x2D, 0xC6, 0xAA, 0x99, 0xA5}};
  const GUID lib = {0x2D713725, 0x64A7, 0x4B46, {0x85, 0x40, 0xFD, 0x6D, 0x0E, 0xF4, 0x70, 0x4F}};
  ASSERT_EQ(vgcom_register_appid(app, "Vortagraph", "Vortagraph.DLL"), S_OK);
  ASSERT_EQ(vgcom_register_typelib(lib, "1.0", "VortagraphLib", "/opt/x/libVortagraph.so"), S_OK);
  EXPECT_EQ(read_default("AppID\\{5EC22ADE-F9A4-4FA0-BCA6-002DC6AA99A5}"), "Vortagraph");
  EXPECT_EQ(read_default("TypeLib\\{2D713725-64A7-4B46-8540-FD6D0EF4704F}\\1.0"), "VortagraphLib");
  EXPECT_EQ(read_default("TypeLib\\{2D713725-64A7-4B46-8540-FD6D0EF4704F}\\1.0\\0\\win32"), "/opt/x/libVortagraph.so");
  // The help folder is derived from the module path by dropping the file name.
  EXPECT_EQ(read_default("TypeLib\\{2D713725-64A7-4B46-8540-FD6D0EF4704F}\\1.0\\HELPDIR"), "/opt/x");
  EXPECT_EQ(vgcom_unregister_typelib(lib, "1.0"), S_OK);
  EXPECT_EQ(vgcom_unregister_appid(app, "Vortagraph.DLL"), S_OK);
  // Removing the only version takes the library's GUID key away too, not just the 1.0 key below
  // it.
  EXPECT_EQ(read_default("TypeLib\\{2D713725-64A7-4B46-8540-FD6D0EF4704F}"), "<missing>");
  // The AppID has a second key under the module's file name, and unregistering must remove both.
  EXPECT_EQ(read_default("AppID\\Vortagraph.DLL"), "<missing>");
  EXPECT_EQ(read_default("AppID\\{5EC22ADE-F9A4-4FA0-BCA6-002DC6AA99A5}"), "<missing>");
}

// A class object the process provides itself.
class LocalFactory final : public IClassFactory {
 public:
  // Follows the QueryInterface contract: the output is null on refusal, and a pointer handed out
  // carries a new reference.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    // The factory hands itself out as the created object, so creation adds a reference to refs,
    // and releasing the object takes it back.
    ++created;
    seen_outer = outer;
    return QueryInterface(riid, ppv);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
  // Starts with the test's own reference, so a count of 1 at the end means the runtime holds
  // nothing more.
  ULONG refs = 1;
  int created = 0;
  IUnknown* seen_outer = nullptr;
};

TEST_F(Com, ClassObjectsOfTheProcess) {
  const CLSID local = {0x0DDBA14, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
  LocalFactory f;
  DWORD cookie = 0;
  EXPECT_EQ(CoRegisterClassObject(local, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  ASSERT_EQ(CoRegisterClassObject(local, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  EXPECT_NE(cookie, 0u);
  // One reference is the test's and one the registration's. A third would mean that the refused
  // registration above had kept one.
  EXPECT_EQ(f.refs, 2u);
  IUnknown* p = nullptr;
  // Only the pointer's value matters, since the factory records it and never calls through it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&cookie);
  ASSERT_EQ(CoCreateInstance(local, outer, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)), S_OK);
  EXPECT_EQ(f.created, 1);
  EXPECT_EQ(f.seen_outer, outer);  // passed through as it is
  p->Release();
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // Registration raised the count to 2 and creation to 3; the release and the revocation bring it
  // back to 1.
  EXPECT_EQ(f.refs, 1u);
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoCreateInstance(local, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
  // Registrations left at the thread's last CoUninitialize are revoked.
  ASSERT_EQ(CoRegisterClassObject(local, &f, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
  CoUninitialize();
  // The factory is about to leave the stack, so the runtime may not keep a pointer to it.
  EXPECT_EQ(f.refs, 1u);
}

TEST(GuidText, RoundTripAndRejects) {
  const GUID g = {0xA4326ED5, 0xA6DC, 0x11D2, {0x8A, 0xEA, 0x00, 0x04, 0xAC, 0xFD, 0x06, 0x0D}};
  char16_t buf[39];
  ASSERT_EQ(StringFromGUID2(g, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{A4326ED5-A6DC-11D2-8AEA-0004ACFD060D}");
  // The text needs 39 places with its terminating zero. One fewer gives 0 and not a shortened
  // text.
  EXPECT_EQ(StringFromGUID2(g, buf, 38), 0);
  GUID back;
  ASSERT_EQ(CLSIDFromString(u"{a4326ed5-a6dc-11d2-8aea-0004acfd060d}", &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(back, g));
  // Each entry breaks one rule: empty, no braces, no closing brace, text after the end, a plus for
  // a hyphen, a letter beyond F, and a digit zero from outside ASCII.
  const char16_t* bad[] = {
      u"",
      u"A4326ED5-A6DC-11D2-8AEA-0004ACFD060D",
      u"{A4326ED5-A6DC-11D2-8AEA-0004ACFD060D",
      u"{A4326ED5-A6DC-11D2-8AEA-0004ACFD060D}x",
      u"{A4326ED5-A6DC-11D2-8AEA+0004ACFD060D}",
      u"{A4326ED5-A6DC-11D2-8AEA-0004ACFD060G}",
      u"{A4326ED5-A6DC-11D2-8AEA-0004ACFD060\u0660}",
  };
  for (const char16_t* s : bad) {
    EXPECT_EQ(CLSIDFromString(s, &back), CO_E_CLASSSTRING) << std::string(s, s + std::char_traits<char16_t>::length(s));
    // The output held g from the parse above, so the null value shows that a failure clears it.
    EXPECT_TRUE(IsEqualGUID(back, GUID_NULL));
  }
  EXPECT_EQ(CLSIDFromString(nullptr, &back), CO_E_CLASSSTRING);
  char text[39];
  vgcom_guid_to_text(IID_IClassFactory, text);
  EXPECT_STREQ(text, "{00000001-0000-0000-C000-000000000046}");
}

TEST_F(Com, ModuleVersionOfARegisteredClass) {
  register_server();
  VgModuleVersion v{};
  ASSERT_EQ(vgcom_class_module_version(CLSID_TestInner, &v), S_OK);
  EXPECT_EQ(v.version[0], 5);
  EXPECT_EQ(v.version[1], 1);
  EXPECT_EQ(v.version[2], 0);
  EXPECT_EQ(v.version[3], 12);
  EXPECT_EQ(vgcom_class_module_version(CLSID_Nowhere, &v), REGDB_E_CLASSNOTREG);

  // Starts at 7 so that the check below proves the call sets it to 0.
  DWORD handle = 7;
  DWORD size = GetFileVersionInfoSizeA(kServer.c_str(), &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(kServer.c_str(), 0, size, block.data()));
  void* p = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &p, &len));
  // One pair of 16-bit numbers, language and code page. The pair 0x0409 and 0x04B0 becomes
  // 040904B0 in the path built next.
  ASSERT_EQ(len, 4u);
  char sub[64];
  std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04X%04X\\ProductVersion", static_cast<uint16_t*>(p)[0],
                static_cast<uint16_t*>(p)[1]);
  ASSERT_TRUE(VerQueryValueA(block.data(), sub, &p, &len));
  EXPECT_STREQ(static_cast<char*>(p), "5, 1, 0, 12");
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &p, &len));
  // Two 16-bit parts to a word, the first in the upper half: 5 and 1 give 0x00050001, then 0 and
  // 12 give 0x0000000C.
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(p)->dwProductVersionMS, 0x00050001u);
  EXPECT_EQ(static_cast<VS_FIXEDFILEINFO*>(p)->dwProductVersionLS, 0x0000000Cu);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\041104B0\\ProductVersion", &p, &len));

  // Failures carry the reason in the last error.
  std::string text_file = home_ + "/plain.txt";
  std::FILE* f = std::fopen(text_file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a module\n", f);
  std::fclose(f);
  // What the dynamic loader would refuse is no module: a module cut short,
  // one built for another machine, a program.
  const std::string module = vgsupport::read_file(kServer);
  ASSERT_FALSE(module.empty());
  auto write_file = [&](const std::string& name, const std::string& bytes) {
    std::FILE* out = std::fopen((home_ + "/" + name).c_str(), "wb");
    if (!out) return std::string();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return home_ + "/" + name;
  };
  const std::string cut = cut_inside_segments(module);
  ASSERT_FALSE(cut.empty());
  std::string other_machine = module;
  // Flipping one bit gives a different machine number whatever machine the module was built for.
  other_machine[18] = static_cast<char>(other_machine[18] ^ 0x40);  // e_machine
  char self[4096];
  // readlink adds no terminating zero, so the text is built below from the returned length.
  ssize_t self_len = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(self_len, 0);
  // The header-only file keeps 40 bytes, fewer than the 64 of a 64-bit ELF header. The home folder
  // is in the list as a path that exists but is no regular file.
  struct Case {
    std::string path;
    DWORD error;
  } cases[] = {
      {home_ + "/missing.so", ERROR_FILE_NOT_FOUND},
      {text_file, ERROR_BAD_FORMAT},
      {write_file("cut.so", cut), ERROR_BAD_FORMAT},
      {write_file("head.so", module.substr(0, 40)), ERROR_BAD_FORMAT},
      {write_file("other.so", other_machine), ERROR_BAD_FORMAT},
      {std::string(self, static_cast<size_t>(self_len)), ERROR_BAD_FORMAT},
      {home_, ERROR_BAD_FORMAT},
      {std::string(VG_BIN_DIR) + "/libvgplatform.so", 1813u},  // a module without a version
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the one before can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSizeA(c.path.c_str(), nullptr), 0u) << c.path;
    EXPECT_EQ(GetLastError(), c.error) << c.path;
  }

  // A module without its section table still gives its version (read by
  // loading it).
  ElfW(Ehdr) eh;
  std::memcpy(&eh, module.data(), sizeof eh);
  // With these three fields at zero the file declares no sections. The dynamic loader works from
  // the program headers, so it can still load the module.
  eh.e_shoff = 0;
  eh.e_shnum = 0;
  eh.e_shstrndx = 0;
  std::string stripped = module;
  std::memcpy(stripped.data(), &eh, sizeof eh);
  std::string stripped_path = write_file("stripped.so", stripped);
  DWORD stripped_size = GetFileVersionInfoSizeA(stripped_path.c_str(), nullptr);
  ASSERT_GT(stripped_size, 0u);
  std::string sblock(stripped_size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(stripped_path.c_str(), 0, stripped_size, sblock.data()));
  ASSERT_TRUE(VerQueryValueA(sblock.data(), "\\StringFileInfo\\040904B0\\FileVersion", &p, &len));
  EXPECT_STREQ(static_cast<char*>(p), "5, 1, 0, 12");
}

// Damaged headers of a module file never make the read reach past the file:
// tables that lie outside it make a file that is no module, or one whose
// version is read by loading it; empty tables are read as empty.
TEST_F(Com, ModuleVersionOfDamagedHeaders) {
  const std::string module = vgsupport::read_file(kServer);
  ASSERT_FALSE(module.empty());
  ASSERT_GT(module.size(), 65536u);  // beyond the first block read, so the last one is read too
  ElfW(Ehdr) eh;
  std::memcpy(&eh, module.data(), sizeof eh);
  const uint64_t end = module.size();
  // Offsets into the file of the structures the cases damage.
  auto phdr_at = [&](uint32_t type) -> size_t {
    // Gives the file offset of the first program header of the type. 0 can mean none, because the
    // ELF header itself lies at offset 0.
    for (size_t i = 0; i < eh.e_phnum; ++i) {
      ElfW(Phdr) ph;
      std::memcpy(&ph, module.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
      if (ph.p_type == type) return eh.e_phoff + i * sizeof ph;
    }
    return 0;
  };
  auto shdr_at = [&](uint32_t type) -> size_t {
    for (size_t i = 0; i < eh.e_shnum; ++i) {
      ElfW(Shdr) sh;
      std::memcpy(&sh, module.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
      if (sh.sh_type == type) return eh.e_shoff + i * sizeof sh;
    }
    return 0;
  };
  const size_t dynamic = phdr_at(PT_DYNAMIC), load = phdr_at(PT_LOAD), dynsym = shdr_at(SHT_DYNSYM);
  ASSERT_NE(dynamic, 0u);
  ASSERT_NE(load, 0u);
  ASSERT_NE(dynsym, 0u);
  ElfW(Shdr) symtab;
  std::memcpy(&symtab, module.data() + dynsym, sizeof symtab);
  size_t version_sym = 0;
  // Walks the dynamic symbols to find the entry of the version data. The table's sh_link is the
  // index of the section with its names, and st_name is an offset into that section.
  for (uint64_t at = symtab.sh_offset; at + sizeof(ElfW(Sym)) <= symtab.sh_offset + symtab.sh_size;
       at += sizeof(ElfW(Sym))) {
    ElfW(Sym) sym;
    std::memcpy(&sym, module.data() + at, sizeof sym);
    ElfW(Shdr) names;
    std::memcpy(&names, module.data() + eh.e_shoff + symtab.sh_link * sizeof names, sizeof names);
    if (std::strcmp(module.data() + names.sh_offset + sym.st_name, "vg_module_version") == 0) version_sym = at;
  }
  ASSERT_NE(version_sym, 0u);

  // Fields of the file set to values: where, what, in the field's own width.
  struct Edit {
    // The tests write only the lowest width bytes of value at this offset, so width has to match
    // the field's size.
    size_t at;
    uint64_t value;
    size_t width;
  };
  // The section table would start just where the file ends. The file is then read as one without
  // usable sections, and its version comes from loading it.
  const Edit no_sections{offsetof(ElfW(Ehdr), e_shoff), end, sizeof eh.e_shoff};
  // The address is 0xFFFFFFFFFFFFFFFB, where adding 5 wraps round to 0. A range check that adds a
  // size without minding overflow would take it for valid.
  const Edit version_outside{version_sym + offsetof(ElfW(Sym), st_value), ~uint64_t(0) - 4, sizeof(ElfW(Addr))};
  // Broken program headers make the file no module, while broken sections or symbols only send the
  // read on to loading. An empty symbol table is valid, so it means a module without a version.
  // The last case joins two edits, so that the outside address is met on the loading path as well.
  struct Case {
    const char* name;
    std::vector<Edit> edits;
    DWORD error;  // 0: the version is read
  } cases[] = {
      {"phdrs past the end", {{offsetof(ElfW(Ehdr), e_phoff), end + 8, sizeof eh.e_phoff}}, ERROR_BAD_FORMAT},
      {"phdrs over the end", {{offsetof(ElfW(Ehdr), e_phoff), end - 8, sizeof eh.e_phoff}}, ERROR_BAD_FORMAT},
      {"segment past the end", {{load + offsetof(ElfW(Phdr), p_filesz), end + 1, sizeof(ElfW(Xword))}},
       ERROR_BAD_FORMAT},
      {"dynamic past the end", {{dynamic + offsetof(ElfW(Phdr), p_offset), end + 1, sizeof(ElfW(Off))}}, 0},
      {"dynamic empty", {{dynamic + offsetof(ElfW(Phdr), p_filesz), 0, sizeof(ElfW(Xword))}}, ERROR_BAD_FORMAT},
      {"sections past the end", {no_sections}, 0},
      {"symbols past the end", {{dynsym + offsetof(ElfW(Shdr), sh_offset), end - 1, sizeof(ElfW(Off))}}, 0},
      {"symbols of no names", {{dynsym + offsetof(ElfW(Shdr), sh_link), 0xFFFF, sizeof(ElfW(Word))}}, 0},
      {"no symbols", {{dynsym + offsetof(ElfW(Shdr), sh_size), 0, sizeof(ElfW(Xword))}}, 1813u},
      {"version outside the segments", {version_outside}, ERROR_BAD_FORMAT},
      {"version outside, loaded", {no_sections, version_outside}, ERROR_BAD_FORMAT},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string bytes = module;
    for (const Edit& e : c.edits) std::memcpy(bytes.data() + e.at, &e.value, e.width);  // little-endian
    // Each case gets a file of its own, so no answer can come from a file read before.
    const std::string path = home_ + "/damaged" + std::to_string(n++) + ".so";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    std::fclose(out);
    SetLastError(0);
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    if (c.error) {
      EXPECT_EQ(size, 0u) << c.name;
      EXPECT_EQ(GetLastError(), c.error) << c.name;
      continue;
    }
    ASSERT_GT(size, 0u) << c.name << ": " << GetLastError();
    std::string block(size, '\0');
    void* p = nullptr;
    UINT len = 0;
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, block.data())) << c.name;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &p, &len)) << c.name;
    EXPECT_STREQ(static_cast<char*>(p), "5, 1, 0, 12") << c.name;
  }

  // Program headers that are all dynamic tables over the whole file: only
  // one is read.
  std::string many = module;
  // Rounds the size up to a multiple of 8 to align the program headers that follow: 70001 would
  // become 70008.
  many.resize((many.size() + 7) / 8 * 8);
  // Stays below 0xFFFF, which ELF reserves in e_phnum to say that the count is kept elsewhere.
  const uint16_t count = 60000;
  const uint64_t total = many.size() + count * sizeof(ElfW(Phdr));
  ElfW(Ehdr) moved = eh;
  moved.e_phoff = many.size();
  moved.e_phnum = count;
  std::memcpy(many.data(), &moved, sizeof moved);
  ElfW(Phdr) table{};
  table.p_type = PT_DYNAMIC;
  // Each header claims the whole file from offset 0. With 56 bytes a header the table alone is
  // 3,360,000 bytes, so reading every claim would mean some 200 GB.
  table.p_filesz = table.p_memsz = total;
  for (uint16_t i = 0; i < count; ++i) many.append(reinterpret_cast<const char*>(&table), sizeof table);
  const std::string many_path = home_ + "/many.so";
  std::FILE* out = std::fopen(many_path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(many.data(), 1, many.size(), out), many.size());
  std::fclose(out);
  const time_t started = time(nullptr);
  EXPECT_EQ(GetFileVersionInfoSizeA(many_path.c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_FORMAT));
  // The bound is generous for a single read but out of reach if the 60000 tables were each read.
  EXPECT_LT(time(nullptr) - started, 10);
}

// The count is kept in the process environment, so it outlives the module's unloading. An unset
// variable counts as no load.
int server_loads() {
  const char* n = std::getenv(TEST_SERVER_LOADS_VARIABLE);
  return n ? std::atoi(n) : 0;
}

// Reading a module's version runs none of its code, loaded or not; creating
// its classes loads it once, however many objects are made, until it is
// freed as unused.
TEST_F(Com, VersionReadLeavesTheModuleAloneAndCreationLoadsItOnce) {
  register_server();
  // Drops the count that earlier tests of the same process left.
  unsetenv(TEST_SERVER_LOADS_VARIABLE);
  VgModuleVersion v{};
  ASSERT_GT(GetFileVersionInfoSizeA(kServer.c_str(), nullptr), 0u);
  ASSERT_EQ(vgcom_class_module_version(CLSID_TestOuter, &v), S_OK);
  EXPECT_EQ(v.version[3], 12);
  EXPECT_EQ(server_loads(), 0);
  EXPECT_FALSE(server_loaded());

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  for (int i = 0; i < 2; ++i) {
    ITestOuter* outer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestOuter, nullptr, CLSCTX_INPROC_SERVER, IID_ITestOuter,
                               reinterpret_cast<void**>(&outer)),
              S_OK);
    // The version is also read while the module is loaded, which must not add a load.
    ASSERT_EQ(vgcom_class_module_version(CLSID_TestInner, &v), S_OK);
    outer->Release();
  }
  // The module stays loaded between the two rounds although no object is left, because only
  // CoFreeUnusedLibraries below lets it go.
  EXPECT_EQ(server_loads(), 1);
  EXPECT_TRUE(server_loaded());
  CoFreeUnusedLibraries();
  EXPECT_FALSE(server_loaded());
  ASSERT_GT(GetFileVersionInfoSizeA(kServer.c_str(), nullptr), 0u);
  EXPECT_FALSE(server_loaded());
  EXPECT_EQ(server_loads(), 1);
  CoUninitialize();
}

// A version asked of a file again is the version the file declares now:
// one written over in place, or replaced, is read afresh.
TEST_F(Com, ModuleVersionFollowsTheFileItIsAskedOf) {
  const std::string path = home_ + "/module.so", other = home_ + "/other.so";
  auto copy = [](const std::string& from, const std::string& to) {
    return std::system(("cp '" + from + "' '" + to + "'").c_str()) == 0;
  };
  // Returns 0 and fills text on success, the last error when the file has no version to give, and
  // 1 when the version block can't be read. The results are cast to DWORD because the returns of a
  // lambda must agree in type.
  auto version = [&](std::string* text) {
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
    if (!size) return GetLastError();
    std::string block(size, '\0');
    void* p = nullptr;
    UINT len = 0;
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueA(block.data(), "\\StringFileInfo\\040904B0\\FileVersion", &p, &len))
      return DWORD(1);
    *text = static_cast<char*>(p);
    return DWORD(0);
  };
  ASSERT_TRUE(copy(kServer, path));
  usleep(50000);  // well after the file's last change
  std::string text;
  ASSERT_EQ(version(&text), 0u);
  EXPECT_EQ(text, "5, 1, 0, 12");
  // Asked again with the file unchanged, the answer must stay the same.
  ASSERT_EQ(version(&text), 0u);
  EXPECT_EQ(text, "5, 1, 0, 12");
  // Written over in place with what is no module.
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("not a module\n", f);
  std::fclose(f);
  EXPECT_EQ(version(&text), DWORD(ERROR_BAD_FORMAT));
  // Replaced by another file.
  ASSERT_TRUE(copy(kServer, other));
  usleep(50000);
  ASSERT_EQ(version(&text), DWORD(ERROR_BAD_FORMAT));
  // The rename puts a different file under the same path. Its content was written before the last
  // read of that path, so the change can't be told by a modification time later than that read.
  ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
  ASSERT_EQ(version(&text), 0u);
  EXPECT_EQ(text, "5, 1, 0, 12");
}

}  // namespace
