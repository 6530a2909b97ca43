// Test access to the component catalog stand-in (see catalog_tool.h).
#include "catalog_tool.h"

#include "com/combase.h"
#include "vgtest_env.h"
#include "win/codepage.h"

namespace vgsupport {

namespace {

// The index is the depth: open takes kLevels[0] for the root and kLevels[level + 1] below the
// object named by path[level], so three entries allow a path of at most two names.
const char16_t* kLevels[] = {u"Applications", u"Components", u"SubscriptionsForComponent"};

// Owns its VARIANT: the destructor clears it, and with it a BSTR that a getter put there or that
// the string constructor allocated.
struct Var {
  VARIANT v;
  Var() { VariantInit(&v); }
  explicit Var(const std::string& s) {
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = bstr_of(s);
  }
  ~Var() { VariantClear(&v); }
  std::string text() const { return v.vt == VT_BSTR ? utf8_of(v.bstrVal) : std::string(); }
};

// Takes over the caller's reference to d, whether or not the query succeeds; the collection
// returned carries a reference of its own. Null in gives null out, so a failed GetCollection needs
// no check before the call.
ICatalogCollection* as_collection(IDispatch* d) {
  ICatalogCollection* c = nullptr;
  if (d) d->QueryInterface(IID_ICatalogCollection, reinterpret_cast<void**>(&c));
  if (d) d->Release();
  return c;
}

// The caller must release the object returned; null when the index can't be read or the query
// fails.
ICatalogObject* item(ICatalogCollection* c, int32_t i) {
  IDispatch* d = nullptr;
  ICatalogObject* o = nullptr;
  if (SUCCEEDED(c->get_Item(i, &d)) && d) {
    d->QueryInterface(IID_ICatalogObject, reinterpret_cast<void**>(&o));
    d->Release();
  }
  return o;
}

std::string prop_of(ICatalogObject* o, const std::string& name) {
  BSTR n = bstr_of(name);
  Var v;
  o->get_Value(n, &v.v);
  SysFreeString(n);
  return v.text();
}

// The populated object called name in c, or null.
ICatalogObject* find(ICatalogCollection* c, const std::string& name) {
  // Stays 0 if get_Count fails, so that the loop finds nothing.
  int32_t n = 0;
  c->get_Count(&n);
  for (int32_t i = 0; i < n; ++i) {
    ICatalogObject* o = item(c, i);
    if (!o) continue;
    Var v;
    o->get_Name(&v.v);
    // The first match wins and leaves with its reference, for the caller to release; the others
    // are released as they are passed.
    if (v.text() == name) return o;
    o->Release();
  }
  return nullptr;
}

}  // namespace

// Converts in two passes, the first only for the size. The length comes from the BSTR and not from
// a terminator, so embedded nulls survive; a null BSTR has length 0 and gives an empty string.
std::string utf8_of(BSTR b) {
  int n = static_cast<int>(SysStringLen(b));
  int len = n ? WideCharToMultiByte(CP_UTF8, 0, b, n, nullptr, 0, nullptr, nullptr) : 0;
  std::string out(static_cast<size_t>(len > 0 ? len : 0), '\0');
  if (len > 0) WideCharToMultiByte(CP_UTF8, 0, b, n, out.data(), len, nullptr, nullptr);
  return out;
}

// The caller frees the result, or hands it to a Var. An empty s gives an allocated BSTR of length
// 0, not null.
BSTR bstr_of(const std::string& s) {
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  BSTR b = SysAllocStringLen(nullptr, static_cast<UINT>(n > 0 ? n : 0));
  if (b && n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), b, n);
  return b;
}

std::string register_catalog(const std::string& bin_dir) {
  return register_module(bin_dir + "/libVGCatalog.so", true);
}

CatalogTool::CatalogTool() {
  hr_ = CoCreateInstance(CLSID_COMAdminCatalog, nullptr, CLSCTX_INPROC_SERVER, IID_ICOMAdminCatalog,
                         reinterpret_cast<void**>(&cat_));
}

CatalogTool::~CatalogTool() {
  if (cat_) cat_->Release();
}

// With {"A", "B"} it finds A in Applications, opens A's Components, finds B there and opens B's
// SubscriptionsForComponent. The caller releases the result, which is not yet populated: list and
// value call Populate themselves.
ICatalogCollection* CatalogTool::open(const std::vector<std::string>& path) {
  if (!cat_ || path.size() > 2) return nullptr;
  BSTR top = SysAllocString(kLevels[0]);
  IDispatch* d = nullptr;
  cat_->GetCollection(top, &d);
  SysFreeString(top);
  ICatalogCollection* c = as_collection(d);
  for (size_t level = 0; c && level < path.size(); ++level) {
    c->Populate();
    ICatalogObject* o = find(c, path[level]);
    ICatalogCollection* below = nullptr;
    if (o) {
      Var key;
      o->get_Key(&key.v);
      BSTR name = SysAllocString(kLevels[level + 1]);
      IDispatch* sub = nullptr;
      c->GetCollection(name, key.v, &sub);
      SysFreeString(name);
      below = as_collection(sub);
      o->Release();
    }
    // The parent is released only once the collection below is fetched from it. A name not found
    // leaves below null, which ends the loop and makes the answer null.
    c->Release();
    c = below;
  }
  return c;
}

std::string CatalogTool::add(const std::vector<std::string>& path, const Props& props) {
  ICatalogCollection* c = open(path);
  if (!c) return "";
  IDispatch* d = nullptr;
  ICatalogObject* o = nullptr;
  if (SUCCEEDED(c->Add(&d)) && d) {
    d->QueryInterface(IID_ICatalogObject, reinterpret_cast<void**>(&o));
    d->Release();
  }
  std::string key;
  if (o) {
    bool ok = true;
    for (const auto& [name, value] : props) {
      BSTR n = bstr_of(name);
      Var v(value);
      // After the first failure no further value is put, but each name is still freed.
      ok = ok && SUCCEEDED(o->put_Value(n, v.v));
      SysFreeString(n);
    }
    Var k;
    o->get_Key(&k.v);
    // The key is returned only when each value was taken and the save succeeded; an empty string
    // means failure.
    if (ok && SUCCEEDED(c->SaveChanges(nullptr))) key = k.text();
    o->Release();
  }
  c->Release();
  return key;
}

std::vector<CatalogTool::Object> CatalogTool::list(const std::vector<std::string>& path,
                                                   const std::vector<std::string>& props) {
  std::vector<Object> out;
  ICatalogCollection* c = open(path);
  if (!c) return out;
  c->Populate();
  int32_t n = 0;
  c->get_Count(&n);
  for (int32_t i = 0; i < n; ++i) {
    ICatalogObject* o = item(c, i);
    if (!o) continue;
    Object obj;
    Var k;
    o->get_Key(&k.v);
    obj.key = k.text();
    for (const std::string& p : props) {
      BSTR name = bstr_of(p);
      Var v;
      // A property that can't be read or isn't a string gets no entry, where value would answer an
      // empty string.
      if (SUCCEEDED(o->get_Value(name, &v.v)) && v.v.vt == VT_BSTR) obj.values[p] = v.text();
      SysFreeString(name);
    }
    out.push_back(obj);
    o->Release();
  }
  c->Release();
  return out;
}

// An empty answer can mean a path that doesn't open, no object of that name, or a property that is
// empty or no string.
std::string CatalogTool::value(const std::vector<std::string>& path, const std::string& name,
                               const std::string& prop) {
  ICatalogCollection* c = open(path);
  if (!c) return "";
  c->Populate();
  std::string out;
  if (ICatalogObject* o = find(c, name)) {
    out = prop_of(o, prop);
    o->Release();
  }
  c->Release();
  return out;
}

}  // namespace vgsupport
