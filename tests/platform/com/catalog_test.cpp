// The component catalog stand-in (module VGCatalog): objects stored and read
// back across catalog objects, changes saved per collection, passwords kept
// as hashes, the errors of its calls and the failure setting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalog_tool.h"
#include "com/combase.h"
#include "vgtest_env.h"
#include "win/loader.h"
#include "test_paths.h"

namespace {

using vgsupport::bstr_of;
using vgsupport::CatalogTool;

// Exercises the catalog module through COM, both with the CatalogTool helper and with direct calls
// on the catalog interfaces, in a fresh home folder for each test. The direct path creates a
// catalog, asks it for a collection, populates that and then takes objects by index. A changed or
// added object reaches the store only through SaveChanges of the collection it came from, so two
// collections of the same name hold separate pending changes. Results are checked by reading back
// through the tool, and in places from the database files and the call log.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Reads every file of the catalog's folder (database and journal).
std::string catalog_bytes(const std::string& home) {
  // A journal file that doesn't exist reads as empty text and adds nothing.
  std::string all;
  for (const char* f : {"catalog.db", "catalog.db-journal", "catalog.db-wal"})
    all += read_file(home + "/catalog/" + f);
  return all;
}

class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    home = vgsupport::fresh_home("cat-");
    ASSERT_FALSE(home.empty());
    // A test that stops at a failed ASSERT can leave this set, and it would make calls of the next
    // test fail.
    unsetenv("VG_CATALOG_FAIL");
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    ASSERT_EQ(vgsupport::register_catalog(VG_BIN_DIR), "");
  }
  void TearDown() override { CoUninitialize(); }

  // The populated "Applications" collection of a new catalog object.
  ICatalogCollection* applications(ICOMAdminCatalog** cat) {
    // EXPECT is used because ASSERT returns without a value, which a function returning a pointer
    // can't do. The caller releases both the catalog and the collection.
    EXPECT_EQ(CoCreateInstance(CLSID_COMAdminCatalog, nullptr, CLSCTX_INPROC_SERVER, IID_ICOMAdminCatalog,
                               reinterpret_cast<void**>(cat)),
              S_OK);
    BSTR name = bstr_of("Applications");
    IDispatch* d = nullptr;
    EXPECT_EQ((*cat)->GetCollection(name, &d), S_OK);
    SysFreeString(name);
    ICatalogCollection* c = nullptr;
    EXPECT_EQ(d->QueryInterface(IID_ICatalogCollection, reinterpret_cast<void**>(&c)), S_OK);
    // The collection pointer has its own reference, so the IDispatch one can go.
    d->Release();
    EXPECT_EQ(c->Populate(), S_OK);
    return c;
  }

  static ICatalogObject* item(ICatalogCollection* c, int32_t i) {
    IDispatch* d = nullptr;
    // An index outside the collection gives null; otherwise the caller owns the object returned.
    if (FAILED(c->get_Item(i, &d))) return nullptr;
    ICatalogObject* o = nullptr;
    d->QueryInterface(IID_ICatalogObject, reinterpret_cast<void**>(&o));
    d->Release();
    return o;
  }

  static HRESULT put(ICatalogObject* o, const char* prop, const char* value) {
    BSTR p = bstr_of(prop);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_of(value);
    HRESULT hr = o->put_Value(p, v);
    // The VARIANT owns the BSTR, so clearing it frees the value as well.
    VariantClear(&v);
    SysFreeString(p);
    return hr;
  }

  std::string home;
};

TEST_F(Catalog, SavedObjectsAndChangesReadBackInANewCatalog) {
  std::string app_key;
  {
    // The scope ends this tool's catalog, so the reads below come from the store and not from its
    // memory.
    CatalogTool tool;
    ASSERT_EQ(tool.status(), S_OK);
    app_key = tool.add({}, {{"Name", "First"}, {"Identity", "d\\u"}});
    // A key is a GUID in braces: 32 digits, 4 hyphens and 2 braces make 38 characters.
    ASSERT_EQ(app_key.size(), 38u);
    ASSERT_NE(tool.add({}, {{"Name", "Second"}}), "");
    ASSERT_NE(tool.add({"First"}, {{"Name", "Comp"}}), "");
  }
  CatalogTool tool;
  auto apps = tool.list({}, {"Name", "Identity"});
  ASSERT_EQ(apps.size(), 2u);
  EXPECT_EQ(apps[0].key, app_key);
  EXPECT_EQ(apps[0].values["Name"], "First");
  EXPECT_EQ(apps[0].values["Identity"], "d\\u");
  EXPECT_EQ(apps[1].values.count("Identity"), 0u);  // never set
  auto comps = tool.list({"First"}, {"Name"});
  ASSERT_EQ(comps.size(), 1u);
  EXPECT_EQ(comps[0].values["Name"], "Comp");
  EXPECT_TRUE(tool.list({"Second"}, {"Name"}).empty());

  // A change of one property is saved alone; an object added but not saved is lost.
  ICOMAdminCatalog* cat = nullptr;
  ICatalogCollection* c = applications(&cat);
  ICatalogObject* first = item(c, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(put(first, "identity", "Interactive User"), S_OK);  // property names without case
  IDispatch* added = nullptr;
  ICOMAdminCatalog* cat2 = nullptr;
  ICatalogCollection* other = applications(&cat2);  // a second view of the same collection
  // The object is added to the second collection and dropped unsaved. Added to c, it would be
  // saved with the change below and counted there.
  ASSERT_EQ(other->Add(&added), S_OK);
  added->Release();
  other->Release();
  cat2->Release();
  int32_t changes = -1;
  EXPECT_EQ(c->SaveChanges(&changes), S_OK);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c->SaveChanges(&changes), S_OK);
  // A save clears the pending changes, so a repeat finds none.
  EXPECT_EQ(changes, 0);
  first->Release();
  c->Release();
  cat->Release();
  EXPECT_EQ(tool.value({}, "First", "Identity"), "Interactive User");
  EXPECT_EQ(tool.value({}, "First", "Name"), "First");
  EXPECT_EQ(tool.list({}, {}).size(), 2u);
}

TEST_F(Catalog, PasswordIsKeptAsAHashAndReadsBackMasked) {
  const char* pw = "Catalog-Secret-9";
  CatalogTool tool;
  ASSERT_NE(tool.add({}, {{"Name", "App"}, {"Password", pw}}), "");
  EXPECT_EQ(tool.value({}, "App", "Password"), "********");
  char path[4096];
  // Asking for the registered path makes sure that the exported function comes from the same
  // module file that COM uses.
  ASSERT_EQ(vgcom_class_module_path(CLSID_COMAdminCatalog, path, sizeof path), S_OK);
  HMODULE m = LoadLibraryA(path);
  ASSERT_NE(m, nullptr);
  auto matches = reinterpret_cast<bool (*)(const char*, const char*)>(GetProcAddress(m, "vgcatalog_password_matches"));
  ASSERT_NE(matches, nullptr);
  EXPECT_TRUE(matches("App", pw));
  // A leading part of the password is not enough, and the right password fails for another
  // application's name.
  EXPECT_FALSE(matches("App", "Catalog-Secret"));
  EXPECT_FALSE(matches("Other", pw));
  // The function pointer is valid only while the module is loaded, so this follows its last call.
  FreeLibrary(m);
  EXPECT_EQ(catalog_bytes(home).find(pw), std::string::npos);
  EXPECT_EQ(read_file(home + "/standin-calls.log").find(pw), std::string::npos);
  struct stat st;
  ASSERT_EQ(stat((home + "/catalog/catalog.db").c_str(), &st), 0);
  // 077 covers the rights of group and others: mode 0600 gives 0, while 0640 would give 040.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(Catalog, CallsRefuseWhatIsNotOffered) {
  CatalogTool tool;
  std::string key = tool.add({}, {{"Name", "App"}});
  ICOMAdminCatalog* cat = nullptr;
  ICatalogCollection* c = applications(&cat);
  IDispatch* d = nullptr;
  BSTR comps = bstr_of("Components"), subs = bstr_of("SubscriptionsForComponent");
  EXPECT_EQ(cat->GetCollection(comps, &d), E_INVALIDARG);  // not at the top
  VARIANT k;
  VariantInit(&k);
  k.vt = VT_BSTR;
  k.bstrVal = bstr_of("{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(c->GetCollection(comps, k, &d), COMADMIN_E_OBJECT_DOES_NOT_EXIST);
  VariantClear(&k);
  // VariantClear left the type empty, so it must be set again along with the string.
  k.vt = VT_BSTR;
  k.bstrVal = bstr_of(key);
  EXPECT_EQ(c->GetCollection(subs, k, &d), E_INVALIDARG);  // not below an application
  EXPECT_EQ(c->GetCollection(comps, k, &d), S_OK);
  d->Release();
  VariantClear(&k);
  k.vt = VT_I4;
  k.lVal = 1;
  EXPECT_EQ(c->GetCollection(comps, k, &d), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(c->get_Item(-1, &d), E_INVALIDARG);
  // With one application stored, 0 is the only valid index, and 1 is the first past the end.
  EXPECT_EQ(c->get_Item(1, &d), E_INVALIDARG);
  ICatalogObject* o = item(c, 0);
  ASSERT_NE(o, nullptr);
  BSTR prop = bstr_of("Identity");
  // k still holds the integer from above, which a property value may not be.
  EXPECT_EQ(o->put_Value(prop, k), DISP_E_TYPEMISMATCH);
  SysFreeString(prop);
  SysFreeString(comps);
  SysFreeString(subs);
  o->Release();
  c->Release();
  cat->Release();
}

TEST_F(Catalog, FailureSettingFailsTheNamedCallsOnly) {
  {
    CatalogTool tool;
    ASSERT_NE(tool.add({}, {{"Name", "A"}}), "");
    ASSERT_NE(tool.add({}, {{"Name", "B"}}), "");
  }
  setenv("VG_CATALOG_FAIL", "CoCreateInstance", 1);
  EXPECT_EQ(CatalogTool().status(), E_FAIL);
  // Each entry is a call and an object name, parted by semicolons. The lower-case b matches
  // application B, and calls that are not listed go on working.
  setenv("VG_CATALOG_FAIL", "put_Value:b;ShutdownApplication:A", 1);
  ICOMAdminCatalog* cat = nullptr;
  ICatalogCollection* c = applications(&cat);
  ICatalogObject* a = item(c, 0);
  ICatalogObject* b = item(c, 1);
  EXPECT_EQ(put(a, "Identity", "x"), S_OK);
  EXPECT_EQ(put(b, "Identity", "x"), E_FAIL);
  BSTR name_a = bstr_of("A"), name_b = bstr_of("B");
  EXPECT_EQ(cat->ShutdownApplication(name_a), E_FAIL);
  EXPECT_EQ(cat->ShutdownApplication(name_b), S_OK);
  SysFreeString(name_a);
  SysFreeString(name_b);
  unsetenv("VG_CATALOG_FAIL");
  a->Release();
  b->Release();
  c->Release();
  cat->Release();
  std::string log = read_file(home + "/standin-calls.log");
  // The fourth column is the call's result, 0x80004005 being E_FAIL, so a call that was made to
  // fail is logged as well.
  EXPECT_NE(log.find("put_Value\tB\t0x00000000\t0x80004005\tIdentity=x\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ShutdownApplication\tA\t0x00000000\t0x80004005\t\n"), std::string::npos);
  EXPECT_NE(log.find("ShutdownApplication\tB\t0x00000000\t0x00000000\t\n"), std::string::npos);
}

}  // namespace
